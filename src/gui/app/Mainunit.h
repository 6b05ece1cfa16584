#pragma once
// The application's main window: an MDI frame captioned "Morvane" with the
// menu and tool buttons that create the scoring and group-summary windows as
// its children and show the tool windows. It lends its shared open and save
// dialogs to every other window. Closing it asks every MDI child first; one
// refusal keeps everything open, else Closed() is emitted and the application
// ends. The windows it shows but does not own are found in the registry
// (gui/shared/Windows.h); an entry whose window is not registered does nothing.
//
// Contracts
//  - The frame owns its menu, tool bar, MDI area and timer (Qt children); it
//    does not own the shared dialogs, the tool windows or the registry.
//  - No exception leaves a menu entry, button, the timer or closeEvent():
//    they are connected through GuardedSlot, and a close question that
//    throws counts as a refusal.
//  - Closed() is emitted only after every child agreed, at most once per
//    accepted close.
//  - GUI thread only.
//  - "Open" and "Save" are enabled exactly when they would act (the newest
//    scoring window, or a group summary, is the active child). A "&Score"
//    whose new window closes again without a recording (the open dialog
//    cancelled, the file refused) leaves the scoring window that was newest
//    before as the one "Open" acts on.

#include <cstdint>
#include <string>

#include "gui/shared/FrameWindow.h"
#include "platform/Dialogs.h"

class QAction;
class QFrame;
class QMdiArea;
class QMenu;
class QTimer;
class QToolButton;

namespace morvane {

class TMainForm : public TFrameWindow {
  Q_OBJECT
 public:
  static constexpr int kTimerInterval = 2000;  // ms until the about box's information line is written

  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // Menu "&File", "&Score", "&Group", "&Utility", "&About".
  QMenu* File1 = nullptr;
  QAction* Open1 = nullptr;    // "Open"
  QAction* Save1 = nullptr;    // "Save"
  QAction* SaveAs1 = nullptr;  // "Save As" (no action)
  QAction* Close1 = nullptr;   // "Close" (no action)
  QAction* Score1 = nullptr;   // "&Score"
  QMenu* Group1 = nullptr;
  QAction* Sleep1 = nullptr;  // "Sleep"
  QAction* FFT1 = nullptr;    // "FFT"
  QMenu* Utility1 = nullptr;
  QAction* O1 = nullptr;                // "Original Data"
  QAction* ScoreData1 = nullptr;        // "Score List"
  QAction* DOList1 = nullptr;           // "DO List"
  QAction* StimulationData1 = nullptr;  // "Stimulation Data"
  QAction* SEF1 = nullptr;              // "SEF List"
  QAction* Help1 = nullptr;             // "&About"

  // Tool bar (29 px high) with its 25 x 25 picture buttons.
  QFrame* ToolBar = nullptr;
  QToolButton* FileOpenBitBtn = nullptr;
  QToolButton* SaveBitBtn = nullptr;
  QToolButton* CopyBitBtn = nullptr;
  QToolButton* PrintBitBtn = nullptr;
  QToolButton* ChOperationBitBtn = nullptr;
  QToolButton* CorrelationBitBtn = nullptr;
  QToolButton* FilterBitBtn = nullptr;

  QMdiArea* MdiArea = nullptr;
  // Ctrl+Tab / Ctrl+F6 and Ctrl+Shift+Tab / Ctrl+Shift+F6: the next or
  // previous MDI child becomes the active one.
  QAction* NextChild = nullptr;
  QAction* PreviousChild = nullptr;

  // The shared dialogs (they outlive the frame; see platform/Dialogs.h).
  TOpenDialog* const OpenDialog;
  TSaveDialog* const SaveDialog;
  // Start-up timer: 2000 ms, one shot, started by the constructor.
  QTimer* Timer = nullptr;

  std::uint8_t ScoringOpen = 0;          // "&Score" has created a scoring window; never cleared
  std::uint8_t SleepSummaryOpen = 0;     // "Sleep" has created a sleep summary; never cleared
  std::uint8_t FFTSummaryOpen = 0;       // "FFT" has created an FFT summary; never cleared
  // ManualScoringActive and FrameCaption: see TFrameWindow.

  // Handlers, each run for its menu entry or button (exceptions are shown and swallowed there).
  void OpenClick();
  void SaveClick();
  void Score1Click();
  void Sleep1Click();
  void FFT1Click();
  void O1Click();
  void ScoreData1Click();
  void DOList1Click();
  void StimulationData1Click();
  void SEF1Click();
  void Help1Click();
  void ChOperationBitBtnClick();
  void CorrelationBitBtnClick();
  void FilterBitBtnClick();
  void TimerTimer();

  // Asks every MDI child, front-most first, whether it may close; stops at the first refusal.
  bool FormCloseQuery();
  // True when w is (the content of) the frame's active MDI child.
  bool IsActiveChild(const QWidget* w) const;
  // "Open" and "Save" (menu and tool bar) enabled only while the active child
  // is a window they act on, their tips saying what they need otherwise.
  void UpdateFileCommands();

 signals:
  // The frame accepted a close: the application ends.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenu();
  void BuildToolBar();
  // "&Score", "Sleep", "FFT": shows the new child `w` in the MDI area (adding
  // it when its creator has not) and makes it the active child.
  void AddChild(QWidget* w);
};

}  // namespace morvane
