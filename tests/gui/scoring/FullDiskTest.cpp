// A score file on a file system that fills up while the user scores in the
// window, and frees again: the keys are refused, visibly, while the score
// file cannot be written, and every score typed after the disk freed reaches
// the file at the page turns and when the window closes.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gui/scoring/Scoringconfigunit.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Controls.h"
#include "platform/MessageBox.h"
#include "support/SmallFileSystem.h"
#include "support/gui/ScoringWindow.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FullDiskWindowTest : public test::ScoringWindowTest {
 protected:
  // One key as the user types it, through the window's key filter.
  void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(scoring.data(), key, modifiers);
  }
};

TEST_F(FullDiskWindowTest, ScoresTypedAfterTheDiskFreesReachTheFile) {
  test::SmallFileSystem disk(fs::path(dir.Path()) / "small", "1m");
  if (!disk.Mounted()) GTEST_SKIP() << "no small file system can be mounted here (" << disk.Why() << ")";
  // An hour of recording, a two-day score window: the score file outgrows
  // the blocks it had before the disk filled.
  const std::string path = WriteEegAndEmg("small/rat1.odf", 360);
  ASSERT_TRUE(test::OpenAndStartScoring(*scoring, path, 2 * 86400));
  QApplication::setActiveWindow(scoring.data());
  const TOpenRecording& rec = scoring->Recording;
  const std::int32_t P = rec.PageSegments();
  const std::string scoreFile = rec.ScoreFileName();
  ASSERT_TRUE(disk.Fill());

  // Whole pages of state 2 (a key, then the keypad fill to the page's end)
  // until a page turn cannot store them: told once.
  const std::string stopped = "Scoring stops until the score file can be written; the scores are kept in memory.";
  {
    ScriptedMessageBoxes boxes(ScriptMode::Lenient);
    while (boxes.Shown().empty() && rec.CurrentSegment() + P < rec.WindowSegments()) {
      Type(Qt::Key_2);
      Type(Qt::Key_Plus, Qt::KeypadModifier);
    }
    ASSERT_EQ(boxes.Texts().size(), 1u) << "the file system never filled up";
    EXPECT_NE(boxes.Texts()[0].find(stopped), std::string::npos) << boxes.Texts()[0];
  }
  const std::int32_t stoppedAt = rec.CurrentSegment();
  ASSERT_EQ(stoppedAt % P, 0);
  // While writes fail, keys change nothing and say why on the message line
  // and above the page (the configuration window may be hidden behind a
  // maximised scoring window); a screen reader reads the same.
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    for (Qt::Key key : {Qt::Key_1, Qt::Key_Space, Qt::Key_F}) Type(key);
    EXPECT_EQ(rec.CurrentSegment(), stoppedAt);
    EXPECT_NE(config.MessageStaticText->text().toStdString().find(stopped), std::string::npos)
        << config.MessageStaticText->text().toStdString();
    const auto* banner = scoring->findChild<TValueLabel*>(QStringLiteral("ScoreWriteStaticText"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_NE(banner->text().toStdString().find(stopped), std::string::npos) << banner->text().toStdString();
    EXPECT_NE(banner->text().toStdString().find(scoreFile), std::string::npos) << banner->text().toStdString();
    EXPECT_NE(banner->Spoken().toStdString().find(stopped), std::string::npos);
  }

  // Freed: the keys score again, across page turns, without a box.
  disk.Free();
  const int more = P + P / 2;
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    for (int i = 0; i < more; ++i) Type(Qt::Key_3);
    EXPECT_EQ(boxes.Shown().size(), 0u);
  }
  EXPECT_FALSE(scoring->findChild<TValueLabel*>(QStringLiteral("ScoreWriteStaticText"))->isVisible());
  const std::int32_t end = stoppedAt + more;
  ASSERT_EQ(rec.CurrentSegment(), end);
  // The page turn stored everything before it.
  EXPECT_EQ(ReadBytes(scoreFile).size(), 520u + static_cast<std::size_t>(stoppedAt + P));

  // Closing stores the rest without asking.
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    EXPECT_TRUE(scoring->close());
  }
  const std::vector<unsigned char> bytes = ReadBytes(scoreFile);
  ASSERT_EQ(bytes.size(), 520u + static_cast<std::size_t>(end));
  for (std::int32_t s = 0; s < end; ++s)
    ASSERT_EQ(bytes[520 + static_cast<std::size_t>(s)] & 0x0F, s < stoppedAt ? 2 : 3) << "segment " << s;
}

}  // namespace
}  // namespace morvane
