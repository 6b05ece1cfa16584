#pragma once
// The ECG beat detector shared by the focus view and the ECG/HRV window: the
// first R peak of a stretch, the refinement of each later R candidate and the
// QRS onset before an R peak. Each window keeps its own search windows, bounds
// and bookkeeping around these steps.
//
// Contracts
//  - Header-only, pure: the samples are read through `at` (any callable
//    taking a sample index and returning the sample as a double) and never
//    written. Every index passed to `at` lies in [0, the bound the caller
//    checked]: the caller's `at` must answer for those.
//  - Window lengths are in samples (trunc(fs x ms / 1000)); halves and thirds
//    are integer divisions.
#include <cstdint>
#include <optional>

namespace morvane {

// The first beat, given maxAt, the index of the first maximum of the first
// 210 ms: when that maximum lies more than 100 ms in, an earlier sample that
// exceeds every sample before it and reaches three quarters of the maximum
// (the first such sample before maxAt - w100); else maxAt.
template <class At>
std::int64_t FirstBeat(const At& at, std::int64_t maxAt, std::int64_t w100) {
  if (maxAt <= w100) return maxAt;
  const double threshold = 0.75 * at(maxAt);
  double run = at(0);
  for (std::int64_t i = 1; i < maxAt - w100; ++i) {
    const double v = at(i);
    if (v > run) {
      run = v;
      if (run >= threshold) return i;
    }
  }
  return maxAt;
}

// Refines an R candidate (the maximum of its search window), when R > w50 and
// R + w15 < end: an earlier rise in the 50 ms before it (the last new maximum
// in [R - w50, R - w50 / 3)) wins when it exceeds 0.8 of the candidate,
// otherwise the start of the steepest fall over half of 15 ms in
// [R - w50, R + w15 / 2) (R itself when nothing falls). Else R as it is.
template <class At>
std::int64_t RefineBeat(const At& at, std::int64_t R, std::int64_t end, std::int64_t w15, std::int64_t w50) {
  if (!(R > w50 && R + w15 < end)) return R;
  const double threshold = 0.8 * at(R);
  std::int64_t peak = R;
  std::int64_t slope = R;
  double run = at(R - w50);
  double steepest = 0;
  const std::int64_t half15 = w15 / 2;
  for (std::int64_t j = R - w50; j < R + half15; ++j) {
    const double v = at(j);
    if (j < R - w50 / 3 && v > run) {
      run = v;
      peak = j;
    }
    const double dd = at(j + half15) - v;
    if (dd < steepest) {
      steepest = dd;
      slope = j;
    }
  }
  return at(peak) > threshold ? peak : slope;
}

// The QRS onset of the beat at R, when R > w60 / 2: left from R to the foot of
// the rise, then on over the dip before it to the sample just right of the
// preceding local maximum, never below R - w60 / 2. Nothing otherwise.
template <class At>
std::optional<std::int64_t> QrsOnset(const At& at, std::int64_t R, std::int64_t w60) {
  if (!(R > w60 / 2)) return std::nullopt;
  const std::int64_t lo = R - w60 / 2;
  std::int64_t q = R;
  for (std::int64_t j = R; j > lo && at(j) > at(j - 1); --j) q = j - 1;
  std::int64_t onset = q;
  for (std::int64_t j = q; j > lo && at(j) < at(j - 1); --j) onset = j;
  return onset;
}

}  // namespace morvane
