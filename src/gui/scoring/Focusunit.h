#pragma once
// The focus view: the zoomed chart of one segment of the scoring window's
// current page. Every analog-input channel (derived ones included) is drawn in
// a row of its own, 60 seconds from the start of the shown segment, of which
// 1 to 60 seconds are visible; beside the chart the statistics, micro-segment
// and beat grids of that segment. Two time cursors, two threshold lines, a
// vertical zoom per channel, the chart-settings dialog, pictures, printing,
// clipboard copies and two text exports.
//
// Contracts
//  - GUI thread. Serves the scoring window it was opened from, held by
//    QPointer (TScoringTool): it follows that window's "current segment
//    changed" (while shown) and "pages loaded"; once the window is gone, or
//    its recording closes, the view is emptied and draws nothing.
//  - Samples are read only through the segment accessor (never written); every
//    read is bounded by the stretch the loaded pages hold. Channels stored as
//    floats draw and measure from their float samples.
//  - Any number of channels: a series, a statistics column and a zoom entry
//    for each of them.
//  - The measurements come from core/analysis/FocusAnalyses.h; the geometry
//    of rows, cursors and track bars from FocusLayout.h.
//  - Outputs go through the atomic-save path; a cancelled dialog writes
//    nothing; a failed write shows a message and keeps the previous file.
//    Slots never let an exception reach Qt.
#include <QString>

#include <string>
#include <vector>

#include "core/analysis/FocusAnalyses.h"
#include "gui/scoring/ScoringTool.h"
#include "platform/Chart.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace morvane {

class StringGrid;
class TValueLabel;

class TFocusForm : public TScoringTool {
  Q_OBJECT
 public:
  struct TPlot {
    double Scale = 1.0;  // the channel's vertical zoom
    std::string Name;
  };

  explicit TFocusForm(TScoringForm* form);

  // Rebuilds the channel list and the chart's series for `count` channels.
  void SetChannels(int count);
  // Draws segment `pageSegment` (0 .. PageSegments - 1) of the current page
  // and measures it. Nothing without a served recording with loaded pages.
  void ShowSegment(int pageSegment);
  // ShowSegment at PageSegment.
  void Redraw();
  // Empties chart and grids (the scoring window or its recording is gone).
  void Clear();

  // Handlers (public for the tests; the controls call them).
  void TrackBar1Change();
  void TrackBar2Change();
  void VStartTrackBarChange();
  void VEndTrackBarChange();
  void ShowTimeUpDownChange();
  void ChartScrollBarChange();
  void HCheckBoxClick();
  void VCheckBoxClick();
  void DataCheckBoxClick();
  void ChartCheckBoxClick();
  void Button1Click();  // "Width ++"
  void Button2Click();  // "Width --"
  void ZoomInClick();
  void ZoomOutClick();
  void ChartDblClick();
  void ChartClickSeries(ChartSeries* series, int index);
  void SaveAsBitmapClick();
  void SaveAsWmfClick();
  void SaveAsEmfClick();
  void SaveDataAsTextClick();
  void SaveDataPadClick();
  void PrintPortraitClick();
  void PrintLandscapeClick();
  void CopyChartClick();
  void CopyDataClick();
  void CopyEMGClick();
  void MicroSegmentComboBoxSelect();
  // Places the track bars on the chart's axes.
  void AlignTimeTracks(bool initial = false);
  void AlignThresholdTracks();

  // The text "Save Original Data As &Text (txt)" writes for the shown segment.
  std::string OriginalDataText() const;
  // Cells of a grid, row by row (the data pad, the copies).
  static std::vector<std::vector<std::string>> GridRows(const StringGrid* grid);
  // Test hook: print to a PDF file even when a printer is installed.
  static bool ForcePdf;

  // State.
  std::vector<ChartSeries*> ChannelSeries;  // one per channel
  ChartSeries* StartCursorSeries = nullptr;
  ChartSeries* EndCursorSeries = nullptr;
  ChartSeries* Threshold1Series = nullptr;
  ChartSeries* Threshold2Series = nullptr;
  ChartSeries* QWaveSeries = nullptr;  // R-peak marks, red
  ChartSeries* PWaveSeries = nullptr;  // green
  ChartSeries* TWaveSeries = nullptr;  // blue
  // The channel series, then the four cursor series and the three marks.
  std::vector<ChartSeries*> SeriesList;
  std::vector<TPlot> Plots;
  int PageSegment = 0;
  std::int64_t ShownSegment = -1;  // recording segment drawn (-1: none)
  double RowHeight = 1000.0;
  int TrackScale = 128;
  int TrackSteps = 1280;
  float StartMs = 0;
  float EndMs = 0;
  bool ChannelsReady = false;
  int MicroSegmentCount = 20;
  int DataPanelWidth = 239;
  // Results of the last measurement.
  std::vector<TFocusStatistics> Statistics;
  TFocusEMG LastEMG;
  TFocusECG LastECG;

  // Controls.
  QFrame* ToolPanel = nullptr;
  QPushButton* CopyDataBitBtn = nullptr;
  QPushButton* CopyBitBtn = nullptr;
  QPushButton* SaveBitBtn = nullptr;
  QPushButton* PrintBitBtn = nullptr;
  QCheckBox* DataCheckBox = nullptr;
  QCheckBox* ChartCheckBox = nullptr;
  QCheckBox* HCheckBox = nullptr;
  QCheckBox* VCheckBox = nullptr;
  TValueLabel* ShowTimeLabel = nullptr;
  QSpinBox* ShowTimeUpDown = nullptr;
  QScrollBar* ChartScrollBar = nullptr;
  QComboBox* ChListComboBox = nullptr;
  QPushButton* ZoomIn = nullptr;
  QPushButton* ZoomOut = nullptr;
  QFrame* ChartPanel = nullptr;
  morvane::Chart* Chart = nullptr;
  QFrame* VTrackBarPanel = nullptr;
  QSlider* VStartTrackBar = nullptr;
  QSlider* VEndTrackBar = nullptr;
  TValueLabel* Th1Label = nullptr;
  TValueLabel* Th2Label = nullptr;
  QFrame* HTrackBarPanel = nullptr;
  QSlider* TrackBar1 = nullptr;
  QSlider* TrackBar2 = nullptr;
  TValueLabel* StartLabel = nullptr;
  TValueLabel* EndLabel = nullptr;
  QFrame* DataPanel = nullptr;
  QTabWidget* PageControl1 = nullptr;
  StringGrid* DataSG = nullptr;
  QComboBox* MicroSegmentComboBox = nullptr;
  QPushButton* CopyEMGBitBtn = nullptr;
  StringGrid* EMGDataSG = nullptr;
  TValueLabel* HRateLabel = nullptr;
  StringGrid* ECGDataSG = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QMenu* SavePopupMenu = nullptr;
  QAction* SaveAsBitmapItem = nullptr;
  QAction* SaveAsWmfItem = nullptr;
  QAction* SaveAsEmfItem = nullptr;
  QAction* SaveDataAsTextItem = nullptr;
  QAction* SaveDataPadItem = nullptr;
  QMenu* PrintPopupMenu = nullptr;
  QAction* PrintPortraitItem = nullptr;
  QAction* PrintLandscapeItem = nullptr;

 protected:
  void CurrentSegmentChanged(int segment) override;
  void PagesLoaded() override;
  void RecordingOpened() override;
  void RecordingClosing() override { Clear(); }
  void FormGone() override { Clear(); }
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void InitChart();
  void InitStatisticsGrid();
  void ComputeStatistics(std::int64_t segment);
  void ShowECG(const TFocusECG& ecg);
  void TimeCursorChange(QSlider* bar, ChartSeries* series, float& ms);
  void ThresholdChange(QSlider* bar, ChartSeries* series, TValueLabel* label);
  void WriteCursorCells();
  void DrawRowLabels(QPainter& p);
  bool SavePictureAs(const char* ext, const char* filter);
  void PrintChart(bool landscape);
  std::string RecordingName() const;
  int ChannelCount() const;
  void ApplyDataPanelWidth();
  void ApplyShowTime();

  std::vector<double> xs_, ys_;
  std::vector<float> work_;
  bool redrawPending_ = false;
};

}  // namespace morvane

namespace morvane {

// The focus view of `form` (created on first use), shown at page cell `cell`.
TFocusForm* ShowFocusView(TScoringForm& form, int cell);
// Tells the focus view of `form`, when it has one, the channel count.
void FocusSetChannels(TScoringForm& form, int adTotal);

}  // namespace morvane
