/*
 * Shows the served scoring window's AD channels and lets the user duplicate or delete channels and
 * edit each channel's operation list. LoadChannels fills the channel list and both source combos
 * from the recording's FileConfig, so row i in each of them is channel index i. A change of
 * selection calls ShowList, which shows that channel's name, type and operations. Operator buttons
 * and the two-channel buttons write a keyword into OperatorEdit, and UpdateListButtons enables Add
 * and Insert only for a keyword that OperationCode accepts. AddEntry packs the fields into a
 * TOperationRequest that MakeOperation validates, and the scoring form stores the result. Every
 * handler that changes something asks RefusedForPass first, and the ChannelOperands flag carries
 * the kind of operand from the buttons to AddEntry.
 */
#include "gui/analysis/Channeloperationunit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <QVBoxLayout>

#include "core/analysis/ChannelOperations.h"
#include "core/common/Result.h"
#include "gui/analysis/Correlationunit.h"
#include "gui/shared/Windows.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/MessageBox.h"

namespace morvane {


namespace {

// Caption of the message box that shows a refusal from the core or the scoring form.
constexpr const char* kErrorMessage = "Error Message";

// Operator buttons: caption (or hint) and the keyword each writes.
struct TOperatorButton {
  // Name becomes the button's object name, Caption is its text and tip, and Keyword is the word
  // written into OperatorEdit and checked with OperationCode.
  const char* Name;
  const char* Caption;
  const char* Keyword;
};
// Table order is grid order, five buttons a row: entry i goes to row i / 5, column i % 5. The 39
// entries fill rows 0 to 6 and row 7 up to column 3, so the three threshold buttons after them
// land at (7,4), (8,0) and (8,1).
constexpr TOperatorButton kOperatorButtons[] = {
    {"AddButtonOp", "+", "+"},
    {"SubtractButtonOp", "-", "-"},
    {"MultiplyButtonOp", "*", "*"},
    {"DivideButtonOp", "/", "/"},
    {"AbsButton", "Absolute values", "abs"},
    {"FlipButton", "Flip Data", "flip"},
    {"CeilingClipButton", "Ceiling Clip", "clip above"},
    {"FloorClipButton", "Floor Clip", "clip below"},
    {"LogButton", "log", "log"},
    {"LnButton", "ln", "ln"},
    {"SquareBitBtn", "Square", "square"},
    {"BitBtn1", "Square root", "square root"},
    {"LowPassButton", "Low pass filter", "low pass"},
    {"HighPassButton", "High pass filter", "high pass"},
    {"BandPassButton", "Band pass filter", "band pass"},
    {"NotchButton", "Notch filter", "notch filter"},
    {"DelayShiftButton", "Delay shift", "delay shift"},
    {"AdvanceShiftButton", "Advance Shift", "advance shift"},
    {"DerivativeButton", "Derivative", "dX/dt"},
    {"IntegralButton", "Integral", "integral"},
    {"SmoothButton", "Smooth", "moving everage"},
    {"SumButton", "Sum", "sum"},
    {"MeanButton", "Mean", "mean"},
    {"MedianButton", "Median", "median"},
    {"ModeButton", "Mode", "mode"},
    {"VarButton", "Var", "variance"},
    {"CovButton", "Cov", "covariance"},
    {"SDButton", "SD", "SD"},
    {"SEButton", "SE", "SE"},
    {"MaxButton", "Max", "maximum"},
    {"MinButton", "Min", "minimum"},
    {"DownSamplingButton", "Down Sampling", "down sampling"},
    {"CubicButton", "Cubic Interpolate", "cubic spline"},
    {"SinButton", "sin", "sin"},
    {"CosButton", "cos", "cos"},
    {"SkewnessButton", "S", "skewness"},
    {"KurtosisButton", "K", "kurtosis"},
    {"NormalizeButton", "N", "Normalize"},
    {"CountButton", "cnt", "Event Count"},
};


}  // namespace

// Builds both halves of the window and then connects the handlers. The last three steps set the
// starting state: Add and Insert reflect the empty operator field, the properties stay disabled
// until a channel is shown, and the lists fill from the recording if one is open.
TChannelOperationForm::TChannelOperationForm(TScoringForm* form)
    : TScoringTool(form, nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("ChannelOperationForm");
  setWindowTitle("Channel Operation");
  setFixedSize(600, 500);  // the window keeps its size
  auto* layout = new QHBoxLayout(this);

  // Left: channels, duplicate/delete, properties, sources.
  auto* left = new QVBoxLayout;
  ChListBox = Named(new QListWidget(this), "ChListBox", "Channels");
  left->addWidget(ChListBox, 1);
  auto* chButtons = new QHBoxLayout;
  Button2 = MakeButton(this, "Button2", "Duplicate");
  DeleteChButton = MakeButton(this, "DeleteChButton", "Delete");
  chButtons->addWidget(Button2);
  chButtons->addWidget(DeleteChButton);
  left->addLayout(chButtons);
  ChPropertyGroupBox = MakeGroupBox(this, "ChPropertyGroupBox", "Channel Properties");
  auto* props = new QGridLayout(ChPropertyGroupBox);
  ChNameEdit = MakeEdit(ChPropertyGroupBox, "ChNameEdit", "Channel Name");
  ChTypeEdit = MakeEdit(ChPropertyGroupBox, "ChTypeEdit", "Channel Type", "Derived");
  // Type is display only; ShowList writes the channel's type name into it.
  ChTypeEdit->setEnabled(false);
  // Index 2 preselects "int16".
  DataFormatComboBox = MakeComboBox(ChPropertyGroupBox, "DataFormatComboBox", "Data Format",
                                    {"bool", "int8", "int16", "int32", "int64", "float", "double"}, 2);
  QStringList rates;
  // Eleven rates, 1, 2, 4, ... 1024; index 7 below preselects 128.
  for (int r = 1; r <= 1024; r *= 2) rates << QString::number(r);
  DataRateComboBox = MakeComboBox(ChPropertyGroupBox, "DataRateComboBox", "Data Rate", rates, 7);
  props->addWidget(MakeLabel(ChPropertyGroupBox, "ChNameLabel", "Name", ChNameEdit), 0, 0);
  props->addWidget(ChNameEdit, 0, 1);
  props->addWidget(MakeLabel(ChPropertyGroupBox, "ChTypeLabel", "Type", ChTypeEdit), 1, 0);
  props->addWidget(ChTypeEdit, 1, 1);
  props->addWidget(MakeLabel(ChPropertyGroupBox, "DataFormatLabel", "Format", DataFormatComboBox), 2, 0);
  props->addWidget(DataFormatComboBox, 2, 1);
  props->addWidget(MakeLabel(ChPropertyGroupBox, "DataRateLabel", "Rate", DataRateComboBox), 3, 0);
  props->addWidget(DataRateComboBox, 3, 1);
  left->addWidget(ChPropertyGroupBox);
  QGroupBox* dual = MakeGroupBox(this, "DualGroupBox", "Dual Channel Operation");
  auto* dualLayout = new QGridLayout(dual);
  SourceChComboBox1 = MakeComboBox(dual, "SourceChComboBox1", "Source Ch1");
  SourceChComboBox2 = MakeComboBox(dual, "SourceChComboBox2", "Source Ch2");
  dualLayout->addWidget(MakeLabel(dual, "SourceLabel1", "Source Ch1", SourceChComboBox1), 0, 0);
  dualLayout->addWidget(SourceChComboBox1, 0, 1);
  dualLayout->addWidget(MakeLabel(dual, "SourceLabel2", "Source Ch2", SourceChComboBox2), 1, 0);
  dualLayout->addWidget(SourceChComboBox2, 1, 1);
  ChAdditionButton = MakeButton(dual, "ChAdditionButton", "C+C");
  ChSubtractButton = MakeButton(dual, "ChSubtractButton", "C-C");
  // The channel side as narrow as its captions, leaving the operator grid room.
  for (QPushButton* b : {Button2, DeleteChButton, ChAdditionButton, ChSubtractButton}) FitToText(b);
  dualLayout->addWidget(ChAdditionButton, 2, 0);
  dualLayout->addWidget(ChSubtractButton, 2, 1);
  left->addWidget(dual);
  layout->addLayout(left, 2);

  // Right: the list, the formula fields, the list buttons, the operators.
  auto* right = new QVBoxLayout;
  ChOpListLabel = MakeValueLabel(this, "ChOpListLabel", "Operation list", "Channel Operation List", false);
  right->addWidget(ChOpListLabel);
  ActionListBox = Named(new QListWidget(this), "ActionListBox", "Operation List");
  right->addWidget(ActionListBox, 1);
  auto* fields = new QGridLayout;
  ChEdit = MakeEdit(this, "ChEdit", "Formula", "X[i]");
  OperatorEdit = MakeEdit(this, "OperatorEdit", "Operator");
  OP1NumIO = MakeEdit(this, "OP1NumIO", "OP1/P1", "1");
  OP2NumIO = MakeEdit(this, "OP2NumIO", "OP2/P2", "1");
  fields->addWidget(ChEdit, 0, 0);
  fields->addWidget(OperatorEdit, 0, 1);
  fields->addWidget(MakeLabel(this, "OP1Label", "OP1/P1", OP1NumIO), 1, 0);
  fields->addWidget(OP1NumIO, 1, 1);
  fields->addWidget(MakeLabel(this, "OP2Label", "OP2/P2", OP2NumIO), 2, 0);
  fields->addWidget(OP2NumIO, 2, 1);
  right->addLayout(fields);
  auto* listButtons = new QHBoxLayout;
  AddButton = MakeButton(this, "AddOperationButton", "Add");
  ClearButton = MakeButton(this, "ClearOperationButton", "Clear");
  DelButton = MakeButton(this, "DelOperationButton", "Del");
  InsertBitBtn = MakeButton(this, "InsertBitBtn", "Insert");
  EqualSignButton = MakeButton(this, "EqualSignButton", "=");
  for (QPushButton* b : {AddButton, ClearButton, DelButton, InsertBitBtn, EqualSignButton}) listButtons->addWidget(b);
  right->addLayout(listButtons);
  auto* ops = new QGridLayout;
  ops->setHorizontalSpacing(2);  // five captions abreast in the window's fixed width
  int i = 0;
  for (const TOperatorButton& op : kOperatorButtons) {
    QPushButton* b = MakeButton(this, op.Name, op.Caption);
    b->setToolTip(op.Caption);
    if (OperationCode(op.Keyword) < 0) {
      // A word no list can hold: the button would only write it into the
      // operator field for "Add" to refuse.
      b->setEnabled(false);
      b->setToolTip(QStringLiteral("%1: not available (no channel operation of this kind exists)").arg(op.Caption));
    }
    QFont small = b->font();
    // Two points smaller but at least 6: a 9-point font becomes 7, and an 7-point one becomes 6.
    // Qt answers -1 for a font sized in pixels, which also gives 6.
    small.setPointSize(std::max(6, small.pointSize() - 2));
    b->setFont(small);
    FitToText(b);  // never narrower than its caption
    // The keyword is captured by value, so each button's lambda keeps its own word after the loop
    // moves on.
    const QString keyword = QString::fromLatin1(op.Keyword);
    connect(b, &QPushButton::clicked, this, GuardedSlot([this, keyword] { OperatorClick(keyword); }));
    ops->addWidget(b, i / 5, i % 5);
    ++i;
  }
  for (const char* caption : {"=th", ">th", "<th"}) {  // no action: disabled so that the user can tell
    QPushButton* b = MakeButton(this, (std::string("Threshold") + caption).c_str(), caption);
    b->setEnabled(false);
    ops->addWidget(b, i / 5, i % 5);
    ++i;
  }
  right->addLayout(ops);
  layout->addLayout(right, 3);

  // Connects a button to a parameterless handler through GuardedSlot, using a member-function
  // pointer so each line below stays short.
  const auto on = [this](QPushButton* b, void (TChannelOperationForm::*f)()) {
    connect(b, &QPushButton::clicked, this, GuardedSlot([this, f] { (this->*f)(); }));
  };
  on(Button2, &TChannelOperationForm::Button2Click);
  on(DeleteChButton, &TChannelOperationForm::DeleteChButtonClick);
  on(ChAdditionButton, &TChannelOperationForm::ChAdditionButtonClick);
  on(ChSubtractButton, &TChannelOperationForm::ChSubtractButtonClick);
  on(AddButton, &TChannelOperationForm::AddOperationButtonClick);
  on(ClearButton, &TChannelOperationForm::ClearOperationButtonClick);
  on(DelButton, &TChannelOperationForm::DelOperationButtonClick);
  on(InsertBitBtn, &TChannelOperationForm::InsertBitBtnClick);
  on(EqualSignButton, &TChannelOperationForm::EqualSignButtonClick);
  // The list shows the selected channel however it was selected (mouse or keys).
  connect(ChListBox, &QListWidget::currentRowChanged, this, GuardedSlot([this] { ChListBoxMouseUp(); }));
  // Any edit of the operator field, typed or written by a button, re-gates Add and Insert.
  connect(OperatorEdit, &QLineEdit::textChanged, this, GuardedSlot([this] { UpdateListButtons(); }));
  // textChanged does not fire for the starting empty text, so the gate is set once here.
  UpdateListButtons();
  ChPropertyGroupBox->setEnabled(false);
  LoadChannels();
}

// SetForm is called only for a different form, but the lists always reload so they match the
// current channels. The minimised bit is cleared before show/raise/activate so a minimised window
// comes back up.
void TChannelOperationForm::ShowFor(TScoringForm* form) {
  if (form != Form()) SetForm(form);
  LoadChannels();
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

// With an empty field, the tips read "Add: choose an operator first". If the field holds text such
// as "xyz" that OperationCode rejects, the tip quotes that text instead.
void TChannelOperationForm::UpdateListButtons() {
  // "Add" and "Insert" act only on an operator the lists know.
  const QString text = OperatorEdit->text();
  const bool known = OperationCode(text.toStdString()) >= 0;
  const QString why = text.isEmpty()
                          ? QStringLiteral("choose an operator first")
                          : QStringLiteral("\"%1\" is no operator; choose one with its button").arg(text);
  AddButton->setEnabled(known);
  InsertBitBtn->setEnabled(known);
  AddButton->setToolTip(known ? QStringLiteral("Add the operation at the end of the selected channel's list")
                              : QStringLiteral("Add: %1").arg(why));
  InsertBitBtn->setToolTip(known ? QStringLiteral("Insert the operation before the selected row of the list "
                                                  "(at the end when no row is selected)")
                                 : QStringLiteral("Insert: %1").arg(why));
}

// -1 when the list has no current row; every handler treats k < 0 as nothing to do.
int TChannelOperationForm::SelectedChannel() const { return ChListBox->currentRow(); }

void TChannelOperationForm::LoadChannels() {
  // Signals are blocked so clearing and refilling do not call ShowList halfway through;
  // ShowList(0) is called explicitly below instead.
  const QSignalBlocker block(ChListBox);
  ChListBox->clear();
  SourceChComboBox1->clear();
  SourceChComboBox2->clear();
  // Everything is emptied before the recording check, so a missing or closed recording leaves
  // empty lists.
  ActionListBox->clear();
  const TOpenRecording* rec = Recording();
  if (!rec || !rec->IsOpen()) return;
  const TFileConfig& fc = rec->FileConfig();
  // Bounded both by ADTotal and by the vector's size, so a count larger than the stored channels
  // cannot index past the end.
  for (int i = 0; i < fc.Info.ADTotal && static_cast<std::size_t>(i) < fc.ADChannels.size(); ++i) {
    const QString row = Q(ChannelRowText(fc, i));
    ChListBox->addItem(row);
    SourceChComboBox1->addItem(row);
    SourceChComboBox2->addItem(row);
  }
  if (ChListBox->count() > 0) {
    ChListBox->setCurrentRow(0);
    SourceChComboBox1->setCurrentIndex(0);
    SourceChComboBox2->setCurrentIndex(0);
    ShowList(0);
  }
}

// The action list is cleared first, so an out-of-range k leaves it empty. In that case the name
// and type fields keep the previous channel's text.
void TChannelOperationForm::ShowList(int k) {
  ActionListBox->clear();
  const TOpenRecording* rec = Recording();
  if (!rec || k < 0 || static_cast<std::size_t>(k) >= rec->FileConfig().ADChannels.size()) return;
  const TADChannelConfig& ch = rec->FileConfig().ADChannels[static_cast<std::size_t>(k)];
  ChNameEdit->setText(Q(ch.LabelText()));
  ChTypeEdit->setText(Q(ch.TypeNameText()));
  // For k = 2 the label reads "Ch 3 <type>: Operation List - n operation(s)", counting from 1.
  ListTitle = QStringLiteral("Ch %1 %2: Operation List").arg(k + 1).arg(ChTypeEdit->text());
  ChOpListLabel->setText(QStringLiteral("%1 - %2 operation(s)").arg(ListTitle).arg(ch.OperationCount));
  // Bounded by both OperationCount and the vector's size.
  for (int e = 0; e < ch.OperationCount && static_cast<std::size_t>(e) < ch.Operations.size(); ++e)
    ActionListBox->addItem(Q(OperationRow(ch.Operations[static_cast<std::size_t>(e)])));
  // Properties can be edited only for rows at or beyond Info.ADCount; with ADCount 4 and six
  // channels, rows 4 and 5 enable the group.
  ChPropertyGroupBox->setEnabled(k >= rec->FileConfig().Info.ADCount);
}

void TChannelOperationForm::ChListBoxMouseUp() { ShowList(SelectedChannel()); }

// Answers false when no form is served or the form does not refuse commands. Otherwise it names
// the holding passes, e.g. "A" and "B" give "\"A\", \"B\"", or it says "A pass" when none is
// named. It shows the message and answers true.
bool TChannelOperationForm::RefusedForPass() const {
  const TScoringForm* form = Form();
  if (form == nullptr || !form->RefusesCommands()) return false;
  std::string passes;
  for (const std::string& name : form->HoldingPasses()) passes += (passes.empty() ? "\"" : ", \"") + name + "\"";
  if (passes.empty()) passes = "A pass";
  MessageBox(std::string(kWaitForPass) + ": " + passes +
                 " reads the channels of this recording; channels and operation lists change once it has ended.",
             kMessageCaption);
  return true;
}

// Reloading puts the lists back on row 0. The correlation window is told only when it serves this
// same scoring form.
void TChannelOperationForm::AfterChannelsChanged() {
  LoadChannels();
  if (TScoringForm* form = Form()) form->ChannelsChanged();
  if (Windows().Find<TCorrelationForm>() && Windows().Find<TCorrelationForm>()->Form() == Form()) Windows().Find<TCorrelationForm>()->ChannelsChanged();
}

void TChannelOperationForm::Button2Click() {
  TScoringForm* form = Form();
  const TOpenRecording* rec = Recording();
  // The selection is read before AfterChannelsChanged, because the reload resets it to row 0.
  const int k = SelectedChannel();
  if (!form || !rec || !rec->IsOpen() || k < 0 || RefusedForPass()) return;
  const TChannelChange c = form->DuplicateChannel(k);
  if (!c.Error.empty()) {
    MessageBox(c.Error, kErrorMessage);
    return;
  }
  AfterChannelsChanged();
  // The properties go on showing the channel the duplicate was made from
  // (the lists are back on row 0). Read by index: the vector has grown.
  if (const TOpenRecording* now = Recording(); now && static_cast<std::size_t>(k) < now->FileConfig().ADChannels.size()) {
    const TADChannelConfig& source = now->FileConfig().ADChannels[static_cast<std::size_t>(k)];
    ChNameEdit->setText(Q(source.LabelText()));
    ChTypeEdit->setText(Q(source.TypeNameText()));
  }
}

void TChannelOperationForm::DeleteChButtonClick() {
  TScoringForm* form = Form();
  const TOpenRecording* rec = Recording();
  const int k = SelectedChannel();
  if (!form || !rec || !rec->IsOpen() || k < 0 || RefusedForPass()) return;
  const TChannelChange c = form->DeleteDerivedChannel(k);
  if (!c.Error.empty()) {
    // The box offers OK and Cancel, but either answer only ends the handler.
    MessageBox(c.Error, kErrorMessage, Buttons::OkCancel);
    return;
  }
  AfterChannelsChanged();
}

void TChannelOperationForm::OperatorClick(const QString& keyword) {
  OperatorEdit->setText(keyword);
  // A single-channel operator means OP1 and OP2 are plain parameters again, not the channel
  // numbers that C+C or C-C wrote.
  ChannelOperands = false;
  // For "sum" and "mean", OP1 is preset to the selected channel's sample rate, e.g. "128" for a
  // 128 rate channel. OP2 is left as it is.
  if (keyword == "sum" || keyword == "mean") {
    const TOpenRecording* rec = Recording();
    const int k = SelectedChannel();
    if (rec && k >= 0 && static_cast<std::size_t>(k) < rec->FileConfig().ADChannels.size())
      OP1NumIO->setText(QString::number(rec->FileConfig().ADChannels[static_cast<std::size_t>(k)].SampleRate));
  }
}

// The combo indices are channel indices, and both may name the same channel. With types that
// differ, the refusal is shown and no field changes. Otherwise the fields get 1-based channel
// numbers, e.g. sources 0 and 2 give OP1 "1" and OP2 "3", and ChannelOperands is set for AddEntry.
void TChannelOperationForm::TwoChannelOperator(const char* keyword, const char* refusal) {
  const TOpenRecording* rec = Recording();
  if (!rec || !rec->IsOpen()) return;
  const int a = SourceChComboBox1->currentIndex(), b = SourceChComboBox2->currentIndex();
  const auto& ch = rec->FileConfig().ADChannels;
  if (a < 0 || b < 0 || static_cast<std::size_t>(std::max(a, b)) >= ch.size()) return;
  if (ch[static_cast<std::size_t>(a)].ChannelType != ch[static_cast<std::size_t>(b)].ChannelType) {
    MessageBox(refusal, kErrorMessage, Buttons::OkCancel);
    return;
  }
  ChannelOperands = true;
  OP1NumIO->setText(QString::number(a + 1));
  OP2NumIO->setText(QString::number(b + 1));
  OperatorEdit->setText(keyword);
}

void TChannelOperationForm::ChAdditionButtonClick() {
  TwoChannelOperator("Ch Addition", "Cannot add different types of channels");
}

void TChannelOperationForm::ChSubtractButtonClick() {
  TwoChannelOperator("Ch Subtract", "Cannot subtract different types of channels");
}

// position -1 appends the entry, and any other value is passed to InsertOperation as the row to
// insert before. Field texts go to MakeOperation unparsed; its error is shown, while a missing
// entry or a refused insert returns silently.
void TChannelOperationForm::AddEntry(int position) {
  TScoringForm* form = Form();
  const TOpenRecording* rec = Recording();
  const int k = SelectedChannel();
  if (!form || !rec || !rec->IsOpen() || k < 0 || RefusedForPass()) return;
  TOperationRequest request;
  request.Channel = k;
  request.Keyword = OperatorEdit->text().toStdString();
  request.P1 = OP1NumIO->text().toStdString();
  request.P2 = OP2NumIO->text().toStdString();
  request.ChannelOperands = ChannelOperands;
  request.PageSeconds = rec->PageSeconds();
  request.SegmentLength = rec->SegmentLength();
  const TOperationOutcome out = MakeOperation(rec->FileConfig(), request);
  if (!out.Error.empty()) {
    MessageBox(out.Error, kErrorMessage);
    return;
  }
  if (!out.Entry || !form->InsertOperation(k, *out.Entry, position)) return;
  // ShowList rebuilds the list from the stored channel, and the line after it replaces ShowList's
  // longer label with the count alone.
  ShowList(k);
  const TADChannelConfig& ch = rec->FileConfig().ADChannels[static_cast<std::size_t>(k)];
  ChOpListLabel->setText(QStringLiteral("Channel Operation List - %1 operation(s)").arg(ch.OperationCount));
}

void TChannelOperationForm::AddOperationButtonClick() { AddEntry(-1); }

void TChannelOperationForm::InsertBitBtnClick() {
  // Before the selected row of the list; with none selected, at the end.
  AddEntry(ActionListBox->currentRow());
}

// When ClearOperations answers false, the screen is left as it was. On success the list is emptied
// directly, without going back through ShowList.
void TChannelOperationForm::ClearOperationButtonClick() {
  TScoringForm* form = Form();
  const TOpenRecording* rec = Recording();
  const int k = SelectedChannel();
  if (!form || !rec || !rec->IsOpen() || k < 0 || RefusedForPass() || !form->ClearOperations(k)) return;
  ActionListBox->clear();
  ChOpListLabel->setText("Channel Operation List: 0 Operation(s)");
}

void TChannelOperationForm::DelOperationButtonClick() {
  TScoringForm* form = Form();
  const TOpenRecording* rec = Recording();
  const int k = SelectedChannel();
  if (!form || !rec || !rec->IsOpen() || k < 0 || RefusedForPass()) return;
  // -1 when no row is selected; EraseOperation decides whether that erases anything, and on false
  // nothing on screen changes.
  const int row = ActionListBox->currentRow();
  if (!form->EraseOperation(k, row)) return;
  ShowList(k);
  const TADChannelConfig& ch = rec->FileConfig().ADChannels[static_cast<std::size_t>(k)];
  ChOpListLabel->setText(QStringLiteral("Channel Operation List: %1 Operation(s)").arg(ch.OperationCount));
}

// Works only while the served form's recording is scoring. ReloadPages makes the lists take effect
// at once instead of at the next page load.
void TChannelOperationForm::EqualSignButtonClick() {
  TScoringForm* form = Form();
  if (!form || !form->Recording.IsScoring() || RefusedForPass()) return;
  form->ReloadPages();
}

// Empties the lists and combos with signals blocked, so ShowList is not called. The name and type
// fields and the properties group keep their last state; FormGone does the same.
void TChannelOperationForm::RecordingClosing() {
  const QSignalBlocker block(ChListBox);
  ChListBox->clear();
  SourceChComboBox1->clear();
  SourceChComboBox2->clear();
  ActionListBox->clear();
}

}  // namespace morvane
