/*
 * Builds ".slp" score file images in memory and moves whole files to and from disk for tests.
 * ScoreFileBytes starts from a zeroed 520-byte header and, when patterned, fills the ranges a
 * reader carries unchanged with PatternByte values and the size fields with stale in-range values.
 * It then sets SegmentLength and appends the score bytes. PutI32At and I32At are the little-endian
 * field helpers the builder and the tests share.
 */
#include "ScoreFileWriter.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace morvane::test {

// The result lies in 1..251 and is never zero, so a reader that zeroes a carried byte is caught;
// offset 0 gives 11 % 251 + 1 = 12.
std::uint8_t PatternByte(std::size_t offset) {
  return static_cast<std::uint8_t>((offset * 37 + 11) % 251 + 1);
}

// Byte i takes bits 8i..8i+7, so 0x7777 is stored as 77 77 00 00; at() throws std::out_of_range
// when the field reaches past the end.
void PutI32At(ByteVector& b, std::size_t offset, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) b.at(offset + i) = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t I32At(const ByteVector& b, std::size_t offset) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(b.at(offset + i)) << (8 * i);
  // Converting back to signed keeps negative values written by PutI32At.
  return static_cast<std::int32_t>(u);
}

ByteVector ScoreFileBytes(std::int32_t segmentLength, const ByteVector& scores, bool patterned) {
  ByteVector b(SlpOffset::Header, 0);
  if (patterned) {
    for (std::size_t i = 0; i < 432; ++i) b[i] = PatternByte(i);
    for (std::size_t i = 460; i < 468; ++i) b[i] = PatternByte(i);
    for (std::size_t i = 480; i < 520; ++i) b[i] = PatternByte(i);
    for (std::size_t off : {SlpOffset::Days, SlpOffset::FileSize, SlpOffset::DataSize, SlpOffset::SegmentCount,
                            SlpOffset::TotalSeconds})
      PutI32At(b, off, 0x7777);
    // Stale, yet within the ranges a score file holds.
    PutI32At(b, SlpOffset::Hours, 23);
    PutI32At(b, SlpOffset::Minutes, 59);
    PutI32At(b, SlpOffset::Seconds, 59);
    PutI32At(b, SlpOffset::HeaderSize, 0);
  }
  // Written in both modes; no pattern range covers 472, so nothing overwrites it.
  PutI32At(b, SlpOffset::SegmentLength, segmentLength);
  // Score bytes follow the header directly, one per segment, from byte 520 on.
  b.insert(b.end(), scores.begin(), scores.end());
  return b;
}

void WriteFileBytes(const std::string& path, const ByteVector& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

ByteVector ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Reads raw bytes; istreambuf_iterator skips no whitespace.
  return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace morvane::test
