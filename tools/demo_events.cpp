// Companion files to try the stimulation tools with:
//   demo_events <recording.ODF> [hours]   writes the event file beside the
//       recording (<STEM>.EVE, 16-byte events): a 45-s stimulation starting
//       34 s into every 20 minutes from minute 10 on.
//   demo_events --do <path.ODF>           writes a small recording with one
//       digital-output channel (7 Hz, 10-s records, three records) for the
//       digital-output list.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DemoOutput.h"
#include "core/common/FileUtil.h"
#include "support/EventFileWriter.h"
#include "support/RecordingWriter.h"

using namespace morvane::test;

namespace {
int Run(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--do") == 0) {
    RecordingWriter w;
    w.RecordDuration(10).AddAd({.sampleRate = 4}).AddAd(FloatChannel(1)).AddDo({.sampleRate = 7, .label = "Stim"});
    w.DoSamples([](int, std::int64_t k) { return static_cast<std::uint8_t>(k % 256); }).Records(3);
    if (!demo::MakeFolderOf("demo_events", argv[2])) return 1;
    w.Write(argv[2]);
    std::printf("wrote %s\n", argv[2]);
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: demo_events <recording.ODF> [hours] | demo_events --do <path.ODF>\n");
    return 2;
  }
  const int hours = argc > 2 ? std::atoi(argv[2]) : 2;
  if (hours <= 0 || hours > 24 * 7) {
    std::fprintf(stderr, "hours must be 1 .. 168\n");
    return 2;
  }
  EventFileWriter w;
  w.Kind(0);
  for (std::uint32_t start = 600 + 34; start + 45 <= static_cast<std::uint32_t>(hours) * 3600; start += 1200)
    w.AddSeconds(start).AddSeconds(start + 45);
  const std::string path = morvane::CompanionPath(argv[1], ".EVE");
  if (!demo::MakeFolderOf("demo_events", path)) return 1;
  w.Write(path);
  std::printf("wrote %s\n", path.c_str());
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  return demo::Guarded("demo_events", [&] { return Run(argc, argv); });
}
