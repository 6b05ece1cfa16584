#pragma once
// The score-configuration window ("Score Config"): shows the files and length
// of the recording open in the scoring window, the channel table with each
// channel's FFT settings (FileSG), the score window (start and end time), the
// segment length and the FFT options, and starts manual scoring and the long
// passes on that scoring window. The controls are built in
// ScoringConfigControls.cpp (helpers shared in ScoringConfigParts.h).
//
// Contracts
//  - One instance for the whole run, created at start-up; it keeps its field
//    values between recordings. It serves the scoring window that opened a
//    recording last (Serve), held as a QPointer, and does nothing while there
//    is none. It acts on that window only through its commands
//    (StartManualScoring, StartSpectra, RunAutoScoring, StartHourlyTemperature,
//    CloseWindow, the respiration window's Run) and writes its recording's
//    channel records through LinkedRecording.
//  - The scoring window's open routine calls ShowFileInfo, ShowChannels and
//    ApplyFFTOptions in this order once both channel models hold the
//    recording's headers, then shows this window; it asks ScoreWindowSeconds
//    for the score window.
//  - The window reads controls, calls the core and shows results: it reads no
//    file and computes nothing beyond the arithmetic of its own fields. It
//    changes the recording's channel records only through ChannelEdits.h.
//  - A pass it starts returns at once; its commands stay disabled until the
//    pass's done callback. While the scoring window's pass lock is held (a
//    tool window's pass), LockPassCommands disables the pass commands.
//  - Closing it closes the scoring window.
//  - While a long pass runs, its commands, the score time, segment length,
//    FFT options and the channel table are disabled and their handlers do
//    nothing; the message line shows the pass's progress; the window cannot
//    be closed until the pass has ended.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/scoring/FFTPass.h"
#include "platform/Controls.h"

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace morvane {

class StringGrid;
class TFileConfig;
class TOpenRecording;
class TScoringConfigForm;
class TScoringForm;

class TScoringConfigForm : public QWidget {
  Q_OBJECT
 public:
  // A Windows-style up-down control tied to an edit or a static text: its
  // position lies in [Min, Max], is shown in the associated control and is read
  // back from that control's text when it holds an integer, so a typed value
  // counts. Setting the range clamps the position.
  class TUpDown : public QWidget {
   public:
    TUpDown(int min, int max, int position, int increment, QWidget* parent = nullptr);
    void SetAssociate(QLineEdit* edit);
    void SetAssociate(QLabel* text);
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Increment() const { return increment_; }
    void SetMin(int v);
    void SetMax(int v);
    int Position() const;
    void SetPosition(int v);
    // One click on the arrow (+1 up, -1 down): moves by Increment within the
    // range, then runs OnClick (the control's mouse-up event).
    void Click(int direction);
    std::function<void()> OnClick;
    QToolButton* UpButton = nullptr;
    QToolButton* DownButton = nullptr;

   private:
    void Show(int v);
    int min_, max_, position_, increment_;
    QLineEdit* edit_ = nullptr;
    QLabel* text_ = nullptr;
  };

  // The FFT settings of one channel row of FileSG (the pass's settings type,
  // parsed by its row parser) and the AD channel of the row (row - 1).
  struct TFFTRowSettings : TFFTChannelSettings {
    int Channel = 0;
  };

  // Columns of FileSG.
  enum Column {
    ColChannel = 0, ColType, ColName, ColRate, ColFFT, ColWindow, ColWindowSize, ColWindowCount,
    ColBinSize, ColLow, ColHigh, ColShow, ColWindowIndex, ColOverlap, ColNonOverlap, ColumnCount
  };

  explicit TScoringConfigForm(QWidget* parent = nullptr);
  ~TScoringConfigForm() override;

  // ---- Filled by the scoring window's open routine ----------------------------
  // Path, recording length (also into the end fields), record length.
  void ShowFileInfo(const std::string& path);
  // The channel table from both channel models; selects row 1 (channel 0).
  void ShowChannels();
  // The FFT options to the selected row ("OK").
  void ApplyFFTOptions();
  // The FFT option controls to every FFT channel of the spectrum model.
  void UpdateFFTOptions();

  // ---- Read by the scoring window and the passes -------------------------------
  // Start and end of the score window in seconds from the eight time fields.
  // False with *error when a field holds no whole number, is negative or is
  // absurdly large; nothing is shown.
  bool ReadScoreTime(std::int64_t& startSeconds, std::int64_t& endSeconds,
                     std::string* error = nullptr) const;
  // ReadScoreTime, showing the error in a message box; nullopt after an error.
  std::optional<std::pair<std::int64_t, std::int64_t>> ScoreWindowSeconds();
  // The chosen score segment length in seconds.
  int ScoreSegmentLength() const;
  // AD channels whose row reads "Yes" in the FFT column, ascending.
  std::vector<int> FFTChannels() const;
  // The settings of those rows. False with *error naming the row when a cell
  // holds no number.
  bool FFTRowSettings(std::vector<TFFTRowSettings>& rows, std::string* error = nullptr) const;
  // The line under the file names (status of the spectrum file and the passes).
  void SetMessageText(const std::string& text);
  // The scoring window's pass lock (a tool window's pass holds the
  // recording): true disables the commands that start a pass ("Manual
  // Score", "Auto EMG", "Auto Act", "Auto RSP", "Auto FFT", "Fractal"); false
  // gives each back the state it had.
  void LockPassCommands(bool locked);
  // The score and spectrum files of the recording the served scoring window
  // opened (on its "recording opened"), and the spectrum file alone (on its
  // "spectrum file changed").
  void ShowRecordingFiles(const TOpenRecording& rec);
  void ShowSpectrumFile(const TOpenRecording& rec);
  // True when `form` is the scoring window this window serves now.
  bool Serves(const TScoringForm* form);

  // Members the scoring window reads and sets.
  int SelectedChannel = 0;     // AD channel of the row selected last
  bool FFTFileOpened = false;  // a spectrum file was opened

  // Serves `form` from now on (null: none); the scoring window's open routine
  // calls it before the fields are filled.
  void Serve(TScoringForm* form);
  // The scoring window served; null once it has been freed.
  TScoringForm* Form() const { return form_.data(); }

  // ---- Event handlers ---------------------------------------------------------
  void ManualScoreButtonClick();
  void AutoEMGButtonClick();
  void AutoActButtonClick();
  void AutoRSPButtonClick();
  void AutoTempButtonClick();
  void FFTButtonClick();
  void FractalButtonClick();
  void FFTOKButtonClick();
  void WindowSizeComboBoxSelect();
  void HighFrequencyUpDownMouseUp();
  void FileSGSelectCell(int col, int row);
  bool FormCloseQuery();
  void FormClose();

  // ---- Controls ------------------------------------------------------------------
  // Command panel.
  QPushButton* ManualScoreButton = nullptr;
  QPushButton* AutoEMGButton = nullptr;
  QPushButton* AutoECGButton = nullptr;
  QPushButton* AutoActButton = nullptr;
  QPushButton* AutoTempButton = nullptr;
  QPushButton* AutoRSPButton = nullptr;
  QRadioButton* LongBlockRadioButton = nullptr;
  QRadioButton* ShortBlockRadioButton = nullptr;
  // "Input and Output Files".
  QLineEdit* RawDataFileEdit = nullptr;
  QLineEdit* FFTDataFileEdit = nullptr;
  QLineEdit* OutDataFileEdit = nullptr;
  TValueLabel* RawDataLengthStaticText = nullptr;
  TValueLabel* FFTDataLengthStaticText = nullptr;
  TValueLabel* ScoreDataLengthStaticText = nullptr;
  TValueLabel* MessageStaticText = nullptr;
  QPushButton* FFTButton = nullptr;
  QPushButton* FractalButton = nullptr;
  // "Score Time".
  QLineEdit* StartDayEdit = nullptr;
  QLineEdit* StartHourEdit = nullptr;
  QLineEdit* StartMinEdit = nullptr;
  QLineEdit* StartSecEdit = nullptr;
  QLineEdit* EndDayEdit = nullptr;
  QLineEdit* EndHourEdit = nullptr;
  QLineEdit* EndMinEdit = nullptr;
  QLineEdit* EndSecEdit = nullptr;
  TUpDown* StartDayUpDown = nullptr;
  TUpDown* StartHourUpDown = nullptr;
  TUpDown* StartMinUpDown = nullptr;
  TUpDown* StartSecUpDown = nullptr;
  TUpDown* EndDayUpDown = nullptr;
  TUpDown* EndHourUpDown = nullptr;
  TUpDown* EndMinUpDown = nullptr;
  TUpDown* EndSecUpDown = nullptr;
  // "Data Segment Length".
  QLineEdit* RecordSegmentLengthEdit = nullptr;
  QComboBox* ScoreSegmentLengthComboBox = nullptr;
  QComboBox* JumpComboBox = nullptr;
  // "FFT Options".
  QCheckBox* FFTCheckBox = nullptr;
  QCheckBox* ShowFFTCheckBox = nullptr;
  QComboBox* FFTWindowTypeComboBox = nullptr;
  QComboBox* WindowSizeComboBox = nullptr;
  TValueLabel* WindowNumberStaticText = nullptr;
  TValueLabel* OverlapStaticText = nullptr;
  QLineEdit* Edit1 = nullptr;
  TValueLabel* ResolutionStaticText = nullptr;
  QLineEdit* LowFrequencyEdit = nullptr;
  TUpDown* LowFrequencyUpDown = nullptr;
  QLabel* LowFrequencyLabel = nullptr;
  TValueLabel* HighFrequencyStaticText = nullptr;
  TUpDown* HighFrequencyUpDown = nullptr;
  QLabel* HighFrequencyLabel = nullptr;
  QPushButton* FFTOKButton = nullptr;
  // "Channel Information".
  QGroupBox* InforGroupBox = nullptr;
  StringGrid* FileSG = nullptr;
  // "Score State".
  QRadioButton* RadioButton1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TOpenRecording* Recording();
  void BuildControls();
  // UpdateFFTOptions with the FFT flag each updated channel gets: the state of
  // "Apply FFT", or kept as it is (keepFlags).
  void UpdateFFTOptionsImpl(bool keepFlags);
  void SelectRow(int row);
  bool ReadFFTRowSettings(int channel, TFFTRowSettings& out, std::string* error) const;
  void StartAutoScoring(int kind);
  // A long pass runs in a scoring window (the commands here would reach the
  // recording it holds).
  bool Busy();
  // Busy, told for the commands that would start a pass: the passes holding
  // the served recording by name, or the plain wait text for a pass elsewhere.
  bool RefusedWhileBusy();
  // `done` runs once the pass just started in the served window has ended.
  bool AfterPass(std::function<void()> done);
  class TBusyControls;

  QPointer<TScoringForm> form_;
  bool closing_ = false;  // FormClose runs: a close coming back from the scoring window is a no-op
  std::vector<std::pair<QPointer<QWidget>, bool>> lockedCommands_;  // their state before the lock
};

}  // namespace morvane
