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
#include "PlainRead.h"

namespace {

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

// Opens the recording scored Wake, NREMS and REMS in turn and runs `pass`
// against the plain read.
void RunAgainstRead(benchmark::State& state, const std::function<bool(morvane::TOpenRecording&)>& pass) {
  const std::string& path = File().Path;
  morvane::SilentSink sink;
  auto rec = morvane::bench::OpenWholeRecording(state, path, kSeconds, sink);
  if (!rec || !rec->StartScoring()) {
    state.SkipWithError("scoring did not start");
    return;
  }
  for (std::int64_t s = 0; s < kSeconds / 10; ++s) rec->MutableScore().Segments[static_cast<std::size_t>(s)].SetState(1 + s % 3);
  morvane::bench::RunAgainstPlainRead(state, path, [&] { return pass(*rec); });
}

void BM_EMGCompute(benchmark::State& state) {
  RunAgainstRead(state, [](morvane::TOpenRecording& rec) {
    morvane::TEMGAnalysis a;
    morvane::TProgress progress;
    const auto end = morvane::ComputeEMG(rec, 20, a, progress);
    return end.Ok() && end.Value() == morvane::TPassEnd::Completed && a.Entries[1].Length == kSeconds / 10 * 20;
  });
}

void BM_HourlyTemperature(benchmark::State& state) {
  RunAgainstRead(state, [](morvane::TOpenRecording& rec) {
    morvane::TProgress progress;
    const morvane::THourlyTemperatureResult r = morvane::HourlyTemperature(rec, 10, progress);
    return r.Completed && r.Column.size() == 25;
  });
}

}  // namespace

BENCHMARK(BM_EMGCompute)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HourlyTemperature)->Unit(benchmark::kMillisecond)->MinTime(2.0);
