/*
 * Holds a stimulation event file: a fixed-size header of 32-bit fields read and written by byte
 * offset, and events stored as records of 16 bytes (kind 0) or 32 bytes (kind 1), as the header's
 * record format says. LoadEventFile checks the file's size, kind, event count and memory need
 * before reading anything. It shares events already loaded from the same file through a
 * process-wide registry keyed by the file's identity and compared by header bytes. When two loads
 * want one file at once, one reads and the other waits, and a TReadClaim gives up the claim on
 * every way out. The event list's cells and the segment a list row points at are derived from the
 * loaded events.
 */
#include "core/common/FileRefusal.h"
#include "core/common/TextFormat.h"
#include "core/events/StimulationData.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <limits>
#include <map>
#include <chrono>
#include <set>
#include <optional>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <new>
#include <tuple>
#include <type_traits>
#include <vector>

#include <sys/stat.h>

#include "core/common/FileUtil.h"
#include "core/scoring/ScoringPlans.h"

namespace morvane {

// ---------------------------------------------------------------------------
// Header

void TStimulation::SetDefaults() {
  // Fixed default values by offset. The record format then says 32-byte events, and Clear zeroes
  // its own fields last.
  SetI32(0, 2);
  SetI32(4, 0);
  SetI32(20, 16);
  SetI32(56, 0);
  SetI32(60, 1);
  SetI32(344, 1000);
  SetI32(348, 0);
  SetI32(EventCapacityAt, 10000);
  SetRecordFormat(1);
  Clear();
}

void TStimulation::Clear() {
  // Zeroes these 32-bit fields and one byte. The record format and all other fields keep their
  // values.
  for (std::size_t at : {324, 336, 340, 352, 356, 360, 364, 368, 372, 380, 384, 388, 396, 400, 404, 412, 416, 420,
                         428})
    SetI32(at, 0);
  Bytes[507] = 0;
}

std::int32_t TStimulation::I32(std::size_t offset) const {
  std::int32_t v = 0;
  // An offset whose four bytes would pass the header's end reads as 0. memcpy reads in native byte
  // order at any alignment.
  if (offset + 4 <= kSize) std::memcpy(&v, &Bytes[offset], 4);
  return v;
}

void TStimulation::SetI32(std::size_t offset, std::int32_t value) {
  // Writes past the header's end are dropped.
  if (offset + 4 <= kSize) std::memcpy(&Bytes[offset], &value, 4);
}

std::int16_t TStimulation::RecordFormat() const {
  std::int16_t v = 0;
  std::memcpy(&v, &Bytes[RecordFormatAt], 2);
  return v;
}

void TStimulation::SetRecordFormat(std::int16_t kind) { std::memcpy(&Bytes[RecordFormatAt], &kind, 2); }

// ---------------------------------------------------------------------------
// Loaded events shared between loads of the same file

namespace {

// Names one version of one file for one kind: the same device and inode, with the same size and
// modification time to the nanosecond. Tie orders keys field by field for the map and the set.
struct TEventFileKey {
  std::uint64_t Device = 0, Inode = 0;
  std::int64_t Size = 0, ModifiedSec = 0, ModifiedNsec = 0;
  int Kind = 0;
  auto Tie() const { return std::tie(Device, Inode, Size, ModifiedSec, ModifiedNsec, Kind); }
  bool operator<(const TEventFileKey& o) const { return Tie() < o.Tie(); }
};

std::optional<TEventFileKey> KeyOf(const File& f, int kind) {
  struct stat st {};
  // A closed file or a failed fstat gives no key, and so no sharing.
  if (!f || ::fstat(fileno(f.get()), &st) != 0) return std::nullopt;
  TEventFileKey key;
  key.Device = static_cast<std::uint64_t>(st.st_dev);
  key.Inode = static_cast<std::uint64_t>(st.st_ino);
  key.Size = static_cast<std::int64_t>(st.st_size);
  key.ModifiedSec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  key.ModifiedNsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  key.Kind = kind;
  return key;
}

struct TSharedEvents {
  std::array<std::uint8_t, TStimulation::kSize> Header{};  // a file rewritten within the clock's tick differs here
  // Weak pointers keep no events alive. Once every holder drops them, lock() gives null and
  // Remember prunes the entry.
  std::weak_ptr<const std::vector<TStimulationEvent1>> Events1;
  std::weak_ptr<const std::vector<TStimulationEvent2>> Events2;
};

class TLoadedEventFiles {
 public:
  // One registry for the process, built on first use. The language makes that initialization
  // thread-safe.
  static TLoadedEventFiles& Instance() {
    static TLoadedEventFiles files;
    return files;
  }
  enum class TClaim { Shared, Read, Stopped };
  // The events some holder still has of the file `key` names, taken by
  // `take` (given them, or null; true when it took them): Shared. While
  // another load reads that very file, waits for it (polling `progress`:
  // Stopped when asked to stop). Otherwise this load is to read the file
  // (Read) until it calls Remember or Unclaim; loads of it meanwhile wait.
  TClaim Claim(const TEventFileKey& key, const std::function<bool(const TSharedEvents*)>& take,
               TProgress* progress) {
    std::unique_lock lock(mutex_);
    // Each turn looks for shared events first, then tries to become the reader. Losing both, it
    // waits on changed_ for at most 20 ms, so a stop request is seen within about that time even
    // without a notify.
    for (;;) {
      const auto it = files_.find(key);
      // take runs with the mutex held, so it must not call back into the registry.
      if (take(it == files_.end() ? nullptr : &it->second)) return TClaim::Shared;
      // The insert succeeds only while no other load is reading this key.
      if (reading_.insert(key).second) return TClaim::Read;
      if (progress && progress->StopRequested()) return TClaim::Stopped;
      changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
  }
  // The read of `key` ended without events to share (refused, stopped).
  void Unclaim(const TEventFileKey& key) {
    const std::lock_guard lock(mutex_);
    // Waiters are woken only when a claim was actually given up; one of them then becomes the
    // reader.
    if (reading_.erase(key) > 0) changed_.notify_all();
  }
  void Remember(const TEventFileKey& key, const std::array<std::uint8_t, TStimulation::kSize>& header,
                const TEventArray<TStimulationEvent1>& e1, const TEventArray<TStimulationEvent2>& e2) {
    const std::lock_guard lock(mutex_);
    // Pruning happens only here, so an entry lives on until the next Remember of any file.
    for (auto it = files_.begin(); it != files_.end();)  // forget files nobody holds
      it = it->second.Events1.expired() && it->second.Events2.expired() ? files_.erase(it) : std::next(it);
    // Replaces any older entry for the key. The claim then ends, and waiters find the events
    // through take.
    files_[key] = TSharedEvents{header, e1.Shared(), e2.Shared()};
    reading_.erase(key);
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<TEventFileKey, TSharedEvents> files_;
  std::set<TEventFileKey> reading_;  // files a load is reading now
};

// Gives up a load's claim to read a file on every way out of the load.
class TReadClaim {
 public:
  TReadClaim() = default;
  TReadClaim(const TReadClaim&) = delete;
  TReadClaim& operator=(const TReadClaim&) = delete;
  // When Remember has already ended the claim, Unclaim finds nothing to erase and wakes no one.
  ~TReadClaim() {
    if (key_) TLoadedEventFiles::Instance().Unclaim(*key_);
  }
  void Hold(const TEventFileKey& key) { key_ = key; }

 private:
  std::optional<TEventFileKey> key_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Loading

TStimulationData::TStimulationData() : Events1(static_cast<std::size_t>(Header.EventCapacity())) {}

void TStimulationData::Clear() {
  Events1.clear();
  Events2.clear();
  Header.Clear();
  IsOpen = false;
  Kind = -1;
}

std::int64_t TStimulationData::EventMemoryBytes(std::int64_t fileBytes, int kind) {
  const std::int64_t record = kind == 0 ? 16 : 32;
  const std::int64_t data = fileBytes - static_cast<std::int64_t>(TStimulation::kSize);
  // Only whole records count, each costing its bytes plus kEventListBytesPerEvent. A kind-0 file
  // with 1,610 bytes past the header gives 100 events; a file no longer than its header needs 0.
  return data > 0 ? data / record * (record + kEventListBytesPerEvent) : 0;
}

TEventLoad TStimulationData::LoadEventFile(const std::string& path, TProgress* progress) {
  // Whatever follows, nothing of an earlier file is left to be taken as this one's.
  Clear();

  TEventLoad result;
  // Each refusal clears again, so events taken or read before the failure do not outlive it.
  const auto refuse = [&](std::string why, TFileFault fault = TFileFault::Damaged) {
    result.Outcome = TEventLoad::Status::Refused;
    result.Message = FileRefusalText(path, "Event file " + path + ": " + why, fault);
    Clear();
    return result;
  };

  File f(path, "rb");
  if (!f) return result;  // Missing: not an error
  const std::int64_t size = f.Size();
  if (size < 0) return refuse("its size cannot be read");
  if (size < static_cast<std::int64_t>(TStimulation::kSize))
    return refuse("the file holds " + std::to_string(size) + " bytes, fewer than its 512-byte header",
                  TFileFault::CutShort);

  std::array<std::uint8_t, TStimulation::kSize> head{};
  if (!f.Seek(0) || !f.ReadExact(head.data(), head.size())) return refuse("the header cannot be read");
  std::int16_t kind = 0;
  // The kind comes from the raw header bytes, before any of Header is touched.
  std::memcpy(&kind, &head[TStimulation::RecordFormatAt], 2);
  if (kind != 0 && kind != 1)
    return refuse("RecordFormat at offset 488 is " + std::to_string(kind) +
                  "; only 0 (16-byte events) and 1 (32-byte events) are known");
  const std::int64_t dataBytes = size - static_cast<std::int64_t>(TStimulation::kSize);
  const std::int64_t recordSize = kind == 0 ? 16 : 32;
  // A trailing partial record is ignored: 100 bytes of kind 1 give 3 events.
  const std::int64_t n = dataBytes / recordSize;
  if (n > kMaxStimulationEvents)
    return refuse("EventCount (" + std::to_string(dataBytes) + " event bytes from offset 512) would be " +
                  std::to_string(n) + ", more than " + std::to_string(kMaxStimulationEvents) + " events");
  const std::int64_t memory = EventMemoryBytes(size, kind);
  // A positive MemoryLimit overrides the working-memory limit.
  const std::int64_t limit = MemoryLimit > 0 ? MemoryLimit : WorkingMemoryLimit();
  if (memory > limit) {
    std::string need = BytesText(memory), allowed = BytesText(limit);
    if (need == allowed) {  // rounded alike: the bytes tell them apart
      need += " (" + std::to_string(memory) + " bytes)";
      allowed += " (" + std::to_string(limit) + " bytes)";
    }
    return refuse("its " + std::to_string(n) + " events would take " + need + " of memory, more than the " +
                      allowed + " a file may take here (" + WorkingMemoryRuleText() + ")",
                  TFileFault::TooLarge);
  }

  const auto loaded = [&] {
    // The raw header is kept, then its counts are replaced by those the file's size gives. The
    // data bytes are capped at INT32_MAX, and n = 7 events give a pair count of 4 and a half count
    // of 3.
    Header.Bytes = head;
    Header.SetI32(TStimulation::DataBytesAt, static_cast<std::int32_t>(dataBytes > INT32_MAX ? INT32_MAX : dataBytes));
    Header.SetI32(TStimulation::EventCountAt, static_cast<std::int32_t>(n));
    Header.SetI32(TStimulation::PairCountAt, static_cast<std::int32_t>((n + 1) / 2));
    Header.SetI32(TStimulation::HalfCountAt, static_cast<std::int32_t>(n / 2));
    IsOpen = true;
    Kind = kind;
    FileName = path;
    result.Outcome = TEventLoad::Status::Loaded;
    return result;
  };
  // Events of this very file that another holder still has are taken as
  // they are; while another load reads it, this one waits for its events.
  const std::optional<TEventFileKey> key = KeyOf(f, kind);
  TReadClaim claim;
  // Sharing happens only when fstat's size matches the size read before, so a file that changed
  // between the two is read afresh.
  if (key && key->Size == size) {
    const auto take = [&](const TSharedEvents* held) {
      // Events are taken only when the header bytes are identical and the held vector still lives
      // and holds exactly n events.
      if (!held || held->Header != head) return false;
      if (kind == 0) {
        auto events = held->Events1.lock();
        if (!events || static_cast<std::int64_t>(events->size()) != n) return false;
        // Built from the held pointer; the file's events are not read again.
        Events1 = TEventArray<TStimulationEvent1>(std::move(events));
      } else {
        auto events = held->Events2.lock();
        if (!events || static_cast<std::int64_t>(events->size()) != n) return false;
        Events2 = TEventArray<TStimulationEvent2>(std::move(events));
      }
      return true;
    };
    const TLoadedEventFiles::TClaim got = TLoadedEventFiles::Instance().Claim(*key, take, progress);
    // Only a Read claim is held. The destructor gives it up on a refusal, a stop or an exception,
    // and Remember gives it up on success.
    if (got == TLoadedEventFiles::TClaim::Read) claim.Hold(*key);
    // A stop requested by the time the events were shared still ends the load as stopped, keeping
    // nothing.
    if (got == TLoadedEventFiles::TClaim::Stopped ||
        (got == TLoadedEventFiles::TClaim::Shared && progress && progress->StopRequested())) {
      Clear();
      result.Outcome = TEventLoad::Status::Stopped;
      return result;
    }
    if (got == TLoadedEventFiles::TClaim::Shared) {
      if (progress) {
        // Shared events are reported as fully read at once.
        progress->SetTotal(n);
        progress->SetDone(n);
      }
      return loaded();
    }
  }

  // Sizes are sound: read the events before the model takes anything, in
  // steps that show progress and can stop.
  constexpr std::int64_t kStepBytes = std::int64_t{4} << 20;
  // 4 MiB steps: 262,144 events of kind 0, or 131,072 of kind 1, between stop checks and progress
  // updates.
  const std::int64_t stepEvents = kStepBytes / recordSize;
  if (progress) {
    progress->SetTotal(n);
    progress->SetDone(0);
  }
  std::vector<TStimulationEvent1> e1;
  std::vector<TStimulationEvent2> e2;
  try {
    // An allocation failure becomes a TooLarge refusal.
    if (kind == 0) e1.resize(static_cast<std::size_t>(n));
    else e2.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    return refuse("not enough memory for its " + std::to_string(n) + " events (" + BytesText(memory) + ")",
                  TFileFault::TooLarge);
  }
  // Records are read straight into the vectors' storage, record i at byte i × recordSize, so each
  // event type's layout must be exactly its record's size.
  auto* bytes = kind == 0 ? reinterpret_cast<char*>(e1.data()) : reinterpret_cast<char*>(e2.data());
  for (std::int64_t at = 0; at < n; at += stepEvents) {
    // Stopping mid-read clears everything, and the claim's destructor then lets a waiting load
    // read the file.
    if (progress && progress->StopRequested()) {
      Clear();
      result.Outcome = TEventLoad::Status::Stopped;
      return result;
    }
    const std::int64_t count = std::min(stepEvents, n - at);
    if (!f.ReadExact(bytes + at * recordSize, static_cast<std::size_t>(count * recordSize)))
      return refuse("the events from offset 512 are cut short (" + std::to_string(n) + " expected)",
                    TFileFault::CutShort);
    if (progress) progress->SetDone(at + count);
  }

  if (kind == 0) Events1 = TEventArray<TStimulationEvent1>(std::move(e1));
  else Events2 = TEventArray<TStimulationEvent2>(std::move(e2));
  // Remembered under the same condition as the claim, so a load that never claimed never
  // registers.
  if (key && key->Size == size) TLoadedEventFiles::Instance().Remember(*key, head, Events1, Events2);
  return loaded();
}

std::int64_t TStimulationData::Count() const {
  if (!IsOpen) return 0;
  // A closed file or Kind -1 counts 0.
  return static_cast<std::int64_t>(Kind == 0 ? Events1.size() : Kind == 1 ? Events2.size() : 0);
}

std::int64_t TStimulationData::EventMs(std::int64_t i) const {
  // Precondition: i lies in 0 .. Count() - 1. Kind 0 holds whole seconds.
  if (Kind == 0) return static_cast<std::int64_t>(Events1[static_cast<std::size_t>(i)].Seconds) * 1000;
  return Events2[static_cast<std::size_t>(i)].TimeMs;
}

std::int64_t TStimulationData::EventSeconds(std::int64_t i) const {
  // Rounds toward minus infinity: -1 gives -1, -1000 gives -1, and -1001 gives -2.
  const std::int64_t ms = EventMs(i);
  return ms >= 0 ? ms / 1000 : -((-(ms + 1)) / 1000) - 1;  // rounded down, no overflow at INT64_MIN
}

std::string EventTypeName(std::uint8_t type) {
  switch (type) {
    case 1: return "Rec Start";
    case 2: return "Data";
    case 3: return "Rec End";
    default: return "";
  }
}

namespace {
std::string Fixed153(double v) {
  // Fifteen characters wide, right-aligned, with three decimals: 12.5 gives "         12.500".
  return FormatText("%15.3f", v);
}
}  // namespace

std::string TStimulationData::EventCell(std::int64_t row, int col) const {
  static const char* const heads[] = {"Event No.", "Event Type", "Time (ms)", "Real Time",
                                      "Time (Sec)", "Output",     "AD Time"};
  // Row 0 holds the headings and row r holds event r - 1; anything out of range is empty.
  if (col < 0 || col >= 7) return {};
  if (row == 0) return heads[col];
  const std::int64_t n = Count();
  const std::int64_t i = row - 1;
  if (i < 0 || i >= n) return {};
  // 16-byte events fill only the number, milliseconds and seconds columns.
  if (Kind == 0) {
    const std::uint32_t s = Events1[static_cast<std::size_t>(i)].Seconds;
    switch (col) {
      case 0: return std::to_string(i + 1);
      case 2: return std::to_string(static_cast<std::int64_t>(s) * 1000);
      case 4: return Fixed153(static_cast<double>(s));
      default: return {};
    }
  }
  const TStimulationEvent2& e = Events2[static_cast<std::size_t>(i)];
  // Seconds since event 0. DateTime counts days, so a difference of 0.5 gives 43,200 s.
  const double secs = (e.DateTime - Events2[0].DateTime) * 3600.0 * 24.0;
  switch (col) {
    case 0: return std::to_string(i + 1);
    case 1: return EventTypeName(e.Type);
    case 2: return std::to_string(e.TimeMs);
    case 3: {
      // Milliseconds since event 0, rounded; a value that no 64-bit integer
      // holds (a damaged date) counts as 0.
      const double msd = secs * 1000.0 + 0.5;
      const std::int64_t m = std::isfinite(msd) && std::fabs(msd) < 9.0e18 ? static_cast<std::int64_t>(msd) : 0;
      // Kept in 0 .. 999 even for negative m: secs 1.2345 gives m 1235 and 235 ms, while m -250
      // gives 750.
      const std::int64_t msPart = ((m % 1000) + 1000) % 1000;
      return DateTimeText(e.DateTime) + " + " + std::to_string(msPart) + " ms";
    }
    case 4: return Fixed153(secs);
    case 5: return std::to_string(e.Output);
    case 6: return std::to_string(e.ADTime);
    default: return {};
  }
}

ListTable TStimulationData::EventTable() const {
  const std::int64_t n = Count();
  ListTable t(n + 1, 7);
  // Empty cells are left unset.
  for (std::int64_t r = 0; r <= n; ++r)
    for (int c = 0; c < 7; ++c)
      if (std::string cell = EventCell(r, c); !cell.empty()) t.SetCell(r, c, std::move(cell));
  return t;
}

// ---------------------------------------------------------------------------
// Event list choice

std::optional<TStimulationTarget> StimulationTargetOfRow(const TStimulationData& data, std::int64_t row,
                                                         std::int32_t segmentLength, std::int32_t pageSegments,
                                                         std::int64_t windowStart, std::int64_t windowEnd) {
  // Events pair up as start and end, so rows 2p + 1 and 2p + 2 both point at pair p's target. The
  // segment comes from the start time and must lie in windowStart .. windowEnd - 1.
  const std::int64_t n = data.Count();
  const std::int64_t i = row - 1;
  if (i < 0 || i >= n || segmentLength <= 0 || pageSegments <= 0) return std::nullopt;
  const std::int64_t p = i / 2;
  const std::int64_t t0 = data.EventMs(2 * p);
  const std::int64_t t1 = 2 * p + 1 < n ? data.EventMs(2 * p + 1) : t0;  // still open: its start only
  // A negative start points at no segment.
  if (t0 < 0) return std::nullopt;
  // With 30-second segments and 10 a page, a pair at 95,000 .. 97,500 ms gives segment 3, page 0,
  // cell 3, StartMs 5,000 and EndMs 7,500.
  const std::int64_t segmentMs = static_cast<std::int64_t>(segmentLength) * 1000;
  const std::int64_t segment = t0 / segmentMs;
  if (segment < windowStart || segment >= windowEnd) return std::nullopt;
  TStimulationTarget target;
  target.Segment = segment;
  target.Page = segment / pageSegments;
  target.Cell = segment % pageSegments;
  const std::int64_t start = t0 % segmentMs;
  target.StartMs = static_cast<double>(start);
  // The length in double precision: a damaged end time cannot overflow.
  target.EndMs = static_cast<double>(start) + (static_cast<double>(t1) - static_cast<double>(t0));
  return target;
}

}  // namespace morvane
