#include "gui/app/ShutdownGuard.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <cerrno>
#include <thread>

#include "gui/scoring/Scoringunit.h"
#include "platform/PassRunner.h"
#include "platform/PassStops.h"

namespace morvane {

namespace {

int g_pipe[2] = {-1, -1};
sem_t g_wake;
std::atomic<int> g_signal{0};

// The orderly end under way: its poll of the passes.
struct TEnding {
  QTimer* Poll = nullptr;
  bool Ended = false;
};
std::shared_ptr<TEnding> g_ending;

void EndEnding() {
  if (!g_ending) return;
  g_ending->Ended = true;
  g_ending->Poll->stop();
  g_ending->Poll->deleteLater();
  g_ending.reset();
  EndStopEveryPass();
}

void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] const auto n = ::write(g_pipe[1], &byte, 1);
  int none = 0;
  if (g_signal.compare_exchange_strong(none, sig)) sem_post(&g_wake);  // both async-signal-safe
  errno = saved;
}

// Sleeps until the first terminating signal, then gives the orderly end
// kWatchdogMs before it ends the process itself.
void Watchdog() {
  while (sem_wait(&g_wake) != 0) {
  }
  timespec left{kWatchdogMs / 1000, (kWatchdogMs % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  _exit(128 + g_signal.load());
}

std::vector<TScoringForm*> ScoringWindows() {
  std::vector<TScoringForm*> forms;
  for (QWidget* w : QApplication::allWidgets())
    if (auto* form = qobject_cast<TScoringForm*>(w)) forms.push_back(form);
  return forms;
}

bool AnyPassHolds() {
  if (TPassRunner::RunningPasses() > 0) return true;
  for (TScoringForm* form : ScoringWindows())
    if (form->RefusesCommands()) return true;
  return false;
}

}  // namespace

int StoreAllScores() {
  int failed = 0;
  for (TScoringForm* form : ScoringWindows())
    if (!form->StoreScoresQuietly()) ++failed;
  return failed;
}

bool ShutdownPending() { return g_ending != nullptr; }

void BeginShutdown(int code, std::function<void(int)> exitWith) {
  auto* app = QCoreApplication::instance();
  if (!app) return;
  if (g_ending) {
    // A second request while the first waits for the passes: the program
    // ends now with what can be stored (a recording still held is not).
    if (!exitWith) return;
    EndEnding();
    StoreAllScores();
    exitWith(code);
    return;
  }
  // Every pass of every window (scoring windows and their tools, exports,
  // group summaries) is asked to stop; none starts from now on.
  StopEveryPass();
  // The passes end on their threads; their ends are handled on this thread's
  // event loop, which keeps running while this waits.
  const QDeadlineTimer deadline(kPassStopBoundMs);
  auto ending = std::make_shared<TEnding>();
  ending->Poll = new QTimer(app);
  ending->Poll->setInterval(20);
  g_ending = ending;
  const auto finish = [ending, deadline, code, exitWith = std::move(exitWith)] {
    if (ending->Ended || (AnyPassHolds() && !deadline.hasExpired())) return;
    EndEnding();
    StoreAllScores();
    if (exitWith) exitWith(code);
  };
  QObject::connect(ending->Poll, &QTimer::timeout, app, finish);
  ending->Poll->start();
  QTimer::singleShot(0, ending->Poll, finish);
}

void InstallShutdownGuard() {
  auto* app = QCoreApplication::instance();
  if (!app || g_pipe[0] >= 0) return;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  if (sem_init(&g_wake, 0, 0) == 0) std::thread(Watchdog).detach();
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
  QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
    unsigned char sig = 0;
    while (::read(g_pipe[0], &sig, 1) == 1) {
      // The first signal ends the program once the passes have stopped; a
      // second one while it waits ends it at once.
      if (ShutdownPending()) BeginShutdown(128 + sig, [](int code) { _exit(code); });
      else BeginShutdown(128 + sig, [](int code) { QCoreApplication::exit(code); });
    }
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // The terminal the program was started from closing ends it as well,
  // unless it was started to outlive its terminal (nohup: ignored).
  struct sigaction hangup {};
  if (sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN)
    sigaction(SIGHUP, &action, nullptr);
  if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
    // The session ends: the passes stop and the scores are stored once they
    // have ended (or the bound passed); the session ends the program.
    QObject::connect(gui, &QGuiApplication::commitDataRequest, app, [](QSessionManager&) {
      StoreAllScores();
      BeginShutdown(0, {});
    }, Qt::DirectConnection);
  }
  QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { StoreAllScores(); });
}

}  // namespace morvane
