// The stretch the ECG window analyses, taken from a recording opened and
// paged by the core: channel checks and clipping at the end of the score
// window and of the recording.
#include <gtest/gtest.h>

#include <string>

#include "core/analysis/EcgAnalysis.h"
#include "core/dsp/CurveFit.h"
#include "core/scoring/ScoringTestUtil.h"

namespace morvane::test {
namespace {

constexpr int kRate = 100;  // ECG samples per second
constexpr int kBeatEvery = 20;  // samples: 5 beats a second

// Channel 0 EEG, 1 ECG (16-bit, 100 Hz), 2 ECG stored as floats, 3 ECG at 10 Hz.
RecordingWriter EcgWriter(std::int64_t seconds) {
  AdChannel eeg;
  eeg.sampleRate = 10;
  AdChannel ecg;
  ecg.channelType = 5;
  ecg.label = ecg.typeName = "ECG";
  ecg.sampleRate = kRate;
  AdChannel floatEcg = FloatChannel(kRate, "ECGF");
  floatEcg.channelType = 5;
  AdChannel slowEcg = ecg;
  slowEcg.sampleRate = 10;
  RecordingWriter w;
  w.RecordDuration(10).AddAd(eeg).AddAd(ecg).AddAd(floatEcg).AddAd(slowEcg).Records(seconds / 10);
  w.AdSamples([](int channel, std::int64_t k) -> double {
    if (channel == 1) return k % kBeatEvery == 12 ? 1000 : 0;
    return 0;
  });
  return w;
}

class EcgStretchTest : public ScoringFixture {};

TEST_F(EcgStretchTest, ChecksTheChannelAtEveryCall) {
  ASSERT_EQ(Open(WriteRecording(EcgWriter(2000))), TOpenRecording::OpenResult::Opened);
  EXPECT_FALSE(EcgStretch(Rec, 1, 0, 120).Ok());  // nothing loaded before scoring starts
  ASSERT_TRUE(Rec.StartManualScoring(0, 2000));
  const struct {
    int channel;
    const char* text;
  } refused[] = {
      {0, "Channel 1 is not an ECG channel"},
      {2, "Channel 3 does not hold 16-bit integer samples"},
      {3, "below 20 Hz"},
      {4, "Channel 5 does not exist in this recording"},
      {-1, "does not exist"},
  };
  for (const auto& c : refused) {
    const auto s = EcgStretch(Rec, c.channel, 0, 120);
    ASSERT_FALSE(s.Ok()) << c.channel;
    EXPECT_NE(s.Error().Text.find(c.text), std::string::npos) << s.Error().Text;
  }
  const auto r = EcgStretch(Rec, 1, 3, 120);
  ASSERT_TRUE(r.Ok()) << r.Error().Text;
  const TEcgStretch& s = r.Value();
  EXPECT_EQ(s.Count, 120 * kRate);
  EXPECT_FALSE(s.Clipped);
  EXPECT_EQ(s.FirstSegment, 3);
  // The stretch starts at segment 3 of the page: sample 3000 of the recording.
  EXPECT_EQ(s.Samples[12], 1000);
  EXPECT_EQ(s.Samples[11], 0);

  // Whole segments only: 35 s of 10-s segments analyse 30 s.
  EXPECT_EQ(EcgStretch(Rec, 1, 3, 35).Value().Count, 30 * kRate);
  // A segment outside the page.
  EXPECT_FALSE(EcgStretch(Rec, 1, Rec.PageSegments(), 120).Ok());
}

TEST_F(EcgStretchTest, ClippedAtTheScoreWindowEndSoNoBeatsComeFromClearedSamples) {
  ASSERT_EQ(Open(WriteRecording(EcgWriter(2000))), TOpenRecording::OpenResult::Opened);
  ASSERT_TRUE(Rec.StartManualScoring(0, 1000));  // score window ends at 1000 s
  const auto r = EcgStretch(Rec, 1, 95, 120);
  ASSERT_TRUE(r.Ok()) << r.Error().Text;
  const TEcgStretch& s = r.Value();
  EXPECT_TRUE(s.Clipped);
  EXPECT_EQ(s.Count, 50 * kRate);
  EXPECT_EQ(s.Readable, 50 * kRate);
  TCurveFit fit;
  const TEcgAnalysis a = AnalyseEcg(s.Samples, s.Count, s.Readable, s.SampleRate, fit);
  ASSERT_TRUE(a.Ok()) << a.Error;
  // 250 R peaks in 50 s, every one on a real beat.
  EXPECT_EQ(a.BeatCount, 249);
  for (const TEcgBeat& b : a.Beats) EXPECT_EQ(b.RSample % kBeatEvery, 12) << b.RSample;

  // Past the end nothing is left to analyse.
  const auto none = EcgStretch(Rec, 1, 100, 120);
  ASSERT_FALSE(none.Ok());
  EXPECT_NE(none.Error().Text.find("shorter than the detector's 210-ms window"), std::string::npos);
}

TEST_F(EcgStretchTest, ClippedAtTheRecordingsEnd) {
  ASSERT_EQ(Open(WriteRecording(EcgWriter(1000))), TOpenRecording::OpenResult::Opened);
  ASSERT_TRUE(Rec.StartManualScoring(0, 5000));  // the score window reaches past the file
  const auto r = EcgStretch(Rec, 1, 90, 120);
  ASSERT_TRUE(r.Ok()) << r.Error().Text;
  EXPECT_EQ(r.Value().Count, 100 * kRate);
  EXPECT_EQ(r.Value().Readable, 100 * kRate);
}

}  // namespace
}  // namespace morvane::test
