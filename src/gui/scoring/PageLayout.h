#pragma once
// Pixel arithmetic of the scoring window's three views, free of widgets so it
// can be tested alone: page geometry by screen width, the compressed view's
// columns, grid and cursor cell, channel rows and amplitude scaling, the
// min/max envelope (core/dsp/Envelope.h) that reduces one segment to a column
// of pixels, and the
// expanded view's sample-to-pixel mapping.
//
// Conventions: coordinates are truncated toward zero from the floating values;
// rectangles follow the Windows rule (outline [x1, x2-1] x [y1, y2-1]).
// Sample counts and indices are 64-bit; every index a routine here hands out
// lies inside the stretch it was given.
//
// Contracts
//  - Pure functions of their arguments: no widgets, no state, any thread.
//  - Null or empty input (n <= 0, no width) gives empty output, never a read;
//    `out` is cleared first, `points` only ever grows.
//  - Every sample index read lies in 0 .. n-1, and y values are clamped so no
//    conversion to int overflows, whatever the gain.
//  - Units: pixels for positions and widths, ms for time spans, seconds for
//    segment lengths.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/dsp/Envelope.h"
#include "core/scoring/TraceBand.h"

namespace morvane {

// Pixels per compressed column for a screen width. Up to 2560 px the fixed
// table (8, 9, 10, 7, 8, 10, 12); wider screens get the widest whole column
// that fits `imageWidth` for `pageSegments` columns (at least 1).
int ColumnWidthForScreen(int screenWidth, int pageSegments, int imageWidth);

struct TLayoutRect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const TLayoutRect&) const = default;
};

// The compressed view's geometry after a layout.
struct TCompressedGeometry {
  int PageSegments = 120;
  float ColumnWidth = 0.0f;       // pixels per segment column
  float CompressedMargin = 0.0f;  // x of the first column's left edge
  int CompressedWidth = 0;        // PageSegments x ColumnWidth
  int CompressedHeight = 0;       // image height

  // Left edge of column c (also the x of grid line c).
  int ColumnLeft(int column) const;
  // The cursor cell of column c: the inside of the cell between two grid
  // lines, from y 1 to CompressedHeight - 1 (Windows rectangle corners).
  TLayoutRect CursorCell(int column) const;
  // True for the grid lines drawn in the major-grid colour (every 12th).
  static bool IsMajorGridLine(int i) { return i % 12 == 0; }
};

// Geometry for a screen width (page segments as the core's
// PageSegmentsForScreen gives them) and the compressed image's size.
TCompressedGeometry CompressedLayout(int screenWidth, int imageWidth, int imageHeight);

// Row height of each visible channel (integer division; 0 without channels).
int RowHeight(int imageHeight, int visibleCount);
// Centre line of the n-th visible row, moved up by the channel's offset.
double RowCentre(int rowHeight, int visibleIndex, double displayOffset);
// The pixel rows a channel's trace may use: TraceBand (core/scoring/TraceBand.h).

// Display gain of a channel: RSP (7) and PZA (9) channels are drawn at a
// hundredth of their gain.
double EffectiveGain(double displayGain, int channelType);
// y of a sample value on a row: centre - gain x value, truncated, clamped to
// a range far outside any image so that huge gains cannot overflow an int.
int SampleY(double centre, double gain, double value);

// Digital-output samples of one compressed column folded per pixel: each
// sample k lands at x offset trunc(k x columnWidth / n + 0.5); per pixel the
// most positive and most negative value (as signed bytes). Vertical lines
// from the centre to each value cover exactly the span from the centre to
// these two extremes.
struct TDigitalPixel {
  int Offset = 0;  // pixels from the column's left edge
  int Max = 0;     // largest value >= 0 in this pixel
  int Min = 0;     // smallest value <= 0 in this pixel
};
void FoldDigitalColumn(const std::uint8_t* samples, std::int64_t n, double columnWidth,
                       std::vector<TDigitalPixel>& out);

// The expanded view: three segment columns right of a label margin.
struct TExpandedGeometry {
  double Margin = 60.0;  // m
  int Width = 0;         // w
  int Height = 0;        // h
  double ColumnWidth() const { return (Width - Margin) / 3.0; }  // T
  // x of the three column separators (m, m + T, m + 2T), truncated.
  int SeparatorX(int i) const;
};

// Samples of one channel in the expanded view as a polyline. With few samples
// per pixel every sample k is a point (trunc(left + A x k), y) with
// A = width / n. With more than 4 samples per pixel each pixel column becomes
// four points (its first sample, minimum, maximum, last sample), which covers
// the same pixels as the dense line at a cost that follows the pixels.
// `points` is reused (grown, never shrunk), so a buffer allocated once holds
// any segment; returns the number of points written.
struct TTracePoint {
  int x = 0;
  int y = 0;
};
template <typename T>
std::size_t ExpandedTrace(const T* samples, std::int64_t n, double left, double width,
                          double centre, double gain, std::vector<TTracePoint>& points);

// x of MarkTimeSpan's two edges for a span [a, b] in ms within the current
// segment of segmentLength seconds (the middle expanded column).
struct TSpanEdges {
  int xa = 0, xb = 0;
};
TSpanEdges TimeSpanEdges(const TExpandedGeometry& g, double startMs, double endMs,
                         int segmentLength);

}  // namespace morvane
