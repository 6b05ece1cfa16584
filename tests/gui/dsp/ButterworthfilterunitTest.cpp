/*
 * Checks the Butterworth filter window: the settings it starts with for each filter kind, filling
 * and plotting test data, filtering it with Run, clearing the grid, and how a refused design is
 * reported. The fixture swaps the window's random source for a counting function, so the test data
 * is the same on every run and the number of draws can be checked. Each test queues a message box
 * before any action that is expected to show one.
 */
#include "gui/dsp/Butterworthfilterunit.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>
#include <vector>

#include "platform/Chart.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"

using namespace morvane;

namespace {

class BWFilterFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each call returns (draws * 11) % n and then counts itself, so with n = 100 the first three
    // calls give 0, 11 and 22.
    form.RandomBelow = [this](int n) { return (draws++ * 11) % n; };
  }
  int draws = 0;
  ScriptedMessageBoxes boxes{ScriptMode::Strict};
  TBWFilterForm form;
};

TEST_F(BWFilterFormTest, StartsWithTheSettingsOfEachKind) {
  EXPECT_EQ(form.windowTitle(), "Butterworth Filter");
  EXPECT_EQ(form.size(), QSize(1000, 500));
  EXPECT_TRUE(form.BandPassRadioButton->isChecked());
  EXPECT_EQ(form.CheckedKind(), TBWKind::BandPass);
  const int orders[] = {8, 8, 8, 12};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(form.OrderUpDown[k]->value(), orders[k]);
    EXPECT_EQ(form.OrderUpDown[k]->minimum(), 2);
    EXPECT_EQ(form.OrderUpDown[k]->maximum(), 16);
    EXPECT_EQ(form.OrderUpDown[k]->singleStep(), 2);
    EXPECT_EQ(form.RateUpDown[k]->value(), 128);
    EXPECT_EQ(form.RateUpDown[k]->singleStep(), 100);
  }
  const TBWSettings lp = form.SettingsOf(TBWKind::LowPass);
  EXPECT_EQ(lp.Cutoff1, 30);
  EXPECT_EQ(form.SettingsOf(TBWKind::HighPass).Cutoff1, 20);
  const TBWSettings bp = form.SettingsOf(TBWKind::BandPass);
  EXPECT_EQ(bp.Cutoff1, 30);  // upper edge
  EXPECT_DOUBLE_EQ(bp.Cutoff2, 0.3);
  const TBWSettings bs = form.SettingsOf(TBWKind::BandStop);
  EXPECT_EQ(bs.Order, 12);
  EXPECT_EQ(bs.Cutoff1, 52);  // the "Low Cutoff" column, taken as the upper edge
  EXPECT_EQ(bs.Cutoff2, 48);
  // The window keeps its fixed 1000 by 500 size when asked to grow.
  form.resize(1200, 700);
  EXPECT_EQ(form.size(), QSize(1000, 500));
}

TEST_F(BWFilterFormTest, TestDataRunAndClear) {
  form.TestDataButton->click();
  // Filling the test data takes exactly 200 draws from the counting source, one for each of the
  // 200 grid rows that follow the two header rows.
  EXPECT_EQ(draws, 200);
  EXPECT_EQ(form.DataGrid->Cells(0, 0), "Sample Rate");
  EXPECT_EQ(form.DataGrid->Cells(1, 0), "50");
  EXPECT_EQ(form.DataGrid->Cells(0, 1), "N samples");
  EXPECT_EQ(form.DataGrid->Cells(1, 1), "2000");
  EXPECT_EQ(form.DataGrid->Cells(0, 2), "1");
  EXPECT_EQ(form.DataGrid->Cells(1, 2), "   0.25");
  EXPECT_EQ(form.DataGrid->Cells(2, 2), "   51.5");
  EXPECT_EQ(form.DataGrid->Cells(0, 201), "200");
  EXPECT_EQ(form.DataGrid->Cells(1, 201), "  50.00");
  EXPECT_EQ(form.DataGrid->Cells(2, 201), "    2.8");
  ASSERT_EQ(form.Data.Samples.size(), 2000u);
  const std::vector<double> original = form.Data.Samples;
  EXPECT_EQ(form.OriginalChart->TitleText(), "Original EEG Data");
  EXPECT_EQ(form.FilteredChart->TitleText(), "Filtered EEG Data");
  // The chart plots only the first 1000 of the 2000 samples.
  ASSERT_EQ(form.OriginalSeries->Count(), 1000);
  EXPECT_EQ(form.OriginalSeries->YValue(999), original[999]);
  EXPECT_EQ(form.FilteredSeries->Count(), 0);

  // Run filters the signal in place with the checked filter, designed anew.
  form.LowPassRadioButton->setChecked(true);
  form.RunButton->click();
  // The expected result comes from a freshly initialised low-pass filter with the window's
  // low-pass defaults: order 8, rate 128 and cutoff 30.
  std::vector<double> expected = original;
  TBWLPF lp;
  lp.Initialize(8, 128, 30);
  lp.Filter(2000, expected.data());
  EXPECT_EQ(form.Data.Samples, expected);
  ASSERT_EQ(form.FilteredSeries->Count(), 1000);
  EXPECT_EQ(form.FilteredSeries->YValue(999), expected[999]);
  EXPECT_EQ(form.OriginalSeries->YValue(999), original[999]);
  // Both charts share the window's height equally.
  EXPECT_EQ(form.OriginalChart->height(), form.FilteredChart->height());

  form.ClearDataButton->click();
  EXPECT_EQ(form.DataGrid->Cells(0, 0), "");
  EXPECT_EQ(form.DataGrid->Cells(2, 201), "");
}

TEST_F(BWFilterFormTest, ARefusedDesignIsShownAndKeepsTheOldOne) {
  form.InitializeButton->click();
  EXPECT_EQ(form.Filters.BandPass.n, 2);
  form.HighCutoffEdit[2]->setValue(80);  // above half of 128 Hz
  boxes.Queue();
  form.InitializeButton->click();
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].Caption, "Error Message");
  EXPECT_NE(boxes.Shown()[0].Text.find("80 Hz (upper)"), std::string::npos) << boxes.Shown()[0].Text;
  // The earlier band-pass design, with its upper edge at 30, is still in place after the refusal.
  EXPECT_EQ(form.Filters.BandPass.f2, 30);

  // Run refuses it as well, before touching the samples.
  form.TestDataButton->click();
  const std::vector<double> before = form.Data.Samples;
  boxes.Queue();
  form.RunButton->click();
  // The second box comes from Run, which turns down the same design.
  EXPECT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(form.Data.Samples, before);
}

}  // namespace
