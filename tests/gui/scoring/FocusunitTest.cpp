// The focus view opened from a scoring window's expanded view: it follows the
// window's keys, draws every channel (any number of them), measures the shown
// segment into its grids, lines its cursors up with the chart's axes, and
// writes its text, picture and print outputs; a window without its scoring
// window (or recording) draws nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QListWidget>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gui/shared/Windows.h"
#include "gui/shared/Plotconfigunit.h"
#include "gui/scoring/FocusLayout.h"
#include "gui/scoring/Focusunit.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "support/PdfPage.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"
#include "support/gui/ScoringWindow.h"

namespace morvane {
namespace {

using test::AdChannel;
using test::RecordingWriter;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// An ECG mark stands on the trace at the point nearest its time, never
// outside its channel's row.
TEST(FocusLayout, MarksStandOnTheTraceInsideTheRow) {
  const std::vector<double> xs = {0.0, 0.001, 0.002, 0.003};
  const std::vector<double> ys = {500.0, 900.0, 100.0, 2000.0};
  struct Case {
    const char* what;
    double seconds;
    double y;
  };
  const Case cases[] = {
      {"at a point", 0.001, 900.0},
      {"nearest point before", 0.0014, 900.0},
      {"nearest point after", 0.0016, 100.0},
      {"half way: the earlier", 0.0005, 500.0},
      {"before the trace", -1.0, 500.0},
      {"after the trace", 5.0, 950.0},  // 2000 kept inside the row of centre 500
      {"not a number", std::nan(""), 500.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(FocusMarkY(xs, ys, c.seconds, 500.0), c.y) << c.what;
  EXPECT_DOUBLE_EQ(FocusMarkY({}, {}, 0.0, 1500.0), 1500.0);
  const std::vector<double> low = {-700.0};
  EXPECT_DOUBLE_EQ(FocusMarkY(std::vector<double>{0.0}, low, 0.0, 500.0), 50.0);
}

TEST(FocusLayout, AxisIncrementsCursorsAndScroll) {
  const double increments[] = {0.1, 0.2, 0.5, 0.5, 1.0, 1.0};
  for (int t = 1; t <= 6; ++t) EXPECT_DOUBLE_EQ(FocusAxisIncrement(t), increments[t - 1]) << t;
  EXPECT_EQ(FocusCursorText(FocusCursorMs(640, 0, 1280, 10, 0)), "5000.00");
  EXPECT_EQ(FocusCursorText(FocusCursorMs(1280, 0, 1280, 10, 0)), "10000.00");
  EXPECT_EQ(FocusCursorText(FocusCursorMs(1400, 0, 1280, 10, 3)), "13000.00");  // beyond the maximum: 1.0
  EXPECT_DOUBLE_EQ(FocusCursorFraction(5, 5, 5), 1.0);
  EXPECT_DOUBLE_EQ(FocusCursorFraction(4, 5, 5), 0.0);  // an empty range never divides by zero
  // Scroll position 50 with 10 s shown; raising the show time to 20 lowers it to 40.
  EXPECT_EQ(FocusScrollFor(10, 50).Position, 50);
  EXPECT_EQ(FocusScrollFor(20, 50).Maximum, 40);
  EXPECT_EQ(FocusScrollFor(20, 50).Position, 40);
  // Time track bars: maximum TrackSteps - 1, minimum scroll x TrackScale
  // while that stays below the maximum (else 0: the bar could still move).
  struct TrackCase {
    int scroll, trackScale, trackSteps, minimum, maximum;
  };
  const TrackCase tracks[] = {
      {0, 128, 1280, 0, 1279},    {3, 128, 1280, 384, 1279}, {9, 128, 1280, 1152, 1279},
      {10, 128, 1280, 0, 1279},   {50, 256, 2560, 0, 2559},  {2, 1000, 10000, 2000, 9999},
  };
  for (const TrackCase& c : tracks) {
    const TFocusTrackRange r = FocusTimeTrackRange(c.scroll, c.trackScale, c.trackSteps);
    EXPECT_EQ(r.Minimum, c.minimum) << c.scroll << " " << c.trackSteps;
    EXPECT_EQ(r.Maximum, c.maximum) << c.scroll << " " << c.trackSteps;
  }
  // Rows: channel 0 on top; labels at the middle of each pixel row.
  EXPECT_DOUBLE_EQ(FocusRowCentre(3, 0), 2500);
  EXPECT_DOUBLE_EQ(FocusRowCentre(3, 2), 500);
  EXPECT_EQ(FocusRowLabelY(10, 310, 3, 1), 10 + 150 - 6);
  EXPECT_EQ(FocusRowLabelY(10, 310, 0, 0), 4);
  // Traces stay in their rows: channel 1 of 3 owns chart units 1000 .. 1999.
  struct TraceCase {
    double gain, value, y;
    const char* what;
  };
  const TraceCase traces[] = {
      {10.0, 20.0, 1700.0, "inside its row"},
      {10.0, 80.0, 1999.0, "above: flat at the row's top edge, below channel 0's row"},
      {10.0, -80.0, 1000.0, "below: flat at the row's bottom edge, above channel 2's row"},
      {-2.0, 1e300, 1000.0, "a negative gain, a huge value"},
      {1e300, 1e300, 1999.0, "an infinite product"},
  };
  for (const TraceCase& c : traces) EXPECT_DOUBLE_EQ(FocusTraceY(FocusRowCentre(3, 1), c.gain, c.value), c.y) << c.what;
  EXPECT_TRUE(std::isnan(FocusTraceY(1500.0, 1.0, std::nan(""))));
  // A track bar whose handle travels exactly over the axis's pixels.
  const TFocusTrackPlace h = FocusTrackPlace(100, 900, 20);
  EXPECT_EQ(h.Start, 90);
  EXPECT_EQ(h.Length, 820);
  const TFocusTrackPlace v = FocusTrackPlace(500, 20, 10);  // bottom-up pixels
  EXPECT_EQ(v.Start, 15);
  EXPECT_EQ(v.Length, 490);
}

class FocusViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Windows().Find<TPlotConfigForm>()) Windows().Set<TPlotConfigForm>(new TPlotConfigForm);
    ResetSharedDialogs();
  }
  void TearDown() override { TFocusForm::ForcePdf = false; }

  // EEG (int16, sample j of a segment = j mod 100 - segment), EMG (int16,
  // one burst), a float temperature channel, and optionally an ECG at 1000 Hz
  // with a beat every 102 ms, plus `extra` more EEG channels.
  void Open(bool withEcg = false, int extra = 0) {
    RecordingWriter w;
    w.RecordDuration(10).RecordingName("RATFOCUS");
    w.AddAd({.channelType = 0, .label = "EEG", .typeName = "EEG", .sampleRate = 128});
    w.AddAd({.channelType = 1, .label = "EMG", .typeName = "EMG", .sampleRate = 256});
    w.AddAd({.channelType = 2, .dataType = 9, .label = "TMP", .typeName = "TMP", .sampleRate = 2});
    if (withEcg) w.AddAd({.channelType = 5, .label = "ECG", .typeName = "ECG", .sampleRate = 1000});
    for (int e = 0; e < extra; ++e) w.AddAd({.channelType = 0, .label = "X", .typeName = "X" + std::to_string(e), .sampleRate = 64});
    const int ecgIndex = withEcg ? 3 : -1;
    w.AdSamples([ecgIndex](int c, std::int64_t k) -> double {
       if (c == 0) return static_cast<double>(k % 1280 % 100 - k / 1280);
       if (c == 1) return (k % 2560) / 64 == 5 ? (k % 2 ? -300 : 300) : (k % 2 ? -2 : 2);
       if (c == 2) return 36.5 + 0.25 * static_cast<double>(k % 20);
       if (c == ecgIndex) return k % 102 == 30 ? 1000 : 0;
       return 0;
     }).Records(60);
    w.Write(Dir.File("RAT1.ODF"));
    Form = test::ShowScoringWindow();
    ASSERT_TRUE(test::OpenAndStartScoring(*Form, Dir.File("RAT1.ODF"), 600));
  }

  TFocusForm* OpenView() {
    Form->ExpandedImageDblClick();
    auto* view = Form->findChild<TFocusForm*>();
    EXPECT_NE(view, nullptr);
    if (view) {
      view->resize(1200, 760);
      QApplication::processEvents();
    }
    return view;
  }

  test::TempDir Dir;
  std::unique_ptr<TScoringForm> Form;
};

TEST_F(FocusViewTest, OpensFromTheExpandedViewAndFollowsTheKeys) {
  Open();
  TFocusForm* view = OpenView();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(Form->Recording.FocusShown());
  EXPECT_EQ(view->ChListComboBox->count(), 3);
  EXPECT_EQ(view->ShownSegment, Form->Recording.CurrentSegment());
  // 60 s of every channel from the segment's start, at its own rate; channel 0 on top.
  ASSERT_EQ(view->ChannelSeries.size(), 3u);
  EXPECT_EQ(view->ChannelSeries[0]->Count(), 60 * 128);
  EXPECT_EQ(view->ChannelSeries[2]->Count(), 60 * 2);
  EXPECT_DOUBLE_EQ(view->Chart->LeftAxis().Maximum(), 3000);
  EXPECT_NEAR(view->ChannelSeries[0]->YValue(5), 2500 + 5 * 1.0, 1e-5);  // gain 0.1 x 10
  EXPECT_DOUBLE_EQ(view->ChannelSeries[0]->XValue(128), 1.0);
  // Statistics columns; the float channel shows its float samples and no HFD.
  EXPECT_EQ(view->DataSG->Cells(1, 0), "EEG");
  EXPECT_EQ(view->DataSG->Cells(3, 0), "TMP");
  EXPECT_EQ(view->DataSG->Cells(3, 4), "41.25");
  EXPECT_EQ(view->DataSG->Cells(3, 21), "");
  EXPECT_EQ(view->DataSG->Cells(1, 3), "1280");
  // The EMG tab: 20 micro-segments of 128 samples, the burst in micro-segment 3.
  EXPECT_EQ(view->EMGDataSG->RowCount(), 26);
  EXPECT_EQ(view->EMGDataSG->Cells(0, 25), "Active MS");
  EXPECT_EQ(view->EMGDataSG->Cells(1, 25), " 1");

  // Scoring keys move the scoring window; the view follows.
  ASSERT_TRUE(Form->FormKeyDown(Qt::Key_1, Qt::NoModifier));
  ASSERT_TRUE(Form->FormKeyDown(Qt::Key_2, Qt::NoModifier));
  EXPECT_EQ(Form->Recording.CurrentSegment(), 2);
  EXPECT_EQ(view->ShownSegment, 2);
  EXPECT_EQ(view->PageSegment, 2);
  EXPECT_NEAR(view->ChannelSeries[0]->YValue(0), 2500 - 2.0, 1e-5);
  ASSERT_TRUE(Form->FormKeyDown(Qt::Key_Left, Qt::NoModifier));
  EXPECT_EQ(view->ShownSegment, 1);

  // Zoom on the selected channel; the threshold line in its samples.
  view->ChListComboBox->setCurrentIndex(0);
  view->ZoomIn->click();
  EXPECT_NEAR(view->Plots[0].Scale, 1.1, 1e-12);
  EXPECT_NEAR(view->ChannelSeries[0]->YValue(5), 2500 + (5 - 1) * 1.1, 1e-5);
  view->ZoomOut->click();
  EXPECT_NEAR(view->Plots[0].Scale, 0.99, 1e-12);

  // Hidden: no more redraws (the scoring window keeps scoring).
  view->close();
  EXPECT_FALSE(Form->Recording.FocusShown());
  ASSERT_TRUE(Form->FormKeyDown(Qt::Key_Right, Qt::NoModifier));
  EXPECT_EQ(view->ShownSegment, 1);
}

TEST_F(FocusViewTest, CursorsAndTrackBarsLineUpWithTheAxes) {
  Open();
  TFocusForm* view = OpenView();
  ASSERT_NE(view, nullptr);
  view->HCheckBox->click();
  view->VCheckBox->click();
  QApplication::processEvents();
  EXPECT_TRUE(view->HTrackBarPanel->isVisible());
  // Rates 128, 256, 2: the time bars step by the fastest channel.
  EXPECT_EQ(view->TrackScale, 256);
  // The bars' maximum is TrackSteps - 1: a 10-s segment at 256 Hz.
  EXPECT_EQ(view->TrackSteps, 2560);
  EXPECT_EQ(view->TrackBar1->maximum(), 2559);
  EXPECT_EQ(view->TrackBar2->maximum(), 2559);
  view->TrackBar1->setValue(1280);
  view->TrackBar2->setValue(2559);
  EXPECT_EQ(view->DataSG->Cells(1, 13), "5001.95");  // 1280 / 2559 of the 10 s shown
  EXPECT_EQ(view->DataSG->Cells(1, 14), "10000.00");
  EXPECT_EQ(view->DataSG->Cells(1, 15), "4998.05");
  EXPECT_DOUBLE_EQ(view->EndCursorSeries->XValue(0), 10.0);
  EXPECT_EQ(view->EndLabel->text(), "End 10000.00 ms");
  // A redraw (here a resize) keeps the maximum and the cursors.
  view->resize(1180, 760);
  QApplication::processEvents();
  EXPECT_EQ(view->TrackBar1->maximum(), 2559);
  EXPECT_EQ(view->DataSG->Cells(1, 13), "5001.95");

  // The handle of a bar at value v stands on the chart pixel of that time.
  auto handleCentre = [](QSlider* bar) {
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->value();
    opt.sliderValue = bar->value();
    opt.upsideDown = bar->orientation() == Qt::Horizontal ? bar->invertedAppearance() : !bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, bar).center();
  };
  for (QSlider* bar : {view->TrackBar1, view->TrackBar2}) {
    const QPoint onChart = view->Chart->mapFrom(view->ChartPanel, bar->mapTo(view->ChartPanel, handleCentre(bar)));
    const double seconds = FocusCursorMs(bar->value(), bar->minimum(), bar->maximum(), 10, 0) / 1000.0;
    EXPECT_NEAR(onChart.x(), view->Chart->BottomAxis().ValueToPixel(seconds), 2) << bar->objectName().toStdString();
  }
  view->VStartTrackBar->setValue(500);  // 500 chart units down from the top
  const QPoint th = view->Chart->mapFrom(view->ChartPanel, view->VStartTrackBar->mapTo(view->ChartPanel, handleCentre(view->VStartTrackBar)));
  EXPECT_NEAR(th.y(), view->Chart->LeftAxis().ValueToPixel(2500), 2);
  EXPECT_DOUBLE_EQ(view->Threshold1Series->YValue(0), 2500);
  EXPECT_EQ(view->Th1Label->text(), "Th1 0.0");  // EEG's row centre

  // Scrolling moves the bottom axis only: the cursors keep their times,
  // Start, End and End-Start their values, the track bars their range and
  // positions, the threshold line its span.
  view->ChartScrollBar->setValue(9);
  EXPECT_DOUBLE_EQ(view->Chart->BottomAxis().Minimum(), 9);
  EXPECT_DOUBLE_EQ(view->Chart->BottomAxis().Maximum(), 19);
  EXPECT_EQ(view->DataSG->Cells(1, 13), "5001.95");
  EXPECT_EQ(view->DataSG->Cells(1, 14), "10000.00");
  EXPECT_EQ(view->DataSG->Cells(1, 15), "4998.05");
  EXPECT_FLOAT_EQ(view->StartMs, 5001.954f);
  EXPECT_DOUBLE_EQ(view->EndCursorSeries->XValue(0), 10.0);
  EXPECT_EQ(view->TrackBar1->value(), 1280);
  EXPECT_EQ(view->TrackBar1->minimum(), 0);
  EXPECT_EQ(view->TrackBar2->maximum(), 2559);
  EXPECT_DOUBLE_EQ(view->Threshold1Series->XValue(0), 0);
  EXPECT_DOUBLE_EQ(view->Threshold1Series->XValue(1), 60);
  // A cursor moved after scrolling is placed within the shown seconds.
  view->TrackBar1->setValue(0);
  EXPECT_EQ(view->DataSG->Cells(1, 13), "9000.00");
  // Show time and scrolling: 50..60 s, then 20 s shown lowers the scroll to 40.
  // The bars start at the scroll position's steps while those lie below the
  // maximum.
  view->ShowTimeUpDown->setValue(5);
  EXPECT_EQ(view->TrackBar1->minimum(), 9 * 256);
  EXPECT_EQ(view->TrackBar1->value(), 9 * 256);
  EXPECT_EQ(view->TrackBar1->maximum(), 2559);
  view->ShowTimeUpDown->setValue(2);
  EXPECT_DOUBLE_EQ(view->Chart->BottomAxis().Increment(), 0.2);
  view->ChartScrollBar->setValue(50);
  EXPECT_DOUBLE_EQ(view->Chart->BottomAxis().Maximum(), 52);
  view->ShowTimeUpDown->setValue(20);
  EXPECT_EQ(view->ChartScrollBar->value(), 40);
  EXPECT_EQ(view->ShowTimeLabel->text(), " Show Time: 20 Sec");
  EXPECT_DOUBLE_EQ(view->Chart->BottomAxis().Minimum(), 40);
  EXPECT_DOUBLE_EQ(view->Chart->BottomAxis().Maximum(), 60);
  // 40 s lie past the segment's steps: the bar keeps its whole range.
  EXPECT_EQ(view->TrackBar1->minimum(), 0);
  EXPECT_EQ(view->TrackBar1->maximum(), 2559);
  view->TrackBar1->setValue(2559);
  EXPECT_EQ(view->DataSG->Cells(1, 13), "60000.00");
}

TEST_F(FocusViewTest, PanelsWidthAndSeriesClick) {
  Open();
  TFocusForm* view = OpenView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->DataPanel->maximumWidth(), 239);
  view->Button1->click();
  EXPECT_EQ(view->DataPanel->maximumWidth(), 303);
  view->ChartCheckBox->click();  // data panel alone
  EXPECT_FALSE(view->ChartPanel->isVisible());
  view->ChartCheckBox->click();
  EXPECT_TRUE(view->ChartPanel->isVisible());
  EXPECT_EQ(view->DataPanelWidth, 205);
  view->Button2->click();
  EXPECT_EQ(view->DataPanelWidth, 141);
  view->Button2->click();
  EXPECT_EQ(view->DataPanelWidth, 77);
  view->Button2->click();  // at 140 or less: nothing
  EXPECT_EQ(view->DataPanelWidth, 77);
  view->DataCheckBox->click();
  EXPECT_FALSE(view->DataPanel->isVisible());
  view->ChartClickSeries(view->ChannelSeries[1], 0);
  EXPECT_EQ(view->ChannelSeries[1]->SeriesColor(), clGreen);
  EXPECT_EQ(view->ChannelSeries[0]->SeriesColor(), clRed);
}

TEST_F(FocusViewTest, ExportsTextPicturesAndPrint) {
  Open();
  TFocusForm* view = OpenView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Form->FormKeyDown(Qt::Key_1, Qt::NoModifier));  // segment 1 is shown and exported
  ASSERT_EQ(view->ShownSegment, 1);
  ScriptedFileDialogs dialogs;
  ScriptedMessageBoxes boxes;
  dialogs.QueueFile(Dir.File("seg.txt"));
  view->SaveDataAsTextItem->trigger();
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Calls()[0].FileName, "RATFOCUS");
  EXPECT_EQ(dialogs.Calls()[0].Filter, "Text File (*.txt)|*.txt");
  const auto lines = Lines(ReadAll(Dir.File("seg.txt")));
  // EMG (256 Hz) is the fastest: 2560 lines; EEG writes its 1280, then " ,".
  ASSERT_EQ(lines.size(), 2561u);
  EXPECT_EQ(lines[0], "Num, EEG,  EMG,  TMP,  ");
  EXPECT_EQ(lines[1], "   1,   -1,    2,   36.500,");
  EXPECT_EQ(lines[1280], "1280,   78,   -2, ,");
  EXPECT_EQ(lines[1281], "1281, ,    2, ,");
  EXPECT_EQ(ReadAll(Dir.File("seg.txt")).find('\r'), std::string::npos);

  // A cancel writes nothing.
  dialogs.QueueCancel();
  view->SaveDataAsTextItem->trigger();

  // The data pad holds every row of the beat grid, empty or not: without an
  // ECG channel its 100 empty rows.
  dialogs.QueueFile(Dir.File("pad.txt"));
  view->SaveDataPadItem->trigger();
  const auto pad = Lines(ReadAll(Dir.File("pad.txt")));
  ASSERT_EQ(pad.size(), 100u);
  for (const std::string& line : pad) EXPECT_EQ(line, std::string(11, ','));

  for (const auto& [action, name, magic] :
       {std::tuple{view->SaveAsBitmapItem, "chart.bmp", std::string("BM")},
        std::tuple{view->SaveAsWmfItem, "chart.wmf", std::string("\xD7\xCD\xC6\x9A", 4)},
        std::tuple{view->SaveAsEmfItem, "chart.emf", std::string("\x01\x00\x00\x00", 4)}}) {
    dialogs.QueueFile(Dir.File(name));
    action->trigger();
    const std::string bytes = ReadAll(Dir.File(name));
    ASSERT_GT(bytes.size(), 100u) << name;
    EXPECT_EQ(bytes.substr(0, magic.size()), magic) << name;
  }
  EXPECT_EQ(dialogs.Calls().back().Filter, "Enhanced metafile (*.emf)|*.emf");
  // A name asking for another type gets the bitmap's extension: the name says
  // what the file holds.
  dialogs.QueueFile(Dir.File("focus.png"));
  view->SaveAsBitmapItem->trigger();
  EXPECT_FALSE(std::filesystem::exists(Dir.File("focus.png")));
  EXPECT_EQ(ReadAll(Dir.File("focus.png.bmp")).substr(0, 2), "BM");
  // A metafile is drawn from the shown seconds only; the series keep all 60 s.
  EXPECT_EQ(view->ChannelSeries[0]->Count(), 60 * 128);
  EXPECT_DOUBLE_EQ(view->ChannelSeries[2]->XValue(119), 59.5);

  TFocusForm::ForcePdf = true;
  dialogs.QueueFile(Dir.File("print.pdf"));
  view->PrintLandscapeItem->trigger();
  EXPECT_EQ(ReadAll(Dir.File("print.pdf")).substr(0, 4), "%PDF");
  dialogs.QueueFile(Dir.File("portrait.pdf"));
  view->PrintPortraitItem->trigger();
  EXPECT_EQ(ReadAll(Dir.File("portrait.pdf")).substr(0, 4), "%PDF");
  // Both pages hold the whole chart across the printable width, with its texts.
  for (const char* pdf : {"print.pdf", "portrait.pdf"}) {
    test::PdfPage page;
    std::string why;
    ASSERT_TRUE(test::ReadPdfPage(Dir.File(pdf), 40, &page, &why)) << why;
    const test::Ink ink = test::InkBox(page);
    EXPECT_GT(ink.Width(), page.width * 0.75) << pdf;
    EXPECT_LT(ink.right, page.width - 1) << pdf;
    for (const char* word : {"Seconds", "EEG", "EMG"}) EXPECT_NE(page.Find(word), nullptr) << pdf << ": " << word;
  }

  // Copies: the chart as an enhanced metafile (and an image), the data as text.
  view->CopyBitBtn->click();
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_TRUE(mime->hasFormat("image/x-emf"));
  view->CopyDataBitBtn->click();
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Parameter\tEEG\tEMG\tTMP"));
}

// The statistics show each channel's values whole, the float temperature's
// long ones too.
TEST_F(FocusViewTest, StatisticsShowEveryValueWhole) {
  Open();
  TFocusForm* view = OpenView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->DataSG->Cells(3, 0), "TMP");
  ASSERT_FALSE(view->DataSG->Cells(3, 1).empty());
  for (int col = 1; col <= 3; ++col)
    EXPECT_GE(view->DataSG->ColWidth(col), view->DataSG->TextWidthOf(col)) << view->DataSG->Cells(col, 0);
}

TEST_F(FocusViewTest, ECGBeatsGrowTheGridAndTheDataPadHoldsThemAll) {
  Open(true);
  TFocusForm* view = OpenView();
  ASSERT_NE(view, nullptr);
  // A beat every 102 ms (a mouse): 97 in the 10-s segment, beyond the grid's 100 rows.
  EXPECT_GT(view->LastECG.Cycles, 95);
  EXPECT_EQ(view->ECGDataSG->RowCount(), std::max(100, 7 + view->LastECG.Cycles));
  const int lastRow = 6 + view->LastECG.Cycles;
  EXPECT_EQ(view->ECGDataSG->Cells(0, lastRow), std::to_string(view->LastECG.Cycles));
  EXPECT_EQ(view->HRateLabel->text().trimmed().toStdString().substr(0, 8), "9.80/Sec");
  EXPECT_GT(view->QWaveSeries->Count(), 95);
  EXPECT_TRUE(view->Chart->HasSeries(view->QWaveSeries));
  // The marks sit on the ECG trace (the fourth of four rows), each at its time.
  const ChartSeries* ecg = view->ChannelSeries[3];
  const double centre = FocusRowCentre(4, 3);
  for (const ChartSeries* marks : {view->QWaveSeries, view->PWaveSeries, view->TWaveSeries}) {
    for (int i = 0; i < marks->Count(); ++i) {
      const double y = marks->YValue(i);
      EXPECT_GE(y, centre - 450) << i;
      EXPECT_LE(y, centre + 450) << i;
      EXPECT_DOUBLE_EQ(y, FocusMarkY(ecg->XValues(), ecg->YValues(), marks->XValue(i), centre)) << i;
    }
  }
  ASSERT_GT(view->QWaveSeries->Count(), 0);
  EXPECT_GT(view->QWaveSeries->YValue(0), centre);  // an R peak: above the row's baseline

  ScriptedFileDialogs dialogs;
  dialogs.QueueFile(Dir.File("pad.txt"));
  view->SaveDataPadItem->trigger();
  EXPECT_EQ(dialogs.Calls()[0].FileName, "RATFOCUSECG");
  const auto lines = Lines(ReadAll(Dir.File("pad.txt")));
  // Every row of the grid, the empty ones below the last beat too.
  ASSERT_EQ(static_cast<int>(lines.size()), view->ECGDataSG->RowCount());
  EXPECT_EQ(lines[0].substr(0, 14), "Cycle,QRS(ms),");
  EXPECT_EQ(lines[static_cast<std::size_t>(lastRow)].substr(0, std::to_string(view->LastECG.Cycles).size() + 1),
            std::to_string(view->LastECG.Cycles) + ",");

  // The chart-settings dialog: one row per channel, then the three marks.
  view->ChartDblClick();
  ASSERT_TRUE(Windows().Find<TPlotConfigForm>());
  EXPECT_EQ(Windows().Find<TPlotConfigForm>()->CallerCode, 2);
  ASSERT_EQ(Windows().Find<TPlotConfigForm>()->SeriesListBox->count(), 4 + 3);
  EXPECT_EQ(Windows().Find<TPlotConfigForm>()->SeriesListBox->item(4)->text(), "P-Wave Peak");
  EXPECT_EQ(Windows().Find<TPlotConfigForm>()->SeriesListBox->item(5)->text(), "Q-Wave Peak");
  EXPECT_EQ(Windows().Find<TPlotConfigForm>()->SeriesListBox->item(6)->text(), "T-Wave Peak");
  Windows().Find<TPlotConfigForm>()->hide();
}

TEST_F(FocusViewTest, AnyNumberOfChannelsAndNoScoringWindow) {
  Open(false, 9);  // 12 channels
  TFocusForm* view = OpenView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->ChannelSeries.size(), 12u);
  EXPECT_EQ(view->DataSG->ColCount(), 13);
  EXPECT_EQ(view->DataSG->Cells(12, 0), "X8");
  EXPECT_EQ(view->ChannelSeries[11]->Count(), 60 * 64);
  // No chart-settings dialog entries for marks without an ECG channel.
  view->ChartDblClick();
  EXPECT_EQ(Windows().Find<TPlotConfigForm>()->SeriesListBox->count(), 12);
  Windows().Find<TPlotConfigForm>()->hide();

  // Served by no scoring window: emptied, nothing drawn, controls do nothing.
  view->SetForm(nullptr);
  view->Redraw();
  view->ZoomIn->click();
  view->TrackBar1->setValue(100);
  EXPECT_EQ(view->ShownSegment, -1);
  EXPECT_EQ(view->Chart->SeriesCount(), 0);
  EXPECT_EQ(view->DataSG->Cells(1, 0), "");
  EXPECT_EQ(view->StartCursorSeries->Count(), 0);
  ScriptedFileDialogs dialogs;  // strict: no dialog may open
  view->SaveDataAsTextItem->trigger();
  QImage img = view->Chart->ToImage();
  EXPECT_FALSE(img.isNull());
}

TEST_F(FocusViewTest, ClosedScoringWindowTakesTheViewWithIt) {
  Open();
  QPointer<TFocusForm> view = OpenView();
  ASSERT_TRUE(view);
  Form.reset();
  EXPECT_FALSE(view);  // freed with its scoring window: never dangling
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

TEST_F(FocusViewTest, KeysPressedInTheViewMoveTheScoringWindow) {
  Open();
  TFocusForm* view = OpenView();
  ASSERT_NE(view, nullptr);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier);
  QApplication::sendEvent(view, &press);
  EXPECT_EQ(Form->Recording.CurrentSegment(), 1);
  EXPECT_EQ(view->ShownSegment, 1);
}

TEST_F(FocusViewTest, PagesLoadedAloneRedrawsFromTheNewBuffers) {
  Open();
  TFocusForm* view = OpenView();
  ASSERT_NE(view, nullptr);
  // A page load without a move (a channel operation): the view redraws from
  // the refilled buffers once the event is done.
  view->ChannelSeries[0]->Clear();
  Form->LoadPages();
  EXPECT_EQ(view->ChannelSeries[0]->Count(), 0);
  QApplication::processEvents();
  EXPECT_EQ(view->ChannelSeries[0]->Count(), 60 * 128);
}

}  // namespace
}  // namespace morvane
