// The original-data window: its controls and enabling rules, opening a
// recording, the exports run from "Extract" with their dialogs and messages,
// and Cancel.
#include "gui/export/Originaldatalistunit.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QCheckBox>
#include <QFileDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <filesystem>
#include <memory>

#include "core/common/FileUtil.h"
#include "gui/app/Mainunit.h"
#include "gui/shared/Windows.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"
#include "support/PassWait.h"

using namespace morvane;

namespace {

// Fixture shared by every test below: a temporary directory, one window, and strict scripts for
// its message boxes and file dialogs. Because dir_ is declared before form, it is built first and
// destroyed last.
class OriginalDataFormTest : public ::testing::Test {
 protected:
  // Shared dialog settings are reset before each test, so a filter or extension left by another
  // test cannot show up in the dialog calls checked here.
  void SetUp() override { ResetSharedDialogs(); }
  // Writes a recording of three channels with 10-s records under the temp directory and returns
  // its path. The channels are EEG, EMG with channel type 1, and a float channel. Six records give
  // 60 s, which the window shows as 1 min 0 s.
  std::string Recording(std::int64_t records = 6, const std::string& name = "rat1.odf") {
    test::RecordingWriter w;
    test::AdChannel eeg;
    eeg.label = eeg.typeName = "EEG";
    test::AdChannel emg;
    emg.label = emg.typeName = "EMG";
    emg.channelType = 1;
    w.RecordDuration(10).AddAd(eeg).AddAd(emg).AddAd(test::FloatChannel(1)).Records(records);
    const std::string path = dir_.File(name);
    w.Write(path);
    return path;
  }
  // The file dialog answers with the queued path, so the click opens that file with no user input.
  void Open(const std::string& path) {
    dialogs.QueueFile(path);
    form.OpenButton->click();
  }
  // Ticks one channel of the list by index, in the order the recording's channels were added: 0
  // EEG, 1 EMG, 2 the float channel.
  void Check(int i) { form.ChannelCheckListBox->Item(i)->setChecked(true); }
  // Sets the four "Extraction End" up-downs. With 10-s records, SetEnd(0, 0, 0, 40) and a start of
  // 10 s span three records.
  void SetEnd(int day, int hour, int min, int sec) {
    form.EndDayUpDown->setValue(day);
    form.EndHourUpDown->setValue(hour);
    form.EndMinUpDown->setValue(min);
    form.EndSecUpDown->setValue(sec);
  }
  // Queues the output name and the finish box, then waits. The export runs on the form's runner,
  // so it may still be going when click() returns; the assertion stops the test if it never ends.
  void Extract(const std::string& out) {
    dialogs.QueueFile(out);
    boxes.Expect("Data Extraction Finished");
    form.ExtractButton->click();
    ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner()));
  }

  test::TempDir dir_;
  TOriginalDataListForm form;
  ScriptedMessageBoxes boxes{ScriptMode::Strict};
  ScriptedFileDialogs dialogs{ScriptMode::Strict};
};

// Before any file is open, Open and Header are usable, Close, Extract, Append and Cancel are not,
// the length group is off, and the end day defaults to 1.
TEST_F(OriginalDataFormTest, StartsWithItsControlsAndEnablingRules) {
  EXPECT_EQ(form.windowTitle(), "Original Data ");
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form.width(), 500);
  EXPECT_EQ(form.height(), 351);
  EXPECT_TRUE(form.OpenButton->isEnabled());
  EXPECT_FALSE(form.CloseButton->isEnabled());
  EXPECT_FALSE(form.ExtractButton->isEnabled());
  EXPECT_FALSE(form.AppendButton->isEnabled());
  EXPECT_TRUE(form.HeaderButton->isEnabled());
  EXPECT_EQ(form.Button2->text(), "Delete");
  EXPECT_FALSE(form.CancelButton->isEnabled());
  EXPECT_FALSE(form.LengthGroupBox->isEnabled());
  EXPECT_EQ(form.StartGroupBox->title(), "Extraction Start ");
  EXPECT_EQ(form.EndGroupBox->title(), "Extraction End ");
  EXPECT_EQ(form.StartDayUpDown->value(), 0);
  EXPECT_EQ(form.EndDayUpDown->value(), 1);
  EXPECT_EQ(form.DayEdit->value(), 1);
  EXPECT_EQ(form.StartHourUpDown->maximum(), 24);
  EXPECT_EQ(form.StartMinUpDown->maximum(), 59);
  EXPECT_TRUE(form.EDFRadioButton->isChecked());
  EXPECT_EQ(form.DataRadioButton->text(), "Data  File");
  EXPECT_EQ(form.RSPRadioButton->text(), "Special RSP File");
  EXPECT_EQ(form.StimRadioButton->text(), "Stimulation File");
  EXPECT_EQ(form.ProgressBar->accessibleName(), "Progress");
}

// The test sets its own filter on the shared open dialog. This checks that Open uses the ODF
// filter for its own call and then puts the shared dialog's settings back.
TEST_F(OriginalDataFormTest, OpenShowsChannelsAndLengthAndPutsTheDialogBack) {
  TOpenDialog& open = SharedOpenDialog();
  open.Filter = "Config file (*.odf)|*.odf";
  open.DefaultExt = "odf";
  const std::string path = Recording(6);
  Open(path);
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Calls()[0].Filter, "Original Data File (*.ODF)|*.ODF");
  EXPECT_EQ(dialogs.Calls()[0].DefaultExt, "*.ODF");
  EXPECT_EQ(open.Filter, "Config file (*.odf)|*.odf");
  EXPECT_EQ(open.DefaultExt, "odf");
  EXPECT_EQ(form.windowTitle().toStdString(), "Original Data - " + path);
  ASSERT_EQ(form.ChannelCheckListBox->Count(), 3);
  EXPECT_EQ(form.ChannelCheckListBox->Item(1)->text(), "EMG");
  EXPECT_EQ(form.ChannelCheckListBox->Item(1)->accessibleName(), "EMG");
  EXPECT_FALSE(form.ChannelCheckListBox->Checked(2));
  EXPECT_EQ(form.MinEdit->value(), 1);  // 60 s
  EXPECT_EQ(form.SecEdit->value(), 0);
  // After opening, the end moves from day 1 to the recording's end: 6 records of 10 s give day 0,
  // 1 min.
  EXPECT_EQ(form.EndDayUpDown->value(), 0);
  EXPECT_EQ(form.EndMinUpDown->value(), 1);
  EXPECT_TRUE(form.CloseButton->isEnabled());
  EXPECT_TRUE(form.ExtractButton->isEnabled());
  EXPECT_FALSE(form.AppendButton->isEnabled());  // "EDF File" is checked
  // Append follows the export type: the ODF choice turns it on and the Text choice turns it off,
  // as the clicks below show.
  form.ODFRadioButton->click();
  EXPECT_TRUE(form.AppendButton->isEnabled());
  form.RSPRadioButton->click();
  EXPECT_TRUE(form.AppendButton->isEnabled());  // unchanged by the two other types
  form.TextRadioButton->click();
  EXPECT_FALSE(form.AppendButton->isEnabled());

  // Close drops the file name from the title and disables Close and Extract again.
  form.CloseButton->click();
  EXPECT_EQ(form.windowTitle(), "Original Data");
  EXPECT_FALSE(form.CloseButton->isEnabled());
  EXPECT_FALSE(form.ExtractButton->isEnabled());

  // A cancelled open leaves the window without a file.
  Open(path);
  // The reopen just above makes this cancel start from an open file. The checks therefore show
  // that a cancelled Open leaves no file open rather than keeping the previous one.
  dialogs.QueueCancel();
  form.OpenButton->click();
  EXPECT_FALSE(form.Data.IsOpen());
  EXPECT_FALSE(form.ExtractButton->isEnabled());
}

// Two channels labelled "EEG" are listed apart, by the names the EDF export
// gives them.
TEST_F(OriginalDataFormTest, ChannelsOfOneLabelAreListedApart) {
  test::RecordingWriter w;
  test::AdChannel eeg;
  eeg.label = eeg.typeName = "EEG";
  // The same EEG channel is added twice, over two 10-s records.
  w.RecordDuration(10).AddAd(eeg).AddAd(eeg).Records(2);
  const std::string path = dir_.File("TWO.ODF");
  w.Write(path);
  Open(path);
  ASSERT_EQ(form.ChannelCheckListBox->Count(), 2);
  EXPECT_EQ(form.ChannelCheckListBox->Item(0)->text(), "EEG1");
  EXPECT_EQ(form.ChannelCheckListBox->Item(1)->text(), "EEG2");
  EXPECT_EQ(form.ChannelCheckListBox->Item(1)->accessibleName(), "EEG2");
}

TEST_F(OriginalDataFormTest, HostileFileIsRefusedWithItsMessage) {
  test::RecordingWriter w;
  // A record duration of 0 is what the opener reports here. The expected text names the file and
  // the header field.
  w.RecordDuration(0).AddAd(test::AdChannel{}).Records(1);
  const std::string path = dir_.File("BAD.ODF");
  w.Write(path);
  boxes.Expect(path + ": Recording header: RecordDuration at offset 344 is 0\nIt is not a recording or it is damaged: "
               "use another copy of it.");
  Open(path);
  // The box carries the "Error message" caption, no file is taken, and the channel list stays
  // empty.
  EXPECT_EQ(boxes.Shown().at(0).Caption, "Error message");
  EXPECT_FALSE(form.ExtractButton->isEnabled());
  EXPECT_EQ(form.ChannelCheckListBox->Count(), 0);
}

TEST_F(OriginalDataFormTest, ExtractToOdfAndEdf) {
  // Channels 0 and 2 from 10 s to 40 s. With 10-s records that is three records, which both the
  // ODF record count and the EDF size below rely on.
  Open(Recording(6));
  Check(0);
  Check(2);
  SetEnd(0, 0, 0, 40);
  form.StartSecUpDown->setValue(10);

  form.ODFRadioButton->click();
  const std::string odf = dir_.File("CUT.ODF");
  Extract(odf);
  EXPECT_EQ(dialogs.Calls().back().Filter, "ODF File (*.ODF)|*.ODF");
  // Proposed under a stem of its own: the source's would share its companions.
  EXPECT_EQ(dialogs.Calls().back().FileName, dir_.File("RAT1-1"));
  // The finish box is shown with OK and Cancel buttons.
  EXPECT_EQ(boxes.Shown().back().Kind, Buttons::OkCancel);
  TFileConfig m;
  TRecordingConfig block;
  // The cut file reopens as a recording of the two checked channels and three records; LastError
  // is printed if it does not.
  ASSERT_TRUE(m.Open(odf, block)) << m.LastError;
  EXPECT_EQ(m.Info.ADCount, 2);
  EXPECT_EQ(m.RecordCount64, 3);
  // Append is usable once ODF is the chosen type and a file is open.
  EXPECT_TRUE(form.AppendButton->isEnabled());

  form.EDFRadioButton->click();
  const std::string edf = dir_.File("CUT.EDF");
  Extract(edf);
  // The EDF proposal keeps the source stem, upper-cased from rat1 to RAT1, with the .EDF
  // extension. The ODF proposal above added "-1" instead.
  EXPECT_EQ(dialogs.Calls().back().FileName, dir_.File("RAT1.EDF"));
  EXPECT_EQ(dialogs.Calls().back().DefaultExt, "*.EDF");
  // EDF size: a 256-byte fixed header, then 256 header bytes for each of the two signals. After
  // that come three data records of two bytes per sample, 1280 + 10 samples per record across the
  // two signals.
  EXPECT_EQ(FileSizeOf(edf), 256 + 2 * 256 + 3 * (1280 * 2 + 10 * 2));
  // The label counts the exported signals, which are the two checked channels.
  EXPECT_EQ(form.Label->text(), "EDF Signals: 2");
}

TEST_F(OriginalDataFormTest, AppendAddsTheRangeToAMatchingFileOnly) {
  // The source is the six-record rat1.odf; the target is a two-record recording written by the
  // same helper.
  Open(Recording(6));
  const std::string target = Recording(2, "TARGET.ODF");
  const std::int64_t before = FileSizeOf(target);
  // The open recording's RecordSize is the unit the target grows by.
  const std::int64_t record = form.Data.Layout.RecordSize;
  form.ODFRadioButton->click();
  // No channel is checked for this append. It runs from 0 to 20 s, two 10-s records, so the target
  // grows by exactly two records.
  SetEnd(0, 0, 0, 20);
  dialogs.QueueFile(target);
  boxes.Expect("Data Extraction Finished");
  form.AppendButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner()));
  EXPECT_EQ(FileSizeOf(target), before + 2 * record);
  // The chosen file is added to: the dialog does not ask about replacing it,
  // and the shared dialog asks again for the next caller.
  EXPECT_FALSE(dialogs.Calls().back().ConfirmOverwrite);
  EXPECT_TRUE(SharedSaveDialog().ConfirmOverwrite);  // the save dialog's own question (Dialogs.cpp)

  // A file of another layout is refused and left as it was.
  Check(0);
  // CUT.ODF is cut with only channel 0 checked, so its channel count differs from the recording's.
  // The append below must refuse it.
  const std::string cut = dir_.File("CUT.ODF");
  Extract(cut);
  const std::int64_t cutSize = FileSizeOf(cut);
  dialogs.QueueFile(cut);
  boxes.Expect("Cannot append to " + cut + ": its channel counts differ from the recording's");
  form.AppendButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner()));
  // The refusal uses the "Message" caption, not "Error message", and the cut file keeps its size.
  EXPECT_EQ(boxes.Shown().back().Caption, "Message");
  EXPECT_EQ(FileSizeOf(cut), cutSize);
}

TEST_F(OriginalDataFormTest, RangeAndChannelsAreCheckedBeforeAnyDialog) {
  Open(Recording(6));
  SetEnd(0, 0, 0, 30);
  // No channel is ticked, so Extract is refused with the channel message even though 0 to 30 s is
  // a valid range.
  boxes.Expect("Check at least one channel to be extracted");
  form.ExtractButton->click();
  Check(1);
  // A start of 30 s equals the end of 30 s and is refused: the end must be strictly later.
  form.StartSecUpDown->setValue(30);
  boxes.Expect("End Time must be greater than Start Time");
  form.ExtractButton->click();
  EXPECT_EQ(boxes.Shown().back().Kind, Buttons::OkCancel);
  EXPECT_EQ(dialogs.Calls().size(), 1u);  // the open dialog only

  // The open recording as the output (of the ODF export, whose dialog takes
  // its name as it is): refused, the recording unchanged.
  form.StartSecUpDown->setValue(0);
  form.ODFRadioButton->click();
  // The source's size is taken before and compared after, to show the refused export wrote nothing
  // to it.
  const auto before = FileSizeOf(form.Data.Path);
  dialogs.QueueFile(form.Data.Path);
  boxes.Expect("The output file cannot be the open original data file");
  form.ExtractButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner()));
  EXPECT_EQ(FileSizeOf(form.Data.Path), before);
}

TEST_F(OriginalDataFormTest, CancelStopsTheExportAndKeepsThePreviousFile) {
  test::RecordingWriter w;
  test::AdChannel fast;
  fast.sampleRate = 100000;
  // A single 100000-Hz channel over 600 one-second records is large enough that the export is
  // still running when the test checks Running() and clicks Cancel.
  w.RecordDuration(1).AddAd(fast).Records(600);  // 120 MB
  const std::string path = dir_.File("BIG.ODF");
  w.Write(path);
  Open(path);
  Check(0);
  // An end of 10 min covers all 600 s of the recording.
  SetEnd(0, 0, 10, 0);
  form.DataRadioButton->click();
  const std::string out = dir_.File("OUT.DAT");
  {
    // The inner block ends the File's lifetime before the export starts, with the 8 bytes of
    // "previous" written to the chosen output.
    File f(out, "wb");
    ASSERT_TRUE(f.WriteAll("previous", 8));
  }
  dialogs.QueueFile(out);
  form.ExtractButton->click();
  // There is no wait here: the checks below need the export still running, with Cancel on and
  // Extract and Open off.
  ASSERT_TRUE(form.Runner().Running());
  EXPECT_TRUE(form.CancelButton->isEnabled());
  EXPECT_FALSE(form.ExtractButton->isEnabled());
  EXPECT_FALSE(form.OpenButton->isEnabled());
  boxes.Expect("Data extraction cancelled: " + out + " was left as it was.");
  form.CancelButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner()));
  // Only the cancel box is shown, and no finish box.
  EXPECT_EQ(boxes.Shown().size(), 1u);
  // The output keeps its previous 8 bytes, and the progress bar is back at 0.
  EXPECT_EQ(FileSizeOf(out), 8);
  EXPECT_EQ(form.ProgressBar->value(), 0);
  EXPECT_FALSE(form.CancelButton->isEnabled());
  EXPECT_TRUE(form.ExtractButton->isEnabled());
  EXPECT_TRUE(form.OpenButton->isEnabled());

  // A new file: none is left behind, and the message says so.
  const std::string fresh = dir_.File("NEW.DAT");
  dialogs.QueueFile(fresh);
  form.ExtractButton->click();
  ASSERT_TRUE(form.Runner().Running());
  boxes.Expect("Data extraction cancelled: " + fresh + " was not written.");
  form.CancelButton->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner()));
  // A name that did not exist before the export is not left on disk after the cancel.
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(form.ProgressBar->value(), 0);
}

// Both file dialogs of Delete are cancelled. Each cancel is answered with its own box naming the
// input or the output file.
TEST_F(OriginalDataFormTest, DeleteRefusesMissingFilesByName) {
  dialogs.QueueCancel();
  dialogs.QueueCancel();
  boxes.Expect("Cannot open Input File");
  boxes.Expect("Cannot open Output File");
  form.Button2->click();
  // The first dialog uses the lower-case .dat filter, unlike the .ODF filter of Open.
  EXPECT_EQ(dialogs.Calls().at(0).Filter, "Original Data File (*.dat)|*.dat");
}

TEST_F(OriginalDataFormTest, FrameEntryShowsTheOneWindow) {
  // The window registry points at the fixture's form so the frame's O1 action finds it. It is
  // cleared at the end because the form is destroyed with the fixture.
  Windows().Set<TOriginalDataListForm>(&form);
  TMainForm frame;
  frame.O1->trigger();
  EXPECT_TRUE(form.isVisible());
  form.hide();
  Windows().Set<TOriginalDataListForm>(nullptr);
}

}  // namespace
