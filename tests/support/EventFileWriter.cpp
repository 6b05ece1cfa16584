/*
 * Builds stimulation event files in memory. The setters only collect values and may be called in
 * any order. Build starts from a 512-byte header filled with a position-dependent pattern,
 * overlays the HeaderI32 values and then the record kind at 488, and appends the kind-0 records,
 * then the kind-1 records, each in the order added, and finally the trailing junk. Write writes
 * what Build returns.
 */
#include "support/EventFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace morvane::test {

namespace {
void PutRaw(std::vector<std::uint8_t>& b, std::size_t at, const void* src, std::size_t n) {
  std::memcpy(&b[at], src, n);
}
}  // namespace

EventFileWriter& EventFileWriter::Kind(std::int16_t kind) {
  kind_ = kind;
  return *this;
}
EventFileWriter& EventFileWriter::AddSeconds(std::uint32_t seconds) {
  seconds_.push_back(seconds);
  return *this;
}
EventFileWriter& EventFileWriter::AddEvent(const EveEvent2& event) {
  events_.push_back(event);
  return *this;
}
EventFileWriter& EventFileWriter::TrailingBytes(std::size_t n) {
  trailing_ = n;
  return *this;
}
EventFileWriter& EventFileWriter::HeaderI32(std::size_t offset, std::int32_t value) {
  headerFields_.emplace_back(offset, value);
  return *this;
}

std::vector<std::uint8_t> EventFileWriter::Build() const {
  std::vector<std::uint8_t> b(512);
  // Header bytes that no field sets get a pattern that changes with position, so a reader taking a
  // field from the wrong offset sees noise rather than zeros.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
  for (const auto& [at, v] : headerFields_)
    if (at + 4 <= 512) PutRaw(b, at, &v, 4);
  PutRaw(b, 488, &kind_, 2);
  for (std::uint32_t s : seconds_) {
    const std::size_t at = b.size();
    b.resize(at + 16);
    // The 12 bytes after the seconds get their own pattern before the seconds are copied over
    // bytes 0 to 3.
    for (std::size_t i = 4; i < 16; ++i) b[at + i] = static_cast<std::uint8_t>(0xC0 + i);
    PutRaw(b, at, &s, 4);
  }
  for (const EveEvent2& e : events_) {
    const std::size_t at = b.size();
    b.resize(at + 32);
    for (std::size_t i = 0; i < 32; ++i) b[at + i] = static_cast<std::uint8_t>(0xE0 + i);
    PutRaw(b, at, &e.adTime, 4);
    PutRaw(b, at + 8, &e.timeMs, 8);
    PutRaw(b, at + 16, &e.dateTime, 8);
    b[at + 24] = e.type;
    b[at + 25] = e.output;
  }
  for (std::size_t i = 0; i < trailing_; ++i) b.push_back(static_cast<std::uint8_t>(0x5A + i));
  return b;
}

void EventFileWriter::Write(const std::string& path) const {
  const std::vector<std::uint8_t> b = Build();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // The file is closed even after a short write, and either failure throws.
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace morvane::test
