/*
 * Estimates the bytes that a scoring run's page sample buffers and compressed-view envelopes will
 * take, before any of them is allocated. It also words the message shown when that estimate is
 * over the limit. Every size goes through the local saturating helpers, so an overflowing product
 * or sum comes out as the largest int64 rather than a wrapped value. EstimatePageMemory builds a
 * TPageMemory from the channel list, and Total and PageMemoryRefusal read it.
 */
#include "core/scoring/PageMemory.h"

#include <algorithm>
#include <limits>

#include "core/common/MemoryLimit.h"
#include "core/dsp/Envelope.h"

namespace morvane {

namespace {

constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();

// Pins the sum at kHuge when a + b would pass it, so once one term has saturated, the total stays
// saturated.
std::int64_t Add(std::int64_t a, std::int64_t b) { return a > kHuge - b ? kHuge : a + b; }

std::int64_t Mul(std::int64_t a, std::int64_t b) {
  // A zero or negative factor gives 0, so a count below one adds nothing instead of a negative
  // size.
  if (a <= 0 || b <= 0) return 0;
  return a > kHuge / b ? kHuge : a * b;
}

}  // namespace

std::int64_t TPageMemory::Total() const { return Add(SampleBytes, ViewBytes); }

std::int64_t EnvelopeSlotBytes(std::int32_t columnPixels) {
  // The vector itself, its valid flag, its pixels and the allocator's header.
  constexpr std::int64_t kAllocatorShare = 16;
  return static_cast<std::int64_t>(sizeof(std::vector<TEnvelopePixel>)) + 1 +
         Mul(std::max<std::int32_t>(columnPixels, 0), sizeof(TEnvelopePixel)) + kAllocatorShare;
}

TPageMemory EstimatePageMemory(const std::vector<TPageChannel>& channels, std::int64_t pageSegments,
                               std::int64_t segmentLength, std::int32_t columnPixels) {
  TPageMemory m;
  // Three pages of pageSegments × segmentLength seconds each. For example, 180 segments of 10 s
  // give 180 × 10 × 3 = 5400 buffered seconds.
  const std::int64_t bufferSeconds = Mul(Mul(pageSegments, segmentLength), 3);
  const std::int64_t slot = EnvelopeSlotBytes(columnPixels);
  for (const TPageChannel& ch : channels) {
    // Channels without a rate or sample width take no buffer and are not counted in Channels.
    if (ch.Rate <= 0 || ch.BytesPerSample <= 0) continue;
    ++m.Channels;
    m.SampleBytes = Add(m.SampleBytes, Mul(Mul(ch.Rate, bufferSeconds), ch.BytesPerSample));
    // Each drawn channel gets one envelope slot per segment column of the page.
    if (ch.Drawn) m.ViewBytes = Add(m.ViewBytes, Mul(std::max<std::int64_t>(pageSegments, 0), slot));
  }
  return m;
}

std::string PageMemoryRefusal(const std::string& path, const TPageMemory& need, std::int64_t segmentLength,
                              std::int64_t pageSegments, std::int64_t limit, const std::string& consequence) {
  return "The pages of " + path + " need " + BytesText(need.Total()) + " of memory (" +
         std::to_string(need.Channels) + (need.Channels == 1 ? " channel, " : " channels, ") +
         std::to_string(segmentLength) + "-second segments, " + std::to_string(pageSegments) +
         " a page); this computer allows " + BytesText(limit) + " for them (" + WorkingMemoryRuleText() +
         "). " + consequence;
}

}  // namespace morvane
