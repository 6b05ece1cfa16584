/*
 * Exports a second range of an opened recording into new files: a reduced ODF with the chosen
 * analog channels, an append to an existing ODF, raw channel bytes, EDF, and three text forms.
 * Open reads the recording's configuration and derives Layout, the byte offset of each analog
 * channel within a record, and distinct channel names for all channels. Each export first calls
 * Check, maps the requested seconds to a record range, and passes WritePieces (binary) or
 * WriteText (text) a description of what to take from each record. Both writers run inside
 * AtomicWrite, poll the TProgress before each batch, and report through TExportResult.
 * DropAlternateBlocks stands apart and works on any file.
 */
#include "core/export/OriginalData.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/common/FileUtil.h"

namespace fs = std::filesystem;

namespace morvane {

namespace {

// Records are read in batches of about this many bytes, and larger records
// piece by piece in runs of this size (a multiple of every sample size).
constexpr std::int64_t kBatchBytes = 4 << 20;
// Text exports hold one whole record in memory.
constexpr std::int64_t kMaxTextRecord = 64ll << 20;

// Keeps the low 32 bits of the value through unsigned casts, so values outside the 32-bit range
// wrap without overflow: 2^32 + 5 gives 5.
std::int32_t Low32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// An empty path never matches anything.
bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  // When both paths exist, filesystem equivalence decides, so two spellings of one file match.
  if (fs::exists(a, ec) && fs::exists(b, ec)) {
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  }
  // Otherwise the weakly canonical paths are compared, and any error falls back to comparing the
  // texts as given.
  const fs::path ca = fs::weakly_canonical(a, ec);
  if (ec) return a == b;
  const fs::path cb = fs::weakly_canonical(b, ec);
  if (ec) return a == b;
  return ca == cb;
}

// A null stream gives false. fseeko with off_t is used so that offsets past 2 GiB can be reached.
bool SeekTo(std::FILE* f, std::int64_t at) { return f && fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0; }

// The record index is 0-based; the message shows it 1-based.
std::string ReadError(const std::string& path, std::int64_t record, std::int64_t offset) {
  return "Cannot read data record " + std::to_string(record + 1) + " at offset " + std::to_string(offset) +
         " of " + path;
}

// Upper-case file name of `path` (the folder is kept), cut at the first ".ODF".
std::string BaseNameOf(const std::string& path) {
  // Either slash counts as a separator. "/data/rec1.odf" gives "/data/REC1", and since the cut is
  // at the first ".ODF", "a.odf.bak" gives "A".
  const auto sep = path.find_last_of("/\\");
  const std::size_t nameAt = sep == std::string::npos ? 0 : sep + 1;
  std::string name = path.substr(nameAt);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  const auto odf = name.find(".ODF");
  if (odf != std::string::npos) name.resize(odf);
  return path.substr(0, nameAt) + name;
}

}  // namespace

// A run of bytes of each record and how it is written.
struct TOriginalData::Piece {
  // Copy writes the bytes as read. FloatTimes10 reads 4-byte floats and writes 2-byte values.
  // Int16Times10 rewrites 2-byte values in place.
  enum Kind { Copy, FloatTimes10, Int16Times10 };
  std::int64_t Offset = 0;  // within the record
  std::int64_t Bytes = 0;   // bytes read
  Kind How = Copy;
  // Float runs shrink to half their size in the output.
  std::int64_t OutBytes() const { return How == FloatTimes10 ? Bytes / 2 : Bytes; }
};

TRecordRange RangeOf(std::int64_t startSecond, std::int64_t endSecond, std::int64_t duration,
                     std::int64_t recordCount) {
  TRecordRange r;
  if (duration <= 0) return r;
  // The record holding the start second is included, but a partial record at the end is not. Start
  // 10, end 25 and duration 4 give first 2 and last 6, so records 2..5 (seconds 8..24) are
  // exported.
  const std::int64_t first = std::max<std::int64_t>(startSecond, 0) / duration;
  const std::int64_t last = std::max<std::int64_t>(endSecond, 0) / duration;
  // Negative seconds count as 0, and First never passes the record count.
  r.First = std::min(first, std::max<std::int64_t>(recordCount, 0));
  // Count is clamped to the records left after First, so a range reaching past the end is cut
  // there.
  r.Count = std::clamp<std::int64_t>(last - first, 0, std::max<std::int64_t>(recordCount - r.First, 0));
  return r;
}

// ---------------------------------------------------------------------------
// The open file

TExportResult TOriginalData::Open(const std::string& path) {
  // Any earlier file is closed, and hasHeaders_ stays false until this open succeeds.
  Close();
  hasHeaders_ = false;
  Layout = {};
  {
    // The file is opened once on its own so that an unreadable path gets its own message before
    // any parsing.
    File probe;
    if (!probe.Open(path, "rb")) return TExportResult::Fail("Cannot open original data file");
  }
  TRecordingConfig block;
  TFileConfig model;
  // On failure the recording is reset to no channels, and the offsets and names are cleared, so
  // later calls see no channels.
  if (!model.Open(path, block, TFileConfig::DurationFrom::RecordingBlock)) {
    Recording = TFileConfig();
    Recording.SetADChannelCount(0);
    offsets_.clear();
    names_.clear();
    return TExportResult::Fail(model.LastError);
  }
  Recording = std::move(model);
  Recording.EventConfigs.resize(2);
  RecordingBlock = block;
  Path = path;
  BaseName = BaseNameOf(path);
  Layout.RecordDuration = Recording.Info.RecordDuration;
  // Record data starts after both the data-start offset and the header.
  Layout.HeaderSize = Recording.DataStart64 + Recording.HeaderSize64;
  Layout.RecordSize = Recording.RecordSize64;
  Layout.FileSize = Recording.FileSize64;
  Layout.DataSize = Layout.FileSize - Layout.HeaderSize;
  Layout.RecordCount = Recording.RecordCount64;
  Layout.TotalSeconds = Recording.LengthSeconds64;
  // offsets_ has one entry more than there are channels: entry i is where channel i starts in a
  // record, and the last entry is the total analog bytes. Two 16-bit channels at 256 Hz with 1 s
  // records give 0, 512, 1024.
  offsets_.assign(1, 0);
  // ChannelBytes reads Layout.RecordDuration, so it must be set before this loop.
  for (std::size_t i = 0; i < Recording.ADChannels.size(); ++i) offsets_.push_back(offsets_.back() + ChannelBytes(i));
  std::vector<const TADChannelRecord*> records;
  for (const TADChannelConfig& c : Recording.ADChannels) records.push_back(&c.Record());
  // Names are built once over all channels, so a channel keeps the same EDF label whichever others
  // are exported with it.
  names_ = EDFLabels(records);
  hasHeaders_ = true;
  return {};
}

void TOriginalData::Close() { Recording.Close(); }

std::string TOriginalData::ChannelName(std::size_t i) const {
  return i < names_.size() ? names_[i] : std::string();
}

std::string TOriginalData::ProposedODFName() const {
  const std::string base = FileNamePart(BaseName);
  // The folder part of BaseName is put back in front of the stem that FreeRecordingStem chooses
  // among that folder's file names.
  const std::string folder = BaseName.size() > base.size() ? BaseName.substr(0, BaseName.size() - base.size()) : "";
  return folder + FreeRecordingStem(base, FolderFileNames(FolderPart(BaseName)), {StemOf(FileNamePart(Path))});
}

std::string TOriginalData::ODFNameClash(const std::string& output) const {
  // Companions lie beside their recording: only recordings of the output's
  // folder count, the source among them (also when it is gone meanwhile).
  std::vector<std::string> folderNames = FolderFileNames(FolderPart(output));
  // The output's folder is compared with SameFile, so a differently spelled path to the source's
  // folder still adds the source's name.
  if (!Path.empty() && SameFile(FolderPart(output), FolderPart(Path))) folderNames.push_back(FileNamePart(Path));
  const std::vector<std::string> clashes = CompanionClashes(FileNamePart(output), folderNames);
  if (clashes.empty()) return {};
  std::string others;
  for (std::size_t i = 0; i < clashes.size(); ++i) {
    // Joins the names as "a, b and c".
    if (i > 0) others += i + 1 == clashes.size() ? " and " : ", ";
    others += clashes[i];
  }
  return "The name " + FileNamePart(output) + " cannot be used: " + others + " in " + FolderPart(output) +
         (clashes.size() == 1 ? " has" : " have") +
         " the same name in another letter case, and recordings whose names differ only in letter case "
         "would share their score, spectrum and event files. Choose another name.";
}

std::vector<std::size_t> TOriginalData::CheckedChannels(const std::vector<bool>& checked) const {
  std::vector<std::size_t> out;
  // Indices stop at the shorter of the channel list and the flags, so extra flags are ignored. The
  // result is in ascending channel order.
  for (std::size_t i = 0; i < Recording.ADChannels.size() && i < checked.size(); ++i)
    if (checked[i]) out.push_back(i);
  return out;
}

std::int64_t TOriginalData::ChannelBytes(std::size_t i) const {
  const TADChannelConfig& c = Recording.ADChannels[i];
  // Computed in 64 bits: 512 Hz over 2 s at 4 bytes per sample gives 4096 bytes per record.
  return std::int64_t{c.SampleRate} * Layout.RecordDuration * c.SampleBytes();
}

std::int64_t TOriginalData::ChannelOffset(std::size_t i) const {
  // An index past the list points at the end of the analog area; with no offsets it is 0.
  return i < offsets_.size() ? offsets_[i] : (offsets_.empty() ? 0 : offsets_.back());
}

// Analog channels fill the start of each record, and whatever follows is the record's other data.
std::int64_t TOriginalData::AnalogBytes() const { return offsets_.empty() ? 0 : offsets_.back(); }

TExportResult TOriginalData::Check(const std::string& output, const TExportRequest& request,
                                   bool needChannels) const {
  // Checks run in this order and the first one that fails is reported. Append and stimulation
  // exports pass needChannels false.
  if (!IsOpen()) return TExportResult::Refuse("No original data file is open");
  if (request.EndSecond <= request.StartSecond) return TExportResult::Refuse(ExportMessages::EndBeforeStart);
  if (needChannels && CheckedChannels(request.Checked).empty()) return TExportResult::Refuse(ExportMessages::NoChannel);
  if (SameFile(output, Path)) return TExportResult::Refuse(ExportMessages::SameAsInput);
  return {};
}

// ---------------------------------------------------------------------------
// Writing

TExportResult TOriginalData::WritePieces(const std::string& output, const char* openError, const std::string& head,
                                         TRecordRange range, std::vector<Piece> pieces, TProgress& control,
                                         bool copyTarget) {
  // Adjacent runs copied alike become one.
  std::vector<Piece> merged;
  // Runs with no bytes are dropped. Adjacent copied runs merge, so two neighbouring channels
  // become a single read and write.
  for (const Piece& p : pieces) {
    if (p.Bytes <= 0) continue;
    if (!merged.empty() && merged.back().How == Piece::Copy && p.How == Piece::Copy &&
        merged.back().Offset + merged.back().Bytes == p.Offset)
      merged.back().Bytes += p.Bytes;
    else
      merged.push_back(p);
  }
  const std::int64_t rs = Layout.RecordSize;
  const std::int64_t dataStart = Layout.HeaderSize;
  // When one run copies whole records, batches are written straight from the input buffer with no
  // second buffer.
  const bool whole = merged.size() == 1 && merged[0].How == Piece::Copy && merged[0].Offset == 0 &&
                     merged[0].Bytes == rs;
  std::int64_t outRecord = 0;
  // outRecord is the output size of one record, floats counted at half size.
  for (const Piece& p : merged) outRecord += p.OutBytes();

  control.SetTotal(range.Count);
  control.SetDone(0);
  // Reads go through the recording's own open stream, with a seek before each read.
  std::FILE* in = Recording.File.get();
  bool ran = false, cancelled = false;
  std::string error;
  // AtomicWrite calls this with the new output stream. ran records that it got that far, so an
  // open failure can be told apart from a write failure.
  const auto body = [&](std::FILE* out) -> bool {
    ran = true;
    // A short write keeps the system's reason from errno for the message.
    const auto put = [&](const void* data, std::size_t n) {
      if (n == 0 || std::fwrite(data, 1, n, out) == n) return true;
      error = "Cannot write " + output + ": " + SystemReason(errno);
      return false;
    };
    std::vector<std::uint8_t> inBuf, outBuf;
    // For an append, the existing output is first copied into the new file and the records follow
    // it, so the target is still replaced as a whole.
    if (copyTarget) {
      File target;
      if (!target.Open(output, "rb")) {
        error = "Cannot read " + output;
        return false;
      }
      inBuf.resize(static_cast<std::size_t>(kBatchBytes));
      for (;;) {
        if (control.StopRequested()) {
          cancelled = true;
          return false;
        }
        const std::size_t got = std::fread(inBuf.data(), 1, inBuf.size(), target.get());
        if (!put(inBuf.data(), got)) return false;
        // A short read ends the copy, unless the stream reports an error.
        if (got < inBuf.size()) {
          if (std::ferror(target.get())) {
            error = "Cannot read " + output;
            return false;
          }
          break;
        }
      }
    }
    // The head is written after any copied target; appends pass an empty head.
    if (!put(head.data(), head.size())) return false;
    // A header-only write (no records or no runs) ends here.
    if (range.Count <= 0 || merged.empty()) return true;

    // Only whole samples are converted, so trailing bytes shorter than a sample are skipped. Float
    // output goes to dst + k/2 because each 4-byte float becomes 2 bytes.
    const auto convert = [](const Piece& p, const std::uint8_t* src, std::int64_t bytes, std::uint8_t* dst) {
      if (p.How == Piece::Copy) {
        std::memcpy(dst, src, static_cast<std::size_t>(bytes));
      } else if (p.How == Piece::Int16Times10) {
        for (std::int64_t k = 0; k + 2 <= bytes; k += 2) {
          std::int16_t v;
          std::memcpy(&v, src + k, 2);
          v = EDFFromScaledInt16(v);
          std::memcpy(dst + k, &v, 2);
        }
      } else {
        for (std::int64_t k = 0; k + 4 <= bytes; k += 4) {
          float f;
          std::memcpy(&f, src + k, 4);
          const std::int16_t v = EDFFromFloat(f);
          std::memcpy(dst + k / 2, &v, 2);
        }
      }
    };

    // When a record fits in a batch, several whole records are read at once.
    if (rs <= kBatchBytes) {
      // For example, 10000-byte records give 4194304 / 10000 = 419 records per batch, and a record
      // larger than a batch still gives at least 1.
      const std::int64_t batch = std::max<std::int64_t>(1, kBatchBytes / rs);
      inBuf.resize(static_cast<std::size_t>(batch * rs));
      if (!whole) outBuf.resize(static_cast<std::size_t>(batch * outRecord));
      for (std::int64_t i = 0; i < range.Count;) {
        if (control.StopRequested()) {
          cancelled = true;
          return false;
        }
        const std::int64_t b = std::min(batch, range.Count - i);
        const std::int64_t at = dataStart + (range.First + i) * rs;
        const std::size_t want = static_cast<std::size_t>(b * rs);
        // A failed seek counts as nothing read.
        const std::size_t got = SeekTo(in, at) ? std::fread(inBuf.data(), 1, want, in) : 0;
        if (got != want) {
          // The first incomplete record is found from the bytes that did arrive: 25000 bytes got
          // with 10000-byte records points at the third record of the batch.
          const std::int64_t bad = static_cast<std::int64_t>(got) / rs;
          error = ReadError(Path, range.First + i + bad, at + bad * rs);
          return false;
        }
        if (whole) {
          if (!put(inBuf.data(), want)) return false;
        } else {
          std::uint8_t* dst = outBuf.data();
          // Output records lie back to back, each holding its runs in order.
          for (std::int64_t r = 0; r < b; ++r) {
            const std::uint8_t* rec = inBuf.data() + r * rs;
            for (const Piece& p : merged) {
              convert(p, rec + p.Offset, p.Bytes, dst);
              dst += p.OutBytes();
            }
          }
          if (!put(outBuf.data(), static_cast<std::size_t>(dst - outBuf.data()))) return false;
        }
        i += b;
        // Progress is counted in records, after each batch.
        control.SetDone(i);
      }
      return true;
    }

    // Records larger than a batch: each run in parts.
    inBuf.resize(static_cast<std::size_t>(kBatchBytes));
    // Every chunk is at most kBatchBytes, which both buffers hold; converted output is never
    // larger than its input.
    outBuf.resize(static_cast<std::size_t>(kBatchBytes));
    // Records larger than a batch: each run of each record is read and written in chunks, with a
    // stop check before every chunk.
    for (std::int64_t i = 0; i < range.Count; ++i) {
      const std::int64_t recStart = dataStart + (range.First + i) * rs;
      for (const Piece& p : merged) {
        for (std::int64_t pos = 0; pos < p.Bytes; pos += kBatchBytes) {
          if (control.StopRequested()) {
            cancelled = true;
            return false;
          }
          // kBatchBytes is a multiple of every sample size, so only the last chunk of a run can
          // end inside a sample.
          const std::int64_t len = std::min(kBatchBytes, p.Bytes - pos);
          const std::int64_t at = recStart + p.Offset + pos;
          const std::size_t got =
              SeekTo(in, at) ? std::fread(inBuf.data(), 1, static_cast<std::size_t>(len), in) : 0;
          if (got != static_cast<std::size_t>(len)) {
            error = ReadError(Path, range.First + i, recStart);
            return false;
          }
          convert(p, inBuf.data(), len, outBuf.data());
          // Float chunks write half their input size.
          if (!put(outBuf.data(), static_cast<std::size_t>(p.How == Piece::FloatTimes10 ? len / 2 : len)))
            return false;
        }
      }
      control.SetDone(i + 1);
    }
    return true;
  };

  // The body runs inside AtomicWrite with the output stream.
  const TStatus saved = AtomicWrite(output, body, true);
  const std::string atomicError = saved ? std::string() : saved.Error().Text;
  const bool ok = saved.Ok();
  // A cancel wins over any other outcome.
  if (cancelled) return TExportResult::Cancel();
  // The body never ran, so the output could not be created; the caller's open message comes first,
  // then the detail.
  if (!ran) return TExportResult::Fail(std::string(openError) + "\n" + FailureDetail(atomicError));
  // The body's own message is preferred over AtomicWrite's.
  if (!ok) return TExportResult::Fail(error.empty() ? atomicError : error);
  TExportResult result;
  result.Records = range.Count;
  // The size is read back from the written file.
  result.Bytes = FileSizeOf(output);
  return result;
}

std::string TOriginalData::OdfHeader(const std::vector<std::size_t>& channels, std::int64_t records,
                                     std::int64_t firstSecond) const {
  TFileInfor info = Recording.Info;
  const TStartStamp start = ShiftStart(info.StartDate, info.StartTime, firstSecond);
  info.StartDate = start.Date;
  info.StartTime = start.Time;
  // The kept record is the whole record minus the analog channels left out, so the non-analog part
  // survives unchanged. A 2000-byte record with 1500 analog bytes and 500 kept gives 1000.
  std::int64_t outRecord = Layout.RecordSize - AnalogBytes();
  for (std::size_t i : channels) outRecord += ChannelBytes(i);
  const auto k = static_cast<std::int32_t>(channels.size());
  // The header size grows with the kept analog channels and with every analog-output,
  // digital-input and digital-output channel, matching what is appended below.
  const std::int64_t headerSize = 1496 + 512ll * k + 144ll * info.DACount + 256ll * info.DICount +
                                  128ll * info.DOCount;
  const std::int64_t dataSize = records * outRecord;
  // The channel counts are rewritten for the k kept analog channels, and the copies and totals
  // follow them.
  info.ADCount = k;
  info.ADTotal = k;
  info.DACountCopy = info.DACount;
  info.DICountCopy = info.DICount;
  info.DOCountCopy = info.DOCount;
  info.ChannelTotal = info.ADCount + info.DACount + info.DICount + info.DOCount;
  info.VisibleChannelCount = info.ChannelTotal;
  // The 64-bit sizes go into 32-bit fields; Low32 keeps their low bits when they exceed that
  // range.
  info.HeaderSize = Low32(headerSize);
  info.RecordSize = static_cast<std::uint32_t>(outRecord);
  info.RecordDuration = static_cast<std::uint32_t>(Layout.RecordDuration);
  info.DataStart = static_cast<std::int32_t>(TFileConfig::DataStartOffset);
  info.DataSize = Low32(dataSize);
  // The file size includes the data-start offset in front of the header.
  info.FileSize = Low32(TFileConfig::DataStartOffset + headerSize + dataSize);
  info.RecordCount = Low32(records);
  // The exported length is split into its parts: 90061 s gives 1 day, 1 h, 1 min, 1 s.
  const std::int64_t s = records * Layout.RecordDuration;
  info.Seconds = static_cast<std::int32_t>(s % 60);
  info.Minutes = static_cast<std::int32_t>(s / 60 % 60);
  info.Hours = static_cast<std::int32_t>(s / 3600 % 24);
  info.Days = Low32(s / 86400);

  // The header is the recording block, the edited info, the raw records of the kept analog
  // channels in export order, then the output and digital channel records.
  std::string out(reinterpret_cast<const char*>(&RecordingBlock), sizeof RecordingBlock);
  out.append(reinterpret_cast<const char*>(&info), sizeof info);
  for (std::size_t i : channels) {
    const TADChannelRecord& r = Recording.ADChannels[i].Record();
    out.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  const auto append = [&](const auto& vec, std::int32_t count) {
    // Stops at the smaller of the count in the info and the records actually held.
    for (std::int32_t i = 0; i < count && static_cast<std::size_t>(i) < vec.size(); ++i) {
      const auto& r = vec[static_cast<std::size_t>(i)].Record();
      out.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
  };
  append(Recording.DAChannels, info.DACount);
  append(Recording.DIChannels, info.DICount);
  append(Recording.DOChannels, info.DOCount);
  return out;
}

// ---------------------------------------------------------------------------
// The exports

TExportResult TOriginalData::ExtractODF(const std::string& output, const TExportRequest& request,
                                        TProgress& control) {
  TExportResult checked = Check(output, request, true);
  if (!checked.Ok()) return checked;
  // A name that clashes by letter case with a recording in the target folder is refused before
  // anything is written.
  if (const std::string clash = ODFNameClash(output); !clash.empty()) return TExportResult::Refuse(clash);
  const TRecordRange range = Range(request.StartSecond, request.EndSecond);
  RecordCount = range.Count;
  const std::vector<std::size_t> channels = CheckedChannels(request.Checked);
  std::vector<Piece> pieces;
  // Kept channels are taken in ascending order, matching the channel records that OdfHeader
  // writes.
  for (std::size_t i : channels) pieces.push_back({ChannelOffset(i), ChannelBytes(i), Piece::Copy});
  // The non-analog rest of every record is copied whole.
  pieces.push_back({AnalogBytes(), Layout.RecordSize - AnalogBytes(), Piece::Copy});
  // The start moves to the first kept record: First 5 with 2 s records shifts it by 10 s.
  const std::string head = OdfHeader(channels, range.Count, range.First * Layout.RecordDuration);
  return WritePieces(output, "Cannot open ODF File", head, range, std::move(pieces), control, false);
}

TExportResult TOriginalData::WriteHeaderOnly(const std::string& output, const std::vector<bool>& checked) {
  // Requires only a successful Open, not the range checks of Check.
  if (!hasHeaders_) return TExportResult::Refuse("No original data file has been opened");
  const std::vector<std::size_t> channels = CheckedChannels(checked);
  if (channels.empty()) return TExportResult::Refuse(ExportMessages::NoChannel);
  if (SameFile(output, Path)) return TExportResult::Refuse(ExportMessages::SameAsInput);
  if (const std::string clash = ODFNameClash(output); !clash.empty()) return TExportResult::Refuse(clash);
  // A local progress object that nobody stops.
  TProgress none;
  // With an empty range and no runs, only the header is written, with 0 records and the start
  // unshifted.
  return WritePieces(output, "Cannot open ODF File", OdfHeader(channels, 0, 0), {}, {}, none, false);
}

TExportResult TOriginalData::AppendODF(const std::string& output, const TExportRequest& request,
                                       TProgress& control) {
  TExportResult checked = Check(output, request, false);
  if (!checked.Ok()) return checked;
  // Appending needs an existing target.
  if (!FileExists(output)) return TExportResult::Refuse("Cannot append: " + output + " does not exist");
  TFileConfig target;
  TRecordingConfig targetBlock;
  // The target is opened only to read its configuration, and is closed before the copy reopens it.
  if (!target.Open(output, targetBlock, TFileConfig::DurationFrom::RecordingBlock))
    return TExportResult::Refuse("Cannot append to " + output + ": " + target.LastError);
  target.Close();
  const TFileConfig& source = Recording;
  std::string differs;
  const auto& a = source.Info;
  const auto& b = target.Info;
  // Differences are checked in this order, and only the first one found is reported.
  if (a.RecordDuration != b.RecordDuration) {
    differs = "its records last " + std::to_string(b.RecordDuration) + " s, the recording's " +
              std::to_string(a.RecordDuration) + " s";
  } else if (a.ADCount != b.ADCount || a.DACount != b.DACount || a.DICount != b.DICount || a.DOCount != b.DOCount) {
    differs = "its channel counts differ from the recording's";
  } else if ((a.HasMarkerByte || a.ExtraByteFlag) != (b.HasMarkerByte || b.ExtraByteFlag)) {
    differs = "its records " + std::string(b.HasMarkerByte || b.ExtraByteFlag ? "have" : "lack") +
              " the closing byte the recording's " + (a.HasMarkerByte || a.ExtraByteFlag ? "have" : "lack");
  } else {
    for (std::size_t i = 0; differs.empty() && i < source.ADChannels.size(); ++i) {
      const auto& x = source.ADChannels[i];
      const auto& y = target.ADChannels[i];
      if (x.DataType != y.DataType || x.SampleRate != y.SampleRate)
        differs = "its analog-input channel " + std::to_string(i + 1) + " holds sample type " +
                  std::to_string(y.DataType) + " at " + std::to_string(y.SampleRate) + " Hz, the recording's " +
                  std::to_string(x.DataType) + " at " + std::to_string(x.SampleRate) + " Hz";
    }
    // Compares rates index by index, up to the shorter of the two lists.
    const auto rates = [&](const auto& xs, const auto& ys, const char* kind) {
      for (std::size_t i = 0; differs.empty() && i < xs.size() && i < ys.size(); ++i)
        if (xs[i].SampleRate != ys[i].SampleRate)
          differs = "its " + std::string(kind) + " channel " + std::to_string(i + 1) + " runs at " +
                    std::to_string(ys[i].SampleRate) + " Hz, the recording's at " +
                    std::to_string(xs[i].SampleRate) + " Hz";
    };
    rates(source.DAChannels, target.DAChannels, "analog-output");
    rates(source.DIChannels, target.DIChannels, "digital-input");
    rates(source.DOChannels, target.DOChannels, "digital-output");
  }
  if (differs.empty() && target.RecordSize64 != source.RecordSize64) differs = "its records have another size";
  // The target's data must be whole records. The divisor of at least 1 avoids dividing by zero.
  if (differs.empty() && target.DataSize64 % std::max<std::int64_t>(target.RecordSize64, 1) != 0)
    differs = "it ends with a partial data record";
  if (!differs.empty()) return TExportResult::Refuse("Cannot append to " + output + ": " + differs);

  const TRecordRange range = Range(request.StartSecond, request.EndSecond);
  RecordCount = range.Count;
  // Whole records are copied after a copy of the target itself, with no new header.
  return WritePieces(output, "Cannot open ODF File", {}, range, {{0, Layout.RecordSize, Piece::Copy}}, control,
                     true);
}

TExportResult TOriginalData::ExportData(const std::string& output, const TExportRequest& request,
                                        TProgress& control) {
  TExportResult checked = Check(output, request, true);
  if (!checked.Ok()) return checked;
  const TRecordRange range = Range(request.StartSecond, request.EndSecond);
  RecordCount = range.Count;
  std::vector<Piece> pieces;
  // Output is the raw sample bytes of the checked channels, record after record, with no header.
  for (std::size_t i : CheckedChannels(request.Checked))
    pieces.push_back({ChannelOffset(i), ChannelBytes(i), Piece::Copy});
  return WritePieces(output, "Cannot open Data File", {}, range, std::move(pieces), control, false);
}

TExportResult TOriginalData::ExportEDF(const std::string& output, const TExportRequest& request,
                                       TProgress& control) {
  TExportResult checked = Check(output, request, true);
  if (!checked.Ok()) return checked;
  const TRecordRange range = Range(request.StartSecond, request.EndSecond);
  const std::vector<std::size_t> channels = CheckedChannels(request.Checked);
  std::vector<const TADChannelConfig*> signals;
  std::vector<std::string> labels;
  for (std::size_t i : channels) {
    signals.push_back(&Recording.ADChannels[i]);
    // Names come from Open's list over all channels, so they are distinct.
    labels.push_back(ChannelName(i));
  }
  TEDF edf;
  std::vector<TSignalHeader> headers;
  const std::string why = BuildEDFHeader(edf, headers, Recording.Info, signals, range.Count, Layout.RecordDuration,
                                         range.First * Layout.RecordDuration, labels);
  if (!why.empty()) return TExportResult::Refuse(why);
  RecordCount = range.Count;
  EDF = edf;
  SignalHeaders = headers;
  std::vector<Piece> pieces;
  for (std::size_t i : channels) {
    const TADChannelConfig& c = Recording.ADChannels[i];
    // Float channels become tenths; non-float channels that EDFScaled marks (TMP) are multiplied
    // by 10; all others are copied as stored.
    const Piece::Kind how = c.DataType == SampleTypeId::Float32 ? Piece::FloatTimes10
                            : EDFScaled(c)                      ? Piece::Int16Times10
                                                                : Piece::Copy;
    pieces.push_back({ChannelOffset(i), ChannelBytes(i), how});
  }
  return WritePieces(output, "Cannot open EDF File", EDFHeaderBytes(edf, headers), range, std::move(pieces),
                     control, false);
}

template <class PerRecord, class Finish>
TExportResult TOriginalData::WriteText(const std::string& output, TRecordRange range, TProgress& control,
                                       PerRecord perRecord, Finish finish) {
  const std::int64_t rs = Layout.RecordSize;
  // A record must be held in memory whole, so records over 64 MiB are refused.
  if (rs > kMaxTextRecord)
    return TExportResult::Refuse("A data record of " + std::to_string(rs) + " bytes is too large for a text export");
  control.SetTotal(range.Count);
  control.SetDone(0);
  std::FILE* in = Recording.File.get();
  bool ran = false, cancelled = false;
  std::string error;
  const auto body = [&](std::FILE* out) -> bool {
    ran = true;
    std::string text;
    const auto flush = [&] {
      if (text.empty() || std::fwrite(text.data(), 1, text.size(), out) == text.size()) {
        text.clear();
        return true;
      }
      error = "Cannot write " + output + ": " + SystemReason(errno);
      return false;
    };
    // Records per batch, at least one; a record size of 0 is taken as 1 to avoid dividing by zero.
    const std::int64_t batch = std::max<std::int64_t>(1, kBatchBytes / std::max<std::int64_t>(rs, 1));
    // The buffer holds no more records than the range has, and at least one.
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min(batch, std::max<std::int64_t>(range.Count, 1)) * rs));
    for (std::int64_t i = 0; i < range.Count;) {
      if (control.StopRequested()) {
        cancelled = true;
        return false;
      }
      const std::int64_t b = std::min(batch, range.Count - i);
      const std::int64_t at = Layout.HeaderSize + (range.First + i) * rs;
      const std::size_t want = static_cast<std::size_t>(b * rs);
      const std::size_t got = SeekTo(in, at) ? std::fread(buf.data(), 1, want, in) : 0;
      if (got != want) {
        const std::int64_t bad = static_cast<std::int64_t>(got) / rs;
        error = ReadError(Path, range.First + i + bad, at + bad * rs);
        return false;
      }
      for (std::int64_t r = 0; r < b; ++r) {
        perRecord(buf.data() + r * rs, text);
        // Text is written out each time it reaches 1 MiB, which bounds memory.
        if (text.size() >= (1u << 20) && !flush()) return false;
      }
      i += b;
      control.SetDone(i);
    }
    // finish may add a trailer before the last flush.
    finish(text);
    return flush();
  };
  const TStatus saved = AtomicWrite(output, body, false);
  const std::string atomicError = saved ? std::string() : saved.Error().Text;
  const bool ok = saved.Ok();
  if (cancelled) return TExportResult::Cancel();
  if (!ran) return TExportResult::Fail("Cannot open Text File\n" + FailureDetail(atomicError));
  if (!ok) return TExportResult::Fail(error.empty() ? atomicError : error);
  TExportResult result;
  result.Records = range.Count;
  result.Bytes = FileSizeOf(output);
  return result;
}

namespace {

// One checked channel as the text exports read it from a record.
struct TTextChannel {
  std::int64_t Offset = 0;
  // Samples of this channel in one record; 0 gives a blank column on every line.
  std::int64_t Count = 0;  // samples per record
  bool Float = false;
};

void Append(std::string& text, const char* format, auto... args) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, format, args...);
  // Output longer than 63 characters is cut to the buffer, and a formatting error adds nothing.
  if (n > 0) text.append(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1)));
}

}  // namespace

TExportResult TOriginalData::ExportText(const std::string& output, const TExportRequest& request,
                                        TProgress& control) {
  TExportResult checked = Check(output, request, true);
  if (!checked.Ok()) return checked;
  const TRecordRange range = Range(request.StartSecond, request.EndSecond);
  RecordCount = range.Count;
  std::vector<TTextChannel> channels;
  std::int64_t lines = 0;
  for (std::size_t i : CheckedChannels(request.Checked)) {
    const TADChannelConfig& c = Recording.ADChannels[i];
    // A channel without samples gets a count of 0, so every line shows it blank.
    const std::int64_t count = c.HasSamples() ? std::int64_t{c.SampleRate} * Layout.RecordDuration : 0;
    channels.push_back({ChannelOffset(i), count, c.DataType == SampleTypeId::Float32});
    lines = std::max(lines, count);
  }
  const auto perRecord = [&](const std::uint8_t* rec, std::string& text) {
    for (std::int64_t k = 0; k < lines; ++k) {
      for (const TTextChannel& c : channels) {
        if (k >= c.Count) {
          // A placeholder keeps the columns aligned.
          text += " ,";
        } else if (c.Float) {
          float v;
          std::memcpy(&v, rec + c.Offset + 4 * k, 4);
          Append(text, "%6.1f,", static_cast<double>(v));
        } else {
          std::int16_t v;
          std::memcpy(&v, rec + c.Offset + 2 * k, 2);
          Append(text, "%5d,", static_cast<int>(v));
        }
      }
      text += '\n';
    }
  };
  return WriteText(output, range, control, perRecord, [](std::string&) {});
}

TExportResult TOriginalData::ExportStimulation(const std::string& output, const TExportRequest& request,
                                               TProgress& control) {
  TExportResult checked = Check(output, request, false);
  if (!checked.Ok()) return checked;
  if (Recording.DOChannels.empty()) return TExportResult::Refuse("The recording has no digital-output channel");
  const TRecordRange range = Range(request.StartSecond, request.EndSecond);
  RecordCount = range.Count;
  // Digital outputs follow the analog inputs and the digital inputs.
  std::int64_t off = AnalogBytes();
  // The offset skips one byte per sample of each digital input.
  for (const auto& c : Recording.DIChannels) off += std::int64_t{c.SampleRate} * Layout.RecordDuration;
  std::vector<TTextChannel> channels;
  std::int64_t steps = 0;
  for (const auto& c : Recording.DOChannels) {
    const std::int64_t count = std::int64_t{c.SampleRate} * Layout.RecordDuration;
    // Each digital output holds one byte per sample, following the one before it.
    channels.push_back({off, count, false});
    off += count;
    steps = std::max(steps, count);
  }
  // The line number runs across records, numbering the whole file from 1.
  std::int64_t line = 0;
  const auto perRecord = [&](const std::uint8_t* rec, std::string& text) {
    for (std::int64_t k = 0; k < steps; ++k)
      for (const TTextChannel& c : channels)
        if (k < c.Count) Append(text, "%4lld, %1d\n", static_cast<long long>(++line), static_cast<int>(rec[c.Offset + k]));
  };
  return WriteText(output, range, control, perRecord, [](std::string&) {});
}

TExportResult TOriginalData::ExportSpecialRSP(const std::string& output, const TExportRequest& request,
                                              TProgress& control) {
  TExportResult checked = Check(output, request, true);
  if (!checked.Ok()) return checked;
  std::vector<TTextChannel> channels;
  std::int64_t lines = 0;
  for (std::size_t i : CheckedChannels(request.Checked)) {
    const TADChannelConfig& c = Recording.ADChannels[i];
    // Any channel other than 16-bit is refused before anything is written.
    if (c.DataType != SampleTypeId::Int16)
      return TExportResult::Refuse("The special RSP file takes 16-bit channels only; channel " +
                                   std::to_string(i + 1) + " (" + c.TypeNameText() + ") holds other samples");
    const std::int64_t count = std::int64_t{c.SampleRate} * Layout.RecordDuration;
    channels.push_back({ChannelOffset(i), count, false});
    lines = std::max(lines, count);
  }
  const TRecordRange range = Range(request.StartSecond, request.EndSecond);
  RecordCount = range.Count;
  std::int64_t characters = 0;
  const auto perRecord = [&](const std::uint8_t* rec, std::string& text) {
    for (std::int64_t k = 0; k < lines; ++k) {
      for (const TTextChannel& c : channels) {
        if (k >= c.Count) continue;
        std::int16_t v;
        std::memcpy(&v, rec + c.Offset + 2 * k, 2);
        const std::size_t before = text.size();
        // Each value is scaled by 0.0005 and printed with three decimals: 2000 prints as "1.000".
        Append(text, "%.3f", static_cast<double>(v) * 0.0005);
        // characters counts every byte of sample text and every newline written, for the trailer.
        characters += static_cast<std::int64_t>(text.size() - before);
      }
      text += '\n';
      characters += 1;
    }
  };
  const auto finish = [&](std::string& text) {
    // A fixed trailer closes the file, followed by the character count.
    text += "128.000000\tChannel\t1\tChannel\t2\tChannel\t3\tChannel\t4\t1\t";
    text += std::to_string(characters);
  };
  return WriteText(output, range, control, perRecord, finish);
}

TExportResult DropAlternateBlocks(const std::string& input, const std::string& output, TProgress& control) {
  File in;
  if (!in.Open(input, "rb")) return TExportResult::Fail("Cannot open Input File");
  // The input is opened first, so a missing input fails rather than being refused.
  if (SameFile(input, output)) return TExportResult::Refuse(ExportMessages::SameAsInput);
  const std::int64_t size = in.Size();
  if (size < 0) return TExportResult::Fail("Cannot read " + input);
  // Only whole 1024-byte blocks count, so a trailing partial block is dropped: 3000 bytes give 2
  // blocks and 1024 output bytes.
  const std::int64_t blocks = size / 1024;
  control.SetTotal(blocks);
  control.SetDone(0);
  bool ran = false, cancelled = false;
  std::string error;
  const auto body = [&](std::FILE* out) -> bool {
    ran = true;
    constexpr std::int64_t kBlocksPerRead = 4096;
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(kBlocksPerRead * 1024));
    for (std::int64_t i = 0; i < blocks;) {
      if (control.StopRequested()) {
        cancelled = true;
        return false;
      }
      const std::int64_t b = std::min(kBlocksPerRead, blocks - i);
      if (!in.Seek(i * 1024) || !in.ReadExact(buf.data(), static_cast<std::size_t>(b * 1024))) {
        error = "Cannot read " + input + " at offset " + std::to_string(i * 1024);
        return false;
      }
      for (std::int64_t k = 0; k < b; ++k)
        std::memmove(buf.data() + k * 512, buf.data() + k * 1024, 512);
      if (std::fwrite(buf.data(), 1, static_cast<std::size_t>(b * 512), out) != static_cast<std::size_t>(b * 512)) {
        error = "Cannot write " + output + ": " + SystemReason(errno);
        return false;
      }
      i += b;
      control.SetDone(i);
    }
    return true;
  };
  const TStatus saved = AtomicWrite(output, body, true);
  const std::string atomicError = saved ? std::string() : saved.Error().Text;
  const bool ok = saved.Ok();
  if (cancelled) return TExportResult::Cancel();
  if (!ran) return TExportResult::Fail("Cannot open Output File\n" + FailureDetail(atomicError));
  if (!ok) return TExportResult::Fail(error.empty() ? atomicError : error);
  TExportResult result;
  // Records here counts the input's 1024-byte blocks.
  result.Records = blocks;
  result.Bytes = FileSizeOf(output);
  return result;
}

}  // namespace morvane
