#include "gui/scoring/FocusLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/common/TextFormat.h"

namespace morvane {

double FocusAxisIncrement(int showTime) {
  if (showTime > 4) return 1.0;
  if (showTime >= 3) return 0.5;
  if (showTime == 2) return 0.2;
  return 0.1;
}

double FocusRowCentre(int n, int i) {
  return std::trunc(static_cast<double>(n) * kFocusRowHeight - (i + 0.5) * kFocusRowHeight);
}

int FocusRowLabelY(int topPixel, int zeroPixel, int n, int i) {
  const int rowPixels = n > 0 ? std::abs(zeroPixel - topPixel) / n : 0;
  return static_cast<int>(std::trunc((i + 0.5) * rowPixels + topPixel - 6));
}

double FocusCursorFraction(int position, int minimum, int maximum) {
  if (position >= maximum) return 1.0;
  if (maximum <= minimum) return 0.0;
  return static_cast<double>(position - minimum) / static_cast<double>(maximum - minimum);
}

double FocusCursorMs(int position, int minimum, int maximum, int showTime, int scroll) {
  return FocusCursorFraction(position, minimum, maximum) * showTime * 1000.0 + scroll * 1000.0;
}

std::string FocusCursorText(double ms) {
  return FormatText("%7.2f", ms);
}

TFocusScroll FocusScrollFor(int showTime, int position) {
  TFocusScroll s;
  s.Maximum = std::max(kFocusMaxShowTime - showTime, 0);
  s.Position = std::clamp(position, 0, s.Maximum);
  return s;
}

TFocusTrackRange FocusTimeTrackRange(int scroll, int trackScale, int trackSteps) {
  const int maximum = std::max(trackSteps - 1, 1);
  const long long minimum = static_cast<long long>(scroll) * trackScale;
  return {minimum >= 0 && minimum < maximum ? static_cast<int>(minimum) : 0, maximum};
}

TFocusTrackPlace FocusTrackPlace(int from, int to, int handleLength) {
  const int lo = std::min(from, to), hi = std::max(from, to);
  return {lo - handleLength / 2, hi - lo + handleLength};
}

int FocusLeftMargin(int chartWidth) { return chartWidth > 0 ? 8000 / chartWidth : 0; }

}  // namespace morvane
