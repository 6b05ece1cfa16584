#pragma once
// The measurements the focus view shows for the segment it draws: the
// statistics column of each channel, the micro-segment activity of an EMG
// channel and the beat detection of an ECG channel, as cells and marks for the
// window to show.
//
// Contracts
//  - Pure functions, any thread; inputs are spans the caller read through the
//    segment accessor, results are values (no channel record is written).
//  - Every read is bounded by the spans given: a segment shorter than the
//    analysis needs reads nothing past its end; empty or one-sample segments
//    give blank or zero cells, never a division by zero.
//  - Undefined values (fractal dimensions of flat or too short segments, the
//    HFD of float channels) are blank cells, never "nan".
//  - Times are milliseconds from the segment's first sample; marks are in
//    seconds on the chart's x axis and chart units on its y axis.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/analysis/Fractalunit.h"
#include "core/dsp/MicroSegment.h"

namespace morvane {

// Row names of the statistics grid, rows 0-21 of column 0.
const std::vector<std::string>& FocusStatisticsRowNames();

struct TFocusChannelInput {
  std::string TypeName;
  std::int32_t SampleRate = 0;
  std::int32_t SegmentLength = 0;  // L, seconds
  double ScaleFactor = 0;
  // The segment and the next one as floats (16-bit samples converted, float
  // samples copied); may be shorter at the end of the loaded pages.
  std::span<const float> Work;
  // The segment's 16-bit samples (empty for a float channel: no HFD).
  std::span<const std::int16_t> Samples16;
};

struct TFocusStatistics {
  std::vector<std::string> Column;  // rows 0-21; rows 13-15 blank
  // The absolute deviations |x - mean| of the segment followed by the next
  // segment's raw samples: the beat detection's input.
  std::vector<float> Deviations;
  double Mean = 0;
  THiguchi Higuchi;
};
TFocusStatistics FocusStatistics(const TFocusChannelInput& in);

// Micro-segment activity of an EMG segment: m micro-segments of s div m
// samples of |trunc(x - (mean + 0.5))|. Cells: m + 6 rows of 7 columns.
struct TFocusEMG {
  TMicroSegment MicroSegments;
  std::vector<std::vector<std::string>> Cells;
  double Threshold = 0;
  int Active = 0;
};
TFocusEMG AnalyseFocusEMG(std::span<const std::int16_t> segment, int m);

// Beat detection on the deviations of FocusStatistics (s = samples of the
// segment, fs = sample rate). yTop is the chart's left-axis maximum; marks are
// drawn at yTop - 1700 (R), - 2200 (P) and - 2000 (T).
struct TFocusMark {
  enum Kind { R, P, T } Type;
  double X, Y;
};
struct TFocusECG {
  // Rows of the beat grid from row 1 on, 11 columns each: row 1 the means
  // (each one where a value went into it, the first beat's PR and QT too; the
  // others blank), rows 2-5 blank, row 6 the first beat,
  // then one row per later beat (the grid grows with them).
  std::vector<std::vector<std::string>> Rows;
  int Cycles = 0;
  double RatePerSecond = 0;
  std::string RateText;  // "%7.2f/Sec, %7.2f/Min"
  std::vector<TFocusMark> Marks;
};
TFocusECG AnalyseFocusECG(std::span<const float> w, std::int64_t s, double fs, double yTop);

// Headings of the beat grid (row 0) and the names of column 0 rows 1-5.
const std::vector<std::string>& FocusECGHeadings();
const std::vector<std::string>& FocusECGRowNames();

}  // namespace morvane
