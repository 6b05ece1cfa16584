// libFuzzer entry: every input is written as a recording file and opened and
// read through the file model. Crashes, sanitizer reports and broken
// invariants are findings.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "OdfExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/morvane-fuzz-" + std::to_string(getpid()) + ".ODF";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (!ok) {
    std::remove(path.c_str());
    return 0;
  }
  const morvane::test::OdfOutcome out = morvane::test::ExerciseRecording(path);
  std::remove(path.c_str());  // a fresh file each time: rewriting one in place forces flushes
  if (!out.fault.empty()) {
    std::fprintf(stderr, "broken invariant: %s\n", out.fault.c_str());
    std::abort();
  }
  return 0;
}
