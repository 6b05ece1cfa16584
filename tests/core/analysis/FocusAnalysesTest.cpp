#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/analysis/FocusAnalyses.h"
#include "core/analysis/Fractalunit.h"

namespace morvane {
namespace {

std::string Fmt72(double v) {
  char b[48];
  std::snprintf(b, sizeof b, "%7.2f", v);
  return b;
}

TEST(FractalDimension, SevcikAndHiguchiWorkedValues) {
  const float tri[] = {0, 1, 0};
  EXPECT_NEAR(SevcikFractalDimension(tri, 3), 1.5380007733612626, 1e-12);
  std::vector<float> ramp(10000);
  for (int j = 0; j < 10000; ++j) ramp[static_cast<std::size_t>(j)] = static_cast<float>(j);
  EXPECT_NEAR(SevcikFractalDimension(ramp.data(), 10000), 1.0349904099598954, 1e-12);

  std::vector<std::int16_t> r16(1000);
  for (int j = 0; j < 1000; ++j) r16[static_cast<std::size_t>(j)] = static_cast<std::int16_t>(j);
  THiguchi h;
  HiguchiFractalDimension(h, r16.data(), 1000, 16);
  ASSERT_EQ(h.Lengths.size(), 15u);
  for (int k = 2; k <= 16; ++k) EXPECT_NEAR(h.Lengths[static_cast<std::size_t>(k - 2)], 999.0 / k, 1e-9) << k;
  EXPECT_NEAR(h.Dimension, 1.0, 1e-9);

  std::vector<std::int16_t> y(1280);
  std::vector<float> yf(1280), scaled(1280);
  for (int j = 0; j < 1280; ++j) {
    y[static_cast<std::size_t>(j)] = static_cast<std::int16_t>((7919 * j) % 2003 - 1001);
    yf[static_cast<std::size_t>(j)] = y[static_cast<std::size_t>(j)];
    scaled[static_cast<std::size_t>(j)] = -3.0f * yf[static_cast<std::size_t>(j)] + 7.0f;
  }
  HiguchiFractalDimension(h, y.data(), 1280, 16);
  EXPECT_NEAR(h.Dimension, 1.5735601830438481, 1e-12);
  EXPECT_NEAR(SevcikFractalDimension(yf.data(), 1280), 1.6034326705271527, 1e-12);
  EXPECT_NEAR(SevcikFractalDimension(scaled.data(), 1280), 1.6034326705271527, 1e-9);
}

TEST(FractalDimension, UndefinedCasesAreNaN) {
  const float flat[] = {2, 2, 2, 2};
  EXPECT_TRUE(std::isnan(SevcikFractalDimension(flat, 4)));
  EXPECT_TRUE(std::isnan(SevcikFractalDimension(flat, 1)));
  const std::int16_t c[] = {5, 5, 5, 5, 5, 5, 5, 5};
  THiguchi h;
  HiguchiFractalDimension(h, c, 8, 4);
  EXPECT_TRUE(std::isnan(h.Dimension));
  HiguchiFractalDimension(h, c, 3, 16);  // too short for k = 3 and on
  EXPECT_TRUE(std::isnan(h.Dimension));
}

TEST(FocusStatistics, WorkedSegment) {
  const std::vector<std::int16_t> x = {3, -1, 4, 1, -5, 9, 2, -6, 5, 3, 5, -8, 9, 7, -9, 3, 2, 3, 8, -4,
                                       6, 2, 6, -4, 3, 3, 8, 3, 2, 7, 9, 5, 0, 2, 8, 8, 4, 1, 9, 7};
  std::vector<float> work(x.begin(), x.end());
  work.resize(80, 0.0f);  // the next segment
  TFocusChannelInput in{"EEG", 4, 10, 5000, work, x};
  const TFocusStatistics st = FocusStatistics(in);
  const std::vector<std::string> expected = {"EEG", "4", "10", "40", "9", "-9", "18", "5", "14", "-9",
                                             "1282.05", "3589.74", "-2307.69", "", "", "",
                                             "   3.00", "   3.50", "   3.12", "5000", " 1.5692", " 1.9987"};
  EXPECT_EQ(st.Column, expected);

  // A float channel: no HFD; a flat segment: no FD; an empty one: zeros only.
  const std::vector<float> flatSamples(40, 37.0f);
  TFocusChannelInput flat{"TMP", 4, 10, 1, flatSamples, {}};
  const auto flatColumn = FocusStatistics(flat).Column;
  EXPECT_EQ(flatColumn[20], "");
  EXPECT_EQ(flatColumn[21], "");
  TFocusChannelInput empty{"EEG", 0, 10, 1, {}, {}};
  EXPECT_EQ(FocusStatistics(empty).Column[16], "   0.00");
}

TEST(FocusAnalyses, EMGMicroSegments) {
  std::vector<std::int16_t> x(40, 0);
  x[12] = 100, x[13] = -100, x[14] = 100, x[15] = -100;
  const TFocusEMG e = AnalyseFocusEMG(x, 10);
  ASSERT_EQ(e.Cells.size(), 16u);
  EXPECT_EQ(e.Cells[4], (std::vector<std::string>{"4", "  99.50", "   0.58", " 100.00", "  99.00", "", ""}));
  EXPECT_EQ(e.Cells[11][0], "Mean");
  EXPECT_EQ(e.Cells[11][1], "   9.95");
  EXPECT_EQ(e.Cells[11][2], "");
  EXPECT_EQ(e.Cells[11][3], "  10.00");
  EXPECT_EQ(e.Cells[11][4], "   9.90");
  EXPECT_NEAR(e.Threshold, 72.879, 1e-3);
  EXPECT_EQ(e.Cells[15][1], " 1");
  // Fewer samples than micro-segments: headings only, no division by zero.
  EXPECT_EQ(AnalyseFocusEMG(std::vector<std::int16_t>(3, 1), 20).Cells[1][1], "");
}

TEST(FocusAnalyses, ECGBeats) {
  std::vector<float> seg(20000, 0.0f);
  for (int k = 0; k < 50; ++k) seg[static_cast<std::size_t>(150 + 200 * k)] = 1000.0f;
  std::vector<std::int16_t> s16(seg.begin(), seg.begin() + 10000);
  TFocusChannelInput in{"ECG", 1000, 10, 1, seg, s16};
  const TFocusStatistics st = FocusStatistics(in);
  const TFocusECG e = AnalyseFocusECG(st.Deviations, 10000, 1000.0, 5000.0);
  EXPECT_EQ(e.Cycles, 49);
  ASSERT_EQ(e.Rows.size(), 6u + 49u);  // the grid grows with the beats
  const std::vector<std::string> row7 = {"1", " 350.00", " 200.00", "   5.00", " 290.00", "  60.00", " 362.00",
                                         "  13.00", "  22.00", "", ""};
  EXPECT_EQ(e.Rows[6], row7);
  EXPECT_EQ(e.Rows[5][1], " 150.00");
  EXPECT_EQ(e.RateText, "   5.00/Sec,  300.00/Min");

  // One beat only (a 200-ms segment leaves no window for a second): no RR or
  // rate mean and a rate of 0; the first beat's P wave still gives the PR mean.
  std::vector<float> one(400, 0.0f);
  one[150] = 1000.0f;
  TFocusChannelInput in1{"ECG", 1000, 1, 1, one, {}};
  const TFocusECG e1 = AnalyseFocusECG(FocusStatistics(in1).Deviations, 200, 1000.0, 5000.0);
  EXPECT_EQ(e1.Cycles, 0);
  EXPECT_EQ(e1.Rows[0][2], "");
  EXPECT_EQ(e1.Rows[0][5], "  60.00");
  EXPECT_EQ(e1.RateText, "   0.00/Sec,    0.00/Min");
  // Tiny inputs read nothing out of bounds.
  EXPECT_EQ(AnalyseFocusECG(std::vector<float>(3, 1.0f), 3, 1000.0, 0).Cycles, 0);
  EXPECT_EQ(AnalyseFocusECG({}, 10, 1000.0, 0).Cycles, 0);
}

// A single beat: every mean that got a value is shown (the first beat's PR
// and its QT of R + 10 ms), the RR and rate means stay blank and the heart
// rate is 0.
TEST(FocusAnalyses, ECGMeansOfASingleBeat) {
  struct Case {
    const char* name;
    std::int64_t s;  // samples of the segment (1000 per second)
    std::int64_t r;  // the one peak
    const char* pr;  // means row, column 5
    const char* qt;  // column 7
  };
  const Case cases[] = {
      {"P and T wave", 240, 150, "  60.00", "  22.00"},
      {"P wave only (no room for T)", 200, 150, "  60.00", ""},
      {"T wave only (no room for P)", 140, 50, "", "  22.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> w(static_cast<std::size_t>(2 * c.s), 0.0f);
    w[static_cast<std::size_t>(c.r)] = 1000.0f;
    const TFocusECG e = AnalyseFocusECG(w, c.s, 1000.0, 5000.0);
    EXPECT_EQ(e.Cycles, 0);
    EXPECT_EQ(e.Rows[5][1], Fmt72(static_cast<double>(c.r)));
    EXPECT_EQ(e.Rows[0][2], "");
    EXPECT_EQ(e.Rows[0][3], "");
    EXPECT_EQ(e.Rows[0][5], c.pr);
    EXPECT_EQ(e.Rows[0][7], c.qt);
    EXPECT_EQ(e.RateText, "   0.00/Sec,    0.00/Min");
  }
}

}  // namespace
}  // namespace morvane
