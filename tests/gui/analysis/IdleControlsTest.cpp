// Buttons that have nothing behind them are shown disabled, so a user can
// tell them from the ones that act; the controls beside them stay enabled.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include "gui/analysis/Correlationunit.h"
#include "gui/analysis/Emgunit.h"
#include "gui/analysis/Rspdataunit.h"
#include "platform/Grid.h"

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
}

}  // namespace
}  // namespace morvane
