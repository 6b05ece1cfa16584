#pragma once
// Builders of small score and spectrum files for tests, written byte by byte
// from the file layouts (not through the core's structures):
//   ".slp"  520-byte header (SegmentLength at byte 472) + 1 score byte per segment
//   ".SCR"  6 bytes per segment: 16-bit score word, 32-bit float temperature
//   ".FFT"  324 bytes per segment: 81 floats, bins 0 .. 80
//   ".PDD"  1224-byte recording block, 1496-byte file-information block,
//           channel records (AD 512, DA 144, DI 256, DO 128 bytes), then per
//           segment and FFT channel the floats of bins Low .. High - 1
// All numbers little-endian.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace morvane::listfiles {

using Bytes = std::vector<std::uint8_t>;

void PutI32(Bytes& b, std::size_t offset, std::int32_t value);
void PutF32(Bytes& b, std::size_t offset, float value);
void PutF64(Bytes& b, std::size_t offset, double value);
std::int32_t GetI32(const Bytes& b, std::size_t offset);

// Writes the bytes to `path` (replacing it). Returns false on failure.
bool WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);

// A ".slp": header with `segmentLength` at byte 472, a recognisable pattern in
// the name field (bytes 0-383) and the reserved tail (480-519), stale size
// fields within their ranges (bytes 432, 448, 456-468 and 476 hold 0x7777;
// Hours 23, Minutes and Seconds 59, HeaderSize 0) and the given score bytes.
Bytes ScoreFile(std::int32_t segmentLength, const Bytes& scores);

struct OldScore {
  std::uint16_t Word = 0;
  float Temperature = 0.0f;
};
Bytes OldScoreFile(const std::vector<OldScore>& records);

Bytes OldSpectrumFile(const std::vector<std::array<float, 81>>& spectra);

struct SpectrumChannel {
  bool FFTEnabled = true;
  std::int32_t LowBin = 0;
  std::int32_t HighBin = 81;
  double BinWidth = 0.5;
  std::int32_t SampleRate = 128;
  std::int32_t DataType = 2;
};

struct SpectrumFileLayout {
  float Version = 2.2f;
  std::int32_t SegmentLength = 10;   // RecordDuration of the file-information block (byte 472)
  std::vector<SpectrumChannel> AD;
  std::int32_t DACount = 0, DICount = 0, DOCount = 0;
  std::int64_t Segments = 0;
  // Power of bin `bin` of channel `channel` in segment `segment`; only the
  // stored bins of FFT channels are asked for.
  std::function<float(std::int64_t segment, int channel, int bin)> Power =
      [](std::int64_t, int, int) { return 0.0f; };
};

// Offsets inside a ".PDD" for tests that corrupt a field.
inline constexpr std::size_t kInfoOffset = 1224;                 // file-information block
inline constexpr std::size_t kADCountOffset = 1224 + 488;
inline constexpr std::size_t kRecordDurationOffset = 1224 + 472;
inline constexpr std::size_t kFirstChannelOffset = 1224 + 1496;  // first AD record
inline constexpr std::size_t kLowBinField = 176, kHighBinField = 180, kFFTEnabledField = 100;

Bytes SpectrumFile(const SpectrumFileLayout& layout);
// Bytes from the file start to the first segment record.
std::size_t SpectrumHeaderBytes(const SpectrumFileLayout& layout);

}  // namespace morvane::listfiles
