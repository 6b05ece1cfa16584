// The chart-settings dialog: it loads and writes back the chart that opened
// it (never another one), checks every number before writing anything, works
// without series, forgets a chart that was freed, and closes on "OK".
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

#include <memory>

#include "gui/shared/Plotconfigunit.h"
#include "platform/Chart.h"
#include "platform/Controls.h"
#include "platform/MessageBox.h"

using namespace morvane;

namespace {

// Test chart holder: it owns a Chart titled as given, with bottom axis 0..25 and left axis 0..100,
// plus n line series named GroupN. Each series has visible pointers and one point at (1, 10·i).
struct SleepChart {
  std::unique_ptr<Chart> chart = std::make_unique<Chart>();
  std::vector<ChartSeries*> series;
  explicit SleepChart(int n, const QString& title) {
    chart->SetTitleText(title);
    chart->BottomAxis().SetMinMax(0, 25);
    chart->LeftAxis().SetMinMax(0, 100);
    for (int i = 0; i < n; ++i) {
      // The chart owns each series, so these raw pointers are valid only while chart lives and are
      // kept only for checks.
      ChartSeries* s = chart->NewSeries(SeriesType::Line, QString("Group%1").arg(i));
      s->SetPointerVisible(true);
      s->AddXY(1, 10 * i);
      series.push_back(s);
    }
  }
};

// Twelve series are given, but the list is capped at 10. Opening selects the first series, the
// left axis and manual scale, and shows the chart's current values.
TEST(PlotConfig, GroupChartListsTenSeriesAndLoadsTheChart) {
  TPlotConfigForm f;
  SleepChart a(12, "Wakefulness");
  // The 7 is stored unchanged as CallerCode.
  f.OpenForGroupChart(a.chart.get(), 7);
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(f.windowTitle(), "Plot Configuration");
  EXPECT_EQ(f.CallerCode, 7);
  ASSERT_EQ(f.SeriesListBox->count(), 10);  // at most 10
  EXPECT_EQ(f.SeriesListBox->item(0)->text(), "Group0");
  EXPECT_EQ(f.SeriesKind, TPlotConfigForm::kGroupSeries);
  EXPECT_EQ(f.GroupSeries, a.series[0]);
  EXPECT_EQ(f.GraphTitleEdit->text(), "Wakefulness");
  EXPECT_TRUE(f.LeftAxisRadioButton->isChecked());
  EXPECT_EQ(f.AxisMaximumEdit->text(), "100");
  EXPECT_TRUE(f.ScaleManualRadioButton->isChecked());
  EXPECT_TRUE(f.ShowSymbolCheckBox->isChecked());
  EXPECT_EQ(TPlotConfigForm::ColorOfBox(f.SeriesColorBox), clRed);
  // Switching the axis reloads the fields from the chart, dropping edits.
  f.AxisMaximumEdit->setText("5");
  f.BottomAxisRadioButton->click();
  EXPECT_EQ(f.SelectedAxis, AxisId::Bottom);
  EXPECT_EQ(f.AxisMaximumEdit->text(), "25");
  // Another row edits that series.
  f.SeriesListBox->setCurrentRow(3);
  EXPECT_EQ(f.GroupSeries, a.series[3]);
  EXPECT_EQ(f.SeriesDataTypeStaticText->text(), "Group3");
}

TEST(PlotConfig, OkWritesTheOpeningChartOnly) {
  TPlotConfigForm f;
  // Chart b is created after a. Its unchanged title, margin 3 and green second series after OK
  // prove the dialog wrote only to the chart it was opened for.
  SleepChart a(2, "Wakefulness"), b(2, "NREM Sleep");
  f.OpenForGroupChart(a.chart.get(), 7);
  // A newer chart exists; the dialog still edits chart a.
  f.GraphTitleEdit->setText("Wake %");
  f.LeftMarginUpDown->setValue(12);
  f.ShowLegendCheckBox->setChecked(false);
  f.AxisMinimumEdit->setText("10");
  f.AxisMaximumEdit->setText("90");
  f.TickIntervalEdit->setText("20");
  f.TickLengthEdit->setText("7");
  f.ScaleManualRadioButton->setChecked(true);
  // Row 1 is selected before the series fields are set, so the colour, width and symbol go to
  // series 1 while series 0 keeps red.
  f.SeriesListBox->setCurrentRow(1);
  TPlotConfigForm::SetColorBox(f.SeriesColorBox, clNavy);
  f.LineThicknessUpDown->setValue(3);
  // Combo index 3 is checked below to give PointerStyle::DownTriangle.
  f.SimbolTypeComboBox->setCurrentIndex(3);
  f.SymbolWidthUpDown->setValue(7);
  // OKButtonClick returns true when the values were applied.
  ASSERT_TRUE(f.OKButtonClick());
  EXPECT_EQ(a.chart->TitleText(), "Wake %");
  EXPECT_EQ(a.chart->MarginLeft(), 12);
  EXPECT_FALSE(a.chart->LegendVisible());
  EXPECT_EQ(a.chart->LeftAxis().Minimum(), 10);
  EXPECT_EQ(a.chart->LeftAxis().Maximum(), 90);
  EXPECT_EQ(a.chart->LeftAxis().Increment(), 20);
  EXPECT_EQ(a.chart->LeftAxis().TickLength(), 7);
  EXPECT_FALSE(a.chart->LeftAxis().Automatic());
  EXPECT_FALSE(a.chart->BottomAxis().Automatic());  // only the selected axis changed
  EXPECT_EQ(a.series[1]->SeriesColor(), clNavy);
  EXPECT_EQ(a.series[1]->LineWidth(), 3);
  EXPECT_EQ(a.series[1]->Pointer(), PointerStyle::DownTriangle);
  EXPECT_EQ(a.series[1]->PointerWidth(), 7);
  EXPECT_EQ(a.series[0]->SeriesColor(), clRed);
  EXPECT_EQ(b.chart->TitleText(), "NREM Sleep");
  EXPECT_EQ(b.chart->MarginLeft(), 3);
  EXPECT_EQ(b.series[1]->SeriesColor(), clGreen);
  // "Auto" turns automatic scaling back on.
  f.ScaleAutoRadioButton->setChecked(true);
  ASSERT_TRUE(f.OKButtonClick());
  EXPECT_TRUE(a.chart->LeftAxis().Automatic());
}

TEST(PlotConfig, InvalidNumbersApplyNothing) {
  TPlotConfigForm f;
  SleepChart a(1, "REM Sleep");
  f.OpenForGroupChart(a.chart.get(), 9);
  struct Case {
    const char* min;
    const char* max;
    const char* inc;
    const char* tick;
    const char* message;
  };
  // Each case breaks one field: a non-number, trailing characters, an empty increment, a
  // fractional tick length, or a minimum above the maximum. Each expects its own message.
  const Case cases[] = {
      {"abc", "40", "5", "4", "Minimum: 'abc' is not a valid number"},
      {"0", "4x", "5", "4", "Maximum: '4x' is not a valid number"},
      {"0", "40", "", "4", "Increment: '' is not a valid number"},
      {"0", "40", "5", "2.5", "Tick Length: '2.5' is not a valid integer"},
      {"50", "40", "5", "4", "Minimum: 50 is greater than the maximum 40"},
  };
  for (const Case& c : cases) {
    f.GraphTitleEdit->setText("changed");
    f.AxisMinimumEdit->setText(c.min);
    f.AxisMaximumEdit->setText(c.max);
    f.TickIntervalEdit->setText(c.inc);
    f.TickLengthEdit->setText(c.tick);
    TPlotConfigForm::SetColorBox(f.SeriesColorBox, clBlue);
    // A new script for each case expects exactly that case's message box.
    ScriptedMessageBoxes boxes;
    boxes.Expect(c.message);
    EXPECT_FALSE(f.OKButtonClick()) << c.message;
    // The title and series colour were also edited, and their staying unchanged shows every field
    // is checked before anything is written.
    EXPECT_EQ(a.chart->TitleText(), "REM Sleep") << c.message;
    EXPECT_EQ(a.chart->LeftAxis().Maximum(), 100) << c.message;
    EXPECT_EQ(a.series[0]->SeriesColor(), clRed) << c.message;
  }
}

// With no series the dialog reports kNoSeries, and OK still applies the chart-level settings.
TEST(PlotConfig, NoSeriesAppliesChartSettingsOnly) {
  TPlotConfigForm f;
  SleepChart a(0, "Empty");
  f.OpenForGroupChart(a.chart.get(), 8);
  EXPECT_EQ(f.SeriesListBox->count(), 0);
  EXPECT_EQ(f.SeriesKind, TPlotConfigForm::kNoSeries);
  f.GraphTitleEdit->setText("Still works");
  EXPECT_TRUE(f.OKButtonClick());
  EXPECT_EQ(a.chart->TitleText(), "Still works");
}

TEST(PlotConfig, ChannelAndMarkRowsAndAForeignSeries) {
  TPlotConfigForm f;
  SleepChart a(3, "Sleep Segment"), other(1, "x");
  int redraws = 0;
  // Rows are given with explicit kinds. The final callback counts redraws, which only the mark row
  // triggers here.
  f.Open(a.chart.get(), 2,
         {{"EEG", a.series[0], TPlotConfigForm::kChannelSeries},
          {"EMG", a.series[1], TPlotConfigForm::kChannelSeries},
          {"Elsewhere", other.series[0], TPlotConfigForm::kChannelSeries},
          {"P-Wave Peak", a.series[2], TPlotConfigForm::kMarkSeries}},
         [&] { ++redraws; });
  // The row whose series belongs to another chart is dropped. FocusChannelCount counts the two
  // channel rows.
  ASSERT_EQ(f.SeriesListBox->count(), 3);  // the foreign series is left out
  EXPECT_EQ(f.FocusChannelCount, 2);
  EXPECT_EQ(f.SeriesKind, TPlotConfigForm::kChannelSeries);
  // Kind 6 changes only the colour.
  TPlotConfigForm::SetColorBox(f.SeriesColorBox, clTeal);
  f.LineThicknessUpDown->setValue(5);
  ASSERT_TRUE(f.OKButtonClick());
  EXPECT_EQ(a.series[0]->SeriesColor(), clTeal);
  // The width of 5 is ignored for a channel row; the line width stays at its default of 1.
  EXPECT_EQ(a.series[0]->LineWidth(), 1);
  EXPECT_EQ(redraws, 0);
  f.SeriesListBox->setCurrentRow(2);
  EXPECT_EQ(f.SeriesKind, TPlotConfigForm::kMarkSeries);
  TPlotConfigForm::SetColorBox(f.SeriesColorBox, clPurple);
  ASSERT_TRUE(f.OKButtonClick());
  EXPECT_EQ(a.series[2]->SeriesColor(), clPurple);
  // One redraw happens, only after the mark row was applied.
  EXPECT_EQ(redraws, 1);
}

// "OK" applies and closes; "Apply" applies and stays; a refused field keeps
// the dialog open on it whichever was pressed.
TEST(PlotConfig, OkClosesOnceAppliedAndApplyStaysOpen) {
  struct Case {
    const char* button;
    const char* maximum;
    bool applied;
    bool open;
  };
  const Case cases[] = {
      {"OKButton", "80", true, false},
      {"ApplyButton", "80", true, true},
      {"OKButton", "x", false, true},
      {"ApplyButton", "x", false, true},
  };
  for (const Case& c : cases) {
    TPlotConfigForm f;
    SleepChart a(2, "Wakefulness");
    f.OpenForGroupChart(a.chart.get(), 7);
    ASSERT_TRUE(f.isVisible());
    // Strict boxes reject any box not scripted, and Queue() is called only for the cases where a
    // refusal box is expected.
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    if (!c.applied) boxes.Queue();
    f.GraphTitleEdit->setText("Changed");
    f.AxisMaximumEdit->setText(c.maximum);
    // Each button is found by its object name, so every case works on the real widget and its
    // click handler.
    auto* button = f.findChild<QPushButton*>(QString::fromLatin1(c.button));
    ASSERT_NE(button, nullptr) << c.button;
    ASSERT_TRUE(button->isEnabled()) << c.button;
    button->click();
    EXPECT_EQ(a.chart->TitleText() == "Changed", c.applied) << c.button << " " << c.maximum;
    EXPECT_EQ(f.isVisible(), c.open) << c.button << " " << c.maximum;
  }
}

TEST(PlotConfig, AFreedChartIsForgotten) {
  TPlotConfigForm f;
  auto a = std::make_unique<SleepChart>(2, "Wakefulness");
  f.OpenForGroupChart(a->chart.get(), 7);
  // The chart is freed while the dialog is still open on it.
  a.reset();
  // The dialog's chart pointer reads null, and the list and series are cleared with it.
  EXPECT_TRUE(f.Chart.isNull());
  EXPECT_EQ(f.SeriesListBox->count(), 0);
  EXPECT_EQ(f.GroupSeries, nullptr);
  EXPECT_FALSE(f.OKButtonClick());  // does nothing, no crash
}

}  // namespace
