// The configuration window together with the real scoring window that the
// global ScoringForm names: filled by the open routine, "Manual Score" starts
// scoring there, closing it closes the scoring window.
#include "gui/scoring/Scoringconfigunit.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>
#include <utility>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "gui/shared/Windows.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "support/RecordingWriter.h"
#include "support/gui/ScoringWindow.h"
#include "support/gui/ScoringControls.h"

namespace morvane {
namespace {

using test::AdChannel;
using test::RecordingWriter;

// Tests here use the inherited dir, scoring and config members; Write gives them a recording with
// a single EEG channel whose FFT settings are already stored, so the open routine has something to
// report in the channel grid.
class ScoringConfigWithScoringFormTest : public test::ScoringWindowTest {
 protected:
  // Each record lasts 10 s, so `records` sets the length: 720 records give 7200 s (two hours) and
  // 36 give six minutes.
  std::string Write(std::int64_t records) {
    AdChannel eeg;
    eeg.label = "EEG1";
    eeg.sampleRate = 16;
    eeg.fftEnabled = true;
    eeg.fftHighBin = 101;
    eeg.fftWindowSize = 128;
    eeg.fftWindowType = 1;
    RecordingWriter w;
    w.RecordDuration(10).AddAd(eeg).Records(records);
    const std::string path = dir.File("rat1.odf");
    w.Write(path);
    return path;
  }
};

TEST_F(ScoringConfigWithScoringFormTest, OpenFillsTheWindowAndManualScoreStartsScoring) {
  const std::string path = Write(720);  // two hours
  {
    // Strict script: the new-score-file notice is the one box this open is expected to show.
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    boxes.Expect("Creating a new Score file");
    ASSERT_TRUE(scoring->OpenRecordingFile(path));
  }
  EXPECT_TRUE(config.isVisible());
  EXPECT_EQ(config.RawDataFileEdit->text().toStdString(), path);
  EXPECT_EQ(config.OutDataFileEdit->text().toStdString(), scoring->Recording.ScoreFileName());
  EXPECT_EQ(config.MessageStaticText->text(), "FFT file does not exist");
  // 7200 s / 3600 = 2, so the end hour defaults to the recording's last hour.
  EXPECT_EQ(config.EndHourEdit->text(), "2");
  ASSERT_EQ(config.FileSG->RowCount(), 2);
  // 16 Hz x 10 s = 160 samples: the 256-point window does not fit, so the
  // stored 128-point window stays (one window a segment).
  EXPECT_EQ(config.FileSG->Cells(TScoringConfigForm::ColFFT, 1), "Yes");
  EXPECT_EQ(config.FileSG->Cells(TScoringConfigForm::ColWindowSize, 1), "128");
  EXPECT_EQ(config.FileSG->Cells(TScoringConfigForm::ColWindowCount, 1), "1");
  // One 10-s segment per 10-s record, so 720 records make 720 segments.
  EXPECT_EQ(scoring->Recording.WindowSegments(), 720);

  // Score the second hour only.
  config.StartHourEdit->setText("1");
  {
    // No expectations in a strict script, so Manual Score must start without showing any message
    // box.
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    config.ManualScoreButton->click();
  }
  EXPECT_TRUE(scoring->Recording.IsScoring());
  // Start hour 1 × 3600 s / 10 s per segment = segment 360, which is where the window and the
  // cursor begin.
  EXPECT_EQ(scoring->Recording.ScoreWindowStart(), 360);
  EXPECT_EQ(scoring->Recording.CurrentSegment(), 360);
  EXPECT_EQ(scoring->Recording.WindowSegments(), 720);
  EXPECT_FALSE(config.isVisible());

  // Closing the configuration window closes the scoring window and its recording.
  config.show();
  // Manual Score hid the window, so it is shown again first; the close then acts on a visible
  // window.
  config.close();
  EXPECT_FALSE(scoring->Recording.IsOpen());
  EXPECT_FALSE(scoring->isVisible());
}

TEST_F(ScoringConfigWithScoringFormTest, FreedScoringWindowLeavesTheButtonsInert) {
  const std::string path = Write(36);
  ASSERT_TRUE(test::OpenRecordingIn(*scoring, path));
  // Frees the scoring window while config lives on; from here each button must find no
  // TScoringForm and do nothing.
  delete scoring.data();
  ASSERT_TRUE((Windows().Find<TScoringForm>() == nullptr));
  ScriptedMessageBoxes boxes(ScriptMode::Strict);
  config.ManualScoreButton->click();
  config.FFTOKButton->click();
  config.FFTButton->click();
  // Selecting the channel row in the file grid is also expected to be inert once the scoring
  // window is gone.
  config.FileSG->SetCurrentCell(0, 1);
  config.close();
  // The strict script had no expectations, so an empty list proves no control reached a message
  // box.
  EXPECT_TRUE(boxes.Shown().empty());
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// What assistive technology reads of a label: its name and its value.
std::pair<QString, QString> Spoken(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  // With no accessible interface, an empty pair is returned, so the comparisons below fail instead
  // of dereferencing null.
  if (!a) return {};
  return {a->text(QAccessible::Name), a->text(QAccessible::Value)};
}

TEST_F(ScoringConfigWithScoringFormTest, LabelsThatShowAValueExposeItAndTheFieldsFollowTheOpenedRecording) {
  const std::string path = Write(720);  // two hours
  ASSERT_TRUE(test::OpenRecordingIn(*scoring, path));
  // Filled by the configuration window itself on "recording opened".
  EXPECT_EQ(config.OutDataFileEdit->text().toStdString(), scoring->Recording.ScoreFileName());
  EXPECT_FALSE(config.ScoreDataLengthStaticText->text().isEmpty());
  EXPECT_FALSE(config.FFTFileOpened);
  EXPECT_EQ(config.FFTDataFileEdit->text(), QString());

  const QString length = config.RawDataLengthStaticText->text();
  // 720 records × 10 s = 7200 s, shown as 2 hours; trimmed because the label text may be padded.
  EXPECT_EQ(length.trimmed(), QStringLiteral("0 Day 2 H 0 M 0 S"));
  EXPECT_EQ(Spoken(config.RawDataLengthStaticText), std::make_pair(QStringLiteral("Sleep Data Length"), length));
  EXPECT_EQ(config.RawDataLengthStaticText->accessibleDescription(), length);
  EXPECT_EQ(Spoken(config.MessageStaticText),
            std::make_pair(QStringLiteral("Message"), config.MessageStaticText->text()));
  EXPECT_FALSE(config.MessageStaticText->text().isEmpty());
  // Changing the message must update the spoken value too, not only the visible text.
  config.SetMessageText("Please wait. Performing FFT on data from hour 1");
  EXPECT_EQ(Spoken(config.MessageStaticText).second, QStringLiteral("Please wait. Performing FFT on data from hour 1"));

  ASSERT_TRUE(test::StartScoringIn(*scoring, 7200));
  // Key 1 scores segment 0 and moves the cursor to segment 1, which is 10 s of elapsed time.
  ASSERT_TRUE(scoring->FormKeyDown(Qt::Key_1, Qt::NoModifier));
  EXPECT_EQ(Spoken(ControlsOf(*scoring).CurrentStaticText),
            std::make_pair(QStringLiteral("Time"), QStringLiteral("0 Day 0 Hour 0 Min 10 Sec")));
  // In real-time mode the label no longer shows elapsed time, yet its spoken value still matches
  // what is shown.
  ControlsOf(*scoring).TimeButton->click();  // real time
  EXPECT_EQ(Spoken(ControlsOf(*scoring).CurrentStaticText).second, ControlsOf(*scoring).CurrentStaticText->text());
  EXPECT_NE(ControlsOf(*scoring).CurrentStaticText->text(), QStringLiteral("0 Day 0 Hour 0 Min 10 Sec"));
}

}  // namespace
}  // namespace morvane
