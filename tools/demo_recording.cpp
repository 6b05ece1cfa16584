// Writes a small synthetic recording to try Morvane with:
//   demo_recording <path.ODF> [hours] [ecg] [video]
// EEG, EMG, temperature and respiration (and with "ecg" an ECG channel), as
// tests/support/DemoRecording.h describes, and beside it what the recording
// holds: <stem>-states.csv (the state of every 10-s segment) and
// <stem>-breathing.csv (the pauses and shallow stretches of the breathing),
// to compare "Auto EMG" and the respiration search with. "video" sets the
// recording's video flag and writes a video mark file (<stem>.VMK) beside it;
// the video itself (<stem>.avi) is made with ffmpeg:
//   ffmpeg -f lavfi -i testsrc=size=320x240:rate=5:duration=3600 -c:v mjpeg -pix_fmt yuvj420p <stem>.avi
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "DemoOutput.h"
#include "support/DemoRecording.h"

using namespace morvane::test;

namespace {
const char kUsage[] =
    "usage: demo_recording <path.ODF> [hours] [ecg] [video]\n"
    "  Writes a synthetic recording of `hours` hours (1 .. 168, default 2) with\n"
    "  EEG, EMG, temperature and respiration channels, and beside it\n"
    "  <stem>-states.csv (the state of every 10-s segment) and\n"
    "  <stem>-breathing.csv (its breathing pauses and shallow stretches).\n"
    "  ecg    adds an ECG channel (1000 Hz)\n"
    "  video  sets the video flag and writes a video mark file <stem>.VMK; make\n"
    "         the video itself with ffmpeg:\n"
    "         ffmpeg -f lavfi -i testsrc=size=320x240:rate=5:duration=3600 \\\n"
    "                -c:v mjpeg -pix_fmt yuvj420p <stem>.avi\n";

int Usage(std::FILE* out, int code) {
  std::fputs(kUsage, out);
  return code;
}

// A whole decimal number, nothing else; -1 when `text` is not one.
int WholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 6) return -1;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}
}  // namespace

int Run(int argc, char** argv) {
  // Anything not understood prints the usage and writes nothing.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help" || a == "-?" || a == "help") return Usage(stdout, 0);
  }
  if (argc < 2 || argv[1][0] == '\0' || argv[1][0] == '-') return Usage(stderr, 2);
  int hours = 2;
  bool withEcg = false;
  bool video = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "ecg") {
      withEcg = true;
    } else if (a == "video") {
      video = true;
    } else if (i == 2 && WholeNumber(a) >= 0) {
      hours = WholeNumber(a);
      if (hours <= 0 || hours > 24 * 7) {
        std::fprintf(stderr, "demo_recording: hours must be 1 .. 168, not %s\n", a.c_str());
        return 2;
      }
    } else {
      std::fprintf(stderr, "demo_recording: unknown argument \"%s\"\n", a.c_str());
      return Usage(stderr, 2);
    }
  }
  RecordingWriter w = DemoRecordingWriter(hours, withEcg);
  w.VideoFlag(video);
  // A folder that does not exist yet is made.
  if (!demo::MakeFolderOf("demo_recording", argv[1])) return 1;
  w.Write(argv[1]);
  std::printf("wrote %s (%d hours%s)\n", argv[1], hours, withEcg ? ", with ECG" : "");
  std::string stem = argv[1];
  const std::size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos && stem.find_first_of("/\\", dot) == std::string::npos) stem.resize(dot);
  // What the recording holds, to compare automatic scoring and the
  // respiration search with.
  for (const auto& [suffix, text] : {std::pair{std::string("-states.csv"), DemoStatesCsv(hours)},
                                     std::pair{std::string("-breathing.csv"), DemoBreathingCsv(hours)}}) {
    std::ofstream out(stem + suffix, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
      std::fprintf(stderr, "demo_recording: cannot write %s%s\n", stem.c_str(), suffix.c_str());
      return 1;
    }
  }
  std::printf("wrote %s-states.csv and %s-breathing.csv (what the recording holds)\n", stem.c_str(), stem.c_str());
  if (video) {
    std::ofstream mark(stem + ".VMK", std::ios::binary);
    mark << std::string(112, '\0');
    mark.close();
    if (!mark) {
      std::fprintf(stderr, "demo_recording: cannot write %s.VMK\n", stem.c_str());
      return 1;
    }
    std::printf("wrote %s.VMK; make %s.avi with ffmpeg (see demo_recording --help)\n", stem.c_str(),
                stem.c_str());
  }
  return 0;
}

int main(int argc, char** argv) {
  return demo::Guarded("demo_recording", [&] { return Run(argc, argv); });
}
