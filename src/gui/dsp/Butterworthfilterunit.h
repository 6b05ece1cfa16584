#pragma once
// The Butterworth test window: designs the checked filter (low-pass,
// high-pass, band-pass, band-stop) from its own order, sample rate and
// cut-offs, makes a synthetic signal of 200 listed sine components, filters it
// and plots the signal before and after. Created once at start-up; no menu
// entry or button shows it.
//
// Contracts
//  - GUI thread. The filters are the core's TBWFilterSet (Filters); the signal
//    is the core's TBWTestData (Data), drawn with RandomBelow (replace it for
//    repeatable phases).
//  - A design the filter refuses (rate, order, cut-offs) throws
//    morvane::Error; the handlers show it through GuardedSlot and the filter
//    keeps its previous design.
//  - Always 1000 x 500 pixels; the two charts share the chart panel's height.
#include <QWidget>

#include <functional>
#include <vector>

#include "core/dsp/Butterworth.h"

class QDoubleSpinBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace morvane {

class StringGrid;
class Chart;
class ChartSeries;

class TBWFilterForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 1000;
  static constexpr int kHeight = 500;
  static constexpr int kPlotted = 1000;  // samples shown in each chart

  explicit TBWFilterForm(QWidget* parent = nullptr);

  // The checked kind and its settings as the controls show them.
  TBWKind CheckedKind() const;
  TBWSettings SettingsOf(TBWKind kind) const;

  // Handlers.
  void InitializeButtonClick();  // designs the checked filter
  void TestDataButtonClick();    // grid, signal, upper chart
  void RunButtonClick();         // designs, filters the signal in place, lower chart
  void ClearDataButtonClick();   // clears the grid

  TBWFilterSet Filters;
  TBWTestData Data;
  std::function<int(int)> RandomBelow;

  QRadioButton* LowPassRadioButton = nullptr;   // "Low Pass"
  QRadioButton* HighPassRadioButton = nullptr;  // "High Pass"
  QRadioButton* BandPassRadioButton = nullptr;  // "Band Pass", checked at first
  QRadioButton* BandStopRadioButton = nullptr;  // "Band Stop"
  // Per kind (LowPass, HighPass, BandPass, BandStop): order 2 .. 16 step 2,
  // rate 100 .. 1000 step 100 (128 at first), the "Low Cutoff (Hz)" and
  // "High Cutoff (Hz)" fields (null where the kind has no such field).
  QSpinBox* OrderUpDown[4] = {};
  QSpinBox* RateUpDown[4] = {};
  QDoubleSpinBox* LowCutoffEdit[4] = {};
  QDoubleSpinBox* HighCutoffEdit[4] = {};
  QPushButton* InitializeButton = nullptr;  // "Initialize"
  QPushButton* TestDataButton = nullptr;    // "Test Data"
  QPushButton* RunButton = nullptr;         // "Run"
  QPushButton* ClearDataButton = nullptr;   // "Clear Data"
  StringGrid* DataGrid = nullptr;
  Chart* OriginalChart = nullptr;           // "Original EEG Data"
  Chart* FilteredChart = nullptr;           // "Filtered EEG Data"
  ChartSeries* OriginalSeries = nullptr;
  ChartSeries* FilteredSeries = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Plot(ChartSeries* series, const std::vector<double>& samples);
};

}  // namespace morvane
