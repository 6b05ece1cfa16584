// The power spectra are compared with a direct DFT computed here in long
// double, with the weighting windows written out from their formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/common/Errors.h"
#include "core/dsp/FastFourier.h"

namespace morvane {
namespace {


// Weight of element j (1 .. n).
long double ReferenceWeight(TFastFourierWgtWin w, int j, int n) {
  // N is n as a long double, so the ratios below stay in long double. c is the offset of element j
  // from the middle, taken with integer n / 2: for n = 8, element 4 has c = 0, element 1 has c =
  // -3 and element 8 has c = 4.
  const long double N = n;
  const long double c = static_cast<long double>(j) - n / 2;
  switch (w) {
    case fwRectangle: return 1.0L;
    case fwTriangle: {
      // For n = 8, elements 1 .. 8 get m = 1, 2, 3, 4, 4, 3, 2, 1, so the weights are 0.25, 0.5,
      // 0.75, 1, 1, 0.75, 0.5, 0.25.
      const int m = j <= n / 2 ? j : n + 1 - j;  // mirrored about the middle
      // A single element is given weight 1, because the formula would give 2 * 1 / 1 = 2.
      return n == 1 ? 1.0L : 2.0L * m / N;
    }
    case fwCos2: {
      // The weight is 1 at c = 0 and cos²(pi / 2) = 0 at c = N / 2. Since c runs from 1 - n/2 to
      // n/2, only the last element reaches zero: for n = 8, element 1 gets cos²(-3 pi / 8) ≈ 0.146
      // and element 8 gets 0.
      const long double v = std::cos(std::numbers::pi_v<long double> * c / N);
      return v * v;
    }
    case fwGauss: {
      // x runs from about -3 to 3 across the window, so the end elements keep about exp(-4.5) ≈
      // 0.011 of their value.
      const long double x = 6.0L * c / N;
      return std::exp(-0.5L * x * x);
    }
    // At the middle element (c = 0), the two Hamming terms add up to 0.543478261 + 0.456521739 =
    // 1.
    case fwHamming: return 0.543478261L + 0.456521739L * std::cos(2.0L * std::numbers::pi_v<long double> * c / N);
    case fwBlackman:
      return 0.42659L + 0.49656L * std::cos(2.0L * std::numbers::pi_v<long double> * c / N) + 0.076848L * std::cos(4.0L * std::numbers::pi_v<long double> * c / N);
  }
  // This is reached only for a value that matches none of the six windows, and it zeroes every
  // sample.
  return 0.0L;
}

// One-sided power of lines 0 .. n/2 of the windowed real signal x.
std::vector<long double> ReferencePower(const std::vector<double>& x, TFastFourierWgtWin w) {
  // The windowed samples go through a full n-point DFT by direct summation, O(n²) in long double.
  // The n complex lines are then folded into n/2 + 1 one-sided power lines.
  const int n = static_cast<int>(x.size());
  std::vector<long double> xw(x.size());
  // Element j counts from 1, so it weights sample j - 1, the same numbering that Load uses with
  // SetRealVal.
  for (int j = 1; j <= n; ++j) xw[j - 1] = x[j - 1] * ReferenceWeight(w, j, n);
  std::vector<long double> mag2(x.size());
  for (int k = 0; k < n; ++k) {
    long double re = 0, im = 0;
    for (int t = 0; t < n; ++t) {
      // k * t is reduced modulo n before scaling, so cos and sin always get an angle in [0, 2 pi).
      // The sign of the exponent does not matter here, because only |X|² is kept.
      const long double a = 2.0L * std::numbers::pi_v<long double> * static_cast<long double>((static_cast<std::int64_t>(k) * t) % n) / n;
      re += xw[t] * std::cos(a);
      im += xw[t] * std::sin(a);
    }
    mag2[k] = re * re + im * im;
  }
  std::vector<long double> p(n / 2 + 1);
  p[0] = mag2[0] / n;
  for (int k = 1; k <= n / 2; ++k) p[k] = (mag2[k] + mag2[n - k]) / n;
  return p;
}

// Each sample advances a 32-bit linear congruential state with unsigned wrap-around. The top 16
// bits, read as signed, give a value in -32768 .. 32767. A given seed always yields the same
// samples.
std::vector<double> Noise(int n, std::uint32_t seed) {
  std::vector<double> x(n);
  for (auto& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<double>(static_cast<std::int16_t>(seed >> 16));  // 16-bit samples
  }
  return x;
}

// The cosine completes exactly `line` periods over n samples, so with the rectangle window all its
// power falls on that one line.
std::vector<double> Cosine(int n, int line, double amplitude) {
  std::vector<double> x(n);
  for (int t = 0; t < n; ++t) x[t] = amplitude * std::cos(2.0 * std::numbers::pi * line * t / n);
  return x;
}

// Elements are 1-based: sample i goes to element i + 1, after Clear has run.
void Load(TFastFourier& f, const std::vector<double>& x) {
  f.Clear();
  for (std::size_t i = 0; i < x.size(); ++i) f.SetRealVal(static_cast<int>(i) + 1, x[i]);
}

void ExpectMatches(const TFastFourier& f, const std::vector<long double>& ref, const std::string& what) {
  long double peak = 0;
  for (auto v : ref) peak = std::max(peak, v);
  const int n = f.GetNumData();
  for (int k = 0; k <= n / 2; ++k)
    EXPECT_NEAR(f.GetPowerSpec(k), static_cast<double>(ref[k]), 1e-10 * static_cast<double>(peak) + 1e-9)
        << what << " line " << k;
}

const TFastFourierWgtWin kAllWindows[] = {fwRectangle, fwTriangle, fwCos2, fwGauss, fwHamming, fwBlackman};

TEST(FastFourier, StartsWith256PointsRectangleAndZeroBuffer) {
  TFastFourier f;
  EXPECT_EQ(f.GetNumData(), 256);
  EXPECT_EQ(f.GetWgtWin(), fwRectangle);
  f.Transform();
  for (int k = 0; k <= 128; ++k) EXPECT_EQ(f.GetPowerSpec(k), 0.0);
}

TEST(FastFourier, EveryWindowAndSizeMatchesDirectDft) {
  // One instance is reused across sizes and windows, so cached weights and
  // twiddles that go stale would show here.
  TFastFourier f;
  for (int n : {1, 2, 4, 64, 256, 512}) {
    // The seed changes with the size: n = 64 uses seed 449.
    const auto x = Noise(n, static_cast<std::uint32_t>(n) * 7u + 1u);
    for (auto w : kAllWindows) {
      // The size is set before Load on every pass, because setting a size clears the buffer, even
      // when it is the same size.
      f.SetNumData(n);
      f.SetWgtWin(w);
      Load(f, x);
      f.Transform();
      ExpectMatches(f, ReferencePower(x, w), "n " + std::to_string(n) + " window " + std::to_string(w));
    }
  }
}

// Weights are checked to 1e-15 against the long double formulas. Indices 0 and n + 1, outside 1 ..
// n, give 0.
TEST(FastFourier, WindowWeightsFollowTheirFormulas) {
  TFastFourier f;
  for (int n : {2, 8, 256}) {
    f.SetNumData(n);
    for (auto w : kAllWindows) {
      f.SetWgtWin(w);
      for (int j = 1; j <= n; ++j)
        EXPECT_NEAR(f.WindowWeight(j), static_cast<double>(ReferenceWeight(w, j, n)), 1e-15)
            << "n " << n << " window " << w << " j " << j;
      EXPECT_EQ(f.WindowWeight(0), 0.0);
      EXPECT_EQ(f.WindowWeight(n + 1), 0.0);
    }
  }
}

TEST(FastFourier, WorkedValues) {
  TFastFourier f;
  struct Case {
    const char* what;
    TFastFourierWgtWin window;
    std::vector<double> x;
    std::vector<std::pair<int, double>> lines;  // every other line is 0
  };
  const Case cases[] = {
      {"constant 1, rectangle", fwRectangle, std::vector<double>(256, 1.0), {{0, 256.0}}},
      // The Hanning window is (1 + cos) / 2: half its weight leaks to line 1.
      {"constant 1, Hanning", fwCos2, std::vector<double>(256, 1.0), {{0, 64.0}, {1, 32.0}}},
      {"cosine at line 8, rectangle", fwRectangle, Cosine(256, 8, 1.0), {{8, 128.0}}},
      {"cosine A = 3 at line 20, rectangle", fwRectangle, Cosine(256, 20, 3.0), {{20, 128.0 * 9.0}}},
      {"cosine at line 128, rectangle", fwRectangle, Cosine(256, 128, 1.0), {{128, 512.0}}},
  };
  for (const auto& c : cases) {
    // Only the window changes between cases; the size stays at the default 256.
    f.SetWgtWin(c.window);
    Load(f, c.x);
    f.Transform();
    for (int k = 0; k <= 128; ++k) {
      double want = 0.0;
      for (const auto& [line, value] : c.lines)
        if (line == k) want = value;
      EXPECT_NEAR(f.GetPowerSpec(k), want, 1e-9) << c.what << " line " << k;
    }
  }
}

// Lines past n/2, negative lines and very large lines read as 0 rather than failing.
TEST(FastFourier, LinesOutsideTheHalfSpectrumAreZero) {
  TFastFourier f;
  Load(f, std::vector<double>(256, 1.0));
  f.Transform();
  EXPECT_EQ(f.GetPowerSpec(129), 0.0);
  EXPECT_EQ(f.GetPowerSpec(255), 0.0);
  EXPECT_EQ(f.GetPowerSpec(-1), 0.0);
  EXPECT_EQ(f.GetPowerSpec(1 << 30), 0.0);
}

TEST(FastFourier, IndicesOutsideOneToNAreIgnored) {
  TFastFourier f;
  f.SetRealVal(0, 5.0);
  f.SetRealVal(257, 5.0);
  f.SetRealVal(-1, 5.0);
  f.Transform();
  for (int k = 0; k <= 128; ++k) EXPECT_EQ(f.GetPowerSpec(k), 0.0);
  // Element 1 holds the first sample: an impulse there is flat in power.
  f.SetRealVal(1, 2.0);
  f.Transform();
  EXPECT_DOUBLE_EQ(f.GetPowerSpec(0), 4.0 / 256);
  EXPECT_DOUBLE_EQ(f.GetPowerSpec(50), 8.0 / 256);
}

TEST(FastFourier, BadSizesAreRefusedAndKeepTheOldState) {
  TFastFourier f;
  ASSERT_TRUE(f.SetNumData(64));
  // 1 << 24 is a power of two, yet it is refused too, so the accepted sizes end below it.
  for (int bad : {100, 0, -8, -(1 << 23), 3, (1 << 24) + 1, 1 << 24, 1 << 30}) {
    Load(f, std::vector<double>(64, 1.0));
    const TStatus set = f.SetNumData(bad);
    ASSERT_FALSE(set) << "no error for " << bad;
    EXPECT_EQ(set.Error().Text, "FFT data length must be power of 2") << bad;
    EXPECT_EQ(f.GetNumData(), 64) << bad;
    f.Transform();
    EXPECT_DOUBLE_EQ(f.GetPowerSpec(0), 64.0) << "buffer kept after " << bad;
  }
}

TEST(FastFourier, SettingTheSameSizeClearsTheBuffer) {
  TFastFourier f;
  Load(f, Noise(256, 3));
  f.SetNumData(256);
  f.Transform();
  for (int k = 0; k <= 128; ++k) EXPECT_EQ(f.GetPowerSpec(k), 0.0);
}

TEST(FastFourier, StoredWindowIdsMapToWindows) {
  struct Row {
    std::int32_t id;
    bool selects;
    TFastFourierWgtWin window;
  };
  // Ids 0 .. 5 each pick a window. Any other id returns false and keeps fwGauss, which was set
  // just before.
  const Row rows[] = {{0, true, fwBlackman}, {1, true, fwCos2},      {2, true, fwGauss},
                      {3, true, fwHamming},  {4, true, fwRectangle}, {5, true, fwTriangle},
                      {6, false, fwGauss},   {-1, false, fwGauss},   {101, false, fwGauss}};
  for (const auto& r : rows) {
    TFastFourier f;
    f.SetWgtWin(fwGauss);
    EXPECT_EQ(f.SetWgtWinFromType(r.id), r.selects) << r.id;
    EXPECT_EQ(f.GetWgtWin(), r.window) << r.id;
  }
}

TEST(FastFourier, ASecondTransformWindowsAndTransformsTheComplexResult) {
  // The buffer keeps the transformed values, so a second Transform weights
  // both parts of complex data and transforms them again; compare with the
  // same two steps done directly.
  for (int n : {8, 16, 64}) {
    TFastFourier f;
    f.SetNumData(n);
    f.SetWgtWin(fwHamming);
    const auto x = Noise(n, 99);
    Load(f, x);
    f.Transform();
    f.Transform();

    // The reference starts with the real samples and an all-zero imaginary part. Each pass weights
    // both parts, then does a full complex DFT, which is the same two steps the component repeats.
    std::vector<long double> re(x.begin(), x.end()), im(n, 0.0L);
    for (int pass = 0; pass < 2; ++pass) {
      for (int j = 0; j < n; ++j) {
        const long double w = ReferenceWeight(fwHamming, j + 1, n);
        re[j] *= w;
        im[j] *= w;
      }
      std::vector<long double> r2(n), i2(n);
      for (int k = 0; k < n; ++k) {
        long double a = 0, b = 0;
        for (int t = 0; t < n; ++t) {
          const long double ang = 2.0L * std::numbers::pi_v<long double> * ((k * t) % n) / n;
          a += re[t] * std::cos(ang) - im[t] * std::sin(ang);
          b += re[t] * std::sin(ang) + im[t] * std::cos(ang);
        }
        r2[k] = a;
        i2[k] = b;
      }
      re = r2;
      im = i2;
    }
    auto m2 = [&](int k) { return re[k] * re[k] + im[k] * im[k]; };
    long double peak = 0;
    for (int k = 0; k < n; ++k) peak = std::max(peak, m2(k));
    // The tolerance is 1e-12 of the largest squared magnitude over all n lines.
    const double tol = 1e-12 * static_cast<double>(peak);
    EXPECT_NEAR(f.GetPowerSpec(0), static_cast<double>(m2(0) / n), tol) << n;
    for (int k = 1; k <= n / 2; ++k)
      EXPECT_NEAR(f.GetPowerSpec(k), static_cast<double>((m2(k) + m2(n - k)) / n), tol) << n << " line " << k;
  }
}

// The batch entry points must give exactly (bit for bit) what one window at a
// time gives, for every size, window, sample type and a count that leaves
// lanes of the last group unused; the elements of the component stay as they
// were, and the float sums are taken window after window.
TEST(FastFourier, BatchesGiveTheOneWindowValuesExactly) {
  TFastFourier batch, one;
  for (int n : {1, 2, 4, 8, 64, 256, 2048}) {
    for (auto w : kAllWindows) {
      batch.SetNumData(n);
      batch.SetWgtWin(w);
      one.SetNumData(n);
      one.SetWgtWin(w);
      const int lines = n / 2 + 1;
      for (int count : {1, 3, 4, 7}) {
        // For n = 8 the step is 5, so windows overlap by 3 samples and start at odd offsets. For n
        // = 1 the step is 1.
        const std::int64_t step = n > 1 ? n / 2 + 1 : 1;  // overlapping windows, odd offsets
        // The samples span the last window's end: for n = 8 and count 7, that is 5 · 6 + 8 = 38
        // samples.
        const auto noise = Noise(static_cast<int>(step * (count - 1) + n), static_cast<std::uint32_t>(n * 31 + count));
        std::vector<std::int16_t> i16(noise.size());
        std::vector<float> f32(noise.size());
        for (std::size_t i = 0; i < noise.size(); ++i) {
          i16[i] = static_cast<std::int16_t>(noise[i]);
          // Dividing by 7 gives the float samples fractional parts that the int16 samples lack.
          f32[i] = static_cast<float>(noise[i] / 7.0);
        }
        // A marked element that a batch must leave alone.
        batch.Clear();
        batch.SetRealVal(1, 3.5);

        // Output is prefilled with -1 so an unwritten line shows up as a failure. Window k's lines
        // start at k · lines.
        std::vector<double> p16(static_cast<std::size_t>(count * lines), -1.0), p32 = p16;
        batch.PowerSpectra(i16.data(), step, count, p16.data());
        batch.PowerSpectra(f32.data(), step, count, p32.data());
        // Accumulators start at 0.25f. The expected sums are built the same way: each line is
        // added in double, then rounded to float, one window after another.
        std::vector<float> acc16(static_cast<std::size_t>(lines), 0.25f), acc32 = acc16;
        std::vector<float> want16 = acc16, want32 = acc32;
        batch.AddPowerSpectra(i16.data(), step, count, acc16.data());
        batch.AddPowerSpectra(f32.data(), step, count, acc32.data());

        for (int k = 0; k < count; ++k) {
          const std::string what = "n " + std::to_string(n) + " window " + std::to_string(w) + " count " +
                                   std::to_string(count) + " window no. " + std::to_string(k);
          for (int typ = 0; typ < 2; ++typ) {
            one.Clear();
            for (int j = 0; j < n; ++j) {
              const std::size_t at = static_cast<std::size_t>(k * step + j);
              one.SetRealVal(j + 1, typ == 0 ? static_cast<double>(i16[at]) : static_cast<double>(f32[at]));
            }
            one.Transform();
            const std::vector<double>& got = typ == 0 ? p16 : p32;
            std::vector<float>& want = typ == 0 ? want16 : want32;
            for (int j = 0; j < lines; ++j) {
              const double ref = one.GetPowerSpec(j);
              ASSERT_EQ(got[static_cast<std::size_t>(k * lines + j)], ref) << what << " type " << typ << " line " << j;
              want[static_cast<std::size_t>(j)] =
                  static_cast<float>(static_cast<double>(want[static_cast<std::size_t>(j)]) + ref);
            }
          }
        }
        EXPECT_EQ(acc16, want16) << "n " << n << " window " << w << " count " << count;
        EXPECT_EQ(acc32, want32) << "n " << n << " window " << w << " count " << count;

        // The marked element is still the only one set.
        batch.SetWgtWin(fwRectangle);
        batch.Transform();
        for (int j = 0; j < lines; ++j)
          EXPECT_DOUBLE_EQ(batch.GetPowerSpec(j), (j == 0 ? 1 : 2) * 3.5 * 3.5 / n) << "n " << n << " line " << j;
        // The loop's window is restored, so the next count runs with w again.
        batch.SetWgtWin(w);
      }
    }
  }
}

}  // namespace
}  // namespace morvane
