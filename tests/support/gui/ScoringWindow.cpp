/*
 * Sets up the scoring window for tests and writes the recordings they open in it.
 * ShowScoringWindow builds, shows and registers the form. The Open and Start helpers call the
 * form's own steps under a lenient message-box script and turn a false into an AssertionFailure;
 * OpenAndStartScoring runs the two steps in that order. The fixture pairs SetUp and TearDown
 * around one window, and the rest build channel and FFT settings and write recordings with
 * RecordingWriter.
 */
#include "support/gui/ScoringWindow.h"

#include <QTimer>

#include "gui/shared/Windows.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/MessageBox.h"
#include "support/RecordingWriter.h"
#include "support/ScoreFileWriter.h"

namespace morvane {

// Returns a reference into the form, mutable unlike TScoringForm::Recording, so it lasts only as
// long as form does.
TOpenRecording& RecordingUnderTest(TScoringForm& form) { return form.recording_; }

}  // namespace morvane

namespace morvane::test {

std::unique_ptr<TScoringForm> ShowScoringWindow() {
  auto form = std::make_unique<TScoringForm>();
  // The window lays its views out again one second after it is made (and
  // clears the spectrum strip then): a test that took longer than that, on a
  // loaded machine, would see it at any step. Tests lay out through the
  // window's own paths, whatever the machine's speed.
  if (auto* startup = form->findChild<QTimer*>(QStringLiteral("Timer"), Qt::FindDirectChildrenOnly)) startup->stop();
  form->resize(1900, 1000);
  form->show();
  // Windows() gets only the raw pointer; ownership stays with the returned unique_ptr, so the name
  // must be cleared when the form goes, as TearDown does.
  Windows().Set<TScoringForm>(form.get());
  return form;
}

::testing::AssertionResult OpenRecordingIn(TScoringForm& form, const std::string& path) {
  // The script is a local, so it answers only boxes shown inside OpenRecordingFile; a box shown
  // later in the test needs its own script.
  ScriptedMessageBoxes boxes(ScriptMode::Lenient);
  if (!form.OpenRecordingFile(path)) return ::testing::AssertionFailure() << "OpenRecordingFile(" << path << ") failed";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult StartScoringIn(TScoringForm& form, std::int64_t endSeconds) {
  ScriptedMessageBoxes boxes(ScriptMode::Lenient);
  // This helper takes no path, so the failure message names the file the form reports as open.
  if (!form.StartManualScoring(0, endSeconds))
    return ::testing::AssertionFailure() << "StartManualScoring(0, " << endSeconds << ") failed on " << form.Recording.RecordingPath();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult OpenAndStartScoring(TScoringForm& form, const std::string& path, std::int64_t endSeconds) {
  // One script covers both steps, and a failed open returns before scoring is tried.
  ScriptedMessageBoxes boxes(ScriptMode::Lenient);
  if (!form.OpenRecordingFile(path)) return ::testing::AssertionFailure() << "OpenRecordingFile(" << path << ") failed";
  if (!form.StartManualScoring(0, endSeconds))
    return ::testing::AssertionFailure() << "StartManualScoring(0, " << endSeconds << ") failed on " << path;
  return ::testing::AssertionSuccess();
}

void ScoringWindowTest::SetUp() {
  // config is named before the scoring window is built and shown, so Windows() already holds it by
  // then.
  Windows().Set<TScoringConfigForm>(&config);
  scoring = ShowScoringWindow().release();  // deleted by TearDown
}

void ScoringWindowTest::TearDown() {
  // QPointer does not own the window and turns null if the window was deleted elsewhere first;
  // delete on null then does nothing.
  delete scoring.data();
  Windows().Set<TScoringForm>(nullptr);
  Windows().Set<TScoringConfigForm>(nullptr);
}

AdChannel Eeg128() {
  AdChannel c;
  c.channelType = ChannelTypeId::EEG;
  c.label = "EEG1";
  c.typeName = "EEG";
  c.sampleRate = 128;
  c.fftEnabled = true;
  c.showSpectrum = true;
  c.fftHighBin = 101;
  c.fftWindowSize = 256;
  c.fftWindowType = FFTWindowId::Hanning;
  return c;
}

// Nine windows 128 apart span 8 × 128 + 256 = 1280 samples, which is 10 s at 128 Hz. 128 Hz over
// 256 samples gives the 0.5-Hz bins, and Overlap equals WindowSize − Step.
TFFTChannelSettings NineWindows(int high) {
  TFFTChannelSettings s;
  s.WindowSize = 256;
  s.WindowCount = 9;
  s.Step = 128;
  s.Overlap = 128;
  s.BinWidth = 0.5;
  s.HighBin = high;
  return s;
}

std::string WriteHourForEveryPass(const TempDir& dir, const std::string& name) {
  RecordingWriter w;
  w.AddAd(Eeg128());
  const auto add = [&w](std::int32_t type, const char* label) {
    AdChannel ch;
    ch.channelType = type;
    ch.label = ch.typeName = label;
    ch.sampleRate = 32;
    w.AddAd(ch);
  };
  add(ChannelTypeId::RSP, "RSP");
  add(ChannelTypeId::EMG, "EMG");
  add(ChannelTypeId::PZA, "PZA");
  AdChannel temperature = FloatChannel(1);
  temperature.channelType = 2;
  w.AddAd(temperature);
  // 360 ten-second records make the hour. c counts channels in the order they were added. The EEG
  // cycles through −100..99 (k = 3 gives 111 − 100 = 11). The RSP climbs by 80 per sample from
  // −960 to 880, repeating every 24 samples (0.75 s at 32 Hz). Temperature stays at 37.
  w.RecordDuration(10).Records(360).AdSamples([](int c, std::int64_t k) {
    switch (c) {
      case 0: return static_cast<double>((k * 37) % 200 - 100);
      case 1: return static_cast<double>((k % 24) * 80 - 960);
      case 4: return 37.0;
      default: return static_cast<double>(k % 3);
    }
  });
  const std::string path = dir.File(name);
  w.Write(path);
  // A name without a dot keeps its whole text as the stem, because rfind returns npos.
  const std::string stem = name.substr(0, name.rfind('.'));
  // 360 NREMS states, one for each 10-s record.
  WriteFileBytes(dir.File(stem + ".slp"), ScoreFileBytes(10, ByteVector(360, StateNREMS), false));
  return path;
}

TFFTPassSettings NineWindowSpectra() {
  TFFTPassSettings settings;
  settings.Set(0, NineWindows(101));
  return settings;
}

std::string ScoringWindowTest::WriteEegAndEmg(const std::string& name, std::int64_t records) const {
  AdChannel eeg;
  eeg.sampleRate = 16;
  AdChannel emg;
  emg.sampleRate = 16;
  emg.channelType = 1;
  emg.label = emg.typeName = "EMG";
  RecordingWriter w;
  // No AdSamples call is made, so the recording is records × 10 s long with whatever samples the
  // writer puts in by default.
  w.RecordDuration(10).AddAd(eeg).AddAd(emg).Records(records);
  const std::string path = dir.File(name);
  w.Write(path);
  return path;
}

}  // namespace morvane::test
