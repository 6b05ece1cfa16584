/*
 * Turns a row height and a centre line into the inclusive band of whole units that a trace may
 * use.
 */
#include "core/scoring/TraceBand.h"

#include <algorithm>
#include <cmath>

namespace morvane {

TTraceBand TraceBand(int rowHeight, double centre) {
  const double half = std::max(rowHeight, 1) / 2.0;
  const double top = std::clamp(centre - half, -1e9, 1e9);
  const double bottom = std::clamp(centre + half, -1e9, 1e9);
  // Height 10 at centre 25 gives half 5, top 20 and bottom trunc(30) - 1 = 29, so the next row
  // (centre 35) starts at 30.
  TTraceBand b{static_cast<int>(std::trunc(top)), static_cast<int>(std::trunc(bottom)) - 1};
  if (b.Bottom < b.Top) b.Bottom = b.Top;
  return b;
}

}  // namespace morvane
