#pragma once
// The shape of a tool window that serves a scoring window (focus view, HRV,
// respiration, EMG, correlation, stage plot, event list, video, ...).
//
//   class TStagePlotForm : public TScoringTool {
//     Q_OBJECT
//    public:
//     explicit TStagePlotForm(TScoringForm* form) : TScoringTool(form) { ... }
//    protected:
//     void CurrentSegmentChanged(int segment) override { ... Samples().Current(0) ... }
//   };
//   // the scoring window's button opens it (or raises the one it has):
//   if (TStagePlotForm* plot = ShowScoringTool<TStagePlotForm>(this)) plot->Prepare();
//
// Contracts
//  - The tool is given the scoring window at creation and holds it as a
//    QPointer: Form() is null once that window is gone (FormGone() runs).
//  - Every tool class declares Q_OBJECT (ShowScoringTool does not compile
//    without it) and the launcher finds a tool by its exact class.
//  - It follows the window's signals through the virtual handlers below
//    (each runs under Guarded: no exception reaches Qt). It never writes into
//    the recording's sample buffers; it reads them through Samples().
//  - A tool's pass over the recording holds a lease on the window's
//    recording while it runs: it starts inside HoldPassLock(form, runner,
//    start) (TScoringForm::HoldForPass: the pass lock, built on the lease,
//    taken before the pass starts and refused with the wait message while
//    another pass holds the recording; the window refuses its commands and
//    a close, and cancels the pass when a close is confirmed). A pass that reads the whole file reads it through
//    its own reader over a copy of what it needs, taken on the GUI thread
//    before it starts (as the EMG analysis, the respiration search and the
//    stage plot do), never through the window's page buffers. Closing the
//    tool during its pass asks once whether to stop it. Tools move and
//    redraw the window only through its commands (GoToSegment, ReloadPages,
//    Redraw, ...).
//  - GUI thread only.
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/scoring/SegmentSamples.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/PassRunner.h"

namespace morvane {

class TScoringTool : public QWidget {
  Q_OBJECT
 public:
  // A top-level tool window serving `form` (may be null: serves nothing yet).
  explicit TScoringTool(TScoringForm* form, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
  ~TScoringTool() override;

  // The scoring window served; null once it has been freed.
  TScoringForm* Form() const { return form_.data(); }
  // Serves another scoring window from now on (null: none).
  void SetForm(TScoringForm* form);
  // The open recording of the served window; null without one.
  const TOpenRecording* Recording() const;
  // Read-only samples of the served window's loaded pages (valid until its
  // next "pages loaded"). Needs Form().
  TSegmentAccessor Samples() const;

 protected:
  // The served window's signals.
  virtual void CurrentSegmentChanged(int /*segment*/) {}
  virtual void PagesLoaded() {}
  virtual void RecordingOpened() {}
  virtual void RecordingClosing() {}
  // The served window was freed (Form() is null now).
  virtual void FormGone() {}
  // A close while a pass of this tool holds the recording (HoldPassLock)
  // asks once whether to stop it (PassStops.h); OK cancels it and closes
  // once it ended. No pass of the tool starts while that close waits.
  void closeEvent(QCloseEvent* event) override;

 private:
  void Disconnect();
  QPointer<TScoringForm> form_;
  std::vector<QMetaObject::Connection> links_;
};

// A tool window's pass over `form`'s recording on `runner` (a child of the
// tool), started by `start`: holds the recording through the scoring
// window's pass lock (HoldForPass, named by the tool's title) from before
// the start and gives it back when the runner has finished or is freed.
// False (told, nothing started) while another pass holds the recording.
bool HoldPassLock(TScoringForm& form, TPassRunner& runner, const std::function<bool()>& start);

// True when class T declares Q_OBJECT itself (its own meta-object, not one
// inherited from its base).
template <class T>
inline constexpr bool DeclaresQObject =
    std::is_same_v<decltype(&T::qt_metacall), int (T::*)(QMetaObject::Call, int, void**)>;

// The tool of type Tool serving `form`: the existing one (a child of the form
// of exactly that class, not of a class derived from it or of another tool)
// or a new one, shown (restored when minimised) and raised. Null when `form`
// is null.
template <class Tool>
Tool* ShowScoringTool(TScoringForm* form) {
  static_assert(std::is_base_of_v<TScoringTool, Tool>, "a scoring tool derives from TScoringTool");
  static_assert(DeclaresQObject<Tool>, "a scoring tool class declares Q_OBJECT");
  if (!form) return nullptr;
  Tool* tool = nullptr;
  for (QObject* child : form->children()) {
    if (!child->isWidgetType() || typeid(*child) != typeid(Tool)) continue;
    auto* t = static_cast<Tool*>(child);
    if (t->Form() == form) tool = t;
  }
  if (!tool) {
    tool = new Tool(form);
    if (tool->parent() != form) tool->setParent(form, tool->windowFlags() | Qt::Window);
  }
  tool->setWindowState(tool->windowState() & ~Qt::WindowMinimized);
  tool->show();
  tool->raise();
  tool->activateWindow();
  return tool;
}

}  // namespace morvane
