#pragma once
// Score files (".slp") for tests, written byte by byte from the layout:
// a 520-byte header (Name 0-383, four doubles 384-415, reserved 416-431,
// Days 432, Hours 436, Minutes 440, Seconds 444, FileSize 448, HeaderSize 452,
// DataSize 456, RecordSize 460, reserved 464, SegmentCount 468,
// SegmentLength 472, TotalSeconds 476, reserved 480-519), then one score byte
// per segment. Little-endian.
#include <cstdint>
#include <string>
#include <vector>

namespace morvane::test {

using ByteVector = std::vector<std::uint8_t>;

namespace SlpOffset {
inline constexpr std::size_t Days = 432, Hours = 436, Minutes = 440, Seconds = 444;
inline constexpr std::size_t FileSize = 448, HeaderSize = 452, DataSize = 456, RecordSize = 460;
inline constexpr std::size_t Reserved464 = 464, SegmentCount = 468, SegmentLength = 472;
inline constexpr std::size_t TotalSeconds = 476, Header = 520;
}  // namespace SlpOffset

// A score file with `segmentLength` at 472 and the given score bytes. With
// `patterned`, every byte a reader carries unchanged (0-431, 460-467,
// 480-519) holds a recognisable non-zero pattern (PatternByte) and the size
// fields 432-456, 468 and 476 hold stale values within their ranges (0x7777,
// Hours 23, Minutes and Seconds 59, HeaderSize 0); otherwise all header
// bytes but SegmentLength are zero.
ByteVector ScoreFileBytes(std::int32_t segmentLength, const ByteVector& scores, bool patterned = true);
// The pattern byte of header offset `offset` in a patterned file.
std::uint8_t PatternByte(std::size_t offset);

// Whole-file helpers; both throw std::runtime_error on failure.
void WriteFileBytes(const std::string& path, const ByteVector& bytes);
ByteVector ReadFileBytes(const std::string& path);

std::int32_t I32At(const ByteVector& bytes, std::size_t offset);
void PutI32At(ByteVector& bytes, std::size_t offset, std::int32_t value);

}  // namespace morvane::test
