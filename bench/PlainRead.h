#pragma once
// The yardstick of every whole-recording pass: one plain fread of the same
// file from the page cache, sampled after each run of the pass so that both
// see the same machine state. x_read is the pass's best time over the best
// read, x_read_median the ratio of the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/common/MessageSink.h"
#include "core/recording/ChannelConfig.h"
#include "core/scoring/FFTPass.h"
#include "core/scoring/OpenRecording.h"

namespace morvane::bench {

// How a benchmark's recording sits in the page cache decides how fast a
// plain read of it is (the yardstick): from about 30 ms for a day's 177 MB
// down to 9 ms on this machine. PrepareCache(path) puts it in the state that
// MORVANE_BENCH_CACHE names, before the recording is opened:
//   written    rewritten 4 KB at a time (as a recorder writing record by
//              record leaves it: small pages, the slowest plain read)
//   readahead  dropped from the cache and read back in order (as a file read
//              from the disk after a restart)
//   (unset)    as it was found: a file kept hot for long may have been
//              gathered into 2-MB pages by the memory manager, and reads
//              fastest.
// The name of the state is returned for the benchmark's label.
inline std::string PrepareCache(const std::string& path) {
  const char* want = std::getenv("MORVANE_BENCH_CACHE");
  const std::string state = want ? want : "";
  if (state == "written") {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    const std::string temp = path + ".rewrite";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!in || !out) {
      if (in) std::fclose(in);
      if (out) std::fclose(out);
      return "as found";
    }
    std::setvbuf(out, nullptr, _IONBF, 0);
    std::vector<char> page(4096);
    std::size_t got = 0;
    bool ok = true;
    while (ok && (got = std::fread(page.data(), 1, page.size(), in)) > 0) ok = std::fwrite(page.data(), 1, got, out) == got;
    std::fclose(in);
    ok = fsync(fileno(out)) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
      std::remove(temp.c_str());
      return "as found";
    }
    return "written";
  }
  if (state == "readahead") {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "as found";
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
    std::vector<char> block(1 << 20);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
      while (std::fread(block.data(), 1, block.size(), f) > 0) {
      }
      std::fclose(f);
    }
    return "readahead";
  }
  return "as found";
}

// Reads the whole file in 1 MiB blocks; returns the bytes read (-1: no file).
inline std::int64_t ReadWholeFile(const std::string& path, std::vector<char>& block) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::int64_t total = 0;
  std::size_t got = 0;
  while ((got = std::fread(block.data(), 1, block.size(), f)) > 0) total += static_cast<std::int64_t>(got);
  std::fclose(f);
  return total;
}

// The plain read alone, as a benchmark of its own.
inline void ReadFileFromPageCache(benchmark::State& state, const std::string& path) {
  std::vector<char> block(1 << 20);
  ReadWholeFile(path, block);  // into the page cache
  std::int64_t bytes = 0;
  for (auto _ : state) {
    bytes = ReadWholeFile(path, block);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// Opens `path` with the score window [0, seconds) on pages of a 1920-pixel
// screen; with `autoScoreKind` >= 0 the automatic-scoring vectors are sized
// for that channel type and scoring is started. Null (the benchmark skipped)
// when the recording does not open.
inline std::unique_ptr<TOpenRecording> OpenWholeRecording(benchmark::State& state, const std::string& path,
                                                          std::int64_t seconds, MessageSink& sink,
                                                          int autoScoreKind = -1) {
  auto rec = std::make_unique<TOpenRecording>();
  rec->SetMessageSink(&sink);
  rec->SetScreenWidth(1920);
  TOpenRecording::TOpenSteps steps;
  steps.ScoreWindowSeconds = [seconds] {
    return std::optional<std::pair<std::int64_t, std::int64_t>>({0, seconds});
  };
  if (rec->OpenRecording(path, steps) != TOpenRecording::OpenResult::Opened) {
    state.SkipWithError("the recording did not open");
    return nullptr;
  }
  if (autoScoreKind >= 0) {
    rec->SetAutoScoring(autoScoreKind);
    rec->SetScoreWindow(0, seconds);
    rec->StartScoring();
  }
  return rec;
}

// The FFT settings the pass benchmarks use for channels [0, channels): Hanning
// windows of 256 samples, 19 a segment with a step of 128, 1-Hz bins 0-100,
// every channel flagged and shown.
inline TFFTPassSettings BenchSpectraSettings(TOpenRecording& rec, int channels) {
  TFFTPassSettings settings;
  TFFTChannelSettings s;
  s.WindowType = 1;
  s.WindowSize = 256;
  s.WindowCount = 19;
  s.Step = 128;
  s.Overlap = 128;
  s.BinWidth = 1.0;
  s.LowBin = 0;
  s.HighBin = 101;
  for (int c = 0; c < channels; ++c) {
    rec.MutableFFTFileConfig().ADChannels[static_cast<std::size_t>(c)].FFTEnabled = 1;
    rec.MutableFFTFileConfig().ADChannels[static_cast<std::size_t>(c)].ShowSpectrum = 1;
    settings.Set(c, s);
  }
  return settings;
}

// Times `pass` (returns false on failure) against a plain read of `path` in
// every iteration of `state` and sets the counters read_ms, x_read and
// x_read_median.
template <class Pass>
void RunAgainstPlainRead(benchmark::State& state, const std::string& path, Pass&& pass) {
  using Clock = std::chrono::steady_clock;
  std::vector<char> block(1 << 20);
  ReadWholeFile(path, block);  // into the page cache
  std::vector<double> runs, reads;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!pass()) {
      state.SkipWithError("the pass failed");
      return;
    }
    runs.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    state.PauseTiming();
    const auto r0 = Clock::now();
    benchmark::DoNotOptimize(ReadWholeFile(path, block));
    reads.push_back(std::chrono::duration<double>(Clock::now() - r0).count());
    state.ResumeTiming();
  }
  if (runs.empty()) return;
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double bestRead = *std::min_element(reads.begin(), reads.end());
  state.counters["read_ms"] = bestRead * 1e3;
  state.counters["x_read"] = *std::min_element(runs.begin(), runs.end()) / bestRead;
  state.counters["x_read_median"] = median(runs) / median(reads);
}

}  // namespace morvane::bench
