// Automatic scoring of a 24-hour recording with two EMG channels at 256 Hz
// (about 88 MB, written once into a temporary folder) against reading the same
// file from the page cache. BM_AutoScore follows every run with a plain read
// of the whole file and reports x_read, its best time over the best read, and
// x_read_median, the ratio of the medians; the goal is x_read <= 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/common/MessageSink.h"
#include "core/recording/ChannelConfig.h"
#include "core/scoring/AutoScore.h"
#include "core/scoring/OpenRecording.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"
#include "PlainRead.h"

namespace {


constexpr std::int32_t kRate = 256;
constexpr std::int64_t kSeconds = 86400;

struct BenchFile {
  morvane::test::TempDir Dir;
  std::string Path = Dir.File("day.odf");
  BenchFile() {
    morvane::test::RecordingWriter w;
    for (int c = 0; c < 2; ++c) {
      morvane::test::AdChannel emg;
      emg.sampleRate = kRate;
      emg.channelType = morvane::ChannelTypeId::EMG;
      emg.label = "EMG" + std::to_string(c + 1);
      w.AddAd(emg);
    }
    // Quiet noise with a burst of activity every few minutes.
    w.RecordDuration(1).Records(kSeconds).AdSamples([](int c, std::int64_t k) -> double {
      std::uint32_t h = static_cast<std::uint32_t>(k * 2654435761u) ^ static_cast<std::uint32_t>(c * 40503u);
      h ^= h >> 15;
      const int noise = static_cast<int>(h % 200) - 100;
      const bool active = (k / (kRate * 10)) % 17 < 3;
      return active ? noise * 20 : noise;
    });
    w.Write(Path);
    morvane::bench::PrepareCache(Path);
  }
};

const BenchFile& File() {
  static const BenchFile file;
  return file;
}

void BM_ReadFileFromPageCache(benchmark::State& state) { morvane::bench::ReadFileFromPageCache(state, File().Path); }

void BM_AutoScore(benchmark::State& state) {
  const std::string& path = File().Path;
  morvane::SilentSink sink;
  auto rec = morvane::bench::OpenWholeRecording(state, path, kSeconds, sink, morvane::ChannelTypeId::EMG);
  if (!rec) return;

  // Each run is followed (outside the timing) by a plain read of the file, so
  // that both are sampled under the same conditions.
  morvane::bench::RunAgainstPlainRead(state, path, [&] {
    const morvane::TAutoScoreState st = morvane::AutoScore(*rec, morvane::ChannelTypeId::EMG, sink);
    return st.ScoredEnd == kSeconds / 10;  // every segment scored
  });
  state.SetBytesProcessed(state.iterations() * (kSeconds * kRate * 2 * 2));
}

// The arithmetic of pass 1 alone on samples in memory: the measures of the
// segments of one hour of one channel, from raw samples.
void BM_MeasureRawSegment(benchmark::State& state) {
  const std::int64_t m = 10 * kRate;
  const std::int64_t n = 3600 * kRate;
  const int amplitude = static_cast<int>(state.range(0));
  std::vector<std::int16_t> raw(static_cast<std::size_t>(n + 4));
  std::uint32_t seed = 99;
  for (auto& v : raw) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<std::int16_t>(static_cast<int>(seed >> 16) % (2 * amplitude + 1) - amplitude);
  }
  std::vector<std::int16_t> envelope(static_cast<std::size_t>(m));
  std::vector<float> means(20), maxima(20);
  for (auto _ : state) {
    for (std::int64_t s = 0; s < n; s += m) {
      const std::span<const std::int16_t> segment(raw.data() + s, static_cast<std::size_t>(m + 4));
      benchmark::DoNotOptimize(morvane::MeasureRawSegment(segment, kRate, 10, means, maxima, envelope));
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_ReadFileFromPageCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoScore)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Quiet samples take the 16-bit path, full-range ones the general one.
BENCHMARK(BM_MeasureRawSegment)->Arg(2000)->Arg(32767)->Unit(benchmark::kMillisecond);
