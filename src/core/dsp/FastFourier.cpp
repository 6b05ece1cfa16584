#include "core/dsp/FastFourier.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>

#include "core/common/Errors.h"

namespace morvane {

namespace {

constexpr double kPi = std::numbers::pi;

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
        const double v = std::cos(kPi * c / dn);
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
        w[static_cast<std::size_t>(j - 1)] = 0.543478261 + 0.456521739 * std::cos(2.0 * kPi * c / dn);
      }
      break;
    case fwBlackman:
      for (int j = 1; j <= n; ++j) {
        const double c = j - half;
        w[static_cast<std::size_t>(j - 1)] =
            0.42659 + 0.49656 * std::cos(2.0 * kPi * c / dn) + 0.076848 * std::cos(4.0 * kPi * c / dn);
      }
      break;
  }
}

// Radix-2 decimation-in-time butterflies of span 2, 4, .. n over data already
// in bit-reversed order, two spans per pass where possible. The run of
// twiddles of the span with half width h starts at h - 1 and holds
// e^(+2 pi i k / (2h)), k < h.
void Butterflies(double* re, double* im, std::size_t n, const double* stageRe, const double* stageIm) {
  if (n < 2) return;
  int log2n = 0;
  while ((std::size_t{1} << log2n) < n) ++log2n;

  std::size_t h = 1;  // half width of the next span
  if (log2n % 2 == 1) {
    // An odd number of spans: span 2 alone first (twiddle 1).
    for (std::size_t a = 0; a < n; a += 2) {
      const double tr = re[a + 1], ti = im[a + 1];
      re[a + 1] = re[a] - tr;
      im[a + 1] = im[a] - ti;
      re[a] += tr;
      im[a] += ti;
    }
    h = 2;
  } else {
    // Spans 2 and 4 together: twiddles 1 and i only.
    for (std::size_t a = 0; a < n; a += 4) {
      const double u0r = re[a] + re[a + 1], u0i = im[a] + im[a + 1];
      const double u1r = re[a] - re[a + 1], u1i = im[a] - im[a + 1];
      const double u2r = re[a + 2] + re[a + 3], u2i = im[a + 2] + im[a + 3];
      const double u3r = re[a + 2] - re[a + 3], u3i = im[a + 2] - im[a + 3];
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
      double* __restrict r0 = re + start;
      double* __restrict i0 = im + start;
      double* __restrict r1 = r0 + h;
      double* __restrict i1 = i0 + h;
      double* __restrict r2 = r1 + h;
      double* __restrict i2 = i1 + h;
      double* __restrict r3 = r2 + h;
      double* __restrict i3 = i2 + h;
      for (std::size_t k = 0; k < h; ++k) {
        const double ar = t1r[k], ai = t1i[k];
        const double br = t2r[k], bi = t2i[k];
        // first span
        const double p1r = r1[k] * ar - i1[k] * ai, p1i = r1[k] * ai + i1[k] * ar;
        const double p3r = r3[k] * ar - i3[k] * ai, p3i = r3[k] * ai + i3[k] * ar;
        const double u0r = r0[k] + p1r, u0i = i0[k] + p1i;
        const double u1r = r0[k] - p1r, u1i = i0[k] - p1i;
        const double u2r = r2[k] + p3r, u2i = i2[k] + p3i;
        const double u3r = r2[k] - p3r, u3i = i2[k] - p3i;
        // second span
        const double q2r = u2r * br - u2i * bi, q2i = u2r * bi + u2i * br;
        const double q3r = u3r * br - u3i * bi, q3i = u3r * bi + u3i * br;  // t2 u3; times i below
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

TFastFourier::TFastFourier() { SetNumData(256); }

void TFastFourier::SetNumData(int n) {
  if (n <= 0 || n > MaxNumData || (n & (n - 1)) != 0) throw Error("FFT data length must be power of 2");
  if (n == n_) {
    Clear();
    return;
  }
  const auto size = static_cast<std::size_t>(n);
  const std::size_t halfSize = size / 2;
  std::vector<double> re, im, stageRe, stageIm, scratchRe, scratchIm;
  std::vector<std::uint32_t> bitrev;
  try {
    re.assign(size, 0.0);
    im.assign(size, 0.0);
    stageRe.resize(size > 1 ? size - 1 : 0);
    stageIm.resize(size > 1 ? size - 1 : 0);
    bitrev.resize(size);
    scratchRe.resize(halfSize);
    scratchIm.resize(halfSize);
  } catch (const std::bad_alloc&) {
    throw Error("not enough memory on heap");
  } catch (const std::length_error&) {
    throw Error("not enough memory on heap");
  }

  // Twiddles e^(+2 pi i m / N) for m < N / 2; the run of the span with half
  // width h starts at h - 1 and holds the factors of m = k N / (2h), k < h.
  for (std::size_t h = 1; h <= halfSize; h <<= 1) {
    const std::size_t stride = halfSize / h;
    for (std::size_t k = 0; k < h; ++k) {
      const double a = 2.0 * kPi * static_cast<double>(k * stride) / static_cast<double>(n);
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
  n_ = n;
  weightsFor_ = -1;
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
      const std::size_t mk = (m - k) & (m - 1);
      const double er = 0.5 * (zr[k] + zr[mk]);
      const double ei = 0.5 * (zi[k] - zi[mk]);
      const double orr = 0.5 * (zi[k] + zi[mk]);
      const double oi = -0.5 * (zr[k] - zr[mk]);
      const double wr = twr[k], wi = twi[k];
      const double xr = er + (wr * orr - wi * oi);
      const double xi = ei + (wr * oi + wi * orr);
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

}  // namespace morvane
