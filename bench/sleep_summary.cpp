// A sleep group summary as a study meets it: 16 subjects (two groups of 8),
// each a 7-day score file of 10-second segments (60,480 segments) written by
// a realistic mix of Wake, NREMS and REMS bouts, analysed in 1-hour blocks
// (168 blocks). BM_SleepSummaryRun reads every file, finds the episodes and
// clusters and computes the group statistics. Goal: under 1 s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/summary/SleepSummary.h"
#include "core/summary/SleepTables.h"
#include "support/ScoreFileWriter.h"
#include "support/TempDir.h"

namespace {

std::vector<std::uint8_t> WeekOfScores(unsigned seed) {
  std::vector<std::uint8_t> s;
  s.reserve(60480);
  std::uint32_t x = seed * 2654435761u + 1;
  while (s.size() < 60480) {
    x = x * 1664525u + 1013904223u;
    const std::uint8_t state = static_cast<std::uint8_t>(1 + (x >> 16) % 3);
    const int len = 1 + static_cast<int>((x >> 8) % 40);
    for (int i = 0; i < len && s.size() < 60480; ++i) s.push_back(state);
  }
  return s;
}

void BM_SleepSummaryRun(benchmark::State& state) {
  morvane::test::TempDir dir;
  morvane::sleep::TSleepSummaryInput in;
  in.AnalysisMinutes = 7 * 1440;
  in.BlockMinutes = 60;
  in.Groups.resize(2);
  for (int i = 0; i < 16; ++i) {
    const std::string name = "RAT" + std::to_string(i) + ".slp";
    morvane::test::WriteFileBytes(dir.File(name), morvane::test::ScoreFileBytes(10, WeekOfScores(static_cast<unsigned>(i))));
    in.Groups[static_cast<std::size_t>(i % 2)].Treatment = i % 2 ? "Drug" : "Ctl";
    in.Groups[static_cast<std::size_t>(i % 2)].Subjects.push_back({dir.File(name), name, "", i, 0});
  }
  for (auto _ : state) {
    morvane::sleep::TSummary s;
    auto r = s.Run(in);
    if (!r.Ok() || !r.Value().Warnings.empty()) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(morvane::sleep::SummaryTable(s));
    benchmark::DoNotOptimize(morvane::sleep::StatListTable(s));
  }
}
BENCHMARK(BM_SleepSummaryRun)->Unit(benchmark::kMillisecond);

}  // namespace
