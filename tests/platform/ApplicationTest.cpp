/*
 * Checks that exceptions thrown while Qt delivers events or signals end in a message box instead
 * of leaving the event loop, and that the screen size can be overridden within a scope.
 * ScriptedMessageBoxes is given the box texts each test expects and records every box shown, so
 * the tests read back captions and button kinds afterwards. The first test needs the running
 * application object to be an Application, which it asserts before posting anything.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include "core/common/Errors.h"
#include "core/common/Result.h"
#include "platform/Application.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"

using namespace morvane;

namespace {

// Throws from its event handler, as a window's handler might.
class Thrower : public QObject {
 public:
  // Event types above QEvent::User, so they cannot clash with Qt's own: Core throws an Error,
  // Foreign throws a plain int, and Done records that delivery went on after both throws.
  enum Kind { Core = QEvent::User + 1, Foreign, Done };
  bool done = false;

 protected:
  bool event(QEvent* e) override {
    switch (static_cast<int>(e->type())) {
      case Core: throw Error("FFT data length must be power of 2");
      case Foreign: throw 42;
      case Done: done = true; return true;
      default: return QObject::event(e);
    }
  }
};

TEST(ApplicationTest, ExceptionFromAnEventHandlerIsShownAndTheLoopGoesOn) {
  ASSERT_NE(qobject_cast<Application*>(QCoreApplication::instance()), nullptr);
  ScriptedMessageBoxes boxes;
  boxes.Expect("FFT data length must be power of 2");
  // The int thrown by Foreign carries no message, so its box is expected with an empty text.
  boxes.Expect("");
  Thrower thrower;
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::Type(Thrower::Core)));
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::Type(Thrower::Foreign)));
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::Type(Thrower::Done)));
  QEventLoop loop;
  // The posted events are delivered from inside a running loop through a zero-delay timer, as a
  // window's events would be; the loop quits once all three are handled.
  QTimer::singleShot(0, &loop, [&] {
    QCoreApplication::sendPostedEvents(&thrower);
    loop.quit();
  });
  loop.exec();
  EXPECT_TRUE(thrower.done);
  // One box for each throwing event and none for Done.
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[0].Caption, "Error Message");
  EXPECT_EQ(boxes.Shown()[0].Kind, Buttons::Ok);
}

TEST(ApplicationTest, GuardedSlotShowsTheExceptionAndKeepsTheSignalAlive) {
  ScriptedMessageBoxes boxes;
  boxes.Expect("first");
  QPushButton button;
  int clicks = 0;
  // The second click still reaching the lambda shows that the connection stayed live after the
  // first throw.
  QObject::connect(&button, &QPushButton::clicked, &button, GuardedSlot([&] {
                     if (++clicks == 1) throw Error("first");
                   }));
  button.click();
  button.click();
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"first"});

  bool checkedSeen = false;
  // GuardedSlot also forwards signal arguments: the bool from toggled reaches the lambda.
  QObject::connect(&button, &QPushButton::toggled, &button,
                   GuardedSlot([&](bool checked) { checkedSeen = checked; }));
  button.setCheckable(true);
  button.setChecked(true);
  EXPECT_TRUE(checkedSeen);

  EXPECT_TRUE(Guarded([] {}));
}

// A refusal (a routine saying no) thrown inside a slot stops at the slot's
// guard: told as every refusal is (caption "Message", not an error), and it
// never reaches Qt's event dispatch.
TEST(ApplicationTest, ARefusalInAGuardedSlotIsToldAsAMessageAndNeverReachesQt) {
  // Read before the click, so the comparison at the end shows that no refusal passed through Qt
  // during it.
  const int through = Application::RefusalsThroughQt();
  ScriptedMessageBoxes boxes;
  boxes.Expect("Please wait until the running pass has finished");
  QPushButton button;
  QObject::connect(&button, &QPushButton::clicked, &button,
                   GuardedSlot([] { throw TRefusal("Please wait until the running pass has finished"); }));
  button.click();
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].Caption, kMessageCaption);
  EXPECT_EQ(Application::RefusalsThroughQt(), through);
}

TEST(ScreenTest, OverrideIsScopedAndRestored) {
  // A known base size is set first, so the width after the scope can be compared with it rather
  // than with the real screen.
  OverrideScreenSize(1920, 1080);
  {
    ScopedScreenSize narrow(1280, 1024);
    EXPECT_EQ(ScreenWidth(), 1280);
    EXPECT_EQ(ScreenHeight(), 1024);
  }
  EXPECT_EQ(ScreenWidth(), 1920);
  ClearScreenSizeOverride();
  EXPECT_GT(ScreenWidth(), 0);  // the offscreen screen's own size
  EXPECT_GT(ScreenHeight(), 0);
}

}  // namespace
