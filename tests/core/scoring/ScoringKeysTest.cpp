// The scoring keys and track bars: moves, fills, page turns, the score-file
// bytes they leave, the end of the score window and failed writes.
#include <cerrno>

#include "ScoringTestUtil.h"

namespace morvane::test {
namespace {

using Key = TOpenRecording::TKey;
using OpenResult = TOpenRecording::OpenResult;

class ScoringKeysTest : public ScoringFixture {
 protected:
  void SetUp() override {
    path_ = WriteRecording(OneHertzWriter(9000));
    ASSERT_EQ(Open(path_, 0, 86400), OpenResult::Opened);  // W = 8640
    ASSERT_TRUE(Rec.StartScoring());
    Sink.Clear();
  }
  // Puts the cursor on segment c with its page loaded.
  void At(std::int32_t c) {
    Rec.GoToSegment(c);
    Rec.LoadPages();
  }
  std::uint8_t Byte(std::int32_t segment) const { return Rec.Score().Segments[static_cast<std::size_t>(segment)].Byte; }
  void SetByte(std::int32_t segment, std::uint8_t v) { Rec.MutableScore().Segments[static_cast<std::size_t>(segment)].Byte = v; }
  std::size_t FileSize() const { return ReadFileBytes(Rec.ScoreFileName()).size(); }
  // A key as the window presses it: the returned boxes shown at once.
  TOpenRecording::TKeyOutcome Press(Key k) {
    TOpenRecording::TKeyOutcome out = Rec.PressKey(k);
    ShowNotices(out.Notices, Sink);
    return out;
  }

  std::string path_;
};

TEST_F(ScoringKeysTest, KeySequenceLeavesTheExactScoreFile) {
  for (Key k : {Key::State1, Key::State1, Key::State2, Key::Space, Key::State3, Key::Right, Key::F, Key::State4})
    Rec.PressKey(k);
  EXPECT_EQ(Rec.CurrentSegment(), 30);
  EXPECT_EQ(Rec.ScoredSegments(), 30);
  ASSERT_TRUE(Rec.Close());

  ByteVector expected(520, 0);
  PutI32At(expected, SlpOffset::SegmentCount, 8640);
  PutI32At(expected, SlpOffset::SegmentLength, 10);
  const ByteVector scores = {1, 1, 2, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4};
  expected.insert(expected.end(), scores.begin(), scores.end());
  EXPECT_EQ(ReadFileBytes(Dir.File("RAT1.slp")), expected);
}

struct MoveCase {
  const char* name;
  std::int32_t from;
  Key key;
  std::int32_t to;
  bool written;      // the score file was written (page boundary)
  bool pageLoaded;
  std::int32_t loadedPageStart;
};

TEST_F(ScoringKeysTest, MovesAndPageTurns) {
  const MoveCase cases[] = {
      {"F inside a page", 10, Key::F, 22, false, false, 0},
      {"F stops at the next page", 170, Key::F, 180, true, true, 180},
      {"B inside a page", 30, Key::B, 18, false, false, 0},
      {"B to the previous page's last segment", 185, Key::B, 179, false, true, 0},
      {"B that would pass segment 0", 5, Key::B, 5, false, false, 0},
      {"Left inside a page", 50, Key::Left, 49, false, false, 0},
      {"Left on a page's first segment", 180, Key::Left, 179, false, true, 0},
      {"Left on segment 0", 0, Key::Left, 0, true, true, 0},
      {"Right on a page's first segment fills nothing", 180, Key::Right, 180, true, true, 180},
      {"Space", 40, Key::Space, 41, false, false, 0},
      {"an unmapped key on a page's first segment", 360, Key::Other, 360, true, true, 360},
  };
  for (const MoveCase& k : cases) {
    SCOPED_TRACE(k.name);
    At(k.from);
    const std::uint8_t before = Byte(k.from);
    const TOpenRecording::TKeyOutcome out = Rec.PressKey(k.key);
    EXPECT_TRUE(out.Acted);
    EXPECT_EQ(Rec.CurrentSegment(), k.to);
    EXPECT_EQ(Rec.CursorCell(), k.to % 180);
    EXPECT_EQ(out.Written, k.written);
    EXPECT_EQ(out.PageLoaded, k.pageLoaded);
    EXPECT_EQ(Rec.LoadedPageStart(), k.loadedPageStart);
    EXPECT_EQ(Byte(k.from), before);  // moves never score
  }
}

TEST_F(ScoringKeysTest, GoingToASegmentPutsTheCursorOnItsCell) {
  // The page track bar set to the cursor's own page keeps the cursor where it
  // is only when its cell follows the segment (a cell left from before moves
  // it to the page's first or last segment).
  struct GoCase {
    const char* name;
    int screenWidth;
    std::int32_t from;
    std::int32_t to;
    std::int32_t cell;
    std::int32_t page;
  };
  const GoCase cases[] = {
      {"to a later cell of the page", 1600, 100, 170, 170, 0},
      {"to an earlier cell of the page", 1600, 175, 10, 10, 0},
      {"to another page", 1600, 5, 365, 5, 2},
      {"with 120-segment pages", 1000, 0, 235, 115, 1},
  };
  for (const GoCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rec.SetScreenWidth(c.screenWidth);
    At(c.from);
    Rec.GoToSegment(c.to);
    EXPECT_EQ(Rec.CurrentSegment(), c.to);
    EXPECT_EQ(Rec.CursorCell(), c.cell);
    EXPECT_EQ(Rec.CurrentPage(), c.page);
    ASSERT_TRUE(Rec.MoveToPage(c.page).Acted);
    EXPECT_EQ(Rec.CurrentSegment(), c.to);
    EXPECT_EQ(Rec.LoadedPageStart(), c.page * Rec.PageSegments());
  }
}

TEST_F(ScoringKeysTest, StateKeyOnAPagesLastSegmentWritesAndTurnsThePage) {
  At(179);
  const auto out = Rec.PressKey(Key::State2);
  EXPECT_EQ(Byte(179), 2);
  EXPECT_EQ(Rec.CurrentSegment(), 180);
  EXPECT_TRUE(out.Written);
  EXPECT_TRUE(out.PageLoaded);
  EXPECT_TRUE(out.SummaryChanged);
  EXPECT_EQ(Rec.LoadedPageStart(), 180);
  EXPECT_EQ(Rec.ScoredSegments(), 180);
  const ByteVector bytes = ReadFileBytes(Rec.ScoreFileName());
  ASSERT_EQ(bytes.size(), 700u);
  EXPECT_EQ(bytes[520 + 179], 2);
}

TEST_F(ScoringKeysTest, FillsCopyTheStateLeftOfTheCursor) {
  At(5);
  SetByte(4, 3);
  SetByte(10, 0x20);  // automatic NREMS kept under the fill
  auto out = Rec.PressKey(Key::Right);
  for (std::int32_t s = 5; s <= 16; ++s) EXPECT_EQ(Byte(s) & 0x0F, 3) << s;
  EXPECT_EQ(Byte(10), 0x23);
  EXPECT_EQ(Byte(17), 0);
  EXPECT_EQ(Rec.CurrentSegment(), 17);
  EXPECT_EQ(out.FirstCell, 5);
  EXPECT_EQ(out.EndCell, 18);

  At(175);
  SetByte(174, 1);
  out = Rec.PressKey(Key::KeypadPlus);
  for (std::int32_t s = 175; s <= 179; ++s) EXPECT_EQ(Byte(s), 1) << s;
  EXPECT_EQ(Byte(180), 0);
  EXPECT_EQ(Rec.CurrentSegment(), 180);
  EXPECT_TRUE(out.Written);
  EXPECT_TRUE(out.PageLoaded);

  At(300);  // cell 120: the keypad * fill stops at the page's end too
  SetByte(299, 2);
  Rec.PressKey(Key::KeypadMultiply);
  EXPECT_EQ(Rec.CurrentSegment(), 312);
  EXPECT_EQ(Byte(311), 2);
}

TEST_F(ScoringKeysTest, StateKeysKeepTheAutomaticStateAndStoreSevenToNine) {
  SetByte(0, 0x20);
  Rec.PressKey(Key::State1);
  EXPECT_EQ(Byte(0), 0x21);
  for (Key k : {Key::State7, Key::State8, Key::State9}) Rec.PressKey(k);
  EXPECT_EQ(Byte(1), 7);
  EXPECT_EQ(Byte(2), 8);
  EXPECT_EQ(Byte(3), 9);
  EXPECT_EQ(Rec.Score().Segments[3].ShownState(), 3);
}

TEST_F(ScoringKeysTest, WindowEndIsWrittenAndAnnouncedOnce) {
  At(8639);
  const auto out = Rec.PressKey(Key::State1);
  EXPECT_EQ(Rec.CurrentSegment(), 8640);
  EXPECT_TRUE(out.Finished);
  EXPECT_TRUE(out.Written);
  EXPECT_FALSE(out.PageLoaded);  // nothing to show past the end
  // Returned for the window to show, with OK and Cancel; the key showed nothing.
  EXPECT_TRUE(Sink.Boxes.empty());
  ASSERT_EQ(out.Notices.size(), 1u);
  EXPECT_EQ(out.Notices[0].Text, "Congratulations! Score has finished!");
  EXPECT_EQ(out.Notices[0].Caption, "Message");
  EXPECT_TRUE(out.Notices[0].OkCancel);
  EXPECT_EQ(FileSize(), 520u + 8640u);
  // No key works past the end.
  EXPECT_FALSE(Rec.PressKey(Key::State2).Acted);
  EXPECT_FALSE(Rec.PressKey(Key::Left).Acted);
  EXPECT_EQ(Byte(8640), 0);
}

TEST_F(ScoringKeysTest, FillsStopAtTheWindowsEnd) {
  ASSERT_TRUE(Rec.StartManualScoring(0, 1000));  // W = 100
  Sink.Clear();
  At(95);
  SetByte(94, 2);
  const auto out = Press(Key::Right);
  for (std::int32_t s = 95; s < 100; ++s) EXPECT_EQ(Byte(s), 2) << s;
  EXPECT_EQ(Byte(100), 0);
  EXPECT_EQ(Rec.CurrentSegment(), 100);
  EXPECT_TRUE(out.Finished);
  EXPECT_EQ(Sink.Count("Congratulations! Score has finished!"), 1);
  EXPECT_EQ(FileSize(), 620u);

  ASSERT_TRUE(Rec.StartManualScoring(0, 1000));
  At(91);
  SetByte(90, 3);
  Rec.PressKey(Key::KeypadPlus);
  EXPECT_EQ(Rec.CurrentSegment(), 100);
  EXPECT_EQ(Byte(99), 3);
  EXPECT_EQ(Byte(100), 0);
}

TEST_F(ScoringKeysTest, FailedWritesAreReportedAndNeverCongratulated) {
  ASSERT_TRUE(Rec.StartManualScoring(0, 1800));  // W = 180, the end of page 0
  Sink.Clear();
  ASSERT_TRUE(Rec.ScoreStream().Open("/dev/full", "r+b"));  // every write fails
  At(179);
  const auto out = Rec.PressKey(Key::State1);
  EXPECT_TRUE(out.WriteFailed);
  EXPECT_FALSE(out.Written);
  EXPECT_FALSE(out.Finished);
  // Told once (the page boundary and the window's end both failed), with the
  // file and the system's reason, and never congratulated.
  const std::string told = "Cannot write score file\n" + Rec.ScoreFileName() +
                           ": No space left on device\nScoring stops until the score file can be written; the "
                           "scores are kept in memory.";
  ASSERT_EQ(out.Notices.size(), 1u);
  EXPECT_EQ(out.Notices[0].Text, told);
  EXPECT_EQ(out.Notices[0].Caption, "Error message");
  EXPECT_EQ(out.Notices[0].File, Rec.ScoreFileName());
  EXPECT_FALSE(out.Notices[0].OkCancel);
  EXPECT_TRUE(Sink.Boxes.empty());  // nothing shown by the routine
  EXPECT_TRUE(Rec.HasUnsavedScore());
  // The close's failed write is returned (the window asked about the
  // unsaved scores before); nothing is shown.
  const std::string file = Rec.ScoreFileName();
  const TStatus closed = Rec.Close();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.Error().Text, told);
  EXPECT_EQ(closed.Error().File, file);
  EXPECT_TRUE(Sink.Boxes.empty());
}

TEST_F(ScoringKeysTest, AfterAFailedWriteKeysWaitForAWriteThatSucceeds) {
  File good;
  ASSERT_TRUE(good.Open(Rec.ScoreFileName(), "r+b"));
  ASSERT_TRUE(Rec.ScoreStream().Open("/dev/full", "r+b"));  // a full disk
  At(178);
  Press(Key::State2);
  auto out = Press(Key::State2);  // 180: the page's write fails
  EXPECT_TRUE(out.WriteFailed);
  EXPECT_EQ(Sink.CountStarting("Cannot write score file\n"), 1);
  EXPECT_EQ(Rec.ScoreWriteFailure(), "Cannot write score file\n" + Rec.ScoreFileName() + ": No space left on device");

  // Refused while the disk stays full: nothing stored, nothing moves, no box.
  for (Key k : {Key::State3, Key::Space, Key::F, Key::Right}) {
    out = Press(k);
    EXPECT_FALSE(out.Acted);
    EXPECT_TRUE(out.WriteFailed);
  }
  EXPECT_EQ(Rec.CurrentSegment(), 180);
  EXPECT_EQ(Byte(180), 0);
  EXPECT_EQ(Sink.Boxes.size(), 1u);
  ASSERT_FALSE(Sink.Statuses.empty());
  EXPECT_EQ(Sink.Statuses.back(), "Cannot write score file " + Rec.ScoreFileName() +
                                      ": No space left on device. Scoring stops until the score file can be "
                                      "written; the scores are kept in memory.");
  EXPECT_EQ(Rec.UnsavedSegmentCount(), 2);  // kept in memory
  {
    const TResult<TNotices> refused = Rec.StartManualScoring(0, 86400);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Error().Text.rfind("Cannot write score file\n" + Rec.ScoreFileName(), 0), 0u);
    EXPECT_TRUE(refused.Error().OkCancel);
  }

  // Space again: the next key stores everything first, then scores.
  Rec.ScoreStream() = std::move(good);
  out = Press(Key::State3);
  EXPECT_TRUE(out.Acted);
  EXPECT_TRUE(Rec.ScoreWriteFailure().empty());
  EXPECT_TRUE(Sink.HasStatus("The score file is written again: scoring goes on"));
  EXPECT_EQ(Byte(180), 3);
  EXPECT_EQ(Rec.CurrentSegment(), 181);
  const ByteVector bytes = ReadFileBytes(Rec.ScoreFileName());
  ASSERT_EQ(bytes.size(), 700u);
  EXPECT_EQ(bytes[520 + 178], 2);
  EXPECT_EQ(bytes[520 + 179], 2);
  EXPECT_EQ(Sink.Boxes.size(), 1u);
}

TEST_F(ScoringKeysTest, AFailingDiskIsToldWithTheSystemsReason) {
  // The same with a fault at the sync (the disk refuses what the system took).
  TWriteFault fault("RAT1.slp", EIO);
  At(179);
  const auto out = Press(Key::State1);
  EXPECT_TRUE(out.WriteFailed);
  EXPECT_EQ(Sink.CountStarting("Cannot write score file\n" + Rec.ScoreFileName() + ": Input/output error\n"), 1);
}

TEST_F(ScoringKeysTest, TrackBarsMoveWithoutWriting) {
  Rec.PressKey(Key::State1);  // unsaved score byte at segment 0
  const ByteVector before = ReadFileBytes(Rec.ScoreFileName());
  auto out = Rec.MoveToPage(2);  // forward: the page's first segment
  EXPECT_TRUE(out.PageLoaded);
  EXPECT_EQ(Rec.CurrentSegment(), 360);
  EXPECT_EQ(Rec.LoadedPageStart(), 360);
  out = Rec.MoveToPage(1);  // back: the page's last segment
  EXPECT_EQ(Rec.CurrentSegment(), 359);
  EXPECT_EQ(Rec.CursorCell(), 179);
  out = Rec.MoveToCell(10);
  EXPECT_FALSE(out.PageLoaded);
  EXPECT_EQ(Rec.CurrentSegment(), 190);
  EXPECT_EQ(out.OldCursorCell, 179);
  EXPECT_FALSE(Rec.MoveToPage(Rec.LastPage() + 1).Acted);
  EXPECT_FALSE(Rec.MoveToCell(180).Acted);
  EXPECT_EQ(ReadFileBytes(Rec.ScoreFileName()), before);
  EXPECT_EQ(Rec.ScoredSegments(), 1);
}

TEST_F(ScoringKeysTest, NothingActsBeforeScoringStarts) {
  TOpenRecording rec;
  rec.SetMessageSink(&Sink);
  ASSERT_EQ(rec.OpenRecording(Dir.File("rat1.odf")), OpenResult::Opened);
  EXPECT_FALSE(rec.PressKey(Key::State1).Acted);
  EXPECT_FALSE(rec.MoveToPage(1).Acted);
  EXPECT_FALSE(rec.MoveToCell(3).Acted);
  EXPECT_EQ(rec.Score().Segments[0].Byte, 0);
  ASSERT_TRUE(rec.StartScoring());
  EXPECT_TRUE(rec.PressKey(Key::State1).Acted);
  rec.StopScoring();
  EXPECT_FALSE(rec.PressKey(Key::State1).Acted);
}

TEST_F(ScoringKeysTest, ScoreWindowsBeyond86400Segments) {
  ASSERT_TRUE(Rec.SetSegmentLength(1));
  ASSERT_TRUE(Rec.StartManualScoring(0, 100000));
  At(99999);
  const auto out = Rec.PressKey(Key::State3);
  EXPECT_TRUE(out.Finished);
  const ByteVector bytes = ReadFileBytes(Rec.ScoreFileName());
  ASSERT_EQ(bytes.size(), 520u + 100000u);
  EXPECT_EQ(bytes.back(), 3);
}

TEST_F(ScoringKeysTest, ChangingTheWindowStoresPendingScoreFirst) {
  At(200);
  Rec.PressKey(Key::State2);  // segment 200, not yet written
  ASSERT_TRUE(Rec.StartManualScoring(0, 86400));  // back to segment 0
  const ByteVector bytes = ReadFileBytes(Rec.ScoreFileName());
  ASSERT_GE(bytes.size(), 721u);
  EXPECT_EQ(bytes[720], 2);
}

TEST_F(ScoringKeysTest, SegmentLabelsCountInTheHourOrInTotal) {
  At(360);
  EXPECT_EQ(Rec.SegmentLabels(false), (std::array<std::int64_t, 3>{0, 1, 2}));
  EXPECT_EQ(Rec.SegmentLabels(true), (std::array<std::int64_t, 3>{360, 361, 362}));
  ASSERT_TRUE(Rec.SetSegmentLength(4));
  Rec.GoToSegment(900);
  EXPECT_EQ(Rec.SegmentLabels(false), (std::array<std::int64_t, 3>{0, 1, 2}));
  EXPECT_EQ(Rec.PageSeconds(), 720);
}

TEST_F(ScoringKeysTest, RedrawRangesCoverTheChangedColumns) {
  At(20);
  auto out = Rec.PressKey(Key::State1);
  EXPECT_EQ(out.OldCursorCell, 20);
  EXPECT_EQ(out.FirstCell, 20);
  EXPECT_EQ(out.EndCell, 22);
  out = Rec.PressKey(Key::B);  // 21 -> 9
  EXPECT_EQ(out.FirstCell, 9);
  EXPECT_EQ(out.EndCell, 22);
}

}  // namespace
}  // namespace morvane::test
