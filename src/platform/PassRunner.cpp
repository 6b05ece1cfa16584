#include "platform/PassRunner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>

#include "platform/Application.h"
#include "platform/DialogParent.h"
#include "platform/PassStops.h"

namespace morvane {

namespace {
std::atomic<int> runningPasses{0};
std::vector<TPassRunner*>& Runners() {
  static std::vector<TPassRunner*> runners;
  return runners;
}
constexpr int kBarSteps = 1000;
}  // namespace

int TPassRunner::RunningPasses() { return runningPasses.load(); }

const std::vector<TPassRunner*>& TPassRunner::All() { return Runners(); }

bool TPassRunner::DeferredClose() const { return window_ && StartRefused(window_); }

TPassRunner::TPassRunner(QWidget* window) : QObject(window), window_(window) {
  setObjectName(QStringLiteral("PassRunner"));
  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("PollTimer"));
  connect(timer_, &QTimer::timeout, this, [this] { Poll(true); });
  disableTimer_ = new QTimer(this);
  disableTimer_->setSingleShot(true);
  connect(disableTimer_, &QTimer::timeout, this, [this] { DisableTargets(); });
  dialogTimer_ = new QTimer(this);
  dialogTimer_->setSingleShot(true);
  connect(dialogTimer_, &QTimer::timeout, this, [this] { ShowDialog(); });
  if (window) window->installEventFilter(this);
  Runners().push_back(this);
}

TPassRunner::~TPassRunner() {
  std::erase(Runners(), this);
  if (window_) window_->removeEventFilter(this);
  if (holding_ && qApp) qApp->removeEventFilter(this);
  if (thread_) {
    progress_.RequestStop();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    --runningPasses;
  }
  CheckPassStops();
  if (dialog_) delete dialog_.data();
}

bool TPassRunner::StartErased(std::function<void(TProgress&)> pass, std::function<void()> done) {
  if (running_ || !pass || StartRefused(window_)) return false;
  running_ = true;
  ++runningPasses;
  failure_.clear();
  progress_.Reset();
  seen_ = ~std::uint64_t{0};
  lastText_.clear();
  done_ = std::move(done);

  disabled_.clear();
  targets_ = Disable;
  if (targets_.empty() && window_) targets_.push_back(window_);
  if (DisableDelayMs > 0) {
    qApp->installEventFilter(this);
    holding_ = true;
    disableTimer_->start(DisableDelayMs);
  } else {
    DisableTargets();
  }
  if (Bar) {
    Bar->setRange(0, kBarSteps);
    Bar->setValue(0);
  }
  if (UseDialog) {
    const QString caption = !DialogCaption.isEmpty() ? DialogCaption
                            : window_                ? window_->windowTitle()
                                                     : QString();
    // Kept by the window (hidden) until it shows (ShowDialog). It holds no
    // window's input: the commands the pass works on are disabled, and the
    // frame and the other windows still take their closes and questions.
    auto* d = new QProgressDialog(QString(), QStringLiteral("Cancel"), 0, kBarSteps, window_);
    d->setObjectName(QStringLiteral("PassProgressDialog"));
    d->setWindowTitle(caption);
    d->setAccessibleName(caption);
    d->setWindowModality(Qt::NonModal);
    d->setAutoClose(false);
    d->setAutoReset(false);
    // The runner shows it (ShowDialog), never the dialog's own estimate.
    d->setMinimumDuration(std::numeric_limits<int>::max());
    d->setValue(0);
    connect(d, &QProgressDialog::canceled, this, [this] { Cancel(); });
    dialog_ = d;
    // Shown once the pass has run for a moment: a short pass does not flash it.
    dialogTimer_->start(kDialogDelayMs);
  }

  thread_ = QThread::create([this, pass = std::move(pass)] {
    try {
      pass(progress_);
    } catch (const std::exception& e) {
      failure_ = e.what();
      if (failure_.empty()) failure_ = " ";
    } catch (...) {
      failure_ = " ";
    }
  });
  thread_->setObjectName(QStringLiteral("PassThread"));
  connect(thread_, &QThread::finished, this, [this] { OnThreadFinished(); }, Qt::QueuedConnection);
  timer_->start(std::max(PollMs, 1));
  emit Started();
  thread_->start();
  return true;
}

void TPassRunner::DisableTargets() {
  for (const QPointer<QWidget>& w : targets_) {
    if (!w) continue;
    disabled_.emplace_back(w, w->testAttribute(Qt::WA_Disabled));
    w->setEnabled(false);
  }
}

QWidget* TPassRunner::DialogOwner() const {
  // The window in front (as for a message box), but never a modal box: the
  // dialog would go with it when it is answered.
  QWidget* front = DialogParent();
  while (front && front->isModal()) front = front->parentWidget() ? front->parentWidget()->window() : nullptr;
  if (!front && window_) front = window_->window();
  return front;
}

void TPassRunner::ShowDialog() {
  if (!running_ || !dialog_ || dialog_->isVisible()) return;
  // Transient for the window the user looks at, and stay-on-top while a
  // stay-on-top window is shown, so that a window manager keeps it above
  // both (a stay-on-top window clicked last included).
  QWidget* owner = DialogOwner();
  if (owner && owner != dialog_->parentWidget()) dialog_->setParent(owner, dialog_->windowFlags());
  KeepAboveParent(dialog_, true);
  dialog_->show();
  // "Cancel" takes the keyboard (Escape presses it too).
  dialog_->raise();
  dialog_->activateWindow();
}

void TPassRunner::Cancel() {
  if (!running_) return;
  progress_.RequestStop();
}

void TPassRunner::Poll(bool toDialog) {
  const std::uint64_t changes = progress_.Changes();
  if (changes == seen_) return;
  seen_ = changes;
  const std::int64_t total = progress_.Total();
  const std::int64_t done = progress_.Done();
  const int value = static_cast<int>(progress_.Fraction() * kBarSteps);
  if (Bar) {
    if (total > 0) {
      Bar->setRange(0, kBarSteps);
      Bar->setValue(value);
    } else {
      Bar->setRange(0, 0);  // busy
    }
  }
  const std::string text = progress_.Text();
  const bool newText = text != lastText_;
  if (dialog_ && newText) dialog_->setLabelText(QString::fromStdString(text));
  if (newText) {
    lastText_ = text;
    if (OnText) Guarded([&] { OnText(text); });
  }
  emit ProgressChanged(done, total, QString::fromStdString(text));
  // The dialog is not modal and the runner shows it itself: taking a value
  // never runs the event loop, so the pass's end is never handled inside it.
  if (toDialog && dialog_) dialog_->setValue(total > 0 ? value : 0);
}

void TPassRunner::OnThreadFinished() {
  if (!thread_) return;
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  timer_->stop();
  Poll(false);  // the bar and the line; the dialog goes now
  if (dialog_) {
    // The dialog never shows for an ended pass, and it is deleted only when
    // control is back in this event loop, after the message boxes `done` may
    // show in loops of their own (none of them is its child: DialogParent).
    dialogTimer_->stop();
    dialog_->reset();
    dialog_->hide();
    dialog_->deleteLater();
    dialog_ = nullptr;
  }
  disableTimer_->stop();
  if (holding_) {
    qApp->removeEventFilter(this);
    holding_ = false;
  }
  for (auto& [w, wasDisabled] : disabled_)
    if (w) w->setEnabled(!wasDisabled);
  disabled_.clear();
  targets_.clear();
  // The bar keeps what the pass reached (a finished pass reads 100 %, not 0);
  // a bar that only showed "busy" reads as ended.
  if (Bar && Bar->maximum() == 0) {
    Bar->setRange(0, kBarSteps);
    Bar->setValue(kBarSteps);
  }
  running_ = false;
  --runningPasses;

  std::function<void()> done = std::move(done_);
  done_ = nullptr;
  std::string failure = std::move(failure_);
  failure_.clear();
  // This pass has ended: Finished first, so that a `done` that starts the next
  // pass leaves that one's Started last (its bar and "Cancel" stay).
  QPointer<TPassRunner> self(this);
  emit Finished();
  if (!self) return;
  if (!failure.empty()) {
    ShowException(failure == " " ? std::string() : failure);
  } else if (done) {
    Guarded(done);
  }
  // A close waiting for this pass goes on once `done` has run.
  CheckPassStops();
}

// User input to a widget inside one of the targets.
bool TPassRunner::HeldInput(QObject* watched, QEvent* event) const {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      break;
    default:
      return false;
  }
  if (!watched->isWidgetType()) return false;
  const auto* w = static_cast<const QWidget*>(watched);
  for (const QPointer<QWidget>& t : targets_)
    if (t && (t == w || t->isAncestorOf(w))) return true;
  return false;
}

bool TPassRunner::eventFilter(QObject* watched, QEvent* event) {
  if (holding_ && HeldInput(watched, event)) return true;
  if (HoldsCloses && watched == window_ && event->type() == QEvent::Close && running_) {
    event->ignore();
    QPointer<QWidget> w = window_;
    TPassStop stop;
    stop.Scope = w;
    stop.Question = StopQuestion;
    Guarded([&] { StopPassesBeforeClose(stop, w, [w] { if (w) w->close(); }); });
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace morvane
