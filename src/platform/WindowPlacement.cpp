/*
 * Keeps windows inside the available screen area. WindowPlacer, installed once as an
 * application-wide event filter, sees each Show event. It places MDI children at once and again on
 * the next event-loop turn, places unplaced dialogs after Qt has centred them, and places other
 * ordinary windows at once. Placement clamps geometry through PlaceWindowRect, which runs
 * PlaceAlong on each axis. PlaceClearOf and MoveClearOf separately shift a window so that another
 * window covers as little of it as possible.
 */
#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "platform/Screen.h"

namespace morvane {

namespace {

// Pulls start back so the window and its trailing frame end inside the area, then pushes it past
// the leading frame; when the window is too long, the second clamp wins. Area 0..1000, frame 8 and
// 8, length 600, start 500: last = 1000-8-600 = 392, so the result is max(392, 8) = 392.
int PlaceAlong(int start, int length, int frameBefore, int frameAfter, int areaStart, int areaLength) {
  const int last = areaStart + areaLength - frameAfter - length;  // the furthest start that fits
  start = std::min(start, last);
  return std::max(start, areaStart + frameBefore);
}

// Takes the largest margin on each side across visible top-level windows that have a native
// window. The margins are empty when there are none.
QMargins LargestKnownFrame() {
  QMargins best;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || !w->windowHandle()) continue;
    const QMargins m = w->windowHandle()->frameMargins();
    best = QMargins(std::max(best.left(), m.left()), std::max(best.top(), m.top()),
                    std::max(best.right(), m.right()), std::max(best.bottom(), m.bottom()));
  }
  return best;
}

bool IsPlacedWindow(const QWidget* w) {
  if (!w->isWindow()) return false;
  switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
      break;
    default:
      return false;  // popups, tool tips, splash screens, the desktop
  }
  return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// The area is the viewport's own rectangle with no frame. Placement is skipped while the viewport
// has no room yet.
void PlaceMdiChild(QMdiSubWindow* sub) {
  QMdiArea* area = sub->mdiArea();
  if (!area || sub->isMaximized() || sub->isMinimized()) return;
  const QRect room = area->viewport()->rect();
  if (room.width() <= 0 || room.height() <= 0) return;
  const QRect placed = PlaceWindowRect(sub->geometry(), sub->minimumSize(), {}, room);
  // Geometry is set only when it changes, so no needless move or resize events are sent.
  if (placed != sub->geometry()) sub->setGeometry(placed);
}

class WindowPlacer : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
        PlaceMdiChild(sub);
        // The area places a new child after this (cascading): check again then.
        QTimer::singleShot(0, sub, [p = QPointer<QMdiSubWindow>(sub)] {
          if (p && p->isVisible()) PlaceMdiChild(p);
        });
      } else if (qobject_cast<QDialog*>(w) && !w->testAttribute(Qt::WA_Moved) && IsPlacedWindow(w)) {
        // A dialog its code did not place opens centred over its parent
        // window (QDialog does that as it shows, inside the screen). Moved
        // here first it would keep this place, the screen's top-left corner:
        // the rule is applied once it has shown.
        QTimer::singleShot(0, w, [p = QPointer<QWidget>(w)] {
          if (p && p->isVisible()) PlaceWindow(p);
        });
      } else if (IsPlacedWindow(w)) {
        PlaceWindow(w);
      }
    }
    // Always false, so the Show event still reaches the window.
    return false;
  }
};

}  // namespace

// The size is capped to the room inside the frame, then raised to the minimum and to at least 1,
// so a minimum larger than the area wins. Area 1280x800, frame 1/30/1/1, requested 1400x900 at
// (100,50): w = 1278 and h = 769; x = max(min(100, 1280-1-1278), 1) = 1 and y = max(min(50,
// 800-1-769), 30) = 30.
QRect PlaceWindowRect(const QRect& requested, const QSize& minimum, const QMargins& frame, const QRect& available) {
  const int roomW = available.width() - frame.left() - frame.right();
  const int roomH = available.height() - frame.top() - frame.bottom();
  const int w = std::max({std::min(requested.width(), roomW), minimum.width(), 1});
  const int h = std::max({std::min(requested.height(), roomH), minimum.height(), 1});
  const int x = PlaceAlong(requested.x(), w, frame.left(), frame.right(), available.x(), available.width());
  const int y = PlaceAlong(requested.y(), h, frame.top(), frame.bottom(), available.y(), available.height());
  return {x, y, w, h};
}

QRect PlaceClearOf(const QRect& window, const QRect& avoid, const QRect& available) {
  // The product uses long long so that large rectangles cannot overflow int.
  const auto overlap = [&](const QRect& r) -> long long {
    const QRect common = r.intersected(avoid);
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
  };
  const auto inside = [&](QPoint topLeft) {
    // No frame is passed because window and avoid are already frame rectangles. QRect::right() is
    // x+width-1, so avoid.right()+1 is the first column past it.
    const int x = PlaceAlong(topLeft.x(), window.width(), 0, 0, available.x(), available.width());
    const int y = PlaceAlong(topLeft.y(), window.height(), 0, 0, available.y(), available.height());
    return QRect(QPoint(x, y), window.size());
  };
  if (overlap(window) == 0) return window;
  const QRect candidates[] = {
      inside({avoid.right() + 1, window.y()}),               // right
      inside({window.x(), avoid.bottom() + 1}),              // below
      inside({avoid.left() - window.width(), window.y()}),   // left
      inside({window.x(), avoid.top() - window.height()}),   // above
  };
  QRect best = window;
  long long least = overlap(window);
  for (const QRect& c : candidates) {
    const long long o = overlap(c);
    // Strict less-than keeps the earlier candidate on ties, in the order right, below, left,
    // above. When none overlaps less, the window stays where it is.
    if (o < least) {
      least = o;
      best = c;
    }
  }
  return best;
}

void MoveClearOf(QWidget* window, const QWidget* other) {
  if (!window || !other || !window->isVisible() || !other->isVisible()) return;
  const QRect frame = window->frameGeometry();
  // The area is the screen under the centre of the window's frame.
  const QRect placed = PlaceClearOf(frame, other->frameGeometry(), AvailableScreenArea(frame.center()));
  if (placed != frame) window->move(placed.topLeft());
}

QRect AvailableScreenArea(const QPoint& point) {
  // With an override, the whole overridden size from the origin counts as available.
  if (ScreenSizeOverridden()) return {0, 0, ScreenWidth(), ScreenHeight()};
  const QScreen* screen = QGuiApplication::screenAt(point);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return {0, 0, ScreenWidth(), ScreenHeight()};
  return screen->availableGeometry();
}

void PlaceWindow(QWidget* window) {
  if (!window) return;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(window)) {
    PlaceMdiChild(sub);
    return;
  }
  if (!IsPlacedWindow(window)) return;
  QMargins frame;
  // Frame margins are known only for a shown native window. Otherwise the largest frame seen so
  // far is used.
  if (window->isVisible() && window->windowHandle()) frame = window->windowHandle()->frameMargins();
  if (frame.isNull()) frame = LargestKnownFrame();
  const QRect requested = window->geometry();
  const QRect area = AvailableScreenArea(requested.center());
  const QRect placed = PlaceWindowRect(requested, window->minimumSize(), frame, area);
  if (placed != requested) window->setGeometry(placed);
}

void InstallWindowPlacement() {
  // While the placer lives, a second call does nothing. The placer's parent is the application
  // object, so when that object is destroyed the pointer becomes null and a new application can
  // install the placer again.
  static QPointer<WindowPlacer> placer;
  if (placer || !QCoreApplication::instance()) return;
  placer = new WindowPlacer(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(placer);
}

}  // namespace morvane
