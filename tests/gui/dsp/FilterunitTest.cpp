/*
 * Checks the FIR filter designer window: its starting state and listed taps, how the cutoff bars
 * and their labels follow the sampling rate, designing with Calculate, refusing edge pairs that
 * give no filter, the response chart, the wave and pulse tests, and saving the taps through a
 * scripted save dialog. Each test gets its own scratch directory, which is removed before the test
 * starts and again after it ends. Message boxes and file dialogs are scripted, and each test
 * queues them before the action that shows them.
 */
#include "gui/dsp/Filterunit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gui/app/Application.h"
#include "gui/shared/Windows.h"
#include "gui/app/Mainunit.h"
#include "gui/dsp/Butterworthfilterunit.h"
#include "platform/Chart.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"

using namespace morvane;

namespace {

// Collects the coefficient list's texts in display order, one string for each tap.
std::vector<std::string> ListLines(const TFilterForm& form) {
  std::vector<std::string> out;
  for (int i = 0; i < form.FilterCoefficientListBox->count(); ++i)
    out.push_back(form.FilterCoefficientListBox->item(i)->text().toStdString());
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FilterFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the directory after the process id and the test name keeps concurrent runs and
    // separate tests apart, and removing it first clears anything left from an earlier run.
    dir_ = std::filesystem::temp_directory_path() /
           ("morvane-filterform-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Joins a file name onto this test's scratch directory.
  std::string P(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
  ScriptedMessageBoxes boxes{ScriptMode::Strict};
  ScriptedFileDialogs dialogs{ScriptMode::Strict};
  TFilterForm form;
};

TEST_F(FilterFormTest, StartsWithTheDefaultDesignListed) {
  EXPECT_EQ(form.windowTitle(), "Filter");
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(form.isVisible());
  ASSERT_EQ(form.PageControl->count(), 2);
  EXPECT_EQ(form.PageControl->tabText(0), "FIR Filter");
  EXPECT_EQ(form.PageControl->tabText(1), "Test FIR Filter");
  EXPECT_EQ(form.SamplingRateUpDown->value(), 128);
  EXPECT_EQ(form.SamplingRateUpDown->minimum(), 1);
  EXPECT_EQ(form.SamplingRateUpDown->maximum(), 4096);
  EXPECT_EQ(form.FilterLengthUpDown->value(), 21);
  EXPECT_EQ(form.FilterLengthUpDown->minimum(), 3);
  EXPECT_EQ(form.FilterLengthUpDown->maximum(), 999);
  // Both bars reach 64, half of the 128 Hz sampling rate.
  EXPECT_EQ(form.LowCutTrackBar->maximum(), 64);
  EXPECT_EQ(form.HighCutTrackBar->maximum(), 64);
  EXPECT_EQ(form.LowCutStaticText->text(), "0");
  EXPECT_EQ(form.HighCutStaticText->text(), "32");
  EXPECT_EQ(form.HighCutStaticText->accessibleDescription(), "32");
  EXPECT_EQ(form.WindowComboBox->count(), 0);
  EXPECT_EQ(form.CalculateButton->text(), "Calculate");
  EXPECT_EQ(form.SaveButton->text(), "Save");
  EXPECT_EQ(form.TestButton->text(), "Wave Test");
  EXPECT_EQ(form.PulseTestButton->text(), "Pulse Test");
  EXPECT_EQ(form.Fir.FilterLength, 21);
  const std::vector<std::string> half = {"0.00000000", "0.00361916", "-0.00000000", "-0.01223825",
                                         "0.00000000", "0.03431555", "-0.00000000", "-0.08582925",
                                         "0.00000000", "0.31058306", "0.49909946"};
  const std::vector<std::string> lines = ListLines(form);
  ASSERT_EQ(lines.size(), 21u);
  for (std::size_t k = 0; k < half.size(); ++k) {
    EXPECT_EQ(lines[k], half[k]) << k;
    EXPECT_EQ(lines[20 - k], half[k]) << 20 - k;
  }
}

TEST_F(FilterFormTest, TextsFollowTheBarsAlsoWhenALowerRateClampsThem) {
  form.LowCutTrackBar->setValue(10);
  form.HighCutTrackBar->setValue(40);
  EXPECT_EQ(form.LowCutStaticText->text(), "10");
  EXPECT_EQ(form.HighCutStaticText->text(), "40");
  // Lowering the rate to 50 lowers both bar maxima to 25. The high bar at 40 is clamped to 25 and
  // its label follows, while the low bar at 10 keeps its value.
  form.SamplingRateUpDown->setValue(50);
  EXPECT_EQ(form.LowCutTrackBar->maximum(), 25);
  EXPECT_EQ(form.HighCutTrackBar->maximum(), 25);
  EXPECT_EQ(form.LowCutStaticText->text(), "10");
  EXPECT_EQ(form.HighCutStaticText->text(), "25");
  form.SamplingRateUpDown->stepBy(1);  // the up arrow
  // At 51 Hz the maximum is still 25, because half of 51 is rounded down.
  EXPECT_EQ(form.HighCutTrackBar->maximum(), 25);
  // A rate of 1 gives a maximum of 0, which pulls both bars and both labels down to 0.
  form.SamplingRateUpDown->setValue(1);
  EXPECT_EQ(form.LowCutStaticText->text(), "0");
  EXPECT_EQ(form.HighCutStaticText->text(), "0");
}

TEST_F(FilterFormTest, CalculateDesignsFromTheTexts) {
  form.LowCutTrackBar->setValue(10);
  form.HighCutTrackBar->setValue(30);
  form.FilterLengthUpDown->setValue(20);
  form.CalculateButton->click();
  // The even length 20 becomes a 21-tap design, while the odd length 23 below is kept as it is.
  EXPECT_EQ(form.Fir.FilterLength, 21);
  ASSERT_EQ(form.FilterCoefficientListBox->count(), 21);
  EXPECT_EQ(form.FilterCoefficientListBox->item(10)->text(), "0.31250000");
  // High at the Nyquist bar position gives a high-pass.
  form.HighCutTrackBar->setValue(64);
  form.FilterLengthUpDown->setValue(23);
  form.CalculateButton->click();
  EXPECT_EQ(form.Fir.FilterLength, 23);
  EXPECT_EQ(form.FilterCoefficientListBox->item(11)->text(), "0.84257469");
}

TEST_F(FilterFormTest, EdgesWithoutAFilterKeepTheListAndSayWhy) {
  const std::vector<std::string> before = ListLines(form);
  struct Edges {
    int low, high;
  };
  // The three pairs are low 0 with high at the Nyquist position, two equal edges, and both edges
  // at 0. Each one shows the message and leaves the list and the 21-tap design unchanged, even
  // though the length was set to 41.
  for (const Edges& e : {Edges{0, 64}, Edges{20, 20}, Edges{0, 0}}) {
    form.LowCutTrackBar->setValue(e.low);
    form.HighCutTrackBar->setValue(e.high);
    form.FilterLengthUpDown->setValue(41);
    boxes.Expect("No filter for these cut-off frequencies");
    form.CalculateButton->click();
    EXPECT_EQ(boxes.Pending(), 0u);
    EXPECT_EQ(ListLines(form), before);
    EXPECT_EQ(form.Fir.FilterLength, 21);
    EXPECT_EQ(form.Fir.Coefficients.size(), 21u);
  }
  // The tests keep using the old 21 taps.
  form.PulseTestButton->click();
  // The pulse at sample 100 meets the last of the 21 taps at sample 120, so sample 121 is already
  // past the filter.
  EXPECT_EQ(form.Fir.TestOutput[120], form.Fir.Coefficients[0]);
  EXPECT_EQ(form.Fir.TestOutput[121], 0.0);
}

TEST_F(FilterFormTest, TheTestChartAndItsSeries) {
  EXPECT_EQ(form.Chart1->TitleText(), "FIR Filter Response");
  EXPECT_FALSE(form.Chart1->LeftAxis().Automatic());
  EXPECT_EQ(form.Chart1->LeftAxis().Minimum(), -5.0);
  EXPECT_EQ(form.Chart1->LeftAxis().Maximum(), 5.0);
  ASSERT_EQ(form.Chart1->SeriesCount(), 2);
  EXPECT_EQ(form.Chart1->Series(0), form.Series1);
  EXPECT_EQ(form.Series1->Title(), "Original Signal");
  EXPECT_EQ(form.Series1->SeriesColor(), clGreen);
  EXPECT_EQ(form.Series2->Title(), "Filtered Signal");
  EXPECT_EQ(form.Series2->SeriesColor(), clRed);
  EXPECT_EQ(form.Series1->Count(), 0);
  // The legend row below the chart names both series.
  const QList<QLabel*> legend = form.LegendPanel->findChildren<QLabel*>();
  QStringList texts;
  for (QLabel* l : legend)
    if (!l->text().isEmpty()) texts << l->text();
  EXPECT_EQ(texts, QStringList({"Original Signal", "Filtered Signal"}));
}

TEST_F(FilterFormTest, WaveAndPulseTestsFilterWithTheLastDesignAndPlot) {
  form.TestButton->click();
  ASSERT_EQ(form.Fir.TestInput.size(), 1000u);
  ASSERT_EQ(form.Fir.TestOutput.size(), 1000u);
  EXPECT_NEAR(form.Fir.TestOutput[500], 1.0318108, 5e-8);
  ASSERT_EQ(form.Series1->Count(), 1000);
  ASSERT_EQ(form.Series2->Count(), 1000);
  EXPECT_EQ(form.Series1->XValue(500), 500.0);
  // The input is drawn 2.5 above its values and the output 2.5 below, so the two curves do not
  // overlap.
  EXPECT_DOUBLE_EQ(form.Series1->YValue(500), form.Fir.TestInput[500] + 2.5);
  EXPECT_NEAR(form.Series2->YValue(500), 1.0318108 - 2.5, 5e-8);
  EXPECT_EQ(form.Series1->PointColor(7), clGreen);
  EXPECT_EQ(form.Series2->PointColor(7), clRed);

  form.PulseTestButton->click();
  ASSERT_EQ(form.Fir.TestOutput.size(), 200u);
  ASSERT_EQ(form.Series1->Count(), 200);  // the wave's points are gone
  ASSERT_EQ(form.Series2->Count(), 200);
  EXPECT_EQ(form.Series1->YValue(100), 1.0);
  EXPECT_EQ(form.Series1->YValue(99), 0.0);
  for (std::size_t i = 0; i < 200; ++i) {
    // An impulse at sample 100 fed through 21 taps gives Coefficients[120 - i] for i from 100 to
    // 120, so i = 100 yields Coefficients[20] and i = 120 yields Coefficients[0]. The output curve
    // is drawn 1.0 lower.
    const double expected = (i >= 100 && i <= 120) ? form.Fir.Coefficients[120 - i] : 0.0;
    EXPECT_EQ(form.Fir.TestOutput[i], expected) << i;
    EXPECT_EQ(form.Series2->YValue(static_cast<int>(i)), expected - 1.0) << i;
  }
}

TEST_F(FilterFormTest, SaveWritesTheListedTapsThroughTheSaveDialog) {
  dialogs.QueueFile(P("LP21.TXT"));
  form.SaveButton->click();
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_TRUE(dialogs.Calls()[0].Save);
  EXPECT_EQ(dialogs.Calls()[0].Filter, TFilterForm::kSaveFilter);
  std::string expected;
  // The saved file holds one listed line per tap, each ending in a newline.
  for (const std::string& line : ListLines(form)) expected += line + "\n";
  EXPECT_EQ(ReadFile(P("LP21.TXT")), expected);

  // Cancel writes nothing; the next dialog offers the last name.
  dialogs.QueueCancel();
  form.SaveButton->click();
  // After a cancel, the next save dialog offers the path that was last saved.
  EXPECT_EQ(dialogs.Calls().back().FileName, P("LP21.TXT"));

  // A file that cannot be written is reported and the old one stays.
  dialogs.QueueFile(P("missing/LP21.TXT"));
  boxes.Queue();
  form.SaveButton->click();
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_NE(boxes.Shown()[0].Text.find("Cannot save the filter coefficients to " + P("missing/LP21.TXT")),
            std::string::npos);
  // The file written earlier keeps its contents.
  EXPECT_EQ(ReadFile(P("LP21.TXT")), expected);
}

TEST(FilterStartupTest, FrameButtonShowsTheDesignerAndTheButterworthWindowStaysHidden) {
  ScriptedMessageBoxes boxes{ScriptMode::Strict};
  // Creating the application windows builds both filter windows hidden. The main window's filter
  // button shows only the FIR designer, closing that window hides it without destroying it, and
  // destroying the application windows removes both.
  CreateApplicationWindows();
  ASSERT_TRUE(Windows().Find<TFilterForm>());
  ASSERT_TRUE(Windows().Find<TBWFilterForm>());
  EXPECT_FALSE(Windows().Find<TFilterForm>()->isVisible());
  EXPECT_FALSE(Windows().Find<TBWFilterForm>()->isVisible());
  Windows().Find<TMainForm>()->FilterBitBtn->click();
  EXPECT_TRUE(Windows().Find<TFilterForm>()->isVisible());
  EXPECT_FALSE(Windows().Find<TBWFilterForm>()->isVisible());
  Windows().Find<TFilterForm>()->close();  // the close box hides it
  EXPECT_TRUE(Windows().Find<TFilterForm>());
  EXPECT_FALSE(Windows().Find<TFilterForm>()->isVisible());
  DestroyApplicationWindows();
  EXPECT_FALSE(Windows().Find<TFilterForm>());
  EXPECT_FALSE(Windows().Find<TBWFilterForm>());
}

}  // namespace
