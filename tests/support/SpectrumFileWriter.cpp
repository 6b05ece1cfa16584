/*
 * Builds score, old score, old spectrum and ".PDD" spectrum file images byte by byte for tests.
 * The Put helpers store little-endian values through bounds-checked at(). SpectrumFile sizes its
 * buffer with SpectrumHeaderBytes, fills the recording and file-information blocks and the channel
 * records, then appends, for each segment, the bins of each FFT channel taken from layout.Power.
 * Effective drops DA/DI/DO records for versions up to 2.0, while the info block still claims their
 * counts.
 */
#include "SpectrumFileWriter.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace morvane::listfiles {

void PutI32(Bytes& b, std::size_t offset, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) b.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}

// memcpy takes the float's bit pattern without conversion, and that pattern is stored as a 32-bit
// little-endian word.
void PutF32(Bytes& b, std::size_t offset, float value) {
  std::uint32_t v;
  std::memcpy(&v, &value, 4);
  PutI32(b, offset, static_cast<std::int32_t>(v));
}

void PutF64(Bytes& b, std::size_t offset, double value) {
  std::uint64_t v;
  std::memcpy(&v, &value, 8);
  for (int i = 0; i < 8; ++i) b.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}

std::int32_t GetI32(const Bytes& b, std::size_t offset) {
  std::uint32_t v = 0;
  // Walks from byte 3 down to byte 0, shifting left each time, so the byte at `offset` ends
  // lowest.
  for (int i = 3; i >= 0; --i) v = (v << 8) | b.at(offset + static_cast<std::size_t>(i));
  return static_cast<std::int32_t>(v);
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // An unopened file yields an empty result rather than an error.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes ScoreFile(std::int32_t segmentLength, const Bytes& scores) {
  Bytes b(520, 0);
  for (std::size_t i = 0; i < 384; ++i) b[i] = static_cast<std::uint8_t>('A' + i % 26);
  for (std::size_t i = 480; i < 520; ++i) b[i] = static_cast<std::uint8_t>(i);
  // Unlike ScoreFileBytes, this also stamps 460 and 464 with 0x7777.
  for (std::size_t off : {432u, 448u, 456u, 460u, 464u, 468u, 476u}) PutI32(b, off, 0x7777);
  // Hours, Minutes, Seconds and HeaderSize stale, yet within their ranges.
  PutI32(b, 436, 23);
  PutI32(b, 440, 59);
  PutI32(b, 444, 59);
  PutI32(b, 452, 0);
  PutI32(b, 472, segmentLength);
  b.insert(b.end(), scores.begin(), scores.end());
  return b;
}

Bytes OldScoreFile(const std::vector<OldScore>& records) {
  // Each record is 6 bytes: word low byte first (0x0102 becomes 02 01), then the float at +2.
  Bytes b(records.size() * 6, 0);
  for (std::size_t k = 0; k < records.size(); ++k) {
    b[6 * k] = static_cast<std::uint8_t>(records[k].Word & 0xFF);
    b[6 * k + 1] = static_cast<std::uint8_t>(records[k].Word >> 8);
    PutF32(b, 6 * k + 2, records[k].Temperature);
  }
  return b;
}

Bytes OldSpectrumFile(const std::vector<std::array<float, 81>>& spectra) {
  // 324 bytes per segment are 81 floats of 4 bytes.
  Bytes b(spectra.size() * 324, 0);
  for (std::size_t k = 0; k < spectra.size(); ++k)
    for (std::size_t j = 0; j < 81; ++j) PutF32(b, 324 * k + 4 * j, spectra[k][j]);
  return b;
}

namespace {
std::int32_t Effective(const SpectrumFileLayout& layout, std::int32_t count) {
  return layout.Version > 2.0f ? count : 0;  // files up to version 2.0 hold analog inputs only
}
}  // namespace

std::size_t SpectrumHeaderBytes(const SpectrumFileLayout& layout) {
  // Version 2.2, two AD channels and DACount 1 give 1224 + 1496 + 1024 + 144 = 3888; at version
  // 2.0 the DA term drops out, giving 3744.
  return 1224 + 1496 + 512 * layout.AD.size() + 144 * static_cast<std::size_t>(Effective(layout, layout.DACount)) +
         256 * static_cast<std::size_t>(Effective(layout, layout.DICount)) +
         128 * static_cast<std::size_t>(Effective(layout, layout.DOCount));
}

Bytes SpectrumFile(const SpectrumFileLayout& layout) {
  Bytes b(SpectrumHeaderBytes(layout), 0);
  // Recording block.
  PutF32(b, 0, layout.Version);
  PutF32(b, 4, layout.Version);
  PutI32(b, 344, 1);  // record length of the recording, not the segment length
  // File-information block.
  const std::size_t info = 1224;
  const auto da = Effective(layout, layout.DACount), di = Effective(layout, layout.DICount), dor = Effective(layout, layout.DOCount);
  // Excludes the 1224-byte recording block, so the first segment starts at 1224 + headerSize.
  const auto headerSize = static_cast<std::int32_t>(b.size() - 1224);
  PutI32(b, info + 460, headerSize);
  PutI32(b, info + 472, layout.SegmentLength);
  PutI32(b, info + 488, static_cast<std::int32_t>(layout.AD.size()));
  PutI32(b, info + 492, layout.DACount);  // the block may claim more than an old version holds
  PutI32(b, info + 496, layout.DICount);
  PutI32(b, info + 500, layout.DOCount);
  PutI32(b, info + 536, 1224);
  // Channel records.
  std::size_t at = 1224 + 1496;
  for (const SpectrumChannel& c : layout.AD) {
    PutI32(b, at + 12, c.DataType);
    const char label[] = "EEG";
    // sizeof label is 4, so the terminating NUL is copied too.
    std::memcpy(&b[at + 16], label, sizeof label);
    PutI32(b, at + 80, c.SampleRate);
    b[at + 100] = c.FFTEnabled ? 1 : 0;
    b[at + 105] = 1;
    PutI32(b, at + 176, c.LowBin);
    PutI32(b, at + 180, c.HighBin);
    PutI32(b, at + 184, 256);
    PutI32(b, at + 188, 1);
    PutI32(b, at + 192, 10);
    PutI32(b, at + 196, c.HighBin);
    PutF64(b, at + 240, c.BinWidth);
    at += 512;
  }
  // Only the effective count of records is written, matching SpectrumHeaderBytes; each one sets
  // just its sample rate field to 1.
  for (int i = 0; i < da; ++i, at += 144) PutI32(b, at + 136, 1);
  for (int i = 0; i < di; ++i, at += 256) PutI32(b, at + 16, 1);
  for (int i = 0; i < dor; ++i, at += 128) PutI32(b, at + 16, 1);
  // Body.
  std::size_t perSegment = 0;
  // Two FFT channels with bins 0..81 and 10..20 give 81 + 10 = 91 floats, 364 bytes per segment.
  for (const SpectrumChannel& c : layout.AD)
    if (c.FFTEnabled && c.HighBin > c.LowBin) perSegment += static_cast<std::size_t>(c.HighBin - c.LowBin);
  const std::size_t body = b.size();
  // The body is sized once for all segments; the loop below then fills it in segment, channel, bin
  // order.
  b.resize(body + static_cast<std::size_t>(layout.Segments) * perSegment * 4, 0);
  std::size_t pos = body;
  for (std::int64_t s = 0; s < layout.Segments; ++s) {
    for (std::size_t ch = 0; ch < layout.AD.size(); ++ch) {
      const SpectrumChannel& c = layout.AD[ch];
      // Uses the same skip rule as perSegment, so pos stays in step with the size reserved above.
      if (!c.FFTEnabled || c.HighBin <= c.LowBin) continue;
      for (int bin = c.LowBin; bin < c.HighBin; ++bin, pos += 4) PutF32(b, pos, layout.Power(s, static_cast<int>(ch), bin));
    }
  }
  return b;
}

}  // namespace morvane::listfiles
