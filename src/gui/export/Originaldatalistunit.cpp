/*
 * Runs the original-data window, which works with one recording held in Data at a time.
 * OpenRecording fills the channel check list and the length fields from Data, and enables the
 * commands. Each export command checks the range and the checked channels, then asks for an output
 * path in the shared save dialog. It hands Run a lambda that calls Data with a copied
 * TExportRequest. Run starts that lambda on runner_ and, back on the GUI thread, reports the
 * outcome. While a pass runs, runner_ disables the controls in its Disable list and the
 * Started/Finished signals enable Cancel. command_ names the running command for the stop
 * question.
 */
#include "gui/export/Originaldatalistunit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

#include "gui/lists/ListWindowKit.h"
#include "gui/shared/Windows.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/PassStops.h"

namespace morvane {

namespace {

// Shows an error with its own text and caption; callers pick OkCancel only to match the
// end-before-start message.
void Show(const TError& e, Buttons buttons = Buttons::Ok) { MessageBox(e.Text, e.Caption, buttons); }

}  // namespace

// A column widget inside the scroll area holds the boxes; setWidgetResizable makes the column
// follow the viewport's width.
TCheckListBox::TCheckListBox(QWidget* parent, const char* name, const QString& caption) : QScrollArea(parent) {
  Named(this, name, caption);
  column_ = new QWidget(this);
  column_->setObjectName(QString::fromLatin1(name) + QStringLiteral("Column"));
  layout_ = new QVBoxLayout(column_);
  layout_->setContentsMargins(2, 2, 2, 2);
  layout_->setSpacing(0);
  // This stretch stays the last layout item, keeping the entries packed at the top; Add inserts
  // above it.
  layout_->addStretch(1);
  setWidget(column_);
  setWidgetResizable(true);
  setBackgroundRole(QPalette::Base);
}

// Deleting each box also takes it out of the layout, while the stretch stays, so later Adds still
// land above it.
void TCheckListBox::Clear() {
  for (QCheckBox* c : items_) delete c;
  items_.clear();
}

QCheckBox* TCheckListBox::Add(const QString& text) {
  // Names follow the current count, e.g. the third entry of "ChannelCheckListBox" becomes
  // "ChannelCheckListBoxItem2"; numbering restarts at 0 after Clear.
  const std::string name = objectName().toStdString() + "Item" + std::to_string(items_.size());
  QCheckBox* c = MakeCheckBox(column_, name.c_str(), text, false);
  // count() - 1 is the stretch's index: with two boxes count() is 3, so the new box goes to index
  // 2, just above the stretch.
  layout_->insertWidget(layout_->count() - 1, c);
  items_.push_back(c);
  return c;
}

// An out-of-range index gives false instead of reaching Item, whose at() would throw.
bool TCheckListBox::Checked(int i) const { return i >= 0 && i < Count() && Item(i)->isChecked(); }

TOriginalDataListForm::TOriginalDataListForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), runner_(this) {
  setObjectName(QStringLiteral("OriginalDataListForm"));
  setWindowTitle(QStringLiteral("Original Data "));
  resize(kWidth, kHeight);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 4);
  main->setSpacing(4);

  // Top panel: the commands and the EDF signal count.
  auto* top = new QHBoxLayout;
  OpenButton = MakeButton(this, "OpenButton", QStringLiteral("Open"));
  CloseButton = MakeButton(this, "CloseButton", QStringLiteral("Close"));
  ExtractButton = MakeButton(this, "ExtractButton", QStringLiteral("Extract"));
  AppendButton = MakeButton(this, "AppendButton", QStringLiteral("Append"));
  HeaderButton = MakeButton(this, "HeaderButton", QStringLiteral("Header"));
  Button2 = MakeButton(this, "Button2", QStringLiteral("Delete"));
  CancelButton = MakeButton(this, "CancelButton", QStringLiteral("Cancel"));
  Label = MakeValueLabel(this, "Label", QStringLiteral("EDF Signals"), QString(), false);
  for (QPushButton* b : {OpenButton, CloseButton, ExtractButton, AppendButton, HeaderButton, Button2, CancelButton})
    top->addWidget(b);
  top->addWidget(Label, 1);
  main->addLayout(top);
  // Nothing is open yet, so only Open, Header and Delete start enabled; Cancel waits for a running
  // pass.
  CloseButton->setEnabled(false);
  ExtractButton->setEnabled(false);
  AppendButton->setEnabled(false);
  CancelButton->setEnabled(false);

  auto* middle = new QHBoxLayout;
  auto* times = new QVBoxLayout;
  LengthGroupBox = MakeGroupBox(this, "LengthGroupBox", QStringLiteral("Original Recording Length"));
  StartGroupBox = MakeGroupBox(this, "StartGroupBox", QStringLiteral("Extraction Start "));
  EndGroupBox = MakeGroupBox(this, "EndGroupBox", QStringLiteral("Extraction End "));
  // Hours may reach 24 in the start and end fields but only 23 in the length fields; days are
  // unbounded until ShowLength caps the end day.
  const int lengthMax[] = {INT_MAX, 23, 59, 59};
  const int rangeMax[] = {INT_MAX, 24, 59, 59};
  {
    QSpinBox* f[4];
    const char* names[] = {"DayEdit", "HourEdit", "MinEdit", "SecEdit"};
    // The last argument is the initial day value: the length and end days start at 1, the start
    // day at 0.
    AddTimeFields(LengthGroupBox, QStringLiteral("Length"), f, names, lengthMax, 1);
    DayEdit = f[0], HourEdit = f[1], MinEdit = f[2], SecEdit = f[3];
  }
  {
    QSpinBox* f[4];
    const char* names[] = {"StartDayUpDown", "StartHourUpDown", "StartMinUpDown", "StartSecUpDown"};
    AddTimeFields(StartGroupBox, QStringLiteral("Start"), f, names, rangeMax, 0);
    StartDayUpDown = f[0], StartHourUpDown = f[1], StartMinUpDown = f[2], StartSecUpDown = f[3];
  }
  {
    QSpinBox* f[4];
    const char* names[] = {"EndDayUpDown", "EndHourUpDown", "EndMinUpDown", "EndSecUpDown"};
    AddTimeFields(EndGroupBox, QStringLiteral("End"), f, names, rangeMax, 1);
    EndDayUpDown = f[0], EndHourUpDown = f[1], EndMinUpDown = f[2], EndSecUpDown = f[3];
  }
  // The length fields are display only; ShowLength fills them.
  LengthGroupBox->setEnabled(false);
  times->addWidget(LengthGroupBox);
  times->addWidget(StartGroupBox);
  times->addWidget(EndGroupBox);
  times->addStretch(1);
  middle->addLayout(times, 3);

  ChannelGroupBox = MakeGroupBox(this, "ChannelGroupBox", QStringLiteral("Check Channels to be Extracted"));
  auto* channels = new QVBoxLayout(ChannelGroupBox);
  channels->setContentsMargins(4, 2, 4, 4);
  ChannelCheckListBox =
      new TCheckListBox(ChannelGroupBox, "ChannelCheckListBox", QStringLiteral("Check Channels to be Extracted"));
  channels->addWidget(ChannelCheckListBox);
  middle->addWidget(ChannelGroupBox, 2);

  OutputGroupBox = MakeGroupBox(this, "OutputGroupBox", QStringLiteral("Output File Type"));
  auto* outputs = new QVBoxLayout(OutputGroupBox);
  outputs->setContentsMargins(4, 2, 4, 4);
  EDFRadioButton = MakeRadio(OutputGroupBox, "EDFRadioButton", QStringLiteral("EDF File"), true);
  ODFRadioButton = MakeRadio(OutputGroupBox, "ODFRadioButton", QStringLiteral("ODF File"));
  DataRadioButton = MakeRadio(OutputGroupBox, "DataRadioButton", QStringLiteral("Data  File"));
  TextRadioButton = MakeRadio(OutputGroupBox, "TextRadioButton", QStringLiteral("Text File"));
  RSPRadioButton = MakeRadio(OutputGroupBox, "RSPRadioButton", QStringLiteral("Special RSP File"));
  StimRadioButton = MakeRadio(OutputGroupBox, "StimRadioButton", QStringLiteral("Stimulation File"));
  for (QRadioButton* r : {EDFRadioButton, ODFRadioButton, DataRadioButton, TextRadioButton, RSPRadioButton,
                          StimRadioButton})
    outputs->addWidget(r);
  outputs->addStretch(1);
  middle->addWidget(OutputGroupBox, 2);
  main->addLayout(middle, 1);

  ProgressBar = MakeProgressBar(this, "ProgressBar", QStringLiteral("Progress"));
  main->addWidget(ProgressBar);

  // Cancel, Label and the length group are not in Disable, so Cancel stays usable while a pass
  // greys the rest.
  runner_.Bar = ProgressBar;
  runner_.Disable = {OpenButton,    CloseButton, ExtractButton,   AppendButton,  HeaderButton,
                     Button2,       StartGroupBox, EndGroupBox, ChannelGroupBox, OutputGroupBox};
  connect(&runner_, &TPassRunner::Started, this, [this] { CancelButton->setEnabled(true); });
  connect(&runner_, &TPassRunner::Finished, this, [this] { CancelButton->setEnabled(false); });

  // Every button handler is reached through GuardedSlot, the same way the Cancel connection below
  // is.
  const auto on = [this](QPushButton* b, void (TOriginalDataListForm::*handler)()) {
    connect(b, &QPushButton::clicked, this, GuardedSlot([this, handler] { (this->*handler)(); }));
  };
  on(OpenButton, &TOriginalDataListForm::OpenButtonClick);
  on(CloseButton, &TOriginalDataListForm::CloseButtonClick);
  on(ExtractButton, &TOriginalDataListForm::ExtractButtonClick);
  on(AppendButton, &TOriginalDataListForm::AppendButtonClick);
  on(HeaderButton, &TOriginalDataListForm::HeaderButtonClick);
  on(Button2, &TOriginalDataListForm::Button2Click);
  connect(CancelButton, &QPushButton::clicked, this, GuardedSlot([this] { runner_.Cancel(); }));
  const auto radio = [this](QRadioButton* r, void (TOriginalDataListForm::*handler)()) {
    connect(r, &QRadioButton::clicked, this, GuardedSlot([this, handler] { (this->*handler)(); }));
  };
  // Only four radios get handlers; choosing RSP or Stimulation leaves Append as it was.
  radio(ODFRadioButton, &TOriginalDataListForm::ODFRadioButtonClick);
  radio(DataRadioButton, &TOriginalDataListForm::DataRadioButtonClick);
  radio(TextRadioButton, &TOriginalDataListForm::TextRadioButtonClick);
  radio(EDFRadioButton, &TOriginalDataListForm::EDFRadioButtonClick);
}

void TOriginalDataListForm::ShowWindow() {
  show();
  raise();
  activateWindow();
}

void TOriginalDataListForm::ODFRadioButtonClick() {
  // Appending needs an open recording to take the records from.
  AppendButton->setEnabled(Data.IsOpen());
}

void TOriginalDataListForm::DataRadioButtonClick() { AppendButton->setEnabled(false); }
void TOriginalDataListForm::TextRadioButtonClick() { AppendButton->setEnabled(false); }
void TOriginalDataListForm::EDFRadioButtonClick() { AppendButton->setEnabled(false); }

// ---------------------------------------------------------------------------
// The open recording

void TOriginalDataListForm::OpenRecording() {
  // Data belongs to the running pass, so a new open is ignored until it ends.
  if (runner_.Running()) return;
  // Closes any previous recording before the dialog, so even a cancelled open leaves nothing open.
  CloseRecording();
  TOpenDialog& dialog = SharedOpenDialog();
  // The dialog is shared, so its filter and default extension are saved here and putBack restores
  // them on each of the three exits below.
  const std::string keepFilter = dialog.Filter;
  const std::string keepExt = dialog.DefaultExt;
  const auto putBack = [&] {
    dialog.Filter = keepFilter;
    dialog.DefaultExt = keepExt;
  };
  dialog.Filter = kOpenFilter;
  dialog.DefaultExt = kOpenDefaultExt;
  if (!dialog.Execute()) {
    putBack();
    return;
  }
  const std::string path = dialog.FileName;
  setWindowTitle(QStringLiteral("Original Data - ") + QString::fromStdString(path));
  // Cleared before Open, so a failed open leaves an empty list rather than the previous channels.
  ChannelCheckListBox->Clear();
  const TExportResult opened = Data.Open(path);
  if (!opened.Ok()) {
    setWindowTitle(QStringLiteral("Original Data"));
    Show(opened.Error);
    putBack();
    return;
  }
  // One entry per channel in Data's order, so entry i of the list is channel i of the request's
  // Checked vector.
  for (std::size_t i = 0; i < Data.ChannelCount(); ++i)
    ChannelCheckListBox->Add(QString::fromStdString(Data.ChannelName(i)));
  ShowLength();
  EnableAfterOpen();
  putBack();
}

void TOriginalDataListForm::ShowLength() {
  // e.g. 90061 s gives 1 day (90061/86400), 1 hour (1501 min / 60 = 25 % 24), 1 min (1501 % 60)
  // and 1 s.
  const std::int64_t s = Data.Layout.TotalSeconds;
  DayEdit->setValue(ClampToInt(s / 86400));
  HourEdit->setValue(ClampToInt(s / 3600 % 24));
  MinEdit->setValue(ClampToInt(s / 60 % 60));
  SecEdit->setValue(ClampToInt(s % 60));
  // The maximum is set before the value, because a QSpinBox clamps a new value to its current
  // range; the end fields default to the whole recording. The start fields are left as they were.
  EndDayUpDown->setMaximum(ClampToInt(s / 86400));
  EndDayUpDown->setValue(ClampToInt(s / 86400));
  EndHourUpDown->setValue(ClampToInt(s / 3600 % 24));
  EndMinUpDown->setValue(ClampToInt(s / 60 % 60));
  EndSecUpDown->setValue(ClampToInt(s % 60));
}

void TOriginalDataListForm::EnableAfterOpen() {
  const bool open = Data.IsOpen();
  CloseButton->setEnabled(open);
  ExtractButton->setEnabled(open);
  // Append follows the same rule as ODFRadioButtonClick; with another output type it keeps its
  // current state.
  if (ODFRadioButton->isChecked()) AppendButton->setEnabled(open);
}

void TOriginalDataListForm::CloseRecording() {
  // Ignored while a pass runs or when nothing is open. The channel list is not cleared here; the
  // next open clears it.
  if (runner_.Running() || !Data.IsOpen()) return;
  Data.Close();
  setWindowTitle(QStringLiteral("Original Data"));
  CloseButton->setEnabled(false);
  ExtractButton->setEnabled(false);
  AppendButton->setEnabled(false);
}

// ---------------------------------------------------------------------------
// Exports

TExportRequest TOriginalDataListForm::CurrentRequest() const {
  TExportRequest r;
  r.StartSecond = ToSeconds(StartDayUpDown->value(), StartHourUpDown->value(), StartMinUpDown->value(),
                            StartSecUpDown->value());
  r.EndSecond = ToSeconds(EndDayUpDown->value(), EndHourUpDown->value(), EndMinUpDown->value(), EndSecUpDown->value());
  // One flag per list entry, in list order, matching the channel order set by OpenRecording.
  for (int i = 0; i < ChannelCheckListBox->Count(); ++i) r.Checked.push_back(ChannelCheckListBox->Checked(i));
  return r;
}

bool TOriginalDataListForm::CheckRequest(bool needChannels) {
  const TExportRequest r = CurrentRequest();
  // The end must be strictly after the start, so equal times are refused too; the OkCancel answer
  // is not used.
  if (r.EndSecond <= r.StartSecond) {
    MessageBox(ExportMessages::EndBeforeStart, kMessageCaption, Buttons::OkCancel);
    return false;
  }
  // needChannels is false for the stimulation export and for Append, which may run with no channel
  // checked.
  if (needChannels && std::none_of(r.Checked.begin(), r.Checked.end(), [](bool b) { return b; })) {
    MessageBox(ExportMessages::NoChannel, kMessageCaption);
    return false;
  }
  return true;
}

bool TOriginalDataListForm::ChooseOutput(const char* defaultExt, const char* filter, const std::string& fileName,
                                         std::string& path) {
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.DefaultExt = defaultExt;
  dialog.Filter = filter;
  // FilterIndex 1 selects the first filter. These settings stay on the shared dialog afterwards.
  // path is written only when the dialog is accepted.
  dialog.FilterIndex = 1;
  dialog.FileName = fileName;
  if (!dialog.Execute()) return false;
  path = dialog.FileName;
  return true;
}

void TOriginalDataListForm::Run(const std::string& output, std::function<TExportResult(TProgress&)> pass,
                                std::function<void(const TExportResult&)> after, bool finishedMessage) {
  // The window's own close during the export asks the frame's question.
  runner_.StopQuestion = PassStopQuestion(command_, windowTitle().toStdString());
  std::error_code error;
  // Checked before the pass writes anything, so a later cancel message can tell a file left as it
  // was from one never written; the error_code form does not throw, and on error it reports false.
  const bool existed = std::filesystem::exists(std::filesystem::path(output), error);
  runner_.Start<TExportResult>(std::move(pass), [this, after = std::move(after), finishedMessage, output,
                                                 existed](TExportResult r) {
    // after runs before any message, e.g. ExportEDF's caption update or ExtractODF's button
    // refresh.
    if (after) after(r);
    switch (r.Status) {
      case TExportStatus::Done:
        if (finishedMessage) MessageBox(ExportMessages::Finished, kMessageCaption, Buttons::OkCancel);
        break;
      case TExportStatus::Cancelled:
        // A cancelled pass changes no file: the bar goes back to the start.
        ProgressBar->setValue(0);
        if (StoppedForClose(&runner_)) break;  // stopped for a close: nobody asked to hear it
        MessageBox("Data extraction cancelled: " + output + (existed ? " was left as it was." : " was not written."),
                   kMessageCaption);
        break;
      case TExportStatus::Refused:
      case TExportStatus::Failed:
        // A core refusal of the range gets the same OkCancel buttons as CheckRequest's own
        // message.
        Show(r.Error, r.Error.Text == ExportMessages::EndBeforeStart ? Buttons::OkCancel : Buttons::Ok);
        break;
    }
  });
}

bool TOriginalDataListForm::AskToStopBeforeClose(QWidget* closer) {
  TPassStop stop;
  stop.Scope = this;
  // The question is built from command_ and the title, as in Run, so both stop paths ask the same
  // thing.
  stop.Question = PassStopQuestion(command_, windowTitle().toStdString());
  // Any answer other than NothingRuns means an export is or was running, and the close must not go
  // ahead now.
  return StopPassesBeforeClose(stop, closer, {}) != TStopAnswer::NothingRuns;
}

void TOriginalDataListForm::ExtractSelected() {
  if (runner_.Running() || !Data.IsOpen()) return;
  // Set before dispatch so the stop question of a running extraction names "Extract", not the last
  // Append or Header.
  command_ = "Extract";
  if (ODFRadioButton->isChecked()) ExtractODF();
  else if (EDFRadioButton->isChecked()) ExportEDF();
  else if (DataRadioButton->isChecked()) ExportData();
  else if (TextRadioButton->isChecked()) ExportText();
  else if (StimRadioButton->isChecked()) ExportStimulation();
  else if (RSPRadioButton->isChecked()) ExportSpecialRSP();
}

bool TOriginalDataListForm::RefusedODFName(const std::string& path) {
  // An empty string means no clash; any other text is the message to show.
  const std::string clash = Data.ODFNameClash(path);
  if (clash.empty()) return false;
  MessageBox(clash, kMessageCaption);
  return true;
}

void TOriginalDataListForm::ExtractODF() {
  if (!CheckRequest(true)) return;
  std::string path;
  if (!ChooseOutput("*.ODF", "ODF File (*.ODF)|*.ODF", Data.ProposedODFName(), path)) return;
  if (RefusedODFName(path)) return;
  // The request is read again after the dialog and captured by value, so the worker pass never
  // reads the widgets.
  const TExportRequest request = CurrentRequest();
  Run(path, [this, path, request](TProgress& p) { return Data.ExtractODF(path, request, p); },
      [this](const TExportResult&) { EnableAfterOpen(); });
}

void TOriginalDataListForm::ExportEDF() {
  if (!CheckRequest(true)) return;
  std::string path;
  if (!ChooseOutput("*.EDF", "EDF File (*.EDF)|*.EDF", Data.BaseName + ".EDF", path)) return;
  const TExportRequest request = CurrentRequest();
  // Cleared before the pass, so the caption shows a count only after an EDF export that finished.
  Label->clear();
  Run(path, [this, path, request](TProgress& p) { return Data.ExportEDF(path, request, p); },
      [this](const TExportResult& r) {
        // The signals of the EDF file just written, captioned so that it reads as what it is.
        if (r.Status == TExportStatus::Done)
          Label->setText(QStringLiteral("EDF Signals: %1").arg(Data.EDF.SignalCount));
      });
}

void TOriginalDataListForm::ExportData() {
  if (!CheckRequest(true)) return;
  std::string path;
  // The proposed name is the bare BaseName, with no extension added, unlike the other exports.
  if (!ChooseOutput("*.Dat", "DAT File (*.DAT)|*.DAT", Data.BaseName, path)) return;
  const TExportRequest request = CurrentRequest();
  Run(path, [this, path, request](TProgress& p) { return Data.ExportData(path, request, p); });
}

void TOriginalDataListForm::ExportText() {
  if (!CheckRequest(true)) return;
  std::string path;
  if (!ChooseOutput("*.TXT", "Text File (*.TXT)|*.TXT", Data.BaseName + ".TXT", path)) return;
  const TExportRequest request = CurrentRequest();
  Run(path, [this, path, request](TProgress& p) { return Data.ExportText(path, request, p); });
}

void TOriginalDataListForm::ExportStimulation() {
  // Stimulation output needs no checked channel, only a valid range.
  if (!CheckRequest(false)) return;
  std::string path;
  if (!ChooseOutput("*.TXT", "Text File (*.TXT)|*.TXT", Data.BaseName + ".TXT", path)) return;
  const TExportRequest request = CurrentRequest();
  Run(path, [this, path, request](TProgress& p) { return Data.ExportStimulation(path, request, p); });
}

void TOriginalDataListForm::ExportSpecialRSP() {
  if (!CheckRequest(true)) return;
  std::string path;
  if (!ChooseOutput("*.DAT", "Text File (*.DAT)|*.DAT", Data.BaseName + ".DAT", path)) return;
  const TExportRequest request = CurrentRequest();
  Run(path, [this, path, request](TProgress& p) { return Data.ExportSpecialRSP(path, request, p); });
}

void TOriginalDataListForm::AppendODF() {
  if (runner_.Running()) return;
  if (!Data.IsOpen()) {
    MessageBox("No original data file is open", kMessageCaption);
    return;
  }
  if (!CheckRequest(false)) return;
  // The chosen file is added to, not replaced: no question about replacing it.
  std::string path;
  TSaveDialog& dialog = SharedSaveDialog();
  // Turned off only for this dialog run and turned back on right after, so the other save routines
  // still ask before replacing a file.
  dialog.ConfirmOverwrite = false;
  const bool chosen = ChooseOutput("*.ODF", "ODF File (*.ODF)|*.ODF", Data.BaseName, path);
  dialog.ConfirmOverwrite = true;
  if (!chosen) return;
  const TExportRequest request = CurrentRequest();
  command_ = "Append";
  Run(path, [this, path, request](TProgress& p) { return Data.AppendODF(path, request, p); });
}

void TOriginalDataListForm::WriteHeaderOnly() {
  if (runner_.Running()) return;
  // Needs only the headers, not the IsOpen check the exports use, and no range check; only the
  // checked channels matter.
  if (!Data.HasHeaders()) {
    MessageBox("No original data file has been opened", kMessageCaption);
    return;
  }
  const std::vector<bool> checked = CurrentRequest().Checked;
  if (std::none_of(checked.begin(), checked.end(), [](bool b) { return b; })) {
    MessageBox(ExportMessages::NoChannel, kMessageCaption);
    return;
  }
  std::string path;
  if (!ChooseOutput("*.ODF", "ODF File (*.ODF)|*.ODF", Data.ProposedODFName(), path)) return;
  if (RefusedODFName(path)) return;
  command_ = "Header";
  // Only the checked flags are captured; the progress object goes unused for this write.
  Run(path, [this, path, checked](TProgress&) { return Data.WriteHeaderOnly(path, checked); });
}

void TOriginalDataListForm::DropAlternateBlocks() {
  if (runner_.Running()) return;
  TOpenDialog& open = SharedOpenDialog();
  open.Filter = "Original Data File (*.dat)|*.dat";
  open.DefaultExt = "*.dat";
  // Both dialogs run before either answer is checked, so the user sees the save dialog even after
  // cancelling the input.
  const bool haveInput = open.Execute();
  const std::string input = open.FileName;
  // The save dialog is not set up here, so it keeps the extension and filter the last save routine
  // left.
  TSaveDialog& save = SharedSaveDialog();
  const bool haveOutput = save.Execute();
  const std::string output = save.FileName;
  if (!haveInput || !haveOutput) {
    if (!haveInput) MessageBox("Cannot open Input File", kErrorCaption);
    if (!haveOutput) MessageBox("Cannot open Output File", kErrorCaption);
    return;
  }
  command_ = "Delete";
  // The qualified name reaches the namespace function; unqualified, name lookup inside this member
  // would find the member itself. No after callback and no finished message.
  Run(output, [input, output](TProgress& p) { return morvane::DropAlternateBlocks(input, output, p); }, {}, false);
}

}  // namespace morvane
