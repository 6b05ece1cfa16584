/*
 * Keeps an entry-ordered table of points and turns it lazily into a natural or clamped cubic
 * spline. Every setter and EnterStatValue clears prepared_. The next CubicSpline call then runs
 * PrepareSpline, which validates the table, copies the points sorted by x into x_ and y_, and
 * solves for the second derivatives y2_, using u_ as scratch. Evaluation bisects for the interval
 * and blends the two end values with a second-derivative correction.
 */
#include "core/dsp/CurveFit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <numeric>
#include <stdexcept>
#include <string>

#include "core/common/Errors.h"

namespace morvane {

namespace {

// Two x values closer than this bracket no interval.
constexpr double kMinWidth = 1e-100;

}  // namespace

TCurveFit::TCurveFit() {
  tableX_.resize(kTableStep);
  tableY_.resize(kTableStep);
}

void TCurveFit::Init() {
  // Only the rows in use are zeroed and the table keeps its size, so its capacity never shrinks.
  std::fill(tableX_.begin(), tableX_.begin() + pointCount_, 0.0);
  std::fill(tableY_.begin(), tableY_.begin() + pointCount_, 0.0);
  pointCount_ = 0;
  prepared_ = false;
}

TStatus TCurveFit::EnterStatValue(double x, double y) {
  const TError full("CubicSpline: too many points");
  // pointCount_ is an int; this check keeps the increment below from overflowing.
  if (pointCount_ == INT_MAX) return full;
  const auto row = static_cast<std::size_t>(pointCount_);
  if (row >= tableX_.size()) {
    try {
      // Reserving is the step that can fail. The resize after it stays within the reserved
      // capacity, so a refusal leaves both the table and the count unchanged.
      tableX_.reserve(tableX_.size() + kTableStep);
      tableY_.reserve(tableY_.size() + kTableStep);
    } catch (const std::bad_alloc&) {
      return full;
    } catch (const std::length_error&) {
      return full;
    }
    tableX_.resize(tableX_.size() + kTableStep);
    tableY_.resize(tableY_.size() + kTableStep);
  }
  tableX_[row] = x;
  tableY_[row] = y;
  ++pointCount_;
  prepared_ = false;
  return {};
}

void TCurveFit::SetNatural1(bool natural) {
  natural1_ = natural;
  prepared_ = false;
}

void TCurveFit::SetNaturalN(bool natural) {
  naturalN_ = natural;
  prepared_ = false;
}

void TCurveFit::SetY1Dash(double slope) {
  y1Dash_ = slope;
  prepared_ = false;
}

void TCurveFit::SetYNDash(double slope) {
  ynDash_ = slope;
  prepared_ = false;
}

TStatus TCurveFit::PrepareSpline() {
  const auto n = static_cast<std::size_t>(pointCount_);
  // Everything is checked before anything is built: a refused table leaves
  // nothing half-prepared.
  if (n < 2) return TError(kNotDistinct);
  // A NaN x would break the strict ordering the sort relies on, so non-finite x values are refused
  // before sorting; y values are not checked.
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(tableX_[i])) return TError(kNotFinite);

  // Sort by x; each y follows its x. Equal x values stay in entry order.
  order_.resize(n);
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  std::stable_sort(order_.begin(), order_.end(),
                   [this](std::size_t a, std::size_t b) { return tableX_[a] < tableX_[b]; });
  // After sorting, any duplicate x values sit next to each other, so comparing neighbours is
  // enough.
  for (std::size_t i = 1; i < n; ++i)
    if (tableX_[order_[i]] - tableX_[order_[i - 1]] < kMinWidth) return TError(kNotDistinct);

  x_.resize(n);
  y_.resize(n);
  y2_.assign(n, 0.0);
  u_.assign(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    x_[i] = tableX_[order_[i]];
    y_[i] = tableY_[order_[i]];
  }

  // Forward sweep of the tridiagonal system for the second derivatives.
  if (natural1_) {
    y2_[0] = 0.0;
    u_[0] = 0.0;
  } else {
    const double h = x_[1] - x_[0];
    y2_[0] = -0.5;
    u_[0] = (3.0 / h) * ((y_[1] - y_[0]) / h - y1Dash_);
  }
  // During this sweep y2_ holds elimination factors and u_ the transformed right-hand side.
  // Example with (0,0), (1,1), (2,0) and natural ends: at i = 1, sig = 0.5, p = 2, y2 = -0.25, d =
  // -2 and u = -3.
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double sig = (x_[i] - x_[i - 1]) / (x_[i + 1] - x_[i - 1]);
    const double p = sig * y2_[i - 1] + 2.0;
    y2_[i] = (sig - 1.0) / p;
    const double d = (y_[i + 1] - y_[i]) / (x_[i + 1] - x_[i]) - (y_[i] - y_[i - 1]) / (x_[i] - x_[i - 1]);
    // With distinct, sorted x the divisors are never 0 (p lies above 1.5).
    u_[i] = (6.0 * d / (x_[i + 1] - x_[i - 1]) - sig * u_[i - 1]) / p;
  }
  double qn = 0.0;
  double un = 0.0;
  if (!naturalN_) {
    const double h = x_[n - 1] - x_[n - 2];
    qn = 0.5;
    un = (3.0 / h) * (ynDash_ - (y_[n - 1] - y_[n - 2]) / h);
  }
  y2_[n - 1] = (un - qn * u_[n - 2]) / (qn * y2_[n - 2] + 1.0);
  // Back substitution.
  for (std::size_t k = n - 1; k-- > 0;) y2_[k] = y2_[k] * y2_[k + 1] + u_[k];
  prepared_ = true;
  return {};
}

TResult<double> TCurveFit::CubicSpline(double x) {
  if (!prepared_) {
    try {
      if (TStatus ready = PrepareSpline(); !ready) return ready.Error();
    } catch (const std::bad_alloc&) {
      return TError("CubicSpline: not enough memory for " + std::to_string(pointCount_) + " points");
    }
  }
  const std::size_t n = x_.size();
  // Bisection for the bracketing interval; below x[1] the first interval, at
  // or above x[n-2] the last one.
  std::size_t lo = 0;
  std::size_t hi = n - 1;
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    if (x < x_[mid]) hi = mid;
    else lo = mid;
  }
  const double h = x_[hi] - x_[lo];
  if (h < kMinWidth) return TError(kNotDistinct);
  // a and b are the linear weights of the two ends. In the example at x = 0.5 both are 0.5; the
  // correction (-0.375 * -3) / 6 adds 0.1875 to 0.5, giving 0.6875.
  const double a = (x_[hi] - x) / h;
  const double b = (x - x_[lo]) / h;
  return a * y_[lo] + b * y_[hi] + ((a * a * a - a) * y2_[lo] + (b * b * b - b) * y2_[hi]) * (h * h) / 6.0;
}

}  // namespace morvane
