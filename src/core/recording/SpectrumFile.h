#pragma once
// The spectrum file (".PDD") as every reader takes it: the scoring window's
// opener and page reader, the SEF list and the FFT group summary.
//
//   0                  1224 bytes  recording block
//   1224               1496 bytes  file information; RecordDuration (byte
//                                  1696) = the segment length in seconds
//   2720               channel records (AD 512, DA 144, DI 256, DO 128 bytes;
//                      AD only for versions <= 2.0)
//   1224 + HeaderSize  one record per segment: for each analog input whose
//                      FFTEnabled byte is set, in index order, the
//                      (FFTHighBin - FFTLowBin) floats of bins FFTLowBin ..
//                      FFTHighBin - 1
//
// Contracts
//  - One check of the head for every reader (CheckSpectrumLayout): a segment
//    length of 0 or above kMaxSpectrumSegmentLength, and for a flagged
//    channel a negative FFTLowBin, an FFTHighBin not above it or beyond
//    kMaxSpectrumBins, are field errors; the reason names the field, its file
//    offset and its value, and the caller puts the file's name before it.
//    A file with such a field is not to be used.
//  - A body shorter than the recording (or ending in a part of a record) is
//    not an error: Segments counts the whole records the file holds, and no
//    reader takes a spectrum past them.
//  - Sizes are 64-bit and checked against the real file size; nothing is
//    allocated from a field here.
//  - Stored powers are taken as they are: a NaN or an infinite power is
//    never turned into a number (FirstNonFinite finds one to tell).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/common/FileUtil.h"
#include "core/recording/FileConfig.h"

namespace morvane {

// Bins of the largest analysis window (4096 samples): no pass stores a bin
// beyond them.
inline constexpr std::int32_t kMaxSpectrumBins = 4096;
// Longest segment a spectrum file may have, in seconds (an hour).
inline constexpr std::int32_t kMaxSpectrumSegmentLength = 3600;

// One flagged channel's part of a segment record.
struct TSpectrumChannelLayout {
  std::int32_t Channel = 0;   // analog-input index in the file
  std::int32_t LowBin = 0;    // FFTLowBin
  std::int32_t HighBin = 0;   // FFTHighBin (exclusive)
  std::int64_t Bins = 0;      // HighBin - LowBin, at least 1
  std::int64_t Offset = 0;    // bytes from a record's start to this channel's floats
};

struct TSpectrumLayout {
  std::int32_t SegmentLength = 0;   // seconds per segment
  std::int64_t FileSize = 0;        // bytes, as measured
  std::int64_t DataStart = 0;       // 1224 + HeaderSize: the first segment record
  std::int64_t RecordBytes = 0;     // bytes per segment record (0: no channel flagged)
  std::int64_t Segments = 0;        // whole segment records in the file
  std::int64_t TrailingBytes = 0;   // bytes of a record cut short at the file's end
  std::vector<TSpectrumChannelLayout> Channels;  // flagged analog inputs, in index order

  // The part of analog input `channel`; null when it is not flagged.
  const TSpectrumChannelLayout* Find(std::int64_t channel) const;
  // File offset of float `bin` (0 = FFTLowBin) of `part` in segment `segment`.
  std::int64_t OffsetOf(std::int64_t segment, const TSpectrumChannelLayout& part, std::int64_t bin) const {
    return DataStart + segment * RecordBytes + part.Offset + 4 * bin;
  }
};

// File offsets of the checked fields.
inline constexpr std::int64_t kSpectrumSegmentLengthOffset =
    TFileConfig::DataStartOffset + offsetof(TFileInfor, RecordDuration);
std::int64_t SpectrumChannelFieldOffset(std::int64_t channel, std::size_t fieldOffset);

// Checks the head that ReadHeaderFrom read into `config` for a file of
// `fileSize` bytes and describes its body. False with `why` (no file name)
// and `fault` (cut short, or damaged) when a field rules the file out;
// `layout` is then not to be used.
bool CheckSpectrumLayout(const TFileConfig& config, std::int64_t fileSize, TSpectrumLayout& layout,
                         std::string& why, TFileFault& fault);

// Reads the head of the open spectrum file `file` from its start: the
// recording block into `block`, the file information and channel records into
// `config` (SetVersion from the block first), then CheckSpectrumLayout. False
// with `why` (no file name) and `fault` when the file is too short for its
// headers (cut short), a header field is refused or the check fails.
bool ReadSpectrumHead(const File& file, TRecordingConfig& block, TFileConfig& config, TSpectrumLayout& layout,
                      std::string& why, TFileFault& fault);

// "holds 10 of the recording's 720 segments of 10 s; ..." for a body shorter
// than `expectedSegments` (or with a record cut short); "" when the file
// holds them all whole.
std::string SpectrumShortBodyText(const TSpectrumLayout& layout, std::int64_t expectedSegments);

// The first float of `values[0 .. n)` that is NaN or infinite; -1 when none.
std::int64_t FirstNonFinite(const float* values, std::int64_t n);
// "nan", "inf" or "-inf" (what the lists show for such a value).
std::string NonFiniteText(float value);
// "the power of bin 3 of channel 2 in segment 6 (offset 40210) is nan": a
// stored value that is not a finite number, for the message told once.
std::string NonFiniteValueText(const TSpectrumLayout& layout, const TSpectrumChannelLayout& part,
                               std::int64_t segment, std::int64_t bin, float value);

}  // namespace morvane
