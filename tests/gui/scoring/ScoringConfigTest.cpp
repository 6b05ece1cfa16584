// The score-configuration window serving a real scoring window with a
// recording the test wrote.
#include "gui/scoring/Scoringconfigunit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "core/common/MessageSink.h"
#include "core/recording/ChannelConfig.h"
#include "core/scoring/FFTPass.h"
#include "core/scoring/OpenRecording.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "gui/scoring/Scoringunit.h"
#include "gui/shared/Windows.h"
#include "platform/PassRunner.h"
#include "support/PassWait.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"
#include "support/gui/ScoringWindow.h"

namespace morvane {
namespace {

using test::AdChannel;
using test::DoChannel;
using test::RecordingWriter;
using test::TempDir;

// Builds an EEG channel that is in the FFT and shown as a spectrum, with a 256-point Hanning
// window and bins 0 to 101. Callers change single fields on the copy to make windows that are off
// or do not fit.
AdChannel Eeg(std::int32_t rate, std::string label = "EEG1") {
  AdChannel c;
  c.channelType = ChannelTypeId::EEG;
  c.label = std::move(label);
  c.typeName = "EEG";
  c.sampleRate = rate;
  c.fftEnabled = true;
  c.showSpectrum = true;
  c.fftLowBin = 0;
  c.fftHighBin = 101;
  c.fftWindowSize = 256;
  c.fftWindowType = FFTWindowId::Hanning;
  return c;
}

// Builds an EMG channel that keeps the AdChannel defaults for every FFT field. Its table row
// therefore reads "No" with empty plan cells until "Apply FFT" is set on it.
AdChannel Emg(std::int32_t rate) {
  AdChannel c;
  c.channelType = ChannelTypeId::EMG;
  c.label = "EMG1";
  c.typeName = "EMG";
  c.sampleRate = rate;
  return c;
}

// Fixture: one configuration window serving one live scoring window, plus a count of finished
// passes. Each test writes its own recording into the temporary folder and opens it through the
// scoring window.
class ScoringConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The form is registered before the scoring window is made and shown, then served and shown
    // itself. TearDown undoes this in reverse: it unserves the form before unregistering it.
    Windows().Set<TScoringConfigForm>(&form);
    window = test::ShowScoringWindow();
    form.Serve(window.get());
    // Counts every pass the scoring window reports finished, so a test can tell whether a click
    // started a pass.
    QObject::connect(window.get(), &TScoringForm::PassFinished, [this] { ++passes; });
    form.show();
  }
  void TearDown() override {
    form.Serve(nullptr);
    Windows().Set<TScoringConfigForm>(nullptr);
  }

  // Writes the recording and opens it in the scoring window, whose open
  // routine fills the configuration window once the headers are read.
  std::string Open(RecordingWriter w, const std::string& name = "rat1.odf") {
    // Each name gives its own file, so a test can open several recordings in turn without
    // overwriting one the window still holds.
    const std::string path = dir.File(name);
    w.Write(path);
    EXPECT_TRUE(test::OpenRecordingIn(*window, path));
    return path;
  }
  TOpenRecording& Rec() { return RecordingUnderTest(*window); }
  // The FFT flags of the spectrum model's channels.
  std::vector<int> FFTFlags() {
    std::vector<int> flags;
    // Reads the spectrum model rather than the table, for the first ADCount channels. The two can
    // disagree, and several tests rely on that.
    for (int i = 0; i < Rec().FFTFileConfig().Info.ADCount; ++i) flags.push_back(Rec().FFTFileConfig().ADChannels[i].FFTEnabled);
    return flags;
  }
  // "Auto FFT" and the end of the pass it starts; the FFT flags as the pass began.
  std::vector<int> RunFFT() {
    // The flags are read right after the click and before the wait. They show what the click put
    // in the model as the pass began, not what the pass left behind.
    form.FFTButtonClick();
    std::vector<int> flags = FFTFlags();
    EXPECT_TRUE(test::WaitForFinished(window->Runner));
    return flags;
  }

  std::vector<std::string> Row(int row) const {
    std::vector<std::string> cells;
    // Cells takes the column first, then the row; row 0 is the header.
    for (int c = 0; c < form.FileSG->ColCount(); ++c) cells.push_back(form.FileSG->Cells(c, row));
    return cells;
  }
  std::string Text(const QLabel* l) const { return l->text().toStdString(); }
  void SetTime(const std::vector<std::string>& values) {
    // Fixed order: start day, hour, minute and second, then the same four for the end. SetTime's
    // values must follow this order and hold at least eight entries.
    QLineEdit* edits[8] = {form.StartDayEdit, form.StartHourEdit, form.StartMinEdit, form.StartSecEdit,
                           form.EndDayEdit,   form.EndHourEdit,   form.EndMinEdit,   form.EndSecEdit};
    for (int k = 0; k < 8; ++k) edits[k]->setText(QString::fromStdString(values[k]));
  }
  void ChooseWindowSize(const char* size) {
    // Setting the text alone does not recompute the plan, so the select handler is called by hand,
    // as a user's choice would call it.
    form.WindowSizeComboBox->setCurrentText(QString::fromLatin1(size));
    form.WindowSizeComboBoxSelect();
  }

  // Members are destroyed in reverse order: the scoring window first, then the form, then the
  // scripted boxes, and the temporary folder last. The recording files therefore outlive every
  // window that reads them.
  TempDir dir;
  // A lenient script for the whole fixture, so boxes raised while recordings are opened are
  // answered without each test expecting them.
  ScriptedMessageBoxes lenientBoxes{ScriptMode::Lenient};
  TScoringConfigForm form;
  std::unique_ptr<TScoringForm> window;
  int passes = 0;  // passes the scoring window has finished
};

TEST_F(ScoringConfigTest, ChannelTableIsFilledFromTheRecording) {
  RecordingWriter w;
  AdChannel noWindow = Eeg(100, "EEG2");
  noWindow.fftWindowSize = 0;  // stored window of no size: treated as off
  AdChannel oddWindow = Eeg(100, "EEG3");
  oddWindow.fftWindowSize = 100;  // not a power of two: off as well
  AdChannel slow = Eeg(20, "EEG4");  // 200 samples a segment: a 256-point window does not fit
  w.RecordDuration(10).AddAd(Eeg(128)).AddAd(Emg(256)).AddAd(noWindow).AddAd(oddWindow).AddAd(slow);
  w.AddDo(DoChannel{}).Records(6);
  const std::string path = Open(w);

  EXPECT_EQ(form.RawDataFileEdit->text().toStdString(), path);
  // 6 records of 10 s make 60 s, shown as 1 minute.
  EXPECT_EQ(Text(form.RawDataLengthStaticText), "0 Day 0 H 1 M 0 S ");
  EXPECT_EQ(form.RecordSegmentLengthEdit->text().toStdString(), "10");
  EXPECT_EQ(form.InforGroupBox->title().toStdString(), "File Information: 5 AD Channels 1 DO Channels");
  // Assistive tools read the title shown, not the caption the box was built with.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(form.InforGroupBox)->text(QAccessible::Name).toStdString(),
            "File Information: 5 AD Channels 1 DO Channels");

  // Six rows: the header and one per AD channel; the DO channel gets no row.
  ASSERT_EQ(form.FileSG->RowCount(), 6);
  ASSERT_EQ(form.FileSG->ColCount(), 15);
  EXPECT_EQ(Row(0), (std::vector<std::string>{"Channel", "Type", "Name", "Rate", "FFT", "Window", "W Size",
                                              "W Num", "Bin Size", "Low ", "High", "Show", "Window Index",
                                              "Overlap", "Non-Overlap"}));
  // 128 Hz, 10-s segments, 256-point windows: 9 windows 128 apart, 0.5 Hz bins.
  EXPECT_EQ(Row(1), (std::vector<std::string>{"1", "EEG", "EEG1", "128", "Yes", "Hanning", "256", "9", "0.5",
                                              "0", "101", "true", "1", "128", "128"}));
  EXPECT_EQ(Row(2), (std::vector<std::string>{"2", "EMG", "EMG1", "256", "No", "", "", "", "", "", "",
                                              "true", "", "", ""}));
  // Rows 3 to 5 are EEG2 to EEG4. ADChannels is indexed by row minus 1 because row 0 is the
  // header.
  for (int row : {3, 4, 5}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(form.FileSG->Cells(TScoringConfigForm::ColFFT, row), "No");
    EXPECT_EQ(form.FileSG->Cells(TScoringConfigForm::ColWindowCount, row), "");
    EXPECT_EQ(Rec().FFTFileConfig().ADChannels[row - 1].FFTEnabled, 0);
  }

  // Only channel 0 keeps its FFT. Its plan: 1280 samples a segment, (1280 - 256) / 128 + 1 = 9
  // windows, step and overlap 128, bin width 128 / 256 = 0.5 Hz.
  const TADChannelConfig& spectrum = Rec().FFTFileConfig().ADChannels[0];
  EXPECT_EQ(spectrum.FFTEnabled, 1);
  EXPECT_EQ(spectrum.ShowSpectrum, 1);
  EXPECT_EQ(spectrum.FFTWindowSize, 256);
  EXPECT_EQ(spectrum.FFTWindowType, FFTWindowId::Hanning);
  EXPECT_EQ(spectrum.FFTWindowCount, 9);
  EXPECT_EQ(spectrum.FFTStep, 128);
  EXPECT_EQ(spectrum.FFTOverlap, 128);
  EXPECT_DOUBLE_EQ(spectrum.FFTBinWidth, 0.5);
  EXPECT_EQ(spectrum.FFTLowBin, 0);
  EXPECT_EQ(spectrum.FFTHighBin, 101);
  for (const TADChannelConfig& ch : Rec().FileConfig().ADChannels) EXPECT_EQ(ch.Visible, 1);

  // The option texts describe the selected first row. "To 50 Hz" for high bin 101 fits (101 - 1) x
  // 0.5, and the up-down's maximum of 128 is half the 256-point window.
  EXPECT_EQ(Text(form.ResolutionStaticText), "0.5");
  EXPECT_EQ(Text(form.WindowNumberStaticText), "9");
  EXPECT_EQ(Text(form.OverlapStaticText), "128");
  EXPECT_EQ(Text(form.LowFrequencyLabel), "From 0 Hz");
  EXPECT_EQ(Text(form.HighFrequencyLabel), "To 50 Hz");
  EXPECT_EQ(form.HighFrequencyUpDown->Max(), 128);
  EXPECT_EQ(form.SelectedChannel, 0);
  EXPECT_EQ(form.FileSG->Row(), 1);
  EXPECT_TRUE(form.FFTCheckBox->isChecked());
  EXPECT_EQ(form.FFTChannels(), std::vector<int>{0});
}

// Each case writes a fresh recording, sets the score segment length and then picks the window
// size. The trailing cells are checked against the model's window size, count, overlap and step.
TEST_F(ScoringConfigTest, WindowPlanIsShownPerRow) {
  struct Case {
    int rate, segment;
    const char* size;
    std::vector<std::string> cells;  // columns 5 .. 14
  };
  const std::string none;
  // Traced: 128 Hz x 10 s = 1280 samples, and a 512 window gives (1280 - 512) / 384 + 1 = 3
  // windows with overlap 128. At 100 Hz there are 1000 samples, (1000 - 256) / 248 + 1 = 4
  // windows, overlap 8. 256 Hz x 4 s = 1024 samples fits one 1024 window. 512 Hz x 30 s = 15360
  // samples gives (15360 - 64) / 32 + 1 = 479 windows, with the high bin cut to 32, half the
  // window.
  const Case cases[] = {
      {128, 10, "256", {"Hanning", "256", "9", "0.5", "0", "101", "true", "1", "128", "128"}},
      {128, 10, "512", {"Hanning", "512", "3", "0.25", "0", "101", "true", "1", "128", "384"}},
      {100, 10, "256", {"Hanning", "256", "4", "0.390625", "0", "101", "true", "1", "8", "248"}},
      {256, 4, "1024", {"Hanning", "1024", "1", "0.25", "0", "101", "true", "1", "512", "512"}},
      {512, 30, "64", {"Hanning", "64", "479", "8", "0", "32", "true", "1", "32", "32"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + " @ " + std::to_string(c.rate));
    RecordingWriter w;
    w.RecordDuration(10).AddAd(Eeg(c.rate)).Records(1);
    Open(w, "rate" + std::to_string(c.rate) + "-" + c.size + ".odf");
    // The segment length is set before the window choice because the choice recomputes the plan
    // from the segment length in force at that moment.
    form.ScoreSegmentLengthComboBox->setCurrentText(QString::number(c.segment));
    ChooseWindowSize(c.size);
    std::vector<std::string> row = Row(1);
    EXPECT_EQ(std::vector<std::string>(row.begin() + 5, row.end()), c.cells);
    EXPECT_EQ(Rec().FFTFileConfig().ADChannels[0].FFTWindowSize, std::stoi(c.size));
    EXPECT_EQ(Rec().FFTFileConfig().ADChannels[0].FFTWindowCount, std::stoi(c.cells[2]));
    EXPECT_EQ(Rec().FFTFileConfig().ADChannels[0].FFTOverlap, std::stoi(c.cells[8]));
    EXPECT_EQ(Rec().FFTFileConfig().ADChannels[0].FFTStep, std::stoi(c.cells[9]));
    // The combo box keeps its value across recordings, so it is put back to 10 s for the next
    // case.
    form.ScoreSegmentLengthComboBox->setCurrentText("10");
  }
}

TEST_F(ScoringConfigTest, WindowLongerThanASegmentLeavesTheChannelAlone) {
  // 100 Hz x 10 s = 1000 samples: a 1024-point window does not fit.
  RecordingWriter w;
  w.RecordDuration(10).AddAd(Eeg(100)).Records(1);
  Open(w);
  // The table row and the stored channel settings are both copied before the choice, so the test
  // can show that neither changes.
  const std::vector<std::string> before = Row(1);
  const TADChannelConfig saved = Rec().FFTFileConfig().ADChannels[0];

  ChooseWindowSize("1024");
  EXPECT_EQ(Row(1), before);
  const TADChannelConfig& ch = Rec().FFTFileConfig().ADChannels[0];
  EXPECT_EQ(ch.FFTWindowSize, saved.FFTWindowSize);
  EXPECT_EQ(ch.FFTWindowCount, saved.FFTWindowCount);
  EXPECT_EQ(ch.FFTStep, saved.FFTStep);
  EXPECT_EQ(ch.FFTEnabled, 1);

  // "OK" does not put the window on that row either; the message line says why.
  form.FFTOKButtonClick();
  EXPECT_EQ(Row(1), before);
  // Only a fragment of the message is matched, so the test does not fix its whole wording.
  EXPECT_NE(Text(form.MessageStaticText).find("longer than a segment of channel 1"), std::string::npos);
}

TEST_F(ScoringConfigTest, ChannelsOfDifferentRatesEachGetTheirOwnPlan) {
  RecordingWriter w;
  w.RecordDuration(10).AddAd(Eeg(128)).AddAd(Eeg(100, "EEG2")).Records(1);
  Open(w);
  // Row 1: 128 Hz, row 2: 100 Hz, both with 256-point windows.
  EXPECT_EQ(form.FileSG->Cells(TScoringConfigForm::ColWindowCount, 1), "9");
  EXPECT_EQ(form.FileSG->Cells(TScoringConfigForm::ColNonOverlap, 1), "128");
  EXPECT_EQ(form.FileSG->Cells(TScoringConfigForm::ColWindowCount, 2), "4");
  EXPECT_EQ(form.FileSG->Cells(TScoringConfigForm::ColBinSize, 2), "0.390625");
  EXPECT_EQ(form.FileSG->Cells(TScoringConfigForm::ColOverlap, 2), "8");
  EXPECT_EQ(form.FileSG->Cells(TScoringConfigForm::ColNonOverlap, 2), "248");
  // The option texts describe the selected row.
  EXPECT_EQ(Text(form.WindowNumberStaticText), "9");
  // After row 2 is selected and OK pressed, the option texts describe row 2, and row 1's window
  // count stays 9.
  form.FileSG->SetCurrentCell(0, 2);
  form.FFTOKButtonClick();
  EXPECT_EQ(Text(form.WindowNumberStaticText), "4");
  EXPECT_EQ(Text(form.ResolutionStaticText), "0.390625");
  EXPECT_EQ(form.FileSG->Cells(TScoringConfigForm::ColWindowCount, 2), "4");
  EXPECT_EQ(form.FileSG->Cells(TScoringConfigForm::ColWindowCount, 1), "9");
}

TEST_F(ScoringConfigTest, RowSelectionFollowsTheChannelAndOkWithoutFFTMarksOnlyThatRow) {
  RecordingWriter w;
  w.RecordDuration(10).AddAd(Eeg(128)).AddAd(Emg(256)).AddAd(Eeg(128, "EEG2")).Records(1);
  Open(w);

  // Column first, so cell (3, 2) is row 2. SelectedChannel is the row minus 1 whichever column is
  // clicked, and "Apply FFT" follows that channel's flag.
  form.FileSG->SetCurrentCell(3, 2);  // the EMG row
  EXPECT_EQ(form.SelectedChannel, 1);
  EXPECT_FALSE(form.FFTCheckBox->isChecked());
  form.FileSG->SetCurrentCell(1, 3);
  EXPECT_EQ(form.SelectedChannel, 2);
  EXPECT_TRUE(form.FFTCheckBox->isChecked());

  // "OK" with "Apply FFT" cleared: "No" in column 4 of the selected row only.
  const std::vector<std::string> row1 = Row(1), row2 = Row(2);
  // Only row 3 is expected to change, and only in its FFT column.
  std::vector<std::string> row3 = Row(3);
  form.FFTCheckBox->setChecked(false);
  form.FFTOKButtonClick();
  row3[TScoringConfigForm::ColFFT] = "No";
  EXPECT_EQ(Row(1), row1);
  EXPECT_EQ(Row(2), row2);
  EXPECT_EQ(Row(3), row3);

  // "OK" with "Apply FFT" on the EMG row puts it in the FFT with its own plan
  // (256 Hz: 19 windows, 1 Hz bins).
  form.FileSG->SetCurrentCell(0, 2);
  form.FFTCheckBox->setChecked(true);
  form.FFTOKButtonClick();
  // EMG at 256 Hz x 10 s = 2560 samples: (2560 - 256) / 128 + 1 = 19 windows and a bin of 256 /
  // 256 = 1 Hz, with the default Hanning window and bins 0 to 101.
  EXPECT_EQ(Row(2), (std::vector<std::string>{"2", "EMG", "EMG1", "256", "Yes", "Hanning", "256", "19", "1",
                                              "0", "101", "true", "1", "128", "128"}));
  EXPECT_EQ(Rec().FFTFileConfig().ADChannels[1].FFTEnabled, 1);
  EXPECT_EQ(form.FFTChannels(), (std::vector<int>{0, 1}));
}

TEST_F(ScoringConfigTest, HighBinLabelFollowsTheUpDown) {
  RecordingWriter w;
  w.RecordDuration(10).AddAd(Eeg(128)).Records(1);
  Open(w);
  // Each click moves one bin: 102 gives (102 - 1) x 0.5 = 50.5 Hz.
  form.HighFrequencyUpDown->Click(+1);
  EXPECT_EQ(form.HighFrequencyUpDown->Position(), 102);
  EXPECT_EQ(Text(form.HighFrequencyLabel), "To 50.5 Hz");
  // The range ends at half the window.
  for (int k = 0; k < 40; ++k) form.HighFrequencyUpDown->Click(+1);
  // Forty clicks past 102 stop at 128, giving (128 - 1) x 0.5 = 63.5 Hz.
  EXPECT_EQ(form.HighFrequencyUpDown->Position(), 128);
  EXPECT_EQ(Text(form.HighFrequencyLabel), "To 63.5 Hz");
}

TEST_F(ScoringConfigTest, AutoFFTTakesExactlyTheRowsReadingYes) {
  RecordingWriter w;
  w.RecordDuration(10).AddAd(Eeg(128)).AddAd(Emg(256)).AddAd(Eeg(128, "EEG2")).Records(1);
  Open(w);
  form.FileSG->SetCurrentCell(0, 3);
  form.FFTCheckBox->setChecked(false);
  form.FFTOKButtonClick();  // row 3 now reads "No"; its channel is still flagged in the model
  // OK changed only the table. FFTChannels reads the table, while channel 2's model flag is still
  // 1.
  ASSERT_EQ(form.FFTChannels(), std::vector<int>{0});
  ASSERT_EQ(Rec().FFTFileConfig().ADChannels[2].FFTEnabled, 1);

  // Without a scoring window served the button changes nothing.
  form.Serve(nullptr);
  form.FFTButtonClick();
  // Neither a pass nor a model change follows the click.
  EXPECT_EQ(passes, 0);
  EXPECT_EQ(Rec().FFTFileConfig().ADChannels[2].FFTEnabled, 1);

  form.Serve(window.get());
  // The click copies the table into the model flags, so channel 2 reads 0 as the pass starts.
  EXPECT_EQ(RunFFT(), (std::vector<int>{1, 0, 0}));
  ASSERT_EQ(passes, 1);

  // A window-size choice while "Apply FFT" is cleared takes every channel out
  // of the FFT in the model; the table still decides what the pass transforms.
  form.FileSG->SetCurrentCell(0, 2);  // "Apply FFT" follows the EMG row: cleared
  ChooseWindowSize("512");
  // Channel 0's model flag drops to 0 here, yet the next run sets it back to 1 because row 1 still
  // reads "Yes".
  EXPECT_EQ(Rec().FFTFileConfig().ADChannels[0].FFTEnabled, 0);
  EXPECT_EQ(RunFFT(), (std::vector<int>{1, 0, 0}));
  ASSERT_EQ(passes, 2);

  // The pass gets the settings of the rows it transforms, and the segment
  // length (one 10-s segment); they are in the spectrum model once accepted.
  EXPECT_EQ(window->LastFFTPass.Outcome, TFFTPassOutcome::Completed);
  EXPECT_EQ(Rec().FFTFileConfig().ADChannels[0].ShowSpectrum, 1);
  // One 10-s record makes one segment.
  EXPECT_EQ(window->LastFFTPass.Segments, 1);
  const TADChannelConfig& ch = Rec().FFTFileConfig().ADChannels[0];
  EXPECT_EQ(ch.FFTWindowType, FFTWindowId::Hanning);
  EXPECT_EQ(ch.FFTWindowSize, 512);  // the options shown: 3 windows 384 apart
  EXPECT_EQ(ch.FFTWindowCount, 3);
  EXPECT_EQ(ch.FFTStep, 384);
  EXPECT_EQ(ch.FFTOverlap, 128);
  EXPECT_EQ(ch.FFTLowBin, 0);
  EXPECT_EQ(ch.FFTHighBin, 101);
  EXPECT_DOUBLE_EQ(ch.FFTBinWidth, 0.25);
  // FFTRowSettings gives one entry for each row reading "Yes", and only row 1 does.
  std::vector<TScoringConfigForm::TFFTRowSettings> rows;
  ASSERT_TRUE(form.FFTRowSettings(rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Channel, 0);
  EXPECT_EQ(rows[0].WindowType, FFTWindowId::Hanning);
  EXPECT_DOUBLE_EQ(rows[0].BinWidth, 0.25);
  EXPECT_EQ(rows[0].WindowSize, 512);
  EXPECT_EQ(rows[0].Step, 384);
}

TEST_F(ScoringConfigTest, CommandsWaitForARunningPass) {
  RecordingWriter w;
  w.RecordDuration(10).AddAd(Eeg(128)).AddAd(Emg(256)).Records(36);
  Open(w);

  // While "Auto FFT" runs, the commands, the settings and the table are
  // disabled; afterwards every control has its own state back.
  std::vector<bool> during;
  // AutoECGButton is disabled from construction, so after the pass it is the one control expected
  // to stay disabled; every other control comes back enabled.
  const std::vector<QWidget*> controls = {form.FFTButton,        form.ManualScoreButton, form.AutoEMGButton,
                                          form.AutoActButton,    form.FFTOKButton,       form.FileSG,
                                          form.WindowSizeComboBox, form.StartDayEdit,
                                          form.ScoreSegmentLengthComboBox, form.AutoECGButton};
  form.FFTButtonClick();
  // Read while the pass is still running, right after the click.
  for (QWidget* c : controls) during.push_back(c->isEnabled());
  ASSERT_TRUE(test::WaitForFinished(window->Runner));
  ASSERT_EQ(passes, 1);
  EXPECT_EQ(during, std::vector<bool>(controls.size(), false));
  for (QWidget* c : controls) EXPECT_EQ(c->isEnabled(), c != form.AutoECGButton) << c->objectName().toStdString();

  // A pass running (started elsewhere): no handler acts, nothing in the
  // model changes, and the window does not close; the two pass buttons say
  // why they do nothing.
  QWidget elsewhere;
  // A runner with its own parent widget, not the scoring window's Runner, which stays idle
  // throughout.
  TPassRunner other(&elsewhere);
  std::atomic<bool> release{false};
  // The job spins until release is set. The atomic makes the main thread's store visible to the
  // runner's thread, and yield gives up the core on each turn.
  ASSERT_TRUE(other.StartVoid([&](TProgress&) {
    while (!release) std::this_thread::yield();
  }));
  ScriptedMessageBoxes boxes(ScriptMode::Strict);
  const TADChannelConfig& ch = Rec().FFTFileConfig().ADChannels[0];
  const int size = ch.FFTWindowSize;
  // Exactly two boxes are scripted, matched in order to the FFT and Manual Score clicks. The count
  // is checked before the other three calls.
  boxes.Expect("Please wait until the running pass has finished");
  boxes.Expect("Please wait until the running pass has finished");
  form.FFTButtonClick();
  form.ManualScoreButtonClick();
  EXPECT_EQ(boxes.Shown().size(), 2u);
  // These calls are expected to change nothing: the window size stays as read before, and ch is a
  // reference into the model, so any change would show.
  ChooseWindowSize("512");
  form.FFTOKButtonClick();
  form.FractalButtonClick();
  EXPECT_FALSE(window->Runner->Running());
  EXPECT_FALSE(Rec().IsScoring());
  EXPECT_EQ(ch.FFTWindowSize, size);
  EXPECT_TRUE(Rec().FractalValues().empty());
  // close returns false, and both windows stay up while another pass runs.
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(Text(form.MessageStaticText), "Please wait until the running pass has finished");

  // The spinning job ends. processEvents lets the finish reach the form before its message line is
  // read.
  release = true;
  ASSERT_TRUE(test::WaitForFinished(other));
  QCoreApplication::processEvents();
  // The wait line gives way with the pass.
  EXPECT_EQ(Text(form.MessageStaticText), "The running pass has finished");
  // Still 1: the other runner's finish is not a pass of the scoring window.
  EXPECT_EQ(passes, 1);
  // With no pass running, close is accepted and takes the scoring window with it.
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(window->isVisible());
}

TEST_F(ScoringConfigTest, ManualScoreSetsTheWindowToTheRecordingsEnd) {
  // 1 day 2 hours of 10-s records at 1 Hz.
  RecordingWriter w;
  w.RecordDuration(10).AddAd(Emg(1)).Records(9360);
  // 9360 x 10 s = 93600 s = 86400 + 7200, one day and two hours, which the end fields show.
  Open(w);
  EXPECT_EQ(form.EndDayEdit->text(), "1");
  EXPECT_EQ(form.EndHourEdit->text(), "2");
  EXPECT_EQ(form.EndMinEdit->text(), "0");
  EXPECT_EQ(form.EndSecEdit->text(), "0");
  EXPECT_EQ(Text(form.RawDataLengthStaticText), "1 Day 2 H 0 M 0 S ");

  ScriptedMessageBoxes boxes(ScriptMode::Strict);
  form.ManualScoreButtonClick();
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_EQ(Rec().ScoreWindowStart(), 0);
  EXPECT_EQ(Rec().WindowSegments(), 9360);  // to 93600 s
  EXPECT_TRUE(Rec().IsScoring());
  // The configuration window hides once scoring starts.
  EXPECT_FALSE(form.isVisible());
}

TEST_F(ScoringConfigTest, ManualScoreRefusesAWindowThatDoesNotStartBeforeItsEnd) {
  RecordingWriter w;
  // 8640 records of 10 s make exactly one day.
  w.RecordDuration(10).AddAd(Emg(1)).Records(8640);
  Open(w);
  const std::int32_t segments = Rec().WindowSegments();
  struct Case {
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {{"1", "0", "0", "0", "1", "0", "0", "0"}},  // start equals end
      {{"1", "0", "0", "0", "0", "23", "0", "0"}}, // start after end
      {{"0", "0", "0", "5", "0", "0", "0", "9"}},  // both within segment 0
  };
  // Every case is answered Cancel and none starts scoring. The third case is refused although its
  // start precedes its end: 5 s and 9 s lie in the same 10-s segment 0.
  for (const Case& c : cases) {
    SetTime(c.fields);
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    boxes.Expect("Start time is greater than recording length!", Answer::Cancel);
    form.ManualScoreButtonClick();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Caption, "Message");
    EXPECT_EQ(boxes.Shown()[0].Kind, Buttons::OkCancel);
  }
  EXPECT_FALSE(Rec().IsScoring());
  EXPECT_EQ(Rec().WindowSegments(), segments);
  EXPECT_FALSE(Rec().IsScoring());
  EXPECT_TRUE(form.isVisible());
}

TEST_F(ScoringConfigTest, BadTimeFieldsGiveAMessageAndChangeNothing) {
  RecordingWriter w;
  w.RecordDuration(10).AddAd(Emg(1)).Records(360);
  Open(w);
  struct Case {
    // A pointer to member picks which of the eight edits gets the bad text in each case.
    QLineEdit* TScoringConfigForm::*field;
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {&TScoringConfigForm::StartHourEdit, "-1", "Start Hour: negative values are not allowed (-1)"},
      {&TScoringConfigForm::EndMinEdit, "abc", "End Min: 'abc' is not a whole number"},
      {&TScoringConfigForm::StartDayEdit, "", "Start Day: '' is not a whole number"},
      {&TScoringConfigForm::EndSecEdit, "1.5", "End Sec: '1.5' is not a whole number"},
      {&TScoringConfigForm::EndDayEdit, "99999999999999999999", "End Day: '99999999999999999999' is not"},
      {&TScoringConfigForm::EndDayEdit, "1000001", "End Day: the value is too large"},
  };
  const std::int32_t start = Rec().ScoreWindowStart(), end = Rec().WindowSegments(),
                     current = Rec().CurrentSegment();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case starts from a valid one-hour window, so it has exactly one bad field.
    SetTime({"0", "0", "0", "0", "0", "1", "0", "0"});
    (form.*c.field)->setText(QString::fromLatin1(c.text));
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    // The one error box is answered Ok.
    boxes.Queue(Answer::Ok);
    form.ManualScoreButtonClick();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].Text.find(c.says), std::string::npos) << boxes.Shown()[0].Text;
    EXPECT_EQ(boxes.Shown()[0].Caption, "Error Message");
    std::int64_t s = 0, e = 0;
    // The time reader refuses too, not only the button handler.
    EXPECT_FALSE(form.ReadScoreTime(s, e));
  }
  EXPECT_FALSE(Rec().IsScoring());
  EXPECT_EQ(Rec().ScoreWindowStart(), start);
  EXPECT_EQ(Rec().WindowSegments(), end);
  EXPECT_EQ(Rec().CurrentSegment(), current);
  EXPECT_TRUE(form.isVisible());

  // Typed values count, blanks around them too.
  SetTime({" 0", "1 ", "0", "30", "1", "0", "0", "0"});
  std::int64_t s = 0, e = 0;
  ASSERT_TRUE(form.ReadScoreTime(s, e));
  EXPECT_EQ(s, 3630);
  EXPECT_EQ(e, 86400);
}

TEST_F(ScoringConfigTest, ASecondRecordingStartsFromItsFirstChannel) {
  RecordingWriter three;
  three.RecordDuration(10).AddAd(Eeg(128)).AddAd(Emg(256)).AddAd(Eeg(128, "EEG2")).Records(1);
  // Selecting row 3 makes channel 2 current in the three-channel recording.
  Open(three, "three.odf");
  form.FileSG->SetCurrentCell(0, 3);
  ASSERT_EQ(form.SelectedChannel, 2);

  // A companion name typed by hand, to show that opening another recording clears it.
  form.FFTDataFileEdit->setText("THREE.PDD");
  RecordingWriter one;
  one.RecordDuration(10).AddAd(Emg(512)).Records(1);
  // The one-channel recording has only a header and one row, so a selection kept at channel 2
  // would point past the table.
  Open(one, "one.odf");
  EXPECT_EQ(form.SelectedChannel, 0);
  EXPECT_EQ(form.FileSG->Row(), 1);
  ASSERT_EQ(form.FileSG->RowCount(), 2);
  EXPECT_EQ(Row(1), (std::vector<std::string>{"1", "EMG", "EMG1", "512", "No", "", "", "", "", "", "", "true",
                                              "", "", ""}));
  EXPECT_FALSE(form.FFTCheckBox->isChecked());
  // The file names of the previous recording's companions are gone.
  EXPECT_TRUE(form.FFTDataFileEdit->text().isEmpty());
}

TEST_F(ScoringConfigTest, ARecordingWithoutChannelsLeavesAnEmptyTable) {
  RecordingWriter w;
  w.RecordDuration(10).AddDo(DoChannel{}).Records(1);
  Open(w);
  // Header row only: there is no channel to select.
  EXPECT_EQ(form.FileSG->RowCount(), 1);
  EXPECT_TRUE(form.FFTChannels().empty());
  form.FFTOKButtonClick();
  // Rows 5 and -1 lie outside the table; the selection is expected to stay at 0.
  form.FileSGSelectCell(0, 5);
  form.FileSGSelectCell(0, -1);
  EXPECT_EQ(form.SelectedChannel, 0);
}

TEST_F(ScoringConfigTest, ClosingTheWindowClosesTheScoringWindow) {
  ASSERT_TRUE(window->isVisible());
  // No recording is opened here; closing still takes the scoring window with it.
  form.close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(form.isVisible());
}

TEST_F(ScoringConfigTest, AutoFractalSizesTheFractalValues) {
  RecordingWriter w;
  w.RecordDuration(10).AddAd(Emg(1)).Records(360);
  Open(w);
  // Scoring window from 0 to 30 minutes.
  SetTime({"0", "0", "0", "0", "0", "0", "30", "0"});
  form.FractalButtonClick();
  // One fractal value for each segment of the score header.
  EXPECT_EQ(Rec().FractalValues().size(),
            static_cast<std::size_t>(Rec().ScoreHeader().SegmentCount));
}

TEST_F(ScoringConfigTest, PassButtonsWithoutAScoringWindowDoNothing) {
  RecordingWriter w;
  w.RecordDuration(10).AddAd(Emg(1)).Records(360);
  Open(w);
  form.Serve(nullptr);
  ScriptedMessageBoxes boxes(ScriptMode::Strict);
  // A strict script with nothing expected means no box may appear for any of these clicks.
  for (QPushButton* b : {form.AutoEMGButton, form.AutoActButton, form.AutoRSPButton}) b->click();
  form.AutoTempButtonClick();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(Rec().IsScoring());
  EXPECT_FALSE(Rec().IsScoring());
}

TEST(ScoringConfigFormTest, ControlsCarryTheirCaptionsAndStates) {
  // A bare form, neither registered nor serving a scoring window.
  TScoringConfigForm form;
  EXPECT_EQ(form.windowTitle(), "Score Config");
  // The form is kept above other windows.
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  struct B {
    QPushButton* button;
    const char* caption;
    bool enabled;
  };
  const B buttons[] = {{form.ManualScoreButton, "Manual Score", true}, {form.AutoEMGButton, "Auto EMG", true},
                       {form.AutoECGButton, "Auto ECG", false},        {form.AutoActButton, "Auto Act", true},
                       {form.AutoTempButton, "Auto Temp", false},      {form.AutoRSPButton, "Auto RSP", true},
                       {form.FFTButton, "Auto FFT", true},             {form.FractalButton, "Auto Fractal", false},
                       {form.FFTOKButton, "OK", true}};
  for (const B& b : buttons) {
    EXPECT_EQ(b.button->text().toStdString(), b.caption);
    EXPECT_EQ(b.button->isEnabled(), b.enabled) << b.caption;
  }
  EXPECT_EQ(form.ScoreSegmentLengthComboBox->currentText(), "10");
  EXPECT_EQ(form.ScoreSegmentLengthComboBox->count(), 8);
  EXPECT_EQ(form.WindowSizeComboBox->currentText(), "256");
  EXPECT_EQ(form.FFTWindowTypeComboBox->currentText(), "Hanning");
  EXPECT_EQ(form.StartDayEdit->text(), "0");
  EXPECT_EQ(form.EndDayEdit->text(), "1");
  EXPECT_EQ(form.StartSecUpDown->Increment(), 10);
  EXPECT_EQ(form.HighFrequencyStaticText->text(), "81");
  EXPECT_EQ(form.LowFrequencyEdit->text(), "0");
  EXPECT_FALSE(form.LowFrequencyEdit->isEnabled());
  EXPECT_FALSE(form.RecordSegmentLengthEdit->isEnabled());
  EXPECT_TRUE(form.FFTCheckBox->isChecked());
  EXPECT_EQ(form.FileSG->Cells(TScoringConfigForm::ColLow, 0), "Low ");
  // Every control a user can reach has a name for assistive tools.
  for (QWidget* w : form.findChildren<QWidget*>()) {
    // Buttons, line edits and combo boxes count as controls a user can reach.
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) {
      if (form.FileSG->isAncestorOf(w)) continue;  // the table's own parts
      EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className() << " "
                                                   << w->objectName().toStdString();
    }
  }
  // Without a scoring window every button does nothing.
  ScriptedMessageBoxes boxes(ScriptMode::Strict);
  // Every push button is clicked with no scoring window served, and the strict script expects no
  // box.
  for (QPushButton* b : form.findChildren<QPushButton*>()) b->click();
  EXPECT_TRUE(boxes.Shown().empty());
}

}  // namespace
}  // namespace morvane
