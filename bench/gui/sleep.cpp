// The sleep group summary window as a study meets it: 16 subjects of 7-day
// score files (60,480 ten-second segments each) in two groups, 1-hour blocks.
// BM_SleepWindowStart measures "Start" to the filled views: the run on the
// pass runner, then the data list, the summary grid, the statistics list
// (10,760 rows) and the three charts.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/summaries/Sleepunit.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "support/ScoreFileWriter.h"
#include "support/TempDir.h"

#include <QLineEdit>
#include <QSpinBox>
#include "support/PassWait.h"

namespace {

std::vector<std::uint8_t> WeekOfScores(unsigned seed) {
  std::vector<std::uint8_t> s;
  s.reserve(60480);
  std::uint32_t x = seed * 2654435761u + 1;
  while (s.size() < 60480) {
    x = x * 1664525u + 1013904223u;
    const std::uint8_t state = static_cast<std::uint8_t>(1 + (x >> 16) % 3);
    const int len = 1 + static_cast<int>((x >> 8) % 40);
    for (int i = 0; i < len && s.size() < 60480; ++i) s.push_back(state);
  }
  return s;
}

void BM_SleepWindowStart(benchmark::State& state) {
  morvane::test::TempDir dir;
  morvane::TSleepForm form;
  form.resize(1600, 1000);
  form.GroupNumEdit->setText("2");
  for (int i = 0; i < 16; ++i) {
    const std::string name = "RAT" + std::to_string(i) + ".slp";
    morvane::test::WriteFileBytes(dir.File(name), morvane::test::ScoreFileBytes(10, WeekOfScores(static_cast<unsigned>(i))));
    form.FileSG->SetCells(1, i + 1, name);
    form.FileSG->SetCells(2, i + 1, i % 2 ? "2" : "1");
    form.FileSG->SetCells(6, i + 1, dir.Path());
  }
  form.GroupSG->SetCells(1, 1, "Ctl");
  form.GroupSG->SetCells(1, 2, "Drug");
  form.TotalDayUpDown->setValue(7);
  form.BlockSizeHourUpDown->setValue(1);
  morvane::ScriptedMessageBoxes boxes(morvane::ScriptMode::Lenient);
  for (auto _ : state) {
    if (!form.StartButtonClick() || !morvane::test::WaitForFinished(form.Runner(), 60000)) state.SkipWithError("run failed");
  }
  state.counters["stat_rows"] = form.StatLastRow;
}
BENCHMARK(BM_SleepWindowStart)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
