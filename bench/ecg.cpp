// The ECG analysis of one segment move: a 120-s stretch at 1000 Hz (beat
// detection, statistics, the tachogram spline at 16 Hz). The window's goal is
// a whole refresh under 50 ms; this is the core's share.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/analysis/EcgAnalysis.h"
#include "core/dsp/CurveFit.h"
#include "support/SyntheticEcg.h"

namespace {

void BM_AnalyseEcg120s(benchmark::State& state) {
  const int fs = static_cast<int>(state.range(0));
  const morvane::test::SyntheticEcg ecg(fs, {170, 180, 190, 180});
  const std::int64_t n = 120LL * fs;
  std::vector<std::int16_t> x(static_cast<std::size_t>(n + fs));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<std::int16_t>(std::lround(ecg.Sample(static_cast<std::int64_t>(i))));
  morvane::TCurveFit fit;
  for (auto _ : state) {
    const morvane::TEcgAnalysis a = morvane::AnalyseEcg(x.data(), n, n + fs, fs, fit);
    benchmark::DoNotOptimize(a.BeatCount);
  }
  state.SetLabel("120-s stretch");
}
BENCHMARK(BM_AnalyseEcg120s)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_CurveFitPrepareAndResample(benchmark::State& state) {
  std::vector<morvane::TTachoPoint> tacho;
  for (int k = 0; k < 660; ++k) tacho.push_back({0.15 + 0.18 * k, 180.0 + 10.0 * std::sin(k * 0.3)});
  morvane::TCurveFit fit;
  std::vector<morvane::TTachoPoint> out;
  for (auto _ : state) {
    morvane::ResampleTachogram(fit, tacho, {}, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CurveFitPrepareAndResample)->Unit(benchmark::kMicrosecond);

}  // namespace
