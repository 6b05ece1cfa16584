#pragma once
// The FIR filter designer: designs a windowed-sinc (Hamming) filter from two
// cut-off track bars, a sampling rate and a length, lists the taps, saves
// them as text, and tests the last design on a wave and a pulse whose input
// and output it plots. A tool window created once at start-up, shown by the
// frame's filter button, hidden by its close box, staying on top. Nothing else
// uses its filters.
//
// Contracts
//  - GUI thread. The design and the test bench are the core's TFirFilter
//    (Fir); this window reads the controls, calls it and shows the results.
//  - The cut-off texts always show their track bar's position (also when a
//    lower sampling rate pulls a bar back); Calculate reads the texts.
//  - Edges that make no filter leave the last design, its list and
//    FilterLength as they were and show kNoFilterMessage.
//  - Save writes the listed taps ("%10.8f" a line) through the shared save
//    dialog and the atomic write; a failure is shown and the old file stays.
//  - Exceptions of the handlers are shown by GuardedSlot, never passed to Qt.
#include <QPointer>
#include <QWidget>

#include <string>

#include "core/dsp/FirFilter.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace morvane {

class Chart;
class ChartSeries;
class TValueLabel;

class TFilterForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kCaption = "Filter";
  static constexpr const char* kSaveFilter = "Filter Coefficients (*.TXT)|*.TXT";
  static constexpr const char* kMessageCaption = "Message";

  explicit TFilterForm(QWidget* parent = nullptr);

  // Reads the controls, designs, lists the taps. Returns the kind designed
  // (TFirKind::None: nothing changed, the message was shown).
  TFirKind Calculate();
  // Lists the first m taps of the design.
  void ShowCoefficients(int m);
  // Writes the design's taps to `path`; false (after a message) on failure.
  bool SaveCoefficients(const std::string& path);

  // Handlers.
  void CalculateButtonClick();
  void SaveButtonClick();
  void TestButtonClick();
  void PulseTestButtonClick();
  void LowCutTrackBarChange();
  void HighCutTrackBarChange();
  // Both events of the rate up-down set the bars' maxima to rate / 2.
  void SamplingRateUpDownChanging();
  void SamplingRateUpDownMouseUp();

  TFirFilter Fir;  // Coefficients, FilterLength, DelayLine, TestInput, TestOutput

  QTabWidget* PageControl = nullptr;
  // Page "FIR Filter".
  QSlider* LowCutTrackBar = nullptr;
  QSlider* HighCutTrackBar = nullptr;
  TValueLabel* LowCutStaticText = nullptr;   // the low bar's position as text
  TValueLabel* HighCutStaticText = nullptr;
  QSpinBox* SamplingRateUpDown = nullptr;  // with its edit field: 1 .. 4096, 128
  QSpinBox* FilterLengthUpDown = nullptr;  // with its edit field: 3 .. 999, 21
  QPushButton* CalculateButton = nullptr;  // "Calculate"
  QListWidget* FilterCoefficientListBox = nullptr;
  QComboBox* WindowComboBox = nullptr;     // empty, no action: disabled
  QPushButton* SaveButton = nullptr;       // "Save"
  QGroupBox* ResponseGroupBox = nullptr;   // "Log Magnitude of Frequency Response "
  QLabel* FilterImage = nullptr;           // blank
  // Page "Test FIR Filter".
  QPushButton* TestButton = nullptr;       // "Wave Test"
  QPushButton* PulseTestButton = nullptr;  // "Pulse Test"
  Chart* Chart1 = nullptr;                 // "FIR Filter Response", left axis -5 .. 5
  QWidget* LegendPanel = nullptr;          // the series' legend, below the chart
  ChartSeries* Series1 = nullptr;          // "Original Signal", green
  ChartSeries* Series2 = nullptr;          // "Filtered Signal", red

 private:
  void SetTrackBarMaxima();
  // Plots (i, TestInput[i] + inputOffset) and (i, TestOutput[i] + outputOffset).
  void PlotTest(double inputOffset, double outputOffset);
  std::string lastSaved_;
};

}  // namespace morvane
