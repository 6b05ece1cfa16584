/*
 * Validates and designs the four Butterworth filter kinds, then runs each as a cascade of
 * direct-form II sections over a block of doubles, in place. Each Initialize checks rate, order
 * and edges first and only then calls a shared design template, which fills the coefficient
 * vectors A and d1..d4 and zeroes the state vectors w0..w4. Each Filter passes its object to a
 * shared run template that sends every sample through all n sections in turn. InitializeBWFilter
 * and RunBWFilter pick one filter of a TBWFilterSet by kind. The test-data builder sums sines
 * whose phases come from an injected random source.
 */
#include "core/common/TextFormat.h"
#include "core/dsp/Butterworth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>

#include "core/common/Errors.h"
#include "core/common/FileUtil.h"

namespace morvane {

namespace {

constexpr double kPi = std::numbers::pi;

std::string Hz(double v) {
  return FormatText("%g Hz", v);
}

// The rate test is written as !(fs > 0.0) so that a NaN rate also fails, and isfinite rejects
// infinity. The order is bounded below by the kind's section order (2 or 4) and above by
// kMaxOrder.
TStatus CheckRateAndOrder(const char* kind, int order, int sectionOrder, int maxOrder, double fs) {
  if (!(fs > 0.0) || !std::isfinite(fs))
    return TError(std::string(kind) + ": sample rate " + Hz(fs) + " is not positive");
  if (order < sectionOrder || order > maxOrder)
    return TError(std::string(kind) + ": order " + IntToText(order) + " is outside " + IntToText(sectionOrder) +
                  " .. " + IntToText(maxOrder));
  return {};
}

TStatus CheckCutoff(const char* kind, double fs, double fc) {
  // Both bounds are strict: at fs = 128 Hz a cut-off of exactly 64 Hz is refused, as is 0. A NaN
  // fc fails the negated test.
  if (!(fc > 0.0 && fc < fs / 2.0))
    return TError(std::string(kind) + ": cut-off " + Hz(fc) + " is not between 0 and " + Hz(fs / 2.0));
  return {};
}

// One negated chain rejects NaN edges, swapped edges and an upper edge at or above Nyquist. At fs
// = 128, f1 = 10 and f2 = 20 pass.
TStatus CheckBand(const char* kind, double fs, double f2, double f1) {
  if (!(f1 > 0.0 && f1 < f2 && f2 < fs / 2.0))
    return TError(std::string(kind) + ": band edges " + Hz(f1) + " (lower) and " + Hz(f2) +
                  " (upper) are not ordered 0 < lower < upper < " + Hz(fs / 2.0));
  return {};
}

// Pole term of section k out of n. For n = 2 it is sin(pi/8) ≈ 0.383 at k = 0 and sin(3pi/8) ≈
// 0.924 at k = 1, and it enters each denominator as 2ar.
double SectionAngle(int k, int n) { return std::sin(kPi * (2.0 * k + 1.0) / (4.0 * n)); }

template <class F>
void DesignSecondOrder(F& f, int order, double fs, double fc, bool highPass) {
  const int n = order / 2;
  f.n = n;
  f.fs = fs;
  f.fc = fc;
  // Prewarped cut-off of the bilinear transform: fs = 128 and fc = 16 give a = tan(pi/8) ≈ 0.414
  // and a2 ≈ 0.172.
  f.a = std::tan(kPi * fc / fs);
  f.a2 = f.a * f.a;
  // Resizing to n and zeroing here is what resets the low-pass state, because the low-pass Filter
  // never clears it.
  for (auto* v : {&f.A, &f.d1, &f.d2, &f.w0, &f.w1, &f.w2}) v->assign(static_cast<std::size_t>(n), 0.0);
  for (int k = 0; k < n; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // r is stored in the object, so after the loop it holds the last section's value.
    f.r = SectionAngle(k, n);
    const double s = f.a2 + 2.0 * f.a * f.r + 1.0;
    // A scales the section's numerator: a2 for low-pass, 1 for high-pass. d1 and d2 are the
    // feedback weights applied to w1 and w2.
    f.A[i] = (highPass ? 1.0 : f.a2) / s;
    f.d1[i] = 2.0 * (1.0 - f.a2) / s;
    f.d2[i] = -(f.a2 - 2.0 * f.a * f.r + 1.0) / s;
  }
  f.x = 0.0;
}

template <class F>
void DesignFourthOrder(F& f, int order, double fs, double f2, double f1, bool bandStop) {
  const int n = order / 4;
  f.n = n;
  f.fs = fs;
  f.f2 = f2;
  f.f1 = f1;
  // a carries the band's centre and b the prewarped bandwidth. With fs = 128, f1 = 10 and f2 = 20:
  // a = cos(30pi/128) / cos(10pi/128) ≈ 0.741 / 0.970 ≈ 0.764, and b = tan(10pi/128) ≈ 0.250.
  f.a = std::cos(kPi * (f2 + f1) / fs) / std::cos(kPi * (f2 - f1) / fs);
  f.a2 = f.a * f.a;
  f.b = std::tan(kPi * (f2 - f1) / fs);
  f.b2 = f.b * f.b;
  for (auto* v : {&f.A, &f.d1, &f.d2, &f.d3, &f.d4, &f.w0, &f.w1, &f.w2, &f.w3, &f.w4})
    v->assign(static_cast<std::size_t>(n), 0.0);
  for (int k = 0; k < n; ++k) {
    const auto i = static_cast<std::size_t>(k);
    f.r = SectionAngle(k, n);
    const double s = f.b2 + 2.0 * f.b * f.r + 1.0;
    f.A[i] = (bandStop ? 1.0 : f.b2) / s;
    f.d1[i] = 4.0 * f.a * (1.0 + f.b * f.r) / s;
    f.d2[i] = 2.0 * (f.b2 - 2.0 * f.a2 - 1.0) / s;
    f.d3[i] = 4.0 * f.a * (1.0 - f.b * f.r) / s;
    f.d4[i] = -(f.b2 - 2.0 * f.b * f.r + 1.0) / s;
  }
  f.x = 0.0;
}

template <class F>
void ClearSecondOrder(F& f) {
  for (auto* v : {&f.w0, &f.w1, &f.w2}) v->assign(v->size(), 0.0);
}

template <class F>
void ClearFourthOrder(F& f) {
  for (auto* v : {&f.w0, &f.w1, &f.w2, &f.w3, &f.w4}) v->assign(v->size(), 0.0);
}

// One second-order section step; sign is +2 (low-pass) or -2 (high-pass).
template <class F>
void RunSecondOrder(F& f, int count, double* samples, double sign) {
  for (int j = 0; j < count; ++j) {
    double x = samples[j];
    for (std::size_t k = 0; k < static_cast<std::size_t>(f.n); ++k) {
      // w0 is the new state: the input plus the fed-back older states. The output applies the
      // numerator taps 1, sign, 1 (1 2 1 for low-pass, 1 -2 1 for high-pass), is scaled by A, and
      // becomes the input of section k+1.
      f.w0[k] = f.d1[k] * f.w1[k] + f.d2[k] * f.w2[k] + x;
      x = f.A[k] * (f.w0[k] + sign * f.w1[k] + f.w2[k]);
      // w2 must take the old w1 before w1 is overwritten; swapping these two lines would lose one
      // delay.
      f.w2[k] = f.w1[k];
      f.w1[k] = f.w0[k];
    }
    // x ends up holding the last output sample, so after a non-empty call it equals
    // samples[count-1].
    f.x = x;
    samples[j] = x;
  }
}

// One fourth-order section step; out(w0 .. w4) gives the section's output.
template <class F, class Out>
void RunFourthOrder(F& f, int count, double* samples, Out out) {
  for (int j = 0; j < count; ++j) {
    double x = samples[j];
    for (std::size_t k = 0; k < static_cast<std::size_t>(f.n); ++k) {
      f.w0[k] = f.d1[k] * f.w1[k] + f.d2[k] * f.w2[k] + f.d3[k] * f.w3[k] + f.d4[k] * f.w4[k] + x;
      x = f.A[k] * out(f.w0[k], f.w1[k], f.w2[k], f.w3[k], f.w4[k]);
      // The delay line shifts from the oldest slot downward, so no state is overwritten before it
      // has been copied.
      f.w4[k] = f.w3[k];
      f.w3[k] = f.w2[k];
      f.w2[k] = f.w1[k];
      f.w1[k] = f.w0[k];
    }
    f.x = x;
    samples[j] = x;
  }
}

}  // namespace

TStatus TBWLPF::Initialize(int order, double fs_, double fc_) {
  if (TStatus checked = CheckRateAndOrder("Butterworth low-pass", order, 2, kMaxOrder, fs_); !checked) return checked;
  if (TStatus checked = CheckCutoff("Butterworth low-pass", fs_, fc_); !checked) return checked;
  DesignSecondOrder(*this, order, fs_, fc_, false);
  return {};
}

void TBWLPF::Filter(int count, double* samples) {
  // No clearing happens here, so successive calls continue one signal across blocks.
  if (count <= 0 || samples == nullptr) return;
  RunSecondOrder(*this, count, samples, 2.0);
}

TStatus TBWHPF::Initialize(int order, double fs_, double fc_) {
  if (TStatus checked = CheckRateAndOrder("Butterworth high-pass", order, 2, kMaxOrder, fs_); !checked) return checked;
  if (TStatus checked = CheckCutoff("Butterworth high-pass", fs_, fc_); !checked) return checked;
  DesignSecondOrder(*this, order, fs_, fc_, true);
  return {};
}

void TBWHPF::Filter(int count, double* samples) {
  // Clearing comes before the argument check, so even an empty call resets the state.
  ClearSecondOrder(*this);
  if (count <= 0 || samples == nullptr) return;
  RunSecondOrder(*this, count, samples, -2.0);
}

TStatus TBWBPF::Initialize(int order, double fs_, double f2_, double f1_) {
  if (TStatus checked = CheckRateAndOrder("Butterworth band-pass", order, 4, kMaxOrder, fs_); !checked) return checked;
  if (TStatus checked = CheckBand("Butterworth band-pass", fs_, f2_, f1_); !checked) return checked;
  DesignFourthOrder(*this, order, fs_, f2_, f1_, false);
  return {};
}

void TBWBPF::Filter(int count, double* samples) {
  ClearFourthOrder(*this);
  if (count <= 0 || samples == nullptr) return;
  RunFourthOrder(*this, count, samples,
                 [](double v0, double, double v2, double, double v4) { return v0 - 2.0 * v2 + v4; });
}

TStatus TBWBSF::Initialize(int order, double fs_, double f2_, double f1_) {
  if (TStatus checked = CheckRateAndOrder("Butterworth band-stop", order, 4, kMaxOrder, fs_); !checked) return checked;
  if (TStatus checked = CheckBand("Butterworth band-stop", fs_, f2_, f1_); !checked) return checked;
  DesignFourthOrder(*this, order, fs_, f2_, f1_, true);
  // R and S are the middle band-stop numerator taps (1, -4a, 4a^2 + 2, -4a, 1). With a ≈ 0.764
  // they come to about 3.06 and 4.34.
  R = 4.0 * a;
  S = 4.0 * a2 + 2.0;
  return {};
}

void TBWBSF::Filter(int count, double* samples) {
  ClearFourthOrder(*this);
  if (count <= 0 || samples == nullptr) return;
  // Copied into locals so the lambda captures plain values rather than this.
  const double r4 = R, s4 = S;
  RunFourthOrder(*this, count, samples, [r4, s4](double v0, double v1, double v2, double v3, double v4) {
    return v0 - r4 * v1 + s4 * v2 - r4 * v3 + v4;
  });
}

TStatus InitializeBWFilter(TBWFilterSet& set, TBWKind kind, const TBWSettings& s) {
  switch (kind) {
    case TBWKind::LowPass: return set.LowPass.Initialize(s.Order, s.SampleRate, s.Cutoff1);
    case TBWKind::HighPass: return set.HighPass.Initialize(s.Order, s.SampleRate, s.Cutoff1);
    case TBWKind::BandPass: return set.BandPass.Initialize(s.Order, s.SampleRate, s.Cutoff1, s.Cutoff2);
    case TBWKind::BandStop: return set.BandStop.Initialize(s.Order, s.SampleRate, s.Cutoff1, s.Cutoff2);
  }
  // Reached only for a value outside the four enumerators; it then reports success and initializes
  // nothing.
  return {};
}

void RunBWFilter(TBWFilterSet& set, TBWKind kind, std::vector<double>& samples) {
  // Filter takes an int count, so a vector longer than INT_MAX has only its first INT_MAX elements
  // filtered.
  const int count = static_cast<int>(std::min<std::size_t>(samples.size(), 0x7fffffff));
  switch (kind) {
    case TBWKind::LowPass: set.LowPass.Filter(count, samples.data()); break;
    case TBWKind::HighPass: set.HighPass.Filter(count, samples.data()); break;
    case TBWKind::BandPass: set.BandPass.Filter(count, samples.data()); break;
    case TBWKind::BandStop: set.BandStop.Filter(count, samples.data()); break;
  }
}

TBWTestData MakeBWTestData(const std::function<int(int)>& randomBelow) {
  // The test signal's own value of pi.
  constexpr double testPi = 3.14159265395;
  TBWTestData d;
  d.Components.resize(TBWTestData::kComponentCount);
  for (int i = 1; i <= TBWTestData::kComponentCount; ++i) {
    TBWTestComponent& c = d.Components[static_cast<std::size_t>(i - 1)];
    c.Number = i;
    // Component 1 sits at 0.25 Hz with amplitude 51.5; component 3 sits at 0.75 Hz with 50/3 + 0 +
    // 0.5 ≈ 17.2.
    c.Frequency = 0.25 * i;
    c.Amplitude = 50.0 / i + (i % 3) + 0.5;
    // randomBelow(628) yields 0 .. 627, so phases run from 0 to 6.27 in steps of 0.01.
    c.Phase = randomBelow(628) / 100.0;
  }
  d.Samples.assign(TBWTestData::kSampleCount, 0.0);
  for (int k = 0; k < TBWTestData::kSampleCount; ++k) {
    double sum = 0.0;
    for (int i = 0; i < TBWTestData::kSummedComponents; ++i) {
      const TBWTestComponent& c = d.Components[static_cast<std::size_t>(i)];
      // Only the first kSummedComponents components enter the sum; the remaining 50 are listed but
      // add nothing to the samples. Sample k is placed at time k / 100 in the argument.
      sum += c.Amplitude * std::sin(2.0 * testPi * c.Frequency * k / 100.0 + c.Phase);
    }
    d.Samples[static_cast<std::size_t>(k)] = sum;
  }
  return d;
}

std::function<int(int)> DefaultRandomBelow() {
  return [](int n) {
    // A function-local static inside the lambda body: it is seeded once, on first use, and shared
    // by every copy of the returned function.
    static std::mt19937 generator{std::random_device{}()};
    // For n <= 1 it returns 0 without drawing, which also avoids an empty distribution range when
    // n <= 0.
    return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(generator);
  };
}

std::string BWFrequencyText(double f) {
  // Width 7 with two decimals, so 0.25 becomes three spaces followed by 0.25.
  return FormatText("%7.2f", f);
}

std::string BWAmplitudeText(double a) {
  return FormatText("%7.1f", a);
}

}  // namespace morvane
