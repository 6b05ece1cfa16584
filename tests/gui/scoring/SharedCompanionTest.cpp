// Two recordings never share a companion file: a copy of a recording, a range
// of it extracted in the original-data window, both scored, and the source's
// score file stays as it was; a recording whose name another one of its
// folder has in another letter case opens for viewing only. Also a score file
// whose segment length the configuration does not offer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/common/FileUtil.h"
#include "gui/shared/Windows.h"
#include "gui/export/Originaldatalistunit.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "support/PassWait.h"
#include "support/ScoreFileWriter.h"
#include "support/ScoringPassWait.h"
#include "support/gui/ScoringWindow.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

std::vector<char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class SharedCompanionTest : public test::ScoringWindowTest {
 protected:
  void SetUp() override {
    ResetSharedDialogs();
    ScoringWindowTest::SetUp();
    original = WriteEegAndEmg("original.odf", 360);
  }

  // "Manual Score", then the key `key` pressed `times` times.
  void ManualScoreAndPress(Qt::Key key, int times) {
    config.ManualScoreButton->click();
    for (int i = 0; i < times; ++i) scoring->FormKeyDown(key, Qt::NoModifier);
  }

  std::string original;
};

TEST_F(SharedCompanionTest, ScoringAnExtractedCopyNeverChangesTheSourcesScores) {
  // A copy of a recording as rat2.odf, opened and scored: RAT2.slp is made.
  const std::string source = dir.File("rat2.odf");
  fs::copy_file(original, source);
  const std::string sourceScores = dir.File("RAT2.slp");
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    boxes.Expect("Creating a new Score file");
    ASSERT_TRUE(scoring->OpenRecordingFile(source));
    ManualScoreAndPress(Qt::Key_2, 6);
    ASSERT_TRUE(RecordingUnderTest(*scoring).Close());
  }
  const std::vector<char> before = Bytes(sourceScores);
  ASSERT_EQ(before.size(), 520u + 6u);

  // "Original Data": a range extracted under the proposed name. The proposal
  // is not the source's stem in any case.
  TOriginalDataListForm data;
  ScriptedFileDialogs dialogs(ScriptMode::Strict);
  ScriptedMessageBoxes boxes(ScriptMode::Strict);
  dialogs.QueueFile(source);
  data.OpenButton->click();
  ASSERT_TRUE(data.Data.IsOpen());
  data.ODFRadioButton->click();
  data.ChannelCheckListBox->Item(0)->setChecked(true);
  data.ChannelCheckListBox->Item(1)->setChecked(true);
  data.EndHourUpDown->setValue(0);
  data.EndMinUpDown->setValue(30);
  const std::string proposed = dir.File("RAT2-1");
  dialogs.QueueFile(proposed);  // the user accepts what the dialog proposes
  boxes.Expect("Data Extraction Finished");
  data.ExtractButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(data.Runner()));
  EXPECT_EQ(dialogs.Calls().back().FileName, proposed);
  const std::string extracted = dir.File("RAT2-1.ODF");
  ASSERT_TRUE(fs::exists(extracted));

  // The name of the issue typed by hand: refused with the clash named,
  // nothing written.
  const std::string refusal = "The name RAT2.ODF cannot be used: rat2.odf in " + dir.Path() +
                              " has the same name in another letter case, and recordings whose names differ only "
                              "in letter case would share their score, spectrum and event files. Choose another name.";
  dialogs.QueueFile(dir.File("RAT2.ODF"));
  boxes.Expect(refusal);
  data.ExtractButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(data.Runner()));
  EXPECT_EQ(boxes.Shown().back().Caption, "Message");
  EXPECT_FALSE(fs::exists(dir.File("RAT2.ODF")));
  data.CloseButton->click();

  // The extracted file opens with companions of its own: "Manual Score" and
  // "1" six times score into RAT2-1.slp.
  boxes.Expect("Creating a new Score file");
  ASSERT_TRUE(scoring->OpenRecordingFile(extracted));
  EXPECT_EQ(scoring->Recording.ScoreFileName(), dir.File("RAT2-1.slp"));
  ManualScoreAndPress(Qt::Key_1, 6);
  ASSERT_TRUE(RecordingUnderTest(*scoring).Close());
  const std::vector<char> own = Bytes(dir.File("RAT2-1.slp"));
  ASSERT_EQ(own.size(), 520u + 6u);
  for (std::size_t i = 520; i < own.size(); ++i) EXPECT_EQ(own[i], 1);
  EXPECT_EQ(Bytes(sourceScores), before);

  // RAT2.ODF put there anyway (copied outside the program): it opens for
  // viewing with the clash told, "Manual Score" is refused with the same
  // text, the keys score nothing, and neither recording's files change.
  const std::string copy = dir.File("RAT2.ODF");
  fs::copy_file(extracted, copy);
  const std::string clash = "RAT2.ODF and rat2.odf in " + dir.Path() +
                            " have the same name in another letter case, so they share the companion files (score "
                            "file RAT2.slp, spectrum file RAT2.PDD). RAT2.ODF is open for viewing only: scoring, "
                            "automatic scoring and the FFT pass are not possible for it. Rename one of the recordings "
                            "to score it.";
  boxes.Expect(clash);
  ASSERT_TRUE(scoring->OpenRecordingFile(copy));
  EXPECT_EQ(scoring->Recording.ScoreFileName(), sourceScores);
  boxes.Expect(clash);
  ManualScoreAndPress(Qt::Key_1, 6);
  EXPECT_FALSE(scoring->Recording.IsScoring());
  EXPECT_EQ(boxes.Shown().back().Caption, "Error message");
  // The FFT pass writes no shared spectrum file either.
  boxes.Expect(clash);
  EXPECT_FALSE(morvane::test::ComputeSpectra(*scoring, TFFTPassSettings{}, 10));
  EXPECT_FALSE(fs::exists(dir.File("RAT2.PDD")));
  EXPECT_EQ(boxes.Pending(), 0u);
  RecordingUnderTest(*scoring).Close();
  EXPECT_EQ(Bytes(sourceScores), before);
  EXPECT_EQ(Bytes(dir.File("RAT2-1.slp")), own);
}

TEST_F(SharedCompanionTest, ScoreFileWithASegmentLengthNotOfferedOpensTheRecordingAndRefusesScoring) {
  const std::string path = dir.File("rat7.odf");
  fs::copy_file(original, path);
  const std::string slp = dir.File("RAT7.slp");
  test::WriteFileBytes(slp, test::ScoreFileBytes(7, test::ByteVector(100, 2)));
  const std::vector<char> before = Bytes(slp);
  const std::string message = "Score file " + slp +
                              ": SegmentLength at offset 472 is 7 seconds; the score configuration offers 4, 5, 6, "
                              "10, 12, 15, 20 or 30 seconds. The recording is open for viewing only: scoring into "
                              "this file is not possible.";
  ScriptedMessageBoxes boxes(ScriptMode::Strict);
  boxes.Expect(message);
  ASSERT_TRUE(scoring->OpenRecordingFile(path));
  EXPECT_TRUE(scoring->Recording.IsOpen());
  EXPECT_EQ(scoring->windowTitle().toStdString(), "Score -- " + path);
  boxes.Expect(message);
  ManualScoreAndPress(Qt::Key_1, 6);
  EXPECT_FALSE(scoring->Recording.IsScoring());
  boxes.Expect(message);
  config.AutoEMGButton->click();
  EXPECT_EQ(boxes.Pending(), 0u);
  RecordingUnderTest(*scoring).Close();
  EXPECT_EQ(Bytes(slp), before);
}

}  // namespace
}  // namespace morvane
