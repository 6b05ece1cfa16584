// Grids that an assistive tool has read cell by cell (a screen reader's
// table navigation, or a tool listing every cell): closing their window, and
// reading them. The size is the sleep summary's statistics list of a 16-subject
// study (50 columns x 10,760 rows).
//   QT_QPA_PLATFORM=offscreen build/test/bench/bench_gui_grid
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>

#include <memory>
#include <string>

#include "platform/Grid.h"

namespace morvane {
namespace {

constexpr int kCols = 50;

std::unique_ptr<StringGrid> FilledGrid(int rows) {
  auto grid = std::make_unique<StringGrid>(kCols, rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < kCols; ++c) grid->SetCells(c, r, std::to_string(r * kCols + c));
  grid->resize(800, 600);
  grid->show();
  QApplication::processEvents();
  return grid;
}

// Every cell asked for, as a tool listing the table does.
void ReadEveryCell(StringGrid* grid) {
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
  const int n = table ? table->childCount() : 0;
  for (int i = 0; i < n; ++i) {
    QAccessibleInterface* cell = table->child(i);
    if (cell) benchmark::DoNotOptimize(cell->text(QAccessible::Name));
  }
}

// Closing: the grid destroyed after every cell was read.
void BM_CloseReadGrid(benchmark::State& state) {
  QAccessible::setActive(true);
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<StringGrid> grid = FilledGrid(rows);
    ReadEveryCell(grid.get());
    state.ResumeTiming();
    grid.reset();
  }
  state.SetLabel(std::to_string(rows) + " rows x 50 columns, every cell read, then closed");
}
BENCHMARK(BM_CloseReadGrid)->Arg(200)->Arg(2000)->Arg(10760)->Unit(benchmark::kMillisecond)->Iterations(2);

// Reading every cell once.
void BM_ReadEveryCell(benchmark::State& state) {
  QAccessible::setActive(true);
  const int rows = static_cast<int>(state.range(0));
  std::unique_ptr<StringGrid> grid = FilledGrid(rows);
  for (auto _ : state) ReadEveryCell(grid.get());
  state.SetLabel(std::to_string(rows) + " rows x 50 columns");
}
BENCHMARK(BM_ReadEveryCell)->Arg(10760)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
