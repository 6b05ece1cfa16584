#include "gui/app/ShutdownGuard.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "gui/scoring/Scoringunit.h"

namespace morvane {

namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] const auto n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

int StoreAllScores() {
  int failed = 0;
  for (QWidget* w : QApplication::allWidgets()) {
    auto* form = qobject_cast<TScoringForm*>(w);
    if (form && !form->StoreScoresQuietly()) ++failed;
  }
  return failed;
}

void InstallShutdownGuard() {
  auto* app = QCoreApplication::instance();
  if (!app || g_pipe[0] >= 0) return;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
  QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
    unsigned char sig = 0;
    bool any = false;
    while (::read(g_pipe[0], &sig, 1) == 1) any = true;
    if (!any) return;
    StoreAllScores();
    QCoreApplication::exit(128 + sig);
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
    QObject::connect(gui, &QGuiApplication::commitDataRequest, app,
                     [](QSessionManager&) { StoreAllScores(); }, Qt::DirectConnection);
  }
  QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { StoreAllScores(); });
}

}  // namespace morvane
