// Buttons that have nothing behind them are shown disabled, so a user can
// tell them from the ones that act; the controls beside them stay enabled.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>

#include "gui/analysis/Channeloperationunit.h"
#include "gui/analysis/Correlationunit.h"
#include "gui/analysis/Emgunit.h"
#include "gui/analysis/Rspdataunit.h"
#include "gui/analysis/Rspunit.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "gui/scoring/Scoringunit.h"
#include "gui/dsp/Filterunit.h"
#include "platform/Grid.h"
#include "support/gui/ScoringControls.h"
#include "support/gui/ScoringWindow.h"

namespace morvane {
namespace {

TEST(IdleControlsTest, ControlsWithoutAnActionAreShownDisabled) {
  TEMGForm emg(nullptr);
  EXPECT_FALSE(emg.SaveBitBtn->isEnabled());
  EXPECT_TRUE(emg.CopyBitBtn->isEnabled());
  EXPECT_TRUE(emg.ComputeBitBtn->isEnabled());
  EXPECT_TRUE(emg.PageControl->isTabEnabled(emg.PageControl->indexOf(emg.SummarySG)));
  EXPECT_FALSE(emg.PageControl->isTabEnabled(emg.PageControl->indexOf(emg.SegmentSG)));

  TRSPDataForm rsp(nullptr);
  EXPECT_FALSE(rsp.BitBtn1->isEnabled());  // "Save"
  EXPECT_FALSE(rsp.BitBtn2->isEnabled());  // "Print"
  EXPECT_TRUE(rsp.ShowWakeRadioButton->isEnabled());

  TCorrelationForm correlation;
  EXPECT_FALSE(correlation.AutoRunButton->isEnabled());
  EXPECT_FALSE(correlation.ElectrodeMappingRadio->isEnabled());

  TChannelOperationForm operations;
  for (const char* name : {"Threshold=th", "Threshold>th", "Threshold<th"}) {
    const auto* b = operations.findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    EXPECT_FALSE(b->isEnabled()) << name;
  }
  const auto* cubic = operations.findChild<QPushButton*>(QStringLiteral("CubicButton"));
  ASSERT_NE(cubic, nullptr);
  EXPECT_TRUE(cubic->isEnabled());

  TFilterForm filter;
  EXPECT_FALSE(filter.WindowComboBox->isEnabled());
  EXPECT_TRUE(filter.SaveButton->isEnabled());
}

// Buttons that would look live and do nothing are disabled, and their tips
// say why, so that a user pointing at one learns what to use instead.
TEST(IdleControlsTest, DeadButtonsAreDisabledWithTheirReason) {
  TRSPForm respiration(nullptr);
  TScoringConfigForm config;
  std::unique_ptr<TScoringForm> scoring = test::ShowScoringWindow();
  struct Case {
    const char* what;
    QAbstractButton* button;
    const char* accessibleName;  // still read by assistive technology
    const char* reason;          // part of the tip
  };
  const Case cases[] = {
      {"respiration print", respiration.PrintBitBtn, "Print Chart", "this window has no chart"},
      {"auto fractal", config.FractalButton, "Auto Fractal", "focus view"},
      {"segment slider play", ControlsOf(*scoring).PlayBitBtn1, "Play", "video player"},
      {"page slider play", ControlsOf(*scoring).PlayBitBtn2, "Play", "video player"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.button, nullptr) << c.what;
    EXPECT_FALSE(c.button->isEnabled()) << c.what;
    EXPECT_EQ(c.button->accessibleName().toStdString(), c.accessibleName) << c.what;
    EXPECT_TRUE(c.button->toolTip().contains("not available")) << c.what;
    EXPECT_TRUE(c.button->toolTip().contains(QString::fromLatin1(c.reason))) << c.what << ": "
                                                                             << c.button->toolTip().toStdString();
  }
  // Their neighbours act.
  EXPECT_TRUE(respiration.SaveBitBtn->isEnabled());
  EXPECT_TRUE(config.FFTButton->isEnabled());
}

// The pair list shows each pair's name whole ("Ch 1--Ch 5"), not cut by a
// column narrower than its text.
TEST(CorrelationPairList, PairNamesFitTheirColumn) {
  TCorrelationForm correlation;
  correlation.InitView();
  QCoreApplication::processEvents();
  const StringGrid& grid = *correlation.ChPairSG;
  const QString name = QString::fromStdString(grid.Cells(1, 1));
  ASSERT_FALSE(name.isEmpty());
  EXPECT_GE(grid.ColWidth(1), grid.fontMetrics().horizontalAdvance(name)) << name.toStdString();
}

// Every operator button of the fixed-size channel operation window is at
// least as wide as its caption needs.
TEST(ChannelOperationButtons, CaptionsAreShownWhole) {
  TChannelOperationForm operations;
  operations.show();
  QCoreApplication::processEvents();
  for (const QPushButton* b : operations.findChildren<QPushButton*>()) {
    if (!b->isVisible()) continue;
    EXPECT_GE(b->width(), b->minimumWidth()) << b->text().toStdString();
  }
}

}  // namespace
}  // namespace morvane
