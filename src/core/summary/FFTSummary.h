#pragma once
// The FFT group summary: band power of groups of subjects by sleep state and
// time block, from pairs of score files (".slp") and spectrum files (".PDD").
//
// Contracts
//  - Thread: any one thread; no shared state. Each window owns its own input,
//    model and result, so two summary windows never see each other's values.
//  - Input: FFTSummaryInput, a plain copy of the window's own settings and
//    tables (never another window's). Validated as a whole before anything is
//    read; a refused run returns the refusal as an error.
//  - Units: band limits are indexes into the floats a spectrum file stores for
//    the selected channel (index 0 = the file's FFTLowBin); band values are
//    power x 0.5 Hz (Absolute, Normalized before scaling) or percent of the
//    total power (Relative); minutes and hours as named.
//  - Formats: ".slp" and ".PDD", and the old ".SCR" (state in bits 4-7 of the
//    score word) and ".FFT" (81 floats, bins 0 .. 80, one channel), both of
//    10-s segments; the kind is taken from the extension in any letter case.
//  - Files: both files of a subject are read with every size checked against
//    the real file size in 64-bit arithmetic before any allocation; nothing is
//    written.
//  - Messages: per-subject problems go to FFTSummaryRun::Messages in the order
//    they happen ("Can't open score file.", "Can't open FFT file." and the
//    refusals, each naming the file; a row without a score file names its
//    spectrum file); the subject is then left out of its
//    group's n (ReadCount) and of the statistics list. A score or spectrum
//    file that ends before the subject's delay plus the analysis length is
//    such a refusal (ShortFileMessage: the file, what it holds, what is
//    needed), as in the sleep summary. Nothing is shown from here.
//  - Threads: the subjects are read side by side by a worker crew of up to
//    8 members (no more than UsableProcessors()); everything else happens
//    on the calling thread. Results do not depend on the number of threads.
//  - Progress: the total is the subjects to read, the done counter grows as
//    each is read, and the progress line names the subject being read. A stop
//    asked through the progress object ends every reader at its next block
//    and returns Stopped with no statistics.
//  - Arithmetic: single precision, sums in index order, as the views expect.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/common/Progress.h"
#include "core/common/Result.h"

namespace morvane {

inline constexpr int kFFTStateCount = 4;        // 0 ALL (unused), 1 Wake, 2 NREMS, 3 REMS
inline constexpr int kFFTMaxBands = 100;
inline constexpr int kFFTSpectrumBuffer = 1024; // floats of the selected channel per segment
inline constexpr int kFFTMaxGroups = 10;
inline constexpr float kFFTBinWidth = 0.5f;     // Hz

enum FFTPowerMode : int { kFFTAbsolute = 1, kFFTRelative = 2, kFFTNormalized = 3 };

const char* FFTStateName(int state);  // "ALL", "Wake", "NREMS", "REMS"; "" otherwise

struct TFFTBand {
  std::int32_t StartBin = 0;  // first index, inclusive
  std::int32_t EndBin = 0;    // end index, exclusive
};

struct TFFTParameter {
  std::int32_t HighBin = 101;
  std::int32_t BandCount = 10;
  std::int32_t TotalStart = 1;   // the DC component is left out of the total power
  std::int32_t TotalEnd = 101;
  std::int32_t GroupCount = 4;
  std::int32_t TotalMinutes = 24 * 60;
  std::int32_t BlockMinutes = 120;
  std::int32_t PowerMode = kFFTAbsolute;
  // By state s (1..3): [s] absolute DC limit, [5+s] DC percent of the total,
  // [10+s] absolute 0.5-Hz limit, [15+s] 0.5-Hz percent; [20] the bin width.
  float Limits[21] = {};
  std::vector<TFFTBand> Bands = std::vector<TFFTBand>(kFFTMaxBands);

  // The same artefact limits for states 1 to 3.
  void SetLimits(float dc, float dcPercent, float halfHz, float halfHzPercent);
  // A band from 1-based bin numbers, both included (the band table's cells).
  static TFFTBand BandFromBinNumbers(std::int32_t low, std::int32_t high) { return {low - 1, high}; }
};

struct TFFTBlock {
  std::int32_t BandCount = 0;
  std::vector<float> Values;
  void SetBandCount(std::int32_t n);
};

struct TFFTState {
  std::int32_t BlockCount = 0;
  std::int32_t BandCount = 0;
  std::vector<float> Factors;
  std::vector<TFFTBlock> Blocks;
  void SetBlockCount(std::int32_t n);
  void SetBandCount(std::int32_t n);
};

struct TFFTSubject {
  std::string ScoreDir, ScoreFile, ScorePath;
  std::string SpectrumDir, SpectrumFile, SpectrumPath;
  std::int32_t SubjectId = 0;
  std::int32_t Baseline = 0;
  std::int32_t Channel = 0;          // 0-based AD channel
  std::int32_t StateCount = 0, BlockCount = 0, SegmentsPerBlock = 0, BlockMinutes = 0, BandCount = 0;
  std::int32_t DelayHours = 0, DelayMinutes = 0;
  bool Read = false;                 // both files were read; only such subjects count
  // Segments scored Wake, NREMS or REMS in the analysis window, those of them
  // the noise tolerance left out (an artefact or no power), and the state
  // blocks in which it left out every scored segment (they read 0).
  std::int32_t ScoredSegments = 0, NoisySegments = 0, EmptyCells = 0;
  std::vector<TFFTState> States;

  void SetStateCount(std::int32_t n);
  void SetBlockCount(std::int32_t n);
  void SetBlockMinutes(std::int32_t n) { BlockMinutes = n; }
  void SetBandCount(std::int32_t n);
  float Value(int state, int block, int band) const;
};

struct TFFTGroup {
  std::int32_t SubjectCount = 0;
  std::int32_t StateCount = 0, BlockCount = 0, BandCount = 0;
  std::int32_t Index = 0;
  std::int32_t TotalChannels = 0, Channel = 0;
  std::int32_t Filled = 0;
  std::string Treatment, Description;
  std::vector<float> Work;
  std::vector<TFFTSubject> Subjects;
  TFFTSubject Mean, SD, SE;
  std::int32_t ReadCount = 0;        // subjects that count in the statistics

  void SetSubjectCount(std::int32_t n);
  void SetStateCount(std::int32_t n);
  void SetBlockMinutes(std::int32_t n);
  void SetBlockCount(std::int32_t n);
  void SetBandCount(std::int32_t n);
  // Mean, SD and SE of every band, state 1..3 and block over the read subjects.
  void ComputeStatistics();
};

struct TFFTSummary {
  std::int32_t GroupCount = 0;
  std::int32_t StateCount = 0;
  std::int32_t FileCount = 0;
  std::int32_t BlockCount = 0;
  std::int32_t BlockMinutes = 0;
  std::int32_t BandCount = 0;
  std::int32_t TotalHours = 0;
  std::vector<TFFTGroup> Groups;

  void SetGroupCount(std::int32_t n);
  void SetStateCount(std::int32_t n);
  void SetBlockMinutes(std::int32_t n);
  void SetBlockCount(std::int32_t n);
  void SetBandCount(std::int32_t n);
};

// The window's tables and settings, copied out of its controls.
struct FFTGroupInput {
  std::string Treatment, Description;
  std::int32_t TotalChannels = 1;
  std::int32_t Channel = 1;          // 1-based, as typed
};

struct FFTFileRow {
  std::string SpectrumFile, SpectrumDir;
  std::string ScoreFile, ScoreDir;
  std::int32_t Group = 0;            // 1-based group number; rows naming no group are passed over
  std::int32_t SubjectId = 0;
  bool Baseline = false;
  std::int32_t SelectedChannel = 1;  // 1-based AD channel
  std::int32_t DelayHours = 0, DelayMinutes = 0;
};

struct FFTSummaryInput {
  TFFTParameter Parameter;           // HighBin, bands, limits, mode, block minutes
  std::int32_t TotalHours = 24;
  std::vector<FFTGroupInput> Groups; // Parameter.GroupCount entries (more are ignored)
  std::vector<FFTFileRow> Files;     // file-table rows with a spectrum file, in table order
};

// Layout of the last spectrum file read (the window shows it in its file table).
struct FFTDiagnostics {
  std::int64_t DataStart = 0;        // 1224 + HeaderSize
  std::int64_t ChannelFloats = 0;    // floats of the selected channel per segment
  std::int64_t RecordBytes = 0;      // bytes of one segment record
};

struct FFTSummaryRun {
  bool Stopped = false;              // a stop was asked: no statistics
  TFFTSummary Summary;
  TFFTParameter Parameter;           // the settings the run used
  std::vector<std::string> Messages; // per-subject problems, in order
  FFTDiagnostics Diagnostics;
};

// The whole run: validate, build the model, read every subject, normalise
// (Normalized mode), group statistics. An error (nothing read) when the input
// is refused.
// Why `input` cannot be run ("" when it can): the check ComputeFFTSummary
// makes first, for a window to ask before it starts the pass.
std::string FFTSummaryRefusal(const FFTSummaryInput& input);
TResult<FFTSummaryRun> ComputeFFTSummary(const FFTSummaryInput& input, TProgress& progress);

// What the noise tolerance left out over the subjects read: segments, the
// scored segments they were taken from, the state blocks of a subject left
// with no segment (they read 0.00 in every band), and per spectrum file (in
// table order, files that lost none not named) how many it lost.
struct FFTNoiseCount {
  std::int64_t LeftOut = 0, Scored = 0;
  std::int32_t EmptyCells = 0;
  std::vector<std::pair<std::string, std::int32_t>> Files;
};
FFTNoiseCount CountNoise(const FFTSummaryRun& run);
// The line the window shows about it, "" when nothing was left out: "The noise
// tolerance left out N of M scored segments (file: n, ...)" (eight files
// named at most), and when whole state blocks were emptied "; in K state
// blocks of a subject it left out every segment, so that block reads 0.00 in
// every band"; ends with ".".
std::string FFTNoiseLine(const FFTSummaryRun& run);

// Blocks of `blockMinutes` in `totalHours`, rounded up; 0 when either is <= 0.
std::int32_t FFTBlockCount(std::int32_t totalHours, std::int32_t blockMinutes);

// Array statistics in single precision over x[0..n-1].
float SumOfFloats(const float* x, int n);
float MeanOfFloats(const float* x, int n);   // 0 when n <= 0
float SDOfFloats(const float* x, int n);     // one-pass sample SD; 0 when n < 2 or the variance is < 0
float SEOfFloats(const float* x, int n);     // SD / sqrt(n); 0 when n < 2

// ---- band table and labels --------------------------------------------------

// Equal bands as the band table lists them: 1-based bin numbers, band i from
// `firstBin` + width x (i - 1) to `firstBin` + width x i - 1.
struct FFTBandRow {
  std::int32_t Number = 0, Low = 0, High = 0;
};
std::vector<FFTBandRow> EqualBandRows(std::int32_t firstBin, std::int32_t width, std::int32_t count);

// Fits `count` bands of `width` bins from `firstBin` into `highBin` bins: with
// A = highBin - (firstBin - 1) available bins, when A < count x width the count
// drops to A when A < count and the width becomes A / count. Returns whether
// anything changed. A <= 0 leaves both as they are.
bool FitEqualBands(std::int32_t highBin, std::int32_t firstBin, std::int32_t& count, std::int32_t& width);

// Shortest decimal text of a number (4 as "4", 4.5 as "4.5").
std::string ShortestDecimal(double value);
// "0.5-4Hz": StartBin x 0.5, "-", (EndBin - 1) x 0.5, "Hz".
std::string FFTBandLabel(const TFFTBand& band);
// "1--2": hours of block `block` (1-based): (block - 1) x minutes / 60 + 1,
// "--", block x minutes / 60 (integer divisions).
std::string FFTBlockHoursLabel(std::int32_t block, std::int32_t blockMinutes);

}  // namespace morvane
