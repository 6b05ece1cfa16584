#include "core/common/TextFormat.h"
#include "core/events/StimulationData.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/common/FileUtil.h"
#include "core/scoring/ScoringPlans.h"

namespace morvane {

// ---------------------------------------------------------------------------
// Header

void TStimulation::SetDefaults() {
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
  for (std::size_t at : {324, 336, 340, 352, 356, 360, 364, 368, 372, 380, 384, 388, 396, 400, 404, 412, 416, 420,
                         428})
    SetI32(at, 0);
  Bytes[507] = 0;
}

std::int32_t TStimulation::I32(std::size_t offset) const {
  std::int32_t v = 0;
  if (offset + 4 <= kSize) std::memcpy(&v, &Bytes[offset], 4);
  return v;
}

void TStimulation::SetI32(std::size_t offset, std::int32_t value) {
  if (offset + 4 <= kSize) std::memcpy(&Bytes[offset], &value, 4);
}

std::int16_t TStimulation::RecordFormat() const {
  std::int16_t v = 0;
  std::memcpy(&v, &Bytes[RecordFormatAt], 2);
  return v;
}

void TStimulation::SetRecordFormat(std::int16_t kind) { std::memcpy(&Bytes[RecordFormatAt], &kind, 2); }

// ---------------------------------------------------------------------------
// Loading

TStimulationData::TStimulationData() : Events1(static_cast<std::size_t>(Header.EventCapacity())) {}

TEventLoad TStimulationData::LoadEventFile(const std::string& path) {
  // Whatever follows, nothing of an earlier file is left to be taken as this one's.
  Events1.clear();
  Events2.clear();
  Header.Clear();
  IsOpen = false;
  Kind = -1;

  TEventLoad result;
  const auto refuse = [&](std::string why) {
    result.Outcome = TEventLoad::Status::Refused;
    result.Message = "Event file " + path + ": " + why;
    Events1.clear();
    Events2.clear();
    Header.Clear();
    return result;
  };

  File f(path, "rb");
  if (!f) return result;  // Missing: not an error
  const std::int64_t size = f.Size();
  if (size < 0) return refuse("its size cannot be read");
  if (size < static_cast<std::int64_t>(TStimulation::kSize))
    return refuse("the file holds " + std::to_string(size) + " bytes, fewer than its 512-byte header");

  std::array<std::uint8_t, TStimulation::kSize> head{};
  if (!f.Seek(0) || !f.ReadExact(head.data(), head.size())) return refuse("the header cannot be read");
  std::int16_t kind = 0;
  std::memcpy(&kind, &head[TStimulation::RecordFormatAt], 2);
  if (kind != 0 && kind != 1)
    return refuse("RecordFormat at offset 488 is " + std::to_string(kind) +
                  "; only 0 (16-byte events) and 1 (32-byte events) are known");
  const std::int64_t dataBytes = size - static_cast<std::int64_t>(TStimulation::kSize);
  const std::int64_t recordSize = kind == 0 ? 16 : 32;
  const std::int64_t n = dataBytes / recordSize;
  if (n > kMaxStimulationEvents)
    return refuse("EventCount (" + std::to_string(dataBytes) + " event bytes from offset 512) would be " +
                  std::to_string(n) + ", more than " + std::to_string(kMaxStimulationEvents) + " events");

  // Sizes are sound: read the events before the model takes anything.
  std::vector<TStimulationEvent1> e1;
  std::vector<TStimulationEvent2> e2;
  bool ok = true;
  if (kind == 0) {
    e1.resize(static_cast<std::size_t>(n));
    ok = n == 0 || f.ReadExact(e1.data(), static_cast<std::size_t>(n) * 16);
  } else {
    e2.resize(static_cast<std::size_t>(n));
    ok = n == 0 || f.ReadExact(e2.data(), static_cast<std::size_t>(n) * 32);
  }
  if (!ok) return refuse("the events from offset 512 are cut short (" + std::to_string(n) + " expected)");

  Header.Bytes = head;
  Header.SetI32(TStimulation::DataBytesAt, static_cast<std::int32_t>(dataBytes > INT32_MAX ? INT32_MAX : dataBytes));
  Header.SetI32(TStimulation::EventCountAt, static_cast<std::int32_t>(n));
  Header.SetI32(TStimulation::PairCountAt, static_cast<std::int32_t>((n + 1) / 2));
  Header.SetI32(TStimulation::HalfCountAt, static_cast<std::int32_t>(n / 2));
  Events1 = std::move(e1);
  Events2 = std::move(e2);
  IsOpen = true;
  Kind = kind;
  FileName = path;
  result.Outcome = TEventLoad::Status::Loaded;
  return result;
}

std::int64_t TStimulationData::Count() const {
  if (!IsOpen) return 0;
  return static_cast<std::int64_t>(Kind == 0 ? Events1.size() : Kind == 1 ? Events2.size() : 0);
}

std::int64_t TStimulationData::EventMs(std::int64_t i) const {
  if (Kind == 0) return static_cast<std::int64_t>(Events1[static_cast<std::size_t>(i)].Seconds) * 1000;
  return Events2[static_cast<std::size_t>(i)].TimeMs;
}

std::int64_t TStimulationData::EventSeconds(std::int64_t i) const {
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
  return FormatText("%15.3f", v);
}
}  // namespace

ListTable TStimulationData::EventTable() const {
  const std::int64_t n = Count();
  ListTable t(n + 1, 7);
  const char* heads[] = {"Event No.", "Event Type", "Time (ms)", "Real Time", "Time (Sec)", "Output", "AD Time"};
  for (int c = 0; c < 7; ++c) t.SetCell(0, c, heads[c]);
  if (Kind == 0) {
    for (std::int64_t i = 0; i < n; ++i) {
      const std::uint32_t s = Events1[static_cast<std::size_t>(i)].Seconds;
      t.SetCell(i + 1, 0, std::to_string(i + 1));
      t.SetCell(i + 1, 2, std::to_string(static_cast<std::int64_t>(s) * 1000));
      t.SetCell(i + 1, 4, Fixed153(static_cast<double>(s)));
    }
  } else if (Kind == 1 && n > 0) {
    const double t0 = Events2[0].DateTime;
    for (std::int64_t i = 0; i < n; ++i) {
      const TStimulationEvent2& e = Events2[static_cast<std::size_t>(i)];
      const double secs = (e.DateTime - t0) * 3600.0 * 24.0;
      // Milliseconds since event 0, rounded; a value that no 64-bit integer
      // holds (a damaged date) counts as 0.
      const double msd = secs * 1000.0 + 0.5;
      const std::int64_t m = std::isfinite(msd) && std::fabs(msd) < 9.0e18 ? static_cast<std::int64_t>(msd) : 0;
      const std::int64_t msPart = ((m % 1000) + 1000) % 1000;
      t.SetCell(i + 1, 0, std::to_string(i + 1));
      t.SetCell(i + 1, 1, EventTypeName(e.Type));
      t.SetCell(i + 1, 2, std::to_string(e.TimeMs));
      t.SetCell(i + 1, 3, DateTimeText(e.DateTime) + " + " + std::to_string(msPart) + " ms");
      t.SetCell(i + 1, 4, Fixed153(secs));
      t.SetCell(i + 1, 5, std::to_string(e.Output));
      t.SetCell(i + 1, 6, std::to_string(e.ADTime));
    }
  }
  return t;
}

// ---------------------------------------------------------------------------
// Event list choice

std::optional<TStimulationTarget> StimulationTargetOfRow(const TStimulationData& data, std::int64_t row,
                                                         std::int32_t segmentLength, std::int32_t pageSegments,
                                                         std::int64_t windowStart, std::int64_t windowEnd) {
  const std::int64_t n = data.Count();
  const std::int64_t i = row - 1;
  if (i < 0 || i >= n || segmentLength <= 0 || pageSegments <= 0) return std::nullopt;
  const std::int64_t p = i / 2;
  const std::int64_t t0 = data.EventMs(2 * p);
  const std::int64_t t1 = 2 * p + 1 < n ? data.EventMs(2 * p + 1) : t0;  // still open: its start only
  if (t0 < 0) return std::nullopt;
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
