// Redraw cost of a chart holding a 24-hour trace: one fast-line series of
// 1,000,000 points (about 11.6 Hz over 86,400 s) on a 1600 x 400 chart,
// offscreen. BM_RedrawTrace replots the whole day (the min/max reduction
// keeps a few points per pixel column); BM_RedrawTraceZoomed shows ten
// minutes of it; BM_RenderImage draws it into a picture (the export path).
// Goal: well under 50 ms per redraw.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>

#include "platform/Chart.h"

namespace {

morvane::Chart* MakeChart() {
  auto* c = new morvane::Chart;
  c->resize(1600, 400);
  c->SetTitleText("EEG, 24 hours");
  morvane::ChartSeries* s = c->NewSeries(morvane::SeriesType::FastLine, "EEG");
  const int n = 1000000;
  s->Reserve(n);
  for (int i = 0; i < n; ++i) {
    const double t = i * 0.0864;
    s->AddXY(t, 100 * std::sin(t * 0.7) + 30 * std::sin(t * 13.1) + (i % 97) - 48);
  }
  c->BottomAxis().SetMinMax(0, 86400);
  c->BottomAxis().SetIncrement(3600);
  c->LeftAxis().SetAutomatic(true);
  c->show();
  c->Redraw();
  return c;
}

void BM_RedrawTrace(benchmark::State& state) {
  morvane::Chart* c = MakeChart();
  for (auto _ : state) c->Redraw();
  delete c;
}
BENCHMARK(BM_RedrawTrace)->Unit(benchmark::kMillisecond);

void BM_RedrawTraceZoomed(benchmark::State& state) {
  morvane::Chart* c = MakeChart();
  c->BottomAxis().SetMinMax(43200, 43800);
  for (auto _ : state) c->Redraw();
  delete c;
}
BENCHMARK(BM_RedrawTraceZoomed)->Unit(benchmark::kMillisecond);

void BM_RenderImage(benchmark::State& state) {
  morvane::Chart* c = MakeChart();
  for (auto _ : state) benchmark::DoNotOptimize(c->ToImage());
  delete c;
}
BENCHMARK(BM_RenderImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
