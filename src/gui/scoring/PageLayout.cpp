/*
 * Turns screen size, segment counts and sample arrays into integer pixel positions for the scoring
 * views. Every double-to-int conversion goes through Trunc. The compressed layout takes a column
 * width from a screen-width table, then centres the whole columns in the image. The expanded trace
 * keeps one point per sample when samples are sparse and four points per pixel column when they
 * are dense.
 */
#include "gui/scoring/PageLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/scoring/ScoringPlans.h"

namespace morvane {

namespace {

// Coordinates far outside any image; keeps int conversions defined.
constexpr double kCoordLimit = 1.0e7;

// NaN is the only value unequal to itself and maps to 0. Clamping to ±1e7 keeps the cast defined.
// Truncation is toward zero, so -2.7 gives -2.
int Trunc(double v) {
  if (!(v == v)) return 0;  // NaN
  v = std::clamp(v, -kCoordLimit, kCoordLimit);
  return static_cast<int>(v);
}


}  // namespace

// The table is not monotonic: 1400 px gives 7 while 1366 px gives 10. Above 2560 px, an image of
// 3000 px with 120 segments gives 25. A non-positive segment count returns 12 rather than dividing
// by zero.
int ColumnWidthForScreen(int screenWidth, int pageSegments, int imageWidth) {
  if (screenWidth <= 1024) return 8;
  if (screenWidth <= 1152) return 9;
  if (screenWidth <= 1366) return 10;
  if (screenWidth <= 1440) return 7;
  if (screenWidth <= 1680) return 8;
  if (screenWidth <= 2048) return 10;
  if (screenWidth <= 2560) return 12;
  if (pageSegments <= 0) return 12;
  return std::max(1, imageWidth / pageSegments);
}

// With 1000 px, 120 segments and k = 8: a = 40, width 960, margin 20 (integer halving),
// ColumnWidth 8.0.
TCompressedGeometry CompressedLayout(int screenWidth, int imageWidth, int imageHeight) {
  TCompressedGeometry g;
  g.PageSegments = PageSegmentsForScreen(screenWidth);
  const int k = ColumnWidthForScreen(screenWidth, g.PageSegments, imageWidth);
  const int a = imageWidth - g.PageSegments * k;
  g.CompressedWidth = imageWidth - a;
  g.CompressedHeight = imageHeight;
  g.CompressedMargin = static_cast<float>(a / 2);
  g.ColumnWidth = static_cast<float>(g.CompressedWidth) / static_cast<float>(g.PageSegments);
  return g;
}

int TCompressedGeometry::ColumnLeft(int column) const {
  return Trunc(static_cast<double>(column) * ColumnWidth + CompressedMargin);
}

// The +1 steps past the grid line at ColumnLeft. For example, margin 20, width 8, column 2 gives
// {37, 1, 44, height - 1}.
TLayoutRect TCompressedGeometry::CursorCell(int column) const {
  const double x = static_cast<double>(column) * ColumnWidth + CompressedMargin + 1.0;
  return {Trunc(x), 1, Trunc(x + ColumnWidth - 1.0), CompressedHeight - 1};
}

// Remainder pixels stay unused at the bottom, for example 500 / 3 gives 166.
int RowHeight(int imageHeight, int visibleCount) {
  if (visibleCount <= 0) return 0;
  return imageHeight / visibleCount;
}

double RowCentre(int rowHeight, int visibleIndex, double displayOffset) {
  return static_cast<double>(rowHeight) * visibleIndex + rowHeight / 2.0 - displayOffset;
}

double EffectiveGain(double displayGain, int channelType) {
  return (channelType == 7 || channelType == 9) ? displayGain / 100.0 : displayGain;
}

// Screen y grows downward, so positive values are drawn above the centre line.
int SampleY(double centre, double gain, double value) { return Trunc(centre - gain * value); }

// Offsets never decrease with k, so each pixel gets exactly one entry. With n = 100 and width 8, k
// = 6 lands at 0 and k = 7 at 1. Each entry starts at {offset, 0, 0}, keeping Max ≥ 0 and Min ≤ 0.
// Bytes are read as signed, so 0xFF counts as -1.
void FoldDigitalColumn(const std::uint8_t* samples, std::int64_t n, double columnWidth,
                       std::vector<TDigitalPixel>& out) {
  out.clear();
  if (samples == nullptr || n <= 0) return;
  for (std::int64_t k = 0; k < n; ++k) {
    const int offset = Trunc(static_cast<double>(k) * columnWidth / static_cast<double>(n) + 0.5);
    const int v = static_cast<std::int8_t>(samples[k]);
    if (out.empty() || out.back().Offset != offset) out.push_back({offset, 0, 0});
    TDigitalPixel& p = out.back();
    p.Max = std::max(p.Max, v);
    p.Min = std::min(p.Min, v);
  }
}

int TExpandedGeometry::SeparatorX(int i) const { return Trunc(Margin + i * ColumnWidth()); }

template <typename T>
std::size_t ExpandedTrace(const T* samples, std::int64_t n, double left, double width,
                          double centre, double gain, std::vector<TTracePoint>& points) {
  // The negated comparison also rejects a NaN width.
  if (samples == nullptr || n <= 0 || !(width > 0.0)) return 0;
  const double a = width / static_cast<double>(n);
  std::size_t used = 0;
  auto put = [&](int x, int y) {
    // The buffer doubles from at least 64 and is never shrunk. Entries past `used` keep stale
    // values, so callers must use the returned count.
    if (used == points.size()) points.resize(std::max<std::size_t>(64, points.size() * 2));
    points[used++] = {x, y};
  };
  // For width 500, n = 2000 plots every sample, while n = 2001 switches to the per-pixel envelope.
  if (static_cast<double>(n) <= 4.0 * width) {
    for (std::int64_t k = 0; k < n; ++k)
      put(Trunc(left + a * static_cast<double>(k)), SampleY(centre, gain, samples[k]));
    return used;
  }
  // Each run of consecutive samples sharing one truncated x gives first, lowest, highest and last
  // y. The first and last points join the polyline to its neighbours.
  std::int64_t k = 0;
  while (k < n) {
    const int x = Trunc(left + a * static_cast<double>(k));
    const int first = SampleY(centre, gain, samples[k]);
    int lo = first, hi = first, last = first;
    ++k;
    while (k < n && Trunc(left + a * static_cast<double>(k)) == x) {
      last = SampleY(centre, gain, samples[k]);
      lo = std::min(lo, last);
      hi = std::max(hi, last);
      ++k;
    }
    put(x, first);
    put(x, lo);
    put(x, hi);
    put(x, last);
  }
  return used;
}

template std::size_t ExpandedTrace<std::int16_t>(const std::int16_t*, std::int64_t, double, double,
                                                 double, double, std::vector<TTracePoint>&);
template std::size_t ExpandedTrace<float>(const float*, std::int64_t, double, double, double,
                                          double, std::vector<TTracePoint>&);

// t is the column width and the middle column starts at Margin + t. With Width 660, Margin 60, a
// 30 s segment and startMs 15000, the edge is 60 + 200 + 100 = 360. A non-positive length is
// treated as 1 s.
TSpanEdges TimeSpanEdges(const TExpandedGeometry& g, double startMs, double endMs,
                         int segmentLength) {
  const float t = static_cast<float>((g.Width - g.Margin) / 3.0);
  const double l = segmentLength > 0 ? segmentLength : 1;
  return {Trunc(g.Margin + t + t * (startMs / 1000.0) / l),
          Trunc(g.Margin + t + t * (endMs / 1000.0) / l)};
}

}  // namespace morvane
