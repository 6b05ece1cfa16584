// "Auto FFT" with a segment length other than the score file's: refused while
// the score file holds scores (they would be misplaced), taken over into the
// score file at once when it holds none, so that the spectrum file and the
// score file on disk never disagree.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "core/scoring/FFTPass.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/MessageBox.h"
#include "support/PassWait.h"
#include "support/RecordingWriter.h"
#include "support/ScoreFileWriter.h"
#include "support/gui/ScoringControls.h"
#include "support/gui/ScoringWindow.h"

namespace morvane {
namespace {

using test::AdChannel;
using test::RecordingWriter;

class SegmentLengthTest : public test::ScoringWindowTest {
 protected:
  // 200 s of a 10-Hz tone on one 128-Hz EEG channel marked for the FFT.
  std::string WriteRecording(const std::string& name) {
    RecordingWriter w;
    w.RecordDuration(10).AddAd(test::Eeg128()).Records(20);
    w.AdSamples([](int, std::int64_t k) {
      return std::round(1000 * std::sin(2 * std::numbers::pi * 10 * static_cast<double>(k) / 128.0));
    });
    const std::string path = dir.File(name);
    w.Write(path);
    return path;
  }
  std::int32_t StoredSegmentLength(const std::string& slp) const {
    return test::I32At(test::ReadFileBytes(slp), test::SlpOffset::SegmentLength);
  }
};

TEST_F(SegmentLengthTest, AutoFFTAtAnotherLengthIsRefusedWhileScoresAreStoredAndTakenOverOtherwise) {
  const std::string path = WriteRecording("rat1.odf");
  const std::string slp = dir.File("rat1.slp");
  const test::ByteVector scored = test::ScoreFileBytes(10, {1, 1, 2, 2, 3});
  test::WriteFileBytes(slp, scored);
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    ASSERT_TRUE(scoring->OpenRecordingFile(path));
  }
  TOpenRecording& rec = RecordingUnderTest(*scoring);
  const std::string pdd = rec.SpectrumFileName();
  config.ScoreSegmentLengthComboBox->setCurrentText("4");

  // Scores of 10 s: told why and what to do, and nothing is written.
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    boxes.Expect("Score file " + slp +
                 " holds scores of 10-second segments; spectra of 4-second segments would change its segment "
                 "length and misplace them. Choose 10 in \"Score Segment (Seconds)\", or move the score file aside "
                 "to score the recording afresh in 4-second segments.");
    config.FFTButton->click();
    ASSERT_TRUE(test::WaitForFinished(scoring->Runner));
  }
  EXPECT_EQ(scoring->LastFFTPass.Outcome, TFFTPassOutcome::Refused);
  EXPECT_FALSE(std::filesystem::exists(pdd));
  EXPECT_EQ(rec.SegmentLength(), 10);
  EXPECT_EQ(test::ReadFileBytes(slp), scored);

  // Its own length goes on without a question.
  config.ScoreSegmentLengthComboBox->setCurrentText("10");
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    config.FFTButton->click();
    ASSERT_TRUE(test::WaitForFinished(scoring->Runner));
  }
  EXPECT_EQ(scoring->LastFFTPass.Outcome, TFFTPassOutcome::Completed);
  EXPECT_EQ(rec.FFTFileConfig().Info.RecordDuration, 10u);
  EXPECT_EQ(StoredSegmentLength(slp), 10);

  // A score file that holds no scores (a new one) takes the new length, on
  // disk at once and after the recording closed.
  const std::string second = WriteRecording("rat2.odf");
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    boxes.Expect("Creating a new Score file");
    ASSERT_TRUE(scoring->OpenRecordingFile(second));
  }
  config.ScoreSegmentLengthComboBox->setCurrentText("4");
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    config.FFTButton->click();
    ASSERT_TRUE(test::WaitForFinished(scoring->Runner));
  }
  EXPECT_EQ(scoring->LastFFTPass.Outcome, TFFTPassOutcome::Completed);
  EXPECT_EQ(RecordingUnderTest(*scoring).SegmentLength(), 4);
  EXPECT_EQ(RecordingUnderTest(*scoring).FFTFileConfig().Info.RecordDuration, 4u);
  const std::string newSlp = RecordingUnderTest(*scoring).ScoreFileName();
  EXPECT_EQ(StoredSegmentLength(newSlp), 4);
  ASSERT_TRUE(RecordingUnderTest(*scoring).Close());
  EXPECT_EQ(StoredSegmentLength(newSlp), 4);
}

}  // namespace
}  // namespace morvane
