// "Auto Temp" from the score configuration on a recording with a temperature
// channel: enabled only with one, the hourly means in column 4 of the
// summary, the page kept, and the segment-length question.
#include <gtest/gtest.h>

#include <QPushButton>

#include <string>

#include "gui/shared/Windows.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "support/RecordingWriter.h"
#include "support/gui/ScoringWindow.h"
#include "support/PassWait.h"
#include "support/gui/ScoringControls.h"

namespace morvane {
namespace {

using test::RecordingWriter;

class HourlyTemperatureWindowTest : public test::ScoringWindowTest {
 protected:
  // 2 h 30 min: EEG at 1 Hz and a float temperature channel at 1 Hz holding
  // 36.0, 37.0 and 38.0 in the three hours.
  std::string Write(bool withTemperature) {
    RecordingWriter w;
    w.RecordDuration(10).AddAd({.channelType = 0, .label = "EEG", .typeName = "EEG", .sampleRate = 1});
    if (withTemperature) {
      auto t = test::FloatChannel(1);
      t.channelType = 2;
      w.AddAd(t);
    }
    w.AdSamples([](int c, std::int64_t s) { return c == 1 ? 36.0 + static_cast<double>(s / 3600) : 1.0; })
        .Records(900);
    const std::string path = dir.File("rat1.odf");
    w.Write(path);
    return path;
  }
};

TEST_F(HourlyTemperatureWindowTest, AutoTempWritesTheTemperatureColumnAndKeepsThePage) {
  ASSERT_TRUE(test::OpenRecordingIn(*scoring, Write(true)));
  EXPECT_TRUE(config.AutoTempButton->isEnabled());
  ASSERT_TRUE(test::StartScoringIn(*scoring, 9000));
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(scoring->FormKeyDown(Qt::Key_2, Qt::NoModifier));
  const int segment = scoring->Recording.CurrentSegment();
  const double before = scoring->Samples().Current(0).At(0);

  config.AutoTempButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(scoring->Runner));
  // The progress line ("Please wait. Computing temperature of hour 3") gives
  // way to how the pass ended.
  EXPECT_EQ(config.MessageStaticText->text(), "Auto Temp finished");
  EXPECT_EQ(ControlsOf(*scoring).SumSG->Cells(4, 0), "Temp");
  EXPECT_EQ(ControlsOf(*scoring).SumSG->Cells(4, 1), "36.0");
  EXPECT_EQ(ControlsOf(*scoring).SumSG->Cells(4, 2), "37.0");
  EXPECT_EQ(ControlsOf(*scoring).SumSG->Cells(4, 3), "38.0");
  EXPECT_EQ(scoring->Recording.CurrentSegment(), segment);
  EXPECT_EQ(scoring->Samples().Current(0).At(0), before);
  EXPECT_TRUE(config.AutoTempButton->isEnabled());

  // Scores are stored at 10 s: another length would misplace them, so the
  // pass is refused and changes nothing.
  ASSERT_TRUE(RecordingUnderTest(*scoring).WriteScoreFile());
  config.ScoreSegmentLengthComboBox->setCurrentText("20");
  ScriptedMessageBoxes boxes;
  boxes.Expect("Score file " + scoring->Recording.ScoreFileName() +
               " holds scores of 10-second segments; temperatures of 20-second segments would change its segment "
               "length and misplace them. Choose 10 in \"Score Segment (Seconds)\", or move the score file aside to "
               "score the recording afresh in 20-second segments.");
  config.AutoTempButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(scoring->Runner));
  EXPECT_EQ(scoring->Recording.SegmentLength(), 10);
  EXPECT_EQ(ControlsOf(*scoring).SumSG->Cells(4, 1), "36.0");
}

TEST_F(HourlyTemperatureWindowTest, AutoTempBeforeManualScore) {
  ASSERT_TRUE(test::OpenRecordingIn(*scoring, Write(true)));
  ControlsOf(*scoring).PageControl1->setCurrentIndex(0);  // the channel list in front
  config.AutoTempButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(scoring->Runner));
  // The summary tab comes to the front with the column (showing it later
  // would count the summary again).
  EXPECT_EQ(ControlsOf(*scoring).PageControl1->currentWidget(), ControlsOf(*scoring).SummaryTabSheet);
  EXPECT_EQ(ControlsOf(*scoring).SumSG->Cells(4, 0), "Temp");
  EXPECT_EQ(ControlsOf(*scoring).SumSG->Cells(4, 3), "38.0");
}

TEST_F(HourlyTemperatureWindowTest, NoTemperatureChannelLeavesTheButtonDisabled) {
  ASSERT_TRUE(test::OpenRecordingIn(*scoring, Write(false)));
  EXPECT_FALSE(config.AutoTempButton->isEnabled());
  EXPECT_FALSE(scoring->StartHourlyTemperature(10));
}

}  // namespace
}  // namespace morvane
