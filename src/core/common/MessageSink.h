#pragma once
// How core routines talk to the user without knowing about windows: modal
// message boxes (text, caption, buttons) and the one-line status/progress area.
// The GUI passes an implementation backed by the platform message box; tests
// pass a recorder.
//
// Contracts
//  - Core routines do not show boxes through a sink: they return TResult /
//    TStatus (and TNotices); ShowOutcome shows such an outcome through a sink
//    for the window (or a test), notices first, the error last.
//  - A long pass is stopped through its TProgress only; a sink has no say.
#include <string>

#include "core/common/Result.h"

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
};

// Answers every box with OK and records nothing. For passes run without a user.
class SilentSink : public MessageSink {
 public:
  Answer Show(const std::string&, const std::string&, Buttons) override { return Answer::Ok; }
};

// Shows one error or notice through `sink` with its caption and buttons.
inline Answer ShowError(const TError& e, MessageSink& sink) {
  return sink.Show(e.Text, e.Caption, e.OkCancel ? Buttons::OkCancel : Buttons::Ok);
}

// Shows notices through `sink`, in order, each with its caption and buttons.
inline void ShowNotices(const TNotices& notices, MessageSink& sink) {
  for (const TError& n : notices) ShowError(n, sink);
}

// Shows an outcome's error (if any); true on success.
inline bool ShowOutcome(const TStatus& status, MessageSink& sink) {
  if (!status) ShowError(status.Error(), sink);
  return status.Ok();
}
// Shows the notices of a success, or the error; true on success.
inline bool ShowOutcome(const TResult<TNotices>& result, MessageSink& sink) {
  if (!result) {
    ShowError(result.Error(), sink);
    return false;
  }
  ShowNotices(result.Value(), sink);
  return true;
}
// Shows the error, if any; the value (false on an error).
inline bool ShowOutcome(const TResult<bool>& result, MessageSink& sink) {
  if (!result) {
    ShowError(result.Error(), sink);
    return false;
  }
  return result.Value();
}

}  // namespace morvane
