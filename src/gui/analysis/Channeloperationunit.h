#pragma once
// "Channel Operation": the served scoring window's AD channels (its own and
// the derived ones), duplicating a channel into a derived one, deleting a
// derived channel, and building each channel's operation list from an
// operator keyword and two numeric fields. The lists take effect at the next
// page load of the scoring window, or at once with "=".
//
// Contracts
//  - GUI thread. One window for the application (`ChannelOperationForm`),
//    serving the newest scoring window when the frame's button shows it
//    (held by QPointer). Without a scoring window its actions do nothing.
//  - Every change goes through the core (core/analysis/ChannelOperations.h),
//    which validates first; a refusal is shown ("Error Message") and changes
//    nothing. The action list always shows the selected channel's list.
//  - Before "Manual Score", "=" and Duplicate load and draw nothing.
//  - Operator buttons whose word no list can hold, and "Add" and "Insert"
//    while the operator field holds no known operator, are disabled, their
//    tips saying why. The frame's button brings the window back from
//    minimised too.
#include <QString>

#include "gui/scoring/ScoringTool.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace morvane {

class TValueLabel;

class TChannelOperationForm : public TScoringTool {
  Q_OBJECT
 public:
  explicit TChannelOperationForm(TScoringForm* form = nullptr);

  void LoadChannels();
  // The frame's button: serve `form`, fill the lists, show.
  void ShowFor(TScoringForm* form);

  // Handlers (names as the window's controls know them).
  void ChListBoxMouseUp();
  // "Add" and "Insert" enabled for an operator keyword the lists know, and
  // their tips saying why not otherwise.
  void UpdateListButtons();
  void Button2Click();  // Duplicate
  void DeleteChButtonClick();
  void OperatorClick(const QString& keyword);
  void ChAdditionButtonClick();
  void ChSubtractButtonClick();
  void AddOperationButtonClick();
  void InsertBitBtnClick();
  void ClearOperationButtonClick();
  void DelOperationButtonClick();
  void EqualSignButtonClick();

  QString ListTitle;
  bool ChannelOperands = false;

  QListWidget* ChListBox = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* DeleteChButton = nullptr;
  QGroupBox* ChPropertyGroupBox = nullptr;
  QLineEdit* ChNameEdit = nullptr;
  QLineEdit* ChTypeEdit = nullptr;
  QComboBox* DataFormatComboBox = nullptr;
  QComboBox* DataRateComboBox = nullptr;
  QComboBox* SourceChComboBox1 = nullptr;
  QComboBox* SourceChComboBox2 = nullptr;
  QListWidget* ActionListBox = nullptr;
  TValueLabel* ChOpListLabel = nullptr;
  QLineEdit* ChEdit = nullptr;
  QLineEdit* OperatorEdit = nullptr;
  QLineEdit* OP1NumIO = nullptr;
  QLineEdit* OP2NumIO = nullptr;
  QPushButton* AddButton = nullptr;
  QPushButton* ClearButton = nullptr;
  QPushButton* DelButton = nullptr;
  QPushButton* InsertBitBtn = nullptr;
  QPushButton* EqualSignButton = nullptr;
  QPushButton* ChAdditionButton = nullptr;
  QPushButton* ChSubtractButton = nullptr;

 protected:
  void RecordingOpened() override { LoadChannels(); }
  void RecordingClosing() override;
  void FormGone() override { RecordingClosing(); }

 private:
  int SelectedChannel() const;
  // A pass holds the served window's recording: tells which (the channels
  // and their lists do not change under it) and answers true.
  bool RefusedForPass() const;
  void ShowList(int k);
  void AddEntry(int position);
  // "C+C" / "C-C": both sources of one type, else `refusal`.
  void TwoChannelOperator(const char* keyword, const char* refusal);
  void AfterChannelsChanged();
};

// The application's channel-operation window (created at start-up).

}  // namespace morvane
