#pragma once
// The stimulation summary: the score list of a ".slp" together with the
// stimulations of the event file beside it, the stimulated seconds per second
// and per segment, the events, and the time and stimulated time per sleep
// state in blocks of hours ("Sum"). It has the score list's buttons (Open,
// Save As, Copy, Extract, Append, Correct) and adds the analysis start delay,
// the block length and four pages: "Score List", "Event List", "Summary" and
// "Temperature Limits".
//
// Contracts
//  - Thread: GUI thread only.
//  - Ownership: created once at start-up (StimSumForm), shown by the frame's
//    "Stimulation Data" (ShowAsStimulationList), never freed before the
//    application ends. The work is done by TStimSumModel (core).
//  - Messages: the core's, captioned "Error message"; an event file that
//    loads is also shown by the event list window.
#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "core/events/StimulationSummary.h"
#include "gui/shared/Windows.h"
#include "platform/MessageBox.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace morvane {

class StringGrid;
class TPassRunner;
class TValueLabel;

class TStimSumForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 661;
  static constexpr int kHeight = 500;
  static constexpr int kListWidth = 990;
  static constexpr const char* kScoreFilter = "Score Data File (*.SLP)|*.SLP|Old Score File (*.SCR)|*.SCR";
  static constexpr const char* kListFilter = "Score List File (*.TXT)|*.TXT";

  explicit TStimSumForm(QWidget* parent = nullptr);

  // The frame's "Stimulation Data": SEF box off, caption "Score List",
  // 990 pixels wide, list mode 2; shows the window.
  void ShowAsStimulationList();

  void OpenBitBtnClick();
  void SaveAsBitBtnClick();
  void CopyButtonClick();
  void ExtractButtonClick();
  void AppendButtonClick();
  void CorrectButtonClick();
  void SummaryButtonClick();
  void UpdateBlocks();  // the up-downs of the delay and the block length

  // Opens `path` as the Open button does after its dialog. A score file
  // whose event file is larger than kEventBytesReadAtOnce is opened on
  // Runner instead, with progress and "Cancel" (the window answers, its
  // commands wait): true once started, the pages are filled when it ends
  // (a cancelled read lists the scores without events).
  bool OpenScoreFile(const std::string& path);
  TPassRunner* Runner = nullptr;

  int ListMode = 1;

  QPushButton* OpenBitBtn = nullptr;
  QPushButton* SaveAsBitBtn = nullptr;
  QPushButton* CopyButton = nullptr;
  QPushButton* ExtractButton = nullptr;
  QPushButton* AppendButton = nullptr;
  QPushButton* CorrectButton = nullptr;
  QPushButton* SummaryButton = nullptr;   // "Sum"
  QCheckBox* SEFCheckBox = nullptr;       // hidden, never set
  QRadioButton* ManualScoreRadioButton = nullptr;
  QRadioButton* AutoScoreRadioButton = nullptr;
  TValueLabel* TimeLabel = nullptr;       // "Data Start Time:"
  TValueLabel* EventFileLabel = nullptr;  // why "Sum" is not available (no event file), or empty
  QGroupBox* LengthGroupBox = nullptr;
  QSpinBox* DayEdit = nullptr;
  QSpinBox* HourEdit = nullptr;
  QSpinBox* MinEdit = nullptr;
  QSpinBox* SecEdit = nullptr;
  QSpinBox* StartDayUpDown = nullptr;
  QSpinBox* StartHourUpDown = nullptr;
  QSpinBox* StartMinUpDown = nullptr;
  QSpinBox* StartSecUpDown = nullptr;
  QSpinBox* EndDayUpDown = nullptr;
  QSpinBox* EndHourUpDown = nullptr;
  QSpinBox* EndMinUpDown = nullptr;
  QSpinBox* EndSecUpDown = nullptr;
  QSpinBox* DelayDayUpDown = nullptr;     // "Analysis Start "
  QSpinBox* DelayHourUpDown = nullptr;
  QSpinBox* DelayMinUpDown = nullptr;
  QSpinBox* DelaySecUpDown = nullptr;
  TValueLabel* BlockNumStaticText = nullptr;  // "1"
  QSpinBox* BlockLengthUpDown = nullptr;  // 2..24 hours
  QLineEdit* THighEdit = nullptr;
  QLineEdit* TLowEdit = nullptr;
  QTabWidget* DataPageControl = nullptr;
  StringGrid* SG = nullptr;               // "Score List"
  StringGrid* StimSG = nullptr;           // "Event List"
  StringGrid* SumSG = nullptr;            // "Summary"

  TStimSumModel Stim;
  PlatformMessageSink Sink;

 private:
  TStimSumModel::Options CurrentOptions() const;
  void ShowPages();
  // What follows the model's opening of a score file.
  bool ShowOpened(const TResult<TNotices>& opened);
  // The note on a missing or unreadable event file, beside the buttons and as "Sum"'s tip.
  void ShowEventFileNote();
  void ShowLengths();
  std::int64_t StartSeconds() const;
  std::int64_t EndSeconds() const;
};


}  // namespace morvane
