#pragma once
// A window that runs its own pass (not over a scoring window's recording: the
// group summaries, the original-data exports) and is asked to close, or is
// asked by the frame whether it may close, while the pass runs.
//
//   bool MyForm::FormCloseQuery() {
//     if (AskToStopPassBeforeClose(*runner_, window(), "Start", windowTitle())) return false;
//     ...
//   }
//
// Contracts
//  - GUI thread only. AskToStopPassBeforeClose returns false (nothing asked)
//    when the runner runs no pass. Otherwise it asks once whether to stop the
//    pass; on OK it cancels the pass through its TProgress and closes `closer`
//    once the pass has ended and its `done` has run; either way it returns
//    true (the close is refused for now). A close that comes again before
//    then (also one that meets a next pass the `done` started) is not asked
//    again: that pass is cancelled too and the close waits for it.
//  - StoppedForClose tells a `done` that its pass was stopped by such a close
//    or by the program ending (ShutdownPending): it shows no message then.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

#include "platform/PassRunner.h"

namespace morvane {

bool AskToStopPassBeforeClose(TPassRunner& runner, QWidget* closer, const std::string& pass, const QString& where);

bool StoppedForClose(const TPassRunner& runner);

}  // namespace morvane
