// The stage plot opened from a scoring window's "Stage Plot": channel list and
// scales, the hypnogram and the traces, the range check, zoom, copy and the
// two saved metafiles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/metafile/Metafile.h"
#include "gui/shared/Windows.h"
#include "gui/scoring/Scoringunit.h"
#include "gui/scoring/Stageplotunit.h"
#include "platform/Chart.h"
#include "platform/MessageBox.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"
#include "support/gui/ScoringWindow.h"
#include "support/PassLatch.h"
#include "support/PassWait.h"
#include "support/gui/ScoringControls.h"

namespace morvane {
namespace {

using test::RecordingWriter;

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Points of every polyline record of an enhanced metafile.
std::vector<std::vector<metafile::Point>> Polylines(const metafile::ParsedEmf& emf) {
  std::vector<std::vector<metafile::Point>> out;
  for (const metafile::Record& r : emf.Records) {
    if (r.Function != metafile::emf::kPolyline16 && r.Function != metafile::emf::kPolyline) continue;
    const std::uint32_t n = r.U32(16);
    std::vector<metafile::Point> pts;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (r.Function == metafile::emf::kPolyline16)
        pts.push_back({r.I16(20 + 4 * i), r.I16(22 + 4 * i)});
      else
        pts.push_back({r.I32(20 + 8 * i), r.I32(24 + 8 * i)});
    }
    out.push_back(std::move(pts));
  }
  return out;
}

class StagePlotTest : public ::testing::Test {
 protected:
  // One hour at 128 Hz: EEG (sample k: k % 64 - 32) and EMG; scored 1, 1, 2, 3, 7, 8.
  void Open() {
    RecordingWriter w;
    w.RecordDuration(10).AddAd({.channelType = 0, .label = "EEG", .typeName = "EEG", .sampleRate = 128});
    w.AddAd({.channelType = 1, .label = "EMG", .typeName = "EMG", .sampleRate = 128});
    w.AdSamples([](int c, std::int64_t k) -> double { return c == 0 ? k % 64 - 32 : 100; }).Records(360);
    w.Write(Dir.File("RAT1.ODF"));
    Form = test::ShowScoringWindow();
    ASSERT_TRUE(test::OpenAndStartScoring(*Form, Dir.File("RAT1.ODF"), 3600));
    ScriptedMessageBoxes boxes(ScriptMode::Lenient);
    for (int key : {Qt::Key_1, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_7, Qt::Key_8})
      ASSERT_TRUE(Form->FormKeyDown(key, Qt::NoModifier));
  }

  TStagePlotForm* ShowStagePlot() {
    ControlsOf(*Form).StageBitBtn->click();
    auto* plot = Form->findChild<TStagePlotForm*>();
    if (plot) {
      EXPECT_TRUE(morvane::test::WaitForFinished(plot->Runner(), 20000));
    }
    return plot;
  }

  test::TempDir Dir;
  std::unique_ptr<TScoringForm> Form;
};

TEST_F(StagePlotTest, StagePlotButtonDrawsHypnogramAndTraces) {
  Open();
  TStagePlotForm* plot = ShowStagePlot();
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->windowTitle(), "Trace / Sleep Stage Plot");
  EXPECT_EQ(plot->size(), QSize(1051, 518));
  EXPECT_TRUE(plot->isVisible());
  EXPECT_EQ(plot->ChannelCount, 2);
  ASSERT_EQ(plot->ChListComboBox->count(), 2);
  EXPECT_EQ(plot->ChListComboBox->itemText(1), "EMG");
  EXPECT_EQ(plot->Scales[0], 1000.0);
  EXPECT_EQ(plot->Scales[1], 500.0);
  // An hour's window: To up to 60 minutes (360 was brought down), From up to 20.
  EXPECT_EQ(plot->ToUpDown->maximum(), 60);
  EXPECT_EQ(plot->ToUpDown->value(), 60);
  EXPECT_EQ(plot->FromUpDown->maximum(), 20);
  EXPECT_EQ(plot->FromUpDown->singleStep(), Form->Recording.PageSeconds() / 60);

  // Hypnogram: two points a segment, scored states 1 1 2 3 1 2 then 0.
  ASSERT_EQ(plot->Series11->Count(), 720);
  const double states[] = {1, 1, 2, 3, 1, 2, 0};
  for (int s = 0; s < 7; ++s) {
    EXPECT_DOUBLE_EQ(plot->Series11->XValue(2 * s), s / 6.0);
    EXPECT_EQ(plot->Series11->YValue(2 * s), states[s]) << s;
  }
  EXPECT_EQ(plot->Chart1->BottomAxis().Increment(), 5);
  EXPECT_EQ(plot->Chart1->BottomAxis().MinorTickCount(), 4);
  EXPECT_EQ(plot->Chart1->MarginLeft(), 6);

  // Traces: 60 minutes at 128 Hz, k 4, 32 points a second, lanes 0 and 1.
  ASSERT_EQ(plot->SleepChart->SeriesCount(), 2);
  const ChartSeries* eeg = plot->SleepChart->Series(0);
  ASSERT_EQ(eeg->Count(), 3600 * 32);
  EXPECT_DOUBLE_EQ(eeg->YValue(1), 0.5 - (4 % 64 - 32) / 1000.0);
  EXPECT_DOUBLE_EQ(plot->SleepChart->Series(1)->YValue(0), 1.5 - 100 / 500.0);
  // The scoring window stayed where it was.
  EXPECT_EQ(Form->Recording.CurrentSegment(), 6);

  // Zoom in on the EEG: its scale x 0.9, the traces redrawn with it.
  plot->ZoomIn->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(plot->Runner(), 20000));
  EXPECT_DOUBLE_EQ(plot->Scales[0], 900.0);
  EXPECT_DOUBLE_EQ(plot->SleepChart->Series(0)->YValue(1), 0.5 - (4 % 64 - 32) / 900.0);

  // An unaligned range of 10 minutes: ticks 5/4, traces over [10, 20) minutes.
  plot->FromUpDown->setValue(10);
  plot->ToUpDown->setValue(20);
  plot->UpdateButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(plot->Runner(), 20000));
  EXPECT_EQ(plot->Series11->Count(), 120);
  EXPECT_DOUBLE_EQ(plot->SleepChart->Series(0)->XValue(0), 10.0);
  EXPECT_NEAR(plot->SleepChart->Series(0)->XValue(plot->SleepChart->Series(0)->Count() - 1), 20.0, 1.0 / 60);
}

TEST_F(StagePlotTest, TwelveChannelsListAndDrawTheFirstTen) {
  RecordingWriter w;
  w.RecordDuration(10);
  for (int c = 0; c < 12; ++c) {
    test::AdChannel a;
    a.sampleRate = 4;
    a.typeName = "CH" + std::to_string(c + 1);
    w.AddAd(a);
  }
  w.Records(36).Write(Dir.File("RAT12.ODF"));
  Form = test::ShowScoringWindow();
  ASSERT_TRUE(test::OpenRecordingIn(*Form, Dir.File("RAT12.ODF")));
  TStagePlotForm* plot = ShowStagePlot();
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->ChannelCount, 12);
  ASSERT_EQ(plot->ChListComboBox->count(), 10);
  EXPECT_EQ(plot->ChListComboBox->itemText(9), "CH10");
  ASSERT_EQ(plot->SleepChart->SeriesCount(), 10);
  EXPECT_EQ(plot->SleepChart->LeftAxis().Maximum(), 10);
  EXPECT_EQ(plot->SleepChart->Series(9)->Count(), 360 * 4);
  // A sample of ten times the scale is drawn flat at its lane's upper edge.
  ASSERT_EQ(test::RecordingWriter::DefaultAdSample(9, 0), 10000);
  EXPECT_DOUBLE_EQ(plot->SleepChart->Series(9)->YValue(0), 9.0);
}

TEST_F(StagePlotTest, EmptyRangeIsRefusedAndChartsKept) {
  Open();
  TStagePlotForm* plot = ShowStagePlot();
  ASSERT_NE(plot, nullptr);
  const int before = plot->Series11->Count();
  plot->FromUpDown->setValue(20);
  plot->ToUpDown->setValue(20);
  ScriptedMessageBoxes boxes;
  boxes.Expect("Start Time must be less than End Time");
  plot->UpdateButton->click();
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].Caption, "Error Message");
  EXPECT_EQ(plot->Series11->Count(), before);
  // A zoom with no channel selected does nothing.
  plot->ChListComboBox->setCurrentIndex(-1);
  plot->ZoomOut->click();
  EXPECT_EQ(plot->Scales[0], 1000.0);
  EXPECT_EQ(plot->Scales[1], 500.0);
}

TEST_F(StagePlotTest, CancelKeepsWholeTracesAndShowsNothing) {
  Open();
  TStagePlotForm* plot = ShowStagePlot();
  ASSERT_NE(plot, nullptr);
  EXPECT_FALSE(plot->CancelButton->isVisible());
  const int before = plot->SleepChart->Series(0)->Count();
  plot->FromUpDown->setValue(0);
  plot->ToUpDown->setValue(30);
  ScriptedMessageBoxes boxes;  // strict: a "Stopped" is never shown
  plot->UpdateButton->click();
  EXPECT_TRUE(plot->CancelButton->isVisible() || !plot->Runner().Running());
  plot->CancelButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(plot->Runner(), 20000));
  EXPECT_FALSE(plot->CancelButton->isVisible());
  EXPECT_FALSE(plot->ProgressBar->isVisible());
  // Either the pass ended before the cancel (30 minutes: k 2, 64 points a
  // second) or the traces stayed as they were.
  const int after = plot->SleepChart->Series(0)->Count();
  EXPECT_TRUE(after == before || after == 1800 * 64) << after;
  EXPECT_TRUE(boxes.Shown().empty());
}

// A new range asked for while the traces are read: that read stops and the
// next one starts from its end; the bar and "Cancel" stay shown for it.
TEST_F(StagePlotTest, ARangeAskedForDuringTheReadKeepsTheBarAndCancelForTheNextRead) {
  Open();
  TStagePlotForm* plot = ShowStagePlot();
  ASSERT_NE(plot, nullptr);
  plot->FromUpDown->setValue(0);
  plot->ToUpDown->setValue(30);
  int starts = 0;
  bool cancelShown = false, barShown = false, running = false;
  QObject::connect(&plot->Runner(), &TPassRunner::Started, plot, [&] {
    if (++starts != 2) return;
    // What the window shows once this start has been handled, looked at
    // before the read can have ended (its end is queued after this).
    QMetaObject::invokeMethod(plot, [&] {
      cancelShown = plot->CancelButton->isVisible();
      barShown = plot->ProgressBar->isVisible();
      running = plot->Runner().Running();
    }, Qt::QueuedConnection);
  });
  ScriptedMessageBoxes boxes;  // strict: the stopped read shows nothing
  plot->UpdateButton->click();
  ASSERT_TRUE(plot->Runner().Running());
  ASSERT_TRUE(plot->Update());  // the scoring window's "Stage Plot" does this
  ASSERT_TRUE(morvane::test::WaitForFinished(plot->Runner(), 20000));
  EXPECT_EQ(starts, 2);
  EXPECT_TRUE(running);
  EXPECT_TRUE(cancelShown);
  EXPECT_TRUE(barShown);
  EXPECT_FALSE(plot->CancelButton->isVisible());
  EXPECT_FALSE(plot->ProgressBar->isVisible());
  EXPECT_EQ(plot->SleepChart->Series(0)->Count(), 1800 * 64);  // the second read drew
  EXPECT_TRUE(boxes.Shown().empty());
}

// Closing the plot during a read, after a new range was asked for: the
// question comes once; the read for the new range, which the stopped one
// would start, does not start under the close, and the plot closes.
TEST_F(StagePlotTest, AConfirmedCloseCarriesThroughTheReadStartedForANewRange) {
  Open();
  TStagePlotForm* plot = ShowStagePlot();
  ASSERT_NE(plot, nullptr);
  int starts = 0;
  QObject::connect(&plot->Runner(), &TPassRunner::Started, plot, [&starts] { ++starts; });
  test::PassLatch latch;
  ScriptedMessageBoxes boxes;  // strict
  plot->UpdateButton->click();
  ASSERT_TRUE(latch.WaitReached());
  ASSERT_TRUE(plot->Update());  // a new range: the read stops, the next starts from its end
  boxes.Queue(Answer::Ok);
  QPointer<TStagePlotForm> alive(plot);
  plot->close();
  QTRY_VERIFY_WITH_TIMEOUT(!alive || !alive->isVisible(), 60000);
  QTRY_COMPARE_WITH_TIMEOUT(TPassRunner::RunningPasses(), 0, 60000);
  EXPECT_EQ(starts, 1);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_NE(boxes.Shown()[0].Text.find("is still running over"), std::string::npos) << boxes.Shown()[0].Text;
}

TEST_F(StagePlotTest, HeightFollowsTheUpDown) {
  Open();
  TStagePlotForm* plot = ShowStagePlot();
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->Chart1->height(), 200);
  plot->StagePlotHeightUpDown->setValue(130);
  plot->StagePlotHeightUpDownMouseUp();
  EXPECT_EQ(plot->Chart1->height(), 130);
}

TEST_F(StagePlotTest, SaveWritesEnhancedMetafilesAndCopyPutsThemOnTheClipboard) {
  Open();
  TStagePlotForm* plot = ShowStagePlot();
  ASSERT_NE(plot, nullptr);
  const std::string stage = Dir.File("RAT1-Stage Plot.wmf"), trace = Dir.File("RAT1-Trace Plot.wmf");
  EXPECT_EQ(plot->StagePlotPath().toStdString(), stage);
  { std::ofstream(trace) << "old"; }
  plot->SaveBitBtn->click();
  for (const std::string& path : {stage, trace}) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 100u) << path;
    EXPECT_EQ(U32At(bytes, 0), 1u);                 // EMR_HEADER
    EXPECT_EQ(U32At(bytes, 40), 0x464D4520u);       // " EMF"
    EXPECT_EQ(U32At(bytes, 48), bytes.size());      // nBytes
    EXPECT_EQ(U32At(bytes, bytes.size() - 20), 14u);  // EMR_EOF, 20 bytes
    EXPECT_EQ(U32At(bytes, bytes.size() - 16), 20u);
    const auto parsed = metafile::ParseEmf(bytes);
    EXPECT_TRUE(parsed) << parsed.Error().Text;
  }
  // The hypnogram's polyline holds the step points: state 1 (segments 0-1)
  // to 2 at minute 2/6, to 3 at 3/6, back to 1 at 4/6.
  const metafile::ParsedEmf emf = metafile::ParseEmf(ReadBytes(stage)).Value();
  const ChartAxis& x = plot->Chart1->BottomAxis();
  const ChartAxis& y = plot->Chart1->LeftAxis();
  bool found = false;
  for (const auto& line : Polylines(emf)) {
    const auto has = [&](double mx, double state) {
      const int px = x.ValueToPixel(mx), py = y.ValueToPixel(state);
      return std::any_of(line.begin(), line.end(), [&](const metafile::Point& p) {
        return std::abs(p.X - px) <= 1 && std::abs(p.Y - py) <= 1;
      });
    };
    if (has(0, 1) && has(2 / 6.0, 1) && has(2 / 6.0, 2) && has(3 / 6.0, 2) && has(3 / 6.0, 3) && has(4 / 6.0, 3) &&
        has(4 / 6.0, 1))
      found = true;
  }
  EXPECT_TRUE(found);

  // Copy: a picture and the enhanced metafile.
  plot->CopyBitBtn->click();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasImage());
  const QByteArray copied = data->data("image/x-emf");
  ASSERT_GT(copied.size(), 100);
  const auto copiedEmf = metafile::ParseEmf(std::vector<std::uint8_t>(copied.begin(), copied.end()));
  EXPECT_TRUE(copiedEmf) << copiedEmf.Error().Text;
  plot->CopyTraceBitBtn->click();
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("image/x-emf"));
}

TEST_F(StagePlotTest, FailedSaveIsShownAndKeepsTheOldFile) {
  Open();
  TStagePlotForm* plot = ShowStagePlot();
  ASSERT_NE(plot, nullptr);
  // A folder where the stage plot should go: that save fails, the trace plot is written.
  const std::string stage = Dir.File("RAT1-Stage Plot.wmf");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(stage)));
  ScriptedMessageBoxes boxes;
  boxes.Expect("Cannot save " + stage);
  EXPECT_FALSE(plot->SaveBitBtnClick());
  EXPECT_TRUE(QDir(QString::fromStdString(stage)).exists());
  EXPECT_GT(ReadBytes(Dir.File("RAT1-Trace Plot.wmf")).size(), 100u);
}

TEST_F(StagePlotTest, ClosingTheRecordingEmptiesThePlot) {
  Open();
  TStagePlotForm* plot = ShowStagePlot();
  ASSERT_NE(plot, nullptr);
  ASSERT_GT(plot->Series11->Count(), 0);
  const QPointer<TStagePlotForm> held(plot);
  Form.reset();
  EXPECT_TRUE(held.isNull());  // freed with its scoring window
}

}  // namespace
}  // namespace morvane
