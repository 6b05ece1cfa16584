// FFT group summary speed: sixteen subjects of 24-hour spectrum files (4 FFT
// channels of 41 bins, 10-second segments) and their score files, summarised
// in 12 blocks of 10 bands, side by side with reading the same files from the
// page cache with plain freads. Goal: the summary takes at most 1.5 times as
// long as the read (wall time; the summary reads its subjects on several
// threads). The files are made once in the temporary folder and kept.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/common/Progress.h"
#include "core/summary/FFTSummary.h"
#include "support/SpectrumFileWriter.h"

namespace {

namespace lf = morvane::listfiles;
constexpr int kSubjects = 16;
constexpr std::int64_t kSegments = 8640;

std::string Folder() {
  const auto dir = std::filesystem::temp_directory_path() / "morvane-bench-fftsummary";
  std::filesystem::create_directories(dir);
  return dir.string();
}

std::string Path(int subject, const char* ext) { return Folder() + "/RAT" + std::to_string(subject) + ext; }

void MakeFiles() {
  for (int i = 0; i < kSubjects; ++i) {
    if (std::filesystem::exists(Path(i, ".PDD")) && std::filesystem::exists(Path(i, ".slp"))) continue;
    lf::SpectrumFileLayout layout;
    for (int c = 0; c < 4; ++c) layout.AD.push_back(lf::SpectrumChannel{true, 0, 41});
    layout.Segments = kSegments;
    layout.Power = [i](std::int64_t s, int c, int bin) {
      return 1.0f + static_cast<float>((s * 7 + c * 3 + bin + i) % 50);
    };
    lf::WriteBytes(Path(i, ".PDD"), lf::SpectrumFile(layout));
    lf::Bytes scores(static_cast<std::size_t>(kSegments));
    for (std::size_t k = 0; k < scores.size(); ++k) scores[k] = static_cast<std::uint8_t>(k / 30 % 3 + 1);
    lf::WriteBytes(Path(i, ".slp"), lf::ScoreFile(10, scores));
  }
}

morvane::FFTSummaryInput Input() {
  morvane::FFTSummaryInput in;
  in.TotalHours = 24;
  auto& p = in.Parameter;
  p.GroupCount = 4;
  p.BlockMinutes = 120;
  p.HighBin = 41;
  p.BandCount = 10;
  for (int k = 0; k < 10; ++k) p.Bands[static_cast<std::size_t>(k)] = morvane::TFFTParameter::BandFromBinNumbers(2 + 4 * k, 5 + 4 * k);
  p.SetLimits(100000, 90, 100000, 90);
  in.Groups.resize(4);
  for (int i = 0; i < kSubjects; ++i) {
    morvane::FFTFileRow row;
    row.SpectrumDir = row.ScoreDir = Folder();
    row.SpectrumFile = "RAT" + std::to_string(i) + ".PDD";
    row.ScoreFile = "RAT" + std::to_string(i) + ".slp";
    row.Group = i % 4 + 1;
    row.SubjectId = i / 4 + 1;
    row.SelectedChannel = i % 4 + 1;
    in.Files.push_back(row);
  }
  return in;
}

void BM_ReadFiles(benchmark::State& state) {
  MakeFiles();
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    std::int64_t total = 0;
    for (int i = 0; i < kSubjects; ++i)
      for (const char* ext : {".slp", ".PDD"}) {
        std::FILE* f = std::fopen(Path(i, ext).c_str(), "rb");
        if (!f) continue;
        std::size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) total += static_cast<std::int64_t>(n);
        std::fclose(f);
      }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Summary(benchmark::State& state) {
  MakeFiles();
  const auto input = Input();
  morvane::TProgress progress;
  for (auto _ : state) {
    auto run = morvane::ComputeFFTSummary(input, progress);
    if (!run || !run.Value().Messages.empty()) state.SkipWithError("the summary refused its input");
    benchmark::DoNotOptimize(run);
  }
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
