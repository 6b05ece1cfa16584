#pragma once
// The chart-settings dialog ("Plot Configuration"): one stay-on-top tool
// window that restyles the chart that opened it - title, legend, colours,
// margins, axes, and one series at a time.
//
// Contracts
//  - GUI thread; one instance, created hidden at start-up (Windows().Find<TPlotConfigForm>()).
//  - A chart opens it with Open (or OpenForGroupChart), handing over the chart,
//    its caller code and the series list; the dialog holds the chart by
//    QPointer and edits only that chart and its own series. A second Open
//    re-targets it. When the chart is freed the dialog drops its pointers and
//    "OK" does nothing until a chart opens it again.
//  - "OK" checks every number first (minimum, maximum, increment: numbers,
//    minimum not above maximum; tick length: an integer) and applies nothing
//    when one is wrong ("<field>: '<text>' is not a valid number" and the like,
//    caption "Error"). With no series listed it applies the chart settings only.
//    Once applied, "OK" closes the dialog; "Apply" applies the same way and
//    keeps it open for the next series.
//  - Caller codes: 2 focus view, 5 ECG chart, 7/8/9 the sleep summary charts,
//    11/12 the FFT summary charts.
#include <QPointer>
#include <QStringList>
#include <QDialog>

#include <functional>
#include <vector>

#include "platform/Chart.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace morvane {

class TValueLabel;

// One row of the series list: its text, the series it edits and how.
struct TPlotSeriesEntry {
  QString Name;
  ChartSeries* Series = nullptr;
  int Kind = 0;  // TPlotConfigForm::kGroupSeries, kMarkSeries or kChannelSeries
};

class TPlotConfigForm : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 510;
  static constexpr int kHeight = 420;
  static constexpr int kGroupSeries = 0;    // colour, line width, pointer
  static constexpr int kMarkSeries = 4;     // colour; then the caller's redraw
  static constexpr int kChannelSeries = 6;  // colour only
  static constexpr int kNoSeries = -1;

  explicit TPlotConfigForm(QWidget* parent = nullptr);

  // Shows the dialog on `chart` for `callerCode` with the given series rows
  // (rows naming a series of another chart are left out); selects row 0 and
  // loads the chart's settings. `afterMarkApply` runs after "OK" wrote a mark
  // series (the focus view redraws there).
  void Open(Chart* chart, int callerCode, const std::vector<TPlotSeriesEntry>& entries,
            std::function<void()> afterMarkApply = {});
  // The summaries' charts (codes 7, 8, 9, 11, 12): one group-series row per
  // series on the chart, titled by the series, at most 10.
  void OpenForGroupChart(Chart* chart, int callerCode);

  // State, as the callers and tests see it.
  QPointer<morvane::Chart> Chart;
  int CallerCode = 0;
  int FocusChannelCount = 0;
  AxisId SelectedAxis = AxisId::Left;
  ChartSeries* ChannelSeries = nullptr;
  ChartSeries* GroupSeries = nullptr;
  ChartSeries* MarkSeries = nullptr;
  int SeriesKind = kNoSeries;

  // Steps, public for the callers and tests.
  void LoadChartSettings();
  void SelectSeries();
  // Applies the settings; false when a field was refused (nothing applied).
  // The "OK" button then hides the dialog, "Apply" leaves it open.
  bool OKButtonClick();

  // Controls ("Graph" tab).
  QTabWidget* PageControl = nullptr;
  QLineEdit* GraphTitleEdit = nullptr;
  QCheckBox* ShowGraphCheckBox = nullptr;
  QCheckBox* TitleAdjustCheckBox = nullptr;
  QFontComboBox* GraphTitleLMDFontComboBox = nullptr;
  QComboBox* TitleFontColorBox = nullptr;
  QSpinBox* TitleFontSizeUpDown = nullptr;
  QFontComboBox* LegendLMDFontComboBox = nullptr;
  QComboBox* PanelColorBox = nullptr;
  QComboBox* BackColorBox = nullptr;
  QSpinBox* TopMarginUpDown = nullptr;
  QSpinBox* BottomMarginUpDown = nullptr;
  QSpinBox* LeftMarginUpDown = nullptr;
  QSpinBox* RightMarginUpDown = nullptr;
  QCheckBox* ShowLegendCheckBox = nullptr;
  QCheckBox* LegendAdjustCheckBox = nullptr;
  // "Axis" tab.
  QCheckBox* TopAxisCheckBox = nullptr;
  QCheckBox* BottomAxisCheckBox = nullptr;
  QCheckBox* LeftAxisCheckBox = nullptr;
  QCheckBox* RightAxisCheckBox = nullptr;
  QRadioButton* TopAxisRadioButton = nullptr;
  QRadioButton* BottomAxisRadioButton = nullptr;
  QRadioButton* LeftAxisRadioButton = nullptr;
  QRadioButton* RightAxisRadioButton = nullptr;
  QLineEdit* AxisTitleEdit = nullptr;
  QFontComboBox* AxisTitleLMDFontComboBox = nullptr;
  QComboBox* AxisTitleColorBox = nullptr;
  QSpinBox* AxisTitleFontSizeUpDown = nullptr;
  QRadioButton* ScaleAutoRadioButton = nullptr;
  QRadioButton* ScaleManualRadioButton = nullptr;
  QLineEdit* AxisMinimumEdit = nullptr;
  QLineEdit* AxisMaximumEdit = nullptr;
  QLineEdit* TickIntervalEdit = nullptr;
  QLineEdit* TickLengthEdit = nullptr;
  // "Series" tab.
  QListWidget* SeriesListBox = nullptr;
  TValueLabel* SeriesDataTypeStaticText = nullptr;
  QCheckBox* SelectedSeriesShowCheckBox = nullptr;
  QComboBox* SeriesColorBox = nullptr;
  QSpinBox* LineThicknessUpDown = nullptr;
  QCheckBox* ShowSymbolCheckBox = nullptr;
  QComboBox* SimbolTypeComboBox = nullptr;
  QSpinBox* SymbolWidthUpDown = nullptr;
  QSpinBox* SymbolHeightUpDown = nullptr;
  QComboBox* PointColorBox = nullptr;
  QRadioButton* BottomAssociationRadioButton = nullptr;
  QRadioButton* TopAssociationRadioButton = nullptr;
  QRadioButton* LeftAssociationRadioButton = nullptr;
  QRadioButton* RightAssociationRadioButton = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* ApplyButton = nullptr;

  // Colour boxes: the standard colours by name; another colour is added as
  // "#RRGGBB" when shown.
  static void SetColorBox(QComboBox* box, TColor c);
  static TColor ColorOfBox(const QComboBox* box);

 private:
  void BuildControls();
  void Drop();
  void ApplyChartSettings(double minimum, double maximum, double increment, int tickLength);
  void ApplyGroupSeries();
  void ApplyLineSeries();
  void ApplyPointSeries();
  void LoadGroupSeries();
  void LoadSeriesColourAndAxes(const ChartSeries* s);

  std::vector<TPlotSeriesEntry> entries_;
  std::function<void()> afterMarkApply_;
  QMetaObject::Connection chartGone_;
};

}  // namespace morvane
