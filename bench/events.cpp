// Event files (".EVE"): loading a million events, the memory they take once
// loaded (bytes_per_event, heap growth over the events) and the load time
// against one plain read of the same file in the same run (x_read).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "PlainRead.h"
#include "core/events/StimulationData.h"
#include "support/EventFileWriter.h"

namespace morvane::bench {
namespace {

constexpr std::uint32_t kEvents = 1000000;

// A file of a million events of `kind` in the temporary folder, written once.
std::string EventFile(int kind) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("morvane-bench-" + std::to_string(kind) + ".EVE")).string();
  if (std::filesystem::exists(path)) return path;
  test::EventFileWriter w;
  w.Kind(static_cast<std::int16_t>(kind));
  for (std::uint32_t i = 0; i < kEvents; ++i) {
    if (kind == 0) w.AddSeconds(i * 7);
    else w.AddEvent({.adTime = static_cast<std::int32_t>(i), .timeMs = 7000LL * i, .dateTime = 46000.0 + i / 86400.0});
  }
  w.Write(path);
  return path;
}

std::int64_t HeapInUse() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<std::int64_t>(m.uordblks + m.hblkhd);
}

void BM_LoadEventFile(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string path = EventFile(kind);
  std::int64_t grown = 0;
  std::int64_t events = 0;
  RunAgainstPlainRead(state, path, [&] {
    TStimulationData data;
    data.Clear();  // the constructor's empty events do not count
    const std::int64_t empty = HeapInUse();
    if (!data.LoadEventFile(path).Loaded()) return false;
    grown = HeapInUse() - empty;
    events = data.Count();
    benchmark::DoNotOptimize(data.EventCell(events, 2));  // the list's last cell, made on demand
    return true;
  });
  state.counters["events"] = static_cast<double>(events);
  state.counters["bytes_per_event"] = events > 0 ? static_cast<double>(grown) / static_cast<double>(events) : 0;
  state.counters["file_bytes_per_event"] =
      static_cast<double>(std::filesystem::file_size(path)) / static_cast<double>(kEvents);
}
BENCHMARK(BM_LoadEventFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morvane::bench
