/*
 * Keeps one process-wide list of waiting stops, at most one per scope widget, each with the
 * closers to run once its passes end. StopPassesBeforeClose asks the stop's question at most once
 * per scope, cancels the scope's runners and records the caller's close. CheckPassStops queues a
 * single CheckNow on the event loop, which drops each stop whose scope is gone or idle and runs
 * its closers. StartRefused and StoppedForClose read the same list and the everyPassStops flag.
 */
#include "platform/PassStops.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/common/Result.h"
#include "platform/Application.h"
#include "platform/MessageBox.h"
#include "platform/PassRunner.h"

namespace morvane {

namespace {

// One close to carry out; an empty Close falls back to Target->close().
struct TCloser {
  QPointer<QWidget> Target;
  std::function<void()> Close;
};

struct TWaitingStop {
  TPassStop Stop;
  bool Stopping = false;  // its passes were asked to stop
  std::vector<TCloser> Closers;
};

std::vector<std::shared_ptr<TWaitingStop>>& Waiting() {
  static std::vector<std::shared_ptr<TWaitingStop>> waiting;
  return waiting;
}

bool everyPassStops = false;
bool checkQueued = false;

// True when scope is object itself or one of its QObject ancestors; a null scope holds nothing.
bool Within(const QObject* object, const QObject* scope) {
  if (!scope) return false;
  for (const QObject* o = object; o; o = o->parent())
    if (o == scope) return true;
  return false;
}

// A stop's own Busy replaces the default runner check entirely.
bool Busy(const TPassStop& stop) { return stop.Busy ? stop.Busy() : PassRunsIn(stop.Scope); }

void Cancel(const TPassStop& stop) {
  if (stop.Cancel) {
    stop.Cancel();
    return;
  }
  for (TPassRunner* r : TPassRunner::All())
    if (r->Running() && Within(r->Window(), stop.Scope)) r->Cancel();
}

std::shared_ptr<TWaitingStop> WaitingFor(const QWidget* scope) {
  for (const auto& w : Waiting())
    if (w->Stop.Scope == scope) return w;
  return nullptr;
}

// A second close from the same widget is ignored, so each target is closed once.
void AddCloser(TWaitingStop& waiting, QWidget* closer, std::function<void()> close) {
  for (const TCloser& c : waiting.Closers)
    if (c.Target == closer) return;
  waiting.Closers.push_back({QPointer<QWidget>(closer), std::move(close)});
}

void RunClosers(const std::vector<TCloser>& closers) {
  for (const TCloser& c : closers) {
    if (!c.Target) continue;
    if (c.Close) Guarded(c.Close);
    else c.Target->close();
  }
}

// Stops are collected first and erased before any closer runs, because a closer may re-enter
// StopPassesBeforeClose and change Waiting() during the loop.
void CheckNow() {
  checkQueued = false;
  std::vector<std::shared_ptr<TWaitingStop>> done;
  for (const auto& w : Waiting())
    if (!w->Stop.Scope || !Busy(w->Stop)) done.push_back(w);
  if (done.empty()) return;
  std::erase_if(Waiting(), [&done](const auto& w) { return std::find(done.begin(), done.end(), w) != done.end(); });
  for (const auto& w : done)
    if (w->Stop.Scope) RunClosers(w->Closers);
}

}  // namespace

std::string PassStopQuestion(const std::string& pass, const std::string& where) {
  return "\"" + pass + "\" is still running in \"" + where + "\". Stop it and close the window once it has ended?";
}

bool PassRunsIn(const QObject* scope) {
  for (TPassRunner* r : TPassRunner::All())
    if (r->Running() && Within(r->Window(), scope)) return true;
  return false;
}

TStopAnswer StopPassesBeforeClose(const TPassStop& stop, QWidget* closer, std::function<void()> close) {
  if (!stop.Scope) return TStopAnswer::NothingRuns;
  std::shared_ptr<TWaitingStop> waiting = WaitingFor(stop.Scope);
  // Nothing runs: the caller closes now itself, so only the other closers of a waiting stop are
  // queued.
  if (!Busy(stop)) {
    if (waiting) {
      std::erase(Waiting(), waiting);
      std::vector<TCloser> others;
      for (const TCloser& c : waiting->Closers)
        if (c.Target != closer) others.push_back(c);
      QTimer::singleShot(0, qApp, [others] { RunClosers(others); });
    }
    return TStopAnswer::NothingRuns;
  }
  if (!waiting) {
    // Declined is possible only for a first stop in the scope; a scope that already waits is not
    // asked again.
    if (!stop.Question.empty() && MessageBox(stop.Question, kMessageCaption, Buttons::OkCancel) != Answer::Ok)
      return TStopAnswer::Declined;
    // Another close may have begun to wait while the question was open.
    waiting = WaitingFor(stop.Scope);
    if (!waiting) {
      waiting = std::make_shared<TWaitingStop>();
      waiting->Stop = stop;
      Waiting().push_back(waiting);
    }
  }
  AddCloser(*waiting, closer, std::move(close));
  // An empty question waits for the passes without cancelling them.
  if (!stop.Question.empty()) {
    waiting->Stopping = true;
    Cancel(waiting->Stop);
  }
  // The passes may have ended while the question was open.
  CheckPassStops();
  return TStopAnswer::Waiting;
}

bool StartRefused(const QObject* object) {
  if (everyPassStops) return true;
  for (const auto& w : Waiting())
    if (Within(object, w->Stop.Scope)) return true;
  return false;
}

bool StoppedForClose(const QObject* object) {
  if (everyPassStops) return true;
  for (const auto& w : Waiting())
    if (w->Stopping && Within(object, w->Stop.Scope)) return true;
  return false;
}

void StopEveryPass() {
  everyPassStops = true;
  for (TPassRunner* r : TPassRunner::All())
    if (r->Running()) r->Cancel();
}

void EndStopEveryPass() { everyPassStops = false; }

bool EveryPassStops() { return everyPassStops; }

void CheckPassStops() {
  // checkQueued turns repeated calls into one queued CheckNow.
  if (checkQueued || Waiting().empty() || !qApp) return;
  checkQueued = true;
  QTimer::singleShot(0, qApp, [] { CheckNow(); });
}

}  // namespace morvane
