#pragma once
// The original-data window: opens one original data file, lists its analog
// inputs in a check list, shows its length, and writes a time range of the
// checked channels to a new original data file, EDF, raw DAT, text, the
// stimulation text or the special respiration text; writes header-only files,
// appends a range to another original data file, and thins a raw data file
// ("Delete"). A tool window created once at start-up, hidden by its close
// box, staying on top; it shares nothing with the scoring window.
//
// Contracts
//  - GUI thread. The work is TOriginalData's (core); the exports run on the
//    window's pass runner (worker thread) with the progress bar and the
//    "Cancel" button; while one runs, every other command of the window is
//    disabled and Data is left to the pass. Closing the frame meanwhile asks
//    once whether to stop the export (AskToStopBeforeClose); a stop asked for
//    so, or by the program ending, shows no "cancelled" message.
//  - The range and the checked channels are checked before any dialog opens;
//    what the core refuses or fails is shown with its own text and caption; a
//    completed export ends with "Data Extraction Finished" (OK and Cancel, the
//    answer ignored), a cancelled one with nothing.
//  - A new original data file ("ODF File", "Header") is proposed under a name
//    no recording or companion file of the source's folder has in any letter
//    case; a chosen name that would make two recordings share companion files
//    is refused with a message naming them, before anything is written.
//  - The shared open and save dialogs: the opener of a recording puts the
//    filter and default extension back; the save routines leave theirs.
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/export/OriginalData.h"
#include "platform/PassRunner.h"

class QCheckBox;
class QGroupBox;
class QVBoxLayout;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace morvane {

class TValueLabel;

// A check list: one check box per entry in a scrolling column, so that every
// entry can be checked from the keyboard and by assistive tools alike.
class TCheckListBox : public QScrollArea {
  Q_OBJECT
 public:
  TCheckListBox(QWidget* parent, const char* name, const QString& caption);
  void Clear();
  // A new unchecked entry at the end.
  QCheckBox* Add(const QString& text);
  int Count() const { return static_cast<int>(items_.size()); }
  QCheckBox* Item(int i) const { return items_.at(static_cast<std::size_t>(i)); }
  bool Checked(int i) const;

 private:
  QWidget* column_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
  std::vector<QCheckBox*> items_;
};

class TOriginalDataListForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 500;
  static constexpr int kHeight = 351;
  static constexpr const char* kOpenFilter = "Original Data File (*.ODF)|*.ODF";
  static constexpr const char* kOpenDefaultExt = "*.ODF";

  explicit TOriginalDataListForm(QWidget* parent = nullptr);

  // Shows the window (the frame's "Original Data").
  void ShowWindow();

  // Handlers.
  void OpenButtonClick() { OpenRecording(); }
  void CloseButtonClick() { CloseRecording(); }
  void ExtractButtonClick() { ExtractSelected(); }
  void AppendButtonClick() { AppendODF(); }
  void HeaderButtonClick() { WriteHeaderOnly(); }
  void Button2Click() { DropAlternateBlocks(); }
  void ODFRadioButtonClick();
  void DataRadioButtonClick();
  void TextRadioButtonClick();
  void EDFRadioButtonClick();

  // The routines behind them.
  void OpenRecording();
  void CloseRecording();
  void ExtractSelected();
  void ExtractODF();
  void ExportEDF();
  void ExportData();
  void ExportText();
  void ExportStimulation();
  void ExportSpecialRSP();
  void AppendODF();
  void WriteHeaderOnly();
  void DropAlternateBlocks();

  // The range and the checked channels as the controls give them.
  TExportRequest CurrentRequest() const;
  TPassRunner& Runner() { return runner_; }
  // A close (of the frame) that meets a running export: asked once through
  // the register of stops (PassStops.h); true while the export runs (the
  // close waits for it) or when it was declined.
  bool AskToStopBeforeClose(QWidget* closer);

  // Controls.
  QPushButton* OpenButton = nullptr;     // "Open"
  QPushButton* CloseButton = nullptr;    // "Close"
  QPushButton* ExtractButton = nullptr;  // "Extract"
  QPushButton* AppendButton = nullptr;   // "Append"
  QPushButton* HeaderButton = nullptr;   // "Header"
  QPushButton* Button2 = nullptr;        // "Delete"
  QPushButton* CancelButton = nullptr;   // "Cancel": stops the running export
  TValueLabel* Label = nullptr;          // signals of the last EDF header built
  QGroupBox* LengthGroupBox = nullptr;   // "Original Recording Length" (disabled)
  QSpinBox* DayEdit = nullptr;
  QSpinBox* HourEdit = nullptr;
  QSpinBox* MinEdit = nullptr;
  QSpinBox* SecEdit = nullptr;
  QGroupBox* StartGroupBox = nullptr;    // "Extraction Start "
  QSpinBox* StartDayUpDown = nullptr;
  QSpinBox* StartHourUpDown = nullptr;
  QSpinBox* StartMinUpDown = nullptr;
  QSpinBox* StartSecUpDown = nullptr;
  QGroupBox* EndGroupBox = nullptr;      // "Extraction End "
  QSpinBox* EndDayUpDown = nullptr;
  QSpinBox* EndHourUpDown = nullptr;
  QSpinBox* EndMinUpDown = nullptr;
  QSpinBox* EndSecUpDown = nullptr;
  QGroupBox* ChannelGroupBox = nullptr;  // "Check Channels to be Extracted"
  TCheckListBox* ChannelCheckListBox = nullptr;
  QGroupBox* OutputGroupBox = nullptr;   // "Output File Type"
  QRadioButton* EDFRadioButton = nullptr;
  QRadioButton* ODFRadioButton = nullptr;
  QRadioButton* DataRadioButton = nullptr;
  QRadioButton* TextRadioButton = nullptr;
  QRadioButton* RSPRadioButton = nullptr;
  QRadioButton* StimRadioButton = nullptr;
  QProgressBar* ProgressBar = nullptr;

  TOriginalData Data;

 private:
  // Shows the refusal when the range or the channels do not allow an export.
  bool CheckRequest(bool needChannels);
  // Shows why `path` cannot be a new original data file (another recording
  // of its folder would share its companion files); true when refused.
  bool RefusedODFName(const std::string& path);
  // Runs the shared save dialog; false on Cancel.
  bool ChooseOutput(const char* defaultExt, const char* filter, const std::string& fileName, std::string& path);
  // Runs `pass` on the runner; `after` runs on the GUI thread with its result
  // before the result is shown.
  // Runs an export into `output`. A cancelled one says so, with what became
  // of the output ("was not written" or "was left as it was"), and puts the
  // bar back to 0.
  void Run(const std::string& output, std::function<TExportResult(TProgress&)> pass,
           std::function<void(const TExportResult&)> after = {}, bool finishedMessage = true);
  void ShowLength();
  void EnableAfterOpen();

  std::string command_ = "Extract";  // the button whose export runs
  TPassRunner runner_;
};

}  // namespace morvane
