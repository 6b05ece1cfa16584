#include "gui/scoring/ScoringTool.h"

#include <memory>
#include <stdexcept>

#include <QCloseEvent>
#include <QTimer>

#include "platform/Application.h"
#include "platform/MessageBox.h"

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
    form_ = nullptr;
    Guarded([&] { FormGone(); });
  }));
}

const TOpenRecording* TScoringTool::Recording() const { return form_ ? &form_->Recording : nullptr; }

TSegmentAccessor TScoringTool::Samples() const {
  if (!form_) throw std::logic_error("The scoring window is gone");
  return TSegmentAccessor(form_->Recording);
}

void TScoringTool::closeEvent(QCloseEvent* event) {
  // A pass of this tool that holds the scoring window's recording: asked
  // once, the pass stops and the tool closes once it has ended.
  std::vector<TPassRunner*> running;
  for (TPassRunner* r : findChildren<TPassRunner*>())
    if (r->Running() && !r->HoldsCloses) running.push_back(r);
  if (running.empty()) {
    closeAsked_ = false;
    QWidget::closeEvent(event);
    return;
  }
  event->ignore();
  Guarded([&] {
    if (!closeAsked_) {
      const TOpenRecording* rec = Recording();
      const std::string over = rec && !rec->RecordingPath().empty() ? rec->RecordingPath() : std::string("the recording");
      const std::string question = "\"" + windowTitle().toStdString() + "\" is still running over " + over +
                                   ". Stop it and close the window once it has ended?";
      if (MessageBox(question, kMessageCaption, Buttons::OkCancel) != Answer::Ok) return;
      closeAsked_ = true;
    }
    const QPointer<TScoringTool> self(this);
    for (TPassRunner* r : running) {
      r->Cancel();
      connect(r, &TPassRunner::Finished, this, [self] {
        if (!self) return;
        for (TPassRunner* other : self->findChildren<TPassRunner*>())
          if (other->Running()) return;
        // After the `done` that follows: one that started the next pass (the
        // stage plot's new range) meets this close, which stops that pass
        // too without asking again (closeAsked_ stays until the close is done).
        QTimer::singleShot(0, self.data(), [self] {
          if (self) self->close();
        });
      }, Qt::SingleShotConnection);
    }
  });
}

void HoldPassLock(TScoringForm& form, TPassRunner& runner) {
  if (!runner.Running()) return;
  // The tool's own close asks about the pass (TScoringTool::closeEvent).
  runner.HoldsCloses = false;
  QWidget* tool = qobject_cast<QWidget*>(runner.parent());
  const std::string name = tool && !tool->windowTitle().isEmpty() ? tool->windowTitle().toStdString() : "Pass";
  form.HoldForPass(runner, name);
}

}  // namespace morvane
