/*
 * Models a recording file's header (a file-information block followed by analog-input,
 * analog-output, digital-input and digital-output channel records) and reads its fixed-size data
 * records into per-channel sample buffers or caller arrays. Open reads the leading recording
 * block, then ReadHeaderImpl checks the counts and sample rates, then UpdateFileInfo derives the
 * header, record and data sizes, the record count and the length. Only UpdateFileInfo's success
 * sets sizesValid_, which every data read requires; on POSIX systems the file is then mapped.
 * Before walking records, each data read calls LayoutMatches to confirm the channels still give
 * the computed record size. Records are read through readers that share an Add call: RecordCursor
 * on the stdio stream, or MappedReader, ScatterReader and StagedReader, which also offer Flush and
 * FailedRecord; ReadDataAt can split a run across a TWorkerCrew.
 */
#include "core/recording/FileConfig.h"

#include "core/common/FileRefusal.h"
#include "core/common/WorkerCrew.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <errno.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
// Defined only on Unix-like systems, where positioned reads, fstat and the file mapping are used;
// elsewhere the #if tests below see an undefined name as 0 and reads go through the stdio stream.
#define MORVANE_HAVE_PREADV 1
#endif

namespace morvane {

namespace {

// The value the saturating helpers return on overflow, so an overflowing size fails any later
// limit check instead of wrapping to a small or negative number.
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Low 32 bits of a 64-bit size, as the stored signed field holds them.
std::int32_t Low32(std::int64_t v) {
  // Casting through unsigned types keeps only the low 32 bits without signed-overflow issues:
  // 4294967301 (2^32 + 5) gives 5, and 3000000000 gives -1294967296.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// a x b, or kInt64Max when it overflows (both non-negative).
std::int64_t MulSat(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // Uses the GCC/Clang overflow builtin; the result is written to r only as a side product and
  // discarded when the product overflows.
  return __builtin_mul_overflow(a, b, &r) ? kInt64Max : r;
}

// Saturating sum of two non-negative sizes, for the same reason as MulSat: CalcRecordSize sums
// channel parts that may each already be kInt64Max.
std::int64_t AddSat(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  return __builtin_add_overflow(a, b, &r) ? kInt64Max : r;
}

// Size of a stream by seeking to its end; the position is restored. -1 when
// the stream cannot seek.
std::int64_t StreamSize(std::FILE* f) {
  if (!f) return -1;
  const off_t here = ftello(f);
  if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(f);
  // The size is known by now, but failing to go back would leave the stream at its end, so the
  // next fread in ReadHeaderImpl would see no bytes; that case is reported as -1 too.
  if (fseeko(f, here, SEEK_SET) != 0) return -1;
  return static_cast<std::int64_t>(end);
}

// Builds the refusal text for a bad header field, e.g. "Recording header: ADCount at offset 40 is
// -3"; the offset is an absolute file offset supplied by the caller.
std::string FieldError(const char* field, std::int64_t offset, long long value) {
  return "Recording header: " + std::string(field) + " at offset " + std::to_string(offset) + " is " +
         std::to_string(value);
}

std::string ChannelError(const char* kind, std::size_t index, const char* field, std::int64_t offset,
                         long long value) {
  // The channel index is shown one-based, so index 0 reads as "channel 1".
  return "Recording header: " + std::string(kind) + " channel " + std::to_string(index + 1) + " " + field +
         " at offset " + std::to_string(offset) + " is " + std::to_string(value);
}

// Reads byte runs at absolute offsets through a stdio stream, seeking only
// when a run does not follow the previous one. Used where the stream's own
// position matters (ReadRecord).
class RecordCursor {
 public:
  // pos_ starts at -1, which matches no offset, so the first Add or SeekTo always seeks.
  explicit RecordCursor(std::FILE* f) : f_(f) {}
  // The record argument is ignored; it exists so ReadOneRecord and ReadRun can take this cursor in
  // place of the other readers.
  bool Add(std::int64_t at, void* dst, std::size_t n, std::int64_t /*record*/) {
    if (n == 0) return true;
    // Adjacent runs skip the seek, so a record laid out channel after channel is read by
    // consecutive freads.
    if (pos_ != at) {
      if (fseeko(f_, static_cast<off_t>(at), SEEK_SET) != 0) {
        // After a failed seek the stream's position is unknown, so pos_ is reset and the next call
        // seeks again.
        pos_ = -1;
        return false;
      }
      pos_ = at;
    }
    const std::size_t got = std::fread(dst, 1, n, f_);
    // Advances by the bytes really read, so after a short read pos_ still equals the stream's
    // position.
    pos_ += static_cast<std::int64_t>(got);
    return got == n;
  }
  bool SeekTo(std::int64_t at) {
    if (pos_ == at) return true;
    // Same bookkeeping as Add: pos_ is set to the target on success and to -1 on failure.
    pos_ = fseeko(f_, static_cast<off_t>(at), SEEK_SET) == 0 ? at : -1;
    return pos_ == at;
  }

 private:
  std::FILE* f_;
  std::int64_t pos_ = -1;
};

#if MORVANE_HAVE_PREADV
// Gathers the byte runs of a whole run of records and reads each stretch of
// contiguous runs with one positioned scatter read straight into the channel
// buffers (no copy through the stream's buffer). The stream's position and
// buffer are left untouched.
class ScatterReader {
 public:
  // Both lists are reserved to the most runs one stretch may hold, so Add never reallocates during
  // a read.
  explicit ScatterReader(int fd) : fd_(fd) { iov_.reserve(kMaxIov); records_.reserve(kMaxIov); }
  bool Add(std::int64_t at, void* dst, std::size_t n, std::int64_t record) {
    if (failed_) return false;
    if (n == 0) return true;
    // A new stretch starts when none is open, when this run does not begin where the last ended,
    // or when the stretch already holds kMaxIov runs; the open stretch is read first.
    if (iov_.empty() || at != end_ || iov_.size() == kMaxIov) {
      if (!Flush()) return false;
      // start_ is where the next preadv begins and end_ is where a following run must begin to
      // join this stretch.
      start_ = end_ = at;
    }
    iov_.push_back({dst, n});
    records_.push_back(record);
    end_ += static_cast<std::int64_t>(n);
    return true;
  }
  // Reads what was gathered. False when the file ended or a read failed;
  // FailedRecord() then names the first record not read whole.
  bool Flush() {
    std::size_t i = 0;
    std::int64_t at = start_;
    while (!failed_ && i < iov_.size()) {
      // Count of runs not yet filled; earlier runs were completed by previous preadv calls of this
      // loop.
      const int cnt = static_cast<int>(iov_.size() - i);
      const ssize_t r = preadv(fd_, iov_.data() + i, cnt, static_cast<off_t>(at));
      // A call interrupted by a signal before reading anything is retried with the same arguments.
      if (r < 0 && errno == EINTR) continue;
      // Zero means the file ended before the stretch did, and a negative result other than EINTR
      // is an error; both stop the read for good.
      if (r <= 0) {
        failed_ = true;
        // records_[i] is the record of the first run not yet filled, which ReadRun and
        // ReadChannels report as cut short.
        failedRecord_ = records_[i];
        break;
      }
      at += r;
      std::size_t left = static_cast<std::size_t>(r);
      while (i < iov_.size() && left >= iov_[i].iov_len) left -= iov_[i++].iov_len;
      if (left > 0) {  // part of one run was read: go on from where it stopped
        // Continuing the example, the second run now starts 50 bytes in and has 150 bytes left,
        // while at has moved 150 bytes past start_.
        iov_[i].iov_base = static_cast<char*>(iov_[i].iov_base) + left;
        iov_[i].iov_len -= left;
      }
    }
    // The lists are emptied on failure too; failed_ stays set, so later Add and Flush calls return
    // false at once.
    iov_.clear();
    records_.clear();
    return !failed_;
  }
  std::int64_t FailedRecord() const { return failedRecord_; }

 private:
  static constexpr std::size_t kMaxIov = 1024;
  int fd_;
  std::int64_t start_ = 0, end_ = 0;
  std::vector<iovec> iov_;
  std::vector<std::int64_t> records_;
  bool failed_ = false;
  std::int64_t failedRecord_ = -1;
};
#endif

// The size of the open file `fd` as it is now (-1 when it cannot be told).
std::int64_t FileSizeNow(int fd) {
  struct stat st;
  // fstat reports the size the file has now, which can be smaller than it was when the mapping was
  // made.
  if (fstat(fd, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

// Copies the byte runs of records straight out of the file's mapping, a
// batch at a time (the copies of a batch are guarded together: a page the
// file no longer has ends the batch there and names its record).
class MappedReader {
 public:
  // The thread-local lists are emptied here, so this reader starts with no copies left by an
  // earlier reader on the same thread.
  MappedReader(const TFileMap& map, int fd) : map_(map), fd_(fd) {
    copies_.clear();
    records_.clear();
  }
  bool Add(std::int64_t at, void* dst, std::size_t n, std::int64_t record) {
    if (failed_) return false;
    if (n == 0) return true;
    // Checks bounds as n > Size - at rather than at + n > Size, so a huge n cannot overflow the
    // sum.
    if (at < 0 || at > map_.Size() || static_cast<std::int64_t>(n) > map_.Size() - at) {
      // Past what was mapped: the records before it are still copied.
      if (!Flush()) return false;
      return Failed(record);
    }
    copies_.push_back({dst, map_.Data() + at, n});
    records_.push_back(record);
    // Copies wait until kBatch of them have gathered and are then done together; the last partial
    // batch waits for the caller's Flush.
    return copies_.size() < kBatch || Flush();
  }
  bool Flush() {
    if (failed_) return false;
    // CopyOut reports how many of the batch's copies completed; the first one it did not complete
    // names the failed record.
    std::size_t done = CopyOut(copies_.data(), copies_.size());
    // A cut inside the mapping's last page reads as zeros, not as a fault:
    // what was copied counts only as far as the file still reaches.
    if (done > 0) {
      // Compares against the size the file has now rather than the mapped size, because a file cut
      // after mapping can still show zeros in its last page.
      const std::int64_t size = CurrentSize();
      // Example: current size 1000 and a copy from offset 900 of 200 bytes ends at 1100, beyond
      // 1000, so that copy and all after it count as not done.
      for (std::size_t k = 0; k < done; ++k)
        if (static_cast<const unsigned char*>(copies_[k].Src) - map_.Data() +
                static_cast<std::int64_t>(copies_[k].Bytes) > size) {
          done = k;
          break;
        }
    }
    // done indexes the first copy not done, whose record is then reported by FailedRecord.
    if (done < copies_.size()) Failed(records_[done]);
    copies_.clear();
    records_.clear();
    return !failed_;
  }
  std::int64_t FailedRecord() const { return failedRecord_; }

 private:
  static constexpr std::size_t kBatch = 4096;
  bool Failed(std::int64_t record) {
    failed_ = true;
    failedRecord_ = record;
    return false;
  }
  std::int64_t CurrentSize() const {
#if MORVANE_HAVE_PREADV
    return FileSizeNow(fd_);
#else
    // Without fstat the mapped size is the only size known, so the check in Flush cannot detect a
    // file cut after mapping.
    return map_.Size();
#endif
  }

  const TFileMap& map_;
  int fd_;
  // One pair of lists a thread: readers on one thread never overlap.
  static thread_local std::vector<TMapCopy> copies_;
  // Every MappedReader on a thread uses this pair, so a thread must not have two of them gathering
  // copies at once.
  static thread_local std::vector<std::int64_t> records_;
  bool failed_ = false;
  std::int64_t failedRecord_ = -1;
};
// Out-of-class definitions of the static thread_local members; each thread gets its own empty
// pair.
thread_local std::vector<TMapCopy> MappedReader::copies_;
thread_local std::vector<std::int64_t> MappedReader::records_;

#if MORVANE_HAVE_PREADV
// Reads a run of records through a staging block: each stretch of up to
// kBlock bytes of the run is read with one positioned read into a buffer
// that stays in the cache, and the channels' parts are copied out of it
// (the records hold the channels interleaved). A part larger than a block
// is read straight into its buffer. The stream's position and buffer are
// left untouched; the bytes read never pass the run's end.
class StagedReader {
 public:
  StagedReader(int fd, std::int64_t runEnd) : fd_(fd), runEnd_(runEnd) {
    // One 1 MiB block per thread, reused by each StagedReader made on it, so two StagedReaders on
    // one thread must not be in use at once.
    thread_local std::vector<char> block;
    if (block.size() != kBlock) block.resize(kBlock);
    block_ = block.data();
  }
  bool Add(std::int64_t at, void* dst, std::size_t n, std::int64_t record) {
    if (failed_) return false;
    if (n == 0) return true;
    const std::int64_t end = at + static_cast<std::int64_t>(n);
    // The part is not wholly inside the bytes already staged; with from_ = to_ = 0 at the start,
    // the first part always misses.
    if (at < from_ || end > to_) {
      // A part of 512 KiB or more is read straight into its buffer and leaves the staged block as
      // it was.
      if (n >= kBlock / 2) {  // a large part: no staging
        if (!ReadFully(at, static_cast<char*>(dst), n)) return Failed(record);
        return true;
      }
      from_ = at;
      // Stages up to a block but never past the run's end, unless the part itself reaches further.
      // Example: at = runEnd - 100 and n = 40 give want = 100.
      const std::int64_t want = std::max<std::int64_t>(std::min<std::int64_t>(kBlock, runEnd_ - at),
                                                       static_cast<std::int64_t>(n));
      // to_ marks the end of what was really read, so a read stopped by the file's end leaves a
      // shorter window.
      to_ = at + Read(at, block_, static_cast<std::size_t>(want));
      // The file ended or a read failed before the whole part was staged; the reader stays failed
      // from here on.
      if (end > to_) return Failed(record);
    }
    // The window holds file bytes [from_, to_), so the part sits in the block at at - from_.
    std::memcpy(dst, block_ + (at - from_), n);
    return true;
  }
  // Each read happens in Add, so nothing waits here; this only reports whether a read failed.
  bool Flush() { return !failed_; }
  std::int64_t FailedRecord() const { return failedRecord_; }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  bool Failed(std::int64_t record) {
    failed_ = true;
    failedRecord_ = record;
    return false;
  }
  // Bytes read from `at` (fewer only where the file ends or a read fails).
  std::int64_t Read(std::int64_t at, char* dst, std::size_t n) {
    return static_cast<std::int64_t>(ReadAt(fd_, at, dst, n));
  }
  bool ReadFully(std::int64_t at, char* dst, std::size_t n) {
    return Read(at, dst, n) == static_cast<std::int64_t>(n);
  }

  int fd_;
  std::int64_t runEnd_;
  char* block_ = nullptr;
  std::int64_t from_ = 0, to_ = 0;  // the bytes [from_, to_) of the file are in the block
  bool failed_ = false;
  std::int64_t failedRecord_ = -1;
};
#endif

// How many of `count` samples fit a buffer of `size` elements from `index`.
std::int64_t Fit(std::int64_t index, std::int64_t count, std::size_t size) {
  // A negative index or one at or past the end gives 0. Example: index 30, count 10, size 35 give
  // 5 samples.
  if (index < 0 || static_cast<std::uint64_t>(index) >= size) return 0;
  return std::min<std::int64_t>(count, static_cast<std::int64_t>(size) - index);
}

}  // namespace

TFileConfig::TFileConfig() {
  // A new configuration describes records of 10 seconds with two analog-input channels.
  Info.RecordDuration = 10;
  // Sets Info.ADCount and sizes ADChannels together, so both indexes below exist.
  SetADChannelCount(2);
  ADChannels[0].SetDefaults(ChannelTypeId::EEG);
  ADChannels[1].SetDefaults(ChannelTypeId::EMG);
}

// Always returns false, so callers can write return Fail(...); LastFault records what kind of
// failure it was.
bool TFileConfig::Fail(std::string message, TFileFault fault) {
  LastError = std::move(message);
  LastFault = fault;
  return false;
}

// ---------------------------------------------------------------------------
// Open and close

bool TFileConfig::OpenForRead(const std::string& path) {
  // Any mapping of an earlier file is dropped before the stream is reopened, so readers cannot
  // copy out of a file no longer open.
  map_.Unmap();
  // File.Open's result sets IsOpen, which holds 1 or 0.
  IsOpen = File.Open(path, "rb") ? 1 : 0;
  if (!IsOpen) return Fail("Cannot open " + path, TFileFault::CannotOpen);
  return true;
}

bool TFileConfig::OpenForWrite(const std::string& path) {
  map_.Unmap();
  IsOpen = File.Open(path, "wb") ? 1 : 0;
  if (!IsOpen) return Fail("Cannot create " + path, TFileFault::CannotOpen);
  return true;
}

void TFileConfig::Close() {
  map_.Unmap();
  File.Close();
  IsOpen = 0;
}

bool TFileConfig::Open(const std::string& path, TRecordingConfig& block, DurationFrom duration) {
  LastError.clear();
  // OpenForRead has filled LastError and LastFault; FileRefusalText wraps them with the path.
  if (!OpenForRead(path)) return Fail(FileRefusalText(path, LastError, LastFault), LastFault);
  // Every refusal names the file and what the user can do about it.
  const auto fail = [this, &path](const std::string& why, TFileFault fault) {
    Close();
    return Fail(FileRefusalText(path, why, fault), fault);
  };
  // The block is read straight into the struct, so its in-memory layout is the layout of the
  // file's first bytes; the stream is left where the header begins.
  const std::size_t got = std::fread(&block, 1, sizeof block, File.get());
  if (got != sizeof block)
    return fail("Recording header: the recording block at offset 0 is cut short (" + std::to_string(got) +
                    " of " + std::to_string(sizeof block) + " bytes)",
                TFileFault::CutShort);
  // The version must be set before ReadHeader, which clears the non-analog counts of files of
  // version 2.0 and older.
  SetVersion(block.Version);
  if (!ReadHeader()) return fail(LastError, LastFault);
  // With this choice the recording block's duration overrides the one in the file-information
  // block, and it must lie in 1..MaxRecordDuration.
  if (duration == DurationFrom::RecordingBlock) {
    if (block.RecordDuration <= 0 || block.RecordDuration > RecordingLimits::MaxRecordDuration)
      return fail(FieldError("RecordDuration", offsetof(TRecordingConfig, RecordDuration), block.RecordDuration),
                  TFileFault::Damaged);
    Info.RecordDuration = static_cast<std::uint32_t>(block.RecordDuration);
  }
  // Records of files older than 2.0 always end with a marker byte, whatever the header says.
  if (Version < 2.0f) Info.HasMarkerByte = 1;
  // Derives all sizes and sets sizesValid_; a negative result means a check failed and LastError
  // holds why.
  if (UpdateFileInfo(DataStartOffset) < 0) return fail(LastError, LastFault);
#if MORVANE_HAVE_PREADV
  // Mapping comes after the sizes are known and checked; when the file is not mapped, WithReader
  // picks a positioned reader instead.
  map_.Map(fileno(File.get()), FileSize64);
#endif
  return true;
}

// ---------------------------------------------------------------------------
// Headers

bool TFileConfig::ReadHeader() { return ReadHeaderImpl(File.get(), false); }

bool TFileConfig::ReadHeaderFrom(std::FILE* stream) { return ReadHeaderImpl(stream, true); }

bool TFileConfig::ReadHeaderImpl(std::FILE* stream, bool fromStream) {
  // Sizes derived from an earlier header no longer apply until UpdateFileInfo runs again.
  sizesValid_ = false;
  RecordCount64 = 0;
  // A rejected header leaves no channels to walk: loops over the counts of
  // Info do nothing.
  const auto reject = [&](std::string why, TFileFault fault = TFileFault::Damaged) {
    // Clearing every count leaves loops over Info's counts with nothing to walk after a rejection.
    Info.ADCount = Info.DACount = Info.DICount = Info.DOCount = 0;
    Info.ADTotal = Info.ChannelTotal = 0;
    Info.RecordCount = 0;
    // Only the stream form keeps the member ChannelTotal, and CountVisibleChannels, in step with
    // the header.
    if (fromStream) ChannelTotal = 0;
    return Fail(std::move(why), fault);
  };
  if (!stream) return reject("Recording header: no open file");
  const off_t at = ftello(stream);
  // The header is taken to begin at the stream's position; offsets in messages are absolute file
  // offsets from this base.
  const std::int64_t base = at >= 0 ? static_cast<std::int64_t>(at) : DataStartOffset;
  // StreamSize puts the position back, so the fread below still starts at base.
  const std::int64_t fileSize = StreamSize(stream);
  if (fileSize < 0) return reject("Recording header: the file's size cannot be read");

  TFileInfor info;
  const std::size_t got = std::fread(&info, 1, sizeof info, stream);
  if (got != sizeof info)
    return reject("Recording header: the file-information block at offset " + std::to_string(base) +
                      " is cut short (" + std::to_string(got) + " of " + std::to_string(sizeof info) + " bytes)",
                  TFileFault::CutShort);
  // The file's block replaces the whole of Info, including RecordDuration and the stored size
  // fields.
  Info = info;
  // Files of version 2.0 and older hold analog inputs only.
  if (!(Version > 2.0f)) Info.DACount = Info.DICount = Info.DOCount = 0;

  struct CountField {
    const char* name;
    std::size_t offset;
    std::int32_t value;
    std::int64_t recordBytes;
  };
  // The table copies the counts after the version check has cleared the non-analog ones.
  const CountField counts[] = {
      {"ADCount", offsetof(TFileInfor, ADCount), Info.ADCount, sizeof(TADChannelRecord)},
      {"DACount", offsetof(TFileInfor, DACount), Info.DACount, sizeof(TDAChannelRecord)},
      {"DICount", offsetof(TFileInfor, DICount), Info.DICount, sizeof(TDIChannelRecord)},
      {"DOCount", offsetof(TFileInfor, DOCount), Info.DOCount, sizeof(TDOChannelRecord)},
  };
  std::int64_t end = base + static_cast<std::int64_t>(sizeof info);
  for (const CountField& c : counts) {
    const std::int64_t fieldOffset = base + static_cast<std::int64_t>(c.offset);
    // Counts are bounded by MaxChannelsPerKind before use, which keeps the product below within
    // range.
    if (c.value < 0 || c.value > RecordingLimits::MaxChannelsPerKind)
      return reject(FieldError(c.name, fieldOffset, c.value));
    end += c.value * c.recordBytes;
    // The channel records must fit in the file before any vector is resized, so a damaged count
    // cannot cause a huge allocation. Example: 3 analog channels add 3 * sizeof(TADChannelRecord)
    // bytes to end.
    if (end > fileSize)
      return reject(FieldError(c.name, fieldOffset, c.value) + ": its channel records end at byte " +
                        std::to_string(end) + " beyond the file's end at " + std::to_string(fileSize),
                    TFileFault::CutShort);
  }

  Info.ADTotal = Info.ADCount;
  Info.ChannelTotal = Info.ADCount + Info.DACount + Info.DICount + Info.DOCount;
  if (fromStream) ChannelTotal = Info.ChannelTotal;
  // ChanConfigs holds one entry for each channel across the four kinds, in the order analog-input,
  // analog-output, digital-input, digital-output.
  ChanConfigs.resize(static_cast<std::size_t>(Info.ChannelTotal));

  std::size_t pos = 0;
  std::int64_t offset = base + static_cast<std::int64_t>(sizeof info);
  // The record type is deduced from the channel's Record() accessor, so one lambda reads all four
  // kinds; pos continues across the calls, mapping a flat channel index to its kind and index
  // within it.
  const auto readRecords = [&](auto& channels, std::int32_t count, std::int32_t kind, const char* kindName) {
    using Channel = typename std::remove_reference_t<decltype(channels)>::value_type;
    using Record = std::remove_cvref_t<decltype(std::declval<Channel&>().Record())>;
    channels.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < channels.size(); ++i, ++pos) {
      Record rec;
      const std::size_t n = std::fread(&rec, 1, sizeof rec, stream);
      if (n != sizeof rec) {
        LastError = "Recording header: the " + std::string(kindName) + " channel record " +
                    std::to_string(i + 1) + " at offset " + std::to_string(offset) + " is cut short (" +
                    std::to_string(n) + " of " + std::to_string(sizeof rec) + " bytes)";
        // LastError carries the message out; the caller below passes it to reject as a cut-short
        // fault.
        return false;
      }
      channels[i].Record() = rec;
      ChanConfigs[pos].Kind = kind;
      ChanConfigs[pos].Index = static_cast<std::int32_t>(i);
      offset += static_cast<std::int64_t>(sizeof rec);
    }
    return true;
  };
  if (!readRecords(ADChannels, Info.ADCount, ChannelKind::AnalogIn, "analog-input") ||
      !readRecords(DAChannels, Info.DACount, ChannelKind::AnalogOut, "analog-output") ||
      !readRecords(DIChannels, Info.DICount, ChannelKind::DigitalIn, "digital-input") ||
      !readRecords(DOChannels, Info.DOCount, ChannelKind::DigitalOut, "digital-output"))
    return reject(LastError, TFileFault::CutShort);

  // Every channel starts visible after a header is read.
  for (TChanConfig& c : ChanConfigs) c.Visible = 1;
  if (fromStream) CountVisibleChannels();
  // Header size and Info.ADTotal are recomputed from the counts just read.
  CalcHeaderSize();

  // Sample rates of the channels that have samples in the data records.
  const std::int64_t recordsAt = base + static_cast<std::int64_t>(sizeof info);
  // recOffset walks the channel records in file order, so each message names the exact offset of
  // the bad SampleRate field.
  std::int64_t recOffset = recordsAt;
  for (std::size_t i = 0; i < ADChannels.size(); ++i, recOffset += sizeof(TADChannelRecord)) {
    const TADChannelConfig& c = ADChannels[i];
    // Only analog channels that have samples need a rate, and it must be positive; channels
    // without samples may hold any rate.
    if (c.HasSamples() && (c.SampleRate <= 0 || c.SampleRate > RecordingLimits::MaxSampleRate))
      return reject(ChannelError("analog-input", i, "SampleRate", recOffset + offsetof(TADChannelRecord, SampleRate),
                                 c.SampleRate));
  }
  // Rates of the other kinds may be 0, meaning the channel adds nothing to a record; recOffset
  // keeps running from the analog records, as the records lie one after another.
  const auto checkRates = [&](const auto& channels, const char* kindName, std::size_t recordBytes,
                              std::size_t rateOffset) {
    for (std::size_t i = 0; i < channels.size(); ++i, recOffset += static_cast<std::int64_t>(recordBytes)) {
      const std::int32_t rate = channels[i].SampleRate;
      if (rate < 0 || rate > RecordingLimits::MaxSampleRate) {
        LastError = ChannelError(kindName, i, "SampleRate", recOffset + static_cast<std::int64_t>(rateOffset), rate);
        return false;
      }
    }
    return true;
  };
  if (!checkRates(DAChannels, "analog-output", sizeof(TDAChannelRecord), offsetof(TDAChannelRecord, SampleRate)) ||
      !checkRates(DIChannels, "digital-input", sizeof(TDIChannelRecord), offsetof(TDIChannelRecord, SampleRate)) ||
      !checkRates(DOChannels, "digital-output", sizeof(TDOChannelRecord), offsetof(TDOChannelRecord, SampleRate)))
    return reject(LastError);
  LastError.clear();
  return true;
}

bool TFileConfig::WriteHeader() {
  if (!File) return Fail("Cannot write the header: no open file");
  return WriteHeaderTo(File.get());
}

bool TFileConfig::WriteHeaderTo(std::FILE* stream) {
  LastError.clear();
  // The stored header is made consistent before writing: files of version 2.0 and older keep only
  // analog channels, and the copy and total fields follow the counts.
  if (!(Version > 2.0f)) Info.DACount = Info.DICount = Info.DOCount = 0;
  Info.ADTotal = Info.ADCount;
  Info.DACountCopy = Info.DACount;
  Info.DICountCopy = Info.DICount;
  Info.DOCountCopy = Info.DOCount;
  Info.ChannelTotal = Info.ADCount + Info.DACount + Info.DICount + Info.DOCount;
  if (!stream) return Fail("Cannot write the header: no open file");
  const auto fits = [](std::int32_t count, std::size_t size) {
    return count >= 0 && static_cast<std::size_t>(count) <= size;
  };
  // A count above the channels held would index past a vector in write, so the header is refused
  // instead.
  if (!fits(Info.ADCount, ADChannels.size()) || !fits(Info.DACount, DAChannels.size()) ||
      !fits(Info.DICount, DIChannels.size()) || !fits(Info.DOCount, DOChannels.size()))
    return Fail("Cannot write the header: the channel counts do not match the channels held");
  bool ok = std::fwrite(&Info, sizeof Info, 1, stream) == 1;
  // Once a write fails, ok stays false and the remaining channel records are skipped.
  const auto write = [&](const auto& channels, std::int32_t count) {
    for (std::int32_t i = 0; ok && i < count; ++i) {
      const auto& rec = channels[static_cast<std::size_t>(i)].Record();
      ok = std::fwrite(&rec, sizeof rec, 1, stream) == 1;
    }
  };
  write(ADChannels, Info.ADCount);
  write(DAChannels, Info.DACount);
  write(DIChannels, Info.DICount);
  write(DOChannels, Info.DOCount);
  if (!ok) return Fail("Cannot write the header");
  return true;
}

// ---------------------------------------------------------------------------
// Sizes

void TFileConfig::CalcFileSize(std::FILE* stream) {
  // Uses the given stream, or the open file when none is given; FileSize64 is -1 when the size
  // cannot be read.
  FileSize64 = StreamSize(stream ? stream : File.get());
  // Info.FileSize keeps only the low 32 bits; the full size stays in FileSize64.
  Info.FileSize = FileSize64 >= 0 ? Low32(FileSize64) : 0;
}

void TFileConfig::CalcHeaderSize() {
  // Negative counts count as no channels.
  const auto c = [](std::int32_t n) { return static_cast<std::int64_t>(std::max(n, 0)); };
  // Fixed bytes per channel record of each kind. Example: 2 analog channels alone give
  // sizeof(TFileInfor) + 1024.
  HeaderSize64 = static_cast<std::int64_t>(sizeof(TFileInfor)) + 512 * c(Info.ADCount) + 144 * c(Info.DACount) +
                 256 * c(Info.DICount) + 128 * c(Info.DOCount);
  Info.HeaderSize = Low32(HeaderSize64);
  Info.ADTotal = Info.ADCount;
  Info.CountChannels();
}

// Bytes of one data record: for each channel, rate times duration samples times bytes per sample,
// plus one closing byte. Example: d = 10, one analog channel at 256 Hz with SampleBytes() of 2,
// one digital input at 100 Hz and a marker give 5120 + 1000 + 1 = 6121.
void TFileConfig::CalcRecordSize() {
  const std::int64_t d = Info.RecordDuration;
  const auto samples = [d](std::int32_t rate) { return MulSat(std::max<std::int64_t>(rate, 0), d); };
  std::int64_t size = 0;
  // Only the analog channels the header counts and the model holds are summed.
  const std::size_t ad = std::min(ADChannels.size(), static_cast<std::size_t>(std::max(Info.ADCount, 0)));
  for (std::size_t i = 0; i < ad; ++i)
    size = AddSat(size, MulSat(samples(ADChannels[i].SampleRate), ADChannels[i].SampleBytes()));
  for (const auto& c : DAChannels) size = AddSat(size, MulSat(samples(c.SampleRate), 2));
  for (const auto& c : DIChannels) size = AddSat(size, samples(c.SampleRate));
  for (const auto& c : DOChannels) size = AddSat(size, samples(c.SampleRate));
  if (Info.HasMarkerByte || Info.ExtraByteFlag) size = AddSat(size, 1);
  RecordSize64 = size;
  // Info.RecordSize keeps 32 bits; UpdateFileInfo refuses records whose size does not fit in them.
  Info.RecordSize = static_cast<std::uint32_t>(static_cast<std::uint64_t>(size));
}

int TFileConfig::CalcDuration(std::uint32_t dataStart) {
  DataStart64 = dataStart;
  Info.DataStart = static_cast<std::int32_t>(dataStart);
  // Data bytes follow the header, which itself starts at dataStart; the result is negative when
  // the header claims more than the file holds.
  DataSize64 = FileSize64 - static_cast<std::int64_t>(dataStart) - HeaderSize64;
  Info.DataSize = Low32(DataSize64);
  // Whole records only; a partial record at the end is not counted.
  RecordCount64 = (RecordSize64 > 0 && DataSize64 > 0) ? DataSize64 / RecordSize64 : 0;
  Info.RecordCount = Low32(RecordCount64);
  const std::int64_t s = MulSat(RecordCount64, Info.RecordDuration);
  LengthSeconds64 = s;
  // Example: 400 records of 10 seconds are 4000 seconds, shown as 1 hour, 6 minutes and 40
  // seconds.
  Info.Seconds = static_cast<std::int32_t>(s % 60);
  Info.Minutes = static_cast<std::int32_t>((s / 60) % 60);
  Info.Hours = static_cast<std::int32_t>((s / 3600) % 24);
  Info.Days = Low32(s / 86400);
  return Info.Days;
}

int TFileConfig::UpdateFileInfo(std::uint32_t dataStart, std::FILE* stream) {
  // Every size is derived first, so the fields hold values even when a check below refuses the
  // file; sizesValid_ becomes true only when all checks pass.
  sizesValid_ = false;
  LastError.clear();
  CalcFileSize(stream);
  CalcHeaderSize();
  CalcRecordSize();
  const int days = CalcDuration(dataStart);

  // A refusal zeroes the record count and the length, so nothing reads records whose sizes were
  // refused.
  const auto reject = [this](std::string why) {
    RecordCount64 = 0;
    Info.RecordCount = 0;
    LengthSeconds64 = 0;
    Info.Days = Info.Hours = Info.Minutes = Info.Seconds = 0;
    LastError = std::move(why);
    LastFault = TFileFault::Damaged;
    return -1;
  };
  // Offsets in messages count from dataStart, where the file-information block is taken to begin.
  const std::int64_t infoAt = dataStart;
  if (FileSize64 < 0) return reject("Recording header: the file's size cannot be read");
  const auto d = static_cast<std::int32_t>(Info.RecordDuration);
  if (d <= 0 || d > RecordingLimits::MaxRecordDuration)
    return reject(FieldError("RecordDuration", infoAt + offsetof(TFileInfor, RecordDuration), d));
  for (int i = 0; i < 4; ++i) {
    const std::int32_t count = i == 0 ? Info.ADCount : i == 1 ? Info.DACount : i == 2 ? Info.DICount : Info.DOCount;
    const std::size_t size = i == 0 ? ADChannels.size() : i == 1 ? DAChannels.size() : i == 2 ? DIChannels.size()
                                                                                              : DOChannels.size();
    const char* names[] = {"ADCount", "DACount", "DICount", "DOCount"};
    // Reports the four count fields as if they lay 4 bytes apart after ADCount.
    if (count < 0 || static_cast<std::size_t>(count) > size)
      return reject(FieldError(names[i], infoAt + offsetof(TFileInfor, ADCount) + 4 * i, count) +
                    ", but the model holds " + std::to_string(size) + " such channels");
  }
  // Indexing is in range because the loop above checked ADCount against ADChannels.size().
  for (std::int32_t i = 0; i < Info.ADCount; ++i) {
    const auto& c = ADChannels[static_cast<std::size_t>(i)];
    if (c.HasSamples() && (c.SampleRate <= 0 || c.SampleRate > RecordingLimits::MaxSampleRate))
      return reject("Recording header: analog-input channel " + std::to_string(i + 1) + " has a sample rate of " +
                    std::to_string(c.SampleRate));
  }
  const auto badRate = [](const auto& channels) {
    return std::any_of(channels.begin(), channels.end(), [](const auto& c) {
      return c.SampleRate < 0 || c.SampleRate > RecordingLimits::MaxSampleRate;
    });
  };
  if (badRate(DAChannels) || badRate(DIChannels) || badRate(DOChannels))
    return reject("Recording header: a digital or analog-output channel has an absurd sample rate");
  // The record size must fit the 32-bit Info.RecordSize; saturated sums of kInt64Max are refused
  // here too.
  if (RecordSize64 > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
    return reject("Recording header: a data record of " + std::to_string(RecordSize64) + " bytes is too large");
  if (DataSize64 < 0)
    return reject(FieldError("HeaderSize", infoAt + offsetof(TFileInfor, HeaderSize), HeaderSize64) +
                  ", but the file ends at byte " + std::to_string(FileSize64));
  // A file with no whole record is still accepted when its record size is at most
  // MaxRecordWithoutData.
  if (RecordCount64 == 0 && RecordSize64 > RecordingLimits::MaxRecordWithoutData)
    return reject("Recording header: a data record of " + std::to_string(RecordSize64) +
                  " bytes is larger than the data in the file");
  sizesValid_ = true;
  return days;
}

std::int32_t TFileConfig::CountChannels() {
  Info.ChannelTotal = Info.ADCount + Info.DACount + Info.DICount + Info.DOCount;
  return Info.ChannelTotal;
}

std::int32_t TFileConfig::CountVisibleChannels() {
  // Only the first ChannelTotal entries are counted, and never more than ChanConfigs holds.
  const std::size_t n = std::min(ChanConfigs.size(), static_cast<std::size_t>(std::max(Info.ChannelTotal, 0)));
  Info.VisibleChannelCount = static_cast<std::int32_t>(
      std::count_if(ChanConfigs.begin(), ChanConfigs.begin() + static_cast<std::ptrdiff_t>(n),
                    [](const TChanConfig& c) { return c.Visible != 0; }));
  return Info.VisibleChannelCount;
}

void TFileConfig::SetADChannelCount(std::int32_t n) {
  // A negative count becomes 0; resize keeps the configs of channels that remain.
  Info.ADCount = std::max(n, 0);
  ADChannels.resize(static_cast<std::size_t>(Info.ADCount));
}

void TFileConfig::SetDAChannelCount(std::int32_t n) {
  Info.DACount = std::max(n, 0);
  DAChannels.resize(static_cast<std::size_t>(Info.DACount));
}

void TFileConfig::SetDIChannelCount(std::int32_t n) {
  Info.DICount = std::max(n, 0);
  DIChannels.resize(static_cast<std::size_t>(Info.DICount));
}

void TFileConfig::SetDOChannelCount(std::int32_t n) {
  Info.DOCount = std::max(n, 0);
  DOChannels.resize(static_cast<std::size_t>(Info.DOCount));
}

// ---------------------------------------------------------------------------
// Data

bool TFileConfig::SizeRecordBuffers() {
  LastError.clear();
  const std::int64_t d = Info.RecordDuration;
  // Samples of one record for a rate, or -1 when the rate or the duration is out of range.
  // Example: 256 Hz and d = 10 give 2560.
  const auto count = [d](std::int32_t rate) -> std::int64_t {
    if (rate <= 0 || rate > RecordingLimits::MaxSampleRate || d > RecordingLimits::MaxRecordDuration) return -1;
    return rate * d;
  };
  // Check every size before resizing anything.
  for (const auto& c : ADChannels)
    if (c.SampleRate > 0 && count(c.SampleRate) < 0) return Fail("Cannot size the buffers: absurd sample rate");
  for (const auto& c : DIChannels)
    if (c.SampleRate > 0 && count(c.SampleRate) < 0) return Fail("Cannot size the buffers: absurd sample rate");
  for (const auto& c : DOChannels)
    if (c.SampleRate > 0 && count(c.SampleRate) < 0) return Fail("Cannot size the buffers: absurd sample rate");
  // Channels with no rate get empty buffers; each other buffer holds exactly one record's samples.
  const auto n = [&](std::int32_t rate) { return static_cast<std::size_t>(rate > 0 ? count(rate) : 0); };
  // Analog channels of a type without samples take no bytes of a record and
  // get no buffer, whatever rate their record claims.
  const std::size_t recorded = static_cast<std::size_t>(std::max(Info.ADCount, 0));
  for (std::size_t i = 0; i < ADChannels.size(); ++i) {
    auto& c = ADChannels[i];
    // Channels past the header's analog count get empty buffers as well.
    const bool holds = i < recorded && c.HasSamples();
    c.Samples.resize(holds ? n(c.SampleRate) : 0);
    // Float channels fill FloatSamples when read; Samples is sized as well.
    if (c.DataType == SampleTypeId::Float32) c.FloatSamples.resize(holds ? n(c.SampleRate) : 0);
  }
  for (auto& c : DIChannels) c.Samples.resize(n(c.SampleRate));
  for (auto& c : DOChannels) c.Samples.resize(n(c.SampleRate));
  return true;
}

// Reads (or, for the scatter reader, gathers) one record that starts at
// recStart into every buffer at sample SampleRate x second. Analog-output
// samples follow the digital outputs and are stepped over; the closing byte is
// the record's last byte.
template <typename Reader>
static bool ReadOneRecord(TFileConfig& m, Reader& reader, std::int64_t recStart, std::int64_t second,
                          std::int64_t record, std::uint8_t* marker) {
  // Channel parts lie in a record in the order analog inputs, digital inputs, digital outputs; off
  // walks them in that order.
  const std::int64_t d = m.Info.RecordDuration;
  std::int64_t off = recStart;
  const std::size_t ad = std::min(m.ADChannels.size(), static_cast<std::size_t>(std::max(m.Info.ADCount, 0)));
  // Writes the channel's samples for this record from sample rate x second of its buffer on.
  // Example: rate 256, d = 10, second 20 give index 5120 and count 2560; a 6000-element buffer
  // takes only 880 of them.
  const auto part = [&](void* buffer, std::size_t size, std::size_t elem, std::int32_t rate) {
    const std::int64_t count = static_cast<std::int64_t>(rate) * d;
    const std::int64_t index = static_cast<std::int64_t>(rate) * second;
    const std::int64_t fit = Fit(index, count, size);
    bool ok = true;
    if (fit > 0)
      ok = reader.Add(off, static_cast<char*>(buffer) + static_cast<std::size_t>(index) * elem,
                      static_cast<std::size_t>(fit) * elem, record);
    // off moves past the whole part even when only some or none of it fits, so the next channel's
    // offset stays right.
    off += count * static_cast<std::int64_t>(elem);
    return ok;
  };
  for (std::size_t i = 0; i < ad; ++i) {
    TADChannelConfig& c = m.ADChannels[i];
    bool ok = true;
    // Analog channels of other data types ask for no bytes and leave off where it was.
    if (c.DataType == SampleTypeId::Int16)
      ok = part(c.Samples.data(), c.Samples.size(), sizeof(std::int16_t), c.SampleRate);
    else if (c.DataType == SampleTypeId::Float32)
      ok = part(c.FloatSamples.data(), c.FloatSamples.size(), sizeof(float), c.SampleRate);
    if (!ok) return false;
  }
  for (auto& c : m.DIChannels)
    if (!part(c.Samples.data(), c.Samples.size(), 1, c.SampleRate)) return false;
  for (auto& c : m.DOChannels)
    if (!part(c.Samples.data(), c.Samples.size(), 1, c.SampleRate)) return false;
  // The marker is found from the record's end, so any bytes between the digital outputs and the
  // marker are never read.
  if (m.Info.HasMarkerByte) return reader.Add(recStart + m.RecordSize64 - 1, marker, 1, record);
  return true;
}

// True when the channels still give the record size UpdateFileInfo computed.
static bool LayoutMatches(const TFileConfig& m) {
  // Recomputes the record size from the channels as they are now; edits since UpdateFileInfo that
  // change it would make every channel offset wrong.
  const std::int64_t d = m.Info.RecordDuration;
  std::int64_t size = 0;
  const std::size_t ad = std::min(m.ADChannels.size(), static_cast<std::size_t>(std::max(m.Info.ADCount, 0)));
  for (std::size_t i = 0; i < ad; ++i) {
    const auto& c = m.ADChannels[i];
    if (c.HasSamples() && (c.SampleRate <= 0 || c.SampleRate > RecordingLimits::MaxSampleRate)) return false;
    // Rates are bounded first, so these products stay within range without saturation.
    size += c.HasSamples() ? std::int64_t{c.SampleRate} * d * c.SampleBytes() : 0;
  }
  const auto add = [&](const auto& channels, int bytes) {
    for (const auto& c : channels) {
      if (c.SampleRate < 0 || c.SampleRate > RecordingLimits::MaxSampleRate) return false;
      size += std::int64_t{c.SampleRate} * d * bytes;
    }
    return true;
  };
  if (!add(m.DAChannels, 2) || !add(m.DIChannels, 1) || !add(m.DOChannels, 1)) return false;
  if (m.Info.HasMarkerByte || m.Info.ExtraByteFlag) size += 1;
  // The duration must also still be in range; a mismatch in any part refuses the read.
  return d > 0 && d <= RecordingLimits::MaxRecordDuration && size == m.RecordSize64;
}

bool TFileConfig::ReadRecord(std::FILE* stream) {
  LastError.clear();
  // Reads need sizes from a successful UpdateFileInfo and a nonzero record.
  if (!stream || !sizesValid_ || RecordSize64 <= 0) return Fail("No record to read: the sizes are not known");
  if (!LayoutMatches(*this)) return Fail("The channels no longer match the record size");
  const off_t at = ftello(stream);
  if (at < 0) return Fail("Cannot tell the stream's position");
  const std::int64_t rel = static_cast<std::int64_t>(at) - DataStart64 - HeaderSize64;
  // The stream must sit on the start of a whole record. Example: data start 0, header 2000,
  // records of 6121 bytes: position 8121 gives rel 6121, record 1.
  if (rel < 0 || rel % RecordSize64 != 0 || rel / RecordSize64 >= RecordCount64)
    return Fail("No data record starts at offset " + std::to_string(at));
  RecordCursor cur(stream);
  // Brings the cursor into step with the stream at the record's start.
  cur.SeekTo(at);
  // Second 0 puts the samples at the start of each buffer; the marker goes to MarkerByte.
  if (!ReadOneRecord(*this, cur, at, 0, 0, &MarkerByte))
    return Fail("Data record at offset " + std::to_string(at) + " is cut short", TFileFault::CutShort);
  // Leaves the stream at the next record even though the trailing bytes were skipped, so repeated
  // calls walk the file record by record.
  cur.SeekTo(at + RecordSize64);
  return true;
}

// Channel parts of one record (the runs ReadOneRecord asks for).
static std::int64_t CountParts(const TFileConfig& m) {
  // Counts the runs one record asks for, used to find the average part size; analog-output
  // channels add no run as they are never read.
  const std::size_t ad = std::min(m.ADChannels.size(), static_cast<std::size_t>(std::max(m.Info.ADCount, 0)));
  std::int64_t parts = m.Info.HasMarkerByte ? 1 : 0;
  for (std::size_t i = 0; i < ad; ++i) parts += m.ADChannels[i].HasSamples() ? 1 : 0;
  for (const auto& c : m.DIChannels) parts += c.SampleRate > 0 ? 1 : 0;
  for (const auto& c : m.DOChannels) parts += c.SampleRate > 0 ? 1 : 0;
  return parts;
}

// Parts at least this large on average are read by scatter reads.
constexpr std::int64_t kScatterPartBytes = 4096;
// A run read on a crew is split into parts of at least this many bytes.
constexpr std::int64_t kCrewPartBytes = std::int64_t{1} << 20;

#if MORVANE_HAVE_PREADV
// Runs read(reader) with the reader that suits the file and parts of
// `partBytes` on average: copies straight out of the file's mapping when it
// is mapped; else scatter reads straight into the buffers for large parts
// (one copy, no staging), a staging block for small ones (one positioned
// read per block of the run, which ends at runEnd; the parts copied out of
// it in the cache).
template <typename Read>
static std::int64_t WithReader(const TFileMap& map, int fd, std::int64_t partBytes, std::int64_t runEnd,
                               Read&& read) {
  // A mapped file always uses the mapping, whatever the part size.
  if (map.IsMapped()) {
    MappedReader reader(map, fd);
    return read(reader);
  }
  if (partBytes >= kScatterPartBytes) {
    ScatterReader reader(fd);
    return read(reader);
  }
  StagedReader reader(fd, runEnd);
  return read(reader);
}
#endif

// Records first .. first + n - 1 into the buffers from bufferSecond on;
// returns the records read whole (fewer: *error names the record cut short).
// Only the buffers' elements of these records and *marker are written, so
// runs of different records may be read on several threads at once.
template <typename Reader>
static std::int64_t ReadRun(TFileConfig& m, Reader& reader, std::int64_t dataStart, std::int64_t first,
                            std::int64_t n, std::int64_t bufferSecond, std::uint8_t* marker, std::string* error) {
  const std::int64_t d = m.Info.RecordDuration;
  for (std::int64_t i = 0; i < n; ++i) {
    // Records follow one another at fixed size from dataStart.
    const std::int64_t recStart = dataStart + (first + i) * m.RecordSize64;
    // Record i of the run fills its buffers d seconds after record i - 1; records are numbered
    // from 0 within the run.
    if (!ReadOneRecord(m, reader, recStart, bufferSecond + i * d, i, marker)) {
      // Batching readers can fail on a record gathered earlier than the current one, so their
      // FailedRecord gives the count of whole records.
      if constexpr (!std::is_same_v<Reader, RecordCursor>) i = reader.FailedRecord();
      *error = "Data record " + std::to_string(first + i) + " is cut short";
      return i;
    }
  }
  // Runs still gathered are read here; only after this are all n records in their buffers.
  if constexpr (!std::is_same_v<Reader, RecordCursor>) {
    if (!reader.Flush()) {
      *error = "Data record " + std::to_string(first + reader.FailedRecord()) + " is cut short";
      return reader.FailedRecord();
    }
  }
  return n;
}

std::int64_t TFileConfig::ReadDataAt(std::uint32_t startSecond, std::uint32_t seconds, std::uint32_t bufferSecond,
                                     TWorkerCrew* crew) {
  LastError.clear();
  // Returns 0 with no error when nothing is open or the sizes are not known.
  if (!File || !sizesValid_) return 0;
  const std::int64_t d = Info.RecordDuration;
  if (d <= 0 || !LayoutMatches(*this)) {
    Fail("The channels no longer match the record size");
    return 0;
  }
  // Seconds are rounded down to whole records. Example: d = 10, startSecond 25 and seconds 35 read
  // records 2, 3 and 4.
  const std::int64_t first = startSecond / d;
  std::int64_t n = seconds / d;
  if (first >= RecordCount64) return 0;
  n = std::min(n, RecordCount64 - first);
  const std::int64_t dataStart = DataStart64 + HeaderSize64;
#if MORVANE_HAVE_PREADV
  const int fd = fileno(File.get());
  // Average bytes of a part, which decides between scatter and staged reads.
  const std::int64_t partBytes = RecordSize64 / std::max<std::int64_t>(CountParts(*this), 1);
  const auto readRun = [&](std::int64_t from, std::int64_t count, std::uint8_t* marker, std::string* error) {
    // A part starting later in the run writes later in the buffers: d seconds further for each
    // record it skips.
    const std::int64_t second = std::int64_t{bufferSecond} + (from - first) * d;
    // runEnd is the end of this part's records, so a staged read never takes bytes of records
    // another thread is reading.
    return WithReader(map_, fd, partBytes, dataStart + (from + count) * RecordSize64, [&](auto& reader) {
      return ReadRun(*this, reader, dataStart, from, count, second, marker, error);
    });
  };
  // A long run on a crew: parts of at least kCrewPartBytes read side by side.
  const std::int64_t parts =
      crew ? std::clamp<std::int64_t>(n * RecordSize64 / kCrewPartBytes, 1, std::min<std::int64_t>(crew->Members(), n))
           : 1;
  if (parts > 1) {
    struct TPart {
      std::int64_t From = 0, Count = 0, Got = 0;
      std::uint8_t Marker = 0;
      std::string Error;
    };
    // Splits the records evenly, the counts differing by at most one. Example: n = 10 and 3 parts
    // give 3, 3 and 4 records.
    std::vector<TPart> runs(static_cast<std::size_t>(parts));
    for (std::int64_t p = 0; p < parts; ++p) {
      runs[static_cast<std::size_t>(p)].From = first + n * p / parts;
      runs[static_cast<std::size_t>(p)].Count = n * (p + 1) / parts - n * p / parts;
    }
    // Each part writes only its own TPart and its own records' buffer elements, so the parts need
    // no locking.
    crew->Run([&](int, std::int64_t p) {
                TPart& r = runs[static_cast<std::size_t>(p)];
                r.Got = readRun(r.From, r.Count, &r.Marker, &r.Error);
              },
              parts);
    // As one run: the records up to the first one cut short.
    std::int64_t read = 0;
    for (const TPart& r : runs) {
      read += r.Got;
      // MarkerByte ends up holding the marker of the last part that read a record.
      if (r.Got > 0) MarkerByte = r.Marker;
      if (r.Got < r.Count) {
        LastError = r.Error;
        LastFault = TFileFault::CutShort;
        break;
      }
    }
    return read;
  }
  const std::int64_t read = readRun(first, n, &MarkerByte, &LastError);
#else
  RecordCursor reader(File.get());
  const std::int64_t read = ReadRun(*this, reader, dataStart, first, n, bufferSecond, &MarkerByte, &LastError);
#endif
  // LastError is set only by a record cut short here, since the earlier failures returned already.
  if (!LastError.empty()) LastFault = TFileFault::CutShort;  // a record the file no longer holds whole
  return read;
}

std::int64_t TFileConfig::ReadData(std::uint32_t startSecond, std::uint32_t seconds) {
  return ReadDataAt(startSecond, seconds, 0);
}

const unsigned char* TFileConfig::MappedRecords(std::int64_t firstRecord, std::int64_t records) const {
  // firstRecord > RecordCount64 - records is the overflow-free form of firstRecord + records >
  // RecordCount64.
  if (!map_.IsMapped() || !sizesValid_ || RecordSize64 <= 0 || firstRecord < 0 || records < 0 ||
      firstRecord > RecordCount64 - records || !LayoutMatches(*this))
    return nullptr;
  const std::int64_t at = DataStart64 + HeaderSize64 + firstRecord * RecordSize64;
  // The records must also lie inside what was mapped; otherwise nullptr is returned.
  if (at < 0 || at > map_.Size() || records * RecordSize64 > map_.Size() - at) return nullptr;
  return map_.Data() + at;
}

// Byte offset of an analog channel's samples within a record, or -1 for a channel out of range or
// without samples. Example: d = 10 and channel 0 at 256 Hz with 2 bytes a sample put channel 1 at
// 5120.
std::int64_t TFileConfig::ChannelOffset(int channel) const {
  const std::size_t ad = std::min(ADChannels.size(), static_cast<std::size_t>(std::max(Info.ADCount, 0)));
  if (channel < 0 || static_cast<std::size_t>(channel) >= ad || !ADChannels[static_cast<std::size_t>(channel)].HasSamples())
    return -1;
  std::int64_t offset = 0;
  for (int i = 0; i < channel; ++i) {
    const TADChannelConfig& c = ADChannels[static_cast<std::size_t>(i)];
    if (c.HasSamples()) offset += std::int64_t{c.SampleRate} * Info.RecordDuration * c.SampleBytes();
  }
  return offset;
}

// Counts the records the file holds whole right now, which is also the index of the first record
// cut short; it is capped at RecordCount64 and is 0 when the size cannot be read.
std::int64_t TFileConfig::FirstRecordCutShort() const {
  if (!File || RecordSize64 <= 0) return 0;
  const std::int64_t size = FileSizeNow(fileno(File.get()));
  if (size < 0) return 0;
  const std::int64_t data = size - DataStart64 - HeaderSize64;
  // Example: data of 3.5 records gives 3.
  return std::clamp<std::int64_t>(data < 0 ? 0 : data / RecordSize64, 0, RecordCount64);
}

// Reads chosen analog channels over a run of records into caller arrays, each array holding its
// channel's samples record after record; Capacity counts samples, and whatever a record's part
// does not fit is skipped.
TFileConfig::TChannelsRead TFileConfig::ReadChannels(std::int64_t firstRecord, std::int64_t records,
                                                     const std::vector<TChannelTarget>& targets) const {
  std::string error;
  TFileFault fault = TFileFault::Damaged;
  const auto fail = [&](std::string text, TFileFault kind = TFileFault::Damaged) {
    error = std::move(text);
    fault = kind;
  };
  TChannelsRead result;
  // The lambda runs at once; its result is the count of records read whole, and fail records why
  // it stopped.
  result.Records = [&]() -> std::int64_t {
    if (!File || !sizesValid_ || records <= 0) return 0;
    const std::int64_t d = Info.RecordDuration;
    if (d <= 0 || !LayoutMatches(*this)) {
      fail("The channels no longer match the record size");
      return 0;
    }
    // A start outside the records reads nothing and reports no error; the count is cut to the
    // records the file holds.
    if (firstRecord < 0 || firstRecord >= RecordCount64) return 0;
    records = std::min(records, RecordCount64 - firstRecord);
    // Each target's part of a record: its offset in the record, its bytes.
    struct TPart {
      std::int64_t Offset = 0, Bytes = 0;
      char* Data = nullptr;
      std::int64_t CapacityBytes = 0;
    };
    std::vector<TPart> parts;
    parts.reserve(targets.size());
    const std::size_t ad = std::min(ADChannels.size(), static_cast<std::size_t>(std::max(Info.ADCount, 0)));
    for (const TChannelTarget& t : targets) {
      // Only analog channels the header counts and that have samples can be targets; one bad
      // target refuses the whole call.
      if (t.Channel < 0 || static_cast<std::size_t>(t.Channel) >= ad || !ADChannels[t.Channel].HasSamples()) {
        fail("Channel " + std::to_string(t.Channel + 1) + " has no samples to read");
        return 0;
      }
      TPart part;
      part.Offset = ChannelOffset(t.Channel);
      const TADChannelConfig& c = ADChannels[static_cast<std::size_t>(t.Channel)];
      part.Bytes = std::int64_t{c.SampleRate} * d * c.SampleBytes();
      part.Data = static_cast<char*>(t.Data);
      // A target with no array gets no capacity and so has nothing read for it.
      part.CapacityBytes = t.Data ? static_cast<std::int64_t>(t.Capacity) * c.SampleBytes() : 0;
      parts.push_back(part);
    }
    // Parts in the order they lie in a record, so that a record is read forwards.
    std::sort(parts.begin(), parts.end(), [](const TPart& a, const TPart& b) { return a.Offset < b.Offset; });
    const std::int64_t dataStart = DataStart64 + HeaderSize64;
    const auto run = [&](auto& reader) -> std::int64_t {
      for (std::int64_t i = 0; i < records; ++i) {
        const std::int64_t recStart = dataStart + (firstRecord + i) * RecordSize64;
        for (const TPart& p : parts) {
          const std::int64_t at = i * p.Bytes;
          // Example: a part of 5120 bytes and a capacity of 12000 bytes: record 2 starts at byte
          // 10240 of the array and gets 1760 bytes.
          const std::int64_t fit = std::clamp<std::int64_t>(p.CapacityBytes - at, 0, p.Bytes);
          if (fit > 0 && !reader.Add(recStart + p.Offset, p.Data + at, static_cast<std::size_t>(fit), i)) {
            // Batching readers name the record that really failed, which can be earlier than i;
            // otherwise i is used.
            const std::int64_t failed = reader.FailedRecord() >= 0 ? reader.FailedRecord() : i;
            fail("Data record " + std::to_string(firstRecord + failed) + " is cut short", TFileFault::CutShort);
            return failed;
          }
        }
      }
      if (!reader.Flush()) {
        fail("Data record " + std::to_string(firstRecord + reader.FailedRecord()) + " is cut short",
             TFileFault::CutShort);
        return reader.FailedRecord();
      }
      return records;
    };
#if MORVANE_HAVE_PREADV
    std::int64_t partBytes = 0;
    for (const TPart& p : parts) partBytes += p.Bytes;
    if (!parts.empty()) partBytes /= static_cast<std::int64_t>(parts.size());
    // partBytes is the average part size of the targets, and the run ends after the last record
    // asked for.
    return WithReader(map_, fileno(File.get()), partBytes, dataStart + (firstRecord + records) * RecordSize64, run);
#else
    fail("Reading channels on several threads is not supported here");
    return 0;
#endif
  }();
  // Status is set only on failure; Records then holds the records read whole before it.
  if (!error.empty()) result.Status = TError(std::move(error)).Because(fault);
  return result;
}

}  // namespace morvane
