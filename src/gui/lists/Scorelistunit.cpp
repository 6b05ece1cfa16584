/*
 * The score/SEF list window lays out its controls through the shared list-window kit and hands
 * every command to ScoreListModel List. Open, Extract, Append and Correct go through RunOperation:
 * the model call runs on Runner's thread and its messages are collected in a TDeferredSink. Once
 * the call ends, the messages are replayed through Sink and a GUI-side follow-up runs. A
 * TableChanges count read before each operation lets the follow-up redraw SG only when the model
 * replaced the table. SEF listings sent by other windows while an operation runs are parked in
 * waitingSEF_ and shown by ShowWaitingSEF once Runner is idle.
 */
#include "gui/lists/Scorelistunit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>

#include "core/common/DeferredSink.h"
#include "core/scoring/OpenRecording.h"
#include "gui/lists/ListWindowKit.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/PassRunner.h"

namespace morvane {


namespace {

// A line edit preset to `text`, capped at 60 pixels wide, with a label carrying `caption`; both go
// into `layout`, label first.
QLineEdit* AddLimit(QBoxLayout* layout, QWidget* parent, const char* text, const char* caption, const char* name) {
  QLineEdit* edit = MakeEdit(parent, name, QString::fromLatin1(caption), QString::fromLatin1(text));
  edit->setMaximumWidth(60);
  QLabel* label = MakeLabel(parent, "", QString::fromLatin1(caption), edit);
  layout->addWidget(label);
  layout->addWidget(edit);
  return edit;
}


}  // namespace

// Qt::Window makes this a top-level window even though it has a parent, and WindowStaysOnTopHint
// keeps it above the other windows.
TScoreListForm::TScoreListForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("ScoreListForm"));
  setWindowTitle(QStringLiteral("Score/SEF List"));
  resize(kWidth, kHeight);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 4);
  main->setSpacing(4);

  // Buttons and score choice.
  const TListButtonRow row = BuildListButtonRow(this, {{"Correct", "CorrectButton"}});
  QHBoxLayout* buttons = row.Layout;
  OpenBitBtn = row.Open;
  SaveAsBitBtn = row.SaveAs;
  CopyButton = row.Copy;
  ExtractButton = row.Extract;
  AppendButton = row.Append;
  // Own lists the window's buttons in the order of the specs passed, and exactly one spec is
  // given, so Own[0] is "Correct".
  CorrectButton = row.Own[0];
  ManualScoreRadioButton = row.ManualScore;
  AutoScoreRadioButton = row.AutoScore;
  SEFCheckBox = row.SEF;
  buttons->addStretch(1);
  main->addLayout(buttons);

  // Length, extraction range and temperature window.
  auto* times = new QHBoxLayout;
  LengthGroupBox = MakeGroupBox(this, "LengthGroupBox", QStringLiteral("Original Recording Length"));
  const char* lengthNames[] = {"DayEdit", "HourEdit", "MinEdit", "SecEdit"};
  QSpinBox* length[4];
  AddTimeFields(LengthGroupBox, QStringLiteral("Original Recording Length"), length, lengthNames);
  DayEdit = length[0];
  HourEdit = length[1];
  MinEdit = length[2];
  SecEdit = length[3];
  // The length fields only display what ShowLengths writes into them, so the whole group is
  // disabled.
  LengthGroupBox->setEnabled(false);
  times->addWidget(LengthGroupBox);

  StartGroupBox = MakeGroupBox(this, "StartGroupBox", QStringLiteral("Extraction Start "));
  const char* startNames[] = {"StartDayUpDown", "StartHourUpDown", "StartMinUpDown", "StartSecUpDown"};
  QSpinBox* start[4];
  AddTimeFields(StartGroupBox, QStringLiteral("Extraction Start"), start, startNames);
  StartDayUpDown = start[0];
  StartHourUpDown = start[1];
  StartMinUpDown = start[2];
  StartSecUpDown = start[3];
  times->addWidget(StartGroupBox);

  EndGroupBox = MakeGroupBox(this, "EndGroupBox", QStringLiteral("Extraction End "));
  const char* endNames[] = {"EndDayUpDown", "EndHourUpDown", "EndMinUpDown", "EndSecUpDown"};
  QSpinBox* end[4];
  AddTimeFields(EndGroupBox, QStringLiteral("Extraction End"), end, endNames);
  EndDayUpDown = end[0];
  EndHourUpDown = end[1];
  EndMinUpDown = end[2];
  EndSecUpDown = end[3];
  times->addWidget(EndGroupBox);

  auto* limits = new QVBoxLayout;
  THighEdit = AddLimit(limits, this, "37.0", "Upper Temperature Limit", "THighEdit");
  TLowEdit = AddLimit(limits, this, "34.0", "Lower Temperature Limit", "TLowEdit");
  times->addLayout(limits);
  times->addStretch(1);
  main->addLayout(times);

  SG = Named(new StringGrid(static_cast<int>(kListColumns), static_cast<int>(kScoreListRows), this), "SG",
             QStringLiteral("Score/SEF List"));
  // The single fixed row holds the column headings.
  SG->SetFixedRows(1);
  // Headings and values shown whole, whatever the list holds.
  SG->SetAutoFit(true);
  main->addWidget(SG, 1);

  PassBar = MakeProgressBar(this, "PassBar", QStringLiteral("Progress"));
  PassBar->hide();
  main->addWidget(PassBar);
  Runner = new TPassRunner(this);
  Runner->Bar = PassBar;
  // The runner disables these controls while it works. Save As is among them, so SaveScoreList's
  // GUI-thread write of List never overlaps a running operation.
  Runner->Disable = {OpenBitBtn, SaveAsBitBtn, CopyButton, ExtractButton, AppendButton, CorrectButton,
                     StartGroupBox, EndGroupBox, SG};
  connect(Runner, &TPassRunner::Started, PassBar, &QWidget::show);
  connect(Runner, &TPassRunner::Finished, PassBar, &QWidget::hide);
  // An operation that ended without its `done` (it failed) still lets a
  // listing that waited for it through, once the runner is back.
  connect(Runner, &TPassRunner::Finished, this,
          GuardedSlot([this] { QTimer::singleShot(0, this, GuardedSlot([this] { ShowWaitingSEF(); })); }));
  // The SEF list of an FFT pass follows the scoring window that ran it (ShowRecordingSEF).

  connect(OpenBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { OpenBitBtnClick(); }));
  connect(SaveAsBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { SaveAsBitBtnClick(); }));
  connect(CopyButton, &QPushButton::clicked, this, GuardedSlot([this] { CopyButtonClick(); }));
  connect(ExtractButton, &QPushButton::clicked, this, GuardedSlot([this] { ExtractButtonClick(); }));
  connect(AppendButton, &QPushButton::clicked, this, GuardedSlot([this] { AppendButtonClick(); }));
  connect(CorrectButton, &QPushButton::clicked, this, GuardedSlot([this] { CorrectButtonClick(); }));
  // Nothing listed yet: nothing to save or copy.
  SaveAsBitBtn->setEnabled(false);
  CopyButton->setEnabled(false);
}

// The hidden SEFCheckBox set here is what OpenBitBtnClick reads to choose between a spectrum file
// and a score file. raise and activateWindow bring a window that is already shown to the front.
void TScoreListForm::ShowAs(bool sef) {
  SEFCheckBox->setChecked(sef);
  setWindowTitle(sef ? QStringLiteral("SEF List") : QStringLiteral("Score List"));
  show();
  raise();
  activateWindow();
}

void TScoreListForm::ShowTable() {
  // The grid reads the cells as it shows them: no cell is copied. It reads
  // its own copy of the table (sharing the cells), so an operation that
  // rewrites List.Table on the runner's thread meanwhile copies them first.
  shownTable_ = List.Table;
  const ListTable& t = shownTable_;
  // The column count is at least kListColumns, and the 64-bit count is capped at INT_MAX before
  // conversion. For example, a 5-column table still gets kListColumns columns, and a 12-column
  // table gets 12 if that is more.
  const int cols = static_cast<int>(std::max<std::int64_t>(kListColumns, std::min<std::int64_t>(t.ColumnCount(), INT_MAX)));
  const int rows = static_cast<int>(std::min<std::int64_t>(t.RowCount(), INT_MAX));
  // The source lambda reads shownTable_ when each cell is drawn, so each ShowTable call changes
  // what SG draws by replacing shownTable_.
  SG->SetSource(cols, rows, [this](int col, int row) { return QString::fromStdString(shownTable_.Cell(row, col)); });
}

void TScoreListForm::ShowSEFTable(ListTable table) {
  // The list's own operation writes List on the runner's thread: a listing
  // that arrives meanwhile waits for it and is shown when it has ended, being
  // the one asked for last.
  if (Runner->Running()) {
    waitingSEF_ = std::move(table);
    return;
  }
  // The listing being shown is newer than any listing that waited, so the waiting one is dropped.
  waitingSEF_.reset();
  List.Table = std::move(table);
  List.Listed = ScoreListModel::Listing::SEF;
  // An SEF listing belongs to no score file. Clearing the name and ExtractEnabled keeps Extract
  // and Append off and takes the score file out of the caption.
  List.ListedScoreFile.clear();
  List.ExtractEnabled = false;
  // The counter is raised as on every table replacement, so a count saved before this call no
  // longer matches.
  ++List.TableChanges;
  ShowTable();
  ShowListState();
}

void TScoreListForm::ShowListState() {
  using Listing = ScoreListModel::Listing;
  // Extract and Append need a score listing that the model marked extractable. Save As and Copy
  // only need some listing. With nothing listed, the caption follows the SEF mode chosen through
  // ShowAs.
  const bool score = List.Listed == Listing::Score && List.ExtractEnabled;
  ExtractButton->setEnabled(score);
  AppendButton->setEnabled(score);
  SaveAsBitBtn->setEnabled(List.Listed != Listing::None);
  CopyButton->setEnabled(List.Listed != Listing::None);
  if (List.Listed == Listing::SEF || (List.Listed == Listing::None && SEFCheckBox->isChecked()))
    setWindowTitle(QStringLiteral("SEF List"));
  else
    setWindowTitle(QString::fromStdString(List.ScoreListCaption()));
}

void TScoreListForm::ShowTableIfChanged(std::uint64_t before) {
  // `before` is the TableChanges value read on the GUI thread before the operation started.
  if (List.TableChanges != before) ShowTable();
}

ScoreListModel::Options TScoreListForm::CurrentOptions() const {
  // The options are read from the widgets on the GUI thread and captured by value, so the
  // operation on Runner's thread never touches a widget.
  ScoreListModel::Options o;
  o.AutoScore = AutoScoreRadioButton->isChecked();
  o.LowLimitText = TLowEdit->text().toStdString();
  o.HighLimitText = THighEdit->text().toStdString();
  return o;
}

std::int64_t TScoreListForm::ToSeconds(int day, int hour, int minute, int second) {
  // For example, 1 day, 2 h, 3 min, 4 s gives 86400 + 7200 + 180 + 4 = 93784 seconds.
  return morvane::ToSeconds(day, hour, minute, second);
}

std::int64_t TScoreListForm::StartSeconds() const {
  return ToSeconds(StartDayUpDown->value(), StartHourUpDown->value(), StartMinUpDown->value(),
                   StartSecUpDown->value());
}

std::int64_t TScoreListForm::EndSeconds() const {
  return ToSeconds(EndDayUpDown->value(), EndHourUpDown->value(), EndMinUpDown->value(), EndSecUpDown->value());
}

// After a score file is listed, the length and end fields receive its length in days, hours,
// minutes and seconds, and the start fields are zeroed, so the default range covers the whole
// recording. ClampToInt fits each 64-bit part into a spin box's int range.
void TScoreListForm::ShowLengths() {
  const DayTime t = List.Length();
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

void TScoreListForm::OpenBitBtnClick() {
  if (SEFCheckBox->isChecked())
    OpenSEFFile();
  else
    OpenScoreFile();
}

void TScoreListForm::OpenScoreFile() {
  TOpenDialog& dialog = SharedOpenDialog();
  const std::string keep = dialog.Filter;
  dialog.Filter = kScoreFilter;
  // The shared dialog's previous filter is put back on both paths, cancelled or chosen, so other
  // windows that use the dialog keep theirs.
  if (!dialog.Execute()) {
    dialog.Filter = keep;
    return;
  }
  const std::string path = dialog.FileName;
  const std::uint64_t before = List.TableChanges;
  const ScoreListModel::Options options = CurrentOptions();
  // The filter is restored only after FileName has been read.
  dialog.Filter = keep;
  // The bool that ShowOutcome returns is passed to the follow-up as `listed`. Only then are the
  // length and range fields reset.
  RunOperation([this, path, options](MessageSink& sink) { return ShowOutcome(List.OpenScoreFile(path, options), sink); },
               [this, before](bool listed) {
                 ShowTableIfChanged(before);
                 if (listed) ShowLengths();
                 // A file that did not open left the list as it was; one
                 // that failed later left an empty grid: the caption and
                 // the commands say which.
                 ShowListState();
               });
}

void TScoreListForm::OpenSEFFile() {
  TOpenDialog& dialog = SharedOpenDialog();
  const std::string keep = dialog.Filter;
  dialog.Filter = kSpectrumFilter;
  dialog.FilterIndex = 1;
  if (!dialog.Execute()) {
    dialog.Filter = keep;
    return;
  }
  const std::uint64_t before = List.TableChanges;
  const std::string path = dialog.FileName;
  const ScoreListModel::Options options = CurrentOptions();
  dialog.Filter = keep;
  RunOperation([this, path, options](MessageSink& sink) { return ShowOutcome(List.OpenSEFFile(path, options), sink); },
               [this, before](bool) {
                 ShowTableIfChanged(before);
                 ShowListState();
               });
}

void TScoreListForm::SaveAsBitBtnClick() { SaveScoreList(); }

void TScoreListForm::SaveScoreList() {
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.Filter = kListFilter;
  dialog.FileName = List.ListFileName;
  if (!dialog.Execute()) return;
  // The grid is what is saved: other windows may have written into it.
  const CellTable cells = SG->Contents();
  ListTable table(static_cast<std::int64_t>(cells.size()), SG->ColCount());
  for (std::size_t r = 0; r < cells.size(); ++r)
    for (std::size_t c = 0; c < cells[r].size(); ++c)
      if (!cells[r][c].empty()) table.SetCell(static_cast<std::int64_t>(r), static_cast<std::int64_t>(c), cells[r][c]);
  List.Table = std::move(table);
  // The SEF box state is passed on to the model's save, together with the name the user chose.
  ShowOutcome(List.SaveScoreList(dialog.FileName, SEFCheckBox->isChecked()), Sink);
}

void TScoreListForm::CopyButtonClick() { SG->CopyToClipboard(); }

void TScoreListForm::ExtractButtonClick() { ExtractScoreFile(); }

void TScoreListForm::AppendButtonClick() { AppendScoreFile(); }

bool TScoreListForm::RefusedRange(std::int64_t start, std::int64_t end) {
  // The model's refusal is an empty string when the range is accepted. Otherwise the text is shown
  // in an error box.
  const std::string refusal = List.RangeRefusal(start, end);
  if (refusal.empty()) return false;
  MessageBox(refusal, kErrorCaption, Buttons::Ok);
  return true;
}

void TScoreListForm::ExtractScoreFile() {
  // The range is read and checked before any dialog opens, so a refused range never shows the file
  // dialog.
  const std::int64_t start = StartSeconds(), end = EndSeconds();
  if (RefusedRange(start, end)) return;
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.Filter = kScoreFilter;
  dialog.FileName = List.ListedScoreFile;
  // The question about replacing a file is asked below, about the file that
  // is written, once the name is known to be one that may be written.
  const bool confirm = dialog.ConfirmOverwrite;
  dialog.ConfirmOverwrite = false;
  const bool chosen = dialog.Execute();
  // The shared dialog's overwrite setting is restored whether or not a file was chosen.
  dialog.ConfirmOverwrite = confirm;
  if (!chosen) return;
  const std::string path = dialog.FileName;
  if (const std::string refusal = List.ExtractTargetRefusal(path); !refusal.empty()) {
    MessageBox(refusal, kErrorCaption, Buttons::Ok);
    return;
  }
  // The file that gets written is derived from the chosen path and the listed file, so it can
  // differ from `path`. The replace question is therefore asked about `target`.
  const std::string target = ScoreListModel::ExtractFileName(path, List.ListedScoreFile);
  std::error_code ec;
  // With the error_code overload, a failed existence check throws nothing and counts as "does not
  // exist".
  if (std::filesystem::exists(target, ec) &&
      MessageBox(target + " already exists.\nDo you want to replace it?", kMessageCaption, Buttons::OkCancel) !=
          Answer::Ok)
    return;
  // No follow-up is passed: extracting writes a file and leaves the shown table as it was.
  RunOperation([this, path, start, end](MessageSink& sink) { return ShowOutcome(List.ExtractScoreFile(path, start, end), sink); });
}

void TScoreListForm::AppendScoreFile() {
  const std::int64_t start = StartSeconds(), end = EndSeconds();
  if (RefusedRange(start, end)) return;
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.Filter = kScoreFilter;
  dialog.FileName = List.ListedScoreFile;
  // ChooseFileToAppendTo runs the dialog. False means nothing was chosen, and nothing starts.
  if (!ChooseFileToAppendTo(dialog)) return;
  const std::string path = dialog.FileName;
  RunOperation([this, path, start, end](MessageSink& sink) { return ShowOutcome(List.AppendScoreFile(path, start, end), sink); });
}

void TScoreListForm::CorrectButtonClick() {
  const std::uint64_t before = List.TableChanges;
  const ScoreListModel::Options options = CurrentOptions();
  RunOperation(
      [this, options](MessageSink& sink) {
        ShowOutcome(List.Correct(options), sink);
        // The result is always true, whatever Correct reports; the follow-up redraws only when
        // TableChanges moved.
        return true;
      },
      [this, before](bool) {
        ShowTableIfChanged(before);
        ShowListState();
      });
}

bool TScoreListForm::RunOperation(std::function<bool(MessageSink&)> operation, std::function<void(bool)> then) {
  // Busy runner: nothing starts and false is returned, so overlapping clicks are dropped.
  if (Runner->Running()) return false;
  // The deferred sink is shared by both lambdas. It stays alive until the worker and the
  // completion handler are both done with it.
  auto deferred = std::make_shared<TDeferredSink>(&Runner->Progress());
  return Runner->Start<bool>(
      [deferred, operation](TProgress& progress) {
        // A stop asked before the operation began (the window going) leaves
        // the list as it is.
        if (progress.StopRequested()) return false;
        // Messages the operation produces on Runner's thread go to the deferred sink and reach no
        // window yet.
        return operation(*deferred);
      },
      [this, deferred, then = std::move(then)](bool ok) {
        // The completion handler runs on the GUI thread. Here the collected messages are shown
        // through Sink, in the order the operation produced them.
        deferred->Replay(Sink);
        if (then) then(ok);
        // This runs after `then`, so the operation's own listing is shown first and a waiting SEF
        // listing, which was asked for later, ends up in the grid.
        ShowWaitingSEF();
      });
}

void TScoreListForm::ShowWaitingSEF() {
  // Nothing waits, or an operation is still running; the Finished connection in the constructor
  // retries later.
  if (!waitingSEF_ || Runner->Running()) return;
  ListTable table = std::move(*waitingSEF_);
  // The optional is emptied before ShowSEFTable runs, so a second call finds nothing to show.
  waitingSEF_.reset();
  ShowSEFTable(std::move(table));
}

void TScoreListForm::ShowRecordingSEF(const TOpenRecording& rec) {
  const TSefListResult* result = rec.Results().Find<TSefListResult>();
  // Serial identifies the FFT pass's result. Every scoring window calls this when its spectrum
  // file changes, so without the check the same list would be shown again.
  if (!result || result->Serial == shownSEF_) return;
  shownSEF_ = result->Serial;
  ShowSEFTable(result->Table);
}

}  // namespace morvane
