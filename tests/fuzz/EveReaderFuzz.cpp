// libFuzzer entry: every input is written as an event file and loaded and
// used the way the scoring window and the stimulation summary use it.
// Crashes, sanitizer reports and broken invariants are findings.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EveExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/morvane-fuzz-" + std::to_string(getpid()) + ".EVE";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (!ok) {
    std::remove(path.c_str());
    return 0;
  }
  const morvane::test::EveOutcome out = morvane::test::ExerciseEventFile(path);
  std::remove(path.c_str());
  if (!out.fault.empty()) {
    std::fprintf(stderr, "broken invariant: %s\n", out.fault.c_str());
    std::abort();
  }
  return 0;
}
