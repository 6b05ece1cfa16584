#pragma once
// Ending the application never loses scores nor stores half a pass: SIGTERM,
// SIGINT and SIGHUP (the terminal it was started from closing), the desktop
// session ending and the end of the event loop ("quit" from the frame) first
// stop every pass that holds a recording, then store every scoring window's
// unsaved score bytes.
//
// Contracts
//  - GUI thread only; InstallShutdownGuard once, after the application object
//    exists (later calls do nothing). The signal handler only writes the
//    signal number to a pipe and wakes the watchdog; a QSocketNotifier reads
//    the pipe on the GUI thread and runs BeginShutdown(128 + the signal).
//  - BeginShutdown (through the register of stops, StopEveryPass: no pass
//    starts until it is over) asks every pass of every scoring window (its own and its
//    tool windows') and of every other window (exports, group summaries) to
//    stop, waits for them on the event loop for at most
//    kPassStopBoundMs, then stores the scores and ends the event loop with the
//    code. A pass that ended leaves the scores as they stood before it (a
//    stopped automatic scoring puts them back) or as after the whole pass;
//    a recording still held after the bound is not stored (the core refuses
//    writes under a pass's hold): never half a pass.
//  - The watchdog: a thread started at installation that sleeps until a
//    terminating signal arrives, then ends the process (_exit with 128 + the
//    signal) when the program has not ended within kWatchdogMs, also when the
//    GUI thread is busy and never reads the pipe.
//  - Storing goes through each window's open recording (the path closing the
//    window takes) without any message box: a failed write at this point is
//    counted, not asked about (nobody may be there to answer).
#include <functional>

namespace morvane {

// How long an ending program waits for the passes it stopped.
inline constexpr int kPassStopBoundMs = 5000;
// How long after a terminating signal the process ends whatever it is doing.
inline constexpr int kWatchdogMs = 10000;

// Stores the unsaved score bytes of every scoring window. Returns the number
// of windows whose scores could not be stored (a recording still held by a
// pass counts as one).
int StoreAllScores();

// The orderly end (see Contracts): stop the passes, wait within the bound,
// store, then `exitWith(code)` when given (a signal passes
// QCoreApplication::exit; the session's end none: it stores without ending).
// A second call while one is under way ends it at once: it stores what can
// be stored and calls its own `exitWith(code)` (none: it does nothing). A
// second terminating signal takes this path with _exit.
void BeginShutdown(int code, std::function<void(int)> exitWith = {});
// An orderly end is under way.
bool ShutdownPending();

void InstallShutdownGuard();

}  // namespace morvane
