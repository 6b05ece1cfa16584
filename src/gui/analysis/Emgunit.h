#pragma once
// "EMG MicroSegment (MS) Analysis": the muscle activity of the served scoring
// window's EMG channel by state. "Compute" cuts every Wake, NREMS and REMS
// segment into micro-segments (the combo's count) on a worker pass and shows
// the per-state summary; afterwards every move of the scoring window's
// current segment puts that segment's micro-segments into entry 0.
//
// Contracts
//  - GUI thread. Serves the scoring window it was opened from (held by
//    QPointer through TScoringTool); results live in `Analysis`, owned here,
//    and are dropped when that window opens another recording or closes.
//  - "Compute" runs through the pass runner (progress per page in the bar
//    and in its progress dialog with "Cancel"; the command panel is disabled
//    meanwhile)
//    and reads the file through a reader of its own (ComputeEMG over a
//    TEMGInput taken at the click), never the scoring window's pages. It
//    holds the recording (HoldPassLock): the scoring window is disabled
//    meanwhile and keeps its segment and page; closing either window asks
//    whether to stop it;
//    a cancel keeps the previous results. Refusals ("No 16-bit EMG channel in
//    this recording", the wait message while another pass holds the
//    recording) are shown in a message box.
//  - A combo change only re-sizes the records; the summary keeps its numbers.
#include <QString>

#include "core/analysis/EMGAnalysis.h"
#include "gui/scoring/ScoringTool.h"
#include "platform/PassRunner.h"

class QComboBox;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace morvane {

class StringGrid;

class TEMGForm : public TScoringTool {
  Q_OBJECT
 public:
  explicit TEMGForm(TScoringForm* form);

  // Reads the combo and sizes the records for the served recording's states.
  void Prepare();
  // Starts the pass (false when it did not start: no recording, refused, or
  // a pass runs).
  bool Compute();
  // Entry 0 := the micro-segments of `segment` (when computed).
  void ShowSegment(int segment);
  // Fills SummarySG from Analysis.
  void ShowSummary();
  void CopyBitBtnClick();

  int MicroSegments() const;
  bool Computed() const { return Analysis.Computed; }
  TPassRunner& Runner() { return runner_; }

  TEMGAnalysis Analysis;

  QPushButton* SaveBitBtn = nullptr;
  QPushButton* CopyBitBtn = nullptr;
  QPushButton* ComputeBitBtn = nullptr;
  QComboBox* MicroSegmentComboBox = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QTabWidget* PageControl = nullptr;
  StringGrid* SummarySG = nullptr;
  StringGrid* SegmentSG = nullptr;

 protected:
  void CurrentSegmentChanged(int segment) override { ShowSegment(segment); }
  void RecordingOpened() override { Analysis.Reset(); }
  void RecordingClosing() override { Analysis.Reset(); }
  void FormGone() override { Analysis.Reset(); }

 private:
  TPassRunner runner_;
};

}  // namespace morvane
