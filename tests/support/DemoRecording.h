#pragma once
// The synthetic recording of the demo tool (tools/demo_recording.cpp) and
// what it holds, shared with the test that checks that automatic scoring and
// the respiration search find it.
//
// Segments of 10 s in cycles of 30 minutes: 8 minutes Wake, 17 NREMS, 5 REMS.
//  - EEG (128 Hz): Wake fast and low, NREMS slow (0.7 and 1.5 Hz) and large,
//    REMS theta (7 Hz).
//  - EMG (128 Hz): Wake a high tone with a burst of movement every 7 s;
//    NREMS an even, low tone; REMS a lower one still. "Auto EMG" calls the
//    Wake segments Wake and both kinds of sleep NREMS (it tells Wake from
//    sleep only; REMS is scored by hand).
//  - Temperature (1 Hz float), a slow daily wave around 36.5 C.
//  - Respiration (32 Hz): breaths every 0.75 s in sleep, faster and shallower
//    in Wake; in sleep a 3-s pause (an apnea) every 5 minutes and a 3-s
//    stretch at a quarter of the depth (a hypopnea) every 7 minutes.
//  - With `ecg`, an ECG channel (1000 Hz) whose RR intervals repeat 170, 180,
//    190 and 180 ms.
//
// Contracts
//  - Everything here follows from the arguments alone: the same hours give
//    the same bytes, states and events.
//  - DemoBreathingEvents lists exactly the pauses and shallow stretches the
//    respiration channel holds, in time order, each inside one segment.
#include <cstdint>
#include <string>
#include <vector>

#include "support/RecordingWriter.h"

namespace morvane::test {

inline constexpr int kDemoSegmentSeconds = 10;

// 1 Wake, 2 NREMS, 3 REMS: the state of the segment holding `second`.
int DemoStateAt(std::int64_t second);
const char* DemoStateName(int state);

// A pause (no breathing) or a shallow stretch of the respiration channel.
struct TDemoBreathingEvent {
  std::int64_t StartSecond = 0;
  std::int32_t Seconds = 0;
  bool Pause = true;  // false: a shallow stretch
};
std::vector<TDemoBreathingEvent> DemoBreathingEvents(int hours);

// The recording: EEG, EMG, TMP and RSP channels (and ECG with `ecg`),
// `hours` hours of 10-s records.
RecordingWriter DemoRecordingWriter(int hours, bool ecg);

// "segment,state" lines (a header line first) for every segment, and
// "start_s,seconds,segment,kind" lines for the breathing events; segments
// are numbered from 1, as the respiration window lists them.
std::string DemoStatesCsv(int hours);
std::string DemoBreathingCsv(int hours);

}  // namespace morvane::test
