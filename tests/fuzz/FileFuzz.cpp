// libFuzzer entry of one file kind (MORVANE_FUZZ_FORMAT, e.g. "slp"): every
// input is written as that file in a folder of this process (in /dev/shm when
// there is one, so that the syncs of the writes cost nothing) and used the
// way the application uses it (FileExercise.h). Crashes, sanitizer reports
// and broken invariants are findings.
#include <sched.h>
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

// Keeps this process on one of the processors it was given (each worker of
// a -jobs run picks its own by its pid; the process that starts the workers
// is left alone, as they would inherit its one processor). The page readers
// then size their crews to the caller alone: every input still runs the same
// reading and processing tasks (a fuzzer's small files make one task of each
// run anyway), without starting and ending three threads per opened
// recording, which made the unmapping of every freed block a cross-processor
// flush and cost more than half of each input's time.
void KeepToOneProcessor() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  const int count = CPU_COUNT(&allowed);
  if (count <= 1) return;
  int pick = static_cast<int>(getpid() % count);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed) || pick-- > 0) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
    return;
  }
}

// A process that only starts and watches workers.
bool StartsWorkers(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    for (const char* flag : {"-jobs=", "-workers=", "-fork="})
      if (a.rfind(flag, 0) == 0 && a != std::string(flag) + "0") return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::atexit(RemoveFolder);
  if (!argc || !argv || !StartsWorkers(*argc, *argv)) KeepToOneProcessor();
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
