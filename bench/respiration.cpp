// The respiration search over a 24-hour recording with a 32-Hz respiration
// channel and an EMG channel at 512 Hz (about 94 MB, written once into a
// temporary folder) against reading the same file from the page cache.
// BM_RespirationSearch follows every run with a plain read of the whole file
// and reports x_read, its best time over the best read, and x_read_median,
// the ratio of the medians; the goal is x_read <= 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/common/MessageSink.h"
#include "core/recording/ChannelConfig.h"
#include "core/scoring/AutoScore.h"
#include "core/scoring/OpenRecording.h"
#include "core/scoring/Respiration.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kEmgRate = 512;
constexpr std::int32_t kRspRate = 32;
constexpr std::int64_t kSeconds = 86400;

struct BenchFile {
  morvane::test::TempDir Dir;
  std::string Path = Dir.File("day.odf");
  BenchFile() {
    morvane::test::RecordingWriter w;
    morvane::test::AdChannel emg;
    emg.sampleRate = kEmgRate;
    emg.channelType = morvane::ChannelTypeId::EMG;
    emg.label = "EMG";
    w.AddAd(emg);
    morvane::test::AdChannel rsp;
    rsp.sampleRate = kRspRate;
    rsp.channelType = morvane::ChannelTypeId::RSP;
    rsp.label = "RSP";
    w.AddAd(rsp);
    // EMG: quiet noise with bursts every few minutes. Respiration: breaths
    // every 0.75 s with a pause of 4 s every 97 s.
    w.RecordDuration(1).Records(kSeconds).AdSamples([](int c, std::int64_t k) -> double {
      if (c == 1) {
        if ((k / kRspRate) % 97 < 4) return 0.0;
        return std::round(800.0 * std::sin(2.0 * std::numbers::pi * static_cast<double>(k) / 24.0));
      }
      std::uint32_t h = static_cast<std::uint32_t>(k * 2654435761u);
      h ^= h >> 15;
      const int noise = static_cast<int>(h % 200) - 100;
      const bool active = (k / (kEmgRate * 10)) % 17 < 3;
      return active ? noise * 20 : noise;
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

void BM_ReadFileFromPageCache(benchmark::State& state) {
  const std::string& path = File().Path;
  std::vector<char> block(1 << 20);
  ReadWholeFile(path, block);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    bytes = ReadWholeFile(path, block);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

std::unique_ptr<morvane::TOpenRecording> OpenForScoring(benchmark::State& state, morvane::MessageSink& sink) {
  auto rec = std::make_unique<morvane::TOpenRecording>();
  rec->SetMessageSink(&sink);
  rec->SetScreenWidth(1920);
  morvane::TOpenRecording::TOpenSteps steps;
  steps.ScoreWindowSeconds = [] { return std::optional<std::pair<std::int64_t, std::int64_t>>({0, kSeconds}); };
  if (rec->OpenRecording(File().Path, steps) != morvane::TOpenRecording::OpenResult::Opened) {
    state.SkipWithError("the recording did not open");
    return nullptr;
  }
  rec->AutoScored = true;
  rec->AutoScoreKind = morvane::ChannelTypeId::EMG;
  rec->SetScoreWindow(0, kSeconds);
  rec->StartScoring();
  return rec;
}

// The automatic scoring the search starts with, alone.
void BM_AutoScoreAlone(benchmark::State& state) {
  morvane::SilentSink sink;
  auto rec = OpenForScoring(state, sink);
  if (!rec) return;
  for (auto _ : state) benchmark::DoNotOptimize(morvane::AutoScore(*rec, morvane::ChannelTypeId::EMG, sink).ScoredEnd);
}

void BM_RespirationSearch(benchmark::State& state) {
  const std::string& path = File().Path;
  morvane::SilentSink sink;
  auto rec = std::make_unique<morvane::TOpenRecording>();
  rec->SetMessageSink(&sink);
  rec->SetScreenWidth(1920);
  morvane::TOpenRecording::TOpenSteps steps;
  steps.ScoreWindowSeconds = [] { return std::optional<std::pair<std::int64_t, std::int64_t>>({0, kSeconds}); };
  if (rec->OpenRecording(path, steps) != morvane::TOpenRecording::OpenResult::Opened) {
    state.SkipWithError("the recording did not open");
    return;
  }
  rec->AutoScored = true;
  rec->AutoScoreKind = morvane::ChannelTypeId::EMG;
  rec->SetScoreWindow(0, kSeconds);
  rec->StartScoring();

  std::vector<char> block(1 << 20);
  ReadWholeFile(path, block);
  std::vector<double> runs, reads;
  std::int32_t apneas = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    morvane::TProgress progress;
    const morvane::TRespirationResult r =
        morvane::DetectRespiratoryEvents(*rec, morvane::ChannelTypeId::EMG, {}, sink, progress);
    runs.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    apneas = r.DetectedEvents.ApneaCount;
    state.PauseTiming();
    const auto r0 = Clock::now();
    benchmark::DoNotOptimize(ReadWholeFile(path, block));
    reads.push_back(std::chrono::duration<double>(Clock::now() - r0).count());
    state.ResumeTiming();
  }
  if (apneas == 0) state.SkipWithError("no apnea was found");
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double bestRead = *std::min_element(reads.begin(), reads.end());
  state.counters["apneas"] = apneas;
  state.counters["read_ms"] = bestRead * 1e3;
  state.counters["x_read"] = *std::min_element(runs.begin(), runs.end()) / bestRead;
  state.counters["x_read_median"] = median(runs) / median(reads);
}

}  // namespace

BENCHMARK(BM_ReadFileFromPageCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoScoreAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RespirationSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
