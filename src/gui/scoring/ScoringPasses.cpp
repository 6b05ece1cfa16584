// The scoring window's long passes: the FFT pass, automatic scoring and the
// hourly temperature, run on the window's pass runner.

#include "gui/scoring/Scoringunit.h"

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

#include "core/scoring/AutoScore.h"
#include "gui/shared/Windows.h"
#include "gui/lists/Scorelistunit.h"
#include "gui/scoring/HourlySummaryPanel.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "gui/scoring/ScoringFormParts.h"
#include "gui/scoring/ScoringTool.h"
#include "core/common/DeferredSink.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/PassRunner.h"
#include "platform/Screen.h"
#include "core/common/Result.h"

namespace morvane {

using namespace scoring_parts;

namespace {

// How every line that says a pass is still working begins.
constexpr const char* kProgressPrefix = "Please wait";

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The message line a pass leaves behind when its progress line still shows:
// how it ended, never "Please wait".
std::string PassEndLine(const TFFTPassResult& r) {
  switch (r.Outcome) {
    case TFFTPassOutcome::Completed: return "FFT finished";
    case TFFTPassOutcome::Refused: return "FFT not performed: " + FirstLine(r.Error.Text);
    case TFFTPassOutcome::Stopped: return "FFT stopped; the spectrum file was not changed";
    case TFFTPassOutcome::Failed: return "FFT failed: " + FirstLine(r.Error.Text);
    case TFFTPassOutcome::Busy: return "The FFT pass is already running";
  }
  return {};
}

std::string PassEndLine(const TAutoScoreState& s) {
  if (s.Failed()) return "Auto Scoring failed: " + FirstLine(s.Error.Text);
  if (s.Stopped) return "Auto Scoring stopped; the score file was not changed";
  return "Auto Scoring finished";
}

std::string PassEndLine(const THourlyTemperatureResult& r) {
  if (!r.Status.Ok()) return "Auto Temp failed: " + FirstLine(r.Status.Error().Text);
  if (r.Stopped()) return "Auto Temp stopped";
  return "Auto Temp finished";
}

}  // namespace

// ---------------------------------------------------------------------------
// Long passes

int TScoringForm::RunningPasses() { return TPassRunner::RunningPasses(); }

bool TScoringForm::PassRunning() const { return Runner && Runner->Running(); }

void TScoringForm::BuildRunner() {
  Runner = new TPassRunner(this);
  Runner->setObjectName(QStringLiteral("Runner"));
  Runner->UseDialog = true;
  Runner->DialogCaption = QStringLiteral("Score");
  Runner->Disable = {ToolPanel, ClientPanel};
  // A pass of a day ends in a few tens of milliseconds: the panels keep their
  // look unless it lasts longer than the progress dialog's delay.
  Runner->DisableDelayMs = TPassRunner::kDialogDelayMs;
  Runner->OnText = [this](const std::string& text) { ShowProgressLine(text); };
  // A close during a pass asks first (closeEvent): the runner lets it through.
  Runner->HoldsCloses = false;
}

// Runs `pass` on the runner with the recording's messages kept until it ended
// (then shown here in order), and `done` afterwards on this thread.
// The pass holds the recording (a lease, used on the pass's thread) from here
// until it returns.
template <class R>
bool TScoringForm::StartPass(const std::string& firstLine, const std::string& name,
                             std::function<R(TProgress&, MessageSink&)> pass,
                             std::function<void(R, TDeferredSink&)> done) {
  // One hold at a time: told when a pass (a tool window's too) holds the recording.
  if (closing_ || !recording_.IsOpen() || RefusedForHold() || RunningPasses() > 0) return false;
  auto deferred = std::make_shared<TDeferredSink>(&Runner->Progress());
  auto lease = std::make_shared<TRecordingLease>(recording_.TakeLease());
  recording_.SetMessageSink(deferred.get());
  ownPass_ = name;
  const bool started = Runner->Start<R>(
      [deferred, lease, pass = std::move(pass)](TProgress& p) {
        // Given back when the pass returns (or throws), before `done` runs.
        const TRecordingLease held = std::move(*lease);
        const TRecordingLease::TUse use = held.Use();
        return pass(p, *deferred);
      },
      [this, deferred, done = std::move(done)](R result) {
        recording_.SetMessageSink(&sink_);
        ownPass_.clear();
        const std::string endLine = PassEndLine(result);
        // What `done` throws is told here: the pass's end (PassFinished, its
        // end line, the score file's state) follows in any case.
        if (done) Guarded([&] { done(std::move(result), *deferred); });
        deferred->Replay(sink_);  // what `done` did not show yet
        const QPointer<TScoringForm> self(this);
        emit PassFinished();
        if (!self) return;
        ShowScoreWriteState();
        // Nothing said how the pass ended: its progress line ("Please wait
        // ...", whether the runner or the configuration window wrote it) gives
        // way.
        const TScoringConfigForm* config = Windows().Find<TScoringConfigForm>();
        const std::string shown = config ? config->MessageStaticText->text().toStdString() : statusShown_;
        if ((!progressLine_.empty() && shown == progressLine_) || shown.rfind(kProgressPrefix, 0) == 0)
          sink_.Status(endLine);
        progressLine_.clear();
      });
  if (!started) {
    recording_.SetMessageSink(&sink_);
    ownPass_.clear();
  } else if (!firstLine.empty()) {
    ShowProgressLine(firstLine);
  }
  return started;
}

bool TScoringForm::StartSpectra(const TFFTPassSettings& settings, std::int32_t segmentLength) {
  if (closing_ || !recording_.IsOpen() || RefusedForHold() || RunningPasses() > 0) return false;
  // A recording sharing its companions writes no spectrum file: refused
  // before any question.
  if (!recording_.CompanionClash().empty()) {
    MessageBox(recording_.CompanionClash(), kErrorCaption, Buttons::Ok);
    return false;
  }
  TFFTPassSettings s = settings;
  s.Window = PowerWindow;
  auto table = std::make_shared<TSefTable>();
  return StartPass<TFFTPassResult>(FFTProgressText(1), "Auto FFT",
      [this, s, segmentLength, table](TProgress& progress, MessageSink& sink) mutable {
        s.Progress = &progress;
        return morvane::ComputeSpectra(recording_, s, segmentLength, sink, table.get());
      },
      [this, table](TFFTPassResult result, TDeferredSink& messages) {
        // The pass's own error first, then what the recording said meanwhile.
        if (!result.Error.Text.empty()) MessageBox(result.Error.Text, result.Error.Caption, Buttons::Ok);
        ShowNotices(result.Notices, sink_);
        messages.Replay(sink_);
        AfterSpectra(std::move(result), std::move(*table));
      });
}

void TScoringForm::AfterSpectra(TFFTPassResult result, TSefTable table) {
  LastFFTPass = std::move(result);
  PowerWindow = LastFFTPass.Window;
  const TFFTPassOutcome outcome = LastFFTPass.Outcome;
  if (outcome == TFFTPassOutcome::Completed) {
    // A result of the recording; the SEF list window shows it on "spectrum
    // file changed". The pass's hold is back and no other pass holds the
    // recording meanwhile (one hold at a time); were it still refused, the
    // user is told why instead of losing the list silently.
    static std::uint64_t serial = 0;
    if (const TResult<TRecordingEdit> edit = recording_.Edit()) {
      TSefListResult& list = edit.Value().Results().Get<TSefListResult>();
      list.Table = std::move(table);
      list.Serial = ++serial;
    } else {
      MessageBox("The spectra were written, but the SEF list of this pass could not be kept: " +
                     (HoldRefusal().empty() ? edit.Error().Text : HoldRefusal()),
                 kMessageCaption, Buttons::Ok);
    }
  }
  const bool ran = outcome == TFFTPassOutcome::Completed || outcome == TFFTPassOutcome::Stopped ||
                   outcome == TFFTPassOutcome::Failed;
  if (ran && recording_.IsOpen()) {
    // The pass read pages into the sample buffers and emptied them: keys and
    // track bars stay inert until scoring starts again.
    SegmentTrackBar->setEnabled(false);
    PageTrackBar->setEnabled(false);
    InvalidateEnvelopes();
    ShowSpectrumFileState();
    emit SpectrumFileChanged();
    if (TScoringConfigForm* config = Windows().Find<TScoringConfigForm>(); config && config->Serves(this))
      config->ShowSpectrumFile(Recording);
    // The SEF list follows the scoring window whose pass ran last.
    if (TScoreListForm* list = Windows().Find<TScoreListForm>()) list->ShowRecordingSEF(Recording);
    LayoutViews();
    ShowFirstSpectraAfterPass();
    emit PagesLoaded();
  } else {
    RestoreTrackBars();
  }
}

void TScoringForm::ShowFirstSpectraAfterPass() {
  // The pass leaves the cursor a page past the last page it read, where no
  // spectrum is: the strip would stay empty and the spectrum controls ("FFT
  // Bins", show, zoom) would seem to do nothing. It shows the spectra of the
  // first segments instead.
  recording_.GoToSegment(0);
  ReadPageSpectra();
}

void TScoringForm::RestoreTrackBars() {
  // The track bars act only on a scoring run with loaded pages.
  const bool scoring = recording_.IsScoring();
  SegmentTrackBar->setEnabled(scoring);
  PageTrackBar->setEnabled(scoring);
}

bool TScoringForm::RunAutoScoring(int kind, std::int64_t startSeconds, std::int64_t endSeconds) {
  // One hold at a time: told before the score window or the score file is touched.
  if (closing_ || !recording_.IsOpen() || RefusedForHold() || RunningPasses() > 0) return false;
  // Nothing is scored into a score file that cannot be written (read only, a
  // segment length not offered, shared with another recording): told again.
  if (!recording_.CanScore()) {
    MessageBox(recording_.ScoreFileUnwritable().empty() ? std::string("The recording has no score file. Scoring is not possible.")
                                                     : recording_.ScoreFileUnwritable(),
               kErrorCaption, Buttons::Ok);
    return false;
  }
  // Nor while the score file cannot be written (a full disk): the keys' refusal.
  if (const TStatus may = recording_.MayWriteScores(); !may) {
    MessageBox(may.Error().Text, may.Error().Caption, Buttons::Ok);
    return false;
  }
  // Set first: the score window sizes the automatic scoring's work vectors.
  recording_.SetAutoScoring(kind);
  if (!SetScoreWindow(startSeconds, endSeconds)) return false;
  if (!StartScoring()) return false;
  return StartAutoScore(kind);
}

bool TScoringForm::StartAutoScore(int kind) {
  return StartPass<TAutoScoreState>(AutoScoreProgressText(0), kind == ChannelTypeId::PZA ? "Auto Act" : "Auto EMG",
      [this, kind](TProgress& progress, MessageSink& sink) {
        TAutoScoreOptions options;
        options.Progress = &progress;
        return morvane::AutoScore(recording_, kind, sink, {}, options);
      },
      [this](TAutoScoreState state, TDeferredSink& messages) {
        messages.Replay(sink_);
        if (state.Failed()) MessageBox(state.Error.Text, state.Error.Caption, Buttons::Ok);
        ShowNotices(state.Notices, sink_);
        LastAutoScore = std::move(state);
        InvalidateEnvelopes();
        ShowSummary();
        LayoutViews();
        SetBarsQuietly();
        RestoreTrackBars();
        ReadPageSpectra();
        DrawPage();
        UpdateSegmentLabels();
        TimeLabelText();
        emit PagesLoaded();
        emit CurrentSegmentChanged(recording_.CurrentSegment());
      });
}

bool TScoringForm::StartHourlyTemperature(std::int32_t segmentLength) {
  if (closing_ || !recording_.IsOpen() || !HasTemperatureChannel(recording_) || RefusedForHold() ||
      RunningPasses() > 0)
    return false;
  // The buffers are grown here, on the window's thread, before the pass reads into them.
  if (const TStatus sized = SizeTemperatureBuffers(recording_, segmentLength); !sized) {
    MessageBox(sized.Error().Text, sized.Error().Caption);
    return false;
  }
  LastTemperatureColumn.clear();
  return StartPass<THourlyTemperatureResult>(std::string(), "Auto Temp",
      [this, segmentLength](TProgress& progress, MessageSink&) {
        return morvane::HourlyTemperature(recording_, segmentLength, progress);
      },
      [this](THourlyTemperatureResult r, TDeferredSink& messages) {
        messages.Replay(sink_);
        for (const std::string& line : r.Skipped) sink_.Status(line);
        ShowOutcome(r.Status, sink_);
        if (r.Completed && !r.Column.empty()) {
          // Shown on the summary tab, brought to the front first: showing the
          // tab counts the summary again, which writes the seconds.
          if (PageControl1->currentWidget() != SummaryTabSheet) PageControl1->setCurrentWidget(SummaryTabSheet);
          LastTemperatureColumn = r.Column;
          if (SumSG->RowCount() < static_cast<int>(r.Column.size())) SumSG->SetRowCount(static_cast<int>(r.Column.size()));
          for (std::size_t h = 0; h < r.Column.size(); ++h) SumSG->SetCells(4, static_cast<int>(h), r.Column[h]);
        }
        // The pass read pages into the sample buffers: the page shown comes back.
        if (recording_.IsScoring()) {
          LoadPages();
          DrawPage();
        }
      });
}

void TScoringForm::ShowProgressLine(const std::string& text) {
  // The runner passes on every line the pass says, its results too: only a
  // "Please wait ..." line tells that the pass is still working.
  progressLine_ = text.rfind(kProgressPrefix, 0) == 0 ? text : std::string();
  sink_.Status(text);
}

}  // namespace morvane
