#pragma once
// Start-up: the application object, the tool windows in their fixed order, the
// frame last, then the event loop until the frame closes.
//
// Contracts
//  - StartupOrder() is a fixed static list, the same on every call;
//    destruction runs it backwards.
//  - CreateApplicationWindows() and DestroyApplicationWindows() run on the GUI
//    thread with a QApplication alive, once each and in that order.
//  - The tool windows it creates are held through QPointer and freed by
//    DestroyApplicationWindows(); one already freed is skipped, never freed
//    twice.
//  - No exception leaves RunApplication(): it is shown, the windows are
//    destroyed, and the loop's exit code (0 when start-up failed) returned.
#include <vector>

class QWidget;

namespace morvane {

// Creates the application object, the tool windows and the frame, and runs the
// event loop until the frame closes. Returns the event loop's exit code; an exception escaping start-up
// or the loop is shown in a message box first.
int RunApplication(int argc, char** argv);

// One tool window in start-up order. Create builds it (hidden) and registers
// it in Windows(); an entry without one is skipped.
struct TStartupWindow {
  const char* ClassName;
  QWidget* (*Create)();
};
const std::vector<TStartupWindow>& StartupOrder();

// Creates the tool windows in start-up order, then the frame (MainForm), shown
// maximised. Needs a QApplication.
void CreateApplicationWindows();
// Destroys the frame with its MDI children, then the tool windows, newest first.
void DestroyApplicationWindows();

}  // namespace morvane
