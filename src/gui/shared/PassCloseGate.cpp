/*
 * Makes a window's close wait for its own running pass. The first close asks the user, cancels the
 * pass and connects one deferred close to the runner's Finished; a repeated close cancels again
 * without asking. The state between calls lives in two dynamic properties on the runner:
 * kStopAgreed holds the user's OK, and kClosePending marks that the deferred close is already
 * connected.
 */
#include "gui/shared/PassCloseGate.h"

#include <QTimer>
#include <QVariant>

#include "gui/app/ShutdownGuard.h"
#include "core/common/Result.h"
#include "platform/MessageBox.h"

namespace morvane {

namespace {

constexpr const char* kStopAgreed = "morvaneStopAgreed";
constexpr const char* kClosePending = "morvaneClosePending";

void CloseOnceEnded(TPassRunner& runner, QWidget* closer) {
  // Only one deferred close per stop, so repeated closes neither stack connections nor close the
  // window twice.
  if (runner.property(kClosePending).toBool()) return;
  runner.setProperty(kClosePending, true);
  QPointer<QWidget> target(closer);
  QPointer<TPassRunner> guard(&runner);
  QObject::connect(&runner, &TPassRunner::Finished, &runner, [target, guard] {
    // After the `done` that follows Finished has run (it may start a next
    // pass: the close then meets it and waits again without asking).
    QTimer::singleShot(0, guard, [target, guard] {
      if (guard) {
        guard->setProperty(kClosePending, QVariant());
        // The agreement is cleared only if no next pass started. If `done` started one, the close
        // below meets it and is refused again, and that pass is cancelled without a question.
        if (!guard->Running()) guard->setProperty(kStopAgreed, QVariant());
      }
      if (target) target->close();
    });
  }, Qt::SingleShotConnection);
}

}  // namespace

bool AskToStopPassBeforeClose(TPassRunner& runner, QWidget* closer, const std::string& pass, const QString& where) {
  if (!runner.Running()) return false;
  if (!runner.property(kStopAgreed).toBool()) {
    const std::string question = "\"" + pass + "\" is still running in \"" + where.toStdString() +
                                 "\". Stop it and close the window once it has ended?";
    if (MessageBox(question, kMessageCaption, Buttons::OkCancel) != Answer::Ok) return true;
    runner.setProperty(kStopAgreed, true);
  }
  runner.Cancel();
  CloseOnceEnded(runner, closer);
  return true;
}

bool StoppedForClose(const TPassRunner& runner) {
  return ShutdownPending() || runner.property(kStopAgreed).toBool();
}

}  // namespace morvane
