// One hold at a time: every pass that a window starts over a recording, the
// scoring window's own and every tool window's, started while another pass
// holds that recording (held at its first poll), is refused with the wait
// message (or its command is disabled), never gives the recording a second
// hold, and leaves the first pass's result stored once that one has ended. A
// pass whose result meets a hold at its end all the same says why it could
// not keep it, and still ends as every pass ends. No refusal comes through
// Qt's event dispatch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/analysis/Emgunit.h"
#include "gui/analysis/Rspunit.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "gui/scoring/Scoringunit.h"
#include "gui/scoring/Stageplotunit.h"
#include "platform/Application.h"
#include "platform/Chart.h"
#include "platform/MessageBox.h"
#include "platform/PassRunner.h"
#include "support/PassLatch.h"
#include "support/PassWait.h"
#include "support/gui/ScoringControls.h"
#include "support/gui/ScoringWindow.h"

namespace morvane {
namespace {

constexpr std::int64_t kHour = 3600;

// A pass as a window starts it, held at its first poll by `latch`, and what
// it leaves once it has ended.
struct FirstPass {
  const char* Name;
  const char* Command;  // its own entry in kCommands (not tried under itself)
  std::function<bool(TScoringForm&, test::PassLatch&)> Start;  // true: it runs and sits at the latch
  std::function<bool(TScoringForm&)> Stored;                   // its result is there
};

TStagePlotForm* StagePlotOf(TScoringForm& f) { return f.findChild<TStagePlotForm*>(); }

const FirstPass kFirstPasses[] = {
    {"Auto FFT", "Auto FFT",
     [](TScoringForm& f, test::PassLatch&) { return f.StartSpectra(test::NineWindowSpectra(), 10); },
     [](TScoringForm& f) {
       const auto* list = f.Recording.Results().Find<TSefListResult>();
       return f.LastFFTPass.Outcome == TFFTPassOutcome::Completed && list && list->Serial > 0;
     }},
    {"Auto EMG", "Auto EMG",
     [](TScoringForm& f, test::PassLatch&) { return f.RunAutoScoring(ChannelTypeId::EMG, 0, kHour); },
     [](TScoringForm& f) { return !f.LastAutoScore.Stopped && !f.LastAutoScore.Failed() && f.Recording.IsScoring(); }},
    {"Auto Temp", "Auto Temp", [](TScoringForm& f, test::PassLatch&) { return f.StartHourlyTemperature(10); },
     [](TScoringForm& f) { return !f.LastTemperatureColumn.empty(); }},
    {"EMG Compute", "EMG Compute",
     [](TScoringForm& f, test::PassLatch&) { return ShowScoringTool<TEMGForm>(&f)->Compute(); },
     [](TScoringForm& f) { return f.findChild<TEMGForm*>()->Computed(); }},
    {"Respiration search", "Respiration Run",
     [](TScoringForm& f, test::PassLatch& latch) {
       latch.Release();  // the automatic scoring before the search runs through
       QObject::connect(&f, &TScoringForm::PassFinished, &f, [&latch] { latch.Arm(); }, Qt::SingleShotConnection);
       TRSPForm* rsp = ShowRespirationWindow(f);
       rsp->EMGRadioButton->setChecked(true);
       if (!rsp->Run(std::make_pair(std::int64_t{0}, kHour))) return false;
       return test::WaitForFinished(f.Runner) && rsp->Runner().Running();
     },
     [](TScoringForm& f) {
       const TRSPForm* rsp = f.findChild<TRSPForm*>();
       return rsp->Analysis() && rsp->Analysis()->Result.BreathsReady;
     }},
    {"Stage plot", "Stage plot Update",
     [](TScoringForm& f, test::PassLatch&) {
       ControlsOf(f).StageBitBtn->click();
       return StagePlotOf(f) && StagePlotOf(f)->Runner().Running();
     },
     [](TScoringForm& f) { return StagePlotOf(f)->TraceSeries[0]->Count() > 0; }},
};

// Every command that starts a pass over the recording, as the user gives it.
struct Command {
  const char* Name;
  std::function<void(TScoringForm&)> Give;
  // The button it clicks, when it is one (a disabled button is refusal enough).
  std::function<QPushButton*(TScoringForm&)> Button;
};

QPushButton* ConfigButton(QPushButton* TScoringConfigForm::*button) {
  auto* config = Windows().Find<TScoringConfigForm>();
  return config ? config->*button : nullptr;
}

const Command kCommands[] = {
    {"Auto FFT", [](TScoringForm& f) { f.StartSpectra(test::NineWindowSpectra(), 10); }, {}},
    {"Auto EMG", [](TScoringForm& f) { f.RunAutoScoring(ChannelTypeId::EMG, 0, kHour); }, {}},
    {"Auto Act", [](TScoringForm& f) { f.RunAutoScoring(ChannelTypeId::PZA, 0, kHour); }, {}},
    {"Auto Temp", [](TScoringForm& f) { f.StartHourlyTemperature(10); }, {}},
    {"EMG Compute", [](TScoringForm& f) { ShowScoringTool<TEMGForm>(&f)->ComputeBitBtn->click(); },
     [](TScoringForm& f) { return ShowScoringTool<TEMGForm>(&f)->ComputeBitBtn; }},
    {"Respiration Run",
     [](TScoringForm& f) {
       TRSPForm* rsp = ShowRespirationWindow(f);
       rsp->EMGRadioButton->setChecked(true);
       rsp->RunButton->click();
     },
     [](TScoringForm& f) { return ShowRespirationWindow(f)->RunButton; }},
    {"Stage plot Update", [](TScoringForm& f) { ShowScoringTool<TStagePlotForm>(&f)->UpdateButton->click(); },
     [](TScoringForm& f) { return ShowScoringTool<TStagePlotForm>(&f)->UpdateButton; }},
    {"Score Config Auto FFT", [](TScoringForm&) { ConfigButton(&TScoringConfigForm::FFTButton)->click(); },
     [](TScoringForm&) { return ConfigButton(&TScoringConfigForm::FFTButton); }},
    {"Score Config Auto EMG", [](TScoringForm&) { ConfigButton(&TScoringConfigForm::AutoEMGButton)->click(); },
     [](TScoringForm&) { return ConfigButton(&TScoringConfigForm::AutoEMGButton); }},
    {"Score Config Auto Temp", [](TScoringForm&) { ConfigButton(&TScoringConfigForm::AutoTempButton)->click(); },
     [](TScoringForm&) { return ConfigButton(&TScoringConfigForm::AutoTempButton); }},
    {"Score Config Auto RSP", [](TScoringForm&) { ConfigButton(&TScoringConfigForm::AutoRSPButton)->click(); },
     [](TScoringForm&) { return ConfigButton(&TScoringConfigForm::AutoRSPButton); }},
};

// A box said to wait for the running pass (at its start: the refusal
// itself; anywhere: why a result was not kept).
bool ToldToWait(const ScriptedMessageBoxes& boxes, bool atStart = true) {
  for (const TShownBox& box : boxes.Shown()) {
    const std::size_t at = box.Text.find(kWaitForPass);
    if (at != std::string::npos && (!atStart || at == 0)) return true;
  }
  return false;
}

bool ShowedAnError(const ScriptedMessageBoxes& boxes) {
  for (const TShownBox& box : boxes.Shown())
    if (box.Caption == kExceptionCaption) return true;
  return false;
}

class OneHoldTest : public test::ScoringWindowTest {
 protected:
  // A scoring window over a fresh hour with every kind of channel, scoring it.
  std::unique_ptr<TScoringForm> OpenWindow(const std::string& name) {
    delete scoring.data();
    std::unique_ptr<TScoringForm> f = test::ShowScoringWindow();
    EXPECT_TRUE(test::OpenAndStartScoring(*f, test::WriteHourForEveryPass(dir, name), kHour));
    return f;
  }
  void EndPasses() {
    QTRY_COMPARE_WITH_TIMEOUT(TPassRunner::RunningPasses(), 0, 60000);
    QApplication::processEvents();
  }
};

TEST_F(OneHoldTest, APassUnderAnotherPassesHoldIsRefusedAndTheFirstKeepsItsResult) {
  const int throughQt = Application::RefusalsThroughQt();
  int n = 0;
  for (const FirstPass& first : kFirstPasses) {
    SCOPED_TRACE(first.Name);
    std::unique_ptr<TScoringForm> f = OpenWindow("Rat" + std::to_string(++n) + ".odf");
    const TOpenRecording& rec = f->Recording;
    ScriptedMessageBoxes boxes(ScriptMode::Lenient);
    {
      test::PassLatch latch;
      ASSERT_TRUE(first.Start(*f, latch));
      ASSERT_TRUE(latch.WaitReached());
      const int running = TPassRunner::RunningPasses();
      ASSERT_EQ(rec.Holds(), 1);
      for (const Command& command : kCommands) {
        if (std::string(command.Name) == first.Command) continue;
        SCOPED_TRACE(command.Name);
        boxes.Clear();
        QPushButton* button = command.Button ? command.Button(*f) : nullptr;
        const bool disabled = button && !button->isEnabled();
        command.Give(*f);
        QApplication::processEvents();
        EXPECT_EQ(rec.Holds(), 1) << "a second hold";
        EXPECT_EQ(TPassRunner::RunningPasses(), running) << "a second pass started";
        EXPECT_TRUE(disabled || ToldToWait(boxes)) << "refused without a word";
      }
      boxes.Clear();
    }  // the first pass goes on
    EndPasses();
    EXPECT_TRUE(first.Stored(*f)) << "the first pass's result was dropped";
    EXPECT_EQ(rec.Holds(), 0);
    EXPECT_FALSE(f->RefusesCommands());
    EXPECT_FALSE(ShowedAnError(boxes));
  }
  EXPECT_EQ(Application::RefusalsThroughQt(), throughQt);
}

// A hold that is out at a pass's end all the same (taken here past the
// window's commands): the pass says why its result was not kept, ends as
// every pass ends (its end line, no "Please wait" left) and throws nothing.
TEST_F(OneHoldTest, APassWhoseResultMeetsAHoldSaysWhyAndStillEnds) {
  const int throughQt = Application::RefusalsThroughQt();
  int n = 0;
  for (const FirstPass& first : kFirstPasses) {
    if (std::string(first.Name) != "Auto FFT" && std::string(first.Name) != "Respiration search") continue;
    SCOPED_TRACE(first.Name);
    std::unique_ptr<TScoringForm> f = OpenWindow("Rat" + std::to_string(++n) + ".odf");
    ScriptedMessageBoxes boxes(ScriptMode::Lenient);
    TRecordingLease stray;
    QSignalSpy finished(f.get(), &TScoringForm::PassFinished);
    {
      test::PassLatch latch;
      ASSERT_TRUE(first.Start(*f, latch));
      ASSERT_TRUE(latch.WaitReached());
      finished.clear();
      stray = RecordingUnderTest(*f).TakeLease();
    }
    EndPasses();
    EXPECT_TRUE(ToldToWait(boxes, false)) << "the result went without a word";
    EXPECT_FALSE(ShowedAnError(boxes));
    if (std::string(first.Name) == "Auto FFT") {
      EXPECT_EQ(finished.count(), 1);
    }
    EXPECT_EQ(config.MessageStaticText->text().toStdString().rfind("Please wait", 0), std::string::npos)
        << config.MessageStaticText->text().toStdString();
    stray.Release();
  }
  EXPECT_EQ(Application::RefusalsThroughQt(), throughQt);
}

}  // namespace
}  // namespace morvane
