// Boxes, file dialogs and progress dialogs open above the stay-on-top tool
// windows: their parent is the window in front and they stay on top when it
// does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/DialogParent.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/PassRunner.h"
#include "support/PassWait.h"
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

// The progress dialog belongs to its pass's window (it holds that window's
// input) but opens above the stay-on-top windows shown.
TEST_F(DialogParentTest, TheProgressDialogStaysOnTopWhileAStayOnTopWindowIsShown) {
  for (const bool toolShown : {false, true}) {
    SCOPED_TRACE(toolShown);
    config_->setVisible(toolShown);
    Activate(scoring_.get());
    TPassRunner runner(scoring_.get());
    runner.UseDialog = true;
    std::atomic<bool> go{false};
    ASSERT_TRUE(runner.StartVoid(
        [&](TProgress& p) {
          while (!go && !p.StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        [] {}));
    ASSERT_NE(runner.Dialog(), nullptr);
    EXPECT_EQ(runner.Dialog()->parentWidget(), scoring_.get());
    EXPECT_EQ(runner.Dialog()->windowFlags().testFlag(Qt::WindowStaysOnTopHint), toolShown);
    go = true;
    ASSERT_TRUE(morvane::test::WaitForFinished(runner));
  }
}

}  // namespace
}  // namespace morvane
