// The hourly summary's cells and the time texts of the current segment.
#include "ScoringTestUtil.h"

namespace morvane::test {
namespace {

using OpenResult = TOpenRecording::OpenResult;

class SummaryTest : public ScoringFixture {
 protected:
  void OpenWindow(std::int64_t endSeconds) {
    const std::string path = WriteRecording(OneHertzWriter(600));
    ASSERT_EQ(Open(path, 0, endSeconds), OpenResult::Opened);
    ASSERT_TRUE(Rec.StartScoring());
  }
  void Fill(std::int32_t from, std::int32_t to, std::uint8_t byte) {
    for (std::int32_t s = from; s < to; ++s) Rec.MutableScore().Segments[static_cast<std::size_t>(s)].Byte = byte;
  }
  using Row = std::vector<std::string>;
};

TEST_F(SummaryTest, MinutesAndPercentPerHour) {
  OpenWindow(7200 + 900);  // two whole hours and a quarter
  Fill(0, 180, 1);
  Fill(180, 360, 0x22);    // NREMS keyed over automatic NREMS
  Fill(360, 450, 7);       // 7 counts as Wake
  Fill(450, 460, 4);       // Undefined: counted, not shown
  Fill(460, 470, 5);       // no such state
  Fill(720, 810, 0x31);    // Wake by its low nibble

  const TSummaryTable& t = Rec.ShowSummary(false);
  ASSERT_EQ(t.RowCount(), 4);
  EXPECT_EQ(t.Cells[0], (Row{"Hour", "Wake", "NREMS", "REMS", "Seconds"}));
  EXPECT_EQ(t.Cells[1], (Row{"1", "  30.00", "  30.00", "   0.00", "3600"}));
  EXPECT_EQ(t.Cells[2], (Row{"2", "  15.00", "   0.00", "   0.00", "900"}));
  EXPECT_EQ(t.Cells[3], (Row{"3", "  15.00", "   0.00", "   0.00", "900"}));
  EXPECT_EQ(Rec.ScoreSum().Blocks[1].StateCounts[4], 10.0f);
  EXPECT_EQ(Rec.ScoreSum().Blocks[1].StateCounts[0], 360 - 90 - 10 - 10);
  EXPECT_EQ(Rec.ScoreSum().Blocks[0].Seconds, 3600);

  const TSummaryTable& p = Rec.ShowSummary(true);
  EXPECT_EQ(p.Cells[1], (Row{"1", "  50.00", "  50.00", "   0.00", "3600"}));
  EXPECT_EQ(p.Cells[3][1], "  25.00");
  EXPECT_TRUE(Rec.SummaryPercent());
}

TEST_F(SummaryTest, SegmentsThatDoNotDivideTheHour) {
  OpenWindow(7200);
  ASSERT_TRUE(Rec.SetSegmentLength(7));
  ASSERT_TRUE(Rec.StartManualScoring(0, 7200));  // W = 1028 segments of 7 s
  Fill(0, 1028, 3);
  const TSummaryTable& t = Rec.ShowSummary(false);
  ASSERT_EQ(t.RowCount(), 3);
  // Segment r lies in hour r x 7 / 3600: 515 segments in the first hour.
  EXPECT_EQ(t.Cells[1][3], FormatFixed72(515 * 7 / 60.0));
  EXPECT_EQ(t.Cells[1][4], "3605");
  EXPECT_EQ(t.Cells[2][4], IntToText((1028 - 515) * 7));
}

TEST_F(SummaryTest, RowsFollowTheHourCountBothWays) {
  OpenWindow(600 * 3600);  // 600 hours: 216000 segments
  EXPECT_EQ(Rec.WindowSegments(), 216000);
  Fill(215999, 216000, 2);
  const TSummaryTable& t = Rec.ShowSummary();
  ASSERT_EQ(t.RowCount(), 601);
  EXPECT_EQ(t.Cells[600][0], "600");
  EXPECT_EQ(t.Cells[600][4], "10");
  ASSERT_TRUE(Rec.StartManualScoring(0, 3600));
  EXPECT_EQ(Rec.ShowSummary().RowCount(), 2);
}

TEST_F(SummaryTest, AutomaticScoringCountsTheWholeWindow) {
  OpenWindow(3600);
  Rec.SetAutoScoring(Rec.AutoScoreKind());
  Rec.ShowSummary();
  EXPECT_EQ(Rec.ScoredSegments(), 360);
}

class TimeTextTest : public ScoringFixture {
 protected:
  void OpenAt(double startDate, double startTime) {
    RecordingWriter w = OneHertzWriter(600);
    w.StartDate(startDate).StartTime(startTime);
    ASSERT_EQ(Open(WriteRecording(w)), OpenResult::Opened);
  }
};

TEST_F(TimeTextTest, ElapsedAndRealTime) {
  OpenAt(45000.0, 0.5);
  EXPECT_EQ(Rec.TimeLabelText(false), "0 Day 0 Hour 0 Min 0 Sec");
  EXPECT_EQ(Rec.TimeText(), "0 Day 0 Hour 0 Min 0 Sec");
  EXPECT_EQ(Rec.TimeLabelText(true), "2023-03-15 12:00:00");
  Rec.GoToSegment(8641);
  EXPECT_EQ(Rec.ElapsedTimeText(), "1 Day 0 Hour 0 Min 10 Sec");
  Rec.GoToSegment(360);
  EXPECT_EQ(Rec.RealTimeText(), "2023-03-15 13:00:00");
  ASSERT_TRUE(Rec.SetSegmentLength(4));
  EXPECT_EQ(Rec.RealTimeText(), "2023-03-15 12:24:00");
  EXPECT_EQ(Rec.TimeText(), "2023-03-15 12:00:00");  // only TimeLabelText stores it
}

TEST_F(TimeTextTest, RealTimeBeyondTwentyFiveDays) {
  OpenAt(45000.0, 0.0);
  ASSERT_TRUE(Rec.SetSegmentLength(30));
  Rec.GoToSegment(100000);  // 34 days and 17 h 20 min
  EXPECT_EQ(Rec.RealTimeText(), "2023-04-18 17:20:00");
  EXPECT_EQ(Rec.ElapsedTimeText(), "34 Day 17 Hour 20 Min 0 Sec");
}

}  // namespace
}  // namespace morvane::test
