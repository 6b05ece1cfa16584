/*
 * Fills in and checks the score file's fixed-size header and sizes its hour blocks. It zeroes the
 * header as raw bytes, and reads and writes a name buffer that may lack a terminating zero. It
 * splits a second count into day, hour, minute and second fields and counts the hours a run of
 * segments covers. It checks header fields against their allowed ranges and lists the allowed
 * segment lengths. TScoreSum sizes its blocks by hours, and SetChannelCount then resizes only the
 * blocks already there.
 */
#include "core/scoring/ScoreFile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace morvane {

TScoreFileHeader::TScoreFileHeader() {
  // Every byte is zeroed, padding included, and then the one non-zero default is restored.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  SegmentLength = kDefaultSegmentLength;
}

std::string TScoreFileHeader::NameText() const {
  // When Name holds no zero byte, the whole buffer is taken as text.
  const char* end = static_cast<const char*>(std::memchr(Name, 0, sizeof(Name)));
  return std::string(Name, end ? static_cast<std::size_t>(end - Name) : sizeof(Name));
}

void TScoreFileHeader::SetName(const std::string& text) {
  std::memset(Name, 0, sizeof(Name));
  // At most sizeof(Name) - 1 bytes are copied, so the last byte stays zero from the memset and
  // longer text is cut.
  std::memcpy(Name, text.data(), std::min(text.size(), sizeof(Name) - 1));
}

void TScoreFileHeader::SplitTotalSeconds(std::int64_t seconds) {
  // Negative input counts as 0, and hours wrap at 24 so days take the rest: 90061 s gives Days 1,
  // Hours 1, Minutes 1, Seconds 1.
  if (seconds < 0) seconds = 0;
  Seconds = static_cast<std::int32_t>(seconds % 60);
  Minutes = static_cast<std::int32_t>((seconds / 60) % 60);
  Hours = static_cast<std::int32_t>((seconds / 3600) % 24);
  Days = static_cast<std::int32_t>(seconds / 86400);
}

void TScoreBlock::SetChannelCount(std::int32_t n) {
  ChannelCount = std::max<std::int32_t>(n, 0);
  ChData.resize(static_cast<std::size_t>(ChannelCount));
}

void TScoreSum::SetChannelCount(std::int32_t n) {
  ChannelCount = std::max<std::int32_t>(n, 0);
  // Only the first min(Blocks.size(), Hours) blocks get the count, so SetHours must run first;
  // blocks it adds afterwards keep the default count.
  const std::size_t blocks = std::min<std::size_t>(Blocks.size(), static_cast<std::size_t>(std::max(Hours, 0)));
  for (std::size_t i = 0; i < blocks; ++i) Blocks[i].SetChannelCount(ChannelCount);
}

void TScoreSum::SetHours(std::int32_t h) {
  Hours = std::max<std::int32_t>(h, 0);
  Blocks.resize(static_cast<std::size_t>(Hours));
  // Each call also resets BlockSeconds to one hour.
  BlockSeconds = 3600;
}

std::int64_t HoursFor(std::int64_t segments, std::int64_t segmentLength) {
  if (segments <= 0 || segmentLength <= 0) return 0;
  const std::int64_t seconds = segments * segmentLength;
  // Rounds up to whole hours: 121 segments of 30 s are 3630 s, which gives 2.
  return seconds / 3600 + (seconds % 3600 != 0 ? 1 : 0);
}

std::string ScoreHeaderFieldFault(const TScoreFileHeader& header, std::string* field) {
  constexpr auto kHeaderSize = static_cast<std::int32_t>(TScoreFileHeader::kSize);
  enum class TKind { AtLeastZero, Within, ZeroOrHeader };
  struct TRange {
    const char* Name;
    std::size_t Offset;
    std::int32_t Value;
    TKind Kind;
    std::int32_t High;  // Within: 0 to High
  };
  // In the order of the header.
  const TRange ranges[] = {
      {"Days", offsetof(TScoreFileHeader, Days), header.Days, TKind::AtLeastZero, 0},
      {"Hours", offsetof(TScoreFileHeader, Hours), header.Hours, TKind::Within, 23},
      {"Minutes", offsetof(TScoreFileHeader, Minutes), header.Minutes, TKind::Within, 59},
      {"Seconds", offsetof(TScoreFileHeader, Seconds), header.Seconds, TKind::Within, 59},
      {"FileSize", offsetof(TScoreFileHeader, FileSize), header.FileSize, TKind::AtLeastZero, 0},
      {"HeaderSize", offsetof(TScoreFileHeader, HeaderSize), header.HeaderSize, TKind::ZeroOrHeader, 0},
      {"DataSize", offsetof(TScoreFileHeader, DataSize), header.DataSize, TKind::AtLeastZero, 0},
      {"SegmentCount", offsetof(TScoreFileHeader, SegmentCount), header.SegmentCount, TKind::AtLeastZero, 0},
      {"TotalSeconds", offsetof(TScoreFileHeader, TotalSeconds), header.TotalSeconds, TKind::AtLeastZero, 0},
  };
  // Fields are checked in header order and only the first one out of range is reported, e.g. Hours
  // 24 gives "Hours at offset <offset> is 24; expected 0 to 23".
  for (const TRange& r : ranges) {
    std::string expected;
    switch (r.Kind) {
      case TKind::AtLeastZero:
        if (r.Value < 0) expected = "0 or more";
        break;
      case TKind::Within:
        if (r.Value < 0 || r.Value > r.High) expected = "0 to " + std::to_string(r.High);
        break;
      case TKind::ZeroOrHeader:
        // HeaderSize may be 0 or exactly the header's own size, nothing between.
        if (r.Value != 0 && r.Value != kHeaderSize) expected = "0 or " + std::to_string(kHeaderSize);
        break;
    }
    if (expected.empty()) continue;
    if (field) *field = r.Name;
    return std::string(r.Name) + " at offset " + std::to_string(r.Offset) + " is " + std::to_string(r.Value) +
           "; expected " + expected;
  }
  // An empty message and a cleared field mean that every listed field is in range.
  if (field) field->clear();
  return {};
}

bool IsScoreSegmentLength(std::int32_t seconds) {
  for (std::int32_t l : kScoreSegmentLengths)
    if (l == seconds) return true;
  return false;
}

std::string ScoreSegmentLengthsText() {
  std::string text;
  for (std::size_t i = 0; i < kScoreSegmentLengths.size(); ++i) {
    // Only the last pair is joined by "or": lengths a, b, c give "a, b or c".
    if (i > 0) text += i + 1 == kScoreSegmentLengths.size() ? " or " : ", ";
    text += std::to_string(kScoreSegmentLengths[i]);
  }
  return text;
}

}  // namespace morvane
