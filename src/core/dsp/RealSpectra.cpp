#include "core/dsp/RealSpectra.h"

#include <fftw3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "core/common/Errors.h"

namespace morvane {

namespace {

// Complex forward plans of every size used so far, kept for the program's
// life. Planned with FFTW_ESTIMATE: the same plan (and so the same bits) on
// every run; FFTW's estimated real-input plans are much slower than its
// complex ones, so two real windows share one complex transform.
fftwf_plan PlanFor(int n) {
  static std::mutex m;
  static std::map<int, fftwf_plan> plans;
  std::lock_guard<std::mutex> lock(m);
  const auto it = plans.find(n);
  if (it != plans.end()) return it->second;
  fftwf_complex* in = fftwf_alloc_complex(static_cast<std::size_t>(n));
  fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n));
  fftwf_plan p = nullptr;
  if (in && out) p = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
  fftwf_free(in);
  fftwf_free(out);
  if (!p) throw Error("not enough memory on heap");
  plans.emplace(n, p);
  return p;
}

// The weights exactly as the double-precision component computes them, made
// once per size and window (every worker of every pass sets them).
std::vector<float> WeightsFor(int n, TFastFourierWgtWin window) {
  static std::mutex m;
  static std::map<std::pair<int, int>, std::vector<float>> made;
  std::lock_guard<std::mutex> lock(m);
  const std::pair<int, int> key{n, static_cast<int>(window)};
  const auto it = made.find(key);
  if (it != made.end()) return it->second;
  TFastFourier reference;
  reference.SetNumData(n);
  reference.SetWgtWin(window);
  std::vector<float> weights(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) weights[static_cast<std::size_t>(i)] = static_cast<float>(reference.WindowWeight(i + 1));
  made.emplace(key, weights);
  return weights;
}

}  // namespace

TRealSpectra::~TRealSpectra() { Free(); }

TRealSpectra::TRealSpectra(TRealSpectra&& other) noexcept { *this = std::move(other); }

TRealSpectra& TRealSpectra::operator=(TRealSpectra&& other) noexcept {
  if (this != &other) {
    Free();
    n_ = std::exchange(other.n_, 0);
    plan_ = std::exchange(other.plan_, nullptr);
    in_ = std::exchange(other.in_, nullptr);
    out_ = std::exchange(other.out_, nullptr);
    weights_ = std::move(other.weights_);
    power_ = std::move(other.power_);
  }
  return *this;
}

void TRealSpectra::Free() {
  fftwf_free(in_);
  fftwf_free(out_);
  in_ = out_ = nullptr;
  plan_ = nullptr;
  n_ = 0;
}

void TRealSpectra::Set(int n, TFastFourierWgtWin window) {
  if (n < 2 || n > TFastFourier::MaxNumData || (n & (n - 1)) != 0) throw Error("FFT data length must be power of 2");
  std::vector<float> weights;
  if (window != fwRectangle) {
    try {
      weights = WeightsFor(n, window);
    } catch (const std::bad_alloc&) {
      throw Error("not enough memory on heap");
    }
  }
  if (n != n_) {
    const fftwf_plan plan = PlanFor(n);
    float* in = reinterpret_cast<float*>(fftwf_alloc_complex(static_cast<std::size_t>(n)));
    float* out = reinterpret_cast<float*>(fftwf_alloc_complex(static_cast<std::size_t>(n)));
    if (!in || !out) {
      fftwf_free(in);
      fftwf_free(out);
      throw Error("not enough memory on heap");
    }
    Free();
    n_ = n;
    plan_ = plan;
    in_ = in;
    out_ = out;
  }
  weights_ = std::move(weights);
  try {
    power_.assign(static_cast<std::size_t>(n + 2), 0.0);
  } catch (const std::bad_alloc&) {
    throw Error("not enough memory on heap");
  }
}

// Weighting and the power lines are compiled for AVX2 and for the base
// instruction set, picked when the program loads (the transform itself is
// FFTW's own, which picks its SIMD code at run time).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define SPECTRA_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SPECTRA_CLONES
#endif

typedef float V8f __attribute__((vector_size(32)));
typedef double V4d __attribute__((vector_size(32)));

template <typename Sample>
SPECTRA_CLONES void TRealSpectra::Add(const Sample* x, std::int64_t step, int count, float* __restrict acc) {
  if (n_ == 0 || count <= 0) return;
  const std::size_t n = static_cast<std::size_t>(n_);
  const std::size_t half = n / 2;
  const double invN = 1.0 / static_cast<double>(n);  // exact: N is a power of 2
  const double half4 = 0.5 * invN;  // 2 / N for |2 A_j|^2 / 4
  double* __restrict pa = power_.data();
  double* __restrict pb = pa + (half + 1);
  const fftwf_plan plan = static_cast<fftwf_plan>(plan_);
  float* __restrict in = in_;
  const float* __restrict out = out_;
  const float* __restrict w = weights_.empty() ? nullptr : weights_.data();
  // Two windows a and b at a time as one complex transform of a + i b:
  // A_k = (Z_k + conj Z_(N-k)) / 2, B_k = (Z_k - conj Z_(N-k)) / 2i. An odd
  // last window goes with b = 0.
  for (int k = 0; k < count; k += 2) {
    const Sample* __restrict a = x + static_cast<std::int64_t>(k) * step;
    const bool pair = k + 1 < count;
    const Sample* __restrict b = pair ? a + step : a;
    if (w) {
      for (std::size_t i = 0; i < n; ++i) {
        in[2 * i] = static_cast<float>(a[i]) * w[i];
        in[2 * i + 1] = pair ? static_cast<float>(b[i]) * w[i] : 0.0f;
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        in[2 * i] = static_cast<float>(a[i]);
        in[2 * i + 1] = pair ? static_cast<float>(b[i]) : 0.0f;
      }
    }
    fftwf_execute_dft(plan, reinterpret_cast<fftwf_complex*>(in_), reinterpret_cast<fftwf_complex*>(out_));
    // Lines 0 and N / 2 pair with themselves; the others with line N - j.
    const auto ends = [&](std::size_t j) {
      const double zr = out[2 * j], zi = out[2 * j + 1];
      pa[j] = zr * zr * (j == 0 ? invN : 2.0 * invN);  // A_j = Re Z_j, B_j = Im Z_j
      pb[j] = zi * zi * (j == 0 ? invN : 2.0 * invN);
    };
    ends(0);
    ends(half);
    const float* __restrict back = out + 2 * n;  // back[-2j] is Z_(N-j)
    std::size_t j = 1;
    // Eight lines at a time in single precision, added straight to acc:
    // Z_j .. Z_(j+7) and, reversed, Z_(N-j-7) .. Z_(N-j).
    const float half4f = static_cast<float>(half4);  // a power of 2: exact
    for (; j + 8 <= half; j += 8) {
      V8f z0, z1, v0, v1, s;
      std::memcpy(&z0, out + 2 * j, sizeof z0);
      std::memcpy(&z1, out + 2 * j + 8, sizeof z1);
      std::memcpy(&v0, out + 2 * (n - j - 7), sizeof v0);
      std::memcpy(&v1, out + 2 * (n - j - 3), sizeof v1);
      std::memcpy(&s, acc + j, sizeof s);
      const V8f zr = __builtin_shufflevector(z0, z1, 0, 2, 4, 6, 8, 10, 12, 14);
      const V8f zi = __builtin_shufflevector(z0, z1, 1, 3, 5, 7, 9, 11, 13, 15);
      const V8f vr = __builtin_shufflevector(v0, v1, 14, 12, 10, 8, 6, 4, 2, 0);
      const V8f vi = __builtin_shufflevector(v0, v1, 15, 13, 11, 9, 7, 5, 3, 1);
      const V8f ar = zr + vr, ai = zi - vi;  // 2 A_j
      s += (ar * ar + ai * ai) * half4f;
      if (pair) {
        const V8f br = zr - vr, bi = zi + vi;  // 2i B_j, the same size
        s += (br * br + bi * bi) * half4f;
      }
      std::memcpy(acc + j, &s, sizeof s);
    }
    for (; j < half; ++j) {
      const double zr = out[2 * j], zi = out[2 * j + 1];
      const double vr = back[-2 * static_cast<std::ptrdiff_t>(j)], vi = back[1 - 2 * static_cast<std::ptrdiff_t>(j)];
      const double ar = zr + vr, ai = zi - vi;  // 2 A_j
      const double br = zr - vr, bi = zi + vi;  // 2i B_j, the same size
      pa[j] = (ar * ar + ai * ai) * half4;
      pb[j] = (br * br + bi * bi) * half4;
    }
    // Lines 0, N / 2 and those the eight-line steps left.
    const auto add = [&](std::size_t line) {
      acc[line] = pair ? static_cast<float>(static_cast<double>(static_cast<float>(static_cast<double>(acc[line]) + pa[line])) + pb[line])
                       : static_cast<float>(static_cast<double>(acc[line]) + pa[line]);
    };
    add(0);
    add(half);
    for (std::size_t line = 1 + (half - 1) / 8 * 8; line < half; ++line) add(line);
  }
}

void TRealSpectra::AddPowerSpectra(const std::int16_t* x, std::int64_t step, int count, float* acc) {
  Add(x, step, count, acc);
}

void TRealSpectra::AddPowerSpectra(const float* x, std::int64_t step, int count, float* acc) {
  Add(x, step, count, acc);
}

}  // namespace morvane
