// Boxes, file dialogs and progress dialogs open above the stay-on-top tool
// windows: their parent is the window in front and they stay on top when it
// does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/DialogParent.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/PassRunner.h"
#include "support/PassWait.h"
#include "support/TempDir.h"
#include "support/gui/WhenModal.h"

namespace morvane {
namespace {

struct TSeen {
  QPointer<QWidget> Parent;
  bool StaysOnTop = false;
  bool Seen = false;
};

// Runs `open` (which blocks in a modal loop) and, once a modal widget of type
// D is up, records its parent and stay-on-top hint and closes it.
template <class D>
TSeen SeeModal(const std::function<void()>& open) {
  TSeen seen;
  test::WhenModal<D> closer([&](D* d) {
    seen.Seen = true;
    seen.Parent = d->parentWidget();
    seen.StaysOnTop = d->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    d->reject();
  });
  open();
  return seen;
}

class DialogParentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scoring_ = std::make_unique<QWidget>();
    scoring_->setWindowTitle(QStringLiteral("Score"));
    scoring_->resize(400, 300);
    config_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    config_->setWindowTitle(QStringLiteral("Score Config"));
    config_->resize(200, 200);
  }
  void Activate(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 5000));
  }
  std::unique_ptr<QWidget> scoring_;
  std::unique_ptr<QWidget> config_;
};

// The score configuration stays on top while the user works in the scoring
// window: the box goes over the configuration, and stays on top itself.
TEST_F(DialogParentTest, BoxesAndFileDialogsGoOverAShownStayOnTopWindow) {
  config_->show();
  Activate(scoring_.get());
  EXPECT_EQ(DialogParent(), config_.get());

  RealMessageBoxes realBoxes;
  const TSeen box = SeeModal<QMessageBox>([] { MessageBox("Creating a new Score file", "Message"); });
  ASSERT_TRUE(box.Seen);
  EXPECT_EQ(box.Parent, config_.get());
  EXPECT_TRUE(box.StaysOnTop);

  RealFileDialogs realDialogs;
  TOpenDialog open;
  const TSeen dialog = SeeModal<QFileDialog>([&] { EXPECT_FALSE(open.Execute()); });
  ASSERT_TRUE(dialog.Seen);
  EXPECT_EQ(dialog.Parent, config_.get());
  EXPECT_TRUE(dialog.StaysOnTop);
}

TEST_F(DialogParentTest, WithoutAStayOnTopWindowTheActiveWindowIsTheParent) {
  Activate(scoring_.get());
  RealMessageBoxes realBoxes;
  const TSeen box = SeeModal<QMessageBox>([] { MessageBox("Done", "Message"); });
  ASSERT_TRUE(box.Seen);
  EXPECT_EQ(box.Parent, scoring_.get());
  EXPECT_FALSE(box.StaysOnTop);

  // A hidden or minimised stay-on-top window does not count.
  config_->show();
  config_->showMinimized();
  Activate(scoring_.get());
  EXPECT_EQ(DialogParent(), scoring_.get());
}

TEST_F(DialogParentTest, TheStayOnTopWindowRaisedLastWinsAndAModalDialogComesFirst) {
  QWidget other(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  other.setWindowTitle(QStringLiteral("Original Data"));
  config_->show();
  other.show();
  Activate(scoring_.get());
  EXPECT_EQ(DialogParent(), &other);
  config_->raise();
  EXPECT_EQ(DialogParent(), config_.get());
  // The active window itself stays on top: it is the parent.
  Activate(&other);
  EXPECT_EQ(DialogParent(), &other);

  // A question asked from inside a modal dialog goes over that dialog.
  QDialog modal(config_.get());
  modal.setWindowModality(Qt::ApplicationModal);
  QPointer<QWidget> parentInside;
  QTimer::singleShot(0, &modal, [&] {
    parentInside = DialogParent();
    modal.reject();
  });
  modal.exec();
  EXPECT_EQ(parentInside, &modal);
}

// A pass that runs until `go` or its stop.
std::function<void(TProgress&)> HeldPass(const std::atomic<bool>& go) {
  return [&go](TProgress& p) {
    while (!go && !p.StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
}

// The progress dialog opens transient for the window in front (the
// stay-on-top score configuration clicked last, or the pass's own window),
// above the stay-on-top windows, blocking no window, and takes the keyboard:
// Escape, as a key from the window system, stops the pass.
TEST_F(DialogParentTest, TheProgressDialogGoesOverTheWindowInFrontAndBlocksNone) {
  for (const bool toolInFront : {false, true}) {
    SCOPED_TRACE(toolInFront ? "score configuration clicked last" : "no stay-on-top window");
    config_->setVisible(toolInFront);
    Activate(scoring_.get());
    if (toolInFront) Activate(config_.get());
    TPassRunner runner(scoring_.get());
    runner.UseDialog = true;
    std::atomic<bool> go{false};
    bool stopped = false;
    ASSERT_TRUE(runner.StartVoid(HeldPass(go), [&] { stopped = runner.Progress().StopRequested(); }));
    QProgressDialog* dialog = runner.Dialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));
    QWidget* front = toolInFront ? config_.get() : scoring_.get();
    EXPECT_EQ(dialog->parentWidget(), front);
    ASSERT_NE(dialog->windowHandle(), nullptr);
    EXPECT_EQ(dialog->windowHandle()->transientParent(), front->windowHandle());
    EXPECT_EQ(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint), toolInFront);
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    EXPECT_FALSE(scoring_->isEnabled());  // the pass's window takes no commands
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, 5000));
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(morvane::test::WaitForFinished(runner));
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(scoring_->isEnabled());
  }
}

// A box or file dialog opened while a pass's progress dialog is up (the
// progress dialog active, over the stay-on-top score configuration) stays
// open when the pass ends and its dialog goes, and returns what the user
// chose afterwards.
TEST_F(DialogParentTest, ADialogOpenedDuringAPassOutlivesItsEndAndReturnsTheAnswer) {
  test::TempDir dir;
  const std::string chosen = dir.File("RAT1.slp");
  std::ofstream(chosen) << "x";
  struct Case {
    const char* what;
    std::function<bool(const std::function<void(QDialog*)>&)> open;  // true: the user's answer came back
  };
  const Case cases[] = {
      {"message box",
       [](const std::function<void(QDialog*)>& meanwhile) {
         RealMessageBoxes real;
         test::WhenModal<QMessageBox> user([&](QMessageBox* box) {
           QPointer<QMessageBox> alive(box);
           meanwhile(box);
           if (alive) box->button(QMessageBox::Ok)->click();
         });
         return MessageBox("Save the list?", "Message", Buttons::OkCancel) == Answer::Ok;
       }},
      {"file dialog",
       [&](const std::function<void(QDialog*)>& meanwhile) {
         RealFileDialogs real;
         TOpenDialog open;
         open.InitialDir = dir.Path();
         test::WhenModal<QFileDialog> user([&](QFileDialog* d) {
           QPointer<QFileDialog> alive(d);
           meanwhile(d);
           if (!alive) return;
           d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("RAT1.slp"));
           QMetaObject::invokeMethod(d, "accept");
         });
         return open.Execute() && open.FileName == chosen;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config_->show();
    Activate(scoring_.get());
    Activate(config_.get());
    TPassRunner runner(scoring_.get());
    runner.UseDialog = true;
    std::atomic<bool> go{false};
    ASSERT_TRUE(runner.StartVoid(HeldPass(go), [] {}));
    QPointer<QProgressDialog> progress = runner.Dialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress && progress->isVisible(); }, 5000));
    QPointer<QWidget> parent;
    bool survived = false;
    // While the user looks at the box, the pass ends and its dialog is deleted.
    const auto meanwhile = [&](QDialog* d) {
      QPointer<QDialog> alive(d);
      parent = d->parentWidget();
      go = true;
      EXPECT_TRUE(QTest::qWaitFor([&] { return !runner.Running() && !progress; }, 60000));
      survived = alive && alive->isVisible();
    };
    EXPECT_TRUE(c.open(meanwhile));
    EXPECT_TRUE(survived);
    EXPECT_EQ(parent, config_.get());
    ASSERT_TRUE(morvane::test::WaitForFinished(runner));
  }
}

// A box opens centred over the window it belongs to, not where the window
// placement would put a window that asked for no place (the screen's corner).
TEST_F(DialogParentTest, ABoxOpensCentredOverItsWindow) {
  scoring_->setGeometry(160, 120, 560, 420);
  Activate(scoring_.get());
  RealMessageBoxes real;
  QRect box;
  test::WhenModal<QMessageBox> user([&](QMessageBox* b) {
    box = b->frameGeometry();
    b->button(QMessageBox::Ok)->click();
  });
  MessageBox("Creating a new Score file", "Message");
  ASSERT_TRUE(box.isValid());
  const QPoint off = box.center() - scoring_->frameGeometry().center();
  EXPECT_LE(std::abs(off.x()), 12) << box.x() << "," << box.y();
  EXPECT_LE(std::abs(off.y()), 40) << box.x() << "," << box.y();
}

}  // namespace
}  // namespace morvane
