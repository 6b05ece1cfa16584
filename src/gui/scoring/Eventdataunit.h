#pragma once
// The event list: the stimulation events of the event file loaded last (by a
// scoring window opening its recording, or by the stimulation summary opening
// a score file). Choosing an event (click, or a key released in the grid)
// moves the newest scoring window to the stimulation the
// event belongs to and frames it in the expanded view.
//
// Contracts
//  - Thread: GUI thread only.
//  - Ownership: created once at start-up (EventDataForm), hidden by its close
//    box, never freed before the application ends. Its grid reads its cells
//    from a copy of the data shown, which shares the events (no copy of them,
//    no text kept per event); a choice reads the scoring window's Stimulation.
//  - Units: the jump uses the scoring window's segment length; the span is in
//    milliseconds from the start of the segment.
#include <QPointer>
#include <QWidget>

#include <string>

#include "gui/shared/Windows.h"

class QLabel;

namespace morvane {

class StringGrid;
class TStimulationData;

class TEventDataForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 400;
  static constexpr int kRows = 1000;

  explicit TEventDataForm(QWidget* parent = nullptr);

  // Caption "Event Data [<path>]" and the table of `data`, the grid emptied
  // and sized to its events (at least the form's 1000 rows).
  void ShowEventFile(const TStimulationData& data);
  // Moves the scoring window to the stimulation of row `row` (1 = the first
  // event). Returns true when it moved; rows outside the scoring window's
  // events, targets outside its score window, a list that shows another
  // window's event file, and no scoring window do nothing.
  bool GoToStimulation(int row);

  void DataSGClickCell(int col, int row);
  void DataSGKeyUp();

  StringGrid* DataSG = nullptr;
  QWidget* Panel1 = nullptr;          // hidden
  QLabel* HeaderSizeLabel = nullptr;  // "Header Size" (hidden)
  QLabel* DataSizeLabel = nullptr;    // "Data Size" (hidden)
  std::string ShownFile;              // the event file the table shows

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};


// Shows `data` in the event list window when there is one (after a load).
void ShowLoadedEventFile(const TStimulationData& data);

}  // namespace morvane
