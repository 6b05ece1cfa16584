/*
 * Runs the scoring window. It opens a recording from a file dialog or a path and brings forward
 * any window that already holds the same recording. It fills the score-configuration window during
 * the open steps, then drives the page, segment and channel views from the track bars, the channel
 * list and the buttons. Tool windows reach the recording through the commands here and take it for
 * a pass through HoldForPass, which stacks a lease and disables the panels until the runner
 * finishes or is freed. While a pass runs or a lease is out, Guard drops commands and closing
 * first asks to stop the passes; closing also writes any unsaved score.
 */
#include "gui/scoring/Scoringunit.h"

#include "core/analysis/EMGAnalysis.h"
#include "core/analysis/HourlyTemperature.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/lists/ListTable.h"
#include "core/scoring/AutoScore.h"
#include "core/scoring/ChannelEdits.h"
#include "gui/shared/Windows.h"
#include "gui/shared/FrameWindow.h"
#include "gui/analysis/Emgunit.h"
#include "gui/analysis/Hrvunit.h"
#include "gui/analysis/Rspunit.h"
#include "gui/scoring/Eventdataunit.h"
#include "gui/scoring/Focusunit.h"
#include "gui/scoring/HourlySummaryPanel.h"
#include "gui/scoring/Playerunit.h"
#include "gui/scoring/ScoringFormParts.h"
#include "gui/scoring/ScoringTool.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "core/common/DeferredSink.h"
#include "core/common/MemoryLimit.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/PassRunner.h"
#include "platform/PassStops.h"
#include "platform/Screen.h"
#include "core/common/Result.h"

namespace morvane {

namespace {

// Pairs a colour value with the text shown for it in a TColorBox.
struct TNamedColor {
  TColor Color;
  const char* Name;
};
// The fixed entries of every TColorBox, in list order; each item's data holds the colour value, so
// findData can locate a colour again.
constexpr TNamedColor kStandardColors[] = {
    {clBlack, "Black"},   {clMaroon, "Maroon"}, {clGreen, "Green"},     {clOlive, "Olive"},
    {clNavy, "Navy"},     {clPurple, "Purple"}, {clTeal, "Teal"},       {clGray, "Gray"},
    {clSilver, "Silver"}, {clRed, "Red"},       {clLime, "Lime"},       {clYellow, "Yellow"},
    {clBlue, "Blue"},     {clFuchsia, "Fuchsia"}, {clAqua, "Aqua"},     {clWhite, "White"},
    {clMoneyGreen, "Money Green"}, {clSkyBlue, "Sky Blue"}, {clCream, "Cream"},
    {clMedGray, "Medium Gray"},
};

}  // namespace

using namespace scoring_parts;

// ---------------------------------------------------------------------------
// Colour box

TColorBox::TColorBox(QWidget* parent) : QComboBox(parent) {
  // Tab-only focus puts the box in the class of controls that TakeFocus lets keep the focus after
  // keyboard use.
  setFocusPolicy(Qt::TabFocus);
  for (const TNamedColor& c : kStandardColors) {
    QPixmap swatch(16, 12);
    swatch.fill(ToQColor(c.Color));
    // The colour travels as the item's uint data; Selected and SetSelected both match on that
    // data, never on the text.
    addItem(QIcon(swatch), QString::fromLatin1(c.Name), QVariant::fromValue<uint>(c.Color));
  }
}

// An empty box has no valid current data, so this returns black rather than an undefined colour.
TColor TColorBox::Selected() const {
  const QVariant v = currentData();
  return v.isValid() ? static_cast<TColor>(v.toUInt()) : clBlack;
}

void TColorBox::SetSelected(TColor color) {
  // Only the low three bytes take part in matching, so a value with extra high bits still finds
  // its standard entry.
  color &= 0xFFFFFF;
  int i = findData(QVariant::fromValue<uint>(color));
  // A colour not in the list gets a new swatch item, labelled with its value in hex behind a
  // dollar sign and zero-padded to eight digits, and that new last item is selected.
  if (i < 0) {
    QPixmap swatch(16, 12);
    swatch.fill(ToQColor(color));
    addItem(QIcon(swatch), QStringLiteral("$%1").arg(color, 8, 16, QLatin1Char('0')).toUpper(),
            QVariant::fromValue<uint>(color));
    i = count() - 1;
  }
  setCurrentIndex(i);
}

// ---------------------------------------------------------------------------
// Construction

TScoringForm::TScoringForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ScoringForm"));
  setWindowTitle(QStringLiteral("Score"));
  setAccessibleName(QStringLiteral("Score"));
  setFocusPolicy(Qt::StrongFocus);
  BuildControls();

  // The runner has to exist before the status sink is wired, because LoadEventFile and the passes
  // report their progress through sink_.
  BuildRunner();
  recording_.SetMessageSink(&sink_);
  // Every status text is kept in statusShown_ and copied to the configuration window's message
  // line when that window exists, so both windows show the same state.
  sink_.OnStatus = [this](const std::string& text) {
    statusShown_ = text;
    if (auto* config = Windows().Find<TScoringConfigForm>()) config->SetMessageText(text);
    // A write that succeeds or fails says so on the message line.
    ShowScoreWriteState();
  };

  // PageTrackBar only gets its real maximum in AfterScoringStarted, once the pages are known.
  PageTrackBar->setMaximum(71);
  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  // A single-shot timer with a one-second interval runs the first layout after construction; while
  // a pass is running it restarts itself, so the views are laid out only after the pass has ended.
  Timer->setSingleShot(true);
  Timer->setInterval(1000);
  connect(Timer, &QTimer::timeout, this, [this] {
    if (PassRunning()) {
      Timer->start();  // laid out once the pass has ended
      return;
    }
    // Passing false keeps the keyboard focus where it is during a layout the user did not trigger.
    Guard([this] {
      LayoutViews();
      if (recording_.IsScoring()) DrawPage();
    }, false);
  });
  Timer->start();
  VideoTimer = new QTimer(this);
  VideoTimer->setObjectName(QStringLiteral("VideoTimer"));
  VideoTimer->setSingleShot(true);
  // Video synchronisation runs 50 ms after VideoOnBitBtnClick starts this timer, through Guard, so
  // it is skipped while a pass holds the recording.
  VideoTimer->setInterval(50);
  connect(VideoTimer, &QTimer::timeout, this, [this] { Guard([this] { SyncVideo(); }, false); });
  SetColorScheme(1);

  // The screen width has to be set before PageSegments is read for the segment bar's range on the
  // next line.
  recording_.SetScreenWidth(ScreenWidth());
  SegmentTrackBar->setMaximum(recording_.PageSegments() - 1);
  Points.reserve(32768);

  ConnectHandlers();
  // The application-wide event filter is removed again in the destructor; it must not outlive this
  // object.
  qApp->installEventFilter(this);
}

TScoringForm::~TScoringForm() {
  if (qApp) qApp->removeEventFilter(this);
  // Every pass still running ends (asked to stop, then joined) before the
  // recording goes: the tool windows' (freeing a tool frees its runner, which
  // waits for its thread), then the window's own.
  CancelPasses();
  // Tool windows are freed before this window's own Runner, and each freed tool frees its runner,
  // which waits for its thread; only after that do the holds and the sink go.
  for (TScoringTool* tool : findChildren<TScoringTool*>(Qt::FindDirectChildrenOnly)) delete tool;
  // By the time holders_ is cleared, any runner it named has been freed, so nothing still refers
  // to these entries.
  holders_.clear();
  delete Runner;
  Runner = nullptr;
  passLocks_.clear();
  // The recording must not report to sink_ once the window is gone, so the sink is detached last.
  recording_.SetMessageSink(nullptr);
}


// Runs a user command through Guarded, then optionally returns the focus to the page;
// RefusesCommands blocks everything while a pass runs or a lease is out.
void TScoringForm::Guard(const std::function<void()>& f, bool takeFocus) {
  // While a pass runs it holds the recording: the window's commands wait
  // (the runner holds the user's input back; this catches what comes
  // another way, such as an action of an assistive tool).
  if (RefusesCommands()) return;
  Guarded(f);
  if (takeFocus) TakeFocus();
}

// Focus stays on a tab-focus child that is not a page view, for example a TColorBox the keyboard
// reached; in every other case the window itself takes the focus.
void TScoringForm::TakeFocus() {
  // A control the keyboard reached (one that takes the focus by Tab only)
  // keeps it after it acted; a click leaves the focus on the page.
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus != this && isAncestorOf(focus) && focus->focusPolicy() == Qt::TabFocus && !IsPage(focus))
    return;
  setFocus(Qt::OtherFocusReason);
}

// Without an MDI area the bare widget deletes itself on close; with one, the sub-window does, and
// the window is shown maximised. In both cases the new form is registered with Windows() as the
// scoring window.
TScoringForm* CreateScoringWindow(QMdiArea* area) {
  auto* form = new TScoringForm;
  if (area) {
    QMdiSubWindow* sub = area->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->showMaximized();
  } else {
    form->setAttribute(Qt::WA_DeleteOnClose);
  }
  Windows().Set<TScoringForm>(form);
  return form;
}

// ---------------------------------------------------------------------------
// Open routine

bool TScoringForm::OpenRecording() {
  // A running pass blocks opening. If this window has no recording yet, it closes, the same as
  // after a cancelled dialog.
  if (RunningPasses() > 0) {
    // The running pass works on an open recording; nothing is opened or
    // closed under it. A window that holds no recording yet goes again.
    MessageBox(kWaitForPass, kMessageCaption, Buttons::Ok);
    if (!recording_.IsOpen()) CloseWindow();
    return false;
  }
  TOpenDialog& dialog = SharedOpenDialog();
  dialog.DefaultExt = "odf";
  dialog.Filter = "Config file (*.odf)|*.odf";
  dialog.FilterIndex = 1;
  VideoOnBitBtn->setEnabled(false);
  // A cancelled dialog closes the window; a window left empty after OpenRecording serves no
  // purpose.
  if (!dialog.Execute()) {
    CloseWindow();
    return false;
  }
  if (OpenRecordingFile(dialog.FileName)) return true;
  // The reason has been told; a window left without a recording goes, as
  // after a cancelled dialog.
  if (!recording_.IsOpen()) CloseWindow();
  return false;
}

// Opens path into this window and returns true only when the recording opened; a refusal has
// already been shown to the user.
bool TScoringForm::OpenRecordingFile(const std::string& path) {
  if (RunningPasses() > 0) {
    MessageBox(kWaitForPass, kMessageCaption, Buttons::Ok);
    return false;
  }
  // Two windows never hold one score file: the window that has the
  // recording (or one sharing its companions, or whose score file is this
  // one's under another name) comes to the front instead, after this one has
  // gone when it holds nothing.
  for (QWidget* w : QApplication::allWidgets()) {
    auto* other = qobject_cast<TScoringForm*>(w);
    if (!other || other == this || other->closing_ || !other->recording_.IsOpen() ||
        !SameRecordingCompanions(other->recording_.RecordingPath(), path))
      continue;
    // A link is not what the user chose: both names are told.
    if (const std::string linked = LinkedScoreFile(other->recording_.RecordingPath(), path); !linked.empty())
      MessageBox(LinkedScoreFileText(path, linked, other->recording_.RecordingPath(), other->recording_.ScoreFileName()),
                 kMessageCaption, Buttons::Ok);
    // Raising happens on the next event-loop turn through a QPointer, so a window freed before
    // then is simply skipped.
    const QPointer<TScoringForm> shown(other);
    QTimer::singleShot(0, other, [shown] {
      if (shown) shown->BringToFront();
    });
    return false;
  }
  // Tool windows are told about the close before ResetViews clears the channel list and buttons.
  if (recording_.IsOpen()) emit RecordingClosing();
  ResetViews();
  TScoringConfigForm* config = Windows().Find<TScoringConfigForm>();
  // Serve has to run before OpenRecording so that the HeadersRead step fills the configuration
  // fields for this window's recording.
  if (config) config->Serve(this);  // its fields show this window's recording from now on
  TOpenRecording::TOpenSteps steps;
  // Runs once the headers are read and fills the configuration window in the order its contract
  // requires: file info, then channels, then FFT options. Only after that is the window shown and
  // raised.
  steps.HeadersRead = [config, &path] {
    if (!config) return;
    config->ShowFileInfo(path);
    config->ShowChannels();
    config->ApplyFFTOptions();
    config->show();
    config->raise();
  };
  // Without a configuration window no score-window callback is given; which window OpenRecording
  // then uses is decided inside TOpenRecording.
  if (config) steps.ScoreWindowSeconds = [config] { return config->ScoreWindowSeconds(); };

  const TOpenRecording::TOpenOutcome outcome = recording_.OpenRecording(path, steps);
  ShowNotices(outcome.Notices, sink_);
  // A failed open puts back the plain title and refreshes the time label; the notices have already
  // been shown.
  if (outcome.Result != TOpenRecording::OpenResult::Opened) {
    setWindowTitle(QStringLiteral("Score"));
    TimeLabelText();
    return false;
  }
  AfterRecordingOpened();
  LoadEventFile(path);
  setWindowTitle(QStringLiteral("Score -- ") + Q(path));
  // The frame's caption is set again only when FrameCaption is not empty.
  if (TFrameWindow* frame = Windows().Find<TFrameWindow>(); frame && !frame->FrameCaption.empty())
    frame->setWindowTitle(Q(frame->FrameCaption));
  TimeLabelText();
  return true;
}

// Loads the recording's .EVE companion into Stimulation. The return value tells a caller whether
// the load is finished or still running on the runner.
TEventLoad TScoringForm::LoadEventFile(const std::string& recordingPath) {
  const std::string path = CompanionPath(recordingPath, ".EVE");
  Stimulation.Clear();
  const auto take = [this](const TEventLoad& load) {
    if (load.Outcome == TEventLoad::Status::Refused) MessageBox(load.Message, kMessageCaption, Buttons::Ok);
    if (load.Loaded()) ShowLoadedEventFile(Stimulation);
  };
  // A file at or under kEventBytesReadAtOnce is read at once, and so is any file when there is no
  // runner or the runner is busy. Only a larger file goes to the runner.
  if (FileSizeOf(path) <= kEventBytesReadAtOnce || !Runner || Runner->Running()) {
    const TEventLoad load = Stimulation.LoadEventFile(path);
    take(load);
    return load;
  }
  // A large file: read on the runner; the window answers and can cancel.
  auto data = std::make_shared<TStimulationData>();
  const bool started = Runner->Start<TEventLoad>(
      [data, path](TProgress& progress) {
        progress.SetText("Reading the event file " + path);
        return data->LoadEventFile(path, &progress);
      },
      [this, data, take](TEventLoad load) {
        if (load.Loaded()) Stimulation = std::move(*data);
        // The progress line goes; a cancelled read says so.
        sink_.Status(load.Outcome == TEventLoad::Status::Stopped ? "The event file was not read" : "");
        take(load);
        emit PassFinished();
      });
  TEventLoad reading;
  // Reading means the load continues on the runner and its result comes through take; Missing
  // means the runner refused to start.
  reading.Outcome = started ? TEventLoad::Status::Reading : TEventLoad::Status::Missing;
  return reading;
}

void TScoringForm::AfterRecordingOpened() {
  ShowSpectrumFileState();
  ShowScoreWriteState();
  VideoOnBitBtn->setEnabled(recording_.VideoAvailable());
  emit RecordingOpened();  // the summary panel and the tool windows fill themselves
  // Only the configuration window that still serves this window shows its file names; one now
  // serving another window is left alone.
  if (TScoringConfigForm* config = Windows().Find<TScoringConfigForm>(); config && config->Serves(this))
    config->ShowRecordingFiles(Recording);
}

// Sets the spectrum-bins control from the spectrum file, if one is open.
void TScoringForm::ShowSpectrumFileState() {
  if (!recording_.SpectraOpen()) return;
  // The bins control follows the last channel of the spectrum file.
  const TFileConfig& fft = recording_.FFTFileConfig();
  // Each FFT-enabled channel overwrites the control, so the last enabled channel sets the final
  // range and value.
  for (std::size_t i = 0; i < Count(fft.Info.ADCount, fft.ADChannels); ++i) {
    if (!fft.ADChannels[i].FFTEnabled) continue;
    // The blocker keeps FFTBinsUpDownChange from writing these values back into the selected
    // channel's settings.
    const QSignalBlocker block(FFTBinsUpDown);
    // A new range lays out the whole tool panel again (the spin box's width
    // follows it): set only when it changes.
    const int high = std::max(0, fft.ADChannels[i].FFTHighBin);
    if (FFTBinsUpDown->maximum() != high) FFTBinsUpDown->setMaximum(high);
    FFTBinsUpDown->setValue(std::min(41, FFTBinsUpDown->maximum()));
  }
}

// Clears the track bars, channel list and buttons before another recording is opened. Layout is
// redone only after the first layout has happened.
void TScoringForm::ResetViews() {
  SegmentTrackBar->setEnabled(false);
  PageTrackBar->setEnabled(false);
  ChannelListBox->clear();
  for (QPushButton* b : ChannelButtons) b->hide();
  InvalidateEnvelopes();
  if (layoutDone_) LayoutViews();
}

// ---------------------------------------------------------------------------
// Score window and scoring run

bool TScoringForm::SetScoreWindow(std::int64_t startSeconds, std::int64_t endSeconds) {
  // A refusal with no text still gets a generic message box; success shows the notices on the
  // status line.
  const TResult<TNotices> set = recording_.SetScoreWindow(startSeconds, endSeconds);
  if (set) {
    ShowNotices(set.Value(), sink_);
    return true;
  }
  MessageBox(set.Error().Text.empty() ? std::string("The score window was not changed") : set.Error().Text,
             kMessageCaption, Buttons::Ok);
  return false;
}

bool TScoringForm::StartManualScoring(std::int64_t startSeconds, std::int64_t endSeconds) {
  std::optional<TResult<TNotices>> started;
  // WithPageMemory reports an out-of-memory failure itself and leaves started empty. Both an empty
  // result and a refused result return false.
  WithPageMemory([&] { started = recording_.StartManualScoring(startSeconds, endSeconds); });
  // Out of memory was told by WithPageMemory; a refusal is told here.
  if (!started || !ShowOutcome(*started, sink_)) return false;
  // True only when the view setup succeeded and the recording really is in scoring mode
  // afterwards.
  return WithPageMemory([this] { AfterScoringStarted(); }) && recording_.IsScoring();
}

bool TScoringForm::StartScoring() {
  std::optional<TResult<TNotices>> started;
  WithPageMemory([&] { started = recording_.StartScoring(); });
  if (!started || !ShowOutcome(*started, sink_)) return false;
  return WithPageMemory([this] { AfterScoringStarted(); }) && recording_.IsScoring();
}

void TScoringForm::AfterScoringStarted() {
  // Analog-output and digital-input channels are never drawn: their rows are
  // marked hidden so that the rows and buttons match the views. (Scoring
  // started, so no pass holds the recording: the door opens.)
  if (const TResult<TRecordingEdit> edit = recording_.Edit()) {
    TFileConfig& rows = edit.Value().FileConfig();
    for (std::size_t r = 0; r < Count(rows.Info.ChannelTotal, rows.ChanConfigs); ++r) {
      TChanConfig& e = rows.ChanConfigs[r];
      if (e.Kind == ChannelKind::AnalogOut || e.Kind == ChannelKind::DigitalIn) e.Visible = 0;
    }
    // The visible count is recomputed after the flags change so the views and buttons agree on the
    // number of rows.
    rows.CountVisibleChannels();
  }
  const TFileConfig& fc = recording_.FileConfig();
  // The max with zero keeps the maxima non-negative even when a recording has no segments or
  // pages.
  SegmentTrackBar->setMaximum(std::max(0, recording_.PageSegments() - 1));
  PageTrackBar->setMaximum(std::max(0, recording_.LastPage()));
  // Positions the bars without their change handlers firing, before the bars are enabled.
  SetBarsQuietly();
  SegmentTrackBar->setEnabled(true);
  PageTrackBar->setEnabled(true);
  RebuildChannelList();
  LayoutViews();
  ReadPageSpectra();
  DrawPage();
  UpdateSegmentLabels();
  TimeLabelText();
  FocusSetChannels(*this, fc.Info.ADTotal);
  emit PagesLoaded();
  emit CurrentSegmentChanged(recording_.CurrentSegment());
  TakeFocus();
}

void TScoringForm::LoadPages() {
  ShowNotices(recording_.LoadPages().Notices, sink_);
  InvalidateEnvelopes();
  // The stored spectra follow the pages; the caller's DrawPage shows them.
  if (recording_.SpectrumFileOpen()) ShowNotices(morvane::ReadPageSpectra(recording_).Notices, sink_);
  emit PagesLoaded();
}

// ---------------------------------------------------------------------------
// Commands for the tool windows

void TScoringForm::GoToSegment(std::int32_t segment) {
  if (!recording_.IsOpen() || recording_.WindowSegments() <= 0) return;
  TOpenRecording& rec = recording_;
  segment = std::clamp(segment, 0, rec.WindowSegments() - 1);
  // The max with one avoids a division by zero when PageSegments is zero.
  const std::int32_t P = std::max(rec.PageSegments(), 1);
  rec.GoToSegment(segment);
  // The pages around it loaded, the track bars at its page and cell, the
  // page drawn with the cursor on it.
  if (rec.LoadedPageStart() != segment / P * P) LoadPages();
  SetBarsQuietly();
  Redraw();
  emit CurrentSegmentChanged(segment);
}

// Marks only when the move actually landed on segment; a clamped target leaves the expanded view
// unmarked.
void TScoringForm::GoToSpan(std::int32_t segment, double startMs, double endMs) {
  GoToSegment(segment);
  if (!recording_.IsOpen() || recording_.CurrentSegment() != segment) return;
  DrawExpandedView();
  MarkTimeSpan(startMs, endMs);
}

void TScoringForm::ReloadPages() {
  if (!recording_.IsScoring()) return;
  LoadPages();
  Redraw();
}

void TScoringForm::Redraw() {
  LayoutViews();
  DrawPage();
  UpdateSegmentLabels();
  TimeLabelText();
}

// Takes a lease on the recording for a pass and disables the tool and client panels along with the
// configuration window's pass commands. RefusesCommands already fails while any lease is out, so
// there is only ever one lock at a time.
bool TScoringForm::LockForPass() {
  // One hold at a time: a second pass never takes a recording another holds.
  if (RefusesCommands()) return false;
  passLocks_.push_back(recording_.TakeLease());
  // Each panel's enabled state is saved so that UnlockPass can put back exactly what was there.
  for (QWidget* w : std::initializer_list<QWidget*>{ToolPanel, ClientPanel}) lockedPanels_.emplace_back(w, w->isEnabled());
  for (auto& [w, enabled] : lockedPanels_) w->setEnabled(false);
  if (auto* config = Windows().Find<TScoringConfigForm>()) config->LockPassCommands(true);
  emit PassLockChanged(true);
  return true;
}

void TScoringForm::UnlockPass() {
  // Returns the newest lease. Panels and commands come back only when no lease is left.
  if (passLocks_.empty()) return;
  passLocks_.pop_back();
  if (!passLocks_.empty()) return;
  for (auto& [w, enabled] : lockedPanels_)
    if (w) w->setEnabled(enabled);
  lockedPanels_.clear();
  if (auto* config = Windows().Find<TScoringConfigForm>()) config->LockPassCommands(false);
  emit PassLockChanged(false);
}

// Returns an empty string when nothing but the caller's own runner holds the recording. Otherwise
// it returns a sentence naming the holding passes, with the caller's own passes left out.
std::string TScoringForm::HoldRefusal(const TPassRunner* own) const {
  const bool ownHolds =
      own != nullptr && std::any_of(holders_.begin(), holders_.end(), [own](const THolder& h) { return h.Runner == own; });
  // With own holding one lease and no window pass running, a Holds value of 1 counts as free;
  // without own, any hold at all counts as busy.
  if (!PassRunning() && recording_.Holds() <= (ownHolds ? 1 : 0)) return {};
  std::string passes;
  std::size_t count = 0;
  for (const std::string& name : HoldingPasses()) {
    if (ownHolds && std::any_of(holders_.begin(), holders_.end(),
                                [own, &name](const THolder& h) { return h.Runner == own && h.Name == name; }))
      continue;
    // Names are quoted and joined with commas, so two passes give "EMG", "HRV" and the plural verb
    // hold.
    passes += (passes.empty() ? "\"" : ", \"") + name + "\"";
    ++count;
  }
  // When every holder was filtered out but the recording is still held, the message falls back to
  // a generic singular subject.
  if (passes.empty()) {
    passes = "A pass";
    count = 1;
  }
  const std::string path = recording_.RecordingPath();
  return std::string(kWaitForPass) + ": " + passes + (count > 1 ? " hold " : " holds ") +
         (path.empty() ? std::string("the recording") : path) + "; no other pass starts over it until then.";
}

bool TScoringForm::RefusedForHold(const TPassRunner* own) {
  const std::string refusal = HoldRefusal(own);
  if (refusal.empty()) return false;
  MessageBox(refusal, kMessageCaption, Buttons::Ok);
  return true;
}

// The order here matters. A running runner, an existing hold, or a refused lock stops the pass
// before start is called, and a start that fails or leaves the runner idle gives the lock back at
// once.
bool TScoringForm::HoldForPass(TPassRunner& runner, const std::string& pass, const std::function<bool()>& start) {
  if (runner.Running() || RefusedForHold() || !LockForPass()) return false;
  if (!start() || !runner.Running()) {
    UnlockPass();
    return false;
  }
  holders_.push_back({QPointer<TPassRunner>(&runner), pass});
  // The shared flag makes unlock run only once, whichever comes first: the runner's Finished
  // signal or its destruction.
  auto given = std::make_shared<bool>(false);
  TPassRunner* key = &runner;
  auto unlock = [this, given, key] {
    if (*given) return;
    *given = true;
    // Entries whose runner is already gone are pruned too, along with this runner's own entries.
    std::erase_if(holders_, [key](const THolder& h) { return !h.Runner || h.Runner == key; });
    UnlockPass();
  };
  connect(&runner, &TPassRunner::Finished, this, unlock, Qt::SingleShotConnection);
  // A runner freed under its pass (its window went) gives the lock back too.
  connect(&runner, &QObject::destroyed, this, unlock, Qt::SingleShotConnection);
  // When StartRefused applies to this window, the pass that was just started is asked to cancel.
  // Its hold is still registered, so one of the connections above gives the lock back.
  if (StartRefused(this)) runner.Cancel();
  return true;
}

bool TScoringForm::RefusesCommands() const { return PassRunning() || recording_.Leased(); }

void TScoringForm::CancelPasses() {
  if (Runner) Runner->Cancel();
  for (const THolder& h : holders_)
    if (h.Runner) h.Runner->Cancel();
}

// Lists the names of the running passes, without duplicates: this window's own pass first ("Score"
// when it has no name), then each running holder.
std::vector<std::string> TScoringForm::HoldingPasses() const {
  std::vector<std::string> names;
  if (PassRunning()) names.push_back(ownPass_.empty() ? std::string("Score") : ownPass_);
  for (const THolder& h : holders_)
    if (h.Runner && h.Runner->Running() && std::find(names.begin(), names.end(), h.Name) == names.end())
      names.push_back(h.Name);
  return names;
}

std::string TScoringForm::StopPassQuestion() const {
  std::string passes;
  for (const std::string& name : HoldingPasses()) passes += (passes.empty() ? "\"" : ", \"") + name + "\"";
  if (passes.empty()) passes = "A pass";
  const std::string path = recording_.RecordingPath();
  // Uses the plural "are" when more than one pass is named. The path falls back to "the recording"
  // when none is known.
  return passes + (HoldingPasses().size() > 1 ? " are" : " is") + " still running over " +
         (path.empty() ? std::string("the recording") : path) +
         ". Stop it and close the window once it has ended?";
}

// Hands the stop question to StopPassesBeforeClose. Only when the closer is this window is a close
// callback given that closes the window afterwards.
void TScoringForm::AskToStopPasses(QWidget* closer) {
  TPassStop stop;
  stop.Scope = this;
  stop.Question = StopPassQuestion();
  stop.Busy = [this] { return RefusesCommands(); };
  stop.Cancel = [this] { CancelPasses(); };
  std::function<void()> close;
  if (closer == this) close = [this] { CloseWindow(); };  // the scope is alive while its closers run
  // When the answer is to wait and a pass still holds the recording, the status line says the
  // window will close when the pass has finished.
  if (StopPassesBeforeClose(stop, closer, std::move(close)) == TStopAnswer::Waiting && RefusesCommands())
    sink_.Status("The window closes when the running pass has finished");
}

void TScoringForm::SetSegmentTrackBars(int page, int cell) {
  // The handlers of the bars move the current segment and draw.
  PageTrackBar->setValue(page);
  SegmentTrackBar->setValue(cell);
}

// Called after a tool window changes the channel set. Pages are reloaded only while scoring,
// because the page data depends on the channels.
void TScoringForm::ChannelsChanged() {
  RebuildChannelList();
  LayoutViews();
  if (recording_.IsScoring()) {
    LoadPages();
    DrawPage();
  }
  PlaceChannelButtons();
}

TChannelChange TScoringForm::DuplicateChannel(int channel) {
  return morvane::DuplicateChannel(recording_, channel);
}

TChannelChange TScoringForm::DeleteDerivedChannel(int channel) {
  return morvane::DeleteDerivedChannel(recording_, channel);
}

bool TScoringForm::InsertOperation(int channel, const TChOperation& entry, int position) {
  return morvane::InsertOperation(recording_, channel, entry, position).ValueOr(false);
}

bool TScoringForm::EraseOperation(int channel, int row) {
  return morvane::EraseOperation(recording_, channel, row).ValueOr(false);
}

bool TScoringForm::ClearOperations(int channel) { return morvane::ClearOperations(recording_, channel).ValueOr(false); }

// Builds one list row and one button label per channel row. Analog input shows its type name,
// digital output its label, and analog output and digital input show DA or DI with a one-based
// number.
void TScoringForm::RebuildChannelList() {
  const TFileConfig& fc = recording_.FileConfig();
  ChannelListBox->clear();
  for (std::size_t r = 0; r < Count(fc.Info.ChannelTotal, fc.ChanConfigs); ++r) {
    const TChanConfig& e = fc.ChanConfigs[r];
    QString text;
    // A negative Index is treated as zero, and the size checks below leave the text empty when the
    // index is out of range.
    const std::size_t index = static_cast<std::size_t>(std::max(e.Index, 0));
    switch (e.Kind) {
      case ChannelKind::AnalogIn:
        if (index < fc.ADChannels.size()) text = Q(fc.ADChannels[index].TypeNameText());
        break;
      case ChannelKind::DigitalOut:
        if (index < fc.DOChannels.size()) text = Q(fc.DOChannels[index].LabelText());
        break;
      case ChannelKind::AnalogOut: text = QStringLiteral("DA %1").arg(e.Index + 1); break;
      default: text = QStringLiteral("DI %1").arg(e.Index + 1); break;
    }
    ChannelListBox->addItem(text);
    // There may be fewer buttons than channel rows; rows beyond the buttons appear only in the
    // list.
    if (r < ChannelButtons.size()) {
      ChannelButtons[r]->setText(text);
      ChannelButtons[r]->setAccessibleName(text);
    }
  }
  if (ChannelListBox->count() > 0) ChannelListBox->setCurrentRow(0);
}

// ---------------------------------------------------------------------------
// Track bars and channel controls

void TScoringForm::SegmentTrackBarChange() {
  // Tool windows (focus view, HRV, EMG, correlation) follow the move through
  // the "current segment changed" signal ApplyOutcome emits.
  if (barsQuiet_ || !SegmentTrackBar->isEnabled() || !recording_.IsScoring()) return;
  const TOpenRecording::TKeyOutcome out = recording_.MoveToCell(SegmentTrackBar->value());
  ShowNotices(out.Notices, sink_);
  if (out.Acted) ApplyOutcome(out);
}

void TScoringForm::PageTrackBarChange() {
  if (barsQuiet_ || !PageTrackBar->isEnabled() || !recording_.IsScoring()) return;
  const TOpenRecording::TKeyOutcome out = recording_.MoveToPage(PageTrackBar->value());
  ShowNotices(out.Notices, sink_);
  if (!out.Acted) return;
  // A page move makes the cached envelopes stale; a move within the page does not.
  InvalidateEnvelopes();
  ApplyOutcome(out);
}

// Selecting an analog-input row sets the bins control from that channel's spectrum settings, or
// disables it when the channel has no FFT data.
void TScoringForm::ChannelListBoxMouseUp() {
  const int row = ChannelListBox->currentRow();
  if (row < 0 || !recording_.SelectChannel(row)) return;
  if (recording_.SelectedClass() != ChannelKind::AnalogIn) return;
  const TFileConfig& fft = recording_.FFTFileConfig();
  const std::size_t i = static_cast<std::size_t>(recording_.SelectedIndex());
  // The blocker stops FFTBinsUpDownChange from writing the value just loaded back into the
  // settings.
  const QSignalBlocker block(FFTBinsUpDown);
  if (i < Count(fft.Info.ADCount, fft.ADChannels) && fft.ADChannels[i].FFTEnabled) {
    FFTBinsUpDown->setMaximum(std::max(0, fft.ADChannels[i].FFTHighBin));
    FFTBinsUpDown->setValue(fft.ADChannels[i].FFTBinsDrawn);
    FFTBinsUpDown->setEnabled(true);
  } else {
    FFTBinsUpDown->setValue(0);
    FFTBinsUpDown->setEnabled(false);
  }
}

// Selects AD channel channel and opens the tool window that matches its type: HRV for ECG, with
// that channel shown, the respiration tool for RSP, and the EMG tool for EMG.
void TScoringForm::CButtonClick(int channel) {
  const TFileConfig& fc = recording_.FileConfig();
  if (channel < 0 || static_cast<std::size_t>(channel) >= Count(fc.Info.ADTotal, fc.ADChannels)) return;
  if (!recording_.SelectChannel(channel)) return;
  {
    // The blocker keeps the list's change handler from running for a selection made here.
    const QSignalBlocker block(ChannelListBox);
    ChannelListBox->setCurrentRow(channel);
  }
  switch (fc.ADChannels[static_cast<std::size_t>(channel)].ChannelType) {
    case ChannelTypeId::ECG:
      if (THRVForm* hrv = ShowScoringTool<THRVForm>(this)) hrv->ShowChannel(channel);
      break;
    case ChannelTypeId::RSP:
      ShowScoringTool<TRSPForm>(this);
      break;
    case ChannelTypeId::EMG:
      ShowScoringTool<TEMGForm>(this);
      break;
    default: break;
  }
}

void TScoringForm::ExpandedImageDblClick() {
  // The focus view gets the current segment's position within its page.
  ShowFocusView(*this, recording_.CurrentSegment() % std::max(recording_.PageSegments(), 1));
  recording_.SetFocusShown(true);
}

// Visibility is stored twice, on the AD or DO channel and on its channel row. Both are set
// together and the visible count is recomputed.
void TScoringForm::ShowChannel(bool visible) {
  const TResult<TRecordingEdit> edit = recording_.Edit();
  if (!edit) return;
  TFileConfig& fc = edit.Value().FileConfig();
  const int row = recording_.SelectedRow();
  const std::size_t index = static_cast<std::size_t>(std::max(recording_.SelectedIndex(), 0));
  if (row < 0 || static_cast<std::size_t>(row) >= Count(fc.Info.ChannelTotal, fc.ChanConfigs)) return;
  const std::uint8_t flag = visible ? 1 : 0;
  if (recording_.SelectedClass() == ChannelKind::AnalogIn && index < fc.ADChannels.size()) {
    fc.ADChannels[index].Visible = flag;
  } else if (recording_.SelectedClass() == ChannelKind::DigitalOut && index < fc.DOChannels.size()) {
    fc.DOChannels[index].Visible = flag;
  } else {
    return;  // analog-output and digital-input channels are not drawn
  }
  fc.ChanConfigs[static_cast<std::size_t>(row)].Visible = flag;
  fc.CountVisibleChannels();
  LayoutViews();
  DrawPage();
  FocusSetChannels(*this, fc.Info.ADTotal);
}

void TScoringForm::OnClick() { ShowChannel(true); }
void TScoringForm::OffClick() { ShowChannel(false); }

void TScoringForm::ZoomChannel(double factor) {
  const TResult<TRecordingEdit> edit = recording_.Edit();
  if (!edit) return;
  TFileConfig& fc = edit.Value().FileConfig();
  // A negative selected row is clamped to zero, and the row also has to fall within the AD count.
  const std::size_t row = static_cast<std::size_t>(std::max(recording_.SelectedRow(), 0));
  if (recording_.SelectedClass() != ChannelKind::AnalogIn || row >= Count(fc.Info.ADTotal, fc.ADChannels)) return;
  fc.ADChannels[row].DisplayGain = static_cast<float>(fc.ADChannels[row].DisplayGain * factor);
  LayoutViews();
  DrawPage();
}

void TScoringForm::MoveChannel(double pixels) {
  const TResult<TRecordingEdit> edit = recording_.Edit();
  if (!edit) return;
  TFileConfig& fc = edit.Value().FileConfig();
  if (recording_.SelectedClass() == ChannelKind::AnalogIn) {
    const std::size_t row = static_cast<std::size_t>(std::max(recording_.SelectedRow(), 0));
    if (row >= Count(fc.Info.ADTotal, fc.ADChannels)) return;
    // Channels are moved by screen pixels: analog inputs indexed by the selected row, digital
    // outputs by the selected index.
    fc.ADChannels[row].DisplayOffset = static_cast<float>(fc.ADChannels[row].DisplayOffset + pixels);
  } else if (recording_.SelectedClass() == ChannelKind::DigitalOut) {
    const std::size_t i = static_cast<std::size_t>(std::max(recording_.SelectedIndex(), 0));
    if (i >= fc.DOChannels.size()) return;
    fc.DOChannels[i].DisplayOffset = static_cast<float>(fc.DOChannels[i].DisplayOffset + pixels);
  } else {
    return;
  }
  LayoutViews();
  DrawPage();
}

// Turns the spectrum on for the analog-input channel of the current list row, checking it against
// the spectrum file's channel count.
void TScoringForm::FFTOnButtonClick() {
  const int row = ChannelListBox->currentRow();
  const TResult<TRecordingEdit> edit = recording_.Edit();
  if (!edit) return;
  const TFileConfig& fc = recording_.FileConfig();
  TFileConfig& fft = edit.Value().FFTFileConfig();
  if (row < 0 || static_cast<std::size_t>(row) >= Count(fc.Info.ChannelTotal, fc.ChanConfigs)) return;
  const TChanConfig& e = fc.ChanConfigs[static_cast<std::size_t>(row)];
  const std::size_t i = static_cast<std::size_t>(std::max(e.Index, 0));
  if (e.Kind != ChannelKind::AnalogIn || i >= Count(fft.Info.ADCount, fft.ADChannels)) return;
  fft.ADChannels[i].ShowSpectrum = 1;
  DrawSpectra();
}

void TScoringForm::FFTOffButtonClick() {
  const TResult<TRecordingEdit> edit = recording_.Edit();
  if (!edit) return;
  TFileConfig& fft = edit.Value().FFTFileConfig();
  const std::size_t row = static_cast<std::size_t>(std::max(recording_.SelectedRow(), 0));
  if (recording_.SelectedClass() != ChannelKind::AnalogIn || row >= Count(fft.Info.ADCount, fft.ADChannels)) return;
  fft.ADChannels[row].ShowSpectrum = 0;
  DrawSpectra();
}

void TScoringForm::ZoomSpectra(double factor) {
  const TResult<TRecordingEdit> edit = recording_.Edit();
  if (!edit) return;
  TFileConfig& fft = edit.Value().FFTFileConfig();
  // The gain is multiplied on every channel in the spectrum file, not just the selected one.
  for (std::size_t i = 0; i < Count(fft.Info.ADCount, fft.ADChannels); ++i)
    fft.ADChannels[i].SpectrumGain = static_cast<float>(fft.ADChannels[i].SpectrumGain * factor);
  DrawSpectra();
}

void TScoringForm::FFTBinsUpDownChange() {
  const TResult<TRecordingEdit> edit = recording_.Edit();
  if (!edit) return;
  TFileConfig& fft = edit.Value().FFTFileConfig();
  const std::size_t row = static_cast<std::size_t>(std::max(recording_.SelectedRow(), 0));
  if (recording_.SelectedClass() != ChannelKind::AnalogIn || row >= Count(fft.Info.ADCount, fft.ADChannels)) return;
  fft.ADChannels[row].FFTBinsDrawn = FFTBinsUpDown->value();
  DrawSpectra();
}

void TScoringForm::ColorOKButtonClick() {
  // Colors follows this order: unscored, wake, NREMS, REMS, undefined. That is why the labels
  // below read indices 1 to 3.
  TColorBox* boxes[5] = {UnscoredColorBox, WakeColorBox, NREMSColorBox, REMSColorBox, UndefinedColorBox};
  for (int i = 0; i < 5; ++i) Colors[static_cast<std::size_t>(i)] = boxes[i]->Selected();
  SetTextColor(WakeLabel, Colors[1]);
  SetTextColor(NREMSLabel, Colors[2]);
  SetTextColor(REMSLabel, Colors[3]);
  ApplyLabelColors(BackgroundColorBox->Selected(), TextLabelColorBox->Selected());
  SetWidgetColors(KeyPanel, BackgroundColorBox->Selected(), std::nullopt);
  LayoutViews();
  DrawPage();
}

void TScoringForm::TimeButtonMouseUp() {
  // The button text names the mode that is displayed, and TimeLabelText reads "Real" the same way;
  // each click swaps the text and the time shown.
  if (TimeButton->text() == QStringLiteral("Elapse")) {
    TimeButton->setText(QStringLiteral("Real"));
    TimeButton->setAccessibleName(QStringLiteral("Real"));
    CurrentStaticText->setText(Q(recording_.RealTimeText()));
  } else {
    TimeButton->setText(QStringLiteral("Elapse"));
    TimeButton->setAccessibleName(QStringLiteral("Elapse"));
    CurrentStaticText->setText(Q(recording_.ElapsedTimeText()));
  }
}

// The current segment is saved before the player opens and restored after, so that opening the
// player does not move the position in the scoring window.
void TScoringForm::VideoOnBitBtnClick() {
  if (!recording_.VideoMarkFileOpen()) return;
  const std::int32_t saved = recording_.CurrentSegment();
  recording_.ReadVideoMarkHeader();  // a short mark file leaves the rest zero, never stale
  OpenVideoPlayer(*this);
  recording_.GoToSegment(saved);
  recording_.SetVideoOn(true);
  VideoTimer->start();
}

void TScoringForm::SyncVideo() {
  if (recording_.VideoOn()) SyncVideoPlayer(*this);
}

void TScoringForm::VideoClosed() {
  EraseVideoCursor();
  recording_.SetVideoOn(false);
}

// Writes an unsaved score without any message box and returns whether it was stored; with nothing
// unsaved it returns true.
bool TScoringForm::StoreScoresQuietly() {
  if (!recording_.HasUnsavedScore()) return true;
  // No box now (its notice is dropped): the session or a signal is ending the program.
  return recording_.WriteScoreFile().Stored;
}

void TScoringForm::FocusViewClosed() { recording_.SetFocusShown(false); }

void TScoringForm::EraseVideoCursor() {
  // The window marks no video cursor line as shown: nothing to remove.
}

// ---------------------------------------------------------------------------
// Summary and texts

void TScoringForm::ShowSummary() { SummaryPanel->Recount(); }

// Without an info panel, the origin falls back to (0, 0).
QPoint TScoringForm::InfoPanelOrigin() const {
  return InfoPanel ? InfoPanel->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
}

void TScoringForm::RecountSummary(bool percentOfTime) { recording_.ShowSummary(percentOfTime); }

void TScoringForm::FillSummaryGrid() { SummaryPanel->Fill(); }

// Sets the current-time text in real or elapsed form, depending on the time button, and returns
// it.
QString TScoringForm::TimeLabelText() {
  const bool real = TimeButton->text() == QStringLiteral("Real");
  const QString text = Q(recording_.TimeLabelText(real));
  CurrentStaticText->setText(text);
  return text;
}

void TScoringForm::UpdateSegmentLabels() {
  // The three numbers shown are labels[0], labels[1] and labels[2], in the order P, C, N, and each
  // label is resized to fit.
  const auto labels = recording_.SegmentLabels(TotalSegmentRadioButton->isChecked());
  PSegmentLabel->setText(QString::number(labels[0]));
  CSegmentLabel->setText(QString::number(labels[1]));
  NSegmentLabel->setText(QString::number(labels[2]));
  for (QLabel* l : {PSegmentLabel, CSegmentLabel, NSegmentLabel}) l->adjustSize();
}

void TScoringForm::CopyBitBtnClick() { SummaryPanel->CopyBitBtnClick(); }

void TScoringForm::SaveBitBtnClick() { SummaryPanel->SaveBitBtnClick(); }

// ---------------------------------------------------------------------------
// Closing

bool TScoringForm::FormCloseQuery() {
  // Asks whether the window may close. A running pass or a lease means asking to stop the passes,
  // with the frame as closer, and answering no.
  if (RefusesCommands()) {
    // The frame (or the program) is closing: it closes again once the passes
    // this stops have ended.
    AskToStopPasses(window());
    return false;
  }
  // An unsaved score is written first. Only when the write fails is the user asked whether to
  // close anyway.
  if (!recording_.HasUnsavedScore()) return true;
  const TOpenRecording::TScoreWrite written = recording_.WriteScoreFile();
  ShowNotices(written.Notices, sink_);
  if (written) return true;
  return MessageBox(UnsavedScoreQuestion(recording_.UnsavedSegmentCount()), kMessageCaption, Buttons::OkCancel) ==
         Answer::Ok;
}

// Builds the singular or plural sentence from the count: 1 gives "1 scored segment is not
// stored…", 3 gives "3 scored segments are…".
std::string UnsavedScoreQuestion(std::int64_t segments) {
  // What is at stake, however many page writes failed.
  return std::to_string(segments) + (segments == 1 ? " scored segment is" : " scored segments are") +
         " not stored in the score file. Close the window anyway?";
}

// Inside an MDI area it restores and activates the sub-window; without one it restores and
// activates the window itself.
void TScoringForm::BringToFront() {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    if (sub->isMinimized()) sub->showNormal();
    if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
    sub->raise();
  } else {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
  }
}

// Inside an MDI area the sub-window is closed, so closeEvent arrives the same way it does when the
// user closes it.
void TScoringForm::CloseWindow() {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
  else close();
}

void TScoringForm::closeEvent(QCloseEvent* event) {
  // A pass holds the recording, so this close is refused and the stop question is asked once;
  // AskToStopPasses closes the window after the last hold comes back.
  if (RefusesCommands()) {
    // A pass holds the recording: asked once, the passes stop and the window
    // closes once the last hold is back.
    event->ignore();
    Guarded([this] { AskToStopPasses(this); });
    return;
  }
  // closing_ makes the second closeEvent, from the sub-window close deferred below, skip the query
  // and the recording close.
  if (!closing_) {
    bool mayClose = true;
    Guarded([this, &mayClose] { mayClose = FormCloseQuery(); });
    if (!mayClose) {
      event->ignore();
      return;
    }
    // closing_ is set before RecordingClosing is emitted, so OpenRecordingFile in another window
    // already skips this one while it closes.
    closing_ = true;
    if (recording_.IsOpen()) Guarded([this] { emit RecordingClosing(); });
    // A write that fails here was told (or asked about) by FormCloseQuery.
    Guarded([this] { (void)recording_.Close(); });
    if (auto* frame = Windows().Find<TFrameWindow>()) frame->ManualScoringActive = 0;
    // Closed from inside (the configuration window): the MDI frame goes too.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
      QTimer::singleShot(0, sub, [sub] { sub->close(); });
  }
  event->accept();
}

// Relayout is left to RelayoutSoon, so the size has settled before the views are laid out.
void TScoringForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  RelayoutSoon();
}

// Before the first layout a resize triggers nothing. After it, each resize schedules one layout on
// the next turn of the event loop, which is skipped while a pass runs.
void TScoringForm::RelayoutSoon() {
  if (!layoutDone_) return;
  QTimer::singleShot(0, this, [this] {
    if (PassRunning()) return;  // the pass's end lays the views out
    Guard([this] {
      LayoutViews();
      if (recording_.IsScoring()) DrawPage();
    }, false);
  });
}

// A click anywhere on the window's own area puts the focus back on the page through TakeFocus.
void TScoringForm::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  TakeFocus();
}


}  // namespace morvane
