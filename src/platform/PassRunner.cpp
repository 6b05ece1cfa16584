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
  connect(timer_, &QTimer::timeout, this, [this] { Poll(true); });
  disableTimer_ = new QTimer(this);
  disableTimer_->setSingleShot(true);
  connect(disableTimer_, &QTimer::timeout, this, [this] { DisableTargets(); });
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
    auto* d = new QProgressDialog(QString(), QStringLiteral("Cancel"), 0, kBarSteps, window_);
    d->setObjectName(QStringLiteral("PassProgressDialog"));
    d->setWindowTitle(caption);
    d->setAccessibleName(caption);
    d->setWindowModality(Qt::WindowModal);
    // It belongs to its window (whose input it holds) but opens above the
    // stay-on-top tool windows too, or it would be hidden behind them.
    KeepAboveParent(d, true);
    d->setAutoClose(false);
    d->setAutoReset(false);
    // Shown once the pass has run for a moment: a short pass does not flash it.
    d->setMinimumDuration(kDialogDelayMs);
    d->setValue(0);
    connect(d, &QProgressDialog::canceled, this, [this] { Cancel(); });
    dialog_ = d;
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

void TPassRunner::Cancel() {
  if (!running_) return;
  progress_.RequestStop();
}

void TPassRunner::Poll(bool toDialog) {
  if (inDialog_) return;  // a timer tick inside the dialog's own event processing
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
  // Last: a shown modal progress dialog runs the event loop in setValue. The
  // pass's end that arrives there is only noted (OnThreadFinished) and handled
  // from the event loop once setValue has returned.
  if (toDialog && dialog_) {
    QPointer<TPassRunner> self(this);
    inDialog_ = true;
    dialog_->setValue(total > 0 ? value : 0);
    if (!self) return;
    inDialog_ = false;
    if (endNoted_) {
      endNoted_ = false;
      QMetaObject::invokeMethod(this, [this] { OnThreadFinished(); }, Qt::QueuedConnection);
    }
  }
}

void TPassRunner::OnThreadFinished() {
  if (!thread_) return;
  if (inDialog_) {
    endNoted_ = true;
    return;
  }
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  timer_->stop();
  Poll(false);  // the bar and the line; the dialog goes now
  if (dialog_) {
    // reset() also stops the timer that would show the dialog once its delay
    // has run out: the dialog is deleted only when control is back in this
    // event loop, after the message boxes `done` may show in loops of their own.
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
