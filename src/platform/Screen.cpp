/*
 * Reports screen width and height from a process-wide override when one is set, else from the
 * primary screen, falling back to 1024 x 768. ScopedScreenSize saves the override state in its
 * constructor and restores it in its destructor, so nested scopes unwind to exactly what was there
 * before.
 */
#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace morvane {

namespace {

struct Override {
  bool active = false;
  int width = 0;
  int height = 0;
};

Override& State() {
  static Override state;
  return state;
}

// Falls back when there is no application object or no primary screen, or when the screen reports
// a size that is not positive.
QSize RealSize() {
  if (QGuiApplication::instance()) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QSize s = screen->geometry().size();
      if (s.width() > 0 && s.height() > 0) return s;
    }
  }
  return {1024, 768};
}

}  // namespace

int ScreenWidth() { return State().active ? State().width : RealSize().width(); }
int ScreenHeight() { return State().active ? State().height : RealSize().height(); }

void OverrideScreenSize(int width, int height) { State() = {true, width, height}; }
void ClearScreenSizeOverride() { State() = {}; }
bool ScreenSizeOverridden() { return State().active; }

ScopedScreenSize::ScopedScreenSize(int width, int height)
    : hadOverride_(State().active), width_(State().width), height_(State().height) {
  OverrideScreenSize(width, height);
}

ScopedScreenSize::~ScopedScreenSize() {
  if (hadOverride_) {
    OverrideScreenSize(width_, height_);
  } else {
    ClearScreenSizeOverride();
  }
}

}  // namespace morvane
