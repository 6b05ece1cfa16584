#pragma once
// Where a modal box or dialog opens: above every window of the application,
// the stay-on-top tool windows included, on any window manager that keeps a
// dialog above the window it is transient for.
//
//   auto* box = new QMessageBox(DialogParent());
//   KeepAboveParent(box);        // stay-on-top when its parent is
//   box->exec();
//
// The parent is, first found: the modal dialog open now (a question asked
// from inside a dialog goes over that dialog); the active window (for a
// progress dialog, the window it belongs to) when it stays on top; the
// visible stay-on-top window raised or activated last (a box over the
// scoring window would otherwise open under the stay-on-top score
// configuration); the active window; the visible window raised or activated
// last. Null only when no window is shown at all.
//
// Contracts
//  - GUI thread only. DialogParent() never returns a hidden or minimised
//    window, a pop-up, a tool tip, a window that is being destroyed or a
//    progress dialog (a pass's dialog goes at the pass's end and would take
//    a box with it, unanswered: its own parent window is taken instead).
//  - The order of raising and activation is learnt from an application event
//    filter that InstallDialogParentTracking() installs (the application
//    object does, once); without it the last two rules fall back to the
//    order of QApplication::topLevelWidgets().
//  - KeepAboveParent() only adds the stay-on-top hint (before the dialog is
//    shown): a dialog never loses a hint its creator gave it.

class QWidget;

namespace morvane {

// The window a new modal box or dialog should have as parent.
QWidget* DialogParent();

// True for a shown top-level window that asks to stay on top of the others.
bool StaysOnTop(const QWidget* window);

// Gives `dialog` the stay-on-top hint when its parent's window stays on top,
// or (withAnyStayOnTop) when any stay-on-top window is shown: a dialog whose
// parent must stay a given window (window-modal progress) still opens above
// the tool windows.
void KeepAboveParent(QWidget* dialog, bool withAnyStayOnTop = false);

// Starts learning the order in which windows are raised and activated.
void InstallDialogParentTracking();

}  // namespace morvane
