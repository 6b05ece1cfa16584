// The stage plot's geometry, hypnogram and trace walk, and the video seek
// arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "ScoringTestUtil.h"
#include "core/common/Progress.h"
#include "core/scoring/StagePlot.h"
#include "core/scoring/VideoSync.h"

namespace morvane::test {
namespace {

using namespace morvane::stageplot;

TEST(StagePlotGeometry, HypnogramStepsThroughStatesModuloSix) {
  const std::vector<std::uint8_t> score = {1, 2, 3, 0, 4, 7, 8, 9, 0x21};
  const TStageRange r = StageRange(0, 1, 8640, 10);
  EXPECT_EQ(r.First, 0);
  EXPECT_EQ(r.Last, 6);
  const TPoints p = HypnogramPoints(score, r.First, r.Last, 10);
  const std::vector<double> x = {0, 1 / 6., 1 / 6., 2 / 6., 2 / 6., 3 / 6., 3 / 6., 4 / 6., 4 / 6., 5 / 6., 5 / 6., 1};
  const std::vector<double> y = {1, 1, 2, 2, 3, 3, 0, 0, 4, 4, 1, 1};
  ASSERT_EQ(p.Size(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_DOUBLE_EQ(p.X[i], x[i]) << i;
    EXPECT_EQ(p.Y[i], y[i]) << i;
  }
  // 8, 9 and 0x21 (bits 0-3: 1) are drawn as NREMS, REMS and Wake.
  const TPoints q = HypnogramPoints(score, 6, 9, 10);
  EXPECT_EQ(q.Y, (std::vector<double>{2, 2, 3, 3, 1, 1}));
}

TEST(StagePlotGeometry, SixHoursOfADayAndTheWindowsEnd) {
  const TStageRange r = StageRange(0, 360, 8640, 10);
  EXPECT_EQ(r.SpanMinutes, 360);
  std::vector<std::uint8_t> score(8640, 2);
  EXPECT_EQ(HypnogramPoints(score, r.First, r.Last, 10).Size(), 4320u);
  EXPECT_EQ(TicksForSpan(r.SpanMinutes), (TAxisTicks{20, 4}));
  // A To beyond the window's end stops at its last segment.
  const TStageRange cut = StageRange(0, 360, 1000, 10);
  EXPECT_EQ(cut.Last, 1000);
  EXPECT_EQ(HypnogramPoints(score, cut.First, cut.Last, 10).Size(), 2000u);
  // From not before To, or From past the window: nothing is drawn.
  EXPECT_FALSE(StageRange(60, 60, 8640, 10).Valid());
  EXPECT_FALSE(StageRange(200, 100, 8640, 10).Valid());
  EXPECT_FALSE(StageRange(0, 0, 8640, 10).Valid());
  EXPECT_FALSE(StageRange(2000, 2100, 8640, 10).Valid());
  EXPECT_STREQ(kRangeMessage, "Start Time must be less than End Time");
}

TEST(StagePlotGeometry, TicksMarginsScalesAndHeight) {
  const struct { std::int64_t span; TAxisTicks ticks; } ticks[] = {
      {1, {5, 4}},     {60, {5, 4}},     {61, {10, 4}},  {120, {10, 4}},  {121, {20, 4}},  {360, {20, 4}},
      {361, {30, 5}},  {720, {30, 5}},   {721, {60, 5}}, {1440, {60, 5}}, {1441, {120, 3}}, {100000, {120, 3}}};
  for (const auto& t : ticks) EXPECT_EQ(TicksForSpan(t.span), t.ticks) << t.span;

  const int margins[][3] = {{1051, 9, 6}, {1024, 9, 6}, {1023, 9, 7}, {800, 9, 7}, {799, 9, 8},
                            {600, 9, 8},  {599, 9, 10}, {400, 9, 10}, {399, 9, 9}, {0, 3, 3}};
  for (const auto& m : margins) EXPECT_EQ(LeftMarginForWidth(m[0], m[1]), m[2]) << m[0];

  EXPECT_EQ(ScaleForType(ChannelTypeId::EMG, 1000), 500.0);
  EXPECT_EQ(ScaleForType(ChannelTypeId::RSP, 1000), 20000.0);
  EXPECT_EQ(ScaleForType(ChannelTypeId::PZA, 1000), 10000.0);
  EXPECT_EQ(ScaleForType(ChannelTypeId::EEG, 810), 810.0);
  double s = 1000;
  for (int i = 0; i < 3; ++i) s = Zoomed(s, true);
  EXPECT_NEAR(s / 1000, 0.729, 1e-12);
  EXPECT_NEAR(Zoomed(1000, false), 1100, 1e-9);

  EXPECT_EQ(ClampPlotHeight(100), 120);
  EXPECT_EQ(ClampPlotHeight(200), 200);
  EXPECT_EQ(ClampPlotHeight(300), 250);
}

TEST(StagePlotGeometry, SegmentLengthSetsSegmentsPerMinute) {
  // 10-second segments, pages of 1800 s: From up to 1400, To up to 1440, step 30.
  const TRangeLimits day = RangeLimits(8640, 10, 1800);
  EXPECT_EQ(day.FromMax, 1400);
  EXPECT_EQ(day.ToMax, 1440);
  EXPECT_EQ(day.Step, 30);
  EXPECT_EQ(RangeLimits(8640, 10, 1200).Step, 20);
  // 30-second segments: 2 a minute on the range, the charts and the limits.
  const TRangeLimits thirty = RangeLimits(2880, 30, 5400);
  EXPECT_EQ(thirty.ToMax, 1440);
  EXPECT_EQ(thirty.Step, 90);
  const TStageRange r = StageRange(60, 120, 2880, 30);
  EXPECT_EQ(r.First, 120);
  EXPECT_EQ(r.Last, 240);
  EXPECT_EQ(r.SpanMinutes, 60);
  const std::vector<std::uint8_t> score(300, 1);
  const TPoints p = HypnogramPoints(score, r.First, r.Last, 30);
  EXPECT_DOUBLE_EQ(p.X.front(), 60.0);
  EXPECT_DOUBLE_EQ(p.X[1], 60.5);
  EXPECT_DOUBLE_EQ(p.X.back(), 120.0);
  // 4-second segments: 15 a minute.
  EXPECT_EQ(StageRange(1, 2, 100000, 4).First, 15);
}

TEST(StagePlotGeometry, StrideBySpanAndRate) {
  const std::int32_t rates[] = {2, 8, 20, 32, 128, 256, 1024};
  const struct { std::int64_t span; TStride expected[7]; } table[] = {
      {30, {{1, 2}, {2, 4}, {1, 20}, {1, 32}, {2, 64}, {4, 64}, {4, 256}}},
      {60, {{1, 2}, {2, 4}, {2, 10}, {2, 16}, {4, 32}, {8, 32}, {8, 128}}},
      {721, {{1, 2}, {2, 4}, {32, 0}, {32, 1}, {64, 2}, {128, 2}, {128, 8}}},
  };
  for (const auto& row : table)
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(TraceStride(row.span, rates[i]), row.expected[i]) << row.span << " min, " << rates[i] << " Hz";
  // 128 Hz over 361 to 720 minutes: k 32 by the table, 4 points a second.
  EXPECT_EQ(TraceStride(500, 128), (TStride{32, 4}));
}

TEST(StagePlotGeometry, TracesStayInTheirLanes) {
  // Lane 2 of the inverted axis spans 2 .. 3; a sample equal to the scale
  // reaches its upper edge, larger ones stay flat there.
  const struct {
    double value, scale, y;
    const char* what;
  } table[] = {
      {0.0, 1000.0, 2.5, "zero on the centre line"},
      {250.0, 1000.0, 2.25, "inside"},
      {1000.0, 1000.0, 2.0, "the scale reaches the upper edge"},
      {30000.0, 1000.0, 2.0, "above: flat at the upper edge, not over lane 1"},
      {-30000.0, 1000.0, 3.0, "below: flat at the lower edge, not over lane 3"},
      {1.0, 1e-300, 2.0, "a tiny scale"},
  };
  for (const auto& c : table) EXPECT_DOUBLE_EQ(TraceY(2, c.value, c.scale), c.y) << c.what;
  EXPECT_TRUE(std::isnan(TraceY(0, std::nan(""), 1000.0)));
}

TEST(StagePlotGeometry, PagesCoverTheWholeRange) {
  // From 20 to 70 minutes with pages of 180 segments: 120..419, the last page
  // clipped at the range's end.
  EXPECT_EQ(TracePages(120, 420, 180),
            (std::vector<TTracePage>{{0, 120, 180}, {1, 180, 360}, {2, 360, 420}}));
  EXPECT_EQ(TracePages(0, 180, 180), (std::vector<TTracePage>{{0, 0, 180}}));
  EXPECT_EQ(TracePages(179, 181, 180), (std::vector<TTracePage>{{0, 179, 180}, {1, 180, 181}}));
  EXPECT_TRUE(TracePages(10, 10, 180).empty());
  EXPECT_TRUE(TracePages(0, 10, 0).empty());
}

TEST(VideoSync, SeekByTimeWithFractionalRates) {
  EXPECT_EQ(video::SegmentMs(100, 10), 1000000);
  EXPECT_EQ(video::BarPosition(1000000, 25.0), 25001);
  EXPECT_EQ(video::SegmentMs(360, 10), 3600000);
  EXPECT_EQ(video::BarPosition(3600000, 29.97), 107893);  // a truncated rate gave 104401
  // The test video: 30 s at 5 fps.
  EXPECT_EQ(video::FrameCount(30000, 5.0), 150);
  EXPECT_EQ(video::BarPosition(video::SegmentMs(2, 10), 5.0), 101);
  EXPECT_EQ(video::BarPositionMs(51, 5.0), 10000);
  EXPECT_EQ(video::BarPositionMs(1, 5.0), 0);
  // Position and time agree both ways at 29.97 fps.
  for (std::int64_t pos : {1, 2, 1000, 107893})
    EXPECT_EQ(video::BarPosition(video::BarPositionMs(pos, 29.97), 29.97), pos) << pos;
  // Unknown rate or duration.
  EXPECT_EQ(video::FrameCount(30000, 0.0), 0);
  EXPECT_EQ(video::BarPosition(5000, 0.0), 1);
  EXPECT_EQ(video::BarPositionMs(10, 0.0), 0);
}

// Rates and lengths from a hostile video file: insane rates count as unknown,
// and no input overflows (UBSan would stop this test at an overflowing cast).
TEST(VideoSync, HostileRatesAndLengthsNeverOverflow) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kWeekMs = 7LL * 24 * 3600 * 1000;
  struct Case {
    double fps;
    bool sane;
  };
  for (const Case c : {Case{0.0, false}, {-0.0, false}, {-25.0, false}, {nan, false}, {inf, false}, {-inf, false},
                       {1e300, false}, {1000.000001, false}, {4.9e-324, true}, {0.001, true}, {1000.0, true}}) {
    SCOPED_TRACE(c.fps);
    EXPECT_EQ(video::SaneFrameRate(c.fps), c.sane);
    for (std::int64_t t : {kMin, std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, kWeekMs + 1, 100 * kWeekMs,
                           kMax / 1000, kMax - 1, kMax}) {
      const std::int64_t frames = video::FrameCount(t, c.fps);
      const std::int64_t position = video::BarPosition(t, c.fps);
      const std::int64_t ms = video::BarPositionMs(t, c.fps);
      if (!c.sane) {
        EXPECT_EQ(frames, 0);
        EXPECT_EQ(position, 1);
        EXPECT_EQ(ms, 0);
      }
      EXPECT_GE(frames, 0);
      EXPECT_GE(position, 1);
      EXPECT_GE(ms, 0);
    }
  }
  // Lengths past a week at the highest rate, and the ends of the range.
  EXPECT_EQ(video::FrameCount(8 * 24 * 3600 * 1000LL, 1000.0), 691200000);
  EXPECT_EQ(video::BarPosition(kWeekMs, 1000.0), kWeekMs + 1);
  EXPECT_EQ(video::BarPosition(kMax, 1000.0), kMax);
  EXPECT_EQ(video::BarPositionMs(kMax, 0.001), kMax);
  EXPECT_EQ(video::BarPositionMs(kMax, 1000.0), kMax);  // held at the end of the range
  EXPECT_EQ(video::FrameCount(kMax, 1000.0), kMax);
  EXPECT_EQ(video::FrameCount(1, 0.001), 1);
  // Segment times: past a week, and products no 64-bit integer holds.
  EXPECT_EQ(video::SegmentMs(60481, 10), 604810000);
  EXPECT_EQ(video::SegmentMs(kMax / 10, 10), kMax);
  EXPECT_EQ(video::SegmentMs(kMin / 10, 10), kMin);
  EXPECT_EQ(video::SegmentMs(3, -2147483647 - 1), -3LL * 2147483648LL * 1000);
  EXPECT_EQ(video::SegmentMs(kMax, -1), kMin);
  EXPECT_EQ(video::SegmentMs(0, 2147483647), 0);
  // The refusal names the file and the rate.
  EXPECT_EQ(video::FrameRateRefusal("/data/RAT1.avi", inf),
            "Cannot open video file /data/RAT1.avi: its frame rate (inf frames a second) is not above 0 and at "
            "most 1000");
  EXPECT_EQ(video::NoFrameRateRefusal("/data/RAT1.avi"),
            "Cannot open video file /data/RAT1.avi: it gives no frame rate above 0 and at most 1000 frames a second");
}

// ---- the trace walk over real files --------------------------------------

double Sample128(int channel, std::int64_t k) { return static_cast<double>((k * 7 + channel * 1000) % 20000 - 10000); }

// A scale at which every 16-bit sample stays inside its lane (a trace is
// kept in its lane), so that the points give the samples back.
constexpr double kWholeScale = 65536.0;
const std::vector<double> kWholeScales(kMaxTraceChannels, kWholeScale);

class StagePlotTraces : public ScoringFixture {
 protected:
  // `channels` 16-bit EEG channels at `rate`, 10-second records.
  std::string Write(int channels, std::int32_t rate, std::int64_t seconds, bool addFloat = false) {
    RecordingWriter w;
    for (int c = 0; c < channels; ++c) {
      AdChannel a;
      a.sampleRate = rate;
      a.typeName = "EEG" + std::to_string(c);
      w.AddAd(a);
    }
    if (addFloat) w.AddAd(FloatChannel(4, "TMP"));
    DoChannel out;
    out.sampleRate = 1;
    w.AddDo(out);
    w.RecordDuration(10).Records(seconds / 10).AdSamples([](int c, std::int64_t k) {
      return c < 20 ? Sample128(c, k) : 0.0;
    });
    return WriteRecording(w);
  }

  TTraceRequest Request(std::int64_t first, std::int64_t last, std::vector<double> scales = {}) {
    auto r = MakeTraceRequest(Rec.FileConfig(), Rec.RecordingPath(), Rec.SegmentLength(), Rec.PageSegments(), first, last,
                              scales);
    EXPECT_TRUE(r.Ok()) << (r.Ok() ? "" : r.Error().Text);
    return r.Value();
  }
};

TEST_F(StagePlotTraces, HalfAnHourAt128Hz) {
  const std::string path = Write(1, 128, 1800);
  ASSERT_EQ(Open(path), TOpenRecording::OpenResult::Opened);
  TProgress progress;
  const auto plot = ComputeTraces(Request(0, 180, kWholeScales), progress);
  ASSERT_TRUE(plot.Ok());
  const TTraceSeries& s = plot.Value().Series.at(0);
  EXPECT_EQ(s.Stride, (TStride{2, 64}));
  ASSERT_EQ(s.Points.Size(), 115200u);
  // Second 900, m 10: sample 115220.
  const std::size_t i = 900 * 64 + 10;
  EXPECT_EQ(TraceSampleIndex(900, 10, 128, 2), 115220);
  EXPECT_NEAR(s.Points.X[i], 15.0026042, 1e-7);
  EXPECT_NEAR(s.Points.Y[i], 0.5 - Sample128(0, 115220) / kWholeScale, 1e-12);
  EXPECT_EQ(plot.Value().RecordsRead, 180);
  EXPECT_EQ(progress.Done(), 1);
  EXPECT_EQ(progress.Total(), 1);
}

TEST_F(StagePlotTraces, UnalignedRangeDrawsToItsEndAndReadsEachRecordOnce) {
  const std::string path = Write(2, 8, 6000);
  ASSERT_EQ(Open(path), TOpenRecording::OpenResult::Opened);
  ASSERT_EQ(Rec.PageSegments(), 180);
  TProgress progress;
  // From 20 to 70 minutes: segments 120..419, seconds 1200..4199.
  const auto r = StageRange(20, 70, Rec.WindowSegments(), 10);
  const auto plot = ComputeTraces(Request(r.First, r.Last, {1000, 25000}), progress);
  ASSERT_TRUE(plot.Ok());
  EXPECT_EQ(progress.Total(), 3);
  EXPECT_EQ(plot.Value().RecordsRead, 300);
  EXPECT_EQ(plot.Value().SecondsDrawn, 3000);
  const TTraceSeries& lane1 = plot.Value().Series.at(1);
  EXPECT_EQ(lane1.Stride, (TStride{2, 4}));  // 50 minutes at 8 Hz
  ASSERT_EQ(lane1.Points.Size(), 3000u * 4);
  EXPECT_DOUBLE_EQ(lane1.Points.X.front(), 20.0);
  EXPECT_DOUBLE_EQ(lane1.Points.X.back(), TraceX(4199, 3, 4));
  EXPECT_NEAR(lane1.Points.Y.back(), 1.5 - Sample128(1, 4199 * 8 + 6) / 25000.0, 1e-12);
}

TEST_F(StagePlotTraces, TenChannelsAtMostAndFloatSamples) {
  const std::string path = Write(11, 4, 600, /*addFloat=*/true);
  ASSERT_EQ(Open(path), TOpenRecording::OpenResult::Opened);
  TProgress progress;
  const TTraceRequest req = Request(0, 60);
  ASSERT_EQ(req.Channels.size(), 10u);
  EXPECT_EQ(req.Channels[9].Name, "EEG9");
  const auto plot = ComputeTraces(req, progress);
  ASSERT_TRUE(plot.Ok());
  ASSERT_EQ(plot.Value().Series.size(), 10u);
  EXPECT_EQ(plot.Value().Series[9].Points.Size(), 600u * 4);

  // A float channel among the first ten is drawn from its float samples.
  RecordingWriter w;
  AdChannel eeg;
  eeg.sampleRate = 4;
  w.AddAd(eeg).AddAd(FloatChannel(4, "TMP")).RecordDuration(10).Records(6).AdSamples(
      [](int c, std::int64_t k) { return c == 1 ? 250.5 + k : 100.0; });
  TOpenRecording rec2;
  const std::string p2 = WriteRecording(w, "float.odf");
  ASSERT_EQ(rec2.OpenRecording(p2), TOpenRecording::OpenResult::Opened);
  auto req2 = MakeTraceRequest(rec2.FileConfig(), p2, 10, 180, 0, 6, std::vector<double>{1000, 1000});
  ASSERT_TRUE(req2.Ok());
  EXPECT_TRUE(req2.Value().Channels[1].Float);
  const auto plot2 = ComputeTraces(req2.Value(), progress);
  ASSERT_TRUE(plot2.Ok());
  const TTracePoints& f = plot2.Value().Series[1].Points;
  ASSERT_EQ(f.Size(), 60u * 4);
  EXPECT_DOUBLE_EQ(f.Y[5], 1.5 - (250.5 + 5) / 1000.0);
}

TEST_F(StagePlotTraces, FileCutShortOrMissingOrStopped) {
  const std::string path = Write(1, 8, 1800);
  ASSERT_EQ(Open(path), TOpenRecording::OpenResult::Opened);
  const TTraceRequest req = Request(0, 180);
  // Cut in the middle of record 100 after the recording was opened: the
  // seconds the file still holds are drawn.
  std::filesystem::resize_file(path, req.DataStart + 100 * req.RecordBytes + 7);
  TProgress progress;
  const auto cut = ComputeTraces(req, progress);
  ASSERT_TRUE(cut.Ok());
  EXPECT_EQ(cut.Value().SecondsDrawn, 1000);
  EXPECT_EQ(cut.Value().Series[0].Points.Size(), 1000u * 4);

  TTraceRequest gone = req;
  gone.Path = Dir.File("gone.odf");
  const auto missing = ComputeTraces(gone, progress);
  ASSERT_FALSE(missing.Ok());
  EXPECT_NE(missing.Error().Text.find("gone.odf"), std::string::npos);

  // A request whose channel would reach past a record is refused.
  TTraceRequest wrong = req;
  wrong.Channels[0].Rate = 1000;
  const auto refused = ComputeTraces(wrong, progress);
  ASSERT_FALSE(refused.Ok());
  EXPECT_NE(refused.Error().Text.find("do not fit a record"), std::string::npos);

  TProgress stop;
  stop.RequestStop();
  const auto stopped = ComputeTraces(req, stop);
  ASSERT_FALSE(stopped.Ok());
  EXPECT_EQ(stopped.Error().Text, "Stopped");
}

TEST_F(StagePlotTraces, ThirtySecondSegments) {
  const std::string path = Write(1, 2, 3600);
  ASSERT_EQ(Open(path), TOpenRecording::OpenResult::Opened);
  ASSERT_TRUE(Rec.SetSegmentLength(30));
  const auto r = StageRange(10, 40, 120, 30);  // segments 20..79
  EXPECT_EQ(r.First, 20);
  EXPECT_EQ(r.Last, 80);
  TProgress progress;
  auto req = MakeTraceRequest(Rec.FileConfig(), path, 30, 180, r.First, r.Last, std::vector<double>{});
  ASSERT_TRUE(req.Ok());
  const auto plot = ComputeTraces(req.Value(), progress);
  ASSERT_TRUE(plot.Ok());
  const TTracePoints& p = plot.Value().Series[0].Points;
  ASSERT_EQ(p.Size(), 1800u * 2);
  EXPECT_DOUBLE_EQ(p.X.front(), 10.0);
  EXPECT_DOUBLE_EQ(p.X.back(), TraceX(2399, 1, 2));
}

// A channel with an operation list is drawn as the pages show it: page after
// page (small pages: the lists' windows and lags cross many page boundaries),
// from the recording's first page to a window end inside the last one, every
// sample equals the one the page loader gives for the same segment.
TEST_F(StagePlotTraces, ChannelsWithOperationListsAreDrawnAsThePagesShowThem) {
  const std::string path = Write(2, 4, 3000);
  ASSERT_EQ(Open(path, 0, 2950), TOpenRecording::OpenResult::Opened);  // W = 295 segments
  Rec.SetPageSegments(12);
  AddPageOperations(Rec.MutableFileConfig(), 0, 1, Rec.PageSeconds());
  ASSERT_TRUE(Rec.StartScoring());
  const auto r = StageRange(0, 60, Rec.WindowSegments(), 10);
  ASSERT_EQ(r.Last, 295);
  auto req = MakeTraceRequest(Rec.FileConfig(), path, 10, Rec.PageSegments(), r.First, r.Last, kWholeScales,
                              Rec.WindowSegments());
  ASSERT_TRUE(req.Ok());
  TProgress progress;
  const auto plot = ComputeTraces(req.Value(), progress);
  ASSERT_TRUE(plot.Ok()) << plot.Error().Text;
  EXPECT_EQ(plot.Value().RecordsRead, 300);  // each record once, the page after the window's end too
  int changed = 0;
  for (int q = 0; q < 2; ++q) {
    const TTraceSeries& s = plot.Value().Series.at(static_cast<std::size_t>(q));
    ASSERT_EQ(s.Stride, (TStride{1, 4}));
    ASSERT_EQ(s.Points.Size(), 2950u * 4);
    for (std::int64_t segment = 0; segment < 295; ++segment) {
      const std::vector<std::int16_t> page = PageLoaderSegment(Rec, q, segment);
      ASSERT_EQ(page.size(), 40u);
      for (std::size_t j = 0; j < 40; ++j) {
        const std::size_t i = static_cast<std::size_t>(segment) * 40 + j;
        const double drawn = std::round((q + 0.5 - s.Points.Y[i]) * kWholeScale);
        ASSERT_EQ(drawn, page[j]) << "channel " << q << " segment " << segment << " sample " << j;
        changed += page[j] != static_cast<std::int16_t>(Sample128(q, segment * 40 + static_cast<std::int64_t>(j)));
      }
    }
  }
  EXPECT_GT(changed, 20000);  // the lists did change what is drawn

  // A stop asked for ends the walk; a file cut short is drawn as far as it goes.
  TProgress stop;
  stop.RequestStop();
  const auto stopped = ComputeTraces(req.Value(), stop);
  ASSERT_FALSE(stopped.Ok());
  EXPECT_EQ(stopped.Error().Text, "Stopped");
  std::filesystem::resize_file(path, req.Value().DataStart + 150 * req.Value().RecordBytes + 3);
  const auto cut = ComputeTraces(req.Value(), progress);
  ASSERT_TRUE(cut.Ok()) << cut.Error().Text;
  EXPECT_EQ(cut.Value().SecondsDrawn, 1500);
  EXPECT_EQ(cut.Value().Series[0].Points.Size(), 1500u * 4);
  EXPECT_EQ(cut.Value().Series[0].Points.Y[100], plot.Value().Series[0].Points.Y[100]);
}

// At 5 kHz a block of records holds 30 seconds: blocks end inside pages of
// 12 segments and inside the range. With and without lists, from the
// recording's first page (the page before it lies before the recording) or
// from a later one, to a window end inside the last page, every drawn sample
// is the file's (no list) or the page loader's (lists), and each record of
// the walk is read once.
TEST_F(StagePlotTraces, BlocksEndingInsidePagesDrawWhatThePagesShow) {
  const std::string path = Write(3, 5000, 600);
  ASSERT_EQ(Open(path, 0, 550), TOpenRecording::OpenResult::Opened);  // W = 55 segments
  Rec.SetPageSegments(12);
  const auto request = [&](std::int64_t fromMinute) {
    const auto r = StageRange(fromMinute, 9, Rec.WindowSegments(), 10);
    auto req = MakeTraceRequest(Rec.FileConfig(), path, 10, Rec.PageSegments(), r.First, r.Last, kWholeScales,
                                Rec.WindowSegments());
    EXPECT_TRUE(req.Ok());
    return req.Value();
  };
  const TTraceRequest plainFrom0 = request(0), plainFrom5 = request(5);
  AddPageOperations(Rec.MutableFileConfig(), 0, 1, Rec.PageSeconds());
  ASSERT_TRUE(Rec.StartScoring());
  const struct {
    const TTraceRequest Req;
    bool Lists;
    std::int64_t FirstSegment, Records;
  } cases[] = {
      {plainFrom0, false, 0, 54}, {plainFrom5, false, 30, 24},  // the range's records
      {request(0), true, 0, 60},  {request(5), true, 30, 48},   // and the pages either side
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "lists " << c.Lists << ", from segment " << c.FirstSegment);
    ASSERT_EQ(c.Req.Last, 54);
    TProgress progress;
    const auto plot = ComputeTraces(c.Req, progress);
    ASSERT_TRUE(plot.Ok()) << plot.Error().Text;
    EXPECT_EQ(plot.Value().RecordsRead, c.Records);
    EXPECT_EQ(plot.Value().SecondsDrawn, (54 - c.FirstSegment) * 10);
    for (int q = 0; q < 3; ++q) {
      const TTraceSeries& s = plot.Value().Series.at(static_cast<std::size_t>(q));
      const std::int32_t n = s.Stride.N, k = s.Stride.K;
      ASSERT_EQ(s.Points.Size(), static_cast<std::size_t>((54 - c.FirstSegment) * 10 * n));
      EXPECT_DOUBLE_EQ(s.Points.X.front(), c.FirstSegment / 6.0);
      for (std::int64_t segment = c.FirstSegment; segment < 54; ++segment) {
        const std::vector<std::int16_t> page = c.Lists ? PageLoaderSegment(Rec, q, segment) : std::vector<std::int16_t>{};
        for (std::int64_t j = 0; j < 10 * n; ++j) {
          const std::int64_t at = j / n * 5000 + j % n * k;  // sample of the segment
          const double want = c.Lists ? page.at(static_cast<std::size_t>(at)) : Sample128(q, segment * 50000 + at);
          const std::size_t i = static_cast<std::size_t>((segment - c.FirstSegment) * 10 * n + j);
          ASSERT_EQ(std::round((q + 0.5 - s.Points.Y[i]) * kWholeScale), want) << "channel " << q << " segment "
                                                                                  << segment << " point " << j;
        }
      }
    }
  }
}

}  // namespace
}  // namespace morvane::test
