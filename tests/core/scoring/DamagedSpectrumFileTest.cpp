// Damaged spectrum files (".PDD") beside a recording: every reader (the
// scoring window's opener and page reader, the SEF list, the FFT group
// summary) tells the same fault with the field, its offset and its value, and
// a file that cannot be used never stops the recording from opening.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ScoringTestUtil.h"
#include "core/common/Errors.h"
#include "core/lists/ScoreListModel.h"
#include "core/lists/SpectrumLists.h"
#include "core/recording/SpectrumFile.h"
#include "core/scoring/FFTPass.h"
#include "core/scoring/SegmentSamples.h"
#include "core/summary/FFTSummary.h"
#include "support/SpectrumFileWriter.h"

namespace morvane::test {
namespace {

namespace lf = listfiles;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class DamagedSpectrumFileTest : public ScoringFixture {
 protected:
  DamagedSpectrumFileTest() { Rec.SetPageSegments(12); }

  // Two flagged channels of the recording's three: bins 0 .. 80 and 2 .. 39
  // (476 bytes a segment); the powers are 1 + bin.
  static lf::SpectrumFileLayout Layout(std::int64_t segments) {
    lf::SpectrumFileLayout pdd;
    pdd.AD = {{true, 0, 81, 0.5, 128, 2}, {true, 2, 40, 0.5, 128, 2}, {false, 0, 81, 0.5, 1, 9}};
    pdd.DOCount = 1;
    pdd.Segments = segments;
    pdd.Power = [](std::int64_t, int, int bin) { return static_cast<float>(1 + bin); };
    return pdd;
  }

  // The recording (7200 s: 720 segments of 10 s) and its spectrum file.
  std::string Prepare(const lf::Bytes& pdd) {
    EXPECT_TRUE(lf::WriteBytes(Dir.File("RAT1.PDD"), pdd));
    EXPECT_TRUE(lf::WriteBytes(Dir.File("RAT1.slp"), lf::ScoreFile(10, lf::Bytes(720, 2))));
    return WriteRecording(OneHertzWriter(7200));
  }

  // What the FFT group summary says of the spectrum file (channel 2).
  std::vector<std::string> SummaryMessages() {
    FFTSummaryInput in;
    in.TotalHours = 1;
    in.Parameter.GroupCount = 1;
    in.Parameter.BlockMinutes = 30;
    in.Parameter.HighBin = 6;
    in.Parameter.BandCount = 1;
    in.Parameter.Bands[0] = TFFTParameter::BandFromBinNumbers(1, 3);
    in.Parameter.SetLimits(100000, 10, 100000, 10);
    in.Groups.resize(1);
    FFTFileRow row;
    row.SpectrumDir = row.ScoreDir = Dir.Path();
    row.SpectrumFile = "RAT1.PDD";
    row.ScoreFile = "RAT1.slp";
    row.Group = 1;
    row.SubjectId = 1;
    row.SelectedChannel = 2;
    in.Files.push_back(row);
    TProgress progress;
    return ComputeFFTSummary(in, progress).Value().Messages;
  }
};

// Fields that rule a spectrum file out: the recording opens without it, and
// every reader names the field, its offset and its value.
TEST_F(DamagedSpectrumFileTest, FieldErrorsAreToldAlikeByEveryReader) {
  struct Case {
    const char* what;
    std::size_t offset;
    std::int32_t value;
    const char* expected;
  };
  const Case cases[] = {
      {"segment length 0", lf::kRecordDurationOffset, 0, "RecordDuration (the segment length) at offset 1696 is 0"},
      {"segment length above an hour", lf::kRecordDurationOffset, 3601,
       "RecordDuration (the segment length) at offset 1696 is 3601"},
      {"high bin beyond the window's bins", lf::kFirstChannelOffset + lf::kHighBinField, 65536,
       "channel 1 FFTHighBin at offset 2900 is 65536, beyond the 4096 bins"},
      {"high bin of channel 2 below its low bin", lf::kFirstChannelOffset + 512 + lf::kHighBinField, 1,
       "channel 2 FFTHighBin at offset 3412 is 1, not above FFTLowBin 2"},
      {"negative low bin", lf::kFirstChannelOffset + lf::kLowBinField, -7, "channel 1 FFTLowBin at offset 2896 is -7"},
      {"low bin beyond the window's bins", lf::kFirstChannelOffset + 512 + lf::kLowBinField, 5000,
       "channel 2 FFTLowBin at offset 3408 is 5000, beyond the 4096 bins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lf::Bytes pdd = lf::SpectrumFile(Layout(720));
    lf::PutI32(pdd, c.offset, c.value);
    const std::string path = Prepare(pdd);
    Sink.Clear();
    ASSERT_EQ(Open(path), TOpenRecording::OpenResult::Opened);
    EXPECT_TRUE(Rec.IsOpen());
    EXPECT_TRUE(Rec.ScoreFileOpen());
    EXPECT_FALSE(Rec.SpectraOpen());
    EXPECT_FALSE(Rec.SpectrumFileOpen());
    ASSERT_EQ(Sink.Boxes.size(), 1u);
    EXPECT_EQ(Sink.Boxes[0].Text.rfind("Spectrum file " + Dir.File("RAT1.PDD") + ": ", 0), 0u);
    EXPECT_NE(Sink.Boxes[0].Text.find(c.expected), std::string::npos) << Sink.Boxes[0].Text;
    // Scoring goes on without spectra.
    ASSERT_TRUE(Rec.StartScoring());
    EXPECT_EQ(ReadPageSpectra(Rec).Records, 0);
    EXPECT_TRUE(TSegmentAccessor(Rec).Spectrum(0, 0).empty());
    ASSERT_TRUE(Rec.Close());

    const auto list = ReadSpectrumSEF(Dir.File("RAT1.PDD"));
    ASSERT_FALSE(list) << "the SEF list read it";
    EXPECT_NE(list.Error().Text.find(c.expected), std::string::npos) << list.Error().Text;
    const auto messages = SummaryMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(c.expected), std::string::npos) << messages[0];
  }
}

TEST_F(DamagedSpectrumFileTest, ShortBodyOpensSaysHowManySegmentsAndShowsNoSpectraPastItsEnd) {
  struct Case {
    const char* what;
    std::size_t extraBytes;  // of a record cut short after the whole ones
    const char* expected;
  };
  const Case cases[] = {
      {"ten whole records", 0, "holds 10 of the recording's 720 segments of 10 s"},
      {"ten and a part", 100, "holds 10 of the recording's 720 segments of 10 s (476 bytes each from offset 4384; "
                              "the file ends at 9244, inside segment 11); segments after 10 show no spectra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lf::Bytes pdd = lf::SpectrumFile(Layout(11));
    pdd.resize(lf::SpectrumHeaderBytes(Layout(0)) + 10 * 476 + c.extraBytes);
    const std::string path = Prepare(pdd);
    Sink.Clear();
    ASSERT_EQ(Open(path), TOpenRecording::OpenResult::Opened);
    EXPECT_TRUE(Rec.SpectraOpen());
    EXPECT_EQ(Rec.SpectrumLayout().Segments, 10);
    ASSERT_EQ(Sink.Boxes.size(), 1u);
    EXPECT_NE(Sink.Boxes[0].Text.find(c.expected), std::string::npos) << Sink.Boxes[0].Text;
    EXPECT_EQ(Sink.Boxes[0].Text.rfind("Spectrum file " + Dir.File("RAT1.PDD") + " holds 10 ", 0), 0u);

    ASSERT_TRUE(Rec.StartScoring());
    // First page (segments 0 .. 11): the ten stored ones have spectra, the
    // two after them none (not even the part of segment 11).
    EXPECT_EQ(ReadPageSpectra(Rec).Records, 10);
    const TSegmentAccessor samples(Rec);
    for (std::int64_t s = 0; s < 12; ++s) {
      const auto spectrum = samples.Spectrum(1, s);
      if (s < 10) {
        ASSERT_EQ(spectrum.size(), 38u) << s;
        EXPECT_EQ(spectrum[0], 3.0f) << s;  // bin 2
      } else {
        EXPECT_TRUE(spectrum.empty()) << s;
      }
    }
    // A later page lies wholly past the end.
    Rec.GoToSegment(40);
    EXPECT_EQ(ReadPageSpectra(Rec).Records, 0);
    for (std::int64_t s = 36; s < 48; ++s) EXPECT_TRUE(TSegmentAccessor(Rec).Spectrum(0, s).empty()) << s;
    EXPECT_EQ(Sink.Boxes.size(), 1u);  // nothing more is told
    ASSERT_TRUE(Rec.Close());

    // The SEF list lists the ten; the summary reads them.
    ScoreListModel model;
    RecordingSink listSink;
    ASSERT_TRUE(ShowOutcome(model.OpenSEFFile(Dir.File("RAT1.PDD"), {}), listSink));
    EXPECT_EQ(model.SpectrumSegments, 10);
    EXPECT_TRUE(listSink.Boxes.empty());
  }
}

TEST_F(DamagedSpectrumFileTest, NotANumberAndInfinityAreShownAsTheyAreAndToldOnce) {
  lf::SpectrumFileLayout layout = Layout(720);
  // Segment 3: channel 1 bin 5 is NaN; segment 4: channel 2 bin 7 is +inf;
  // segment 5: channel 2 bins 3 and 4 are -inf and +inf.
  layout.Power = [](std::int64_t s, int c, int bin) {
    if (s == 3 && c == 0 && bin == 5) return kNaN;
    if (s == 4 && c == 1 && bin == 7) return kInf;
    if (s == 5 && c == 1 && bin == 3) return -kInf;
    if (s == 5 && c == 1 && bin == 4) return kInf;
    return static_cast<float>(1 + bin);
  };
  const std::string path = Prepare(lf::SpectrumFile(layout));
  ASSERT_EQ(Open(path), TOpenRecording::OpenResult::Opened);
  ASSERT_TRUE(Rec.SpectraOpen());
  EXPECT_TRUE(Sink.Boxes.empty());  // the body is read page by page
  ASSERT_TRUE(Rec.StartScoring());
  const TPageSpectra first = ReadPageSpectra(Rec);
  EXPECT_EQ(first.Records, 24);
  const TSegmentAccessor samples(Rec);
  EXPECT_TRUE(std::isnan(samples.Spectrum(0, 3)[5]));
  EXPECT_EQ(samples.Spectrum(1, 4)[5], kInf);  // bin 7 is the sixth stored
  EXPECT_EQ(samples.Spectrum(1, 5)[1], -kInf);
  EXPECT_TRUE(Sink.Boxes.empty());  // returned to the window, not shown by the routine
  ASSERT_EQ(first.Notices.size(), 1u);
  const TError& told = first.Notices[0];
  EXPECT_EQ(told.Caption, "Error message");
  EXPECT_EQ(told.File, Dir.File("RAT1.PDD"));
  EXPECT_EQ(told.Text.rfind("Spectrum file " + Dir.File("RAT1.PDD") + ": ", 0), 0u);
  // 4384 + 3 x 476 + 5 x 4
  EXPECT_NE(told.Text.find("the power of bin 5 of channel 1 in segment 4 (offset 5832) is nan"), std::string::npos)
      << told.Text;
  EXPECT_TRUE(ReadPageSpectra(Rec).Notices.empty());  // told once for the open file
  Rec.GoToSegment(12);
  EXPECT_TRUE(ReadPageSpectra(Rec).Notices.empty());
  ASSERT_TRUE(Rec.Close());

  // The SEF list shows the last channel's edges: what segment 4 and 5 hold.
  ScoreListModel model;
  RecordingSink listSink;
  ASSERT_TRUE(ShowOutcome(model.OpenSEFFile(Dir.File("RAT1.PDD"), {}), listSink));
  EXPECT_EQ(model.Table.Cell(4, 4), "14");  // segment 3: channel 2 holds numbers
  for (int h = 4; h < 8; ++h) {
    EXPECT_EQ(model.Table.Cell(5, h), "inf");
    EXPECT_EQ(model.Table.Cell(6, h), "nan");
  }
  EXPECT_NE(model.Spectrum.Channels[0].Values[3].SEF50, model.Spectrum.Channels[0].Values[3].SEF50);
  EXPECT_EQ(model.Spectrum.NonFiniteSegments, 3);
  ASSERT_EQ(listSink.Boxes.size(), 1u);
  EXPECT_NE(listSink.Boxes[0].Text.find("is nan"), std::string::npos) << listSink.Boxes[0].Text;
  EXPECT_NE(listSink.Boxes[0].Text.find("3 segments"), std::string::npos) << listSink.Boxes[0].Text;
}

// A window size no pass uses does not size the page spectra (it would ask
// for 94 MB a channel); the file is used.
TEST_F(DamagedSpectrumFileTest, WindowAboveTheLargestDoesNotSizeTheBuffers) {
  for (std::int32_t window : {4096, 65536}) {
    SCOPED_TRACE(window);
    lf::Bytes pdd = lf::SpectrumFile(Layout(720));
    lf::PutI32(pdd, lf::kFirstChannelOffset + 184, window);
    ASSERT_EQ(Open(Prepare(pdd)), TOpenRecording::OpenResult::Opened);
    EXPECT_TRUE(Rec.SpectraOpen());
    // 4096: 2048 x 7200 / 10 floats; 65536: three pages of 81 bins.
    EXPECT_EQ(Rec.FFTFileConfig().ADChannels[0].FloatSamples.size(), window == 4096 ? 1474560u : 3u * 12 * 81);
    ASSERT_TRUE(Rec.Close());
  }
}

}  // namespace
}  // namespace morvane::test
