#pragma once
// The scoring window's passes run to their end, for tests: each starts the
// pass as a click would and waits for the window's runner (PassWait.h).
//
//   #include "support/ScoringPassWait.h"
//   EXPECT_TRUE(morvane::test::ComputeSpectra(*scoring, settings, 10));
//
// Contracts
//  - GUI thread only; the event loop runs while a pass runs.
//  - ComputeSpectra is true when the FFT pass completed; HourlyTemperature
//    when the temperature pass completed with a column; false at once when
//    the window refused to start.
#include <cstdint>

#include "gui/scoring/Scoringunit.h"
#include "support/PassWait.h"

namespace morvane::test {

inline bool ComputeSpectra(TScoringForm& form, const TFFTPassSettings& settings, std::int32_t segmentLength) {
  if (!form.StartSpectra(settings, segmentLength)) return false;
  WaitForFinished(form.Runner, -1);
  return form.LastFFTPass.Outcome == TFFTPassOutcome::Completed;
}

inline bool HourlyTemperature(TScoringForm& form, std::int32_t segmentLength) {
  if (!form.StartHourlyTemperature(segmentLength)) return false;
  WaitForFinished(form.Runner, -1);
  return !form.LastTemperatureColumn.empty();
}

inline void AutoScore(TScoringForm& form, int kind) {
  if (form.StartAutoScore(kind)) WaitForFinished(form.Runner, -1);
}

}  // namespace morvane::test
