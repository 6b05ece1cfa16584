#pragma once
// Ending the application never loses scores: SIGTERM, SIGINT and SIGHUP (the
// terminal it was started from closing), the desktop session ending and the end of the event loop ("quit" from the frame) first
// store every scoring window's unsaved score bytes.
//
// Contracts
//  - GUI thread only; InstallShutdownGuard once, after the application object
//    exists (later calls do nothing). The signal handler only writes the
//    signal number to a pipe; a QSocketNotifier reads it on the GUI thread,
//    stores the scores, then ends the event loop with 128 + the signal.
//  - Storing goes through each window's open recording (the path closing the
//    window takes) without any message box: a failed write at this point is
//    counted, not asked about (nobody may be there to answer).
namespace morvane {

// Stores the unsaved score bytes of every scoring window. Returns the number
// of windows whose scores could not be stored.
int StoreAllScores();

void InstallShutdownGuard();

}  // namespace morvane
