#include "platform/DialogParent.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace morvane {

namespace {

// Windows in the order they were last shown, raised or activated (last is newest).
std::vector<QPointer<QWidget>>& RaiseOrder() {
  static std::vector<QPointer<QWidget>> order;
  return order;
}

class RaiseTracker : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::WindowActivate:
      case QEvent::ZOrderChange:
        break;
      default:
        return false;
    }
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow()) return false;
    auto& order = RaiseOrder();
    std::erase_if(order, [w](const QPointer<QWidget>& p) { return p.isNull() || p.data() == w; });
    order.emplace_back(w);
    return false;
  }
};

bool IsCandidate(const QWidget* w) {
  if (!w || !w->isWindow() || !w->isVisible() || w->isMinimized()) return false;
  switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
      return true;
    default:
      return false;  // pop-ups, tool tips, splash screens, the desktop
  }
}

// A window a box may belong to. Not a progress dialog: it goes when its
// work ends, and would take the box with it, unanswered.
bool MayParent(const QWidget* w) { return IsCandidate(w) && !qobject_cast<const QProgressDialog*>(w); }

// The shown windows, the one raised or activated last at the end.
std::vector<QWidget*> ShownWindowsInRaiseOrder() {
  std::vector<QWidget*> shown;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (MayParent(w)) shown.push_back(w);
  }
  auto& order = RaiseOrder();
  std::erase_if(order, [](const QPointer<QWidget>& p) { return p.isNull(); });
  const auto rank = [&order](const QWidget* w) -> long {
    const auto it = std::find(order.begin(), order.end(), w);
    return it == order.end() ? -1 : static_cast<long>(it - order.begin());
  };
  std::stable_sort(shown.begin(), shown.end(), [&](QWidget* a, QWidget* b) { return rank(a) < rank(b); });
  return shown;
}

}  // namespace

bool StaysOnTop(const QWidget* window) {
  return IsCandidate(window) && (window->windowFlags() & Qt::WindowStaysOnTopHint);
}

QWidget* DialogParent() {
  if (!QApplication::instance()) return nullptr;
  if (QWidget* modal = QApplication::activeModalWidget(); MayParent(modal)) return modal;
  QWidget* active = QApplication::activeWindow();
  // The user works in a progress dialog: the box goes over the window it belongs to.
  if (qobject_cast<QProgressDialog*>(active) && active->parentWidget()) active = active->parentWidget()->window();
  if (MayParent(active) && StaysOnTop(active)) return active;
  const std::vector<QWidget*> shown = ShownWindowsInRaiseOrder();
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    if (StaysOnTop(*it)) return *it;
  }
  if (MayParent(active)) return active;
  return shown.empty() ? nullptr : shown.back();
}

void KeepAboveParent(QWidget* dialog, bool withAnyStayOnTop) {
  if (!dialog) return;
  bool above = false;
  if (QWidget* parent = dialog->parentWidget()) above = StaysOnTop(parent->window());
  if (!above && withAnyStayOnTop) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w != dialog && StaysOnTop(w)) {
        above = true;
        break;
      }
    }
  }
  if (above) dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void InstallDialogParentTracking() {
  static QPointer<RaiseTracker> tracker;
  if (tracker || !QCoreApplication::instance()) return;
  tracker = new RaiseTracker(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(tracker);
}

}  // namespace morvane
