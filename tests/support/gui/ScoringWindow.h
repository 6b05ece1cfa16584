#pragma once
// The scoring window as the window tests set it up: a TScoringForm shown at
// 1900 x 1000 and named by the ScoringForm pointer, a recording the test wrote
// opened in it and manual scoring started; and ScoringWindowTest, the fixture
// that gives each test that window beside the scoring configuration window.
//
// Contracts
//  - GUI thread, under the test program's QApplication.
//  - Message boxes shown while the recording opens and scoring starts are
//    answered leniently (OK); a refused step is a failed AssertionResult that
//    names the step and the file, for the caller's ASSERT_TRUE.
//  - ShowScoringWindow stops the window's one-second start-up layout timer,
//    so nothing in a test depends on how long its steps take.
//  - ScoringWindowTest: SetUp names `config` and a new scoring window as the
//    ScoringConfigForm and ScoringForm; TearDown deletes the scoring window and
//    clears both names. A fixture that overrides them calls these first
//    (SetUp) and first (TearDown), so its own windows outlive the scoring one.
#include <gtest/gtest.h>

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

#include "gui/scoring/Scoringconfigunit.h"
#include "gui/scoring/Scoringunit.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"

namespace morvane {
class TOpenRecording;

// The window's own recording, for a test's set-up (the window's units change
// it; other windows read the const view TScoringForm::Recording).
TOpenRecording& RecordingUnderTest(TScoringForm& form);
}

namespace morvane::test {

// The notice a recording without a score file opens with.
inline constexpr const char* kNewScoreFile = "Creating a new Score file";

// A new scoring window, its start-up layout timer stopped, resized to
// 1900 x 1000, shown, and named by the ScoringForm pointer.
std::unique_ptr<TScoringForm> ShowScoringWindow();

// Opens the recording at `path` in `form`.
::testing::AssertionResult OpenRecordingIn(TScoringForm& form, const std::string& path);

// Starts manual scoring of the seconds [0, endSeconds) of the recording open
// in `form`.
::testing::AssertionResult StartScoringIn(TScoringForm& form, std::int64_t endSeconds);

// Opens the recording at `path` in `form` and starts manual scoring of the
// seconds [0, endSeconds).
::testing::AssertionResult OpenAndStartScoring(TScoringForm& form, const std::string& path, std::int64_t endSeconds);

// An FFT-enabled EEG of 128 Hz ("EEG1", Hanning windows of 256 samples,
// bins up to 101, its spectrum shown).
AdChannel Eeg128();
// Nine windows of 256 samples, 128 apart, bins 0 .. high - 1 of 0.5 Hz.
TFFTChannelSettings NineWindows(int high);

// An hour in `dir` (file `name`, its score file beside it scored NREMS
// throughout) with a channel for every pass of the scoring window and its
// tools: an FFT-enabled EEG (128 Hz), a breathing RSP channel, a still EMG
// and PZA channel and a float temperature channel. Returns its path.
std::string WriteHourForEveryPass(const TempDir& dir, const std::string& name);

// FFT settings of the EEG of WriteHourForEveryPass: NineWindows(101) on
// channel 0.
TFFTPassSettings NineWindowSpectra();

// A fresh folder, the scoring configuration window and a scoring window as
// ShowScoringWindow makes it, both named in Windows() for the test.
class ScoringWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `name` in `dir`: `records` records of 10 s of two 16-Hz channels,
  // EEG and EMG (type 1, named "EMG"); returns its path.
  std::string WriteEegAndEmg(const std::string& name, std::int64_t records) const;

  TempDir dir;
  TScoringConfigForm config;
  QPointer<TScoringForm> scoring;
};

}  // namespace morvane::test
