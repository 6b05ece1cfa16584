#pragma once
// The one register of stops that every close during a pass and the
// program's end go through: a window that closes while passes of its own (or
// of the windows inside it) run asks once, stops them, refuses new ones and
// closes once they have ended.
//
//   void MyForm::closeEvent(QCloseEvent* e) {
//     TPassStop stop{this, "\"Start\" is still running ... ?"};
//     if (StopPassesBeforeClose(stop, this, [this] { close(); }) != TStopAnswer::NothingRuns) {
//       e->ignore();
//       return;
//     }
//     ...
//   }
//
// Contracts
//  - GUI thread only. A stop belongs to a scope: a window, and with it every
//    window whose QObject parents lead to it (a scoring window's tool
//    windows, the frame's MDI children). Busy and Cancel default to the
//    passes of the runners whose window lies in the scope.
//  - StopPassesBeforeClose: NothingRuns when nothing is busy in the scope
//    (the caller closes now; a stop still waiting there is dropped and its
//    other closers are carried out). Waiting when a stop of the scope waits
//    already (not asked again: its passes are asked to stop again and
//    `close` is added) or when the question was answered OK (or there is
//    none). Declined when it was answered Cancel: nothing changes.
//    An empty Question waits for the passes without asking and without
//    stopping them.
//  - While a stop of a scope waits, or while every pass stops (the program
//    ends), TPassRunner::Start refuses every pass of a runner in that scope
//    (StartRefused): a `done` cannot start the next pass under a close.
//  - A waiting stop is checked on the event loop after every pass's end
//    (after its `done`) and right after it was agreed: once nothing is busy
//    in its scope it is dropped and its closers run, each once (a close
//    agreed after the pass had ended meanwhile is carried out at once).
//    A scope window that goes drops its stop.
//  - StoppedForClose(window) tells a `done` that its pass was stopped for a
//    close or the program's end: it shows no message then.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

namespace morvane {

class TPassRunner;

struct TPassStop {
  QPointer<QWidget> Scope;
  std::string Question;            // OK/Cancel; empty: wait without asking or stopping
  std::function<bool()> Busy;      // default: a runner in the scope runs
  std::function<void()> Cancel;    // default: those runners are asked to stop
};

enum class TStopAnswer { NothingRuns, Waiting, Declined };

TStopAnswer StopPassesBeforeClose(const TPassStop& stop, QWidget* closer, std::function<void()> close);

// "\"<pass>\" is still running in \"<where>\". Stop it and close the window once it has ended?"
std::string PassStopQuestion(const std::string& pass, const std::string& where);

// A stop waits whose scope holds `object`, or every pass stops.
bool StartRefused(const QObject* object);
// As StartRefused, for a stop that asked its passes to stop.
bool StoppedForClose(const QObject* object);
// A pass of a runner whose window lies in `scope` runs.
bool PassRunsIn(const QObject* scope);

// The program ends: every pass is asked to stop and no new one starts until
// EndStopEveryPass.
void StopEveryPass();
void EndStopEveryPass();
bool EveryPassStops();

// Checks the waiting stops on the event loop (the runner calls it when a pass
// has ended and its `done` has run).
void CheckPassStops();

}  // namespace morvane
