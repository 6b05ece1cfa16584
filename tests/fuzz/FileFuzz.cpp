// libFuzzer entry of one file kind (MORVANE_FUZZ_FORMAT, e.g. "slp"): every
// input is written as that file in a folder of this process (in /dev/shm when
// there is one, so that the syncs of the writes cost nothing) and used the
// way the application uses it (FileExercise.h). Crashes, sanitizer reports
// and broken invariants are findings.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FileExercise.h"

namespace {

// Never destroyed: the exit handler below still needs it.
const std::string& Folder() {
  static const std::string* folder = [] {
    std::error_code ec;
    const std::string base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
    return new std::string(base + "/morvane-fuzz-" + std::to_string(getpid()) + "/" + MORVANE_FUZZ_FORMAT);
  }();
  return *folder;
}

void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(Folder()).parent_path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvane::test::FuzzFormat format;
  if (!morvane::test::FormatFromName(MORVANE_FUZZ_FORMAT, format)) std::abort();
  const std::vector<std::uint8_t> bytes(data, data + size);
  const morvane::test::FileOutcome out = morvane::test::ExerciseFile(format, Folder(), bytes);
  if (!out.fault.empty()) {
    std::fprintf(stderr, "broken invariant: %s\n", out.fault.c_str());
    std::abort();
  }
  return 0;
}
