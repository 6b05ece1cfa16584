// The read-only accessor of the loaded pages' samples and the analysis
// results kept beside the channel records.
#include <gtest/gtest.h>

#include "ScoringTestUtil.h"
#include "core/scoring/AnalysisResults.h"
#include "core/scoring/SegmentSamples.h"

namespace morvane::test {
namespace {

class SegmentSamplesTest : public ScoringFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(Open(WriteRecording(OneHertzWriter(4 * 3600)), 0, 2 * 3600), TOpenRecording::OpenResult::Opened);
    ASSERT_TRUE(Rec.StartScoring());
    ASSERT_EQ(Rec.SegmentLength(), 10);
    ASSERT_EQ(Rec.PageSegments(), 180);
  }
  // Moves to segment s and loads its pages.
  void MoveTo(std::int32_t s) {
    Rec.GoToSegment(s);
    Rec.LoadPages();
  }
};

TEST_F(SegmentSamplesTest, PreviousCurrentAndNextOfIntAndFloatChannels) {
  MoveTo(200);
  const TSegmentAccessor a(Rec);
  for (int ch : {0, 1, 2}) {
    SCOPED_TRACE(ch);
    const TSegmentSamples prev = a.Previous(ch), cur = a.Current(ch), next = a.Next(ch);
    ASSERT_EQ(cur.Size(), 10);
    EXPECT_EQ(cur.IsFloat(), ch == 2);
    EXPECT_EQ(cur.Segment, 200);
    EXPECT_EQ(cur.SampleRate, 1);
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(prev.At(k), SecondSample(ch, 1990 + k));
      EXPECT_EQ(cur.At(k), SecondSample(ch, 2000 + k));
      EXPECT_EQ(next.At(k), SecondSample(ch, 2010 + k));
    }
    const TSegmentSamples around = a.Around(ch);
    ASSERT_EQ(around.Size(), 30);
    EXPECT_EQ(around.Segment, 199);
    EXPECT_EQ(around.At(0), SecondSample(ch, 1990));
    EXPECT_EQ(around.At(29), SecondSample(ch, 2019));
  }
  // Any segment of the three loaded pages, none outside them.
  EXPECT_EQ(a.Segment(0, 0).At(0), SecondSample(0, 0));
  EXPECT_EQ(a.Segment(0, 539).At(9), SecondSample(0, 5399));
  EXPECT_TRUE(a.Segment(0, 540).Empty());
  EXPECT_TRUE(a.Segment(0, -1).Empty());
  EXPECT_TRUE(a.Segment(3, 200).Empty());   // no such analog input
  EXPECT_TRUE(a.Segment(-1, 200).Empty());
  EXPECT_EQ(a.Digital(0, 200).size(), 10u);
  EXPECT_EQ(a.Digital(0, 200)[3], static_cast<std::uint8_t>(2003 % 250 + 1));
  EXPECT_TRUE(a.Digital(1, 200).empty());
}

TEST_F(SegmentSamplesTest, EnvelopeAtAPixelWidthAndEdgesOfTheWindow) {
  MoveTo(200);
  const TSegmentAccessor a(Rec);
  const std::vector<TEnvelopePixel> env = a.Envelope(0, 200, 5);
  ASSERT_EQ(env.size(), 5u);
  EXPECT_EQ(env[0].Min, SecondSample(0, 2000));
  EXPECT_EQ(env[4].Max, SecondSample(0, 2009));
  EXPECT_TRUE(a.Envelope(0, 900, 5).empty());

  // First segment: nothing before it; the stretch around it starts one segment early.
  MoveTo(0);
  const TSegmentAccessor first(Rec);
  EXPECT_TRUE(first.Previous(0).Empty());
  EXPECT_EQ(first.Around(0).Size(), 30);
  EXPECT_EQ(first.Around(0).Segment, -1);
  EXPECT_EQ(first.Current(0).At(0), SecondSample(0, 0));
  // Page loading put zeros before the first segment, in every analog input.
  for (int ch : {0, 1, 2})
    for (int k = 0; k < 10; ++k) EXPECT_EQ(first.Around(ch).At(k), 0.0) << ch << " " << k;
  // Last segment of the window: no next one.
  MoveTo(719);
  const TSegmentAccessor last(Rec);
  EXPECT_EQ(last.Current(0).At(0), SecondSample(0, 7190));
  EXPECT_TRUE(last.Next(0).Empty());
  EXPECT_EQ(last.Around(0).Size(), 30);
  // ... and after the window's last one (the file holds data there).
  for (int k = 20; k < 30; ++k) EXPECT_EQ(last.Around(1).At(k), 0.0) << k;
  EXPECT_EQ(last.Around(1).At(19), SecondSample(1, 7199));
}

TEST_F(SegmentSamplesTest, NothingLoadedGivesEmptyViews) {
  TOpenRecording closed;
  const TSegmentAccessor a(closed);
  EXPECT_TRUE(a.Current(0).Empty());
  EXPECT_TRUE(a.Around(0).Empty());
  EXPECT_TRUE(a.Digital(0, 0).empty());
  EXPECT_TRUE(a.Spectrum(0, 0).empty());
  EXPECT_FALSE(a.Holds(0));
}

struct TToolResult {
  int Value = 0;
};

TEST_F(SegmentSamplesTest, AnalysisResultsLiveBesideTheChannelsAndEndWithTheRecording) {
  Rec.MutableResults().Channel(1).SEF.SetSegmentCount(720);
  Rec.MutableResults().Get<TToolResult>().Value = 7;
  EXPECT_EQ(Rec.MutableResults().Get<TToolResult>().Value, 7);
  ASSERT_NE(Rec.Results().FindChannel(1), nullptr);
  EXPECT_EQ(Rec.Results().FindChannel(1)->SEF.SegmentCount, 720);
  EXPECT_EQ(Rec.Results().FindChannel(5), nullptr);
  const std::uint64_t generation = Rec.Results().Generation();
  Rec.Close();
  EXPECT_EQ(Rec.Results().Find<TToolResult>(), nullptr);
  EXPECT_EQ(Rec.Results().ChannelCount(), 0u);
  EXPECT_GT(Rec.Results().Generation(), generation);
}

}  // namespace
}  // namespace morvane::test
