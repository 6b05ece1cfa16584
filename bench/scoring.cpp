// Costs of the open recording of a scoring window:
//  - opening a recording reads headers and the score file only, so a 1-hour
//    and a 7-day recording open in the same time;
//  - the hourly summary over a 7-day score window (60480 segments);
//  - a page turn: the key that ends a page writes the score file (synced to
//    the disk: fsync; it must stay under 50 ms) and loads
//    three pages of 8 channels at 512 Hz with their operation lists.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/scoring/OpenRecording.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"

namespace {

using morvane::TOpenRecording;
using morvane::test::AdChannel;
using morvane::test::RecordingWriter;
using morvane::test::TempDir;

RecordingWriter EightChannels(std::int32_t rate) {
  RecordingWriter w;
  w.RecordDuration(10);
  for (int c = 0; c < 8; ++c) {
    AdChannel ch;
    ch.sampleRate = rate;
    ch.label = "CH" + std::to_string(c + 1);
    w.AddAd(ch);
  }
  return w;
}

// One folder per recording length, written once per run.
const std::string& RecordingOf(std::int64_t seconds) {
  static std::unique_ptr<TempDir> hour, week;
  auto& dir = seconds <= 3600 ? hour : week;
  static std::string hourPath, weekPath;
  std::string& path = seconds <= 3600 ? hourPath : weekPath;
  if (!dir) {
    dir = std::make_unique<TempDir>();
    path = dir->File("rec.odf");
    RecordingWriter w = EightChannels(512);
    w.Records(1).SparseRecords(seconds / 10 - 1);  // the body as a sparse hole
    w.Write(path);
  }
  return path;
}

void BM_OpenRecording(benchmark::State& state) {
  const std::string& path = RecordingOf(state.range(0));
  TOpenRecording rec;
  for (auto _ : state) {
    const auto result = rec.OpenRecording(path);
    benchmark::DoNotOptimize(result);
    rec.Close();
  }
  state.SetLabel(state.range(0) <= 3600 ? "1 hour" : "7 days");
}
BENCHMARK(BM_OpenRecording)->Arg(3600)->Arg(7 * 86400)->Unit(benchmark::kMicrosecond);

void BM_ShowSummary7Days(benchmark::State& state) {
  TempDir dir;
  RecordingWriter w = EightChannels(1);
  w.Records(6);
  const std::string path = dir.File("sum.odf");
  w.Write(path);
  TOpenRecording rec;
  TOpenRecording::TOpenSteps steps;
  steps.ScoreWindowSeconds = [] { return std::optional<std::pair<std::int64_t, std::int64_t>>({0, 7 * 86400}); };
  rec.OpenRecording(path, steps);
  rec.StartScoring();
  for (std::int32_t s = 0; s < rec.WindowSegments(); ++s)
    rec.MutableScore().Segments[static_cast<std::size_t>(s)].SetState(1 + (s / 7) % 4);
  for (auto _ : state) {
    const auto& table = rec.ShowSummary(false);
    benchmark::DoNotOptimize(table.Cells.data());
  }
  state.SetLabel("60480 segments, 168 hours");
}
BENCHMARK(BM_ShowSummary7Days)->Unit(benchmark::kMicrosecond);

void BM_PageTurn(benchmark::State& state) {
  TempDir dir;
  RecordingWriter w = EightChannels(512);
  w.Records(3 * 3600 / 10);  // three hours written out: six pages
  const std::string path = dir.File("turn.odf");
  w.Write(path);
  TOpenRecording rec;
  rec.SetScreenWidth(1920);
  rec.OpenRecording(path);
  for (auto& ch : rec.MutableFileConfig().ADChannels) {
    if (state.range(0) == 0) break;
    morvane::TChOperation add;
    add.Code = morvane::ChOp::Add;
    add.Parameter = 5;
    morvane::TChOperation average;
    average.Code = morvane::ChOp::MovingAverage;
    average.Parameter = 2;
    ch.Operations = {add, average};
    ch.OperationCount = 2;
  }
  rec.StartScoring();
  std::int32_t page = 1;
  for (auto _ : state) {
    state.PauseTiming();
    rec.GoToSegment(page * rec.PageSegments() + rec.PageSegments() - 1);
    page = page % 4 + 1;
    state.ResumeTiming();
    const auto out = rec.PressKey(TOpenRecording::TKey::State2);  // write + three-page load
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel(state.range(0) ? "8 ch x 512 Hz, 180-segment pages, 2 operations a channel"
                                 : "8 ch x 512 Hz, 180-segment pages, no operations");
}
BENCHMARK(BM_PageTurn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
