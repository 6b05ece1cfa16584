// The designs are checked through their frequency response
// H(f) = sum c_k e^(-2 pi i f k) (f in cycles per sample), computed here, and
// against coefficient values worked out independently of this code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "core/common/Errors.h"
#include "core/dsp/FirFilter.h"

namespace morvane {
namespace {

std::complex<double> Response(const std::vector<double>& c, double f) {
  std::complex<double> h = 0.0;
  for (std::size_t k = 0; k < c.size(); ++k)
    h += c[k] * std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(k));
  return h;
}

double Edge(double hz) { return hz / 128.0 * 2.0; }

TEST(FirDesignTest, DefaultLowPassListsTheKnownTaps) {
  const std::vector<double> c = DesignFir(21, 0.0, Edge(32));
  ASSERT_EQ(c.size(), 21u);
  const char* const firstHalf[] = {"0.00000000",  "0.00361916", "-0.00000000", "-0.01223825",
                                   "0.00000000",  "0.03431555", "-0.00000000", "-0.08582925",
                                   "0.00000000",  "0.31058306", "0.49909946"};
  for (int k = 0; k <= 10; ++k) {
    // The text must match exactly, sign of the zero taps included.
    EXPECT_EQ(FormatCoefficient(c[static_cast<std::size_t>(k)]), firstHalf[k]) << "tap " << k;
    EXPECT_EQ(FormatCoefficient(c[static_cast<std::size_t>(20 - k)]), FormatCoefficient(c[static_cast<std::size_t>(k)]))
        << "tap " << k << " mirrored";
  }
  double sum = 0.0;
  for (double v : c) sum += v;
  EXPECT_NEAR(sum, 1.0, 1e-12);
  EXPECT_NEAR(std::abs(Response(c, 0.25)), 0.49909946, 1e-8);
  // An even length gives the next odd count, and the same taps.
  EXPECT_EQ(DesignFir(20, 0.0, Edge(32)), c);
  EXPECT_EQ(FirTapCount(20), 21);
  EXPECT_EQ(FirTapCount(21), 21);
}

TEST(FirDesignTest, FormatIsTenWideWithEightDecimals) {
  EXPECT_EQ(FormatCoefficient(0.5), "0.50000000");
  EXPECT_EQ(FormatCoefficient(-0.01223825), "-0.01223825");
  EXPECT_EQ(FormatCoefficient(1.5e-9), "0.00000000");
  EXPECT_EQ(FormatCoefficient(-1.5e-9), "-0.00000000");
  EXPECT_EQ(FormatCoefficient(12.25), "12.25000000");
  EXPECT_EQ(CoefficientText({0.5, -0.25}), "0.50000000\n-0.25000000\n");
  EXPECT_EQ(CoefficientText({}), "");
}

struct ResponseCase {
  const char* name;
  int length;
  double lo, hi;  // Hz at 128 Hz
  TFirKind kind;
  double f;        // cycles per sample
  double expected;  // |H(f)|
  double centre;   // NaN: not checked
};

TEST(FirDesignTest, KindsAndResponsesAtChosenFrequencies) {
  const double none = std::nan("");
  const ResponseCase cases[] = {
      {"low-pass at 0", 21, 0, 32, TFirKind::LowPass, 0.0, 1.0, none},
      {"band-stop at 0", 21, 20, 10, TFirKind::BandStop, 0.0, 1.0, none},
      {"band-stop in the stop band", 21, 20, 10, TFirKind::BandStop, 15.0 / 128, 0.2795169, none},
      {"band-stop at Nyquist", 21, 20, 10, TFirKind::BandStop, 0.5, 1.0144815, none},
      {"high-pass 21 at Nyquist", 21, 10, 64, TFirKind::HighPass, 0.5, 1.0, 0.84182828},
      {"high-pass 21 at 0", 21, 10, 64, TFirKind::HighPass, 0.0, 0.0141610, 0.84182828},
      // An odd centre index (23 taps): the division by |S + 1| leaves the
      // Nyquist gain a little below 1.
      {"high-pass 23 at Nyquist", 23, 10, 64, TFirKind::HighPass, 0.5, 0.99721407, 0.84257469},
      {"high-pass 23 at 0", 23, 10, 64, TFirKind::HighPass, 0.0, 0.00275729, 0.84257469},
      {"high-pass 22 (23 taps) at Nyquist", 22, 10, 64, TFirKind::HighPass, 0.5, 0.99721407, 0.84257469},
      {"band-pass mid band", 21, 10, 30, TFirKind::BandPass, 20.0 / 128, 0.9832658, 0.3125},
  };
  for (const ResponseCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(FirKindFor(Edge(tc.lo), Edge(tc.hi)), tc.kind);
    const std::vector<double> c = DesignFir(tc.length, Edge(tc.lo), Edge(tc.hi));
    ASSERT_EQ(static_cast<int>(c.size()), FirTapCount(tc.length));
    EXPECT_NEAR(std::abs(Response(c, tc.f)), tc.expected, 5e-8);
    // Nearly symmetric: the design's 2 pi is 6.283185307, so the window is not
    // exactly mirrored.
    for (std::size_t k = 0; k < c.size(); ++k) EXPECT_NEAR(c[k], c[c.size() - 1 - k], 1e-9) << "tap " << k;
    if (!std::isnan(tc.centre)) {
      EXPECT_NEAR(c[c.size() / 2], tc.centre, 5e-9);
    }
  }
  // Signed responses where the sign matters: the odd-centre high-pass is -1 at
  // Nyquist (its centre tap has an odd index), the band-stop is real there.
  EXPECT_NEAR(Response(DesignFir(23, Edge(10), 1.0), 0.5).real(), -0.99721407, 5e-8);
  EXPECT_NEAR(Response(DesignFir(21, Edge(10), 1.0), 0.5).real(), 1.0, 1e-12);
  EXPECT_NEAR(Response(DesignFir(21, Edge(20), Edge(10)), 0.5).real(), 1.0144815, 5e-8);
}

TEST(FirDesignTest, HighPassIsDividedBySumPlusOneWhateverTheCentreParity) {
  // Gain at Nyquist: exactly 1 for an even centre index; for an odd one the
  // centre's 1 counts with a minus sign there, |S - 1| / |S + 1| (S the
  // alternating sum of the negated windowed taps), which is not 1.
  for (int n = 3; n <= 61; ++n)
    for (double lo : {0.05, 0.3, 0.8}) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " lo " << lo);
      const std::vector<double> c = DesignFir(n, lo, 1.0);
      const int t = static_cast<int>(c.size() / 2);
      const double gain = std::abs(Response(c, 0.5));
      if (t % 2 == 0) {
        EXPECT_NEAR(gain, 1.0, 1e-12);
      } else {
        EXPECT_GT(std::fabs(gain - 1.0), 1e-6);
      }
    }
}

TEST(FirDesignTest, EdgesGivingNoFilter) {
  struct Edges {
    double lo, hi;
  };
  const Edges cases[] = {{0, 1},   {0, 1.5}, {0.3, 0.3}, {0, 0},      {1, 1},    {1.2, 0.5},
                         {0.5, 1.2}, {1.0, 0.5}, {-0.1, 0.5}, {0.2, 0.0}, {std::nan(""), 0.5}};
  for (const Edges& e : cases) {
    EXPECT_EQ(FirKindFor(e.lo, e.hi), TFirKind::None) << e.lo << " " << e.hi;
    EXPECT_TRUE(DesignFir(21, e.lo, e.hi).empty()) << e.lo << " " << e.hi;
  }
}

TEST(FirFilterTest, NoFilterKeepsPreviousTapsAndLength) {
  TFirFilter f;
  ASSERT_EQ(f.ComputeCoefficients(21, 0.0, 0.5).Value(), TFirKind::LowPass);
  const std::vector<double> before = f.Coefficients;
  // A longer request that makes no filter must neither pad nor cut the design.
  for (const auto& [lo, hi] : {std::pair{0.0, 1.0}, {0.3, 0.3}, {0.0, 0.0}, {0.0, 1.5}}) {
    EXPECT_EQ(f.ComputeCoefficients(41, lo, hi).Value(), TFirKind::None);
    EXPECT_EQ(f.Coefficients, before);
    EXPECT_EQ(f.FilterLength, 21);
  }
  // A shorter one that does makes a new, shorter design.
  EXPECT_EQ(f.ComputeCoefficients(9, Edge(10), Edge(30)).Value(), TFirKind::BandPass);
  EXPECT_EQ(f.FilterLength, 9);
  EXPECT_EQ(f.Coefficients.size(), 9u);
}

TEST(FirFilterTest, LengthOutsideTheRangeIsRefusedBeforeAnyChange) {
  TFirFilter f;
  f.ComputeCoefficients(21, 0.0, 0.5);
  const std::vector<double> before = f.Coefficients;
  for (int n : {2, 0, -5, 1000}) {
    const auto refused = f.ComputeCoefficients(n, 0.0, 0.5);
    ASSERT_FALSE(refused) << n << " accepted";
    EXPECT_EQ(refused.Error().Text, "Filter length " + std::to_string(n) + " is outside 3 .. 999");
    EXPECT_EQ(f.Coefficients, before);
  }
  EXPECT_TRUE(f.ComputeCoefficients(3, 0.0, 0.5));
  EXPECT_TRUE(f.ComputeCoefficients(999, 0.0, 0.5));
  EXPECT_EQ(f.FilterLength, 999);
}

TEST(FirFilterTest, EdgeFromText) {
  EXPECT_DOUBLE_EQ(TFirFilter::EdgeFromText("32", 128).Value(), 0.5);
  EXPECT_DOUBLE_EQ(TFirFilter::EdgeFromText("0", 128).Value(), 0.0);
  EXPECT_DOUBLE_EQ(TFirFilter::EdgeFromText(" 64 ", 128).Value(), 1.0);
  EXPECT_DOUBLE_EQ(TFirFilter::EdgeFromText("2.5", 10).Value(), 0.5);
  for (const char* bad : {"", "abc", "12x", "1e999", "nan"}) {
    const auto edge = TFirFilter::EdgeFromText(bad, 128);
    ASSERT_FALSE(edge) << bad;
    EXPECT_EQ(edge.Error().Text, std::string("'") + bad + "' is not a valid number");
  }
  for (int rate : {0, -1}) {
    const auto edge = TFirFilter::EdgeFromText("10", rate);
    ASSERT_FALSE(edge) << rate;
    EXPECT_EQ(edge.Error().Text, "Sampling rate " + std::to_string(rate) + " is not positive");
  }
}

TEST(FirFilterTest, WaveTestIsTheConvolutionFromRest) {
  TFirFilter f;
  f.ComputeCoefficients(21, 0.0, 0.5);
  f.RunTest(TFirFilter::WaveSignal());
  ASSERT_EQ(f.TestInput.size(), 1000u);
  ASSERT_EQ(f.TestOutput.size(), 1000u);
  const double pi = std::numbers::pi;
  EXPECT_NEAR(f.TestInput[3], std::sin(1.5 * pi + 0.8) + std::sin(0.75 * pi + 0.7) + std::sin(0.1875 * pi + 0.5),
              1e-12);
  EXPECT_NEAR(f.TestOutput[500], 1.0318108, 5e-8);
  // Direct convolution with the taps taken last first (the oldest sample meets
  // the first tap), zero before the start.
  for (std::size_t i : {0u, 5u, 20u, 21u, 777u, 999u}) {
    double y = 0.0;
    for (std::size_t k = 0; k < 21 && k <= i; ++k) y += f.Coefficients[20 - k] * f.TestInput[i - k];
    EXPECT_NEAR(f.TestOutput[i], y, 1e-12) << i;
  }
}

TEST(FirFilterTest, PulseTestGivesTheTapsLastFirst) {
  TFirFilter f;
  // An asymmetric set of taps shows which end meets the oldest sample.
  f.Coefficients = {1, 2, 3, 4, 5};
  f.FilterLength = 5;
  f.RunTest(TFirFilter::PulseSignal());
  ASSERT_EQ(f.TestOutput.size(), 200u);
  for (std::size_t i = 0; i < 200; ++i) {
    const double expected = (i >= 100 && i < 105) ? f.Coefficients[4 - (i - 100)] : 0.0;
    EXPECT_EQ(f.TestOutput[i], expected) << i;
  }
  EXPECT_EQ(f.TestInput[100], 1.0);

  f.ComputeCoefficients(20, 0.0, 0.5);  // 21 taps, all used
  f.RunTest(TFirFilter::PulseSignal());
  for (std::size_t i = 0; i < 200; ++i) {
    const double expected = (i >= 100 && i <= 120) ? f.Coefficients[20 - (i - 100)] : 0.0;
    EXPECT_EQ(f.TestOutput[i], expected) << i;
  }
}

TEST(FirFilterTest, SavedTextIsTheListAndAFailedSaveKeepsTheOldFile) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("morvane-fir-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "COEFFS.TXT").string();
  ASSERT_TRUE(SaveCoefficientText(path, {0.5, -0.125, 0.0}));
  auto read = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(path), "0.50000000\n-0.12500000\n0.00000000\n");
  // A target that cannot be replaced (a folder of that name in the way of the
  // rename) fails and leaves the folder's neighbour untouched.
  const std::string blocked = (dir / "SUB").string();
  std::filesystem::create_directories(dir / "SUB" / "x");
  const TStatus refused = SaveCoefficientText(blocked, {1.0});
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.Error().Text.empty());
  EXPECT_FALSE(SaveCoefficientText((dir / "missing" / "A.TXT").string(), {1.0}));
  EXPECT_EQ(read(path), "0.50000000\n-0.12500000\n0.00000000\n");
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  std::filesystem::remove_all(dir);
}

TEST(FirFilterTest, FilterSampleRefusesACountBeyondItsBuffers) {
  TFirFilter f;
  f.ResetDelayLine(5);
  EXPECT_EQ(f.FilterSample(6, 1.0), 0.0);
  EXPECT_EQ(f.FilterSample(0, 1.0), 0.0);
  EXPECT_EQ(f.DelayPosition, 0);
}

}  // namespace
}  // namespace morvane
