// Hostile sizes, unwritable score files, durable writes and damaged
// companion files of the open recording.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ScoringTestUtil.h"
#include "core/common/Errors.h"
#include "core/common/FileUtil.h"
#include "core/lists/ScoreFiles.h"
#include "core/scoring/FFTPass.h"
#include "support/AsNobody.h"
#include "support/SmallFileSystem.h"

namespace morvane::test {
namespace {

namespace fs = std::filesystem;
using OpenResult = TOpenRecording::OpenResult;
using Key = TOpenRecording::TKey;

// Adds nothing to ScoringFixture; each test uses its Dir, Sink, Rec, Open and WriteRecording, and
// opens the recording from a fresh message sink.
class DataSafetyTest : public ScoringFixture {};

// Each accepted length must open, become the recording's segment length and still be in the score
// file after Close, so opening and closing keeps the file's length field.
TEST_F(DataSafetyTest, ScoreFileSegmentLengthMustBeOneTheConfigurationOffers) {
  const std::string path = WriteRecording(OneHertzWriter(7200));
  const std::string slp = Dir.File("RAT1.slp");
  for (std::int32_t length : {4, 5, 6, 10, 12, 15, 20, 30}) {
    SCOPED_TRACE(length);
    // Rewritten on every pass, so each length starts from its own 50-segment file with every state
    // 1.
    WriteFileBytes(slp, ScoreFileBytes(length, ByteVector(50, 1)));
    Sink.Clear();
    ASSERT_EQ(Open(path), OpenResult::Opened);
    EXPECT_EQ(Rec.SegmentLength(), length);
    Rec.Close();
    EXPECT_EQ(ReadScoreFile(slp).Value().SegmentLength, length);
  }
  // Any other length: the recording opens for viewing, the message names the
  // length, scoring into the file is refused and the file never changes.
  for (std::int32_t length : {3600, 3, 7, 1, 60, 0, -10}) {
    SCOPED_TRACE(length);
    const ByteVector bytes = ScoreFileBytes(length, ByteVector(50, 1));
    WriteFileBytes(slp, bytes);
    Sink.Clear();
    ASSERT_EQ(Open(path), OpenResult::Opened);
    ASSERT_EQ(Sink.Boxes.size(), 1u);
    // The whole box must equal SegmentLengthRefusalText, and the two Mentions checks pin what it
    // must contain: the field name, offset 472, the bad value and the lengths that are offered.
    EXPECT_EQ(Sink.Boxes[0].Text, SegmentLengthRefusalText(slp, length));
    EXPECT_TRUE(Sink.Mentions("SegmentLength at offset 472 is " + std::to_string(length) + " seconds;"));
    EXPECT_TRUE(Sink.Mentions("4, 5, 6, 10, 12, 15, 20 or 30"));
    EXPECT_TRUE(Rec.IsOpen());
    EXPECT_FALSE(Rec.CanScore());
    // The refusal text stays on the recording, so later refusals can repeat the same message.
    EXPECT_EQ(Rec.ScoreFileUnwritable(), Sink.Boxes[0].Text);
    EXPECT_FALSE(Rec.StartManualScoring(0, 3600));
    // Viewing pages still starts; only the key below, the write and manual scoring are refused.
    ASSERT_TRUE(Rec.StartScoring());
    EXPECT_FALSE(Rec.PressKey(Key::State1).Acted);
    EXPECT_FALSE(Rec.WriteScoreFile());
    EXPECT_TRUE(Rec.Close());
    // Byte equality shows that neither Close nor the refused calls touched the file; ReadScoreFile
    // then fails on it, so the list reader refuses the same lengths.
    EXPECT_EQ(ReadFileBytes(slp), bytes);  // never changed
    EXPECT_FALSE(ReadScoreFile(slp));
  }
}

// One recording of zero seconds and one whose only 10-s record is cut 5 bytes short; both must be
// refused before any score file is announced or created.
TEST_F(DataSafetyTest, RecordingWithoutACompleteRecordIsRefusedBeforeAScoreFileIsCreated) {
  RecordingWriter empty = OneHertzWriter(0);
  const std::string a = WriteRecording(empty, "none.odf");
  const std::string b = WriteRecording(OneHertzWriter(10), "cut.odf");
  fs::resize_file(b, fs::file_size(b) - 5);  // its only record cut short
  for (const std::string& path : {a, b}) {
    SCOPED_TRACE(path);
    Sink.Clear();
    EXPECT_EQ(Open(path), OpenResult::NotOpened);
    EXPECT_EQ(Sink.Count("Creating a new Score file"), 0);
    EXPECT_TRUE(Sink.Mentions("holds no complete data record"));
    EXPECT_FALSE(Rec.IsOpen());
  }
  // The names checked are the upper-cased stems that the score files would get, as rat1.odf gets
  // RAT1.slp in the folder test below.
  EXPECT_FALSE(fs::exists(Dir.File("NONE.slp")));
  EXPECT_FALSE(fs::exists(Dir.File("CUT.slp")));
}

TEST_F(DataSafetyTest, ChannelWithoutSamplesGetsNoPageBufferWhateverItsRate) {
  // Found by the fuzzer: a 4-KB recording made the page buffers ask for 3.3 GB.
  RecordingWriter w = OneHertzWriter(3600);
  // The extra channel becomes the fourth channel record, index 3 below.
  AdChannel none;
  none.dataType = 5;  // a type without samples: its rate is never checked or read
  none.sampleRate = 1;
  w.AddAd(none);
  // The channel records start at 1224 + 1496 = 2720 and are 512 bytes each, so the fourth starts
  // at 4256 and this rate field sits 80 bytes in, at 4336.
  w.SetInt32(1224 + 1496 + 3 * 512 + 80, 2000000000);  // the fourth record's SampleRate
  ASSERT_EQ(Open(WriteRecording(w)), OpenResult::Opened);
  ASSERT_TRUE(Rec.StartManualScoring(0, 3600));
  EXPECT_TRUE(Rec.FileConfig().ADChannels[3].Samples.empty());
  // Only the channel without samples goes without a buffer; channel 0 keeps its 3 x 1800 samples.
  EXPECT_EQ(Rec.FileConfig().ADChannels[0].Samples.size(), 3u * 1800);
}

TEST_F(DataSafetyTest, RecordBuffersLeaveOutChannelsWithoutSamples) {
  // Found by the fuzzer too: the record buffers of the digital-output list.
  RecordingWriter w = OneHertzWriter(3600);
  AdChannel none;
  none.dataType = 5;
  none.sampleRate = 1;
  w.AddAd(none);
  // A smaller bad rate, which SizeRecordBuffers must still pass over, leaving index 3 empty.
  w.SetInt32(1224 + 1496 + 3 * 512 + 80, 100000);
  TFileConfig config;
  TRecordingConfig block;
  ASSERT_TRUE(config.Open(WriteRecording(w), block, TFileConfig::DurationFrom::RecordingBlock)) << config.LastError;
  ASSERT_TRUE(config.SizeRecordBuffers());
  EXPECT_TRUE(config.ADChannels[3].Samples.empty());
  EXPECT_EQ(config.ADChannels[0].Samples.size(), 10u);
  // Reading the first ten still works with the sampleless channel present.
  EXPECT_EQ(config.ReadData(0, 10), 1);
}

TEST_F(DataSafetyTest, DamagedSpectrumFileNamesItsReason) {
  const std::string path = WriteRecording(OneHertzWriter(3600));
  // The recording's own headers cut inside the channel records make a .PDD
  // whose headers cannot be read.
  ByteVector pdd = ReadFileBytes(path);
  // 1224 + 1496 + 100 = 2820 bytes: the file ends 100 bytes into the first channel record.
  pdd.resize(1224 + 1496 + 100);
  WriteFileBytes(Dir.File("RAT1.PDD"), pdd);
  ASSERT_EQ(Open(path), OpenResult::Opened);
  EXPECT_FALSE(Rec.SpectraOpen());
  ASSERT_FALSE(Sink.Boxes.empty());
  const std::string text = Sink.Boxes[0].Text;
  const std::string prefix = "Spectrum file " + Dir.File("RAT1.PDD") + ": ";
  ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
  // More than ten characters after the prefix means a reason was given, not just the file name.
  EXPECT_GT(text.size(), prefix.size() + 10) << "no reason given: " << text;
}

TEST_F(DataSafetyTest, ScoreFileReachesTheDiskAtEveryPageBoundaryAndOnClose) {
  const std::string path = WriteRecording(OneHertzWriter(7200));
  ASSERT_EQ(Open(path), OpenResult::Opened);
  ASSERT_TRUE(Rec.StartManualScoring(0, 7200));
  std::uint64_t before = SyncCount();
  // 179 keys stay inside the first page, so there is no sync yet; the 180th crosses the page
  // boundary.
  for (int i = 0; i < 179; ++i) Rec.PressKey(Key::State2);
  EXPECT_EQ(SyncCount(), before);  // inside a page nothing is written
  const auto out = Rec.PressKey(Key::State2);
  ASSERT_TRUE(out.Written);
  EXPECT_GT(SyncCount(), before);
  before = SyncCount();
  Rec.PressKey(Key::State3);
  ASSERT_TRUE(Rec.Close());
  EXPECT_GT(SyncCount(), before);
  // 520 header bytes plus one byte for each of the 181 scored segments: 180 from the State2 keys
  // and one from State3.
  EXPECT_EQ(ReadFileBytes(Dir.File("RAT1.slp")).size(), 520u + 181u);
}

TEST_F(DataSafetyTest, UnsavedSegmentsAreCounted) {
  const std::string path = WriteRecording(OneHertzWriter(7200));
  ASSERT_EQ(Open(path), OpenResult::Opened);
  ASSERT_TRUE(Rec.StartManualScoring(0, 7200));
  for (int i = 0; i < 5; ++i) Rec.PressKey(Key::State1);
  EXPECT_EQ(Rec.UnsavedSegmentCount(), 5);
  // Opened over the recording's own score stream, so the next page write is the one that fails.
  ASSERT_TRUE(Rec.ScoreStream().Open("/dev/full", "r+b"));  // every write fails from here
  // The page boundary's write fails; the keys after it are refused.
  for (int i = 5; i < 400; ++i) Rec.PressKey(Key::State2);
  // The failed page keeps segments 0 .. 179 unsaved; the keys after it do not add to the count.
  EXPECT_EQ(Rec.UnsavedSegmentCount(), 180);
  Rec.MutableScore().Segments[0].SetState(0);  // back to what the file holds there
  // The count compares each segment with what the file holds, so restoring one value drops it by
  // one.
  EXPECT_EQ(Rec.UnsavedSegmentCount(), 179);
}

TEST_F(DataSafetyTest, UnsavedSegmentsAreThoseTheFileDoesNotHoldAfterAPartlyStoredPage) {
  // A file system of one 4-KiB block: a page write that crosses it stores the
  // block (the header and 3576 score bytes) and fails on the rest.
  SmallFileSystem disk(fs::path(Dir.Path()) / "small", "4k");
  // Mounting a small file system can fail where the test runs; the test is skipped then rather
  // than failed.
  if (!disk.Mounted()) GTEST_SKIP() << "no small file system can be mounted here (" << disk.Why() << ")";
  const std::string path = WriteRecording(OneHertzWriter(40000));
  ASSERT_EQ(Open(path), OpenResult::Opened);
  const std::string slp = (fs::path(Dir.Path()) / "small" / "RAT1.slp").string();
  // The score stream is moved onto the small file system so that page writes meet its 4-KiB limit.
  ASSERT_TRUE(Rec.ScoreStream().Open(slp, "w+b"));
  ASSERT_TRUE(Rec.StartManualScoring(0, 40000));
  const std::int32_t P = Rec.PageSegments();
  const std::int64_t fits = 4096 - 520;
  // With P = 180, pages = 3576 / 180 + 1 = 20, so 3600 keys are pressed, 3576 segments are stored
  // and 24 stay unsaved.
  const std::int64_t pages = fits / P + 1;  // the page that crosses the block's end
  for (std::int64_t i = 0; i < pages * P; ++i) Rec.PressKey(Key::State2);
  ASSERT_FALSE(Rec.ScoreWriteFailure().empty()) << "the page crossing the block was stored";
  // The file stops at exactly one block: the header and the 3576 score bytes that fit.
  ASSERT_EQ(fs::file_size(slp), 4096u);
  EXPECT_EQ(Rec.UnsavedSegmentCount(), pages * P - fits);
}

TEST_F(DataSafetyTest, ShortVideoMarkFileGivesAZeroPaddedHeader) {
  RecordingWriter w = OneHertzWriter(3600);
  w.Version(2.2f).VideoFlag(true);
  const std::string path = WriteRecording(w);
  WriteFileBytes(Dir.File("RAT1.VMK"), ByteVector(40, 0xAB));
  ASSERT_EQ(Open(path), OpenResult::Opened);
  ASSERT_TRUE(Rec.VideoAvailable());
  // Filling the header with 0x11 first shows that the zeros below come from the read and are not
  // left over.
  Rec.MutableVideoMarkHeader().fill(0x11);
  // The read reports failure, yet it copies the 40 bytes present and zeroes the rest up to index
  // 111.
  EXPECT_FALSE(Rec.ReadVideoMarkHeader());
  EXPECT_EQ(Rec.VideoMarkHeader()[39], 0xAB);
  EXPECT_EQ(Rec.VideoMarkHeader()[40], 0);
  EXPECT_EQ(Rec.VideoMarkHeader()[111], 0);
}

TEST_F(DataSafetyTest, ReadOnlyFolderGivesItsReasonOnceAndNoScoringSession) {
  const std::string folder = Dir.File("ro");
  fs::create_directory(folder);
  const std::string path = folder + "/rat1.odf";
  OneHertzWriter(3600).Write(path);
  ::chmod(Dir.Path().c_str(), 0755);
  ::chmod(path.c_str(), 0644);
  ::chmod(folder.c_str(), 0555);
  // The checks run inside a callable passed to AsNobody; it returns an empty string when all pass,
  // or else the first failing check, which is compared once outside.
  const std::string report = AsNobody([&]() -> std::string {
    // If the folder is still writable for this user, no refusal can be tested, so this is reported
    // instead.
    if (::access(folder.c_str(), W_OK) == 0) return "the folder is writable";
    RecordingSink sink;
    TOpenRecording rec;
    rec.SetMessageSink(&sink);
    const TOpenRecording::TOpenOutcome opened = rec.OpenRecording(path);
    // Notices come back in the outcome and reach the sink only through ShowNotices.
    ShowNotices(opened.Notices, sink);  // as the window does
    if (opened.Result != OpenResult::Opened) return "not opened";
    if (sink.CountStarting("Cannot open Score file " + folder + "/RAT1.slp for writing: Permission denied") != 1)
      return "message: " + (sink.Boxes.empty() ? std::string("none") : sink.Boxes.back().Text);
    if (sink.Count("Creating a new Score file") != 0) return "a new score file was announced before the refusal";
    if (rec.CanScore()) return "scoring allowed";
    sink.Clear();
    if (ShowOutcome(rec.StartManualScoring(0, 3600), sink)) return "a scoring session started";
    // The refusal must be one box whose text is the same as the one kept on the recording.
    if (sink.Boxes.size() != 1 || sink.Boxes[0].Text != rec.ScoreFileUnwritable()) return "refusal not told";
    if (rec.PressKey(Key::State1).Acted) return "a key scored";
    return "";
  });
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(report, "");
  // Nothing was created in the read-only folder.
  EXPECT_FALSE(fs::exists(folder + "/RAT1.slp"));
}

// A score file with mode 0444 is read and its 100 stored states are shown, but scoring is refused
// and its bytes stay the same.
TEST_F(DataSafetyTest, ReadOnlyScoreFileIsShownButNeverScoredOrChanged) {
  const std::string path = WriteRecording(OneHertzWriter(3600));
  const std::string slp = Dir.File("RAT1.slp");
  const ByteVector stored = ScoreFileBytes(10, ByteVector(100, 2));
  WriteFileBytes(slp, stored);
  ::chmod(Dir.Path().c_str(), 0755);
  ::chmod(path.c_str(), 0644);
  ::chmod(slp.c_str(), 0444);
  const std::string report = AsNobody([&]() -> std::string {
    RecordingSink sink;
    TOpenRecording rec;
    rec.SetMessageSink(&sink);
    const TOpenRecording::TOpenOutcome opened = rec.OpenRecording(path);
    ShowNotices(opened.Notices, sink);  // as the window does
    if (opened.Result != OpenResult::Opened) return "not opened";
    if (sink.CountStarting("Cannot open score file " + slp + " for writing") != 1) return "not told once";
    if (rec.CanScore()) return "scoring allowed";
    for (int s = 0; s < 100; ++s)
      if (rec.Score().Segments[static_cast<std::size_t>(s)].State() != 2) return "scores not shown";
    // A zero cell would mean the stored states never reached the summary.
    if (rec.ShowSummary().Cells.size() < 2 || rec.Summary().Cells[1][2] == "   0.00") return "summary empty";
    if (rec.StartManualScoring(0, 3600)) return "a scoring session started";
    rec.StartScoring();  // pages can be viewed
    if (rec.PressKey(Key::State1).Acted) return "a key scored";
    rec.Close();
    if (!ReadScoreFile(slp)) return "the score file cannot be listed";
    return "";
  });
  EXPECT_EQ(report, "");
  // The bytes stay the same after open, viewing and close.
  EXPECT_EQ(ReadFileBytes(slp), stored);
}

}  // namespace
}  // namespace morvane::test
