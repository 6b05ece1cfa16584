#pragma once
// Automatic scoring: labels every segment from the start of the recording to
// the end of the score window Wake (1) or NREMS (2) from the muscle or
// movement activity of the channels of one kind (EMG, channel type 1, for
// "Auto EMG"; piezo, type 9, for "Auto Act" and the respiration search).
//
// A run has three passes over the pages of the recording:
//  1. every segment is measured (rectified envelope after the installed
//     operation list, half-second sub-window maxima and means) and the spike
//     rules give Wake or NREMS;
//  2. each segment is compared with the average of the segments pass 1 called
//     NREMS, then single NREMS segments between two Wake segments become Wake;
//  3. the neighbour rule alone once more.
// Then the score file is written, the summary recounted and the first page
// loaded again.
//
// Contracts
//  - Runs on the caller's thread to its end (the window runs it on a worker
//    thread and keeps the recording to it meanwhile); the only output besides the
//    recording's members is the progress line "Please wait. Auto Scoring:
//    working on hour N" (once per page of pass 1) and notes on channels that
//    cannot take part, both through MessageSink::Status. No boxes: what the
//    final write of the score file and page load have to tell is returned in
//    TAutoScoreState::Notices.
//  - Raw data is read once, in pass 1, in blocks of whole records (long
//    recordings in a few consecutive parts measured side by side on helper
//    threads that end before pass 1 does; they read with positional reads and
//    write only their own segments' statistics); passes 2 and 3 work on the
//    stored statistics and the score bytes.
//  - Only segments whose whole length lies inside the recording are scored:
//    a score window reaching past the recording leaves the segments past its
//    end as they were (the score file still holds the whole window).
//  - The channels of the kind keep the operation list [dV/dt by 1, integral by
//    4 samples] after the run, so they show the processed signal from then on.
//  - Channels of the kind that are stored as 32-bit floats, that have no
//    samples, or that have fewer than 2 samples a second take no part (a
//    status line names each); with no usable channel no score byte changes,
//    but the score file is written all the same.
//  - Segments of any length are served: the sub-window tables of a segment
//    hold 2 x L entries (L the segment length in seconds); the 70-float record
//    of each segment keeps the first 22 of them and its three segment fields.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/common/MessageSink.h"
#include "core/common/Progress.h"
#include "core/recording/ChannelConfig.h"
#include "core/recording/FileConfig.h"

namespace morvane {

class TOpenRecording;

// The state of one run; a new run starts it afresh.
struct TAutoScoreState {
  int AutoScorePass = 0;         // 1, 2 or 3: the pass AutoScorePage applies
  int NremsCount = 0;            // segments called NREMS (pass 1; pass 2 counts from 0)
  double NremsMeanSum = 0.0;     // sums of SegmentMean and SegmentMax over them
  double NremsMaxSum = 0.0;
  double NremsMeanLevel = 0.0;   // the sums divided by NremsCount (set before pass 2)
  double NremsMaxLevel = 0.0;

  // One channel that takes part, in AD channel order; vectors indexed by
  // segment.
  struct TChannel {
    int Index = 0;                        // position in FileConfig.ADChannels
    std::vector<std::uint8_t> Pass1Wake;  // 1 where pass 1's rules said Wake
    // The sixth largest of the segment's 2 x L sub-window maxima (-infinity
    // with fewer than six): more than five maxima lie above a level exactly
    // when this one does, which is all pass 2 asks of them.
    std::vector<float> SixthLargestSubMax;
  };
  std::vector<TChannel> Channels;
  std::int32_t SegmentLength = 0;    // L, seconds
  std::int32_t SubWindows = 0;       // 2 x L
  std::int32_t ScoredEnd = 0;        // segments [0, ScoredEnd) were measured and scored
  std::int32_t Pages = 0;            // pages of P segments that hold them
  bool Stopped = false;              // a stop was asked: nothing changed
  // The run was refused (the score file cannot be written: the text the keys
  // get) or a record could not be read: nothing changed, and this says why
  // (file and reason) for the window to show. Empty otherwise.
  TError Error;
  bool Failed() const { return !Error.Text.empty(); }
  // Boxes for the window to show after the run, in order: a first failed
  // write of the score file, the page load refused for memory.
  TNotices Notices;
};

// Called after each pass that ran (AutoScorePass tells which), before the
// score file is written.
using TAutoScorePassHook = std::function<void(const TAutoScoreState&)>;

struct TAutoScoreOptions {
  // Threads that measure pass 1 side by side, the caller's included: 0 picks
  // up to 4 from the processor and the recording's length; 1 measures on the
  // caller's thread only. The results do not depend on it.
  int Threads = 0;
  // Progress and stop (may be null): the total is the segments pass 1
  // measures; a stop asked while it measures ends the run with every score
  // byte, the score file and the channels' operation lists as they were
  // before it (TAutoScoreState::Stopped is then set).
  TProgress* Progress = nullptr;
};

// The driver. `kind` is a channel type id (ChannelTypeId::EMG or PZA). The
// caller has set the score window and started scoring (buffers sized); the
// recording's AutoScored/AutoScoreKind flags are the caller's. Afterwards
// CurrentSegment is 0, ScoredSegments equals the window's segment count and
// the first page is loaded (the window redraws it). Returns the run's state.
TAutoScoreState AutoScore(TOpenRecording& rec, int kind, MessageSink& sink,
                          const TAutoScorePassHook& afterPass = {}, const TAutoScoreOptions& options = {});

// The refusal a window shows before it starts a run that has no channel to
// score from: empty when the recording holds an AD channel (recorded or
// derived) of `kind`, else "This recording has no <EMG|piezo (PZA)> channel:
// <what> cannot score it." with `what` the command as the user chose it.
std::string AutoScoreChannelRefusal(const TFileConfig& fc, int kind, const std::string& what);

// Applies the rules of state.AutoScorePass to the page that starts at
// rec.CurrentSegment, for every channel of state.Channels in order and, within
// it, every segment of the page below state.ScoredEnd in order. Pass 1 applies
// the verdicts measured for those segments and adds NREMS segments to the
// sums; pass 2 the level rules and the neighbour rule; pass 3 the neighbour
// rule. Afterwards bits 4-7 of every scored segment copy bits 0-3.
void AutoScorePage(TOpenRecording& rec, TAutoScoreState& state);

// ---- Building blocks (used by AutoScore, open to tests) --------------------

// The operation list AutoScore installs on the channels of the kind: entry 0
// dX/dt by 1 ("dV/dt"), entry 1 integral by 4 samples ("Integral by 4
// samples"); OperationCount 2.
void InstallAutoScoreOperations(TADChannelConfig& channel);

// Rectified samples of raw 16-bit samples after that operation list, as the
// page loader and the channel kernels produce them: y = the sum of the four
// last first differences (each wrapped to 16 bits), the sum rounded (0.5
// added, truncated toward zero) and wrapped to 16 bits, then its absolute
// value wrapped to 16 bits. `history` holds the 4 raw samples before x[0]
// (zeros before the recording's start) and is advanced to the last 4 raw
// samples of x. out must hold n samples and may not overlap x.
void AutoScoreEnvelope(const std::int16_t* x, std::int64_t n, std::array<std::int16_t, 4>& history,
                       std::int16_t* out);

// Statistics and pass-1 verdict of one segment.
struct TSegmentMeasure {
  float SegmentMean = 0.0f;  // sum (in double) / m
  float SegmentMax = 0.0f;
  float SegmentMin = 0.0f;
  float SmallestSubMax = 0.0f;           // q
  int A5 = 0, A4 = 0, A3 = 0;            // sub-window maxima above 5q, 4q, 3q
  int B5 = 0, B4 = 0, B3 = 0;            // sub-window means above 5, 4, 3 x SegmentMean
  bool Wake = false;
};

// Measures one segment of rectified samples: env holds (at least) rate x L
// samples, subMeans and subMaxima receive 2 x L entries (sub-window d starts
// at sample d x rate / 2; its maximum is taken over rate / 2 samples, its mean
// over the samples up to (d + 1) x rate / 2, truncated toward zero). Needs
// rate >= 2, L >= 1 and room for all of that; otherwise returns a zero
// measure without reading or writing.
TSegmentMeasure MeasureSegment(std::span<const std::int16_t> env, std::int32_t rate, std::int32_t L,
                               std::span<float> subMeans, std::span<float> subMaxima);

// MeasureSegment for the envelope of raw samples: raw holds the 4 raw samples
// before the segment (zeros before the recording's start), then the rate x L
// samples of the segment. `envelope` is work space of rate x L samples, used
// only when some sample lies outside -16384 .. 16383.
TSegmentMeasure MeasureRawSegment(std::span<const std::int16_t> raw, std::int32_t rate, std::int32_t L,
                                  std::span<float> subMeans, std::span<float> subMaxima,
                                  std::span<std::int16_t> envelope);

// The counts and verdict of pass 1's rules from a segment's sub-window tables
// (2 x L entries each) and mean; fills the A*, B*, SmallestSubMax and Wake
// fields of `out`.
void JudgeSegment(std::span<const float> subMeans, std::span<const float> subMaxima, TSegmentMeasure& out);

// The text of the progress line for page i of pass 1.
std::string AutoScoreProgressText(std::int32_t page);

}  // namespace morvane
