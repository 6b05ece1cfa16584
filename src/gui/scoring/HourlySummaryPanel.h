#pragma once
// The hourly summary of a scoring window (its "Summary" tab): minutes or
// percent of each hour spent in Wake, NREMS and REMS, copied to the clipboard
// or saved as a workbook. Written the way every tool of a scoring window is:
// given the scoring window at creation and held as a guarded pointer, it
// follows the window's signals ("recording opened" and "summary changed"
// fill the grid), builds its controls with the kit and reads the summary
// cells the recording counts.
//
// Contracts
//  - GUI thread. The controls are this panel's children; the scoring window
//    names them as its own members (SumSG, MinuteRadioButton, ...).
//  - Recount() recounts the hour blocks of the served window's recording in
//    the unit chosen; Fill() shows the cells of the last count. Both do
//    nothing once the scoring window is gone.
#include <QPointer>
#include <QWidget>

class QPushButton;
class QRadioButton;

namespace morvane {

class StringGrid;
class TScoringForm;

class THourlySummaryPanel : public QWidget {
  Q_OBJECT
 public:
  // A panel inside `parent` (the "Summary" tab) serving `form`.
  THourlySummaryPanel(TScoringForm* form, QWidget* parent);

  void Recount();
  void Fill();
  // "Copy": the grid as tab-separated text on the clipboard, then the note.
  void CopyBitBtnClick();
  // "Save": the grid as a workbook named by the shared save dialog.
  void SaveBitBtnClick();

  TScoringForm* Form() const { return form_.data(); }

  QRadioButton* MinuteRadioButton = nullptr;       // "Minutes"
  QRadioButton* PercentTimeRadioButton = nullptr;  // "% of Time"
  QPushButton* SaveBitBtn = nullptr;               // hint "Save"
  QPushButton* CopyBitBtn = nullptr;               // hint "Copy"
  StringGrid* SumSG = nullptr;                     // "Hourly Summary"

 private:
  QPointer<TScoringForm> form_;
};

}  // namespace morvane
