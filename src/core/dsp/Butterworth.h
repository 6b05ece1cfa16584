#pragma once
// Digital Butterworth filters of even order, designed by the bilinear
// transform with frequency prewarping and run as a cascade of sections in
// direct form II: low-pass, high-pass (second-order sections, n = order / 2),
// band-pass and band-stop (fourth-order sections, n = order / 4).
//
// Contracts
//  - Thread: none of its own; one filter object belongs to one thread.
//  - Units: sample rate and cut-offs in Hz; samples are doubles, filtered in
//    place.
//  - Initialize validates everything before it changes anything: a sample
//    rate that is not a positive number, an order giving no section or above
//    kMaxOrder, a cut-off outside (0, fs / 2), band edges not ordered
//    0 < f1 < f2 < fs / 2 are returned as the error naming the value, and
//    the filter keeps its previous design and state. Nothing throws.
//  - State: the low-pass filter keeps its section states from one Filter call
//    to the next (one signal in blocks) and clears them only in Initialize;
//    high-pass, band-pass and band-stop filters start every Filter call from
//    rest. A filter never initialised has no sections and leaves samples as
//    they are.
#include <functional>
#include <string>
#include <vector>

#include "core/common/Result.h"

namespace morvane {

class TBWLPF {
 public:
  static constexpr int kMaxOrder = 256;

  // n = order / 2 sections; cut-off fc.
  TStatus Initialize(int order, double fs, double fc);
  void Filter(int count, double* samples);

  int n = 0;
  double fs = 0.0, fc = 0.0;
  double a = 0.0, a2 = 0.0, r = 0.0;
  double x = 0.0;  // the sample being filtered
  std::vector<double> A, d1, d2, w0, w1, w2;
};

class TBWHPF {
 public:
  static constexpr int kMaxOrder = 256;

  TStatus Initialize(int order, double fs, double fc);
  void Filter(int count, double* samples);

  int n = 0;
  double fs = 0.0, fc = 0.0;
  double a = 0.0, a2 = 0.0, r = 0.0;
  double x = 0.0;
  std::vector<double> A, d1, d2, w0, w1, w2;
};

class TBWBPF {
 public:
  static constexpr int kMaxOrder = 256;

  // n = order / 4 sections; pass band from f1 (lower) to f2 (upper).
  TStatus Initialize(int order, double fs, double f2, double f1);
  void Filter(int count, double* samples);

  int n = 0;
  double fs = 0.0, f2 = 0.0, f1 = 0.0;
  double a = 0.0, a2 = 0.0, b = 0.0, b2 = 0.0, r = 0.0;
  double x = 0.0;
  std::vector<double> A, d1, d2, d3, d4, w0, w1, w2, w3, w4;
};

class TBWBSF {
 public:
  static constexpr int kMaxOrder = 256;

  // n = order / 4 sections; stop band from f1 (lower) to f2 (upper).
  TStatus Initialize(int order, double fs, double f2, double f1);
  void Filter(int count, double* samples);

  int n = 0;
  double fs = 0.0, f2 = 0.0, f1 = 0.0;
  double a = 0.0, a2 = 0.0, b = 0.0, b2 = 0.0, r = 0.0;
  double R = 0.0, S = 0.0;  // 4a and 4a^2 + 2 of the section step
  double x = 0.0;
  std::vector<double> A, d1, d2, d3, d4, w0, w1, w2, w3, w4;
};

// One filter of each kind: the set the Butterworth filter window designs and
// runs, and the set every analog-input channel carries (which no operation runs).
struct TBWFilterSet {
  static constexpr double pi = 3.141592653589793;
  std::vector<double> Data;
  TBWLPF LowPass;
  TBWHPF HighPass;
  TBWBPF BandPass;
  TBWBSF BandStop;
};

// The filter kinds of the test window, in the order of its radio buttons.
enum class TBWKind { LowPass, HighPass, BandPass, BandStop };

// One filter's settings on the test window. Low- and high-pass use Cutoff1 as
// fc. The band filters take Cutoff1 as the upper edge f2 and Cutoff2 as the
// lower edge f1 (Initialize's argument order).
struct TBWSettings {
  int Order = 8;
  double SampleRate = 128.0;
  double Cutoff1 = 0.0;
  double Cutoff2 = 0.0;
};

// Initializes the set's filter of that kind from the settings (returning the
// error its Initialize returns, changing nothing); RunBWFilter then filters the
// samples in place.
TStatus InitializeBWFilter(TBWFilterSet& set, TBWKind kind, const TBWSettings& settings);
void RunBWFilter(TBWFilterSet& set, TBWKind kind, std::vector<double>& samples);

// The synthetic signal of the test window: 200 components, component i
// (1 .. 200) at 0.25 i Hz with amplitude 50 / i + (i mod 3) + 0.5; 2000
// samples, each the sum over the first 150 components of
// amplitude x sin(2 pi f k / 100 + phase). Each phase is drawn in steps of
// 0.01 from [0, 6.28): randomBelow(628) / 100, randomBelow(n) giving an
// integer in [0, n).
struct TBWTestComponent {
  int Number = 0;
  double Frequency = 0.0;
  double Amplitude = 0.0;
  double Phase = 0.0;
};
struct TBWTestData {
  static constexpr int kSampleRate = 50;  // as the grid shows it
  static constexpr int kSampleCount = 2000;
  static constexpr int kComponentCount = 200;
  static constexpr int kSummedComponents = 150;
  std::vector<TBWTestComponent> Components;
  std::vector<double> Samples;
};
TBWTestData MakeBWTestData(const std::function<int(int)>& randomBelow);
// A randomBelow drawing from a generator seeded once per process.
std::function<int(int)> DefaultRandomBelow();

// Grid texts of the test data: frequency "%7.2f", amplitude "%7.1f".
std::string BWFrequencyText(double f);
std::string BWAmplitudeText(double a);

}  // namespace morvane
