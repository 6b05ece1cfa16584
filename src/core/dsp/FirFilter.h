#pragma once
// Linear-phase FIR filters designed by the windowed-sinc method with a Hamming
// window, and the small delay-line filter that the designer window tests them
// with.
//
// Contracts
//  - Thread: none of its own; one object belongs to one thread.
//  - Units: cut-off edges are fractions of the Nyquist frequency (0 .. 1);
//    TFirFilter::EdgeFromText turns a cut-off in Hz into one. Frequencies of
//    the test signals are in cycles per sample.
//  - Changes: ComputeCoefficients changes Coefficients and FilterLength only
//    when the edges make a filter (its result says which); for any other
//    edges both stay exactly as they were, so an old design is never cut,
//    padded or mixed with a new length.
//  - Messages: none. The window shows kNoFilterMessage when the result is
//    TFirKind::None. Nothing throws: EdgeFromText returns the error for a text
//    that is not a number; ComputeCoefficients returns it for a length outside
//    kMinLength .. kMaxLength (before anything changes).
//  - Numbers: the design constants (pi = 3.1415926535, 2 pi = 6.283185307, the
//    Hamming weights 0.54 and 0.46) are part of the results: they decide the
//    listed taps down to the sign printed for taps that are zero.
#include <string>
#include <vector>

#include "core/common/Result.h"

namespace morvane {

enum class TFirKind { None, LowPass, HighPass, BandPass, BandStop };

// The filter the edges ask for: low-pass (lo = 0, 0 < hi < 1), high-pass
// (lo > 0, hi = 1), band-pass (0 < lo < hi < 1), band-stop (0 < hi < lo < 1);
// None for everything else (lo = 0 with hi >= 1, lo = hi, an edge above 1 or
// below 0, lo at 1, a NaN).
TFirKind FirKindFor(double lo, double hi);

// The tap count for a requested length: n when odd, n + 1 when even.
int FirTapCount(int requestedLength);

// The taps of the design (m = FirTapCount(n) of them), or an empty vector when
// the edges make no filter. n must be at least 2 (the Hamming weights divide by
// m - 1).
//  - Low-pass: windowed sinc, divided by |sum of taps| (unit gain at 0 Hz).
//  - High-pass: the negated windowed low-pass at lo plus 1 at the centre t,
//    divided by |S + 1| (S the alternating sum of the negated taps): the gain
//    at the Nyquist frequency is 1 when t is even and |S - 1| / |S + 1| when
//    t is odd (lengths 3, 7, 11, ... 23, ...).
//  - Band-pass: windowed difference of two sincs; not normalised.
//  - Band-stop: the negated band-pass plus 1 at the centre, divided by
//    |S + 1| (unit gain at 0 Hz).
std::vector<double> DesignFir(int requestedLength, double lo, double hi);

// One coefficient as the list shows and the saved text holds it: "%10.8f".
std::string FormatCoefficient(double c);
// Every coefficient on a line of its own, each line ending in "\n".
std::string CoefficientText(const std::vector<double>& coefficients);

// Writes CoefficientText(coefficients) to path through AtomicWrite (LF line
// ends; a failed write leaves any previous file as it was). On failure returns
// the save's error.
TStatus SaveCoefficientText(const std::string& path, const std::vector<double>& coefficients);

// The designer's filter and its test bench.
class TFirFilter {
 public:
  static constexpr int kMinLength = 3;
  static constexpr int kMaxLength = 999;
  static constexpr int kMinRate = 1;
  static constexpr int kMaxRate = 4096;
  static constexpr const char* kNoFilterMessage = "No filter for these cut-off frequencies";

  // A cut-off in Hz, given as text, as a fraction of the Nyquist frequency:
  // value / rate x 2. The error names the text when it is not a number, or
  // the rate when it is not positive.
  static TResult<double> EdgeFromText(const std::string& text, int rate);

  // Designs with DesignFir. On a filter: Coefficients = its taps,
  // FilterLength = their count. On TFirKind::None nothing changes.
  // A length outside kMinLength .. kMaxLength is returned as the error,
  // changing nothing.
  TResult<TFirKind> ComputeCoefficients(int requestedLength, double lo, double hi);

  // Delay line of `count` zeros; the newest sample goes to position 0 first.
  void ResetDelayLine(int count);
  // Stores x as the newest sample and returns sum over i of
  // Coefficients[i] x DelayLine[(DelayPosition + i + 1) mod count]: the oldest
  // sample meets Coefficients[0]. count must not exceed the delay line or the
  // coefficients (both are FilterLength after ResetDelayLine(FilterLength)).
  double FilterSample(int count, double x);

  // The test signals. Wave: 1000 samples, the sum of sines at 0.25, 0.125 and
  // 0.03125 cycles per sample with phases 0.8, 0.7 and 0.5. Pulse: 200 zeros
  // with a 1 at index 100.
  static std::vector<double> WaveSignal();
  static std::vector<double> PulseSignal();
  // TestInput = signal; the delay line is reset to FilterLength and every
  // sample filtered into TestOutput.
  void RunTest(std::vector<double> signal);

  std::vector<double> Coefficients = std::vector<double>(21, 0.0);
  int FilterLength = 21;
  std::vector<double> DelayLine;
  int DelayPosition = 0;
  std::vector<double> TestInput;
  std::vector<double> TestOutput;
};

}  // namespace morvane
