#pragma once
// How core routines talk to the user without knowing about windows: modal
// message boxes (text, caption, buttons) and the one-line status/progress area.
// The GUI passes an implementation backed by the platform message box; tests
// pass a recorder.
#include <string>

namespace morvane {

enum class Buttons { Ok, OkCancel };
enum class Answer { Ok, Cancel };

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // A modal box; returns the button pressed.
  virtual Answer Show(const std::string& text, const std::string& caption, Buttons buttons) = 0;
  // A line in the window's message area (progress of long passes and notes).
  virtual void Status(const std::string& /*text*/) {}
  // Called between steps of a long pass (after each page); the GUI lets pending
  // events run here. Returns true when the user asked to stop.
  virtual bool Yield() { return false; }
};

// Answers every box with OK and records nothing. For passes run without a user.
class SilentSink : public MessageSink {
 public:
  Answer Show(const std::string&, const std::string&, Buttons) override { return Answer::Ok; }
};

}  // namespace morvane
