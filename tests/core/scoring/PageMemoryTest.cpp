// The memory a scoring run asks for, worked out before any of it is taken,
// and the recordings refused for it at open and at "Manual Score".
#include "core/scoring/PageMemory.h"

#include "ScoringTestUtil.h"
#include "core/common/MemoryLimit.h"
#include "core/dsp/Envelope.h"

#include <filesystem>
#include <limits>

namespace morvane::test {
namespace {

TEST(PageMemoryTest, SamplesOfThreePagesPlusTheViewsEnvelopes) {
  // 180 segments of 10 s: 5400 buffered seconds a channel.
  const std::int64_t slot = EnvelopeSlotBytes(10);
  EXPECT_EQ(slot, static_cast<std::int64_t>(sizeof(std::vector<TEnvelopePixel>)) + 1 + 10 * 16 + 16);
  const std::vector<TPageChannel> channels = {
      {256, 2, true},   // 16-bit EEG
      {100, 6, true},   // float channel (its 16-bit copy too)
      {10, 1, false},   // digital
      {0, 2, true},     // no rate: no buffer
  };
  const TPageMemory m = EstimatePageMemory(channels, 180, 10, 10);
  EXPECT_EQ(m.SampleBytes, 256 * 5400 * 2 + 100 * 5400 * 6 + 10 * 5400);
  EXPECT_EQ(m.ViewBytes, 2 * 180 * slot);
  EXPECT_EQ(m.Channels, 3);
  EXPECT_EQ(m.Total(), m.SampleBytes + m.ViewBytes);
}

TEST(PageMemoryTest, TheHeaderThatAsksForTooMuchAndHostileFigures) {
  // 65,535 analog channels at 1 Hz: each field legal, together gigabytes.
  const std::vector<TPageChannel> many(65535, TPageChannel{1, 2, true});
  const TPageMemory m = EstimatePageMemory(many, 180, 10, 10);
  EXPECT_EQ(m.SampleBytes, 65535LL * 5400 * 2);
  EXPECT_GT(m.Total(), kWorkingMemoryCap);
  // Figures no recording holds saturate instead of wrapping.
  const std::vector<TPageChannel> hostile(70000, TPageChannel{std::int64_t{1} << 40, 6, true});
  EXPECT_EQ(EstimatePageMemory(hostile, 1 << 30, 1 << 30, 1 << 30).Total(), std::numeric_limits<std::int64_t>::max());
  const std::string text = PageMemoryRefusal("/d/RAT1.ODF", m, 10, 180, std::int64_t{2} << 30, "The recording is not opened.");
  EXPECT_EQ(text, "The pages of /d/RAT1.ODF need " + BytesText(m.Total()) +
                      " of memory (65535 channels, 10-second segments, 180 a page); this computer allows 2.0 GiB "
                      "for them (a quarter of this computer's memory, at most 2.0 GiB). The recording is not opened.");
}

class PageMemoryOpenTest : public ScoringFixture {};

TEST_F(PageMemoryOpenTest, ARecordingWhosePagesDoNotFitIsRefusedBeforeAnythingIsMade) {
  // Legal channel by channel: 8 channels of 100 kHz ask for more than any
  // limit leaves (8 x 100000 x 2160 s x 2 bytes with 4-second segments).
  RecordingWriter w;
  w.RecordDuration(1);
  for (int i = 0; i < 8; ++i) w.AddAd({.channelType = 0, .label = "EEG", .typeName = "EEG", .sampleRate = 100000});
  w.AdSamples([](int, std::int64_t) { return 0.0; }).Records(1);
  const std::string path = WriteRecording(w);
  EXPECT_EQ(Open(path, 0, 100), TOpenRecording::OpenResult::NotOpened);
  EXPECT_FALSE(Rec.IsOpen());
  ASSERT_EQ(Sink.Boxes.size(), 1u);
  EXPECT_EQ(Sink.Boxes[0].Text.rfind("The pages of " + path + " need ", 0), 0u) << Sink.Boxes[0].Text;
  EXPECT_TRUE(Sink.Mentions("this computer allows " + BytesText(WorkingMemoryLimit())));
  EXPECT_TRUE(Sink.Mentions("The recording is not opened."));
  EXPECT_EQ(Sink.Boxes[0].Caption, "Error message");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("RAT1.slp")));  // no score file made for it
}

TEST_F(PageMemoryOpenTest, ManualScoreChecksThePagesOfTheSegmentLengthInUse) {
  // Fits with 10-second segments, not once they are an hour long.
  RecordingWriter w;
  w.RecordDuration(10).AddAd({.channelType = 0, .label = "EEG", .typeName = "EEG", .sampleRate = 2000});
  w.AdSamples([](int, std::int64_t) { return 0.0; }).Records(72);
  const std::string path = WriteRecording(w);
  ASSERT_EQ(Open(path, 0, 720), TOpenRecording::OpenResult::Opened);
  ASSERT_TRUE(Rec.StartScoring());
  Sink.Clear();
  ASSERT_TRUE(Rec.SetSegmentLength(3600));
  const TResult<TNotices> started = Rec.StartScoring();
  ASSERT_FALSE(started);
  EXPECT_FALSE(Rec.IsScoring());
  EXPECT_EQ(started.Error().Caption, "Error message");
  EXPECT_NE(started.Error().Text.find("3600-second segments"), std::string::npos) << started.Error().Text;
  EXPECT_NE(started.Error().Text.find("Scoring is stopped in this window."), std::string::npos);
  EXPECT_TRUE(Sink.Boxes.empty());
  EXPECT_TRUE(Rec.FileConfig().ADChannels[0].Samples.empty());  // the buffers went back
}

}  // namespace
}  // namespace morvane::test
