/*
 * Runs the ECG/HRV window for one channel of the served scoring window. ShowChannel stores the
 * channel and the results' generation, then analyses the current segment's offset in its page.
 * AnalyseSegment gets a stretch through EcgStretch, and AnalyseStretch runs AnalyseEcg and plots
 * the trace, the P/R/T markers and the tachogram; the result model takes the analysis for the
 * grid. Segment moves re-analyse while the window is visible, and the channel is dropped when the
 * recording changes or its results' generation moves on. Spin boxes, a scroll bar and two cursor
 * sliders set the view and time measurements, and menus save, copy or print charts and tables.
 */
#include "gui/analysis/Hrvunit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/common/FileUtil.h"
#include "core/common/TextFormat.h"
#include "gui/analysis/HrvResultModel.h"
#include "gui/shared/Windows.h"
#include "gui/shared/Plotconfigunit.h"
#include "platform/Application.h"
#include "platform/Chart.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/FlowLayout.h"
#include "platform/MessageBox.h"
#include "platform/Metafile.h"
#include "platform/Workbook.h"

namespace morvane {

namespace {

// Marker heights on the ECG chart.
constexpr double kPHeight = 400.0;
// With the left axis at -500..1000, P at 400, R at 900 and T at 500 each form their own row of
// points.
constexpr double kRHeight = 900.0;
constexpr double kTHeight = 500.0;

// Caption plus the value in a 7-wide, one-decimal field: 12.345 becomes "   12.3".
QString Fixed1(const char* caption, double v) {
  return QString::fromLatin1(caption) + QString::fromStdString(FormatText("%7.1f", v));
}

// Succeeds only when fwrite wrote every byte; on failure the error text is filled only when a
// pointer was given.
bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  const TStatus saved = AtomicWrite(
      path, [&text](std::FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); });
  if (!saved && error) *error = saved.Error().Text;
  return saved.Ok();
}

}  // namespace

// Widens the slider by half a handle on each side: plotLeft 50, plotWidth 700 and handle 20 give
// left 40 and width 720, so the handle's centre can travel from x 50 to x 750, the plot's edges.
// Negative sizes count as 0.
TTrackBarPlace TrackBarPlace(int plotLeft, int plotWidth, int handleWidth) {
  const int half = std::max(handleWidth, 0) / 2;
  return {plotLeft - half, std::max(plotWidth, 0) + 2 * half};
}

namespace {
constexpr int kChartPanelWidth = 836;
}  // namespace

// Tick step by shown seconds: 5 to 10 gives 1 s, 3 or 4 gives 0.5 s, 2 gives 0.2 s, and 1 or less
// gives 0.1 s.
double TimeAxisIncrement(int showSeconds) {
  if (showSeconds > 4) return 1.0;
  if (showSeconds >= 3) return 0.5;
  if (showSeconds == 2) return 0.2;
  return 0.1;
}

THRVForm::THRVForm(TScoringForm* form) : TScoringTool(form, nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("HRVForm"));
  setWindowTitle(QStringLiteral("ECG - HRV"));
  setAccessibleName(QStringLiteral("ECG - HRV"));
  BuildControls();
  // The charts keep their 836 pixels; the data panel shows the grid's filled columns.
  const int dataWidth = DataPanelWidth();
  // The sizes are set after BuildControls, since DataPanelWidth reads the table's column widths.
  BodySplitter->setSizes({kChartPanelWidth, dataWidth});
  const QMargins m = layout()->contentsMargins();
  // Window width is the chart panel plus the splitter handle, the data panel and the outer
  // margins; the height is 480.
  resize(kChartPanelWidth + BodySplitter->handleWidth() + dataWidth + m.left() + m.right(), 480);
  // Starts with headings and statistic labels only, and empty series.
  ClearResults();
}

// The width that shows the kFilledColumns columns in full: their widths (64 px each by default,
// 576 for nine), plus a vertical scroll bar and both frames.
int THRVForm::DataPanelWidth() const {
  int columns = 0;
  for (int c = 0; c < THrvResultModel::kFilledColumns; ++c) columns += ECGDataSG->columnWidth(c);
  const int scrollBar = ECGDataSG->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ECGDataSG);
  return columns + scrollBar + 2 * ECGDataSG->frameWidth() + 2 * DataPanel->frameWidth();
}

THRVForm::~THRVForm() = default;

// The model holds the last analysis; saves and copies read it from there.
const TEcgAnalysis& THRVForm::Analysis() const { return ResultModel->Analysis(); }

// ---------------------------------------------------------------------------
// Controls

void THRVForm::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->setSpacing(2);

  // ---- Control panel
  ControlPanel = MakePanel(this, "ControlPanel", QStringLiteral("Controls"));
  // The controls wrap to further rows when the window is narrower than they are.
  auto* row = new TFlowLayout(ControlPanel, 6, 2);
  row->setContentsMargins(4, 2, 4, 2);
  // Shown seconds run from 1 to 10 and start at 10; the analysed length runs from 10 to 120 s in
  // steps of 10 and starts at 120.
  ShowTimeUpDown = MakeSpinBox(ControlPanel, "ShowTimeUpDown", QStringLiteral("Show Length (Sec)"), 1, 10, 10);
  SegmentLengthUpDown =
      MakeSpinBox(ControlPanel, "SegmentLengthUpDown", QStringLiteral("Segment Length (Sec)"), 10, 120, 120);
  SegmentLengthUpDown->setSingleStep(10);
  ChartScrollBar = Named(new QScrollBar(Qt::Horizontal, ControlPanel), "ChartScrollBar", QStringLiteral("Show Start"));
  // 110 is the starting 120 s analysed minus the 10 s shown; ShowTimeUpDownMouseUp and
  // SegmentLengthUpDownMouseUp recompute it from the spin boxes.
  ChartScrollBar->setRange(0, 110);
  ChartScrollBar->setMinimumWidth(140);
  // A caption and its control wrap as one: never the caption at the end of
  // one row and its control at the start of the next.
  const auto pair = [this, row](QWidget* caption, QWidget* control) {
    auto* both = new QWidget(ControlPanel);
    auto* l = new QHBoxLayout(both);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    l->addWidget(caption);
    l->addWidget(control, 1);
    row->addWidget(both);
  };
  pair(MakeLabel(ControlPanel, "ShowTimeLabel", QStringLiteral("Show Length (Sec)"), ShowTimeUpDown), ShowTimeUpDown);
  pair(MakeLabel(ControlPanel, "SegmentLengthLabel", QStringLiteral("Segment Length (Sec)"), SegmentLengthUpDown),
       SegmentLengthUpDown);
  pair(MakeLabel(ControlPanel, "ShowStartLabel", QStringLiteral("Show Start"), ChartScrollBar), ChartScrollBar);
  ChartCheckBox = MakeCheckBox(ControlPanel, "ChartCheckBox", QStringLiteral("Chart"), true);
  DataCheckBox = MakeCheckBox(ControlPanel, "DataCheckBox", QStringLiteral("Data"), true);
  HCheckBox = MakeCheckBox(ControlPanel, "HCheckBox", QStringLiteral("Time Track"), false);
  PCheckBox = MakeCheckBox(ControlPanel, "PCheckBox", QStringLiteral("P Wave Marker"), false);
  RCheckBox = MakeCheckBox(ControlPanel, "RCheckBox", QStringLiteral("R Wave Marker"), true);
  TCheckBox = MakeCheckBox(ControlPanel, "TCheckBox", QStringLiteral("T Wave Marker"), false);
  for (QCheckBox* c : {ChartCheckBox, DataCheckBox, HCheckBox, PCheckBox, RCheckBox, TCheckBox}) row->addWidget(c);
  auto* rateCaption = MakeLabel(ControlPanel, "HRateCaption", QStringLiteral("Heart Rate (Mean):"));
  HRateLabel = MakeValueLabel(ControlPanel, "HRateLabel", QStringLiteral("Heart Rate (Mean):"));
  HRateLabel->setMinimumWidth(170);
  rateCaption->setBuddy(HRateLabel);
  pair(rateCaption, HRateLabel);
  SaveBitBtn = MakePictureButton(ControlPanel, "SaveBitBtn", QStringLiteral("Save"), QStringLiteral("Save"),
                                 QStyle::SP_DialogSaveButton);
  CopyBitBtn = MakePictureButton(ControlPanel, "CopyBitBtn", QStringLiteral("Copy Chart"),
                                 QStringLiteral("Copy Chart"), QStyle::SP_FileDialogDetailedView);
  PrintBitBtn = MakePictureButton(ControlPanel, "PrintBitBtn", QStringLiteral("Print Chart"),
                                  QStringLiteral("Print Chart"), QStyle::SP_FileIcon);
  row->addWidget(SaveBitBtn);
  row->addWidget(CopyBitBtn);
  row->addWidget(PrintBitBtn);
  outer->addWidget(ControlPanel);

  SaveMenu = new QMenu(this);
  SaveMenu->setObjectName(QStringLiteral("SaveMenu"));
  SaveMenu->setAccessibleName(QStringLiteral("Save"));
  SaveMenu->addAction(QStringLiteral("Save ECG"), this, GuardedSlot([this] { SaveECGClick(); }));
  SaveMenu->addAction(QStringLiteral("Save Tachogram"), this, GuardedSlot([this] { SaveTachogramClick(); }));
  SaveMenu->addAction(QStringLiteral("Save Original ECG  data"), this,
                      GuardedSlot([this] { SaveOriginalDataClick(); }));
  SaveMenu->addAction(QStringLiteral("Save ECG Summary"), this, GuardedSlot([this] { SaveSummaryClick(); }));
  CopyMenu = new QMenu(this);
  CopyMenu->setObjectName(QStringLiteral("CopyMenu"));
  CopyMenu->setAccessibleName(QStringLiteral("Copy Chart"));
  CopyMenu->addAction(QStringLiteral("Copy ECG Chart"), this, GuardedSlot([this] { CopyECGChart1Click(); }));
  CopyMenu->addAction(QStringLiteral("Copy Tachogram"), this, GuardedSlot([this] { CopyTachogram1Click(); }));
  CopyMenu->addAction(QStringLiteral("Copy ECG Summary"), this, GuardedSlot([this] { CopyECGSummary1Click(); }));
  AttachMenu(SaveBitBtn, SaveMenu);
  AttachMenu(CopyBitBtn, CopyMenu);

  // ---- Status line: what keeps the analysis from running, if anything.
  StatusLabel = MakeMessageLine(this, "StatusLabel", QStringLiteral("Analysis"), {}, false);
  outer->addWidget(StatusLabel);

  // ---- Charts (left) and data (right)
  BodySplitter = new QSplitter(Qt::Horizontal, this);
  BodySplitter->setObjectName(QStringLiteral("BodySplitter"));
  // Neither side can be dragged down to nothing.
  BodySplitter->setChildrenCollapsible(false);
  outer->addWidget(BodySplitter, 1);

  ChartPanel = MakePanel(BodySplitter, "ChartPanel", QStringLiteral("Charts"));
  auto* charts = new QVBoxLayout(ChartPanel);
  charts->setContentsMargins(0, 0, 0, 0);
  charts->setSpacing(0);
  ECGChart = new Chart(ChartPanel);
  ECGChart->setObjectName(QStringLiteral("ECGChart"));
  ECGChart->SetTitleText(QStringLiteral("ECG Segment"));
  ECGChart->SetLegendVisible(false);
  ECGChart->SetBackColor(clWhite);
  ECGChart->LeftAxis().SetTitle(QStringLiteral("ECG (uV)"));
  // The ECG axis spans -500..1000 µV, so the marker heights stay inside it.
  ECGChart->LeftAxis().SetMinMax(-500, 1000);
  ECGChart->LeftAxis().SetIncrement(25);
  ECGChart->LeftAxis().SetTickLength(5);
  ECGChart->LeftAxis().SetMinorTickCount(4);
  TachogramChart = new Chart(ChartPanel);
  TachogramChart->setObjectName(QStringLiteral("TachogramChart"));
  TachogramChart->SetTitleText(QStringLiteral("Tachogram"));
  TachogramChart->SetLegendVisible(false);
  TachogramChart->SetBackColor(clWhite);
  TachogramChart->LeftAxis().SetTitle(QStringLiteral("RR Interval (ms)"));
  TachogramChart->LeftAxis().SetMinMax(100, 200);
  TachogramChart->LeftAxis().SetIncrement(25);
  TachogramChart->LeftAxis().SetTickLength(5);
  TachogramChart->LeftAxis().SetMinorTickCount(4);
  // Both charts share the time-axis settings; SetTimeAxes later moves both together.
  for (Chart* c : {ECGChart, TachogramChart}) {
    ChartAxis& b = c->BottomAxis();
    b.SetMinMax(0, 10);
    b.SetIncrement(1);
    b.SetTickLength(5);
    b.SetMinorTickCount(5);
    b.SetTitle(QStringLiteral("Seconds"));
  }
  Series1 = ECGChart->NewSeries(SeriesType::FastLine, QStringLiteral("ECG"), clRed);
  Series2 = ECGChart->NewSeries(SeriesType::Point, QStringLiteral("P-Wave Marker"), clGreen);
  Series3 = ECGChart->NewSeries(SeriesType::Point, QStringLiteral("R-Wave Marker"), clRed);
  Series4 = ECGChart->NewSeries(SeriesType::Point, QStringLiteral("T-Wave Marker"), clBlue);
  Series5 = ECGChart->NewSeries(SeriesType::FastLine, QStringLiteral("StartLine"), clGreen);
  Series6 = ECGChart->NewSeries(SeriesType::FastLine, QStringLiteral("EndLine"), clGreen);
  for (ChartSeries* m : {Series2, Series3, Series4}) m->SetPointerSize(3, 3);
  FastLineSeries1 = TachogramChart->NewSeries(SeriesType::FastLine, QStringLiteral("RR Interval"), clRed);
  Series7 = TachogramChart->NewSeries(SeriesType::Line, QStringLiteral("Spline"), clGreen);
  // Puts the series on the chart in drawing order; it runs again whenever a marker box changes.
  RebuildECGSeries();

  HTrackBarPanel = MakePanel(ChartPanel, "HTrackBarPanel", QStringLiteral("Time Track"));
  HTrackBarPanel->setFixedHeight(72);
  // The cursor sliders count samples; SetCursorRanges replaces 0..10000 with the visible time span
  // times the sample rate.
  TrackBar1 = MakeTrackBar(HTrackBarPanel, "TrackBar1", QStringLiteral("Start"), 0, 10000);
  TrackBar2 = MakeTrackBar(HTrackBarPanel, "TrackBar2", QStringLiteral("End"), 0, 10000);
  StartLabel = MakeValueLabel(HTrackBarPanel, "StartLabel", QStringLiteral("Start"), QStringLiteral("Start (ms): "), false);
  EndLabel = MakeValueLabel(HTrackBarPanel, "EndLabel", QStringLiteral("End"), QStringLiteral("End (ms): "), false);
  DifferenceLabel = MakeValueLabel(HTrackBarPanel, "DifferenceLabel", QStringLiteral("Difference"),
                                   QStringLiteral("Difference (ms): "), false);
  // The time-track panel appears only while "Time Track" is checked.
  HTrackBarPanel->hide();

  charts->addWidget(ECGChart, 1);
  charts->addWidget(HTrackBarPanel);
  charts->addWidget(TachogramChart, 1);
  // Resizes and shows of the chart panel move the plot area, and the event filter realigns the
  // sliders then.
  ChartPanel->installEventFilter(this);

  DataPanel = MakePanel(BodySplitter, "DataPanel", QStringLiteral("Data"));
  auto* data = new QVBoxLayout(DataPanel);
  data->setContentsMargins(0, 0, 0, 0);
  // The model is owned by the form; the view only reads it.
  ResultModel = new THrvResultModel(this);
  ECGDataSG = Named(new QTableView(DataPanel), "ECGDataSG", QStringLiteral("ECG Data"));
  ECGDataSG->setModel(ResultModel);
  ECGDataSG->horizontalHeader()->hide();
  ECGDataSG->verticalHeader()->hide();
  ECGDataSG->verticalHeader()->setDefaultSectionSize(20);
  ECGDataSG->horizontalHeader()->setDefaultSectionSize(64);
  // One whole row is selected at a time, which a marker click uses to select its beat's row.
  ECGDataSG->setSelectionBehavior(QAbstractItemView::SelectRows);
  ECGDataSG->setSelectionMode(QAbstractItemView::SingleSelection);
  data->addWidget(ECGDataSG);
  BodySplitter->addWidget(ChartPanel);
  BodySplitter->addWidget(DataPanel);
  // Extra width goes to the charts; the data panel keeps its size.
  BodySplitter->setStretchFactor(0, 1);
  BodySplitter->setStretchFactor(1, 0);

  // ---- Handlers
  connect(ShowTimeUpDown, &QSpinBox::valueChanged, this, GuardedSlot([this] { ShowTimeUpDownMouseUp(); }));
  connect(SegmentLengthUpDown, &QSpinBox::valueChanged, this,
          GuardedSlot([this] { SegmentLengthUpDownMouseUp(); }));
  connect(ChartScrollBar, &QScrollBar::valueChanged, this, GuardedSlot([this] { ChartScrollBarChange(); }));
  connect(HCheckBox, &QCheckBox::toggled, this, GuardedSlot([this] { HCheckBoxMouseUp(); }));
  for (QCheckBox* c : {PCheckBox, RCheckBox, TCheckBox})
    connect(c, &QCheckBox::toggled, this, GuardedSlot([this] { MarkerCheckBoxMouseUp(); }));
  connect(TrackBar1, &QSlider::valueChanged, this, GuardedSlot([this] { TrackBar1Change(); }));
  connect(TrackBar2, &QSlider::valueChanged, this, GuardedSlot([this] { TrackBar2Change(); }));
  connect(ChartCheckBox, &QCheckBox::clicked, this, GuardedSlot([this] { ChartCheckBoxClick(); }));
  connect(DataCheckBox, &QCheckBox::clicked, this, GuardedSlot([this] { DataCheckBoxClick(); }));
  connect(ECGChart, &Chart::SeriesClicked, this,
          GuardedSlot([this](ChartSeries* s, int i) { ECGChartClickSeries(s, i); }));
  connect(ECGChart, &Chart::DoubleClicked, this, GuardedSlot([this] { ECGChartDblClick(); }));
  connect(SaveBitBtn, &QPushButton::clicked, this,
          GuardedSlot([this] { SaveMenu->popup(SaveBitBtn->mapToGlobal(QPoint(0, SaveBitBtn->height()))); }));
  connect(CopyBitBtn, &QPushButton::clicked, this,
          GuardedSlot([this] { CopyMenu->popup(CopyBitBtn->mapToGlobal(QPoint(0, CopyBitBtn->height()))); }));
  connect(PrintBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { PrintBitBtnClick(); }));
}

bool THRVForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ChartPanel && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    Guarded([this] { AlignTrackBars(); });
  return TScoringTool::eventFilter(watched, event);
}

void THRVForm::RebuildECGSeries() {
  // Samples first, then the markers shown, then the two cursors.
  ECGChart->RemoveAllSeries();
  ECGChart->AddSeries(Series1);
  // A missing box counts as checked, so its marker series is added.
  if (PCheckBox == nullptr || PCheckBox->isChecked()) ECGChart->AddSeries(Series2);
  if (RCheckBox == nullptr || RCheckBox->isChecked()) ECGChart->AddSeries(Series3);
  if (TCheckBox == nullptr || TCheckBox->isChecked()) ECGChart->AddSeries(Series4);
  ECGChart->AddSeries(Series5);
  ECGChart->AddSeries(Series6);
}

// ---------------------------------------------------------------------------
// The scoring window's calls and signals

void THRVForm::ShowChannel(int channel) {
  // Shown before aligning, because the alignment reads the chart's current geometry.
  show();
  raise();
  AlignTrackBars();
  Channel = channel;
  const TOpenRecording* rec = Recording();
  // Remembers the results' generation; AnalyseSegment drops the channel once the recording's
  // generation differs, and asks for a new click.
  channelGeneration_ = rec ? rec->Results().Generation() : 0;
  lastTrouble_.clear();  // a click asks again: tell what is wrong once more
  const int P = rec ? std::max(rec->PageSegments(), 1) : 1;
  // The current segment's offset in its page: P = 8 and segment 19 give 3; with no recording 0 is
  // passed, and AnalyseSegment reports the missing window.
  AnalyseSegment(rec ? rec->CurrentSegment() % P : 0);
}

void THRVForm::CurrentSegmentChanged(int segment) {
  // While hidden the window ignores segment moves; ShowChannel analyses again when it is shown.
  if (!isVisible()) return;
  const TOpenRecording* rec = Recording();
  if (!rec) return;
  AnalyseSegment(segment % std::max(rec->PageSegments(), 1));
}

void THRVForm::RecordingOpened() {
  // A channel index means nothing in another recording.
  Channel = -1;
  ClearResults();
}

void THRVForm::RecordingClosing() {
  Channel = -1;
  ClearResults();
}

void THRVForm::FormGone() {
  Channel = -1;
  ClearResults();
  // Set after ClearResults, which leaves the status line alone.
  StatusLabel->setText(QStringLiteral("The scoring window has been closed"));
}

// ---------------------------------------------------------------------------
// Analysis

int THRVForm::AnalysisSeconds() const { return SegmentLengthUpDown->value(); }

// The status line always shows the text, but the message box appears only when the text differs
// from the last one, so moving through segments with the same problem pops up a single box.
void THRVForm::Trouble(const std::string& text) {
  StatusLabel->setText(QString::fromStdString(text));
  if (text == lastTrouble_) return;
  lastTrouble_ = text;
  MessageBox(text, kMessageCaption, Buttons::Ok);
}

void THRVForm::NoTrouble() {
  lastTrouble_.clear();
  // Also resets lastTrouble_, so the same problem after a good analysis is announced again.
  StatusLabel->setText(QString());
}

void THRVForm::ClearResults() {
  ResultModel->Clear();
  BeatCount = 0;
  HRateLabel->setText(QString());
  // Series5 and Series6, the cursor lines, are kept, so the cursors survive a new analysis.
  for (ChartSeries* s : {Series1, Series2, Series3, Series4, FastLineSeries1, Series7}) s->Clear();
  samples_.clear();
  pBeats_.clear();
  rBeats_.clear();
  tBeats_.clear();
}

void THRVForm::AnalyseSegment(int segment) {
  // Stored before anything can fail, so it names the requested segment even when no analysis
  // follows.
  AnalysedSegment = segment;
  ClearResults();
  const TOpenRecording* rec = Recording();
  if (!rec) {
    StatusLabel->setText(QStringLiteral("No scoring window"));
    return;
  }
  // With no channel yet, or with results regenerated since the click, the index may no longer name
  // the same channel, so it is dropped.
  if (Channel < 0 || rec->Results().Generation() != channelGeneration_) {
    Channel = -1;
    StatusLabel->setText(QStringLiteral("Click the label button of an ECG channel in the scoring window"));
    return;
  }
  // The stretch starts at this segment and covers AnalysisSeconds; its error text goes through
  // Trouble.
  const TResult<TEcgStretch> stretch = EcgStretch(*rec, Channel, segment, AnalysisSeconds());
  if (!stretch.Ok()) {
    Trouble(stretch.Error().Text);
    return;
  }
  const TEcgStretch& s = stretch.Value();
  AnalyseStretch(s.Samples, s.Count, s.Readable, s.SampleRate);
}

void THRVForm::AnalyseStretch(const std::int16_t* x, std::int64_t n, std::int64_t readable,
                              std::int32_t sampleRate) {
  // Cleared here too, so a failed analysis leaves nothing of the previous one on screen.
  ClearResults();
  SampleRate = sampleRate;
  TEcgAnalysis a = AnalyseEcg(x, n, readable, sampleRate, CurveFit);
  if (!a.Ok()) {
    Trouble(a.Error);
    return;
  }
  // Samples are copied only after a successful analysis; they feed DrawECG and "Save Original ECG
  // data".
  samples_.assign(x, x + n);
  DrawECG();

  // Markers, each remembering its beat (a click selects that beat's row).
  for (std::size_t k = 0; k < a.Beats.size(); ++k) {
    const TEcgBeat& b = a.Beats[k];
    const int beat = static_cast<int>(k);
    // Marker x in seconds from the beat's milliseconds: an RMs of 2350 is drawn at 2.35 s.
    Series3->AddXY(b.RMs / 1000.0, kRHeight);
    // rBeats_[i] is the beat of the i-th R point; the P and T lists skip beats without that wave,
    // so in those series the point index and the beat index can differ.
    rBeats_.push_back(beat);
    if (b.HasP) {
      Series2->AddXY(b.PMs / 1000.0, kPHeight);
      pBeats_.push_back(beat);
    }
    if (b.HasT) {
      Series4->AddXY(b.TMs / 1000.0, kTHeight);
      tBeats_.push_back(beat);
    }
  }
  // The raw RR intervals are drawn as a fast line, and the resampled points as the "Spline" line.
  for (const TTachoPoint& p : a.Tachogram) FastLineSeries1->AddXY(p.Seconds, p.RRMs);
  for (const TTachoPoint& p : a.Resampled) Series7->AddXY(p.Seconds, p.RRMs);

  BeatCount = a.BeatCount;
  HRateLabel->setText(QString::fromStdString(EcgRateLabel(a)));
  // Copied before the analysis is moved into the model.
  const std::string splineError = a.SplineError;
  ResultModel->SetAnalysis(std::move(a));
  // A spline problem is reported, but the beats and statistics stay shown.
  if (!splineError.empty()) Trouble(splineError);
  else NoTrouble();
}

void THRVForm::DrawECG() {
  // The visible window runs from the scroll value p to p plus the shown seconds, for example
  // 20..30 s.
  const int p = ChartScrollBar->value();
  const int s = ShowTimeUpDown->value();
  SetTimeAxes(p, p + s);
  Series1->Clear();
  // A rate of 0 means no analysis yet, so only the axes change.
  if (SampleRate <= 0) return;
  const std::size_t n = samples_.size();
  // x is i divided by the rate, so at 500 Hz sample 1250 sits at 2.5 s; xs_ and ys_ are members
  // resized to the sample count.
  xs_.resize(n);
  ys_.resize(n);
  const double fs = SampleRate;
  for (std::size_t i = 0; i < n; ++i) {
    xs_[i] = static_cast<double>(i) / fs;
    ys_[i] = samples_[i];
  }
  Series1->AddXYs(xs_, ys_);
}

void THRVForm::SetTimeAxes(double from, double to) {
  // The tick step follows the shown length through TimeAxisIncrement.
  const double inc = TimeAxisIncrement(ShowTimeUpDown->value());
  for (Chart* c : {ECGChart, TachogramChart}) {
    c->BottomAxis().SetMinMax(from, to);
    c->BottomAxis().SetIncrement(inc);
  }
}

// ---------------------------------------------------------------------------
// Display controls

void THRVForm::ShowTimeUpDownMouseUp() {
  // The start can go up to the analysed length minus the shown length: 120 and 10 give 110, and it
  // never goes below 0.
  ChartScrollBar->setMaximum(std::max(0, AnalysisSeconds() - ShowTimeUpDown->value()));
  const int p = ChartScrollBar->value();
  SetTimeAxes(p, p + ShowTimeUpDown->value());
  SetCursorRanges();
}

void THRVForm::SegmentLengthUpDownMouseUp() {
  const int length = AnalysisSeconds();
  // The shown length's maximum drops to the analysed length when that is shorter than the current
  // shown length and at most 30 s; the maximum is never left above 30.
  if (length < ShowTimeUpDown->value() && length <= 30) ShowTimeUpDown->setMaximum(length);
  if (ShowTimeUpDown->maximum() > 30) ShowTimeUpDown->setMaximum(30);
  ChartScrollBar->setMaximum(std::max(0, length - ShowTimeUpDown->value()));
  // The next analysis (the next segment move) uses the new length.
}

void THRVForm::ChartScrollBarChange() {
  const int p = ChartScrollBar->value();
  SetTimeAxes(p, p + ShowTimeUpDown->value());
  SetCursorRanges();
}

void THRVForm::SetCursorRanges() {
  const double lo = ECGChart->BottomAxis().Minimum();
  const double hi = ECGChart->BottomAxis().Maximum();
  for (QSlider* bar : {TrackBar1, TrackBar2}) {
    bar->setMinimum(-10000);
    // Slider values count samples and are truncated: at 500 Hz an axis of 2..12 s gives the range
    // 1000..6000.
    bar->setMaximum(static_cast<int>(std::trunc(SampleRate * hi)));
    bar->setMinimum(static_cast<int>(std::trunc(SampleRate * lo)));
  }
}

void THRVForm::HCheckBoxMouseUp() {
  // Unchecking hides the panel and leaves the cursors where they were.
  if (!HCheckBox->isChecked()) {
    HTrackBarPanel->hide();
    return;
  }
  HTrackBarPanel->show();
  // Aligned after the panel is shown, since the alignment uses its position.
  AlignTrackBars();
  SetCursorRanges();
}

void THRVForm::AlignTrackBars() {
  ECGChart->UpdateChartLayout();
  const QRect plot = ECGChart->PlotRect();
  const int handle = TrackBar1->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, TrackBar1);
  // The plot's left edge in the panel's coordinates: the chart's x minus the panel's x plus the
  // plot's left.
  const int left = ECGChart->x() - HTrackBarPanel->x() + plot.left();
  const TTrackBarPlace place = TrackBarPlace(left, plot.width(), handle);
  TrackBar1->setGeometry(place.Left, 2, place.Width, 20);
  TrackBar2->setGeometry(place.Left, 24, place.Width, 20);
  // The labels split the width into thirds, at least 60 px each.
  const int third = std::max(place.Width / 3, 60);
  StartLabel->setGeometry(place.Left, 48, third, 20);
  EndLabel->setGeometry(place.Left + third, 48, third, 20);
  DifferenceLabel->setGeometry(place.Left + 2 * third, 48, third, 20);
}

void THRVForm::MoveCursor(QSlider* bar, ChartSeries* line, double& ms) {
  if (SampleRate <= 0) return;  // nothing drawn yet
  // Converts the slider value from samples to seconds (1250 at 500 Hz is 2.5 s), drawn as a
  // vertical line across the whole left axis.
  const double t = static_cast<double>(bar->value()) / SampleRate;
  line->Clear();
  line->SetSeriesColor(clGreen);
  line->AddXY(t, ECGChart->LeftAxis().Minimum());
  line->AddXY(t, ECGChart->LeftAxis().Maximum());
  // ms is StartMs or EndMs by reference, so the difference below already uses the new value: a
  // start of 1000 and an end of 2500 give 1500.
  ms = t * 1000.0;
  DifferenceMs = EndMs - StartMs;
  DifferenceLabel->setText(Fixed1("Difference (ms): ", DifferenceMs));
}

void THRVForm::TrackBar1Change() {
  MoveCursor(TrackBar1, Series5, StartMs);
  if (SampleRate > 0) StartLabel->setText(Fixed1("Start (ms): ", StartMs));
}

void THRVForm::TrackBar2Change() {
  MoveCursor(TrackBar2, Series6, EndMs);
  if (SampleRate > 0) EndLabel->setText(Fixed1("End (ms): ", EndMs));
}

void THRVForm::MarkerCheckBoxMouseUp() { RebuildECGSeries(); }

void THRVForm::ChartCheckBoxClick() {
  // Showing the charts again gives the data panel back its column width and the charts the rest of
  // the window, at least 100 px.
  ChartPanel->setVisible(ChartCheckBox->isChecked());
  if (ChartCheckBox->isChecked()) {
    const int dataWidth = DataPanelWidth();
    BodySplitter->setSizes({std::max(width() - dataWidth, 100), dataWidth});
  }
}

void THRVForm::DataCheckBoxClick() { DataPanel->setVisible(DataCheckBox->isChecked()); }

void THRVForm::ECGChartClickSeries(ChartSeries* series, int index) {
  // Only marker series map to beats; clicks on the trace or the cursor lines select nothing.
  const std::vector<int>* beats = series == Series3   ? &rBeats_
                                  : series == Series4 ? &tBeats_
                                  : series == Series2 ? &pBeats_
                                                      : nullptr;
  if (!beats || index < 0 || static_cast<std::size_t>(index) >= beats->size()) return;
  // Selects column 1 of the beat's row and scrolls it into view.
  const int row = THrvResultModel::RowOfBeat((*beats)[static_cast<std::size_t>(index)]);
  const QModelIndex cell = ResultModel->index(row, 1);
  ECGDataSG->setCurrentIndex(cell);
  ECGDataSG->scrollTo(cell);
}

void THRVForm::ECGChartDblClick() {
  // The chart-settings dialog for the ECG chart (caller code 5); each row
  // recolours its own series: the trace or one of the marker series.
  if (!Windows().Find<TPlotConfigForm>()) return;
  Windows().Find<TPlotConfigForm>()->Open(ECGChart, 5,
                       {{QStringLiteral("ECG"), Series1, TPlotConfigForm::kChannelSeries},
                        {QStringLiteral("P-Wave Peak"), Series2, TPlotConfigForm::kChannelSeries},
                        {QStringLiteral("R-Wave Peak"), Series3, TPlotConfigForm::kChannelSeries},
                        {QStringLiteral("T-Wave Peak"), Series4, TPlotConfigForm::kChannelSeries}});
}

// ---------------------------------------------------------------------------
// Saves, copies, print

std::string THRVForm::AskSavePath(const std::string& title, const std::string& filter,
                                  const std::string& defaultExt) {
  // One save dialog is shared; each call resets its title, filter, filter index, extension and
  // file name.
  TSaveDialog& dlg = SharedSaveDialog();
  dlg.Title = title;
  dlg.Filter = filter;
  dlg.FilterIndex = 1;
  dlg.DefaultExt = defaultExt;
  const TOpenRecording* rec = Recording();
  // The default name is the recording's base name plus "-ECG", or "ECG" without one.
  dlg.FileName = rec && !rec->BaseName().empty() ? rec->BaseName() + "-ECG" : std::string("ECG");
  // Cancel gives an empty path, which each caller treats as nothing to do.
  if (!dlg.Execute()) return "";
  return dlg.FileName;
}

void THRVForm::SaveECGClick() {
  const std::string path = AskSavePath(
      "Save ECG", "Bitmap (*.bmp)|*.bmp|PNG image (*.png)|*.png|Windows metafile (*.wmf)|*.wmf|Enhanced metafile (*.emf)|*.emf",
      "bmp");
  if (path.empty()) return;
  const QString qpath = QString::fromStdString(path);
  QString why;
  std::string error;
  // PNG goes through the chart itself; the other filters go to SaveChartPicture, whose message
  // arrives in why rather than error.
  const bool ok = qpath.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ? ECGChart->SaveToPng(path, &error)
                                                                              : SaveChartPicture(ECGChart, qpath, &why);
  if (!ok) MessageBox("Cannot save " + path + ": " + (error.empty() ? why.toStdString() : error), kErrorCaption);
}

void THRVForm::SaveTachogramClick() {
  const std::string path = AskSavePath("Save Tachogram", "Text file (*.txt)|*.txt|All files (*.*)|*.*", "txt");
  if (path.empty()) return;
  std::string error;
  if (!WriteText(path, EcgTachogramText(Analysis()), &error))
    MessageBox("Cannot save " + path + ": " + error, kErrorCaption);
}

void THRVForm::SaveOriginalDataClick() {
  const std::string path =
      AskSavePath("Save Original ECG data", "Text file (*.txt)|*.txt|All files (*.*)|*.*", "txt");
  if (path.empty()) return;
  std::string error;
  // Writes the raw samples kept from the last successful analysis, together with its rate.
  if (!WriteText(path, EcgSamplesText(samples_.data(), static_cast<std::int64_t>(samples_.size()), SampleRate),
                 &error))
    MessageBox("Cannot save " + path + ": " + error, kErrorCaption);
}

void THRVForm::SaveSummaryClick() {
  const std::string path =
      AskSavePath("Save ECG Summary", "Excel workbook (*.xlsx)|*.xlsx|Text file (*.txt)|*.txt", "xlsx");
  if (path.empty()) return;
  std::string error;
  // A ".txt" ending, in any case, saves text; any other path is saved as a workbook.
  const bool text = QString::fromStdString(path).endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
  const bool ok = text ? WriteText(path, EcgSummaryText(Analysis()), &error)
                       : WriteWorkbook(path, EcgGridTable(Analysis()), &error);
  if (!ok) MessageBox("Cannot save " + path + ": " + error, kErrorCaption);
}

void THRVForm::CopyECGChart1Click() { ECGChart->CopyToClipboard(); }

void THRVForm::CopyTachogram1Click() { TachogramChart->CopyToClipboard(); }

void THRVForm::CopyECGSummary1Click() {
  // The same table as the summary save, tab-separated over kEcgGridColumns columns.
  QApplication::clipboard()->setText(
      QString::fromStdString(TabSeparatedText(EcgGridTable(Analysis()), kEcgGridColumns)));
}

void THRVForm::PrintBitBtnClick() {
  const std::string path = AskSavePath("Print Chart", "PDF document (*.pdf)|*.pdf", "pdf");
  if (path.empty()) return;
  std::string error;
  // "Print" writes a landscape PDF to the chosen path.
  if (!ECGChart->PrintToPdf(path, QPageLayout::Landscape, &error))
    MessageBox("Cannot print to " + path + ": " + error, kErrorCaption);
}

}  // namespace morvane
