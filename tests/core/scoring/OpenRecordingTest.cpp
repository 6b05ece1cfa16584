// Opening a recording with its companion files: the score file (new,
// existing, short, rejected), the spectrum file, the video mark file, version
// rules, and what opening another recording or closing does to unsaved score.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "ScoringTestUtil.h"
#include "core/scoring/FFTPass.h"
#include "core/lists/ScoreFiles.h"
#include "support/AsNobody.h"
#include "support/SpectrumFileWriter.h"

namespace morvane::test {
namespace {

using OpenResult = TOpenRecording::OpenResult;

class OpenRecordingTest : public ScoringFixture {};

TEST_F(OpenRecordingTest, NewScoreFileHoldsAFreshHeaderOnly) {
  const std::string path = WriteRecording(OneHertzWriter(3600), "rat1.odf");
  ASSERT_EQ(Open(path), OpenResult::Opened);

  EXPECT_EQ(Rec.BaseName(), Dir.File("rat1"));
  EXPECT_EQ(Rec.ScoreFileName(), Dir.File("RAT1.slp"));
  EXPECT_EQ(Rec.SpectrumFileName(), Dir.File("RAT1.PDD"));
  ASSERT_FALSE(Sink.Boxes.empty());
  EXPECT_EQ(Sink.Boxes[0].Text, "Creating a new Score file");
  EXPECT_EQ(Sink.Boxes[0].Caption, "Message");
  EXPECT_EQ(Sink.Boxes[0].Kind, Buttons::OkCancel);
  EXPECT_EQ(Sink.Statuses.front(), "FFT file does not exist");

  const ByteVector bytes = ReadFileBytes(Rec.ScoreFileName());
  ASSERT_EQ(bytes.size(), 520u);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    ASSERT_EQ(bytes[i], i == 472 ? 10 : 0) << "byte " << i;

  const auto& h = Rec.ScoreHeader();
  EXPECT_EQ(h.DataSize, 0);
  EXPECT_EQ(h.TotalSeconds, 0);
  EXPECT_EQ(Rec.ScoreLengthText(), "0 day 0 hour 0 min 0 sec ");
  // The opener sets the score window at once: 0 to the recording's length.
  EXPECT_EQ(Rec.WindowSegments(), 360);
  EXPECT_EQ(h.SegmentCount, 360);
  EXPECT_TRUE(Rec.ScoreFileOpen());
}

TEST_F(OpenRecordingTest, ExistingScoreFileGivesItsHeaderAndCounts) {
  const std::string path = WriteRecording(OneHertzWriter(3600), "rat1.odf");
  ByteVector scores(8640);
  for (std::size_t i = 0; i < scores.size(); ++i) scores[i] = static_cast<std::uint8_t>(i % 4);
  // Found whatever the letter case of its name.
  WriteFileBytes(Dir.File("Rat1.SLP"), ScoreFileBytes(10, scores));
  ASSERT_EQ(Open(path, 0, 86400), OpenResult::Opened);

  EXPECT_EQ(Rec.ScoreFileName(), Dir.File("Rat1.SLP"));
  EXPECT_EQ(Sink.Count("Creating a new Score file"), 0);
  const auto& h = Rec.ScoreHeader();
  EXPECT_EQ(h.FileSize, 520 + 8640);
  EXPECT_EQ(h.HeaderSize, 520);
  EXPECT_EQ(h.DataSize, 8640);
  EXPECT_EQ(h.TotalSeconds, 86400);
  EXPECT_EQ(h.SegmentLength, 10);
  EXPECT_EQ(h.Days, 1);
  EXPECT_EQ(h.Hours, 0);
  EXPECT_EQ(Rec.ScoreLengthText(), "1 day 0 hour 0 min 0 sec ");
  EXPECT_EQ(Rec.ScoreSum().Hours, 24);
  EXPECT_EQ(Rec.ScoreSum().Blocks.size(), 24u);
  for (std::size_t i = 0; i < scores.size(); i += 997) EXPECT_EQ(Rec.Score().Segments[i].Byte, scores[i]);
  EXPECT_EQ(Rec.Score().Segments[8640].Byte, 0);
  EXPECT_EQ(h.SegmentCount, 8640);  // replaced by the window's end
}

TEST_F(OpenRecordingTest, StoredFileKeepsEveryCarriedByte) {
  const std::string path = WriteRecording(OneHertzWriter(3600));
  ByteVector scores(400, 0x30);
  WriteFileBytes(Dir.File("RAT1.slp"), ScoreFileBytes(10, scores));
  ASSERT_EQ(Open(path, 0, 3000), OpenResult::Opened);
  ASSERT_TRUE(Rec.StartScoring());
  Rec.PressKey(TOpenRecording::TKey::State2);
  ASSERT_TRUE(Rec.WriteScoreFile());

  const ByteVector bytes = ReadFileBytes(Rec.ScoreFileName());
  ASSERT_EQ(bytes.size(), 520u + 400u);
  for (std::size_t i = 0; i < 432; ++i) ASSERT_EQ(bytes[i], PatternByte(i)) << i;
  for (std::size_t i = 460; i < 468; ++i) ASSERT_EQ(bytes[i], PatternByte(i)) << i;
  for (std::size_t i = 480; i < 520; ++i) ASSERT_EQ(bytes[i], PatternByte(i)) << i;
  EXPECT_EQ(I32At(bytes, SlpOffset::FileSize), 920);
  EXPECT_EQ(I32At(bytes, SlpOffset::HeaderSize), 520);
  EXPECT_EQ(I32At(bytes, SlpOffset::DataSize), 400);
  EXPECT_EQ(I32At(bytes, SlpOffset::SegmentCount), 300);
  EXPECT_EQ(I32At(bytes, SlpOffset::SegmentLength), 10);
  EXPECT_EQ(I32At(bytes, SlpOffset::TotalSeconds), 4000);
  EXPECT_EQ(bytes[520], 0x32);  // keyed NREMS over automatic NREMS
  EXPECT_EQ(bytes[521], 0x30);  // the rest as it was
}

struct ShortFileCase {
  std::size_t scoreBytes;
  std::int32_t storedLength;
  std::int32_t segmentLength;
  std::int32_t segmentCount;  // before the window is set
};

TEST_F(OpenRecordingTest, FilesOf520And521Bytes) {
  const ShortFileCase cases[] = {
      {0, 4, 10, 0},  // no score bytes: segment length back to 10
      {1, 4, 4, 1},   // one score byte: the file's own segment length
  };
  for (const ShortFileCase& k : cases) {
    SCOPED_TRACE(k.scoreBytes);
    TempDir dir;
    const std::string path = dir.File("rat.odf");
    OneHertzWriter(3600).Write(path);
    WriteFileBytes(dir.File("RAT.slp"), ScoreFileBytes(k.storedLength, ByteVector(k.scoreBytes, 3)));
    TOpenRecording::TOpenSteps steps;
    steps.ScoreWindowSeconds = [] { return std::nullopt; };  // leave the window unset
    ASSERT_EQ(Rec.OpenRecording(path, steps), OpenResult::Opened);
    const auto& h = Rec.ScoreHeader();
    EXPECT_EQ(h.SegmentLength, k.segmentLength);
    EXPECT_EQ(h.SegmentCount, k.segmentCount);
    EXPECT_EQ(h.DataSize, k.segmentCount);
    EXPECT_EQ(h.TotalSeconds, k.segmentCount * k.segmentLength);
    EXPECT_EQ(Rec.PageSeconds(), 180 * k.segmentLength);
    // The stored name and reserved bytes are carried in both cases.
    EXPECT_EQ(h.Bytes()[0], PatternByte(0));
    EXPECT_EQ(h.Bytes()[500], PatternByte(500));
    Rec.Close();
  }
}

TEST_F(OpenRecordingTest, ScoreFileShorterThanItsHeaderIsRefusedAndLeftAsItIs) {
  // 1 to 519 bytes: damaged, told with the file, its length and the way out,
  // open for viewing only, never rewritten. 0 bytes: a new score file.
  for (const std::size_t length : {std::size_t{1}, std::size_t{100}, std::size_t{519}}) {
    SCOPED_TRACE(length);
    TempDir dir;
    const std::string path = dir.File("rat1.odf");
    OneHertzWriter(3600).Write(path);
    ByteVector cut = ScoreFileBytes(30, {});
    cut.resize(length);
    WriteFileBytes(dir.File("RAT1.slp"), cut);
    TOpenRecording rec;
    const TOpenRecording::TOpenOutcome out = rec.OpenRecording(path);
    ASSERT_EQ(out.Result, OpenResult::Opened);
    ASSERT_EQ(out.Notices.size(), 1u);
    const std::string& text = out.Notices[0].Text;
    EXPECT_EQ(text, ShortScoreFileText(dir.File("RAT1.slp"), static_cast<std::int64_t>(length)));
    EXPECT_NE(text.find(dir.File("RAT1.slp")), std::string::npos);
    EXPECT_NE(text.find(" is " + std::to_string(length) + " bytes long"), std::string::npos);
    EXPECT_NE(text.find("Move or rename the score file"), std::string::npos);
    EXPECT_FALSE(rec.CanScore());
    EXPECT_EQ(rec.ScoreFileUnwritable(), text);
    EXPECT_FALSE(rec.StartManualScoring(0, 3600));
    EXPECT_FALSE(rec.MayWriteScores());
    EXPECT_TRUE(rec.Close());
    EXPECT_EQ(ReadFileBytes(dir.File("RAT1.slp")), cut);
  }
  // An empty file is a new one: scored into, it gets its header.
  const std::string path = WriteRecording(OneHertzWriter(3600));
  WriteFileBytes(Dir.File("RAT1.slp"), {});
  ASSERT_EQ(Open(path, 0, 3600), OpenResult::Opened);
  EXPECT_TRUE(Rec.CanScore());
  ASSERT_TRUE(Rec.StartScoring());
  Rec.PressKey(TOpenRecording::TKey::State1);
  ASSERT_TRUE(Rec.Close());
  const ByteVector bytes = ReadFileBytes(Dir.File("RAT1.slp"));
  ASSERT_EQ(bytes.size(), 521u);
  EXPECT_EQ(I32At(bytes, SlpOffset::SegmentLength), 10);
  EXPECT_EQ(bytes[520], 1);
}

TEST_F(OpenRecordingTest, ScoreFileWithASegmentLengthNotOfferedKeepsTheRecordingViewable) {
  // 7 s: the scores are shown with the file's own length; 0, -10, 100000: no
  // length to count them by, none shown. Never scored into, never changed.
  for (std::int32_t length : {7, 0, -10, 100000}) {
    SCOPED_TRACE(length);
    TempDir dir;
    const std::string path = dir.File("rat.odf");
    OneHertzWriter(3600).Write(path);
    ByteVector scores(50, 1);
    scores[49] = 2;
    const ByteVector stored = ScoreFileBytes(length, scores);
    WriteFileBytes(dir.File("RAT.slp"), stored);
    Sink.Clear();
    ASSERT_EQ(Open(path), OpenResult::Opened);
    ASSERT_EQ(Sink.Boxes.size(), 1u);
    EXPECT_EQ(Sink.Boxes[0].Text,
              "Score file " + dir.File("RAT.slp") + ": SegmentLength at offset 472 is " + std::to_string(length) +
                  " seconds; the score configuration offers 4, 5, 6, 10, 12, 15, 20 or 30 seconds. The recording "
                  "is open for viewing only: scoring into this file is not possible.");
    EXPECT_EQ(Sink.Boxes[0].Caption, "Error message");
    EXPECT_TRUE(Rec.IsOpen());
    EXPECT_TRUE(Rec.ScoreFileOpen());
    EXPECT_FALSE(Rec.CanScore());
    if (length == 7) {
      EXPECT_EQ(Rec.SegmentLength(), 7);
      EXPECT_EQ(Rec.ScoreHeader().DataSize, 50);
      EXPECT_EQ(Rec.Score().Segments[49].State(), 2);
      EXPECT_EQ(Rec.WindowSegments(), 3600 / 7);
    } else {
      EXPECT_EQ(Rec.SegmentLength(), 10);
      EXPECT_EQ(Rec.ScoreHeader().DataSize, 0);
      EXPECT_EQ(Rec.Score().Segments[0].State(), 0);
    }
    const TResult<TNotices> refused = Rec.StartManualScoring(0, 3600);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Error().Text, Rec.ScoreFileUnwritable());  // refused with the same text
    EXPECT_FALSE(Rec.IsScoring());
    ASSERT_TRUE(Rec.StartScoring());
    EXPECT_FALSE(Rec.PressKey(TOpenRecording::TKey::State1).Acted);
    Rec.MutableScore().Segments[0].SetState(3);  // as a pass would: still not stored
    Rec.SetScoredSegments(1);
    EXPECT_FALSE(Rec.WriteScoreFile());
    const std::string unwritable = Rec.ScoreFileUnwritable();
    const TStatus closed = Rec.Close();  // the scores are not stored, and it says why
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.Error().Text, unwritable);
    EXPECT_EQ(ReadFileBytes(dir.File("RAT.slp")), stored);
  }
}

// A header field out of the range any writer of score files stores (the
// hostile case: every header byte 0xFF but the segment length) is refused
// with the file, the field and what to do; the recording opens for viewing
// only with its scores shown, and the file is left byte for byte. Values
// within the ranges, however stale, open for scoring as before.
TEST_F(OpenRecordingTest, ScoreFileWithAHeaderFieldOutOfItsRangeIsRefusedAndLeftAsItIs) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, std::int32_t>> fields;  // offset, value
    std::string finding;  // "" when it opens for scoring
  };
  ByteVector hostile = ScoreFileBytes(10, {}, false);
  for (std::size_t i = 0; i < SlpOffset::Header; ++i)
    if (i < SlpOffset::SegmentLength || i >= SlpOffset::SegmentLength + 4) hostile[i] = 0xFF;
  const Case cases[] = {
      {"Days below 0", {{SlpOffset::Days, -1}}, "Days at offset 432 is -1; expected 0 or more"},
      {"Hours 24", {{SlpOffset::Hours, 24}}, "Hours at offset 436 is 24; expected 0 to 23"},
      {"Minutes 60", {{SlpOffset::Minutes, 60}}, "Minutes at offset 440 is 60; expected 0 to 59"},
      {"Seconds below 0", {{SlpOffset::Seconds, -5}}, "Seconds at offset 444 is -5; expected 0 to 59"},
      {"FileSize below 0", {{SlpOffset::FileSize, INT32_MIN}}, "FileSize at offset 448 is -2147483648; expected 0 or more"},
      {"HeaderSize 519", {{SlpOffset::HeaderSize, 519}}, "HeaderSize at offset 452 is 519; expected 0 or 520"},
      {"DataSize below 0", {{SlpOffset::DataSize, -1}}, "DataSize at offset 456 is -1; expected 0 or more"},
      {"SegmentCount below 0", {{SlpOffset::SegmentCount, -8640}}, "SegmentCount at offset 468 is -8640; expected 0 or more"},
      {"TotalSeconds below 0", {{SlpOffset::TotalSeconds, -1}}, "TotalSeconds at offset 476 is -1; expected 0 or more"},
      {"within the ranges", {{SlpOffset::Hours, 0}, {SlpOffset::HeaderSize, 520}, {SlpOffset::Days, 400}}, ""},
      {"as a new file of this program", {{SlpOffset::HeaderSize, 0}, {SlpOffset::FileSize, 0}}, ""},
      {"RecordSize and the reserved field are not looked at", {{SlpOffset::RecordSize, -1}, {SlpOffset::Reserved464, -1}}, ""},
  };
  ByteVector scores(60, 2);
  scores[59] = 3;
  std::vector<std::pair<std::string, ByteVector>> files;
  for (const Case& c : cases) {
    ByteVector bytes = ScoreFileBytes(10, scores);
    for (const auto& [offset, value] : c.fields) PutI32At(bytes, offset, value);
    files.emplace_back(c.what, bytes);
  }
  ByteVector hostileWithScores = hostile;
  hostileWithScores.insert(hostileWithScores.end(), scores.begin(), scores.end());
  files.emplace_back("every header byte 0xFF but the segment length", hostileWithScores);
  files.emplace_back("the same header without score bytes", hostile);
  for (std::size_t k = 0; k < files.size(); ++k) {
    const auto& [what, stored] = files[k];
    SCOPED_TRACE(what);
    const std::string finding = k < std::size(cases) ? cases[k].finding : "Days at offset 432 is -1; expected 0 or more";
    TempDir dir;
    const std::string path = dir.File("rat.odf");
    OneHertzWriter(3600).Write(path);
    const std::string slp = dir.File("RAT.slp");
    WriteFileBytes(slp, stored);
    TOpenRecording rec;
    RecordingSink sink;
    rec.SetMessageSink(&sink);
    const TOpenRecording::TOpenOutcome out = rec.OpenRecording(path);
    ASSERT_EQ(out.Result, OpenResult::Opened);
    if (finding.empty()) {
      EXPECT_TRUE(out.Notices.empty()) << out.Notices.front().Text;
      EXPECT_TRUE(rec.CanScore());
      continue;
    }
    ASSERT_EQ(out.Notices.size(), 1u);
    const std::string& text = out.Notices[0].Text;
    EXPECT_EQ(text, ScoreHeaderRefusalText(slp, finding));
    EXPECT_EQ(text, "Score file " + slp + ": " + finding +
                        ". It is left as it is. The recording is open for viewing only: scoring into this file is "
                        "not possible.\nIt is not a score file or it is damaged: use another copy of it.");
    EXPECT_EQ(out.Notices[0].Caption, "Error message");
    EXPECT_FALSE(rec.CanScore());
    EXPECT_EQ(rec.ScoreFileUnwritable(), text);
    if (stored.size() > SlpOffset::Header) {
      EXPECT_EQ(rec.Score().Segments[59].State(), 3);  // shown
    }
    EXPECT_FALSE(rec.StartManualScoring(0, 3600));
    (void)rec.TakeSegmentLength(20);  // as an FFT pass would: nothing written
    EXPECT_FALSE(rec.WriteScoreFile().Stored);
    (void)rec.Close();
    EXPECT_EQ(ReadFileBytes(slp), stored);
    // The list refuses it with the same finding and advice.
    const TResult<ScoreFileData> listed = ReadScoreFile(slp);
    ASSERT_FALSE(listed);
    EXPECT_NE(listed.Error().Text.find(finding + "\nIt is not a score file or it is damaged"), std::string::npos)
        << listed.Error().Text;
  }
}

TEST_F(OpenRecordingTest, RecordingSharingItsCompanionsOpensForViewingOnly) {
  const std::string source = WriteRecording(OneHertzWriter(3600), "rat2.odf");
  ByteVector scores(60, 2);
  const ByteVector stored = ScoreFileBytes(10, scores);
  const std::string slp = Dir.File("RAT2.slp");
  WriteFileBytes(slp, stored);
  const std::string copy = WriteRecording(OneHertzWriter(3600), "RAT2.ODF");
  for (const std::string& path : {copy, source}) {  // either of the two
    SCOPED_TRACE(path);
    Sink.Clear();
    ASSERT_EQ(Open(path), OpenResult::Opened);
    const std::string name = path == copy ? "RAT2.ODF" : "rat2.odf";
    const std::string other = path == copy ? "rat2.odf" : "RAT2.ODF";
    const std::string text = name + " and " + other + " in " + Dir.Path() +
                             " have the same name in another letter case, so they share the companion files "
                             "(score file RAT2.slp, spectrum file RAT2.PDD). " + name +
                             " is open for viewing only: scoring, automatic scoring and the FFT pass are not "
                             "possible for it. Rename one of the recordings to score it.";
    ASSERT_EQ(Sink.Boxes.size(), 1u);
    EXPECT_EQ(Sink.Boxes[0].Text, text);
    EXPECT_EQ(Rec.CompanionClash(), text);
    EXPECT_EQ(Rec.ScoreFileName(), slp);
    EXPECT_TRUE(Rec.ScoreFileOpen());  // read only: its scores are shown
    EXPECT_EQ(Rec.Score().Segments[59].State(), 2);
    EXPECT_FALSE(Rec.CanScore());
    const TResult<TNotices> refused = Rec.StartManualScoring(0, 3600);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Error().Text, text);
    ASSERT_TRUE(Rec.StartScoring());
    EXPECT_FALSE(Rec.PressKey(TOpenRecording::TKey::State1).Acted);
    Rec.MutableScore().Segments[0].SetState(1);
    Rec.SetScoredSegments(1);
    EXPECT_FALSE(Rec.WriteScoreFile());
    const TFFTPassResult fft = ComputeSpectra(Rec, TFFTPassSettings{}, 10, Sink, nullptr);
    EXPECT_EQ(fft.Outcome, TFFTPassOutcome::Refused);
    EXPECT_EQ(fft.Error.Text, text);
    EXPECT_FALSE(std::filesystem::exists(Dir.File("RAT2.PDD")));
    Rec.Close();
    EXPECT_EQ(ReadFileBytes(slp), stored);
  }

  // No score file yet: none is created beside either of them.
  std::filesystem::remove(slp);
  Sink.Clear();
  ASSERT_EQ(Open(copy), OpenResult::Opened);
  EXPECT_EQ(Sink.Count("Creating a new Score file"), 0);
  EXPECT_FALSE(Rec.ScoreFileOpen());
  EXPECT_FALSE(Rec.CanScore());
  Rec.Close();
  EXPECT_FALSE(std::filesystem::exists(slp));

  // Once the copy is renamed, the source scores again.
  std::filesystem::rename(copy, Dir.File("RAT3.ODF"));
  Sink.Clear();
  ASSERT_EQ(Open(source), OpenResult::Opened);
  EXPECT_TRUE(Rec.CompanionClash().empty());
  EXPECT_TRUE(Rec.CanScore());
}

TEST_F(OpenRecordingTest, RejectedRecordingLeavesAnEmptyState) {
  RecordingWriter w = OneHertzWriter(3600);
  w.SetInt32(OdfOffset::ADCount, -3);
  const std::string path = WriteRecording(w);
  EXPECT_EQ(Open(path), OpenResult::NotOpened);
  ASSERT_EQ(Sink.Boxes.size(), 1u);
  EXPECT_EQ(Sink.Boxes[0].Caption, "Error message");
  EXPECT_TRUE(Sink.Mentions("ADCount"));
  EXPECT_FALSE(Rec.IsOpen());
  EXPECT_TRUE(Rec.BaseName().empty());
  EXPECT_FALSE(std::filesystem::exists(Dir.File("RAT1.slp")));
  EXPECT_EQ(Rec.LoadPages().Valid, false);
}

TEST_F(OpenRecordingTest, MissingRecordingOpensNothing) {
  EXPECT_EQ(Open(Dir.File("none.odf")), OpenResult::NotOpened);
  EXPECT_FALSE(Rec.IsOpen());
  EXPECT_EQ(Sink.Boxes.size(), 1u);
}

TEST_F(OpenRecordingTest, ReadOnlyScoreFileIsNeverTruncated) {
  const std::string path = WriteRecording(OneHertzWriter(3600));
  const ByteVector stored = ScoreFileBytes(10, ByteVector(100, 2));
  const std::string slp = Dir.File("RAT1.slp");
  WriteFileBytes(slp, stored);
  // The file is read only; its folder is open to everyone, so that nothing
  // but the program's care keeps the file from being replaced. Checked as an
  // unprivileged user: permissions do not bind root, as the tests may run.
  ::chmod(Dir.Path().c_str(), 0777);
  ::chmod(path.c_str(), 0644);
  ::chmod(slp.c_str(), 0444);
  const std::string report = AsNobody([&]() -> std::string {
    if (std::FILE* probe = std::fopen(slp.c_str(), "r+b")) {
      std::fclose(probe);
      return "the read-only file can be opened for writing";
    }
    if (Open(path) != OpenResult::Opened) return "not opened";
    if (Sink.CountStarting("Cannot open score file") != 1) return "not told once, with its reason";
    if (Sink.Count("Creating a new Score file") != 0) return "a new score file was made";
    if (Rec.CanScore()) return "scoring allowed";  // its scores are shown, no key scores
    if (!Rec.StartScoring()) return "its pages cannot be viewed";
    if (Rec.PressKey(TOpenRecording::TKey::State1).Acted) return "a key scored";
    Rec.Close();
    return "";
  });
  ::chmod(slp.c_str(), 0644);
  ::chmod(Dir.Path().c_str(), 0700);
  EXPECT_EQ(report, "");
  EXPECT_EQ(ReadFileBytes(slp), stored);
}

TEST_F(OpenRecordingTest, ScoreFileThatCannotBeCreatedScoresNothing) {
  const std::string path = WriteRecording(OneHertzWriter(3600));
  std::filesystem::create_directory(Dir.File("RAT1.slp"));  // the name is taken by a folder
  ASSERT_EQ(Open(path), OpenResult::Opened);
  EXPECT_EQ(Sink.CountStarting("Cannot open Score file"), 1);  // with its reason
  EXPECT_FALSE(Rec.ScoreFileOpen());
  ASSERT_TRUE(Rec.StartScoring());  // pages can still be viewed
  EXPECT_FALSE(Rec.PressKey(TOpenRecording::TKey::State1).Acted);
  EXPECT_EQ(Rec.Score().Segments[0].Byte, 0);
}

struct VersionCase {
  float version;
  bool videoFlag;
  bool markFile;
  bool videoAvailable;
  bool vmkMessage;
};

TEST_F(OpenRecordingTest, VideoFollowsVersionAndFlag) {
  const VersionCase cases[] = {
      {2.1f, true, true, false, false},   // 2.1 is not above 2.1
      {2.2f, true, true, true, false},
      {2.2f, true, false, false, true},
      {2.2f, false, true, false, false},
  };
  for (const VersionCase& k : cases) {
    SCOPED_TRACE(testing::Message() << k.version << " flag " << k.videoFlag << " vmk " << k.markFile);
    TempDir dir;
    RecordingWriter w = OneHertzWriter(600);
    w.Version(k.version).VideoFlag(k.videoFlag);
    const std::string path = dir.File("Rat2.odf");
    w.Write(path);
    if (k.markFile) WriteFileBytes(dir.File("rat2.vmk"), ByteVector(112, 5));
    Sink.Clear();
    ASSERT_EQ(Open(path), OpenResult::Opened);
    EXPECT_EQ(Rec.VideoAvailable(), k.videoAvailable);
    EXPECT_EQ(Rec.VideoMarkFileOpen(), k.videoAvailable);
    // The message names the mark file and what to do.
    EXPECT_EQ(Sink.Count("Cannot open VMK file " + dir.File("RAT2.VMK") +
                         "\nCheck that the file exists and that you may read it."),
              k.vmkMessage ? 1 : 0);
    if (k.videoAvailable) {
      EXPECT_EQ(Rec.VideoMarkFileName(), dir.File("rat2.vmk"));
      EXPECT_EQ(Rec.VideoFileName(), dir.File("RAT2.avi"));
    }
    Rec.Close();
  }
}

TEST_F(OpenRecordingTest, OldVersionsCarryTheMarkerByteInBothModels) {
  RecordingWriter w;
  AdChannel ch;
  ch.sampleRate = 1;
  w.Version(1.9f).RecordDuration(10).AddAd(ch).MarkerBytesWithoutFlag().Records(720);
  w.AdSamples(SecondSample);
  const std::string path = WriteRecording(w);
  ASSERT_EQ(Open(path, 0, 7200), OpenResult::Opened);
  EXPECT_EQ(Rec.FileConfig().Info.HasMarkerByte, 1);
  EXPECT_EQ(Rec.FFTFileConfig().Info.HasMarkerByte, 1);
  EXPECT_EQ(Rec.FileConfig().Info.RecordSize, 10u * 2 + 1);
  ASSERT_TRUE(Rec.StartScoring());
  Rec.GoToSegment(400);  // page 2: read from second 1800, record 180
  Rec.LoadPages();
  const auto& s = Rec.FileConfig().ADChannels[0].Samples;
  EXPECT_EQ(s[0], SecondSample(0, 1800));
  EXPECT_EQ(s[3599], SecondSample(0, 5399));
}

TEST_F(OpenRecordingTest, SpectrumRecordSizeComesFromTheSpectrumFile) {
  RecordingWriter w = OneHertzWriter(3600);
  const std::string path = WriteRecording(w);
  listfiles::SpectrumFileLayout pdd;
  pdd.AD = {{true, 0, 81, 0.5, 128, 2}, {true, 2, 40, 0.5, 128, 2}, {false, 0, 81, 0.5, 1, 9}};
  pdd.DOCount = 1;
  pdd.Segments = 4;
  ASSERT_TRUE(listfiles::WriteBytes(Dir.File("rat1.pdd"), listfiles::SpectrumFile(pdd)));
  ASSERT_EQ(Open(path), OpenResult::Opened);

  EXPECT_TRUE(Rec.SpectraOpen());
  EXPECT_EQ(Rec.SpectrumFileName(), Dir.File("rat1.pdd"));
  EXPECT_EQ(Rec.SpectrumRecordSize(), 4 * 81 + 4 * 38);
  EXPECT_EQ(Sink.Statuses.back(), "FFT file is opened for processing");
  const auto& ch1 = Rec.FFTFileConfig().ADChannels[1];
  EXPECT_EQ(ch1.FFTLowBin, 2);
  EXPECT_EQ(ch1.FFTHighBin, 40);
  EXPECT_EQ(ch1.ShowSpectrum, 1);
  EXPECT_EQ(ch1.FFTBinsShown, 40);
  EXPECT_EQ(ch1.FFTBinsDrawn, 38);  // never more than the stored bins
  EXPECT_EQ(Rec.FFTFileConfig().ADChannels[0].FFTBinsDrawn, 41);
  // Window size 256: 128 x 7200 / 10 floats exceed three pages of 81 bins.
  EXPECT_EQ(Rec.FFTFileConfig().ADChannels[0].FloatSamples.size(), 92160u);
  EXPECT_EQ(Rec.FFTFileConfig().ADChannels[2].ShowSpectrum, 0);
  // The recording model keeps its own records.
  EXPECT_EQ(Rec.FileConfig().ADChannels[0].SampleRate, 1);
}

// The open routine shows nothing itself: its boxes come back as notices in
// the order they arose, each naming its file; a refusal is the last one.
TEST_F(OpenRecordingTest, TheOpenRoutineReturnsItsNoticesInOrder) {
  const std::string path = WriteRecording(OneHertzWriter(3600));
  listfiles::SpectrumFileLayout pdd;
  pdd.AD = {{true, 0, 81, 0.5, 128, 2}, {true, 50, 10, 0.5, 128, 2}};
  ASSERT_TRUE(listfiles::WriteBytes(Dir.File("RAT1.PDD"), listfiles::SpectrumFile(pdd)));
  Sink.Clear();
  const TOpenRecording::TOpenOutcome opened = Rec.OpenRecording(path);
  EXPECT_EQ(opened.Result, OpenResult::Opened);
  EXPECT_TRUE(Sink.Boxes.empty());
  ASSERT_EQ(opened.Notices.size(), 2u);
  EXPECT_EQ(opened.Notices[0].Caption, "Error message");
  EXPECT_EQ(opened.Notices[0].File, Rec.SpectrumFileName());
  EXPECT_NE(opened.Notices[0].Text.find("FFTHighBin at offset 3412"), std::string::npos) << opened.Notices[0].Text;
  EXPECT_FALSE(opened.Notices[0].OkCancel);
  EXPECT_EQ(opened.Notices[1].Text, "Creating a new Score file");
  EXPECT_EQ(opened.Notices[1].Caption, "Message");
  EXPECT_TRUE(opened.Notices[1].OkCancel);  // OK and Cancel, the answer not used

  // Shown as the window shows them: in order, with their buttons.
  ShowNotices(opened.Notices, Sink);
  ASSERT_EQ(Sink.Boxes.size(), 2u);
  EXPECT_EQ(Sink.Boxes[1].Kind, Buttons::OkCancel);

  // A file that is no recording: not opened, the refusal names the file.
  const std::string junk = Dir.File("junk.odf");
  WriteFileBytes(junk, ByteVector(10, 1));
  Sink.Clear();
  const TOpenRecording::TOpenOutcome refused = Rec.OpenRecording(junk);
  EXPECT_EQ(refused.Result, OpenResult::NotOpened);
  EXPECT_FALSE(Rec.IsOpen());
  EXPECT_TRUE(Sink.Boxes.empty());
  ASSERT_FALSE(refused.Notices.empty());
  EXPECT_EQ(refused.Notices.back().Caption, "Error message");
  EXPECT_EQ(refused.Notices.back().File, junk);
}

TEST_F(OpenRecordingTest, CorruptSpectrumFileIsSetAside) {
  const std::string path = WriteRecording(OneHertzWriter(3600));
  listfiles::SpectrumFileLayout pdd;
  pdd.AD = {{true, 0, 81, 0.5, 128, 2}, {true, 50, 10, 0.5, 128, 2}};
  ASSERT_TRUE(listfiles::WriteBytes(Dir.File("RAT1.PDD"), listfiles::SpectrumFile(pdd)));
  ASSERT_EQ(Open(path), OpenResult::Opened);
  EXPECT_FALSE(Rec.SpectraOpen());
  EXPECT_FALSE(Rec.SpectrumFileOpen());
  EXPECT_TRUE(Sink.Mentions("channel 2 FFTHighBin at offset 3412 is 10, not above FFTLowBin 50"));
  // The spectrum model holds the recording's channel records again.
  ASSERT_EQ(Rec.FFTFileConfig().ADChannels.size(), 3u);
  EXPECT_EQ(Rec.FFTFileConfig().ADChannels[0].SampleRate, 1);
  EXPECT_TRUE(Rec.IsOpen());
  EXPECT_TRUE(Rec.ScoreFileOpen());

  // A spectrum file cut inside its headers.
  ByteVector cut = listfiles::SpectrumFile(pdd);
  cut.resize(2000);
  ASSERT_TRUE(listfiles::WriteBytes(Dir.File("RAT1.PDD"), cut));
  Sink.Clear();
  TNotices told;
  EXPECT_FALSE(Rec.OpenSpectrumFile(told));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].Caption, "Error message");
  EXPECT_EQ(told[0].File, Rec.SpectrumFileName());
  EXPECT_TRUE(Sink.Boxes.empty());  // told to the window, not shown by the routine
  EXPECT_FALSE(Rec.SpectraOpen());
}

TEST_F(OpenRecordingTest, StartNotBeforeEndIsRefused) {
  const std::string path = WriteRecording(OneHertzWriter(3600));
  ASSERT_EQ(Open(path), OpenResult::Opened);
  Sink.Clear();
  const TResult<TNotices> refused = Rec.StartManualScoring(86400, 86400);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.Error().Text, "Start time is greater than recording length!");
  EXPECT_EQ(refused.Error().Caption, "Message");
  EXPECT_TRUE(refused.Error().OkCancel);
  EXPECT_TRUE(Sink.Boxes.empty());  // the window shows it
  EXPECT_FALSE(Rec.IsScoring());

  // Negative values change nothing.
  ASSERT_TRUE(Rec.SetScoreWindow(60, 1200));
  const TResult<TNotices> negative = Rec.SetScoreWindow(-10, 1200);
  ASSERT_FALSE(negative);
  EXPECT_EQ(negative.Error().Text, "Start and end times must not be negative");
  EXPECT_FALSE(Rec.StartManualScoring(0, -1));
  EXPECT_EQ(Rec.ScoreWindowStart(), 6);
  EXPECT_EQ(Rec.WindowSegments(), 120);

  // Start 0:0:0:5 gives segment 0, 0:1:0:0 segment 360; 1:0:0:10 ends at 8641.
  ASSERT_TRUE(Rec.SetScoreWindow(5, 86410));
  EXPECT_EQ(Rec.ScoreWindowStart(), 0);
  EXPECT_EQ(Rec.WindowSegments(), 8641);
  EXPECT_EQ(Rec.LastPage(), 48);
  ASSERT_TRUE(Rec.SetScoreWindow(3600, 86400));
  EXPECT_EQ(Rec.ScoreWindowStart(), 360);
  EXPECT_EQ(Rec.CurrentSegment(), 360);
  EXPECT_EQ(Rec.ScoredSegments(), 360);
  EXPECT_EQ(Rec.LastPage(), 47);
  Rec.SetPageSegments(120);
  EXPECT_EQ(Rec.LastPage(), 71);

  ASSERT_TRUE(Rec.StartManualScoring(0, 3600));
  EXPECT_TRUE(Rec.IsScoring());
}

TEST_F(OpenRecordingTest, ScoreWindowsLongerThanADayAreHeldWhole) {
  RecordingWriter w = OneHertzWriter(600);
  const std::string path = WriteRecording(w);
  ASSERT_EQ(Open(path), OpenResult::Opened);
  ASSERT_TRUE(Rec.SetSegmentLength(1));
  ASSERT_TRUE(Rec.StartManualScoring(0, 100000));
  EXPECT_EQ(Rec.WindowSegments(), 100000);
  EXPECT_GE(Rec.Score().Segments.size(), 100000u);
  // Absurd windows are refused before anything is sized for them.
  EXPECT_FALSE(Rec.SetScoreWindow(0, 1LL << 40));
  EXPECT_EQ(Rec.WindowSegments(), 100000);
}

TEST_F(OpenRecordingTest, LongScoreFilesAreReadWhole) {
  const std::string path = WriteRecording(OneHertzWriter(600));
  ByteVector scores(90000, 2);
  scores.back() = 3;
  WriteFileBytes(Dir.File("RAT1.slp"), ScoreFileBytes(4, scores));
  ASSERT_EQ(Open(path, 0, 360000), OpenResult::Opened);
  EXPECT_EQ(Rec.ScoreHeader().DataSize, 90000);
  EXPECT_EQ(Rec.Score().Segments[89999].Byte, 3);
  EXPECT_EQ(Rec.ScoreSum().Hours, 100);
}

TEST_F(OpenRecordingTest, ClosingAndReopeningStoreUnsavedScore) {
  const std::string first = WriteRecording(OneHertzWriter(3600), "a.odf");
  const std::string second = WriteRecording(OneHertzWriter(3600), "b.odf");
  ASSERT_EQ(Open(first), OpenResult::Opened);
  ASSERT_TRUE(Rec.StartScoring());
  for (int i = 0; i < 5; ++i) Rec.PressKey(TOpenRecording::TKey::State3);
  EXPECT_TRUE(Rec.HasUnsavedScore());
  EXPECT_EQ(ReadFileBytes(Dir.File("A.slp")).size(), 520u);  // not yet at a page boundary

  ASSERT_EQ(Open(second), OpenResult::Opened);  // stores a.odf's segments first
  const ByteVector a = ReadFileBytes(Dir.File("A.slp"));
  ASSERT_EQ(a.size(), 525u);
  EXPECT_EQ(a[524], 3);
  EXPECT_EQ(I32At(a, SlpOffset::SegmentCount), 360);

  ASSERT_TRUE(Rec.StartScoring());
  Rec.PressKey(TOpenRecording::TKey::State1);
  EXPECT_TRUE(Rec.Close());
  EXPECT_EQ(ReadFileBytes(Dir.File("B.slp")).size(), 521u);
  EXPECT_FALSE(Rec.IsOpen());

  // Nothing changed: closing writes nothing.
  ASSERT_EQ(Open(second), OpenResult::Opened);
  const auto earlier = std::filesystem::last_write_time(Dir.File("B.slp")) - std::chrono::hours(1);
  std::filesystem::last_write_time(Dir.File("B.slp"), earlier);
  EXPECT_FALSE(Rec.HasUnsavedScore());
  Rec.Close();
  EXPECT_EQ(std::filesystem::last_write_time(Dir.File("B.slp")), earlier);
}

TEST_F(OpenRecordingTest, DestructorStoresUnsavedScore) {
  const std::string path = WriteRecording(OneHertzWriter(3600));
  {
    TOpenRecording rec;
    ASSERT_EQ(rec.OpenRecording(path), OpenResult::Opened);
    ASSERT_TRUE(rec.StartScoring());
    rec.PressKey(TOpenRecording::TKey::State4);
  }
  const ByteVector bytes = ReadFileBytes(Dir.File("RAT1.slp"));
  ASSERT_EQ(bytes.size(), 521u);
  EXPECT_EQ(bytes[520], 4);
}

TEST_F(OpenRecordingTest, ChannelSelectionSetsRowClassAndIndex) {
  const std::string path = WriteRecording(OneHertzWriter(3600));
  ASSERT_EQ(Open(path), OpenResult::Opened);
  EXPECT_TRUE(Rec.SelectChannel(3));  // the DO channel after three AD channels
  EXPECT_EQ(Rec.SelectedRow(), 3);
  EXPECT_EQ(Rec.SelectedClass(), 3);
  EXPECT_EQ(Rec.SelectedIndex(), 0);
  EXPECT_TRUE(Rec.SelectChannel(1));
  EXPECT_EQ(Rec.SelectedClass(), 0);
  EXPECT_EQ(Rec.SelectedIndex(), 1);
  EXPECT_FALSE(Rec.SelectChannel(4));
  EXPECT_FALSE(Rec.SelectChannel(-1));
  EXPECT_EQ(Rec.SelectedRow(), 1);
}

}  // namespace
}  // namespace morvane::test
