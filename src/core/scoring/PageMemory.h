#pragma once
// The memory a scoring run asks for, worked out before any of it is taken.
//
// Contracts
//  - Pure functions of their arguments; 64-bit arithmetic that saturates, so
//    hostile channel counts and rates give a huge figure, never a wrapped one.
//  - Sample buffers: each channel's three pages, rate x page seconds x 3
//    samples of BytesPerSample bytes (a 16-bit channel 2; a float channel 6,
//    since it keeps a 16-bit copy beside its floats; digital channels 1).
//  - Views: the compressed view keeps, per drawn analog channel and page
//    column, the min/max envelope of `columnPixels` pixels (a vector of
//    TEnvelopePixel, its bookkeeping and the allocator's share).
#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

struct TPageChannel {
  std::int64_t Rate = 0;         // samples per second (<= 0: no buffer)
  std::int32_t BytesPerSample = 0;
  bool Drawn = false;            // an analog row of the views (has an envelope)
};

struct TPageMemory {
  std::int64_t SampleBytes = 0;
  std::int64_t ViewBytes = 0;
  std::int64_t Channels = 0;  // channels with a buffer
  std::int64_t Total() const;
};

// Bytes one envelope slot (a column of one channel) takes with `columnPixels` pixels.
std::int64_t EnvelopeSlotBytes(std::int32_t columnPixels);

TPageMemory EstimatePageMemory(const std::vector<TPageChannel>& channels, std::int64_t pageSegments,
                               std::int64_t segmentLength, std::int32_t columnPixels);

// "The pages of <path> need 3.3 GiB of memory (65535 channels, 10-second
// segments, 180 a page); this computer allows 2.0 GiB for them (<rule>).
// <consequence>"
std::string PageMemoryRefusal(const std::string& path, const TPageMemory& need, std::int64_t segmentLength,
                              std::int64_t pageSegments, std::int64_t limit, const std::string& consequence);

}  // namespace morvane
