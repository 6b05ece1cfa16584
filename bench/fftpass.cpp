// FFT pass speed: the pass over a 24-hour recording with 4 FFT channels at
// 256 Hz and 10-second segments (Hanning, 256 points, 19 windows a segment,
// bins 0 .. 100), side by side with reading the same file from the page
// cache: page by page through the file model (the reading the pass does) and
// with plain freads of the whole file. Every pass reports x_read and
// x_read_median against one plain fread of the whole file (PlainRead.h).
// Goals: reading page by page at most 1.25x, the pass with 8 workers at most
// 2x, with 1 worker at most 12x. The one-thread pass shows what the worker threads win.
// The recording is made once in the temporary folder and kept for later runs;
// each pass replaces the spectrum file beside it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "core/common/MessageSink.h"
#include "core/recording/FileConfig.h"
#include "core/scoring/FFTPass.h"
#include "core/scoring/OpenRecording.h"
#include "support/RecordingWriter.h"
#include "PlainRead.h"

namespace {

constexpr int kChannels = 4;
constexpr int kRate = 256;
constexpr std::int64_t kSeconds = 86400;
constexpr std::uint32_t kPageSeconds = 1800;  // 180 segments of 10 s

// EEG-like samples: a few rhythms and some noise.
double Sample(int channel, std::int64_t k) {
  const double t = static_cast<double>(k) / kRate;
  std::uint32_t h = static_cast<std::uint32_t>(k * 2654435761u) ^ static_cast<std::uint32_t>(channel * 40503u);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  const double noise = static_cast<double>(h % 2001) - 1000.0;
  return std::round(2000.0 * std::sin(2 * std::numbers::pi * (2.0 + channel) * t) +
                    800.0 * std::sin(2 * std::numbers::pi * 7.5 * t) + 0.3 * noise);
}

std::string BenchFile() {
  const std::string path =
      (std::filesystem::temp_directory_path() / "morvane-bench-fftpass-4x256-86400s.ODF").string();
  morvane::test::RecordingWriter w;
  w.RecordDuration(1);
  for (int c = 0; c < kChannels; ++c) {
    morvane::test::AdChannel a;
    a.sampleRate = kRate;
    a.label = "EEG" + std::to_string(c + 1);
    w.AddAd(a);
  }
  w.Records(kSeconds).AdSamples(Sample);
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) != static_cast<std::uintmax_t>(w.FileSize()) || ec) w.Write(path);
  static const std::string cache = morvane::bench::PrepareCache(path);  // once a run
  (void)cache;
  return path;
}

void BM_ReadRecordingPages(benchmark::State& state) {
  const std::string path = BenchFile();
  morvane::TFileConfig m;
  morvane::TRecordingConfig block;
  if (!m.Open(path, block)) {
    state.SkipWithError(m.LastError.c_str());
    return;
  }
  for (auto& c : m.ADChannels) c.Samples.resize(static_cast<std::size_t>(kRate) * kPageSeconds);
  morvane::bench::RunAgainstPlainRead(state, path, [&] {
    std::int64_t records = 0;
    for (std::uint32_t s = 0; s < kSeconds; s += kPageSeconds) records += m.ReadData(s, kPageSeconds);
    benchmark::DoNotOptimize(m.ADChannels[3].Samples.back());
    return records == kSeconds;
  });
  state.SetBytesProcessed(state.iterations() * m.RecordSize64 * kSeconds);
}
BENCHMARK(BM_ReadRecordingPages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFreadRecording(benchmark::State& state) {
  const std::string path = BenchFile();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    state.SkipWithError("cannot open the bench file");
    return;
  }
  std::vector<char> buffer(std::size_t{8} << 20);
  std::int64_t total = 0;
  for (auto _ : state) {
    std::fseek(f, 0, SEEK_SET);
    total = 0;
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) total += static_cast<std::int64_t>(n);
    benchmark::DoNotOptimize(buffer.data());
  }
  std::fclose(f);
  state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_PlainFreadRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

// state.range(0): worker threads as TFFTPassSettings::Threads (0: automatic).
void BM_FFTPass(benchmark::State& state) {
  const std::string path = BenchFile();
  morvane::SilentSink sink;
  morvane::TOpenRecording rec;
  rec.SetMessageSink(&sink);
  rec.SetScreenWidth(1920);
  if (rec.OpenRecording(path) != morvane::TOpenRecording::OpenResult::Opened) {
    state.SkipWithError("cannot open the bench recording");
    return;
  }
  morvane::TFFTPassSettings settings = morvane::bench::BenchSpectraSettings(rec, kChannels);
  settings.Threads = static_cast<int>(state.range(0));
  morvane::TSefTable table;
  int workers = 0;
  bool fromMapping = false;
  morvane::bench::RunAgainstPlainRead(state, path, [&] {
    const auto r = morvane::ComputeSpectra(rec, settings, 10, sink, &table);
    benchmark::DoNotOptimize(table.RowCount());
    workers = r.Workers;
    fromMapping = r.FromMapping;
    return r.Outcome == morvane::TFFTPassOutcome::Completed;
  });
  state.SetBytesProcessed(state.iterations() * rec.FileConfig().RecordSize64 * kSeconds);
  state.counters["workers"] = workers;
  state.counters["from_mapping"] = fromMapping ? 1 : 0;
  state.SetLabel("threads " + std::to_string(state.range(0)));
}
BENCHMARK(BM_FFTPass)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
