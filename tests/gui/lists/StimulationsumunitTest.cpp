/*
 * Tests the score/stimulation list window. Score files come from a helper that fills every segment
 * with state 1, and the window is opened through its Open button with a queued dialog answer, or
 * through OpenScoreFile. Opening a score file also reads the .EVE event file and the .ODF
 * recording of the same stem beside it when they exist. These fill the stimulation page, the start
 * time, the Sum button and the event list window registered in Windows(). Large event files are
 * read on the form's Runner and can be cancelled, and old .SCR files are listed under day, hour
 * and segment.
 */
#include "gui/lists/Stimulationsumunit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>

#include <cstring>
#include <memory>
#include <vector>

#include "gui/scoring/Eventdataunit.h"
#include "gui/shared/Windows.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "platform/PassRunner.h"
#include "support/EventFileWriter.h"
#include "support/RecordingWriter.h"
#include "support/ScoreFileWriter.h"
#include "support/TempDir.h"

namespace morvane {
namespace {

class StimSumFormTest : public ::testing::Test {
 protected:
  // Writes seconds / 10 segments of 10 s, all in state 1, and returns the path; 3600 s gives 360
  // segments.
  std::string Slp(const std::string& name, std::int64_t seconds) {
    const std::string path = dir_.File(name);
    test::WriteFileBytes(path, test::ScoreFileBytes(10, test::ByteVector(static_cast<std::size_t>(seconds / 10), 1)));
    return path;
  }
  test::TempDir dir_;
  TStimSumForm form;
  ScriptedMessageBoxes boxes{ScriptMode::Strict};
  ScriptedFileDialogs dialogs{ScriptMode::Strict};
};

TEST_F(StimSumFormTest, StartsAsTheScoreStimulationListAndTheFrameEntryTurnsItIntoTheStimulationList) {
  EXPECT_EQ(form.windowTitle(), "Score/Stimulation List");
  EXPECT_EQ(form.width(), 661);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(form.SummaryButton->isEnabled());
  EXPECT_EQ(form.DataPageControl->count(), 4);
  EXPECT_EQ(form.DataPageControl->tabText(3), "Temperature Limits");
  EXPECT_EQ(form.SG->ColCount(), 15);
  EXPECT_EQ(form.StimSG->ColCount(), 6);
  EXPECT_EQ(form.SumSG->ColCount(), 13);
  EXPECT_EQ(form.SumSG->FixedRows(), 2);
  EXPECT_EQ(form.SG->RowCount(), 8641);
  EXPECT_EQ(form.BlockLengthUpDown->value(), 2);
  EXPECT_EQ(form.DelaySecUpDown->singleStep(), 10);
  // ListMode 1 is the combined list; ShowAsStimulationList switches it to 2 and widens the window
  // to 990.
  EXPECT_EQ(form.ListMode, 1);
  form.ShowAsStimulationList();
  EXPECT_EQ(form.windowTitle(), "Score List");
  EXPECT_EQ(form.width(), 990);
  EXPECT_EQ(form.ListMode, 2);
  EXPECT_FALSE(form.SEFCheckBox->isChecked());
}

TEST_F(StimSumFormTest, OpenListsEventsSumsAndTellsTheEventList) {
  TEventDataForm list;
  // The event list window is registered so the Open can fill it; it is cleared at the end, before
  // the local window is destroyed.
  Windows().Set<TEventDataForm>(&list);
  test::RecordingWriter w;
  // StartTime 0.25 shows as 06:00:00, a quarter of 24 h. 360 records of 10 s match the 3600-s
  // score file.
  w.RecordDuration(10).StartDate(39877).StartTime(0.25).AddAd({.sampleRate = 1}).Records(360);
  w.Write(dir_.File("RAT1.ODF"));
  const std::string slp = Slp("RAT1.slp", 3600);
  test::EventFileWriter eve;
  // Four stimulation events, at 100, 160, 400 and 460 s.
  eve.Kind(0).AddSeconds(100).AddSeconds(160).AddSeconds(400).AddSeconds(460);
  eve.Write(dir_.File("RAT1.EVE"));
  form.ShowAsStimulationList();
  form.DelayHourUpDown->setValue(1);
  dialogs.QueueFile(slp);
  form.OpenBitBtn->click();
  EXPECT_EQ(form.DelayHourUpDown->value(), 0);  // delays reset before the dialog
  EXPECT_EQ(form.windowTitle().toStdString(), "Score List [" + slp + "]");
  EXPECT_EQ(form.TimeLabel->text(), "Data Start Time: 06:00:00");
  EXPECT_TRUE(form.SummaryButton->isEnabled());
  EXPECT_EQ(form.EventFileLabel->text(), "");  // the events loaded: nothing to say
  EXPECT_EQ(form.SG->Cells(4, 16), "10");
  EXPECT_EQ(form.SG->Cells(14, 16), "1");
  // The third event's seconds, 400, which lie within hour 0.
  EXPECT_EQ(form.StimSG->Cells(2, 3), "400");
  EXPECT_EQ(form.BlockNumStaticText->text(), "1");
  EXPECT_EQ(list.windowTitle().toStdString(), "Event Data [" + dir_.File("RAT1.EVE") + "]");
  EXPECT_EQ(list.DataSG->Cells(2, 1), "100000");

  form.SummaryButton->click();
  EXPECT_EQ(form.DataPageControl->currentWidget(), form.SumSG);
  EXPECT_EQ(form.SumSG->Cells(0, 2), "Sum");
  EXPECT_EQ(form.SumSG->Cells(1, 2), "  60.00");
  EXPECT_EQ(form.SumSG->Cells(2, 2), "   2.00");
  EXPECT_EQ(form.SumSG->Cells(3, 2), "   3.33");

  // Copy takes the active page: the summary here.
  form.CopyButton->click();

  // A delay beyond the file is told; nothing negative is sized.
  form.DelayDayUpDown->setValue(3);
  // A three-day delay, 3 × 86400 = 259200 s, lies beyond the 3600-s file. The box says so and the
  // block count drops to 0.
  boxes.Expect("The analysis start (259200 s) lies beyond the end of the score file (3600 s)");
  form.SummaryButton->click();
  EXPECT_EQ(form.BlockNumStaticText->text(), "0");

  // The next score file has neither an event file nor a recording.
  form.DelayDayUpDown->setValue(0);
  const std::string other = Slp("RAT2.slp", 3600);
  dialogs.QueueFile(other);
  form.OpenBitBtn->click();
  // With no RAT2.EVE, Sum is disabled, and the same reason appears in the label, its accessible
  // description and the button's tooltip.
  EXPECT_FALSE(form.SummaryButton->isEnabled());
  // ... and the window says why.
  const QString note = "No RAT2.EVE beside the score file: no stimulation events, \"Sum\" is not available";
  EXPECT_EQ(form.EventFileLabel->text(), note);
  EXPECT_EQ(form.EventFileLabel->accessibleDescription(), note);
  EXPECT_EQ(form.SummaryButton->toolTip(), note);
  EXPECT_EQ(form.TimeLabel->text(), "Data Start Time:");
  EXPECT_EQ(form.SG->Cells(4, 16), "");
  // The event list window keeps the first file's events.
  EXPECT_EQ(list.windowTitle().toStdString(), "Event Data [" + dir_.File("RAT1.EVE") + "]");
  Windows().Set<TEventDataForm>(nullptr);
}

// A large event file beside the score file is read on the window's runner:
// "Cancel" lists the scores without events and says why; read in full, the
// "Event List" page shows every event, its texts made when shown.
TEST_F(StimSumFormTest, LargeEventFileIsReadWithProgressAndCanBeCancelled) {
  const std::string slp = Slp("RAT1.slp", 3600);
  test::EventFileWriter eve;
  eve.Kind(0);
  constexpr std::uint32_t kEvents = 300000;  // 4.8 MB: more than is read at once
  for (std::uint32_t i = 0; i < kEvents; ++i) eve.AddSeconds(i);
  eve.Write(dir_.File("RAT1.EVE"));
  // The file must be larger than kEventBytesReadAtOnce so it is read in parts: 512 bytes plus 16
  // per event, 4.8 MB for 300000 events.
  ASSERT_GT(static_cast<std::int64_t>(512 + 16 * kEvents), kEventBytesReadAtOnce);
  {
    QSignalSpy finished(form.Runner, &TPassRunner::Finished);
    // The single-shot connection cancels only the first pass, as soon as it starts, so the second
    // Open below runs in full.
    QObject::connect(form.Runner, &TPassRunner::Started, &form, [this] { form.Runner->Cancel(); },
                     Qt::SingleShotConnection);
    ASSERT_TRUE(form.OpenScoreFile(slp));
    ASSERT_TRUE(finished.wait(60000));
  }
  EXPECT_FALSE(form.SummaryButton->isEnabled());
  EXPECT_EQ(form.EventFileLabel->text(),
            "RAT1.EVE was not read (stopped): no stimulation events, \"Sum\" is not available");
  EXPECT_EQ(form.SG->Cells(2, 16), "16");  // the scores are listed
  EXPECT_EQ(form.StimSG->Cells(0, 1), "");
  {
    QSignalSpy finished(form.Runner, &TPassRunner::Finished);
    ASSERT_TRUE(form.OpenScoreFile(slp));
    EXPECT_TRUE(form.Runner->Running());
    // A second call while the first is running is refused with false.
    EXPECT_FALSE(form.OpenScoreFile(slp));  // one at a time
    ASSERT_TRUE(finished.wait(60000));
  }
  EXPECT_TRUE(form.SummaryButton->isEnabled());
  EXPECT_EQ(form.EventFileLabel->text(), "");
  // A heading row, one row per event, and an empty last row.
  EXPECT_EQ(form.StimSG->RowCount(), static_cast<int>(kEvents) + 2);
  EXPECT_EQ(form.StimSG->Cells(0, kEvents), std::to_string(kEvents));
  EXPECT_EQ(form.StimSG->Cells(1, kEvents), "83");    // 299999 s: hour 83 ...
  EXPECT_EQ(form.StimSG->Cells(2, kEvents), "1199");  // ... and 1199 s
  EXPECT_EQ(form.StimSG->Cells(3, kEvents), "0");
  EXPECT_EQ(form.StimSG->Cells(0, kEvents + 1), "");
}

// An old score file: its states and temperatures under "Day", "Hour" and
// "Segment", also after "Correct"; no start time in the label.
TEST_F(StimSumFormTest, OldScoreFileListsUnderDayHourSegment) {
  std::vector<std::uint8_t> bytes;
  // Each old entry is six bytes: a state byte, a zero byte, and the four bytes of a float
  // temperature.
  for (float t : {36.5f, 38.0f}) {
    bytes.push_back(0x30);  // REMS
    bytes.push_back(0);
    std::uint8_t b[4];
    std::memcpy(b, &t, 4);
    bytes.insert(bytes.end(), b, b + 4);
  }
  const std::string scr = dir_.File("RAT1.SCR");
  test::WriteFileBytes(scr, bytes);
  form.ShowAsStimulationList();
  dialogs.QueueFile(scr);
  form.OpenBitBtn->click();
  const char* heads[] = {"Day", "Hour", "Segment", "State (d1)", "Temp (d1)"};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(form.SG->Cells(c, 0), heads[c]) << c;
  EXPECT_EQ(form.SG->Cells(3, 1), "3");
  // The old format carries no start time, so the label shows none.
  EXPECT_EQ(form.TimeLabel->text(), "Data Start Time:");
  form.CorrectButton->click();
  for (int c = 0; c < 5; ++c) EXPECT_EQ(form.SG->Cells(c, 0), heads[c]) << c;
  // After Correct, row 1 keeps 36.5 in column 5 and row 2's 38.0 is left blank.
  EXPECT_EQ(form.SG->Cells(5, 1), "   36.5");
  EXPECT_EQ(form.SG->Cells(5, 2), "");
}

}  // namespace
}  // namespace morvane
