/*
 * Ties a tool window to the scoring window it serves. SetForm connects the window's segment,
 * pages-loaded, recording-opened, recording-closing and destruction signals to the tool's virtual
 * handlers, each run under Guarded. It keeps those connections so that serving another window, or
 * destroying the tool, cuts them. Recording and Samples read through the served window. A close
 * first asks about this tool's running passes, and HoldPassLock starts a tool's pass through the
 * window's pass lock.
 */
#include "gui/scoring/ScoringTool.h"

#include <memory>
#include <stdexcept>

#include <QCloseEvent>
#include <QTimer>

#include "platform/Application.h"
#include "platform/MessageBox.h"
#include "platform/PassStops.h"

namespace morvane {

TScoringTool::TScoringTool(TScoringForm* form, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent ? parent : form, flags) {
  SetForm(form);
}

TScoringTool::~TScoringTool() { Disconnect(); }

void TScoringTool::Disconnect() {
  for (const QMetaObject::Connection& c : links_) QObject::disconnect(c);
  links_.clear();
}

void TScoringTool::SetForm(TScoringForm* form) {
  // The old connections go first, so a tool never follows two windows at once, and a null form
  // leaves it following none.
  Disconnect();
  form_ = form;
  if (!form) return;
  links_.push_back(connect(form, &TScoringForm::CurrentSegmentChanged, this,
                           [this](int segment) { Guarded([&] { CurrentSegmentChanged(segment); }); }));
  links_.push_back(connect(form, &TScoringForm::PagesLoaded, this, [this] { Guarded([&] { PagesLoaded(); }); }));
  links_.push_back(
      connect(form, &TScoringForm::RecordingOpened, this, [this] { Guarded([&] { RecordingOpened(); }); }));
  links_.push_back(
      connect(form, &TScoringForm::RecordingClosing, this, [this] { Guarded([&] { RecordingClosing(); }); }));
  links_.push_back(connect(form, &QObject::destroyed, this, [this] {
    // Cleared before FormGone runs, so the handler already sees Form() as null.
    form_ = nullptr;
    Guarded([&] { FormGone(); });
  }));
}

const TOpenRecording* TScoringTool::Recording() const { return form_ ? &form_->Recording : nullptr; }

TSegmentAccessor TScoringTool::Samples() const {
  // Unlike Recording(), which answers null, reading samples without a window throws.
  if (!form_) throw std::logic_error("The scoring window is gone");
  return TSegmentAccessor(form_->Recording);
}

void TScoringTool::closeEvent(QCloseEvent* event) {
  // A pass of this tool that holds the scoring window's recording: asked
  // once, the pass stops, no next one starts, and the tool closes once it
  // has ended.
  TStopAnswer answer = TStopAnswer::NothingRuns;
  Guarded([&] {
    const TOpenRecording* rec = Recording();
    TPassStop stop;
    stop.Scope = this;
    stop.Question = "\"" + windowTitle().toStdString() + "\" is still running over " +
                    (rec && !rec->RecordingPath().empty() ? rec->RecordingPath() : std::string("the recording")) +
                    ". Stop it and close the window once it has ended?";
    answer = StopPassesBeforeClose(stop, this, {});
  });
  // Any answer but NothingRuns keeps the window open; a confirmed stop closes it later, once the
  // pass has ended.
  if (answer != TStopAnswer::NothingRuns) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

bool HoldPassLock(TScoringForm& form, TPassRunner& runner, const std::function<bool()>& start) {
  // The tool's own close asks about the pass (TScoringTool::closeEvent).
  runner.HoldsCloses = false;
  QWidget* tool = qobject_cast<QWidget*>(runner.parent());
  const std::string name = tool && !tool->windowTitle().isEmpty() ? tool->windowTitle().toStdString() : "Pass";
  return form.HoldForPass(runner, name, start);
}

}  // namespace morvane
