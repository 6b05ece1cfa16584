/*
 * Pairs every channel with every later one, computes Pearson r with t and z for each pair over
 * spans of 16-bit samples, formats the grid rows and places the channels on a circular map. Calls
 * must run in order: SetChannelCount sizes Channels and Pairs, the caller fills each
 * Channels[i].Data, BuildPairs numbers the pairs (it indexes Pairs unchecked), and ComputeAll
 * fills the statistics.
 */
#include "core/analysis/Correlationpairunit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/common/TextFormat.h"
#include "core/dsp/ArrayStatistics.h"

namespace morvane {

void TCorrelationPairs::SetChannelCount(int n) {
  ChannelCount = std::max(n, 0);
  // n(n-1)/2 pairs: 5 channels give 10, while 0 or 1 channel gives 0.
  PairCount = ChannelCount * (ChannelCount - 1) / 2;
  Channels.resize(static_cast<std::size_t>(ChannelCount));
  Pairs.resize(static_cast<std::size_t>(std::max(PairCount, 0)));
}

void TCorrelationPairs::BuildPairs() {
  // k runs over the upper triangle row by row, so with 4 channels pair 3 is (1,2).
  int k = 0;
  for (int a = 0; a < ChannelCount; ++a)
    for (int b = a + 1; b < ChannelCount; ++b, ++k) {
      TCorrelation& p = Pairs[static_cast<std::size_t>(k)];
      p.Index = k;
      p.ChannelA = a;
      p.ChannelB = b;
    }
}

void TCorrelationPairs::ComputeAll() {
  for (TCorrelation& p : Pairs) {
    // Each pair is reset first, so values from an earlier run cannot survive a skip.
    p.Defined = p.StatsDefined = false;
    p.R = p.T = p.Z = 0;
    const auto& a = Channels[static_cast<std::size_t>(p.ChannelA)].Data;
    const auto& b = Channels[static_cast<std::size_t>(p.ChannelB)].Data;
    // Uses the shortest of SampleCount and the two spans. Enabled is not consulted here.
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(SampleCount, 0)), a.size(), b.size()});
    p.SampleCount = static_cast<int>(n);
    if (n < 2) continue;
    const bool constA = std::all_of(a.begin(), a.begin() + n, [&](std::int16_t v) { return v == a[0]; });
    const bool constB = std::all_of(b.begin(), b.begin() + n, [&](std::int16_t v) { return v == b[0]; });
    // A constant stretch has zero variance, so r would be undefined and is left unset.
    if (constA || constB) continue;
    double t = 0, z = 0;
    p.R = PearsonCorrelation(a.data(), b.data(), static_cast<int>(n), t, z);
    p.Defined = true;
    // t and z are kept only for r strictly inside (-1, 1).
    if (p.R > -1.0 && p.R < 1.0) {
      p.T = t;
      p.Z = z;
      p.StatsDefined = true;
    }
  }
}

std::vector<std::string> CorrelationPairRow(const TCorrelation& p) {
  std::vector<std::string> row(5);
  row[0] = std::to_string(p.Index + 1);
  row[1] = "Ch " + std::to_string(p.ChannelA + 1) + "--Ch " + std::to_string(p.ChannelB + 1);
  // An undefined pair keeps cells 2–4 blank.
  if (!p.Defined) return row;
  row[2] = FormatText("%4.2f", p.R);
  if (p.StatsDefined && std::abs(std::trunc(p.R)) != 1.0) {
    row[3] = FormatText("%7.4f", p.T);
    row[4] = FormatText("%7.4f", p.Z);
  }
  return row;
}

// Reads back the grid's "%4.2f" text, so the map uses the shown value: 0.456 becomes 0.46.
double ShownR(double r) {
  return std::strtod(FormatText("%4.2f", r).c_str(), nullptr);
}

// Example: r -0.46 gives width 4, and r 0.09 gives 0, so no line is drawn.
int CorrelationLineWidth(double r) { return static_cast<int>(std::abs(std::trunc(ShownR(r) * 10))); }

// Spaces n points evenly on a circle, starting half a step past the top (π/2) and stepping
// counter-clockwise on screen, because y is subtracted. Both axes use the radius W/2 − 30,
// computed with integer W/2. Labels sit 15 px further out, shifted by (-5, -6).
std::vector<TMapPoint> CorrelationMapLayout(int W, int H, int n) {
  std::vector<TMapPoint> out(static_cast<std::size_t>(std::max(n, 0)));
  if (n <= 0) return out;
  constexpr double kPi = 3.141592653589793;
  const double step = 6.283185307179586 / n;
  double angle = step / 2 + kPi / 2;
  for (TMapPoint& p : out) {
    const double px = (W / 2) + std::cos(angle) * ((W / 2) - 30) + 0.1;
    const double py = (H / 2) - std::sin(angle) * ((W / 2) - 30) + 0.1;
    const double lx = (W / 2) + std::cos(angle) * ((W / 2) - 15) - 5;
    const double ly = (H / 2) - std::sin(angle) * ((W / 2) - 15) - 6;
    p = {static_cast<int>(std::trunc(px)), static_cast<int>(std::trunc(py)), static_cast<int>(std::trunc(lx)),
         static_cast<int>(std::trunc(ly))};
    angle += step;
  }
  return out;
}

std::int64_t CorrelationWindowStart(std::int32_t rate, int segment, int pageSegments, std::int32_t L) {
  if (pageSegments <= 0) return 0;
  // The segment's place within its page plus one page, which skips the buffer's first page.
  // Example: rate 100, segment 7, 5 segments per page and L 10 give 100 × 7 × 10 = 7000.
  const std::int64_t d = segment % pageSegments;
  return std::int64_t{rate} * (d + pageSegments) * L;
}

}  // namespace morvane
