#include "support/gui/WindowSystem.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>
// Qt's window-system interface (a platform plug-in's way in): the X11 plug-in
// hands a window manager's WM_DELETE_WINDOW to handleCloseEvent, which drops
// it for a window a modal window blocks.
#include <qpa/qwindowsysteminterface.h>

namespace morvane::test {

bool CloseFromWindowManager(QWidget* window) {
  if (!window || !window->isWindow() || !window->isVisible() || !window->windowHandle()) return false;
  const QPointer<QWidget> alive(window);
  QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window->windowHandle());
  // Blocked or ignored, the window is still shown.
  return !alive || !alive->isVisible();
}

}  // namespace morvane::test
