#pragma once
// Waiting for a pass in a test. Production code never waits: it starts a pass
// and goes on in the pass's done handler. A test that drives a window through
// a pass waits here until the runner has finished, with the event loop
// running meanwhile (so the done handler, the window's redraws and deferred
// closes happen as they would for a user).
//
//   #include "support/PassWait.h"
//   ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner()));
//
// Contracts
//  - GUI thread only. Returns at once (true) when no pass runs.
//  - Runs a nested event loop until the runner has finished and its `done`
//    has run without starting another pass (a `done` that starts the next
//    one is waited through), or until timeoutMs have passed (a negative
//    timeout waits without a limit); true when no pass runs afterwards.
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include "platform/PassRunner.h"

namespace morvane::test {

inline bool WaitForFinished(TPassRunner& runner, int timeoutMs = 60000) {
  if (!runner.Running()) return true;
  QEventLoop loop;
  bool timedOut = false;
  // Finished comes before `done`: the loop quits once that has returned.
  QObject::connect(&runner, &TPassRunner::Finished, &loop, &QEventLoop::quit);
  if (timeoutMs >= 0)
    QTimer::singleShot(timeoutMs, &loop, [&] {
      timedOut = true;
      loop.quit();
    });
  while (runner.Running() && !timedOut) loop.exec();
  return !runner.Running();
}

inline bool WaitForFinished(TPassRunner* runner, int timeoutMs = 60000) {
  return runner == nullptr || WaitForFinished(*runner, timeoutMs);
}

}  // namespace morvane::test
