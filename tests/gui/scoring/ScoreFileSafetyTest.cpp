// A score file that cannot be written and the close question after failed
// writes, as the user meets them in the scoring and configuration windows.
#include <gtest/gtest.h>

#include <QPushButton>

#include <filesystem>
#include <string>

#include "gui/shared/Windows.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/MessageBox.h"
#include "support/gui/ScoringWindow.h"

namespace morvane {
namespace {

// Two hours of EEG and EMG in rat1.odf.
class ScoreFileSafetyTest : public test::ScoringWindowTest {
 protected:
  void SetUp() override {
    ScoringWindowTest::SetUp();
    path = WriteEegAndEmg("rat1.odf", 720);
  }

  std::string path;
};

TEST_F(ScoreFileSafetyTest, UnwritableScoreFileIsToldOnceAndEveryScoringCommandRefuses) {
  // The name is taken by a folder: no score file can be made, and the folder is named as one.
  std::filesystem::create_directory(dir.File("RAT1.slp"));
  std::string reason;
  {
    ScriptedMessageBoxes boxes(ScriptMode::Lenient);
    ASSERT_TRUE(scoring->OpenRecordingFile(path));
    int told = 0;
    for (const std::string& text : boxes.Texts())
      if (text.rfind("Cannot open Score file: " + dir.File("RAT1.slp") + " is a folder, not a file. ", 0) == 0) {
        ++told;
        reason = text;
      }
    EXPECT_EQ(told, 1);
  }
  EXPECT_NE(reason.find("Scoring is not possible for this recording."), std::string::npos);
  for (QPushButton* button : {config.ManualScoreButton, config.AutoEMGButton, config.AutoActButton}) {
    SCOPED_TRACE(button->text().toStdString());
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    boxes.Expect(reason);
    button->click();
    EXPECT_EQ(boxes.Pending(), 0u);
    EXPECT_FALSE(scoring->Recording.IsScoring());
  }
}

TEST_F(ScoreFileSafetyTest, CloseQuestionCountsTheScoredSegmentsNotStored) {
  ASSERT_TRUE(test::OpenAndStartScoring(*scoring, path, 7200));
  ASSERT_TRUE(RecordingUnderTest(*scoring).ScoreStream().Open("/dev/full", "r+b"));  // every write fails from here
  {
    // The first page write fails and is told once; the keys after it are
    // refused while the file cannot be written.
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    boxes.Expect("Cannot write score file\n" + dir.File("RAT1.slp") +
                 ": No space left on device\nScoring stops until the score file can be written; the scores are "
                 "kept in memory.");
    for (int i = 0; i < 400; ++i) scoring->FormKeyDown(Qt::Key_2, Qt::NoModifier);
    EXPECT_EQ(boxes.Pending(), 0u);
    EXPECT_EQ(boxes.Shown().size(), 1u);
  }
  const std::int32_t P = scoring->Recording.PageSegments();
  EXPECT_EQ(scoring->Recording.CurrentSegment(), P);
  ASSERT_EQ(scoring->Recording.UnsavedSegmentCount(), P);
  // Closing asks about them without telling the failure again.
  ScriptedMessageBoxes boxes(ScriptMode::Strict);
  boxes.Expect(UnsavedScoreQuestion(P), Answer::Cancel);
  EXPECT_FALSE(scoring->FormCloseQuery());
  EXPECT_EQ(UnsavedScoreQuestion(1), "1 scored segment is not stored in the score file. Close the window anyway?");
}

}  // namespace
}  // namespace morvane
