#include "support/gui/ScoringWindow.h"

#include <QTimer>

#include "gui/shared/Windows.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/MessageBox.h"
#include "support/RecordingWriter.h"

namespace morvane {

TOpenRecording& RecordingUnderTest(TScoringForm& form) { return form.recording_; }

}  // namespace morvane

namespace morvane::test {

std::unique_ptr<TScoringForm> ShowScoringWindow() {
  auto form = std::make_unique<TScoringForm>();
  // The window lays its views out again one second after it is made (and
  // clears the spectrum strip then): a test that took longer than that, on a
  // loaded machine, would see it at any step. Tests lay out through the
  // window's own paths, whatever the machine's speed.
  if (auto* startup = form->findChild<QTimer*>(QStringLiteral("Timer"), Qt::FindDirectChildrenOnly)) startup->stop();
  form->resize(1900, 1000);
  form->show();
  Windows().Set<TScoringForm>(form.get());
  return form;
}

::testing::AssertionResult OpenRecordingIn(TScoringForm& form, const std::string& path) {
  ScriptedMessageBoxes boxes(ScriptMode::Lenient);
  if (!form.OpenRecordingFile(path)) return ::testing::AssertionFailure() << "OpenRecordingFile(" << path << ") failed";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult StartScoringIn(TScoringForm& form, std::int64_t endSeconds) {
  ScriptedMessageBoxes boxes(ScriptMode::Lenient);
  if (!form.StartManualScoring(0, endSeconds))
    return ::testing::AssertionFailure() << "StartManualScoring(0, " << endSeconds << ") failed on " << form.Recording.RecordingPath();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult OpenAndStartScoring(TScoringForm& form, const std::string& path, std::int64_t endSeconds) {
  ScriptedMessageBoxes boxes(ScriptMode::Lenient);
  if (!form.OpenRecordingFile(path)) return ::testing::AssertionFailure() << "OpenRecordingFile(" << path << ") failed";
  if (!form.StartManualScoring(0, endSeconds))
    return ::testing::AssertionFailure() << "StartManualScoring(0, " << endSeconds << ") failed on " << path;
  return ::testing::AssertionSuccess();
}

void ScoringWindowTest::SetUp() {
  Windows().Set<TScoringConfigForm>(&config);
  scoring = ShowScoringWindow().release();  // deleted by TearDown
}

void ScoringWindowTest::TearDown() {
  delete scoring.data();
  Windows().Set<TScoringForm>(nullptr);
  Windows().Set<TScoringConfigForm>(nullptr);
}

std::string ScoringWindowTest::WriteEegAndEmg(const std::string& name, std::int64_t records) const {
  AdChannel eeg;
  eeg.sampleRate = 16;
  AdChannel emg;
  emg.sampleRate = 16;
  emg.channelType = 1;
  emg.label = emg.typeName = "EMG";
  RecordingWriter w;
  w.RecordDuration(10).AddAd(eeg).AddAd(emg).Records(records);
  const std::string path = dir.File(name);
  w.Write(path);
  return path;
}

}  // namespace morvane::test
