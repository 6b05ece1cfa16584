#pragma once
// Cubic spline through a table of (x, y) points, evaluated at any x.
//
// Contracts
//  - Points are entered in any order (EnterStatValue); before the first
//    evaluation after a change of points or end conditions the spline is
//    prepared again: the points are sorted by x (each y follows its x) and the
//    second derivatives are solved for (the tridiagonal system). Further
//    evaluations reuse that preparation (O(log n) each, one bisection).
//  - End conditions: natural (second derivative 0, the default at both ends)
//    or clamped to a given first derivative (Y1Dash / YNDash, used only while
//    the matching natural flag is false).
//  - Outside [x_first, x_last] the end cubics continue (extrapolation).
//  - Errors (returned, never thrown): an evaluation with fewer than two
//    points, or with two points of equal x anywhere in the table, returns
//    "CubicSpline: the tabulated values are not distinct"; an x that is not a
//    finite number "CubicSpline: an x value is not a finite number". Nothing
//    is then prepared and no state is left half-built; the points stay
//    entered. A table that cannot grow refuses the point (EnterStatValue).
//  - The point table grows in steps of 1000 points; nothing else allocates per
//    point. Single-threaded use; no locking.
#include <cstddef>
#include <vector>

#include "core/common/Result.h"

namespace morvane {

class TCurveFit {
 public:
  static constexpr const char* kNotDistinct = "CubicSpline: the tabulated values are not distinct";
  static constexpr const char* kNotFinite = "CubicSpline: an x value is not a finite number";
  // Growth step of the point table.
  static constexpr std::size_t kTableStep = 1000;

  TCurveFit();

  // Empties the point table; the end conditions and the capacity stay.
  void Init();
  // Appends the point (x, y) as the next row; when the table cannot take it
  // ("CubicSpline: too many points") nothing changes.
  TStatus EnterStatValue(double x, double y);
  // Natural end condition at the first / last point (true) or the clamped
  // first derivative Y1Dash / YNDash (false).
  void SetNatural1(bool natural);
  void SetNaturalN(bool natural);
  void SetY1Dash(double slope);
  void SetYNDash(double slope);

  // The spline at x; prepares first when points or end conditions changed.
  // Returns the errors the Contracts name.
  TResult<double> CubicSpline(double x);

  int PointCount() const { return pointCount_; }
  bool Natural1() const { return natural1_; }
  bool NaturalN() const { return naturalN_; }
  double Y1Dash() const { return y1Dash_; }
  double YNDash() const { return ynDash_; }
  bool Prepared() const { return prepared_; }
  // Capacity of the point table (a multiple of kTableStep).
  std::size_t TableCapacity() const { return tableX_.size(); }

  // The prepared points, sorted by x, and the second derivative of the spline
  // at each (0-based; empty until prepared).
  const std::vector<double>& X() const { return x_; }
  const std::vector<double>& Y() const { return y_; }
  const std::vector<double>& Y2() const { return y2_; }

 private:
  TStatus PrepareSpline();

  // Point table in entry order; rows [0, pointCount_) are in use.
  std::vector<double> tableX_;
  std::vector<double> tableY_;
  int pointCount_ = 0;
  bool natural1_ = true;
  bool naturalN_ = true;
  double y1Dash_ = 0.0;
  double ynDash_ = 0.0;
  bool prepared_ = false;
  // Prepared data.
  std::vector<double> x_;
  std::vector<double> y_;
  std::vector<double> y2_;
  std::vector<double> u_;
  std::vector<std::size_t> order_;
};

}  // namespace morvane
