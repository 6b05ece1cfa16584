// Ending the program by a signal stores every scoring window's unsaved keys:
// a child process (this test program again, running only the child test)
// scores a few segments without reaching a page boundary, then receives
// SIGTERM, SIGINT or SIGHUP; the score file must hold those keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "gui/app/ShutdownGuard.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/MessageBox.h"
#include "support/RecordingWriter.h"
#include "support/ScoreFileWriter.h"
#include "support/TempDir.h"

namespace morvane {
namespace {

constexpr const char* kChildVariable = "MORVANE_SHUTDOWN_CHILD";

void WriteRecording(const std::string& path) {
  test::RecordingWriter w;
  w.RecordDuration(10)
      .AddAd({.channelType = 0, .label = "EEG", .typeName = "EEG", .sampleRate = 10})
      .AdSamples([](int, std::int64_t) { return 0.0; })
      .Records(720);
  w.Write(path);
}

// Runs only inside the child: a scoring session with five unsaved keys, then
// the event loop until a signal ends it.
TEST(ShutdownGuardChild, ScoresUntilSignalled) {
  const char* path = std::getenv(kChildVariable);
  if (!path) GTEST_SKIP() << "runs in the child process of ShutdownGuardTest only";
  InstallShutdownGuard();
  TScoringForm form;
  form.resize(1900, 1000);
  form.show();
  ScriptedMessageBoxes boxes(ScriptMode::Lenient);
  boxes.Queue(Answer::Ok, 10);
  ASSERT_TRUE(form.OpenRecordingFile(path));
  ASSERT_TRUE(form.StartManualScoring(0, 7200));
  for (int i = 0; i < 5; ++i) form.FormKeyDown(Qt::Key_3, Qt::NoModifier);
  std::printf("READY\n");
  std::fflush(stdout);
  const int code = QApplication::exec();
  std::fflush(nullptr);
  std::_Exit(code);  // as the program ends: no window is closed, nothing else runs
}

TEST(ShutdownGuardTest, SigtermStoresTheUnsavedKeysOfEveryScoringWindow) {
  if (std::getenv(kChildVariable)) GTEST_SKIP();
  test::TempDir dir;
  const std::string recording = dir.File("rat1.odf");
  WriteRecording(recording);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    std::remove(dir.File("RAT1.slp").c_str());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QString::fromStdString(recording));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ShutdownGuardChild.*")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray out;
    while (!out.contains("READY") && child.waitForReadyRead(20000)) out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("READY")) << out.toStdString() << child.readAllStandardError().toStdString();
    const test::ByteVector before = test::ReadFileBytes(dir.File("RAT1.slp"));
    EXPECT_EQ(before.size(), 520u);  // the keys are not stored yet
    ::kill(static_cast<pid_t>(child.processId()), sig);
    ASSERT_TRUE(child.waitForFinished(20000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 128 + sig);
    const test::ByteVector bytes = test::ReadFileBytes(dir.File("RAT1.slp"));
    ASSERT_EQ(bytes.size(), 525u);
    for (std::size_t i = 520; i < 525; ++i) EXPECT_EQ(bytes[i], 3) << i;
  }
}

constexpr const char* kBusyChildVariable = "MORVANE_SHUTDOWN_BUSY_CHILD";

// Runs only inside the child: the GUI thread never comes back to the event
// loop, so the orderly end never runs.
TEST(ShutdownGuardChild, BusyUntilSignalled) {
  if (!std::getenv(kBusyChildVariable)) GTEST_SKIP() << "runs in the child process of ShutdownGuardTest only";
  InstallShutdownGuard();
  std::printf("READY\n");
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// A signal ends the program within the watchdog's bound even when the GUI
// thread is busy.
TEST(ShutdownGuardTest, ASignalEndsABusyProgramWithinTheBound) {
  if (std::getenv(kChildVariable) || std::getenv(kBusyChildVariable)) GTEST_SKIP();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kBusyChildVariable), QStringLiteral("1"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ShutdownGuardChild.Busy*")});
  ASSERT_TRUE(child.waitForStarted(10000));
  QByteArray out;
  while (!out.contains("READY") && child.waitForReadyRead(20000)) out += child.readAllStandardOutput();
  ASSERT_TRUE(out.contains("READY")) << out.toStdString() << child.readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
  ASSERT_TRUE(child.waitForFinished(kWatchdogMs + 50000));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 128 + SIGTERM);
}

}  // namespace
}  // namespace morvane
