/*
 * Turns one shown segment into display strings: FocusStatistics fills the 22-row statistics column
 * and a deviation series, AnalyseFocusEMG splits a 16-bit segment into micro-segments and counts
 * the active ones, and AnalyseFocusECG walks the deviation series beat by beat. The ECG pass
 * depends on FocusStatistics running first, because its input is the Deviations vector. In that
 * vector only the first s entries are |x - mean|, and the entries after them are raw samples of
 * the following segment. Every number goes through Fmt, so non-finite values come out as blank
 * cells.
 */
#include "core/analysis/FocusAnalyses.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/analysis/BeatDetector.h"
#include "core/common/TextFormat.h"
#include "core/dsp/ArrayStatistics.h"
#include "core/lists/ListTable.h"

namespace morvane {

namespace {

// Only finite values are formatted; a NaN from an undefined fractal dimension, or an infinity,
// gives "" so the grid cell stays blank.
std::string Fmt(const char* f, double v) {
  if (!std::isfinite(v)) return "";
  return FormatText(f, v);
}

// Plain arithmetic mean that returns 0 for an empty vector, so callers need no emptiness check.
double MeanOf(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / static_cast<double>(v.size());
}

}  // namespace

const std::vector<std::string>& FocusStatisticsRowNames() {
  // Exactly 22 names, one for each entry of the Column vector that FocusStatistics fills.
  static const std::vector<std::string> names = {
      "Parameter", "Rate", "Seconds", "Samples", "Maximum", "Minimum", "Difference", "MaxPos",
      "MinPos", "MinToMax", "Max(ms)", "Min(ms)", "MinToMax(ms)", "Start(ms)", "End(ms)",
      "End-Start(ms)", "Mean", "MAmp", "AmpSD", "Scale", "FD", "HFD"};
  return names;
}

TFocusStatistics FocusStatistics(const TFocusChannelInput& in) {
  TFocusStatistics out;
  out.Column.assign(22, "");
  // A negative rate or length counts as 0, and the product is taken in 64 bits; for example 500 Hz
  // x 2 s gives 1000 samples.
  const std::int64_t s64 = std::int64_t{std::max(in.SampleRate, 0)} * std::max(in.SegmentLength, 0);
  out.Column[0] = in.TypeName;
  out.Column[1] = std::to_string(in.SampleRate);
  out.Column[2] = std::to_string(in.SegmentLength);
  out.Column[3] = std::to_string(s64);
  // Only samples actually present in Work are scanned, so a segment cut short at the end of the
  // loaded pages reads no further than the span.
  const auto s = static_cast<std::size_t>(std::min<std::int64_t>(s64, static_cast<std::int64_t>(in.Work.size())));
  // Starts as a full copy of Work; the loop below overwrites the first s entries with deviations
  // and leaves the following segment's raw samples after them.
  out.Deviations.assign(in.Work.begin(), in.Work.end());
  out.Column[19] = FloatText(in.ScaleFactor);
  // With nothing to scan, the mean and mean amplitude show 0.00 and the position, time and fractal
  // rows stay blank.
  if (s == 0) {
    out.Column[16] = Fmt("%7.2f", 0.0);
    out.Column[17] = Fmt("%7.2f", 0.0);
    return out;
  }
  const float* w = in.Work.data();
  std::size_t maxPos = 0, minPos = 0;
  // The strict comparisons keep the first index of a repeated maximum or minimum.
  for (std::size_t k = 1; k < s; ++k) {
    if (w[k] > w[maxPos]) maxPos = k;
    if (w[k] < w[minPos]) minPos = k;
  }
  const double mx = w[maxPos], mn = w[minPos];
  out.Column[4] = FloatText(mx);
  out.Column[5] = FloatText(mn);
  out.Column[6] = FloatText(mx - mn);
  out.Column[7] = std::to_string(maxPos);
  out.Column[8] = std::to_string(minPos);
  // This difference is signed, so it is negative when the minimum comes after the maximum.
  out.Column[9] = std::to_string(static_cast<std::int64_t>(maxPos) - static_cast<std::int64_t>(minPos));
  if (s64 > 1) {
    // Spreads the segment's L seconds over s64 - 1 sample steps; at 500 Hz and 2 s that is 2000 /
    // 999, about 2.002 ms a sample, so the last sample lands at 2000 ms. The block is skipped for
    // a single sample to avoid dividing by zero.
    const double perSample = static_cast<double>(in.SegmentLength) * 1000.0 / static_cast<double>(s64 - 1);
    const double maxMs = static_cast<double>(maxPos) * perSample, minMs = static_cast<double>(minPos) * perSample;
    out.Column[10] = Fmt("%7.2f", maxMs);
    out.Column[11] = Fmt("%7.2f", minMs);
    out.Column[12] = Fmt("%7.2f", maxMs - minMs);
  }
  double sum = 0;
  for (std::size_t k = 0; k < s; ++k) sum += w[k];
  out.Mean = sum / static_cast<double>(s64);
  out.Column[16] = Fmt("%7.2f", out.Mean);
  float mamp = 0;  // accumulated in single precision, as the grid has always shown it
  for (std::size_t k = 0; k < s; ++k) {
    // The deviation is taken in double against the double mean, then stored as float for the float
    // statistic helpers.
    out.Deviations[k] = static_cast<float>(std::abs(static_cast<double>(w[k]) - out.Mean));
    mamp += out.Deviations[k];
  }
  out.Column[17] = Fmt("%7.2f", static_cast<double>(mamp) / static_cast<double>(s64));
  out.Column[18] = Fmt("%7.2f", ArrayStdDevFloat(out.Deviations.data(), static_cast<int>(s)));
  // Sevcik's dimension is taken of the deviations, not of the raw signal; it is blank for fewer
  // than two samples or a flat series.
  out.Column[20] = Fmt("%7.4f", SevcikFractalDimension(out.Deviations.data(), static_cast<int>(s)));
  // Float channels pass no 16-bit samples, so their HFD row stays blank.
  if (!in.Samples16.empty()) {
    const auto n = std::min<std::size_t>(s, in.Samples16.size());
    // Higuchi's method with k from 2 to 16, run on the raw 16-bit samples and limited to the
    // scanned length.
    HiguchiFractalDimension(out.Higuchi, in.Samples16.data(), static_cast<int>(n), 16);
    out.Column[21] = Fmt("%7.4f", out.Higuchi.Dimension);
  }
  return out;
}

TFocusEMG AnalyseFocusEMG(std::span<const std::int16_t> segment, int m) {
  TFocusEMG out;
  // A count below 1 becomes 1, so the division below never divides by zero.
  m = std::max(m, 1);
  out.MicroSegments.SetSize(m, m);
  // Row 0 holds the headings, rows 1..m one micro-segment each, and rows m+1..m+5 the summary
  // labels; every row has 7 columns.
  out.Cells.assign(static_cast<std::size_t>(m + 6), std::vector<std::string>(7));
  out.Cells[0][0] = "MSegment";
  out.Cells[0][1] = "Mean Amp";
  out.Cells[0][2] = "SD";
  out.Cells[0][3] = "Max";
  out.Cells[0][4] = "Min";
  static const char* const kSummary[] = {"Mean", "SD", "Max", "Min", "Active MS"};
  for (int r = 0; r < 5; ++r) out.Cells[static_cast<std::size_t>(m + 1 + r)][0] = kSummary[r];
  const std::int64_t s = static_cast<std::int64_t>(segment.size());
  // Whole samples per micro-segment; the last s mod m samples enter the mean but no micro-segment.
  // For example, 1003 samples and m = 10 give a len of 100.
  const std::int64_t len = s / m;
  // With fewer samples than micro-segments, only the labels are returned.
  if (len <= 0) return out;
  double mean = 0;
  for (std::int16_t v : segment) mean += v;
  // The 0.5 is added before the truncation below; for example, a mean of 10.3 becomes 10.8, and a
  // sample of 15 then gives trunc(4.2) = 4.
  mean = mean / static_cast<double>(s) + 0.5;
  // Rectified in 32 bits: |trunc(-32768 - mean)| does not fit 16.
  std::vector<double> rect(static_cast<std::size_t>(m * len));
  for (std::size_t k = 0; k < rect.size(); ++k) rect[k] = std::abs(std::trunc(segment[k] - mean));
  TMicroSegment& ms = out.MicroSegments;
  for (int i = 0; i < m; ++i) {
    // Micro-segment i covers rect[i*len, (i+1)*len).
    const double* x = rect.data() + i * len;
    const int n = static_cast<int>(len);
    const auto k = static_cast<std::size_t>(i);
    ms.Means[k] = ArrayMeanDouble(x, n);
    ms.StdDevs[k] = ArrayStdDevDouble(x, n);
    ms.Maxima[k] = ArrayMaxDouble(x, n);
    ms.Minima[k] = ArrayMinDouble(x, n);
    auto& row = out.Cells[k + 1];
    row[0] = std::to_string(i + 1);
    row[1] = Fmt("%7.2f", ms.Means[k]);
    row[2] = Fmt("%7.2f", ms.StdDevs[k]);
    row[3] = Fmt("%7.2f", ms.Maxima[k]);
    row[4] = Fmt("%7.2f", ms.Minima[k]);
  }
  // Fills rows m+1..m+4 (Mean, SD, Max, Min) of one column from the m per-segment values.
  const auto summarise = [&](const std::vector<double>& v, std::size_t column) {
    const double values[4] = {ArrayMeanDouble(v.data(), m), ArrayStdDevDouble(v.data(), m),
                              ArrayMaxDouble(v.data(), m), ArrayMinDouble(v.data(), m)};
    for (int r = 0; r < 4; ++r) out.Cells[static_cast<std::size_t>(m + 1 + r)][column] = Fmt("%7.2f", values[r]);
  };
  summarise(ms.Means, 1);
  summarise(ms.Maxima, 3);
  summarise(ms.Minima, 4);
  ms.MeanOfMeans = ArrayMeanDouble(ms.Means.data(), m);
  ms.SDOfMeans = ArrayStdDevDouble(ms.Means.data(), m);
  ms.MaxOfMeans = ArrayMaxDouble(ms.Means.data(), m);
  ms.MinOfMeans = ArrayMinDouble(ms.Means.data(), m);
  // A micro-segment counts as active when its mean rectified amplitude lies strictly above the
  // mean of the means plus two standard deviations of them.
  out.Threshold = ms.MeanOfMeans + 2 * ms.SDOfMeans;
  ms.ActivityThreshold = out.Threshold;
  for (double v : ms.Means)
    if (v > out.Threshold) ++out.Active;
  ms.ActiveCount = out.Active;
  ms.ActivePercent = 100.0 * out.Active / m;
  // Row m+5 is the "Active MS" row.
  out.Cells[static_cast<std::size_t>(m + 5)][1] = FormatText("%2d", out.Active);
  return out;
}

const std::vector<std::string>& FocusECGHeadings() {
  static const std::vector<std::string> h = {"Cycle", "QRS(ms)", "RR(ms)", "Rate", "P(ms)", "PR(ms)", "T(ms)", "QT(ms)"};
  return h;
}

const std::vector<std::string>& FocusECGRowNames() {
  static const std::vector<std::string> h = {"Means", "SD", "SE", "Max", "Min"};
  return h;
}

TFocusECG AnalyseFocusECG(std::span<const float> w, std::int64_t s, double fs, double yTop) {
  TFocusECG out;
  // Index 0 holds the means row, indices 1-4 stay blank and index 5 is the first beat; later beats
  // are appended after it.
  out.Rows.assign(6, std::vector<std::string>(11));  // rows 1-6
  const std::int64_t size = static_cast<std::int64_t>(w.size());
  // Clamping s to the span keeps every search that is bounded by s inside w.
  s = std::clamp<std::int64_t>(s, 0, size);
  // Window lengths in samples, truncated; at 500 Hz, S15..S210 are 7, 15, 25, 30, 50 and 105.
  const auto S = [fs](double ms) { return static_cast<std::int64_t>(ms * fs * 0.001); };
  const std::int64_t S15 = S(15), S30 = S(30), S50 = S(50), S60 = S(60), S100 = S(100), S210 = S(210);
  // First index of the maximum of w[a, b), both clamped to the data; -1 when empty.
  const auto argmax = [&](std::int64_t a, std::int64_t b) -> std::int64_t {
    a = std::max<std::int64_t>(a, 0);
    b = std::min(b, size);
    if (a >= b) return -1;
    std::int64_t best = a;
    for (std::int64_t i = a + 1; i < b; ++i)
      if (w[static_cast<std::size_t>(i)] > w[static_cast<std::size_t>(best)]) best = i;
    return best;
  };
  // Indices outside the span read as 0, so the beat helpers can look past either end without
  // reading outside w.
  const auto at = [&](std::int64_t i) { return i >= 0 && i < size ? static_cast<double>(w[static_cast<std::size_t>(i)]) : 0.0; };
  const double yR = yTop - 1700, yP = yR - 500, yT = yR - 300;
  auto toMs = [fs](std::int64_t i) { return static_cast<double>(i) / fs * 1000.0; };
  // An empty segment, or a rate that is not positive (NaN included), returns the zero rate text
  // and no beats.
  if (s <= 0 || !(fs > 0)) {
    out.RateText = "   0.00/Sec,    0.00/Min";
    return out;
  }

  std::vector<double> rrs, rates, prs, qts;
  // The first R starts from the largest value of the first 210 ms (index 0 when that window is
  // empty) and is passed to FirstBeat with the 100-ms length.
  std::int64_t R = FirstBeat(at, std::max<std::int64_t>(argmax(0, S210), 0), S100);
  double tR = toMs(R);
  double previous = tR, first = tR, last = tR;
  out.Rows[5][0] = "0";
  out.Rows[5][1] = Fmt("%7.2f", tR);
  out.Marks.push_back({TFocusMark::R, static_cast<double>(R) / fs, yR});
  // The P search needs a full 60 ms before R and takes the maximum of [R - S60, R - S60 + S30); at
  // 500 Hz those are the samples 60 to 30 ms before R.
  if (R > S60) {
    const std::int64_t P = argmax(R - S60, R - S60 + S30);
    if (P >= 0) {
      prs.push_back(tR - toMs(P));
      out.Marks.push_back({TFocusMark::P, static_cast<double>(P) / fs, yP});
    }
  }
  // T is the maximum of a 50-ms window starting S50/4 after R, at 500 Hz samples R+6 to R+30. For
  // the first beat this only runs when R + S50 lies inside the segment, and its QT is T - R + 10
  // ms because no onset is known.
  if (R + S50 < s) {
    const std::int64_t T = argmax(R + S50 / 4, R + S50 / 4 + S50);
    if (T >= 0) {
      qts.push_back(toMs(T) - tR + 10);
      out.Marks.push_back({TFocusMark::T, static_cast<double>(T) / fs, yT});
    }
  }

  // Lets later R and T searches, and RefineBeat, reach up to 1024 samples into the next segment
  // held after the deviations.
  const std::int64_t limit = s + 1024;
  for (std::int64_t k = R; k < limit; ++k) {
    // The next R is sought 100 to 210 ms after k; k is R on the first pass and R + 1 afterwards,
    // because the loop increments k after setting it to R.
    const std::int64_t lo = k + S100, hi = k + S210;
    if (lo >= s) break;  // every later window starts past the segment too
    const std::int64_t Rp = argmax(lo, hi);
    if (Rp < 0) break;
    const std::int64_t candidate = RefineBeat(at, Rp, limit, S15, S50);
    tR = toMs(candidate);
    // A beat at or beyond 10 s from the segment start ends the walk and is not counted.
    if (tR >= 10000) break;
    R = candidate;
    const double rr = tR - previous;
    previous = last = tR;
    k = R;
    rrs.push_back(rr);
    // A zero interval shows a rate of 0 but is kept out of the rate mean, so no division by zero
    // occurs.
    const double rate = rr != 0 ? 1000.0 / rr : 0.0;
    if (rr != 0) rates.push_back(rate);
    out.Marks.push_back({TFocusMark::R, static_cast<double>(R) / fs, yR});
    double tP = 0, pr = 0;
    if (R > S60) {
      const std::int64_t P = argmax(R - S60, R - S60 + S30);
      if (P >= 0) {
        tP = toMs(P);
        pr = tR - tP;
        prs.push_back(pr);
        out.Marks.push_back({TFocusMark::P, static_cast<double>(P) / fs, yP});
      }
    }
    double tQ = tR;
    // QT is measured from the QRS onset when QrsOnset finds one, otherwise from R itself.
    if (const auto onset = QrsOnset(at, R, S60)) tQ = toMs(*onset);
    double tT = 0, qt = 0;
    std::string column8;
    // For later beats the T window may run past s into the next segment; it is bounded only by
    // limit and the span.
    if (R + S50 < limit) {
      const std::int64_t T = argmax(R + S50 / 4, R + S50 / 4 + S50);
      if (T >= 0) {
        tT = toMs(T);
        column8 = Fmt("%7.2f", tT - tR + 10);
        qt = tT - tQ;
        qts.push_back(qt);
        out.Marks.push_back({TFocusMark::T, static_cast<double>(T) / fs, yT});
      }
    }
    ++out.Cycles;
    std::vector<std::string> row(11);
    row[0] = std::to_string(out.Cycles);
    // Values whose step did not run stay 0 and show as 0.00, while column 8 stays blank when no T
    // was found.
    const double values[7] = {tR, rr, rate, tP, pr, tT, qt};
    for (int c = 0; c < 7; ++c) row[static_cast<std::size_t>(c + 1)] = Fmt("%7.2f", values[c]);
    row[8] = column8;
    out.Rows.push_back(std::move(row));
  }

  // Each mean is shown as soon as one value went into it: the first beat's P
  // and T waves alone give the PR and QT means. The heart rate needs two beats
  // (0 without a later one).
  if (!rrs.empty()) out.Rows[0][2] = Fmt("%7.2f", MeanOf(rrs));
  if (!rates.empty()) out.Rows[0][3] = Fmt("%7.2f", MeanOf(rates));
  if (!prs.empty()) out.Rows[0][5] = Fmt("%7.2f", MeanOf(prs));
  if (!qts.empty()) out.Rows[0][7] = Fmt("%7.2f", MeanOf(qts));
  // Counts Cycles beats over the span from the first to the last R; for example, 10 cycles over
  // 8000 ms give 1.25/s and 75/min. A zero span falls back to the mean of the rates, which is 0
  // when there is none.
  out.RatePerSecond = last - first > 0 ? out.Cycles * 1000.0 / (last - first) : MeanOf(rates);
  out.RateText = FormatText("%7.2f/Sec, %7.2f/Min", out.RatePerSecond, out.RatePerSecond * 60);
  return out;
}

}  // namespace morvane
