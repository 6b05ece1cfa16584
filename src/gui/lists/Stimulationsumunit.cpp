/*
 * The score/stimulation list window has the score list window's top row plus a Sum button, time
 * fields for length, range and analysis start, and a block size. Four tabs hold the score list,
 * event list, summary and temperature limits. Commands call the TStimSumModel Stim directly on the
 * GUI thread. The one exception is opening a score file whose ".EVE" companion is larger than
 * kEventBytesReadAtOnce, which runs on Runner. ShowPages redraws the three grids and the labels
 * from the model after an open or a summary.
 */
#include "gui/lists/Stimulationsumunit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "gui/lists/ListWindowKit.h"
#include "gui/scoring/Eventdataunit.h"
#include "gui/shared/Windows.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/PassRunner.h"
#include "core/common/FileUtil.h"

namespace morvane {

namespace {

// The row count each page grid starts with, before ShowTable sizes it to a list.
constexpr int kGridRows = 8641;

// Day, hour, minute and second fields in a group, each with its caption.
void AddTimeFields(QGroupBox* group, QSpinBox** fields, const char* const* names, const int* maxima,
                   int secondStep = 1) {
  auto* grid = new QGridLayout(group);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setHorizontalSpacing(4);
  const char* captions[] = {"Day", "Hour", "Min", "Sec"};
  // The accessible names come from the group title with its trailing space trimmed. For example,
  // "Extraction Start " gives "Extraction Start Day".
  const QString what = group->title().trimmed();
  for (int i = 0; i < 4; ++i) {
    QSpinBox* box = MakeSpinBox(group, names[i], what + QLatin1Char(' ') + QString::fromLatin1(captions[i]), 0,
                                maxima[i], 0);
    // Only the seconds field takes a step other than 1.
    if (i == 3) box->setSingleStep(secondStep);
    QLabel* label = MakeLabel(group, "", QString::fromLatin1(captions[i]), box);
    grid->addWidget(label, 0, i);
    grid->addWidget(box, 1, i);
    fields[i] = box;
  }
}

QGroupBox* Group(QWidget* parent, const char* title, const char* name) {
  return MakeGroupBox(parent, name, QString::fromLatin1(title));
}

StringGrid* MakeGrid(QWidget* parent, int columns, const char* name, const char* caption) {
  auto* g = new StringGrid(columns, kGridRows, parent);
  g->setObjectName(QString::fromLatin1(name));
  g->setAccessibleName(QString::fromLatin1(caption));
  g->SetFixedRows(1);
  // One heading row and no fixed column. SumSG raises its heading rows to two afterwards.
  g->SetFixedCols(0);
  return g;
}

void ShowTable(StringGrid* grid, const ListTable& t, int minColumns) {
  grid->Clear();
  grid->SetColCount(static_cast<int>(std::clamp<std::int64_t>(t.ColumnCount(), minColumns, 1000)));
  // Columns range from minColumns to 1000. Rows are at least one more than the fixed rows, so an
  // empty table still leaves one body row. With one fixed row, an empty table gives 2 rows.
  grid->SetRowCount(static_cast<int>(std::clamp<std::int64_t>(t.RowCount(), grid->FixedRows() + 1, INT_MAX)));
  for (std::int64_t r = 0; r < t.RowCount(); ++r)
    for (std::int64_t c = 0; c < t.ColumnCount(); ++c)
      if (!t.Cell(r, c).empty()) grid->SetCells(static_cast<int>(c), static_cast<int>(r), t.Cell(r, c));
}

// The event page from its source: no text is kept per event.
void ShowEventPage(StringGrid* grid, const TEventPage& page) {
  grid->Clear();
  const int rows = static_cast<int>(std::clamp<std::int64_t>(page.RowCount(), grid->FixedRows() + 1, INT_MAX));
  // The page is captured by value, so the grid draws from its own copy through the source lambda.
  // The column count is the one TEventPage reports.
  grid->SetSource(static_cast<int>(TEventPage::ColumnCount()), rows, [page](int col, int row) {
    return QString::fromStdString(page.Cell(row, col));
  });
}


}  // namespace

TStimSumForm::TStimSumForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("StimSumForm"));
  setWindowTitle(QStringLiteral("Score/Stimulation List"));
  resize(kWidth, kHeight);
  Runner = new TPassRunner(this);
  Runner->setObjectName(QStringLiteral("Runner"));
  // Runner shows a progress dialog when it opens a large event file.
  Runner->UseDialog = true;

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 4);
  main->setSpacing(4);

  const TListButtonRow row = BuildListButtonRow(this, {{"Sum", "SummaryButton"}});
  QHBoxLayout* buttons = row.Layout;
  OpenBitBtn = row.Open;
  SaveAsBitBtn = row.SaveAs;
  CopyButton = row.Copy;
  ExtractButton = row.Extract;
  AppendButton = row.Append;
  SummaryButton = row.Own[0];
  // Sum stays disabled until the model's SumEnabled turns it on in ShowPages.
  SummaryButton->setEnabled(false);
  ManualScoreRadioButton = row.ManualScore;
  AutoScoreRadioButton = row.AutoScore;
  SEFCheckBox = row.SEF;
  TimeLabel = MakeValueLabel(this, "TimeLabel", QStringLiteral("Data Start Time"), QStringLiteral("Data Start Time:"),
                             false);
  buttons->addSpacing(12);
  buttons->addWidget(TimeLabel);
  // A long note takes the room there is, cut with its whole text in the tool
  // tip; it never widens the window.
  EventFileLabel = MakeMessageLine(this, "EventFileLabel", QStringLiteral("Event File"), QString(), false);
  buttons->addSpacing(12);
  buttons->addWidget(EventFileLabel);
  buttons->addStretch(1);
  main->addLayout(buttons);

  auto* times = new QHBoxLayout;
  // No limit on days, hours up to 24, minutes and seconds up to 59.
  const int dayMax[] = {INT_MAX, 24, 59, 59};
  QSpinBox* f[4];
  LengthGroupBox = Group(this, "Original Recording Length", "LengthGroupBox");
  const char* lengthNames[] = {"DayEdit", "HourEdit", "MinEdit", "SecEdit"};
  // `f` is reused for every group, so each group's four fields are copied out before the next
  // call.
  AddTimeFields(LengthGroupBox, f, lengthNames, dayMax);
  DayEdit = f[0], HourEdit = f[1], MinEdit = f[2], SecEdit = f[3];
  LengthGroupBox->setEnabled(false);
  times->addWidget(LengthGroupBox);
  auto* start = Group(this, "Extraction Start ", "StartGroupBox");
  const char* startNames[] = {"StartDayUpDown", "StartHourUpDown", "StartMinUpDown", "StartSecUpDown"};
  AddTimeFields(start, f, startNames, dayMax);
  StartDayUpDown = f[0], StartHourUpDown = f[1], StartMinUpDown = f[2], StartSecUpDown = f[3];
  times->addWidget(start);
  auto* end = Group(this, "Extraction End ", "EndGroupBox");
  const char* endNames[] = {"EndDayUpDown", "EndHourUpDown", "EndMinUpDown", "EndSecUpDown"};
  AddTimeFields(end, f, endNames, dayMax);
  EndDayUpDown = f[0], EndHourUpDown = f[1], EndMinUpDown = f[2], EndSecUpDown = f[3];
  times->addWidget(end);
  times->addStretch(1);
  main->addLayout(times);
  times = new QHBoxLayout;
  auto* delay = Group(this, "Analysis Start ", "AnalysisStartGroupBox");
  const char* delayNames[] = {"DelayDayUpDown", "DelayHourUpDown", "DelayMinUpDown", "DelaySecUpDown"};
  const int delayMax[] = {INT_MAX, 24, 59, 50};
  // The analysis start seconds move in steps of 10, up to 50.
  AddTimeFields(delay, f, delayNames, delayMax, 10);
  DelayDayUpDown = f[0], DelayHourUpDown = f[1], DelayMinUpDown = f[2], DelaySecUpDown = f[3];
  times->addWidget(delay);
  auto* summary = Group(this, "Summary ", "SummaryGroupBox");
  auto* sl = new QGridLayout(summary);
  sl->setContentsMargins(4, 2, 4, 2);
  sl->addWidget(MakeLabel(summary, "BlockLabel", QStringLiteral("Block Number    Block Size (Hour)")), 0, 0, 1, 2);
  BlockNumStaticText = MakeValueLabel(summary, "BlockNumStaticText", QStringLiteral("Block Number"), QStringLiteral("1"));
  // Block size from 2 to 24 hours, starting at 2.
  BlockLengthUpDown = MakeSpinBox(summary, "BlockLengthUpDown", QStringLiteral("Block Size (Hour)"), 2, 24, 2);
  sl->addWidget(BlockNumStaticText, 1, 0);
  sl->addWidget(BlockLengthUpDown, 1, 1);
  times->addWidget(summary);
  times->addStretch(1);
  main->addLayout(times);

  DataPageControl = new QTabWidget(this);
  DataPageControl->setObjectName(QStringLiteral("DataPageControl"));
  DataPageControl->setAccessibleName(QStringLiteral("Pages"));
  SG = MakeGrid(DataPageControl, 15, "SG", "Score List");
  StimSG = MakeGrid(DataPageControl, 6, "StimSG", "Event List");
  SumSG = MakeGrid(DataPageControl, 13, "SumSG", "Summary");
  SumSG->SetFixedRows(2);
  SumSG->horizontalHeader()->setDefaultSectionSize(72);
  for (int c = 0; c < 13; ++c) SumSG->SetColWidth(c, 72);
  DataPageControl->addTab(SG, QStringLiteral("Score List"));
  DataPageControl->addTab(StimSG, QStringLiteral("Event List"));
  DataPageControl->addTab(SumSG, QStringLiteral("Summary"));
  // The fourth tab is a plain page holding the temperature limits and the Correct button.
  auto* sheet = new QWidget(DataPageControl);
  sheet->setObjectName(QStringLiteral("TabSheet1"));
  auto* tl = new QHBoxLayout(sheet);
  const auto limit = [sheet, tl](const char* text, const char* caption, const char* name) {
    QLineEdit* edit = MakeEdit(sheet, name, QString::fromLatin1(caption), QString::fromLatin1(text));
    edit->setMaximumWidth(60);
    QLabel* label = MakeLabel(sheet, "", QString::fromLatin1(caption), edit);
    tl->addWidget(label);
    tl->addWidget(edit);
    return edit;
  };
  THighEdit = limit("37.0", "Upper Temperature Limit", "THighEdit");
  TLowEdit = limit("34.0", "Lower Temperature Limit", "TLowEdit");
  CorrectButton = AddListButton(tl, sheet, "Correct", "CorrectButton");
  tl->addStretch(1);
  DataPageControl->addTab(sheet, QStringLiteral("Temperature Limits"));
  main->addWidget(DataPageControl, 1);

  connect(OpenBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { OpenBitBtnClick(); }));
  connect(SaveAsBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { SaveAsBitBtnClick(); }));
  connect(CopyButton, &QPushButton::clicked, this, GuardedSlot([this] { CopyButtonClick(); }));
  connect(ExtractButton, &QPushButton::clicked, this, GuardedSlot([this] { ExtractButtonClick(); }));
  connect(AppendButton, &QPushButton::clicked, this, GuardedSlot([this] { AppendButtonClick(); }));
  connect(CorrectButton, &QPushButton::clicked, this, GuardedSlot([this] { CorrectButtonClick(); }));
  connect(SummaryButton, &QPushButton::clicked, this, GuardedSlot([this] { SummaryButtonClick(); }));
  // The block count follows the delay and the block length when an up-down is let go.
  for (QSpinBox* b : {BlockLengthUpDown, DelayDayUpDown, DelayHourUpDown, DelayMinUpDown, DelaySecUpDown})
    connect(b, &QSpinBox::editingFinished, this, GuardedSlot([this] { UpdateBlocks(); }));
}

void TStimSumForm::ShowAsStimulationList() {
  SEFCheckBox->setChecked(false);
  setWindowTitle(QStringLiteral("Score List"));
  // Only the width changes, to kListWidth; the height is kept.
  resize(kListWidth, height());
  ListMode = 2;
  show();
  raise();
  activateWindow();
}

// On top of the score options, these carry the analysis delay and the block size that UpdateBlocks
// and Summary use.
TStimSumModel::Options TStimSumForm::CurrentOptions() const {
  TStimSumModel::Options o;
  o.AutoScore = AutoScoreRadioButton->isChecked();
  o.LowLimitText = TLowEdit->text().toStdString();
  o.HighLimitText = THighEdit->text().toStdString();
  o.DelayDay = DelayDayUpDown->value();
  o.DelayHour = DelayHourUpDown->value();
  o.DelayMin = DelayMinUpDown->value();
  o.DelaySec = DelaySecUpDown->value();
  o.BlockHours = BlockLengthUpDown->value();
  return o;
}

void TStimSumForm::ShowPages() {
  // The minimum column counts match the widths the grids were created with.
  ShowTable(SG, Stim.List.Table, 15);
  ShowEventPage(StimSG, Stim.EventPage);
  ShowTable(SumSG, Stim.SumPage, 13);
  SummaryButton->setEnabled(Stim.SumEnabled);
  ShowEventFileNote();
  TimeLabel->setText(QString::fromStdString(Stim.TimeLabel));
  BlockNumStaticText->setText(QString::number(Stim.BlockCount));
}

void TStimSumForm::ShowEventFileNote() {
  const QString note = QString::fromStdString(Stim.EventFileNote);
  EventFileLabel->setText(note);
  // The note is also set as the Sum button's tool tip.
  SummaryButton->setToolTip(note);
}

void TStimSumForm::ShowLengths() {
  const DayTime t = Stim.List.Length();
  QSpinBox* length[] = {DayEdit, HourEdit, MinEdit, SecEdit};
  QSpinBox* start[] = {StartDayUpDown, StartHourUpDown, StartMinUpDown, StartSecUpDown};
  QSpinBox* end[] = {EndDayUpDown, EndHourUpDown, EndMinUpDown, EndSecUpDown};
  const std::int64_t parts[] = {t.Days, t.Hours, t.Minutes, t.Seconds};
  for (int i = 0; i < 4; ++i) {
    length[i]->setValue(ClampToInt(parts[i]));
    start[i]->setValue(0);
    end[i]->setValue(ClampToInt(parts[i]));
  }
}

std::int64_t TStimSumForm::StartSeconds() const {
  return ToSeconds(StartDayUpDown->value(), StartHourUpDown->value(), StartMinUpDown->value(),
                   StartSecUpDown->value());
}

std::int64_t TStimSumForm::EndSeconds() const {
  return ToSeconds(EndDayUpDown->value(), EndHourUpDown->value(), EndMinUpDown->value(), EndSecUpDown->value());
}

void TStimSumForm::OpenBitBtnClick() {
  // The analysis start is zeroed before the dialog opens, even if the dialog is then cancelled.
  for (QSpinBox* b : {DelayDayUpDown, DelayHourUpDown, DelayMinUpDown, DelaySecUpDown}) b->setValue(0);
  TOpenDialog& dialog = SharedOpenDialog();
  const std::string keep = dialog.Filter;
  dialog.Filter = kScoreFilter;
  const bool chosen = dialog.Execute();
  dialog.Filter = keep;
  if (chosen) OpenScoreFile(dialog.FileName);
}

bool TStimSumForm::OpenScoreFile(const std::string& path) {
  if (Runner->Running()) return false;
  const std::string events = CompanionPath(path, ".EVE");
  // A small event file is opened on the GUI thread, and the return value says whether the file was
  // listed. For a larger file, the return value only says whether the run started.
  if (FileSizeOf(events) <= kEventBytesReadAtOnce) return ShowOpened(Stim.OpenScoreFile(path, CurrentOptions()));
  // A large event file: the model opens the score file on the runner.
  const TStimSumModel::Options options = CurrentOptions();
  return Runner->Start<TResult<TNotices>>(
      [this, path, options, events](TProgress& progress) {
        progress.SetText("Reading the event file " + events);
        return Stim.OpenScoreFile(path, options, &progress);
      },
      [this](TResult<TNotices> opened) { ShowOpened(opened); });
}

bool TStimSumForm::ShowOpened(const TResult<TNotices>& opened) {
  const bool listed = ShowOutcome(opened, Sink);
  // Loaded events are handed to ShowLoadedEventFile before the pages are redrawn.
  if (Stim.EventsLoaded) ShowLoadedEventFile(Stim.StimSummary.Events);
  ShowPages();
  if (listed) {
    ShowLengths();
    // Extract and Append change only after a successful listing. The caption below is set either
    // way.
    ExtractButton->setEnabled(Stim.List.ExtractEnabled);
    AppendButton->setEnabled(Stim.List.ExtractEnabled);
  }
  setWindowTitle(QString::fromStdString(Stim.List.ScoreListCaption()));
  return listed;
}

void TStimSumForm::UpdateBlocks() {
  // Blocks exist only for a listed score file. The model's result is not shown, only the new
  // count.
  if (Stim.List.Listed != ScoreListModel::Listing::Score) return;
  (void)Stim.UpdateBlocks(CurrentOptions());
  BlockNumStaticText->setText(QString::number(Stim.BlockCount));
}

void TStimSumForm::SummaryButtonClick() {
  ShowOutcome(Stim.Summary(CurrentOptions()), Sink);
  ShowPages();
  // After summarising, the Summary tab is brought forward.
  DataPageControl->setCurrentWidget(SumSG);
}

void TStimSumForm::SaveAsBitBtnClick() {
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.Filter = kListFilter;
  dialog.FileName = Stim.List.ListFileName;
  if (!dialog.Execute()) return;
  // The model's table is saved, not the grid, with false passed where the score window passes its
  // SEF box state.
  ShowOutcome(Stim.List.SaveScoreList(dialog.FileName, false), Sink);
}

void TStimSumForm::CopyButtonClick() {
  // Only the score list and summary pages copy. The event list and limits pages copy nothing.
  if (DataPageControl->currentWidget() == SG) SG->CopyToClipboard();
  else if (DataPageControl->currentWidget() == SumSG) SumSG->CopyToClipboard();
}

void TStimSumForm::ExtractButtonClick() {
  const std::int64_t start = StartSeconds(), end = EndSeconds();
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.Filter = kScoreFilter;
  dialog.FileName = Stim.List.ScoreFileName;
  if (!dialog.Execute()) return;
  // The extraction runs synchronously on the GUI thread, with the range read before the dialog.
  ShowOutcome(Stim.List.ExtractScoreFile(dialog.FileName, start, end), Sink);
}

void TStimSumForm::AppendButtonClick() {
  const std::int64_t start = StartSeconds(), end = EndSeconds();
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.Filter = kScoreFilter;
  dialog.FileName = Stim.List.ScoreFileName;
  if (!ChooseFileToAppendTo(dialog)) return;
  ShowOutcome(Stim.List.AppendScoreFile(dialog.FileName, start, end), Sink);
}

void TStimSumForm::CorrectButtonClick() {
  const std::uint64_t before = Stim.List.TableChanges;
  ShowOutcome(Stim.Correct(CurrentOptions()), Sink);
  // Only the score list page is redrawn, and only when the correction replaced the table.
  if (Stim.List.TableChanges != before) ShowTable(SG, Stim.List.Table, 15);
}

}  // namespace morvane
