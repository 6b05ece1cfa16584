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
#include "core/analysis/ChannelOperations.h"
#include "core/recording/ChOperation.h"
#include "core/scoring/OpenRecording.h"
#include "core/scoring/SegmentSamples.h"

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
    const TOpenRecording::TOpenOutcome outcome = Rec.OpenRecording(path, steps);
    ShowNotices(outcome.Notices, Sink);  // as the window does
    return outcome.Result;
  }

  TempDir Dir;
  RecorderSink Sink;
  TOpenRecording Rec;
};

inline TChOperation MakeOperation(std::int32_t code, double parameter, std::int32_t a = 0, std::int32_t b = 0) {
  TChOperation o;
  o.Code = code;
  o.Parameter = parameter;
  o.Operand1 = a;
  o.Operand2 = b;
  return o;
}

// Operation lists whose results depend on samples across page boundaries:
// a derived copy D of channel `source` that differentiates and integrates,
// channel `target` minus D, smoothed, integrated, differentiated and delayed,
// and channel `source` offset. Returns D's index.
inline int AddPageOperations(TFileConfig& fc, int target, int source, std::int32_t pageSeconds) {
  const TChannelChange d = DuplicateChannel(fc, source, pageSeconds);
  EXPECT_TRUE(d.Error.empty()) << d.Error;
  auto set = [&](int k, std::vector<TChOperation> ops) {
    TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(k)];
    ch.Operations = std::move(ops);
    ch.OperationCount = static_cast<std::int32_t>(ch.Operations.size());
  };
  set(d.Channel, {MakeOperation(ChOp::Derivative, 3), MakeOperation(ChOp::Integral, 25)});
  set(target, {MakeOperation(ChOp::ChSubtract, 0, target, d.Channel), MakeOperation(ChOp::MovingAverage, 4),
               MakeOperation(ChOp::Integral, 30), MakeOperation(ChOp::Derivative, 2),
               MakeOperation(ChOp::DelayShift, 5)});
  set(source, {MakeOperation(ChOp::Add, 100)});
  return d.Channel;
}

// The samples page loading gives channel `channel` at recording segment
// `segment` (loads the page that holds it, or loads it again when `reload`).
inline std::vector<std::int16_t> PageLoaderSegment(TOpenRecording& rec, int channel, std::int64_t segment,
                                                  bool reload = false) {
  const std::int32_t page = static_cast<std::int32_t>(segment - segment % rec.PageSegments());
  if (reload || rec.LoadedPageStart() != page) {
    rec.GoToSegment(page);
    rec.LoadPages();
  }
  const TSegmentSamples s = TSegmentAccessor(rec).Segment(channel, segment);
  return {s.Int16.begin(), s.Int16.end()};
}

}  // namespace morvane::test
