#pragma once
// The application object. An exception that escapes an event handler is shown
// in a message box with its text (an empty text for something that is not a
// std::exception) and the event loop goes on; Qt would otherwise end the
// process. Slots catch their own exceptions with Guarded(), since an exception
// must not unwind through Qt's signal code; notify() is the last line. Every
// window it shows is placed inside the screen (WindowPlacement.h), and every
// box and dialog opens above the windows it would otherwise hide under
// (DialogParent.h).
//
// Contracts
//  - Guarded() and GuardedSlot() never let an exception out; slot bodies
//    passed to connect() go through one of them.
//  - ShowException() shows at most one box at a time (later texts go to
//    stderr) and never throws.
//  - GUI thread only; one Application per process.
#include <QApplication>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace morvane {

class Application : public QApplication {
  Q_OBJECT
 public:
  // argc must outlive the application object.
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  // Refusals (TRefusal, such as a Mutable... accessor's under a pass's hold)
  // that came through Qt's event dispatch to notify() since the program
  // started. None should: every handler and slot checks before the call or
  // catches at its own edge (Guarded); the window tests check it stays 0.
  static int RefusalsThroughQt();
};

// Shows an exception's text as the event loop does ("Error Message" box).
// While such a box is open, further ones go to stderr instead of piling up.
void ShowException(const std::string& message);

// Runs f; an exception it throws is shown by ShowException and swallowed
// (a TRefusal is told as a message, captioned kMessageCaption). Returns true
// when f ran to its end.
bool Guarded(const std::function<void()>& f);

// A slot body for connect() that runs f under Guarded, with the signal's
// arguments when f takes them, else with none.
template <class F>
auto GuardedSlot(F f) {
  return [f = std::move(f)](auto&&... args) {
    Guarded([&] {
      if constexpr (std::is_invocable_v<const F&, decltype(args)...>) {
        f(std::forward<decltype(args)>(args)...);
      } else {
        f();
      }
    });
  };
}

}  // namespace morvane
