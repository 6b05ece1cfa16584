// End to end: "Auto FFT" in the scoring window, from the start of the pass to
// the window being usable again (the pass on its worker thread, the SEF list
// window filled, the views laid out and redrawn), side by side with the core
// pass alone on the same recording, both timed in every iteration:
//   QT_QPA_PLATFORM=offscreen build/test/bench/bench_gui_autofft
// Argument: days (1: 24 hours, 7: seven days), 2 EEG channels at 256 Hz,
// 10-second segments, Hanning, 256 points, 19 windows, bins 0 .. 100.
// Counters: core_ms, pass_ms (the window has the result), runner_ms (its
// handler ran) and e2e_ms (medians; the event loop has run what the handler
// left to it, the windows' paints among it), x_core = e2e / core (medians; the
// goal is at most 1.5), and read_ms / x_read against one plain read of the
// whole file. The recordings are made once in the temporary folder and kept.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../PlainRead.h"
#include "core/common/MessageSink.h"
#include "core/scoring/FFTPass.h"
#include "core/scoring/OpenRecording.h"
#include "gui/shared/Windows.h"
#include "gui/lists/Scorelistunit.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "platform/PassRunner.h"
#include "platform/Screen.h"
#include "support/RecordingWriter.h"
#include "support/PassWait.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChannels = 2;
constexpr int kRate = 256;

std::string BenchFile(int days) {
  const std::int64_t seconds = std::int64_t{86400} * days;
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("morvane-bench-autofft-2x256-" + std::to_string(days) + "d.ODF")).string();
  morvane::test::RecordingWriter w;
  w.RecordDuration(10);
  for (int c = 0; c < kChannels; ++c) {
    morvane::test::AdChannel a;
    a.sampleRate = kRate;
    a.label = "EEG" + std::to_string(c + 1);
    w.AddAd(a);
  }
  // Cheap EEG-like samples: a triangle rhythm and hashed noise.
  w.Records(seconds / 10).AdSamples([](int c, std::int64_t k) -> double {
    std::uint32_t h = static_cast<std::uint32_t>(k * 2654435761u) ^ static_cast<std::uint32_t>(c * 40503u);
    h ^= h >> 15;
    const std::int64_t phase = k % (kRate / (2 + c));
    return static_cast<double>(phase * 40 - 1000) + static_cast<double>(h % 601) - 300.0;
  });
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) != static_cast<std::uintmax_t>(w.FileSize()) || ec) w.Write(path);
  static std::vector<std::string> prepared;  // once a run for each file
  if (std::find(prepared.begin(), prepared.end(), path) == prepared.end()) {
    morvane::bench::PrepareCache(path);
    prepared.push_back(path);
  }
  return path;
}

morvane::TFFTPassSettings Settings(morvane::TOpenRecording& rec) {
  morvane::TFFTPassSettings settings = morvane::bench::BenchSpectraSettings(rec, kChannels);
  return settings;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_AutoFFT(benchmark::State& state) {
  const int days = static_cast<int>(state.range(0));
  const std::string path = BenchFile(days);

  // The core pass on a recording of its own.
  morvane::SilentSink sink;
  morvane::TOpenRecording core;
  core.SetMessageSink(&sink);
  core.SetScreenWidth(1920);
  if (core.OpenRecording(path) != morvane::TOpenRecording::OpenResult::Opened) {
    state.SkipWithError("the recording did not open");
    return;
  }
  const morvane::TFFTPassSettings coreSettings = Settings(core);

  // The window and the SEF list window the pass fills.
  morvane::TScoreListForm list;
  list.resize(morvane::TScoreListForm::kWidth, morvane::TScoreListForm::kHeight);
  list.show();
  morvane::TScoringForm form;
  morvane::Windows().Set<morvane::TScoringForm>(&form);
  form.resize(1900, 1000);
  form.show();
  if (!form.OpenRecordingFile(path)) {
    state.SkipWithError("the window did not open the recording");
    return;
  }
  const morvane::TFFTPassSettings formSettings = Settings(RecordingUnderTest(form));
  QApplication::processEvents();

  std::vector<char> block(1 << 20);
  morvane::bench::ReadWholeFile(path, block);
  std::vector<double> coreRuns, runs, reads, runnerRuns, handedRuns;
  const auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
  Clock::time_point t0;
  // The window has the pass's result (the first thing it does with it).
  const QMetaObject::Connection handed = QObject::connect(
      &form, &morvane::TScoringForm::SpectrumFileChanged, &form, [&] { handedRuns.push_back(since(t0)); });
  struct TDisconnect {
    const QMetaObject::Connection& C;
    ~TDisconnect() { QObject::disconnect(C); }
  } disconnect{handed};
  for (auto _ : state) {
    state.PauseTiming();
    QApplication::processEvents();  // a click finds the window idle
    t0 = Clock::now();
    morvane::TSefTable table;
    const auto r = morvane::ComputeSpectra(core, coreSettings, 10, sink, &table);
    coreRuns.push_back(since(t0));
    t0 = Clock::now();
    benchmark::DoNotOptimize(morvane::bench::ReadWholeFile(path, block));
    reads.push_back(since(t0));
    if (r.Outcome != morvane::TFFTPassOutcome::Completed) {
      state.SkipWithError("the core pass did not complete");
      break;
    }
    state.ResumeTiming();

    // As the click does: the pass starts, the event loop runs until the
    // window has shown the results and repainted.
    t0 = Clock::now();
    if (!form.StartSpectra(formSettings, 10)) {
      state.SkipWithError("the pass did not start");
      break;
    }
    morvane::test::WaitForFinished(form.Runner, -1);  // the event loop sleeps between events, as after a click
    runnerRuns.push_back(since(t0));
    // What the handler left to the event loop: the paints of whatever changed
    // (both windows).
    QApplication::processEvents();
    runs.push_back(since(t0));
    if (form.LastFFTPass.Outcome != morvane::TFFTPassOutcome::Completed ||
        list.SG->RowCount() < static_cast<int>(86400 / 10 * days)) {
      state.SkipWithError("the pass did not complete or the SEF list is not filled");
      break;
    }
  }
  if (runs.empty()) return;
  state.counters["core_ms"] = Median(coreRuns) * 1e3;
  state.counters["e2e_ms"] = Median(runs) * 1e3;
  state.counters["pass_ms"] = Median(handedRuns) * 1e3;  // until the window has the result
  state.counters["runner_ms"] = Median(runnerRuns) * 1e3;  // until the runner has run the window's handler
  state.counters["x_core"] = Median(runs) / Median(coreRuns);
  state.counters["read_ms"] = Median(reads) * 1e3;
  state.counters["x_read"] = Median(runs) / Median(reads);
  state.SetLabel(std::to_string(days) + " day(s), 2 ch x 256 Hz, click to usable window");
  morvane::Windows().Set<morvane::TScoringForm>(nullptr);
}
BENCHMARK(BM_AutoFFT)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  morvane::Application app(argc, argv);
  morvane::OverrideScreenSize(1920, 1080);
  morvane::ScriptedMessageBoxes boxes(morvane::ScriptMode::Lenient);
  morvane::ScriptedFileDialogs dialogs(morvane::ScriptMode::Lenient);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
