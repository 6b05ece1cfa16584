#pragma once
// The respiration window ("Respiration"): the parameters of the apnea and
// hypopnea search, "Run" over the score window of the scoring window it
// serves, the table of the apneas or hypopneas found (a click jumps to the
// event and frames it in the expanded view; the Notes column takes a note of
// up to 15 characters per event), Copy, Save (.xlsx) and "Show Data" (the RSP
// data window).
//
// Contracts
//  - A tool of one scoring window (TScoringTool): one per scoring window,
//    shown by the label button of an RSP channel and by "Auto RSP".
//  - The analysis lives in the recording's results (TRespirationAnalysis):
//    it goes when the recording closes, notes stay by event index across
//    searches of the same recording.
//  - Run: automatic scoring of the chosen kind on the scoring window's thread
//    (the scoring window's own pass), then the search on a worker through the
//    pass runner: progress bar in MessagePanel, the progress line in the
//    score-configuration window's message line, "Cancel" through the
//    runner; this window and the configuration window's pass commands are
//    disabled meanwhile. The worker reads the recording file through a stream
//    of its own and touches no recording object; a result that arrives after
//    the recording closed or changed is dropped.
//    A scoring that was stopped ("Cancel" in its progress, a close) or
//    failed ends the run: no search, no markers, no message.
//  - Refusals (no respiration channel, a float one, no NREMS segment) are
//    shown as messages; nothing is searched. A recording without the channel
//    of the chosen kind of scoring is refused by name, the message saying
//    where to choose the other kind when the recording has its channel, with
//    this window shown beside the stay-on-top score configuration.
//  - "Print Chart" is disabled: the window draws no chart.
//  - GUI thread; handlers never let an exception reach Qt.
#include <QPointer>

#include <cstdint>
#include <optional>
#include <utility>

#include "core/scoring/Respiration.h"
#include "gui/scoring/ScoringTool.h"
#include "platform/PassRunner.h"

class QFrame;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace morvane {

class StringGrid;
class TRSPDataForm;

class TRSPForm : public TScoringTool {
  Q_OBJECT
 public:
  using TRSP = morvane::TRSP;
  using TSegmentRSP = morvane::TSegmentRSP;

  explicit TRSPForm(TScoringForm* form);
  ~TRSPForm() override;

  // The analysis of the served recording (null without an open one).
  TRespirationAnalysis* Analysis() const;
  // The parameters as the up-downs give them.
  TRespirationParameters ReadParameters() const;
  // 1 (EMG) or 9 (PZA) as the radio buttons give it.
  int AutoScoreKind() const;

  // Starts a search over the score window [start, end) seconds (the
  // configuration window's fields when not given): automatic scoring of the
  // chosen kind in the scoring window first, then, once that pass has ended,
  // the search on this window's runner (the scoring window's pass lock held
  // meanwhile). False when nothing started (a message said why, or a pass
  // runs).
  bool Run(std::optional<std::pair<std::int64_t, std::int64_t>> window = std::nullopt);
  // The automatic scoring before the search or the search runs.
  bool Running() const { return scoring_ || runner_.Running(); }
  // Shown, raised and moved as clear of a shown score-configuration window
  // as the screen allows.
  void ShowClearOfScoreConfig();
  TPassRunner& Runner() { return runner_; }

  // Handlers.
  void RunButtonClick();
  void ApneaRadioButtonClick();
  void HypopneaRadioButtonClick();
  void CopyBitBtnClick();
  void SaveBitBtnClick();
  void ShowDataButtonClick();
  void DataListSGClick(int col, int row);
  void DataListSGEditingDone(int col, int row, const QString& text);

  // Copies the counts into the listed events and fills the table.
  void ShowEvents();
  void ShowApneas();
  void ShowHypopneas();

  // The RSP data window of this window (created on first use).
  TRSPDataForm* DataForm();

  // Controls.
  QSpinBox* ALengthUpDown = nullptr;
  QSpinBox* ABAreaUpDown = nullptr;
  QSpinBox* HBAreaUpDown = nullptr;
  QPushButton* RunButton = nullptr;
  QRadioButton* EMGRadioButton = nullptr;
  QRadioButton* PZARadioButton = nullptr;
  QPushButton* ShowDataButton = nullptr;
  QPushButton* SaveBitBtn = nullptr;
  QPushButton* CopyBitBtn = nullptr;
  QPushButton* PrintBitBtn = nullptr;
  QRadioButton* ApneaRadioButton = nullptr;
  QRadioButton* HypopneaRadioButton = nullptr;
  StringGrid* DataListSG = nullptr;
  QFrame* MessagePanel = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* CancelButton = nullptr;  // stops a running search

 protected:
  void RecordingOpened() override;
  void RecordingClosing() override;

 private:
  void Fill(bool hypopneas);
  bool ShowingHypopneas() const;
  // CurrentSegment := segment, through the scoring window's track bars.
  void MoveTo(std::int32_t segment);
  void Finish(TRespirationResult result, std::uint64_t generation, const TRespirationParameters& parameters);
  // The search after the automatic scoring; false when it did not start.
  bool Search(QPointer<TScoringForm> target, const TRespirationParameters& parameters);

  TPassRunner runner_;
  QPointer<TRSPDataForm> data_;
  bool filling_ = false;
  bool scoring_ = false;  // the scoring window's automatic scoring before the search runs
};

// The respiration window serving `form` (created on first use), shown.
TRSPForm* ShowRespirationWindow(TScoringForm& form);

}  // namespace morvane
