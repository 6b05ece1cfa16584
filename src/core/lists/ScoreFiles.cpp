/*
 * Reads and writes the score files the lists show: ".slp" files, which hold a fixed-size header
 * followed by one score byte per segment, and ".SCR" files of 6-byte records. Each reader throws
 * Error internally, and its public function wraps it in CatchAtEdge to return a TResult instead.
 * The writers check the segment range first and then hand AtomicWrite a callback that returns
 * false on any short write; appending copies an existing target whole before adding the range. The
 * remaining helpers convert between seconds, day-time parts and segment ranges.
 */
#include "core/lists/ScoreFiles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "core/common/Errors.h"
#include "core/common/FileUtil.h"
#include "core/scoring/ScoreFile.h"

namespace morvane {

namespace {

std::string UpperExtension(const std::string& path) {
  const auto sep = path.find_last_of("/\\");
  const auto dot = path.find_last_of('.');
  // A dot counts only when it comes after the last slash or backslash, so "dir.x/file" has no
  // extension.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
  std::string ext = path.substr(dot);
  // Upper-casing makes ".slp" and ".SLP" the same kind.
  for (auto& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

std::string SizeText(std::int64_t bytes) { return IntToText(bytes) + " bytes"; }

// Opens `path` for reading and returns its 64-bit size.
std::int64_t OpenForReading(File& file, const std::string& path, const char* what) {
  if (!file.Open(path, "rb")) throw Error("Cannot open " + std::string(what) + " " + path, TFileFault::CannotOpen);
  const std::int64_t size = file.Size();
  // A negative size is refused as unreadable before any read.
  if (size < 0) throw Error("Cannot read the size of " + std::string(what) + " " + path, TFileFault::CannotOpen);
  return size;
}

// Only the upper bound is checked, since every caller derives the count from a file size.
void CheckSegmentCount(const std::string& path, std::int64_t count, const char* what) {
  if (count > kMaxListSegments)
    throw Error(std::string(what) + " " + path + " holds " + IntToText(count) +
                " segments; a list takes at most " + IntToText(kMaxListSegments));
}

ScoreFileHeader ReadHeaderChecked(File& file, const std::string& path, std::int64_t size,
                                  std::int64_t* segmentCount) {
  // A file shorter than the header is rejected before any read is attempted.
  if (size < static_cast<std::int64_t>(ScoreFileHeader::kSize))
    throw Error("Score file " + path + " is too short: " + SizeText(size) + ", its header needs " +
                    SizeText(ScoreFileHeader::kSize),
                TFileFault::CutShort);
  ScoreFileHeader header;
  if (!file.Seek(0) || !file.ReadExact(header.Bytes.data(), header.Bytes.size()))
    throw Error("Cannot read the header of score file " + path, TFileFault::CutShort);
  // The segment length must be one of the accepted lengths before the other header fields are
  // checked.
  const std::int32_t length = header.Get(ScoreFileHeader::SegmentLength);
  if (!IsScoreSegmentLength(length))
    throw Error("Score file " + path + ": SegmentLength at offset 472 is " + IntToText(length) + "; expected " +
                ScoreSegmentLengthsText() + " seconds");
  TScoreFileHeader stored;
  // The same bytes go into a TScoreFileHeader so ScoreHeaderFieldFault can check the remaining
  // fields; an empty fault text means they pass.
  std::memcpy(stored.Bytes(), header.Bytes.data(), ScoreFileHeader::kSize);
  if (const std::string fault = ScoreHeaderFieldFault(stored); !fault.empty())
    throw Error("Score file " + path + ": " + fault);
  // One score byte per segment, so a file of one header plus 8640 bytes holds 8640 segments.
  const std::int64_t count = size - static_cast<std::int64_t>(ScoreFileHeader::kSize);
  CheckSegmentCount(path, count, "Score file");
  *segmentCount = count;
  return header;
}

bool CheckedRange(SegmentRange range, std::int64_t available) {
  // An empty range (End equal to Start) is refused, as is one reaching past the listed segments:
  // Start 0 to End 8640 needs at least 8640 segments.
  return range.Start >= 0 && range.End > range.Start && range.End <= available;
}

// A range a write refuses; its field names the range (a failed write names
// only the file).
TError RangeRefusal(SegmentRange range, std::int64_t available) {
  return TError("The score range " + IntToText(range.Start) + " to " + IntToText(range.End) +
                " holds no segment of the " + IntToText(available) + " listed")
      .At({}, "score range");
}

}  // namespace

ListFileKind ListFileKindOf(const std::string& path) {
  const std::string ext = UpperExtension(path);
  if (ext == ".SLP") return ListFileKind::Score;
  if (ext == ".SCR") return ListFileKind::OldScore;
  if (ext == ".PDD") return ListFileKind::Spectrum;
  if (ext == ".FFT") return ListFileKind::OldSpectrum;
  return ListFileKind::Unknown;
}

std::int32_t ScoreFileHeader::Get(Field field) const {
  std::uint32_t v = 0;
  // The four bytes at the field's offset are read low byte first: 0A 00 00 00 gives 10.
  for (int i = 3; i >= 0; --i) v = (v << 8) | Bytes[field + static_cast<std::size_t>(i)];
  return static_cast<std::int32_t>(v);
}

void ScoreFileHeader::Set(Field field, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  // The inverse of Get, writing the lowest byte first.
  for (int i = 0; i < 4; ++i) Bytes[field + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

namespace {

// The readers proper: a fault throws Error, which the public edge returns.
ScoreFileHeader ScoreHeaderOf(const std::string& path, std::int64_t* segmentCount) {
  File file;
  const std::int64_t size = OpenForReading(file, path, "score file");
  std::int64_t count = 0;
  ScoreFileHeader header = ReadHeaderChecked(file, path, size, &count);
  // The count is optional; a null pointer skips it.
  if (segmentCount) *segmentCount = count;
  return header;
}

ScoreFileData ScoreFileOf(const std::string& path) {
  File file;
  const std::int64_t size = OpenForReading(file, path, "score file");
  std::int64_t count = 0;
  ScoreFileData data;
  data.Header = ReadHeaderChecked(file, path, size, &count);
  data.SegmentLength = data.Header.Get(ScoreFileHeader::SegmentLength);
  // The score bytes are read in one call, continuing from where the header read stopped.
  data.Segments.resize(static_cast<std::size_t>(count));
  if (count > 0 && !file.ReadExact(data.Segments.data(), data.Segments.size()))
    throw Error("Cannot read the " + IntToText(count) + " score bytes of " + path + " from offset 520",
                TFileFault::CutShort);
  // Segments times length: 8640 segments of 10 s give 86400.
  data.TotalSeconds = count * data.SegmentLength;
  ScoreFileHeader& h = data.Header;
  // These size fields are rewritten from the file as read, so the returned header matches the
  // loaded segments whatever the file stored.
  h.Set64(ScoreFileHeader::FileSize, size);
  h.Set(ScoreFileHeader::HeaderSize, static_cast<std::int32_t>(ScoreFileHeader::kSize));
  h.Set64(ScoreFileHeader::DataSize, count);
  h.Set64(ScoreFileHeader::SegmentCount, count);
  h.Set64(ScoreFileHeader::TotalSeconds, data.TotalSeconds);
  return data;
}

std::vector<OldScoreRecord> OldScoreFileOf(const std::string& path) {
  File file;
  const std::int64_t size = OpenForReading(file, path, "old score file");
  // Only whole 6-byte records count, and a trailing partial record is ignored: 20 bytes give 3
  // records.
  const std::int64_t count = size / 6;
  CheckSegmentCount(path, count, "Old score file");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count * 6));
  if (!bytes.empty() && !file.ReadExact(bytes.data(), bytes.size()))
    throw Error("Cannot read the " + IntToText(count) + " records of old score file " + path, TFileFault::CutShort);
  std::vector<OldScoreRecord> records(static_cast<std::size_t>(count));
  for (std::size_t k = 0; k < records.size(); ++k) {
    const std::uint8_t* r = bytes.data() + 6 * k;
    // The score is bytes 0-1, low byte first. The temperature is bytes 2-5, assembled the same way
    // and taken as the bit pattern of a float.
    records[k].Score = static_cast<std::uint16_t>(r[0] | (r[1] << 8));
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | r[2 + i];
    std::memcpy(&records[k].Temperature, &bits, sizeof bits);
  }
  return records;
}

}  // namespace

TResult<ScoreFileHeader> ReadScoreFileHeader(const std::string& path, std::int64_t* segmentCount) {
  // Errors thrown by the reader leave only through CatchAtEdge, which gets a message about lack of
  // memory together with the path and the file kind.
  return CatchAtEdge([&] { return ScoreHeaderOf(path, segmentCount); },
                     "Not enough memory to read score file " + path, path, "score file");
}

TResult<ScoreFileData> ReadScoreFile(const std::string& path) {
  return CatchAtEdge([&] { return ScoreFileOf(path); }, "Not enough memory to read score file " + path, path,
                     "score file");
}

TResult<std::vector<OldScoreRecord>> ReadOldScoreFile(const std::string& path) {
  return CatchAtEdge([&] { return OldScoreFileOf(path); }, "Not enough memory to read old score file " + path, path,
                     "old score file");
}

int ScoreByteState(std::uint8_t scoreByte, bool automatic) {
  // The low nibble is the manual state and the high nibble the automatic one, both modulo 6: byte
  // 0x97 gives manual 7 % 6 = 1 and automatic 9 % 6 = 3.
  return (automatic ? (scoreByte >> 4) : (scoreByte & 0x0F)) % 6;
}

std::int64_t ToSeconds(std::int64_t day, std::int64_t hour, std::int64_t minute, std::int64_t second) {
  // The parts need not be in range; hour 25 simply adds 25 x 3600.
  return day * 86400 + hour * 3600 + minute * 60 + second;
}

DayTime SplitSeconds(std::int64_t s) {
  DayTime t;
  t.Days = s / 86400;
  // Hours, minutes and seconds are reduced within their day, hour and minute: 90061 s gives 1 d 1
  // h 1 min 1 s.
  t.Hours = s / 3600 % 24;
  t.Minutes = s / 60 % 60;
  t.Seconds = s % 60;
  return t;
}

SegmentRange RangeFromSeconds(std::int64_t startSeconds, std::int64_t endSeconds, std::int32_t segmentLength) {
  // A length below 1 falls back to 10 s so the divisions are defined.
  if (segmentLength < 1) segmentLength = 10;
  // Both ends round down: seconds 25 to 95 at 10 s give segments 2 to 9.
  return {startSeconds / segmentLength, endSeconds / segmentLength};
}

bool ClampRange(SegmentRange& range, std::int64_t segmentCount) {
  // Only End is clamped; a Start at or past the new End leaves the range empty and returns false.
  range.End = std::min(range.End, segmentCount);
  return range.Start >= 0 && range.End > range.Start;
}

TStatus WriteScoreRange(const std::string& path, const ScoreFileHeader& header,
                        const std::vector<std::uint8_t>& segments, SegmentRange range) {
  if (!CheckedRange(range, static_cast<std::int64_t>(segments.size())))
    return RangeRefusal(range, static_cast<std::int64_t>(segments.size()));
  return AtomicWrite(
      path,
      [&](std::FILE* f) {
        // The header goes out as given, followed only by the chosen slice of score bytes.
        return std::fwrite(header.Bytes.data(), 1, header.Bytes.size(), f) == header.Bytes.size() &&
               std::fwrite(segments.data() + range.Start, 1, static_cast<std::size_t>(range.End - range.Start), f) ==
                   static_cast<std::size_t>(range.End - range.Start);
      });
}

TStatus AppendScoreRange(const std::string& path, const ScoreFileHeader& header,
                         const std::vector<std::uint8_t>& segments, SegmentRange range, std::int32_t segmentLength) {
  if (!CheckedRange(range, static_cast<std::int64_t>(segments.size())))
    return RangeRefusal(range, static_cast<std::int64_t>(segments.size()));
  File existing;
  std::int64_t existingSize = -1;
  // With no file at the path, the range is written under the given header; an existing file must
  // be a score file with the same segment length.
  if (FileExists(path)) {
    try {
      existingSize = OpenForReading(existing, path, "score file");
    } catch (const Error& e) {
      // The thrown Error becomes a returned TError that keeps its fault, since this function
      // returns its failures instead of throwing them.
      return TError(e.what()).At(path, "score file").Because(e.Fault());
    }
    if (existingSize < static_cast<std::int64_t>(ScoreFileHeader::kSize))
      return TError("Cannot append to " + path + ": it is not a score file (" + SizeText(existingSize) +
                    ", a score file header needs " + SizeText(ScoreFileHeader::kSize) + ")")
          .At(path, "header", 0);
    ScoreFileHeader target;
    if (!existing.ReadExact(target.Bytes.data(), target.Bytes.size()))
      return TError("Cannot read the header of score file " + path).At(path, "header", 0);
    const std::int32_t targetLength = target.Get(ScoreFileHeader::SegmentLength);
    // Segment lengths must match, or the file would mix bytes that stand for different durations.
    if (targetLength != segmentLength)
      return TError("Cannot append to " + path + ": its SegmentLength at offset 472 is " + IntToText(targetLength) +
                    " seconds, the listed score file's is " + IntToText(segmentLength))
          .At(path, "SegmentLength", ScoreFileHeader::SegmentLength);
  }
  const auto count = static_cast<std::size_t>(range.End - range.Start);
  return AtomicWrite(
      path,
      [&](std::FILE* f) {
        // existingSize is still -1 only when there was no file to copy.
        if (existingSize < 0) {
          if (std::fwrite(header.Bytes.data(), 1, header.Bytes.size(), f) != header.Bytes.size()) return false;
        } else {
          // Copy the existing file as it stands, then add the range.
          if (!existing.Seek(0)) return false;
          // Copies in 64 KiB chunks instead of loading the whole existing file.
          std::vector<char> chunk(1 << 16);
          std::int64_t left = existingSize;
          while (left > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(chunk.size())));
            if (!existing.ReadExact(chunk.data(), n) || std::fwrite(chunk.data(), 1, n, f) != n) return false;
            left -= static_cast<std::int64_t>(n);
          }
        }
        // Only the range's bytes follow the header or the copied file.
        return std::fwrite(segments.data() + range.Start, 1, count, f) == count;
      });
}

}  // namespace morvane
