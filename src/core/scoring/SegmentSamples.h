#pragma once
// Read-only access to the samples of the loaded pages of an open recording:
// one segment of one channel (the previous, current or next segment, or any
// segment the three loaded pages hold), int16 or float, the three segments
// around the current one as one stretch, the min/max envelope of a segment at
// a pixel width, a digital-output channel's bytes and a segment's stored
// spectrum.
//
// Contracts
//  - A view into the recording's page buffers: valid until the next page load,
//    scoring start, pass or close (take a new accessor after "pages loaded").
//    Nothing here writes into a buffer; whatever draws or analyses reads
//    through this class instead of computing offsets into the buffers.
//  - Segments are counted from the start of the recording. A segment the
//    loaded pages do not hold, a channel that does not exist or has no
//    samples, gives an empty view (never an out-of-bounds read).
//  - The buffers hold zeros before the recording's first segment and after
//    the score window's last one (page loading clears them).
//  - GUI thread (or any thread while no page load runs).
#include <cstdint>
#include <span>
#include <vector>

#include "core/dsp/Envelope.h"

namespace morvane {

class TOpenRecording;

// One stretch of one channel's samples. Exactly one of Int16 / Float is set
// for an analog input with samples; both are empty otherwise.
struct TSegmentSamples {
  std::int64_t Segment = -1;             // first recording segment of the stretch
  std::int64_t Segments = 0;             // segments it spans
  std::int32_t SampleRate = 0;           // samples per second of the channel
  std::span<const std::int16_t> Int16;   // channels stored as 16-bit integers
  std::span<const float> Float;          // channels stored as 32-bit floats

  bool Empty() const { return Int16.empty() && Float.empty(); }
  bool IsFloat() const { return !Float.empty(); }
  std::int64_t Size() const { return static_cast<std::int64_t>(Int16.empty() ? Float.size() : Int16.size()); }
  // Sample k as a double (0 outside the stretch).
  double At(std::int64_t k) const {
    if (k < 0 || k >= Size()) return 0.0;
    return Int16.empty() ? static_cast<double>(Float[static_cast<std::size_t>(k)])
                         : static_cast<double>(Int16[static_cast<std::size_t>(k)]);
  }
};

class TSegmentAccessor {
 public:
  explicit TSegmentAccessor(const TOpenRecording& recording) : rec_(recording) {}

  // Analog input `channel` (index into FileConfig.ADChannels, derived
  // channels included), recording segment `segment`.
  TSegmentSamples Segment(int channel, std::int64_t segment) const;
  // The segment before, at and after the current one.
  TSegmentSamples Previous(int channel) const;
  TSegmentSamples Current(int channel) const;
  TSegmentSamples Next(int channel) const;
  // `relative` -1, 0, +1 (or any offset) from the current segment.
  TSegmentSamples Relative(int channel, std::int64_t relative) const;
  // The previous, current and next segment as one stretch of 3 segments (the
  // expanded view); Segment is the current segment - 1 (may be -1: the zeros
  // before the recording).
  TSegmentSamples Around(int channel) const;

  // From the start of `segment` to the end of the loaded pages, as one
  // stretch (a window that may run past the segment, such as the correlation
  // window's 1280 samples); empty when the pages do not hold `segment`.
  TSegmentSamples ToPagesEnd(int channel, std::int64_t segment) const;

  // The min/max envelope of a segment at `pixels` pixels for a column
  // `columnWidth` pixels wide (<= 0: as wide as `pixels`). Empty `out` when
  // the segment is not held.
  void Envelope(int channel, std::int64_t segment, int pixels, double columnWidth,
                std::vector<TEnvelopePixel>& out) const;
  std::vector<TEnvelopePixel> Envelope(int channel, std::int64_t segment, int pixels,
                                       double columnWidth = 0.0) const;

  // Digital output `channel` (index into FileConfig.DOChannels): one byte a
  // sample over `segments` segments from `segment`.
  std::span<const std::uint8_t> Digital(int channel, std::int64_t segment, std::int64_t segments = 1) const;

  // The stored spectrum of analog input `channel` at `segment` as the page's
  // spectra hold it (High - Low floats from the spectrum model, fewer when
  // the buffer ends sooner); empty when not loaded or past the spectrum
  // file's whole records (SpectrumLayout.Segments). Spectra follow the page
  // of the current segment (ReadPageSpectra), not the loaded sample pages.
  std::span<const float> Spectrum(int channel, std::int64_t segment) const;

  // Samples of one segment of analog input `channel` (rate x segment length).
  std::int64_t SegmentSamplesOf(int channel) const;
  // Samples of one segment at `sampleRate` samples per second and segments of
  // `segmentLength` seconds, in 64 bits; 0 when either is not positive.
  static std::int64_t SamplesPerSegment(std::int32_t sampleRate, std::int32_t segmentLength) {
    return sampleRate > 0 && segmentLength > 0 ? std::int64_t{sampleRate} * segmentLength : 0;
  }
  // The first segment of the loaded centre page (-1: nothing loaded).
  std::int64_t PageStart() const;
  // True when the loaded pages hold segments [segment, segment + count).
  bool Holds(std::int64_t segment, std::int64_t count = 1) const;

 private:
  // Buffer slot (segment position within the three pages) of a segment.
  std::int64_t Slot(std::int64_t segment) const;
  TSegmentSamples Stretch(int channel, std::int64_t segment, std::int64_t count, bool allowBefore) const;

  const TOpenRecording& rec_;
};

}  // namespace morvane
