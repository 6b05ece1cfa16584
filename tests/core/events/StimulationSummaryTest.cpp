/*
 * Tests the stimulation summary and the window model built on it. Event times, taken in start/end
 * pairs, become a per-second on/off vector, which is folded into stimulated seconds per segment.
 * TStimSum then totals time and stimulation per state into blocks and percents, and lays them out
 * in a summary page. The model tests open a score file and look beside it for an event file and a
 * recording of the same base name. They then check the list, event page and time label, Summary
 * with delays, an old score layout with Correct, and the messages that damaged files give.
 */
#include "core/events/StimulationSummary.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/EventFileWriter.h"
#include "support/RecordingSink.h"
#include "support/RecordingWriter.h"
#include "support/ScoreFileWriter.h"
#include "support/TempDir.h"

using namespace morvane;
using namespace morvane::test;

namespace {

// Every call writes kind-0 events to the same events.EVE in dir and loads them back; a failed load
// is reported but the data, possibly empty, is still returned.
TStimulationData Events(std::initializer_list<std::uint32_t> seconds, const TempDir& dir) {
  EventFileWriter w;
  w.Kind(0);
  for (std::uint32_t s : seconds) w.AddSeconds(s);
  const std::string path = dir.File("events.EVE");
  w.Write(path);
  TStimulationData d;
  EXPECT_TRUE(d.LoadEventFile(path).Loaded());
  return d;
}

TEST(StimulationSeconds, PairsStimulateFromStartToEnd) {
  TempDir dir;
  // Events pair as start then end, with the end second excluded: 100 to 160 stimulates 100-159, so
  // on[159] is 1 and on[160] is 0.
  const auto on = SecondStimulation(Events({100, 160, 400, 460}, dir), 3600);
  ASSERT_EQ(on.size(), 3600u);
  for (int j : {99, 160, 399, 460, 3599}) EXPECT_EQ(on[j], 0) << j;
  for (int j : {100, 159, 400, 459}) EXPECT_EQ(on[j], 1) << j;
  // 3600 seconds fold into 360 segments of 10 s: segment 15 spans 150-159, all stimulated, and
  // segment 16 spans 160-169, none.
  const auto seg = SegmentStimulation(on, 360, 10);
  EXPECT_EQ(seg[15], 10);  // 150-159
  EXPECT_EQ(seg[16], 0);   // 160-169
  EXPECT_EQ(seg[10], 10);

  // With an odd count the last start has no end, so stimulation runs from 400 through the last
  // second of the recording.
  const auto open = SecondStimulation(Events({100, 160, 400}, dir), 3600);
  EXPECT_EQ(open[399], 0);
  EXPECT_EQ(open[400], 1);
  EXPECT_EQ(open[3599], 1);
}

TEST(StimulationSeconds, TimesAreClampedToTheRecording) {
  TempDir dir;
  // 900000 lies past the recording and is clamped, so the pair 3500..900000 stimulates through
  // 3599; the unmatched 4000000000 starts nothing inside it.
  const auto beyond = SecondStimulation(Events({3500, 900000, 4000000000u}, dir), 3600);
  ASSERT_EQ(beyond.size(), 3600u);
  EXPECT_EQ(beyond[3499], 0);
  EXPECT_EQ(beyond[3500], 1);
  EXPECT_EQ(beyond[3599], 1);
  // A time running backwards ends nothing before it.
  const auto back = SecondStimulation(Events({200, 100, 300, 400}, dir), 1000);
  EXPECT_EQ(back[150], 0);
  EXPECT_EQ(back[250], 0);
  EXPECT_EQ(back[300], 1);
  EXPECT_EQ(back[400], 0);
  // Empty event data gives all zeros at the requested length.
  EXPECT_TRUE(SecondStimulation(TStimulationData(), 50) == std::vector<std::uint8_t>(50, 0));
}

TEST(StimSum, BlocksTotalsAndPercent) {
  TStimSum sum;
  // Two hours of 10-s segments: Wake in the first, NREMS/REMS in the second.
  sum.SegmentStates.assign(720, 1);
  sum.SegmentStimSeconds.assign(720, 0);
  // The second hour alternates states 3 and 2, which the page groups as Sleep in Time[4].
  for (int a = 360; a < 720; ++a) sum.SegmentStates[a] = a % 2 ? 3 : 2;
  for (int a = 0; a < 60; ++a) sum.SegmentStimSeconds[a] = 10;  // 600 s of Wake stimulated
  sum.SegmentStates[700] = 5;                                    // counts as not scored
  ASSERT_TRUE(sum.Compute(0, 2, 720, 3600, 10));
  // 360 Wake segments of 10 s give 3600 s; segment 700 with state 5 lands in Time[0] as 10 s.
  EXPECT_FLOAT_EQ(sum.Total.Time[1], 3600);
  EXPECT_FLOAT_EQ(sum.Total.Time[0], 10);
  EXPECT_FLOAT_EQ(sum.Total.Time[4], sum.Total.Time[2] + sum.Total.Time[3]);
  // 60 segments of 10 s each give 600 stimulated seconds, all in Wake.
  EXPECT_EQ(sum.StimulatedSeconds, 600);
  ASSERT_EQ(sum.Blocks.size(), 2u);
  EXPECT_FLOAT_EQ(sum.Blocks[0].Time[1], 3600);
  EXPECT_FLOAT_EQ(sum.Blocks[1].Time[1], 0);
  EXPECT_FLOAT_EQ(sum.Blocks[0].Time[3], 0);
  EXPECT_FLOAT_EQ(sum.Blocks[0].Percent[3], 0);
  const ListTable page = StimulationSummaryPage(sum);
  EXPECT_EQ(page.RowCount(), 7);
  EXPECT_EQ(page.Cell(0, 1), "Wake");
  EXPECT_EQ(page.Cell(0, 10), "Sleep");
  EXPECT_EQ(page.Cell(1, 12), "%");
  EXPECT_EQ(page.Cell(2, 0), "Sum");
  // Worked: 3600 s of Wake is 60.00 min, 600 s stimulated is 10.00 min, and 600 / 3600 is 16.67
  // percent, each right-aligned in a width of 7.
  EXPECT_EQ(page.Cell(2, 1), "  60.00");
  EXPECT_EQ(page.Cell(2, 2), "  10.00");
  EXPECT_EQ(page.Cell(2, 3), "  16.67");
  EXPECT_EQ(page.Cell(4, 0), "1");
  EXPECT_EQ(page.Cell(5, 9), "   0.00");
  EXPECT_TRUE(page.Cell(3, 1).empty());

  // Segments of another length count their own seconds; bad lengths refuse.
  TStimSum five;
  five.SegmentStates.assign(10, 1);
  five.SegmentStimSeconds.assign(10, 5);
  // 10 segments of 5 s give 50 s of Wake, every second stimulated, hence 100 percent.
  ASSERT_TRUE(five.Compute(0, 1, 10, 7200, 5));
  EXPECT_FLOAT_EQ(five.Total.Time[1], 50);
  EXPECT_FLOAT_EQ(five.Total.Percent[1], 100);
  // A segment length of 0 refuses and clears the totals computed before.
  EXPECT_FALSE(five.Compute(0, 1, 10, 7200, 0));
  EXPECT_FLOAT_EQ(five.Total.Time[1], 0);
}

// All helpers write into one dir, so the model finds the event file and recording beside the score
// file by base name.
class StimSumModelTest : public ::testing::Test {
 protected:
  // Writes a 10-s score file with seconds/10 segments, all in one state.
  std::string Slp(std::int64_t seconds, std::uint8_t state = 1) {
    const std::string path = dir.File("RAT1.slp");
    WriteFileBytes(path, ScoreFileBytes(10, ByteVector(static_cast<std::size_t>(seconds / 10), state)));
    return path;
  }
  void Eve(std::initializer_list<std::uint32_t> seconds, const char* name = "RAT1.EVE") {
    EventFileWriter w;
    w.Kind(0);
    for (std::uint32_t s : seconds) w.AddSeconds(s);
    w.Write(dir.File(name));
  }
  TempDir dir;
  TStimSumModel model;
  TStimSumModel::Options options;
  RecordingSink sink;
};

// 3600 s gives 360 segment rows plus a header; row 16 is segment 16 (seconds 150-159), fully
// stimulated, and columns 5-14 flag each second.
TEST_F(StimSumModelTest, ListsScoresWithStimulationAndSums) {
  const std::string slp = Slp(3600);
  Eve({100, 160, 400, 460}, "rat1.eve");  // found whatever its letter case
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(slp, options), sink));
  EXPECT_TRUE(sink.Boxes.empty());
  EXPECT_TRUE(model.EventsLoaded);
  EXPECT_TRUE(model.SumEnabled);
  const ListTable& t = model.List.Table;
  EXPECT_EQ(t.RowCount(), 361);
  EXPECT_EQ(t.Cell(0, 4), "Stim(Sec)");
  EXPECT_EQ(t.Cell(0, 14), "Sec 9");
  EXPECT_EQ(t.Cell(16, 2), "16");
  EXPECT_EQ(t.Cell(16, 3), "1");
  EXPECT_EQ(t.Cell(16, 4), "10");
  for (int j = 0; j < 10; ++j) EXPECT_EQ(t.Cell(16, 5 + j), "1");
  EXPECT_EQ(t.Cell(17, 4), "0");
  EXPECT_EQ(model.EventPage.RowCount(), 6);
  // Row 3 is the third event, 400; column 3 marks it 1 as a start, while 460 in row 4 is 0 as an
  // end.
  EXPECT_EQ(model.EventPage.Cell(3, 2), "400");
  EXPECT_EQ(model.EventPage.Cell(3, 3), "1");
  EXPECT_EQ(model.EventPage.Cell(4, 3), "0");
  EXPECT_EQ(model.TimeLabel, "Data Start Time:");  // no recording beside it

  // Two pairs of 60 s give 120 stimulated seconds, shown as 2.00 min.
  ASSERT_TRUE(ShowOutcome(model.Summary(options), sink));
  EXPECT_EQ(model.BlockCount, 1);
  EXPECT_EQ(model.SumPage.Cell(2, 1), "  60.00");
  EXPECT_EQ(model.SumPage.Cell(2, 2), "   2.00");
}

TEST_F(StimSumModelTest, BlocksAndDelay) {
  // 25 hours give 9000 segments and 13 blocks.
  const std::string slp = Slp(25 * 3600);
  Eve({0, 10});
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(slp, options), sink));
  EXPECT_EQ(model.BlockCount, 13);
  options.DelayHour = 1;
  ASSERT_TRUE(ShowOutcome(model.Summary(options), sink));
  // A one-hour delay skips 3600 / 10 = 360 segments; the remaining 24 h make 12 blocks, each of
  // 7200 s here.
  EXPECT_EQ(model.BlockCount, 12);
  EXPECT_EQ(model.AnalysisStartSegment, 360);
  const ListTable& t = model.List.Table;
  EXPECT_EQ(t.RowCount(), 9000 - 360 + 1);
  EXPECT_EQ(t.Cell(1, 0), "1");
  EXPECT_EQ(t.Cell(1, 1), "1");
  EXPECT_EQ(t.Cell(1, 2), "1");
  EXPECT_EQ(model.StimSummary.Blocks.size(), 12u);
  EXPECT_FLOAT_EQ(model.StimSummary.Blocks[11].Time[1], 7200);

  options.DelayHour = 0;
  options.DelayDay = 2;  // beyond the file: a message, no negative sizes
  EXPECT_FALSE(ShowOutcome(model.Summary(options), sink));
  // The failed summary resets BlockCount and leaves only the header row in the list.
  EXPECT_EQ(model.BlockCount, 0);
  ASSERT_EQ(sink.Boxes.size(), 1u);
  EXPECT_NE(sink.Boxes[0].Text.find("beyond the end"), std::string::npos);
  EXPECT_EQ(sink.Boxes[0].Caption, "Error message");
  EXPECT_EQ(model.List.Table.RowCount(), 1);
}

TEST_F(StimSumModelTest, RecordingBesideTheScoreFileSetsTimeAndEnd) {
  RecordingWriter w;
  // 180 records of 10 s give 1800 s; a start time of 0.5 day gives 12:00:00.
  w.RecordDuration(10).StartDate(39877).StartTime(0.5).AddAd({.sampleRate = 1}).Records(180);  // 30 min
  w.Write(dir.File("RAT1.odf"));
  const std::string slp = Slp(3600);
  Eve({0, 3600});
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(slp, options), sink));
  EXPECT_TRUE(sink.Boxes.empty());
  EXPECT_EQ(model.TimeLabel, "Data Start Time: 12:00:00");  // the time of day
  // The recording spans 1800 / 10 = 180 segments, so rows after 180 show no state.
  EXPECT_EQ(model.RecordingSegments, 180);
  EXPECT_EQ(model.List.Table.Cell(180, 3), "1");
  EXPECT_EQ(model.List.Table.Cell(181, 3), "");  // past the recording: no state
  ASSERT_TRUE(ShowOutcome(model.Summary(options), sink));
  EXPECT_FLOAT_EQ(model.StimSummary.Total.Time[1], 1800);  // ends with the shorter recording

  // The next score file has no event file and no recording: Sum is disabled,
  // the stimulation emptied and the time label blanked.
  const std::string other = dir.File("RAT2.slp");
  WriteFileBytes(other, ScoreFileBytes(10, ByteVector(360, 2)));
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(other, options), sink));
  EXPECT_FALSE(model.EventsLoaded);
  EXPECT_FALSE(model.SumEnabled);
  EXPECT_TRUE(model.SecondStim.empty());
  EXPECT_TRUE(model.StimSummary.SegmentStimSeconds.empty());
  EXPECT_EQ(model.EventPage.RowCount(), 0);
  EXPECT_EQ(model.TimeLabel, "Data Start Time:");
  EXPECT_EQ(model.List.Table.Cell(1, 4), "");
  EXPECT_FALSE(ShowOutcome(model.Summary(options), sink));
}

// The time label shows the recording's start time of day, whatever its date.
TEST_F(StimSumModelTest, TimeLabelShowsTheStartTimeOfDay) {
  struct Case {
    double date, time;
    const char* label;
  };
  const Case cases[] = {
      {39877, 0.25, "Data Start Time: 06:00:00"},
      {40000, 0.0, "Data Start Time: 00:00:00"},
      {39877, 0.75 + 1.0 / 86400 * 61, "Data Start Time: 18:01:01"},
      {0, 39877.5, "Data Start Time: 12:00:00"},  // a start time that holds its date
  };
  // Each case rewrites RAT1.ODF and reopens the score file, so the label is recomputed every time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingWriter w;
    w.RecordDuration(10).StartDate(c.date).StartTime(c.time).AddAd({.sampleRate = 1}).Records(36);
    w.Write(dir.File("RAT1.ODF"));
    ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(Slp(360), options), sink));
    EXPECT_EQ(model.TimeLabel, c.label);
  }
}

// An old score file keeps its layout (state and temperature of each day from
// column 3 on) under this window's "Day", "Hour" and "Segment"; "Correct"
// keeps them; the label loses the time of the recording listed before.
TEST_F(StimSumModelTest, OldScoreFileUnderDayHourSegment) {
  RecordingWriter w;
  w.RecordDuration(10).StartDate(39877).StartTime(0.5).AddAd({.sampleRate = 1}).Records(36);
  w.Write(dir.File("RAT1.ODF"));
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(Slp(360), options), sink));
  ASSERT_EQ(model.TimeLabel, "Data Start Time: 12:00:00");

  // Three 6-byte records: score word (state in the first byte's high half),
  // then the temperature as a float.
  std::vector<std::uint8_t> bytes;
  const float temps[] = {36.5f, 38.0f, 35.25f};
  for (float t : temps) {
    // 0x20 puts 2 in the high half of the first byte, so the list shows state "2".
    bytes.push_back(0x20);  // NREMS
    bytes.push_back(0);
    std::uint8_t b[4];
    std::memcpy(b, &t, 4);
    bytes.insert(bytes.end(), b, b + 4);
  }
  const std::string scr = dir.File("RAT9.SCR");
  WriteFileBytes(scr, bytes);
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(scr, options), sink));
  EXPECT_TRUE(sink.Boxes.empty());
  EXPECT_EQ(model.TimeLabel, "Data Start Time:");
  const ListTable& t = model.List.Table;
  const std::vector<std::string> heads = {"Day", "Hour", "Segment", "State (d1)", "Temp (d1)", ""};
  for (std::size_t c = 0; c < heads.size(); ++c) EXPECT_EQ(t.Cell(0, static_cast<std::int64_t>(c)), heads[c]) << c;
  // Row 2 is the second record; its temperature shows with one decimal in a width of 7.
  EXPECT_EQ(t.Cell(2, 0), "2");
  EXPECT_EQ(t.Cell(2, 3), "2");
  EXPECT_EQ(t.Cell(2, 4), "   38.0");

  // Column 5 keeps only temperatures inside the range: 38.0 drops out, and 35.25 shows as 35.2.
  ASSERT_TRUE(ShowOutcome(model.Correct(options), sink));
  for (std::size_t c = 0; c < heads.size(); ++c) EXPECT_EQ(t.Cell(0, static_cast<std::int64_t>(c)), heads[c]) << c;
  EXPECT_EQ(t.Cell(1, 5), "   36.5");  // within 34.0 .. 37.0
  EXPECT_EQ(t.Cell(2, 5), "");
  EXPECT_EQ(t.Cell(3, 5), "   35.2");
}

// The event file carries format 9, and the recording's record length field at 1224 + 472 is
// zeroed; both give a message, yet the score file still opens.
TEST_F(StimSumModelTest, DamagedEventFileAndRecordingGiveMessages) {
  const std::string slp = Slp(3600);
  EventFileWriter bad;
  bad.Kind(9);
  bad.Write(dir.File("RAT1.EVE"));
  RecordingWriter w;
  w.RecordDuration(10).AddAd({.sampleRate = 1}).Records(3).SetInt32(1224 + 472, 0);  // record length 0
  w.Write(dir.File("RAT1.ODF"));
  ASSERT_TRUE(ShowOutcome(model.OpenScoreFile(slp, options), sink));
  ASSERT_EQ(sink.Boxes.size(), 2u);
  EXPECT_NE(sink.Boxes[0].Text.find("RecordDuration"), std::string::npos) << sink.Boxes[0].Text;
  // The message names the field's byte offset and the value read there.
  EXPECT_NE(sink.Boxes[1].Text.find("RecordFormat at offset 488 is 9"), std::string::npos);
  EXPECT_FALSE(model.EventsLoaded);
  EXPECT_FALSE(model.RecordingRead);
}

}  // namespace
