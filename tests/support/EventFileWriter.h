#pragma once
// Stimulation event files (".EVE") for tests, written byte by byte from the
// layout, independently of the core's structures: a 512-byte header whose
// only interpreted field is the record kind (16-bit integer at 488), then the
// events back to back, little-endian.
//   kind 0, 16 bytes: uint32 seconds at 0, 12 bytes not interpreted;
//   kind 1, 32 bytes: int32 AD sample index at 0, 4 bytes not interpreted,
//                     int64 milliseconds at 8, double date-time at 16 (days
//                     since 30 December 1899), type byte at 24, output byte
//                     at 25, 6 bytes not interpreted.
// Bytes no field covers are filled with a recognisable pattern so that a
// reader taking a field from a wrong offset is caught.
#include <cstdint>
#include <string>
#include <vector>

namespace morvane::test {

struct EveEvent2 {
  std::int32_t adTime = 0;
  std::int64_t timeMs = 0;
  double dateTime = 0.0;
  std::uint8_t type = 2;
  std::uint8_t output = 0;
};

class EventFileWriter {
 public:
  // Record kind written at 488 (any 16-bit value, to build bad files too).
  EventFileWriter& Kind(std::int16_t kind);
  EventFileWriter& AddSeconds(std::uint32_t seconds);         // a kind-0 event
  EventFileWriter& AddEvent(const EveEvent2& event);          // a kind-1 event
  EventFileWriter& TrailingBytes(std::size_t n);              // junk after the events
  // A 32-bit value written into the header at `offset` (e.g. stale counters).
  EventFileWriter& HeaderI32(std::size_t offset, std::int32_t value);

  std::vector<std::uint8_t> Build() const;
  void Write(const std::string& path) const;  // throws std::runtime_error on failure

 private:
  std::int16_t kind_ = 0;
  std::vector<std::uint32_t> seconds_;
  std::vector<EveEvent2> events_;
  std::size_t trailing_ = 0;
  std::vector<std::pair<std::size_t, std::int32_t>> headerFields_;
};

}  // namespace morvane::test
