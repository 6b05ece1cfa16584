/*
 * Wraps the event loop and command bodies so that exceptions end as messages instead of ending the
 * process. notify() catches whatever a handler throws and counts refusals. ShowException() uses
 * one flag to keep a single box open and sends the rest to stderr. Guarded() does the same for
 * slot bodies but tells a refusal as a plain message.
 */
#include "platform/Application.h"

#include "core/common/Result.h"

#include <cstdio>
#include <exception>

#include "platform/DialogParent.h"
#include "platform/MessageBox.h"
#include "platform/WindowPlacement.h"

namespace morvane {

namespace {
// Set while a box is open, so an exception thrown from that box's own event loop prints instead of
// stacking boxes.
bool showingException = false;
int refusalsThroughQt = 0;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  InstallWindowPlacement();
  InstallDialogParentTracking();
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const TRefusal& refusal) {
    // Counted before the box opens, so a refusal that reaches this edge is recorded even while a
    // box is already showing.
    ++refusalsThroughQt;
    ShowException(refusal.what());
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    ShowException("");
  }
  // Reached only after a catch; the event counts as unhandled.
  return false;
}

int Application::RefusalsThroughQt() { return refusalsThroughQt; }

void ShowException(const std::string& message) {
  if (showingException) {
    std::fprintf(stderr, "Error: %s\n", message.c_str());
    return;
  }
  showingException = true;
  try {
    MessageBox(message, kExceptionCaption, Buttons::Ok);
  } catch (...) {
    std::fprintf(stderr, "Error: %s\n", message.c_str());
  }
  // Cleared on both paths, so the next exception can open a box again.
  showingException = false;
}

bool Guarded(const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (const TRefusal& refusal) {
    // A command refused at this edge: said as every refusal is.
    try {
      MessageBox(refusal.what(), kMessageCaption, Buttons::Ok);
    } catch (...) {
      std::fprintf(stderr, "%s\n", refusal.what());
    }
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    ShowException("");
  }
  return false;
}

}  // namespace morvane
