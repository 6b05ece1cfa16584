#pragma once
// The FFT pass of an open recording and the loading of its stored spectra.
//
// ComputeSpectra turns the whole recording into per-segment power spectra:
// for every analog input whose FFTEnabled byte is set in the spectrum channel
// model it transforms each segment in n windows of W samples (the window k
// starts k x step samples after the segment's first sample), averages their
// one-sided power spectra, writes bins Low .. High - 1 into the spectrum file
// and computes the segment's SEF50/75/90/95 over bins 0 .. High - 1.
//
// Spectrum file "<BaseName>.PDD" (little-endian, no gaps):
//   0                  1224 bytes  recording block (FFTRecordingConfig)
//   1224               1496 bytes  file information of the spectrum model;
//                                  RecordDuration = segment length L (s),
//                                  HeaderSize = the bytes written up to the body
//   2720               channel records of the spectrum model (AD 512, DA 144,
//                      DI 256, DO 128 bytes; AD only for versions <= 2.0)
//   1224 + HeaderSize  N segment records, N = recording seconds / L; record
//                      k: for each flagged AD channel in index order the
//                      (High - Low) float powers of bins Low .. High - 1
//
// Contracts
//  - Settings are checked before anything changes; a refused pass returns
//    its reason as an error value (TFFTPassResult::Error, shown by the
//    caller) and leaves the recording, the spectrum file and the table as
//    they were. A recording that shares its companion files with another
//    (TOpenRecording::CompanionClash) is refused: its spectrum file would be
//    the other's too. While the score file (or the unsaved scoring) holds scores
//    of another segment length, the pass is refused with
//    FFTSegmentLengthRefusal's text: the new length would misplace them.
//    Otherwise a completed pass's length becomes the score file's, written
//    to its header at once (TOpenRecording::TakeSegmentLength). The pass
//    asks nothing.
//  - The file is written to a temporary file beside the target and renamed
//    over it only when every record was written; a failed create or write
//    returns an error value, a stop (asked through the progress object)
//    none, and both keep the previous spectrum file byte for byte
//    (reopened for reading).
//  - A pass that started reads into buffers of its own: scoring is stopped
//    and the analog-input page buffers are let go afterwards (StartScoring
//    sizes and loads them again); digital buffers are kept.
//  - The segment length, the channels' SEF series, SefComputed and the SEF
//    table change only when the pass completed.
//  - Progress "Please wait. Performing FFT on data from hour N" goes to
//    MessageSink::Status (and settings.Progress) once per page, followed by
//    the progress object's stop check (the one stop channel). The pass may run on any
//    thread when the caller keeps the recording to it meanwhile and gives a
//    sink that shows nothing there (TDeferredSink). The recording may
//    not be closed while the pass runs; if it was closed or replaced during
//    a page (OnPage) the pass stops without touching it further.
//  - Blocks of segments are read and transformed on worker threads (each
//    reads the flagged channels of its block's records with positioned reads
//    and transforms them with transform objects of its own); file bytes,
//    series and table are identical to a transform of every segment and
//    channel in order on one thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/common/MessageSink.h"
#include "core/common/Progress.h"
#include "core/common/Result.h"
#include "core/dsp/FastFourier.h"
#include "core/lists/ListTable.h"
#include "core/recording/ChannelConfig.h"

namespace morvane {

class TOpenRecording;

// The SEF list's cells: row 0 "Segments", "Hour", "n", "State", "SEF50",
// "SEF75", "SEF90", "SEF95"; row p + 1 segment p (p below the score window's
// SegmentCount): p + 1, p x L / 3600 + 1, p mod (3600 / L) + 1, "", and the
// last flagged channel's four values as general text.
using TSefTable = ListTable;

// Largest window size and the bins the work spectrum holds.
inline constexpr std::int32_t kMaxFFTWindowSize = 4096;
inline constexpr std::int32_t kSpectrumBufferBins = 4096;

// FFT settings of one analog input, as the channel table gives them.
struct TFFTChannelSettings {
  std::int32_t WindowType = FFTWindowId::Hanning;  // 0-5; 6 or any other id: the window in force stays
  std::int32_t WindowSize = 256;                   // W, samples per window
  std::int32_t WindowCount = 1;                    // n, windows per segment
  double BinWidth = 0.5;                           // Hz per bin
  std::int32_t LowBin = 0;                         // first stored bin
  std::int32_t HighBin = 81;                       // end of the stored bins (exclusive)
  std::int32_t Overlap = 0;                        // samples shared by successive windows (stored only)
  std::int32_t Step = 256;                         // samples from one window's start to the next

  bool operator==(const TFFTChannelSettings&) const = default;
};

// What a pass is given.
struct TFFTPassSettings {
  // Settings by analog-input index; read for the channels flagged in the
  // spectrum model only. A flagged channel without settings refuses the pass
  // with its entry of Errors (when given) as the reason.
  std::vector<std::optional<TFFTChannelSettings>> Channels;
  std::vector<std::string> Errors;
  // The weighting window in force before the first channel: channels whose
  // window type names no window are transformed with the one set before them.
  // The window in force afterwards is returned in TFFTPassResult::Window.
  TFastFourierWgtWin Window = fwCos2;
  // Threads that transform, the calling thread included: 0 one per
  // processor the process may use (UsableProcessors), 1 the calling thread
  // only.
  int Threads = 0;
  // Progress and stop (may be null): the total is the segment count, the
  // done counter and the progress line move once per page, and a stop asked
  // there ends the pass (Stopped) after the page. Without it the pass runs to
  // its end.
  TProgress* Progress = nullptr;
  // Called on the pass's thread at every page with the segments written so
  // far (before the page's stop check).
  std::function<void(std::int64_t segmentsDone)> OnPage;
  // Where the layout allows, the transforms take the samples straight out of
  // the recording's mapping instead of copies of them: the same spectra, a
  // copy less. False always copies (tests compare the two).
  bool FromMapping = true;

  // Sets channel `channel` (growing the vectors) from a row of the channel
  // table, cells by column: 6 "W Size", 7 "W Num", 8 "Bin Size", 9 "Low ",
  // 10 "High", 12 "Window Index", 13 "Overlap", 14 "Non-Overlap". A cell that
  // holds no number leaves the entry empty with the conversion error.
  void SetFromTableRow(int channel, const std::vector<std::string>& cells);
  void Set(int channel, const TFFTChannelSettings& settings);
};

// Parses the FFT cells of a channel-table row (see SetFromTableRow). The
// error "'<text>' is not a valid integer value" (or "floating point"),
// captioned "Error Message", when a cell holds no number.
TResult<TFFTChannelSettings> FFTSettingsFromTableRow(const std::vector<std::string>& cells);
// The settings a channel record stores, and the nine record fields a pass sets
// from settings (FFTBinsShown = HighBin).
TFFTChannelSettings FFTSettingsFromRecord(const TADChannelRecord& record);
void ApplyFFTSettings(const TFFTChannelSettings& settings, TADChannelRecord& record);
// The eight settings fields alone (the configuration window's options).
void StoreFFTSettings(const TFFTChannelSettings& settings, TADChannelRecord& record);

// Why a channel's settings cannot be used for segments of `segmentLength`
// seconds of a channel of `sampleRate` samples per second; "" when they can.
// Needs n >= 1; W a power of 2 from 2 to 4096; the n windows inside one
// segment ((n - 1) x step + W <= rate x L, step >= 1 when n > 1);
// 0 <= Low < High <= 4096; a positive finite bin width.
std::string CheckFFTChannelSettings(const TFFTChannelSettings& settings, std::int64_t sampleRate,
                                    std::int64_t segmentLength);

enum class TFFTPassOutcome {
  Completed,  // the spectrum file was replaced and reopened
  Refused,    // settings or recording unusable (Error says why); nothing changed
  Stopped,    // the progress object asked to stop, or the recording went away; old file kept
  Failed,     // the file could not be created or written (Error says why); old file kept
  Busy,       // a pass on this recording is already running; nothing changed
};

struct TFFTPassResult {
  TFFTPassOutcome Outcome = TFFTPassOutcome::Refused;
  // Why a Refused or Failed pass did not change the spectrum file: the box
  // the window shows ("Error message"). The pass itself shows none.
  TError Error;
  std::int64_t Segments = 0;       // N
  std::int64_t RecordBytes = 0;    // bytes of one segment record
  std::int64_t SegmentsDone = 0;   // segment records written before the end
  int Workers = 0;                 // threads that transformed, the calling one included
  bool FromMapping = false;        // the samples were taken straight from the recording's mapping
  TFastFourierWgtWin Window = fwCos2;  // weighting window in force afterwards
  // What opening the spectrum file again after the pass told (the window
  // shows them after Error, in order).
  TNotices Notices;
};

// Runs the pass over `rec` with segments of `segmentLength` seconds (the
// configuration window's score segment). Progress goes through `sink`; the spectrum file's reopening
// reports through the recording's own sink. `sefTable` (may be null) receives
// the SEF list when the pass completed.
TFFTPassResult ComputeSpectra(TOpenRecording& rec, const TFFTPassSettings& settings, std::int32_t segmentLength,
                              MessageSink& sink, TSefTable* sefTable);

// Why the pass may not compute spectra of `segmentLength`-second segments
// (scores of another length are held); "" when it may.
std::string FFTSegmentLengthRefusal(const TOpenRecording& rec, std::int32_t segmentLength);

// "Please wait. Performing FFT on data from hour N".
std::string FFTProgressText(std::int64_t hour);

// Loads the stored spectra of the pages held in the sample buffers into the
// spectrum model's FloatSamples of each flagged channel (channels below the
// recording's ADCount, in index order, R = High - Low floats a segment): on
// the first page (CurrentSegment < PageSegments) 2 x PageSegments records
// from the body's start into slots PageSegments ..; otherwise 3 x
// PageSegments records from record (CurrentSegment / PageSegments - 1) x
// PageSegments into slots 0 ... Slot s of a channel is floats
// [s x R, (s + 1) x R). Slots a buffer cannot hold are skipped; the slots of
// the three pages are cleared first, so what a short file does not cover
// shows no spectrum. Records are found through SpectrumLayout (every flagged
// channel of the file has its part) and only its whole records are read.
// The first power read that is NaN or infinite is told once for the open
// file (a notice naming bin, channel, segment, offset and value); the values
// are kept as they are. Does nothing without an open spectrum file, nor
// while a pass of another thread holds the recording.
struct TPageSpectra {
  std::int64_t Records = 0;  // records read
  TNotices Notices;          // for the window to show at once
};
TPageSpectra ReadPageSpectra(TOpenRecording& rec);

}  // namespace morvane
