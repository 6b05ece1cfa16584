#pragma once
// EMG micro-segment analysis: every Wake, NREMS and REMS segment of a 16-bit
// EMG channel is cut into m micro-segments; each gets the mean, sample SD,
// maximum and minimum of its rectified samples; per state the means are
// summarised (mean and SD of means, extremes, the activity threshold
// mean + 2 SD and the share of micro-segments whose mean lies strictly above
// it).
//
// Contracts
//  - Qt-free; any thread, one thread per object.
//  - Results live in TEMGAnalysis (owned by the window that shows them), never
//    in the channel record. Entries as the window shows them: 0 the current
//    segment, 1 every analysed micro-segment in time order, 2 Wake, 3 NREMS,
//    4 REMS.
//  - Only segments scored Wake (1, 7), NREMS (2, 8) or REMS (3, 9) are
//    analysed; every segment of the range is visited, unscored ones are
//    skipped, so no entry keeps unfilled tails.
//  - Micro-segment c of segment s starts at sample s x rate x L + c x len with
//    len = rate x L div m; samples past len x m of a segment are not used.
//  - Rectification is done in 32 bits (|-32768| is 32768).
//  - Units: minutes are segments x L / 60; percents are of the scored minutes.
//  - ComputeEMG reads every data record of the recording once, through a
//    reader of its own (never the scoring window's page buffers); it polls
//    the progress object once per page and returns an error value (text
//    only) for the window to show.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/common/Progress.h"
#include "core/common/Result.h"
#include "core/dsp/MicroSegment.h"
#include "core/recording/ChannelConfig.h"
#include "core/scoring/ScoringPlans.h"

namespace morvane {

class TOpenRecording;

// The micro-segment counts offered by the window; 20 is the default.
inline constexpr std::array<int, 5> kEMGMicroSegmentChoices = {2, 5, 10, 20, 40};
inline constexpr const char* kNoEMGChannelText = "No 16-bit EMG channel in this recording";

// Entry of TEMGAnalysis::Entries for a score byte's state: 2 Wake, 3 NREMS,
// 4 REMS; 0 for any other state (not analysed).
int EMGStateEntry(std::uint8_t scoreByte);

struct TEMGStateCounts {
  std::int64_t Segments[3] = {0, 0, 0};  // Wake, NREMS, REMS
  double Minutes[3] = {0, 0, 0};
  double Percent[3] = {0, 0, 0};         // of TotalMinutes; 0 when nothing is scored
  double TotalMinutes = 0;
  std::int64_t Scored() const { return Segments[0] + Segments[1] + Segments[2]; }
};
TEMGStateCounts CountEMGStates(std::span<const std::uint8_t> score, std::int32_t segmentLength);

// Mean, sample SD, maximum and minimum of |x| (n >= 1; SD 0 for n = 1).
struct TRectifiedStats {
  double Mean = 0, StdDev = 0, Max = 0, Min = 0;
};
TRectifiedStats RectifiedStats(const std::int16_t* x, std::int64_t n);

// The EMG channel of a recording: the last of the first `adCount` analog
// inputs whose channel type is 1 and that are held as 16-bit samples; -1 when
// there is none.
int FindEMGChannel(const std::vector<TADChannelConfig>& channels, int adCount);

class TEMGAnalysis {
 public:
  // Sizes the entries for m micro-segments per segment and the states of
  // `score` (all segments from the recording's start). Entries 2-4 are sized
  // to their state's micro-segments, entry 1 to their sum, entry 0 to m.
  // Returns false (nothing changed) for m < 1 or samplesPerSegment < m.
  bool Prepare(int m, std::span<const std::uint8_t> score, std::int32_t segmentLength,
               std::int64_t samplesPerSegment);

  // Adds segment `segment` (absolute index) with its samples (at least
  // SamplesPerSegment): appended to entry 1 and its state's entry when its
  // state is analysed. Segments must come in increasing order.
  void AddSegment(std::int64_t segment, std::uint8_t scoreByte, const std::int16_t* samples);
  // The per-state summaries of entries 2-4; sets Computed.
  void Finish();

  // Entry 0 := the micro-segments of `segment` and their summary. A segment
  // that was not analysed leaves entry 0 unchanged (false).
  bool ShowSegment(std::int64_t segment);

  // Drops every result (a new recording, or the scoring window closed).
  void Reset();

  // The summary grid: row 0 "Parameter", "Wake", "NREMS", "REMS", "Total";
  // rows 1-10 the parameters; a state without micro-segments has blank
  // statistic cells, and with nothing scored the time cells are blank too.
  TSummaryTable SummaryTable() const;

  std::array<TMicroSegment, 5> Entries;
  TEMGStateCounts Counts;
  int MicroSegments = 20;
  std::int64_t SamplesPerSegment = 0;
  std::int64_t SamplesPerMicroSegment = 0;
  int Channel = -1;
  bool Computed = false;

 private:
  std::array<std::int64_t, 5> filled_{};
  // Position in entry 1 of each analysed segment's first micro-segment (-1: not analysed).
  std::vector<std::int64_t> segmentStart_;
};

// What the EMG pass reads, taken from the open recording on the window's
// thread: the file, the EMG channel, the geometry, the score bytes of
// segments [0, score header's SegmentCount) and the channel model (settings
// and operation lists, no buffers) of the analog channels [0, ADTotal).
struct TEMGInput {
  std::string Path;
  int MicroSegments = 20;
  int Channel = -1;
  std::int32_t SegmentLength = 0;
  std::int32_t PageSegments = 0;
  std::vector<std::uint8_t> Score;
  std::vector<TADChannelConfig> Model;
  std::int32_t ADCount = 0;
  std::int32_t ADTotal = 0;
};

// Finds the EMG channel and takes the input; the refusals of the pass
// (no recording, no 16-bit EMG channel, a segment length or rate that is not
// valid, segments that cannot be cut into m micro-segments) come here.
TResult<TEMGInput> PrepareEMG(const TOpenRecording& rec, int m);
// The pass proper, on any thread: opens the recording through a reader of
// its own (its own stream, model and work buffers: nothing of the open
// recording is touched), prepares `out` for m micro-segments, reads every
// page once (with the operation lists applied as page loading applies them)
// and fills `out`. Progress counts pages; a stop asked through `progress`
// returns Stopped and leaves `out` as it was; an error (captioned "Error
// message", naming the file and the reason: a file that cannot be read, a
// record that cannot be read, a file whose channels changed since it was
// opened) leaves it as it was too.
TResult<TPassEnd> ComputeEMG(const TEMGInput& input, TEMGAnalysis& out, TProgress& progress);
// Both on the caller's thread.
TResult<TPassEnd> ComputeEMG(const TOpenRecording& rec, int m, TEMGAnalysis& out, TProgress& progress);

}  // namespace morvane
