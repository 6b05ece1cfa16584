#pragma once
// The score file (".slp") of a recording and the score data a scoring window
// holds in memory:
//  - TScoreFileHeader: the 520-byte header, held as its stored byte image with
//    the named fields at their offsets (little-endian, raw read and write);
//  - TScoreSegment: the score byte of one segment (bits 0-3 the state the user
//    gave it, bits 4-7 the state automatic scoring gave it);
//  - TScore: the score bytes, byte i belonging to segment i of the recording;
//  - TScoreSum / TScoreBlock: the hour blocks of the hourly summary.
// After the header the file holds one score byte per segment from segment 0;
// the number of segments is the file size minus 520.
//
// Contracts
//  - TScoreFileHeader is exactly 520 bytes in stored (little-endian) layout and
//    is read and written raw; the offsets are checked at compile time.
//  - TScoreSegment is one byte: SetState() changes bits 0-3 only and never the
//    automatic state in bits 4-7.
//  - Counts given as negative are taken as 0 (SetChannelCount, SetHours);
//    HoursFor() counts in 64-bit.
//  - Plain value types with no threads or I/O of their own; the owner
//    serialises access.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

static_assert(std::endian::native == std::endian::little,
              "stored images are little-endian and copied raw");

struct TScoreFileHeader {
  static constexpr std::size_t kSize = 520;
  static constexpr std::int32_t kDefaultSegmentLength = 10;

  char Name[384];              //   0: carried unchanged
  double DateTimes[4];         // 384: carried unchanged (cleared in a new header)
  std::uint8_t Reserved1[16];  // 416
  std::int32_t Days;           // 432: whole days of TotalSeconds
  std::int32_t Hours;          // 436: 0-23
  std::int32_t Minutes;        // 440: 0-59
  std::int32_t Seconds;        // 444: 0-59
  std::int32_t FileSize;       // 448: file size when opened holding score bytes
  std::int32_t HeaderSize;     // 452: 520 when opened holding score bytes
  std::int32_t DataSize;       // 456: score bytes in the file when opened
  std::int32_t RecordSize;     // 460: spectrum record size in the spectrum slot
  std::int32_t Reserved2;      // 464
  std::int32_t SegmentCount;   // 468: end of the score window once one is set
  std::int32_t SegmentLength;  // 472: seconds per segment
  std::int32_t TotalSeconds;   // 476: score bytes when opened x SegmentLength
  std::uint8_t Reserved3[40];  // 480

  // A fresh header: every byte zero but SegmentLength 10.
  TScoreFileHeader();

  const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(this); }
  std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(this); }

  // Name as text (up to the first NUL) and a setter that truncates to 383
  // characters and clears the rest of the field.
  std::string NameText() const;
  void SetName(const std::string& text);

  // Days, Hours, Minutes, Seconds from a count of seconds (64-bit, >= 0).
  void SplitTotalSeconds(std::int64_t seconds);
};

static_assert(sizeof(TScoreFileHeader) == TScoreFileHeader::kSize);
static_assert(offsetof(TScoreFileHeader, DateTimes) == 384);
static_assert(offsetof(TScoreFileHeader, Reserved1) == 416);
static_assert(offsetof(TScoreFileHeader, Days) == 432);
static_assert(offsetof(TScoreFileHeader, FileSize) == 448);
static_assert(offsetof(TScoreFileHeader, RecordSize) == 460);
static_assert(offsetof(TScoreFileHeader, SegmentCount) == 468);
static_assert(offsetof(TScoreFileHeader, SegmentLength) == 472);
static_assert(offsetof(TScoreFileHeader, TotalSeconds) == 476);
static_assert(offsetof(TScoreFileHeader, Reserved3) == 480);

// Score states held in bits 0-3 of a score byte. 7, 8 and 9 are stored by the
// keys of those numbers and count as Wake, NREMS and REMS (state modulo 6).
enum TScoreState : std::uint8_t {
  StateUnscored = 0, StateWake = 1, StateNREMS = 2, StateREMS = 3, StateUndefined = 4,
};

struct TScoreSegment {
  std::uint8_t Byte = 0;

  int State() const { return Byte & 0x0F; }              // bits 0-3
  int AutoState() const { return (Byte >> 4) & 0x0F; }   // bits 4-7
  int ShownState() const { return State() % 6; }        // what drawing and summary use
  // Replaces bits 0-3 (the low four bits of `state`), keeping bits 4-7.
  void SetState(int state) {
    Byte = static_cast<std::uint8_t>((Byte & 0xF0) | (state & 0x0F));
  }
  bool operator==(const TScoreSegment&) const = default;
};
static_assert(sizeof(TScoreSegment) == 1, "score bytes are written raw");

struct TScore {
  std::vector<TScoreSegment> Segments;
};

// One hour of the summary (and of the hourly temperature).
struct TScoreBlock {
  struct TChData {
    std::int32_t Count = 0;
    float Sum = 0.0f;
  };
  std::int32_t ChannelCount = 0;
  std::int32_t Seconds = 0;       // seconds scored Wake, NREMS or REMS in the hour
  float StateCounts[5] = {};      // segments of states 0-4 in the hour
  std::vector<TChData> ChData;

  // Stores n (n < 0 taken as 0) and resizes ChData to n.
  void SetChannelCount(std::int32_t n);
};

struct TScoreSum {
  std::int32_t Hours = 24;
  std::int32_t BlockSeconds = 3600;
  std::int32_t ChannelCount = 0;
  std::vector<TScoreBlock> Blocks = std::vector<TScoreBlock>(24);

  // Stores n and gives it to the first Hours blocks (those that exist).
  void SetChannelCount(std::int32_t n);
  // Blocks and Hours := h (h < 0 taken as 0), BlockSeconds 3600.
  void SetHours(std::int32_t h);
};

// The segment lengths (seconds) the score configuration offers; a score file
// stored with any other is refused when opened or listed.
inline constexpr std::array<std::int32_t, 8> kScoreSegmentLengths = {4, 5, 6, 10, 12, 15, 20, 30};
bool IsScoreSegmentLength(std::int32_t seconds);
std::string ScoreSegmentLengthsText();  // "4, 5, 6, 10, 12, 15, 20 or 30"

// The first field of a stored header, SegmentLength aside (its readers check
// it against the lengths they can count), that holds a value no writer of
// score files stores: Days, FileSize, DataSize, SegmentCount or TotalSeconds
// below 0, Hours outside 0 to 23, Minutes or Seconds outside 0 to 59, a
// HeaderSize other than 0 (a file created and never opened holding score
// bytes) or 520. The finding names the field, its offset, its value and the
// range ("Hours at offset 436 is -1; expected 0 to 23"), and `field` receives
// its name; "" when every field is within its range. The name, the four
// date-time values, RecordSize and the reserved bytes are carried unchanged
// by every writer and are not looked at.
std::string ScoreHeaderFieldFault(const TScoreFileHeader& header, std::string* field = nullptr);

// Hour blocks needed for `segments` segments of `segmentLength` seconds: the
// whole hours plus one for a remainder (64-bit arithmetic).
std::int64_t HoursFor(std::int64_t segments, std::int64_t segmentLength);

}  // namespace morvane
