/*
 * Checks an open recording for a usable ECG stretch, detects heartbeats in it, and turns them into
 * per-beat timings, summary statistics, an RR tachogram and its spline resampling, then renders
 * these as grid rows and CSV text. EcgStretch validates the channel and the loaded pages and
 * returns a pointer to contiguous 16-bit samples, how many are analysed and how many may be read
 * past them. AnalyseEcg takes such a stretch: it finds a first R peak, walks forward beat by beat
 * locating P, QRS onset and T around each R, and collects RR, rate, PR and QT lists. TEcgStats::Of
 * summarises each list, and ResampleTachogram fits a natural cubic spline through the
 * RR-versus-time points with the caller's TCurveFit. The text functions only read a finished
 * TEcgAnalysis.
 */
#include "core/analysis/EcgAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/analysis/BeatDetector.h"
#include "core/common/Errors.h"
#include "core/common/TextFormat.h"
#include "core/dsp/ArrayStatistics.h"
#include "core/dsp/CurveFit.h"
#include "core/scoring/OpenRecording.h"
#include "core/scoring/SegmentSamples.h"

namespace morvane {

namespace {

// Samples between two polls of the stop request.
constexpr std::int64_t kPollSamples = 8192;

// Messages number channels from 1, so index 0 is "Channel 1".
std::string ChannelName(int channel) { return "Channel " + std::to_string(channel + 1); }

}  // namespace

// Empty input returns Count 0 with every optional statistic unset. SD and SE need at least two
// values, so a single value yields only Mean, Max and Min. SE is SD / sqrt(Count).
TEcgStats TEcgStats::Of(const std::vector<double>& values) {
  TEcgStats s;
  s.Count = static_cast<int>(values.size());
  if (values.empty()) return s;
  double sum = 0.0;
  for (double v : values) sum += v;  // in order: the mean is the running sum / count
  s.Mean = sum / s.Count;
  s.Max = *std::max_element(values.begin(), values.end());
  s.Min = *std::min_element(values.begin(), values.end());
  if (s.Count >= 2) {
    s.SD = ArrayStdDevDouble(values.data(), s.Count);
    s.SE = *s.SD / std::sqrt(static_cast<double>(s.Count));
  }
  return s;
}

// Widths in samples of the detector's millisecond spans. At 250 Hz: W15 3, W30 7, W50 12, W60 15,
// W100 25, W210 52. A negative rate counts as 0, which makes every window 0.
TEcgWindows TEcgWindows::ForRate(std::int32_t sampleRate) {
  // trunc(fs x ms x 0.001) in integers: the same for every integer rate.
  const std::int64_t fs = std::max<std::int32_t>(sampleRate, 0);
  TEcgWindows w;
  w.W15 = fs * 15 / 1000;
  w.W30 = fs * 30 / 1000;
  w.W50 = fs * 50 / 1000;
  w.W60 = fs * 60 / 1000;
  w.W100 = fs * 100 / 1000;
  w.W210 = fs * 210 / 1000;
  return w;
}

// Returns "" on success. Otherwise it returns the curve fitter's error text, and resampled is left
// empty.
std::string ResampleTachogram(TCurveFit& curveFit, const std::vector<TTachoPoint>& tachogram,
                              const TEcgSettings& settings, std::vector<TTachoPoint>& resampled) {
  resampled.clear();
  curveFit.Init();
  for (const TTachoPoint& p : tachogram)
    if (const TStatus entered = curveFit.EnterStatValue(p.Seconds, p.RRMs); !entered) return entered.Error().Text;
  curveFit.SetNatural1(true);
  curveFit.SetNaturalN(true);
  // Resampling starts 0.1 s in, with rate points per second over the span ResampleSeconds - 0.2.
  // For example, rate 4 and 10 s give trunc(39.2) = 39 points at 0.1, 0.35, …, 9.6 s. A span of
  // 0.2 s or less gives no points.
  const int rate = std::max(settings.ResampleRate, 1);
  const double span = settings.ResampleSeconds - 0.1 - 0.1;
  const auto count = static_cast<std::int64_t>(std::max(0.0, std::trunc(rate * span)));
  resampled.reserve(static_cast<std::size_t>(count));
  for (std::int64_t m = 0; m < count; ++m) {
    const double u = static_cast<double>(m) / rate + 0.1;
    const TResult<double> rr = curveFit.CubicSpline(u);
    if (!rr) {
      resampled.clear();
      return rr.Error().Text;
    }
    resampled.push_back({u, rr.Value()});
  }
  return "";
}

// x holds the n analysed samples; readable counts the valid samples from x on, which may be more,
// and searches may look into them. A rejected input only sets r.Error. A stop request sets
// Stopped, and the beats found so far are still summarised.
TEcgAnalysis AnalyseEcg(const std::int16_t* x, std::int64_t n, std::int64_t readable,
                        std::int32_t sampleRate, TCurveFit& curveFit, const TEcgSettings& settings,
                        TProgress* progress) {
  TEcgAnalysis r;
  r.SampleRate = sampleRate;
  r.Windows = TEcgWindows::ForRate(sampleRate);
  const TEcgWindows& W = r.Windows;
  if (sampleRate < kEcgMinSampleRate) {
    r.Error = "The sample rate (" + std::to_string(sampleRate) + " Hz) is below " +
              std::to_string(kEcgMinSampleRate) + " Hz: no beats can be detected";
    return r;
  }
  if (x == nullptr || n < W.W210 || n <= 0) {
    r.Error = "The analysed stretch (" + std::to_string(std::max<std::int64_t>(n, 0) * 1000 / sampleRate) +
              " ms) is shorter than the detector's 210-ms window";
    return r;
  }
  // Keeping readable at least n means a window clipped to readable is never cut short inside the
  // stretch.
  readable = std::max(readable, n);
  r.SampleCount = n;

  const double fs = sampleRate;
  // Sample index to milliseconds from the stretch start; at 250 Hz, sample 100 is 400 ms.
  auto t = [fs](std::int64_t k) { return static_cast<double>(k) / fs * 1000.0; };
  // a plus the index of the first maximum of x[a, b); a for an empty range.
  auto argmax = [x](std::int64_t a, std::int64_t b) -> std::int64_t {
    return b > a ? a + ArrayArgMaxInt16(x + a, static_cast<int>(b - a)) : a;
  };
  auto at = [x](std::int64_t k) { return static_cast<double>(x[k]); };

  std::vector<double> rrValues, rateValues, prValues, qtValues;
  int cycles = 0;

  // The P and T values shown by a beat whose own step did not run.
  TEcgBeat lastP;  // ShowsP tells whether any P step ran
  TEcgBeat lastT;

  // ---- First beat: the highest sample of the first 210 ms, or an earlier
  // sample that exceeds every sample before it and reaches three quarters of
  // that maximum, when the maximum lies more than 100 ms in.
  const std::int64_t R0 = FirstBeat(at, argmax(0, W.W210), W.W100);
  const double firstR = t(R0);
  double previousR = firstR;
  double lastR = firstR;
  {
    TEcgBeat b;
    b.Cycle = 0;
    b.RSample = R0;
    b.RMs = firstR;
    // P is sought only when R lies more than W60 in, so that the window [R - W60, R - W60 + W30),
    // roughly 60 to 30 ms before R, starts inside the stretch.
    if (R0 > W.W60) {
      const std::int64_t P = argmax(R0 - W.W60, R0 - W.W60 + W.W30);
      b.HasP = b.ShowsP = true;
      b.PSample = P;
      b.PMs = t(P);
      b.PRMs = firstR - b.PMs;
      prValues.push_back(b.PRMs);
      lastP = b;
    }
    // The first beat's T is the maximum from W50/4 to W50 after R, clipped to readable. No onset
    // is sought for this beat, so its QT is T - R + 10 ms.
    if (R0 + W.W50 < n) {
      const std::int64_t T = argmax(R0 + W.W50 / 4, std::min(R0 + W.W50, readable));
      b.HasT = b.ShowsT = true;
      b.TSample = T;
      b.TMs = t(T);
      b.QTMs = b.TMs - firstR + 10.0;
      qtValues.push_back(b.QTMs);
      lastT = b;
    }
    r.Beats.push_back(b);
  }

  // ---- Following beats: each R peak is searched 100 to 210 ms after the
  // previous one (plus one sample).
  std::int64_t nextPoll = kPollSamples;
  // After each accepted beat i becomes R, and the loop's ++i starts the next search at R + 1 +
  // W100. Once a reaches n, continue only runs i out to n without adding beats.
  for (std::int64_t i = R0; i < n; ++i) {
    if (progress && i >= nextPoll) {
      nextPoll = i + kPollSamples;
      if (progress->StopRequested()) {
        r.Stopped = true;
        break;
      }
    }
    const std::int64_t a = i + W.W100;
    if (a >= n) continue;
    // The search window may reach past the stretch into valid samples after
    // it: a maximum found there is the next stretch's beat, and the search
    // ends, rather than taking the highest sample of a cut-off window.
    const std::int64_t b = std::min(i + W.W210, readable);
    std::int64_t R = argmax(a, b);
    // A peak at or past n lies in the samples after the stretch, so it is left for the next
    // stretch.
    if (R >= n) break;
    // Refinement: an earlier rise above 0.8 of the candidate in the 50 ms
    // before it wins; otherwise the start of the steepest fall over half of
    // 15 ms.
    R = RefineBeat(at, R, n, W.W15, W.W50);

    TEcgBeat beat;
    beat.RSample = R;
    beat.RMs = t(R);
    // Rate is in beats per second: an RR of 500 ms gives 2.
    beat.RRMs = beat.RMs - previousR;
    beat.Rate = 1000.0 / beat.RRMs;
    previousR = beat.RMs;
    lastR = beat.RMs;
    i = R;
    rrValues.push_back(beat.RRMs);
    rateValues.push_back(beat.Rate);

    if (R > W.W60) {
      const std::int64_t P = argmax(R - W.W60, R - W.W60 + W.W30);
      beat.HasP = beat.ShowsP = true;
      beat.PSample = P;
      beat.PMs = t(P);
      beat.PRMs = beat.RMs - beat.PMs;
      prValues.push_back(beat.PRMs);
    }

    // QRS onset: left from R to the foot of the rise, then on over the dip
    // before it to the sample just right of the preceding local maximum.
    std::int64_t onset = R;
    if (const auto o = QrsOnset(at, R, W.W60)) {
      onset = *o;
      beat.HasOnset = true;
    }
    beat.OnsetSample = onset;
    beat.OnsetMs = t(onset);

    // Later beats search T in [R + W50/4, R + W50/4 + W50), for example R+3 to R+15 at 250 Hz,
    // clipped to readable. QT runs from the onset, and TMinusRPlus10Ms keeps the first beat's
    // measure for comparison.
    if (R + W.W50 < n) {
      const std::int64_t s = R + W.W50 / 4;
      const std::int64_t T = argmax(s, std::min(s + W.W50, readable));
      beat.HasT = beat.ShowsT = true;
      beat.TSample = T;
      beat.TMs = t(T);
      beat.TMinusRPlus10Ms = beat.TMs - beat.RMs + 10.0;
      beat.QTMs = beat.TMs - beat.OnsetMs;
      qtValues.push_back(beat.QTMs);
    }

    beat.Cycle = ++cycles;
    // A beat without its own P shows the most recent measured P (its time and PR), but HasP stays
    // false and nothing is added to prValues, so the statistics count only measured values. T is
    // carried the same way.
    if (beat.HasP) {
      lastP = beat;
    } else if (lastP.ShowsP) {
      beat.ShowsP = true;
      beat.PSample = lastP.PSample;
      beat.PMs = lastP.PMs;
      beat.PRMs = lastP.PRMs;
    }
    if (beat.HasT) {
      lastT = beat;
    } else if (lastT.ShowsT) {
      beat.ShowsT = true;
      beat.TSample = lastT.TSample;
      beat.TMs = lastT.TMs;
      beat.QTMs = lastT.QTMs;
    }
    r.Beats.push_back(beat);
  }

  // ---- Summary.
  r.BeatCount = static_cast<int>(rrValues.size());
  r.RR = TEcgStats::Of(rrValues);
  r.Rate = TEcgStats::Of(rateValues);
  r.PR = TEcgStats::Of(prValues);
  r.QT = TEcgStats::Of(qtValues);
  // Heart rate is in beats per second over the span from the first R to the last. For example, 10
  // cycles whose last R lies 5000 ms after the first give 2/s. If that span is 0, the mean rate is
  // used; with no beat after the first, HeartRate stays unset.
  if (r.BeatCount > 0)
    r.HeartRate = lastR - firstR > 0 ? cycles * 1000.0 / (lastR - firstR) : r.Rate.Mean.value_or(0.0);
  r.Tachogram.reserve(rrValues.size());
  // One tachogram point per beat after the first: the R time in seconds and the RR in
  // milliseconds.
  for (std::size_t k = 1; k < r.Beats.size(); ++k) r.Tachogram.push_back({r.Beats[k].RMs / 1000.0, r.Beats[k].RRMs});
  r.SplineError = ResampleTachogram(curveFit, r.Tachogram, settings, r.Resampled);
  return r;
}

const std::vector<std::string>& EcgGridHeadings() {
  static const std::vector<std::string> h = {"Cycle", "QRS(ms)", "RR(ms)", "Rate", "P(ms)", "PR(ms)", "T(ms)", "QT(ms)"};
  return h;
}

const std::vector<std::string>& EcgStatsLabels() {
  static const std::vector<std::string> l = {"Means", "SD", "SE", "Max", "Min"};
  return l;
}

std::string EcgNumberText(double v) {
  return FormatText("%7.2f", v);
}

// Nine cells: cycle, R time, RR, rate, P time, PR, T time, QT, and T - R + 10 ms. Cycle 0 shows
// only its own P and T times, since it has no RR and its QT is measured differently. The last cell
// needs the beat's own T, so a carried T leaves it blank.
std::vector<std::string> EcgBeatCells(const TEcgBeat& beat) {
  std::vector<std::string> c(9);
  c[0] = std::to_string(beat.Cycle);
  c[1] = EcgNumberText(beat.RMs);
  if (beat.Cycle == 0) {
    if (beat.HasP) c[4] = EcgNumberText(beat.PMs);
    if (beat.HasT) c[6] = EcgNumberText(beat.TMs);
    return c;
  }
  c[2] = EcgNumberText(beat.RRMs);
  c[3] = EcgNumberText(beat.Rate);
  if (beat.ShowsP) {
    c[4] = EcgNumberText(beat.PMs);
    c[5] = EcgNumberText(beat.PRMs);
  }
  if (beat.ShowsT) {
    c[6] = EcgNumberText(beat.TMs);
    c[7] = EcgNumberText(beat.QTMs);
  }
  if (beat.HasT) c[8] = EcgNumberText(beat.TMinusRPlus10Ms);
  return c;
}

// Rows 1 to 5 are Means, SD, SE, Max and Min, filled in the RR (2), Rate (3), PR (5) and QT (7)
// columns. An unset statistic leaves its cell blank, and any other row number gives nine blank
// cells.
std::vector<std::string> EcgStatsCells(const TEcgAnalysis& analysis, int row) {
  std::vector<std::string> c(9);
  if (row < 1 || row > 5) return c;
  c[0] = EcgStatsLabels()[static_cast<std::size_t>(row - 1)];
  auto pick = [row](const TEcgStats& s) -> const std::optional<double>& {
    switch (row) {
      case 1: return s.Mean;
      case 2: return s.SD;
      case 3: return s.SE;
      case 4: return s.Max;
      default: return s.Min;
    }
  };
  const std::pair<int, const TEcgStats*> columns[] = {
      {2, &analysis.RR}, {3, &analysis.Rate}, {5, &analysis.PR}, {7, &analysis.QT}};
  for (const auto& [column, stats] : columns)
    if (const auto& v = pick(*stats)) c[static_cast<std::size_t>(column)] = EcgNumberText(*v);
  return c;
}

std::string EcgRateLabel(const TEcgAnalysis& analysis) {
  if (!analysis.HeartRate) return "";
  return FormatText("%7.2f/Sec, %7.2f/Min", *analysis.HeartRate, *analysis.HeartRate * 60.0);
}

// Row 0 holds the headings, rows 1 to kEcgFirstBeatRow - 1 the statistics, then one row per beat,
// each sized to kEcgGridColumns. The copy needs kEcgGridColumns to be at least the eight headings.
std::vector<std::vector<std::string>> EcgGridTable(const TEcgAnalysis& analysis) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(static_cast<std::size_t>(kEcgFirstBeatRow) + analysis.Beats.size());
  std::vector<std::string> head(kEcgGridColumns);
  std::copy(EcgGridHeadings().begin(), EcgGridHeadings().end(), head.begin());
  rows.push_back(std::move(head));
  for (int r = 1; r < kEcgFirstBeatRow; ++r) {
    std::vector<std::string> cells = EcgStatsCells(analysis, r);
    cells.resize(kEcgGridColumns);
    rows.push_back(std::move(cells));
  }
  for (const TEcgBeat& b : analysis.Beats) {
    std::vector<std::string> cells = EcgBeatCells(b);
    cells.resize(kEcgGridColumns);
    rows.push_back(std::move(cells));
  }
  return rows;
}

// The measured tachogram and the spline points sit side by side. The shorter list is padded with
// empty fields, so every line has four fields.
std::string EcgTachogramText(const TEcgAnalysis& analysis) {
  std::string out = "Seconds,RR(ms),Spline Seconds,Spline RR(ms)\n";
  const std::size_t rows = std::max(analysis.Tachogram.size(), analysis.Resampled.size());
  char buf[160];
  for (std::size_t i = 0; i < rows; ++i) {
    if (i < analysis.Tachogram.size()) {
      std::snprintf(buf, sizeof buf, "%.4f,%.2f,", analysis.Tachogram[i].Seconds, analysis.Tachogram[i].RRMs);
      out += buf;
    } else {
      out += ",,";
    }
    if (i < analysis.Resampled.size()) {
      std::snprintf(buf, sizeof buf, "%.4f,%.4f", analysis.Resampled[i].Seconds, analysis.Resampled[i].RRMs);
      out += buf;
    } else {
      out += ",";
    }
    out += '\n';
  }
  return out;
}

// Each cell, up to nine per row, is followed by a comma, so every line ends with one.
std::string EcgSummaryText(const TEcgAnalysis& analysis) {
  std::string out;
  for (const auto& row : EcgGridTable(analysis)) {
    for (std::size_t c = 0; c < 9 && c < row.size(); ++c) {
      out += row[c];
      out += ',';
    }
    out += '\n';
  }
  return out;
}

// A null pointer, no samples or a non-positive rate gives the header line only. At 250 Hz, sample
// 3 is written at 0.0120 s.
std::string EcgSamplesText(const std::int16_t* x, std::int64_t n, std::int32_t sampleRate) {
  std::string out = "Seconds,ECG\n";
  if (x == nullptr || n <= 0 || sampleRate <= 0) return out;
  out.reserve(static_cast<std::size_t>(n) * 16 + out.size());
  char buf[64];
  for (std::int64_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%.4f,%d\n", static_cast<double>(i) / sampleRate, static_cast<int>(x[i]));
    out += buf;
  }
  return out;
}

// segment is an index within the loaded page; FirstSegment makes it absolute. The checks run in
// order, and the first one that fails gives the error.
TResult<TEcgStretch> EcgStretch(const TOpenRecording& recording, int channel, int segment, int analysisSeconds) {
  const TFileConfig& fc = recording.FileConfig();
  // The channel index is bounded by both the declared analog count and the configured channels.
  const std::int64_t channels =
      std::min<std::int64_t>(std::max(fc.Info.ADTotal, 0), static_cast<std::int64_t>(fc.ADChannels.size()));
  if (!recording.IsOpen()) return TError("No recording is open");
  if (channel < 0 || channel >= channels) return TError(ChannelName(channel) + " does not exist in this recording");
  const TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(channel)];
  if (ch.ChannelType != ChannelTypeId::ECG) return TError(ChannelName(channel) + " is not an ECG channel");
  if (ch.DataType != SampleTypeId::Int16)
    return TError(ChannelName(channel) + " does not hold 16-bit integer samples (sample type " +
                  std::to_string(ch.DataType) + "): the ECG analysis reads 16-bit samples only");
  if (ch.SampleRate < kEcgMinSampleRate)
    return TError("The sample rate of " + ChannelName(channel) + " (" + std::to_string(ch.SampleRate) +
                  " Hz) is below " + std::to_string(kEcgMinSampleRate) + " Hz: no beats can be detected");
  const std::int64_t L = recording.SegmentLength();
  if (L <= 0) return TError("The segment length is 0 seconds: there is nothing to analyse");
  const TSegmentAccessor pages(recording);
  const std::int64_t P = recording.PageSegments();
  const std::int64_t pageStart = pages.PageStart();
  if (!recording.IsScoring() || pageStart < 0 || P <= 0) return TError("No pages of the recording are loaded");
  if (segment < 0 || segment >= P)
    return TError("Segment " + std::to_string(segment) + " is not a segment of the loaded page");

  TEcgStretch s;
  s.SampleRate = ch.SampleRate;
  s.FirstSegment = pageStart + segment;
  const std::int64_t fs = ch.SampleRate;
  const std::int64_t d = pages.SegmentSamplesOf(channel);  // samples per segment
  // Whole segments only: 25 s with a 10-s segment analyses 2.
  const std::int64_t wanted = std::max(analysisSeconds, 0) / L;
  // Whole segments the loaded pages hold inside the score window (the
  // accessor gives none past its end), each following the one before.
  const TSegmentSamples first = pages.Segment(channel, s.FirstSegment);
  std::int64_t held = 0;
  if (!first.Int16.empty()) {
    held = 1;
    // A segment counts only if its samples directly follow the previous one in memory. That is
    // what lets Samples be read as one array of held × d values.
    while (held < wanted + 1) {  // one more than analysed: the T search may look into it
      const TSegmentSamples next = pages.Segment(channel, s.FirstSegment + held);
      if (next.Int16.empty() || next.Int16.data() != first.Int16.data() + held * d) break;
      ++held;
    }
  }
  // Nothing past the recording's last recorded second either.
  const std::int64_t recordedEnd = std::max<std::int64_t>(fc.LengthSeconds64 * fs - s.FirstSegment * d, 0);
  s.Readable = std::min(held * d, recordedEnd);
  // For example, with d 2500 and wanted 2: holding 3 segments gives Readable 7500 and Count 5000.
  // Holding only 1 gives Count 2500 and Clipped true.
  s.Count = std::min(wanted * d, s.Readable);
  s.Clipped = s.Count < wanted * d;
  const TEcgWindows W = TEcgWindows::ForRate(ch.SampleRate);
  if (s.Count < W.W210 || s.Count <= 0)
    return TError("The analysed stretch (" + std::to_string(s.Count * 1000 / fs) +
                  " ms) is shorter than the detector's 210-ms window");
  // Samples is the first segment's data pointer; the contiguity check above covers the samples
  // read from it.
  s.Samples = first.Int16.data();
  return s;
}

}  // namespace morvane
