#pragma once
// The min/max envelope that reduces one segment of samples to a column of
// pixels (the compressed view's columns, any view that draws a segment at a
// pixel width). Pure functions, any thread.
//
// Contracts
//  - `samples` must hold n values; no index outside 0 .. n-1 is ever read,
//    whatever columnWidth or pixels.
//  - `out` is cleared and resized to exactly `pixels` entries (none for a
//    null pointer, n <= 0, pixels <= 0 or a column width that is not
//    positive); its previous content is not used.
//  - Values are in the samples' units (raw counts for int16), unscaled.
//  - No state is kept between calls; the caller owns all buffers.
#include <cstdint>
#include <vector>

namespace morvane {

// One pixel of a compressed column: the value the trace runs to at this pixel,
// the chunk's minimum and maximum, and the value it moves to after the chunk.
// Pixel 0 holds the first chunk's extent (drawn in aqua) and its first sample
// in LineTo.
struct TEnvelopePixel {
  float LineTo = 0.0f;
  float Min = 0.0f;
  float Max = 0.0f;
  float MoveTo = 0.0f;
};

// Reduces the n samples of one segment to `pixels` envelope pixels, where the
// column is `columnWidth` pixels wide: chunk j starts at C x j with
// C = trunc(n / columnWidth) samples (at least 1); the trace runs to sample
// C x j + j. Indices are clamped to the segment, so low-rate channels never
// read past it. `out` is resized to `pixels` (empty when n or pixels is 0).
void ColumnEnvelopeInt16(const std::int16_t* samples, std::int64_t n, int pixels,
                         double columnWidth, std::vector<TEnvelopePixel>& out);
// The same for float samples; chunk j starts at trunc(j x n / columnWidth).
void ColumnEnvelopeFloat(const float* samples, std::int64_t n, int pixels, double columnWidth,
                         std::vector<TEnvelopePixel>& out);

}  // namespace morvane
