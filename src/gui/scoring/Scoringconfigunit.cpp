#include "gui/scoring/Scoringconfigunit.h"
#include "gui/scoring/ScoringConfigParts.h"

#include "core/scoring/ChannelEdits.h"

#include "core/analysis/HourlyTemperature.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "core/common/TextFormat.h"
#include "core/recording/ChannelConfig.h"
#include "core/recording/FileConfig.h"
#include "core/scoring/AutoScore.h"
#include "core/scoring/FFTPass.h"
#include "core/scoring/OpenRecording.h"
#include "core/scoring/ScoringPlans.h"
#include "gui/analysis/Rspunit.h"
#include "gui/shared/FrameWindow.h"
#include "gui/shared/Windows.h"
#include "gui/scoring/ScoringTool.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "platform/PassRunner.h"

namespace morvane {


using namespace scoring_config_parts;

TOpenRecording* LinkedRecording(TScoringForm* form) { return &form->recording_; }

// ---------------------------------------------------------------------------
// Construction

TScoringConfigForm::TScoringConfigForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("ScoringConfigForm"));
  setWindowTitle(QStringLiteral("Score Config"));
  setAccessibleName(QStringLiteral("Score Config"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  resize(839, 599);
  BuildControls();
  // The scoring window it serves fills its file fields (ShowRecordingFiles, ShowSpectrumFile).
}

bool TScoringConfigForm::Serves(const TScoringForm* form) { return form && form == Form(); }

void TScoringConfigForm::ShowRecordingFiles(const TOpenRecording& rec) {
  OutDataFileEdit->setText(Q(rec.ScoreFileName()));
  ScoreDataLengthStaticText->setText(Q(rec.ScoreLengthText()));
  // "Auto Temp" needs a temperature channel.
  AutoTempButton->setEnabled(HasTemperatureChannel(rec));
  ShowSpectrumFile(rec);
}

void TScoringConfigForm::ShowSpectrumFile(const TOpenRecording& rec) {
  FFTDataFileEdit->setText(rec.SpectraOpen() ? Q(rec.SpectrumFileName()) : QString());
  FFTFileOpened = rec.SpectraOpen();
}

TScoringConfigForm::~TScoringConfigForm() = default;

// ---------------------------------------------------------------------------
// The scoring window

void TScoringConfigForm::Serve(TScoringForm* form) { form_ = form; }

TOpenRecording* TScoringConfigForm::Recording() { return Form() ? LinkedRecording(Form()) : nullptr; }

bool TScoringConfigForm::AfterPass(std::function<void()> done) {
  if (done) QObject::connect(Form(), &TScoringForm::PassFinished, Form(), std::move(done), Qt::SingleShotConnection);
  return true;
}

// ---------------------------------------------------------------------------
// Filled by the open routine

void TScoringConfigForm::ShowFileInfo(const std::string& path) {
  RawDataFileEdit->setText(Q(path));
  // The companions of the previous recording are not this one's: the openers
  // of the spectrum and score files fill these again.
  FFTDataFileEdit->clear();
  OutDataFileEdit->clear();
  ScoreDataLengthStaticText->clear();
  MessageStaticText->clear();
  FFTFileOpened = false;

  TOpenRecording* rec = Recording();
  if (!rec) return;
  const TFileInfor& info = rec->FileConfig().Info;
  // The end of the score window defaults to the recording's end.
  if (info.Days > EndDayUpDown->Max()) EndDayUpDown->SetMax(info.Days);
  EndDayUpDown->SetPosition(info.Days);
  EndHourUpDown->SetPosition(info.Hours);
  EndMinUpDown->SetPosition(info.Minutes);
  EndSecUpDown->SetPosition(info.Seconds);
  RawDataLengthStaticText->setText(Q(IntToText(info.Days) + " Day " + IntToText(info.Hours) + " H " +
                                     IntToText(info.Minutes) + " M " + IntToText(info.Seconds) + " S "));
  RecordSegmentLengthEdit->setText(Q(IntToText(info.RecordDuration)));
}

void TScoringConfigForm::ShowChannels() {
  TOpenRecording* rec = Recording();
  if (!rec) return;
  const TFileConfig& fc = rec->FileConfig();
  const TFileConfig& ffc = rec->FFTFileConfig();
  const int adCount = ADCountOf(fc);
  const int fftCount = ADCountOf(ffc);

  // A new recording starts on its first channel.
  SelectedChannel = 0;
  const int i = SelectedChannel;

  FFTWindowTypeComboBox->setCurrentIndex(FFTWindowId::Hanning);
  WindowSizeComboBox->setCurrentIndex(WindowSizeComboBox->findText(QStringLiteral("256")));
  const std::int64_t segmentLength = rec->ScoreHeader().SegmentLength;
  if (i < fftCount) {
    const TADChannelConfig& ch = ffc.ADChannels[i];
    // The first channel takes the window shown when its segment holds it.
    if (static_cast<std::int64_t>(ch.SampleRate) * segmentLength >= 256) SetFFTWindowSize(*rec, i, 256);
    ResolutionStaticText->setText(Q(Fixed74(ch.SampleRate / 256.0)));
    // The range first, so that the channel's end bin is not cut by the
    // previous recording's window.
    HighFrequencyUpDown->SetMax(ch.FFTWindowSize);
  }
  if (i < adCount) {
    LowFrequencyUpDown->SetPosition(fc.ADChannels[i].FFTLowBin);
    HighFrequencyUpDown->SetPosition(fc.ADChannels[i].FFTHighBin);
  }

  InforGroupBox->setTitle(Q("File Information: " + IntToText(fc.Info.ADTotal) + " AD Channels " +
                            IntToText(fc.Info.DOCount) + " DO Channels"));

  FileSG->SetColCount(ColumnCount);
  FileSG->SetRowCount(adCount + 1);
  FileSG->ClearNormalCells();  // nothing of the previous recording stays
  for (int c = 0; c < ColumnCount; ++c) FileSG->SetCells(c, 0, kHeaders[c]);

  for (int p = 0; p < adCount; ++p) {
    const TADChannelConfig& ch = fc.ADChannels[p];
    const int row = p + 1;
    FileSG->SetCells(ColChannel, row, IntToText(p + 1));
    FileSG->SetCells(ColType, row, ch.TypeNameText());
    FileSG->SetCells(ColName, row, ch.LabelText());
    FileSG->SetCells(ColRate, row, IntToText(ch.SampleRate));
    bool fft = ch.FFTEnabled != 0 && p < fftCount;
    if (fft) {
      const TADChannelConfig& fch = ffc.ADChannels[p];
      if (!IsValidFFTWindowSize(fch.FFTWindowSize) ||
          static_cast<std::int64_t>(fch.SampleRate) * segmentLength < fch.FFTWindowSize) {
        // A stored window of 0, of no power of two or longer than a segment
        // cannot be transformed: the channel is off until options that fit
        // are applied to it.
        SetFFTEnabled(*rec, p, false);
        fft = false;
      } else {
        double width = 0.0;
        ParseDouble(Fixed74(static_cast<double>(fch.SampleRate) / fch.FFTWindowSize), width);
        SetFFTPlan(*rec, p, width,
                   static_cast<std::int32_t>(static_cast<std::int64_t>(fch.SampleRate) * segmentLength /
                                             fch.FFTWindowSize));
        FileSG->SetCells(ColFFT, row, "Yes");
        FileSG->SetCells(ColWindow, row, WindowName(*rec, ch.FFTWindowType));
        FileSG->SetCells(ColWindowSize, row, IntToText(fch.FFTWindowSize));
        FileSG->SetCells(ColWindowCount, row, IntToText(fch.FFTWindowCount));
        FileSG->SetCells(ColBinSize, row, ShortFloatText(fch.FFTBinWidth));
        FileSG->SetCells(ColLow, row, IntToText(fch.FFTLowBin));
        FileSG->SetCells(ColHigh, row, IntToText(fch.FFTHighBin));
        // Adjacent windows of the stored size, so that every "Yes" row
        // carries a complete set of settings.
        FileSG->SetCells(ColWindowIndex, row, IntToText(ch.FFTWindowType));
        FileSG->SetCells(ColOverlap, row, "0");
        FileSG->SetCells(ColNonOverlap, row, IntToText(fch.FFTWindowSize));
        SetChannelFFTStep(*rec, p, fch.FFTWindowSize);
        SetSpectrumShown(*rec, p, true);
      }
    }
    if (!fft) {
      FileSG->SetCells(ColFFT, row, "No");
      for (int c = ColWindow; c <= ColBinSize; ++c) FileSG->SetCells(c, row, "");
    }
    SetChannelVisible(*rec, p, true);
    FileSG->SetCells(ColShow, row, "true");
  }

  SelectRow(adCount > 0 ? 1 : -1);
  ApplyFFTOptions();
  // Every FFT channel gets the options shown; a channel keeps its own FFT
  // flag whatever "Apply FFT" says for the first row.
  UpdateFFTOptionsImpl(true);
}

void TScoringConfigForm::SelectRow(int row) {
  if (row < 1 || row >= FileSG->RowCount()) {
    SelectedChannel = 0;
    return;
  }
  {
    const QSignalBlocker block(FileSG);
    FileSG->SetCurrentCell(0, row);
  }
  FileSGSelectCell(0, row);
}

void TScoringConfigForm::ApplyFFTOptions() {
  TOpenRecording* rec = Recording();
  const int r = FileSG->Row();
  if (!rec || r < 1 || r >= FileSG->RowCount()) return;
  if (!FFTCheckBox->isChecked()) {
    FileSG->SetCells(ColFFT, r, "No");
    return;
  }
  const TFileConfig& ffc = rec->FFTFileConfig();
  const int channel = r - 1;
  if (channel >= ADCountOf(ffc)) return;  // no spectrum record for this channel
  const TADChannelConfig& ch = ffc.ADChannels[channel];
  const int w = WindowSizeComboBox->currentText().toInt();
  const int segment = ScoreSegmentLength();
  if (!PlanFFTWindows(ch.SampleRate, segment, w)) {
    // The row keeps its settings: windows longer than a segment of this
    // channel cannot be applied to it.
    SetMessageText("Window size " + IntToText(w) + " is longer than a segment of channel " +
                   IntToText(channel + 1) + " (" +
                   IntToText(static_cast<long long>(ch.SampleRate) * segment) + " samples)");
    return;
  }
  // The channel takes part in the FFT from now on, so the options are worked
  // out for its own sample rate.
  SetFFTEnabled(*rec, channel, true);
  UpdateFFTOptions();
  FileSG->SetCells(ColFFT, r, "Yes");
  FileSG->SetCells(ColWindow, r, FFTWindowTypeComboBox->currentText());
  FileSG->SetCells(ColWindowSize, r, WindowSizeComboBox->currentText());
  FileSG->SetCells(ColWindowCount, r, WindowNumberStaticText->text());
  FileSG->SetCells(ColBinSize, r, ResolutionStaticText->text());
  FileSG->SetCells(ColLow, r, IntToText(LowFrequencyUpDown->Position()));
  FileSG->SetCells(ColHigh, r, IntToText(HighFrequencyUpDown->Position()));
  FileSG->SetCells(ColWindowIndex, r, IntToText(FFTWindowTypeComboBox->currentIndex()));
  int overlap = 0;
  ParseInt(OverlapStaticText->text().toStdString(), overlap);
  FileSG->SetCells(ColOverlap, r, IntToText(overlap));
  FileSG->SetCells(ColNonOverlap, r, IntToText(WindowSizeComboBox->currentText().toInt() - overlap));
}

void TScoringConfigForm::UpdateFFTOptions() { UpdateFFTOptionsImpl(false); }

void TScoringConfigForm::UpdateFFTOptionsImpl(bool keepFlags) {
  TOpenRecording* rec = Recording();
  if (!rec) return;
  const TFileConfig& ffc = rec->FFTFileConfig();
  const int w = WindowSizeComboBox->currentText().toInt();
  const int segment = ScoreSegmentLength();
  const int type = FFTWindowTypeComboBox->currentIndex();

  auto showPlan = [&](const TFFTWindowPlan& plan) {
    ResolutionStaticText->setText(Q(ShortFloatText(plan.BinWidth)));
    WindowNumberStaticText->setText(Q(IntToText(plan.Count)));
    OverlapStaticText->setText(Q(IntToText(plan.Overlap)));
    HighFrequencyUpDown->SetMax(w / 2);
    const int low = LowFrequencyUpDown->Position();
    const int high = HighFrequencyUpDown->Position();
    LowFrequencyLabel->setText(Q("From " + ShortFloatText(low * plan.BinWidth) + " Hz"));
    HighFrequencyLabel->setText(Q("To " + ShortFloatText((high - 1) * plan.BinWidth) + " Hz"));
  };

  std::optional<TFFTWindowPlan> selected;
  const int count = ADCountOf(ffc);
  for (int a = 0; a < count; ++a) {
    const TADChannelConfig& ch = ffc.ADChannels[a];
    if (!ch.FFTEnabled) continue;
    const std::optional<TFFTWindowPlan> plan = PlanFFTWindows(ch.SampleRate, segment, w);
    if (!plan) continue;  // a segment shorter than the window: the channel keeps its settings
    showPlan(*plan);
    const int low = LowFrequencyUpDown->Position();
    const int high = HighFrequencyUpDown->Position();
    TFFTChannelSettings settings;
    settings.WindowType = type;
    settings.WindowSize = w;
    settings.WindowCount = plan->Count;
    settings.BinWidth = plan->BinWidth;
    settings.LowBin = low;
    settings.HighBin = high;
    settings.Overlap = plan->Overlap;
    settings.Step = plan->Step;
    SetFFTSettings(*rec, a, settings);
    if (!keepFlags) SetFFTEnabled(*rec, a, FFTCheckBox->isChecked());
    const int row = a + 1;
    FileSG->SetCells(ColWindow, row, FFTWindowTypeComboBox->currentText());
    FileSG->SetCells(ColWindowSize, row, WindowSizeComboBox->currentText());
    FileSG->SetCells(ColWindowCount, row, IntToText(plan->Count));
    FileSG->SetCells(ColBinSize, row, ResolutionStaticText->text());
    FileSG->SetCells(ColLow, row, IntToText(low));
    FileSG->SetCells(ColHigh, row, IntToText(high));
    // The rest of the row follows, so that the row always describes the
    // windows its channel will use.
    FileSG->SetCells(ColWindowIndex, row, IntToText(type));
    FileSG->SetCells(ColOverlap, row, IntToText(plan->Overlap));
    FileSG->SetCells(ColNonOverlap, row, IntToText(plan->Step));
    if (a == SelectedChannel) selected = plan;
  }
  // The option texts describe the selected channel when it was updated.
  if (selected) showPlan(*selected);
}

// ---------------------------------------------------------------------------
// Read by the scoring window and the passes

bool TScoringConfigForm::ReadScoreTime(std::int64_t& startSeconds, std::int64_t& endSeconds,
                                       std::string* error) const {
  struct Field {
    const QLineEdit* edit;
    const char* name;
  };
  const Field fields[8] = {{StartDayEdit, "Start Day"}, {StartHourEdit, "Start Hour"},
                           {StartMinEdit, "Start Min"}, {StartSecEdit, "Start Sec"},
                           {EndDayEdit, "End Day"},     {EndHourEdit, "End Hour"},
                           {EndMinEdit, "End Min"},     {EndSecEdit, "End Sec"}};
  long long v[8] = {};
  for (int k = 0; k < 8; ++k) {
    const std::string text = fields[k].edit->text().toStdString();
    std::string why;
    if (!ParseInteger(text, v[k])) {
      why = "'" + text + "' is not a whole number";
    } else if (v[k] < 0) {
      why = "negative values are not allowed (" + text + ")";
    } else if (v[k] > kMaxTimeField) {
      why = "the value is too large (" + text + ")";
    }
    if (!why.empty()) {
      if (error) *error = std::string("Score Time, ") + fields[k].name + ": " + why;
      return false;
    }
  }
  startSeconds = ((v[0] * 24 + v[1]) * 60 + v[2]) * 60 + v[3];
  endSeconds = ((v[4] * 24 + v[5]) * 60 + v[6]) * 60 + v[7];
  return true;
}

std::optional<std::pair<std::int64_t, std::int64_t>> TScoringConfigForm::ScoreWindowSeconds() {
  std::int64_t start = 0, end = 0;
  std::string error;
  if (!ReadScoreTime(start, end, &error)) {
    MessageBox(error, kExceptionCaption, Buttons::Ok);
    return std::nullopt;
  }
  return std::make_pair(start, end);
}

int TScoringConfigForm::ScoreSegmentLength() const {
  int v = 0;
  if (!ParseInt(ScoreSegmentLengthComboBox->currentText().toStdString(), v) || v <= 0) return 10;
  return v;
}

std::vector<int> TScoringConfigForm::FFTChannels() const {
  std::vector<int> channels;
  for (int row = 1; row < FileSG->RowCount(); ++row) {
    if (FileSG->Cells(ColFFT, row) == "Yes") channels.push_back(row - 1);
  }
  return channels;
}

bool TScoringConfigForm::ReadFFTRowSettings(int channel, TFFTRowSettings& out, std::string* error) const {
  const int row = channel + 1;
  std::vector<std::string> cells(static_cast<std::size_t>(ColumnCount));
  for (int c = 0; c < ColumnCount; ++c) cells[static_cast<std::size_t>(c)] = FileSG->Cells(c, row);
  const TResult<TFFTChannelSettings> parsed = FFTSettingsFromTableRow(cells);
  if (!parsed) {
    if (error) *error = parsed.Error().Text;
    return false;
  }
  out = TFFTRowSettings{};
  static_cast<TFFTChannelSettings&>(out) = parsed.Value();
  out.Channel = channel;
  return true;
}

bool TScoringConfigForm::FFTRowSettings(std::vector<TFFTRowSettings>& rows, std::string* error) const {
  rows.clear();
  for (int channel : FFTChannels()) {
    TFFTRowSettings s;
    if (!ReadFFTRowSettings(channel, s, error)) return false;
    rows.push_back(s);
  }
  return true;
}

void TScoringConfigForm::SetMessageText(const std::string& text) {
  MessageStaticText->setText(Q(text));
  // Passes that let no events run between pages still show their progress.
  if (MessageStaticText->isVisible()) MessageStaticText->repaint();
}

// ---------------------------------------------------------------------------
// Long passes

// Disables the window's commands and settings for its lifetime (a long pass
// runs) and gives each back the state it had.
class TScoringConfigForm::TBusyControls {
 public:
  explicit TBusyControls(TScoringConfigForm& form) {
    QWidget* controls[] = {form.ManualScoreButton, form.AutoEMGButton, form.AutoActButton, form.AutoRSPButton,
                           form.AutoTempButton,
                           form.FFTButton,         form.FractalButton, form.FFTOKButton,   form.InforGroupBox,
                           form.findChild<QGroupBox*>(QStringLiteral("ScoreTimeGroupBox")),
                           form.findChild<QGroupBox*>(QStringLiteral("SegmentGroupBox")),
                           form.findChild<QGroupBox*>(QStringLiteral("FFTOptionsGroupBox"))};
    for (QWidget* w : controls) {
      if (!w) continue;
      saved_.emplace_back(QPointer<QWidget>(w), w->isEnabled());
      w->setEnabled(false);
    }
  }
  ~TBusyControls() {
    for (auto& [w, enabled] : saved_)
      if (w) w->setEnabled(enabled);
  }
  TBusyControls(const TBusyControls&) = delete;
  TBusyControls& operator=(const TBusyControls&) = delete;

 private:
  std::vector<std::pair<QPointer<QWidget>, bool>> saved_;
};

void TScoringConfigForm::LockPassCommands(bool locked) {
  if (locked) {
    if (!lockedCommands_.empty()) return;
    for (QWidget* w : std::initializer_list<QWidget*>{ManualScoreButton, AutoEMGButton, AutoActButton, AutoRSPButton,
                                                      FFTButton, FractalButton}) {
      if (!w) continue;
      lockedCommands_.emplace_back(QPointer<QWidget>(w), w->isEnabled());
      w->setEnabled(false);
    }
    return;
  }
  for (auto& [w, enabled] : lockedCommands_)
    if (w) w->setEnabled(enabled);
  lockedCommands_.clear();
}

bool TScoringConfigForm::Busy() { return TScoringForm::RunningPasses() > 0; }

bool TScoringConfigForm::RefusedWhileBusy() {
  if (!Busy()) return false;
  // A pass over this window's recording is named, as every command names it;
  // one in another scoring window is told with the plain wait text.
  TScoringForm* form = Form();
  if (!form || !form->RefusedForHold()) MessageBox(kWaitForPass, kMessageCaption, Buttons::Ok);
  return true;
}

// ---------------------------------------------------------------------------
// Event handlers

// A recording whose score file cannot be written is not scored: the reason
// told when it was opened is told again, instead of a session in which no key
// scores. True when refused.
static bool RefusedForScoring(const TOpenRecording& rec) {
  if (rec.CanScore()) return false;
  MessageBox(rec.ScoreFileUnwritable().empty() ? "The recording has no score file. Scoring is not possible."
                                             : rec.ScoreFileUnwritable(),
             "Error message", Buttons::Ok);
  return true;
}

// Automatic scoring from a kind of channel the recording lacks is refused by
// name before the score window is set or any file touched. True when refused.
static bool RefusedForLackOfChannel(const TOpenRecording& rec, int kind, const std::string& what) {
  const std::string refusal = AutoScoreChannelRefusal(rec.FileConfig(), kind, what);
  if (refusal.empty()) return false;
  MessageBox(refusal, "Message", Buttons::Ok);
  return true;
}

void TScoringConfigForm::ManualScoreButtonClick() {
  if (RefusedWhileBusy()) return;
  const QPointer<TScoringForm> form = Form();
  TOpenRecording* rec = Recording();
  if (!rec || !rec->IsOpen()) return;
  if (RefusedForScoring(*rec)) return;
  const auto window = ScoreWindowSeconds();
  if (!window) return;
  const std::int64_t length = rec->SegmentLength();
  if (length <= 0) return;
  if (window->first / length >= window->second / length) {
    MessageBox("Start time is greater than recording length!", "Message", Buttons::OkCancel);
    return;
  }
  hide();
  const QPointer<TScoringConfigForm> self(this);
  const bool started = form && form->StartManualScoring(window->first, window->second);
  if (!self) return;
  if (!started) {
    show();  // nothing started: the settings stay at hand
    return;
  }
  if (auto* frame = Windows().Find<TFrameWindow>()) frame->ManualScoringActive = 1;
}

void TScoringConfigForm::StartAutoScoring(int kind) {
  if (RefusedWhileBusy()) return;
  TOpenRecording* rec = Recording();
  if (rec && rec->IsOpen() && RefusedForScoring(*rec)) return;
  // Without a scoring window the buttons do nothing.
  if (!rec || !rec->IsOpen()) return;
  if (RefusedForLackOfChannel(*rec, kind, kind == ChannelTypeId::PZA ? "\"Auto Act\"" : "\"Auto EMG\"")) return;
  const auto window = ScoreWindowSeconds();
  if (!window) return;
  const QPointer<TScoringConfigForm> self(this);
  // The controls stay disabled until the pass has ended, then the window hides.
  auto busy = std::make_shared<TBusyControls>(*this);
  const auto done = [self, busy]() mutable {
    busy.reset();
    if (self) self->hide();
  };
  if (Form() && Form()->RunAutoScoring(kind, window->first, window->second)) AfterPass(done);
}

void TScoringConfigForm::AutoEMGButtonClick() { StartAutoScoring(ChannelTypeId::EMG); }

void TScoringConfigForm::AutoActButtonClick() { StartAutoScoring(ChannelTypeId::PZA); }

void TScoringConfigForm::AutoRSPButtonClick() {
  if (RefusedWhileBusy()) return;
  TOpenRecording* rec = Recording();
  // Without a scoring window the button does nothing.
  if (!rec || !rec->IsOpen()) return;
  const auto window = ScoreWindowSeconds();
  if (!window) return;
  const QPointer<TScoringConfigForm> self(this);
  // Through the respiration window of the scoring window, with the kind chosen there.
  TRSPForm* rsp = ShowScoringTool<TRSPForm>(Form());
  const bool ran = rsp != nullptr && rsp->Run(std::make_pair(window->first, window->second));
  if (self && ran) hide();
}

void TScoringConfigForm::AutoTempButtonClick() {
  if (RefusedWhileBusy()) return;
  TOpenRecording* rec = Recording();
  if (!rec || !rec->IsOpen() || !HasTemperatureChannel(*rec)) return;
  auto busy = std::make_shared<TBusyControls>(*this);
  if (Form() && Form()->StartHourlyTemperature(ScoreSegmentLength())) AfterPass([busy]() mutable { busy.reset(); });
}

void TScoringConfigForm::FFTButtonClick() {
  // A pass that runs already reads this table and the spectrum model: nothing
  // is touched until it has ended.
  if (RefusedWhileBusy()) return;
  TOpenRecording* rec = Recording();
  // Without a scoring window the button does nothing.
  if (!rec || !rec->IsOpen()) return;
  const TFileConfig& ffc = rec->FFTFileConfig();
  const int count = ADCountOf(ffc);
  auto isYes = [&](int channel) { return FileSG->Cells(ColFFT, channel + 1) == "Yes"; };

  // Exactly the rows reading "Yes" take part, and they get the options shown
  // (a channel whose segment is shorter than the window keeps its settings).
  for (int i = 0; i < count; ++i) SetFFTEnabled(*rec, i, isYes(i));
  UpdateFFTOptionsImpl(true);

  std::vector<TFFTRowSettings> rows;
  std::string error;
  if (!FFTRowSettings(rows, &error)) {
    MessageBox(error, kExceptionCaption, Buttons::Ok);
    return;
  }
  // The pass takes each flagged channel's settings from its row; it checks
  // them and stores them in the spectrum model once they are accepted.
  TFFTPassSettings settings;
  for (const TFFTRowSettings& r : rows) {
    if (r.Channel >= count) continue;
    SetFFTEnabled(*rec, r.Channel, true);
    SetSpectrumShown(*rec, r.Channel, true);
    settings.Set(r.Channel, r);
  }
  auto busy = std::make_shared<TBusyControls>(*this);
  if (Form() && Form()->StartSpectra(settings, ScoreSegmentLength())) AfterPass([busy]() mutable { busy.reset(); });
  // The window stays shown.
}

void TScoringConfigForm::FractalButtonClick() {
  if (Busy()) return;
  TOpenRecording* rec = Recording();
  if (!rec) return;
  rec->SizeFractalValues();
}

void TScoringConfigForm::FFTOKButtonClick() {
  if (!Busy()) ApplyFFTOptions();
}

void TScoringConfigForm::WindowSizeComboBoxSelect() {
  if (!Busy()) UpdateFFTOptions();
}

void TScoringConfigForm::HighFrequencyUpDownMouseUp() {
  double resolution = 0.0;
  ParseDouble(ResolutionStaticText->text().toStdString(), resolution);
  HighFrequencyLabel->setText(
      Q("To " + ShortFloatText((HighFrequencyUpDown->Position() - 1) * resolution) + " Hz"));
}

void TScoringConfigForm::FileSGSelectCell(int /*col*/, int row) {
  if (row < 1 || row >= FileSG->RowCount()) return;
  SelectedChannel = row - 1;
  TOpenRecording* rec = Recording();
  if (!rec) return;
  const TFileConfig& ffc = rec->FFTFileConfig();
  if (SelectedChannel < ADCountOf(ffc)) {
    FFTCheckBox->setChecked(ffc.ADChannels[SelectedChannel].FFTEnabled != 0);
  }
}

bool TScoringConfigForm::FormCloseQuery() { return true; }

void TScoringConfigForm::FormClose() {
  if (TScoringForm* form = Form()) form->CloseWindow();
}

// The wait line a refused close left gives way once every pass has ended,
// whichever window's pass it was (a scoring window's pass writes its own end
// line over it first).
static void EndWaitLineWithThePasses(TScoringConfigForm& form) {
  const QPointer<TScoringConfigForm> self(&form);
  const auto ended = [self] {
    if (!self || TScoringForm::RunningPasses() > 0) return;
    if (self->MessageStaticText->text() == QLatin1String(kWaitForPass))
      self->SetMessageText("The running pass has finished");
  };
  for (TPassRunner* runner : TPassRunner::All()) {
    if (!runner->Running()) continue;
    // After the pass's own end handler, which runs right after Finished.
    QObject::connect(runner, &TPassRunner::Finished, &form, [self, ended] {
      if (self) QTimer::singleShot(0, self, ended);
    }, Qt::SingleShotConnection);
  }
}

void TScoringConfigForm::closeEvent(QCloseEvent* event) {
  if (Busy()) {
    // Closing this window closes the scoring window, whose recording the
    // running pass holds.
    SetMessageText(kWaitForPass);
    EndWaitLineWithThePasses(*this);
    event->ignore();
    return;
  }
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  if (closing_) return;
  closing_ = true;
  Run([this] { FormClose(); });
  closing_ = false;
}

}  // namespace morvane
