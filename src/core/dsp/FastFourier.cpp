#include "core/dsp/FastFourier.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>

#include "core/common/Errors.h"

namespace morvane {

// Inlined into the batch kernel, so that each of its compiled variants gets
// its own copy of the butterflies.
#if defined(__GNUC__)
#define FFT_INLINE inline __attribute__((always_inline))
#else
#define FFT_INLINE inline
#endif

// The batch kernel is compiled twice on x86-64: for AVX2 and for the base
// instruction set, picked when the program loads. Neither variant contracts
// a multiply and an add (no FMA), so both give the scalar path's results.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define FFT_BATCH_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define FFT_BATCH_CLONES
#endif

// Work area and tables of one batch of transforms (see TFastFourier::PowerSpectra).
struct TFastFourierBatch {
  std::size_t n = 0;
  const std::uint32_t* rev = nullptr;
  const double* weights = nullptr;  // nullptr: no weighting
  const double* stageRe = nullptr;
  const double* stageIm = nullptr;
  double* workRe = nullptr;  // lanes x WorkLength(N) doubles
  double* workIm = nullptr;
  double* power = nullptr;   // lanes x (N / 2 + 1) doubles
};

namespace {


void ComputeWeights(TFastFourierWgtWin window, int n, std::vector<double>& w) {
  w.assign(static_cast<std::size_t>(n), 1.0);
  const double dn = n;
  const int half = n / 2;
  switch (window) {
    case fwRectangle:
      break;
    case fwTriangle:
      for (int j = 1; j <= half; ++j) {
        const double v = 2.0 * j / dn;
        w[static_cast<std::size_t>(j - 1)] = v;
        w[static_cast<std::size_t>(n - j)] = v;
      }
      break;
    case fwCos2:
      for (int j = 1; j <= n; ++j) {
        const double c = j - half;
        const double v = std::cos(std::numbers::pi * c / dn);
        w[static_cast<std::size_t>(j - 1)] = v * v;
      }
      break;
    case fwGauss:
      for (int j = 1; j <= n; ++j) {
        const double c = j - half;
        const double arg = c * 3.0 / dn * 2.0;
        w[static_cast<std::size_t>(j - 1)] = std::exp(-0.5 * arg * arg);
      }
      break;
    case fwHamming:
      for (int j = 1; j <= n; ++j) {
        const double c = j - half;
        w[static_cast<std::size_t>(j - 1)] = 0.543478261 + 0.456521739 * std::cos(2.0 * std::numbers::pi * c / dn);
      }
      break;
    case fwBlackman:
      for (int j = 1; j <= n; ++j) {
        const double c = j - half;
        w[static_cast<std::size_t>(j - 1)] =
            0.42659 + 0.49656 * std::cos(2.0 * std::numbers::pi * c / dn) + 0.076848 * std::cos(4.0 * std::numbers::pi * c / dn);
      }
      break;
  }
}

// Radix-2 decimation-in-time butterflies of span 2, 4, .. n over data already
// in bit-reversed order, two spans per pass where possible. The run of
// twiddles of the span with half width h starts at h - 1 and holds
// e^(+2 pi i k / (2h)), k < h.
template <typename T>
FFT_INLINE void Butterflies(T* re, T* im, std::size_t n, const double* stageRe, const double* stageIm) {
  if (n < 2) return;
  int log2n = 0;
  while ((std::size_t{1} << log2n) < n) ++log2n;

  std::size_t h = 1;  // half width of the next span
  if (log2n % 2 == 1) {
    // An odd number of spans: span 2 alone first (twiddle 1).
    for (std::size_t a = 0; a < n; a += 2) {
      const T tr = re[a + 1], ti = im[a + 1];
      re[a + 1] = re[a] - tr;
      im[a + 1] = im[a] - ti;
      re[a] += tr;
      im[a] += ti;
    }
    h = 2;
  } else {
    // Spans 2 and 4 together: twiddles 1 and i only.
    for (std::size_t a = 0; a < n; a += 4) {
      const T u0r = re[a] + re[a + 1], u0i = im[a] + im[a + 1];
      const T u1r = re[a] - re[a + 1], u1i = im[a] - im[a + 1];
      const T u2r = re[a + 2] + re[a + 3], u2i = im[a + 2] + im[a + 3];
      const T u3r = re[a + 2] - re[a + 3], u3i = im[a + 2] - im[a + 3];
      re[a] = u0r + u2r;
      im[a] = u0i + u2i;
      re[a + 2] = u0r - u2r;
      im[a + 2] = u0i - u2i;
      // i * u3 = -u3i + i u3r
      re[a + 1] = u1r - u3i;
      im[a + 1] = u1i + u3r;
      re[a + 3] = u1r + u3i;
      im[a + 3] = u1i - u3r;
    }
    h = 4;
  }

  // Spans 2h and 4h in one pass: the first with twiddles t1 = e^(2 pi i k / 2h),
  // the second with t2 = e^(2 pi i k / 4h) and, for its upper half, i t2.
  for (; 4 * h <= n; h *= 4) {
    const double* __restrict t1r = stageRe + (h - 1);
    const double* __restrict t1i = stageIm + (h - 1);
    const double* __restrict t2r = stageRe + (2 * h - 1);
    const double* __restrict t2i = stageIm + (2 * h - 1);
    for (std::size_t start = 0; start < n; start += 4 * h) {
      T* __restrict r0 = re + start;
      T* __restrict i0 = im + start;
      T* __restrict r1 = r0 + h;
      T* __restrict i1 = i0 + h;
      T* __restrict r2 = r1 + h;
      T* __restrict i2 = i1 + h;
      T* __restrict r3 = r2 + h;
      T* __restrict i3 = i2 + h;
      for (std::size_t k = 0; k < h; ++k) {
        const double ar = t1r[k], ai = t1i[k];
        const double br = t2r[k], bi = t2i[k];
        // first span
        const T p1r = r1[k] * ar - i1[k] * ai, p1i = r1[k] * ai + i1[k] * ar;
        const T p3r = r3[k] * ar - i3[k] * ai, p3i = r3[k] * ai + i3[k] * ar;
        const T u0r = r0[k] + p1r, u0i = i0[k] + p1i;
        const T u1r = r0[k] - p1r, u1i = i0[k] - p1i;
        const T u2r = r2[k] + p3r, u2i = i2[k] + p3i;
        const T u3r = r2[k] - p3r, u3i = i2[k] - p3i;
        // second span
        const T q2r = u2r * br - u2i * bi, q2i = u2r * bi + u2i * br;
        const T q3r = u3r * br - u3i * bi, q3i = u3r * bi + u3i * br;  // t2 u3; times i below
        r0[k] = u0r + q2r;
        i0[k] = u0i + q2i;
        r2[k] = u0r - q2r;
        i2[k] = u0i - q2i;
        r1[k] = u1r - q3i;
        i1[k] = u1i + q3r;
        r3[k] = u1r + q3i;
        i3[k] = u1i - q3r;
      }
    }
  }
}

// Line k (k < m) of the spectrum of 2m real samples from the transform z of
// their m even/odd pairs: x = X_k. At k = 0 also gives X_m = (er - orr, ei - oi).
template <typename T>
FFT_INLINE void SplitLine(const T* zr, const T* zi, std::size_t k, std::size_t m, double wr, double wi, T& er,
                          T& ei, T& orr, T& oi, T& xr, T& xi) {
  const std::size_t mk = (m - k) & (m - 1);
  er = 0.5 * (zr[k] + zr[mk]);
  ei = 0.5 * (zi[k] - zi[mk]);
  orr = 0.5 * (zi[k] + zi[mk]);
  oi = -0.5 * (zr[k] - zr[mk]);
  xr = er + (wr * orr - wi * oi);
  xi = ei + (wr * oi + wi * orr);
}

// Several windows side by side, one per lane; every lane does exactly the
// arithmetic of the one-window path.
constexpr int kLanes = 4;
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));

// The first element of v on a boundary of a whole group of lanes (v holds
// kLanes extra doubles for that). The group's size, not alignof(Lanes): the
// AVX2 variant assumes the full alignment where the base variant may not.
double* LaneAligned(std::vector<double>& v) {
  constexpr std::uintptr_t group = kLanes * sizeof(double);
  const auto a = reinterpret_cast<std::uintptr_t>(v.data());
  const std::uintptr_t skip = (group - a % group) % group;
  return v.data() + skip / sizeof(double);
}


std::size_t WorkLength(std::size_t n) { return n >= 4 ? n / 2 : n; }

template <typename Sample>
FFT_INLINE void Load(const Sample* const* x, std::size_t i, Lanes& v) {
  v = Lanes{static_cast<double>(x[0][i]), static_cast<double>(x[1][i]), static_cast<double>(x[2][i]),
               static_cast<double>(x[3][i])};
}

// Power lines 0 .. N / 2 of the windows x[0 .. kLanes) into b.power, line
// by line, lanes side by side.
template <typename Sample>
FFT_INLINE void BatchPowers(const TFastFourierBatch& b, const Sample* const* x) {
  const std::size_t n = b.n;
  const std::uint32_t* rev = b.rev;
  const double* w = b.weights;
  Lanes* zr = reinterpret_cast<Lanes*>(b.workRe);
  Lanes* zi = reinterpret_cast<Lanes*>(b.workIm);
  Lanes* power = reinterpret_cast<Lanes*>(b.power);
  const double invN = 1.0 / static_cast<double>(n);  // exact: N is a power of 2

  if (n >= 4) {
    const std::size_t m = n / 2;
    for (std::size_t j = 0; j < m; ++j) {
      const std::size_t r = rev[2 * j];
      Lanes e, o;
      Load(x, 2 * j, e);
      Load(x, 2 * j + 1, o);
      if (w) {
        e = e * w[2 * j];
        o = o * w[2 * j + 1];
      }
      zr[r] = e;
      zi[r] = o;
    }
    Butterflies(zr, zi, m, b.stageRe, b.stageIm);
    const double* twr = b.stageRe + (m - 1);
    const double* twi = b.stageIm + (m - 1);
    for (std::size_t k = 0; k < m; ++k) {
      Lanes er, ei, orr, oi, xr, xi;
      SplitLine(zr, zi, k, m, twr[k], twi[k], er, ei, orr, oi, xr, xi);
      const Lanes pa = xr * xr + xi * xi;
      if (k == 0) {
        power[0] = pa * invN;
        const Lanes hr = er - orr, hi = ei - oi;
        const Lanes ph = hr * hr + hi * hi;
        power[m] = (ph + ph) * invN;
      } else {
        const Lanes nxi = -xi;  // X_(N-k) is the conjugate of X_k
        power[k] = (pa + (xr * xr + nxi * nxi)) * invN;
      }
    }
  } else {
    const Lanes zero = {0.0, 0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < n; ++i) {
      Lanes v;
      Load(x, i, v);
      if (w) v = v * w[i];
      zr[rev[i]] = v;
      zi[rev[i]] = zero;
    }
    Butterflies(zr, zi, n, b.stageRe, b.stageIm);
    for (std::size_t k = 0; k <= n / 2; ++k) {
      const Lanes pa = zr[k] * zr[k] + zi[k] * zi[k];
      if (k == 0) {
        power[0] = pa * invN;
      } else {
        const std::size_t c = n - k;
        power[k] = (pa + (zr[c] * zr[c] + zi[c] * zi[c])) * invN;
      }
    }
  }
}

// Windows k = 0 .. count - 1 from x + k step, kLanes at a time (the unused
// lanes of the last group repeat its first window). With acc their lines
// are added to acc window after window, else stored to out.
template <typename Sample>
FFT_INLINE void BatchRun(const TFastFourierBatch& b, const Sample* x, std::int64_t step, int count, float* acc, double* out) {
  const std::size_t lines = b.n / 2 + 1;
  const double* power = b.power;
  for (int k0 = 0; k0 < count; k0 += kLanes) {
    const int used = std::min(kLanes, count - k0);
    const Sample* from[kLanes];
    for (int l = 0; l < kLanes; ++l) from[l] = x + static_cast<std::int64_t>(k0 + (l < used ? l : 0)) * step;
    BatchPowers(b, from);
    if (acc) {
      for (std::size_t j = 0; j < lines; ++j) {
        float a = acc[j];
        for (int l = 0; l < used; ++l) a = static_cast<float>(static_cast<double>(a) + power[j * kLanes + l]);
        acc[j] = a;
      }
    } else {
      for (int l = 0; l < used; ++l) {
        double* o = out + static_cast<std::size_t>(k0 + l) * lines;
        for (std::size_t j = 0; j < lines; ++j) o[j] = power[j * kLanes + static_cast<std::size_t>(l)];
      }
    }
  }
}

FFT_BATCH_CLONES void RunBatchI16(const TFastFourierBatch& b, const std::int16_t* x, std::int64_t step, int count, float* acc,
                                  double* out) {
  BatchRun(b, x, step, count, acc, out);
}

FFT_BATCH_CLONES void RunBatchF32(const TFastFourierBatch& b, const float* x, std::int64_t step, int count, float* acc,
                                  double* out) {
  BatchRun(b, x, step, count, acc, out);
}

}  // namespace

bool WeightingWindowFromType(std::int32_t fftWindowType, TFastFourierWgtWin& window) {
  switch (fftWindowType) {
    case 0: window = fwBlackman; return true;
    case 1: window = fwCos2; return true;
    case 2: window = fwGauss; return true;
    case 3: window = fwHamming; return true;
    case 4: window = fwRectangle; return true;
    case 5: window = fwTriangle; return true;
    default: return false;
  }
}

TFastFourier::TFastFourier() {
  // 256 is a valid size: only the memory can be missing, reported as new does.
  if (!SetNumData(256)) throw std::bad_alloc();
}

TStatus TFastFourier::SetNumData(int n) {
  if (n <= 0 || n > MaxNumData || (n & (n - 1)) != 0) return TError("FFT data length must be power of 2");
  if (n == n_) {
    Clear();
    return {};
  }
  const auto size = static_cast<std::size_t>(n);
  const std::size_t halfSize = size / 2;
  std::vector<double> re, im, stageRe, stageIm, scratchRe, scratchIm, weights;
  std::vector<std::uint32_t> bitrev;
  try {
    weights.reserve(size);  // the window weights then never allocate in Transform
    re.assign(size, 0.0);
    im.assign(size, 0.0);
    stageRe.resize(size > 1 ? size - 1 : 0);
    stageIm.resize(size > 1 ? size - 1 : 0);
    bitrev.resize(size);
    scratchRe.resize(halfSize);
    scratchIm.resize(halfSize);
  } catch (const std::bad_alloc&) {
    return TError("not enough memory on heap");
  } catch (const std::length_error&) {
    return TError("not enough memory on heap");
  }

  // Twiddles e^(+2 pi i m / N) for m < N / 2; the run of the span with half
  // width h starts at h - 1 and holds the factors of m = k N / (2h), k < h.
  for (std::size_t h = 1; h <= halfSize; h <<= 1) {
    const std::size_t stride = halfSize / h;
    for (std::size_t k = 0; k < h; ++k) {
      const double a = 2.0 * std::numbers::pi * static_cast<double>(k * stride) / static_cast<double>(n);
      stageRe[h - 1 + k] = std::cos(a);
      stageIm[h - 1 + k] = std::sin(a);
    }
  }
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  for (std::uint32_t i = 0; i < size; ++i) {
    std::uint32_t r = 0;
    for (int b = 0; b < bits; ++b)
      if (i & (1u << b)) r |= 1u << (bits - 1 - b);
    bitrev[i] = r;
  }

  re_ = std::move(re);
  im_ = std::move(im);
  stageRe_ = std::move(stageRe);
  stageIm_ = std::move(stageIm);
  scratchRe_ = std::move(scratchRe);
  scratchIm_ = std::move(scratchIm);
  realOnly_ = true;
  bitrev_ = std::move(bitrev);
  weights_ = std::move(weights);
  n_ = n;
  weightsFor_ = -1;
  return {};
}

void TFastFourier::SetWgtWin(TFastFourierWgtWin window) {
  if (window < fwRectangle || window > fwBlackman) return;
  window_ = window;
}

bool TFastFourier::SetWgtWinFromType(std::int32_t fftWindowType) {
  TFastFourierWgtWin w;
  if (!WeightingWindowFromType(fftWindowType, w)) return false;
  SetWgtWin(w);
  return true;
}

void TFastFourier::Clear() {
  std::fill(re_.begin(), re_.end(), 0.0);
  std::fill(im_.begin(), im_.end(), 0.0);
  realOnly_ = true;
}

void TFastFourier::Prepare() {
  if (weightsFor_ == static_cast<int>(window_) && weights_.size() == re_.size()) return;
  ComputeWeights(window_, n_, weights_);
  weightsFor_ = static_cast<int>(window_);
}

double TFastFourier::WindowWeight(int index) const {
  if (index < 1 || index > n_) return 0.0;
  if (weightsFor_ == static_cast<int>(window_) && weights_.size() == re_.size())
    return weights_[static_cast<std::size_t>(index - 1)];
  std::vector<double> w;
  ComputeWeights(window_, n_, w);
  return w[static_cast<std::size_t>(index - 1)];
}

void TFastFourier::Transform() {
  const std::size_t n = re_.size();
  double* re = re_.data();
  double* im = im_.data();
  const std::uint32_t* rev = bitrev_.data();

  if (window_ != fwRectangle) {
    Prepare();
    const double* w = weights_.data();
    for (std::size_t i = 0; i < n; ++i) re[i] *= w[i];
    if (!realOnly_)
      for (std::size_t i = 0; i < n; ++i) im[i] *= w[i];
  }

  if (realOnly_ && n >= 4) {
    // Real input: the even samples as real parts and the odd ones as
    // imaginary parts make a transform of half the length, which is then
    // split into the spectrum of the whole.
    const std::size_t m = n / 2;
    double* zr = scratchRe_.data();
    double* zi = scratchIm_.data();
    for (std::size_t j = 0; j < m; ++j) {
      const std::size_t r = rev[2 * j];  // the reversal of 2j over log2 N bits is that of j over log2 M
      zr[r] = re[2 * j];
      zi[r] = re[2 * j + 1];
    }
    Butterflies(zr, zi, m, stageRe_.data(), stageIm_.data());
    const double* twr = stageRe_.data() + (m - 1);  // e^(+2 pi i k / N), k < N / 2
    const double* twi = stageIm_.data() + (m - 1);
    for (std::size_t k = 0; k < m; ++k) {
      double er, ei, orr, oi, xr, xi;
      SplitLine(zr, zi, k, m, twr[k], twi[k], er, ei, orr, oi, xr, xi);
      re[k] = xr;
      im[k] = xi;
      if (k == 0) {
        re[m] = er - orr;
        im[m] = ei - oi;
      } else {
        re[n - k] = xr;
        im[n - k] = -xi;
      }
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = rev[i];
      if (j > i) {
        std::swap(re[i], re[j]);
        std::swap(im[i], im[j]);
      }
    }
    Butterflies(re, im, n, stageRe_.data(), stageIm_.data());
  }
  realOnly_ = false;
}

bool TFastFourier::PrepareBatch(TFastFourierBatch& b) {
  Prepare();
  const std::size_t n = re_.size();
  const std::size_t work = kLanes * (WorkLength(n) + 1);  // one group more for the alignment
  const std::size_t lines = kLanes * (n / 2 + 2);
  if (batchRe_.size() != work || batchPower_.size() != lines) {
    try {
      batchRe_.assign(work, 0.0);
      batchIm_.assign(work, 0.0);
      batchPower_.assign(lines, 0.0);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  b.n = n;
  b.rev = bitrev_.data();
  b.weights = window_ == fwRectangle ? nullptr : weights_.data();
  b.stageRe = stageRe_.data();
  b.stageIm = stageIm_.data();
  b.workRe = LaneAligned(batchRe_);
  b.workIm = LaneAligned(batchIm_);
  b.power = LaneAligned(batchPower_);
  return true;
}

namespace {

const char* const kBatchMemory = "not enough memory on heap";

}  // namespace

TStatus TFastFourier::AddPowerSpectra(const std::int16_t* x, std::int64_t step, int count, float* acc) {
  if (count <= 0) return {};
  TFastFourierBatch b;
  if (!PrepareBatch(b)) return TError(kBatchMemory);
  RunBatchI16(b, x, step, count, acc, nullptr);
  return {};
}

TStatus TFastFourier::AddPowerSpectra(const float* x, std::int64_t step, int count, float* acc) {
  if (count <= 0) return {};
  TFastFourierBatch b;
  if (!PrepareBatch(b)) return TError(kBatchMemory);
  RunBatchF32(b, x, step, count, acc, nullptr);
  return {};
}

TStatus TFastFourier::PowerSpectra(const std::int16_t* x, std::int64_t step, int count, double* power) {
  if (count <= 0) return {};
  TFastFourierBatch b;
  if (!PrepareBatch(b)) return TError(kBatchMemory);
  RunBatchI16(b, x, step, count, nullptr, power);
  return {};
}

TStatus TFastFourier::PowerSpectra(const float* x, std::int64_t step, int count, double* power) {
  if (count <= 0) return {};
  TFastFourierBatch b;
  if (!PrepareBatch(b)) return TError(kBatchMemory);
  RunBatchF32(b, x, step, count, nullptr, power);
  return {};
}

}  // namespace morvane
