// The EMG window opened from a scoring window's EMG label button: "Compute"
// on a worker pass, the summary grid, the copied text, a refusal, and the
// scoring window kept on its segment.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QProgressDialog>
#include <QPushButton>

#include <memory>
#include <string>

#include "gui/analysis/Emgunit.h"
#include "gui/shared/Windows.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"
#include "support/gui/ScoringWindow.h"
#include "support/PassLatch.h"
#include "support/PassWait.h"
#include "support/gui/ScoringControls.h"

namespace morvane {
namespace {

using test::RecordingWriter;

class EmgWindowTest : public ::testing::Test {
 protected:
  void Open(bool withEmg) {
    RecordingWriter w;
    w.RecordDuration(10).AddAd({.channelType = 0, .label = "EEG", .typeName = "EEG", .sampleRate = 128});
    if (withEmg) w.AddAd({.channelType = 1, .label = "EMG", .typeName = "EMG", .sampleRate = 128});
    // EMG: micro-segment j (64 samples) alternates +v, -v; v = 10, v5 = 100, v45 = 50.
    w.AdSamples([](int c, std::int64_t k) -> double {
       if (c == 0) return 0;
       const std::int64_t j = k / 64;
       const double v = j == 5 ? 100 : j == 45 ? 50 : 10;
       return k % 2 ? -v : v;
     }).Records(6);
    w.Write(Dir.File("RAT1.ODF"));
    Form = test::ShowScoringWindow();
    ASSERT_TRUE(test::OpenAndStartScoring(*Form, Dir.File("RAT1.ODF"), 60));
    ScriptedMessageBoxes boxes(ScriptMode::Lenient);
    for (int key : {Qt::Key_1, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_7, Qt::Key_8})
      ASSERT_TRUE(Form->FormKeyDown(key, Qt::NoModifier));
  }

  test::TempDir Dir;
  std::unique_ptr<TScoringForm> Form;
};

TEST_F(EmgWindowTest, ComputeFromTheLabelButtonFillsTheSummary) {
  Open(true);
  const int segment = Form->Recording.CurrentSegment();
  // The EMG channel's label button opens the window for this scoring window.
  Form->CButtonClick(1);
  auto* emg = Form->findChild<TEMGForm*>();
  ASSERT_NE(emg, nullptr);
  EXPECT_EQ(emg->windowTitle(), "EMG MicroSegment (MS) Analysis");
  EXPECT_EQ(emg->MicroSegments(), 20);

  emg->ComputeBitBtn->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(emg->Runner(), 10000));
  ASSERT_TRUE(emg->Computed());
  const std::vector<std::vector<std::string>> rows = {
      {"Parameter", "Wake", "NREMS", "REMS", "Total"},
      {"Time (%)", "  50.00", "  33.33", "  16.67", ""},
      {"Minutes", "   0.50", "   0.33", "   0.17", ""},
      {"Total MS", "     60", "     40", "     20", ""},
      {"Active MS", "      1", "      1", "      0", ""},
      {"Active (%)", "   1.67", "   2.50", "   0.00", ""},
      {"Mean MS ACT", "  11.50", "  11.00", "  10.00", ""},
      {"SD of MS Means", "  11.62", "   6.32", "   0.00", ""},
      {"Threshold of ACT", "  34.74", "  23.65", "  10.00", ""},
      {"Max of MS Means", " 100.00", "  50.00", "  10.00", ""},
      {"Min of MS Means", "  10.00", "  10.00", "  10.00", ""}};
  for (int r = 0; r < 11; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(emg->SummarySG->Cells(c, r), rows[r][c]) << r << "," << c;
  EXPECT_EQ(Form->Recording.CurrentSegment(), segment);

  emg->CopyBitBtn->click();
  const std::string copied = QApplication::clipboard()->text().toStdString();
  EXPECT_NE(copied.find("Mean MS ACT\t  11.50\t  11.00\t  10.00"), std::string::npos) << copied;

  // Moving in the scoring window fills entry 0 from the computed results.
  ControlsOf(*Form).SegmentTrackBar->setValue(0);
  EXPECT_DOUBLE_EQ(emg->Analysis.Entries[0].Means[5], 100.0);

  // A combo change only re-sizes: the summary keeps its numbers.
  emg->MicroSegmentComboBox->setCurrentIndex(0);
  emg->Prepare();
  EXPECT_EQ(emg->SummarySG->Cells(1, 3), "     60");
  EXPECT_EQ(emg->Analysis.Entries[2].Length, 6);

}

// "Compute" shows the runner's progress dialog with "Cancel": it stops the
// pass, the earlier results stay and the commands come back.
TEST_F(EmgWindowTest, CancelInTheProgressDialogStopsCompute) {
  Open(true);
  Form->CButtonClick(1);
  auto* emg = Form->findChild<TEMGForm*>();
  ASSERT_NE(emg, nullptr);
  emg->ComputeBitBtn->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(emg->Runner(), 10000));
  const std::string shown = emg->SummarySG->Cells(1, 3);
  ASSERT_EQ(shown, "     60");
  emg->MicroSegmentComboBox->setCurrentIndex(0);  // 2 per segment: other numbers if it ran
  {
    test::PassLatch latch;
    emg->ComputeBitBtn->click();
    ASSERT_TRUE(latch.WaitReached());
    EXPECT_FALSE(emg->ComputeBitBtn->isEnabled());
    QProgressDialog* dialog = emg->Runner().Dialog();
    ASSERT_NE(dialog, nullptr);
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    cancel->click();
    ASSERT_TRUE(morvane::test::WaitForFinished(emg->Runner(), 10000));
  }
  EXPECT_EQ(emg->SummarySG->Cells(1, 3), shown);
  EXPECT_TRUE(emg->ComputeBitBtn->isEnabled());
  EXPECT_FALSE(Form->RefusesCommands());
}

TEST_F(EmgWindowTest, NoEmgChannelIsRefusedWithAMessage) {
  Open(false);
  auto* emg = ShowScoringTool<TEMGForm>(Form.get());
  ScriptedMessageBoxes boxes;
  boxes.Expect("No 16-bit EMG channel in this recording", Answer::Ok);
  EXPECT_FALSE(emg->Compute());
  EXPECT_FALSE(emg->Computed());
}

}  // namespace
}  // namespace morvane
