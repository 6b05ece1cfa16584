// Original-data export speed on a 24-hour recording (four 16-bit channels at
// 256 Hz and a float temperature at 1 Hz, 10-s records), from the page cache,
// side by side with `cp` of the same file: extraction to a new original data
// file, the raw DAT export and the EDF export should each reach at least half
// of cp's speed. The recording is made once in the temporary folder and kept.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/export/OriginalData.h"
#include "support/RecordingWriter.h"

namespace {

namespace fs = std::filesystem;

std::string Source() {
  const std::string path = (fs::temp_directory_path() / "morvane-bench-export-24h.ODF").string();
  morvane::test::RecordingWriter w;
  w.RecordDuration(10);
  for (int c = 0; c < 4; ++c) {
    morvane::test::AdChannel a;
    a.sampleRate = 256;
    a.label = "EEG" + std::to_string(c + 1);
    w.AddAd(a);
  }
  w.AddAd(morvane::test::FloatChannel(1));
  w.Records(24 * 360);
  std::error_code ec;
  if (fs::file_size(path, ec) != static_cast<std::uintmax_t>(w.FileSize()) || ec) w.Write(path);
  return path;
}

std::string Target(const char* ext) {
  return (fs::temp_directory_path() / (std::string("morvane-bench-export-out.") + ext)).string();
}

void BM_CopyWithCp(benchmark::State& state) {
  const std::string src = Source();
  const std::string dst = Target("cp");
  const std::string cmd = "cp '" + src + "' '" + dst + "'";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(src)));
  fs::remove(dst);
}
BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond)->UseRealTime();

enum class Kind { Odf, Data, Edf };

void RunExport(benchmark::State& state, Kind kind) {
  const std::string src = Source();
  morvane::TOriginalData data;
  if (!data.Open(src).Ok()) {
    state.SkipWithError("cannot open the recording");
    return;
  }
  const morvane::TExportRequest request{0, 86400, {true, true, true, true, true}};
  const std::string dst = Target(kind == Kind::Odf ? "ODF" : kind == Kind::Data ? "DAT" : "EDF");
  morvane::TProgress control;
  for (auto _ : state) {
    const morvane::TExportResult r = kind == Kind::Odf    ? data.ExtractODF(dst, request, control)
                                     : kind == Kind::Data ? data.ExportData(dst, request, control)
                                                          : data.ExportEDF(dst, request, control);
    if (!r.Ok()) state.SkipWithError(r.Error.Text.c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(src)));
  fs::remove(dst);
}

void BM_ExtractODF(benchmark::State& state) { RunExport(state, Kind::Odf); }
void BM_ExportData(benchmark::State& state) { RunExport(state, Kind::Data); }
void BM_ExportEDF(benchmark::State& state) { RunExport(state, Kind::Edf); }
BENCHMARK(BM_ExtractODF)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportEDF)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
