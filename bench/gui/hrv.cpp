// The ECG - HRV window's refresh as a researcher meets it: a recording with a
// 1000-Hz ECG, the window shown at its full 120-s analysis length, and the
// current segment moved in the scoring window (alternately to cells 0 and 1).
//
//  - BM_HrvAnalyseSegment: the window's whole analysis of one segment move
//    (stretch checks, detection, statistics, spline, grid reset, charts
//    refilled) and, with argument 1, the repaint of the window (posted events
//    run, so the charts and the grid reach the backing store).
//  - BM_SegmentMoveWithHrv: a segment track-bar move of the scoring window
//    with the HRV window following it, repaint included.
// The goal: under 50 ms per segment move.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QSlider>
#include <QtGlobal>

#include <cstdio>
#include <memory>
#include <string>

#include "gui/analysis/Hrvunit.h"
#include "gui/shared/Windows.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "support/RecordingWriter.h"
#include "support/SyntheticEcg.h"
#include "support/TempDir.h"
#include "support/gui/ScoringControls.h"

namespace {

struct Bench {
  morvane::test::TempDir dir;
  std::unique_ptr<morvane::TScoringForm> form;
  morvane::THRVForm* hrv = nullptr;
};
Bench* bench = nullptr;

void Setup() {
  bench = new Bench;
  const std::string path = bench->dir.File("rat1.odf");
  const morvane::test::SyntheticEcg ecg(1000, {170, 180, 190, 180});
  morvane::test::AdChannel eeg;
  morvane::test::AdChannel e;
  e.channelType = 5;
  e.label = e.typeName = "ECG";
  e.sampleRate = 1000;
  morvane::test::RecordingWriter w;
  w.RecordDuration(10).AddAd(eeg).AddAd(e).Records(180);
  w.AdSamples([&ecg](int channel, std::int64_t k) { return channel == 1 ? ecg.Sample(k) : 0.0; });
  w.Write(path);
  bench->form = std::make_unique<morvane::TScoringForm>();
  bench->form->resize(1900, 1000);
  bench->form->show();
  morvane::Windows().Set<morvane::TScoringForm>(bench->form.get());
  if (!bench->form->OpenRecordingFile(path) || !bench->form->StartManualScoring(0, 1800)) {
    std::fprintf(stderr, "cannot open the recording\n");
    std::exit(1);
  }
  bench->form->CButtonClick(1);
  bench->hrv = bench->form->findChild<morvane::THRVForm*>();
  if (!bench->hrv || bench->hrv->BeatCount < 600) {
    std::fprintf(stderr, "the HRV window did not analyse\n");
    std::exit(1);
  }
  QApplication::processEvents();
}

void BM_HrvAnalyseSegment(benchmark::State& state) {
  int cell = 0;
  for (auto _ : state) {
    cell = 1 - cell;
    bench->hrv->AnalyseSegment(cell);
    if (state.range(0)) {
      bench->hrv->repaint();
      QApplication::processEvents();
    }
  }
  state.counters["beats"] = bench->hrv->BeatCount;
}
BENCHMARK(BM_HrvAnalyseSegment)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SegmentMoveWithHrv(benchmark::State& state) {
  int cell = 0;
  for (auto _ : state) {
    cell = 1 - cell;
    ControlsOf(*bench->form).SegmentTrackBar->setValue(cell);
    bench->hrv->repaint();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_SegmentMoveWithHrv)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  morvane::Application app(argc, argv);
  morvane::OverrideScreenSize(1920, 1080);
  morvane::ScriptedMessageBoxes boxes(morvane::ScriptMode::Lenient);
  morvane::ScriptedFileDialogs dialogs(morvane::ScriptMode::Lenient);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Setup();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench->form->close();
  bench->form.reset();
  delete bench;
  return 0;
}
