/*
 * Implements the focus view, a tool window of the scoring window. It draws one segment of the open
 * recording channel by channel, measures it into statistics, EMG and ECG grids, and saves, copies
 * and prints the chart. SetChannels rebuilds the series, the channel list and the time-track scale
 * from the recording's channel configuration. ShowSegment then fills the series, sets both axes
 * and calls ComputeStatistics, which writes the grids and the ECG marks. The track bars sit over
 * the chart's axes and must be realigned by AlignTimeTracks and AlignThresholdTracks after each
 * size or axis change. The scoring window drives the view through CurrentSegmentChanged,
 * PagesLoaded and RecordingOpened.
 */
#include "gui/scoring/Focusunit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/analysis/FocusExport.h"
#include "core/common/Result.h"
#include "core/metafile/Metafile.h"
#include "core/scoring/OpenRecording.h"
#include "gui/shared/Windows.h"
#include "gui/shared/Plotconfigunit.h"
#include "gui/scoring/FocusLayout.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "platform/Metafile.h"

namespace morvane {

// When set, PrintChart skips any installed printer and always asks for a PDF file.
bool TFocusForm::ForcePdf = false;

namespace {

// Rows of the statistics grid; rows 13 to 15 of column 1 hold the time cursors and are written by
// WriteCursorCells, not by the statistics.
constexpr int kStatRows = 22;
// The statistics grid keeps at least this many channel columns, even for fewer channels.
constexpr int kMinStatChannels = 8;
constexpr int kECGColumns = 11;
// Least row count of the beat grid; ShowECG grows it when there are more beats.
constexpr int kECGMinRows = 100;
// Compared with TADChannelConfig::ChannelType to choose the EMG or ECG analysis for a channel.
constexpr std::int32_t kChannelTypeEMG = 1;
constexpr std::int32_t kChannelTypeECG = 5;


// The pixel length of a slider's handle along its groove.
int HandleLength(const QSlider* slider) {
  // The option copies the slider's own state so the style returns the handle rectangle it would
  // paint; FocusTrackPlace needs that length to line the handle's travel up with an axis.
  QStyleOptionSlider opt;
  opt.initFrom(slider);
  opt.orientation = slider->orientation();
  opt.minimum = slider->minimum();
  opt.maximum = slider->maximum();
  opt.sliderPosition = slider->sliderPosition();
  opt.sliderValue = slider->value();
  // For vertical sliders the flag is the negation of invertedAppearance, since they count from the
  // bottom unless inverted.
  opt.upsideDown = slider->orientation() == Qt::Horizontal ? slider->invertedAppearance()
                                                            : !slider->invertedAppearance();
  opt.subControls = QStyle::SC_SliderHandle;
  const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
  return slider->orientation() == Qt::Horizontal ? handle.width() : handle.height();
}

void SetRangeQuietly(QSlider* bar, int minimum, int maximum, int position) {
  // Signals are blocked, so changing range or value never runs the track-bar handlers that move
  // cursors or redraw; the maximum is raised to the minimum when it would fall below it.
  const QSignalBlocker block(bar);
  bar->setRange(minimum, std::max(minimum, maximum));
  bar->setValue(position);
}

// Metafiles record no clipping: while one is drawn, the channel series hold
// only the points of the shown seconds (and get all of them back afterwards).
class ShownSecondsOnly {
 public:
  // Each series on the chart is set aside whole, then refilled with the points whose x lies within
  // the bottom axis's current bounds; series not on the chart are neither trimmed nor restored.
  ShownSecondsOnly(morvane::Chart* chart, const std::vector<ChartSeries*>& series) {
    const double lo = chart->BottomAxis().Minimum(), hi = chart->BottomAxis().Maximum();
    for (ChartSeries* s : series) {
      if (!chart->HasSeries(s)) continue;
      kept_.push_back({s, s->XValues(), s->YValues()});
      std::vector<double> x, y;
      for (std::size_t k = 0; k < kept_.back().X.size(); ++k) {
        const double v = kept_.back().X[k];
        if (v >= lo && v <= hi) {
          x.push_back(v);
          y.push_back(kept_.back().Y[k]);
        }
      }
      s->Clear();
      s->AddXYs(x, y);
    }
  }
  // Puts every kept series back in full; the object must not outlive the series it points to.
  ~ShownSecondsOnly() {
    for (Kept& k : kept_) {
      k.Series->Clear();
      k.Series->AddXYs(k.X, k.Y);
    }
  }
  ShownSecondsOnly(const ShownSecondsOnly&) = delete;
  ShownSecondsOnly& operator=(const ShownSecondsOnly&) = delete;

 private:
  struct Kept {
    ChartSeries* Series;
    std::vector<double> X, Y;
  };
  std::vector<Kept> kept_;
};

}  // namespace

// Controls come first because InitChart and InitStatisticsGrid use the chart and grids;
// MicroSegmentComboBoxSelect then reads the combo's default entry, "20", into MicroSegmentCount.
TFocusForm::TFocusForm(TScoringForm* form)
    : TScoringTool(form, nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("FocusForm");
  setWindowTitle("Focus View");
  resize(1100, 700);
  BuildControls();
  // Both track-bar panels follow their unchecked boxes.
  VTrackBarPanel->setVisible(VCheckBox->isChecked());
  HTrackBarPanel->setVisible(HCheckBox->isChecked());
  InitChart();
  InitStatisticsGrid();
  MicroSegmentComboBoxSelect();
}

// Creates every control, its layout and its connection; the chart series and axes are set up
// afterwards by InitChart.
void TFocusForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);

  ToolPanel = MakePanel(this, "ToolPanel", "Tools");
  auto* tools = new QHBoxLayout(ToolPanel);
  tools->setContentsMargins(4, 2, 4, 2);
  CopyDataBitBtn = MakePictureButton(ToolPanel, "CopyDataBitBtn", {}, "Copy Data To Clipboard",
                                     QStyle::SP_FileDialogContentsView);
  CopyBitBtn = MakePictureButton(ToolPanel, "CopyBitBtn", {}, "Copy Chart", QStyle::SP_FileDialogDetailedView);
  SaveBitBtn = MakePictureButton(ToolPanel, "SaveBitBtn", {}, "Save", QStyle::SP_DialogSaveButton);
  PrintBitBtn = MakePictureButton(ToolPanel, "PrintBitBtn", {}, "Print Chart", QStyle::SP_FileIcon);
  DataCheckBox = MakeCheckBox(ToolPanel, "DataCheckBox", "Data", true);
  ChartCheckBox = MakeCheckBox(ToolPanel, "ChartCheckBox", "Chart", true);
  HCheckBox = MakeCheckBox(ToolPanel, "HCheckBox", "Time Track", false);
  VCheckBox = MakeCheckBox(ToolPanel, "VCheckBox", "Threshold", false);
  for (QWidget* w : std::initializer_list<QWidget*>{CopyDataBitBtn, CopyBitBtn, SaveBitBtn, PrintBitBtn,
                                                    DataCheckBox, ChartCheckBox, HCheckBox, VCheckBox})
    tools->addWidget(w);
  QGroupBox* timeGroup = MakeGroupBox(ToolPanel, "ShowTimeGroupBox", "Show Time");
  auto* timeRow = new QHBoxLayout(timeGroup);
  ShowTimeLabel = MakeValueLabel(timeGroup, "ShowTimeLabel", "Show Time", "Show Time: 10 Sec", false);
  ShowTimeUpDown = MakeSpinBox(timeGroup, "ShowTimeUpDown", "Show Time (Sec)", 1, kFocusMaxShowTime, 10);
  ChartScrollBar = Named(new QScrollBar(Qt::Horizontal, timeGroup), "ChartScrollBar", "Scroll Time");
  // A placeholder range until ApplyShowTime sets the maximum to 60 minus Show Time.
  ChartScrollBar->setRange(0, 9);
  ChartScrollBar->setPageStep(1);
  ChartScrollBar->setMinimumWidth(160);
  timeRow->addWidget(ShowTimeLabel);
  timeRow->addWidget(ShowTimeUpDown);
  timeRow->addWidget(ChartScrollBar);
  tools->addWidget(timeGroup);
  QGroupBox* chGroup = MakeGroupBox(ToolPanel, "SelectedChGroupBox", "Selected Ch");
  auto* chRow = new QHBoxLayout(chGroup);
  ChListComboBox = MakeComboBox(chGroup, "ChListComboBox", "Selected Ch");
  ChListComboBox->setMinimumWidth(90);
  ZoomIn = MakePictureButton(chGroup, "ZoomIn", {}, "Zoom In", QStyle::SP_ArrowUp);
  ZoomOut = MakePictureButton(chGroup, "ZoomOut", {}, "Zoom Out", QStyle::SP_ArrowDown);
  chRow->addWidget(MakeLabel(chGroup, "SelectedChLabel", "Selected Ch", ChListComboBox));
  chRow->addWidget(ChListComboBox);
  chRow->addWidget(ZoomIn);
  chRow->addWidget(ZoomOut);
  tools->addWidget(chGroup);
  tools->addStretch();
  layout->addWidget(ToolPanel);

  auto* body = new QHBoxLayout;
  body->setSpacing(2);
  ChartPanel = MakePanel(this, "ChartPanel", "Chart");
  auto* grid = new QGridLayout(ChartPanel);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  Chart = Named(new morvane::Chart(ChartPanel), "Chart", "Sleep Segment");
  grid->addWidget(Chart, 0, 0);
  VTrackBarPanel = MakePanel(ChartPanel, "VTrackBarPanel", "Threshold");
  VTrackBarPanel->setFixedWidth(80);
  // Same 0..1280 as the left axis of InitChart; AlignThresholdTracks later sets the range to the
  // axis maximum.
  VStartTrackBar = MakeTrackBar(VTrackBarPanel, "VStartTrackBar", "Th1", 0, 1280, Qt::Vertical);
  VEndTrackBar = MakeTrackBar(VTrackBarPanel, "VEndTrackBar", "Th2", 0, 1280, Qt::Vertical);
  // Counted from the top, like the left axis read downwards from its maximum.
  VStartTrackBar->setInvertedAppearance(true);
  VEndTrackBar->setInvertedAppearance(true);
  Th1Label = MakeValueLabel(VTrackBarPanel, "Th1Label", "Th1", "Th1", false);
  Th2Label = MakeValueLabel(VTrackBarPanel, "Th2Label", "Th2", "Th2", false);
  grid->addWidget(VTrackBarPanel, 0, 1);
  HTrackBarPanel = MakePanel(ChartPanel, "HTrackBarPanel", "Time Track");
  HTrackBarPanel->setFixedHeight(72);
  // 0..1280 matches the time-track defaults that AlignTimeTracks(true) sets (TrackScale 128,
  // TrackSteps 1280).
  TrackBar1 = MakeTrackBar(HTrackBarPanel, "TrackBar1", "Start", 0, 1280);
  TrackBar2 = MakeTrackBar(HTrackBarPanel, "TrackBar2", "End", 0, 1280);
  TrackBar1->setPageStep(1);
  TrackBar2->setPageStep(1);
  StartLabel = MakeValueLabel(HTrackBarPanel, "StartLabel", "Start", "Start", false);
  EndLabel = MakeValueLabel(HTrackBarPanel, "EndLabel", "End", "End", false);
  grid->addWidget(HTrackBarPanel, 1, 0);
  body->addWidget(ChartPanel, 1);

  DataPanel = MakePanel(this, "DataPanel", "Data");
  auto* data = new QVBoxLayout(DataPanel);
  data->setContentsMargins(2, 2, 2, 2);
  PageControl1 = Named(new QTabWidget(DataPanel), "PageControl1", "Data");
  DataSG = Named(new StringGrid(1 + kMinStatChannels, kStatRows, PageControl1), "DataSG", "All Ch");
  DataSG->SetFixedRows(1);
  DataSG->SetFixedCols(1);
  PageControl1->addTab(DataSG, "All Ch");
  QWidget* emgTab = Named(new QWidget(PageControl1), "EMGTabSheet", "EMG");
  auto* emgLayout = new QVBoxLayout(emgTab);
  auto* emgRow = new QHBoxLayout;
  MicroSegmentComboBox =
      MakeComboBox(emgTab, "MicroSegmentComboBox", "Micro Segments", {"2", "5", "10", "20", "40"}, 3);
  CopyEMGBitBtn = MakePictureButton(emgTab, "CopyEMGBitBtn", {}, "Copy to clipboard",
                                    QStyle::SP_FileDialogContentsView);
  emgRow->addWidget(MicroSegmentComboBox);
  emgRow->addWidget(CopyEMGBitBtn);
  emgRow->addStretch();
  emgLayout->addLayout(emgRow);
  // Sized from MicroSegmentCount as it stands during construction; ComputeStatistics resizes the
  // grid to the EMG analysis's rows.
  EMGDataSG = Named(new StringGrid(7, MicroSegmentCount + 6, emgTab), "EMGDataSG", "EMG");
  emgLayout->addWidget(EMGDataSG, 1);
  PageControl1->addTab(emgTab, "EMG");
  QWidget* ecgTab = Named(new QWidget(PageControl1), "ECGTabSheet", "ECG");
  auto* ecgLayout = new QVBoxLayout(ecgTab);
  auto* ecgRow = new QVBoxLayout;
  HRateLabel = MakeValueLabel(ecgTab, "HRateLabel", "Heart Rate (Mean)", {});
  ecgRow->addWidget(MakeLabel(ecgTab, "HeartRateLabel", "Heart Rate (Mean)", HRateLabel));
  ecgRow->addWidget(HRateLabel);
  ecgLayout->addLayout(ecgRow);
  ECGDataSG = Named(new StringGrid(kECGColumns, kECGMinRows, ecgTab), "ECGDataSG", "ECG");
  ecgLayout->addWidget(ECGDataSG, 1);
  PageControl1->addTab(ecgTab, "ECG");
  data->addWidget(PageControl1, 1);
  auto* widthRow = new QHBoxLayout;
  Button1 = MakeButton(DataPanel, "Button1", "Width ++");
  Button2 = MakeButton(DataPanel, "Button2", "Width --");
  widthRow->addWidget(Button1);
  widthRow->addWidget(Button2);
  data->addLayout(widthRow);
  body->addWidget(DataPanel);
  layout->addLayout(body, 1);
  ApplyDataPanelWidth();

  SavePopupMenu = new QMenu(this);
  SavePopupMenu->setObjectName("SavePopupMenu");
  SaveAsBitmapItem = SavePopupMenu->addAction("Save As &Bitmap (BMP)");
  SaveAsWmfItem = SavePopupMenu->addAction("Save As Windows &Metafile (WMF)");
  SaveAsEmfItem = SavePopupMenu->addAction("Save As &Enhanced Metafile  (EMF)");
  SaveDataAsTextItem = SavePopupMenu->addAction("Save Original Data As &Text (txt)");
  SaveDataPadItem = SavePopupMenu->addAction("Save Data Pad");
  PrintPopupMenu = new QMenu(this);
  PrintPopupMenu->setObjectName("PrintPopupMenu");
  PrintPortraitItem = PrintPopupMenu->addAction("Print &Portrait");
  PrintLandscapeItem = PrintPopupMenu->addAction("Print &Landscape");
  AttachMenu(SaveBitBtn, SavePopupMenu);
  AttachMenu(PrintBitBtn, PrintPopupMenu);

  // Connects a signal to a member with no arguments through GuardedSlot: signal arguments such as
  // checked state or value are dropped, and each handler reads its controls itself.
  auto on = [this](auto* sender, auto signal, void (TFocusForm::*handler)()) {
    connect(sender, signal, this, GuardedSlot([this, handler] { (this->*handler)(); }));
  };
  on(CopyDataBitBtn, &QPushButton::clicked, &TFocusForm::CopyDataClick);
  on(CopyBitBtn, &QPushButton::clicked, &TFocusForm::CopyChartClick);
  on(CopyEMGBitBtn, &QPushButton::clicked, &TFocusForm::CopyEMGClick);
  // The menus open just below their buttons instead of running an action on click.
  connect(SaveBitBtn, &QPushButton::clicked, this, GuardedSlot([this] {
            SavePopupMenu->popup(SaveBitBtn->mapToGlobal(QPoint(0, SaveBitBtn->height())));
          }));
  connect(PrintBitBtn, &QPushButton::clicked, this, GuardedSlot([this] {
            PrintPopupMenu->popup(PrintBitBtn->mapToGlobal(QPoint(0, PrintBitBtn->height())));
          }));
  on(DataCheckBox, &QCheckBox::toggled, &TFocusForm::DataCheckBoxClick);
  on(ChartCheckBox, &QCheckBox::toggled, &TFocusForm::ChartCheckBoxClick);
  on(HCheckBox, &QCheckBox::toggled, &TFocusForm::HCheckBoxClick);
  on(VCheckBox, &QCheckBox::toggled, &TFocusForm::VCheckBoxClick);
  on(ShowTimeUpDown, &QSpinBox::valueChanged, &TFocusForm::ShowTimeUpDownChange);
  on(ChartScrollBar, &QScrollBar::valueChanged, &TFocusForm::ChartScrollBarChange);
  on(ZoomIn, &QPushButton::clicked, &TFocusForm::ZoomInClick);
  on(ZoomOut, &QPushButton::clicked, &TFocusForm::ZoomOutClick);
  on(Button1, &QPushButton::clicked, &TFocusForm::Button1Click);
  on(Button2, &QPushButton::clicked, &TFocusForm::Button2Click);
  on(TrackBar1, &QSlider::valueChanged, &TFocusForm::TrackBar1Change);
  on(TrackBar2, &QSlider::valueChanged, &TFocusForm::TrackBar2Change);
  on(VStartTrackBar, &QSlider::valueChanged, &TFocusForm::VStartTrackBarChange);
  on(VEndTrackBar, &QSlider::valueChanged, &TFocusForm::VEndTrackBarChange);
  on(MicroSegmentComboBox, &QComboBox::activated, &TFocusForm::MicroSegmentComboBoxSelect);
  on(Chart, &morvane::Chart::DoubleClicked, &TFocusForm::ChartDblClick);
  connect(Chart, &morvane::Chart::SeriesClicked, this,
          GuardedSlot([this](ChartSeries* s, int i) { ChartClickSeries(s, i); }));
  on(SaveAsBitmapItem, &QAction::triggered, &TFocusForm::SaveAsBitmapClick);
  on(SaveAsWmfItem, &QAction::triggered, &TFocusForm::SaveAsWmfClick);
  on(SaveAsEmfItem, &QAction::triggered, &TFocusForm::SaveAsEmfClick);
  on(SaveDataAsTextItem, &QAction::triggered, &TFocusForm::SaveDataAsTextClick);
  on(SaveDataPadItem, &QAction::triggered, &TFocusForm::SaveDataPadClick);
  on(PrintPortraitItem, &QAction::triggered, &TFocusForm::PrintPortraitClick);
  on(PrintLandscapeItem, &QAction::triggered, &TFocusForm::PrintLandscapeClick);
}

// Sets up the fixed series and the axes before any recording; the channel series come later from
// SetChannels.
void TFocusForm::InitChart() {
  Chart->SetTitleText("Sleep Segment");
  Chart->SetBackColor(clWhite);
  Chart->SetLegendVisible(false);
  Chart->TopAxis().SetVisible(false);
  Chart->RemoveAllSeries();
  // The seven fixed series are made once here; the second RemoveAllSeries leaves the chart empty,
  // and SetChannels adds them back after the channel traces.
  StartCursorSeries = Chart->NewSeries(SeriesType::FastLine, "Start", clGreen);
  EndCursorSeries = Chart->NewSeries(SeriesType::FastLine, "End", clGreen);
  Threshold1Series = Chart->NewSeries(SeriesType::FastLine, "Th1", clGreen);
  Threshold2Series = Chart->NewSeries(SeriesType::FastLine, "Th2", clGreen);
  QWaveSeries = Chart->NewSeries(SeriesType::Point, "Q-Wave Peak", clRed);
  PWaveSeries = Chart->NewSeries(SeriesType::Point, "P-Wave Peak", clGreen);
  TWaveSeries = Chart->NewSeries(SeriesType::Point, "T-Wave Peak", clBlue);
  for (ChartSeries* s : {QWaveSeries, PWaveSeries, TWaveSeries}) {
    s->SetPointer(PointerStyle::DownTriangle);
    s->SetPointerVisible(true);
    s->SetPointerSize(4, 4);
  }
  Chart->RemoveAllSeries();
  ChartAxis& left = Chart->LeftAxis();
  // Until channels are known the left axis runs 0..1280 in steps of 25, with labels hidden because
  // DrawRowLabels writes the channel names instead.
  left.SetMinMax(0, 1280);
  left.SetIncrement(25);
  left.SetTickLength(5);
  left.SetTickColor(clBlack);
  left.SetMinorTickColor(clGreen);
  left.SetMinorTickCount(4);
  left.SetLabelsVisible(false);
  ChartAxis& bottom = Chart->BottomAxis();
  bottom.SetTitle("Seconds");
  bottom.SetMinMax(0, 10);
  bottom.SetIncrement(1);
  bottom.SetTickLength(5);
  bottom.SetTickColor(clBlack);
  // Row labels are painted after every chart draw, with the left axis's pixel mapping of that
  // draw.
  Chart->OnAfterDraw = [this](QPainter& p) { DrawRowLabels(p); };
  SeriesList.clear();
  // The true argument resets TrackScale to 128 and TrackSteps to 1280 before any channel rate is
  // known.
  AlignTimeTracks(true);
  AlignThresholdTracks();
}

void TFocusForm::InitStatisticsGrid() {
  const auto& names = FocusStatisticsRowNames();
  // Stops at whichever runs out first, the 22 rows or the list of names.
  for (int r = 0; r < kStatRows && r < static_cast<int>(names.size()); ++r)
    DataSG->SetCells(0, r, names[static_cast<std::size_t>(r)]);
  DataSG->SetColWidth(0, 96);
}

int TFocusForm::ChannelCount() const { return static_cast<int>(Plots.size()); }

// Rebuilds everything that depends on the channel set: plots, combo entries, series on the chart,
// SeriesList, statistics columns and the time-track scale; ShowSegment calls it when the count
// changes or after Clear.
void TFocusForm::SetChannels(int count) {
  // Clamped to zero and to the channels configured; with no recording it becomes 0, so the loops
  // below that read rec run only when there is one.
  count = std::max(count, 0);
  const TOpenRecording* rec = Recording();
  count = rec ? std::min<int>(count, static_cast<int>(rec->FileConfig().ADChannels.size())) : 0;
  Plots.assign(static_cast<std::size_t>(count), TPlot{});
  ChListComboBox->clear();
  // Channel series are pooled: new ones are made only when more are needed and the pool never
  // shrinks; the second RemoveAllSeries leaves the chart empty before visible channels are added.
  Chart->RemoveAllSeries();
  while (static_cast<int>(ChannelSeries.size()) < count)
    ChannelSeries.push_back(Chart->NewSeries(SeriesType::FastLine, {}, clRed));
  Chart->RemoveAllSeries();
  for (int i = 0; i < count; ++i) {
    const TADChannelConfig& ch = rec->FileConfig().ADChannels[static_cast<std::size_t>(i)];
    Plots[static_cast<std::size_t>(i)].Name = ch.TypeNameText();
    ChListComboBox->addItem(Q(ch.TypeNameText()));
    ChartSeries* s = ChannelSeries[static_cast<std::size_t>(i)];
    s->SetTitle(Q(ch.TypeNameText()));
    s->SetSeriesColor(clRed);
    // A channel that is not Visible keeps its series, plot and combo entry but is left off the
    // chart.
    if (ch.Visible) Chart->AddSeries(s);
  }
  // Pooled series beyond the current count are emptied.
  for (std::size_t i = static_cast<std::size_t>(count); i < ChannelSeries.size(); ++i) ChannelSeries[i]->Clear();
  for (ChartSeries* s : {StartCursorSeries, EndCursorSeries, Threshold1Series, Threshold2Series, QWaveSeries,
                         PWaveSeries, TWaveSeries})
    Chart->AddSeries(s);
  for (ChartSeries* s : {QWaveSeries, PWaveSeries, TWaveSeries, StartCursorSeries, EndCursorSeries}) s->Clear();
  ChannelsReady = true;
  PWaveSeries->SetSeriesColor(clGreen);
  QWaveSeries->SetSeriesColor(clRed);
  TWaveSeries->SetSeriesColor(clBlue);
  // SeriesList holds the first count channel series, visible or not, followed by the seven fixed
  // series.
  SeriesList.assign(ChannelSeries.begin(), ChannelSeries.begin() + count);
  for (ChartSeries* s : {StartCursorSeries, EndCursorSeries, Threshold1Series, Threshold2Series, QWaveSeries,
                         PWaveSeries, TWaveSeries})
    SeriesList.push_back(s);
  // Any number of channels: a statistics column for each (at least 8).
  DataSG->SetColCount(1 + std::max(count, kMinStatChannels));
  if (count > 0) ChListComboBox->setCurrentIndex(0);
  // Time cursors step by the fastest channel's samples.
  int maxRate = 0;
  for (int i = 0; i < count; ++i) maxRate = std::max(maxRate, rec->FileConfig().ADChannels[static_cast<std::size_t>(i)].SampleRate);
  // A fastest channel of 256 Hz with 10-second segments gives TrackScale 256 and TrackSteps 2560;
  // with no rate above 0 the scale falls back to 128, and with no recording the length to 10.
  TrackScale = maxRate > 0 ? maxRate : 128;
  TrackSteps = TrackScale * std::max(rec ? rec->SegmentLength() : 10, 1);
  ApplyShowTime();
}

// Returns the view to its state before channels: ChannelsReady false makes the next ShowSegment
// call SetChannels, and ShownSegment -1 stops the text export. Column 0's row names are kept.
void TFocusForm::Clear() {
  for (ChartSeries* s : ChannelSeries) s->Clear();
  for (ChartSeries* s : {StartCursorSeries, EndCursorSeries, Threshold1Series, Threshold2Series, QWaveSeries,
                         PWaveSeries, TWaveSeries})
    s->Clear();
  Chart->RemoveAllSeries();
  Plots.clear();
  SeriesList.clear();
  ChListComboBox->clear();
  ChannelsReady = false;
  ShownSegment = -1;
  Statistics.clear();
  for (int c = 1; c < DataSG->ColCount(); ++c)
    for (int r = 0; r < DataSG->RowCount(); ++r) DataSG->SetCells(c, r, "");
  EMGDataSG->Clear();
  ECGDataSG->Clear();
  HRateLabel->setText({});
  Chart->Redraw();
}

void TFocusForm::Redraw() { ShowSegment(PageSegment); }

// Draws the page segment `pageSegment` of the current page and measures it; with no open recording
// the view is cleared instead.
void TFocusForm::ShowSegment(int pageSegment) {
  const TOpenRecording* rec = Recording();
  if (!rec || !rec->IsOpen()) {
    Clear();
    return;
  }
  // Channels are rebuilt when their count differs from the recording's, or after Clear reset
  // ChannelsReady.
  if (ChannelCount() != rec->FileConfig().Info.ADTotal || !ChannelsReady) SetChannels(rec->FileConfig().Info.ADTotal);
  const TSegmentAccessor acc = Samples();
  const std::int64_t pageStart = acc.PageStart();
  // Clamped to the page: 6 segments per page allow 0..5, and a page of 0 segments allows only 0.
  PageSegment = std::clamp(pageSegment, 0, std::max(rec->PageSegments() - 1, 0));
  RowHeight = kFocusRowHeight;
  const int showTime = ShowTimeUpDown->value();
  const int n = ChannelCount();

  ChartAxis& left = Chart->LeftAxis();
  // One RowHeight per channel, at least one row: 4 channels give 0..4000 with a tick per row.
  left.SetMinMax(0, std::max(n, 1) * RowHeight);
  left.SetIncrement(RowHeight);
  ChartAxis& bottom = Chart->BottomAxis();
  const int p = ChartScrollBar->value();
  bottom.SetMinMax(p, p + showTime);
  bottom.SetIncrement(FocusAxisIncrement(showTime));

  // The absolute segment is the page start plus the cell; a negative page start means no page is
  // loaded, and the series stay empty.
  ShownSegment = pageStart >= 0 ? pageStart + PageSegment : -1;
  const bool held = ShownSegment >= 0 && acc.Holds(ShownSegment);
  for (int i = 0; i < n; ++i) {
    ChartSeries* s = ChannelSeries[static_cast<std::size_t>(i)];
    s->Clear();
    if (!held) continue;
    const TADChannelConfig& ch = rec->FileConfig().ADChannels[static_cast<std::size_t>(i)];
    const TSegmentSamples st = acc.ToPagesEnd(i, ShownSegment);
    const double r = st.SampleRate > 0 ? st.SampleRate : ch.SampleRate;
    if (st.Empty() || r <= 0) continue;
    const double centre = FocusRowCentre(n, i);
    // Chart units per sample unit: the plot's zoom Scale times 10 times the channel's DisplayGain.
    // Scale 1 and gain 2 give 20, so a sample of 10 lies 200 units above the row centre before
    // FocusTraceY clamps it.
    const double gain = Plots[static_cast<std::size_t>(i)].Scale * (static_cast<double>(ch.DisplayGain) * 10.0);
    // At most kFocusMaxShowTime seconds at rate r, or fewer if st holds fewer: 256 Hz gives up to
    // 15360 points.
    const std::int64_t count = std::min<std::int64_t>(
        static_cast<std::int64_t>(std::trunc(kFocusMaxShowTime * r)), st.Size());
    // xs_ and ys_ are members reused from channel to channel, resized to each channel's point
    // count.
    xs_.resize(static_cast<std::size_t>(count));
    ys_.resize(static_cast<std::size_t>(count));
    for (std::int64_t j = 0; j < count; ++j) {
      const auto k = static_cast<std::size_t>(j);
      // x is seconds from the segment's start: sample j lies at j / r.
      xs_[k] = static_cast<double>(j) / r;
      ys_[k] = FocusTraceY(centre, gain, st.IsFloat() ? static_cast<double>(st.Float[k]) : static_cast<double>(st.Int16[k]));
    }
    s->AddXYs(xs_, ys_);
  }
  if (held) {
    ComputeStatistics(ShownSegment);
  } else {
    Statistics.clear();
  }
  // The bars are realigned after the axes changed, because their geometry follows the axis pixels.
  AlignThresholdTracks();
  AlignTimeTracks(false);
  Chart->Redraw();
}

// Fills the statistics grid, the EMG grid and the ECG grid and marks from the samples of
// `segment`; Statistics ends up with one entry per channel.
void TFocusForm::ComputeStatistics(std::int64_t segment) {
  const TOpenRecording* rec = Recording();
  if (!rec) return;
  const TSegmentAccessor acc = Samples();
  const int n = ChannelCount();
  const std::int32_t L = rec->SegmentLength();
  // Row 0 is left alone here and rewritten below from each channel's first column entry.
  for (int c = 1; c < DataSG->ColCount(); ++c)
    for (int r = 1; r < DataSG->RowCount(); ++r) DataSG->SetCells(c, r, "");
  Statistics.assign(static_cast<std::size_t>(n), {});
  for (int c = 0; c < n; ++c) {
    const TADChannelConfig& ch = rec->FileConfig().ADChannels[static_cast<std::size_t>(c)];
    const TSegmentSamples st = acc.ToPagesEnd(c, segment);
    // Samples in one segment, with negative rates or lengths taken as 0: 128 Hz times 10 s gives
    // 1280.
    const std::int64_t s = std::int64_t{std::max(ch.SampleRate, 0)} * std::max(L, 0);
    // Up to two segments of samples, fewer if the page ends first, are turned into floats for the
    // statistics.
    const auto twoSegments = static_cast<std::size_t>(std::min<std::int64_t>(2 * s, st.Size()));
    work_.resize(twoSegments);
    for (std::size_t k = 0; k < twoSegments; ++k)
      work_[k] = st.IsFloat() ? st.Float[k] : static_cast<float>(st.Int16[k]);
    std::span<const std::int16_t> seg16;
    // The 16-bit span covers one segment only and stays empty for float channels.
    if (!st.IsFloat()) seg16 = st.Int16.first(static_cast<std::size_t>(std::min<std::int64_t>(s, st.Size())));
    TFocusChannelInput in{ch.TypeNameText(), ch.SampleRate, L, ch.ScaleFactor, work_, seg16};
    TFocusStatistics& stat = Statistics[static_cast<std::size_t>(c)];
    stat = FocusStatistics(in);
    for (int r = 0; r < kStatRows && r < static_cast<int>(stat.Column.size()); ++r)
      if (r < 13 || r > 15) DataSG->SetCells(c + 1, r, stat.Column[static_cast<std::size_t>(r)]);
    if (ch.ChannelType == kChannelTypeEMG) {
      const std::int64_t segSamples = std::min<std::int64_t>(s, st.Size());
      std::vector<std::int16_t> floatAs16;
      std::span<const std::int16_t> emg = seg16;
      if (st.IsFloat()) {
        // A float EMG channel is measured from its samples truncated to 16 bits.
        floatAs16.resize(static_cast<std::size_t>(std::max<std::int64_t>(segSamples, 0)));
        for (std::size_t k = 0; k < floatAs16.size(); ++k)
          floatAs16[k] = static_cast<std::int16_t>(std::clamp(std::trunc(st.Float[k]), -32768.0f, 32767.0f));
        emg = floatAs16;
      }
      // The micro-segment choice is read again just before the analysis, so the EMG grid follows
      // the combo's current entry.
      MicroSegmentComboBoxSelect();
      LastEMG = AnalyseFocusEMG(emg, MicroSegmentCount);
      // The grid is sized to the analysis's rows before it is cleared and filled.
      EMGDataSG->SetRowCount(static_cast<int>(LastEMG.Cells.size()));
      EMGDataSG->Clear();
      for (std::size_t r = 0; r < LastEMG.Cells.size(); ++r)
        for (std::size_t k = 0; k < LastEMG.Cells[r].size() && static_cast<int>(k) < EMGDataSG->ColCount(); ++k)
          EMGDataSG->SetCells(static_cast<int>(k), static_cast<int>(r), LastEMG.Cells[r][k]);
    } else if (ch.ChannelType == kChannelTypeECG) {
      // Given the statistics' Deviations, one segment's sample count, the rate and the left axis's
      // maximum.
      TFocusECG ecg = AnalyseFocusECG(stat.Deviations, std::min<std::int64_t>(s, st.Size()), ch.SampleRate,
                                      Chart->LeftAxis().Maximum());
      // The marks sit on this channel's trace, in its own row.
      if (static_cast<std::size_t>(c) < ChannelSeries.size() && ChannelSeries[static_cast<std::size_t>(c)]) {
        const ChartSeries* trace = ChannelSeries[static_cast<std::size_t>(c)];
        const double centre = FocusRowCentre(n, c);
        // Each mark's x is kept; only its height is taken from the drawn trace.
        for (TFocusMark& m : ecg.Marks) m.Y = FocusMarkY(trace->XValues(), trace->YValues(), m.X, centre);
      }
      ShowECG(ecg);
    }
  }
  // Every value whole, however long its text ("36.566", "-0.0012").
  DataSG->FitColumns(1);
  // Cursor cells are written again because the clearing loop above emptied rows 13 to 15 of column
  // 1.
  WriteCursorCells();
}

// Keeps `ecg` as LastECG, rewrites the beat grid and the heart-rate label, and puts the marks on
// the three mark series.
void TFocusForm::ShowECG(const TFocusECG& ecg) {
  LastECG = ecg;
  // The grid grows with the beats; every cell is rewritten (nothing stale).
  ECGDataSG->SetRowCount(std::max<int>(kECGMinRows, 1 + static_cast<int>(ecg.Rows.size())));
  ECGDataSG->Clear();
  const auto& headings = FocusECGHeadings();
  for (std::size_t k = 0; k < headings.size() && static_cast<int>(k) < kECGColumns; ++k)
    ECGDataSG->SetCells(static_cast<int>(k), 0, headings[k]);
  const auto& names = FocusECGRowNames();
  for (std::size_t r = 0; r < names.size(); ++r) ECGDataSG->SetCells(0, static_cast<int>(r + 1), names[r]);
  for (std::size_t r = 0; r < ecg.Rows.size(); ++r)
    for (std::size_t k = 0; k < ecg.Rows[r].size() && static_cast<int>(k) < kECGColumns; ++k)
      if (!ecg.Rows[r][k].empty()) ECGDataSG->SetCells(static_cast<int>(k), static_cast<int>(r + 1), ecg.Rows[r][k]);
  HRateLabel->setText(Q(ecg.RateText));
  QWaveSeries->Clear();
  PWaveSeries->Clear();
  TWaveSeries->Clear();
  for (const TFocusMark& m : ecg.Marks) {
    // R marks go to QWaveSeries and P marks to PWaveSeries; every other type goes to TWaveSeries.
    ChartSeries* s = m.Type == TFocusMark::R ? QWaveSeries : m.Type == TFocusMark::P ? PWaveSeries : TWaveSeries;
    s->AddXY(m.X, m.Y);
  }
}

// ---- rows, cursors and track bars -----------------------------------------------------------

void TFocusForm::DrawRowLabels(QPainter& p) {
  const TOpenRecording* rec = Recording();
  if (!ChannelsReady || !rec || Plots.empty()) return;
  const int n = ChannelCount();
  const int top = Chart->LeftAxis().ValueToPixel(Chart->LeftAxis().Maximum());
  const int zero = Chart->LeftAxis().ValueToPixel(0);
  p.save();
  p.setPen(QColor(Qt::black));
  const QFontMetrics fm(p.font());
  for (int i = 0; i < n; ++i) {
    const int y = FocusRowLabelY(top, zero, n, i);
    // y is the top of the label; the ascent is added because drawText places text on its baseline.
    p.drawText(QPoint(10, y + fm.ascent()), Q(Plots[static_cast<std::size_t>(i)].Name));
    p.drawLine(50, y + 1, 50, y + 11);
  }
  p.restore();
}

void TFocusForm::WriteCursorCells() {
  DataSG->SetCells(1, 13, FocusCursorText(StartMs));
  DataSG->SetCells(1, 14, FocusCursorText(EndMs));
  // The difference is taken in double and is negative when End lies before Start.
  DataSG->SetCells(1, 15, FocusCursorText(static_cast<double>(EndMs) - static_cast<double>(StartMs)));
  StartLabel->setText(QString("Start %1 ms").arg(Q(FocusCursorText(StartMs)).trimmed()));
  EndLabel->setText(QString("End %1 ms").arg(Q(FocusCursorText(EndMs)).trimmed()));
}

// Turns a time bar's position into milliseconds in `ms`, draws that cursor as a vertical line over
// the whole left axis, and rewrites the cursor cells and labels.
void TFocusForm::TimeCursorChange(QSlider* bar, ChartSeries* series, float& ms) {
  // A bar of 0..1279 at 1279 with Show Time 10 and scroll 0 gives 1.0 * 10000 = 10000 ms.
  ms = static_cast<float>(FocusCursorMs(bar->value(), bar->minimum(), bar->maximum(), ShowTimeUpDown->value(),
                                        ChartScrollBar->value()));
  series->Clear();
  series->SetSeriesColor(clGreen);
  if (Recording()) {
    series->AddXY(ms / 1000.0, 0);
    series->AddXY(ms / 1000.0, Chart->LeftAxis().Maximum());
  }
  WriteCursorCells();
  Chart->Redraw();
}

void TFocusForm::TrackBar1Change() { TimeCursorChange(TrackBar1, StartCursorSeries, StartMs); }
void TFocusForm::TrackBar2Change() { TimeCursorChange(TrackBar2, EndCursorSeries, EndMs); }

void TFocusForm::ThresholdChange(QSlider* bar, ChartSeries* series, TValueLabel* label) {
  // The bar counts from the top, so the level is the axis maximum minus the value: maximum 4000
  // and value 1000 give y 3000.
  const double y = Chart->LeftAxis().Maximum() - bar->value();
  series->Clear();
  series->SetSeriesColor(clGreen);
  if (Recording()) {
    // Across all the seconds drawn, so that scrolling never leaves the shown
    // seconds without the line.
    series->AddXY(0, y);
    series->AddXY(kFocusMaxShowTime, y);
  }
  // The level in samples of the selected channel, as its row shows them.
  const int i = ChListComboBox->currentIndex();
  // The caption is the base text each time, so the level is replaced, not appended again.
  QString text = label->Caption();
  const TOpenRecording* rec = Recording();
  if (rec && i >= 0 && i < ChannelCount()) {
    const double gain = Plots[static_cast<std::size_t>(i)].Scale *
                        (static_cast<double>(rec->FileConfig().ADChannels[static_cast<std::size_t>(i)].DisplayGain) * 10.0);
    // Level = (y - row centre) / gain: with 4 rows, channel 0's centre is 3500, so y 3000 and gain
    // 20 give -25.0.
    if (gain != 0) text += " " + QString::number((y - FocusRowCentre(ChannelCount(), i)) / gain, 'f', 1);
  }
  label->setText(text);
  label->adjustSize();  // the level shown whole
  Chart->Redraw();
}

void TFocusForm::VStartTrackBarChange() { ThresholdChange(VStartTrackBar, Threshold1Series, Th1Label); }
void TFocusForm::VEndTrackBarChange() { ThresholdChange(VEndTrackBar, Threshold2Series, Th2Label); }

// The redraw runs only when a recording is there and channels are set, so a change before any
// recording just updates the label, scroll bar and axis.
void TFocusForm::ShowTimeUpDownChange() {
  ApplyShowTime();
  if (Recording() && ChannelsReady) Redraw();
}

// Applies Show Time to the label, the scroll bar, the time bars' range and the bottom axis, then
// realigns the time bars.
void TFocusForm::ApplyShowTime() {
  const int showTime = ShowTimeUpDown->value();
  ShowTimeLabel->setText(QString(" Show Time: %1 Sec").arg(showTime));
  // Show Time 20 with scroll position 50 gives maximum 40 and lowers the position to 40.
  const TFocusScroll scroll = FocusScrollFor(showTime, ChartScrollBar->value());
  {
    const QSignalBlocker block(ChartScrollBar);
    ChartScrollBar->setRange(0, scroll.Maximum);
    ChartScrollBar->setValue(scroll.Position);
  }
  const TFocusTrackRange range = FocusTimeTrackRange(scroll.Position, TrackScale, TrackSteps);
  // Both time bars move to the range minimum with signals blocked, so StartMs and EndMs keep their
  // old values until a bar is moved.
  SetRangeQuietly(TrackBar1, range.Minimum, range.Maximum, range.Minimum);
  SetRangeQuietly(TrackBar2, range.Minimum, range.Maximum, range.Minimum);
  Chart->BottomAxis().SetMinMax(scroll.Position, scroll.Position + showTime);
  Chart->BottomAxis().SetIncrement(FocusAxisIncrement(showTime));
  AlignTimeTracks(false);
}

void TFocusForm::ChartScrollBarChange() {
  // Scrolling moves the shown seconds only: the time cursors stay at their
  // times (and Start, End and End-Start with them), the track bars as they are.
  const int p = ChartScrollBar->value();
  const int showTime = ShowTimeUpDown->value();
  Chart->BottomAxis().SetMinMax(p, p + showTime);  // both bounds at once: never minimum above maximum
  Chart->Redraw();
}

// Places the time bars under the bottom axis so that each bar's first and last values sit on the
// axis's first and last pixels; `initial` also resets the time-track scale.
void TFocusForm::AlignTimeTracks(bool initial) {
  Chart->SetMarginLeft(FocusLeftMargin(Chart->width()));
  if (initial) {
    TrackScale = 128;
    TrackSteps = 1280;
  }
  for (QSlider* bar : {TrackBar1, TrackBar2}) {
    const TFocusTrackRange range = FocusTimeTrackRange(0, TrackScale, TrackSteps);
    // The bar's minimum is kept while it lies below the new maximum, otherwise 0; setValue then
    // clamps the old value into the range.
    SetRangeQuietly(bar, bar->minimum() < range.Maximum ? bar->minimum() : 0, range.Maximum, bar->value());
  }
  // The layout is computed first, so the axis-to-pixel mapping matches the chart's current size.
  Chart->UpdateChartLayout();
  const ChartAxis& bottom = Chart->BottomAxis();
  const int x0 = bottom.ValueToPixel(bottom.Minimum());
  const int x1 = bottom.ValueToPixel(bottom.Maximum());
  // The chart's origin in the panel's coordinates, so the bars line up with axis pixels x0..x1.
  const QPoint origin = HTrackBarPanel->mapFrom(ChartPanel, Chart->mapTo(ChartPanel, QPoint(0, 0)));
  int y = 4;
  for (QSlider* bar : {TrackBar1, TrackBar2}) {
    const TFocusTrackPlace place = FocusTrackPlace(x0, x1, HandleLength(bar));
    // Bars 24 pixels high, 30 apart, starting at y 4.
    bar->setGeometry(origin.x() + place.Start, y, place.Length, 24);
    y += 30;
  }
  StartLabel->adjustSize();
  EndLabel->adjustSize();
  // Labels go 20 pixels left of the axis start, never past the panel's left edge.
  StartLabel->move(std::max(origin.x() + x0 - StartLabel->width() - 20, 0), 8);
  EndLabel->move(std::max(origin.x() + x0 - EndLabel->width() - 20, 0), 38);
}

// Sets the threshold bars' range to the left axis and places them beside the chart so that each
// value lies level with the same chart y.
void TFocusForm::AlignThresholdTracks() {
  Chart->UpdateChartLayout();
  const ChartAxis& left = Chart->LeftAxis();
  const double max = left.Maximum();
  const int yTop = left.ValueToPixel(max);
  const int yZero = left.ValueToPixel(0);
  const QPoint origin = VTrackBarPanel->mapFrom(ChartPanel, Chart->mapTo(ChartPanel, QPoint(0, 0)));
  int x = 6;
  for (QSlider* bar : {VStartTrackBar, VEndTrackBar}) {
    {
      const QSignalBlocker block(bar);
      // Range 0..trunc(axis maximum): 4 channels give 0..4000.
      bar->setRange(0, static_cast<int>(std::trunc(max)));
    }
    // From the pixel of the axis top to the pixel of zero, so value 0 of the inverted bar sits at
    // the top.
    const TFocusTrackPlace place = FocusTrackPlace(yTop, yZero, HandleLength(bar));
    bar->setGeometry(x, origin.y() + place.Start, 24, place.Length);
    x += 36;
  }
  Th1Label->adjustSize();
  Th2Label->adjustSize();
  // One above the other: a label that shows its level ("Th1 -123.4") is
  // wider than the gap between the two bars.
  const int labelTop = std::max(origin.y() + yTop - Th1Label->height() - Th2Label->height() - 8, 0);
  Th1Label->move(2, labelTop);
  Th2Label->move(2, labelTop + Th1Label->height());
}

// ---- panels, zoom, chart events ---------------------------------------------------------

void TFocusForm::HCheckBoxClick() {
  HTrackBarPanel->setVisible(HCheckBox->isChecked());
  if (Recording() && ChannelsReady) Redraw();
  // Showing or hiding a panel changes the chart's size, so both kinds of bar are realigned.
  AlignThresholdTracks();
  AlignTimeTracks(false);
}

void TFocusForm::VCheckBoxClick() {
  VTrackBarPanel->setVisible(VCheckBox->isChecked());
  if (Recording() && ChannelsReady) Redraw();
  AlignTimeTracks(false);
  AlignThresholdTracks();
}

void TFocusForm::DataCheckBoxClick() {
  DataPanel->setVisible(DataCheckBox->isChecked());
  AlignTimeTracks(false);
}

void TFocusForm::ChartCheckBoxClick() {
  ChartPanel->setVisible(ChartCheckBox->isChecked());
  // Showing the chart again resets the data panel to 205 pixels.
  if (ChartCheckBox->isChecked()) DataPanelWidth = 205;
  ApplyDataPanelWidth();
  AlignTimeTracks(false);
}

void TFocusForm::ApplyDataPanelWidth() {
  // isHidden tests the chart panel's own flag, so the choice holds even before the window is
  // shown.
  if (ChartPanel->isHidden()) {
    // The data panel takes the whole window.
    DataPanel->setMinimumWidth(0);
    DataPanel->setMaximumWidth(QWIDGETSIZE_MAX);
  } else {
    DataPanel->setFixedWidth(DataPanelWidth);
  }
}

void TFocusForm::Button1Click() {
  DataPanelWidth += 64;
  ApplyDataPanelWidth();
  AlignTimeTracks(false);
}

void TFocusForm::Button2Click() {
  // Narrowing stops once the width is 140 or less: from 205 it goes to 141, then 77, then stays.
  if (DataPanelWidth <= 140) return;
  DataPanelWidth -= 64;
  ApplyDataPanelWidth();
  AlignTimeTracks(false);
}

void TFocusForm::ZoomInClick() {
  const int i = ChListComboBox->currentIndex();
  if (i < 0 || i >= ChannelCount()) return;
  // Zoom in and zoom out are not exact inverses: one of each leaves 1.1 * 0.9 = 0.99 of the scale.
  Plots[static_cast<std::size_t>(i)].Scale *= 1.1;
  Redraw();
}

void TFocusForm::ZoomOutClick() {
  const int i = ChListComboBox->currentIndex();
  if (i < 0 || i >= ChannelCount()) return;
  Plots[static_cast<std::size_t>(i)].Scale *= 0.9;
  Redraw();
}

void TFocusForm::ChartClickSeries(ChartSeries* series, int) {
  if (series) series->SetSeriesColor(clGreen);
}

void TFocusForm::ChartDblClick() {
  // Does nothing unless a plot configuration window exists.
  if (!Windows().Find<TPlotConfigForm>()) return;
  const TOpenRecording* rec = Recording();
  std::vector<TPlotSeriesEntry> rows;
  bool hasECG = false;
  for (int i = 0; i < ChannelCount(); ++i) {
    rows.push_back({Q(Plots[static_cast<std::size_t>(i)].Name), ChannelSeries[static_cast<std::size_t>(i)],
                    TPlotConfigForm::kChannelSeries});
    if (rec && rec->FileConfig().ADChannels[static_cast<std::size_t>(i)].ChannelType == kChannelTypeECG) hasECG = true;
  }
  // The three mark series are offered only when some channel is of the ECG type.
  if (hasECG) {
    rows.push_back({"P-Wave Peak", PWaveSeries, TPlotConfigForm::kMarkSeries});
    rows.push_back({"Q-Wave Peak", QWaveSeries, TPlotConfigForm::kMarkSeries});
    rows.push_back({"T-Wave Peak", TWaveSeries, TPlotConfigForm::kMarkSeries});
  }
  // The callback goes through a QPointer, so it does nothing once the view is gone.
  QPointer<TFocusForm> self(this);
  Windows().Find<TPlotConfigForm>()->Open(Chart, 2, rows, [self] {
    if (self && self->Recording() && self->ChannelsReady) self->Redraw();
  });
}

void TFocusForm::MicroSegmentComboBoxSelect() {
  bool ok = false;
  const int m = MicroSegmentComboBox->currentText().toInt(&ok);
  // Text that is not a number, or is zero or below, falls back to 20 micro segments.
  MicroSegmentCount = ok && m > 0 ? m : 20;
}

// ---- following the scoring window ---------------------------------------------------------

void TFocusForm::CurrentSegmentChanged(int segment) {
  // Cleared first, so a redraw that PagesLoaded deferred is skipped after this one.
  redrawPending_ = false;
  if (!isVisible()) return;
  const TOpenRecording* rec = Recording();
  if (!rec || !rec->IsOpen()) return;
  const std::int64_t pageStart = Samples().PageStart();
  const int P = std::max(rec->PageSegments(), 1);
  const std::int64_t cell = segment - pageStart;
  // With page start 12 and 6 segments per page, segment 15 gives cell 3; a segment outside the
  // page, or no page start, falls back to segment mod 6.
  ShowSegment(pageStart >= 0 && cell >= 0 && cell < P ? static_cast<int>(cell) : segment % P);
}

void TFocusForm::PagesLoaded() {
  // The buffers were refilled (channels may have changed): redraw once the
  // event is done, unless a "current segment changed" redraws first.
  if (!isVisible()) return;
  redrawPending_ = true;
  // A zero-delay timer runs after the current event; the flag lets a CurrentSegmentChanged in
  // between cancel it.
  QTimer::singleShot(0, this, GuardedSlot([this] {
    if (!redrawPending_) return;
    redrawPending_ = false;
    if (const TOpenRecording* rec = Recording(); rec && rec->IsOpen() && isVisible()) CurrentSegmentChanged(rec->CurrentSegment());
  }));
}

void TFocusForm::RecordingOpened() { Clear(); }

void TFocusForm::resizeEvent(QResizeEvent* event) {
  TScoringTool::resizeEvent(event);
  Guarded([this] {
    AlignTimeTracks(false);
    AlignThresholdTracks();
  });
}

void TFocusForm::showEvent(QShowEvent* event) {
  TScoringTool::showEvent(event);
  Guarded([this] {
    AlignTimeTracks(false);
    AlignThresholdTracks();
  });
}

void TFocusForm::keyPressEvent(QKeyEvent* event) {
  // Keys no control of the view took are the scoring window's (it moves, the view follows).
  bool used = false;
  // The scoring window's FormKeyDown tells whether it used the key; keys it does not use go to the
  // base handler.
  if (TScoringForm* f = Form()) Guarded([&] { used = f->FormKeyDown(event->key(), event->modifiers()); });
  if (used) {
    event->accept();
  } else {
    TScoringTool::keyPressEvent(event);
  }
}

void TFocusForm::closeEvent(QCloseEvent* event) {
  // Hidden, not freed; the scoring window stops sending its moves.
  if (TScoringForm* f = Form()) f->FocusViewClosed();
  event->accept();
}

// ---- outputs ------------------------------------------------------------------------------

std::string TFocusForm::RecordingName() const {
  // The recording name from the file's info, or the base file name without its folder when that is
  // empty.
  const TOpenRecording* rec = Recording();
  if (!rec) return {};
  std::string name = rec->FileConfig().Info.RecordingNameText();
  if (name.empty()) {
    name = rec->BaseName();
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
  }
  return name;
}

// Asks for a file and saves the chart as a bitmap or a metafile by its extension; returns false
// when the dialog is cancelled or the save fails, after showing the reason.
bool TFocusForm::SavePictureAs(const char* ext, const char* filter) {
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.Title = "Save chart as";
  dialog.FileName = RecordingName();
  dialog.DefaultExt = ext;
  dialog.Filter = filter;
  dialog.FilterIndex = 1;
  if (!dialog.Execute()) return false;
  Chart->UpdateChartLayout();
  std::string why;
  bool ok = false;
  // Bitmaps are saved whole; the metafile branch trims the series first.
  if (std::string(ext) == "bmp") {
    ok = Chart->SaveToBmp(dialog.FileName, &why);
  } else {
    QString qwhy;
    // Lives until the end of this block, so the series are restored right after the save.
    const ShownSecondsOnly shown(Chart, ChannelSeries);
    ok = SaveChartPicture(Chart, Q(dialog.FileName), &qwhy);
    why = qwhy.toStdString();
  }
  if (!ok) MessageBox("The chart could not be saved to " + dialog.FileName + ": " + why, kErrorCaption);
  return ok;
}

void TFocusForm::SaveAsBitmapClick() { SavePictureAs("bmp", "bitmap file (*.bmp)|*.bmp"); }
void TFocusForm::SaveAsWmfClick() { SavePictureAs("wmf", "Windows metafile (*.wmf)|*.wmf"); }
void TFocusForm::SaveAsEmfClick() { SavePictureAs("emf", "Enhanced metafile (*.emf)|*.emf"); }

// Text of every channel's samples of ShownSegment, each limited to one segment's sample count;
// empty with no recording or no segment shown.
std::string TFocusForm::OriginalDataText() const {
  const TOpenRecording* rec = Recording();
  if (!rec || ShownSegment < 0) return {};
  // The samples of the segment on show, the one the chart draws and the grids
  // measure: the export is read beside them, and the first segment of the page
  // would match neither unless it is the one shown.
  const TSegmentAccessor acc = Samples();
  std::vector<TFocusTextChannel> channels;
  const int n = std::min<int>(ChannelCount(), static_cast<int>(rec->FileConfig().ADChannels.size()));
  for (int c = 0; c < n; ++c) {
    const TADChannelConfig& ch = rec->FileConfig().ADChannels[static_cast<std::size_t>(c)];
    const TSegmentSamples st = acc.Segment(c, ShownSegment);
    channels.push_back({ch.TypeNameText(), TSegmentAccessor::SamplesPerSegment(ch.SampleRate, rec->SegmentLength()),
                        st.Int16, st.Float});
  }
  return FocusOriginalDataText(channels);
}

void TFocusForm::SaveDataAsTextClick() {
  if (!Recording() || ShownSegment < 0) return;
  // A pass of the scoring window may be rewriting the page buffers.
  if (Form() && Form()->RefusesCommands()) {
    MessageBox(kWaitForPass, kMessageCaption);
    return;
  }
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.Title = "Save original data as text";
  dialog.FileName = RecordingName();
  dialog.DefaultExt = "txt";
  dialog.Filter = "Text File (*.txt)|*.txt";
  dialog.FilterIndex = 1;
  if (!dialog.Execute()) return;
  if (const TStatus saved = WriteTextFile(dialog.FileName, OriginalDataText()); !saved)
    MessageBox("Cannot write " + dialog.FileName + ": " + saved.Error().Text, kErrorCaption);
}

// Every cell of every row, empty ones included, in grid order.
std::vector<std::vector<std::string>> TFocusForm::GridRows(const StringGrid* grid) {
  std::vector<std::vector<std::string>> rows;
  if (!grid) return rows;
  for (int r = 0; r < grid->RowCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < grid->ColCount(); ++c) row.push_back(grid->Cells(c, r));
    rows.push_back(std::move(row));
  }
  return rows;
}

void TFocusForm::SaveDataPadClick() {
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.Title = "Save data pad";
  dialog.FileName = RecordingName() + "ECG";
  dialog.DefaultExt = "txt";
  dialog.Filter = "Text File (*.txt)|*.txt";
  dialog.FilterIndex = 1;
  if (!dialog.Execute()) return;
  // Every row of the beat grid, empty ones too.
  if (const TStatus saved = WriteTextFile(dialog.FileName, CommaRowsText(GridRows(ECGDataSG))); !saved)
    MessageBox("Cannot write " + dialog.FileName + ": " + saved.Error().Text, kErrorCaption);
}

void TFocusForm::PrintChart(bool landscape) {
  const auto orientation = landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
  Chart->UpdateChartLayout();
  // With an installed printer and ForcePdf off, the chart goes to the default printer without a
  // print dialog.
  if (!ForcePdf && !QPrinterInfo::availablePrinters().isEmpty()) {
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    if (!Chart->Print(printer, orientation)) MessageBox("The chart could not be printed.", kErrorCaption);
    return;
  }
  // No printer installed: the page goes to a PDF file.
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.Title = "Print chart to";
  dialog.FileName = RecordingName();
  dialog.DefaultExt = "pdf";
  dialog.Filter = "PDF file (*.pdf)|*.pdf";
  dialog.FilterIndex = 1;
  if (!dialog.Execute()) return;
  std::string why;
  if (!Chart->PrintToPdf(dialog.FileName, orientation, &why))
    MessageBox("The chart could not be printed to " + dialog.FileName + ": " + why, kErrorCaption);
}

void TFocusForm::PrintPortraitClick() { PrintChart(false); }
void TFocusForm::PrintLandscapeClick() { PrintChart(true); }

// Puts the chart on the clipboard twice: as EMF bytes drawn from the trimmed series, and as an
// image taken after they are restored.
void TFocusForm::CopyChartClick() {
  Chart->UpdateChartLayout();
  const int w = std::max(1, Chart->width()), h = std::max(1, Chart->height());
  MetafileDevice device(w, h);
  {
    const ShownSecondsOnly shown(Chart, ChannelSeries);
    QPainter p(&device);
    Chart->RenderTo(p, QRectF(0, 0, w, h));
  }
  const std::vector<std::uint8_t> emf = metafile::EmfBytes(device.Picture());
  auto* mime = new QMimeData;
  mime->setData("image/x-emf", QByteArray(reinterpret_cast<const char*>(emf.data()), static_cast<qsizetype>(emf.size())));
  mime->setImageData(Chart->ToImage());
  // The clipboard takes the MIME data; without a clipboard it is deleted here.
  if (QClipboard* cb = QApplication::clipboard()) cb->setMimeData(mime);
  else delete mime;
}

void TFocusForm::CopyDataClick() { DataSG->CopyToClipboard(); }
void TFocusForm::CopyEMGClick() { EMGDataSG->CopyToClipboard(); }

}  // namespace morvane

namespace morvane {

namespace {
// Only a direct child whose Form is this scoring window counts.
TFocusForm* FocusViewOf(TScoringForm& form) {
  for (TFocusForm* t : form.findChildren<TFocusForm*>(Qt::FindDirectChildrenOnly))
    if (t->Form() == &form) return t;
  return nullptr;
}
}  // namespace

// Shows this scoring window's focus view and draws page cell `cell`; returns null when
// ShowScoringTool gives no view.
TFocusForm* ShowFocusView(TScoringForm& form, int cell) {
  TFocusForm* view = ShowScoringTool<TFocusForm>(&form);
  if (!view) return nullptr;
  // Channels are rebuilt each time the view is shown, so the recording's current channel
  // configuration is used.
  view->SetChannels(form.Recording.FileConfig().Info.ADTotal);
  view->ShowSegment(cell);
  // The scoring keys stay with the scoring window.
  if (QWidget* top = form.window()) top->activateWindow();
  form.TakeFocus();
  return view;
}

// Acts only on an existing view; it redraws only when that view is visible and the recording is
// open.
void FocusSetChannels(TScoringForm& form, int adTotal) {
  if (TFocusForm* view = FocusViewOf(form)) {
    view->SetChannels(adTotal);
    if (view->isVisible() && form.Recording.IsOpen()) view->Redraw();
  }
}

}  // namespace morvane
