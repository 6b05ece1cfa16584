#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/common/Errors.h"
#include "gui/app/Aboutunit.h"
#include "gui/app/Application.h"
#include "gui/shared/CloseQuery.h"
#include "gui/shared/Windows.h"
#include "gui/app/Mainunit.h"
#include "gui/analysis/Channeloperationunit.h"
#include "gui/analysis/Correlationunit.h"
#include "gui/dsp/Filterunit.h"
#include "gui/export/Originaldatalistunit.h"
#include "gui/lists/Scorelistunit.h"
#include "gui/lists/Stimdatalistunit.h"
#include "gui/lists/Stimulationsumunit.h"
#include "gui/scoring/Scoringunit.h"
#include "gui/summaries/Fftunit.h"
#include "gui/summaries/Sleepunit.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "core/scoring/OpenRecording.h"
#include "support/RecordingWriter.h"
#include "support/ScoreFileWriter.h"
#include "support/TempDir.h"

using namespace morvane;

namespace {

// A child that counts the close questions it is asked and may refuse them.
class DummyChild : public QWidget {
 public:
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

// A filter designer whose showing fails, as a handler's error would.
class FailingFilterForm : public TFilterForm {
 public:
  void setVisible(bool visible) override {
    if (visible) throw Error("CubicSpline: the tabulated values are not distinct");
    TFilterForm::setVisible(visible);
  }
};

// The frame with the real scoring and group-summary windows it creates: the
// open and save dialogs are scripted (an unqueued one is cancelled), boxes
// are answered OK.
class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override { frame = std::make_unique<TMainForm>(); }

  void Activate(QWidget* child) {
    frame->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(child->parentWidget()));
  }
  // A recording of one minute, new for each call, queued for the next open dialog.
  std::string QueueRecording() {
    const std::string path = dir.File("RAT" + std::to_string(++recordings) + ".ODF");
    test::RecordingWriter w;
    w.RecordDuration(10).AddAd(test::AdChannel{}).Records(6);
    w.Write(path);
    dialogs.QueueFile(path);
    return path;
  }
  // The recording open in `form` ("" without one).
  static std::string OpenIn(const TScoringForm* form) {
    return form && form->Recording.IsOpen() ? form->Recording.RecordingPath() : std::string();
  }
  // Open dialogs shown so far, and save dialogs with `title`.
  int Opens() const {
    return static_cast<int>(std::count_if(dialogs.Calls().begin(), dialogs.Calls().end(),
                                          [](const TDialogCall& c) { return !c.Save; }));
  }
  int Saves(const std::string& title) const {
    return static_cast<int>(std::count_if(dialogs.Calls().begin(), dialogs.Calls().end(),
                                          [&](const TDialogCall& c) { return c.Save && c.Title == title; }));
  }
  // Each save of a summary asks for the file of its first table first.
  int SleepSaves() const { return Saves("  Save Score Results AS"); }
  int FFTSaves() const { return Saves("  Save FFT Stat List AS"); }
  // A sleep summary holding a run's results (before a run its save says
  // there is nothing to save and shows no dialog).
  static void WithResults(TSleepForm* form) {
    if (form) form->Summary.GroupCount = 1;
  }
  // A child put straight into the frame's MDI area.
  template <class Child>
  QPointer<Child> AddChild() {
    auto* child = new Child;
    frame->MdiArea->addSubWindow(child)->show();
    return child;
  }

  test::TempDir dir;
  int recordings = 0;
  ScriptedFileDialogs dialogs{ScriptMode::Lenient};
  ScriptedMessageBoxes boxes{ScriptMode::Lenient};
  std::unique_ptr<TMainForm> frame;
};

TEST_F(MainFormTest, OpenActsOnlyOnTheNewestScoringWindowWhenItIsActive) {
  frame->OpenClick();  // no scoring window yet
  EXPECT_EQ(Opens(), 0);
  const std::string one = QueueRecording(), two = QueueRecording();
  frame->Score1Click();
  QPointer<TScoringForm> first = Windows().Find<TScoringForm>();
  frame->Score1Click();
  QPointer<TScoringForm> second = Windows().Find<TScoringForm>();
  ASSERT_TRUE(first && second);
  ASSERT_NE(first, second);
  EXPECT_EQ(frame->ScoringOpen, 1);
  EXPECT_TRUE(frame->isMaximized());
  EXPECT_EQ(frame->MdiArea->subWindowList().size(), 2);
  EXPECT_EQ(OpenIn(first), one);  // "&Score" runs the open routine of the new window
  EXPECT_EQ(OpenIn(second), two);
  EXPECT_TRUE(frame->IsActiveChild(second));  // the new window becomes active

  const std::string three = QueueRecording();
  frame->OpenClick();
  EXPECT_EQ(OpenIn(second), three);
  EXPECT_EQ(Opens(), 3);
  Activate(first);
  frame->OpenClick();  // the older window is active: nothing
  EXPECT_EQ(Opens(), 3);
  EXPECT_EQ(OpenIn(first), one);
  EXPECT_EQ(OpenIn(second), three);
}

// A recording open in one scoring window is not opened in a second one: the
// new window goes and the window that has it comes to the front, whether the
// second open names it as the first did, in another letter case of its stem
// (the same companion files), through another spelling of its folder, or
// replaces another recording in an open window.
TEST_F(MainFormTest, ARecordingAlreadyOpenRaisesTheWindowThatHasIt) {
  frame->show();
  const std::string path = QueueRecording();  // .../RAT1.ODF
  frame->Score1Click();
  QPointer<TScoringForm> first = Windows().Find<TScoringForm>();
  ASSERT_EQ(OpenIn(first), path);
  const std::string folder = dir.Path();
  const std::string spellings[] = {path, folder + "/rat1.odf", folder + "/./sub/../RAT1.ODF"};
  std::filesystem::create_directory(folder + "/sub");
  for (const std::string& again : spellings) {
    SCOPED_TRACE(again);
    const std::string other = QueueRecording();  // a second window with another recording ...
    frame->Score1Click();
    QPointer<TScoringForm> second = Windows().Find<TScoringForm>();
    ASSERT_EQ(OpenIn(second), other);
    ASSERT_TRUE(frame->IsActiveChild(second));
    dialogs.QueueFile(again);  // ... is asked to open the first one's
    frame->OpenClick();
    QTest::qWait(0);
    EXPECT_EQ(OpenIn(second), other);  // kept what it had
    EXPECT_TRUE(frame->IsActiveChild(first));
    dialogs.QueueFile(again);  // a new window for it goes again
    frame->Score1Click();
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->MdiArea->subWindowList().size(), 2);
    EXPECT_TRUE(frame->IsActiveChild(first));
    EXPECT_EQ(OpenIn(first), path);
    second->CloseWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// One score file, one window, whatever the links: folder D holds a copy of
// A's recording and a score file that is A's under another name (a symbolic
// or hard link). Opening D's recording while A's window is open says so,
// naming both score files, and raises A's window; no second window is left,
// and the scores D's window would have written over A's are never written.
// A copy of the score file is another file: D opens in a window of its own.
TEST_F(MainFormTest, AScoreFileOpenInOneWindowIsNeverOpenedInASecondThroughALink) {
  frame->show();
  namespace fs = std::filesystem;
  const std::string a = dir.File("A"), recordingA = a + "/RAT1.ODF", scoreA = a + "/RAT1.slp";
  fs::create_directories(a);
  test::RecordingWriter w;
  w.RecordDuration(10).AddAd(test::AdChannel{}).Records(6);
  w.Write(recordingA);
  dialogs.QueueFile(recordingA);
  frame->Score1Click();
  QPointer<TScoringForm> first = Windows().Find<TScoringForm>();
  ASSERT_EQ(OpenIn(first), recordingA);
  ASSERT_TRUE(fs::exists(scoreA));
  struct Case {
    const char* what;
    std::function<void(const std::string&, const std::string&)> link;
    bool shared;
  };
  const Case cases[] = {
      {"symbolic link", [](const std::string& from, const std::string& to) { fs::create_symlink(from, to); }, true},
      {"hard link", [](const std::string& from, const std::string& to) { fs::create_hard_link(from, to); }, true},
      {"copy", [](const std::string& from, const std::string& to) { fs::copy_file(from, to); }, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string d = dir.File("D" + std::to_string(++n)), recordingD = d + "/RAT1.ODF", scoreD = d + "/RAT1.slp";
    fs::create_directories(d);
    fs::copy_file(recordingA, recordingD);
    c.link(scoreA, scoreD);
    const std::vector<std::uint8_t> before = test::ReadFileBytes(scoreA);
    const std::size_t shown = boxes.Shown().size();
    dialogs.QueueFile(recordingD);
    frame->Score1Click();
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!c.shared) {
      ASSERT_EQ(frame->MdiArea->subWindowList().size(), 2);
      QPointer<TScoringForm> second = Windows().Find<TScoringForm>();
      EXPECT_EQ(OpenIn(second), recordingD);
      second->CloseWindow();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      continue;
    }
    ASSERT_EQ(boxes.Shown().size(), shown + 1);
    EXPECT_EQ(boxes.Shown().back().Text, LinkedScoreFileText(recordingD, scoreD, recordingA, scoreA));
    EXPECT_NE(boxes.Shown().back().Text.find(scoreD), std::string::npos);
    EXPECT_NE(boxes.Shown().back().Text.find(scoreA), std::string::npos);
    EXPECT_EQ(frame->MdiArea->subWindowList().size(), 1);  // the new window went again
    EXPECT_TRUE(frame->IsActiveChild(first));
    EXPECT_EQ(OpenIn(first), recordingA);
    EXPECT_EQ(test::ReadFileBytes(scoreA), before);
  }
}

TEST_F(MainFormTest, OpenDoesNothingOnceTheNewestWindowIsGone) {
  // The open dialog is cancelled: the new window closes again.
  dialogs.QueueCancel();
  frame->Score1Click();
  QTest::qWait(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Windows().Find<TScoringForm>());
  EXPECT_EQ(frame->ScoringOpen, 1);
  const int opens = Opens();
  frame->OpenClick();
  EXPECT_EQ(Opens(), opens);
}

// A cancelled "&Score" beside an open scoring window: the window that stays is
// again the one "Open" acts on, and the command is enabled for it.
TEST_F(MainFormTest, ACancelledScoreLeavesOpenToTheScoringWindowThatStays) {
  QueueRecording();
  frame->Score1Click();
  QPointer<TScoringForm> first = Windows().Find<TScoringForm>();
  ASSERT_TRUE(first);
  dialogs.QueueCancel();
  frame->Score1Click();
  QTest::qWait(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QTest::qWait(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(frame->MdiArea->subWindowList().size(), 1);
  EXPECT_EQ(Windows().Find<TScoringForm>(), first.data());
  EXPECT_TRUE(frame->IsActiveChild(first));
  EXPECT_TRUE(frame->Open1->isEnabled());
  EXPECT_TRUE(frame->FileOpenBitBtn->isEnabled());
  const std::string another = QueueRecording();
  frame->OpenClick();
  EXPECT_EQ(OpenIn(first), another);
}

// The children are switched from the keyboard: Ctrl+Tab and Ctrl+F6 forward,
// with Shift back.
TEST_F(MainFormTest, CtrlTabAndCtrlF6SwitchTheChildren) {
  frame->Sleep1Click();
  QPointer<TSleepForm> sleepWin = Windows().Find<TSleepForm>();
  frame->FFT1Click();
  QPointer<TFFTForm> fftWin = Windows().Find<TFFTForm>();
  ASSERT_TRUE(sleepWin && fftWin);
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  ASSERT_TRUE(frame->IsActiveChild(fftWin));
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QWidget* active;
  };
  const Step steps[] = {
      {Qt::Key_Tab, Qt::ControlModifier, sleepWin},
      {Qt::Key_Tab, Qt::ControlModifier, fftWin},
      {Qt::Key_F6, Qt::ControlModifier, sleepWin},
      {Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier, fftWin},
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, sleepWin},
  };
  for (const Step& s : steps) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
    QTest::keyPress(target, Qt::Key_Control);
    QTest::keyClick(target, s.key, s.modifiers);
    QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : frame.get(), Qt::Key_Control);
    EXPECT_TRUE(frame->IsActiveChild(s.active)) << QKeySequence(s.modifiers | s.key).toString().toStdString();
  }
}

TEST_F(MainFormTest, SaveSavesOnlyTheActiveSummary) {
  frame->Sleep1Click();
  QPointer<TSleepForm> sleepWin = Windows().Find<TSleepForm>();
  frame->FFT1Click();
  QPointer<TFFTForm> fftWin = Windows().Find<TFFTForm>();
  QueueRecording();
  frame->Score1Click();
  ASSERT_TRUE(sleepWin && fftWin && Windows().Find<TScoringForm>());
  EXPECT_EQ(frame->SleepSummaryOpen, 1);
  EXPECT_EQ(frame->FFTSummaryOpen, 1);

  frame->SaveClick();  // the scoring window is active
  EXPECT_EQ(SleepSaves() + FFTSaves(), 0);

  Activate(sleepWin);
  frame->SaveClick();  // no run yet: told so, no dialog
  EXPECT_EQ(SleepSaves(), 0);
  ASSERT_FALSE(boxes.Shown().empty());
  EXPECT_EQ(boxes.Shown().back().Text, "There is nothing to save yet: \"Start\" computes the summary first.");
  WithResults(sleepWin);
  frame->SaveClick();
  EXPECT_EQ(SleepSaves(), 1);
  EXPECT_EQ(Saves("  Save Summary of Stat List AS"), 1);  // both of its tables
  EXPECT_EQ(FFTSaves(), 0);

  Activate(fftWin);
  frame->SaveClick();
  EXPECT_EQ(SleepSaves(), 1);
  EXPECT_EQ(FFTSaves(), 1);

  // A newer sleep summary is the one the registry names: the older one is no longer saved.
  frame->Sleep1Click();
  Activate(sleepWin);
  frame->SaveClick();
  EXPECT_EQ(SleepSaves(), 1);
}

TEST_F(MainFormTest, MenuEntriesAndButtonsReachTheirWindows) {
  // The start-up windows, registered as the application registers them.
  CreateApplicationWindows();
  TMainForm* app = Windows().Find<TMainForm>();
  ASSERT_TRUE(app);
  const auto shownTools = [] {
    std::set<std::string> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !qobject_cast<TMainForm*>(w)) shown.insert(w->metaObject()->className());
    return shown;
  };
  QueueRecording();
  app->Score1->trigger();
  EXPECT_EQ(app->MdiArea->subWindowList().size(), 1);
  QueueRecording();
  app->Open1->trigger();
  QueueRecording();
  app->FileOpenBitBtn->click();
  EXPECT_EQ(Opens(), 3);  // "&Score" itself, "Open", the button
  EXPECT_EQ(OpenIn(Windows().Find<TScoringForm>()), dir.File("RAT3.ODF"));
  app->Sleep1->trigger();
  WithResults(Windows().Find<TSleepForm>());
  app->Save1->trigger();
  app->SaveBitBtn->click();
  EXPECT_EQ(SleepSaves(), 2);
  app->FFT1->trigger();
  EXPECT_TRUE(Windows().Find<TFFTForm>());
  EXPECT_EQ(app->MdiArea->subWindowList().size(), 3);

  struct Entry {
    const char* name;
    std::function<void()> use;
    QWidget* window;
    const char* caption;  // the caption it is shown with ("": any)
  };
  const std::vector<Entry> entries = {
      {"original", [&] { app->O1->trigger(); }, Windows().Find<TOriginalDataListForm>(), ""},
      {"score list", [&] { app->ScoreData1->trigger(); }, Windows().Find<TScoreListForm>(), "Score List"},
      {"do list", [&] { app->DOList1->trigger(); }, Windows().Find<TStimDataListForm>(), ""},
      {"stimulation", [&] { app->StimulationData1->trigger(); }, Windows().Find<TStimSumForm>(), "Score List"},
      {"sef", [&] { app->SEF1->trigger(); }, Windows().Find<TScoreListForm>(), "SEF List"},
      {"channel op", [&] { app->ChOperationBitBtn->click(); }, Windows().Find<TChannelOperationForm>(), ""},
      {"correlation", [&] { app->CorrelationBitBtn->click(); }, Windows().Find<TCorrelationForm>(), ""},
      {"filter", [&] { app->FilterBitBtn->click(); }, Windows().Find<TFilterForm>(), ""},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(e.window);
    e.window->hide();
    e.use();
    EXPECT_TRUE(e.window->isVisible());
    if (*e.caption) EXPECT_EQ(e.window->windowTitle().toStdString(), e.caption);
    e.window->hide();
  }
  // "Save As", "Close" and the chart buttons do nothing.
  const std::set<std::string> before = shownTools();
  const std::size_t dialogsBefore = dialogs.Calls().size();
  app->SaveAs1->trigger();
  app->Close1->trigger();
  app->CopyBitBtn->click();
  app->PrintBitBtn->click();
  EXPECT_EQ(shownTools(), before);
  EXPECT_EQ(dialogs.Calls().size(), dialogsBefore);
  EXPECT_EQ(app->MdiArea->subWindowList().size(), 3);
  // ... and say so: they are shown disabled, the others enabled.
  for (QAction* idle : {app->SaveAs1, app->Close1}) EXPECT_FALSE(idle->isEnabled()) << idle->text().toStdString();
  for (QToolButton* idle : {app->CopyBitBtn, app->PrintBitBtn})
    EXPECT_FALSE(idle->isEnabled()) << idle->accessibleName().toStdString();
  for (QAction* live : {app->Save1, app->O1}) EXPECT_TRUE(live->isEnabled());
  for (QToolButton* live : {app->SaveBitBtn, app->FilterBitBtn}) EXPECT_TRUE(live->isEnabled());
  // "Open" and "Save" are live exactly while the active child is one they act
  // on; otherwise disabled, their tips saying what they need.
  struct Active {
    QWidget* child;
    bool open;
    bool save;
  };
  const Active actives[] = {{Windows().Find<TFFTForm>(), false, true},
                            {Windows().Find<TScoringForm>(), true, false},
                            {Windows().Find<TSleepForm>(), false, true}};
  for (const Active& a : actives) {
    ASSERT_TRUE(a.child);
    QMdiSubWindow* sub = nullptr;
    for (QMdiSubWindow* s : app->MdiArea->subWindowList())
      if (s->widget() == a.child || s == a.child) sub = s;
    ASSERT_TRUE(sub) << a.child->metaObject()->className();
    app->MdiArea->setActiveSubWindow(sub);
    SCOPED_TRACE(a.child->metaObject()->className());
    EXPECT_EQ(app->Open1->isEnabled(), a.open);
    EXPECT_EQ(app->FileOpenBitBtn->isEnabled(), a.open);
    EXPECT_EQ(app->Save1->isEnabled(), a.save);
    EXPECT_EQ(app->SaveBitBtn->isEnabled(), a.save);
    EXPECT_EQ(app->Open1->toolTip().contains("not available"), !a.open);
    EXPECT_EQ(app->SaveBitBtn->toolTip().contains("not available"), !a.save);
  }
  DestroyApplicationWindows();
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
    if (c.b == frame->FileOpenBitBtn || c.b == frame->SaveBitBtn) {  // no child yet: they say what they need
      EXPECT_TRUE(c.b->toolTip().startsWith(QString::fromLatin1(c.tip) + ": not available ("))
          << c.b->toolTip().toStdString();
    } else {
      EXPECT_EQ(c.b->toolTip(), c.tip) << c.b->objectName().toStdString();
    }
    EXPECT_FALSE(c.b->accessibleName().isEmpty());
  }
  EXPECT_EQ(frame->ChOperationBitBtn->accessibleName(), "Channel Operation");
}

TEST_F(MainFormTest, EntriesOfWindowsNotBuiltYetDoNothing) {
  TMainForm bare;  // no tool window is registered
  bare.OpenClick();
  bare.SaveClick();
  bare.O1Click();
  bare.ScoreData1Click();
  bare.DOList1Click();
  bare.StimulationData1Click();
  bare.SEF1Click();
  bare.ChOperationBitBtnClick();
  bare.CorrelationBitBtnClick();
  bare.FilterBitBtnClick();
  EXPECT_EQ(bare.ScoringOpen + bare.SleepSummaryOpen + bare.FFTSummaryOpen, 0);
  EXPECT_TRUE(bare.MdiArea->subWindowList().isEmpty());
  EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(MainFormTest, ExceptionInAHandlerIsShownAndTheFrameGoesOn) {
  {
    ScriptedMessageBoxes strict;
    strict.Expect("CubicSpline: the tabulated values are not distinct");
    FailingFilterForm filter;
    Windows().Set<TFilterForm>(&filter);
    frame->FilterBitBtn->click();
    Windows().Set<TFilterForm>(nullptr);
    ASSERT_EQ(strict.Shown().size(), 1u);
    EXPECT_EQ(strict.Shown()[0].Caption, "Error Message");
  }
  QueueRecording();
  frame->Score1->trigger();
  EXPECT_TRUE(Windows().Find<TScoringForm>());
  EXPECT_EQ(frame->MdiArea->subWindowList().size(), 1);
}

TEST_F(MainFormTest, OneRefusingChildKeepsEverythingOpen) {
  frame->show();
  QPointer<DummyChild> a = AddChild<DummyChild>();
  QPointer<DummyChild> b = AddChild<DummyChild>();
  QPointer<DummyChild> refusing = AddChild<DummyChild>();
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
  frame->show();
  QPointer<QueryChild> summary = AddChild<QueryChild>();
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
