// EMG micro-segment analysis ("Compute") and the hourly temperature pass on a
// 24-hour recording with two 16-bit EMG channels at 256 Hz and a 1-Hz float
// temperature channel (about 88 MB, written once into a temporary folder),
// each against a plain read of the same file from the page cache in the same
// run. Every run is followed by a plain read; x_read is the best run over the
// best read, x_read_median the ratio of the medians. Goal: x_read <= 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/analysis/EMGAnalysis.h"
#include "core/analysis/HourlyTemperature.h"
#include "core/common/MessageSink.h"
#include "core/recording/ChannelConfig.h"
#include "core/scoring/OpenRecording.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int32_t kRate = 256;
constexpr std::int64_t kSeconds = 86400;

struct BenchFile {
  morvane::test::TempDir Dir;
  std::string Path = Dir.File("DAY.ODF");
  BenchFile() {
    morvane::test::RecordingWriter w;
    for (int c = 0; c < 2; ++c) {
      morvane::test::AdChannel emg;
      emg.sampleRate = kRate;
      emg.channelType = morvane::ChannelTypeId::EMG;
      emg.label = "EMG" + std::to_string(c + 1);
      w.AddAd(emg);
    }
    morvane::test::AdChannel temp = morvane::test::FloatChannel(1);
    temp.channelType = morvane::ChannelTypeId::TMP;
    w.AddAd(temp);
    w.RecordDuration(1).Records(kSeconds).AdSamples([](int c, std::int64_t k) -> double {
      if (c == 2) return 36.0 + (k % 100) * 0.01;
      std::uint32_t h = static_cast<std::uint32_t>(k * 2654435761u) ^ static_cast<std::uint32_t>(c * 40503u);
      h ^= h >> 15;
      return static_cast<int>(h % 200) - 100;
    });
    w.Write(Path);
  }
};

const BenchFile& File() {
  static const BenchFile file;
  return file;
}

std::int64_t ReadWholeFile(const std::string& path, std::vector<char>& block) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::int64_t total = 0;
  std::size_t got = 0;
  while ((got = std::fread(block.data(), 1, block.size(), f)) > 0) total += static_cast<std::int64_t>(got);
  std::fclose(f);
  return total;
}

// Opens the recording scored NREMS from end to end and runs `pass` against
// the plain read.
void RunAgainstRead(benchmark::State& state, const std::function<bool(morvane::TOpenRecording&)>& pass) {
  const std::string& path = File().Path;
  morvane::SilentSink sink;
  auto rec = std::make_unique<morvane::TOpenRecording>();
  rec->SetMessageSink(&sink);
  rec->SetScreenWidth(1920);
  morvane::TOpenRecording::TOpenSteps steps;
  steps.ScoreWindowSeconds = [] { return std::optional<std::pair<std::int64_t, std::int64_t>>({0, kSeconds}); };
  if (rec->OpenRecording(path, steps) != morvane::TOpenRecording::OpenResult::Opened || !rec->StartScoring()) {
    state.SkipWithError("the recording did not open");
    return;
  }
  for (std::int64_t s = 0; s < kSeconds / 10; ++s) rec->Score.Segments[static_cast<std::size_t>(s)].SetState(1 + s % 3);
  std::vector<char> block(1 << 20);
  ReadWholeFile(path, block);
  std::vector<double> runs, reads;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!pass(*rec)) {
      state.SkipWithError("the pass failed");
      return;
    }
    runs.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    state.PauseTiming();
    const auto r0 = Clock::now();
    benchmark::DoNotOptimize(ReadWholeFile(path, block));
    reads.push_back(std::chrono::duration<double>(Clock::now() - r0).count());
    state.ResumeTiming();
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double bestRead = *std::min_element(reads.begin(), reads.end());
  state.counters["read_ms"] = bestRead * 1e3;
  state.counters["x_read"] = *std::min_element(runs.begin(), runs.end()) / bestRead;
  state.counters["x_read_median"] = median(runs) / median(reads);
}

void BM_EMGCompute(benchmark::State& state) {
  RunAgainstRead(state, [](morvane::TOpenRecording& rec) {
    morvane::TEMGAnalysis a;
    return !morvane::ComputeEMG(rec, 20, a, {}) && a.Entries[1].Length == kSeconds / 10 * 20;
  });
}

void BM_HourlyTemperature(benchmark::State& state) {
  RunAgainstRead(state, [](morvane::TOpenRecording& rec) {
    const morvane::THourlyTemperatureResult r = morvane::HourlyTemperature(rec, 10, {});
    return r.Completed && r.Column.size() == 25;
  });
}

}  // namespace

BENCHMARK(BM_EMGCompute)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HourlyTemperature)->Unit(benchmark::kMillisecond)->MinTime(2.0);
