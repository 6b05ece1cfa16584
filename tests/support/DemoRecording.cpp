/*
 * Builds a deterministic demo recording whose signals follow a sleep state that repeats every 30
 * minutes: minutes 0–7 Wake, 8–24 NREMS, 25–29 REMS. The sample callback feeds EEG, EMG,
 * temperature, respiration and optionally ECG channels, in the order they are added. Breathing
 * pauses and shallow stretches are placed only in sleep, and the CSV texts list the expected state
 * of each segment and each breathing event, to compare with what scoring finds.
 */
#include "support/DemoRecording.h"

#include <cmath>

#include "support/SyntheticEcg.h"

namespace morvane::test {
namespace {

constexpr double kPi = 3.14159265358979;
constexpr int kRspRate = 32;
constexpr int kBrainRate = 128;

// Deterministic noise in [-1, 1].
double Noise(std::int64_t i, int salt) {
  // The sample index and salt are hashed into one integer. The remainder modulo 20001 lies in
  // 0..20000 and maps onto [-1, 1], and each channel uses its own salt so their noise differs.
  std::uint32_t x = static_cast<std::uint32_t>(i * 2654435761u) ^ static_cast<std::uint32_t>(salt * 40503u);
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  return (static_cast<double>(x % 20001) - 10000.0) / 10000.0;
}

bool Asleep(std::int64_t second) { return DemoStateAt(second) != 1; }

// Pauses at 2:34 into every 5 minutes, shallow stretches at 3:24 into every
// 7, each 3 s, in sleep only.
bool PauseAt(std::int64_t second) { return second % 300 >= 154 && second % 300 < 157 && Asleep(second); }
bool ShallowAt(std::int64_t second) { return second % 420 >= 204 && second % 420 < 207 && Asleep(second); }

double Respiration(std::int64_t sample) {
  // At 32 Hz, breathing in sleep has a 24-sample period at depth 1000, scaled to 0.25 in shallow
  // seconds and flat zero in pauses, while waking breathing is faster and shallower, with a
  // 16-sample period at 500.
  const std::int64_t second = sample / kRspRate;
  if (PauseAt(second)) return 0;
  const double depth = ShallowAt(second) ? 0.25 : 1.0;
  if (!Asleep(second)) return 500 * std::sin(2 * kPi * sample / 16.0) + 40 * Noise(sample, 5);
  return depth * (1000 * std::sin(2 * kPi * sample / 24.0) + 30 * Noise(sample, 5));
}

double Eeg(std::int64_t sample) {
  const double t = static_cast<double>(sample) / kBrainRate;
  // NREMS is large slow waves at 1.5 and 0.7 Hz, REMS a 7 Hz rhythm, and Wake a small 20 Hz
  // rhythm, each with its own noise salt.
  switch (DemoStateAt(sample / kBrainRate)) {
    case 2: return 300 * std::sin(2 * kPi * 1.5 * t) + 120 * std::sin(2 * kPi * 0.7 * t) + 40 * Noise(sample, 1);
    case 3: return 150 * std::sin(2 * kPi * 7.0 * t) + 30 * Noise(sample, 2);
    default: return 60 * std::sin(2 * kPi * 20.0 * t) + 50 * Noise(sample, 3);
  }
}

// Automatic scoring compares each segment's muscle tone with the average of
// the even (sleep) segments and calls Wake what lies 20 % above it: the REMS
// tone stays close enough to the NREMS one that the average, which both
// make, keeps the NREMS segments below that line.
double Emg(std::int64_t sample) {
  const std::int64_t second = sample / kBrainRate;
  switch (DemoStateAt(second)) {
    case 2: return 25 * Noise(sample, 4);
    case 3: return 18 * Noise(sample, 4);
    // Wake tone has bursts: the first 2 of every 7 seconds at 480, the rest at 80, both well above
    // the sleep levels of 25 and 18.
    default: return ((second % 7) < 2 ? 480 : 80) * Noise(sample, 4);
  }
}

}  // namespace

int DemoStateAt(std::int64_t second) {
  // Second 1000 is minute 16, so NREMS; second 1600 is minute 26, so REMS; second 1900 is minute
  // 31, which wraps to 1, so Wake.
  const int minute = static_cast<int>((second / 60) % 30);
  if (minute < 8) return 1;
  if (minute < 25) return 2;
  return 3;
}

const char* DemoStateName(int state) {
  switch (state) {
    case 1: return "Wake";
    case 2: return "NREMS";
    case 3: return "REMS";
    default: return "Undefined";
  }
}

std::vector<TDemoBreathingEvent> DemoBreathingEvents(int hours) {
  std::vector<TDemoBreathingEvent> events;
  const std::int64_t end = static_cast<std::int64_t>(hours) * 3600;
  for (std::int64_t s = 0; s < end; ++s) {
    const bool pause = PauseAt(s), shallow = ShallowAt(s);
    // An event starts at a stretch second whose previous second was not of the same kind, and
    // every stretch second then adds one to the latest event. The first pause in sleep starts at
    // second 754 (minute 12) and yields start 754, 3 seconds, pause.
    if ((pause || shallow) && !(s > 0 && (PauseAt(s - 1) == pause && ShallowAt(s - 1) == shallow)))
      events.push_back({s, 0, pause});
    if (pause || shallow) ++events.back().Seconds;
  }
  return events;
}

RecordingWriter DemoRecordingWriter(int hours, bool ecg) {
  AdChannel eeg;
  eeg.label = "EEG1";
  eeg.sampleRate = kBrainRate;
  eeg.fftEnabled = true;
  eeg.showSpectrum = true;
  eeg.fftHighBin = 101;
  eeg.fftWindowSize = 256;
  eeg.fftWindowType = 1;
  AdChannel emg;
  emg.channelType = 1;
  emg.label = "EMG";
  emg.typeName = "EMG";
  emg.sampleRate = kBrainRate;
  AdChannel tmp = FloatChannel(1, "TMP");
  tmp.channelType = 2;
  tmp.typeName = "TMP";
  tmp.unit = "C";
  AdChannel rsp;
  rsp.channelType = 7;
  rsp.label = "RSP";
  rsp.typeName = "RSP";
  rsp.unit = "mL";
  rsp.sampleRate = kRspRate;

  RecordingWriter w;
  w.RecordDuration(kDemoSegmentSeconds).RecordingName("Demo subject").StartDate(46000).StartTime(0.375);
  w.AddAd(eeg).AddAd(emg).AddAd(tmp).AddAd(rsp);
  if (ecg) {
    AdChannel ecgChannel;
    ecgChannel.channelType = 5;
    ecgChannel.label = "ECG";
    ecgChannel.typeName = "ECG";
    ecgChannel.sampleRate = 1000;
    w.AddAd(ecgChannel);
  }
  const SyntheticEcg heart(1000, {170, 180, 190, 180});
  // The ECG generator is captured by value in the callback. Channel numbers follow the order of
  // AddAd, so default serves the ECG channel when it is added.
  w.AdSamples([heart](int channel, std::int64_t sample) -> double {
    switch (channel) {
      case 0: return Eeg(sample);
      case 1: return Emg(sample);
      // Temperature swings by 0.5 around 36.5 with a period of 86400 samples.
      case 2: return 36.5 + 0.5 * std::sin(2 * kPi * static_cast<double>(sample) / 86400.0);
      case 3: return Respiration(sample);
      default: return heart.Sample(sample);
    }
  });
  // The record count is the whole seconds divided by the segment length, in integer division.
  w.Records(static_cast<std::int64_t>(hours) * 3600 / kDemoSegmentSeconds);
  return w;
}

std::string DemoStatesCsv(int hours) {
  std::string out = "segment,state\n";
  const std::int64_t segments = static_cast<std::int64_t>(hours) * 3600 / kDemoSegmentSeconds;
  for (std::int64_t s = 0; s < segments; ++s)
    out += std::to_string(s + 1) + "," + DemoStateName(DemoStateAt(s * kDemoSegmentSeconds)) + "\n";
  return out;
}

std::string DemoBreathingCsv(int hours) {
  std::string out = "start_s,seconds,segment,kind\n";
  for (const TDemoBreathingEvent& e : DemoBreathingEvents(hours))
    out += std::to_string(e.StartSecond) + "," + std::to_string(e.Seconds) + "," +
           std::to_string(e.StartSecond / kDemoSegmentSeconds + 1) + "," + (e.Pause ? "pause" : "shallow") + "\n";
  return out;
}

}  // namespace morvane::test
