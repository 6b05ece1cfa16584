// The README's demo recording (tools/demo_recording, tests/support/
// DemoRecording.h) shows the program working: with the default settings
// "Auto EMG" tells its Wake segments from its sleep segments, and the
// respiration search finds the breathing pauses it holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "ScoringTestUtil.h"
#include "core/scoring/AutoScore.h"
#include "core/scoring/Respiration.h"
#include "support/DemoRecording.h"

namespace morvane {
namespace {

constexpr int kHours = 1;
constexpr std::int64_t kSeconds = kHours * 3600;

class DemoRecording : public test::ScoringFixture {
 protected:
  void SetUp() override {
    const std::string path = WriteRecording(test::DemoRecordingWriter(kHours, false), "RAT1.ODF");
    ASSERT_EQ(Open(path, 0, kSeconds), TOpenRecording::OpenResult::Opened);
    Rec.SetAutoScoring(ChannelTypeId::EMG);
    ASSERT_TRUE(Rec.SetScoreWindow(0, kSeconds));
    ASSERT_TRUE(Rec.StartScoring());
    Sink.Clear();
  }

  // Segments whose automatic state is the demo's, REMS counting as NREMS
  // (automatic scoring tells Wake from sleep only), in percent.
  double Agreement() const {
    std::int64_t same = 0, all = 0;
    for (std::int64_t s = 0; s < kSeconds / test::kDemoSegmentSeconds; ++s, ++all) {
      const int demo = test::DemoStateAt(s * test::kDemoSegmentSeconds);
      const int scored = Rec.Score().Segments[static_cast<std::size_t>(s)].State();
      same += (demo == 1 ? scored == StateWake : scored == StateNREMS) ? 1 : 0;
    }
    return 100.0 * static_cast<double>(same) / static_cast<double>(all);
  }
};

TEST_F(DemoRecording, AutoEmgWithTheDefaultsTellsWakeFromSleep) {
  AutoScore(Rec, ChannelTypeId::EMG, Sink);
  EXPECT_GT(Agreement(), 95.0);
}

TEST_F(DemoRecording, TheRespirationSearchWithTheDefaultsFindsThePausesAndTheShallowStretches) {
  TProgress progress;
  const TRespirationResult found = DetectRespiratoryEvents(Rec, ChannelTypeId::EMG, {}, Sink, progress);
  ASSERT_EQ(found.Outcome, TRespirationResult::TOutcome::Completed) << found.Message;
  EXPECT_GT(Agreement(), 95.0);
  const TREvent& events = found.DetectedEvents;
  std::set<std::int64_t> apneaSegments, hypopneaSegments;
  for (int i = 0; i < events.ApneaCount; ++i) apneaSegments.insert(events.Apneas[static_cast<std::size_t>(i)].Segment);
  for (int i = 0; i < events.HypopneaCount; ++i)
    hypopneaSegments.insert(events.Hypopneas[static_cast<std::size_t>(i)].Segment);
  int pauses = 0, pausesFound = 0, shallow = 0, shallowFound = 0;
  for (const test::TDemoBreathingEvent& e : test::DemoBreathingEvents(kHours)) {
    const std::int64_t segment = e.StartSecond / test::kDemoSegmentSeconds;
    if (e.Pause) {
      ++pauses;
      pausesFound += apneaSegments.count(segment) > 0 ? 1 : 0;
    } else {
      ++shallow;
      shallowFound += hypopneaSegments.count(segment) > 0 ? 1 : 0;
    }
  }
  ASSERT_GT(pauses, 0);
  ASSERT_GT(shallow, 0);
  EXPECT_GE(pausesFound * 10, pauses * 9) << pausesFound << " of " << pauses << " pauses";
  EXPECT_GE(shallowFound * 10, shallow * 9) << shallowFound << " of " << shallow << " shallow stretches";
  // Breathing as usual is no event.
  EXPECT_LE(events.ApneaCount, pauses) << events.ApneaCount << " apneas";
  EXPECT_LE(events.HypopneaCount, shallow + pauses) << events.HypopneaCount << " hypopneas";
}

}  // namespace
}  // namespace morvane
