/*
 * Reduces a long sample array to one minimum/maximum pair per pixel column, plus the two points a
 * line drawing needs to join neighbouring columns. Both entry points call one inlined template and
 * differ only in how column starts are placed. out is cleared first and stays empty for null data,
 * no samples, no pixels or a non-positive width.
 */
#include "core/dsp/Envelope.h"

#include <algorithm>

namespace morvane {

namespace {

std::int64_t ClampIndex(std::int64_t i, std::int64_t n) {
  return std::clamp<std::int64_t>(i, 0, n - 1);
}

template <typename T>
inline __attribute__((always_inline)) void Envelope(const T* x, std::int64_t n, int pixels, double columnWidth, bool spreadStarts,
              std::vector<TEnvelopePixel>& out) {
  out.clear();
  if (x == nullptr || n <= 0 || pixels <= 0 || !(columnWidth > 0.0)) return;
  out.resize(static_cast<std::size_t>(pixels));
  // c is the whole number of samples per column: n = 1000 and columnWidth = 300 give c = 3. count
  // keeps at least one sample per column when there are fewer samples than that.
  const std::int64_t c = static_cast<std::int64_t>(static_cast<double>(n) / columnWidth);
  const std::int64_t count = std::max<std::int64_t>(c, 1);
  for (int j = 0; j < pixels; ++j) {
    std::int64_t start;
    // Spread starts use the fractional step, so with the numbers above column 10 starts at sample
    // 33 rather than 30.
    if (spreadStarts || c == 0)
      start = static_cast<std::int64_t>(static_cast<double>(j) * static_cast<double>(n) / columnWidth);
    else
      start = c * j;
    // Starts past the data are pulled back to the last sample, so surplus columns repeat it.
    start = ClampIndex(start, n);
    const std::int64_t end = std::min(n, start + count);
    T lo = x[start], hi = x[start];
    for (std::int64_t i = start + 1; i < end; ++i) {
      lo = std::min(lo, x[i]);
      hi = std::max(hi, x[i]);
    }
    TEnvelopePixel& p = out[static_cast<std::size_t>(j)];
    p.Min = static_cast<float>(lo);
    p.Max = static_cast<float>(hi);
    if (j == 0) {
      p.LineTo = static_cast<float>(x[0]);
    } else {
      p.LineTo = static_cast<float>(x[ClampIndex(start + (c == 0 ? 0 : j), n)]);
    }
    // MoveTo is the last sample of the column; the max keeps it from falling before start.
    p.MoveTo = static_cast<float>(x[std::max(start, ClampIndex(start + count - 1, n))]);
  }
}

}  // namespace

// The drawing's hot loop, compiled for AVX2 and for the base instruction set
// (picked when the program loads; minima and maxima are exact either way).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define ENVELOPE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ENVELOPE_CLONES
#endif

ENVELOPE_CLONES void ColumnEnvelopeInt16(const std::int16_t* samples, std::int64_t n, int pixels,
                         double columnWidth, std::vector<TEnvelopePixel>& out) {
  Envelope(samples, n, pixels, columnWidth, false, out);
}

ENVELOPE_CLONES void ColumnEnvelopeFloat(const float* samples, std::int64_t n, int pixels, double columnWidth,
                         std::vector<TEnvelopePixel>& out) {
  Envelope(samples, n, pixels, columnWidth, true, out);
}

}  // namespace morvane
