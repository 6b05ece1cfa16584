// Main of the window tests. Runs offscreen unless told otherwise, with the
// application object of the program, and with strict scripted message boxes
// and file dialogs underneath every test: a box or dialog that a test did not
// script fails that test instead of waiting for a user. Before each test the
// shared dialogs are put back to their start-up settings and the screen is
// fixed at 1920 x 1080.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"

namespace {

class FreshUiState : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    morvane::ResetSharedDialogs();
    morvane::OverrideScreenSize(1920, 1080);
    throughQt_ = morvane::Application::RefusalsThroughQt();
  }
  // No refusal crosses Qt's event dispatch: every handler checks first or
  // catches at its own edge.
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const int through = morvane::Application::RefusalsThroughQt() - throughQt_;
    if (through == 0) return;
    std::fprintf(stderr, "%s.%s: %d refusal(s) came through Qt's event dispatch to notify()\n",
                 test.test_suite_name(), test.name(), through);
    ++failedTests;
  }
  static inline int failedTests = 0;

 private:
  int throughQt_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  morvane::Application app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  morvane::SetScriptFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  morvane::ScriptedMessageBoxes boxes(morvane::ScriptMode::Strict);
  morvane::ScriptedFileDialogs dialogs(morvane::ScriptMode::Strict);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshUiState);
  const int result = RUN_ALL_TESTS();
  return FreshUiState::failedTests > 0 ? 1 : result;
}
