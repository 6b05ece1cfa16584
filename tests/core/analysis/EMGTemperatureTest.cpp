/*
 * Checks the EMG micro-segment analysis and the hourly temperature means on small recordings
 * written to disk by RecordingWriter and opened through ScoringFixture. EMGFixture writes an EEG
 * channel followed by a 16-bit EMG channel, opens it, sets each segment's state and runs
 * ComputeEMG, expecting a completed pass. The cases trace worked numbers through the summary
 * table, show that the pass reads its own prepared input rather than the window's pages, and show
 * that a stopped pass leaves results untouched. TemperatureFixture writes one temperature channel
 * and checks HourlyTemperature's column, counts, skipped channels and stop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/analysis/EMGAnalysis.h"
#include "core/analysis/HourlyTemperature.h"
#include "core/scoring/ScoringTestUtil.h"

namespace morvane::test {
namespace {

class EMGFixture : public ScoringFixture {
 protected:
  // One 16-bit EMG channel (plus an EEG before it) at `rate` Hz, 10-s segments.
  std::string WriteEMG(std::int32_t rate, std::int64_t seconds, AdSampleFn emg) {
    RecordingWriter w;
    AdChannel eeg;
    eeg.sampleRate = rate;
    AdChannel ch;
    ch.sampleRate = rate;
    ch.channelType = 1;
    ch.label = ch.typeName = "EMG";
    // Records(seconds / 10) writes whole 10-s records, so the length is rounded down to a multiple
    // of 10 s.
    w.RecordDuration(10).AddAd(eeg).AddAd(ch).Records(seconds / 10);
    // Only channel 1, the EMG one, gets values from `emg`; the EEG channel reads zero throughout.
    w.AdSamples([emg](int c, std::int64_t k) { return c == 1 ? emg(c, k) : 0.0; });
    return WriteRecording(w);
  }

  void OpenAndScore(const std::string& path, const std::vector<std::uint8_t>& score) {
    // Exactly the span of the scored segments is opened, 10 s each, and every segment's state is
    // then set from `score`.
    ASSERT_EQ(Open(path, 0, static_cast<std::int64_t>(score.size()) * 10), TOpenRecording::OpenResult::Opened);
    ASSERT_TRUE(Rec.StartScoring());
    for (std::size_t i = 0; i < score.size(); ++i) Rec.MutableScore().Segments[i].SetState(score[i]);
    ASSERT_EQ(Rec.ScoreHeader().SegmentCount, static_cast<std::int32_t>(score.size()));
  }

  TEMGAnalysis Run(int m) {
    TEMGAnalysis a;
    TProgress progress;
    // Any error text is printed, and the analysis is returned even when the pass failed, so later
    // checks still run.
    const TResult<TPassEnd> end = ComputeEMG(Rec, m, a, progress);
    EXPECT_TRUE(end.Ok()) << end.Error().Text;
    if (end.Ok()) EXPECT_EQ(end.Value(), TPassEnd::Completed);
    return a;
  }
};

TEST_F(EMGFixture, MicroSegmentStatisticsPerStateMatchTheWorkedTable) {
  // Micro-segment j (64 samples) alternates +v, -v; v = 10 except v5 = 100, v45 = 50.
  const std::string path = WriteEMG(128, 60, [](int, std::int64_t k) {
    const std::int64_t j = k / 64;
    const double v = j == 5 ? 100 : j == 45 ? 50 : 10;
    return k % 2 ? -v : v;
  });
  // Wake takes segments 0, 1 and 4 (states 1, 1, 7), NREMS takes 2 and 5 (2, 8) and REMS takes 3.
  // Micro-segment 5 thus lies in Wake and 45 in NREMS, giving Wake mean (59 x 10 + 100) / 60 =
  // 11.50 and NREMS mean (39 x 10 + 50) / 40 = 11.00.
  OpenAndScore(path, {1, 1, 2, 3, 7, 8});
  const TEMGAnalysis a = Run(20);
  EXPECT_EQ(a.SamplesPerMicroSegment, 64);
  const TSummaryTable t = a.SummaryTable();
  ASSERT_EQ(t.RowCount(), 11);
  EXPECT_EQ(t.Cells[0], (std::vector<std::string>{"Parameter", "Wake", "NREMS", "REMS", "Total"}));
  // Columns: Time%, Minutes, MS, Act, Act%, Mean, SD, Thr, Max, Min.
  const std::vector<std::vector<std::string>> expected = {
      {"  50.00", "   0.50", "     60", "      1", "   1.67", "  11.50", "  11.62", "  34.74", " 100.00", "  10.00"},
      {"  33.33", "   0.33", "     40", "      1", "   2.50", "  11.00", "   6.32", "  23.65", "  50.00", "  10.00"},
      {"  16.67", "   0.17", "     20", "      0", "   0.00", "  10.00", "   0.00", "  10.00", "  10.00", "  10.00"}};
  // Thr is Mean + 2 x SD, for example 11.50 + 2 x 11.62 = 34.74, and Act counts micro-segment
  // means above it: 1/60 = 1.67 % for Wake and 1/40 = 2.50 % for NREMS. SD is the sample SD: Wake
  // gives sqrt((59 x 1.5² + 88.5²) / 59) = 11.62.
  for (int s = 0; s < 3; ++s)
    for (int r = 0; r < 10; ++r)
      EXPECT_EQ(t.Cell(r + 1, s + 1), expected[static_cast<std::size_t>(s)][static_cast<std::size_t>(r)])
          << "state " << s << " row " << t.Cell(r + 1, 0);
  // The Total column leaves its Time% cell empty.
  EXPECT_EQ(t.Cell(1, 4), "");

  // Entry 0 follows the segment asked for; a segment never analysed leaves it.
  TEMGAnalysis b = a;
  // Segment 0 holds micro-segment 5, so entry 0 shows a mean of 100 at index 5.
  ASSERT_TRUE(b.ShowSegment(0));
  EXPECT_DOUBLE_EQ(b.Entries[0].Means[5], 100.0);
  EXPECT_DOUBLE_EQ(b.Entries[0].MaxOfMeans, 100.0);
  EXPECT_FALSE(b.ShowSegment(6));
  EXPECT_DOUBLE_EQ(b.Entries[0].Means[5], 100.0);
}

// The pass reads through a reader of its own over what it took at the start:
// the window's page buffers stay as they were, and the recording may even be
// closed before the pass runs.
TEST_F(EMGFixture, ThePassReadsItsOwnReaderNotThePagesTheWindowShows) {
  const std::string path = WriteEMG(128, 600, [](int, std::int64_t k) { return (k % 7) * ((k / 1280) % 5 + 1); });
  OpenAndScore(path, std::vector<std::uint8_t>(60, 2));
  // The 60 segments are state 2, except every third one, which is state 1.
  for (int s = 0; s < 60; s += 3) Rec.MutableScore().Segments[static_cast<std::size_t>(s)].SetState(1);
  std::vector<std::vector<std::int16_t>> pages;
  // Each AD channel's page buffer is kept before the pass and compared with the buffer afterwards.
  for (const TADChannelConfig& ch : Rec.FileConfig().ADChannels) pages.push_back(ch.Samples);
  const TEMGAnalysis open = Run(20);
  for (std::size_t c = 0; c < pages.size(); ++c) EXPECT_EQ(Rec.FileConfig().ADChannels[c].Samples, pages[c]) << c;

  // PrepareEMG takes what the pass needs, so ComputeEMG can run on it after Close and must give
  // the same cells.
  TResult<TEMGInput> input = PrepareEMG(Rec, 20);
  ASSERT_TRUE(input.Ok());
  ASSERT_TRUE(Rec.Close());
  TEMGAnalysis closed;
  TProgress progress;
  const TResult<TPassEnd> end = ComputeEMG(input.Value(), closed, progress);
  ASSERT_TRUE(end.Ok()) << end.Error().Text;
  EXPECT_EQ(closed.SummaryTable().Cells, open.SummaryTable().Cells);

  // A file that lost its EMG channel since is told, not read.
  TEMGInput changed = input.Value();
  // Changing the EMG rate in the captured model is enough for the pass to refuse, with the path in
  // its text.
  changed.Model[1].SampleRate = 64;
  const TResult<TPassEnd> refused = ComputeEMG(changed, closed, progress);
  ASSERT_FALSE(refused.Ok());
  EXPECT_NE(refused.Error().Text.find(path + ": its channels changed"), std::string::npos) << refused.Error().Text;
}

TEST_F(EMGFixture, UnscoredSegmentsAreSkippedNotEndingTheWalk) {
  // The scored segments read 10 and 20 and the unscored middle one reads 1000; m = 2 gives two
  // micro-segments per segment.
  const std::string path = WriteEMG(128, 30, [](int, std::int64_t k) {
    const std::int64_t s = k / 1280;
    return s == 0 ? 10.0 : s == 1 ? 1000.0 : 20.0;
  });
  OpenAndScore(path, {1, 0, 2});
  const TEMGAnalysis a = Run(2);
  // Entries 2 and 3 carry 10 and 20, the 1000 of the unscored segment appears in neither, and the
  // NREMS mean is 20.00.
  EXPECT_EQ(a.Entries[2].Length, 2);
  EXPECT_EQ(a.Entries[3].Length, 2);
  EXPECT_DOUBLE_EQ(a.Entries[2].MeanOfMeans, 10.0);
  EXPECT_DOUBLE_EQ(a.Entries[3].MeanOfMeans, 20.0);
  EXPECT_EQ(a.SummaryTable().Cell(6, 2), "  20.00");  // NREMS column
}

TEST_F(EMGFixture, MicroSegmentsStartFromTheSegmentWithoutDrift) {
  // 250 Hz, m 40: len 62, 2500 mod 40 = 20 samples of each segment unused.
  const std::string path = WriteEMG(250, 20, [](int, std::int64_t k) { return k < 2500 ? 0.0 : 100.0; });
  OpenAndScore(path, {1, 2});
  const TEMGAnalysis a = Run(40);
  ASSERT_EQ(a.Entries[3].Length, 40);
  for (double mean : a.Entries[3].Means) EXPECT_DOUBLE_EQ(mean, 100.0);
}

TEST(EMGStatistics, RectifiedInThirtyTwoBits) {
  // The rectified values 3, 1, 2, 4 have mean 2.5 and sample SD sqrt(5/3) = 1.291.
  const std::int16_t a[] = {-3, 1, -2, 4};
  const TRectifiedStats s = RectifiedStats(a, 4);
  EXPECT_DOUBLE_EQ(s.Mean, 2.5);
  EXPECT_NEAR(s.StdDev, 1.290994, 1e-6);
  EXPECT_EQ(s.Max, 4);
  EXPECT_EQ(s.Min, 1);
  // |-32768| = 32768 does not fit in int16, so Max must be held in a wider type.
  const std::int16_t b[] = {-32768, 32767};
  EXPECT_EQ(RectifiedStats(b, 2).Max, 32768);
}

TEST(EMGStatistics, StatesMinutesAndEmptyStates) {
  const std::uint8_t score[] = {1, 7, 2, 0, 4, 0x21};
  // Three counted segments of 20 s make 1 minute; the states counted in the first three slots
  // cover 4 segments, so 3 of 4 is 75 %, while scores 0 and 4 count in none of them.
  const TEMGStateCounts c = CountEMGStates(score, 20);
  EXPECT_EQ(c.Segments[0], 3);  // 1, 7 and the low nibble of 0x21
  EXPECT_EQ(c.Segments[1], 1);
  EXPECT_EQ(c.Segments[2], 0);
  EXPECT_DOUBLE_EQ(c.Minutes[0], 1.0);  // 3 x 20 s
  EXPECT_DOUBLE_EQ(c.Percent[0], 75.0);

  TEMGAnalysis a;
  const std::uint8_t none[] = {0, 4};
  // Neither score counts in the first three slots, yet Prepare succeeds and Finish leaves empty
  // statistics.
  ASSERT_TRUE(a.Prepare(20, none, 10, 1280));
  a.Finish();
  const TSummaryTable t = a.SummaryTable();
  EXPECT_EQ(t.Cell(1, 1), "");  // nothing scored: no percentages
  // Row 3 is the micro-segment count, shown as 0.
  EXPECT_EQ(t.Cell(3, 1), "      0");
  EXPECT_EQ(t.Cell(6, 1), "");  // no micro-segments: no statistics
}

TEST_F(ScoringFixture, EMGNeedsASixteenBitEMGChannel) {
  RecordingWriter w;
  // The only EMG channel is Float32, so the pass refuses with the error caption.
  AdChannel emg = FloatChannel(128, "EMG");
  emg.channelType = 1;
  w.RecordDuration(10).AddAd(emg).Records(3);
  ASSERT_EQ(Open(WriteRecording(w), 0, 30), TOpenRecording::OpenResult::Opened);
  ASSERT_TRUE(Rec.StartScoring());
  TEMGAnalysis a;
  TProgress progress;
  const TResult<TPassEnd> end = ComputeEMG(Rec, 20, a, progress);
  ASSERT_FALSE(end.Ok());
  EXPECT_EQ(end.Error(), TError("No 16-bit EMG channel in this recording", kErrorCaption));
}

TEST_F(ScoringFixture, EMGPassStopsWithoutChangingTheResult) {
  RecordingWriter w;
  AdChannel emg;
  emg.channelType = 1;
  w.RecordDuration(10).AddAd(emg).Records(400);
  ASSERT_EQ(Open(WriteRecording(w)), TOpenRecording::OpenResult::Opened);
  ASSERT_TRUE(Rec.StartScoring());
  TEMGAnalysis a;
  // A marker value shows that the stopped pass did not rewrite the analysis.
  a.Channel = 42;
  TProgress progress;
  // Stop is requested before the call, so the pass ends Stopped yet still returns Ok.
  progress.RequestStop();
  const TResult<TPassEnd> end = ComputeEMG(Rec, 20, a, progress);
  ASSERT_TRUE(end.Ok());
  EXPECT_EQ(end.Value(), TPassEnd::Stopped);
  EXPECT_EQ(a.Channel, 42);
}

class TemperatureFixture : public ScoringFixture {
 protected:
  std::string WriteTemp(std::int32_t rate, std::int64_t seconds, AdSampleFn f, bool float32 = true) {
    RecordingWriter w;
    AdChannel t = FloatChannel(rate);
    t.channelType = 2;
    if (!float32) t.dataType = 2;
    w.RecordDuration(10).AddAd(t).Records(seconds / 10);
    w.AdSamples(std::move(f));
    return WriteRecording(w);
  }
  // Each test may request a stop on this progress object before it calls HourlyTemperature.
  TProgress Progress;
};

TEST_F(TemperatureFixture, HourlyMeansOfPlausibleSamples) {
  // At one sample a second, hour 0 drops 43.0, 32.0 and 0.0 and averages the other 3597 to 37.0.
  // Hour 1, all 45, keeps none and shows " 0.0". Hour 2 keeps all 1800 samples, its 42.9 included,
  // for 36.5.
  const std::string path = WriteTemp(1, 9000, [](int, std::int64_t t) -> double {
    if (t == 100) return 43.0;
    if (t == 101) return 32.0;
    if (t == 102) return 0.0;
    if (t < 3600) return t % 2 ? 38.0 : 36.0;
    if (t < 7200) return 45.0;
    return t == 7300 ? 42.9 : 36.5;
  });
  ASSERT_EQ(Open(path), TOpenRecording::OpenResult::Opened);
  ASSERT_TRUE(HasTemperatureChannel(Rec));
  const THourlyTemperatureResult r = HourlyTemperature(Rec, 10, Progress);
  ASSERT_TRUE(r.Completed);
  EXPECT_EQ(r.Column, (std::vector<std::string>{"Temp", "37.0", " 0.0", "36.5"}));
  EXPECT_EQ(r.Counts, (std::vector<std::int32_t>{3597, 0, 1800}));
  ASSERT_EQ(Rec.ScoreSum().Hours, 3);
  // The means are also stored in the recording's score summary: three hours, with a count of 1800
  // in the last.
  EXPECT_EQ(Rec.ScoreSum().Blocks[2].ChData[0].Count, 1800);
  EXPECT_EQ(Rec.ScoreHeader().SegmentLength, 10);
}

TEST_F(TemperatureFixture, SumsInDoublePrecision) {
  // An hour of 36.9 at 64 Hz: a float running sum drifts to 37.0.
  const std::string path = WriteTemp(64, 3600, [](int, std::int64_t) { return 36.9; });
  ASSERT_EQ(Open(path), TOpenRecording::OpenResult::Opened);
  const THourlyTemperatureResult r = HourlyTemperature(Rec, 10, Progress);
  ASSERT_TRUE(r.Completed);
  EXPECT_EQ(r.Column, (std::vector<std::string>{"Temp", "36.9"}));
}

TEST_F(TemperatureFixture, SixteenBitChannelsAreSkippedWithALine) {
  // The channel is not written as Float32, so it is left out: the column is empty and Skipped
  // holds one line.
  const std::string path = WriteTemp(1, 3600, [](int, std::int64_t) { return 37.0; }, false);
  ASSERT_EQ(Open(path), TOpenRecording::OpenResult::Opened);
  const THourlyTemperatureResult r = HourlyTemperature(Rec, 10, Progress);
  ASSERT_TRUE(r.Completed);
  EXPECT_TRUE(r.Column.empty());
  ASSERT_EQ(r.Skipped.size(), 1u);
}

TEST_F(TemperatureFixture, AStoppedPassChangesNothing) {
  const std::string path = WriteTemp(1, 7200 * 2, [](int, std::int64_t) { return 37.0; });
  ASSERT_EQ(Open(path), TOpenRecording::OpenResult::Opened);
  const std::int32_t hours = Rec.ScoreSum().Hours;
  // Because stop is requested first, Completed is false and the hour count and SegmentLength keep
  // their values even though 20 is asked for.
  Progress.RequestStop();
  const THourlyTemperatureResult r = HourlyTemperature(Rec, 20, Progress);
  EXPECT_FALSE(r.Completed);
  EXPECT_EQ(Rec.ScoreSum().Hours, hours);
  EXPECT_EQ(Rec.ScoreHeader().SegmentLength, 10);
}

}  // namespace
}  // namespace morvane::test
