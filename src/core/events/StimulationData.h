#pragma once
// The stimulation event file (".EVE") written by the recording system beside a
// recording, and its in-memory model.
//
// File layout, little-endian: a 512-byte header (TStimulation) of which only
// the record kind at 488 (16 bits) is interpreted, then event records of the
// kind's size back to back to the end of the file (a remainder is ignored):
//   kind 0: TStimulationEvent1, 16 bytes (time in whole seconds);
//   kind 1: TStimulationEvent2, 32 bytes (time in milliseconds, wall clock).
// Events come in on/off pairs: event 2n starts stimulation n, 2n + 1 ends it;
// an odd count leaves the last stimulation open.
//
// Contracts
//  - Thread: any one thread at a time. Copies share the loaded events, which
//    nobody changes, so copies may be read on different threads.
//  - Ownership: TStimulationData is held by value by its owner (the scoring
//    window, the stimulation summary).
//  - Units: event times in seconds (kind 0) or milliseconds (kind 1) from the
//    start of the recording; date-times in days since 30 December 1899.
//  - Messages: LoadEventFile never shows anything; a refused file is described
//    by the returned TEventLoad (text naming the file, field, offset, value).
//    Every load, successful or not, first empties both event vectors and the
//    counters, so the events of an earlier file never survive.
//  - Memory: the events are kept as the file holds them (16 or 32 bytes an
//    event), shared by copies of a TStimulationData (the event list shows
//    them without a copy of its own), and read-only once loaded; the list's
//    texts are made on demand (EventCell). A file whose events would take
//    more than WorkingMemoryLimit() (a quarter of the machine's memory, at
//    most 2 GiB) is refused with the figure (and the bytes, where the
//    rounded figures agree) before any allocation.
//  - Sharing between loads: a load of a file whose events another
//    TStimulationData still holds (the same file: device, inode, size and
//    modification time, and kind) takes those events instead of reading a
//    second copy, so the scoring window and the stimulation summary hold the
//    bound once between them. A load that starts while another load reads
//    that very file waits for it (polling its TProgress, so "Cancel" still
//    stops it) and takes its events; when that read ends without them, the
//    waiting load reads the file itself. The process keeps only weak
//    references: the events go when their last holder lets go. Any thread.
//  - Progress: LoadEventFile reads in steps, advancing a TProgress (total:
//    the events) and stopping when asked (Stopped, nothing loaded).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/common/MemoryLimit.h"
#include "core/common/Progress.h"
#include "core/lists/ListTable.h"

namespace morvane {

// One 16-byte event (record kind 0).
struct TStimulationEvent1 {
  std::uint32_t Seconds = 0;            // 0: seconds from the start of the recording
  std::uint8_t Reserved[12] = {};       // 4
};
static_assert(sizeof(TStimulationEvent1) == 16);

// One 32-byte event (record kind 1).
struct TStimulationEvent2 {
  std::uint32_t ADTime = 0;             // 0: AD sample index of the event
  std::uint8_t Reserved4[4] = {};       // 4
  std::int64_t TimeMs = 0;              // 8: milliseconds from the start of the recording
  double DateTime = 0.0;                // 16: wall clock, days since 30 Dec 1899
  std::uint8_t Type = 0;                // 24: 1 "Rec Start", 2 "Data", 3 "Rec End"
  std::uint8_t Output = 0;              // 25: output state
  std::uint8_t Reserved26[6] = {};      // 26
};
static_assert(sizeof(TStimulationEvent2) == 32);

// The 512-byte header as an in-memory record: the file's bytes as read, with
// the counters set by loading. Accessors read and write the stored image.
class TStimulation {
 public:
  static constexpr std::size_t kSize = 512;
  enum Offset : std::size_t {
    DataBytesAt = 16, PairCountAt = 336, EventCapacityAt = 376, EventCountAt = 380,
    HalfCountAt = 388, RecordFormatAt = 488,
  };

  TStimulation() {
    SetDefaults();
    Clear();
  }
  // The values of a header no file has filled; ends with Clear.
  void SetDefaults();
  // Zeroes the counters and working fields.
  void Clear();

  std::int32_t DataBytes() const { return I32(DataBytesAt); }
  std::int32_t PairCount() const { return I32(PairCountAt); }
  std::int32_t EventCapacity() const { return I32(EventCapacityAt); }
  std::int32_t EventCount() const { return I32(EventCountAt); }
  std::int32_t HalfCount() const { return I32(HalfCountAt); }
  std::int16_t RecordFormat() const;

  std::int32_t I32(std::size_t offset) const;
  void SetI32(std::size_t offset, std::int32_t value);
  void SetRecordFormat(std::int16_t kind);

  std::array<std::uint8_t, kSize> Bytes{};
};

// What a load did.
struct TEventLoad {
  // Reading: a window reads the file on a worker and takes the outcome later.
  enum class Status { Loaded, Missing, Refused, Stopped, Reading };
  Status Outcome = Status::Missing;
  std::string Message;  // Refused: why, naming the file, field, offset and value
  bool Loaded() const { return Outcome == Status::Loaded; }
};

// What a row of an event list's grid costs beside the event it shows.
inline constexpr std::int64_t kEventListBytesPerEvent = 8;
// Most events a file may hold: as many 16-byte events, each with its row in
// a list, as the memory rule's cap (kWorkingMemoryCap) holds. Larger files
// are refused before any allocation, as are smaller ones whose events would
// take more than this computer's WorkingMemoryLimit() (EventMemoryBytes).
inline constexpr std::int64_t kMaxStimulationEvents = kWorkingMemoryCap / (16 + kEventListBytesPerEvent);

// Event files larger than this are read by the windows on a worker, with
// progress and "Cancel".
inline constexpr std::int64_t kEventBytesReadAtOnce = std::int64_t{4} << 20;

// Events of one record kind, shared by the copies of the data holding them;
// never changed once loaded.
template <class T>
class TEventArray {
 public:
  TEventArray() = default;
  explicit TEventArray(std::size_t n) : v_(std::make_shared<const std::vector<T>>(n)) {}
  explicit TEventArray(std::vector<T>&& v) : v_(std::make_shared<const std::vector<T>>(std::move(v))) {}
  explicit TEventArray(std::shared_ptr<const std::vector<T>> v) : v_(std::move(v)) {}
  std::size_t size() const { return v_ ? v_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const { return (*v_)[i]; }
  void clear() { v_.reset(); }
  // The events themselves, to share them.
  const std::shared_ptr<const std::vector<T>>& Shared() const { return v_; }

 private:
  std::shared_ptr<const std::vector<T>> v_;
};

class TStimulationData {
 public:
  TStimulationData();

  // Loads an event file. Missing or unreadable: Missing (IsOpen false). Shorter
  // than its header, a record kind other than 0 or 1, more events than
  // kMaxStimulationEvents or than the memory limit holds, or cut short while
  // read: Refused (IsOpen false). Asked to stop through `progress`: Stopped
  // (IsOpen false, no message). Both vectors and the counters are emptied
  // first whatever the outcome.
  TEventLoad LoadEventFile(const std::string& path, TProgress* progress = nullptr);
  // Empties the events and the counters, as a load does first.
  void Clear();

  // The memory the events of a file of `fileBytes` take once loaded and
  // shown in a list: the events as the file holds them and a list row each.
  static std::int64_t EventMemoryBytes(std::int64_t fileBytes, int kind);
  // The limit loads are held to; 0 (the default): WorkingMemoryLimit().
  std::int64_t MemoryLimit = 0;

  // The event list's table: row 0 "Event No.", "Event Type", "Time (ms)",
  // "Real Time", "Time (Sec)", "Output", "AD Time"; then one row per event.
  // Kind 1: the type's name, the milliseconds, the date-time text and the
  // milliseconds since event 0 (" + <ms> ms"), the seconds since event 0
  // ("%15.3f"), the output byte and the AD sample index. Kind 0: the number,
  // the time in milliseconds and in seconds ("%15.3f"), other cells empty.
  ListTable EventTable() const;
  // One cell of that table (row 0 the heads, then the events), made when
  // asked; "" outside the table.
  std::string EventCell(std::int64_t row, int col) const;

  // Number of events of the file last loaded (0 when none loaded).
  std::int64_t Count() const;
  // Time of event i in milliseconds from the start of the recording, of
  // either kind; i must be < Count().
  std::int64_t EventMs(std::int64_t i) const;
  // Time of event i in whole seconds (rounded down) from the start.
  std::int64_t EventSeconds(std::int64_t i) const;

  TStimulation Header;
  TEventArray<TStimulationEvent1> Events1;  // kind-0 events
  TEventArray<TStimulationEvent2> Events2;  // kind-1 events
  bool IsOpen = false;                      // the last load succeeded
  int Kind = -1;                            // record kind of the last successful load, -1: none
  std::string FileName;                     // path of the last successful load
};

// "Rec Start", "Data", "Rec End" for types 1-3; "" for any other.
std::string EventTypeName(std::uint8_t type);

// Where the event list takes the scoring window for a chosen table row.
struct TStimulationTarget {
  std::int64_t Segment = 0;  // segment holding the stimulation's start
  std::int64_t Page = 0;     // Segment / pageSegments
  std::int64_t Cell = 0;     // Segment mod pageSegments
  double StartMs = 0.0;      // span to frame, ms from the start of the segment
  double EndMs = 0.0;
};
// Row r (1 .. Count) names event r - 1; the target is the stimulation that
// event belongs to (pair (r - 1) / 2): its segment of `segmentLength` seconds
// and the span from its start to its end event (its start alone when the
// stimulation is still open). None for the header row, rows past the events,
// negative times, a segment outside [windowStart, windowEnd), or a segment
// length or page size <= 0.
std::optional<TStimulationTarget> StimulationTargetOfRow(const TStimulationData& data, std::int64_t row,
                                                         std::int32_t segmentLength, std::int32_t pageSegments,
                                                         std::int64_t windowStart, std::int64_t windowEnd);

}  // namespace morvane
