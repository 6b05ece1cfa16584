// The event list window with a scoring window on an offscreen screen: the
// event file is read with the recording, shown in the list, and a click or a
// key on an event moves the scoring window to its stimulation and frames it.
#include "gui/scoring/Eventdataunit.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <memory>

#include "core/events/StimulationData.h"
#include "gui/scoring/Scoringunit.h"
#include "gui/shared/Windows.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "platform/PassRunner.h"
#include "support/EventFileWriter.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"
#include "support/gui/ScoringWindow.h"
#include "support/gui/ScoringControls.h"

namespace morvane {
namespace {

class EventDataFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RecordingWriter w;
    w.RecordDuration(10)
        .AddAd({.label = "EEG", .sampleRate = 10})
        .AdSamples([](int, std::int64_t) { return 0.0; })
        .Records(720);  // 2 hours
    path_ = dir_.File("rat1.odf");
    w.Write(path_);
    list_ = std::make_unique<TEventDataForm>();
    Windows().Set<TEventDataForm>(list_.get());
  }

  std::unique_ptr<TScoringForm> Open(bool start = true) {
    auto form = test::ShowScoringWindow();
    EXPECT_TRUE(start ? test::OpenAndStartScoring(*form, path_, 7200) : test::OpenRecordingIn(*form, path_));
    return form;
  }

  static int RedPixelsOnBottomRow(const TScoringForm& f) {
    const TExpandedGeometry g = f.ExpandedGeometry();
    int n = 0;
    for (int x = 0; x < g.Width; ++x) n += ControlsOf(f).ExpandedImage->Canvas().Pixels(x, g.Height - 1) == clRed;
    return n;
  }

  test::TempDir dir_;
  std::string path_;
  std::unique_ptr<TEventDataForm> list_;
};

TEST_F(EventDataFormTest, StartsEmptyWithItsColumns) {
  EXPECT_EQ(list_->windowTitle(), "Event Data");
  EXPECT_TRUE(list_->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(list_->DataSG->RowCount(), 1000);
  EXPECT_EQ(list_->DataSG->ColCount(), 7);
  EXPECT_EQ(list_->DataSG->Cells(4, 0), "Time (Sec)");
  EXPECT_EQ(list_->DataSG->ColWidth(3), 180);
  for (int c = 0; c < 7; ++c)  // each header shown whole
    EXPECT_GE(list_->DataSG->ColWidth(c), list_->DataSG->TextWidthOf(c, 1)) << list_->DataSG->Cells(c, 0);
  EXPECT_EQ(list_->width(), 400);
  list_->resize(700, 300);  // snaps back
  EXPECT_EQ(list_->size(), QSize(400, 400));
  EXPECT_TRUE(list_->Panel1->isHidden());
}

TEST_F(EventDataFormTest, RecordingsEventFileIsListedAndARowJumpsToItsStimulation) {
  test::EventFileWriter w;
  w.Kind(0).AddSeconds(1234).AddSeconds(1240).AddSeconds(5000);
  w.Write(dir_.File("RAT1.EVE"));
  auto form = Open();
  EXPECT_EQ(list_->windowTitle().toStdString(), "Event Data [" + dir_.File("RAT1.EVE") + "]");
  EXPECT_EQ(list_->DataSG->Cells(0, 3), "3");
  EXPECT_EQ(list_->DataSG->Cells(2, 1), "1234000");
  EXPECT_EQ(form->Stimulation.Header.PairCount(), 2);

  // The button shows the list.
  ControlsOf(*form).EventButton->click();
  EXPECT_TRUE(list_->isVisible());

  EXPECT_EQ(RedPixelsOnBottomRow(*form), 0);
  list_->DataSGClickCell(0, 1);
  EXPECT_EQ(form->Recording.CurrentSegment(), 123);
  EXPECT_EQ(ControlsOf(*form).PageTrackBar->value(), 0);
  EXPECT_EQ(ControlsOf(*form).SegmentTrackBar->value(), 123);
  const TSpanEdges e = TimeSpanEdges(form->ExpandedGeometry(), 4000, 10000, 10);
  EXPECT_EQ(ControlsOf(*form).ExpandedImage->Canvas().Pixels(e.xa, form->ExpandedGeometry().Height - 1), clRed);
  EXPECT_EQ(ControlsOf(*form).ExpandedImage->Canvas().Pixels(e.xb, 0), clRed);

  // A key released on the row of the open stimulation goes to its start (next page).
  list_->DataSG->SetCurrentCell(0, 3);
  QTest::keyClick(list_->DataSG, Qt::Key_Down);
  list_->DataSG->SetCurrentCell(0, 3);
  list_->DataSGKeyUp();
  EXPECT_EQ(form->Recording.CurrentSegment(), 500);
  EXPECT_EQ(ControlsOf(*form).PageTrackBar->value(), 2);
  EXPECT_EQ(ControlsOf(*form).SegmentTrackBar->value(), 140);

  // Rows beyond the events and the header row change nothing.
  EXPECT_FALSE(list_->GoToStimulation(0));
  EXPECT_FALSE(list_->GoToStimulation(4));
  EXPECT_EQ(form->Recording.CurrentSegment(), 500);

  // While the list shows another window's event file its rows do not move this one.
  test::EventFileWriter other;
  other.Kind(0).AddSeconds(20).AddSeconds(30);
  other.Write(dir_.File("other.EVE"));
  TStimulationData summary;
  ASSERT_TRUE(summary.LoadEventFile(dir_.File("other.EVE")).Loaded());
  ShowLoadedEventFile(summary);
  EXPECT_FALSE(list_->GoToStimulation(1));
  EXPECT_EQ(form->Recording.CurrentSegment(), 500);
}

TEST_F(EventDataFormTest, TargetsOutsideTheScoreWindowAndNoScoringWindowAreIgnored) {
  test::EventFileWriter w;
  w.Kind(0).AddSeconds(9000).AddSeconds(9010);  // past the two-hour recording
  w.Write(dir_.File("rat1.eve"));
  auto form = Open();
  EXPECT_FALSE(list_->GoToStimulation(1));
  EXPECT_EQ(form->Recording.CurrentSegment(), 0);
  form.reset();
  EXPECT_FALSE(list_->GoToStimulation(1));
}

TEST_F(EventDataFormTest, DamagedEventFileIsToldAndLeavesNoEventsOrTableBehind) {
  test::EventFileWriter good;
  good.Kind(1).AddEvent({.timeMs = 100000}).AddEvent({.timeMs = 160000});
  good.Write(dir_.File("other.EVE"));
  TStimulationData other;
  ASSERT_TRUE(other.LoadEventFile(dir_.File("other.EVE")).Loaded());
  ShowLoadedEventFile(other);
  EXPECT_EQ(list_->DataSG->Cells(1, 2), "Data");

  test::EventFileWriter bad;
  bad.Kind(5);
  bad.Write(dir_.File("RAT1.EVE"));
  auto form = test::ShowScoringWindow();
  {
    ScriptedMessageBoxes boxes(ScriptMode::Lenient);
    ASSERT_TRUE(form->OpenRecordingFile(path_));
    const std::string told = "Event file " + dir_.File("RAT1.EVE") +
                             ": RecordFormat at offset 488 is 5; only 0 (16-byte events) and 1 (32-byte events) are known"
                             "\nIt is not an event file or it is damaged: use another copy of it.";
    bool found = false;
    for (const auto& b : boxes.Shown()) found = found || b.Text == told;
    EXPECT_TRUE(found) << boxes.Texts().back();
  }
  EXPECT_FALSE(form->Stimulation.IsOpen);
  EXPECT_EQ(form->Stimulation.Count(), 0);
  // The list keeps the last file that loaded.
  EXPECT_EQ(list_->windowTitle().toStdString(), "Event Data [" + dir_.File("other.EVE") + "]");
}

// A large event file is read on the window's pass runner: the window answers
// meanwhile and "Cancel" leaves no events and says nothing; read in full, the
// list shows every event without a text kept per event.
TEST_F(EventDataFormTest, ALargeEventFileIsReadWithProgressAndCanBeCancelled) {
  test::EventFileWriter w;
  w.Kind(0);
  constexpr std::uint32_t kEvents = 300000;  // 4.8 MB: more than is read at once
  for (std::uint32_t i = 0; i < kEvents; ++i) w.AddSeconds(i);
  w.Write(dir_.File("RAT1.EVE"));
  ASSERT_GT(static_cast<std::int64_t>(512 + 16 * kEvents), kEventBytesReadAtOnce);
  auto form = test::ShowScoringWindow();
  {
    ScriptedMessageBoxes boxes(ScriptMode::Lenient);
    QSignalSpy finished(form->Runner, &TPassRunner::Finished);
    // "Cancel" as the read starts, before its thread runs.
    QObject::connect(form->Runner, &TPassRunner::Started, form.get(), [&form] { form->Runner->Cancel(); },
                     Qt::SingleShotConnection);
    ASSERT_TRUE(form->OpenRecordingFile(path_));
    ASSERT_TRUE(finished.wait(60000));
    for (const auto& b : boxes.Shown()) EXPECT_EQ(b.Text.find("Event file"), std::string::npos) << b.Text;
  }
  EXPECT_FALSE(form->Stimulation.IsOpen);
  EXPECT_EQ(form->Stimulation.Count(), 0);
  EXPECT_EQ(list_->windowTitle(), "Event Data");
  {
    ScriptedMessageBoxes boxes(ScriptMode::Lenient);
    QSignalSpy finished(form->Runner, &TPassRunner::Finished);
    ASSERT_TRUE(form->OpenRecordingFile(path_));
    EXPECT_TRUE(form->PassRunning());
    EXPECT_FALSE(form->Stimulation.IsOpen);  // taken when the read has ended
    ASSERT_TRUE(finished.wait(60000));
  }
  ASSERT_TRUE(form->Stimulation.IsOpen);
  EXPECT_EQ(form->Stimulation.Count(), kEvents);
  EXPECT_EQ(list_->windowTitle().toStdString(), "Event Data [" + dir_.File("RAT1.EVE") + "]");
  EXPECT_EQ(list_->DataSG->RowCount(), static_cast<int>(kEvents) + 1);
  EXPECT_EQ(list_->DataSG->Cells(0, kEvents), std::to_string(kEvents));
  EXPECT_EQ(list_->DataSG->Cells(2, kEvents), "299999000");
  EXPECT_EQ(list_->DataSG->Cells(4, 1), "          0.000");
  EXPECT_EQ(list_->DataSG->Cells(1, 1), "");  // kind 0 has no type
}

}  // namespace
}  // namespace morvane
