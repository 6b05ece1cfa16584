// The pass runner: a pass on a worker thread, its value back on the GUI
// thread, progress in a bar, a dialog and a message line, Cancel, disabled
// commands and a close held until the pass ended.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QTimer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Controls.h"
#include "platform/MessageBox.h"
#include "platform/PassRunner.h"
#include "support/PassWait.h"

namespace morvane {
namespace {

struct TCount {
  int Steps = 0;
  bool Stopped = false;
  Qt::HANDLE Thread = nullptr;
};

// A pass of `steps` steps that waits for `go` before each step.
TCount Steps(TProgress& p, int steps, const std::atomic<int>& go) {
  TCount r;
  r.Thread = QThread::currentThreadId();
  p.SetTotal(steps);
  for (int i = 0; i < steps; ++i) {
    while (go.load() <= i && !p.StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (p.StopRequested()) {
      r.Stopped = true;
      return r;
    }
    p.SetText("Please wait. Step " + std::to_string(i + 1));
    p.Advance();
    ++r.Steps;
  }
  return r;
}

class PassRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->setWindowTitle(QStringLiteral("Pass window"));
    command_ = MakeButton(window_.get(), "Command", QStringLiteral("Run"));
    bar_ = MakeProgressBar(window_.get(), "Bar", QStringLiteral("Progress"));
    window_->show();
  }
  std::unique_ptr<QWidget> window_;
  QPushButton* command_ = nullptr;
  QProgressBar* bar_ = nullptr;
};

TEST_F(PassRunnerTest, RunsOffTheGuiThreadAndHandsTheValueBackOnIt) {
  TPassRunner runner(window_.get());
  runner.Bar = bar_;
  runner.Disable = {command_};
  std::vector<std::string> lines;
  runner.OnText = [&](const std::string& t) { lines.push_back(t); };
  std::atomic<int> go{0};
  std::optional<TCount> got;
  Qt::HANDLE doneThread = nullptr;
  ASSERT_TRUE(runner.Start<TCount>([&](TProgress& p) { return Steps(p, 4, go); },
                                   [&](TCount r) {
                                     got = r;
                                     doneThread = QThread::currentThreadId();
                                   }));
  EXPECT_TRUE(runner.Running());
  EXPECT_EQ(TPassRunner::RunningPasses(), 1);
  EXPECT_FALSE(command_->isEnabled());
  // A second pass of the same runner is refused while one runs.
  EXPECT_FALSE(runner.StartVoid([](TProgress&) {}));
  go = 2;
  QTRY_VERIFY_WITH_TIMEOUT(bar_->value() == 500, 5000);
  EXPECT_FALSE(got.has_value());  // the value comes only at the end
  go = 4;
  ASSERT_TRUE(morvane::test::WaitForFinished(runner));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Steps, 4);
  EXPECT_NE(got->Thread, QThread::currentThreadId());
  EXPECT_EQ(doneThread, QThread::currentThreadId());
  EXPECT_EQ(bar_->value(), bar_->maximum());  // a finished pass reads 100 %, not 0
  EXPECT_TRUE(command_->isEnabled());
  EXPECT_EQ(TPassRunner::RunningPasses(), 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Please wait. Step 4");
}

// Counts the enabled-state changes of a widget.
class TEnabledChanges : public QObject {
 public:
  explicit TEnabledChanges(QWidget* w) { w->installEventFilter(this); }
  int Count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::EnabledChange) ++Count;
    return false;
  }
};

TEST_F(PassRunnerTest, WithADelayAShortPassHoldsTheInputBackAndALongOneDisables) {
  TPassRunner runner(window_.get());
  runner.Disable = {window_.get()};
  runner.DisableDelayMs = 150;
  int clicks = 0;
  QObject::connect(command_, &QPushButton::clicked, [&] { ++clicks; });
  TEnabledChanges changes(command_);

  // A short pass: the look stays, the user's click does not get through.
  std::atomic<int> go{0};
  ASSERT_TRUE(runner.StartVoid([&](TProgress& p) { Steps(p, 1, go); }));
  QTest::mouseClick(command_, Qt::LeftButton);
  QTest::keyClick(command_, Qt::Key_Space);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(command_->isEnabled());
  go = 1;
  ASSERT_TRUE(morvane::test::WaitForFinished(runner));
  EXPECT_EQ(changes.Count, 0);
  QTest::mouseClick(command_, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);  // the input flows again

  // A pass longer than the delay: the commands are disabled, then enabled.
  go = 0;
  ASSERT_TRUE(runner.StartVoid([&](TProgress& p) { Steps(p, 1, go); }));
  QTRY_VERIFY_WITH_TIMEOUT(!command_->isEnabled(), 5000);
  go = 1;
  ASSERT_TRUE(morvane::test::WaitForFinished(runner));
  EXPECT_TRUE(command_->isEnabled());
  EXPECT_EQ(changes.Count, 2);
  QTest::mouseClick(command_, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
}

TEST_F(PassRunnerTest, CancelInTheDialogStopsThePassWhichStillReturns) {
  TPassRunner runner(window_.get());
  runner.UseDialog = true;
  std::atomic<int> go{1};
  std::optional<TCount> got;
  ASSERT_TRUE(runner.Start<TCount>([&](TProgress& p) { return Steps(p, 10, go); }, [&](TCount r) { got = r; }));
  ASSERT_NE(runner.Dialog(), nullptr);
  EXPECT_EQ(runner.Dialog()->windowTitle(), QStringLiteral("Pass window"));
  EXPECT_FALSE(window_->isEnabled());  // no Disable list: the whole window
  QTRY_VERIFY_WITH_TIMEOUT(runner.Progress().Done() == 1, 5000);
  auto* cancel = runner.Dialog()->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
  cancel->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(runner));
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->Stopped);
  EXPECT_EQ(got->Steps, 1);
  EXPECT_EQ(runner.Dialog(), nullptr);
  EXPECT_TRUE(window_->isEnabled());
}

// The pass's end that arrives while the shown progress dialog takes a value
// is handled once, and only from the event loop after that update (not inside
// it, where the dialog would be deleted under its own update and `done` would
// run nested).
TEST_F(PassRunnerTest, ThePassEndingWhileTheShownDialogTakesAValueIsHandledOnce) {
  TPassRunner runner(window_.get());
  runner.UseDialog = true;
  runner.Bar = bar_;
  std::atomic<int> go{1};
  std::atomic<QThread*> passThread{nullptr};
  bool released = false;
  bool inUpdate = false;  // from that update until the poll that made it has returned
  bool handledInUpdate = false;
  int handled = 0;
  // The update that shows the last step (the bar has its value, the dialog
  // not yet) lets the pass end and waits until its end is queued.
  QObject::connect(bar_, &QProgressBar::valueChanged, [&] {
    if (released || !runner.Dialog() || !runner.Dialog()->isVisible() || runner.Progress().Done() < 3) return;
    released = true;
    go = 4;
    passThread.load()->wait();  // ended: its end is queued for the GUI thread
    inUpdate = true;
  });
  // Connected after the runner's own: runs once its poll has returned.
  auto* poll = runner.findChild<QTimer*>(QStringLiteral("PollTimer"));
  ASSERT_NE(poll, nullptr);
  QObject::connect(poll, &QTimer::timeout, [&] { inUpdate = false; });
  ASSERT_TRUE(runner.StartVoid(
      [&](TProgress& p) {
        passThread = QThread::currentThread();
        Steps(p, 3, go);
        while (go.load() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      [&] {
        ++handled;
        handledInUpdate = inUpdate;
      }));
  QTRY_VERIFY_WITH_TIMEOUT(runner.Dialog() && runner.Dialog()->isVisible(), 5000);
  go = 3;
  ASSERT_TRUE(morvane::test::WaitForFinished(runner));
  EXPECT_TRUE(released);
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(handledInUpdate);
  EXPECT_EQ(runner.Dialog(), nullptr);
  EXPECT_TRUE(window_->isEnabled());
}

// A short pass's handler that shows a message (a message box runs its own
// event loop for as long as it is open) is not covered by the pass's progress
// dialog coming up when its delay has run out.
TEST_F(PassRunnerTest, TheProgressDialogOfAnEndedPassNeverComesUp) {
  TPassRunner runner(window_.get());
  runner.UseDialog = true;
  bool covered = false;
  ASSERT_TRUE(runner.StartVoid([](TProgress&) {}, [&] {
    QEventLoop message;
    QTimer::singleShot(3 * TPassRunner::kDialogDelayMs, &message, &QEventLoop::quit);
    message.exec();
    for (QProgressDialog* d : window_->findChildren<QProgressDialog*>()) covered = covered || d->isVisible();
  }));
  ASSERT_TRUE(morvane::test::WaitForFinished(runner));
  EXPECT_FALSE(covered);
}

// A `done` that starts the next pass on the same runner: the last pass's
// Finished comes before it, so the next pass keeps its bar, its dialog with
// "Cancel" and its disabled commands; a close asked for during the next pass
// waits for it.
TEST_F(PassRunnerTest, ADoneThatStartsTheNextPassKeepsItsProgressAndCancel) {
  TPassRunner runner(window_.get());
  runner.UseDialog = true;
  runner.Bar = bar_;
  runner.Disable = {command_};
  std::vector<std::string> events;
  QObject::connect(&runner, &TPassRunner::Started, [&] { events.push_back("started"); });
  QObject::connect(&runner, &TPassRunner::Finished, [&] {
    events.push_back(runner.Running() ? "finished, running" : "finished");
  });
  std::atomic<int> go{1};
  std::optional<TCount> next;
  ASSERT_TRUE(runner.Start<TCount>([&](TProgress& p) { return Steps(p, 1, go); }, [&](TCount) {
    events.push_back("done");
    go = 0;
    EXPECT_TRUE(runner.Start<TCount>([&](TProgress& p) { return Steps(p, 2, go); }, [&](TCount r) {
      events.push_back("done");
      next = r;
    }));
  }));
  QTRY_VERIFY_WITH_TIMEOUT(events.size() == 4, 5000);
  EXPECT_EQ(events, (std::vector<std::string>{"started", "finished", "done", "started"}));
  EXPECT_TRUE(runner.Running());
  EXPECT_FALSE(window_->close());  // held until the pass has ended
  ASSERT_NE(runner.Dialog(), nullptr);
  EXPECT_FALSE(command_->isEnabled());
  EXPECT_EQ(bar_->value(), 0);
  QApplication::processEvents();  // still held
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(runner.DeferredClose());

  auto* cancel = runner.Dialog()->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(runner));
  EXPECT_EQ(events, (std::vector<std::string>{"started", "finished", "done", "started", "finished", "done"}));
  ASSERT_TRUE(next.has_value());
  EXPECT_TRUE(next->Stopped);
  EXPECT_EQ(runner.Dialog(), nullptr);
  EXPECT_TRUE(command_->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(!window_->isVisible(), 5000);
}

// While a close waits for a pass no pass of the window starts: a `done`
// that would start the next one is refused, and the window closes after the
// first. A stop question (StopQuestion) is asked once and stops the pass.
TEST_F(PassRunnerTest, ACloseThatWaitsRefusesTheNextPass) {
  for (const bool asks : {false, true}) {
    SCOPED_TRACE(asks ? "asked, stopped" : "not asked");
    window_->show();
    TPassRunner runner(window_.get());
    if (asks) runner.StopQuestion = "Stop it?";
    ScriptedMessageBoxes boxes;
    if (asks) boxes.Expect("Stop it?", Answer::Ok);
    std::atomic<int> go{0};
    bool nextStarted = true;
    std::optional<TCount> first;
    ASSERT_TRUE(runner.Start<TCount>([&](TProgress& p) { return Steps(p, 1, go); }, [&](TCount r) {
      first = r;
      nextStarted = runner.StartVoid([](TProgress&) {});
    }));
    EXPECT_FALSE(window_->close());
    EXPECT_TRUE(runner.DeferredClose());
    if (!asks) go = 1;
    ASSERT_TRUE(morvane::test::WaitForFinished(runner));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->Stopped, asks);
    EXPECT_FALSE(nextStarted);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isVisible(), 5000);
    EXPECT_FALSE(runner.DeferredClose());
    EXPECT_TRUE(runner.StartVoid([](TProgress&) {}));  // the close is over: passes start again
    ASSERT_TRUE(morvane::test::WaitForFinished(runner));
  }
}

TEST_F(PassRunnerTest, ACloseDuringThePassHappensAfterTheValueWasHandled) {
  TPassRunner runner(window_.get());
  std::atomic<int> go{0};
  bool handled = false;
  bool visibleWhenHandled = false;
  ASSERT_TRUE(runner.Start<TCount>([&](TProgress& p) { return Steps(p, 2, go); }, [&](TCount) {
    handled = true;
    visibleWhenHandled = window_->isVisible();
  }));
  EXPECT_FALSE(window_->close());  // held
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(runner.DeferredClose());
  go = 2;
  ASSERT_TRUE(morvane::test::WaitForFinished(runner));
  EXPECT_TRUE(handled);
  EXPECT_TRUE(visibleWhenHandled);
  QTRY_VERIFY_WITH_TIMEOUT(!window_->isVisible(), 5000);
  EXPECT_FALSE(runner.DeferredClose());
}

TEST_F(PassRunnerTest, AnExceptionOfThePassNeverReachesQt) {
  ScriptedMessageBoxes boxes;
  boxes.Expect("broken pass");
  TPassRunner runner(window_.get());
  bool handled = false;
  ASSERT_TRUE(runner.StartVoid([](TProgress&) { throw std::runtime_error("broken pass"); },
                               [&] { handled = true; }));
  ASSERT_TRUE(morvane::test::WaitForFinished(runner));
  EXPECT_FALSE(handled);
  EXPECT_TRUE(window_->isEnabled());
}

TEST_F(PassRunnerTest, DestroyingTheRunnerStopsAndJoinsThePass) {
  std::atomic<bool> sawStop{false};
  {
    TPassRunner runner(window_.get());
    ASSERT_TRUE(runner.StartVoid([&](TProgress& p) {
      while (!p.StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      sawStop = true;
    }));
  }
  EXPECT_TRUE(sawStop);
  EXPECT_EQ(TPassRunner::RunningPasses(), 0);
}

}  // namespace
}  // namespace morvane
