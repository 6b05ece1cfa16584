// The respiration search and breath statistics over small synthetic
// recordings, and the tables of the respiration windows.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "core/recording/ChOperation.h"
#include "core/recording/ChannelConfig.h"
#include "core/scoring/Respiration.h"
#include "ScoringTestUtil.h"

namespace morvane {
namespace {

using test::AdChannel;
using test::ByteVector;
using test::RecordingWriter;

constexpr std::int32_t kRate = 32;
constexpr std::int32_t kM = kRate * 10;  // samples per 10-second segment

std::int16_t Breath(std::int64_t t, double amplitude = 1000.0) {
  return static_cast<std::int16_t>(std::lround(amplitude * std::sin(2.0 * std::numbers::pi * t / 24.0)));
}

// Breathing at 1.33 Hz with a pause in segment 100 (local samples 100..199
// flat) and a shallow stretch in segment 200 (the same samples at a quarter
// of the amplitude).
double CheckSample(std::int64_t t) {
  const std::int64_t segment = t / kM, local = t % kM;
  if (segment == 100 && local >= 100 && local < 200) return 0.0;
  if (segment == 200 && local >= 100 && local < 200) return Breath(t, 250.0);
  return Breath(t);
}

AdChannel RespirationChannel(std::int32_t dataType = SampleTypeId::Int16) {
  AdChannel c;
  c.channelType = ChannelTypeId::RSP;
  c.dataType = dataType;
  c.label = "RSP";
  c.typeName = "RSP";
  c.sampleRate = kRate;
  return c;
}

class RespirationSearch : public test::ScoringFixture {
 protected:
  // A recording of `seconds` with the given AD channels (samples from
  // `sample` for every channel), every segment scored `state` in its score
  // file, opened with the score window [0, seconds) and scoring started.
  void OpenWith(std::vector<AdChannel> channels, std::int64_t seconds, std::function<double(std::int64_t)> sample,
                std::uint8_t state = StateNREMS, std::int32_t pageSegments = 180) {
    RecordingWriter w;
    for (auto& c : channels) w.AddAd(c);
    w.RecordDuration(10).Records(seconds / 10).AdSamples([sample](int, std::int64_t k) { return sample(k); });
    const std::string path = WriteRecording(w);
    test::WriteFileBytes(Dir.File("rat1.slp"),
                         test::ScoreFileBytes(10, ByteVector(static_cast<std::size_t>(seconds / 10), state), false));
    ASSERT_EQ(Open(path, 0, seconds), TOpenRecording::OpenResult::Opened);
    Rec.SetPageSegments(pageSegments);
    Rec.SetAutoScoring(ChannelTypeId::EMG);
    ASSERT_TRUE(Rec.SetScoreWindow(0, seconds));
    ASSERT_TRUE(Rec.StartScoring());
    Sink.Clear();
  }

  TRespirationResult Search(const TRespirationParameters& p = {}) {
    return DetectRespiratoryEvents(Rec, ChannelTypeId::EMG, p, Sink, Progress,
                                   [this](const std::string& line, int percent) {
                                     Lines.push_back(line);
                                     Percents.push_back(percent);
                                     if (StopAfter > 0 && static_cast<int>(Lines.size()) == StopAfter)
                                       Progress.RequestStop();
                                   });
  }

  TProgress Progress;
  std::vector<std::string> Lines;
  std::vector<int> Percents;
  int StopAfter = 0;  // lines after which to ask for a stop (0: never)
};

class CheckValues : public RespirationSearch, public ::testing::WithParamInterface<int> {};

TEST_P(CheckValues, BaselineThresholdsEventsAndBreathsDoNotDependOnThePage) {
  OpenWith({RespirationChannel()}, 3600, CheckSample, StateNREMS, GetParam());
  const TRespirationResult r = Search();
  ASSERT_EQ(r.Outcome, TRespirationResult::TOutcome::Completed) << r.Message;
  const TREvent& ev = r.DetectedEvents;
  EXPECT_NEAR(ev.Baseline, -0.472100694, 1e-9);
  EXPECT_NEAR(ev.ApneaWindowAmplitude / 32.0, 631.591120, 1e-6);
  EXPECT_NEAR(ev.ApneaWindowAmplitude, 20210.9158, 1e-4);
  EXPECT_EQ(ev.HypopneaWindowAmplitude, ev.ApneaWindowAmplitude);
  EXPECT_NEAR(r.ApneaThreshold, 4042.1832, 1e-4);
  EXPECT_NEAR(r.HypopneaThreshold, 8084.3663, 1e-4);
  EXPECT_EQ(ev.NremsSegments, 360);
  EXPECT_EQ(r.WindowSamples, 32);

  ASSERT_EQ(ev.ApneaCount, 1);
  const TApnea& a = ev.Apneas[0];
  EXPECT_EQ(a.Segment, 100);
  EXPECT_EQ(a.StartMs, 2937);
  EXPECT_EQ(a.EndMs, 6375);
  EXPECT_EQ(a.LengthMs, 3437);
  EXPECT_NEAR(a.AmplitudePercent, 11.6490, 1e-3);
  ASSERT_EQ(ev.HypopneaCount, 1);
  const TApnea& h = ev.Hypopneas[0];
  EXPECT_EQ(h.Segment, 200);
  EXPECT_EQ(h.StartMs, 3000);
  EXPECT_EQ(h.EndMs, 6437);
  EXPECT_EQ(h.LengthMs, 3437);
  EXPECT_NEAR(h.AmplitudePercent, 32.8626, 1e-3);
  EXPECT_EQ(ev.EventCount, 2);

  ASSERT_EQ(r.SegmentStats.size(), 360u);
  const TSegmentRSP& s = r.SegmentStats[1];
  EXPECT_EQ(s.State, StateNREMS);
  EXPECT_EQ(s.CycleCount, 12);
  EXPECT_EQ(s.PeakCount, 11);
  EXPECT_DOUBLE_EQ(s.MeanDuration, 0.75);
  EXPECT_NEAR(s.MeanRate, 4.0 / 3.0, 1e-12);
  EXPECT_NEAR(s.DurationSD, 0.0, 1e-12);
  EXPECT_NEAR(s.RateSD, 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(s.MeanPeak, 1000.0);
  EXPECT_DOUBLE_EQ(s.MeanValley, -1000.0);
  for (int q = 0; q < 12; ++q) EXPECT_EQ(s.PeakPositions[static_cast<std::size_t>(q)], 22 + 24 * q);
  EXPECT_TRUE(r.BreathsReady);
  EXPECT_EQ(r.SegmentCount, 360);

  // Back on the first page.
  EXPECT_EQ(Rec.CurrentSegment(), 0);
  EXPECT_EQ(Rec.LoadedPageStart(), 0);
}

INSTANTIATE_TEST_SUITE_P(PageSizes, CheckValues, ::testing::Values(120, 180));

// With an operation list on the respiration channel (reading another channel
// and a derived one, with windows and lags across page boundaries), the
// search works on the samples the pages show: segment by segment, those the
// page loader gives.
TEST_F(RespirationSearch, TheSearchReadsTheSamplesThePagesShow) {
  AdChannel eeg;
  eeg.sampleRate = kRate;
  OpenWith({eeg, RespirationChannel()}, 3600, CheckSample, StateNREMS, 12);
  test::AddPageOperations(Rec.MutableFileConfig(), 1, 0, Rec.PageSeconds());
  TResult<TRespirationInput> in = PrepareRespirationSearch(Rec, {});
  ASSERT_TRUE(in.Ok()) << in.Error().Text;
  ASSERT_EQ(in.Value().Channel, 1);
  const TRespirationSamples read = ReadRespirationSamples(in.Value());
  ASSERT_EQ(read.Read, 360 * kM);
  ASSERT_EQ(read.Segments, 360);
  int changed = 0;
  for (std::int64_t segment = 0; segment < 360; ++segment) {
    const std::vector<std::int16_t> page = test::PageLoaderSegment(Rec, 1, segment, segment == 0);
    ASSERT_EQ(page.size(), static_cast<std::size_t>(kM));
    for (std::int64_t j = 0; j < kM; ++j) {
      const std::int16_t searched = read.Samples[static_cast<std::size_t>(segment * kM + j)];
      ASSERT_EQ(searched, page[static_cast<std::size_t>(j)]) << "segment " << segment << " sample " << j;
      changed += searched != static_cast<std::int16_t>(CheckSample(segment * kM + j));
    }
  }
  EXPECT_GT(changed, 100000);

  // The whole search: breaths of the shown samples.
  const TRespirationResult r = Search();
  ASSERT_EQ(r.Outcome, TRespirationResult::TOutcome::Completed) << r.Message;
  std::array<TRSP, 100> work{};
  const TSegmentRSP expected = DetectBreaths(read.Samples.data() + 5 * kM, kM, kRate, StateNREMS, work);
  EXPECT_EQ(r.SegmentStats.at(5).CycleCount, expected.CycleCount);
  EXPECT_EQ(r.SegmentStats.at(5).PeakValues, expected.PeakValues);
}

// The lists automatic scoring gives the EMG channels count when the
// respiration channel's list reads one of them.
TEST_F(RespirationSearch, TheListAutomaticScoringSetsOnAChannelTheRespirationReadsCounts) {
  AdChannel emg;
  emg.sampleRate = kRate;
  emg.channelType = ChannelTypeId::EMG;
  emg.typeName = "EMG";
  OpenWith({emg, RespirationChannel()}, 3600, CheckSample, StateNREMS, 12);
  TADChannelConfig& rsp = Rec.MutableFileConfig().ADChannels[1];
  rsp.Operations = {test::MakeOperation(ChOp::ChAddition, 0, 1, 0)};
  rsp.OperationCount = 1;
  const TRespirationResult r = Search();
  ASSERT_EQ(r.Outcome, TRespirationResult::TOutcome::Completed) << r.Message;
  ASSERT_EQ(Rec.FileConfig().ADChannels[0].OperationCount, 2);  // set by automatic scoring
  // What the pages show now, with the EMG channel's new list.
  TResult<TRespirationInput> in = PrepareRespirationSearch(Rec, {});
  ASSERT_TRUE(in.Ok());
  const TRespirationSamples read = ReadRespirationSamples(in.Value());
  for (std::int64_t segment : {0, 11, 12, 200, 359}) {
    const std::vector<std::int16_t> page = test::PageLoaderSegment(Rec, 1, segment);
    for (std::int64_t j = 0; j < kM; ++j)
      ASSERT_EQ(read.Samples[static_cast<std::size_t>(segment * kM + j)], page[static_cast<std::size_t>(j)]) << segment;
  }
  std::array<TRSP, 100> work{};
  for (std::int64_t segment : {3, 150}) {
    const TSegmentRSP expected =
        DetectBreaths(read.Samples.data() + segment * kM, kM, kRate, StateNREMS, work);
    EXPECT_EQ(r.SegmentStats.at(static_cast<std::size_t>(segment)).PeakValues, expected.PeakValues) << segment;
  }
}

TEST_F(RespirationSearch, ProgressLinesAndQuartersPerPage) {
  OpenWith({RespirationChannel()}, 3600, CheckSample, StateNREMS, 120);  // three pages
  ASSERT_EQ(Search().Outcome, TRespirationResult::TOutcome::Completed);
  std::vector<std::string> expected;
  for (const char* text : {kBaselineProgress, kAmplitudeProgress, kApneaProgress, kHypopneaProgress})
    for (int m = 0; m < 3; ++m) expected.push_back(std::string(text) + "1");
  expected.push_back(kParametersProgress);
  EXPECT_EQ(Lines, expected);
  EXPECT_EQ(Percents, (std::vector<int>{8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91, 100, 100}));
  EXPECT_EQ(Progress.Text(), kParametersProgress);
  EXPECT_EQ(Progress.Done(), 100);
  EXPECT_TRUE(Sink.Boxes.empty());
}

TEST_F(RespirationSearch, StopAskedAfterAPageEndsTheSearchWithoutResults) {
  OpenWith({RespirationChannel()}, 3600, CheckSample, StateNREMS, 120);
  StopAfter = 5;
  const TRespirationResult r = Search();
  EXPECT_EQ(r.Outcome, TRespirationResult::TOutcome::Stopped);
  EXPECT_FALSE(r.BreathsReady);
  EXPECT_EQ(Percents.back(), 41);
  EXPECT_EQ(Lines.size(), 5u);
}

TEST_F(RespirationSearch, RefusalsChangeNothing) {
  struct Case {
    std::vector<AdChannel> channels;
    TRespirationParameters p;
    const char* part;
  };
  AdChannel eeg;
  eeg.sampleRate = kRate;
  TRespirationParameters tiny;
  tiny.ApneaLength = 20.0f;  // under one sample at 32 Hz
  const Case cases[] = {
      {{eeg}, {}, "no respiration (RSP) channel"},
      {{RespirationChannel(SampleTypeId::Float32)}, {}, "32-bit float"},
      {{RespirationChannel()}, tiny, "at least one sample"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    OpenWith(c.channels, 600, CheckSample, StateREMS);
    const TRespirationResult r = Search(c.p);
    EXPECT_EQ(r.Outcome, TRespirationResult::TOutcome::Refused);
    EXPECT_NE(r.Message.find(c.part), std::string::npos) << r.Message;
    EXPECT_TRUE(Sink.Statuses.empty());  // automatic scoring did not run
    EXPECT_TRUE(Lines.empty());
    EXPECT_EQ(Rec.Score().Segments[3].State(), StateREMS);
    Rec.Close();
  }
}

TEST_F(RespirationSearch, AScoreWindowTooLongForTheStatisticsIsRefused) {
  OpenWith({RespirationChannel()}, 600, CheckSample);
  ASSERT_TRUE(Rec.SetScoreWindow(0, std::int64_t{300} * 100000));  // 3 million segments
  const TRespirationResult r = Search();
  EXPECT_EQ(r.Outcome, TRespirationResult::TOutcome::Refused);
  EXPECT_NE(r.Message.find("too many segments"), std::string::npos) << r.Message;
  EXPECT_TRUE(Lines.empty());
}

TEST_F(RespirationSearch, AFileCutShortAfterOpeningFailsTheSearchWithNoEvents) {
  OpenWith({RespirationChannel()}, 3600, CheckSample);
  // 200 of the 360 ten-second records stay.
  const auto size = std::filesystem::file_size(Rec.RecordingPath());
  const auto record = static_cast<std::uintmax_t>(Rec.FileConfig().RecordSize64);
  std::filesystem::resize_file(Rec.RecordingPath(), size - 160 * record);
  const TRespirationResult r = Search();
  ASSERT_EQ(r.Outcome, TRespirationResult::TOutcome::Failed);
  EXPECT_NE(r.Message.find(Rec.RecordingPath() + ": data record 201 could not be read"), std::string::npos)
      << r.Message;
  EXPECT_EQ(r.DetectedEvents.ApneaCount, 0);  // segment 100's apnea is not reported from half a window
  EXPECT_FALSE(r.BreathsReady);
}

TEST_F(RespirationSearch, NoNremsSegmentGivesAMessageAndNoThresholds) {
  OpenWith({RespirationChannel()}, 600, CheckSample, StateWake);
  const TRespirationResult r = Search();
  EXPECT_EQ(r.Outcome, TRespirationResult::TOutcome::NoNrems);
  EXPECT_NE(r.Message.find("NREMS"), std::string::npos);
  EXPECT_EQ(r.DetectedEvents.ApneaCount, 0);
  EXPECT_FALSE(std::isnan(r.ApneaThreshold));
  EXPECT_FALSE(r.BreathsReady);
}

TEST_F(RespirationSearch, WakeSegmentsAreLeftOutButGetBreaths) {
  // Scored Wake everywhere but segment 0 (NREMS); segment 100 pauses, and
  // segments 7 and 8 breathe twice as fast (crossings 12 samples apart, which
  // only the Wake spacing takes).
  auto sample = [](std::int64_t k) -> double {
    const std::int64_t seg = k / kM;
    if (seg == 7 || seg == 8) return std::lround(1000.0 * std::sin(2.0 * std::numbers::pi * k / 12.0));
    return CheckSample(k);
  };
  RecordingWriter w;
  w.AddAd(RespirationChannel());
  w.RecordDuration(10).Records(120).AdSamples([sample](int, std::int64_t k) { return sample(k); });
  const std::string path = WriteRecording(w);
  ByteVector scores(120, StateWake);
  scores[0] = StateNREMS;
  test::WriteFileBytes(Dir.File("rat1.slp"), test::ScoreFileBytes(10, scores, false));
  ASSERT_EQ(Open(path, 0, 1200), TOpenRecording::OpenResult::Opened);
  ASSERT_TRUE(Rec.StartScoring());
  const TRespirationResult r = Search();
  ASSERT_EQ(r.Outcome, TRespirationResult::TOutcome::Completed);
  EXPECT_EQ(r.DetectedEvents.ApneaCount, 0);
  EXPECT_EQ(r.DetectedEvents.NremsSegments, 1);
  EXPECT_EQ(r.SegmentStats[5].State, StateWake);
  EXPECT_EQ(r.SegmentStats[5].CycleCount, 12);  // rises every 24 samples
  EXPECT_EQ(r.SegmentStats[7].CycleCount, 26);  // every 12
  EXPECT_DOUBLE_EQ(r.SegmentStats[7].MeanDuration, 12.0 / kRate);

  // Every segment's statistics are those of its samples and state.
  std::vector<std::int16_t> x(kM);
  std::array<TRSP, 100> cycles{};
  for (std::int64_t t = 0; t < 120; ++t) {
    for (std::int64_t k = 0; k < kM; ++k) x[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(sample(t * kM + k));
    const TSegmentRSP e = DetectBreaths(x.data(), kM, kRate, t == 0 ? StateNREMS : StateWake, cycles);
    const TSegmentRSP& g = r.SegmentStats[static_cast<std::size_t>(t)];
    ASSERT_EQ(g.CycleCount, e.CycleCount) << t;
    ASSERT_EQ(g.PeakPositions, e.PeakPositions) << t;
    ASSERT_EQ(g.MeanValley, e.MeanValley) << t;
    ASSERT_EQ(g.State, e.State) << t;
  }
}

TEST_F(RespirationSearch, ManyApneasAreAllRecordedAndRunsStopAtTheDataEnd) {
  // Breathing for 3 seconds, then a pause for the rest of every segment; the
  // last segment's pause reaches the end of the recording.
  OpenWith({RespirationChannel()}, 6000, [](std::int64_t t) { return t % kM < 96 ? Breath(t) : 0; });
  const TRespirationResult r = Search();
  ASSERT_EQ(r.Outcome, TRespirationResult::TOutcome::Completed);
  // One apnea per segment: each pause is followed by breathing again, and a
  // pause is never found twice (the scan resumes past it).
  ASSERT_EQ(r.DetectedEvents.ApneaCount, 600);
  const TApnea& last = r.DetectedEvents.Apneas.back();
  EXPECT_EQ(last.Segment, 599);
  EXPECT_EQ(last.EndMs, 10000);  // the run ends with the recording
  for (const TApnea& a : r.DetectedEvents.Apneas) ASSERT_LE(a.EndMs, 10000 + 3000) << a.Segment;
}

TEST_F(RespirationSearch, AHypopneaThatDipsToTheApneaLevelIsAnApneaOnly) {
  // Segment 50: a quarter amplitude stretch that goes flat in its middle.
  OpenWith({RespirationChannel()}, 1200, [](std::int64_t t) -> double {
    const std::int64_t seg = t / kM, local = t % kM;
    if (seg == 50 && local >= 100 && local < 260) return local >= 150 && local < 210 ? 0 : Breath(t, 250.0);
    return Breath(t);
  });
  const TRespirationResult r = Search();
  ASSERT_EQ(r.Outcome, TRespirationResult::TOutcome::Completed);
  EXPECT_EQ(r.DetectedEvents.HypopneaCount, 0);
  ASSERT_EQ(r.DetectedEvents.ApneaCount, 1);
  EXPECT_EQ(r.DetectedEvents.Apneas[0].Segment, 50);
}

// ---- DetectBreaths -------------------------------------------------------------

TEST(DetectBreaths, CyclesAreResetPerSegmentAndShortBreathsHaveFiniteRates) {
  std::array<TRSP, 100> cycles{};
  // A segment with a single rising crossing: no cycle.
  std::vector<std::int16_t> one(320, 0);
  for (std::size_t k = 0; k < 50; ++k) one[k] = -5;
  EXPECT_EQ(DetectBreaths(one.data(), 320, 32, StateNREMS, cycles).CycleCount, 0);

  // Fast breaths (period 20 samples at 32 Hz: under a second) in Wake.
  std::vector<std::int16_t> fast(320);
  for (std::size_t k = 0; k < fast.size(); ++k)
    fast[k] = static_cast<std::int16_t>(std::lround(100 * std::sin(2.0 * std::numbers::pi * (k + 1) / 20.0)));
  const TSegmentRSP s = DetectBreaths(fast.data(), 320, 32, StateWake, cycles);
  EXPECT_EQ(s.CycleCount, 15);
  EXPECT_DOUBLE_EQ(s.MeanDuration, 20.0 / 32.0);
  EXPECT_DOUBLE_EQ(s.MeanRate, 1.6);
  EXPECT_TRUE(std::isfinite(s.RateSD));
  EXPECT_DOUBLE_EQ(s.MeanValley, -100.0);

  // The same segment after another: the earlier cycles leave nothing behind.
  EXPECT_EQ(DetectBreaths(one.data(), 320, 32, StateNREMS, cycles).CycleCount, 0);
  EXPECT_EQ(cycles[5].Rise, 0);
}

TEST(DetectBreaths, ValleysLieBetweenTheRiseAndTheNextRise) {
  // Rises at 1, 21, 40 and 80. The fall at 25 comes too soon after the one
  // at 20 and is ignored, so the fall recorded for the second cycle (60)
  // lies past its end: that cycle's valley is taken over the whole cycle.
  std::vector<std::int16_t> x(100, 10);
  x[0] = -1;
  x[20] = -7;
  for (std::size_t k = 25; k < 40; ++k) x[k] = -30;
  for (std::size_t k = 60; k < 80; ++k) x[k] = -50;
  std::array<TRSP, 100> cycles{};
  const TSegmentRSP s = DetectBreaths(x.data(), 100, 32, StateNREMS, cycles);
  ASSERT_EQ(s.CycleCount, 3);
  EXPECT_EQ(cycles[1].Rise, 21);
  EXPECT_EQ(cycles[1].NextRise, 40);
  EXPECT_EQ(cycles[1].Fall, 60);
  EXPECT_DOUBLE_EQ(s.MeanValley, (-7.0 - 30.0 - 50.0) / 3.0);
  EXPECT_EQ(s.PeakCount, 2);
}

// ---- Tables --------------------------------------------------------------------

TEST(RespirationTables, EventTableWithoutEventsAndNotesKeptByIndex) {
  TREvent detected, listed;
  const TRespirationParameters p = TRespirationParameters::FromControls(1000, 20, 40);
  ListTable t = RespirationEventTable(detected, listed, false, p);
  ASSERT_EQ(t.RowCount(), 2);
  EXPECT_EQ(t.Cell(0, 0), "Apnea");
  EXPECT_EQ(t.Cell(0, 1), "n = 0");
  EXPECT_EQ(t.Cell(0, 2), "ATh = 0.2");
  EXPECT_EQ(t.Cell(0, 3), "HTh = 0.4");
  EXPECT_EQ(t.Cell(0, 4), "MS = 1000");
  EXPECT_EQ(t.Cell(1, 5), "Notes");

  TApnea a;
  a.Segment = 99;
  a.StartMs = 2937;
  a.EndMs = 6375;
  a.LengthMs = 3437;
  detected.Apneas = {a, a, a};
  detected.ApneaCount = 3;
  ListEvents(detected, listed);
  EXPECT_TRUE(SetEventNote(listed, false, 2, "ABCDEFGHIJKLMNOPQRST"));
  EXPECT_FALSE(SetEventNote(listed, false, 3, "x"));
  EXPECT_FALSE(SetEventNote(listed, true, 0, "x"));
  t = RespirationEventTable(detected, listed, false, p);
  ASSERT_EQ(t.RowCount(), 5);
  EXPECT_EQ(t.Cell(4, 0), "3");
  EXPECT_EQ(t.Cell(4, 1), "100");
  EXPECT_EQ(t.Cell(4, 2), "2937");
  EXPECT_EQ(t.Cell(4, 4), "3437");
  EXPECT_EQ(t.Cell(4, 5), "ABCDEFGHIJKLMNO");

  // A later search with fewer events drops the notes beyond its count; one
  // with more keeps the notes of the indices it shares.
  detected.ApneaCount = 2;
  ListEvents(detected, listed);
  detected.ApneaCount = 3;
  ListEvents(detected, listed);
  EXPECT_EQ(RespirationEventTable(detected, listed, false, p).Cell(4, 5), "");
  EXPECT_EQ(RespirationEventTable(detected, listed, true, p).Cell(0, 0), "Hypopnea");
}

TEST(RespirationTables, DataRowsOfAllSegmentsAndOfOneState) {
  std::vector<TSegmentRSP> stats(400);
  TSegmentRSP& s = stats[367];
  s.State = 2;
  s.MeanRate = 1.5;
  s.RateSD = 0.25;
  s.MeanDuration = 0.6667;
  s.DurationSD = 0.1;
  s.PeakCount = 3;
  s.MeanPeak = 123.456;
  s.PeakSD = 7.891;
  s.MeanValley = -45.5;
  s.ValleySD = 2;
  stats[3].State = 2;
  const std::vector<std::string> row = {"368", "2", " 1: 1:10", " 1.50", " 0.25", " 0.67", " 0.10", "  3",
                                        " 123.46", "   7.89", " -45.50", "   2.00"};
  const ListTable all = RespirationDataTable(stats, 400, 10, 0);
  ASSERT_EQ(all.RowCount(), 401);
  EXPECT_EQ(all.Cell(0, 0), "Segment= 400");
  EXPECT_EQ(all.Cell(0, 11), "Valley SD");
  for (int c = 0; c < 12; ++c) EXPECT_EQ(all.Cell(368, c), row[static_cast<std::size_t>(c)]) << c;

  const ListTable sleep = RespirationDataTable(stats, 400, 10, 2);
  ASSERT_EQ(sleep.RowCount(), 3);
  EXPECT_EQ(sleep.Cell(0, 0), "n=   2");
  EXPECT_EQ(sleep.Cell(0, 12), "Valley SD");
  EXPECT_EQ(sleep.Cell(1, 0), "4");
  EXPECT_EQ(sleep.Cell(2, 0), "368");
  for (int c = 0; c < 12; ++c) EXPECT_EQ(sleep.Cell(2, c + 1), row[static_cast<std::size_t>(c)]) << c;

  // Any segment length: segment 367 of 30-second segments starts at 3:03:30.
  EXPECT_EQ(RespirationDataTable(stats, 400, 30, 0).Cell(368, 2), " 3: 3:30");
}

// The markers of the expanded view: a segment's peaks, clamped to the
// statistics' capacity; nothing for a segment outside them or before the
// statistics exist, and the vectors are left as they were.
TEST(RespirationBreathPeaks, PeaksOfASegmentOnlyWhereStatisticsExist) {
  TRespirationAnalysis a;
  a.Result.SegmentStats.resize(2);
  TSegmentRSP& s = a.Result.SegmentStats[1];
  s.PeakCount = 2;
  s.PeakValues[0] = 900, s.PeakValues[1] = -3;
  s.PeakPositions[0] = 22, s.PeakPositions[1] = 46;
  std::vector<double> values;
  std::vector<std::int32_t> positions;
  EXPECT_FALSE(a.BreathPeaks(1, values, positions)) << "breaths not ready";
  a.Result.BreathsReady = true;
  for (int segment : {-1, 2}) EXPECT_FALSE(a.BreathPeaks(segment, values, positions)) << segment;
  EXPECT_TRUE(values.empty() && positions.empty());
  ASSERT_TRUE(a.BreathPeaks(1, values, positions));
  EXPECT_EQ(values, (std::vector<double>{900.0, -3.0}));
  EXPECT_EQ(positions, (std::vector<std::int32_t>{22, 46}));
  s.PeakCount = TSegmentRSP::kMaxPeaks + 7;  // a corrupt count reads no further than the arrays
  values.clear();
  positions.clear();
  ASSERT_TRUE(a.BreathPeaks(1, values, positions));
  EXPECT_EQ(values.size(), static_cast<std::size_t>(TSegmentRSP::kMaxPeaks));
  s.PeakCount = -4;
  values.clear();
  EXPECT_TRUE(a.BreathPeaks(1, values, positions));
  EXPECT_TRUE(values.empty());
}

}  // namespace
}  // namespace morvane
