#include "core/dsp/ArrayStatistics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>
#include <cstdint>

namespace morvane {

namespace {

// Extremes start at element 0; a later element replaces the result only when
// strictly larger (smaller), so ties keep the first.
template <typename T>
T MaxOf(const T* x, int n) {
  if (n <= 0) return T{};
  T r = x[0];
  for (int i = 1; i < n; ++i)
    if (x[i] > r) r = x[i];
  return r;
}

template <typename T>
int ArgMaxOf(const T* x, int n) {
  if (n <= 0) return 0;
  int k = 0;
  for (int i = 1; i < n; ++i)
    if (x[i] > x[k]) k = i;
  return k;
}

template <typename T>
int ArgMinOf(const T* x, int n) {
  if (n <= 0) return 0;
  int k = 0;
  for (int i = 1; i < n; ++i)
    if (x[i] < x[k]) k = i;
  return k;
}

// The real-valued minimum takes each element that is not >= the result, so a
// NaN element replaces it just as a smaller one does.
template <typename T>
T RealMinOf(const T* x, int n) {
  if (n <= 0) return T{};
  T r = x[0];
  for (int i = 1; i < n; ++i)
    if (!(x[i] >= r)) r = x[i];
  return r;
}

template <typename T>
double MeanOf(const T* x, int n) {
  if (n <= 0) return 0.0;
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += static_cast<double>(x[i]);
  return s / n;
}

template <typename T>
double StdDevOf(const T* x, int n) {
  if (n < 2) return 0.0;
  const double m = MeanOf(x, n);
  double s = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = static_cast<double>(x[i]) - m;
    s += d * d;
  }
  return std::sqrt(s / (n - 1));
}

// Divides p[0 .. n) by d in place: one rounded division each, so the same
// floats whether the loop runs in vector lanes or not. Compiled for AVX2 and
// for the base instruction set, picked when the program loads.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void DivideAll(float* __restrict p, std::int64_t n, float d) {
  for (std::int64_t i = 0; i < n; ++i) p[i] = p[i] / d;
}

// out[i] = the integer sum of in[i - a .. i + a] as a float, for i in
// [from, to): window by window in blocks, so that the additions run in
// vector lanes (exact: integers).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void WindowSums(const std::int16_t* __restrict in, float* __restrict out, std::int64_t from, std::int64_t to,
                std::int64_t a) {
  constexpr std::int64_t kBlock = 1024;
  std::int32_t acc[kBlock];
  for (std::int64_t b = from; b < to; b += kBlock) {
    const std::int64_t m = std::min(kBlock, to - b);
    const std::int16_t* p = in + b - a;
    for (std::int64_t i = 0; i < m; ++i) acc[i] = p[i];
    for (std::int64_t j = 1; j <= 2 * a; ++j)
      for (std::int64_t i = 0; i < m; ++i) acc[i] += p[i + j];
    for (std::int64_t i = 0; i < m; ++i) out[b + i] = static_cast<float>(acc[i]);
  }
}

// Sum of in[lo .. hi] in index order, each addition rounded to Acc.
template <typename In, typename Acc>
Acc SumRange(const In* in, std::int64_t lo, std::int64_t hi) {
  Acc s = 0;
  for (std::int64_t i = lo; i <= hi; ++i) s += static_cast<Acc>(in[i]);
  return s;
}

// Tail of the moving average: the window shrinks back to a + 1 values.
template <typename In, typename Out, typename Acc>
void TailOf(const In* in, Out* out, std::int64_t nn, std::int64_t aa) {
  for (std::int64_t j = nn - aa; j <= nn - 1; ++j) {
    const Acc t = SumRange<In, Acc>(in, j - aa, nn - 1);
    out[j] = static_cast<Out>(t / static_cast<Acc>(nn - j + aa));
  }
}

// Centred moving average; Acc is the accumulator type (float for the int16 and
// float variants, double for the double variant). Every output is the mean of
// the inputs within a of it that exist.
template <typename In, typename Out, typename Acc>
void MovingAverage(const In* in, Out* out, int n, int a) {
  if (n <= 0) return;
  const std::int64_t nn = n;
  const std::int64_t aa = a < 0 ? 0 : a;
  const std::int64_t width = 2 * aa + 1;

  if (nn < width) {
    // The window is wider than the data: every output sums its clipped
    // window afresh, as the head and tail do below.
    for (std::int64_t i = 0; i < nn; ++i) {
      const std::int64_t lo = i - aa < 0 ? 0 : i - aa;
      const std::int64_t hi = i + aa > nn - 1 ? nn - 1 : i + aa;
      const Acc s = SumRange<In, Acc>(in, lo, hi);
      out[i] = static_cast<Out>(s / static_cast<Acc>(hi - lo + 1));
    }
    return;
  }

  // Head: the window grows from a + 1 to 2a + 1 values.
  for (std::int64_t k = 0; k <= aa; ++k) {
    const Acc s = SumRange<In, Acc>(in, 0, aa + k);
    out[k] = static_cast<Out>(s / static_cast<Acc>(aa + k + 1));
  }
  // Middle: running sum over a full window.
  Acc s = SumRange<In, Acc>(in, 0, 2 * aa);
  const Acc divisor = static_cast<Acc>(width);
  if constexpr (std::is_same_v<In, std::int16_t> && std::is_same_v<Acc, float>) {
    // Every partial sum of a window of fewer than 512 16-bit samples is an
    // integer below 2^24, which a float holds exactly: an integer running sum
    // gives the same floats without the float add's latency chain.
    if (width * 32768 < (std::int64_t{1} << 24)) {
      // The sums first (a short dependency chain), then the divisions side
      // by side.
      if (width <= 33) {
        WindowSums(in, out, aa + 1, nn - aa, aa);
      } else {
        std::int32_t si = static_cast<std::int32_t>(s);
        for (std::int64_t i = aa + 1; i <= nn - aa - 1; ++i) {
          si += std::int32_t{in[i + aa]} - std::int32_t{in[i - aa - 1]};
          out[i] = static_cast<float>(si);
        }
      }
      if (nn - 2 * aa - 1 > 0) DivideAll(out + aa + 1, nn - 2 * aa - 1, divisor);
      return TailOf<In, Out, Acc>(in, out, nn, aa);
    }
  }
  for (std::int64_t i = aa + 1; i <= nn - aa - 1; ++i) {
    s = s - static_cast<Acc>(in[i - aa - 1]);
    s = s + static_cast<Acc>(in[i + aa]);
    out[i] = static_cast<Out>(s / divisor);
  }
  TailOf<In, Out, Acc>(in, out, nn, aa);
}


}  // namespace

std::int16_t ArrayMaxInt16(const std::int16_t* x, int n) { return MaxOf(x, n); }
std::int16_t ArrayMinInt16(const std::int16_t* x, int n) {
  if (n <= 0) return 0;
  return x[ArgMinOf(x, n)];
}
float ArrayMaxFloat(const float* x, int n) { return MaxOf(x, n); }
float ArrayMinFloat(const float* x, int n) { return RealMinOf(x, n); }
double ArrayMaxDouble(const double* x, int n) { return MaxOf(x, n); }
double ArrayMinDouble(const double* x, int n) { return RealMinOf(x, n); }
int ArrayArgMaxInt16(const std::int16_t* x, int n) { return ArgMaxOf(x, n); }
int ArrayArgMinInt16(const std::int16_t* x, int n) { return ArgMinOf(x, n); }

double ArrayMeanInt16(const std::int16_t* x, int n) { return MeanOf(x, n); }
double ArrayMeanFloat(const float* x, int n) { return MeanOf(x, n); }
double ArrayMeanDouble(const double* x, int n) { return MeanOf(x, n); }
double ArrayStdDevInt16(const std::int16_t* x, int n) { return StdDevOf(x, n); }
double ArrayStdDevFloat(const float* x, int n) { return StdDevOf(x, n); }
double ArrayStdDevDouble(const double* x, int n) { return StdDevOf(x, n); }

void MovingAverageInt16(const std::int16_t* in, float* out, int n, int a) {
  MovingAverage<std::int16_t, float, float>(in, out, n, a);
}
void MovingAverageFloat(const float* in, float* out, int n, int a) {
  MovingAverage<float, float, float>(in, out, n, a);
}
void MovingAverageDouble(const double* in, double* out, int n, int a) {
  MovingAverage<double, double, double>(in, out, n, a);
}

double PearsonCorrelation(const std::int16_t* x, const std::int16_t* y, int n, double& t, double& z) {
  if (n < 2) return 0.0;
  double sumX = 0.0, sumY = 0.0, sumXX = 0.0, sumYY = 0.0, sumXY = 0.0;
  for (int i = 0; i < n; ++i) {
    const std::int32_t xi = x[i];
    const std::int32_t yi = y[i];
    sumX += xi;
    sumY += yi;
    sumXX += static_cast<double>(xi * xi);
    sumYY += static_cast<double>(yi * yi);
    sumXY += static_cast<double>(xi * yi);
  }
  const double dn = n;
  const double varX = (sumXX - sumX * sumX / dn) / (dn - 1);
  const double varY = (sumYY - sumY * sumY / dn) / (dn - 1);
  const double cov = (sumXY - sumX * sumY / dn) / (dn - 1);

  // A constant array has no correlation: r = 0 (and t = z = 0 with it).
  // sqrt(varX * varY) rather than sqrt(varX) * sqrt(varY) makes r of two
  // identical arrays exactly 1 (and of x and -x exactly -1).
  double r = 0.0;
  if (varX > 0.0 && varY > 0.0) {
    r = cov / std::sqrt(varX * varY);
    if (!std::isfinite(r)) r = 0.0;
    if (r > 1.0) r = 1.0;
    if (r < -1.0) r = -1.0;
  }
  if (r > -1.0 && r < 1.0) {
    t = n > 2 ? r / std::sqrt((1.0 - r * r) / (dn - 2)) : 0.0;
    z = 0.5 * std::log((1.0 + r) / (1.0 - r));
  }
  return r;
}

int AbsInt(int v) {
  if (v == INT_MIN) return INT_MAX;
  return v < 0 ? -v : v;
}

}  // namespace morvane
