#include "support/gui/ScoringWindow.h"

#include "gui/shared/Windows.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/MessageBox.h"

namespace morvane {

TOpenRecording& RecordingUnderTest(TScoringForm& form) { return form.recording_; }

}  // namespace morvane

namespace morvane::test {

std::unique_ptr<TScoringForm> ShowScoringWindow() {
  auto form = std::make_unique<TScoringForm>();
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

::testing::AssertionResult OpenAndStartScoring(TScoringForm& form, const std::string& path, std::int64_t endSeconds) {
  ScriptedMessageBoxes boxes(ScriptMode::Lenient);
  if (!form.OpenRecordingFile(path)) return ::testing::AssertionFailure() << "OpenRecordingFile(" << path << ") failed";
  if (!form.StartManualScoring(0, endSeconds))
    return ::testing::AssertionFailure() << "StartManualScoring(0, " << endSeconds << ") failed on " << path;
  return ::testing::AssertionSuccess();
}

}  // namespace morvane::test
