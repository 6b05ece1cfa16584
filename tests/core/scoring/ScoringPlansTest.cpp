#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/scoring/ScoreFile.h"
#include "core/scoring/ScoringPlans.h"

namespace morvane {
namespace {

TEST(PageGeometry, ScreenWidthChoosesPageLength) {
  EXPECT_EQ(PageSegmentsForScreen(1399), 120);
  EXPECT_EQ(PageSegmentsForScreen(1400), 180);
  EXPECT_EQ(PageSegmentsForScreen(3840), 180);
  EXPECT_EQ(PageSegmentsForScreen(0), 120);
}

struct PageCase {
  std::int64_t c, P, L, W;
  bool first;
  std::int64_t readStart, readSeconds, bufferSecond;
  bool zeroFill;
  std::int64_t zeroFrom;
};

TEST(PagePlan, ReadsAndClearsAsThePageRequires) {
  const PageCase cases[] = {
      // First page: two pages from second 0 into buffer second S.
      {0, 180, 10, 8640, true, 0, 3600, 1800, false, 0},
      {179, 180, 10, 8640, true, 0, 3600, 1800, false, 0},
      // Second page: three pages from second 0 into buffer second 0.
      {180, 180, 10, 8640, false, 0, 5400, 0, false, 0},
      // Any segment of a page reads from the page before it.
      {365, 180, 10, 8640, false, 1800, 5400, 0, false, 0},
      // First segment of the last page of a whole window: nothing to clear.
      {8460, 180, 10, 8640, false, 82800, 5400, 0, false, 0},
      // The window ends inside the current page: cleared from its end.
      {8460, 180, 10, 8600, false, 82800, 5400, 0, true, 3200},
      {8470, 180, 10, 8600, false, 82800, 5400, 0, true, 3200},
      // The page before the last one: no clearing (W - g = 320).
      {8459, 180, 10, 8600, false, 81000, 5400, 0, false, 0},
      // 120-segment pages with 4-second segments.
      {130, 120, 4, 8640, false, 0, 1440, 0, false, 0},
  };
  for (const PageCase& k : cases) {
    SCOPED_TRACE(testing::Message() << "c=" << k.c << " P=" << k.P << " W=" << k.W);
    const TPagePlan plan = PlanPageLoad(k.c, k.P, k.L, k.W);
    ASSERT_TRUE(plan.Valid);
    EXPECT_EQ(plan.FirstPage, k.first);
    EXPECT_EQ(plan.ReadStartSecond, k.readStart);
    EXPECT_EQ(plan.ReadSeconds, k.readSeconds);
    EXPECT_EQ(plan.BufferSecond, k.bufferSecond);
    EXPECT_EQ(plan.ZeroFill, k.zeroFill);
    if (k.zeroFill) {
      EXPECT_EQ(plan.ZeroFillSecond, k.zeroFrom);
    }
    EXPECT_EQ(plan.BufferSeconds, 3 * k.P * k.L);
    EXPECT_EQ(plan.ProcessFromSecond, k.P * k.L - 2 * k.L);
    EXPECT_EQ(plan.ProcessToSecond, 2 * k.P * k.L + 2 * k.L);
  }
}

TEST(PagePlan, SampleIndexOfTheZeroFillFollowsTheRate) {
  // A 100-Hz channel: W = 8600, page start 8460 -> sample 100 x 10 x 320.
  const TPagePlan plan = PlanPageLoad(8460, 180, 10, 8600);
  EXPECT_EQ(100 * plan.ZeroFillSecond, 320000);
}

TEST(PagePlan, UnusableGeometryGivesNoPlan) {
  EXPECT_FALSE(PlanPageLoad(0, 0, 10, 8640).Valid);
  EXPECT_FALSE(PlanPageLoad(0, 180, 0, 8640).Valid);
  EXPECT_FALSE(PlanPageLoad(-1, 180, 10, 8640).Valid);
  // A window ending before the current page never clears before buffer second 0.
  const TPagePlan past = PlanPageLoad(900, 180, 10, 100);
  EXPECT_TRUE(past.ZeroFill);
  EXPECT_EQ(past.ZeroFillSecond, 0);
}

struct FFTCase {
  std::int64_t rate, seconds, window;
  bool planned;
  int count, step, overlap;
  double binWidth;
};

TEST(FFTWindowPlan, WindowCountStepAndOverlap) {
  const FFTCase cases[] = {
      {128, 10, 256, true, 9, 128, 128, 0.5},
      {128, 10, 512, true, 3, 384, 128, 0.25},
      {100, 10, 256, true, 4, 248, 8, 0.390625},
      {128, 4, 512, true, 1, 256, 256, 0.25},     // N = W: one window
      {1024, 30, 1024, true, 59, 512, 512, 1.0},
      {100, 10, 1024, false, 0, 0, 0, 0},         // window longer than the segment
      {128, 10, 0, false, 0, 0, 0, 0},            // stored size 0: off
      {128, 10, 300, false, 0, 0, 0, 0},          // not a power of two: off
      {0, 10, 256, false, 0, 0, 0, 0},
      {128, 0, 256, false, 0, 0, 0, 0},
  };
  for (const FFTCase& k : cases) {
    SCOPED_TRACE(testing::Message() << k.rate << " Hz " << k.seconds << " s W " << k.window);
    const auto plan = PlanFFTWindows(k.rate, k.seconds, k.window);
    ASSERT_EQ(plan.has_value(), k.planned);
    if (!plan) continue;
    EXPECT_EQ(plan->Count, k.count);
    EXPECT_EQ(plan->Step, k.step);
    EXPECT_EQ(plan->Overlap, k.overlap);
    EXPECT_DOUBLE_EQ(plan->BinWidth, k.binWidth);
    // The windows cover the segment exactly.
    EXPECT_EQ(k.window + (plan->Count - 1) * plan->Step, k.rate * k.seconds) << "when N is not a multiple";
  }
}

TEST(FFTWindowPlan, PrimeRemainderEndsWithOneSampleSteps) {
  // N - W = 997 (prime): the count grows until the step divides it.
  const auto plan = PlanFFTWindows(1253, 1, 256);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->Step, 1);
  EXPECT_EQ(plan->Count, 998);
}

TEST(TimeTexts, ElapsedText) {
  EXPECT_EQ(ElapsedSecondsText(0), "0 Day 0 Hour 0 Min 0 Sec");
  EXPECT_EQ(ElapsedSecondsText(86410), "1 Day 0 Hour 0 Min 10 Sec");
  EXPECT_EQ(ElapsedSecondsText(3 * 86400 + 23 * 3600 + 59 * 60 + 59), "3 Day 23 Hour 59 Min 59 Sec");
}

TEST(TimeTexts, DateTimeTextAlwaysShowsTheTime) {
  EXPECT_EQ(DateTimeText(45000.0), "2023-03-15 00:00:00");
  EXPECT_EQ(DateTimeText(45000.5), "2023-03-15 12:00:00");
  EXPECT_EQ(DateTimeText(45000.5, 3600), "2023-03-15 13:00:00");
  EXPECT_EQ(DateTimeText(45000.5, 12 * 3600), "2023-03-16 00:00:00");
  EXPECT_EQ(DateTimeText(0.0), "1899-12-30 00:00:00");
  EXPECT_EQ(DateTimeText(59.0), "1900-02-27 00:00:00");
  EXPECT_EQ(DateTimeText(60.0), "1900-02-28 00:00:00");
  EXPECT_EQ(DateTimeText(61.0), "1900-03-01 00:00:00");  // 1900 is no leap year
  // Past 24.8 days of milliseconds the offset still counts exactly.
  EXPECT_EQ(DateTimeText(45000.0, 100000LL * 30), "2023-04-18 17:20:00");
}

TEST(TimeTexts, UnusableDateTimesGiveNoText) {
  EXPECT_EQ(DateTimeText(std::numeric_limits<double>::quiet_NaN()), "");
  EXPECT_EQ(DateTimeText(std::numeric_limits<double>::infinity()), "");
  EXPECT_EQ(DateTimeText(1e12), "");
  EXPECT_EQ(DateTimeText(-1e9), "");
}

TEST(SummaryFormat, SevenWideTwoDecimals) {
  EXPECT_EQ(FormatFixed72(30.0), "  30.00");
  EXPECT_EQ(FormatFixed72(0.0), "   0.00");
  EXPECT_EQ(FormatFixed72(100.0), " 100.00");
}

TEST(ScoreFileHeader, FreshHeaderIsZeroButTheSegmentLength) {
  const TScoreFileHeader h;
  for (std::size_t i = 0; i < TScoreFileHeader::kSize; ++i) {
    const int want = i == 472 ? 10 : 0;
    ASSERT_EQ(h.Bytes()[i], want) << "byte " << i;
  }
}

TEST(ScoreFileHeader, SplitAndNameHelpers) {
  TScoreFileHeader h;
  h.SplitTotalSeconds(86400LL * 30 + 3661);
  EXPECT_EQ(h.Days, 30);
  EXPECT_EQ(h.Hours, 1);
  EXPECT_EQ(h.Minutes, 1);
  EXPECT_EQ(h.Seconds, 1);
  h.SetName(std::string(500, 'x'));
  EXPECT_EQ(h.NameText().size(), 383u);
  EXPECT_EQ(h.Bytes()[383], 0);
}

TEST(ScoreSegment, StateKeysKeepTheAutomaticState) {
  TScoreSegment s;
  s.Byte = 0x20;  // automatic NREMS, not scored by hand
  s.SetState(1);
  EXPECT_EQ(s.Byte, 0x21);
  EXPECT_EQ(s.AutoState(), 2);
  s.SetState(9);
  EXPECT_EQ(s.State(), 9);
  EXPECT_EQ(s.ShownState(), 3);
}

TEST(ScoreSum, HoursForRoundsUp) {
  EXPECT_EQ(HoursFor(8640, 10), 24);
  EXPECT_EQ(HoursFor(8641, 10), 25);
  EXPECT_EQ(HoursFor(0, 10), 0);
  EXPECT_EQ(HoursFor(1, 4), 1);
}

}  // namespace
}  // namespace morvane
