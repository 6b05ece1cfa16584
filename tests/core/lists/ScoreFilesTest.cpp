/*
 * Checks the score-file functions against files built by the listfiles writers in each test's
 * folder: kind detection from a path, reading new and old score files, decoding a score byte,
 * turning seconds into segment ranges, and writing or appending a range. Most write tests first
 * read a generated file, pass its Header and Segments back in, and compare the output byte for
 * byte with the generated input. Refusals are checked by the error's Text, File and Field, and by
 * the target file keeping its bytes.
 */
#include "core/lists/ScoreFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ListsTestHelpers.h"
#include "core/common/Errors.h"

using namespace morvane;
using namespace morvane::liststest;
namespace lf = morvane::listfiles;

namespace {

class ScoreFilesTest : public ListsTest {};

// Byte i is i*7+1 cut to eight bits, so neighbouring bytes differ and a shifted copy fails the
// comparisons; bytes 0, 1 and 2 are 1, 8 and 15.
listfiles::Bytes Pattern(std::size_t n) {
  listfiles::Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return b;
}

// Only the last extension of the last path component counts, in any letter case. Folder names
// ending in .slp or .SCR, a backslash-separated path, ".slp.txt" and ".slpx" show that an
// extension anywhere else, or a longer one, is not taken.
TEST(ListFileKind, ComesFromTheFinalExtensionInAnyCase) {
  struct Case { const char* path; ListFileKind kind; };
  for (const Case& c : {
           Case{"/d/rat1.slp", ListFileKind::Score}, Case{"/d/RAT1.SLP", ListFileKind::Score},
           Case{"/d/rat1.Slp", ListFileKind::Score}, Case{"/data.SCR/rat1.slp", ListFileKind::Score},
           Case{"/d.slp/rat1.scr", ListFileKind::OldScore}, Case{"C:\\D.PDD\\r.fft", ListFileKind::OldSpectrum},
           Case{"/d/r.pdd", ListFileKind::Spectrum}, Case{"/d/r.slp.txt", ListFileKind::Unknown},
           Case{"/d.slp/noext", ListFileKind::Unknown}, Case{"/d/r.txt.SLP", ListFileKind::Score},
           Case{"/d/r.slpx", ListFileKind::Unknown}, Case{"", ListFileKind::Unknown}}) {
    EXPECT_EQ(ListFileKindOf(c.path), c.kind) << c.path;
  }
}

TEST_F(ScoreFilesTest, ScoreFileKeepsHeaderBytesAndRewritesOnlyTheSizeFields) {
  const auto scores = Pattern(25);
  // This is 25 segments of 30 s. The read header should state 545 bytes in all (520 header plus
  // 25), the count 25 twice, and 750 s (25 × 30).
  const auto bytes = lf::ScoreFile(30, scores);
  const std::string path = Put("rat.slp", bytes);
  const ScoreFileData data = ReadScoreFile(path).Value();
  EXPECT_EQ(data.SegmentLength, 30);
  EXPECT_EQ(data.TotalSeconds, 750);
  EXPECT_EQ(data.Segments, scores);
  const auto& h = data.Header.Bytes;
  // Only these three stretches may differ from the written bytes; every other header byte must
  // come back exactly as written.
  for (std::size_t i = 0; i < 520; ++i) {
    const bool rewritten = (i >= 448 && i < 460) || (i >= 468 && i < 472) || (i >= 476 && i < 480);
    if (!rewritten) {
      EXPECT_EQ(h[i], bytes[i]) << "byte " << i;
    }
  }
  const listfiles::Bytes header(h.begin(), h.end());
  EXPECT_EQ(lf::GetI32(header, 448), 545);  // file size
  EXPECT_EQ(lf::GetI32(header, 452), 520);
  EXPECT_EQ(lf::GetI32(header, 456), 25);
  EXPECT_EQ(lf::GetI32(header, 468), 25);
  EXPECT_EQ(lf::GetI32(header, 472), 30);
  EXPECT_EQ(lf::GetI32(header, 476), 750);
  EXPECT_EQ(lf::GetI32(header, 460), 0x7777);  // carried unchanged
}

// A file holding only a header reads as zero segments and zero seconds rather than being refused.
TEST_F(ScoreFilesTest, HeaderOnlyScoreFileHoldsNoSegments) {
  const std::string path = Put("empty.slp", lf::ScoreFile(10, {}));
  const ScoreFileData data = ReadScoreFile(path).Value();
  EXPECT_TRUE(data.Segments.empty());
  EXPECT_EQ(data.TotalSeconds, 0);
}

TEST_F(ScoreFilesTest, HostileScoreFilesAreRefusedNamingFieldOffsetAndValue) {
  // Builds a valid ten-segment file except for the chosen segment length, so only the length check
  // can refuse it.
  auto withLength = [](std::int32_t length) { return lf::ScoreFile(length, Pattern(10)); };
  struct Case { const char* name; listfiles::Bytes bytes; const char* expected; };
  // Each message must name the cause with its size, or its field, offset and value, and must also
  // hold the path; Error().File must equal the path.
  const Case cases[] = {
      {"short.slp", listfiles::Bytes(300, 0), "too short: 300 bytes"},
      {"empty.slp", {}, "too short: 0 bytes"},
      {"zero.slp", withLength(0), "SegmentLength at offset 472 is 0"},
      {"negative.slp", withLength(-10), "SegmentLength at offset 472 is -10"},
      {"huge.slp", withLength(3601), "SegmentLength at offset 472 is 3601"},
  };
  for (const Case& c : cases) {
    const std::string path = Put(c.name, c.bytes);
    const auto read = ReadScoreFile(path);
    ASSERT_FALSE(read) << c.name << " was read";
    EXPECT_NE(read.Error().Text.find(c.expected), std::string::npos) << read.Error().Text;
    EXPECT_NE(read.Error().Text.find(path), std::string::npos) << read.Error().Text;
    EXPECT_EQ(read.Error().File, path);
  }
  // A file that cannot be opened gets a fixed two-line text instead of a size or field complaint.
  const auto missing = ReadScoreFile(P("missing.slp"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.Error().Text, "Cannot open score file " + P("missing.slp") +
                                            "\nCheck that the file exists and that you may read it.");
}

TEST_F(ScoreFilesTest, OldScoreFileHasSixByteRecordsAndIgnoresARemainder) {
  std::vector<lf::OldScore> records;
  // Word k puts k mod 16 in bits 4–7 under a fixed high byte. State() must give those bits modulo
  // six, so k=7 gives 1 and k=6 gives 0.
  for (int k = 0; k < 1000; ++k) records.push_back({static_cast<std::uint16_t>(0xAB00 | (k % 16) << 4), 30.0f + k * 0.01f});
  auto bytes = lf::OldScoreFile(records);
  ASSERT_EQ(bytes.size(), 6000u);
  // Two trailing bytes are too few for another six-byte record and must be dropped without error,
  // so 6002 bytes still read as 1000 records.
  bytes.push_back(0xEE);
  bytes.push_back(0xEE);
  const auto old = ReadOldScoreFile(Put("old.SCR", bytes));
  ASSERT_TRUE(old) << old.Error().Text;
  const auto& read = old.Value();
  ASSERT_EQ(read.size(), 1000u);
  for (int k : {0, 1, 5, 6, 7, 999}) {
    EXPECT_EQ(read[k].Score, records[k].Word);
    EXPECT_EQ(read[k].Temperature, records[k].Temperature);
    EXPECT_EQ(read[k].State(), (k % 16) % 6) << k;
  }
  // Five bytes hold no whole record, so the read succeeds with an empty list.
  EXPECT_TRUE(ReadOldScoreFile(Put("tiny.SCR", listfiles::Bytes(5, 1))).Value().empty());
}

TEST(ScoreByte, ManualAndAutomaticHalvesModuloSix) {
  struct Case { std::uint8_t byte; int manual; int automatic; };
  // The low four bits give the manual state and the high four bits the automatic one, each modulo
  // six. So 0x47 gives 7 mod 6 = 1 and 4, and 0xFF gives 15 mod 6 = 3 for both.
  for (const Case& c : {Case{0x02, 2, 0}, Case{0x70, 0, 1}, Case{0x80, 0, 2}, Case{0x90, 0, 3},
                        Case{0x47, 1, 4}, Case{0x18, 2, 1}, Case{0xFF, 3, 3}, Case{0x66, 0, 0}}) {
    EXPECT_EQ(ScoreByteState(c.byte, false), c.manual) << int(c.byte);
    EXPECT_EQ(ScoreByteState(c.byte, true), c.automatic) << int(c.byte);
  }
}

TEST(ScoreRange, SecondsToSegmentsAndClamping) {
  EXPECT_EQ(ToSeconds(1, 2, 3, 4), 86400 + 7200 + 180 + 4);
  const DayTime t = SplitSeconds(ToSeconds(3, 23, 59, 58));
  EXPECT_EQ(t.Days, 3);
  EXPECT_EQ(t.Hours, 23);
  EXPECT_EQ(t.Minutes, 59);
  EXPECT_EQ(t.Seconds, 58);

  // With 10 s segments, 3600–7200 s becomes segments 360 to 720. Clamping to 1000 listed segments
  // leaves it as it is.
  SegmentRange r = RangeFromSeconds(3600, 7200, 10);
  EXPECT_EQ(r.Start, 360);
  EXPECT_EQ(r.End, 720);
  EXPECT_TRUE(ClampRange(r, 1000));
  EXPECT_EQ(r.End, 720);

  r = RangeFromSeconds(0, 100000, 10);
  EXPECT_TRUE(ClampRange(r, 8640));
  EXPECT_EQ(r.End, 8640);  // cut to the listed segments

  r = RangeFromSeconds(7200, 3600, 10);
  EXPECT_FALSE(ClampRange(r, 8640));  // ends before it starts
  r = RangeFromSeconds(90000, 99000, 10);
  EXPECT_FALSE(ClampRange(r, 8640));  // starts beyond the listed segments
  // 5 s and 9 s both fall in segment 0, so start equals end and clamping refuses it.
  r = RangeFromSeconds(5, 9, 10);
  EXPECT_FALSE(ClampRange(r, 8640));  // within one segment: nothing
}

TEST_F(ScoreFilesTest, WriteScoreRangeWritesHeaderAndRangeAndRefusesBadRanges) {
  const auto scores = Pattern(100);
  const ScoreFileData data = ReadScoreFile(Put("src.slp", lf::ScoreFile(10, scores))).Value();
  const std::string out = P("out.slp");
  // Segments 10 up to but not including 30 give 20 bytes after the 520 header bytes, 540 in all,
  // and the header is written as read.
  ASSERT_TRUE(WriteScoreRange(out, data.Header, data.Segments, {10, 30}));
  const auto written = lf::ReadBytes(out);
  ASSERT_EQ(written.size(), 540u);
  EXPECT_TRUE(std::equal(data.Header.Bytes.begin(), data.Header.Bytes.end(), written.begin()));
  EXPECT_TRUE(std::equal(scores.begin() + 10, scores.begin() + 30, written.begin() + 520));

  // An empty range, a reversed range, a negative start and an end past the 100 segments must each
  // be refused with Field "score range".
  for (SegmentRange bad : {SegmentRange{30, 30}, SegmentRange{30, 10}, SegmentRange{-1, 5}, SegmentRange{90, 101}}) {
    const TStatus refused = WriteScoreRange(out, data.Header, data.Segments, bad);
    ASSERT_FALSE(refused) << bad.Start << ".." << bad.End;
    EXPECT_EQ(refused.Error().Field, "score range");
    EXPECT_NE(refused.Error().Text.find("holds no segment of the 100 listed"), std::string::npos) << refused.Error().Text;
  }
  EXPECT_EQ(lf::ReadBytes(out), written);  // untouched by the refused writes
}

TEST_F(ScoreFilesTest, AppendKeepsTheTargetAndAddsOnlyScoreBytes) {
  const auto scores = Pattern(50);
  const ScoreFileData data = ReadScoreFile(Put("src.slp", lf::ScoreFile(10, scores))).Value();
  const auto target = lf::ScoreFile(10, listfiles::Bytes(7, 0x22));
  const std::string path = Put("target.slp", target);
  // The existing target keeps its own header bytes unchanged; only segments 5 to 14 are added at
  // its end.
  ASSERT_TRUE(AppendScoreRange(path, data.Header, data.Segments, {5, 15}, 10));
  auto expected = target;
  expected.insert(expected.end(), scores.begin() + 5, scores.begin() + 15);
  EXPECT_EQ(lf::ReadBytes(path), expected);

  // A missing target becomes a score file: the listed header, then the range.
  const std::string fresh = P("fresh.slp");
  ASSERT_TRUE(AppendScoreRange(fresh, data.Header, data.Segments, {0, 3}, 10));
  const auto made = lf::ReadBytes(fresh);
  // 520 header bytes plus 3 segments; reading it back gives exactly segments 0 to 2.
  ASSERT_EQ(made.size(), 523u);
  EXPECT_TRUE(std::equal(data.Header.Bytes.begin(), data.Header.Bytes.end(), made.begin()));
  EXPECT_EQ(ReadScoreFile(fresh).Value().Segments, listfiles::Bytes(scores.begin(), scores.begin() + 3));
}

TEST_F(ScoreFilesTest, AppendRefusesTargetsThatAreNotMatchingScoreFiles) {
  const ScoreFileData data = ReadScoreFile(Put("src.slp", lf::ScoreFile(10, Pattern(50)))).Value();
  struct Case { const char* name; listfiles::Bytes bytes; const char* expected; };
  // One target is too short to hold a header, and one has a segment length (30) that differs from
  // the listed file's (10). Both must be refused before anything is written.
  const Case cases[] = {
      {"short.slp", listfiles::Bytes(100, 3), "not a score file (100 bytes"},
      {"thirty.slp", lf::ScoreFile(30, Pattern(4)), "SegmentLength at offset 472 is 30"},
  };
  for (const Case& c : cases) {
    const std::string path = Put(c.name, c.bytes);
    const TStatus refused = AppendScoreRange(path, data.Header, data.Segments, {0, 10}, 10);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_NE(refused.Error().Text.find(c.expected), std::string::npos) << refused.Error().Text;
    EXPECT_FALSE(refused.Error().Field.empty()) << c.name;
    EXPECT_EQ(lf::ReadBytes(path), c.bytes) << c.name;
  }
}

TEST_F(ScoreFilesTest, FailedWritesLeaveNothingBehind) {
  const ScoreFileData data = ReadScoreFile(Put("src.slp", lf::ScoreFile(10, Pattern(20)))).Value();
  // A folder in the way: the temporary file is written but cannot replace it.
  std::filesystem::create_directory(P("taken.slp"));
  const TStatus taken = WriteScoreRange(P("taken.slp"), data.Header, data.Segments, {0, 5});
  ASSERT_FALSE(taken);
  EXPECT_FALSE(taken.Error().Text.empty());
  EXPECT_EQ(taken.Error().Field, "");  // a failed save, not a refusal
  EXPECT_FALSE(AppendScoreRange(P("taken.slp"), data.Header, data.Segments, {0, 5}, 10));
  EXPECT_FALSE(WriteScoreRange(P("no/such/dir/x.slp"), data.Header, data.Segments, {0, 5}));
  EXPECT_TRUE(std::filesystem::is_directory(P("taken.slp")));
  // Counting the folder's entries catches any temporary file that a failed write left beside its
  // target.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2);  // src.slp and the folder; no temporary left
}

}  // namespace
