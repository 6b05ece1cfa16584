#pragma once
// "Trace / Sleep Stage Plot": an overview of the served scoring window's
// recording over a chosen time range: the hypnogram (`Chart`, the state of
// every segment as a step line) and, above it, compressed traces of up to 10
// analog inputs, one lane each (`SleepChart`). Copy puts a chart on the
// clipboard (picture and enhanced metafile); Save writes both charts beside
// the recording as "<BaseName>-Stage Plot.wmf" and "<BaseName>-Trace
// Plot.wmf" (enhanced-metafile content), without a dialog.
//
// Contracts
//  - GUI thread. Serves the scoring window it was opened from (TScoringTool,
//    held by QPointer). It reads that window's score bytes, page geometry and
//    channel records; it never moves its current segment or page buffers.
//  - The traces are computed by a core pass on the pass runner (progress in
//    the bar, "Cancel" beside it, both shown only while it runs) that reads the recording file through a
//    stream of its own; a cancelled or failed pass leaves the traces as they
//    were (a failure is shown). The hypnogram is drawn at once.
//  - While another pass holds the recording (the scoring window's, a
//    respiration search, an EMG analysis) nothing of it is read: "Update"
//    and the zoom buttons are refused with the wait message
//    (TScoringForm::HoldRefusal) and the read holds the recording through
//    the pass lock like every pass.
//  - Messages: "Start Time must be less than End Time" ("Error Message") for
//    an empty range; "Cannot save <path>" when a metafile cannot be written
//    (the previous file is kept: saves are atomic).
//  - Scales (one per lane) start at 1000 and survive "Update"; LoadChannels
//    sets EMG 500, RSP 20000 and PZA 10000.
#include <QPointer>
#include <QString>

#include <array>
#include <vector>

#include "core/scoring/StagePlot.h"
#include "gui/scoring/ScoringTool.h"
#include "platform/PassRunner.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace morvane {

class Chart;
class ChartSeries;

class TStagePlotForm : public TScoringTool {
  Q_OBJECT
 public:
  explicit TStagePlotForm(TScoringForm* form);
  ~TStagePlotForm() override;

  // LoadChannels, then Update (the scoring window's "Stage Plot").
  void Prepare();
  // Channel list, range limits and steps, and the scales by channel type.
  void LoadChannels();
  // When the range is accepted: the hypnogram, then the traces pass. False
  // when the range or the read was refused (message shown: another pass
  // holds the recording) or nothing is open.
  bool Update();
  void ZoomInClick();
  void ZoomOutClick();
  void CopyBitBtnClick();
  void CopyTraceBitBtnClick();
  // Writes both metafiles; false when one could not be written (shown).
  bool SaveBitBtnClick();
  // The hypnogram's height from the height up-down.
  void StagePlotHeightUpDownMouseUp();

  // The two metafile names of the served recording ("" without one).
  QString StagePlotPath() const;
  QString TracePlotPath() const;
  // A chart as enhanced-metafile bytes at its current size.
  static std::vector<std::uint8_t> ChartEmf(Chart* chart);

  TPassRunner& Runner() { return runner_; }
  int ChannelCount = 0;  // stored AD channels of the recording
  std::array<double, stageplot::kMaxTraceChannels> Scales{};
  std::array<ChartSeries*, stageplot::kMaxTraceChannels> TraceSeries{};
  stageplot::TStageRange Range;  // of the last accepted Update

  QPushButton* SaveBitBtn = nullptr;
  QPushButton* CopyTraceBitBtn = nullptr;
  QPushButton* CopyBitBtn = nullptr;
  QPushButton* UpdateButton = nullptr;
  QSpinBox* FromUpDown = nullptr;
  QSpinBox* ToUpDown = nullptr;
  QComboBox* ChListComboBox = nullptr;
  QPushButton* ZoomIn = nullptr;
  QPushButton* ZoomOut = nullptr;
  QSpinBox* StagePlotHeightUpDown = nullptr;
  QCheckBox* ShowTopRightAxisCheckBox = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* CancelButton = nullptr;  // stops the traces pass
  Chart* SleepChart = nullptr;  // traces
  Chart* Chart1 = nullptr;      // hypnogram ("Chart")
  ChartSeries* Series11 = nullptr;

 protected:
  void RecordingOpened() override;
  void RecordingClosing() override;
  void FormGone() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlotStages();
  void PlotTraces();
  void SetBottomAxis(Chart* chart);
  void ShowTraces(const stageplot::TTracePlot& plot);
  void ClearCharts();
  void CopyChart(Chart* chart);
  int Lanes() const;
  void DrawStageLabels(QPainter& p);
  void DrawTraceLabels(QPainter& p);

  TPassRunner runner_;
  QStringList laneNames_;
  bool pendingTraces_ = false;  // a new range waits for the running pass to stop
};

}  // namespace morvane
