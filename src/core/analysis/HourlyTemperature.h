#pragma once
// Hourly temperature: for every hour of the open recording the mean of the
// plausible samples (32 < x < 43, compared as floats) of each temperature
// channel (type 2), written into the hour blocks of the summary and shown as
// the summary grid's column 4 ("Temp", then "%4.1f" per hour).
//
// Contracts
//  - Qt-free; runs on any one thread while the recording's window leaves the
//    recording alone (the pass runner disables it).
//  - Only float temperature channels are read; 16-bit ones are skipped and
//    named in Skipped (a line for the message area).
//  - Sums are kept in double; the block's Sum holds the mean afterwards, as a
//    float, and Count the plausible samples.
//  - Every data record is read once, a page of PageSegments x L seconds at a
//    time; the progress object counts pages and is polled once per page and a stop leaves
//    the hour blocks and the score header as they were.
//  - The score header's segment length becomes L when the pass completes,
//    written to the score file at once (TOpenRecording::TakeSegmentLength).
//    While the score file holds scores of another length the pass is refused
//    (Status, the text of TOpenRecording::SegmentLengthRefusal) before it
//    reads anything.
//  - The recording's sample buffers are the work area and are grown (never
//    shrunk) to one page; the caller reloads its pages afterwards.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/common/Progress.h"
#include "core/common/Result.h"

namespace morvane {

class TOpenRecording;

struct THourlyTemperatureResult {
  bool Completed = false;             // false: stopped or refused (nothing changed)
  TStatus Status;                     // a refusal or a read failure (nothing changed), "Error message"
  // A stop request ended the pass: nothing changed and nothing to tell.
  bool Stopped() const { return !Completed && Status.Ok(); }
  std::vector<std::string> Column;    // "Temp", then one "%4.1f" per hour; empty: no float channel
  std::vector<std::string> Skipped;   // one line per 16-bit temperature channel
  std::vector<std::int32_t> Counts;   // plausible samples per hour of the channel shown
};

// True when an analog input of the recording (below ADCount) has type 2.
bool HasTemperatureChannel(const TOpenRecording& rec);


// "%4.1f" of a mean (" 0.0" for an hour without plausible samples).
std::string TemperatureCell(float mean);

// Sizes the sample buffers the pass reads into (grown, never shrunk): call it
// on the thread that owns the recording before the pass runs elsewhere. The
// pass sizes them itself when they are too small. An error (nothing changed,
// captioned "Error message") when one page of every channel would exceed the
// page-buffer limit; kWaitForPass (nothing changed) while a pass of another
// thread holds the recording.
TStatus SizeTemperatureBuffers(TOpenRecording& rec, std::int32_t L);

THourlyTemperatureResult HourlyTemperature(TOpenRecording& rec, std::int32_t L, TProgress& progress);

}  // namespace morvane
