#pragma once
// Runs a long core pass on a worker thread for a window.
//
//   TPassRunner runner(window);                 // one per window
//   runner.Bar = progressBar;                   // or runner.UseDialog = true
//   runner.Disable = {commandPanel};            // default: the window itself
//   runner.Start<TMyResult>(
//       [=](TProgress& p) { return CorePass(args, p); },   // worker thread
//       [=](TMyResult r) { Show(r); });                    // GUI thread
//
// Contracts
//  - Start returns false (nothing runs) while a pass of this runner runs.
//  - The pass runs on its own thread and may touch only what the window
//    leaves alone until the end: the window's commands (Disable) are disabled
//    while it runs and re-enabled as they were afterwards. With
//    DisableDelayMs > 0 they keep their look for that long and only the
//    user's input to them (mouse, wheel, keys, touch, drops) is held back,
//    so that a short pass does not flash the window grey and repaint it
//    twice; the window must then refuse its commands itself while Running()
//    (what assistive tools trigger does not come as input).
//  - Progress: every PollMs the runner reads the TProgress and shows it in
//    Bar (which keeps the last value after the pass, full for a pass that
//    gave no total; the next Start puts it back to 0), in a progress dialog
//    with a "Cancel" button (UseDialog) and through OnText (the window's
//    message line). Cancel (the button, Escape in the dialog, its close box
//    or Cancel()) asks the pass to stop through TProgress; the pass decides
//    when it can stop and still returns its result.
//  - The progress dialog shows when the pass lasts longer than
//    kDialogDelayMs, transient for the window in front then (DialogParent)
//    and stay-on-top while a stay-on-top window is shown, so it is above every
//    window of the program, and it takes the keyboard. It is not modal: it
//    blocks no window (the commands of the pass's window are disabled), so
//    closes of the frame and the window reach them, and no box or dialog is
//    ever its child (DialogParent skips it): its end takes none with it.
//  - The pass's end is handled from the event loop (never inside the progress
//    dialog's own event processing): the commands come back, Running() turns
//    false, Finished() is emitted, and then the `done` handler runs on the GUI
//    thread with the pass's value; exceptions of the pass or the handler are
//    shown as messages (Guarded) and never reach Qt.
//  - Started() and Finished() pair up, one each per pass. A `done` may start
//    the next pass on the same runner: its Started() comes after the last
//    pass's Finished(), so what a window shows from Started() to Finished()
//    (a bar, "Cancel") stays for the next pass, and a close held for the
//    last pass (below) is held again until the next one has ended.
//  - A close of the window (a QCloseEvent reaching it) while the pass runs is
//    ignored and handed to the register of stops (PassStops.h) with
//    StopQuestion: asked once, the pass stops and the window closes once it
//    has ended and its `done` has run; with no question the close waits for
//    the pass without stopping it. While that close waits, Start refuses.
//    With HoldsCloses false the close reaches the window, which then goes
//    through the register itself.
//  - Start refuses (returns false) while a stop of a scope that holds the
//    window waits or while every pass stops (StartRefused).
//  - Destroying the runner while a pass runs asks the pass to stop and waits
//    for its thread.
//  - Nobody waits for a pass: callers go on in `done`; Finished() says only
//    that the pass has ended (its value is not handled yet).
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/common/Progress.h"

class QProgressBar;

class QThread;
class QTimer;

namespace morvane {

class TPassRunner : public QObject {
  Q_OBJECT
 public:
  explicit TPassRunner(QWidget* window);
  ~TPassRunner() override;
  TPassRunner(const TPassRunner&) = delete;
  TPassRunner& operator=(const TPassRunner&) = delete;

  // How long a pass runs before its progress dialog shows itself.
  static constexpr int kDialogDelayMs = 400;

  // ---- Settings (before Start) ----------------------------------------------
  QProgressBar* Bar = nullptr;       // shows done / total while running
  bool UseDialog = false;            // a progress dialog with "Cancel"
  QString DialogCaption;             // its title (default: the window's title)
  std::vector<QPointer<QWidget>> Disable;  // disabled while running (empty: the window)
  int DisableDelayMs = 0;            // see the contracts: 0 disables at once
  std::function<void(const std::string&)> OnText;  // the progress line as it changes
  std::string StopQuestion;          // asked when the window closes during the pass (empty: the close waits)
  bool HoldsCloses = true;           // false: the window's closeEvent sees a close during the pass itself
  int PollMs = 50;

  // ---- Running -----------------------------------------------------------------
  template <class R>
  bool Start(std::function<R(TProgress&)> pass, std::function<void(R)> done) {
    auto value = std::make_shared<std::optional<R>>();
    return StartErased(
        [pass = std::move(pass), value](TProgress& p) { value->emplace(pass(p)); },
        [done = std::move(done), value] {
          if (done && value->has_value()) done(std::move(**value));
        });
  }
  // A pass without a value.
  bool StartVoid(std::function<void(TProgress&)> pass, std::function<void()> done = {}) {
    return StartErased(std::move(pass), std::move(done));
  }

  bool Running() const { return running_; }
  // Asks the running pass to stop (what "Cancel" does).
  void Cancel();
  TProgress& Progress() { return progress_; }
  // A close of the window waits for a pass (no pass starts meanwhile).
  bool DeferredClose() const;
  QWidget* Window() const { return window_; }
  // The progress dialog while UseDialog and a pass runs (tests press its Cancel).
  QProgressDialog* Dialog() const { return dialog_; }

  // Passes running now in the whole process.
  static int RunningPasses();
  // Every runner that exists now.
  static const std::vector<TPassRunner*>& All();

 signals:
  void Started();
  void ProgressChanged(qint64 done, qint64 total, const QString& text);
  void Finished();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool StartErased(std::function<void(TProgress&)> pass, std::function<void()> done);
  // Shows the progress; toDialog: in the dialog too.
  void Poll(bool toDialog);
  void OnThreadFinished();
  // Shows the progress dialog over the window in front.
  void ShowDialog();
  QWidget* DialogOwner() const;
  void DisableTargets();
  bool HeldInput(QObject* watched, QEvent* event) const;

  QPointer<QWidget> window_;
  TProgress progress_;
  bool running_ = false;
  std::uint64_t seen_ = ~std::uint64_t{0};
  std::string lastText_;
  QThread* thread_ = nullptr;
  QTimer* timer_ = nullptr;
  QTimer* disableTimer_ = nullptr;
  QTimer* dialogTimer_ = nullptr;  // shows the progress dialog after kDialogDelayMs
  std::vector<QPointer<QWidget>> targets_;  // what Disable names for the running pass
  bool holding_ = false;                    // the application filter holds their input back
  QPointer<QProgressDialog> dialog_;
  std::function<void()> done_;
  std::string failure_;  // what the pass threw
  std::vector<std::pair<QPointer<QWidget>, bool>> disabled_;  // widget, was explicitly disabled
};

}  // namespace morvane
