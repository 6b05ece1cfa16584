// A running pass owns what it reads: for every long pass over a recording,
// the scoring window's own and the tool windows', held at its first poll,
// closing the scoring window, closing the frame, ending the program by a
// signal (the path SIGTERM takes) and destroying the scoring window all end
// without a crash, after the pass has stopped, and leave every file of the
// recording's folder as it was. The passes of the windows beside the scoring
// window (the original-data exports, the group summaries) are held the same
// way while the frame closes, their own window closes or the signal comes.
// A close confirmed after the pass has ended (the user left the question open
// meanwhile) is carried out at once; a second signal while the first waits
// ends the program at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest/QTest>

#include <signal.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "gui/analysis/Emgunit.h"
#include "gui/analysis/Rspunit.h"
#include "gui/app/Mainunit.h"
#include "gui/app/ShutdownGuard.h"
#include "gui/export/Originaldatalistunit.h"
#include "gui/scoring/Scoringunit.h"
#include "gui/scoring/Stageplotunit.h"
#include "gui/shared/Windows.h"
#include "gui/summaries/Fftunit.h"
#include "gui/summaries/Sleepunit.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "platform/PassRunner.h"
#include "support/PassLatch.h"
#include "support/PassWait.h"
#include "support/RecordingWriter.h"
#include "support/ScoreFileWriter.h"
#include "support/SpectrumFileWriter.h"
#include "support/TempDir.h"
#include "support/gui/ScoringControls.h"
#include "support/gui/ScoringWindow.h"
#include "support/gui/WindowSystem.h"

namespace morvane {
namespace {

using test::AdChannel;
using test::ByteVector;
using test::RecordingWriter;

// Every file of a folder and its bytes.
std::map<std::string, ByteVector> FolderBytes(const std::string& dir) {
  std::map<std::string, ByteVector> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = test::ReadFileBytes(entry.path().string());
  return files;
}

std::string WriteRecording(const test::TempDir& dir) { return test::WriteHourForEveryPass(dir, "Rat1.odf"); }

enum class End {
  CloseScoringWindow,
  CloseFrame,
  Signal,
  DestroyScoringWindow,
  // The pass ends while the close's question is open; then OK.
  CloseScoringWindowAfterTheEnd,
  CloseFrameAfterTheEnd,
  CloseOwnWindow,  // the window that runs the pass (not the scoring window's passes)
  // Once the progress dialogs are up, as the user does it: the frame's close
  // box (a window manager's close), Ctrl+W in the scoring window.
  CloseFrameFromTheWindowManager,
  CtrlWInTheScoringWindow,
};

bool AfterTheEnd(End end) { return end == End::CloseScoringWindowAfterTheEnd || end == End::CloseFrameAfterTheEnd; }

// While the question is open every pass ends (here: stopped as its "Cancel"
// would) and its end is handled, as it is under a real box's event loop.
void EndThePassesMeanwhile(ScriptedMessageBoxes& boxes) {
  boxes.WhileOpen = [] {
    for (TPassRunner* r : TPassRunner::All()) r->Cancel();
    QTRY_COMPARE_WITH_TIMEOUT(TPassRunner::RunningPasses(), 0, 60000);
    QApplication::processEvents();
  };
}

const char* EndName(End end) {
  switch (end) {
    case End::CloseScoringWindow: return "close the scoring window";
    case End::CloseFrame: return "close the frame";
    case End::Signal: return "SIGTERM";
    case End::DestroyScoringWindow: return "destroy the scoring window";
    case End::CloseScoringWindowAfterTheEnd: return "close the scoring window, the pass ends meanwhile";
    case End::CloseFrameAfterTheEnd: return "close the frame, the pass ends meanwhile";
    case End::CloseOwnWindow: return "close the window of the pass";
    case End::CloseFrameFromTheWindowManager: return "the frame's close box";
    case End::CtrlWInTheScoringWindow: return "Ctrl+W in the scoring window";
  }
  return "";
}

struct PassCase {
  const char* Name;
  bool RunsAnotherFirst = false;  // the files count from that one's end
  // Starts the pass on the window (true: started). `latch` is armed; a pass
  // that first runs another one to its end arms it again itself.
  std::function<bool(TScoringForm&, test::PassLatch&)> Start;
};

class PassHoldTest : public ::testing::Test {
 protected:
  // Until the progress dialog of every running pass that has one is shown.
  static void WaitForProgressDialogs() {
    for (TPassRunner* r : TPassRunner::All())
      if (r->Running() && r->UseDialog) {
        EXPECT_TRUE(QTest::qWaitFor([r] { return r->Dialog() && r->Dialog()->isVisible(); }, 5000));
      }
  }

  void RunCase(const PassCase& pass, End end) {
    SCOPED_TRACE(std::string(pass.Name) + ", " + EndName(end));
    test::TempDir dir;
    const std::string path = WriteRecording(dir);
    auto frame = std::make_unique<TMainForm>();
    frame->show();
    QPointer<TScoringForm> scoring(CreateScoringWindow(frame->MdiArea));
    ASSERT_TRUE(test::OpenAndStartScoring(*scoring, path, 3600));
    std::map<std::string, ByteVector> before = FolderBytes(dir.Path());
    {
      test::PassLatch latch;
      // A pass that runs another one first (the respiration run scores the
      // window before it searches) counts from where that one left the files.
      if (pass.RunsAnotherFirst)
        QObject::connect(scoring, &TScoringForm::PassFinished, scoring, [&] { before = FolderBytes(dir.Path()); },
                         Qt::SingleShotConnection);
      ASSERT_TRUE(pass.Start(*scoring, latch));
      ASSERT_TRUE(latch.WaitReached());
      ASSERT_TRUE(scoring->RefusesCommands());

      // A pass that ends before the answer may tell how it ended.
      ScriptedMessageBoxes boxes(AfterTheEnd(end) ? ScriptMode::Lenient : ScriptMode::Strict);
      if (AfterTheEnd(end)) EndThePassesMeanwhile(boxes);
      int exitCode = -1;
      switch (end) {
        case End::CloseScoringWindowAfterTheEnd:
          boxes.Queue(Answer::Ok);
          scoring->CloseWindow();
          QTRY_VERIFY_WITH_TIMEOUT(!scoring, 60000);
          EXPECT_TRUE(frame->isVisible());
          break;
        case End::CloseFrameAfterTheEnd:
          boxes.Queue(Answer::Ok);
          EXPECT_FALSE(frame->close());
          QTRY_VERIFY_WITH_TIMEOUT(!frame->isVisible(), 60000);
          break;
        case End::CloseOwnWindow:
          break;
        case End::CloseScoringWindow:
          boxes.Queue(Answer::Ok);
          scoring->CloseWindow();
          EXPECT_TRUE(scoring && scoring->isVisible());  // not before the pass has ended
          QTRY_VERIFY_WITH_TIMEOUT(!scoring, 60000);
          break;
        case End::CloseFrame:
          boxes.Queue(Answer::Ok);
          EXPECT_FALSE(frame->close());
          QTRY_VERIFY_WITH_TIMEOUT(!frame->isVisible(), 60000);
          break;
        case End::Signal:
          BeginShutdown(128 + SIGTERM, [&exitCode](int code) { exitCode = code; });
          QTRY_COMPARE_WITH_TIMEOUT(exitCode, 128 + SIGTERM, 60000);
          EXPECT_TRUE(boxes.Shown().empty());
          break;
        case End::DestroyScoringWindow:
          delete scoring->parentWidget();  // its sub-window, and with it the window
          EXPECT_FALSE(scoring);
          break;
        case End::CloseFrameFromTheWindowManager:
          boxes.Queue(Answer::Ok);
          WaitForProgressDialogs();
          EXPECT_FALSE(test::CloseFromWindowManager(frame.get()));
          EXPECT_EQ(boxes.Shown().size(), 1u);  // asked at once
          QTRY_VERIFY_WITH_TIMEOUT(!frame->isVisible(), 60000);
          break;
        case End::CtrlWInTheScoringWindow:
          boxes.Queue(Answer::Ok);
          WaitForProgressDialogs();
          frame->activateWindow();
          QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == frame.get(), 5000);
          QTest::keyClick(frame->windowHandle(), Qt::Key_W, Qt::ControlModifier);
          EXPECT_EQ(boxes.Shown().size(), 1u);  // asked at once
          QTRY_VERIFY_WITH_TIMEOUT(!scoring, 60000);
          EXPECT_TRUE(frame->isVisible());
          break;
      }
      QTRY_COMPARE_WITH_TIMEOUT(TPassRunner::RunningPasses(), 0, 60000);
      if (AfterTheEnd(end)) {
        ASSERT_FALSE(boxes.Shown().empty());
        EXPECT_NE(boxes.Shown()[0].Text.find("is still running over " + path), std::string::npos)
            << boxes.Shown()[0].Text;
      }
      if (end == End::CloseScoringWindow || end == End::CloseFrame || end == End::CloseFrameFromTheWindowManager ||
          end == End::CtrlWInTheScoringWindow) {
        ASSERT_EQ(boxes.Shown().size(), 1u);  // asked once
        EXPECT_NE(boxes.Shown()[0].Text.find("is still running over " + path), std::string::npos)
            << boxes.Shown()[0].Text;
      }
    }
    EXPECT_EQ(FolderBytes(dir.Path()), before);
    frame.reset();
    Windows().Set<TScoringForm>(nullptr);
  }
};

const PassCase kPasses[] = {
    {"Auto FFT", false,
     [](TScoringForm& f, test::PassLatch&) { return f.StartSpectra(test::NineWindowSpectra(), 10); }},
    {"Auto EMG", false, [](TScoringForm& f, test::PassLatch&) { return f.RunAutoScoring(ChannelTypeId::EMG, 0, 3600); }},
    {"Auto Temp", false, [](TScoringForm& f, test::PassLatch&) { return f.StartHourlyTemperature(10); }},
    {"EMG Compute", false, [](TScoringForm& f, test::PassLatch&) { return ShowScoringTool<TEMGForm>(&f)->Compute(); }},
    {"Respiration search", true,
     [](TScoringForm& f, test::PassLatch& latch) {
       latch.Release();  // the automatic scoring before the search runs through
       // Held from the search on: armed before the respiration window's
       // handler of the same signal starts it.
       QObject::connect(&f, &TScoringForm::PassFinished, &f, [&latch] { latch.Arm(); }, Qt::SingleShotConnection);
       TRSPForm* rsp = ShowRespirationWindow(f);
       if (!rsp->Run(std::make_pair(std::int64_t{0}, std::int64_t{3600}))) return false;
       return test::WaitForFinished(f.Runner) && rsp->Runner().Running();
     }},
    {"Respiration run, its scoring", false,
     [](TScoringForm& f, test::PassLatch&) {
       // Held in the automatic scoring: the search must not follow a stopped one.
       TRSPForm* rsp = ShowRespirationWindow(f);
       return rsp->Run(std::make_pair(std::int64_t{0}, std::int64_t{3600})) && f.Runner->Running();
     }},
    {"Stage plot", false,
     [](TScoringForm& f, test::PassLatch&) {
       ControlsOf(f).StageBitBtn->click();
       auto* plot = f.findChild<TStagePlotForm*>();
       return plot && plot->Runner().Running();
     }},
};

TEST_F(PassHoldTest, ClosingTheScoringWindowStopsThePassThenCloses) {
  for (const PassCase& pass : kPasses) RunCase(pass, End::CloseScoringWindow);
}

TEST_F(PassHoldTest, ClosingTheFrameStopsThePassThenCloses) {
  for (const PassCase& pass : kPasses) RunCase(pass, End::CloseFrame);
}

TEST_F(PassHoldTest, ATerminatingSignalStopsThePassThenEnds) {
  for (const PassCase& pass : kPasses) RunCase(pass, End::Signal);
}

TEST_F(PassHoldTest, DestroyingTheScoringWindowJoinsEveryPassFirst) {
  for (const PassCase& pass : kPasses) RunCase(pass, End::DestroyScoringWindow);
}

// The progress dialog holds no window: the frame's close box and Ctrl+W
// reach the windows while it is up, ask once, stop the pass and close.
TEST_F(PassHoldTest, TheFramesCloseBoxAndCtrlWAskWhileTheProgressDialogIsUp) {
  for (const PassCase& pass : kPasses) {
    RunCase(pass, End::CloseFrameFromTheWindowManager);
    RunCase(pass, End::CtrlWInTheScoringWindow);
  }
}

TEST_F(PassHoldTest, ACloseConfirmedAfterThePassEndedIsCarriedOut) {
  for (const PassCase& pass : kPasses) {
    RunCase(pass, End::CloseScoringWindowAfterTheEnd);
    RunCase(pass, End::CloseFrameAfterTheEnd);
  }
}

// A single open scoring window over the recording, scoring its hour.
struct OpenFrame {
  test::TempDir Dir;
  std::string Path = WriteRecording(Dir);
  std::unique_ptr<TMainForm> Frame = std::make_unique<TMainForm>();
  QPointer<TScoringForm> Scoring;
  ~OpenFrame() {
    Frame.reset();
    Windows().Set<TScoringForm>(nullptr);
  }
  bool Open() {
    Frame->show();
    Scoring = CreateScoringWindow(Frame->MdiArea);
    return test::OpenAndStartScoring(*Scoring, Path, 3600);
  }
};

// "Cancel" in the progress of a respiration run's automatic scoring ends the
// run: no search starts, nothing is told.
TEST_F(PassHoldTest, CancelInTheScoringOfARespirationRunEndsTheRun) {
  OpenFrame f;
  ASSERT_TRUE(f.Open());
  TRSPForm* rsp = ShowRespirationWindow(*f.Scoring);
  int searches = 0;
  QObject::connect(&rsp->Runner(), &TPassRunner::Started, rsp, [&searches] { ++searches; });
  ScriptedMessageBoxes boxes(ScriptMode::Strict);
  {
    test::PassLatch latch;
    ASSERT_TRUE(rsp->Run(std::make_pair(std::int64_t{0}, std::int64_t{3600})));
    ASSERT_TRUE(latch.WaitReached());
    f.Scoring->Runner->Cancel();  // what the progress dialog's "Cancel" does
    ASSERT_TRUE(test::WaitForFinished(f.Scoring->Runner));
  }
  QApplication::processEvents();
  EXPECT_EQ(searches, 0);
  EXPECT_FALSE(rsp->Running());
  EXPECT_FALSE(f.Scoring->RefusesCommands());
  EXPECT_TRUE(rsp->MessagePanel->isHidden());
  EXPECT_TRUE(boxes.Shown().empty());
}

// A second terminating signal while the first waits for the passes ends the
// program at once; the first's end never comes afterwards, and passes may
// start again only once the end is over.
TEST_F(PassHoldTest, ASecondSignalDuringTheWaitEndsAtOnce) {
  OpenFrame f;
  ASSERT_TRUE(f.Open());
  test::PassLatch latch;
  ASSERT_TRUE(f.Scoring->StartHourlyTemperature(10));
  ASSERT_TRUE(latch.WaitReached());
  int first = -1, second = -1;
  BeginShutdown(128 + SIGTERM, [&first](int code) { first = code; });
  EXPECT_TRUE(ShutdownPending());
  TPassRunner spare(f.Scoring.data());
  EXPECT_FALSE(spare.StartVoid([](TProgress&) {}));  // nothing starts while the program ends
  BeginShutdown(128 + SIGTERM, [&second](int code) { second = code; });
  EXPECT_EQ(second, 128 + SIGTERM);
  EXPECT_FALSE(ShutdownPending());
  QTRY_COMPARE_WITH_TIMEOUT(TPassRunner::RunningPasses(), 0, 60000);
  QTest::qWait(100);
  EXPECT_EQ(first, -1);
}

// ---- The passes of the other windows: closing the frame asks once, stops the
// pass and closes once it has ended; the signal stops it without a word.
// Either way the export's target is left as it was (absent or old).

struct OtherPassCase {
  const char* Name;
  const char* Asked;  // how the frame's question begins
  // Starts the pass over the folder's recording; the window it makes is kept
  // in `owned` (or is the frame's child). Null when nothing runs.
  std::function<TPassRunner*(TMainForm&, const test::TempDir&, const std::string&, std::unique_ptr<QWidget>&)> Start;
};

// Exports the recording's first hour, every channel, as `radio` picks it into `target`.
TPassRunner* StartExport(const test::TempDir& dir, const std::string& recording, std::unique_ptr<QWidget>& owned,
                         QRadioButton* TOriginalDataListForm::*radio, const char* target) {
  auto* list = new TOriginalDataListForm;
  owned.reset(list);
  Windows().Set<TOriginalDataListForm>(list);
  ScriptedFileDialogs dialogs(ScriptMode::Strict);
  dialogs.QueueFile(recording);
  list->OpenButton->click();
  for (int i = 0; i < list->ChannelCheckListBox->Count(); ++i) list->ChannelCheckListBox->Item(i)->setChecked(true);
  list->EndHourUpDown->setValue(1);
  (list->*radio)->click();
  dialogs.QueueFile(dir.File(target));
  list->ExtractButton->click();
  return list->Runner().Running() ? &list->Runner() : nullptr;
}

const OtherPassCase kOtherPasses[] = {
    {"Extract ODF", "\"Extract\" is still running in \"",
     [](TMainForm&, const test::TempDir& d, const std::string& r, std::unique_ptr<QWidget>& o) {
       return StartExport(d, r, o, &TOriginalDataListForm::ODFRadioButton, "Part1.odf");
     }},
    {"Extract EDF", "\"Extract\" is still running in \"",
     [](TMainForm&, const test::TempDir& d, const std::string& r, std::unique_ptr<QWidget>& o) {
       return StartExport(d, r, o, &TOriginalDataListForm::EDFRadioButton, "Part1.edf");
     }},
    {"Extract DAT", "\"Extract\" is still running in \"",
     [](TMainForm&, const test::TempDir& d, const std::string& r, std::unique_ptr<QWidget>& o) {
       return StartExport(d, r, o, &TOriginalDataListForm::DataRadioButton, "Part1.dat");
     }},
    {"Extract TXT", "\"Extract\" is still running in \"",
     [](TMainForm&, const test::TempDir& d, const std::string& r, std::unique_ptr<QWidget>& o) {
       return StartExport(d, r, o, &TOriginalDataListForm::TextRadioButton, "Part1.txt");
     }},
    {"Sleep summary", "\"Start\" is still running in \"Group Summary: Sleep\"",
     [](TMainForm& frame, const test::TempDir& d, const std::string&, std::unique_ptr<QWidget>&) -> TPassRunner* {
       TSleepForm* form = CreateSleepWindow(frame.MdiArea);
       form->TotalDayUpDown->setValue(0);
       form->TotalHourUpDown->setValue(1);
       form->SetSourceDirectory(QString::fromStdString(d.Path()));
       for (int i = 0; i < form->SourceFiles->count(); ++i)
         form->SourceFiles->item(i)->setSelected(form->SourceFiles->item(i)->text() == "Rat1.slp");
       form->AddBtnClick();
       form->FileSG->SetCells(2, 1, "1");
       return form->StartButtonClick() ? &form->Runner() : nullptr;
     }},
    {"FFT summary", "\"Start\" is still running in \"FFT Summary\"",
     [](TMainForm& frame, const test::TempDir& d, const std::string&, std::unique_ptr<QWidget>&) -> TPassRunner* {
       TFFTForm* form = CreateFFTWindow(frame.MdiArea);
       form->GroupNumEdit->setValue(1);
       form->TotalHoursEdit->setValue(1);
       form->BlockSizeEdit->setValue(30);
       form->HighBinEdit->setValue(6);
       form->GroupSG->SetCells(1, 1, "Saline");
       form->SetSourceDirectory(QString::fromStdString(d.Path()));
       form->SetMask("*.PDD");
       if (form->SourceFiles->count() < 1) return nullptr;
       form->SourceFiles->item(0)->setSelected(true);
       form->AddBtnClick();
       form->MatchBtnClick();
       form->StringGrid->SetCells(7, 1, "1");
       form->StringGrid->SetCells(8, 1, "1");
       return form->StartButtonClick() ? &form->Runner() : nullptr;
     }},
};

TEST_F(PassHoldTest, ClosingTheFrameOrASignalStopsAnExportOrSummaryFirst) {
  for (const OtherPassCase& pass : kOtherPasses) {
    for (const End end : {End::CloseFrame, End::CloseFrameAfterTheEnd, End::CloseOwnWindow, End::Signal}) {
      SCOPED_TRACE(std::string(pass.Name) + ", " + EndName(end));
      test::TempDir dir;
      const std::string path = WriteRecording(dir);
      // Beside it: an older target of two exports and the spectra of its hour.
      test::WriteFileBytes(dir.File("Part1.edf"), ByteVector{'o', 'l', 'd'});
      test::WriteFileBytes(dir.File("Part1.dat"), ByteVector{'o', 'l', 'd'});
      namespace lf = listfiles;
      lf::SpectrumFileLayout layout;
      layout.AD = {lf::SpectrumChannel{true, 0, 6}};
      layout.Segments = 360;
      layout.Power = [](std::int64_t, int, int bin) { return static_cast<float>(bin + 1); };
      ASSERT_TRUE(lf::WriteBytes(dir.File("Rat1.PDD"), lf::SpectrumFile(layout)));
      const std::map<std::string, ByteVector> before = FolderBytes(dir.Path());
      auto frame = std::make_unique<TMainForm>();
      frame->show();
      std::unique_ptr<QWidget> owned;
      {
        test::PassLatch latch;
        // Closing the window itself may ask whether to drop unsaved results.
        ScriptedMessageBoxes boxes(end == End::CloseFrame || end == End::Signal ? ScriptMode::Strict
                                                                                : ScriptMode::Lenient);
        TPassRunner* runner = pass.Start(*frame, dir, path, owned);
        ASSERT_NE(runner, nullptr);
        ASSERT_TRUE(latch.WaitReached());
        int exitCode = -1;
        QPointer<QWidget> own(runner->Window());
        if (end == End::CloseOwnWindow) {
          // Asks, stops the pass and closes (a summary: minimises) only that window.
          boxes.Queue(Answer::Ok);
          own->show();  // the export's window is made without showing it
          auto* sub = qobject_cast<QMdiSubWindow*>(own->parentWidget());
          if (sub) sub->close();
          else own->close();
          EXPECT_TRUE(own->isVisible());  // not before the pass has ended
          QTRY_VERIFY_WITH_TIMEOUT(!own || !own->isVisible() || (sub && sub->isMinimized()), 60000);
          EXPECT_TRUE(frame->isVisible());
          ASSERT_FALSE(boxes.Shown().empty());
          EXPECT_EQ(boxes.Shown()[0].Text.rfind(pass.Asked, 0), 0u) << boxes.Shown()[0].Text;
        } else if (end == End::CloseFrameAfterTheEnd) {
          EndThePassesMeanwhile(boxes);
          boxes.Queue(Answer::Ok);
          EXPECT_FALSE(frame->close());
          QTRY_VERIFY_WITH_TIMEOUT(!frame->isVisible(), 60000);
          ASSERT_FALSE(boxes.Shown().empty());
          EXPECT_EQ(boxes.Shown()[0].Text.rfind(pass.Asked, 0), 0u) << boxes.Shown()[0].Text;
        } else if (end == End::CloseFrame) {
          boxes.Queue(Answer::Ok);
          EXPECT_FALSE(frame->close());
          EXPECT_TRUE(frame->isVisible());  // not before the pass has ended
          QTRY_VERIFY_WITH_TIMEOUT(!frame->isVisible(), 60000);
          ASSERT_EQ(boxes.Shown().size(), 1u);  // asked once, and no word of the stop
          EXPECT_EQ(boxes.Shown()[0].Text.rfind(pass.Asked, 0), 0u) << boxes.Shown()[0].Text;
        } else {
          BeginShutdown(128 + SIGTERM, [&exitCode](int code) { exitCode = code; });
          QTRY_COMPARE_WITH_TIMEOUT(exitCode, 128 + SIGTERM, 60000);
          EXPECT_TRUE(boxes.Shown().empty());
        }
        // A window closed on its own goes with its runner.
        if (own) EXPECT_FALSE(runner->Running());
        QTRY_COMPARE_WITH_TIMEOUT(TPassRunner::RunningPasses(), 0, 60000);
      }
      EXPECT_EQ(FolderBytes(dir.Path()), before);
      frame.reset();
      owned.reset();
      Windows().Set<TOriginalDataListForm>(nullptr);
      Windows().Set<TSleepForm>(nullptr);
      Windows().Set<TFFTForm>(nullptr);
    }
  }
}

}  // namespace
}  // namespace morvane
