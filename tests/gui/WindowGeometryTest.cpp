// Every window of the program, as start-up builds it and as the scoring
// window's tools and the frame's MDI children are opened, shown on a 1600 x
// 1000 and on a 1280 x 800 screen: its frame lies inside the screen, and it
// keeps the size it asks for wherever that fits.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "gui/analysis/Channeloperationunit.h"
#include "gui/analysis/Correlationunit.h"
#include "gui/analysis/Emgunit.h"
#include "gui/analysis/HrvResultModel.h"
#include "gui/analysis/Hrvunit.h"
#include "gui/analysis/Rspdataunit.h"
#include "gui/analysis/Rspunit.h"
#include "gui/app/Aboutunit.h"
#include "gui/app/Application.h"
#include "gui/shared/Windows.h"
#include "gui/app/Mainunit.h"
#include "gui/shared/Plotconfigunit.h"
#include "gui/dsp/Butterworthfilterunit.h"
#include "gui/dsp/Filterunit.h"
#include "gui/export/Originaldatalistunit.h"
#include "gui/lists/Scorelistunit.h"
#include "gui/lists/Stimdatalistunit.h"
#include "gui/lists/Stimulationsumunit.h"
#include "gui/scoring/Eventdataunit.h"
#include "gui/scoring/Focusunit.h"
#include "gui/scoring/Playerunit.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "gui/scoring/Scoringunit.h"
#include "gui/scoring/Stageplotunit.h"
#include "gui/summaries/Fftunit.h"
#include "gui/summaries/Sleepunit.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"
#include "support/gui/ScoringWindow.h"

using namespace morvane;

namespace {

struct Shown {
  std::string name;
  QWidget* window;
};

class WindowGeometryTest : public ::testing::TestWithParam<QSize> {
 protected:
  // Shows `w` as its window's code does and checks where it lies.
  void ShowAndCheck(const std::string& name, QWidget* w) {
    SCOPED_TRACE(name);
    ASSERT_NE(w, nullptr);
    const QSize asked = w->size();
    w->show();
    QCoreApplication::processEvents();
    const QRect area(QPoint(0, 0), GetParam());
    const QRect f = w->frameGeometry();
    EXPECT_TRUE(area.contains(f)) << name << " at " << f.x() << "," << f.y() << " " << f.width() << "x" << f.height()
                                  << " (minimum " << w->minimumWidth() << "x" << w->minimumHeight() << ")";
    const QMargins frame(w->geometry().left() - f.left(), w->geometry().top() - f.top(),
                         f.right() - w->geometry().right(), f.bottom() - w->geometry().bottom());
    const bool fits = asked.width() + frame.left() + frame.right() <= area.width() &&
                      asked.height() + frame.top() + frame.bottom() <= area.height();
    const QSize least = w->minimumSize();
    if (fits && asked.width() >= least.width() && asked.height() >= least.height()) {
      EXPECT_EQ(w->size(), asked) << name << " asked " << asked.width() << "x" << asked.height();
    }
  }
};

TEST_P(WindowGeometryTest, EveryWindowOpensInsideTheScreen) {
  const ScopedScreenSize screen(GetParam().width(), GetParam().height());
  CreateApplicationWindows();
  ASSERT_TRUE(Windows().Find<TMainForm>());
  const QRect area(QPoint(0, 0), GetParam());
  EXPECT_TRUE(area.contains(Windows().Find<TMainForm>()->frameGeometry()));

  const std::vector<Shown> startup = {
      {"PlotConfigForm", Windows().Find<TPlotConfigForm>()},
      {"StimSumForm", Windows().Find<TStimSumForm>()},
      {"FilterForm", Windows().Find<TFilterForm>()},
      {"AboutForm", Windows().Find<TAboutForm>()},
      {"ScoringConfigForm", Windows().Find<TScoringConfigForm>()},
      {"OriginalDataListForm", Windows().Find<TOriginalDataListForm>()},
      {"ChannelOperationForm", Windows().Find<TChannelOperationForm>()},
      {"CorrelationForm", Windows().Find<TCorrelationForm>()},
      {"EventDataForm", Windows().Find<TEventDataForm>()},
      {"ScoreListForm", Windows().Find<TScoreListForm>()},
      {"BWFilterForm", Windows().Find<TBWFilterForm>()},
      {"StimDataListForm", Windows().Find<TStimDataListForm>()},
  };
  for (const Shown& s : startup) {
    ShowAndCheck(s.name, s.window);
    if (s.window) s.window->hide();
  }

  // The scoring window's tools, as its buttons build them.
  std::vector<std::unique_ptr<QWidget>> tools;
  tools.emplace_back(new TFocusForm(nullptr));
  tools.emplace_back(new THRVForm(nullptr));
  auto* rsp = new TRSPForm(nullptr);
  tools.emplace_back(rsp);
  QPointer<TRSPDataForm> rspData = new TRSPDataForm(rsp);  // the respiration window's own
  tools.emplace_back(new TEMGForm(nullptr));
  tools.emplace_back(new TStagePlotForm(nullptr));
  tools.emplace_back(new TPlayerForm(nullptr));
  for (auto& t : tools) {
    ShowAndCheck(t->objectName().toStdString(), t.get());
    t->hide();
  }
  ShowAndCheck("RSPDataForm", rspData);
  // The ECG - HRV window uses the screen's width for its result grid: every
  // filled column is shown side by side, on either screen.
  auto* hrv = static_cast<THRVForm*>(tools[1].get());
  hrv->show();
  QCoreApplication::processEvents();
  int filled = 0;
  for (int c = 0; c < THrvResultModel::kFilledColumns; ++c) filled += hrv->ECGDataSG->columnWidth(c);
  EXPECT_GE(hrv->ECGDataSG->viewport()->width(), filled);
  EXPECT_GE(hrv->width(), 1041);
  hrv->hide();
  EXPECT_EQ(tools[5]->size(), QSize(347, 366));

  // The frame's MDI children open inside its area. The frame maximises
  // itself on the offscreen platform's own (smaller) screen as it opens them:
  // it is then given the screen asked for, and they are opened again in it.
  {
    ScriptedFileDialogs dialogs;
    dialogs.QueueCancel();  // the scoring window asks for a recording first
    for (QAction* a : {Windows().Find<TMainForm>()->Score1, Windows().Find<TMainForm>()->Sleep1, Windows().Find<TMainForm>()->FFT1}) a->trigger();
  }
  Windows().Find<TMainForm>()->showNormal();
  Windows().Find<TMainForm>()->setGeometry(area);
  QTest::qWait(1);
  const QRect room = Windows().Find<TMainForm>()->MdiArea->viewport()->rect();
  ASSERT_GE(Windows().Find<TMainForm>()->MdiArea->subWindowList().size(), 2);
  for (QMdiSubWindow* sub : Windows().Find<TMainForm>()->MdiArea->subWindowList()) {
    sub->hide();
    sub->show();
    QTest::qWait(1);
    const QRect g = sub->geometry();
    EXPECT_TRUE(room.contains(g)) << sub->widget()->objectName().toStdString() << " at " << g.x() << "," << g.y()
                                  << " " << g.width() << "x" << g.height() << " in " << room.width() << "x"
                                  << room.height();
  }
  tools.clear();
  DestroyApplicationWindows();
}

// A message of about 300 characters, as long as the longest refusals (a
// folder name, a file name and what to do).
QString LongMessage() {
  return QStringLiteral(
      "The score file /home/someone/recordings/2026-12-16 long folder name/RAT1.slp holds scores of 10-s segments, "
      "but the score segment is set to 5 s. Nothing was changed. Set \"Score Segment (Seconds)\" to 10, or move or "
      "rename the score file aside to score this recording with 5-second segments from the start.");
}

// Brings the tab pages that hold `w` to the front.
void ShowPageOf(QWidget* w) {
  for (QWidget* child = w; child && child->parentWidget(); child = child->parentWidget())
    if (auto* stack = qobject_cast<QStackedWidget*>(child->parentWidget())) stack->setCurrentWidget(child);
}

// Lets every layout take a size change: a request climbs one parent a round.
void Settle() {
  for (int depth = 0; depth < 12; ++depth) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::processEvents();
}

TEST_P(WindowGeometryTest, NoMessageMakesItsWindowWider) {
  const ScopedScreenSize screen(GetParam().width(), GetParam().height());
  const QRect area(QPoint(0, 0), GetParam());
  ASSERT_GE(LongMessage().size(), 300);
  CreateApplicationWindows();
  std::vector<std::unique_ptr<QWidget>> own;
  own.emplace_back(new THRVForm(nullptr));
  own.emplace_back(new TFFTForm(nullptr));
  own.emplace_back(new TSleepForm(nullptr));
  std::unique_ptr<TScoringForm> scoring = morvane::test::ShowScoringWindow();
  scoring->resize(GetParam() - QSize(100, 100));
  struct Line {
    const char* window;
    QWidget* form;
    const char* label;
  };
  const std::vector<Line> lines = {
      {"ScoringConfigForm", Windows().Find<TScoringConfigForm>(), "MessageStaticText"},
      {"StimSumForm", Windows().Find<TStimSumForm>(), "EventFileLabel"},
      {"StimDataListForm", Windows().Find<TStimDataListForm>(), "InfoPanel"},
      {"HRVForm", own[0].get(), "StatusLabel"},
      {"FFTForm", own[1].get(), "SourceDirLabel"},
      {"FFTForm", own[1].get(), "NewDataHeading"},
      {"SleepForm", own[2].get(), "NewDataHeading"},
      {"ScoringForm", scoring.get(), "ScoreWriteStaticText"},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(std::string(line.window) + "." + line.label);
    ASSERT_NE(line.form, nullptr);
    auto* label = line.form->findChild<TValueLabel*>(QString::fromLatin1(line.label));
    ASSERT_NE(label, nullptr);
    line.form->show();
    ShowPageOf(label);
    label->setVisible(true);
    Settle();
    const QSize before = line.form->size();
    label->setText(LongMessage());
    Settle();
    EXPECT_EQ(line.form->width(), before.width()) << "was " << before.width() << ", now " << line.form->width();
    EXPECT_LE(line.form->height(), std::max(before.height(), area.height()));
    EXPECT_TRUE(area.contains(line.form->frameGeometry()));
    // The whole message is still there for the mouse and assistive tools.
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->accessibleDescription(), LongMessage());
    if (label->Elided()) EXPECT_EQ(label->toolTip(), LongMessage());
    line.form->hide();
  }
  scoring.reset();
  own.clear();
  DestroyApplicationWindows();
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowGeometryTest, ::testing::Values(QSize(1600, 1000), QSize(1280, 800)),
                         [](const auto& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace
