#pragma once
// ECG beat detection and heart-rate variability over one stretch of a 16-bit
// ECG channel: R peaks, P and T peaks, QRS onsets, RR intervals, rate, PR and
// QT intervals, their means, the heart rate and the RR tachogram resampled at
// 16 Hz through a natural cubic spline.
//
// Contracts
//  - Pure computation on the caller's thread; the samples are only read, never
//    written. The spline is the caller's TCurveFit (its points are replaced).
//  - Units: sample indices count from the stretch's first sample; times are ms
//    from that sample (sample k lies at k / fs x 1000 ms); the rate is beats
//    per second; tachogram times are seconds, RR intervals ms.
//  - EcgStretch checks everything it reads from the open recording (channel
//    index, type, sample type, rate, segment length, loaded pages, buffer
//    size) and clips the stretch at the end of the score window and of the
//    recording, so samples past either never add beats; a refused stretch
//    carries a message for the user and no samples.
//  - AnalyseEcg refuses (message in TEcgAnalysis::Error, no beats) a rate below
//    20 Hz and a stretch shorter than the detector's 210-ms window. A spline
//    that cannot be built (fewer than two RR intervals) leaves the beats and
//    means in place and puts the spline's message in SplineError.
//  - A stop request (the optional TProgress) is polled every few thousand
//    samples; a stopped analysis returns Stopped = true with what it found.
//  - EcgStretch reads the samples through the segment accessor (a view into
//    the loaded pages: valid until the next page load).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/common/Progress.h"
#include "core/common/Result.h"

namespace morvane {

class TOpenRecording;
class TCurveFit;

// Lengths of the detector's windows in samples, each trunc(fs x ms / 1000).
struct TEcgWindows {
  std::int64_t W15 = 0, W30 = 0, W50 = 0, W60 = 0, W100 = 0, W210 = 0;
  static TEcgWindows ForRate(std::int32_t sampleRate);
};

// One R peak with the waves found around it. Beat 0 is the first R peak of
// the stretch (no RR interval); beat k >= 1 closes the k-th RR interval.
struct TEcgBeat {
  int Cycle = 0;
  std::int64_t RSample = 0;
  double RMs = 0.0;
  double RRMs = 0.0;   // beats >= 1
  double Rate = 0.0;   // 1000 / RR, beats per second; beats >= 1
  // P peak: its own step ran (HasP) or, for a beat without one, the values of
  // the last beat whose P step ran (ShowsP), else nothing to show.
  bool HasP = false;
  bool ShowsP = false;
  std::int64_t PSample = 0;
  double PMs = 0.0;
  double PRMs = 0.0;
  // QRS onset (beats >= 1 whose onset step ran).
  bool HasOnset = false;
  std::int64_t OnsetSample = 0;
  double OnsetMs = 0.0;
  // T peak, with the same rule as P. QTMs: T minus the QRS onset (beat 0: T
  // minus R plus 10 ms). TMinusRPlus10Ms only for a beat whose T step ran.
  bool HasT = false;
  bool ShowsT = false;
  std::int64_t TSample = 0;
  double TMs = 0.0;
  double QTMs = 0.0;
  double TMinusRPlus10Ms = 0.0;
};

// A point of the RR tachogram or of its resampled curve.
struct TTachoPoint {
  double Seconds = 0.0;
  double RRMs = 0.0;
};

struct TEcgSettings {
  // The spline is evaluated at 16 points a second from 0.1 s on, over
  // ResampleSeconds - 0.2 s (1916 points for 120 s), whatever the stretch.
  double ResampleSeconds = 120.0;
  int ResampleRate = 16;
};

// Count, mean, sample standard deviation (n - 1), standard error, maximum and
// minimum of one column's counted values; each empty when it has no value
// (SD and SE need two values).
struct TEcgStats {
  int Count = 0;
  std::optional<double> Mean, SD, SE, Max, Min;
  static TEcgStats Of(const std::vector<double>& values);
};

struct TEcgAnalysis {
  std::string Error;        // refused: the message; nothing else is filled
  bool Stopped = false;
  std::int32_t SampleRate = 0;
  std::int64_t SampleCount = 0;  // samples analysed
  TEcgWindows Windows;
  std::vector<TEcgBeat> Beats;   // Beats[k] is beat k
  int BeatCount = 0;             // RR intervals (Beats.size() - 1 when any beat)
  // Statistics of the counted values of each result column: RR, rate, PR and
  // QT (PR and QT include beat 0's values).
  TEcgStats RR, Rate, PR, QT;
  // Beats per second over the span from the first to the last R peak (the
  // mean rate when that span is 0); empty without an RR interval.
  std::optional<double> HeartRate;
  std::vector<TTachoPoint> Tachogram;  // (R time s, RR ms) of beats 1..BeatCount
  std::vector<TTachoPoint> Resampled;  // the spline at 16 Hz
  std::string SplineError;             // the spline's message when it could not be built

  bool Ok() const { return Error.empty(); }
};

// Detects the beats of x[0, n). Samples [n, readable) (readable >= n) are
// valid data after the stretch: the last R search and a T search near the end
// may look into them (an R maximum found there belongs to the next stretch and
// ends the search).
TEcgAnalysis AnalyseEcg(const std::int16_t* x, std::int64_t n, std::int64_t readable,
                        std::int32_t sampleRate, TCurveFit& curveFit, const TEcgSettings& settings = {},
                        TProgress* progress = nullptr);

// Enters the tachogram into curveFit (natural ends) and evaluates it at
// settings.ResampleRate points a second from 0.1 s on. Returns the spline's
// message (and no points) when it cannot be built, else "".
std::string ResampleTachogram(TCurveFit& curveFit, const std::vector<TTachoPoint>& tachogram,
                              const TEcgSettings& settings, std::vector<TTachoPoint>& resampled);

// The stretch of a channel's loaded pages that the window analyses.
struct TEcgStretch {
  const std::int16_t* Samples = nullptr;
  std::int64_t Count = 0;              // samples to analyse
  std::int64_t Readable = 0;           // valid samples from Samples on (>= Count)
  std::int32_t SampleRate = 0;
  std::int64_t FirstSegment = 0;       // recording segment of Samples[0]
  bool Clipped = false;                // the score window or recording ended first
};

// The samples of AD channel `channel` from the start of `segment` (a segment
// of the loaded page, 0 .. PageSegments - 1) over `analysisSeconds`, in whole
// segments (analysisSeconds / segment length of them). Refused (a TError for
// the user) for a channel that does not exist, is not an ECG channel or does
// not hold 16-bit samples, a rate below 20 Hz, a segment length of 0, pages
// not loaded, and a stretch (after clipping) shorter than 210 ms.
TResult<TEcgStretch> EcgStretch(const TOpenRecording& recording, int channel, int segment, int analysisSeconds);

// ---- Texts of the result grid -------------------------------------------------
// Columns: 0 cycle, 1 R (ms), 2 RR (ms), 3 rate (beats/s), 4 P (ms), 5 PR (ms),
// 6 T (ms), 7 QT (ms), 8 T - R + 10 ms; numbers as "%7.2f".
inline constexpr int kEcgGridColumns = 15;
inline constexpr int kEcgFirstBeatRow = 6;
// Row 0 headings, column 0 of rows 1..5 ("Means", "SD", "SE", "Max", "Min").
const std::vector<std::string>& EcgGridHeadings();
const std::vector<std::string>& EcgStatsLabels();
std::string EcgNumberText(double v);
// The nine cells of a beat's row (beat 0: cycle, R, P and T only; a value
// whose step did not run is blank).
std::vector<std::string> EcgBeatCells(const TEcgBeat& beat);
// Cells of statistics row 1..5 (Means, SD, SE, Max, Min): column 0 its label,
// columns 2, 3, 5 and 7 the RR, rate, PR and QT statistics (blank when empty).
std::vector<std::string> EcgStatsCells(const TEcgAnalysis& analysis, int row);
// "%7.2f/Sec, %7.2f/Min" of the heart rate; "" without an RR interval.
std::string EcgRateLabel(const TEcgAnalysis& analysis);

// The whole grid: row 0 headings, rows 1..5 statistics, row 6 + k beat k;
// kEcgGridColumns cells a row (columns 9 and up empty).
std::vector<std::vector<std::string>> EcgGridTable(const TEcgAnalysis& analysis);

// ---- Saved texts (LF line ends, comma-separated) ---------------------------------
// "Seconds,RR(ms),Spline Seconds,Spline RR(ms)": the tachogram beside its
// resampled curve, as many rows as the longer of the two.
std::string EcgTachogramText(const TEcgAnalysis& analysis);
// The grid's filled columns (0..8) of every row, each cell followed by ",".
std::string EcgSummaryText(const TEcgAnalysis& analysis);
// "Seconds,ECG": every analysed sample with its time from the stretch's start.
std::string EcgSamplesText(const std::int16_t* x, std::int64_t n, std::int32_t sampleRate);

// The lowest sample rate the detector accepts.
inline constexpr std::int32_t kEcgMinSampleRate = 20;

}  // namespace morvane
