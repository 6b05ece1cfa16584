#pragma once
// Shared pieces of the scoring tests: a message sink that records every box
// and status line, and a fixture holding a temporary folder and an open
// recording object wired to that sink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RecordingSink.h"
#include "support/RecordingWriter.h"
#include "support/ScoreFileWriter.h"
#include "support/TempDir.h"
#include "core/common/MessageSink.h"
#include "core/scoring/OpenRecording.h"

namespace morvane::test {

using RecorderSink = RecordingSink;

// One AD channel at 1 sample per second whose sample of recording second s is
// s % 30000 + 1 + 1000 x channel (never 0, so cleared samples stand out).
inline double SecondSample(int channel, std::int64_t s) {
  return static_cast<double>(s % 30000 + 1 + 1000 * channel);
}

class ScoringFixture : public ::testing::Test {
 protected:
  ScoringFixture() {
    Rec.SetMessageSink(&Sink);
    Rec.SetScreenWidth(1920);  // 180 segments a page
  }

  // A 1-Hz recording with 10-second records holding `seconds` seconds: two
  // 16-bit AD channels, one float AD channel, one DO channel (version 2.2).
  RecordingWriter OneHertzWriter(std::int64_t seconds) const {
    RecordingWriter w;
    AdChannel eeg;
    eeg.sampleRate = 1;
    AdChannel emg;
    emg.sampleRate = 1;
    emg.channelType = 1;
    emg.label = "EMG";
    emg.typeName = "EMG";
    DoChannel out;
    out.sampleRate = 1;
    w.RecordDuration(10).AddAd(eeg).AddAd(emg).AddAd(FloatChannel(1)).AddDo(out).Records(seconds / 10);
    w.AdSamples(SecondSample);
    w.DoSamples([](int, std::int64_t s) { return static_cast<std::uint8_t>(s % 250 + 1); });
    return w;
  }

  std::string WriteRecording(const RecordingWriter& w, const std::string& name = "rat1.odf") {
    const std::string path = Dir.File(name);
    w.Write(path);
    return path;
  }

  // Opens a recording with the score window [start, end) seconds.
  TOpenRecording::OpenResult Open(const std::string& path, std::int64_t start = 0, std::int64_t end = -1) {
    TOpenRecording::TOpenSteps steps;
    if (end >= 0) steps.ScoreWindowSeconds = [start, end]() {
      return std::optional<std::pair<std::int64_t, std::int64_t>>({start, end});
    };
    return Rec.OpenRecording(path, steps);
  }

  TempDir Dir;
  RecorderSink Sink;
  TOpenRecording Rec;
};

}  // namespace morvane::test
