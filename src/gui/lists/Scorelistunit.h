#pragma once
// The score/SEF list window: lists a score file (".slp", old ".SCR") segment
// by segment, or the spectral edge frequencies of a spectrum file (".PDD", old
// ".FFT"); saves or copies the list; cuts a time range of the listed score
// file into a new score file or appends it to another. A tool window created
// once at start-up, hidden by its close box, staying on top.
//
// The work is done by ScoreListModel (core); this window runs the dialogs,
// reads its controls and shows the model's table in SG. Other windows that
// fill the list (the FFT pass) call ShowSEFTable, never List itself.
//
// Contracts
//  - One file operation at a time: while Runner works, the commands are
//    disabled and a further request starts nothing (RunOperation false).
//  - One writer of List: while an operation runs on Runner's thread, nothing
//    on the GUI thread writes List. An SEF listing that arrives meanwhile
//    (ShowSEFTable) waits and is shown once the operation has ended and its
//    own listing and boxes have been shown: the listing asked for last is
//    the one the grid shows (of several that waited, the last).
//  - Messages come only from the model's outcomes, shown through Sink after
//    the operation ended; no exception leaves a handler.
//  - The window owns List, Sink, Runner and its controls; other windows find
//    it through the registry (Windows()), never keep it.
//  - GUI thread only; ShowSEFTable() takes the table by value (cells shared,
//    not copied).
//  - The window shows what it holds: after every listing, failed or not, the
//    caption names the listed score file ("Score List [<path>]", else "Score
//    List" or "SEF List"), "Save As" and "Copy" are enabled only over a list
//    (an SEF list included) and "Extract"
//    and "Append" only over a listed ".slp" (ShowListState).
//  - "Extract" and "Append" refuse an empty range (or a start after the end)
//    before the file dialog; "Extract" refuses the listed file itself or a
//    name that is no score file's before asking whether to replace a file,
//    and writes exactly the file it asked about.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "core/lists/ScoreListModel.h"
#include "core/scoring/AnalysisResults.h"
#include "platform/MessageBox.h"

class QCheckBox;
class QProgressBar;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace morvane {

class StringGrid;
class TOpenRecording;
class TPassRunner;

class TScoreListForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 646;
  static constexpr int kHeight = 480;
  static constexpr const char* kScoreFilter = "Score Data File (*.SLP)|*.SLP|Old Score File (*.SCR)|*.SCR";
  static constexpr const char* kSpectrumFilter = "PDD File (*.PDD)|*.PDD|FFT File (*.FFT)|*.FFT";
  static constexpr const char* kListFilter = "Score List File (*.TXT)|*.TXT";

  explicit TScoreListForm(QWidget* parent = nullptr);

  // How the frame's entries show the window: "Score List" (sef false) clears
  // the hidden SEFCheckBox, "SEF List" sets it; the caption names the entry.
  void ShowAs(bool sef);

  // Shows List.Table in SG (grows SG beyond nine columns when the list needs
  // it); SG reads the cells as it draws them, so a list of a whole recording
  // shows at once. It reads a copy taken here (the cells shared, not copied),
  // never List.Table itself, which an operation on Runner's thread rewrites.
  void ShowTable();
  // The SEF list of an FFT pass: becomes List.Table (listed as SEF) and is
  // shown; while an operation runs, once it has ended (see Contracts).
  void ShowSEFTable(ListTable table);
  // The SEF list the last completed FFT pass left in the recording's results,
  // unless it is shown already (every scoring window calls it when its
  // spectrum file changes).
  void ShowRecordingSEF(const TOpenRecording& rec);

  // Handlers of the buttons.
  void OpenBitBtnClick();
  void SaveAsBitBtnClick();
  void CopyButtonClick();
  void ExtractButtonClick();
  void AppendButtonClick();
  void CorrectButtonClick();

  // The operations behind them.
  void OpenScoreFile();
  void OpenSEFFile();
  void SaveScoreList();
  void ExtractScoreFile();
  void AppendScoreFile();
  // Caption and commands after the list shown changed (see Contracts).
  void ShowListState();
  // Tells why the range [start, end) seconds cannot be extracted or
  // appended (true), before any dialog.
  bool RefusedRange(std::int64_t start, std::int64_t end);

  // day x 86400 + hour x 3600 + minute x 60 + second.
  static std::int64_t ToSeconds(int day, int hour, int minute, int second);

  StringGrid* SG = nullptr;
  QPushButton* OpenBitBtn = nullptr;      // "Open"
  QPushButton* SaveAsBitBtn = nullptr;    // "Save As"
  QPushButton* CopyButton = nullptr;      // "Copy"
  QPushButton* ExtractButton = nullptr;   // "Extract" (enabled while a ".slp" is listed)
  QPushButton* AppendButton = nullptr;    // "Append" (likewise)
  QPushButton* CorrectButton = nullptr;   // "Correct"
  QCheckBox* SEFCheckBox = nullptr;       // hidden; set by the frame's "SEF List"
  QRadioButton* ManualScoreRadioButton = nullptr;  // "Manual Score"
  QRadioButton* AutoScoreRadioButton = nullptr;    // "Auto Score"
  QGroupBox* LengthGroupBox = nullptr;    // "Original Recording Length" (disabled)
  QSpinBox* DayEdit = nullptr;
  QSpinBox* HourEdit = nullptr;
  QSpinBox* MinEdit = nullptr;
  QSpinBox* SecEdit = nullptr;
  QGroupBox* StartGroupBox = nullptr;     // "Extraction Start "
  QSpinBox* StartDayUpDown = nullptr;
  QSpinBox* StartHourUpDown = nullptr;
  QSpinBox* StartMinUpDown = nullptr;
  QSpinBox* StartSecUpDown = nullptr;
  QGroupBox* EndGroupBox = nullptr;       // "Extraction End "
  QSpinBox* EndDayUpDown = nullptr;
  QSpinBox* EndHourUpDown = nullptr;
  QSpinBox* EndMinUpDown = nullptr;
  QSpinBox* EndSecUpDown = nullptr;
  QLineEdit* THighEdit = nullptr;         // "37.0", "Upper Temperature Limit"
  QLineEdit* TLowEdit = nullptr;          // "34.0", "Lower Temperature Limit"

  ScoreListModel List;        // files, table and operations
  PlatformMessageSink Sink;   // message boxes of the operations
  // The file operations run here (its commands are disabled and PassBar
  // shows the work); their boxes and the table come when one has ended.
  TPassRunner* Runner = nullptr;
  QProgressBar* PassBar = nullptr;

 private:
  ScoreListModel::Options CurrentOptions() const;
  // Shows List.Table when the last operation changed it.
  void ShowTableIfChanged(std::uint64_t before);
  void ShowLengths();
  std::int64_t StartSeconds() const;
  std::int64_t EndSeconds() const;
  // Starts a model operation on Runner; when it has ended, shows its boxes
  // through Sink and runs `then` with its outcome. False when nothing started.
  bool RunOperation(std::function<bool(MessageSink&)> operation, std::function<void(bool)> then = {});
  // Shows the SEF listing that waited for an operation, once none runs.
  void ShowWaitingSEF();
  std::uint64_t shownSEF_ = 0;
  ListTable shownTable_;  // what SG shows (GUI thread only)
  std::optional<ListTable> waitingSEF_;  // an SEF listing that arrived during an operation
};

// The one score/SEF list window (set at start-up).

}  // namespace morvane
