#pragma once
// Respiration analysis of the open recording: apnea and hypopnea search over
// the score window and the breath statistics of every segment.
//
// DetectRespiratoryEvents first scores the window automatically (AutoScore
// with the kind the caller chose), then works on the respiration channel (the
// last recorded AD channel of type 7, RSP) in four phases, each a walk over
// the pages of the score window:
//  1. "Calculating baseline shift. working on hour ": the mean of the NREMS
//     samples less 0.5 is the baseline B; every segment's breaths are
//     detected (DetectBreaths);
//  2. "Calculate overall respiration amplitude. Working on hour ": the mean
//     rectified amplitude A of the NREMS samples, |trunc(x - B)|;
//  3. "Searching apnea events. Working on hour ": runs where the sum of the
//     rectified signal over the event window (W samples) stays below
//     ApneaFraction x A x W;
//  4. "Searching hypopnea events. Working on hour ": runs below
//     HypopneaFraction x A x W that never fall below the apnea level.
//
// Contracts
//  - Automatic scoring changes the recording and runs on its (GUI) thread;
//    the search proper (ReadRespirationSamples, SearchRespiration) touches no
//    recording object and may run on a worker thread. After each page of
//    each phase it sets the phase's line followed by the hour (page / 3 + 1)
//    and the progress (0 to 100, a quarter per phase) in the TProgress and
//    polls its stop request. No message boxes: refusals come back as errors
//    or a message in the result.
//  - Everything is checked before anything changes: no respiration channel,
//    a respiration channel stored as floats, an event window shorter than one
//    sample or a channel too long to hold refuse the search. A window without
//    NREMS segments (after automatic scoring) gives no baseline: the search
//    then stops with a message and no events. A data record of the score
//    window that cannot be read ends the search as Failed, with no events.
//  - The respiration channel's samples of the score window are read once
//    (whole records, in blocks); the phases work on them in memory. When its
//    operation list (after automatic scoring) changes them, the search works
//    on the samples the pages show: each page is rebuilt from the channels
//    read as a page load builds it (TPageChannels: derived channels
//    refreshed, lists applied over the page and two segments each side), so
//    then, as for the pages, results may depend on the page size. Only
//    segments that lie wholly inside the recording take part; a run of
//    samples below a level ends at the end of those segments at the latest.
//  - Afterwards CurrentSegment is 0, the first page is loaded (automatic
//    scoring loads it; the search reads the file, not the page buffers) and
//    the score file holds the automatic scores.
//  - Units: StartMs, EndMs and LengthMs are milliseconds from the start of the
//    event's segment; Segment counts from the start of the recording.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/common/MessageSink.h"
#include "core/common/Progress.h"
#include "core/common/Result.h"
#include "core/recording/ChannelConfig.h"
#include "core/lists/ListTable.h"

namespace morvane {

class TOpenRecording;

// One apnea or hypopnea.
struct TApnea {
  std::int32_t Segment = 0;   // absolute segment number
  std::int32_t StartMs = 0;   // from the start of the segment
  std::int32_t EndMs = 0;
  std::int32_t LengthMs = 0;
  float AmplitudePercent = 0.0f;
  char Notes[16] = {};        // up to 15 characters and a terminating zero

  std::string Note() const;
  // Keeps the first 15 characters of `text`.
  void SetNote(const std::string& text);
};

// One group of events.
struct TREvent {
  std::int32_t NremsSegments = 0;
  std::int32_t EventCount = 0;
  std::int32_t ApneaCount = 0;
  std::int32_t HypopneaCount = 0;
  double Baseline = 0.0;
  std::vector<TApnea> Apneas;
  std::vector<TApnea> Hypopneas;
  std::vector<TApnea> AllEvents;
  double ApneaWindowAmplitude = 0.0;
  double HypopneaWindowAmplitude = 0.0;
};

// One breath cycle: sample numbers from the start of the segment.
struct TRSP {
  std::int32_t Rise = 0;      // a rising zero crossing
  std::int32_t Fall = 0;      // the falling crossing after it
  std::int32_t NextRise = 0;  // the next rising crossing
};

// The breath statistics of one segment.
struct TSegmentRSP {
  static constexpr int kMaxPeaks = 100;
  std::int32_t State = 0;
  std::int32_t PeakCount = 0;
  std::int32_t CycleCount = 0;
  std::array<std::int16_t, kMaxPeaks> PeakValues{};
  std::array<std::int16_t, kMaxPeaks> PeakPositions{};  // samples from the segment's start
  double MeanDuration = 0.0;  // seconds
  double MeanRate = 0.0;      // breaths a second
  double DurationSD = 0.0;
  double RateSD = 0.0;
  double MeanPeak = 0.0;
  double PeakSD = 0.0;
  double MeanValley = 0.0;
  double ValleySD = 0.0;
};

// The parameters of a search, as the respiration window's up-downs give them.
struct TRespirationParameters {
  float ApneaLength = 1000.0f;     // event window, ms (500 to 3000)
  float HypopneaLength = 1000.0f;  // the same control: equal to ApneaLength
  double ApneaFraction = 0.2;      // apnea level, fraction of the mean amplitude
  double HypopneaFraction = 0.4;   // hypopnea level

  // From the up-down positions: length in ms, levels in percent.
  static TRespirationParameters FromControls(int lengthMs, int apneaPercent, int hypopneaPercent);
};

// What a search found. Owned by the respiration window; the scoring window
// reads the breath statistics for its breath markers.
struct TRespirationResult {
  enum class TOutcome {
    Completed,  // events and statistics are valid
    Refused,    // nothing ran (Message says why); the recording is as it was
    NoNrems,    // automatic scoring left no NREMS segment: no events (Message)
    Stopped,    // the progress's stop request ended the search
    Failed,     // automatic scoring ran, then the respiration channel could
                // not be held in memory or a data record of the score window
                // could not be read (Message says which): no events
  };
  TOutcome Outcome = TOutcome::Refused;
  std::string Message;
  int Channel = -1;                  // index of the respiration channel
  std::int32_t SampleRate = 0;       // r
  std::int32_t WindowSamples = 0;    // W
  std::int32_t SegmentLength = 0;    // L, seconds
  double ApneaThreshold = 0.0;
  double HypopneaThreshold = 0.0;
  TREvent DetectedEvents;
  std::vector<TSegmentRSP> SegmentStats;  // one entry per segment of the score window
  std::int32_t SegmentCount = 0;
  bool BreathsReady = false;
  // Boxes of the automatic scoring and page load that ran before the search
  // (DetectRespiratoryEvents), in order.
  TNotices Notices;
};

// The respiration analysis of an open recording, kept in its analysis results
// (TOpenRecording::Results.Get<TRespirationAnalysis>()): emptied when the
// recording closes, so the breath markers go with it.
struct TRespirationAnalysis {
  TRespirationParameters Parameters;  // of the last search
  TRespirationResult Result;          // what it found (Result.BreathsReady: statistics exist)
  TREvent ListedEvents;               // the listed counts and the notes typed, by event index

  // The breath peaks found in `segment` for the markers of the expanded view:
  // values (samples of the channel) and positions (samples from the
  // segment's start), appended. False when there are no statistics for it.
  bool BreathPeaks(int segment, std::vector<double>& values, std::vector<std::int32_t>& positions) const;
};

// What the search reads, taken from the open recording on its thread: where
// the respiration channel's samples lie in the file (read through a stream of
// the search's own), the geometry of the score window and, after automatic
// scoring, the state of every segment.
struct TRespirationInput {
  std::string Path;                  // the recording file
  int Channel = -1;                  // the respiration channel's index
  std::int32_t SampleRate = 0;       // r
  std::int64_t SegmentLength = 0;    // L, seconds
  std::int64_t PageSegments = 0;     // P: progress is reported per page
  std::int64_t WindowSegments = 0;   // N: the end of the score window
  std::int64_t WholeSegments = 0;    // segments below N that lie wholly inside the recording
  std::int64_t WindowSamples = 0;    // W
  TRespirationParameters Parameters;
  // The channel inside the data records.
  std::int64_t RecordOffset = 0, RecordSamples = 0, RecordBytes = 0, RecordCount = 0, DataStart = 0;
  std::vector<std::uint8_t> States;  // state of segments [0, WholeSegments)
  // What the pages are built from: the channel model (settings and operation
  // lists, no buffers) with ADCount and ADTotal, the seconds a record holds
  // and where each recorded channel lies in a record (-1: no samples).
  std::vector<TADChannelConfig> PageModel;
  std::int32_t ADCount = 0, ADTotal = 0;
  std::int64_t RecordSeconds = 1;
  std::vector<std::int64_t> ChannelOffsets;
};

// The respiration channel's samples of the whole segments and their breaths
// detected with the sleep spacing (see DetectBreaths).
struct TRespirationSamples {
  std::vector<std::int16_t> Samples;
  std::int64_t Read = 0;         // samples read (the rest are 0)
  std::int64_t Segments = 0;     // segments read whole
  std::vector<TSegmentRSP> Breaths;
  std::vector<std::uint8_t> SpacingMatters;
};

// Called after each page of each phase with the progress line and percent,
// and with kParametersProgress and 100 at the end.
using TRespirationReport = std::function<void(const std::string& line, int percent)>;

// Checks that the recording can be searched and takes the input (with the
// channel model as it stands): refused (nothing changed) without a
// respiration channel, with a float one, with an event window shorter than a
// sample or not shorter than a segment, or when the samples read for the
// score window, or the breath statistics of its segments, would exceed 1 GB.
TResult<TRespirationInput> PrepareRespirationSearch(const TOpenRecording& rec, const TRespirationParameters& parameters);
// input.States := the states of the segments as the score vector now holds them.
void CaptureRespirationStates(const TOpenRecording& rec, TRespirationInput& input);
// Reads the channel (and the channels its pages are built from) through a
// stream of its own (any thread). Sizes were bounded by the preparation; a
// failed allocation still throws std::bad_alloc, which DetectRespiratoryEvents
// and the window's pass runner turn into the pass's message.
TRespirationSamples ReadRespirationSamples(const TRespirationInput& input);
// The four phases over samples read (any thread; touches no recording).
// Progress: total 100, the line and the percent after each page; a stop
// asked through `progress` ends the search (Stopped) after the page.
TRespirationResult SearchRespiration(const TRespirationInput& input, TRespirationSamples samples, TProgress& progress,
                                     const TRespirationReport& report = {});

// All of it on the caller's thread (the channel is read beside automatic
// scoring): prepare, AutoScore(rec, kind, sink), capture the states, search;
// then CurrentSegment 0 with the first page loaded. `kind` is
// ChannelTypeId::EMG or PZA. The caller has set the score window and started
// scoring. A respiration channel whose samples do not fit in memory ends it
// as Failed (Message names the recording) after scoring ran.
TRespirationResult DetectRespiratoryEvents(TOpenRecording& rec, int kind, const TRespirationParameters& parameters,
                                           MessageSink& sink, TProgress& progress,
                                           const TRespirationReport& report = {});

// The respiration channel: the last recorded AD channel of type RSP, -1 when
// there is none.
int RespirationChannel(const TOpenRecording& rec);

// Progress lines.
inline constexpr const char* kBaselineProgress = "Calculating baseline shift. working on hour ";
inline constexpr const char* kAmplitudeProgress = "Calculate overall respiration amplitude. Working on hour ";
inline constexpr const char* kApneaProgress = "Searching apnea events. Working on hour ";
inline constexpr const char* kHypopneaProgress = "Searching hypopnea events. Working on hour ";
inline constexpr const char* kParametersProgress = "Please wait. Computing Respiration Parameters";

// Breath cycles and statistics of one segment of m samples at `rate` with
// state `state`: a crossing is taken only more than BreathSpacing(state)
// samples after the last one of its direction. `cycles` is work space (reset
// here, at most 100 crossings kept). `spacingMatters` (when given) tells
// whether some crossing came 9 to 16 samples after the last one taken, that
// is whether Wake and the sleep states could give different cycles.
TSegmentRSP DetectBreaths(const std::int16_t* x, std::int32_t m, std::int32_t rate, std::int32_t state,
                          std::array<TRSP, 100>& cycles, bool* spacingMatters = nullptr);
// 8 samples in Wake, 16 in every other state.
int BreathSpacing(int state);

// ---- Tables of the respiration windows ---------------------------------------

// Copies the counts of `detected` into `listed`, sizing its lists to them (the
// notes of entries already there stay with their index).
void ListEvents(const TREvent& detected, TREvent& listed);

// The event table (6 columns, count + 2 rows): row 0 "Apnea" (or
// "Hypopnea"), "n = <count>", "ATh = <fraction>", "HTh = <fraction>",
// "MS = <length>"; row 1 the column titles; then one row per event: number,
// segment + 1, start, end and length in ms, the note kept in `listed`.
ListTable RespirationEventTable(const TREvent& detected, const TREvent& listed, bool hypopneas,
                                const TRespirationParameters& parameters);

// Stores the note of event `index` of the shown list of `listed`: false when
// there is no such event.
bool SetEventNote(TREvent& listed, bool hypopneas, std::int64_t index, const std::string& text);

// The breath statistics table of the RSP data window for segments of
// `segmentLength` seconds: state 0 lists every segment (13 columns, row 0
// "Segment=<n>" and the titles in columns 0 to 11), 1 or 2 only the segments
// of that state (row 0 "n=<n>" then the titles in columns 1 to 12, each row
// led by the segment number).
ListTable RespirationDataTable(const std::vector<TSegmentRSP>& stats, std::int32_t segmentCount,
                               std::int32_t segmentLength, int state);

}  // namespace morvane
