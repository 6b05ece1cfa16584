/*
 * Pure geometry of the focus view: each function maps track-bar positions, channel indices, sample
 * values or trace points to chart units, pixels or milliseconds. Empty ranges, zero counts and
 * non-finite input each get a fixed result instead of a division or an out-of-range read.
 */
#include "gui/scoring/FocusLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/common/TextFormat.h"
#include "gui/scoring/PageLayout.h"

namespace morvane {

double FocusAxisIncrement(int showTime) {
  if (showTime > 4) return 1.0;
  if (showTime >= 3) return 0.5;
  if (showTime == 2) return 0.2;
  return 0.1;
}

// Rows are stacked down from the top of the left axis: with n = 3, row 0 is centred at 3000 - 500
// = 2500 and row 2 at 500.
double FocusRowCentre(int n, int i) {
  return std::trunc(static_cast<double>(n) * kFocusRowHeight - (i + 0.5) * kFocusRowHeight);
}

double FocusMarkY(std::span<const double> xs, std::span<const double> ys, double seconds, double rowCentre) {
  const std::size_t n = std::min(xs.size(), ys.size());
  if (n == 0 || !std::isfinite(seconds)) return rowCentre;
  // xs rise with the sample index: the nearest of the two points around `seconds`.
  const auto it = std::lower_bound(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(n), seconds);
  std::size_t k = static_cast<std::size_t>(it - xs.begin());
  // Past the last point the last is taken; otherwise the earlier neighbour wins ties. For xs 0,
  // 0.5, 1.0 and seconds 0.7, lower_bound gives index 2, and 0.7 - 0.5 = 0.2 <= 0.3, so point 1 is
  // used.
  if (k == n) k = n - 1;
  else if (k > 0 && seconds - xs[k - 1] <= xs[k] - seconds) k = k - 1;
  const double half = 0.45 * kFocusRowHeight;
  const double y = ys[k];
  // A non-finite trace value puts the mark on the row centre rather than clamping it.
  if (!std::isfinite(y)) return rowCentre;
  return std::clamp(y, rowCentre - half, rowCentre + half);
}

double FocusTraceY(double rowCentre, double gain, double value) {
  const double y = rowCentre + value * gain;
  // Returned before clamping, so NaN is never turned into a band edge.
  if (std::isnan(y)) return y;
  const TTraceBand band = TraceBand(static_cast<int>(kFocusRowHeight), rowCentre);
  return std::clamp(y, static_cast<double>(band.Top), static_cast<double>(band.Bottom));
}

int FocusRowLabelY(int topPixel, int zeroPixel, int n, int i) {
  // Integer division: topPixel 20, zeroPixel 620 and n 4 give rowPixels 150, so row 1's label goes
  // at trunc(1.5 * 150 + 20 - 6) = 239.
  const int rowPixels = n > 0 ? std::abs(zeroPixel - topPixel) / n : 0;
  return static_cast<int>(std::trunc((i + 0.5) * rowPixels + topPixel - 6));
}

double FocusCursorFraction(int position, int minimum, int maximum) {
  // Tested before the empty-range check, so a degenerate range with position at or above maximum
  // still gives 1.0.
  if (position >= maximum) return 1.0;
  if (maximum <= minimum) return 0.0;
  return static_cast<double>(position - minimum) / static_cast<double>(maximum - minimum);
}

double FocusCursorMs(int position, int minimum, int maximum, int showTime, int scroll) {
  // For example, a bar of 0..1279 at 640, Show Time 10 and scroll 5 give 640/1279 * 10000 + 5000,
  // about 10004 ms.
  return FocusCursorFraction(position, minimum, maximum) * showTime * 1000.0 + scroll * 1000.0;
}

std::string FocusCursorText(double ms) {
  return FormatText("%7.2f", ms);
}

TFocusScroll FocusScrollFor(int showTime, int position) {
  TFocusScroll s;
  // Show Time 10 allows scroll positions 0..50; a Show Time above 60 leaves maximum 0.
  s.Maximum = std::max(kFocusMaxShowTime - showTime, 0);
  s.Position = std::clamp(position, 0, s.Maximum);
  return s;
}

TFocusTrackRange FocusTimeTrackRange(int scroll, int trackScale, int trackSteps) {
  const int maximum = std::max(trackSteps - 1, 1);
  // Computed in long long so scroll * trackScale cannot overflow before the range test; scroll 5,
  // scale 128 and 1280 steps give 640..1279.
  const long long minimum = static_cast<long long>(scroll) * trackScale;
  return {minimum >= 0 && minimum < maximum ? static_cast<int>(minimum) : 0, maximum};
}

TFocusTrackPlace FocusTrackPlace(int from, int to, int handleLength) {
  const int lo = std::min(from, to), hi = std::max(from, to);
  // From 100 to 700 with a 20-pixel handle: start 90, length 620; from 700 to 100 gives the same
  // place.
  return {lo - handleLength / 2, hi - lo + handleLength};
}

// A width of 1000 pixels gives 8 percent, which is 80 pixels.
int FocusLeftMargin(int chartWidth) { return chartWidth > 0 ? 8000 / chartWidth : 0; }

}  // namespace morvane
