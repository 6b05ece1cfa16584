// Costs of the focus view as a researcher meets them, on real windows
// (offscreen unless QT_QPA_PLATFORM says otherwise): a recording of 8
// channels at 512 Hz (EEG, EMG, ECG, ...), 16-bit, 10-s segments, one hour.
//
//  - BM_OpenFocusView: the double click on the expanded view that opens the
//    view (new window, 8 x 60 s of samples, statistics, fractal dimensions,
//    micro-segments, beats) and its first paint.
//  - BM_MoveOneSegment: a scoring key (alternately "2" and Left) while the
//    view is shown: the scoring window's own work, then the view's redraw with
//    all analyses, and the repaint of both. Goal: under 50 ms.
//  - BM_ShowSegment: the view's redraw with the analyses alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <QtGlobal>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "gui/shared/Windows.h"
#include "gui/scoring/Focusunit.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"

namespace {

using morvane::TFocusForm;
using morvane::TScoringForm;
using morvane::test::AdChannel;
using morvane::test::RecordingWriter;
using morvane::test::TempDir;

constexpr int kChannels = 8;
constexpr int kRate = 512;
constexpr std::int64_t kSegments = 360;

struct Bench {
  TempDir dir;
  std::unique_ptr<TScoringForm> form;
};
Bench* bench = nullptr;

double Sample(int channel, std::int64_t k) {
  constexpr double kTwoPi = 6.283185307179586;
  const double t = static_cast<double>(k) / kRate;
  if (channel == 2) return k % 60 == 7 ? 900.0 : 20.0 * std::sin(kTwoPi * 8 * t);  // ECG, 117 ms RR
  const double noise = static_cast<double>((k * 2654435761LL + channel * 97) % 41) - 20.0;
  return 80.0 * std::sin(kTwoPi * (1.5 + 0.3 * channel) * t) + 30.0 * std::sin(kTwoPi * 12.0 * t) + noise;
}

void RunPostedEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void PressKey(TScoringForm& f, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(&f, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(&f, &release);
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_gui_focus: %s\n", what.c_str());
  std::exit(1);
}

TFocusForm* View() { return bench->form->findChild<TFocusForm*>(); }

void Setup() {
  bench = new Bench;
  const std::string path = bench->dir.File("rat.odf");
  RecordingWriter w;
  w.RecordDuration(10);
  static const char* const kTypes[] = {"EEG", "EMG", "ECG", "EEG", "EOG", "EMG", "EEG", "ACT"};
  static const int kTypeIds[] = {0, 1, 5, 0, 4, 1, 0, 3};
  for (int c = 0; c < kChannels; ++c) {
    AdChannel ch;
    ch.channelType = kTypeIds[c];
    ch.label = "CH" + std::to_string(c + 1);
    ch.typeName = kTypes[c];
    ch.sampleRate = kRate;
    w.AddAd(ch);
  }
  w.AdSamples(Sample).Records(kSegments);
  w.Write(path);
  auto& f = bench->form;
  f = std::make_unique<TScoringForm>();
  morvane::Windows().Set<morvane::TScoringForm>(f.get());
  f->resize(1900, 1000);
  f->show();
  if (!f->OpenRecordingFile(path)) Fail("the recording did not open");
  if (!f->StartManualScoring(0, kSegments * 10)) Fail("scoring did not start");
  RunPostedEvents();
  f->ExpandedImageDblClick();
  RunPostedEvents();
  if (!View() || View()->ChannelSeries.size() != kChannels) Fail("the focus view did not open");
  if (View()->LastECG.Cycles < 50) Fail("the beats were not found");
  const QString snapshot = qEnvironmentVariable("MORVANE_BENCH_SNAPSHOT");
  if (!snapshot.isEmpty()) {
    if (!View()->grab().save(snapshot)) Fail("cannot save the snapshot");
    // The ECG tab with its beats, beside the marks on the chart.
    View()->PageControl1->setCurrentIndex(2);
    if (!View()->grab().save(QString(snapshot).replace(".png", "-ecg.png"))) Fail("cannot save the snapshot");
    View()->PageControl1->setCurrentIndex(0);
  }
}

void BM_OpenFocusView(benchmark::State& state) {
  TScoringForm& f = *bench->form;
  for (auto _ : state) {
    state.PauseTiming();
    delete View();
    RunPostedEvents();
    state.ResumeTiming();
    f.ExpandedImageDblClick();
    RunPostedEvents();
  }
  if (!View() || View()->ShownSegment < 0) state.SkipWithError("the view shows nothing");
}
BENCHMARK(BM_OpenFocusView)->Unit(benchmark::kMillisecond);

void BM_MoveOneSegment(benchmark::State& state) {
  TScoringForm& f = *bench->form;
  bool forward = true;
  std::int64_t shown = 0;
  for (auto _ : state) {
    PressKey(f, forward ? Qt::Key_2 : Qt::Key_Left);
    RunPostedEvents();
    shown += View()->ShownSegment;
    forward = !forward;
  }
  benchmark::DoNotOptimize(shown);
  if (View()->ShownSegment != f.Recording.CurrentSegment()) state.SkipWithError("the view did not follow");
}
BENCHMARK(BM_MoveOneSegment)->Unit(benchmark::kMillisecond);

void BM_ShowSegment(benchmark::State& state) {
  TFocusForm* view = View();
  int cell = 0;
  for (auto _ : state) {
    view->ShowSegment(cell);
    cell = (cell + 1) % 10;
  }
}
BENCHMARK(BM_ShowSegment)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  morvane::Application app(argc, argv);
  morvane::OverrideScreenSize(1920, 1080);
  morvane::ScriptedMessageBoxes boxes(morvane::ScriptMode::Lenient);
  morvane::ScriptedFileDialogs dialogs(morvane::ScriptMode::Lenient);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    Setup();
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench->form.reset();
  delete bench;
  return 0;
}
