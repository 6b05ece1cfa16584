/*
 * Checks a spectrum file's head and works out where each flagged analog input's stored powers lie
 * in the body. ReadSpectrumHead reads the recording block, sets the config's version, lets the
 * config read the rest of the head, and then hands off to CheckSpectrumLayout. CheckSpectrumLayout
 * fills a TSpectrumLayout that callers address through Find and OffsetOf. The remaining helpers
 * build the message text for a short body or for a stored value that is not finite. Each refusal
 * leaves a reason in `why` and a fault kind, and the layout is then not to be used.
 */
#include "core/recording/SpectrumFile.h"

#include <cmath>

namespace morvane {

// Linear search in index order; returns the first matching part, or null when the channel has no
// FFT flag.
const TSpectrumChannelLayout* TSpectrumLayout::Find(std::int64_t channel) const {
  for (const TSpectrumChannelLayout& c : Channels)
    if (c.Channel == channel) return &c;
  return nullptr;
}

// `channel` is zero-based; AD channel records follow the information block, so the offset is that
// block's end plus whole records plus the field's place in one record.
std::int64_t SpectrumChannelFieldOffset(std::int64_t channel, std::size_t fieldOffset) {
  return TFileConfig::DataStartOffset + TFileConfig::InfoBlockSize +
         static_cast<std::int64_t>(sizeof(TADChannelRecord)) * channel + static_cast<std::int64_t>(fieldOffset);
}

namespace {

// Builds the first half of a field error; the channel is shown one-based, so index 0 reads as
// "channel 1".
std::string ChannelField(std::int64_t channel, const char* field, std::size_t fieldOffset, long long value) {
  return "channel " + IntToText(channel + 1) + " " + field + " at offset " +
         IntToText(SpectrumChannelFieldOffset(channel, fieldOffset)) + " is " + IntToText(value);
}

}  // namespace

bool CheckSpectrumLayout(const TFileConfig& config, std::int64_t fileSize, TSpectrumLayout& layout,
                         std::string& why, TFileFault& fault) {
  // Outputs are reset first, and the fault defaults to Damaged; only the header-size check reports
  // CutShort.
  layout = TSpectrumLayout{};
  why.clear();
  fault = TFileFault::Damaged;
  layout.FileSize = fileSize;
  const std::uint32_t length = config.Info.RecordDuration;
  if (length < 1 || length > static_cast<std::uint32_t>(kMaxSpectrumSegmentLength)) {
    why = "RecordDuration (the segment length) at offset " + IntToText(kSpectrumSegmentLengthOffset) + " is " +
          IntToText(length) + "; a segment lasts 1 to " + IntToText(kMaxSpectrumSegmentLength) + " s";
    return false;
  }
  layout.SegmentLength = static_cast<std::int32_t>(length);

  // The channel records as ReadHeaderFrom read them (their sizes were checked
  // against the file there); the body starts right after them.
  layout.DataStart = TFileConfig::RecordingBlockSize + TFileConfig::InfoBlockSize +
                     static_cast<std::int64_t>(sizeof(TADChannelRecord)) * static_cast<std::int64_t>(config.ADChannels.size()) +
                     static_cast<std::int64_t>(sizeof(TDAChannelRecord)) * static_cast<std::int64_t>(config.DAChannels.size()) +
                     static_cast<std::int64_t>(sizeof(TDIChannelRecord)) * static_cast<std::int64_t>(config.DIChannels.size()) +
                     static_cast<std::int64_t>(sizeof(TDOChannelRecord)) * static_cast<std::int64_t>(config.DOChannels.size());
  // The header sizes alone can exceed a short file; the body would then have a negative length.
  if (layout.DataStart > fileSize) {
    why = "the file is too short: " + IntToText(fileSize) + " bytes, its headers take " + IntToText(layout.DataStart);
    fault = TFileFault::CutShort;
    return false;
  }

  // Channels without FFTEnabled take no bytes in a record, so they do not shift the offsets of
  // later channels.
  for (std::size_t i = 0; i < config.ADChannels.size(); ++i) {
    const TADChannelConfig& ch = config.ADChannels[i];
    if (!ch.FFTEnabled) continue;
    const auto index = static_cast<std::int64_t>(i);
    if (ch.FFTLowBin < 0 || ch.FFTLowBin >= kMaxSpectrumBins) {
      why = ChannelField(index, "FFTLowBin", offsetof(TADChannelRecord, FFTLowBin), ch.FFTLowBin) +
            (ch.FFTLowBin < 0 ? std::string() : ", beyond the " + IntToText(kMaxSpectrumBins) +
                                                    " bins of the largest analysis window");
      return false;
    }
    // HighBin is exclusive, so equal bounds would give a part of zero bins and a zero-sized record
    // share.
    if (ch.FFTHighBin <= ch.FFTLowBin) {
      why = ChannelField(index, "FFTHighBin", offsetof(TADChannelRecord, FFTHighBin), ch.FFTHighBin) +
            ", not above FFTLowBin " + IntToText(ch.FFTLowBin) + ": no bins are stored";
      return false;
    }
    if (ch.FFTHighBin > kMaxSpectrumBins) {
      why = ChannelField(index, "FFTHighBin", offsetof(TADChannelRecord, FFTHighBin), ch.FFTHighBin) +
            ", beyond the " + IntToText(kMaxSpectrumBins) + " bins of the largest analysis window";
      return false;
    }
    TSpectrumChannelLayout part;
    part.Channel = static_cast<std::int32_t>(i);
    part.LowBin = ch.FFTLowBin;
    part.HighBin = ch.FFTHighBin;
    part.Bins = static_cast<std::int64_t>(ch.FFTHighBin) - ch.FFTLowBin;
    // Parts are packed in index order at 4 bytes per bin: bins 2..10 on channel 0 then 0..4 on
    // channel 2 give offsets 0 and 32, with RecordBytes 48.
    part.Offset = layout.RecordBytes;
    layout.RecordBytes += 4 * part.Bins;
    layout.Channels.push_back(part);
  }
  // With no channel flagged, Segments and TrailingBytes stay 0 and the body is not divided. Worked
  // example: a 1000-byte body with 48-byte records gives 20 segments and 40 trailing bytes.
  if (layout.RecordBytes > 0) {
    const std::int64_t body = fileSize - layout.DataStart;
    layout.Segments = body / layout.RecordBytes;
    layout.TrailingBytes = body % layout.RecordBytes;
  }
  return true;
}

bool ReadSpectrumHead(const File& file, TRecordingConfig& block, TFileConfig& config, TSpectrumLayout& layout,
                      std::string& why, TFileFault& fault) {
  why.clear();
  fault = TFileFault::Damaged;
  const std::int64_t size = file.Size();
  // A negative size is the file's own failure to report one.
  if (size < 0) {
    why = "its size cannot be read";
    return false;
  }
  constexpr std::int64_t kHeads = TFileConfig::RecordingBlockSize + TFileConfig::InfoBlockSize;
  // The file must hold both fixed blocks before anything is read, so a tiny file reports CutShort
  // rather than a read error.
  if (size < kHeads) {
    why = "the file is too short: " + IntToText(size) + " bytes, its headers need at least " + IntToText(kHeads);
    fault = TFileFault::CutShort;
    return false;
  }
  if (!file.Seek(0) || !file.ReadExact(&block, sizeof block)) {
    why = "its 1224-byte recording block cannot be read";
    return false;
  }
  // The version must be set before ReadHeaderFrom, which reads the rest of the head.
  config.SetVersion(block.Version);
  if (!config.ReadHeaderFrom(file.get())) {
    why = config.LastError;
    fault = config.LastFault;
    return false;
  }
  return CheckSpectrumLayout(config, size, layout, why, fault);
}

std::string SpectrumShortBodyText(const TSpectrumLayout& layout, std::int64_t expectedSegments) {
  // A file with no flagged channel has no records, so nothing is reported about its body.
  if (layout.RecordBytes <= 0) return "";
  if (layout.Segments >= expectedSegments && layout.TrailingBytes == 0) return "";
  std::string text = "holds " + IntToText(layout.Segments);
  if (layout.Segments < expectedSegments)
    text += " of the recording's " + IntToText(expectedSegments);
  text += " segments of " + IntToText(layout.SegmentLength) + " s (" + IntToText(layout.RecordBytes) +
          " bytes each from offset " + IntToText(layout.DataStart) + "; the file ends at " +
          IntToText(layout.FileSize);
  // Trailing bytes mean the file ends partway into the record after the last whole one.
  if (layout.TrailingBytes > 0)
    text += ", inside segment " + IntToText(layout.Segments + 1);
  text += ")";
  if (layout.Segments < expectedSegments)
    text += "; segments after " + IntToText(layout.Segments) + " show no spectra";
  return text;
}

std::int64_t FirstNonFinite(const float* values, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i)
    if (!std::isfinite(values[i])) return i;
  return -1;
}

std::string NonFiniteText(float value) {
  // NaN is tested first because any comparison with NaN is false, which would wrongly yield "inf".
  if (std::isnan(value)) return "nan";
  return value < 0 ? "-inf" : "inf";
}

std::string NonFiniteValueText(const TSpectrumLayout& layout, const TSpectrumChannelLayout& part,
                               std::int64_t segment, std::int64_t bin, float value) {
  // `bin` is relative to the part, so LowBin is added to show the stored bin number; channel and
  // segment are shown one-based.
  return "the power of bin " + IntToText(part.LowBin + bin) + " of channel " + IntToText(part.Channel + 1) +
         " in segment " + IntToText(segment + 1) + " (offset " + IntToText(layout.OffsetOf(segment, part, bin)) +
         ") is " + NonFiniteText(value);
}

}  // namespace morvane
