// Costs of the scoring window as a researcher meets them, on a real window
// (offscreen unless QT_QPA_PLATFORM says otherwise) on a 1920 x 1080 screen:
// 180-segment pages of 10-px columns, a recording of 8 channels at 512 Hz,
// 16-bit, 10-s records, three hours long, with a stored spectrum file so the
// spectrum strip draws bars, and an add and a moving average on every channel.
//
//  - BM_KeyWithinPage: a key that stays on the page (alternately "2", which
//    scores the segment and moves on, and Left, which moves back): cursor
//    cell, changed column, expanded view, spectra, labels and track bars.
//  - BM_PageTurn: "2" on the last segment of a page: score-file write,
//    three-page load with the operation lists, layout and whole-page draw.
//  - BM_DrawPage: the whole-page draw alone (envelopes recomputed).
//  - BM_LoadPages: the three-page load alone, with and without operations.
//
// Keys travel the way a real key press does: a QKeyEvent sent to the widget
// that has the focus, through the application's event filter to the window's
// key handler. Argument 1 also runs the posted events, so the widgets repaint
// (the images reach the backing store) inside the measured time.
// MORVANE_BENCH_SNAPSHOT=<file.png> saves a picture of the window as measured.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPixmap>
#include <QTimer>
#include <QtGlobal>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/shared/Windows.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "support/RecordingWriter.h"
#include "support/SpectrumFileWriter.h"
#include "support/TempDir.h"
#include "support/gui/ScoringControls.h"

namespace {

using morvane::TScoringForm;
using morvane::test::AdChannel;
using morvane::test::RecordingWriter;
using morvane::test::TempDir;

constexpr int kChannels = 8;
constexpr int kRate = 512;
constexpr std::int64_t kSeconds = 3 * 3600;  // six 180-segment pages
constexpr std::int64_t kSegments = kSeconds / 10;
constexpr int kBins = 81;

// The recording, its spectrum file and the window, made once for the run.
struct Bench {
  TempDir dir;
  std::string path;
  std::unique_ptr<TScoringForm> form;
};

Bench* bench = nullptr;

// EEG-like samples: a slow wave whose amplitude changes from segment to
// segment (as sleep states do), a spindle-band ripple and some noise. At the
// default display gain a trace spans about its own row.
double Sample(int channel, std::int64_t k) {
  constexpr double kTwoPi = 6.283185307179586;
  const double t = static_cast<double>(k) / kRate;
  const std::int64_t segment = k / (10 * kRate);
  const double amplitude = 60.0 + 24.0 * static_cast<double>((segment * 7 + channel * 3) % 11);
  const double noise = static_cast<double>((k * 2654435761LL + channel * 97) % 41) - 20.0;
  return amplitude * std::sin(kTwoPi * (1.5 + 0.3 * channel) * t) + 30.0 * std::sin(kTwoPi * 12.0 * t) + noise;
}

void WriteFiles(const Bench& b) {
  RecordingWriter w;
  w.RecordDuration(10);
  for (int c = 0; c < kChannels; ++c) {
    AdChannel ch;
    ch.channelType = c % 2;  // EEG, EMG, ...
    ch.label = "CH" + std::to_string(c + 1);
    ch.typeName = c % 2 ? "EMG" : "EEG";
    ch.sampleRate = kRate;
    ch.fftEnabled = true;
    ch.fftHighBin = kBins;
    w.AddAd(ch);
  }
  w.AdSamples(Sample).Records(kSegments);
  w.Write(b.path);

  morvane::listfiles::SpectrumFileLayout layout;
  for (int c = 0; c < kChannels; ++c) {
    morvane::listfiles::SpectrumChannel ch;
    ch.HighBin = kBins;
    ch.SampleRate = kRate;
    layout.AD.push_back(ch);
  }
  layout.Segments = kSegments;
  layout.Power = [](std::int64_t segment, int channel, int bin) {
    return static_cast<float>(1000 + ((segment * 13 + channel * 7 + bin * 29) % 20000));
  };
  if (!morvane::listfiles::WriteBytes(b.dir.File("rat.PDD"), morvane::listfiles::SpectrumFile(layout)))
    throw std::runtime_error("cannot write the spectrum file");
}

// An add and a moving average on every channel, applied by each page load.
void SetOperations(TScoringForm& f) {
  for (auto& ch : RecordingUnderTest(f).MutableFileConfig().ADChannels) {
    morvane::TChOperation add;
    add.Code = morvane::ChOp::Add;
    add.Parameter = 5;
    add.SetDescription("+ 5");
    morvane::TChOperation average;
    average.Code = morvane::ChOp::MovingAverage;
    average.Parameter = 2;
    average.SetDescription("moving everage 2");
    ch.Operations = {add, average};
    ch.OperationCount = 2;
  }
}

void RunPostedEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// A key press as the keyboard delivers it: to the focus widget inside the
// window, or to the window when the focus lies elsewhere.
void PressKey(TScoringForm& f, int key) {
  QWidget* target = QApplication::focusWidget();
  if (!target || (target != &f && !f.isAncestorOf(target))) target = &f;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// Reports a broken set-up and ends the run (the temporary files go too).
void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_gui_scoring: %s\n", what.c_str());
  if (bench) {
    bench->form.reset();
    delete bench;
    bench = nullptr;
  }
  std::exit(1);
}

void Setup() {
  bench = new Bench;
  bench->path = bench->dir.File("rat.odf");
  WriteFiles(*bench);
  auto& f = bench->form;
  f = std::make_unique<TScoringForm>();
  morvane::Windows().Set<morvane::TScoringForm>(f.get());
  f->resize(1900, 1000);
  f->show();
  f->activateWindow();
  if (!f->OpenRecordingFile(bench->path)) Fail("the recording did not open");
  if (!f->Recording.SpectraOpen()) Fail("the spectrum file did not open");
  SetOperations(*f);
  if (!f->StartManualScoring(0, kSeconds)) Fail("scoring did not start");
  // Let the first-layout timer run its course so it never fires while timing.
  QElapsedTimer clock;
  clock.start();
  while ((ControlsOf(*f).Timer->isActive() || clock.elapsed() < 100) && clock.elapsed() < 5000) RunPostedEvents();
  if (f->Recording.PageSegments() != 180 || f->CompressedGeometry().ColumnWidth != 10.0f)
    Fail("unexpected page geometry");
  // The key path works: "2" scores segment 0 and moves the cursor on.
  PressKey(*f, Qt::Key_2);
  RunPostedEvents();
  if (f->Recording.CurrentSegment() != 1) Fail("a key press did not reach the key handler");
  if (!f->Recording.SpectraDrawn()) Fail("the spectrum strip drew no bars");
  // A picture of the window as measured, when asked for.
  const QString snapshot = qEnvironmentVariable("MORVANE_BENCH_SNAPSHOT");
  if (!snapshot.isEmpty() && !f->grab().save(snapshot)) Fail("cannot save the snapshot");
}

// Puts the cursor on segment s, loading and drawing its pages when needed.
void MoveTo(TScoringForm& f, std::int32_t s) {
  const std::int32_t P = f.Recording.PageSegments();
  RecordingUnderTest(f).GoToSegment(s);
  if (f.Recording.LoadedPageStart() != s / P * P) f.LoadPages();
  f.LayoutViews();
  f.ReadPageSpectra();
  f.DrawPage();
  RunPostedEvents();
}

void BM_KeyWithinPage(benchmark::State& state) {
  TScoringForm& f = *bench->form;
  const bool repaint = state.range(0) != 0;
  const std::int32_t P = f.Recording.PageSegments();
  MoveTo(f, 2 * P + 90);
  bool forward = true;
  for (auto _ : state) {
    PressKey(f, forward ? Qt::Key_2 : Qt::Key_Left);
    if (repaint) RunPostedEvents();
    forward = !forward;
  }
  if (f.Recording.CurrentSegment() / P != 2) state.SkipWithError("the page changed");
  state.SetLabel(repaint ? "keys 2 / Left within a page, with repaint" : "keys 2 / Left within a page");
}
BENCHMARK(BM_KeyWithinPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PageTurn(benchmark::State& state) {
  TScoringForm& f = *bench->form;
  const bool repaint = state.range(0) != 0;
  const std::int32_t P = f.Recording.PageSegments();
  std::int32_t page = 0;
  MoveTo(f, P - 1);
  for (auto _ : state) {
    state.PauseTiming();
    // The last segment of pages 0 .. 4 in turn; the key turns to the next.
    const std::int32_t last = page * P + P - 1;
    RecordingUnderTest(f).GoToSegment(last);
    page = (page + 1) % 5;
    state.ResumeTiming();
    PressKey(f, Qt::Key_2);
    if (repaint) RunPostedEvents();
    state.PauseTiming();
    if (f.Recording.CurrentSegment() != last + 1 || f.Recording.LoadedPageStart() != last + 1) {
      state.SkipWithError("the key did not turn the page");
      break;
    }
    state.ResumeTiming();
  }
  state.SetLabel(repaint ? "write + 3-page load + 2 ops/ch + draw, with repaint"
                         : "write + 3-page load + 2 ops/ch + draw");
}
BENCHMARK(BM_PageTurn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arguments: repaint (0/1), display gain factor (1: traces within their rows;
// 10: zoomed in, every trace spans the whole view: the most pixels to draw).
void BM_DrawPage(benchmark::State& state) {
  TScoringForm& f = *bench->form;
  const bool repaint = state.range(0) != 0;
  const int zoom = static_cast<int>(state.range(1));
  MoveTo(f, 3 * f.Recording.PageSegments() + 17);
  std::vector<float> gains;
  for (auto& ch : RecordingUnderTest(f).MutableFileConfig().ADChannels) {
    gains.push_back(ch.DisplayGain);
    ch.DisplayGain *= static_cast<float>(zoom);
  }
  for (auto _ : state) {
    f.DrawPage();
    if (repaint) RunPostedEvents();
  }
  for (std::size_t i = 0; i < gains.size(); ++i) RecordingUnderTest(f).MutableFileConfig().ADChannels[i].DisplayGain = gains[i];
  std::string label = "whole page (8 ch, 180 columns)";
  if (zoom != 1) label += ", gain x" + std::to_string(zoom);
  if (repaint) label += ", with repaint";
  state.SetLabel(label);
}
BENCHMARK(BM_DrawPage)->Args({0, 1})->Args({1, 1})->Args({0, 10})->Unit(benchmark::kMillisecond);

// The three-page load of a page turn alone (core load, operation lists when
// the argument is 1, stored spectra), without drawing.
void BM_LoadPages(benchmark::State& state) {
  TScoringForm& f = *bench->form;
  const bool operations = state.range(0) != 0;
  const std::int32_t P = f.Recording.PageSegments();
  for (auto& ch : RecordingUnderTest(f).MutableFileConfig().ADChannels) ch.OperationCount = operations ? 2 : 0;
  std::int32_t page = 1;
  for (auto _ : state) {
    RecordingUnderTest(f).GoToSegment(page * P);
    page = page % 4 + 1;
    f.LoadPages();
  }
  for (auto& ch : RecordingUnderTest(f).MutableFileConfig().ADChannels) ch.OperationCount = 2;
  MoveTo(f, f.Recording.CurrentSegment());
  state.SetLabel(operations ? "3 pages, 8 ch x 512 Hz, 2 ops/ch" : "3 pages, 8 ch x 512 Hz, no ops");
}
BENCHMARK(BM_LoadPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  morvane::Application app(argc, argv);
  morvane::OverrideScreenSize(1920, 1080);
  // Boxes ("Creating a new Score file", ...) and dialogs never wait for a user.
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
  bench->form->close();
  bench->form.reset();
  delete bench;
  return 0;
}
