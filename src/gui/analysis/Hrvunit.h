#pragma once
// The "ECG - HRV" window: beat detection and heart-rate variability of one
// ECG channel of the recording open in a scoring window. It analyses a
// stretch of the loaded pages from a segment of the current page (the
// "Segment Length (Sec)" up-down, 10 to 120 s), shows per beat the R time,
// RR interval, rate, P time, PR interval, T time and QT interval with their
// statistics and the heart rate, draws the ECG with P, R and T markers and
// the RR tachogram with its 16-Hz spline.
//
// Contracts
//  - GUI thread. One window per scoring window (a child of it, shown by the
//    label button of an ECG channel); it holds that window by QPointer and
//    re-analyses, while shown, whenever its current segment changes.
//  - Reads samples only through the segment accessor (never writes into the
//    page buffers) and keeps a copy of the analysed stretch for its saves.
//  - The analysed channel is checked at every analysis (exists, ECG, 16-bit);
//    a recording opened or closed in the scoring window drops the channel.
//  - Results live in THrvResultModel (the grid) and the charts, built from the
//    core's numbers. A refused analysis or a spline that cannot be built is
//    told once (a message box) and shown in the status line for as long as it
//    lasts; the window carries on with what it has.
//  - The window asks for the charts' width plus a data panel wide enough for
//    every filled column of the grid (DataPanelWidth); on a narrower screen
//    the charts give up the room, the data panel keeps its width.
//  - Handlers run under Guarded: no exception reaches Qt.
#include <QPointer>

#include <cstdint>
#include <string>
#include <vector>

#include "core/analysis/EcgAnalysis.h"
#include "core/dsp/CurveFit.h"
#include "gui/scoring/ScoringTool.h"

class QCheckBox;
class QFrame;
class QMenu;
class QPushButton;
class QScrollBar;
class QSlider;
class QSpinBox;
class QSplitter;
class QTableView;

namespace morvane {

class Chart;
class ChartSeries;
class THrvResultModel;
class TValueLabel;

// Where a cursor track bar goes under a chart's plot area: the plot area's
// left and width in the panel's coordinates, and the slider handle's width
// (the handle's centre stands over the plot's edge at either end).
struct TTrackBarPlace {
  int Left = 0;
  int Width = 0;
};
TTrackBarPlace TrackBarPlace(int plotLeft, int plotWidth, int handleWidth);

// Desired increment of the time axes for a shown length of s seconds: 1 above
// 4 s, 0.5 for 3 and 4 s, 0.2 for 2 s, 0.1 for 1 s.
double TimeAxisIncrement(int showSeconds);

class THRVForm : public TScoringTool {
  Q_OBJECT
 public:
  explicit THRVForm(TScoringForm* form);
  ~THRVForm() override;

  // The label button of ECG channel `channel`: shows the window, aligns the
  // cursor track bars, takes the channel and analyses from the current
  // segment of the page.
  void ShowChannel(int channel);
  // The whole analysis from `segment` (0 .. PageSegments - 1) of the loaded
  // page of the scoring window.
  void AnalyseSegment(int segment);
  // Width of the data panel that shows every filled column of the result
  // grid side by side, without a horizontal scroll.
  int DataPanelWidth() const;
  // The analysis of a stretch of samples (x[0, n), x[n, readable) valid data
  // after it) at `sampleRate`: grid, rate, charts. AnalyseSegment ends here.
  void AnalyseStretch(const std::int16_t* x, std::int64_t n, std::int64_t readable, std::int32_t sampleRate);
  void AlignTrackBars();

  // ---- State ---------------------------------------------------------------------
  int Channel = -1;           // analysed AD channel (-1: none chosen)
  int AnalysedSegment = 0;    // segment of the page the last analysis started at
  int SampleRate = 0;         // rate of the analysed channel at the last drawing
  int BeatCount = 0;          // RR intervals of the last analysis
  double StartMs = 0.0, EndMs = 0.0, DifferenceMs = 0.0;
  TCurveFit CurveFit;
  const TEcgAnalysis& Analysis() const;
  // Marker index -> beat of the P, R and T marker series.
  const std::vector<int>& PMarkerBeats() const { return pBeats_; }
  const std::vector<int>& TMarkerBeats() const { return tBeats_; }

  // ---- Handlers -------------------------------------------------------------------
  void ShowTimeUpDownMouseUp();
  void SegmentLengthUpDownMouseUp();
  void ChartScrollBarChange();
  void HCheckBoxMouseUp();
  void MarkerCheckBoxMouseUp();
  void TrackBar1Change();
  void TrackBar2Change();
  void ChartCheckBoxClick();
  void DataCheckBoxClick();
  void ECGChartClickSeries(ChartSeries* series, int index);
  void ECGChartDblClick();
  void SaveECGClick();
  void SaveTachogramClick();
  void SaveOriginalDataClick();
  void SaveSummaryClick();
  void CopyECGChart1Click();
  void CopyTachogram1Click();
  void CopyECGSummary1Click();
  void PrintBitBtnClick();

  // ---- Controls ---------------------------------------------------------------------
  QFrame* ControlPanel = nullptr;
  QSpinBox* ShowTimeUpDown = nullptr;
  QSpinBox* SegmentLengthUpDown = nullptr;
  QScrollBar* ChartScrollBar = nullptr;
  QCheckBox* ChartCheckBox = nullptr;
  QCheckBox* DataCheckBox = nullptr;
  QCheckBox* HCheckBox = nullptr;
  QCheckBox* PCheckBox = nullptr;
  QCheckBox* RCheckBox = nullptr;
  QCheckBox* TCheckBox = nullptr;
  TValueLabel* HRateLabel = nullptr;
  TValueLabel* StatusLabel = nullptr;
  QPushButton* SaveBitBtn = nullptr;
  QPushButton* CopyBitBtn = nullptr;
  QPushButton* PrintBitBtn = nullptr;
  QMenu* SaveMenu = nullptr;
  QMenu* CopyMenu = nullptr;
  QSplitter* BodySplitter = nullptr;
  QFrame* ChartPanel = nullptr;
  QFrame* DataPanel = nullptr;
  QFrame* HTrackBarPanel = nullptr;
  QSlider* TrackBar1 = nullptr;
  QSlider* TrackBar2 = nullptr;
  TValueLabel* StartLabel = nullptr;
  TValueLabel* EndLabel = nullptr;
  TValueLabel* DifferenceLabel = nullptr;
  Chart* ECGChart = nullptr;
  Chart* TachogramChart = nullptr;
  ChartSeries* Series1 = nullptr;  // ECG samples
  ChartSeries* Series2 = nullptr;  // P markers
  ChartSeries* Series3 = nullptr;  // R markers
  ChartSeries* Series4 = nullptr;  // T markers
  ChartSeries* Series5 = nullptr;  // start cursor
  ChartSeries* Series6 = nullptr;  // end cursor
  ChartSeries* FastLineSeries1 = nullptr;  // RR tachogram
  ChartSeries* Series7 = nullptr;          // its spline at 16 Hz
  QTableView* ECGDataSG = nullptr;
  THrvResultModel* ResultModel = nullptr;

 protected:
  void CurrentSegmentChanged(int segment) override;
  void RecordingOpened() override;
  void RecordingClosing() override;
  void FormGone() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void ClearResults();
  void DrawECG();
  void SetTimeAxes(double from, double to);
  void SetCursorRanges();
  void MoveCursor(QSlider* bar, ChartSeries* line, double& ms);
  void RebuildECGSeries();
  // A message once per run of the same trouble (see Contracts).
  void Trouble(const std::string& text);
  void NoTrouble();
  int AnalysisSeconds() const;
  // The shared save dialog; "" when cancelled.
  std::string AskSavePath(const std::string& title, const std::string& filter, const std::string& defaultExt);

  std::uint64_t channelGeneration_ = 0;  // the recording's result generation when the channel was chosen
  std::string lastTrouble_;
  std::vector<std::int16_t> samples_;  // the analysed stretch (for the saves)
  std::vector<double> xs_, ys_;        // Series1 points, reused
  std::vector<int> pBeats_, rBeats_, tBeats_;
};

}  // namespace morvane
