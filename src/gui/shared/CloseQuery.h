#pragma once
// An MDI child that must be asked before the frame closes (unsaved data)
// derives from this as well as from its widget class. The frame calls
// FormCloseQuery() on every child before anything closes; a child that does not
// derive from it is asked with a close event instead (its closeEvent() ignores
// the event to refuse). Either way the child is not closed by the question.
//
// Contracts
//  - FormCloseQuery() may ask the user (save?) but must not close, hide or
//    delete the window itself; the frame does that afterwards.
//  - It must not throw: it is called from the frame's close handling.
//  - GUI thread only. The interface owns nothing; the widget keeps its own
//    lifetime.
namespace morvane {

class TCloseQuery {
 public:
  virtual ~TCloseQuery() = default;
  // True when the window may close now.
  virtual bool FormCloseQuery() = 0;
};

}  // namespace morvane
