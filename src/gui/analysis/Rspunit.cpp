/*
 * Builds the respiration window and runs its search in two stages. Run checks the recording and
 * the chosen scoring kind, starts the scoring window's automatic scoring, and waits for that
 * window's next PassFinished. Search then prepares the input, copies the sleep states into it and
 * starts runner_ under the scoring window's pass lock. Finish stores a completed result in the
 * recording's TRespirationAnalysis, but only while the results generation taken at the start still
 * matches. Fill draws that analysis, or an empty one, into DataListSG, whose Notes column writes
 * back through SetEventNote. scoring_ keeps Running true between the two stages, and filling_
 * makes the edit handler ignore the table's own refills.
 */
#include "gui/analysis/Rspunit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "core/common/FileUtil.h"
#include "core/lists/ListTable.h"
#include "core/recording/ChannelConfig.h"
#include "core/scoring/AutoScore.h"
#include "core/scoring/OpenRecording.h"
#include "gui/analysis/Rspdataunit.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "gui/shared/Windows.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "platform/WindowPlacement.h"

namespace morvane {

namespace {

// The only table column that takes typing: Fill makes every other column read-only, and
// DataListSGEditingDone ignores edits anywhere else.
constexpr int kNotesColumn = 5;

// Lays the widgets left to right in a frame without margins; the trailing stretch keeps them at
// their natural width on the left.
QFrame* Row(QWidget* parent, std::initializer_list<QWidget*> widgets) {
  auto* f = new QFrame(parent);
  auto* l = new QHBoxLayout(f);
  l->setContentsMargins(0, 0, 0, 0);
  for (QWidget* w : widgets) l->addWidget(w);
  l->addStretch();
  return f;
}

}  // namespace

TRSPForm::TRSPForm(TScoringForm* form) : TScoringTool(form), runner_(this) {
  setObjectName(QStringLiteral("RSPForm"));
  setWindowTitle(QStringLiteral("Respiration"));
  setAccessibleName(QStringLiteral("Respiration"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);

  ALengthUpDown = MakeSpinBox(this, "ALengthUpDown", QStringLiteral("Length (ms) >="), 500, 3000, 1000);
  // The arrows and keys move the length by 10 ms per step.
  ALengthUpDown->setSingleStep(10);
  ABAreaUpDown = MakeSpinBox(this, "ABAreaUpDown", QStringLiteral("Apnea (% of Mean) "), 1, 25, 20);
  HBAreaUpDown = MakeSpinBox(this, "HBAreaUpDown", QStringLiteral("Hypopnea (% of Mean)"), 25, 60, 40);
  RunButton = MakeButton(this, "RunButton", QStringLiteral("Run"));
  // The two pairs of radio buttons choose independently: each pair has a
  // frame of its own.
  auto* kind = new QFrame(this);
  EMGRadioButton = MakeRadio(kind, "EMGRadioButton", QStringLiteral("EMG Score"));
  PZARadioButton = MakeRadio(kind, "PZARadioButton", QStringLiteral("Piezo Score"), true);
  {
    auto* l = new QHBoxLayout(kind);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(EMGRadioButton);
    l->addWidget(PZARadioButton);
  }
  ShowDataButton = MakeButton(this, "ShowDataButton", QStringLiteral("Show Data"));
  SaveBitBtn = MakePictureButton(this, "SaveBitBtn", {}, QStringLiteral("Save To XLS File"), QStyle::SP_DialogSaveButton);
  CopyBitBtn = MakePictureButton(this, "CopyBitBtn", {}, QStringLiteral("Copy Data To Clipboard"),
                                 QStyle::SP_FileDialogDetailedView);
  PrintBitBtn = MakePictureButton(this, "PrintBitBtn", {}, QStringLiteral("Print Chart"), QStyle::SP_FileIcon);
  // The window lists events and draws no chart: nothing to print.
  PrintBitBtn->setEnabled(false);
  PrintBitBtn->setToolTip(QStringLiteral("Print Chart: not available (this window has no chart; "
                                         "\"Save To XLS File\" or \"Copy Data To Clipboard\" keep the list)"));
  auto* list = new QFrame(this);
  ApneaRadioButton = MakeRadio(list, "ApneaRadioButton", QStringLiteral("Apnea"));
  HypopneaRadioButton = MakeRadio(list, "HypopneaRadioButton", QStringLiteral("Hypopnea"), true);
  {
    auto* l = new QHBoxLayout(list);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(ApneaRadioButton);
    l->addWidget(HypopneaRadioButton);
    l->addStretch();
  }
  // Two header rows, so data rows begin at row 2; the click and edit handlers subtract 2 from the
  // row to get an event index.
  DataListSG = new StringGrid(6, 2, this);
  Named(DataListSG, "DataListSG", QStringLiteral("Events"));
  DataListSG->SetFixedRows(2);
  DataListSG->SetFixedCols(0);
  // Editable so the Notes column can take a note; Fill then limits typing to that column.
  DataListSG->SetEditable(true);
  MessagePanel = MakePanel(this, "MessagePanel", QStringLiteral("   Progress"));
  ProgressBar1 = MakeProgressBar(MessagePanel, "ProgressBar1", QStringLiteral("Progress"));
  ProgressBar1->setRange(0, 100);
  CancelButton = MakeButton(MessagePanel, "CancelButton", QStringLiteral("Cancel"));
  {
    auto* l = new QHBoxLayout(MessagePanel);
    l->addWidget(new QLabel(QStringLiteral("   Progress"), MessagePanel));
    l->addWidget(ProgressBar1, 1);
    l->addWidget(CancelButton);
  }
  // Shown from the start of a run and hidden again on every path by which Run, the PassFinished
  // slot, Search or Finish ends it.
  MessagePanel->hide();

  auto* grid = new QGridLayout;
  grid->addWidget(MakeLabel(this, "Label1", QStringLiteral("Length (ms) >="), ALengthUpDown), 0, 0);
  grid->addWidget(ALengthUpDown, 0, 1);
  grid->addWidget(MakeLabel(this, "Label2", QStringLiteral("Apnea (% of Mean) "), ABAreaUpDown), 1, 0);
  grid->addWidget(ABAreaUpDown, 1, 1);
  grid->addWidget(MakeLabel(this, "Label3", QStringLiteral("Hypopnea (% of Mean)"), HBAreaUpDown), 2, 0);
  grid->addWidget(HBAreaUpDown, 2, 1);
  grid->addWidget(kind, 0, 2);
  grid->addWidget(Row(this, {RunButton, ShowDataButton}), 1, 2);
  grid->addWidget(Row(this, {SaveBitBtn, CopyBitBtn, PrintBitBtn}), 2, 2);
  grid->setColumnStretch(3, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(list);
  layout->addWidget(DataListSG, 1);
  layout->addWidget(MessagePanel);
  resize(560, 480);

  // The runner drives this bar during the search; its text lines go to the score-configuration
  // window's message line when that window exists and are dropped otherwise.
  runner_.Bar = ProgressBar1;
  runner_.OnText = [](const std::string& text) {
    if (auto* config = Windows().Find<TScoringConfigForm>()) config->SetMessageText(text);
  };
  // However the search ends (done, stopped, refused, failed, or its pass
  // threw and no result came), its progress line gives way; Finish then
  // says how it ended.
  connect(&runner_, &TPassRunner::Finished, this, GuardedSlot([] {
    auto* config = Windows().Find<TScoringConfigForm>();
    // Only a line that still begins with "Please wait" is replaced, so any other message already
    // there is kept.
    if (config && config->MessageStaticText->text().startsWith(QStringLiteral("Please wait")))
      config->SetMessageText("Respiration search ended");
  }));
  // The commands that would start another pass, and the settings it reads,
  // wait for this one; "Cancel" stays at hand.
  runner_.Disable.clear();
  // Neither the Apnea/Hypopnea frame nor Cancel is in this list, so the list choice and stopping
  // stay available during a search.
  for (QWidget* w : std::initializer_list<QWidget*>{RunButton, ALengthUpDown, ABAreaUpDown, HBAreaUpDown, kind,
                                                    ShowDataButton, SaveBitBtn, DataListSG})
    runner_.Disable.emplace_back(w);
  // The scoring window's pass lock is held while the search runs (see Run).

  connect(RunButton, &QPushButton::clicked, this, GuardedSlot([this] { RunButtonClick(); }));
  connect(CancelButton, &QPushButton::clicked, this, GuardedSlot([this] { runner_.Cancel(); }));
  // Checked by a click, the keyboard or an assistive tool alike.
  connect(ApneaRadioButton, &QRadioButton::toggled, this, [this](bool on) {
    // toggled fires for the button turning on and for the one turning off; reacting only to the
    // checked one fills the table once per switch.
    if (on) Guarded([this] { ApneaRadioButtonClick(); });
  });
  connect(HypopneaRadioButton, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Guarded([this] { HypopneaRadioButtonClick(); });
  });
  connect(CopyBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { CopyBitBtnClick(); }));
  connect(SaveBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { SaveBitBtnClick(); }));
  connect(ShowDataButton, &QPushButton::clicked, this, GuardedSlot([this] { ShowDataButtonClick(); }));
  connect(DataListSG, &StringGrid::CellClick, this,
          [this](int col, int row) { Guarded([&] { DataListSGClick(col, row); }); });
  connect(DataListSG, &StringGrid::EditText, this,
          [this](int col, int row, const QString& text) { Guarded([&] { DataListSGEditingDone(col, row, text); }); });
  // Fills the table at once: without an open recording Fill shows only the headers, with the
  // up-downs' parameters.
  ShowEvents();
}

TRSPForm::~TRSPForm() = default;

// Null without an open recording; otherwise the scoring window's analysis of this type, which
// Finish also checks for null.
TRespirationAnalysis* TRSPForm::Analysis() const {
  const TOpenRecording* rec = Recording();
  if (rec == nullptr || !rec->IsOpen()) return nullptr;
  return Form()->ToolAnalysis<TRespirationAnalysis>();
}

TRespirationParameters TRSPForm::ReadParameters() const {
  return TRespirationParameters::FromControls(ALengthUpDown->value(), ABAreaUpDown->value(), HBAreaUpDown->value());
}

// The channel type id passed to the automatic scoring: PZA while "Piezo Score" is checked,
// otherwise EMG.
int TRSPForm::AutoScoreKind() const { return PZARadioButton->isChecked() ? ChannelTypeId::PZA : ChannelTypeId::EMG; }

void TRSPForm::RunButtonClick() { Run(); }

bool TRSPForm::Run(std::optional<std::pair<std::int64_t, std::int64_t>> window) {
  TScoringForm* form = Form();
  // Every refusal below returns false before MessagePanel is shown, so a refused click leaves the
  // window unchanged.
  if (form == nullptr || Running()) return false;
  // Another pass holds the recording (or runs in another window): told, as
  // every command tells it; no second hold.
  if (form->RefusedForHold()) return false;
  // A pass running in any scoring window blocks this run, not only one in this window's form.
  if (TScoringForm::RunningPasses() > 0) {
    MessageBox(kWaitForPass, kMessageCaption, Buttons::Ok);
    return false;
  }
  const TOpenRecording& rec = form->Recording;
  if (!rec.IsOpen()) return false;
  const TRespirationParameters parameters = ReadParameters();
  // Refusals before anything changes.
  if (TResult<TRespirationInput> check = PrepareRespirationSearch(rec, parameters); !check) {
    MessageBox(check.Error().Text, check.Error().Caption, Buttons::Ok);
    return false;
  }
  // The chosen automatic scoring needs a channel of its kind: refused by name
  // before the score file is touched.
  std::string refusal = AutoScoreChannelRefusal(
      rec.FileConfig(), AutoScoreKind(),
      "\"Auto RSP\" with \"" + (PZARadioButton->isChecked() ? PZARadioButton : EMGRadioButton)->text().toStdString() + "\"");
  if (!refusal.empty()) {
    // Where the other kind is chosen, when the recording has its channel;
    // this window is shown clear of the score configuration to choose it.
    QRadioButton* other = PZARadioButton->isChecked() ? EMGRadioButton : PZARadioButton;
    const int otherKind = other == PZARadioButton ? ChannelTypeId::PZA : ChannelTypeId::EMG;
    // An empty refusal for the other kind means the recording has that channel, so the hint to
    // switch is added only then.
    if (AutoScoreChannelRefusal(rec.FileConfig(), otherKind, {}).empty())
      refusal += " Choose \"" + other->text().toStdString() +
                 "\" in the Respiration window, then \"Run\" there or \"Auto RSP\" again.";
    ShowClearOfScoreConfig();
    MessageBox(refusal, "Message", Buttons::Ok);
    return false;
  }
  // The window defaults first to the configuration window's score window, and then to the whole
  // recording, from 0 to its length in seconds.
  if (!window && Windows().Find<TScoringConfigForm>()) window = Windows().Find<TScoringConfigForm>()->ScoreWindowSeconds();
  if (!window) window = std::make_pair(std::int64_t{0}, rec.FileConfig().LengthSeconds64);

  // Automatic scoring of the kind: the scoring window's own pass, on its thread.
  MessagePanel->show();
  ProgressBar1->setValue(0);
  // These guarded pointers let the code after RunAutoScoring, and the later slot, see whether
  // either window was deleted meanwhile.
  const QPointer<TRSPForm> self(this);
  const QPointer<TScoringForm> target(form);
  const bool scored = form->RunAutoScoring(AutoScoreKind(), window->first, window->second);
  if (!self) return false;
  if (!scored) {
    MessagePanel->hide();
    return false;
  }
  // The search goes on once the scoring window's pass has ended.
  scoring_ = true;
  // A single-shot connection: only the next PassFinished continues this run. The parameters read
  // at the click are captured, so later changes to the up-downs don't reach this search.
  connect(form, &TScoringForm::PassFinished, this, [this, target, parameters] {
    scoring_ = false;
    // A scoring stopped ("Cancel", a close) or failed ends the run here.
    if (!target || target->LastAutoScore.Stopped || target->LastAutoScore.Failed()) {
      MessagePanel->hide();
      return;
    }
    Guarded([&] { Search(target, parameters); });
  }, Qt::SingleShotConnection);
  return true;
}

bool TRSPForm::Search(QPointer<TScoringForm> target, const TRespirationParameters& parameters) {
  // The scoring window must still be this window's form and have its recording open; otherwise the
  // run ends without a message.
  if (!target || target != Form() || !target->Recording.IsOpen()) {
    MessagePanel->hide();
    return false;
  }
  // Checked again after the scoring, with the same refusals as in Run, and this time they are
  // reported here.
  TResult<TRespirationInput> prepared = PrepareRespirationSearch(target->Recording, parameters);
  if (!prepared) {
    MessagePanel->hide();
    MessageBox(prepared.Error().Text, prepared.Error().Caption, Buttons::Ok);
    return false;
  }
  TRespirationInput input = std::move(prepared).Value();
  // The states the scoring just produced are copied into the input on the GUI thread; the worker
  // lambda gets its own copy of input.
  CaptureRespirationStates(target->Recording, input);
  // Snapshot that Finish compares against: when the results generation differs by then, the result
  // is dropped.
  const std::uint64_t generation = target->Recording.Results().Generation();
  // The search holds the recording from before its start; refused (told)
  // while another pass holds it, which the automatic scoring that just ended
  // leaves no room for.
  const bool started = HoldPassLock(*target, runner_, [this, generation, parameters, input = std::move(input)] {
    return runner_.Start<TRespirationResult>(
        [input](TProgress& progress) { return SearchRespiration(input, ReadRespirationSamples(input), progress); },
        [this, generation, parameters](TRespirationResult result) { Finish(std::move(result), generation, parameters); });
  });
  if (!started) {
    MessagePanel->hide();
    return false;
  }
  return true;
}

void TRSPForm::Finish(TRespirationResult result, std::uint64_t generation,
                      const TRespirationParameters& parameters) {
  // Hidden first, so every return below leaves the panel closed.
  MessagePanel->hide();
  // How the search ended replaces its progress line in every case.
  const auto endLine = [](const std::string& line) {
    if (auto* config = Windows().Find<TScoringConfigForm>()) config->SetMessageText(line);
  };
  TScoringForm* form = Form();
  // The recording the search read may have gone meanwhile.
  if (form == nullptr || !form->Recording.IsOpen() || form->Recording.Results().Generation() != generation) {
    endLine("Respiration search ended; its recording is no longer open");
    return;
  }
  using O = TRespirationResult::TOutcome;
  // A stop through Cancel ends with a status line only and no message box.
  if (result.Outcome == O::Stopped) {
    endLine("Respiration search stopped");
    return;
  }
  if (result.Outcome != O::Completed) {
    // Only the first line goes to the status line, e.g. "x\ny" gives "...: x"; the full message
    // follows in a box.
    endLine("Respiration search ended without events: " + result.Message.substr(0, result.Message.find('\n')));
    MessageBox(result.Message, kMessageCaption, Buttons::Ok);
    return;
  }
  // The search's hold went back when it finished and no other pass can hold
  // the recording meanwhile (one hold at a time): the result is stored. Should
  // it still be refused, the user is told why instead of losing it silently.
  TRespirationAnalysis* held = form->ToolAnalysis<TRespirationAnalysis>();
  if (held == nullptr) {
    const std::string why = form->HoldRefusal();
    endLine("Respiration search finished; its result was not stored");
    MessageBox("The respiration search has finished, but its result could not be stored: " +
                   (why.empty() ? std::string(kWaitForPass) : why) + " Press \"Run\" again then.",
               kMessageCaption, Buttons::Ok);
    return;
  }
  endLine("Respiration search finished");
  TRespirationAnalysis& a = *held;
  // Copied before result is moved into the analysis, so the note can still be shown after the
  // table is refreshed.
  const std::string note = result.Message;
  // Stored with the result, so Fill labels the table with the values this search used rather than
  // the current up-downs.
  a.Parameters = parameters;
  a.Result = std::move(result);
  ShowEvents();
  // The view shows the segment the keys score next: the first.
  MoveTo(0);
  // setChecked(true) on an unchecked radio emits toggled, which fills the data table; an already
  // checked one emits nothing, so ShowAll is called directly.
  if (data_) {
    if (data_->ShowAllSegmentRadioButton->isChecked())
      data_->ShowAll();
    else
      data_->ShowAllSegmentRadioButton->setChecked(true);  // fills the table
  }
  if (!note.empty()) MessageBox(note, kMessageCaption, Buttons::Ok);
}

// Does nothing when the scoring window is gone or its recording is closed.
void TRSPForm::MoveTo(std::int32_t segment) {
  TScoringForm* form = Form();
  if (form == nullptr || !form->Recording.IsOpen()) return;
  form->GoToSegment(segment);
}

bool TRSPForm::ShowingHypopneas() const { return HypopneaRadioButton->isChecked(); }

void TRSPForm::ShowEvents() {
  if (TRespirationAnalysis* a = Analysis()) ListEvents(a->Result.DetectedEvents, a->ListedEvents);
  Fill(ShowingHypopneas());
}

void TRSPForm::ShowApneas() { Fill(false); }

void TRSPForm::ShowHypopneas() { Fill(true); }

void TRSPForm::ApneaRadioButtonClick() { ShowApneas(); }

void TRSPForm::HypopneaRadioButtonClick() { ShowHypopneas(); }

void TRSPForm::Fill(bool hypopneas) {
  const TRespirationAnalysis* a = Analysis();
  // A default analysis used when none exists, so the table still gets its headers with no events.
  static const TRespirationAnalysis kNone;
  const TRespirationAnalysis& shown = a != nullptr ? *a : kNone;
  // Stored parameters are used only once a search produced breaths; before that, the current
  // up-downs.
  const TRespirationParameters p = a != nullptr && a->Result.BreathsReady ? a->Parameters : ReadParameters();
  const ListTable table = RespirationEventTable(shown.Result.DetectedEvents, shown.ListedEvents, hypopneas, p);
  // While filling_ is set, DataListSGEditingDone ignores the edit reports that refilling raises.
  filling_ = true;
  DataListSG->Clear();
  DataListSG->SetRowCount(static_cast<int>(table.RowCount()));
  DataListSG->SetFixedRows(2);
  // Only the notes take typing.
  for (std::int64_t c = 0; c < table.ColumnCount(); ++c)
    DataListSG->SetColReadOnly(static_cast<int>(c), c != kNotesColumn);
  for (std::int64_t r = 0; r < table.RowCount(); ++r)
    for (std::int64_t c = 0; c < table.ColumnCount(); ++c)
      DataListSG->SetCells(static_cast<int>(c), static_cast<int>(r), table.Cell(r, c));
  filling_ = false;
  DataListSG->resizeColumnsToContents();
}

void TRSPForm::DataListSGClick(int /*col*/, int row) {
  const TRespirationAnalysis* a = Analysis();
  TScoringForm* form = Form();
  if (a == nullptr || form == nullptr) return;
  const TREvent& ev = a->Result.DetectedEvents;
  const bool hyp = ShowingHypopneas();
  const std::vector<TApnea>& list = hyp ? ev.Hypopneas : ev.Apneas;
  // Only the first count entries are events, capped at the vector size so indexing stays in range;
  // e.g. a count of 3 with 5 entries makes rows 2 to 4 clickable.
  const std::int64_t n = std::min<std::int64_t>(hyp ? ev.HypopneaCount : ev.ApneaCount, static_cast<std::int64_t>(list.size()));
  if (row < 2 || row > n + 1) return;
  const TApnea& e = list[static_cast<std::size_t>(row - 2)];
  // An event whose segment lies outside the recording's window segments is not navigated to.
  if (e.Segment < 0 || e.Segment >= form->Recording.WindowSegments()) return;
  form->GoToSpan(e.Segment, e.StartMs, e.EndMs);
}

void TRSPForm::DataListSGEditingDone(int col, int row, const QString& text) {
  if (filling_ || col != kNotesColumn) return;
  TRespirationAnalysis* a = Analysis();
  if (a == nullptr || row < 2) return;
  // When SetEventNote returns false, nothing is rewritten and the cell keeps the typed text.
  if (!SetEventNote(a->ListedEvents, ShowingHypopneas(), row - 2, text.toStdString())) return;
  // The cell shows the note as kept.
  const std::vector<TApnea>& notes = ShowingHypopneas() ? a->ListedEvents.Hypopneas : a->ListedEvents.Apneas;
  filling_ = true;
  // Rewritten with the kept note, which may differ from what was typed; filling_ stops the rewrite
  // from re-entering this handler.
  DataListSG->SetCells(col, row, notes[static_cast<std::size_t>(row - 2)].Note());
  filling_ = false;
}

void TRSPForm::CopyBitBtnClick() { DataListSG->CopyToClipboard(); }

void TRSPForm::SaveBitBtnClick() {
  const TOpenRecording* rec = Recording();
  TSaveDialog& dialog = SharedSaveDialog();
  // Suggests the recording's base name with .xlsx, or an empty name when no recording is open.
  dialog.FileName = rec != nullptr && rec->IsOpen() ? rec->BaseName() + ".xlsx" : std::string();
  dialog.DefaultExt = "xlsx";
  dialog.Filter = "Microsoft Excel File (*.xlsx)|*.xlsx";
  dialog.FilterIndex = 1;
  if (!dialog.Execute()) return;
  std::string error;
  // A failure without an error text gets a generic message naming the file.
  if (!DataListSG->SaveToXLS(dialog.FileName, &error))
    MessageBox(error.empty() ? "Cannot save " + dialog.FileName : error, kErrorCaption, Buttons::Ok);
}

TRSPDataForm* TRSPForm::DataForm() {
  // data_ is a QPointer, so if the data window is destroyed, the next call makes a new one.
  if (!data_) data_ = new TRSPDataForm(this);
  return data_;
}

void TRSPForm::ShowDataButtonClick() {
  TRSPDataForm* d = DataForm();
  // Shown and raised before filling, using the same check-or-toggle logic as Finish.
  d->show();
  d->raise();
  if (d->ShowAllSegmentRadioButton->isChecked())
    d->ShowAll();
  else
    d->ShowAllSegmentRadioButton->setChecked(true);  // fills the table
}

void TRSPForm::RecordingOpened() { ShowEvents(); }

void TRSPForm::RecordingClosing() {
  // The analysis goes with the recording.
  QPointer<TRSPForm> self(this);
  // Queued, so the refresh runs after the closing has finished and the analysis is gone; self
  // covers this window being deleted first.
  QMetaObject::invokeMethod(
      this, [self] { if (self) self->ShowEvents(); }, Qt::QueuedConnection);
}

void TRSPForm::ShowClearOfScoreConfig() {
  show();
  // Moved only when the configuration window exists and is visible.
  if (const auto* config = Windows().Find<TScoringConfigForm>(); config && config->isVisible()) MoveClearOf(this, config);
  raise();
  activateWindow();
}

TRSPForm* ShowRespirationWindow(TScoringForm& form) { return ShowScoringTool<TRSPForm>(&form); }

}  // namespace morvane
