/*
 * Shows a window for the open recording that holds a sleep-stage chart and up to kMaxTraceChannels
 * signal traces, both over one From/To range in minutes on a shared time axis. Update checks the
 * range and stores it in Range. It then draws the stages at once from the score, and PlotTraces
 * reads the traces in a background pass through runner_. That pass's result is shown by ShowTraces
 * only while the recording's results generation is unchanged. LoadChannels fills the channel list,
 * the lane names and the per-lane Scales, which the zoom buttons change before calling Update
 * again. Either chart can be copied to the clipboard as an image plus EMF bytes, or both can be
 * saved as metafiles named after the recording's base name.
 */
#include "gui/scoring/Stageplotunit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "core/metafile/Metafile.h"
#include "platform/Application.h"
#include "platform/Chart.h"
#include "platform/Controls.h"
#include "platform/MessageBox.h"
#include "platform/Metafile.h"

namespace morvane {

namespace {

constexpr TColor kTraceColor = 0x00400040;  // RGB(64, 0, 64)
const char* const kStateNames[] = {"No Score", "Wake", "NREMS", "REMS", "Undef"};

// Gives both charts the same look. The bottom axis starts at 0 to 360 minutes, with a major tick
// every 60 and 5 minor ticks, and SetBottomAxis later replaces this. Callers set their own
// left-axis range after this call.
void SetupChart(Chart* chart) {
  chart->SetTitleVisible(false);
  chart->SetLegendVisible(false);
  chart->SetPanelColor(clWhite);
  chart->SetBackColor(clWhite);
  ChartAxis& bottom = chart->BottomAxis();
  bottom.SetGridVisible(false);
  bottom.SetIncrement(60);
  bottom.SetMinorTickCount(5);
  bottom.SetMinMax(0, 360);
  ChartAxis& left = chart->LeftAxis();
  // The inverted axis puts the minimum at the top, which is why both label painters take the top
  // pixel from ValueToPixel(Minimum()).
  left.SetInverted(true);
  left.SetLabelsVisible(false);
  left.SetGridVisible(false);
  left.SetIncrement(1);
  for (ChartAxis* a : {&chart->TopAxis(), &chart->RightAxis()}) {
    a->SetLabelsVisible(false);
    a->SetGridVisible(false);
  }
}

}  // namespace

TStagePlotForm::TStagePlotForm(TScoringForm* form)
    : TScoringTool(form, nullptr, Qt::Window | Qt::WindowStaysOnTopHint), runner_(this) {
  setObjectName("StagePlotForm");
  setWindowTitle("Trace / Sleep Stage Plot");
  resize(1051, 518);
  // These are only starting values: LoadChannels passes each current scale to ScaleForType, and
  // the zoom buttons change it later.
  Scales.fill(stageplot::kDefaultScale);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  QFrame* top = MakePanel(this, "TopPanel", "Commands");
  auto* row = new QHBoxLayout(top);
  row->setContentsMargins(4, 2, 4, 2);
  SaveBitBtn = MakePictureButton(top, "SaveBitBtn", {}, "Save", QStyle::SP_DialogSaveButton);
  CopyTraceBitBtn = MakePictureButton(top, "CopyTraceBitBtn", {}, "Copy Traces", QStyle::SP_FileDialogContentsView);
  CopyBitBtn = MakePictureButton(top, "CopyBitBtn", {}, "Copy Stage Plot", QStyle::SP_FileDialogDetailedView);
  UpdateButton = MakeButton(top, "UpdateButton", "Update");
  // These maximums and steps hold only until LoadChannels replaces them with limits taken from the
  // recording.
  FromUpDown = MakeSpinBox(top, "FromUpDown", "From", 0, 28000, 0);
  FromUpDown->setSingleStep(20);
  ToUpDown = MakeSpinBox(top, "ToUpDown", "To", 0, 28800, 360);
  ToUpDown->setSingleStep(20);
  ChListComboBox = MakeComboBox(top, "ChListComboBox", "Channel");
  ChListComboBox->setMinimumContentsLength(6);
  ZoomIn = MakePictureButton(top, "ZoomIn", {}, "Zoom In", QStyle::SP_ArrowUp);
  ZoomOut = MakePictureButton(top, "ZoomOut", {}, "Zoom Out", QStyle::SP_ArrowDown);
  StagePlotHeightUpDown = MakeSpinBox(top, "StagePlotHeightUpDown", "Stage Plot Height", stageplot::kMinPlotHeight,
                                      stageplot::kMaxPlotHeight, stageplot::kDefaultPlotHeight);
  StagePlotHeightUpDown->setSingleStep(10);
  ShowTopRightAxisCheckBox = MakeCheckBox(top, "ShowTopRightAxisCheckBox", "Show Top/Right Axis", true);
  // The box stays hidden but is checked, so SetBottomAxis still reads it and shows the top and
  // right axes.
  ShowTopRightAxisCheckBox->setVisible(false);
  ProgressBar = MakeProgressBar(top, "ProgressBar", "Progress");
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setMaximumWidth(60);
  CancelButton = MakeButton(top, "CancelButton", "Cancel");

  for (QWidget* w : std::initializer_list<QWidget*>{SaveBitBtn, CopyTraceBitBtn, CopyBitBtn, UpdateButton}) row->addWidget(w);
  row->addSpacing(6);
  row->addWidget(MakeLabel(top, "TimeRangeLabel", "Time Range:  From", FromUpDown));
  row->addWidget(FromUpDown);
  row->addWidget(MakeLabel(top, "FromMinLabel", "min   To", ToUpDown));
  row->addWidget(ToUpDown);
  row->addWidget(MakeLabel(top, "ToMinLabel", "min"));
  row->addSpacing(6);
  row->addWidget(MakeLabel(top, "ChannelLabel", "Channel", ChListComboBox));
  row->addWidget(ChListComboBox);
  row->addWidget(ZoomIn);
  row->addWidget(ZoomOut);
  row->addSpacing(6);
  row->addWidget(MakeLabel(top, "StagePlotHeightLabel", "Stage Plot Height", StagePlotHeightUpDown));
  row->addWidget(StagePlotHeightUpDown);
  row->addWidget(ShowTopRightAxisCheckBox);
  row->addStretch();
  row->addWidget(ProgressBar);
  row->addWidget(CancelButton);
  layout->addWidget(top);

  SleepChart = Named(new Chart(this), "SleepChart", "Traces");
  SetupChart(SleepChart);
  SleepChart->LeftAxis().SetMinMax(0, 1);
  SleepChart->SetMargins(6, 0, 2, 0);
  // The series are created once and reused for every read. ShowTraces only clears them and
  // re-attaches the first Lanes() of them.
  for (int i = 0; i < stageplot::kMaxTraceChannels; ++i)
    TraceSeries[static_cast<std::size_t>(i)] =
        SleepChart->NewSeries(SeriesType::FastLine, QStringLiteral("Series%1").arg(i + 1), kTraceColor);
  SleepChart->OnAfterDraw = [this](QPainter& p) { DrawTraceLabels(p); };
  layout->addWidget(SleepChart, 1);

  Chart1 = Named(new Chart(this), "Chart", "Stage Plot");
  SetupChart(Chart1);
  Chart1->BottomAxis().SetTitle("Elapse Time (min)");
  Chart1->LeftAxis().SetMinMax(0.5, 3.5);
  Chart1->LeftAxis().SetMinorTickCount(0);
  Chart1->SetMargins(6, 0, 2, 0);
  Series11 = Chart1->NewSeries(SeriesType::FastLine, "Series11", clBlack);
  Chart1->OnAfterDraw = [this](QPainter& p) { DrawStageLabels(p); };
  // The height is fixed here and changes only through StagePlotHeightUpDownMouseUp.
  Chart1->setFixedHeight(stageplot::kDefaultPlotHeight);
  layout->addWidget(Chart1);

  runner_.Bar = ProgressBar;
  runner_.Disable = {SaveBitBtn, CopyTraceBitBtn, CopyBitBtn, UpdateButton, FromUpDown, ToUpDown, ChListComboBox,
                    ZoomIn, ZoomOut};
  // The bar and "Cancel" show while the traces are read (no dialog: most
  // ranges take a fraction of a second).
  ProgressBar->setVisible(false);
  CancelButton->setVisible(false);
  connect(&runner_, &TPassRunner::Started, this, [this] {
    ProgressBar->setVisible(true);
    CancelButton->setVisible(true);
  });
  connect(&runner_, &TPassRunner::Finished, this, [this] {
    ProgressBar->setVisible(false);
    CancelButton->setVisible(false);
  });
  // Cancel only asks the pass to stop. Its finish handler then receives a "Stopped" error, which
  // is not shown to the user.
  connect(CancelButton, &QPushButton::clicked, this, GuardedSlot([this] { runner_.Cancel(); }));

  connect(UpdateButton, &QPushButton::clicked, this, GuardedSlot([this] { Update(); }));
  connect(ZoomIn, &QPushButton::clicked, this, GuardedSlot([this] { ZoomInClick(); }));
  connect(ZoomOut, &QPushButton::clicked, this, GuardedSlot([this] { ZoomOutClick(); }));
  connect(CopyBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { CopyBitBtnClick(); }));
  connect(CopyTraceBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { CopyTraceBitBtnClick(); }));
  connect(SaveBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { SaveBitBtnClick(); }));
  // The height follows the up-down when the mouse is released on it (or the
  // value was typed).
  StagePlotHeightUpDown->installEventFilter(this);
  connect(StagePlotHeightUpDown, &QSpinBox::editingFinished, this,
          GuardedSlot([this] { StagePlotHeightUpDownMouseUp(); }));
}

// The up-down reports a finished edit when it loses the focus, which it does
// while the window is being destroyed: by then this window is no longer a
// stage-plot window, so its handlers are cut off first.
TStagePlotForm::~TStagePlotForm() {
  StagePlotHeightUpDown->removeEventFilter(this);
  disconnect(StagePlotHeightUpDown, nullptr, this, nullptr);
}

bool TStagePlotForm::eventFilter(QObject* watched, QEvent* event) {
  // The release applies the height, and the event is still passed on, so the spin box keeps its
  // own behavior.
  if (watched == StagePlotHeightUpDown && event->type() == QEvent::MouseButtonRelease)
    Guarded([this] { StagePlotHeightUpDownMouseUp(); });
  return TScoringTool::eventFilter(watched, event);
}

void TStagePlotForm::resizeEvent(QResizeEvent* event) {
  TScoringTool::resizeEvent(event);
  // Both charts get the same left margin so their plot areas line up on the shared time axis.
  const int margin = stageplot::LeftMarginForWidth(width(), Chart1->MarginLeft());
  Chart1->SetMarginLeft(margin);
  SleepChart->SetMarginLeft(margin);
}

void TStagePlotForm::StagePlotHeightUpDownMouseUp() {
  // The value is clamped again, so a typed value outside the plot-height limits cannot set the
  // height.
  Chart1->setFixedHeight(stageplot::ClampPlotHeight(StagePlotHeightUpDown->value()));
}

// Every per-lane array (Scales, TraceSeries) is indexed only below this bound, so a recording with
// more channels cannot overrun them.
int TStagePlotForm::Lanes() const { return std::clamp(ChannelCount, 0, stageplot::kMaxTraceChannels); }

void TStagePlotForm::Prepare() {
  // If another pass holds the recording, neither the channel list nor the plots are reloaded.
  if (Form() && Form()->RefusedForHold(&runner_)) return;
  LoadChannels();
  Update();
}

void TStagePlotForm::LoadChannels() {
  const TOpenRecording* rec = Recording();
  if (!rec || !rec->IsOpen()) return;
  const TFileConfig& fc = rec->FileConfig();
  // ADCount is capped by the number of channel configs present, so ADChannels[i] below stays in
  // range.
  ChannelCount = std::clamp<int>(fc.Info.ADCount, 0, static_cast<int>(fc.ADChannels.size()));
  // The axis gets at least 1 so its range is never empty when there are no channels.
  SleepChart->LeftAxis().SetMinMax(0, std::max(Lanes(), 1));
  // More than 10 channels: the first 10 are listed and drawn.
  ChListComboBox->clear();
  laneNames_.clear();
  const stageplot::TRangeLimits limits = stageplot::RangeLimits(rec->WindowSegments(), rec->SegmentLength(), rec->PageSeconds());
  // The limits are clamped to 0 through 2^30 before the int cast, so a very large limit cannot
  // overflow the spin box maximum.
  FromUpDown->setMaximum(static_cast<int>(std::clamp<std::int64_t>(limits.FromMax, 0, 1 << 30)));
  ToUpDown->setMaximum(static_cast<int>(std::clamp<std::int64_t>(limits.ToMax, 0, 1 << 30)));
  FromUpDown->setSingleStep(limits.Step);
  ToUpDown->setSingleStep(limits.Step);
  for (int i = 0; i < Lanes(); ++i) {
    const TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(i)];
    Scales[static_cast<std::size_t>(i)] = stageplot::ScaleForType(ch.ChannelType, Scales[static_cast<std::size_t>(i)]);
    const QString name = QString::fromStdString(ch.TypeNameText());
    ChListComboBox->addItem(name);
    laneNames_ << name;
  }
  // The first channel is selected so the zoom buttons act on lane 0 without any choice by the
  // user.
  if (ChListComboBox->count() > 0) ChListComboBox->setCurrentIndex(0);
}

void TStagePlotForm::SetBottomAxis(Chart* chart) {
  const stageplot::TAxisTicks ticks = stageplot::TicksForSpan(Range.SpanMinutes);
  ChartAxis& bottom = chart->BottomAxis();
  // The axis ends come from the spin boxes, while the tick spacing comes from Range. Update must
  // store Range before calling this.
  bottom.SetMinMax(FromUpDown->value(), ToUpDown->value());
  bottom.SetIncrement(ticks.Increment);
  bottom.SetMinorTickCount(ticks.MinorTicks);
  const int margin = stageplot::LeftMarginForWidth(width(), chart->MarginLeft());
  chart->SetMarginLeft(margin);
  const bool both = ShowTopRightAxisCheckBox->isChecked();
  chart->TopAxis().SetVisible(both);
  chart->RightAxis().SetVisible(both);
}

bool TStagePlotForm::Update() {
  const TOpenRecording* rec = Recording();
  if (!rec || !rec->IsOpen()) return false;
  // Another pass may be resizing the score and the channel records (its own
  // read changes nothing of them): nothing is read before it has ended.
  if (Form()->RefusedForHold(&runner_)) return false;
  const stageplot::TStageRange range =
      stageplot::StageRange(FromUpDown->value(), ToUpDown->value(), rec->WindowSegments(), rec->SegmentLength());
  // On an invalid range the message is shown and Range stays as it was, so both charts keep their
  // previous plots.
  if (!range.Valid()) {
    MessageBox(stageplot::kRangeMessage, stageplot::kRangeCaption, Buttons::OkCancel);
    return false;
  }
  // Range has to be set before both plot calls, since they read Range.First and Range.Last, and
  // SetBottomAxis reads SpanMinutes.
  Range = range;
  PlotStages();
  PlotTraces();
  return true;
}

void TStagePlotForm::PlotStages() {
  const TOpenRecording* rec = Recording();
  if (!rec) return;
  SetBottomAxis(Chart1);
  // The span views the score's storage in place, so it is valid only for this call.
  const std::span<const std::uint8_t> score(reinterpret_cast<const std::uint8_t*>(rec->Score().Segments.data()),
                                            rec->Score().Segments.size());
  const stageplot::TPoints points = stageplot::HypnogramPoints(score, Range.First, Range.Last, rec->SegmentLength());
  Series11->Clear();
  Series11->AddXYs(points.X, points.Y);
  Chart1->Redraw();
}

void TStagePlotForm::PlotTraces() {
  const TOpenRecording* rec = Recording();
  if (!rec || !rec->IsOpen()) return;
  // ChannelCount is recomputed the same way as in LoadChannels, so Lanes() matches the
  // configuration used for this read.
  ChannelCount = std::clamp<int>(rec->FileConfig().Info.ADCount, 0, static_cast<int>(rec->FileConfig().ADChannels.size()));
  SetBottomAxis(SleepChart);
  if (runner_.Running()) {
    // A new range while the last one is still read: that pass stops, this
    // one starts when it has.
    pendingTraces_ = true;
    runner_.Cancel();
    return;
  }
  auto request = stageplot::MakeTraceRequest(rec->FileConfig(), rec->RecordingPath(), rec->SegmentLength(),
                                             rec->PageSegments(), Range.First, Range.Last, Scales, rec->WindowSegments());
  if (!request.Ok()) {
    MessageBox(request.Error().Text, request.Error().Caption, Buttons::Ok);
    return;
  }
  // The generation is captured now and compared when the pass ends. A result that finishes after
  // the generation has changed is dropped.
  const std::uint64_t generation = rec->Results().Generation();
  // The request is moved into the worker lambda. start is handed to HoldPassLock rather than
  // called here, so the pass begins only through the lock.
  const auto start = [this, generation, req = std::move(request).Value()]() mutable {
    return runner_.Start<TResult<stageplot::TTracePlot>>(
        [req = std::move(req)](TProgress& p) { return stageplot::ComputeTraces(req, p); },
        [this, generation](TResult<stageplot::TTracePlot> plot) {
          const TOpenRecording* now = Recording();
          // This check runs before the generation check. The cancelled pass's result is thrown
          // away, and PlotTraces runs again with the Range current at that moment.
          if (pendingTraces_) {
            pendingTraces_ = false;
            PlotTraces();
            return;
          }
          if (!now || now->Results().Generation() != generation) return;  // another recording by now
          if (!plot.Ok()) {
            // "Stopped" comes from a cancel and is silent. Any other error is reported.
            if (plot.Error().Text != "Stopped") MessageBox(plot.Error().Text, plot.Error().Caption, Buttons::Ok);
            return;
          }
          ShowTraces(plot.Value());
        });
  };
  // The read holds the recording like every pass (a close asks first); it is
  // refused while another pass holds it.
  if (Form()) HoldPassLock(*Form(), runner_, start);
}

void TStagePlotForm::ShowTraces(const stageplot::TTracePlot& plot) {
  // All series are detached first, and only the first Lanes() are re-attached, so lanes past the
  // current channel count are not drawn. Entries whose Index falls outside the slots are skipped.
  SleepChart->RemoveAllSeries();
  for (ChartSeries* s : TraceSeries) s->Clear();
  for (const stageplot::TTraceSeries& s : plot.Series) {
    if (s.Index < 0 || s.Index >= stageplot::kMaxTraceChannels) continue;
    TraceSeries[static_cast<std::size_t>(s.Index)]->AddXYs(s.Points.X, s.Points.Y);
  }
  for (int i = 0; i < Lanes(); ++i) SleepChart->AddSeries(TraceSeries[static_cast<std::size_t>(i)]);
  SleepChart->Redraw();
}

void TStagePlotForm::ClearCharts() {
  // A running read is cancelled before the series are cleared.
  if (runner_.Running()) runner_.Cancel();
  Series11->Clear();
  for (ChartSeries* s : TraceSeries) s->Clear();
  ChListComboBox->clear();
  laneNames_.clear();
  // With ChannelCount at 0, Lanes() is 0, so zoom does nothing until LoadChannels runs. An empty
  // laneNames_ makes DrawTraceLabels draw nothing.
  ChannelCount = 0;
  Chart1->Redraw();
  SleepChart->Redraw();
}

void TStagePlotForm::RecordingOpened() { ClearCharts(); }
void TStagePlotForm::RecordingClosing() { ClearCharts(); }
void TStagePlotForm::FormGone() { ClearCharts(); }

void TStagePlotForm::ZoomInClick() {
  const int i = ChListComboBox->currentIndex();
  // currentIndex() is -1 when the list is empty. Any index past the current lanes is ignored.
  if (i < 0 || i >= Lanes()) return;
  Scales[static_cast<std::size_t>(i)] = stageplot::Zoomed(Scales[static_cast<std::size_t>(i)], true);
  // Update redraws both charts, and the new scale reaches the trace read through MakeTraceRequest.
  Update();
}

void TStagePlotForm::ZoomOutClick() {
  const int i = ChListComboBox->currentIndex();
  if (i < 0 || i >= Lanes()) return;
  Scales[static_cast<std::size_t>(i)] = stageplot::Zoomed(Scales[static_cast<std::size_t>(i)], false);
  Update();
}

void TStagePlotForm::DrawStageLabels(QPainter& p) {
  const ChartAxis& left = Chart1->LeftAxis();
  const int top = left.ValueToPixel(left.Minimum());
  // The plot height is split into three bands, and each label is centered in its band. For
  // example, with 300 pixels the step is 100, so Wake, NREMS and REMS are centered at top+50,
  // top+150 and top+250. Subtracting 6 and adding the ascent puts the text top 6 pixels above the
  // center.
  const int step = std::abs(left.PixelEnd() - left.PixelStart()) / 3;
  p.save();
  p.setPen(Qt::black);
  const int ascent = p.fontMetrics().ascent();
  for (int i = 1; i <= 3; ++i)
    p.drawText(10, static_cast<int>(top + (i - 0.5) * step) - 6 + ascent, QString::fromLatin1(kStateNames[i]));
  p.restore();
}

void TStagePlotForm::DrawTraceLabels(QPainter& p) {
  const int lanes = laneNames_.size();
  if (lanes == 0) return;
  const ChartAxis& left = SleepChart->LeftAxis();
  const int top = left.ValueToPixel(left.Minimum());
  // The lane count comes from laneNames_, and lane i is centered at (i + 0.5) steps below the top,
  // matching how the axis is divided into Lanes() units.
  const int step = std::abs(left.PixelEnd() - left.PixelStart()) / lanes;
  p.save();
  p.setPen(Qt::black);
  const int ascent = p.fontMetrics().ascent();
  for (int i = 0; i < lanes; ++i) p.drawText(10, static_cast<int>(top + (i + 0.5) * step) - 6 + ascent, laneNames_[i]);
  p.restore();
}

std::vector<std::uint8_t> TStagePlotForm::ChartEmf(Chart* chart) {
  // Each size is raised to at least 1 pixel, so a hidden or collapsed chart still gives a valid
  // metafile device.
  const int w = std::max(1, chart->width()), h = std::max(1, chart->height());
  MetafileDevice device(w, h);
  {
    QPainter painter(&device);
    // The painter is scoped so that painting ends before the device's picture is read.
    chart->RenderTo(painter, QRectF(0, 0, w, h), QSize(w, h));
  }
  return metafile::EmfBytes(device.Picture());
}

void TStagePlotForm::CopyChart(Chart* chart) {
  // QClipboard::setMimeData takes ownership of this object, so it is not deleted here.
  auto* data = new QMimeData;
  data->setImageData(chart->ToImage());
  const std::vector<std::uint8_t> emf = ChartEmf(chart);
  const QByteArray bytes(reinterpret_cast<const char*>(emf.data()), static_cast<qsizetype>(emf.size()));
  // The same EMF bytes are offered under both MIME names, so a program that reads either name
  // receives the picture.
  data->setData(QStringLiteral("image/x-emf"), bytes);
  data->setData(QStringLiteral("image/emf"), bytes);
  QApplication::clipboard()->setMimeData(data);
}

void TStagePlotForm::CopyBitBtnClick() { CopyChart(Chart1); }
void TStagePlotForm::CopyTraceBitBtnClick() { CopyChart(SleepChart); }

QString TStagePlotForm::StagePlotPath() const {
  const TOpenRecording* rec = Recording();
  // The path is empty when there is no recording or no base name, and SaveBitBtnClick then saves
  // nothing.
  return rec && !rec->BaseName().empty() ? QString::fromStdString(rec->BaseName()) + "-Stage Plot.wmf" : QString();
}

QString TStagePlotForm::TracePlotPath() const {
  const TOpenRecording* rec = Recording();
  return rec && !rec->BaseName().empty() ? QString::fromStdString(rec->BaseName()) + "-Trace Plot.wmf" : QString();
}

bool TStagePlotForm::SaveBitBtnClick() {
  const QString stage = StagePlotPath(), trace = TracePlotPath();
  // Only the stage path is checked, since both paths come from the same base name and are empty
  // together.
  if (stage.isEmpty()) return false;
  bool ok = true;
  // Each chart is saved on its own, so one failure does not stop the other. The result is false if
  // either save fails.
  for (const auto& [chart, path] : {std::pair<Chart*, QString>{Chart1, stage}, {SleepChart, trace}}) {
    const int w = std::max(1, chart->width()), h = std::max(1, chart->height());
    MetafileDevice device(w, h);
    {
      QPainter painter(&device);
      chart->RenderTo(painter, QRectF(0, 0, w, h), QSize(w, h));
    }
    // Enhanced-metafile content under the ".wmf" names.
    if (!metafile::SaveMetafile(path.toStdString(), device.Picture(), metafile::Format::Emf)) {
      MessageBox("Cannot save " + path.toStdString(), kErrorCaption, Buttons::Ok);
      ok = false;
    }
  }
  return ok;
}

}  // namespace morvane
