// Transforms of 256 points per second, as the FFT pass runs them: set the
// size, clear, load the samples, window and transform, read the power lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/dsp/FastFourier.h"

namespace {

std::vector<std::int16_t> Samples(std::size_t n) {
  std::vector<std::int16_t> s(n);
  std::uint32_t seed = 12345;
  for (auto& v : s) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<std::int16_t>(seed >> 16);
  }
  return s;
}

void BM_PowerSpectrum(benchmark::State& state) {
  // The first argument is the transform size n, the second the weighting window; the registrations
  // below compare two windows at 256 points and three sizes with fwCos2.
  const int n = static_cast<int>(state.range(0));
  const auto window = static_cast<morvane::TFastFourierWgtWin>(state.range(1));
  // Sixty-four transforms' worth of samples, so the offset below walks through different data
  // instead of reloading the same block each run.
  const auto samples = Samples(static_cast<std::size_t>(n) * 64);
  std::vector<float> spectrum(static_cast<std::size_t>(n), 0.0f);
  morvane::TFastFourier fft;
  fft.SetWgtWin(window);
  std::size_t offset = 0;
  for (auto _ : state) {
    fft.SetNumData(n);
    // Sample indexes passed to SetRealVal run from 1 to n, not from 0.
    for (int i = 0; i < n; ++i) fft.SetRealVal(i + 1, samples[offset + static_cast<std::size_t>(i)]);
    fft.Transform();
    for (int j = 0; j <= n / 2; ++j) spectrum[static_cast<std::size_t>(j)] += static_cast<float>(fft.GetPowerSpec(j));
    // The modulus keeps offset + n within the samples. For n = 256 there are 16384 samples and the
    // modulus is 16129: offsets go 0, 256, ... up to 16128 (ending exactly at 16384), then wrap to
    // 16384 % 16129 = 255.
    offset = (offset + static_cast<std::size_t>(n)) % (samples.size() - static_cast<std::size_t>(n) + 1);
    benchmark::DoNotOptimize(spectrum.data());
  }
  // One transform per iteration, so items per second are transforms per second.
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("transforms");
}

void BM_TransformOnly(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  morvane::TFastFourier fft;
  // Size and window are set once outside the loop, so only clearing, loading one value and the
  // transform are timed.
  fft.SetNumData(n);
  fft.SetWgtWin(morvane::fwCos2);
  for (auto _ : state) {
    fft.Clear();
    // A unit impulse at the first index gives the transform non-zero input at minimal loading
    // cost.
    fft.SetRealVal(1, 1.0);
    fft.Transform();
    benchmark::DoNotOptimize(fft.GetPowerSpec(1));
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_PowerSpectrum)
    ->Args({256, morvane::fwCos2})
    ->Args({256, morvane::fwRectangle})
    ->Args({1024, morvane::fwCos2})
    ->Args({4096, morvane::fwCos2});
BENCHMARK(BM_TransformOnly)->Arg(256);

namespace {

// The FFT pass's way: the windows of a segment (19 half-overlapping windows
// of 256 points) transformed side by side and summed into float lines.
void BM_BatchPowerSpectra(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto window = static_cast<morvane::TFastFourierWgtWin>(state.range(1));
  constexpr int kWindows = 19;
  const auto samples = Samples(static_cast<std::size_t>(n) * 64);
  std::vector<float> spectrum(static_cast<std::size_t>(n), 0.0f);
  morvane::TFastFourier fft;
  fft.SetNumData(n);
  fft.SetWgtWin(window);
  // Samples covered by kWindows windows that each start n/2 after the last. For n = 256: 128 * 18
  // + 256 = 2560, so the offset modulus is 16384 - 2560 + 1 = 13825.
  const std::size_t span = static_cast<std::size_t>(n) / 2 * (kWindows - 1) + static_cast<std::size_t>(n);
  std::size_t offset = 0;
  for (auto _ : state) {
    // n / 2 is the step between window starts that span assumes; all 19 windows are summed into
    // the same float lines.
    fft.AddPowerSpectra(samples.data() + offset, n / 2, kWindows, spectrum.data());
    offset = (offset + span) % (samples.size() - span + 1);
    benchmark::DoNotOptimize(spectrum.data());
  }
  // Items count windows, so the rate compares directly with BM_PowerSpectrum's one transform per
  // iteration.
  state.SetItemsProcessed(state.iterations() * kWindows);
  state.SetLabel("transforms");
}

}  // namespace

BENCHMARK(BM_BatchPowerSpectra)->Args({256, morvane::fwCos2})->Args({1024, morvane::fwCos2});

// The peer: FFTW single precision, real to complex, the same work per
// transform as BM_PowerSpectrum (load and weight 256 samples, transform,
// add the power lines), with an FFTW_ESTIMATE plan (as the pass uses) and an
// FFTW_MEASURE plan; BM_FFTWTransformOnly times the transform alone.
#include <fftw3.h>

#include "core/dsp/RealSpectra.h"

namespace {

void BM_FFTWPowerSpectrum(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // A non-zero second argument selects FFTW_MEASURE, which times candidate algorithms while
  // planning; planning runs once, outside the loop.
  const unsigned flags = state.range(1) != 0 ? FFTW_MEASURE : FFTW_ESTIMATE;
  const auto samples = Samples(static_cast<std::size_t>(n) * 64);
  morvane::TFastFourier reference;
  reference.SetNumData(n);
  reference.SetWgtWin(morvane::fwCos2);
  std::vector<float> w(static_cast<std::size_t>(n));
  // The weights are read from TFastFourier's own fwCos2 window (indexes from 1), so FFTW's input
  // is weighted exactly as BM_PowerSpectrum's.
  for (int i = 0; i < n; ++i) w[static_cast<std::size_t>(i)] = static_cast<float>(reference.WindowWeight(i + 1));
  float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
  // A real-to-complex transform of n points yields n / 2 + 1 complex bins.
  fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
  const fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, flags);
  std::vector<float> spectrum(static_cast<std::size_t>(n), 0.0f);
  std::size_t offset = 0;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i)
      in[i] = static_cast<float>(samples[offset + static_cast<std::size_t>(i)]) * w[static_cast<std::size_t>(i)];
    fftwf_execute(plan);
    for (int j = 0; j <= n / 2; ++j)
      spectrum[static_cast<std::size_t>(j)] += (out[j][0] * out[j][0] + out[j][1] * out[j][1]) * (2.0f / n);
    offset = (offset + static_cast<std::size_t>(n)) % (samples.size() - static_cast<std::size_t>(n) + 1);
    benchmark::DoNotOptimize(spectrum.data());
  }
  // The plan is destroyed before the arrays it was made for are freed.
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(1) != 0 ? "FFTW float, measured plan" : "FFTW float, estimated plan");
}

void BM_FFTWTransformOnly(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
  fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
  const fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
  for (auto _ : state) {
    // Zeroing and one impulse each run mirrors BM_TransformOnly's Clear and single SetRealVal.
    for (int i = 0; i < n; ++i) in[i] = 0.0f;
    in[0] = 1.0f;
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out[1][0]);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
  state.SetItemsProcessed(state.iterations());
}

// The pass's transform: TRealSpectra over a segment's 19 windows; the second
// argument caps the instruction set (4: the AVX-512 transform for 256 points,
// 1: FFTW's for every size).
void BM_RealSpectraBatch(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // CapSpectraInstructionSet returns the level actually in force; a lower value than requested
  // means the processor lacks that set.
  const int level = morvane::CapSpectraInstructionSet(static_cast<int>(state.range(1)));
  if (level != state.range(1)) {
    state.SkipWithError("this processor lacks that instruction set");
    // The cap is put back to 4 on this early return as well, so benchmarks that run later do not
    // inherit a lower cap.
    morvane::CapSpectraInstructionSet(4);
    return;
  }
  constexpr int kWindows = 19;
  const auto samples = Samples(static_cast<std::size_t>(n) * 64);
  std::vector<float> spectrum(static_cast<std::size_t>(n), 0.0f);
  morvane::TRealSpectra fft;
  fft.Set(n, morvane::fwCos2);
  const std::size_t span = static_cast<std::size_t>(n) / 2 * (kWindows - 1) + static_cast<std::size_t>(n);
  std::size_t offset = 0;
  for (auto _ : state) {
    fft.AddPowerSpectra(samples.data() + offset, n / 2, kWindows, spectrum.data());
    offset = (offset + span) % (samples.size() - span + 1);
    benchmark::DoNotOptimize(spectrum.data());
  }
  state.SetItemsProcessed(state.iterations() * kWindows);
  state.SetLabel("transforms");
  // Restores the cap of 4 after a capped run, for the benchmarks that follow.
  morvane::CapSpectraInstructionSet(4);
}

}  // namespace

// FFTW at 256 points with an estimated and a measured plan, and at 1024 points with an estimated
// plan.
BENCHMARK(BM_FFTWPowerSpectrum)->Args({256, 0})->Args({256, 1})->Args({1024, 0});
BENCHMARK(BM_FFTWTransformOnly)->Arg(256);
// Level 4 (the AVX-512 path for 256 points) and level 1 (FFTW) at 256 points, and level 4 at 1024
// points.
BENCHMARK(BM_RealSpectraBatch)->Args({256, 4})->Args({256, 1})->Args({1024, 4});
