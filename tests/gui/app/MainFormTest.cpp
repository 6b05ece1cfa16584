#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <map>
#include <memory>

#include "core/common/Errors.h"
#include "gui/app/Aboutunit.h"
#include "gui/app/Application.h"
#include "gui/shared/CloseQuery.h"
#include "gui/shared/Windows.h"
#include "gui/app/Mainunit.h"
#include "platform/MessageBox.h"

using namespace morvane;

namespace {

// Stands in for the scoring and group-summary windows: counts what the frame
// asks of it and may refuse to close.
class DummyChild : public QWidget {
 public:
  int opened = 0;
  int saved = 0;
  bool refuseClose = false;
  int asked = 0;

 protected:
  void closeEvent(QCloseEvent* e) override {
    ++asked;
    if (refuseClose) e->ignore();
  }
};

// A child that answers the close question through TCloseQuery and would
// minimise instead of closing when its close box is used.
class QueryChild : public DummyChild, public TCloseQuery {
 public:
  bool mayClose = true;
  bool FormCloseQuery() override { return mayClose; }

 protected:
  void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

// One class of MDI child with its own "global pointer" to the newest window.
struct DummyKind {
  QPointer<DummyChild> newest;
  int created = 0;
  bool query = false;

  void Install(TMdiChildHooks& hooks) {
    hooks.Create = [this](QMdiArea*) -> QWidget* {
      ++created;
      newest = query ? static_cast<DummyChild*>(new QueryChild) : new DummyChild;
      return newest;
    };
    hooks.Newest = [this]() -> QWidget* { return newest.data(); };
    hooks.Open = [this] { if (newest) ++newest->opened; };
    hooks.Save = [this] { if (newest) ++newest->saved; };
  }
};

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = std::make_unique<TMainForm>();
    scoring.Install(frame->Hooks.Scoring);
    sleep.Install(frame->Hooks.Sleep);
    fft.Install(frame->Hooks.FFT);
  }

  void Activate(QWidget* child) {
    frame->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(child->parentWidget()));
  }

  DummyKind scoring, sleep, fft;
  std::unique_ptr<TMainForm> frame;
};

TEST_F(MainFormTest, OpenActsOnlyOnTheNewestScoringWindowWhenItIsActive) {
  frame->OpenClick();  // no scoring window yet
  frame->Score1Click();
  QPointer<DummyChild> first = scoring.newest;
  frame->Score1Click();
  QPointer<DummyChild> second = scoring.newest;
  ASSERT_TRUE(first && second);
  EXPECT_EQ(frame->ScoringOpen, 1);
  EXPECT_TRUE(frame->isMaximized());
  EXPECT_EQ(frame->MdiArea->subWindowList().size(), 2);
  EXPECT_EQ(first->opened, 1);  // "&Score" runs the open routine of the new window
  EXPECT_EQ(second->opened, 1);
  EXPECT_TRUE(frame->IsActiveChild(second));  // the new window becomes active

  frame->OpenClick();
  EXPECT_EQ(second->opened, 2);
  Activate(first);
  frame->OpenClick();  // the older window is active: nothing
  EXPECT_EQ(first->opened, 1);
  EXPECT_EQ(second->opened, 2);
}

TEST_F(MainFormTest, OpenDoesNothingOnceTheNewestWindowIsGone) {
  // The open routine is cancelled and closes its window, as a cancelled open dialog does.
  frame->Hooks.Scoring.Open = [this] {
    if (scoring.newest) scoring.newest->parentWidget()->close();
  };
  frame->Score1Click();
  QTest::qWait(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(scoring.newest.isNull());
  EXPECT_EQ(frame->ScoringOpen, 1);
  int opens = 0;
  frame->Hooks.Scoring.Open = [&] { ++opens; };
  frame->OpenClick();
  EXPECT_EQ(opens, 0);
}

TEST_F(MainFormTest, SaveSavesOnlyTheActiveSummary) {
  frame->Sleep1Click();
  QPointer<DummyChild> sleepWin = sleep.newest;
  frame->FFT1Click();
  QPointer<DummyChild> fftWin = fft.newest;
  frame->Score1Click();
  QPointer<DummyChild> scoreWin = scoring.newest;
  EXPECT_EQ(frame->SleepSummaryOpen, 1);
  EXPECT_EQ(frame->FFTSummaryOpen, 1);

  frame->SaveClick();  // the scoring window is active
  EXPECT_EQ(sleepWin->saved + fftWin->saved, 0);

  Activate(sleepWin);
  frame->SaveClick();
  EXPECT_EQ(sleepWin->saved, 1);
  EXPECT_EQ(fftWin->saved, 0);

  Activate(fftWin);
  frame->SaveClick();
  EXPECT_EQ(sleepWin->saved, 1);
  EXPECT_EQ(fftWin->saved, 1);

  // A newer sleep summary takes over the pointer: the older one is no longer saved.
  frame->Sleep1Click();
  Activate(sleepWin);
  frame->SaveClick();
  EXPECT_EQ(sleepWin->saved, 1);
}

TEST_F(MainFormTest, MenuEntriesAndButtonsReachTheirHandlers) {
  std::map<std::string, int> calls;
  const auto count = [&](const char* name) { return [&calls, name] { ++calls[name]; }; };
  TFrameHooks& h = frame->Hooks;
  h.Scoring.Open = count("open");
  h.Sleep.Save = count("sleep save");
  h.ShowOriginalData = count("original");
  h.ShowScoreList = count("score list");
  h.ShowDOList = count("do list");
  h.ShowStimulationData = count("stimulation");
  h.ShowSEFList = count("sef");
  h.ShowChannelOperation = count("channel op");
  h.ShowCorrelation = count("correlation");
  h.ShowFilter = count("filter");

  frame->Score1->trigger();
  EXPECT_EQ(scoring.created, 1);
  frame->Open1->trigger();
  frame->FileOpenBitBtn->click();
  EXPECT_EQ(calls["open"], 3);  // "&Score" itself, "Open", the button
  frame->Sleep1->trigger();
  frame->Save1->trigger();
  frame->SaveBitBtn->click();
  EXPECT_EQ(calls["sleep save"], 2);
  frame->FFT1->trigger();
  EXPECT_EQ(fft.created, 1);

  frame->O1->trigger();
  frame->ScoreData1->trigger();
  frame->DOList1->trigger();
  frame->StimulationData1->trigger();
  frame->SEF1->trigger();
  frame->ChOperationBitBtn->click();
  frame->CorrelationBitBtn->click();
  frame->FilterBitBtn->click();
  for (const char* name : {"original", "score list", "do list", "stimulation", "sef", "channel op",
                           "correlation", "filter"}) {
    EXPECT_EQ(calls[name], 1) << name;
  }
  // "Save As", "Close" and the chart buttons do nothing.
  frame->SaveAs1->trigger();
  frame->Close1->trigger();
  frame->CopyBitBtn->click();
  frame->PrintBitBtn->click();
  EXPECT_EQ(calls.size(), 10u);
  // ... and say so: they are shown disabled, the others enabled.
  for (QAction* idle : {frame->SaveAs1, frame->Close1}) EXPECT_FALSE(idle->isEnabled()) << idle->text().toStdString();
  for (QToolButton* idle : {frame->CopyBitBtn, frame->PrintBitBtn})
    EXPECT_FALSE(idle->isEnabled()) << idle->accessibleName().toStdString();
  for (QAction* live : {frame->Open1, frame->Save1, frame->O1}) EXPECT_TRUE(live->isEnabled());
  for (QToolButton* live : {frame->FileOpenBitBtn, frame->SaveBitBtn, frame->FilterBitBtn})
    EXPECT_TRUE(live->isEnabled());
}

TEST_F(MainFormTest, MenuAndToolBarReadAsTheUserSeesThem) {
  QStringList top;
  for (QAction* a : frame->menuBar()->actions()) top << a->text();
  EXPECT_EQ(top, (QStringList{"&File", "&Score", "&Group", "&Utility", "&About"}));
  const auto texts = [](QMenu* m) {
    QStringList t;
    for (QAction* a : m->actions()) t << a->text();
    return t;
  };
  EXPECT_EQ(texts(frame->File1), (QStringList{"Open", "Save", "Save As", "Close"}));
  EXPECT_EQ(texts(frame->Group1), (QStringList{"Sleep", "FFT"}));
  EXPECT_EQ(texts(frame->Utility1),
            (QStringList{"Original Data", "Score List", "DO List", "Stimulation Data", "SEF List"}));

  EXPECT_EQ(frame->windowTitle(), "Morvane");
  EXPECT_EQ(frame->ToolBar->height(), 29);
  struct Button {
    QToolButton* b;
    int left;
    const char* tip;
  };
  for (const Button& c : {Button{frame->FileOpenBitBtn, 8, "Open File"}, Button{frame->SaveBitBtn, 40, "Save"},
                          Button{frame->CopyBitBtn, 72, "Copy Chart"}, Button{frame->PrintBitBtn, 104, "Print Chart"},
                          Button{frame->ChOperationBitBtn, 168, ""}, Button{frame->CorrelationBitBtn, 200, ""},
                          Button{frame->FilterBitBtn, 232, ""}}) {
    EXPECT_EQ(c.b->geometry(), QRect(c.left, 2, 25, 25)) << c.b->objectName().toStdString();
    EXPECT_EQ(c.b->toolTip(), c.tip) << c.b->objectName().toStdString();
    EXPECT_FALSE(c.b->accessibleName().isEmpty());
  }
  EXPECT_EQ(frame->ChOperationBitBtn->accessibleName(), "Channel Operation");
}

TEST_F(MainFormTest, EntriesOfWindowsNotBuiltYetDoNothing) {
  TMainForm bare;
  bare.Hooks = TFrameHooks{};
  bare.Score1Click();
  bare.Sleep1Click();
  bare.FFT1Click();
  bare.OpenClick();
  bare.SaveClick();
  bare.O1Click();
  bare.CorrelationBitBtnClick();
  EXPECT_EQ(bare.ScoringOpen + bare.SleepSummaryOpen + bare.FFTSummaryOpen, 0);
  EXPECT_TRUE(bare.MdiArea->subWindowList().isEmpty());
}

TEST_F(MainFormTest, ExceptionInAHandlerIsShownAndTheFrameGoesOn) {
  ScriptedMessageBoxes boxes;
  boxes.Expect("CubicSpline: the tabulated values are not distinct");
  frame->Hooks.ShowFilter = [] { throw Error("CubicSpline: the tabulated values are not distinct"); };
  frame->FilterBitBtn->click();
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].Caption, "Error Message");
  frame->Score1->trigger();
  EXPECT_EQ(scoring.created, 1);
}

TEST_F(MainFormTest, OneRefusingChildKeepsEverythingOpen) {
  frame->show();
  frame->Score1Click();
  QPointer<DummyChild> a = scoring.newest;
  frame->Score1Click();
  QPointer<DummyChild> b = scoring.newest;
  frame->Sleep1Click();
  QPointer<DummyChild> refusing = sleep.newest;
  refusing->refuseClose = true;
  Activate(a);  // the refusing child is not the first one asked
  int closedSignals = 0;
  QObject::connect(frame.get(), &TMainForm::Closed, [&] { ++closedSignals; });

  EXPECT_FALSE(frame->close());
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(closedSignals, 0);
  for (const QPointer<DummyChild>& c : {a, b, refusing}) {
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isVisible());
  }
  EXPECT_EQ(frame->MdiArea->subWindowList().size(), 3);

  refusing->refuseClose = false;
  EXPECT_TRUE(frame->close());
  EXPECT_EQ(closedSignals, 1);
  // Asked front-most first; the first refusal ends the round.
  EXPECT_EQ(a->asked, 2);
  EXPECT_EQ(refusing->asked, 2);
  EXPECT_EQ(b->asked, 1);
}

TEST_F(MainFormTest, CloseQuestionGoesToTCloseQueryWithoutClosingTheChild) {
  fft.query = true;
  frame->show();
  frame->FFT1Click();
  auto* summary = static_cast<QueryChild*>(fft.newest.data());
  summary->mayClose = false;
  EXPECT_FALSE(frame->close());
  summary->mayClose = true;
  EXPECT_TRUE(frame->close());  // its closeEvent (which would refuse) was not asked
  EXPECT_EQ(frame->MdiArea->subWindowList().size(), 1);
}

TEST(AboutFormTest, CaptionHeadingsAndFixedSize) {
  TAboutForm about;
  EXPECT_EQ(about.windowTitle(), "Pellory: Vendor Information");
  EXPECT_TRUE(about.ProductHeading->font().bold());
  EXPECT_TRUE(about.ContactHeading->font().bold());
  EXPECT_EQ(about.ProductHeading->text(), "Product information:");
  EXPECT_EQ(about.ContactHeading->text(), "Contact information:");
  EXPECT_TRUE(about.InfoLabel->font().bold());
  EXPECT_TRUE(about.InfoLabel->alignment() & Qt::AlignHCenter);
  int makers = 0;
  for (QLabel* l : about.findChildren<QLabel*>()) makers += l->text() == "Ostrel";
  EXPECT_EQ(makers, 2);

  about.show();
  for (const QSize& s : {QSize(800, 600), QSize(100, 50), QSize(430, 900)}) {
    about.resize(s);
    QCoreApplication::processEvents();
    EXPECT_EQ(about.size(), QSize(430, 300)) << s.width() << "x" << s.height();
  }
  // Even with the size limits lifted, a resize snaps back.
  about.setMinimumSize(0, 0);
  about.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  about.resize(640, 480);
  QCoreApplication::processEvents();
  EXPECT_EQ(about.size(), QSize(430, 300));
}

TEST(StartupTest, AboutBoxBeforeFrameAndTimerWritesTheInfoLineOnce) {
  CreateApplicationWindows();
  ASSERT_TRUE(Windows().Find<TAboutForm>());
  ASSERT_TRUE(Windows().Find<TMainForm>());
  EXPECT_FALSE(Windows().Find<TAboutForm>()->isVisible());
  EXPECT_TRUE(Windows().Find<TMainForm>()->isVisible());
  EXPECT_TRUE(Windows().Find<TMainForm>()->isMaximized());
  EXPECT_EQ(Windows().Find<TMainForm>()->OpenDialog, &SharedOpenDialog());
  EXPECT_EQ(Windows().Find<TMainForm>()->SaveDialog, &SharedSaveDialog());
  EXPECT_EQ(Windows().Find<TMainForm>()->ScoringOpen + Windows().Find<TMainForm>()->SleepSummaryOpen + Windows().Find<TMainForm>()->FFTSummaryOpen +
                Windows().Find<TMainForm>()->ManualScoringActive, 0);
  EXPECT_TRUE(Windows().Find<TMainForm>()->FrameCaption.empty());

  QTimer* timer = Windows().Find<TMainForm>()->Timer;
  EXPECT_TRUE(timer->isActive());
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 2000);
  const QString before = Windows().Find<TAboutForm>()->InfoLabel->text();
  QMetaObject::invokeMethod(timer, "timeout");
  EXPECT_FALSE(timer->isActive());
  EXPECT_NE(Windows().Find<TAboutForm>()->InfoLabel->text(), before);

  Windows().Find<TMainForm>()->Help1->trigger();
  EXPECT_TRUE(Windows().Find<TAboutForm>()->isVisible());
  Windows().Find<TAboutForm>()->close();  // its close box hides it
  EXPECT_TRUE(Windows().Find<TAboutForm>());
  EXPECT_FALSE(Windows().Find<TAboutForm>()->isVisible());

  // Closing the frame ends the event loop, even with a tool window shown.
  Windows().Find<TAboutForm>()->show();
  bool stillRunning = false;
  QTimer::singleShot(0, Windows().Find<TMainForm>(), [] { Windows().Find<TMainForm>()->close(); });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    stillRunning = true;
    QCoreApplication::quit();
  });
  watchdog.start(3000);
  QCoreApplication::exec();
  EXPECT_FALSE(stillRunning);

  DestroyApplicationWindows();
  EXPECT_FALSE(Windows().Find<TMainForm>());
  EXPECT_FALSE(Windows().Find<TAboutForm>());
}

}  // namespace
