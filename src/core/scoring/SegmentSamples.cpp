/*
 * Resolves a channel and a recording segment to a read-only view of the open recording's page
 * buffers. Slot() places a segment within the three loaded pages, counting from the first segment
 * of the loaded centre page, and Holds() checks that a run of segments fits the 3 x P slots.
 * Stretch() checks the channel and range, multiplies the slot by the channel's samples per segment
 * and spans the int16 or float buffer. The single-segment, neighbour, expanded and envelope
 * accessors are all built on it. Digital() indexes its byte buffers the same way. Spectrum()
 * places a segment by the current segment's page rather than by the loaded page start.
 */
#include "core/scoring/SegmentSamples.h"

#include <algorithm>

#include "core/scoring/OpenRecording.h"

namespace morvane {

namespace {

std::size_t ADLimit(const TFileConfig& fc) {
  // The usable channel count is the smaller of the channel list's size and ADTotal, with a
  // negative ADTotal counted as 0.
  return std::min(fc.ADChannels.size(), static_cast<std::size_t>(std::max(fc.Info.ADTotal, 0)));
}

}  // namespace

std::int64_t TSegmentAccessor::PageStart() const { return rec_.LoadedPageStart(); }

std::int64_t TSegmentAccessor::Slot(std::int64_t segment) const {
  const std::int64_t start = PageStart();
  if (start < 0) return -1;
  // The centre page sits at slot P. Example: P 120 with the page starting at 240 puts segment 250
  // at slot 130 and segment 120 at slot 0.
  return segment - start + rec_.PageSegments();
}

bool TSegmentAccessor::Holds(std::int64_t segment, std::int64_t count) const {
  const std::int64_t P = rec_.PageSegments();
  const std::int64_t slot = Slot(segment);
  // With that page, segments 120 to 479 are held; anything outside them, or a count of 0, is
  // refused.
  return rec_.IsOpen() && P > 0 && count > 0 && PageStart() >= 0 && slot >= 0 && slot + count <= 3 * P;
}

std::int64_t TSegmentAccessor::SegmentSamplesOf(int channel) const {
  const TFileConfig& fc = rec_.FileConfig();
  // An unknown channel has no samples per segment.
  if (channel < 0 || static_cast<std::size_t>(channel) >= ADLimit(fc)) return 0;
  return SamplesPerSegment(fc.ADChannels[static_cast<std::size_t>(channel)].SampleRate, rec_.SegmentLength());
}

TSegmentSamples TSegmentAccessor::Stretch(int channel, std::int64_t segment, std::int64_t count,
                                          bool allowOutside) const {
  TSegmentSamples out;
  const TFileConfig& fc = rec_.FileConfig();
  if (channel < 0 || static_cast<std::size_t>(channel) >= ADLimit(fc)) return out;
  // Without allowOutside the stretch must lie inside [0, WindowSegments). Previous() at segment 0
  // therefore gives an empty view.
  if (!allowOutside && (segment < 0 || segment + count > rec_.WindowSegments())) return out;
  if (!Holds(segment, count)) return out;
  const TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(channel)];
  const std::int64_t n = SegmentSamplesOf(channel);
  if (n <= 0) return out;
  // Example: rate 256 and L 10 give n 2560, so slot 130 starts at sample 332800.
  const std::int64_t first = Slot(segment) * n;
  const std::int64_t size = count * n;
  out.Segment = segment;
  out.Segments = count;
  out.SampleRate = ch.SampleRate;
  // Only int16 and float32 channels give a span; any other data type leaves both spans empty.
  if (ch.DataType == SampleTypeId::Int16) {
    // A buffer shorter than the slot arithmetic expects gives an empty view instead of a read past
    // its end.
    if (first + size <= static_cast<std::int64_t>(ch.Samples.size()))
      out.Int16 = std::span<const std::int16_t>(ch.Samples.data() + first, static_cast<std::size_t>(size));
  } else if (ch.DataType == SampleTypeId::Float32) {
    if (first + size <= static_cast<std::int64_t>(ch.FloatSamples.size()))
      out.Float = std::span<const float>(ch.FloatSamples.data() + first, static_cast<std::size_t>(size));
  }
  // A refused stretch is returned as a default value, so Segment, Segments and SampleRate do not
  // describe samples that are not there.
  if (out.Empty()) return TSegmentSamples{};
  return out;
}

TSegmentSamples TSegmentAccessor::Segment(int channel, std::int64_t segment) const {
  return Stretch(channel, segment, 1, false);
}

TSegmentSamples TSegmentAccessor::Relative(int channel, std::int64_t relative) const {
  // The offset is added in 64 bits. A result outside the window is then refused by Segment().
  return Segment(channel, static_cast<std::int64_t>(rec_.CurrentSegment()) + relative);
}

TSegmentSamples TSegmentAccessor::Previous(int channel) const { return Relative(channel, -1); }
TSegmentSamples TSegmentAccessor::Current(int channel) const { return Relative(channel, 0); }
TSegmentSamples TSegmentAccessor::Next(int channel) const { return Relative(channel, 1); }

TSegmentSamples TSegmentAccessor::ToPagesEnd(int channel, std::int64_t segment) const {
  const std::int64_t slot = Slot(segment);
  if (PageStart() < 0 || slot < 0) return {};
  // The count runs to the end of the third page. With slot 130 and P 120 that is 230 segments.
  return Stretch(channel, segment, 3 * static_cast<std::int64_t>(rec_.PageSegments()) - slot, true);
}

TSegmentSamples TSegmentAccessor::Around(int channel) const {
  // allowOutside lets segment -1 through when the recording starts at the loaded page. It then
  // lands at slot P - 1 and yields the cleared buffer before the recording.
  return Stretch(channel, static_cast<std::int64_t>(rec_.CurrentSegment()) - 1, 3, true);
}

void TSegmentAccessor::Envelope(int channel, std::int64_t segment, int pixels, double columnWidth,
                                std::vector<TEnvelopePixel>& out) const {
  out.clear();
  // The negated comparison also sends a NaN width to the fallback.
  if (!(columnWidth > 0.0)) columnWidth = pixels;
  const TSegmentSamples s = Stretch(channel, segment, 1, true);
  // `out` is cleared first, so an unheld segment or a channel with no samples leaves it empty.
  if (!s.Int16.empty())
    ColumnEnvelopeInt16(s.Int16.data(), s.Size(), pixels, columnWidth, out);
  else if (!s.Float.empty())
    ColumnEnvelopeFloat(s.Float.data(), s.Size(), pixels, columnWidth, out);
}

std::vector<TEnvelopePixel> TSegmentAccessor::Envelope(int channel, std::int64_t segment, int pixels,
                                                       double columnWidth) const {
  std::vector<TEnvelopePixel> out;
  Envelope(channel, segment, pixels, columnWidth, out);
  return out;
}

std::span<const std::uint8_t> TSegmentAccessor::Digital(int channel, std::int64_t segment,
                                                        std::int64_t segments) const {
  const TFileConfig& fc = rec_.FileConfig();
  // The limit works like ADLimit, but uses DOCount and the digital-output list.
  const std::size_t limit = std::min(fc.DOChannels.size(), static_cast<std::size_t>(std::max(fc.Info.DOCount, 0)));
  if (channel < 0 || static_cast<std::size_t>(channel) >= limit || !Holds(segment, segments)) return {};
  const TDOChannelConfig& ch = fc.DOChannels[static_cast<std::size_t>(channel)];
  // A negative rate or segment length counts as 0, which makes n 0 and the view empty.
  const std::int64_t n = static_cast<std::int64_t>(std::max(ch.SampleRate, 0)) * std::max(rec_.SegmentLength(), 0);
  const std::int64_t first = Slot(segment) * n;
  const std::int64_t size = segments * n;
  if (n <= 0 || first + size > static_cast<std::int64_t>(ch.Samples.size())) return {};
  return {ch.Samples.data() + first, static_cast<std::size_t>(size)};
}

std::span<const float> TSegmentAccessor::Spectrum(int channel, std::int64_t segment) const {
  const TFileConfig& rc = rec_.FileConfig();
  const TFileConfig& fft = rec_.FFTFileConfig();
  const std::size_t limit = std::min(fft.ADChannels.size(),
                                     static_cast<std::size_t>(std::max(rc.Info.ADCount, 0)));
  const std::int64_t P = rec_.PageSegments();
  const std::int64_t c = rec_.CurrentSegment();
  if (channel < 0 || static_cast<std::size_t>(channel) >= limit || segment < 0 || P <= 0 || c < 0) return {};
  // Segments past the spectrum file's whole records have no spectrum.
  if (segment >= rec_.SpectrumLayout().Segments) return {};
  // The spectra are read for the page of the current segment (ReadPageSpectra).
  const std::int64_t slot = segment - (c - c % P) + P;
  // Example: c 250 and P 120 put the spectrum page start at 240, so segment 250 takes slot 130
  // whatever page the samples were loaded for.
  if (slot < 0 || slot >= 3 * P) return {};
  const TADChannelConfig& ch = fft.ADChannels[static_cast<std::size_t>(channel)];
  // R is the number of floats one segment's spectrum takes, High minus Low bin. It is computed in
  // 64 bits.
  const std::int64_t R = static_cast<std::int64_t>(ch.FFTHighBin) - ch.FFTLowBin;
  if (!ch.FFTEnabled || ch.FFTLowBin < 0 || R <= 0) return {};
  const std::int64_t first = slot * R;
  const std::int64_t size = static_cast<std::int64_t>(ch.FloatSamples.size());
  if (first < 0 || first >= size) return {};
  // The span is clipped to the buffer's end, so the last slot may yield fewer than R floats.
  return {ch.FloatSamples.data() + first, static_cast<std::size_t>(std::min(R, size - first))};
}

}  // namespace morvane
