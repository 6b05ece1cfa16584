#pragma once
// Readers of the two score-file formats the list window lists, and the writers
// that cut a range of segments out of a score file or append it to another.
//
//  ".slp": a 520-byte header, then one score byte per segment (bits 0-3 the
//          manual state, bits 4-7 the automatic state).
//  ".SCR": old format without header, 6 bytes per segment: a 16-bit score word
//          (state in bits 4-7 of its low byte) and a 32-bit float temperature;
//          always 10-second segments.
//
// The readers check every size against the real file size before allocating
// and return a TError with a text that names the file, the field, its offset and
// its value. The writers go through AtomicWrite and return a TStatus: a
// failed write leaves the previous file as it was.
//
// Contracts
//  - Readers return a whole result or the error; nothing partial escapes,
//    nothing is thrown and no more than kMaxListSegments segments are ever
//    allocated.
//  - Writers never throw for a failed write: they return TStatus, refuse bad
//    ranges before writing a byte, and keep the previous file on failure.
//  - ScoreFileHeader carries every byte it does not interpret unchanged;
//    Get/Set read and write little-endian 32-bit values at the field offsets.
//  - Seconds and segments are 64-bit; ClampRange() never yields a range
//    outside 0 .. segmentCount.
//  - No state is kept between calls; any thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/common/Result.h"

namespace morvane {

// Kind of a list input, taken from the final extension in any letter case.
enum class ListFileKind { Unknown, Score, OldScore, Spectrum, OldSpectrum };
ListFileKind ListFileKindOf(const std::string& path);  // .slp, .SCR, .PDD, .FFT

// Most segments a list accepts: one year of 10-second segments. Longer inputs
// are refused before anything is allocated for them.
inline constexpr std::int64_t kMaxListSegments = 8640LL * 366;

// The 520-byte score-file header, held as its stored image so that every byte
// the list does not interpret is carried through unchanged.
struct ScoreFileHeader {
  static constexpr std::size_t kSize = 520;
  // Byte offsets of the fields the list reads or rewrites (32-bit integers).
  enum Field : std::size_t {
    Days = 432, Hours = 436, Minutes = 440, Seconds = 444,
    FileSize = 448, HeaderSize = 452, DataSize = 456, RecordSize = 460,
    SegmentCount = 468, SegmentLength = 472, TotalSeconds = 476,
  };

  std::array<std::uint8_t, kSize> Bytes{};

  std::int32_t Get(Field field) const;
  void Set(Field field, std::int32_t value);
  // Stores the low 32 bits of a 64-bit count.
  void Set64(Field field, std::int64_t value) { Set(field, static_cast<std::int32_t>(static_cast<std::uint32_t>(value))); }
};

// A listed ".slp": its header with the size fields rewritten from the real file
// size (FileSize, HeaderSize 520, DataSize = SegmentCount = size - 520,
// TotalSeconds = SegmentCount x SegmentLength) and its score bytes.
struct ScoreFileData {
  ScoreFileHeader Header;
  std::vector<std::uint8_t> Segments;
  std::int32_t SegmentLength = 10;  // seconds, one of kScoreSegmentLengths
  std::int64_t TotalSeconds = 0;    // Segments.size() x SegmentLength
};

// One segment of an old score file.
struct OldScoreRecord {
  std::uint16_t Score = 0;   // score word; state = (low byte >> 4) mod 6
  float Temperature = 0.0f;  // deg C
  int State() const { return ((Score & 0xFF) >> 4) % 6; }
};

// Reads a ".slp". A file shorter than its header, a segment length other than
// those the score configuration offers (kScoreSegmentLengths), another header
// field out of its range (ScoreHeaderFieldFault) or more than kMaxListSegments segments is
// an error naming the file, the field and its value; a file of exactly 520 bytes holds no segments.
TResult<ScoreFileData> ReadScoreFile(const std::string& path);
// Reads only the header and the size of a ".slp" (same checks) without the
// score bytes; `segmentCount` receives size - 520.
TResult<ScoreFileHeader> ReadScoreFileHeader(const std::string& path, std::int64_t* segmentCount);

// Reads a ".SCR": size / 6 records (a trailing remainder is ignored).
TResult<std::vector<OldScoreRecord>> ReadOldScoreFile(const std::string& path);

// Manual (bits 0-3) or automatic (bits 4-7) state of a score byte, modulo 6.
int ScoreByteState(std::uint8_t scoreByte, bool automatic);

// day x 86400 + hour x 3600 + minute x 60 + second.
std::int64_t ToSeconds(std::int64_t day, std::int64_t hour, std::int64_t minute, std::int64_t second);
struct DayTime {
  std::int64_t Days = 0, Hours = 0, Minutes = 0, Seconds = 0;
};
DayTime SplitSeconds(std::int64_t seconds);  // hours 0-23, minutes and seconds 0-59

// A range of segments [Start, End) of a listed score file, as the window's
// start and end up-downs give it: segment = seconds / segment length.
struct SegmentRange {
  std::int64_t Start = 0;
  std::int64_t End = 0;
};
SegmentRange RangeFromSeconds(std::int64_t startSeconds, std::int64_t endSeconds, std::int32_t segmentLength);
// The range limited to the listed segments: End is cut to `segmentCount`;
// false when nothing is left (End <= Start after the cut, or Start < 0).
bool ClampRange(SegmentRange& range, std::int64_t segmentCount);

// Writes `header` (520 bytes as given) and segments [range.Start, range.End)
// to `path`. Refuses (an error naming its Field, nothing written) a range that
// is empty or lies outside `segments`; a file that cannot be written gives
// the save's error (no Field; the previous file at `path` is kept).
TStatus WriteScoreRange(const std::string& path, const ScoreFileHeader& header,
                        const std::vector<std::uint8_t>& segments, SegmentRange range);

// Appends segments [range.Start, range.End) to the score file at `path`; its
// header and score bytes stay as they were. A missing file is created with
// `header` in front, so that the result is always a score file. Refuses (an
// error naming its Field, nothing written) an empty range, or an existing
// file that cannot be read, is shorter than a header or has a segment length
// other than `segmentLength`; a failed write gives the save's error (no
// Field; the previous file is then kept).
TStatus AppendScoreRange(const std::string& path, const ScoreFileHeader& header,
                         const std::vector<std::uint8_t>& segments, SegmentRange range,
                         std::int32_t segmentLength);

}  // namespace morvane
