#pragma once
// The scoring window as the window tests set it up: a TScoringForm shown at
// 1900 x 1000 and named by the ScoringForm pointer, a recording the test wrote
// opened in it and manual scoring started.
//
// Contracts
//  - GUI thread, under the test program's QApplication.
//  - Message boxes shown while the recording opens and scoring starts are
//    answered leniently (OK); a refused step is a failed AssertionResult that
//    names the step and the file, for the caller's ASSERT_TRUE.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace morvane {
class TOpenRecording;
class TScoringForm;

// The window's own recording, for a test's set-up (the window's units change
// it; other windows read the const view TScoringForm::Recording).
TOpenRecording& RecordingUnderTest(TScoringForm& form);
}

namespace morvane::test {

// A new scoring window, resized to 1900 x 1000, shown, and named by the
// ScoringForm pointer.
std::unique_ptr<TScoringForm> ShowScoringWindow();

// Opens the recording at `path` in `form`.
::testing::AssertionResult OpenRecordingIn(TScoringForm& form, const std::string& path);

// Opens the recording at `path` in `form` and starts manual scoring of the
// seconds [0, endSeconds).
::testing::AssertionResult OpenAndStartScoring(TScoringForm& form, const std::string& path, std::int64_t endSeconds);

}  // namespace morvane::test
