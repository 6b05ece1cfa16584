// The long passes started from the configuration window on a real scoring
// window: "Auto FFT" (spectrum file, SEF list, spectra drawn in the spectrum
// strip), "Auto EMG" / "Auto Act" (score bytes, summary), the window while a
// pass runs, and the drawing of stored spectra.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QProgressDialog>
#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <QTimer>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "core/recording/ChannelConfig.h"
#include "core/scoring/FFTPass.h"
#include "gui/shared/Windows.h"
#include "gui/lists/Scorelistunit.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "platform/PassRunner.h"
#include "support/PassLatch.h"
#include "support/RecordingWriter.h"
#include "support/ScoreFileWriter.h"
#include "support/SpectrumFileWriter.h"
#include "support/gui/ScoringWindow.h"
#include "support/PassWait.h"
#include "support/ScoringPassWait.h"
#include "support/gui/ScoringControls.h"

namespace morvane {
namespace {

using test::AdChannel;
using test::RecordingWriter;


// A tone as the writer stores it (whole numbers).
double Tone(double hz, std::int64_t k, double amplitude = 1000.0) {
  return std::round(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(k) / 128.0));
}


class PassesTest : public test::ScoringWindowTest {
 protected:
  void SetUp() override {
    Windows().Set<TScoreListForm>(&list);
    ScoringWindowTest::SetUp();
  }
  void TearDown() override {
    ScoringWindowTest::TearDown();
    Windows().Set<TScoreListForm>(nullptr);
  }

  // Writes the recording and opens it in the scoring window (new score file).
  void Open(const RecordingWriter& w, const std::string& name = "rat1.odf") {
    path = dir.File(name);
    w.Write(path);
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    boxes.Expect(test::kNewScoreFile);
    ASSERT_TRUE(scoring->OpenRecordingFile(path));
  }

  // 200 segments of a 10-Hz tone on one FFT channel.
  void OpenTone(std::int64_t seconds = 2000) {
    RecordingWriter w;
    w.RecordDuration(10).AddAd(test::Eeg128()).Records(seconds / 10);
    w.AdSamples([](int, std::int64_t k) { return Tone(10, k); });
    Open(w);
  }

  // Spectrum-strip geometry (the integer part of the margin, column width, base line).
  int M() const { return static_cast<int>(ControlsOf(*scoring).ExpandedMargin); }
  int Cw() const { return (ControlsOf(*scoring).FFTImage->Canvas().Width() - M()) / 3; }
  int Base() const { return ControlsOf(*scoring).FFTImage->Canvas().Height() - 15; }
  int BarX(int column, int channel, int k) const { return M() + Cw() * column + 150 * channel + 5 + 3 * k; }
  // Pixels of the FFT colour from the base line upward at x.
  int BarHeight(int x) const {
    const TCanvas& c = ControlsOf(*scoring).FFTImage->Canvas();
    const TColor fft = ControlsOf(*scoring).FFTColorBox->Selected();
    int h = 0;
    for (int y = Base(); y > 0 && c.Pixels(x, y) == fft; --y) ++h;
    return h;
  }

  std::string path;
  TScoreListForm list;
};

TEST_F(PassesTest, AutoFFTWritesTheSpectrumFileFillsTheSEFListAndDrawsTheSpectra) {
  OpenTone();
  TOpenRecording& rec = RecordingUnderTest(*scoring);
  ASSERT_EQ(config.FileSG->Cells(TScoringConfigForm::ColFFT, 1), "Yes");
  ASSERT_EQ(config.MessageStaticText->text(), "FFT file does not exist");
  const std::string pdd = rec.SpectrumFileName();
  ASSERT_FALSE(std::filesystem::exists(pdd));

  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    config.FFTButton->click();
    ASSERT_TRUE(morvane::test::WaitForFinished(scoring->Runner));
  }
  ASSERT_EQ(scoring->LastFFTPass.Outcome, TFFTPassOutcome::Completed);
  // Recording block, information block, one channel record, 200 records of
  // bins 0 .. 100.
  ASSERT_TRUE(std::filesystem::exists(pdd));
  EXPECT_EQ(std::filesystem::file_size(pdd), 1224u + 1496u + 512u + 200u * 101u * 4u);
  EXPECT_TRUE(rec.SpectraOpen());
  EXPECT_TRUE(rec.SefComputed());
  EXPECT_EQ(config.FFTDataFileEdit->text().toStdString(), pdd);
  EXPECT_TRUE(config.FFTFileOpened);
  EXPECT_EQ(config.MessageStaticText->text(), "FFT file is opened for processing");
  EXPECT_TRUE(config.isVisible());  // the window stays shown
  EXPECT_TRUE(config.FFTButton->isEnabled());

  // The SEF list: a header row and one row per segment of the score window.
  StringGrid& sg = *list.SG;
  ASSERT_EQ(sg.RowCount(), 201);
  const char* header[] = {"Segments", "Hour", "n", "State", "SEF50", "SEF75", "SEF90", "SEF95"};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(sg.Cells(c, 0), header[c]);
  for (int row : {1, 2, 200}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(sg.Cells(0, row), std::to_string(row));
    EXPECT_EQ(sg.Cells(1, row), "1");
    EXPECT_EQ(sg.Cells(2, row), std::to_string(row));
    EXPECT_EQ(sg.Cells(3, row), "");
    EXPECT_EQ(sg.Cells(4, row), "10");
    EXPECT_EQ(sg.Cells(5, row), "10");
    EXPECT_EQ(sg.Cells(6, row), "10.5");
    EXPECT_EQ(sg.Cells(7, row), "10.5");
  }
  EXPECT_EQ(list.List.Listed, ScoreListModel::Listing::SEF);

  // The pass emptied the sample buffers: keys and track bars wait for scoring.
  EXPECT_FALSE(rec.IsScoring());
  EXPECT_FALSE(ControlsOf(*scoring).SegmentTrackBar->isEnabled());
  EXPECT_FALSE(ControlsOf(*scoring).PageTrackBar->isEnabled());
  std::vector<std::uint8_t> before(rec.Score().Segments.size());
  for (std::size_t i = 0; i < before.size(); ++i) before[i] = rec.Score().Segments[i].Byte;
  scoring->FormKeyDown(Qt::Key_1, Qt::NoModifier);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(rec.Score().Segments[i].Byte, before[i]);

  // The strip shows the new spectra of the first segments, and "FFT Bins"
  // acts on them: 20 bins leave the tone's bin 20 out, 41 draw it again.
  EXPECT_EQ(rec.CurrentSegment(), 0);
  EXPECT_GT(BarHeight(BarX(1, 0, 20)), 100);
  ControlsOf(*scoring).FFTBinsUpDown->setValue(20);
  EXPECT_EQ(BarHeight(BarX(1, 0, 20)), 0);
  ControlsOf(*scoring).FFTBinsUpDown->setValue(41);
  EXPECT_GT(BarHeight(BarX(1, 0, 20)), 100);

  // Scoring again: the stored spectra of segments 0 and 1 are drawn in
  // columns 1 and 2; the tone's bin 20 stands tall, bin 30 is empty.
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    config.ManualScoreButton->click();
  }
  ASSERT_TRUE(rec.IsScoring());
  EXPECT_GT(BarHeight(BarX(1, 0, 20)), 100);
  EXPECT_GT(BarHeight(BarX(2, 0, 20)), 100);
  EXPECT_EQ(BarHeight(BarX(1, 0, 30)), 0);
  EXPECT_EQ(BarHeight(BarX(0, 0, 20)), 0);  // no segment before the first
  EXPECT_EQ(ControlsOf(*scoring).SEF50Label->text(), "SEF50: 10Hz");
  EXPECT_EQ(ControlsOf(*scoring).SEF95Label->text(), "SEF95: 10.5Hz");

  // On segment 1 the previous segment fills column 0.
  ControlsOf(*scoring).SegmentTrackBar->setValue(1);
  ASSERT_EQ(rec.CurrentSegment(), 1);
  EXPECT_GT(BarHeight(BarX(0, 0, 20)), 100);
  EXPECT_EQ(ControlsOf(*scoring).SEF90Label->text(), "SEF90: 10.5Hz");
}

TEST_F(PassesTest, TheSpectrumStripIsDrawnAgainAfterEveryLayoutAfterAutoFFT) {
  OpenTone();
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    config.FFTButton->click();
    ASSERT_TRUE(morvane::test::WaitForFinished(scoring->Runner));
  }
  ASSERT_EQ(scoring->LastFFTPass.Outcome, TFFTPassOutcome::Completed);
  ASSERT_FALSE(RecordingUnderTest(*scoring).IsScoring());
  const int tall = BarHeight(BarX(1, 0, 20));
  ASSERT_GT(tall, 100);
  // Widened: the re-layout after the resize.
  scoring->resize(scoring->width() + 64, scoring->height());
  QCoreApplication::processEvents();
  EXPECT_EQ(BarHeight(BarX(1, 0, 20)), tall);
  // The start-up layout timer's round.
  QTimer* timer = ControlsOf(*scoring).Timer;
  QMetaObject::invokeMethod(timer, "timeout");
  EXPECT_EQ(BarHeight(BarX(1, 0, 20)), tall);
}

TEST_F(PassesTest, WhileTheFFTPassRunsTheWindowsRefuseEverythingAndAClosePutOffStaysOpen) {
  OpenTone();
  TOpenRecording& rec = RecordingUnderTest(*scoring);
  struct During {
    bool ran = false;
    bool passRunning = false;
    bool fftButtonEnabled = true, manualEnabled = true, tableEnabled = true, clientEnabled = false;
    bool fftBoxChanged = true, channelHidden = true;
    bool nestedPass = true;
    bool scoringClosed = true, configClosed = true;
    int windowSize = 0;
    std::uint8_t firstScore = 0xFF;
    QString message;
  } d;
  ControlsOf(*scoring).ChannelButtons[0]->click();  // "Hide Ch" would act on channel 1
  ASSERT_EQ(rec.SelectedRow(), 0);
  ASSERT_EQ(rec.FileConfig().ADChannels[0].Visible, 1);
  QTimer::singleShot(0, [&] {
    d.ran = true;
    d.message = config.MessageStaticText->text();
    d.passRunning = scoring->PassRunning();
    d.fftButtonEnabled = config.FFTButton->isEnabled();
    d.manualEnabled = config.ManualScoreButton->isEnabled();
    d.tableEnabled = config.FileSG->isEnabled();
    // A short pass leaves the scoring window's look alone; its input is held
    // back and its commands refused.
    d.clientEnabled = ControlsOf(*scoring).ClientPanel->isEnabled();
    const bool fftBox = ControlsOf(*scoring).FFTCheckBox->isChecked();
    QTest::mouseClick(ControlsOf(*scoring).FFTCheckBox, Qt::LeftButton);
    d.fftBoxChanged = ControlsOf(*scoring).FFTCheckBox->isChecked() != fftBox;
    ControlsOf(*scoring).Off->click();  // as an assistive tool's action: no input event
    d.channelHidden = rec.FileConfig().ADChannels[0].Visible == 0;
    // A second "Auto FFT", by the button or by its handler, and a changed
    // window size reach nothing.
    config.FFTButton->click();
    config.FFTButtonClick();
    config.WindowSizeComboBox->setCurrentText("512");
    config.WindowSizeComboBoxSelect();
    config.FFTOKButtonClick();
    d.windowSize = rec.FFTFileConfig().ADChannels[0].FFTWindowSize;
    d.nestedPass = scoring->StartSpectra(TFFTPassSettings{}, 10);
    config.AutoEMGButtonClick();
    config.ManualScoreButtonClick();
    scoring->FormKeyDown(Qt::Key_1, Qt::NoModifier);
    d.firstScore = rec.Score().Segments[0].Byte;
    // Neither window goes while the pass holds the recording: the scoring
    // window asks whether to stop the pass, and is told no.
    d.scoringClosed = scoring->close();
    d.configClosed = config.close();
  });
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    // The handlers called past their disabled buttons (a second "Auto FFT",
    // "Auto EMG", "Manual Score") and the window's own start say why, by name.
    const std::string wait = std::string(kWaitForPass) + ": \"Auto FFT\" holds " + rec.RecordingPath() +
                             "; no other pass starts over it until then.";
    for (int i = 0; i < 4; ++i) boxes.Expect(wait);
    boxes.Expect("\"Auto FFT\" is still running over " + rec.RecordingPath() +
                     ". Stop it and close the window once it has ended?",
                 Answer::Cancel);
    config.FFTButton->click();
    ASSERT_TRUE(morvane::test::WaitForFinished(scoring->Runner));
  }
  ASSERT_TRUE(d.ran);
  EXPECT_EQ(d.message, "Please wait. Performing FFT on data from hour 1");
  EXPECT_TRUE(d.passRunning);
  EXPECT_FALSE(d.fftButtonEnabled);
  EXPECT_FALSE(d.manualEnabled);
  EXPECT_FALSE(d.tableEnabled);
  EXPECT_TRUE(d.clientEnabled);
  EXPECT_FALSE(d.fftBoxChanged);
  EXPECT_FALSE(d.channelHidden);
  EXPECT_EQ(d.windowSize, 256);
  EXPECT_FALSE(d.nestedPass);
  EXPECT_EQ(d.firstScore, 0);
  EXPECT_FALSE(d.scoringClosed);
  EXPECT_FALSE(d.configClosed);

  // The one pass completed with the settings it started with.
  EXPECT_EQ(scoring->LastFFTPass.Outcome, TFFTPassOutcome::Completed);
  const auto bytes = listfiles::ReadBytes(rec.SpectrumFileName());
  ASSERT_GT(bytes.size(), listfiles::kFirstChannelOffset + 188);
  EXPECT_EQ(listfiles::GetI32(bytes, listfiles::kFirstChannelOffset + 184), 256);  // FFTWindowSize
  EXPECT_FALSE(scoring->PassRunning());
  EXPECT_EQ(TScoringForm::RunningPasses(), 0);
  EXPECT_TRUE(config.FFTButton->isEnabled());
  EXPECT_TRUE(config.FileSG->isEnabled());
  EXPECT_FALSE(config.AutoECGButton->isEnabled());  // disabled before, disabled after
  EXPECT_TRUE(ControlsOf(*scoring).ClientPanel->isEnabled());
  EXPECT_TRUE(config.isVisible());

  // The close put off is not carried out afterwards.
  EXPECT_TRUE(rec.IsOpen());
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(rec.IsOpen());
  EXPECT_TRUE(scoring->isVisible());
}

TEST_F(PassesTest, CancelledFFTPassesKeepTheOldSpectrumFileAndLeaveNoTemporaryFile) {
  OpenTone(6 * 3600);  // six hours: 2160 segments, twelve pages
  TOpenRecording& rec = RecordingUnderTest(*scoring);
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    config.FFTButton->click();
    ASSERT_TRUE(morvane::test::WaitForFinished(scoring->Runner));
  }
  ASSERT_EQ(scoring->LastFFTPass.Outcome, TFFTPassOutcome::Completed);
  const test::ByteVector before = test::ReadFileBytes(rec.SpectrumFileName());
  auto leftovers = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
      if (e.path().filename().string().find(".tmp") != std::string::npos) ++n;
    return n;
  };
  TFFTPassSettings other;
  other.Set(0, test::NineWindows(51));

  // "Cancel" in the progress dialog as soon as the pass started (held at its
  // first poll, so that a fast machine cannot finish it first).
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    test::PassLatch latch;
    ASSERT_TRUE(scoring->StartSpectra(other, 10));
    ASSERT_TRUE(latch.WaitReached());
    EXPECT_TRUE(scoring->PassRunning());
    QProgressDialog* dialog = scoring->Runner->Dialog();
    ASSERT_NE(dialog, nullptr);
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    cancel->click();
    ASSERT_TRUE(morvane::test::WaitForFinished(scoring->Runner));
  }
  EXPECT_EQ(scoring->LastFFTPass.Outcome, TFFTPassOutcome::Stopped);
  EXPECT_EQ(test::ReadFileBytes(rec.SpectrumFileName()), before);
  EXPECT_EQ(leftovers(), 0);
  // The old spectrum file is open again, and the line says so.
  EXPECT_EQ(config.MessageStaticText->text(), QStringLiteral("FFT file is opened for processing"));

  // Half way through its pages.
  other.OnPage = [this](std::int64_t done) {
    TProgress& p = scoring->Runner->Progress();
    if (done >= p.Total() / 2) p.RequestStop();
  };
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    EXPECT_FALSE(morvane::test::ComputeSpectra(*scoring, other, 10));
  }
  EXPECT_EQ(scoring->LastFFTPass.Outcome, TFFTPassOutcome::Stopped);
  EXPECT_GE(scoring->LastFFTPass.SegmentsDone, 1080);
  EXPECT_LT(scoring->LastFFTPass.SegmentsDone, 2160);
  EXPECT_EQ(test::ReadFileBytes(rec.SpectrumFileName()), before);
  EXPECT_EQ(leftovers(), 0);
  EXPECT_TRUE(rec.SpectraOpen());
  EXPECT_EQ(rec.FFTFileConfig().ADChannels[0].FFTHighBin, 101);  // the old file's bins
  EXPECT_TRUE(ControlsOf(*scoring).ClientPanel->isEnabled());
  EXPECT_EQ(TScoringForm::RunningPasses(), 0);
}

TEST_F(PassesTest, ARefusedFFTPassLeavesScoringAsItWas) {
  OpenTone(200);
  TOpenRecording& rec = RecordingUnderTest(*scoring);
  ASSERT_TRUE(scoring->StartManualScoring(0, 200));
  ControlsOf(*scoring).SegmentTrackBar->setValue(3);
  ASSERT_EQ(rec.CurrentSegment(), 3);
  // Windows that do not fit in a 4-second segment of 512 samples: 9 windows
  // of 256 samples 128 apart need 1280.
  TFFTPassSettings settings;
  settings.Set(0, test::NineWindows(101));
  {
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    boxes.Queue(Answer::Ok);
    EXPECT_FALSE(morvane::test::ComputeSpectra(*scoring, settings, 4));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].Text.find("do not fit in a segment of 512 samples"), std::string::npos)
        << boxes.Shown()[0].Text;
  }
  EXPECT_EQ(scoring->LastFFTPass.Outcome, TFFTPassOutcome::Refused);
  EXPECT_FALSE(std::filesystem::exists(rec.SpectrumFileName()));
  EXPECT_TRUE(rec.IsScoring());
  EXPECT_EQ(rec.CurrentSegment(), 3);
  EXPECT_TRUE(ControlsOf(*scoring).SegmentTrackBar->isEnabled());
  EXPECT_TRUE(ControlsOf(*scoring).PageTrackBar->isEnabled());
  EXPECT_EQ(rec.SegmentLength(), 10);
  // The message line says the pass was refused, not "Please wait ...".
  const std::string line = config.MessageStaticText->text().toStdString();
  EXPECT_EQ(line.rfind("FFT not performed: ", 0), 0u) << line;
  EXPECT_NE(line.find("do not fit in a segment of 512 samples"), std::string::npos) << line;
}

// ---------------------------------------------------------------------------
// Automatic scoring

// 12 segments of a 10-Hz EMG tone of amplitude 100; segments 5 and 7 carry
// bursts of amplitude 5000 in their sub-windows 4 and 5 (seconds 2 to 3).
double EmgSample(std::int64_t k) {
  const std::int64_t segment = k / 1280;
  const std::int64_t sub = k % 1280 / 64;
  const bool burst = (segment == 5 || segment == 7) && (sub == 4 || sub == 5);
  return Tone(10, k, burst ? 5000.0 : 100.0);
}

TEST_F(PassesTest, AutoEMGAndAutoActScoreTheirChannelsWriteTheScoreFileAndTheSummary) {
  struct Case {
    const char* name;
    std::int32_t channelType;
    bool act;                  // "Auto Act" instead of "Auto EMG"
    std::set<int> wake;        // expected Wake segments; the others NREMS
    bool scored;               // false: no channel of the kind, refused by name
  };
  const Case cases[] = {
      {"EMG", ChannelTypeId::EMG, false, {5, 6, 7}, true},
      {"PZA", ChannelTypeId::PZA, true, {5, 6, 7}, true},
      {"EMG button on a PZA channel", ChannelTypeId::PZA, false, {}, false},
      {"Act button on an EMG channel", ChannelTypeId::EMG, true, {}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdChannel emg;
    emg.channelType = c.channelType;
    emg.label = "EMG1";
    emg.typeName = c.channelType == ChannelTypeId::EMG ? "EMG" : "PZA";
    emg.sampleRate = 128;
    RecordingWriter w;
    w.RecordDuration(10).AddAd(emg).AdSamples([](int, std::int64_t k) { return EmgSample(k); }).Records(12);
    Open(w, "rat" + std::to_string(++n) + ".odf");
    TOpenRecording& rec = RecordingUnderTest(*scoring);
    ASSERT_EQ(config.EndMinEdit->text(), "2");
    ASSERT_TRUE(config.isVisible());
    if (!c.scored) {
      // Refused before anything is touched: the window stays, the score file
      // and the scores stay as they were.
      const bool existed = std::filesystem::exists(rec.ScoreFileName());
      const test::ByteVector before = existed ? test::ReadFileBytes(rec.ScoreFileName()) : test::ByteVector{};
      ScriptedMessageBoxes boxes(ScriptMode::Strict);
      boxes.Expect(c.act ? "This recording has no piezo (PZA) channel: \"Auto Act\" cannot score it."
                         : "This recording has no EMG channel: \"Auto EMG\" cannot score it.");
      (c.act ? config.AutoActButton : config.AutoEMGButton)->click();
      EXPECT_EQ(boxes.Pending(), 0u);
      EXPECT_TRUE(config.isVisible());
      EXPECT_FALSE(rec.AutoScored());
      EXPECT_FALSE(rec.IsScoring());
      EXPECT_EQ(std::filesystem::exists(rec.ScoreFileName()), existed);
      if (existed) EXPECT_EQ(test::ReadFileBytes(rec.ScoreFileName()), before);
      EXPECT_EQ(rec.FileConfig().ADChannels[0].OperationCount, 0);
      continue;
    }
    {
      ScriptedMessageBoxes boxes(ScriptMode::Strict);
      (c.act ? config.AutoActButton : config.AutoEMGButton)->click();
      ASSERT_TRUE(morvane::test::WaitForFinished(scoring->Runner));
    }
    EXPECT_FALSE(config.isVisible());
    EXPECT_TRUE(rec.AutoScored());
    EXPECT_EQ(rec.AutoScoreKind(), c.act ? ChannelTypeId::PZA : ChannelTypeId::EMG);
    EXPECT_FALSE(scoring->PassRunning());
    if (c.scored) {
      // The progress line gives way to how the pass ended.
      EXPECT_EQ(config.MessageStaticText->text(), "Auto Scoring finished");
    }

    // The score file: header, then every segment of the window with the
    // automatic state copied into the high nibble.
    const test::ByteVector file = test::ReadFileBytes(rec.ScoreFileName());
    ASSERT_EQ(file.size(), 520u + 12u);
    for (int s = 0; s < 12; ++s) {
      const std::uint8_t expected = !c.scored ? 0x00 : c.wake.count(s) ? 0x11 : 0x22;
      EXPECT_EQ(file[520 + static_cast<std::size_t>(s)], expected) << "segment " << s;
    }
    // The summary grid and the first page follow.
    StringGrid& sum = *ControlsOf(*scoring).SumSG;
    EXPECT_EQ(sum.Cells(0, 1), "1");
    EXPECT_EQ(sum.Cells(1, 1), c.scored ? "   0.50" : "   0.00");  // Wake minutes
    EXPECT_EQ(sum.Cells(2, 1), c.scored ? "   1.50" : "   0.00");  // NREMS minutes
    EXPECT_TRUE(rec.IsScoring());
    EXPECT_EQ(rec.CurrentSegment(), 0);
    EXPECT_TRUE(ControlsOf(*scoring).SegmentTrackBar->isEnabled());
    EXPECT_EQ(scoring->StateColor(5), c.scored ? ControlsOf(*scoring).Colors[1] : ControlsOf(*scoring).Colors[0]);
    if (c.scored) {
      // The channel shows the processed signal from now on.
      const TADChannelConfig& ch = rec.FileConfig().ADChannels[0];
      ASSERT_EQ(ch.OperationCount, 2);
      EXPECT_EQ(ch.Operations[0].DescriptionText(), "dV/dt");
      EXPECT_EQ(ch.Operations[1].DescriptionText(), "Integral by 4 samples");
    }
  }
}

TEST_F(PassesTest, ACloseDuringAutomaticScoringAsksOnceStopsItAndClosesWithTheScoresAsBefore) {
  AdChannel emg;
  emg.channelType = ChannelTypeId::EMG;
  emg.label = "EMG1";
  emg.typeName = "EMG";
  emg.sampleRate = 128;
  RecordingWriter w;
  w.RecordDuration(10).AddAd(emg).AdSamples([](int, std::int64_t k) { return EmgSample(k % 15360); }).Records(360);
  Open(w);
  TOpenRecording& rec = RecordingUnderTest(*scoring);
  rec.SetAutoScoring(ChannelTypeId::EMG);
  ASSERT_TRUE(scoring->SetScoreWindow(0, 3600));
  ASSERT_TRUE(scoring->StartScoring());
  const std::string scores = rec.ScoreFileName();
  const test::ByteVector before = test::ReadFileBytes(scores);
  ScriptedMessageBoxes boxes(ScriptMode::Strict);
  boxes.Expect("\"Auto EMG\" is still running over " + rec.RecordingPath() +
                   ". Stop it and close the window once it has ended?",
               Answer::Ok);
  ASSERT_TRUE(scoring->StartAutoScore(ChannelTypeId::EMG));
  EXPECT_FALSE(scoring->close());  // held while the pass runs
  EXPECT_FALSE(scoring->close());  // asked once
  EXPECT_TRUE(scoring->isVisible());
  EXPECT_TRUE(scoring->Runner->DeferredClose());  // no pass starts meanwhile
  EXPECT_EQ(config.MessageStaticText->text(), "The window closes when the running pass has finished");
  ASSERT_TRUE(morvane::test::WaitForFinished(scoring->Runner));
  QTRY_VERIFY_WITH_TIMEOUT(!scoring->isVisible(), 5000);
  EXPECT_FALSE(rec.IsOpen());
  EXPECT_EQ(boxes.Shown().size(), 1u);
  // Stopped (the file as before the pass) or, when the stop came after its
  // last poll, completed (every segment scored).
  const test::ByteVector file = test::ReadFileBytes(scores);
  if (scoring->LastAutoScore.Stopped) {
    EXPECT_EQ(file, before);
  } else {
    ASSERT_EQ(file.size(), 520u + 360u);
    for (std::size_t s = 0; s < 360; ++s) {
      const std::uint8_t b = file[520 + s];
      ASSERT_TRUE(b == 0x11 || b == 0x22) << "segment " << s << " byte " << int(b);
    }
  }
}

// ---------------------------------------------------------------------------
// Drawing stored spectra

// Power of bin b in segment s: the bar of bin b is b + 1 pixels plus 10 per
// segment (mod 4) at the default gain.
float StoredPower(std::int64_t segment, int, int bin) {
  return static_cast<float>(500 * (bin + 1) + 5000 * (segment % 4));
}

int Height(float gain, float value) { return static_cast<int>(static_cast<double>(gain) * value); }

class StoredSpectraTest : public PassesTest {
 protected:
  // `told`: the one box the first page's spectra give ("" none).
  void OpenWithSpectra(std::function<float(std::int64_t, int, int)> power = StoredPower,
                       const std::string& told = "") {
    AdChannel eeg = test::Eeg128();
    eeg.fftHighBin = 81;
    RecordingWriter w;
    w.RecordDuration(10).AddAd(eeg).AdSamples([](int, std::int64_t) { return 0.0; }).Records(20);
    listfiles::SpectrumFileLayout layout;
    layout.AD = {listfiles::SpectrumChannel{}};  // bins 0 .. 80
    layout.Segments = 20;
    layout.Power = std::move(power);
    ASSERT_TRUE(listfiles::WriteBytes(dir.File("rat1.PDD"), listfiles::SpectrumFile(layout)));
    Open(w);
    ASSERT_TRUE(scoring->Recording.SpectraOpen());
    ScriptedMessageBoxes boxes(ScriptMode::Strict);
    if (!told.empty()) boxes.Expect(told);
    ASSERT_TRUE(scoring->StartManualScoring(0, 200));
  }
};

TEST_F(StoredSpectraTest, BarsFollowTheSegmentsTheBinsControlTheGainAndTheShowButtons) {
  OpenWithSpectra();
  TADChannelConfig& ch = RecordingUnderTest(*scoring).MutableFFTFileConfig().ADChannels[0];
  ASSERT_EQ(ch.FFTBinsDrawn, 41);
  auto expectColumns = [&](const std::vector<int>& segments, int bins) {
    // segments[column] is the segment drawn there, -1 for an empty column.
    for (int column = 0; column < 3; ++column) {
      for (int k : {0, 1, 7, bins - 1, bins}) {
        SCOPED_TRACE("column " + std::to_string(column) + " bin " + std::to_string(k));
        const int s = segments[static_cast<std::size_t>(column)];
        const int expected = s < 0 || k >= bins ? 0 : Height(ch.SpectrumGain, StoredPower(s, 0, k));
        EXPECT_EQ(BarHeight(BarX(column, 0, k)), expected);
      }
    }
  };
  // Segment 0: no previous segment.
  expectColumns({-1, 0, 1}, 41);
  EXPECT_EQ(ControlsOf(*scoring).SEF50Label->text(), "SEF50");  // no pass ran in this window

  ControlsOf(*scoring).SegmentTrackBar->setValue(2);
  expectColumns({1, 2, 3}, 41);

  ControlsOf(*scoring).FFTBinsUpDown->setValue(10);
  EXPECT_EQ(ch.FFTBinsDrawn, 10);
  expectColumns({1, 2, 3}, 10);

  ControlsOf(*scoring).ZoomInFFTBitBtn->click();
  EXPECT_FLOAT_EQ(ch.SpectrumGain, static_cast<float>(0.002f * 1.1));
  expectColumns({1, 2, 3}, 10);

  ControlsOf(*scoring).FFTOffButton->click();
  expectColumns({-1, -1, -1}, 10);
  ControlsOf(*scoring).FFTOnButton->click();
  expectColumns({1, 2, 3}, 10);

  // Moved by another window: the spectra are read again with the pages.
  RecordingUnderTest(*scoring).GoToSegment(19);
  scoring->LoadPages();
  scoring->DrawPage();
  expectColumns({18, 19, -1}, 10);  // segment 20 lies past the file
}

TEST_F(StoredSpectraTest, HostileValuesAndOversizedSettingsStayInsideTheBuffers) {
  OpenWithSpectra([](std::int64_t, int, int bin) {
    switch (bin) {
      case 3: return std::numeric_limits<float>::quiet_NaN();
      case 4: return std::numeric_limits<float>::infinity();
      case 5: return -std::numeric_limits<float>::max();
      case 6: return std::numeric_limits<float>::max();
      default: return 1000.0f;
    }
  }, "Spectrum file " + dir.File("rat1.PDD") + ": the power of bin 3 of channel 1 in segment 1 (offset 3244) is nan; "
     "powers that are not finite numbers are shown as they are (nan, inf)");  // told once, not on later pages
  TADChannelConfig& ch = RecordingUnderTest(*scoring).MutableFFTFileConfig().ADChannels[0];
  EXPECT_EQ(BarHeight(BarX(1, 0, 3)), 0);                // NaN: no bar
  EXPECT_EQ(BarHeight(BarX(1, 0, 4)), Base());          // up to the outline
  EXPECT_EQ(BarHeight(BarX(1, 0, 6)), Base());
  EXPECT_EQ(BarHeight(BarX(1, 0, 7)), Height(ch.SpectrumGain, 1000.0f));
  // More bins asked for than a stored spectrum holds, a buffer cut short and
  // a huge gain: drawn within what is there (the sanitizer build checks).
  ch.FFTBinsDrawn = 100000;
  ch.SpectrumGain = 1e30f;
  scoring->DrawSpectra();
  EXPECT_EQ(BarHeight(BarX(1, 0, 80)), Base());
  EXPECT_EQ(BarHeight(BarX(1, 0, 81)), 0);  // bin 81 is not stored
  ch.FloatSamples.resize(ch.FloatSamples.size() / 3);
  ControlsOf(*scoring).SegmentTrackBar->setValue(1);
  scoring->ReadPageSpectra();
  scoring->DrawSpectra();
  SUCCEED();
}

}  // namespace
}  // namespace morvane
