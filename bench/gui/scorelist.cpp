// The SEF list window filled with the SEF list of a 7-day recording of
// 10-second segments (60,480 rows), as the end of an FFT pass fills it:
//   QT_QPA_PLATFORM=offscreen build/test/bench/bench_gui_scorelist
#include <benchmark/benchmark.h>

#include <QApplication>

#include "core/lists/ListLayouts.h"
#include "core/scoring/OpenRecording.h"
#include "gui/lists/Scorelistunit.h"
#include "platform/Grid.h"

namespace morvane {
namespace {

constexpr std::int64_t kSegments = 7 * 8640;

ListTable SevenDays() {
  ListTable t;
  PrepareSEFList(t, kSegments, 10, false);
  for (std::int64_t p = 0; p < kSegments; ++p)
    SetSEFCells(t, p, SEFRow{9.5f + p % 7, 12.25f, 18.0f, 21.5f});
  return t;
}

// The pass's table handed to the window (a copy, as the recording keeps its
// own), shown, and the window painted once.
void BM_FillSEFList(benchmark::State& state) {
  TScoreListForm form;
  form.resize(TScoreListForm::kWidth, TScoreListForm::kHeight);
  form.show();
  const ListTable table = SevenDays();
  for (auto _ : state) {
    form.ShowSEFTable(table);
    form.SG->viewport()->repaint();
    QApplication::processEvents();
    benchmark::DoNotOptimize(form.SG->RowCount());
  }
  state.SetLabel("60,480 rows, copy + show + paint");
}
BENCHMARK(BM_FillSEFList)->Unit(benchmark::kMillisecond);

// The same through the recording's results, as the scoring window leaves them.
void BM_ShowRecordingSEF(benchmark::State& state) {
  TScoreListForm form;
  form.show();
  TOpenRecording rec;
  TSefListResult& result = rec.MutableResults().Get<TSefListResult>();
  result.Table = SevenDays();
  for (auto _ : state) {
    ++result.Serial;
    form.ShowRecordingSEF(rec);
    form.SG->viewport()->repaint();
    benchmark::DoNotOptimize(form.SG->RowCount());
  }
}
BENCHMARK(BM_ShowRecordingSEF)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
