/*
 * Computes two fractal-dimension estimates on double copies of the input. SevcikFractalDimension
 * maps the series into the unit square and turns the length of its polyline into a dimension.
 * HiguchiFractalDimension averages curve lengths over the offsets of each step k, stores L(k) and
 * its logs, and takes the least-squares slope of ln L(k) against ln(1/k). Both return NaN where
 * the estimate is undefined.
 */
#include "core/analysis/Fractalunit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvane {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

double SevcikFractalDimension(const float* x, int N) {
  if (!x || N < 2) return kNaN;
  std::vector<double> y(x, x + N);
  const auto [lo, hi] = std::minmax_element(y.begin(), y.end());
  const double ymin = *lo, range = *hi - *lo;
  if (!(range > 0) || !std::isfinite(range)) return kNaN;
  double length = 0;
  // With N samples, x advances by 1/N per step while y is scaled to [0, 1], so each step's length
  // is sqrt(dx^2 + dy^2).
  const double dx = 1.0 / N;  // x*[j] = j / N
  double prev = (y[0] - ymin) / range;
  for (int j = 1; j < N; ++j) {
    const double cur = (y[static_cast<std::size_t>(j)] - ymin) / range;
    const double dy = cur - prev;
    length += std::abs(std::sqrt(dx * dx + dy * dy));
    prev = cur;
  }
  // D = 1 + ln L / ln(2N - 2); for example, a straight ramp of 3 samples gives L of about 1.202
  // and D of about 1.13.
  return 1.0 + std::log(length) / std::log(2.0 * N - 2.0);
}

void HiguchiFractalDimension(THiguchi& result, const std::int16_t* x, int N, int kmax) {
  // M = kmax - 1 steps; a kmax below 2 gives no steps and leaves Dimension NaN.
  const int M = std::max(kmax - 1, 0);
  result.Lengths.assign(static_cast<std::size_t>(M), 0.0);
  result.LogInvK.assign(static_cast<std::size_t>(M), 0.0);
  result.LogLengths.assign(static_cast<std::size_t>(M), 0.0);
  result.Dimension = kNaN;
  if (!x || N < 2 || M == 0) return;
  std::vector<double> y(x, x + N);
  double sx = 0, sy = 0, sxy = 0, sxx = 0;
  bool defined = true;
  for (int k = 2; k <= kmax; ++k) {
    const auto e = static_cast<std::size_t>(k - 2);
    double L = 0;
    for (int m = 0; m < k; ++m) {
      // The number of complete steps of length k from offset m; for example, N = 10, k = 3 and m =
      // 0 give 3 (indices 0, 3, 6, 9).
      const int n = (N - m - 1) / k;
      if (n <= 0) {
        defined = false;
        continue;
      }
      double S = 0;
      for (int i = 0; i < n; ++i)
        S += std::abs(y[static_cast<std::size_t>(m + (i + 1) * k)] - y[static_cast<std::size_t>(m + i * k)]);
      // The normalised length for offset m: the summed differences scaled by (N - 1)/(n k) and
      // divided by k; the extra division by k on the next line averages over the k offsets.
      const double Lm = S * (N - 1) / (static_cast<double>(n) * k) / k;
      L += Lm / k;
    }
    // An offset without a complete interval, or a zero length, marks the whole dimension
    // undefined, but the arrays are still filled.
    if (!(L > 0)) defined = false;
    result.Lengths[e] = L;
    result.LogInvK[e] = std::log(1.0 / k);
    result.LogLengths[e] = L > 0 ? std::log(L) : kNaN;
    sx += result.LogInvK[e];
    sy += result.LogLengths[e];
    sxy += result.LogLengths[e] * result.LogInvK[e];
    sxx += result.LogInvK[e] * result.LogInvK[e];
  }
  const double denominator = M * sxx - sx * sx;
  // The dimension is the least-squares slope of ln L(k) against ln(1/k) over the M points.
  if (defined && denominator != 0) result.Dimension = (M * sxy - sx * sy) / denominator;
}

}  // namespace morvane
