#include "gui/scoring/ScoringTool.h"

#include <memory>
#include <stdexcept>

#include "platform/Application.h"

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

void HoldPassLock(TScoringForm& form, TPassRunner& runner) {
  if (!runner.Running()) return;
  form.LockForPass();
  const QPointer<TScoringForm> f(&form);
  auto given = std::make_shared<bool>(false);
  auto unlock = [f, given] {
    if (*given) return;
    *given = true;
    if (f) f->UnlockPass();
  };
  QObject::connect(&runner, &TPassRunner::Finished, &form, unlock, Qt::SingleShotConnection);
  // A runner freed under its pass (its window went) gives the lock back too.
  QObject::connect(&runner, &QObject::destroyed, &form, unlock, Qt::SingleShotConnection);
}

}  // namespace morvane
