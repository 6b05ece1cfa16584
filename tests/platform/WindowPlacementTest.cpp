// Window placement: the rule (a table of requested rectangles against a
// screen) and the placer that every shown window goes through.
#include "platform/WindowPlacement.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include "platform/Screen.h"

namespace morvane {
namespace {

// A window that a stay-on-top one covers is moved beside it, as clear of it
// as the screen allows, at either screen size.
TEST(WindowPlacement, ClearOfAnotherWindowAsFarAsTheScreenAllows) {
  const QRect large(0, 0, 1600, 1000), small(0, 0, 1280, 800);
  const QRect config(0, 0, 839, 599);
  struct Case {
    const char* what;
    QRect window, avoid, available, placed;
  };
  const Case cases[] = {
      {"not covered: kept", {900, 10, 560, 480}, config, large, {900, 10, 560, 480}},
      {"touching is not covering", {839, 0, 560, 480}, config, large, {839, 0, 560, 480}},
      {"covered, room on the right", {0, 0, 560, 480}, config, large, {839, 0, 560, 480}},
      {"covered, room below only", {40, 30, 560, 480}, {0, 0, 1280, 400}, large, {40, 400, 560, 480}},
      {"covered, room on the left only", {900, 100, 560, 480}, {700, 0, 900, 1000}, large, {140, 100, 560, 480}},
      {"small screen: least overlap, right", {100, 100, 560, 480}, config, small, {720, 100, 560, 480}},
      {"small screen, centred config", {300, 150, 560, 480}, {220, 100, 839, 599}, small, {720, 150, 560, 480}},
      {"covered whatever: least overlap", {0, 0, 560, 480}, large, large, {0, 0, 560, 480}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceClearOf(c.window, c.avoid, c.available), c.placed) << c.what;
    const QRect placed = PlaceClearOf(c.window, c.avoid, c.available);
    EXPECT_EQ(placed.size(), c.window.size()) << c.what;
    EXPECT_TRUE(c.available.contains(placed)) << c.what;
  }
}

TEST(WindowPlacement, RuleKeepsFitsShrinksAndMovesInside) {
  const QRect screen(0, 0, 1600, 1000);
  struct Case {
    const char* what;
    QRect requested;
    QSize minimum;
    QMargins frame;
    QRect available, placed;
  };
  const Case cases[] = {
      {"fits: kept", {100, 50, 1041, 480}, {200, 100}, {}, screen, {100, 50, 1041, 480}},
      {"off the right edge: moved left", {1300, 95, 347, 366}, {}, {}, screen, {1253, 95, 347, 366}},
      {"frame counted", {1300, 95, 347, 366}, {}, {4, 30, 4, 4}, screen, {1249, 95, 347, 366}},
      {"frame above the top", {10, 0, 300, 200}, {}, {4, 30, 4, 4}, screen, {10, 30, 300, 200}},
      {"too wide: shrunk to the room", {0, 0, 1759, 480}, {600, 100}, {}, screen, {0, 0, 1600, 480}},
      {"too wide with frame", {50, 40, 1759, 480}, {600, 100}, {4, 30, 4, 4}, screen, {4, 40, 1592, 480}},
      {"too tall: shrunk", {0, 300, 800, 1200}, {}, {}, screen, {0, 0, 800, 1000}},
      {"off the left and top", {-200, -50, 400, 300}, {}, {}, screen, {0, 0, 400, 300}},
      {"area with a task bar", {0, 0, 1274, 900}, {}, {}, {0, 0, 1280, 760}, {0, 0, 1274, 760}},
      {"area not at the origin", {0, 0, 300, 200}, {}, {}, {1600, 40, 1280, 760}, {1600, 40, 300, 200}},
      {"minimum larger than the area: left/top edge", {500, 500, 1800, 300}, {1700, 300}, {}, screen,
       {0, 500, 1700, 300}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaceWindowRect(c.requested, c.minimum, c.frame, c.available), c.placed) << c.what;
}

TEST(WindowPlacement, EveryShownWindowOpensInsideTheScreen) {
  const ScopedScreenSize screen(1280, 800);
  const QRect area(0, 0, 1280, 800);
  QWidget wide;
  wide.setGeometry(900, 700, 1500, 400);
  wide.show();
  EXPECT_TRUE(area.contains(wide.frameGeometry()));
  EXPECT_EQ(wide.height(), 400);
  EXPECT_GE(wide.width(), 1270);

  // Hidden and moved off the edge, it comes back inside when shown again (the
  // offscreen platform gives shown windows a thin frame).
  wide.hide();
  wide.setGeometry(1200, 100, 600, 400);
  wide.show();
  EXPECT_EQ(wide.size(), QSize(600, 400));
  EXPECT_EQ(wide.frameGeometry().right(), area.right());
  EXPECT_TRUE(area.contains(wide.frameGeometry()));

  // A window moved after it was shown is placed on request.
  wide.move(1250, 100);
  PlaceWindow(&wide);
  EXPECT_EQ(wide.size(), QSize(600, 400));
  EXPECT_TRUE(area.contains(wide.frameGeometry()));

  // A window never shown takes the frame of those shown so far.
  QDialog dialog;
  dialog.setGeometry(1000, 600, 500, 300);
  dialog.show();
  EXPECT_EQ(dialog.size(), QSize(500, 300));
  EXPECT_TRUE(area.contains(dialog.frameGeometry()));

  // Menus (popups) and maximised windows are left alone.
  QMenu menu;
  menu.addAction(QStringLiteral("Entry"));
  menu.popup(QPoint(1270, 790));
  EXPECT_GT(menu.geometry().right(), 0);
  menu.close();
  QWidget big;
  big.showMaximized();
  EXPECT_TRUE(big.isMaximized());
}

TEST(WindowPlacement, MdiChildrenOpenInsideTheirArea) {
  const ScopedScreenSize screen(1280, 800);
  QMdiArea area;
  area.resize(900, 600);
  area.show();
  auto* content = new QWidget;
  content->resize(1274, 732);
  QMdiSubWindow* sub = area.addSubWindow(content);
  sub->show();
  QTest::qWait(1);
  const QRect room = area.viewport()->rect();
  EXPECT_TRUE(room.contains(sub->geometry())) << sub->geometry().x() << "," << sub->geometry().y() << " "
                                              << sub->geometry().width() << "x" << sub->geometry().height();
}

}  // namespace
}  // namespace morvane
