// Writes a small synthetic recording to try Morvane with:
//   demo_recording <path.ODF> [hours] [ecg] [video]
// EEG (128 Hz), EMG (128 Hz), a temperature channel (1 Hz float) and a
// respiration channel (32 Hz: breaths every 0.75 s in sleep, faster and
// shallower in Wake, with a 3-s pause every 5 minutes and a shallow 3-s
// stretch every 7 minutes); with "ecg", also an ECG channel (1000 Hz, 16-bit)
// whose RR intervals repeat 170, 180, 190 and 180 ms: 5.56 beats a second,
// 333.3 a minute. "video" sets the recording's video flag and writes a video
// mark file (<stem>.VMK) beside it; the video itself (<stem>.avi) is made with
// ffmpeg:
//   ffmpeg -f lavfi -i testsrc=size=320x240:rate=5:duration=3600 -c:v mjpeg -pix_fmt yuvj420p <stem>.avi
// Wake
// stretches have fast low EEG and bursting EMG; NREMS stretches slow, large EEG
// and a quiet EMG; REMS theta with a silent EMG.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "DemoOutput.h"
#include "support/RecordingWriter.h"
#include "support/SyntheticEcg.h"

using namespace morvane::test;

namespace {
// State of the 10-s segment holding second t: 1 Wake, 2 NREMS, 3 REMS.
int StateAt(std::int64_t second) {
  const std::int64_t minute = second / 60;
  const int cycle = static_cast<int>(minute % 30);
  if (cycle < 8) return 1;
  if (cycle < 25) return 2;
  return 3;
}
double Noise(std::int64_t i, int salt) {
  std::uint32_t x = static_cast<std::uint32_t>(i * 2654435761u) ^ static_cast<std::uint32_t>(salt * 40503u);
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  return (static_cast<double>(x % 20001) - 10000.0) / 10000.0;
}
}  // namespace

namespace {
const char kUsage[] =
    "usage: demo_recording <path.ODF> [hours] [ecg] [video]\n"
    "  Writes a synthetic recording of `hours` hours (1 .. 168, default 2) with\n"
    "  EEG, EMG, temperature and respiration channels.\n"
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
  AdChannel eeg;
  eeg.label = "EEG1";
  eeg.fftEnabled = true;
  eeg.showSpectrum = true;
  eeg.fftHighBin = 101;
  eeg.fftWindowSize = 256;
  eeg.fftWindowType = 1;
  AdChannel emg;
  emg.channelType = 1;
  emg.label = "EMG";
  emg.typeName = "EMG";
  AdChannel tmp = FloatChannel(1, "TMP");
  tmp.channelType = 2;
  tmp.typeName = "TMP";
  tmp.unit = "C";

  RecordingWriter w;
  w.RecordDuration(10).RecordingName("Demo subject").StartDate(46000).StartTime(0.375);
  AdChannel rsp;
  rsp.channelType = 7;
  rsp.label = "RSP";
  rsp.typeName = "RSP";
  rsp.unit = "mL";
  rsp.sampleRate = 32;
  w.AddAd(eeg).AddAd(emg).AddAd(tmp).AddAd(rsp);
  AdChannel ecgChannel;
  ecgChannel.channelType = 5;
  ecgChannel.label = "ECG";
  ecgChannel.typeName = "ECG";
  ecgChannel.sampleRate = 1000;
  if (withEcg) w.AddAd(ecgChannel);
  const SyntheticEcg ecg(1000, {170, 180, 190, 180});
  w.AdSamples([&ecg](int channel, std::int64_t sample) -> double {
    const double pi = 3.14159265358979;
    if (channel == 4) return ecg.Sample(sample);
    if (channel == 2) return 36.5 + 0.5 * std::sin(2 * pi * sample / 86400.0);
    if (channel == 3) {
      const std::int64_t second = sample / 32;
      if (second % 300 >= 154 && second % 300 < 157) return 0;  // a pause
      const double depth = second % 420 >= 204 && second % 420 < 207 ? 0.25 : 1.0;  // shallow
      if (StateAt(second) == 1) return depth * (500 * std::sin(2 * pi * sample / 16.0) + 40 * Noise(sample, 5));
      return depth * (1000 * std::sin(2 * pi * sample / 24.0) + 30 * Noise(sample, 5));
    }
    const std::int64_t second = sample / 128;
    const double t = sample / 128.0;
    const int state = StateAt(second);
    if (channel == 0) {
      if (state == 2) return 300 * std::sin(2 * pi * 1.5 * t) + 120 * std::sin(2 * pi * 0.7 * t) + 40 * Noise(sample, 1);
      if (state == 3) return 150 * std::sin(2 * pi * 7.0 * t) + 30 * Noise(sample, 2);
      return 60 * std::sin(2 * pi * 20.0 * t) + 50 * Noise(sample, 3);
    }
    const double burst = (state == 1 && (second % 7) < 2) ? 400 : 0;
    const double tone = state == 1 ? 80 : state == 2 ? 25 : 6;
    return (tone + burst) * Noise(sample, 4);
  });
  w.Records(static_cast<std::int64_t>(hours) * 360);
  w.VideoFlag(video);
  // A folder that does not exist yet is made.
  if (!demo::MakeFolderOf("demo_recording", argv[1])) return 1;
  w.Write(argv[1]);
  std::printf("wrote %s (%d hours%s)\n", argv[1], hours, withEcg ? ", with ECG" : "");
  if (video) {
    std::string stem = argv[1];
    const std::size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos && stem.find_first_of("/\\", dot) == std::string::npos) stem.resize(dot);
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
