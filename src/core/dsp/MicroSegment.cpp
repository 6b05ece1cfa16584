/*
 * Sizes a micro-segment record, twenty by twenty by default, and resizes its four statistics
 * vectors to match.
 */
#include "core/dsp/MicroSegment.h"

namespace morvane {

TMicroSegment::TMicroSegment() { SetSize(20, 20); }

void TMicroSegment::SetSize(std::int32_t count, std::int32_t length) {
  if (length < 0) length = 0;
  Count = count;
  Length = length;
  // Length was clamped at zero above, so this cast cannot wrap to a huge size.
  const auto n = static_cast<std::size_t>(length);
  Maxima.resize(n, 0.0);
  Minima.resize(n, 0.0);
  Means.resize(n, 0.0);
  StdDevs.resize(n, 0.0);
}

}  // namespace morvane
