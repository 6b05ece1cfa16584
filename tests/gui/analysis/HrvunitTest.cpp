// The "ECG - HRV" window on a scoring window with a recording that holds a
// synthetic ECG (1000 Hz, RR 170/180/190/180 ms): opened from the ECG
// channel's label button, following segment moves while shown, refusing
// unusable channels with one message, dropping a channel when another
// recording opens, and its markers, cursors, grid and saves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/analysis/EcgAnalysis.h"
#include "core/dsp/CurveFit.h"
#include "gui/analysis/HrvResultModel.h"
#include "gui/analysis/Hrvunit.h"
#include "gui/shared/Windows.h"
#include "gui/shared/Plotconfigunit.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Chart.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "support/RecordingWriter.h"
#include "support/SyntheticEcg.h"
#include "support/TempDir.h"
#include "support/gui/ScoringWindow.h"
#include "support/gui/ScoringControls.h"

namespace morvane {
namespace {

using test::AdChannel;
using test::RecordingWriter;

const test::SyntheticEcg& Ecg() {
  static const test::SyntheticEcg ecg(1000, {170, 180, 190, 180});
  return ecg;
}

// Channel 0 EEG (100 Hz), 1 ECG (16-bit, 1000 Hz), 2 ECG stored as floats,
// 600 s in 10-s records. Without `ecg` the channels are EEG and EMG only.
void WriteRecording(const std::string& path, bool ecg = true) {
  RecordingWriter w;
  AdChannel eeg;
  eeg.sampleRate = 100;
  w.RecordDuration(10).AddAd(eeg);
  if (ecg) {
    AdChannel e;
    e.channelType = 5;
    e.label = e.typeName = "ECG";
    e.sampleRate = 1000;
    AdChannel f = test::FloatChannel(100, "ECGF");
    f.channelType = 5;
    w.AddAd(e).AddAd(f);
  } else {
    AdChannel emg;
    emg.channelType = 1;
    emg.label = emg.typeName = "EMG";
    emg.sampleRate = 100;
    w.AddAd(emg);
  }
  w.AdSamples([](int channel, std::int64_t k) { return channel == 1 ? Ecg().Sample(k) : 0.0; });
  w.Records(60);
  w.Write(path);
}

class HrvFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("rat1.odf");
    WriteRecording(path_);
    form_ = test::ShowScoringWindow();
    Open(path_);
  }
  void TearDown() override { form_.reset(); }

  void Open(const std::string& path) { ASSERT_TRUE(test::OpenAndStartScoring(*form_, path, 600)); }

  THRVForm* Hrv() const { return form_->findChild<THRVForm*>(); }

  // What the core gives for the stretch from `segment` over 120 s.
  TEcgAnalysis Expected(int segment) const {
    const auto s = EcgStretch(form_->Recording, 1, segment, 120);
    EXPECT_TRUE(s.Ok());
    TCurveFit fit;
    return AnalyseEcg(s.Value().Samples, s.Value().Count, s.Value().Readable, s.Value().SampleRate, fit);
  }

  static std::string Label(const TValueLabel* l) { return l->text().toStdString(); }

  test::TempDir dir_;
  std::string path_;
  std::unique_ptr<TScoringForm> form_;
};

TEST_F(HrvFormTest, OpensFromTheECGLabelButtonAndFollowsSegmentMovesWhileShown) {
  EXPECT_EQ(Hrv(), nullptr);
  {
    ScriptedMessageBoxes boxes;  // no message
    form_->CButtonClick(1);
  }
  THRVForm* hrv = Hrv();
  ASSERT_NE(hrv, nullptr);
  EXPECT_TRUE(hrv->isVisible());
  EXPECT_EQ(hrv->windowTitle(), QStringLiteral("ECG - HRV"));
  EXPECT_EQ(hrv->Channel, 1);
  EXPECT_EQ(hrv->AnalysedSegment, 0);

  const TEcgAnalysis expected = Expected(0);
  ASSERT_TRUE(expected.Ok());
  EXPECT_EQ(hrv->BeatCount, expected.BeatCount);
  EXPECT_NEAR(expected.BeatCount, 120000 / Ecg().MeanRRMs(), 2);
  EXPECT_EQ(Label(hrv->HRateLabel), EcgRateLabel(expected));
  EXPECT_EQ(Label(hrv->HRateLabel).substr(0, 12), "   5.56/Sec,");
  // The grid grows with the beats and shows the core's texts.
  EXPECT_EQ(hrv->ResultModel->rowCount(), 6 + static_cast<int>(expected.Beats.size()));
  EXPECT_EQ(hrv->ResultModel->Cells(2, 1), EcgStatsCells(expected, 1)[2]);
  EXPECT_EQ(hrv->ResultModel->Cells(1, 7), EcgBeatCells(expected.Beats[1])[1]);
  EXPECT_EQ(hrv->ResultModel->Cells(0, 0), "Cycle");
  EXPECT_EQ(hrv->ResultModel->Cells(0, 5), "Min");
  // Charts: every sample, an R marker per beat, the tachogram and its spline.
  EXPECT_EQ(hrv->Series1->Count(), 120000);
  EXPECT_EQ(hrv->Series3->Count(), static_cast<int>(expected.Beats.size()));
  EXPECT_DOUBLE_EQ(hrv->Series3->YValue(0), 900.0);
  EXPECT_EQ(hrv->FastLineSeries1->Count(), expected.BeatCount);
  EXPECT_EQ(hrv->Series7->Count(), 1916);
  EXPECT_TRUE(hrv->ECGChart->HasSeries(hrv->Series3));
  EXPECT_FALSE(hrv->ECGChart->HasSeries(hrv->Series2));

  // A key moves the scoring window on: the window analyses from there.
  ASSERT_TRUE(form_->FormKeyDown(Qt::Key_1, Qt::NoModifier));
  EXPECT_EQ(hrv->AnalysedSegment, 1);
  const TEcgAnalysis next = Expected(1);
  EXPECT_EQ(hrv->BeatCount, next.BeatCount);
  EXPECT_EQ(hrv->ResultModel->Cells(1, 6), EcgBeatCells(next.Beats[0])[1]);
  ControlsOf(*form_).SegmentTrackBar->setValue(5);
  EXPECT_EQ(hrv->AnalysedSegment, 5);

  // Hidden, it leaves the analysis as it was.
  hrv->hide();
  ControlsOf(*form_).SegmentTrackBar->setValue(8);
  EXPECT_EQ(hrv->AnalysedSegment, 5);
  // Near the end of the score window the stretch is cut there: no beat past it.
  hrv->show();
  ControlsOf(*form_).SegmentTrackBar->setValue(55);
  EXPECT_EQ(hrv->AnalysedSegment, 55);
  EXPECT_EQ(hrv->Series1->Count(), 50000);
  ASSERT_FALSE(hrv->Analysis().Beats.empty());
  EXPECT_LT(hrv->Analysis().Beats.back().RSample, 50000);
}

TEST_F(HrvFormTest, AFloatECGIsRefusedWithOneMessageAndBlankResults) {
  form_->CButtonClick(1);
  THRVForm* hrv = Hrv();
  ASSERT_NE(hrv, nullptr);
  ASSERT_GT(hrv->BeatCount, 0);
  {
    ScriptedMessageBoxes boxes;
    boxes.Expect("Channel 3 does not hold 16-bit integer samples (sample type 9): the ECG analysis reads 16-bit "
                 "samples only");
    form_->CButtonClick(2);
    // Further moves say nothing more, and show nothing of the last analysis.
    ASSERT_TRUE(form_->FormKeyDown(Qt::Key_1, Qt::NoModifier));
    ASSERT_TRUE(form_->FormKeyDown(Qt::Key_1, Qt::NoModifier));
  }
  EXPECT_EQ(hrv->AnalysedSegment, 2);
  EXPECT_EQ(hrv->BeatCount, 0);
  EXPECT_EQ(hrv->ResultModel->rowCount(), 6);
  EXPECT_EQ(hrv->ResultModel->Cells(2, 1), "");
  EXPECT_EQ(Label(hrv->HRateLabel), "");
  EXPECT_EQ(hrv->Series1->Count(), 0);
  EXPECT_NE(Label(hrv->StatusLabel).find("16-bit"), std::string::npos);
}

TEST_F(HrvFormTest, AnotherRecordingDropsTheChannel) {
  form_->CButtonClick(1);
  THRVForm* hrv = Hrv();
  ASSERT_NE(hrv, nullptr);
  const std::string other = dir_.File("rat2.odf");
  WriteRecording(other, false);
  Open(other);
  EXPECT_EQ(hrv->Channel, -1);
  {
    ScriptedMessageBoxes boxes;  // channel 1 is the EMG now: never analysed, nothing said
    ASSERT_TRUE(form_->FormKeyDown(Qt::Key_1, Qt::NoModifier));
  }
  EXPECT_EQ(hrv->BeatCount, 0);
  EXPECT_EQ(hrv->Series1->Count(), 0);
}

TEST_F(HrvFormTest, SplineTroubleIsToldOnceAndResultsAreClearedBeforeEveryAnalysis) {
  THRVForm hrv(form_.get());
  std::vector<std::int16_t> good(20000);
  for (std::size_t i = 0; i < good.size(); ++i) good[i] = static_cast<std::int16_t>(std::lround(Ecg().Sample(i)));
  hrv.AnalyseStretch(good.data(), 20000, 20000, 1000);
  ASSERT_NE(Label(hrv.HRateLabel), "");

  std::vector<std::int16_t> one(240, 0);  // one R peak: no RR interval
  one[150] = 1000;
  {
    ScriptedMessageBoxes boxes;
    boxes.Expect(TCurveFit::kNotDistinct);
    hrv.AnalyseStretch(one.data(), 240, 240, 1000);
    hrv.AnalyseStretch(one.data(), 240, 240, 1000);  // the same trouble again: no second box
  }
  EXPECT_EQ(Label(hrv.HRateLabel), "");
  EXPECT_EQ(hrv.ResultModel->Cells(2, 1), "");
  EXPECT_EQ(hrv.ResultModel->rowCount(), 7);  // beat 0 only
  EXPECT_EQ(hrv.Series7->Count(), 0);
  EXPECT_EQ(hrv.Series3->Count(), 1);
  {
    ScriptedMessageBoxes boxes;
    hrv.AnalyseStretch(good.data(), 20000, 20000, 1000);
  }
  EXPECT_NE(Label(hrv.HRateLabel), "");
  EXPECT_EQ(Label(hrv.StatusLabel), "");
  {
    ScriptedMessageBoxes boxes;  // the trouble after a good analysis is told again
    boxes.Expect(TCurveFit::kNotDistinct);
    hrv.AnalyseStretch(one.data(), 240, 240, 1000);
  }
}

TEST_F(HrvFormTest, MarkerClicksSelectTheBeatsRowAndCursorsMeasure) {
  form_->CButtonClick(1);
  THRVForm* hrv = Hrv();
  ASSERT_NE(hrv, nullptr);
  hrv->ECGChartClickSeries(hrv->Series3, 3);
  EXPECT_EQ(hrv->ECGDataSG->currentIndex().row(), 9);
  ASSERT_GT(hrv->TMarkerBeats().size(), 4u);
  hrv->ECGChartClickSeries(hrv->Series4, 4);
  EXPECT_EQ(hrv->ECGDataSG->currentIndex().row(), 6 + hrv->TMarkerBeats()[4]);

  // Marker check boxes put their series on the chart and take it off.
  hrv->PCheckBox->setChecked(true);
  EXPECT_TRUE(hrv->ECGChart->HasSeries(hrv->Series2));
  hrv->RCheckBox->setChecked(false);
  EXPECT_FALSE(hrv->ECGChart->HasSeries(hrv->Series3));
  EXPECT_EQ(hrv->Series3->Count(), static_cast<int>(hrv->Analysis().Beats.size()));  // points kept

  // Time track: cursors in samples over the shown stretch.
  hrv->HCheckBox->setChecked(true);
  EXPECT_TRUE(hrv->HTrackBarPanel->isVisible());
  EXPECT_EQ(hrv->TrackBar1->maximum(), 10000);
  EXPECT_EQ(hrv->TrackBar1->minimum(), 0);
  hrv->TrackBar1->setValue(500);
  hrv->TrackBar2->setValue(1250);
  EXPECT_EQ(Label(hrv->StartLabel), "Start (ms):   500.0");
  EXPECT_EQ(Label(hrv->EndLabel), "End (ms):  1250.0");
  EXPECT_EQ(Label(hrv->DifferenceLabel), "Difference (ms):   750.0");
  EXPECT_DOUBLE_EQ(hrv->Series5->XValue(0), 0.5);

  // Show length and scrolling move both time axes together.
  hrv->ShowTimeUpDown->setValue(2);
  EXPECT_DOUBLE_EQ(hrv->ECGChart->BottomAxis().Increment(), 0.2);
  EXPECT_EQ(hrv->ChartScrollBar->maximum(), 118);
  hrv->ChartScrollBar->setValue(5);
  EXPECT_DOUBLE_EQ(hrv->ECGChart->BottomAxis().Minimum(), 5.0);
  EXPECT_DOUBLE_EQ(hrv->TachogramChart->BottomAxis().Maximum(), 7.0);
  EXPECT_EQ(hrv->TrackBar1->minimum(), 5000);
}

TEST_F(HrvFormTest, CursorsWaitForADrawnECG) {
  THRVForm hrv(form_.get());
  hrv.HCheckBox->setChecked(true);
  hrv.TrackBar1->setValue(300);
  EXPECT_EQ(hrv.Series5->Count(), 0);
  EXPECT_DOUBLE_EQ(hrv.StartMs, 0.0);
}

TEST_F(HrvFormTest, SavesWriteTheResultsAndTheSamples) {
  form_->CButtonClick(1);
  THRVForm* hrv = Hrv();
  ASSERT_NE(hrv, nullptr);
  const std::string summary = dir_.File("summary.txt");
  const std::string tacho = dir_.File("tacho.txt");
  const std::string samples = dir_.File("samples.txt");
  const std::string book = dir_.File("summary.xlsx");
  {
    ScriptedFileDialogs dialogs;
    dialogs.QueueFile(summary);
    dialogs.QueueFile(tacho);
    dialogs.QueueFile(samples);
    dialogs.QueueFile(book);
    ScriptedMessageBoxes boxes;
    hrv->SaveSummaryClick();
    hrv->SaveTachogramClick();
    hrv->SaveOriginalDataClick();
    hrv->SaveSummaryClick();
  }
  auto read = [](const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  EXPECT_EQ(read(summary), EcgSummaryText(hrv->Analysis()));
  EXPECT_EQ(read(tacho), EcgTachogramText(hrv->Analysis()));
  const std::string text = read(samples);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 120000);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_GT(read(book).size(), 1000u);
}

TEST_F(HrvFormTest, DoubleClickOpensTheChartSettingsForTheECGChart) {
  auto dialog = std::make_unique<TPlotConfigForm>();
  Windows().Set<TPlotConfigForm>(dialog.get());
  form_->CButtonClick(1);
  THRVForm* hrv = Hrv();
  ASSERT_NE(hrv, nullptr);
  hrv->ECGChartDblClick();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->Chart.data(), hrv->ECGChart);
  EXPECT_EQ(dialog->CallerCode, 5);
  ASSERT_EQ(dialog->SeriesListBox->count(), 4);
  EXPECT_EQ(dialog->SeriesListBox->item(0)->text(), QStringLiteral("ECG"));
  EXPECT_EQ(dialog->SeriesListBox->item(3)->text(), QStringLiteral("T-Wave Peak"));
  EXPECT_EQ(dialog->ChannelSeries, hrv->Series1);
  EXPECT_EQ(dialog->SeriesKind, TPlotConfigForm::kChannelSeries);
  dialog.reset();
}

// However the control panel wraps, each caption stays on the row of its
// control, just left of it.
TEST(HrvGeometry, CaptionsWrapWithTheirControls) {
  THRVForm form(nullptr);
  form.show();
  const struct {
    const char* caption;
    QWidget* control;
  } pairs[] = {{"HRateCaption", form.HRateLabel},
               {"ShowTimeLabel", form.ShowTimeUpDown},
               {"SegmentLengthLabel", form.SegmentLengthUpDown},
               {"ShowStartLabel", form.ChartScrollBar}};
  for (const int width : {1600, 1280, 1000, 800, 640, 520}) {
    form.resize(width, 700);
    QApplication::processEvents();
    for (const auto& p : pairs) {
      const auto* caption = form.findChild<QLabel*>(QString::fromLatin1(p.caption));
      ASSERT_NE(caption, nullptr) << p.caption;
      const QRect c(caption->mapTo(&form, QPoint(0, 0)), caption->size());
      const QRect v(p.control->mapTo(&form, QPoint(0, 0)), p.control->size());
      EXPECT_LT(std::abs(c.center().y() - v.center().y()), std::max(c.height(), v.height())) << p.caption << " " << width;
      EXPECT_LE(c.right(), v.left()) << p.caption << " " << width;
      EXPECT_LT(v.left() - c.right(), 40) << p.caption << " " << width;
    }
  }
}

TEST(HrvGeometry, TrackBarsSpanThePlotAreaAndAxisIncrements) {
  const TTrackBarPlace p = TrackBarPlace(60, 700, 16);
  EXPECT_EQ(p.Left, 52);
  EXPECT_EQ(p.Width, 716);
  const struct {
    int s;
    double inc;
  } cases[] = {{10, 1.0}, {5, 1.0}, {4, 0.5}, {3, 0.5}, {2, 0.2}, {1, 0.1}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TimeAxisIncrement(c.s), c.inc) << c.s;
}

}  // namespace
}  // namespace morvane
