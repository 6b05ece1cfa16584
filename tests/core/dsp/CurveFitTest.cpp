// Reference values were computed independently: the spline's linear system
// solved in exact rational arithmetic (a dense Gauss elimination, not the
// tridiagonal sweep), then evaluated; the natural-end values also agree with
// a widely used scientific library's natural cubic spline.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/common/Errors.h"
#include "core/dsp/CurveFit.h"

namespace morvane {
namespace {

// Returns an empty string when evaluation succeeds and the error text otherwise, so the result can
// be compared with kNotDistinct or kNotFinite.
std::string ErrorOf(TCurveFit& fit, double x) {
  const TResult<double> value = fit.CubicSpline(x);
  return value ? "" : value.Error().Text;
}

TEST(CurveFit, ThreePointsNaturalSecondDerivativesValuesAndExtrapolation) {
  TCurveFit fit;
  fit.Init();
  fit.EnterStatValue(0, 0);
  fit.EnterStatValue(1, 1);
  fit.EnterStatValue(2, 0);
  fit.SetNatural1(true);
  fit.SetNaturalN(true);
  // With h = 1 and natural ends, 4·M1 = 6·((0 − 1) − (1 − 0)) gives M1 = −3. At 0.5 the value is
  // 0.5 + (0.125 − 0.5)(−3)/6 = 0.6875.
  EXPECT_DOUBLE_EQ(fit.CubicSpline(0.5).Value(), 0.6875);
  ASSERT_EQ(fit.Y2().size(), 3u);
  EXPECT_DOUBLE_EQ(fit.Y2()[0], 0.0);
  EXPECT_DOUBLE_EQ(fit.Y2()[1], -3.0);
  EXPECT_DOUBLE_EQ(fit.Y2()[2], 0.0);
  EXPECT_DOUBLE_EQ(fit.CubicSpline(1.5).Value(), 0.6875);
  // Outside the table the end interval's cubic is used: x = 3 mirrors x = −1 about the symmetric
  // data and gives −1.
  EXPECT_DOUBLE_EQ(fit.CubicSpline(3.0).Value(), -1.0);   // the last cubic continues
  EXPECT_DOUBLE_EQ(fit.CubicSpline(-1.0).Value(), -1.0);  // the first cubic continues
  EXPECT_DOUBLE_EQ(fit.CubicSpline(1.0).Value(), 1.0);    // through the points
}

TEST(CurveFit, UnsortedInputIsSortedWithYFollowingX) {
  const double xs[] = {2.61, 2.2, 1.5, 1.02, 0.74, 0.31, 0};
  const double ys[] = {115, 105, 120, 130, 95, 110, 100};
  TCurveFit fit;
  // Points enter in descending x; the table is sorted ascending with each y moved with its x.
  for (int i = 0; i < 7; ++i) fit.EnterStatValue(xs[i], ys[i]);
  const struct {
    double x, s;
  } cases[] = {{0.1, 105.837517932},  {0.5, 99.0398867087}, {1.0, 127.911368549},
               {1.7, 110.043407593},  {3.0, 124.715685205}, {-0.5, 107.212570350}};
  for (const auto& c : cases) EXPECT_NEAR(fit.CubicSpline(c.x).Value(), c.s, 1e-8) << "x = " << c.x;
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(fit.CubicSpline(xs[i]).Value(), ys[i], 1e-9) << "at point " << i;
  ASSERT_EQ(fit.X().size(), 7u);
  EXPECT_EQ(fit.X().front(), 0.0);
  EXPECT_EQ(fit.Y().front(), 100.0);
  EXPECT_EQ(fit.X().back(), 2.61);
  EXPECT_EQ(fit.Y().back(), 115.0);
}

TEST(CurveFit, TwoPointsGiveTheStraightLine) {
  TCurveFit fit;
  fit.EnterStatValue(0, 2);
  fit.EnterStatValue(1, 4);
  // With the default ends, two points give the straight line y = 2 + 2x, so 0.5 gives 3, 3 gives 8
  // and −2 gives −2.
  EXPECT_DOUBLE_EQ(fit.CubicSpline(0.5).Value(), 3.0);
  EXPECT_DOUBLE_EQ(fit.CubicSpline(3.0).Value(), 8.0);
  EXPECT_DOUBLE_EQ(fit.CubicSpline(-2.0).Value(), -2.0);
}

TEST(CurveFit, ClampedEnds) {
  TCurveFit fit;
  const double xs[] = {0, 1, 3, 4};
  const double ys[] = {1, 2, 0, 1};
  for (int i = 0; i < 4; ++i) fit.EnterStatValue(xs[i], ys[i]);
  fit.SetNatural1(false);
  fit.SetY1Dash(0.5);
  fit.SetNaturalN(false);
  fit.SetYNDash(-2.0);
  // The clamped system with end slopes 0.5 and −2 solves to second derivatives of 26/7, −31/7,
  // 38/7 and −82/7.
  const double y2[] = {26.0 / 7, -31.0 / 7, 38.0 / 7, -82.0 / 7};
  EXPECT_NEAR(fit.CubicSpline(0.5).Value(), 1.544642857143, 1e-11);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(fit.Y2()[i], y2[i], 1e-12);
  EXPECT_NEAR(fit.CubicSpline(2.0).Value(), 0.75, 1e-12);
  EXPECT_NEAR(fit.CubicSpline(5.0).Value(), -9.714285714286, 1e-11);
  EXPECT_NEAR(fit.CubicSpline(-1.0).Value(), 3.714285714286, 1e-11);
  // The clamped slopes hold at the ends.
  const double e = 1e-6;
  // A central difference across each end point recovers the set slope, because the extrapolating
  // cubic shares it.
  EXPECT_NEAR((fit.CubicSpline(e).Value() - fit.CubicSpline(-e).Value()) / (2 * e), 0.5, 1e-6);
  EXPECT_NEAR((fit.CubicSpline(4 + e).Value() - fit.CubicSpline(4 - e).Value()) / (2 * e), -2.0, 1e-6);

  // Clamped at the first point only, natural at the last.
  fit.SetNaturalN(true);
  EXPECT_NEAR(fit.CubicSpline(0.5).Value(), 1.519396551724, 1e-11);
  EXPECT_NEAR(fit.CubicSpline(2.0).Value(), 1.103448275862, 1e-11);
  EXPECT_NEAR(fit.CubicSpline(5.0).Value(), 2.0, 1e-11);
  EXPECT_NEAR(fit.CubicSpline(-1.0).Value(), 3.310344827586, 1e-11);
}

TEST(CurveFit, PreparesLazilyAgainAfterEveryChange) {
  TCurveFit fit;
  fit.EnterStatValue(0, 0);
  fit.EnterStatValue(1, 1);
  // Entering a point or changing an end condition clears Prepared; the next CubicSpline call
  // solves the system again.
  EXPECT_FALSE(fit.Prepared());
  EXPECT_DOUBLE_EQ(fit.CubicSpline(3.0).Value(), 3.0);
  EXPECT_TRUE(fit.Prepared());
  fit.EnterStatValue(2, 0);  // used by the next evaluation
  EXPECT_FALSE(fit.Prepared());
  EXPECT_DOUBLE_EQ(fit.CubicSpline(0.5).Value(), 0.6875);
  fit.SetNaturalN(true);
  EXPECT_FALSE(fit.Prepared());
  EXPECT_DOUBLE_EQ(fit.CubicSpline(3.0).Value(), -1.0);

  // Init empties the points but keeps the end conditions.
  fit.SetNatural1(false);
  // With no points left, evaluation fails with kNotDistinct, while Natural1 stays false.
  fit.Init();
  EXPECT_EQ(fit.PointCount(), 0);
  EXPECT_FALSE(fit.Natural1());
  EXPECT_EQ(ErrorOf(fit, 0.5), TCurveFit::kNotDistinct);
}

TEST(CurveFit, TooFewOrEqualPointsRaiseTheError) {
  TCurveFit none;
  EXPECT_EQ(ErrorOf(none, 0.0), TCurveFit::kNotDistinct);

  TCurveFit one;
  one.EnterStatValue(1, 5);
  EXPECT_EQ(ErrorOf(one, 1.0), TCurveFit::kNotDistinct);
  EXPECT_EQ(ErrorOf(one, 7.0), TCurveFit::kNotDistinct);

  // Equal x anywhere in the table, not only around the evaluated x.
  const std::vector<std::vector<double>> tables = {{1, 1}, {0, 1, 1, 2, 3}, {3, 0, 1, 2, 0}};
  for (const auto& xs : tables) {
    TCurveFit fit;
    for (double x : xs) fit.EnterStatValue(x, x * x);
    EXPECT_EQ(ErrorOf(fit, 0.5), TCurveFit::kNotDistinct);
    EXPECT_EQ(ErrorOf(fit, 2.5), TCurveFit::kNotDistinct);
    EXPECT_FALSE(fit.Prepared());
  }

  TCurveFit nan;
  nan.EnterStatValue(0, 0);
  nan.EnterStatValue(std::numeric_limits<double>::quiet_NaN(), 1);
  nan.EnterStatValue(2, 0);
  // A NaN x is reported as kNotFinite rather than kNotDistinct.
  EXPECT_EQ(ErrorOf(nan, 1.0), TCurveFit::kNotFinite);
}

TEST(CurveFit, ManyPointsGrowTheTableInSteps) {
  TCurveFit fit;
  EXPECT_EQ(fit.TableCapacity(), 1000u);
  // A sampled sine entered back to front, 2500 points.
  const int n = 2500;
  for (int i = n - 1; i >= 0; --i) fit.EnterStatValue(i * 0.01, std::sin(i * 0.01));
  EXPECT_EQ(fit.PointCount(), n);
  // 2500 points take the capacity from 1000 to 3000; Init keeps that capacity while emptying the
  // points.
  EXPECT_EQ(fit.TableCapacity(), 3000u);
  // On points 0.01 apart, the spline matches sin(x) within 1e-6 anywhere inside the range 0 to
  // 24.99.
  for (double x : {0.005, 3.333, 12.345, 24.5}) EXPECT_NEAR(fit.CubicSpline(x).Value(), std::sin(x), 1e-6) << x;
  fit.Init();
  EXPECT_EQ(fit.TableCapacity(), 3000u);
}

}  // namespace
}  // namespace morvane
