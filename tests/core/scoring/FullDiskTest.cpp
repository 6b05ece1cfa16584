// A score file on a file system that fills up and frees again: the keys are
// refused while the writes fail, and once a write succeeds every score in
// memory reaches the file, at the next page turn and on close.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ScoringTestUtil.h"
#include "support/SmallFileSystem.h"

namespace morvane::test {
namespace {

namespace fs = std::filesystem;

class FullDiskTest : public ScoringFixture {};

TEST_F(FullDiskTest, ScoresTypedAfterTheDiskFreesReachTheFile) {
  SmallFileSystem disk(fs::path(Dir.Path()) / "small", "1m");
  if (!disk.Mounted()) GTEST_SKIP() << "no small file system can be mounted here (" << disk.Why() << ")";
  const std::string path = (fs::path(Dir.Path()) / "small" / "rat1.odf").string();
  // A short recording, a long score window: the score file outgrows the
  // blocks it had before the disk filled.
  OneHertzWriter(3600).Write(path);
  ASSERT_EQ(Open(path, 0, 2 * 86400), TOpenRecording::OpenResult::Opened);
  ASSERT_TRUE(Rec.StartScoring());
  const std::int32_t P = Rec.PageSegments();
  ASSERT_TRUE(disk.Fill());

  // Scores until a page turn cannot store them.
  int typed = 0;
  bool failed = false;
  while (!failed && Rec.CurrentSegment() < Rec.WindowSegments()) {
    const auto out = Rec.PressKey(TOpenRecording::TKey::State2);
    ASSERT_TRUE(out.Acted || out.WriteFailed) << typed << " " << Rec.CurrentSegment() << " " << Rec.WindowSegments() << " "
                                              << Rec.IsScoring() << Rec.CanScore() << " " << Rec.ScoreFileUnwritable()
                                              << (out.Notices.empty() ? std::string() : out.Notices[0].Text);
    typed += out.Acted ? 1 : 0;
    failed = out.WriteFailed;
  }
  ASSERT_TRUE(failed) << "the file system never filled up";
  const std::int32_t stoppedAt = Rec.CurrentSegment();
  // While writes fail, keys are refused visibly and change nothing.
  const auto refused = Rec.PressKey(TOpenRecording::TKey::State1);
  EXPECT_FALSE(refused.Acted);
  EXPECT_TRUE(refused.WriteFailed);
  EXPECT_EQ(Rec.CurrentSegment(), stoppedAt);

  disk.Free();
  for (int i = 0; i < P; ++i) {
    const auto out = Rec.PressKey(TOpenRecording::TKey::State3);
    ASSERT_TRUE(out.Acted) << i;
    ASSERT_FALSE(out.WriteFailed) << i;
  }
  const std::int32_t end = Rec.CurrentSegment();
  const std::string scoreFile = Rec.ScoreFileName();
  ASSERT_TRUE(Rec.Close());
  const ByteVector bytes = ReadFileBytes(scoreFile);
  ASSERT_EQ(bytes.size(), 520u + static_cast<std::size_t>(end));
  for (std::int32_t s = 0; s < end; ++s)
    ASSERT_EQ(bytes[520 + static_cast<std::size_t>(s)] & 0x0F, s < stoppedAt ? 2 : 3) << "segment " << s;
}

}  // namespace
}  // namespace morvane::test
