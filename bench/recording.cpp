// Recording file model speed.
//  - ReadData over one scoring page (1800 s) of an 8-channel 512 Hz 16-bit
//    recording with 1-second records, from the page cache, side by side with
//    one plain fread of the same bytes: the model should reach at least half
//    the plain read's speed.
//  - Opening a recording (headers only) of one hour and of seven days: the
//    time should not grow with the length. The 7-day file is sparse.
// The files are made once in the temporary folder and kept for later runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/recording/FileConfig.h"
#include "support/RecordingWriter.h"

namespace {

constexpr int kChannels = 8;
constexpr int kRate = 512;
constexpr std::uint32_t kPageSeconds = 1800;

std::string BenchFile(std::int64_t seconds) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("morvane-bench-8x512-" + std::to_string(seconds) + "s.ODF")).string();
  morvane::test::RecordingWriter w;
  w.RecordDuration(1);
  for (int c = 0; c < kChannels; ++c) {
    morvane::test::AdChannel a;
    a.sampleRate = kRate;
    w.AddAd(a);
  }
  // Real samples for an hour at most; the rest is a sparse hole.
  const std::int64_t written = std::min<std::int64_t>(seconds, 3600);
  w.Records(written).SparseRecords(seconds - written);
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) != static_cast<std::uintmax_t>(w.FileSize()) || ec) w.Write(path);
  return path;
}

void BM_ReadDataPage(benchmark::State& state) {
  const std::string path = BenchFile(3600);
  morvane::TFileConfig m;
  morvane::TRecordingConfig block;
  if (!m.Open(path, block)) {
    state.SkipWithError(m.LastError.c_str());
    return;
  }
  for (auto& c : m.ADChannels) c.Samples.resize(static_cast<std::size_t>(kRate) * kPageSeconds);
  for (auto _ : state) {
    const auto n = m.ReadData(900, kPageSeconds);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(m.ADChannels[7].Samples.back());
  }
  state.SetBytesProcessed(state.iterations() * m.RecordSize64 * kPageSeconds);
}
BENCHMARK(BM_ReadDataPage)->Unit(benchmark::kMillisecond);

void BM_PlainFreadPage(benchmark::State& state) {
  const std::string path = BenchFile(3600);
  const std::int64_t recordSize = std::int64_t{kChannels} * kRate * 2;
  const std::int64_t dataStart = 1224 + 1496 + 512 * kChannels;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    state.SkipWithError("cannot open the bench file");
    return;
  }
  std::vector<std::int16_t> buffer(static_cast<std::size_t>(recordSize / 2) * kPageSeconds);
  for (auto _ : state) {
    fseeko(f, dataStart + 900 * recordSize, SEEK_SET);
    const auto n = std::fread(buffer.data(), 1, buffer.size() * 2, f);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buffer.back());
  }
  std::fclose(f);
  state.SetBytesProcessed(state.iterations() * recordSize * kPageSeconds);
}
BENCHMARK(BM_PlainFreadPage)->Unit(benchmark::kMillisecond);

void BM_OpenHeaders(benchmark::State& state) {
  const std::string path = BenchFile(state.range(0));
  for (auto _ : state) {
    morvane::TFileConfig m;
    morvane::TRecordingConfig block;
    if (!m.Open(path, block)) {
      state.SkipWithError(m.LastError.c_str());
      return;
    }
    benchmark::DoNotOptimize(m.RecordCount64);
  }
}
BENCHMARK(BM_OpenHeaders)->Arg(3600)->Arg(7 * 86400)->Unit(benchmark::kMicrosecond);

}  // namespace
