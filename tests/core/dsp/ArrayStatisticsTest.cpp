#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/dsp/ArrayStatistics.h"

namespace morvane {
namespace {

using I16 = std::vector<std::int16_t>;

TEST(ArrayStatistics, ExtremesKeepTheFirstOfTies) {
  const I16 a = {3, 7, 7, 1, 1, -2, -2, 5};
  EXPECT_EQ(ArrayMaxInt16(a.data(), 8), 7);
  EXPECT_EQ(ArrayMinInt16(a.data(), 8), -2);
  EXPECT_EQ(ArrayArgMaxInt16(a.data(), 4), 1);
  EXPECT_EQ(ArrayArgMaxInt16(a.data(), 8), 1);
  EXPECT_EQ(ArrayArgMinInt16(a.data(), 4), 3);
  EXPECT_EQ(ArrayArgMinInt16(a.data(), 8), 5);
  const I16 extremes = {INT16_MIN, INT16_MAX, INT16_MIN, INT16_MAX};
  EXPECT_EQ(ArrayArgMaxInt16(extremes.data(), 4), 1);
  EXPECT_EQ(ArrayArgMinInt16(extremes.data(), 4), 0);

  const std::vector<float> f = {2.5f, -1.0f, 9.0f, -1.0f};
  EXPECT_EQ(ArrayMaxFloat(f.data(), 4), 9.0f);
  EXPECT_EQ(ArrayMinFloat(f.data(), 4), -1.0f);
  const std::vector<double> d = {-4.0, 0.5, -4.5, 0.25};
  EXPECT_EQ(ArrayMaxDouble(d.data(), 4), 0.5);
  EXPECT_EQ(ArrayMinDouble(d.data(), 4), -4.5);
  EXPECT_EQ(ArrayMaxDouble(d.data(), 1), -4.0);
}

TEST(ArrayStatistics, RealMinimumTakesAnElementThatIsNotGreaterOrEqual) {
  // A NaN compares false with everything, so the minimum takes it and the
  // maximum does not.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> d = {1.0, nan, 0.5};
  EXPECT_TRUE(std::isnan(ArrayMinDouble(d.data(), 2)));
  EXPECT_EQ(ArrayMaxDouble(d.data(), 3), 1.0);
  const std::vector<float> f = {1.0f, std::numeric_limits<float>::quiet_NaN()};
  EXPECT_TRUE(std::isnan(ArrayMinFloat(f.data(), 2)));
  EXPECT_EQ(ArrayMaxFloat(f.data(), 2), 1.0f);
}

TEST(ArrayStatistics, MeansAndStandardDeviations) {
  const I16 a = {2, 4, 4, 4, 5, 5, 7, 9};
  EXPECT_DOUBLE_EQ(ArrayMeanInt16(a.data(), 8), 5.0);
  EXPECT_DOUBLE_EQ(ArrayStdDevInt16(a.data(), 8), std::sqrt(32.0 / 7.0));
  const std::vector<float> f = {2, 4, 4, 4, 5, 5, 7, 9};
  EXPECT_DOUBLE_EQ(ArrayMeanFloat(f.data(), 8), 5.0);
  EXPECT_DOUBLE_EQ(ArrayStdDevFloat(f.data(), 8), std::sqrt(32.0 / 7.0));
  const std::vector<double> d = {2, 4, 4, 4, 5, 5, 7, 9};
  EXPECT_DOUBLE_EQ(ArrayMeanDouble(d.data(), 8), 5.0);
  EXPECT_DOUBLE_EQ(ArrayStdDevDouble(d.data(), 8), std::sqrt(32.0 / 7.0));
  // Sums in double: int16 extremes do not overflow.
  const I16 big(1000, INT16_MAX);
  EXPECT_DOUBLE_EQ(ArrayMeanInt16(big.data(), 1000), 32767.0);
}

TEST(ArrayStatistics, EmptyShortAndConstantStretchesGiveZero) {
  // Null pointers prove that nothing is read for empty stretches.
  for (int n : {0, -1, INT_MIN}) {
    EXPECT_EQ(ArrayMaxInt16(nullptr, n), 0) << n;
    EXPECT_EQ(ArrayMinInt16(nullptr, n), 0) << n;
    EXPECT_EQ(ArrayMaxFloat(nullptr, n), 0.0f) << n;
    EXPECT_EQ(ArrayMinFloat(nullptr, n), 0.0f) << n;
    EXPECT_EQ(ArrayMaxDouble(nullptr, n), 0.0) << n;
    EXPECT_EQ(ArrayMinDouble(nullptr, n), 0.0) << n;
    EXPECT_EQ(ArrayArgMaxInt16(nullptr, n), 0) << n;
    EXPECT_EQ(ArrayArgMinInt16(nullptr, n), 0) << n;
    EXPECT_EQ(ArrayMeanInt16(nullptr, n), 0.0) << n;
    EXPECT_EQ(ArrayMeanFloat(nullptr, n), 0.0) << n;
    EXPECT_EQ(ArrayMeanDouble(nullptr, n), 0.0) << n;
    EXPECT_EQ(ArrayStdDevInt16(nullptr, n), 0.0) << n;
    EXPECT_EQ(ArrayStdDevFloat(nullptr, n), 0.0) << n;
    EXPECT_EQ(ArrayStdDevDouble(nullptr, n), 0.0) << n;
    MovingAverageInt16(nullptr, nullptr, n, 2);
    MovingAverageFloat(nullptr, nullptr, n, 2);
    MovingAverageDouble(nullptr, nullptr, n, 2);
    double t = 7, z = 8;
    EXPECT_EQ(PearsonCorrelation(nullptr, nullptr, n, t, z), 0.0) << n;
  }
  const double one = 3.5;
  EXPECT_EQ(ArrayStdDevDouble(&one, 1), 0.0);
  const std::int16_t single = -3;
  EXPECT_EQ(ArrayStdDevInt16(&single, 1), 0.0);
  const I16 flat(50, -123);
  EXPECT_EQ(ArrayStdDevInt16(flat.data(), 50), 0.0);
  const std::vector<float> flatF(50, 0.1f);
  EXPECT_FALSE(std::isnan(ArrayStdDevFloat(flatF.data(), 50)));
  EXPECT_NEAR(ArrayStdDevFloat(flatF.data(), 50), 0.0, 1e-12);
}

// Mean of the inputs within a of position i that exist, in long double.
template <typename T>
std::vector<long double> ClippedMeans(const std::vector<T>& in, int a) {
  const int n = static_cast<int>(in.size());
  std::vector<long double> out(in.size());
  for (int i = 0; i < n; ++i) {
    const int lo = std::max(0, i - a), hi = std::min(n - 1, i + a);
    long double s = 0;
    for (int j = lo; j <= hi; ++j) s += in[j];
    out[i] = s / (hi - lo + 1);
  }
  return out;
}

TEST(ArrayStatistics, MovingAverageWorkedValues) {
  const std::vector<float> in = {1, 2, 3, 4, 5};
  std::vector<float> out(5, -1.0f);
  MovingAverageFloat(in.data(), out.data(), 5, 1);
  EXPECT_EQ(out, (std::vector<float>{1.5f, 2.0f, 3.0f, 4.0f, 4.5f}));

  const std::vector<double> d = {0.1, -7.25, 3.0, 1e9, -2.0};
  std::vector<double> copy(5, 99.0);
  MovingAverageDouble(d.data(), copy.data(), 5, 0);
  EXPECT_EQ(copy, d);

  const I16 s = {1, 2, 3, 4, 5};
  MovingAverageInt16(s.data(), out.data(), 5, 1);
  EXPECT_EQ(out, (std::vector<float>{1.5f, 2.0f, 3.0f, 4.0f, 4.5f}));
}

TEST(ArrayStatistics, MovingAverageIsTheMeanOfTheWindowThatExists) {
  // Includes windows wider than the data (n < 2a + 1) and a negative half
  // width; the output buffer has guard cells that must stay untouched.
  std::vector<double> dIn;
  I16 sIn;
  for (int i = 0; i < 23; ++i) {
    sIn.push_back(static_cast<std::int16_t>((i * 7919) % 2001 - 1000));
    dIn.push_back(sIn.back() * 0.37);
  }
  struct Case {
    int n, a;
  };
  const Case cases[] = {{23, 0}, {23, 1}, {23, 3}, {23, 11}, {22, 11}, {7, 3}, {6, 3},
                        {5, 10}, {1, 0}, {1, 5}, {2, 1}, {3, -2}, {4, INT_MAX}};
  for (const auto& c : cases) {
    const std::vector<double> din(dIn.begin(), dIn.begin() + c.n);
    const I16 sin(sIn.begin(), sIn.begin() + c.n);
    const std::vector<float> fin(din.begin(), din.end());
    const int a = c.a < 0 ? 0 : std::min(c.a, 1000);
    const auto refD = ClippedMeans(din, a);
    const auto refS = ClippedMeans(sin, a);
    const auto refF = ClippedMeans(fin, a);

    std::vector<double> dOut(c.n + 2, -5.0);
    std::vector<float> sOut(c.n + 2, -5.0f), fOut(c.n + 2, -5.0f);
    MovingAverageDouble(din.data(), dOut.data() + 1, c.n, c.a);
    MovingAverageInt16(sin.data(), sOut.data() + 1, c.n, c.a);
    MovingAverageFloat(fin.data(), fOut.data() + 1, c.n, c.a);
    for (int i = 0; i < c.n; ++i) {
      EXPECT_NEAR(dOut[i + 1], static_cast<double>(refD[i]), 1e-9) << "n " << c.n << " a " << c.a << " i " << i;
      EXPECT_NEAR(sOut[i + 1], static_cast<double>(refS[i]), 1e-3) << "n " << c.n << " a " << c.a << " i " << i;
      EXPECT_NEAR(fOut[i + 1], static_cast<double>(refF[i]), 1e-3) << "n " << c.n << " a " << c.a << " i " << i;
    }
    EXPECT_EQ(dOut.front(), -5.0);
    EXPECT_EQ(dOut.back(), -5.0);
    EXPECT_EQ(sOut.front(), -5.0f);
    EXPECT_EQ(sOut.back(), -5.0f);
    EXPECT_EQ(fOut.front(), -5.0f);
    EXPECT_EQ(fOut.back(), -5.0f);
  }
}

TEST(ArrayStatistics, FloatMovingAverageSumsInSinglePrecision) {
  // 2^24 + 1 rounds back to 2^24 in a float, so the first window of three
  // sums to 2^24, not 2^24 + 2.
  const std::vector<float> in = {16777216.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  std::vector<float> out(5);
  MovingAverageFloat(in.data(), out.data(), 5, 2);
  EXPECT_EQ(out[0], 16777216.0f / 3.0f);
  EXPECT_NE(out[0], static_cast<float>(16777218.0 / 3.0));

  const std::vector<double> ind(in.begin(), in.end());
  std::vector<double> outd(5);
  MovingAverageDouble(ind.data(), outd.data(), 5, 2);
  EXPECT_EQ(outd[0], 16777218.0 / 3.0);
}

TEST(ArrayStatistics, PearsonCorrelation) {
  const I16 x = {1, 5, -3, 8, 2, 2, 0, -7, 12, 4};
  I16 negX, flat(10, 42);
  for (auto v : x) negX.push_back(static_cast<std::int16_t>(-v));

  double t = 123.0, z = 456.0;
  EXPECT_EQ(PearsonCorrelation(x.data(), x.data(), 10, t, z), 1.0);
  EXPECT_EQ(t, 123.0);
  EXPECT_EQ(z, 456.0);
  EXPECT_EQ(PearsonCorrelation(x.data(), negX.data(), 10, t, z), -1.0);
  EXPECT_EQ(t, 123.0);
  EXPECT_EQ(z, 456.0);

  // Identical arrays give exactly 1 whatever their values.
  for (std::uint32_t seed = 1; seed < 200; ++seed) {
    I16 r(37);
    std::uint32_t s = seed;
    for (auto& v : r) {
      s = s * 1664525u + 1013904223u;
      v = static_cast<std::int16_t>(s >> 16);
    }
    EXPECT_EQ(PearsonCorrelation(r.data(), r.data(), 37, t, z), 1.0) << seed;
  }
  EXPECT_EQ(t, 123.0);

  // Deviations -2..2 and (-1, -2, 1, 0, 2): covariance 8 / 4, variances 10 / 4.
  const I16 a = {1, 2, 3, 4, 5}, b = {2, 1, 4, 3, 5};
  const double r = PearsonCorrelation(a.data(), b.data(), 5, t, z);
  EXPECT_NEAR(r, 0.8, 1e-15);
  EXPECT_NEAR(t, 0.8 / std::sqrt((1 - 0.64) / 3), 1e-12);
  EXPECT_NEAR(z, 0.5 * std::log(1.8 / 0.2), 1e-12);

  // A constant array has no correlation: 0, never NaN.
  t = 1.0;
  z = 1.0;
  const double rc = PearsonCorrelation(x.data(), flat.data(), 10, t, z);
  EXPECT_EQ(rc, 0.0);
  EXPECT_EQ(t, 0.0);
  EXPECT_EQ(z, 0.0);
  EXPECT_EQ(PearsonCorrelation(flat.data(), flat.data(), 10, t, z), 0.0);

  // A single pair has no spread either; two pairs give +-1 without NaN.
  EXPECT_EQ(PearsonCorrelation(x.data(), negX.data(), 1, t, z), 0.0);
  const double r2 = PearsonCorrelation(x.data(), b.data(), 2, t, z);
  EXPECT_FALSE(std::isnan(r2));
  EXPECT_FALSE(std::isnan(t));
  EXPECT_FALSE(std::isnan(z));

  // Extreme 16-bit values: products fit, r stays within [-1, 1].
  const I16 e1 = {INT16_MIN, INT16_MAX, INT16_MIN, INT16_MAX}, e2 = {INT16_MAX, INT16_MIN, INT16_MAX, INT16_MIN};
  const double re = PearsonCorrelation(e1.data(), e2.data(), 4, t, z);
  EXPECT_GE(re, -1.0);
  EXPECT_NEAR(re, -1.0, 1e-12);
}

TEST(ArrayStatistics, AbsInt) {
  EXPECT_EQ(AbsInt(0), 0);
  EXPECT_EQ(AbsInt(-5), 5);
  EXPECT_EQ(AbsInt(5), 5);
  EXPECT_EQ(AbsInt(INT_MAX), INT_MAX);
  EXPECT_EQ(AbsInt(-INT_MAX), INT_MAX);
  EXPECT_EQ(AbsInt(INT_MIN), INT_MAX);  // saturates instead of overflowing
}

}  // namespace
}  // namespace morvane

// The 16-bit moving average takes an integer running sum for windows whose sums
// a float holds exactly; it must give the very floats of single-precision
// accumulation, for narrow windows and for windows too wide for that path.
TEST(MovingAverageInt16Exactness, MatchesSinglePrecisionAccumulation) {
  std::vector<std::int16_t> in(5000);
  std::uint32_t seed = 12345;
  for (auto& v : in) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<std::int16_t>(seed >> 16);
  }
  for (int a : {0, 1, 7, 100, 255, 256, 400}) {
    const int n = static_cast<int>(in.size());
    std::vector<float> got(in.size()), want(in.size());
    morvane::MovingAverageInt16(in.data(), got.data(), n, a);
    // Reference: the running float sum of the middle part.
    float s = 0;
    for (int i = 0; i <= 2 * a; ++i) s += static_cast<float>(in[i]);
    for (int i = a + 1; i <= n - a - 1; ++i) {
      s = s - static_cast<float>(in[i - a - 1]);
      s = s + static_cast<float>(in[i + a]);
      want[i] = s / static_cast<float>(2 * a + 1);
    }
    for (int i = a + 1; i <= n - a - 1; ++i) ASSERT_EQ(got[i], want[i]) << "a " << a << " i " << i;
  }
}

namespace morvane {
namespace {

// Long int16 arrays (several blocks of the vectorised window sums) against
// a plain window-by-window float sum in index order, exactly: with fewer
// than 512 samples a window's sum is an integer a float holds, so every
// variant of the loop must give the same floats.
TEST(ArrayStatistics, LongInt16MovingAveragesEqualTheWindowSumsExactly) {
  std::vector<std::int16_t> in(5000);
  std::uint32_t seed = 7;
  for (auto& v : in) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<std::int16_t>(seed >> 16);  // the full 16-bit range
  }
  for (const int a : {0, 1, 2, 7, 16, 17, 40}) {
    for (const int n : {5000, 1024 + 2 * a + 1, 2 * a + 2}) {
      std::vector<float> out(static_cast<std::size_t>(n) + 1, -1.0f);
      MovingAverageInt16(in.data(), out.data(), n, a);
      for (int i = 0; i < n; ++i) {
        const int lo = std::max(0, i - a), hi = std::min(n - 1, i + a);
        float s = 0.0f;
        for (int j = lo; j <= hi; ++j) s += static_cast<float>(in[static_cast<std::size_t>(j)]);
        ASSERT_EQ(out[static_cast<std::size_t>(i)], s / static_cast<float>(hi - lo + 1))
            << "a " << a << " n " << n << " i " << i;
      }
      EXPECT_EQ(out[static_cast<std::size_t>(n)], -1.0f) << "a " << a << " n " << n;
    }
  }
}

}  // namespace
}  // namespace morvane
