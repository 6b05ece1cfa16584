// Writes a small synthetic recording to try Morvane with:
//   demo_recording <path.ODF> [hours] [video]
// "video" sets the recording's video flag and writes a video mark file
// (<stem>.VMK) beside it; the video itself (<stem>.avi) is made with ffmpeg:
//   ffmpeg -f lavfi -i testsrc=size=320x240:rate=5:duration=3600 -c:v mjpeg -pix_fmt yuvj420p <stem>.avi
// EEG (128 Hz), EMG (128 Hz) and a temperature channel (1 Hz float). Wake
// stretches have fast low EEG and bursting EMG; NREMS stretches slow, large EEG
// and a quiet EMG; REMS theta with a silent EMG.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/RecordingWriter.h"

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

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: demo_recording <path.ODF> [hours]\n");
    return 2;
  }
  const int hours = argc > 2 ? std::atoi(argv[2]) : 2;
  if (hours <= 0 || hours > 24 * 7) {
    std::fprintf(stderr, "hours must be 1 .. 168\n");
    return 2;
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
  w.AddAd(eeg).AddAd(emg).AddAd(tmp);
  w.AdSamples([](int channel, std::int64_t sample) -> double {
    const double pi = 3.14159265358979;
    if (channel == 2) return 36.5 + 0.5 * std::sin(2 * pi * sample / 86400.0);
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
  bool video = false;
  for (int i = 3; i < argc; ++i) video = video || std::string(argv[i]) == "video";
  w.VideoFlag(video);
  w.Write(argv[1]);
  std::printf("wrote %s (%d hours)\n", argv[1], hours);
  if (video) {
    std::string stem = argv[1];
    const std::size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos && stem.find_first_of("/\\", dot) == std::string::npos) stem.resize(dot);
    std::ofstream(stem + ".VMK", std::ios::binary) << std::string(112, '\0');
    std::printf("wrote %s.VMK; make %s.avi with ffmpeg (see the top of tools/demo_recording.cpp)\n", stem.c_str(),
                stem.c_str());
  }
  return 0;
}
