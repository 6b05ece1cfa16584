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
#include "core/recording/ChOperation.h"
#include "core/recording/ChannelConfig.h"
#include "core/scoring/AutoScore.h"
#include "core/scoring/OpenRecording.h"
#include "core/scoring/Respiration.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"
#include "PlainRead.h"

namespace {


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

void BM_ReadFileFromPageCache(benchmark::State& state) { morvane::bench::ReadFileFromPageCache(state, File().Path); }

std::unique_ptr<morvane::TOpenRecording> OpenForScoring(benchmark::State& state, morvane::MessageSink& sink) {
  return morvane::bench::OpenWholeRecording(state, File().Path, kSeconds, sink, morvane::ChannelTypeId::EMG);
}

// The automatic scoring the search starts with, alone.
void BM_AutoScoreAlone(benchmark::State& state) {
  morvane::SilentSink sink;
  auto rec = OpenForScoring(state, sink);
  if (!rec) return;
  for (auto _ : state) benchmark::DoNotOptimize(morvane::AutoScore(*rec, morvane::ChannelTypeId::EMG, sink).ScoredEnd);
}

void BM_RespirationSearch(benchmark::State& state) {
  morvane::SilentSink sink;
  auto rec = OpenForScoring(state, sink);
  if (!rec) return;
  std::int32_t apneas = 0;
  morvane::bench::RunAgainstPlainRead(state, File().Path, [&] {
    morvane::TProgress progress;
    const morvane::TRespirationResult r =
        morvane::DetectRespiratoryEvents(*rec, morvane::ChannelTypeId::EMG, {}, sink, progress);
    apneas = r.DetectedEvents.ApneaCount;
    return apneas > 0;  // the synthetic pauses are found
  });
  state.counters["apneas"] = apneas;
}

// The same with an operation list on the respiration channel (smoothed,
// then integrated): the search works on the samples the pages show. Goal
// x_read <= 2.5.
void BM_RespirationSearchWithOperations(benchmark::State& state) {
  morvane::SilentSink sink;
  auto rec = OpenForScoring(state, sink);
  if (!rec) return;
  morvane::TADChannelConfig& rsp = rec->MutableFileConfig().ADChannels[1];
  rsp.Operations.assign(2, morvane::TChOperation{});
  rsp.Operations[0].Code = morvane::ChOp::MovingAverage;
  rsp.Operations[0].Parameter = 2;
  rsp.Operations[1].Code = morvane::ChOp::Integral;
  rsp.Operations[1].Parameter = 3;
  rsp.OperationCount = 2;
  std::int32_t apneas = 0;
  morvane::bench::RunAgainstPlainRead(state, File().Path, [&] {
    morvane::TProgress progress;
    const morvane::TRespirationResult r =
        morvane::DetectRespiratoryEvents(*rec, morvane::ChannelTypeId::EMG, {}, sink, progress);
    apneas = r.DetectedEvents.ApneaCount;
    return apneas > 0;  // the synthetic pauses are still found
  });
  state.counters["apneas"] = apneas;
}

}  // namespace

BENCHMARK(BM_ReadFileFromPageCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoScoreAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RespirationSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RespirationSearchWithOperations)->Unit(benchmark::kMillisecond)->MinTime(2.0);
