#pragma once
// Modal message boxes for every window, and their scripted stand-in for tests.
//
//  MessageBox(text, caption, buttons) shows a modal box over the window in
//  front, stay-on-top tool windows included (DialogParent.h), and returns the button pressed (closing the box counts as Cancel when it has
//  a Cancel button, else as OK).
//
//  ScriptedMessageBoxes replaces the real boxes while it lives (scopes nest):
//  every box is recorded and answered from a queue instead of being shown. In
//  strict mode a box the script did not expect, or an expected box that never
//  came, is reported through the script failure handler (the test main turns
//  that into a failed test). Nothing ever blocks while a script is installed.
//
// Contracts
//  - GUI thread only. MessageBox() blocks in a modal loop only when no script
//    is installed (or RealMessageBoxes lifts it).
//  - Scripts and RealMessageBoxes must be destroyed in reverse order of
//    creation: each puts back the one it replaced.
//  - A strict script reports every surprise through the failure handler; it
//    never throws, so a failing test still unwinds cleanly.
//  - PlatformMessageSink holds no window; Status() calls OnStatus on the
//    caller's thread and drops the line when none is set.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/common/MessageSink.h"

namespace morvane {

Answer MessageBox(const std::string& text, const std::string& caption, Buttons buttons = Buttons::Ok);

// Where scripts report an unexpected box or dialog (default: a line on
// stderr). Returns the handler it replaces.
std::function<void(const std::string&)> SetScriptFailureHandler(
    std::function<void(const std::string&)> handler);
void ReportScriptFailure(const std::string& what);

// One box as the program asked for it.
struct TShownBox {
  std::string Text;
  std::string Caption;
  Buttons Kind = Buttons::Ok;
};

enum class ScriptMode {
  Strict,   // a box beyond the queue fails; answers left over at the end fail
  Lenient,  // a box beyond the queue is answered OK; left-over answers are fine
};

class ScriptedMessageBoxes {
 public:
  explicit ScriptedMessageBoxes(ScriptMode mode = ScriptMode::Strict);
  ~ScriptedMessageBoxes();
  ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
  ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

  // The next box, whatever its text, is answered with `answer`.
  void Queue(Answer answer = Answer::Ok, int count = 1);
  // The next box must read `text` (a different text fails) and is answered with `answer`.
  void Expect(const std::string& text, Answer answer = Answer::Ok);

  // Runs once, for the next box that has a queued answer, before the answer
  // is given: what happens while the user leaves the box open (a test runs
  // the event loop in it until a pass has ended).
  std::function<void()> WhileOpen;

  const std::vector<TShownBox>& Shown() const { return shown_; }
  std::vector<std::string> Texts() const;
  std::size_t Pending() const { return queue_.size(); }
  // Forgets the record and the answers still queued.
  void Clear();

  // Used by MessageBox(): the script installed now, or null.
  static ScriptedMessageBoxes* Current();
  Answer Respond(const std::string& text, const std::string& caption, Buttons buttons);

 private:
  struct Step {
    std::optional<std::string> text;
    Answer answer;
  };
  ScriptMode mode_;
  std::deque<Step> queue_;
  std::vector<TShownBox> shown_;
  ScriptedMessageBoxes* previous_;
};

// Lets the real boxes show for one scope even under a script (for tests of
// the boxes themselves, which close them from a timer).
class RealMessageBoxes {
 public:
  RealMessageBoxes();
  ~RealMessageBoxes();
  RealMessageBoxes(const RealMessageBoxes&) = delete;
  RealMessageBoxes& operator=(const RealMessageBoxes&) = delete;

 private:
  ScriptedMessageBoxes* saved_;
};

// The core's message sink backed by the boxes above. Status lines go to
// OnStatus when set. It never runs the event loop itself.
class PlatformMessageSink : public MessageSink {
 public:
  Answer Show(const std::string& text, const std::string& caption, Buttons buttons) override;
  void Status(const std::string& text) override;

  std::function<void(const std::string&)> OnStatus;
};

}  // namespace morvane
