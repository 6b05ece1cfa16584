// The stage plot's traces over a 24-hour range of a recording with eight
// channels at 256 Hz (about 354 MB, written once into a temporary folder)
// against reading the same file from the page cache. BM_StagePlotTraces
// follows every run with a plain read of the whole file and reports x_read,
// its best time over the best read, and x_read_median, the ratio of the
// medians; the goal is x_read <= 1.5 (each record read once; the points
// go to fresh memory at every run, as they do in the window).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/common/MessageSink.h"
#include "core/common/Progress.h"
#include "core/recording/ChOperation.h"
#include "core/recording/ChannelConfig.h"
#include "core/scoring/OpenRecording.h"
#include "core/scoring/StagePlot.h"
#include "PlainRead.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"

namespace {

constexpr std::int32_t kRate = 256;
constexpr int kChannels = 8;
constexpr std::int64_t kSeconds = 86400;

struct BenchFile {
  morvane::test::TempDir Dir;
  std::string Path = Dir.File("day.odf");
  BenchFile() {
    morvane::test::RecordingWriter w;
    for (int c = 0; c < kChannels; ++c) {
      morvane::test::AdChannel a;
      a.sampleRate = kRate;
      a.label = "EEG" + std::to_string(c + 1);
      w.AddAd(a);
    }
    w.RecordDuration(1).Records(kSeconds).AdSamples([](int c, std::int64_t k) -> double {
      return static_cast<double>(static_cast<int>((k * 2654435761u + c * 40503u) >> 20) % 2000 - 1000);
    });
    w.Write(Path);
  }
};

const BenchFile& File() {
  static const BenchFile file;
  return file;
}

void BM_ReadFileFromPageCache(benchmark::State& state) { morvane::bench::ReadFileFromPageCache(state, File().Path); }

void BM_StagePlotTraces(benchmark::State& state) {
  const std::string& path = File().Path;
  morvane::SilentSink sink;
  auto rec = morvane::bench::OpenWholeRecording(state, path, kSeconds, sink);
  if (!rec) return;
  const auto range = morvane::stageplot::StageRange(0, 1440, rec->WindowSegments(), rec->SegmentLength());
  const auto request = morvane::stageplot::MakeTraceRequest(rec->FileConfig(), path, rec->SegmentLength(),
                                                            rec->PageSegments(), range.First, range.Last, {});
  if (!request.Ok()) {
    state.SkipWithError(request.Error().Text.c_str());
    return;
  }
  // Each run is followed (outside the timing) by a plain read of the file.
  std::size_t points = 0;
  morvane::bench::RunAgainstPlainRead(state, path, [&] {
    morvane::TProgress progress;
    const auto plot = morvane::stageplot::ComputeTraces(request.Value(), progress);
    if (!plot.Ok() || plot.Value().RecordsRead != kSeconds) return false;  // each record read once
    points = 0;
    for (const auto& s : plot.Value().Series) points += s.Points.Size();
    return true;
  });
  state.counters["points"] = static_cast<double>(points);
}

// The same with an operation list on the first channel (smoothed, then
// integrated: windows that cross every page boundary): that channel is
// rebuilt page by page as the page loader builds it. Goal x_read <= 1.5.
void BM_StagePlotTracesWithOperations(benchmark::State& state) {
  const std::string& path = File().Path;
  morvane::SilentSink sink;
  auto rec = morvane::bench::OpenWholeRecording(state, path, kSeconds, sink);
  if (!rec) return;
  morvane::TADChannelConfig& ch = rec->MutableFileConfig().ADChannels[0];
  ch.Operations.assign(2, morvane::TChOperation{});
  ch.Operations[0].Code = morvane::ChOp::MovingAverage;
  ch.Operations[0].Parameter = 4;
  ch.Operations[1].Code = morvane::ChOp::Integral;
  ch.Operations[1].Parameter = 16;
  ch.OperationCount = 2;
  const auto range = morvane::stageplot::StageRange(0, 1440, rec->WindowSegments(), rec->SegmentLength());
  const auto request = morvane::stageplot::MakeTraceRequest(rec->FileConfig(), path, rec->SegmentLength(),
                                                            rec->PageSegments(), range.First, range.Last, {},
                                                            rec->WindowSegments());
  if (!request.Ok()) {
    state.SkipWithError(request.Error().Text.c_str());
    return;
  }
  morvane::bench::RunAgainstPlainRead(state, path, [&] {
    morvane::TProgress progress;
    const auto plot = morvane::stageplot::ComputeTraces(request.Value(), progress);
    return plot.Ok() && plot.Value().RecordsRead == kSeconds;  // each record read once
  });
}

}  // namespace

BENCHMARK(BM_ReadFileFromPageCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StagePlotTraces)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StagePlotTracesWithOperations)->Unit(benchmark::kMillisecond)->MinTime(2.0);
