#pragma once
// Geometry of the focus view: the rows of its channels, the bottom axis's
// increment, the time cursors as their track bars give them, and where those
// track bars stand so that their positions line up with the chart's axes.
//
// Contracts
//  - Pure functions, no Qt, any thread. Pixels are widget pixels of the chart
//    (origin top left); times in seconds (axis) or milliseconds (cursors);
//    chart units of the left axis: RowHeight (1000) per channel row.
#include <span>
#include <string>

namespace morvane {

inline constexpr double kFocusRowHeight = 1000.0;
inline constexpr int kFocusMaxShowTime = 60;  // seconds drawn from the segment's start

// Bottom-axis increment for `showTime` seconds shown: 0.1, 0.2, 0.5, 0.5, then 1.
double FocusAxisIncrement(int showTime);

// Centre of channel i's row (channel 0 is the top row) among n rows, in chart
// units, truncated to an integer.
double FocusRowCentre(int n, int i);

// Chart y of a sample `value` of the channel whose row centre is `rowCentre`
// at `gain` (chart units a sample unit): centre + gain x value, kept inside
// the channel's row (TraceBand of one row height, as the scoring window keeps
// its traces), so that a large trace is drawn flat at its row's edge instead
// of over its neighbours. Not-a-number stays as it is (no point is drawn).
double FocusTraceY(double rowCentre, double gain, double value);

// Height of an ECG mark (R peak, P or T wave) at `seconds`: on the channel's
// drawn trace (points xs, ys) at the point nearest that time, kept inside the
// channel's row (within 0.45 of a row of its centre); the row's centre when
// the trace has no points.
double FocusMarkY(std::span<const double> xs, std::span<const double> ys, double seconds, double rowCentre);

// Pixel row of channel i's label: rowPixels := |zeroPixel - topPixel| div n;
// y := trunc((i + 0.5) x rowPixels + topPixel - 6). 0 rows give topPixel - 6.
int FocusRowLabelY(int topPixel, int zeroPixel, int n, int i);

// Position of a time cursor as a fraction of its track bar: 1.0 at or beyond
// the maximum, 0 for an empty range, else (position - minimum) / (maximum - minimum).
double FocusCursorFraction(int position, int minimum, int maximum);
// The cursor in milliseconds: fraction x showTime x 1000 + scroll x 1000.
double FocusCursorMs(int position, int minimum, int maximum, int showTime, int scroll);
// "%7.2f" of a cursor value (the statistics grid's rows 13-15).
std::string FocusCursorText(double ms);

// Scroll bar after "Show Time": maximum 60 - showTime, the position lowered to it.
struct TFocusScroll {
  int Maximum = 0;
  int Position = 0;
};
TFocusScroll FocusScrollFor(int showTime, int position);

// Range of the time track bars: maximum trackSteps - 1 (the steps of a
// segment at the fastest rate), minimum scroll x trackScale, where the
// position starts. A minimum that would not lie below the maximum (a scroll
// position at or past the segment length) stays 0: the bar could not move.
// Either way the bar's ends stand for the first and last shown second.
struct TFocusTrackRange {
  int Minimum = 0;
  int Maximum = 0;
};
TFocusTrackRange FocusTimeTrackRange(int scroll, int trackScale, int trackSteps);

// Where a track bar stands so that its first value sits on pixel `from` and
// its last on pixel `to` of the chart (the handle's centre travels between
// start + handle/2 and start + length - handle/2): start := from - handle/2,
// length := (to - from) + handle. Works for either direction of the pixels.
struct TFocusTrackPlace {
  int Start = 0;   // left (horizontal bar) or top (vertical bar)
  int Length = 0;  // width or height
};
TFocusTrackPlace FocusTrackPlace(int from, int to, int handleLength);

// The chart's left margin in percent: about 80 pixels (8000 div width; 0 for no width).
int FocusLeftMargin(int chartWidth);

}  // namespace morvane
