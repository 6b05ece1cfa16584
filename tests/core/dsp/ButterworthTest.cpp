// The filters are checked against values worked out independently (design
// coefficients, first impulse-response samples) and against the magnitude of
// the Butterworth prototype through the prewarped bilinear map:
//   |H|^2 = 1 / (1 + W^(2N)), N the prototype order, with
//   low-pass W = tan(pi f / fs) / tan(pi fc / fs), high-pass its inverse,
//   band-pass W = (cos w - a) / (b sin w), band-stop its inverse
//   (w = 2 pi f / fs, a and b from the band edges),
// compared with the DFT of a long impulse response.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "core/common/Errors.h"
#include "core/dsp/Butterworth.h"
#include "core/recording/ChannelConfig.h"

namespace morvane {
namespace {

constexpr double kPi = std::numbers::pi;

// Filtering this unit impulse in place turns it into the filter's impulse response; n must be at
// least 1 because x[0] is written unconditionally.
std::vector<double> Impulse(std::size_t n) {
  std::vector<double> x(n, 0.0);
  x[0] = 1.0;
  return x;
}

// Evaluates the DFT of h at f, the sum of h[k]·e^(−j2πfk/fs), and returns its modulus; this equals
// the filter's gain at f only when h has decayed to nothing within its length.
double Magnitude(const std::vector<double>& h, double f, double fs) {
  std::complex<double> s = 0.0;
  for (std::size_t k = 0; k < h.size(); ++k) s += h[k] * std::polar(1.0, -2.0 * kPi * f / fs * static_cast<double>(k));
  return std::abs(s);
}

// Averages from index `from` onward so the start-up transient is left out; `from` must be below
// x.size(), or the divisor is zero.
double Rms(const std::vector<double>& x, std::size_t from) {
  double s = 0.0;
  for (std::size_t i = from; i < x.size(); ++i) s += x[i] * x[i];
  return std::sqrt(s / static_cast<double>(x.size() - from));
}

std::vector<double> Sine(double f, double fs, std::size_t n) {
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = std::sin(2.0 * kPi * f * static_cast<double>(i) / fs);
  return x;
}

// Order 8 gives four second-order sections, each with its gain A and feedback coefficients d1 and
// d2, checked to 1e-9 against independently worked values.
TEST(ButterworthDesignTest, LowPassCoefficients) {
  TBWLPF f;
  f.Initialize(8, 128, 30);
  ASSERT_EQ(f.n, 4);
  const double A[] = {0.377667032, 0.290419782, 0.246785147, 0.228227307};
  const double d1[] = {0.164162066, 0.126237949, 0.107271104, 0.099204493};
  const double d2[] = {-0.674830195, -0.287917075, -0.094411691, -0.012113720};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(f.A[k], A[k], 1e-9) << k;
    EXPECT_NEAR(f.d1[k], d1[k], 1e-9) << k;
    EXPECT_NEAR(f.d2[k], d2[k], 1e-9) << k;
  }
}

// Low- and high-pass take Order / 2 sections with integer division (7 gives 3); band-pass and
// band-stop take Order / 4 (8 gives 2, 6 gives 1, 12 gives 3).
TEST(ButterworthDesignTest, SectionCounts) {
  TBWLPF lp;
  TBWHPF hp;
  TBWBPF bp;
  TBWBSF bs;
  lp.Initialize(8, 128, 30);
  EXPECT_EQ(lp.n, 4);
  lp.Initialize(7, 128, 30);
  EXPECT_EQ(lp.n, 3);
  hp.Initialize(2, 128, 20);
  EXPECT_EQ(hp.n, 1);
  bp.Initialize(8, 128, 30, 0.3);
  EXPECT_EQ(bp.n, 2);
  bp.Initialize(6, 128, 30, 0.3);
  EXPECT_EQ(bp.n, 1);
  bs.Initialize(12, 128, 52, 48);
  EXPECT_EQ(bs.n, 3);
  EXPECT_DOUBLE_EQ(bs.R, 4 * bs.a);
  EXPECT_DOUBLE_EQ(bs.S, 4 * bs.a2 + 2);
  EXPECT_EQ(bs.w4.size(), 3u);
}

// first holds the first four impulse-response samples; prototypeOrder is the N of the file
// comment: the full order for low- and high-pass, half of it for the band kinds (8 gives 4, 12
// gives 6).
struct ImpulseCase {
  const char* name;
  TBWKind kind;
  TBWSettings settings;
  double first[4];
  int prototypeOrder;
};

// Prototype magnitude of the case at f (see the file comment).
double PrototypeMagnitude(const ImpulseCase& c, double f) {
  const double fs = c.settings.SampleRate;
  const double w = 2.0 * kPi * f / fs;
  double W = 0.0;
  if (c.kind == TBWKind::LowPass || c.kind == TBWKind::HighPass) {
    W = std::tan(kPi * f / fs) / std::tan(kPi * c.settings.Cutoff1 / fs);
    if (c.kind == TBWKind::HighPass) W = 1.0 / W;
  } else {
    // Cutoff1 is the upper band edge and Cutoff2 the lower, as in BS(12, 128, 52, 48).
    const double f2 = c.settings.Cutoff1, f1 = c.settings.Cutoff2;
    // Where cos w equals a (the band centre), W is 0, so band-pass gives 1 and band-stop, with W
    // inverted to infinity, gives 0.
    const double a = std::cos(kPi * (f2 + f1) / fs) / std::cos(kPi * (f2 - f1) / fs);
    const double b = std::tan(kPi * (f2 - f1) / fs);
    W = (std::cos(w) - a) / (b * std::sin(w));
    if (c.kind == TBWKind::BandStop) W = 1.0 / W;
  }
  // Raising W² to the power N keeps W's sign out, so frequencies below a band centre (negative W)
  // work as well; at a low-pass cut-off W is 1, giving 1/√2 ≈ 0.7071.
  return 1.0 / std::sqrt(1.0 + std::pow(W * W, c.prototypeOrder));
}

TEST(ButterworthFilterTest, ImpulseResponsesAndPrototypeMagnitude) {
  const ImpulseCase cases[] = {
      {"LP(8, 128, 30)", TBWKind::LowPass, {8, 128, 30, 0}, {0.00617763, 0.05249055, 0.19188517, 0.38271867}, 8},
      {"HP(8, 128, 20)", TBWKind::HighPass, {8, 128, 20, 0}, {0.07014518, -0.35177158, 0.58575219, -0.21365939}, 8},
      {"BP(8, 128, 30, 0.3)", TBWKind::BandPass, {8, 128, 30, 0.3}, {0.07435565, 0.31407594, 0.47600657, 0.23380842}, 4},
      {"BS(12, 128, 52, 48)", TBWKind::BandStop, {12, 128, 52, 48}, {0.68379776, 0.40281677, 0.01366138, -0.27713033}, 6},
  };
  for (const ImpulseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBWFilterSet set;
    InitializeBWFilter(set, c.kind, c.settings);
    // With 8192 samples, even the narrow 4 Hz band-stop has died below 1e-12 by the last sample,
    // so the DFT in Magnitude matches the true response.
    std::vector<double> h = Impulse(8192);
    RunBWFilter(set, c.kind, h);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(h[k], c.first[k], 5e-9) << k;
    // The response has died away: the DFT of the samples is the filter's response.
    EXPECT_LT(std::fabs(h.back()), 1e-12);
    // 0 Hz and the 64 Hz Nyquist frequency are left out: sin w is 0 there, so the band-kind W
    // would divide by zero. The list includes the band edges 20, 30, 48 and 52 Hz.
    for (double f : {0.5, 1.0, 5.0, 10.0, 19.0, 20.0, 25.0, 29.0, 30.0, 31.0, 40.0, 47.0, 48.0, 49.5, 50.0, 52.0, 55.0, 63.0}) {
      EXPECT_NEAR(Magnitude(h, f, 128), PrototypeMagnitude(c, f), 1e-9) << f << " Hz";
    }
  }
}

// The same filters derived the other way round: poles of the analog
// Butterworth prototype, prewarped and transformed (low- to high-pass, band-pass
// or band-stop), mapped by the bilinear transform, and run as a cascade of
// complex first-order sections in long double. This is the zero-pole route of
// the usual signal-processing libraries (butter(..., output='sos')).
std::vector<double> ZeroPoleImpulse(TBWKind kind, int N, double fs, double fA, double fB, std::size_t count) {
  using C = std::complex<long double>;
  const long double pi = std::numbers::pi_v<long double>;
  // The bilinear map here uses a normalised sample rate of 2, so s = 4(z − 1)/(z + 1) and z = (4 +
  // s)/(4 − s).
  const long double fs2 = 4.0L;  // 2 x the normalised rate of 2
  // Prewarping: the analog edge 4·tan(πf/fs) is the frequency the bilinear map sends exactly to f.
  auto warp = [&](double f) { return 4.0L * std::tan(pi * static_cast<long double>(f) / static_cast<long double>(fs)); };
  std::vector<C> proto;
  // The N prototype poles lie on the left half of the unit circle at angle π(2k + N + 1)/(2N); for
  // N = 2 these are −0.707 ± 0.707j.
  for (int k = 0; k < N; ++k) proto.push_back(std::exp(C(0, pi * (2 * k + N + 1) / (2.0L * N))));
  std::vector<C> z, p;
  long double gain = 1.0L;
  // The product of the negated roots is the constant term of the polynomial with those roots;
  // .real() drops the imaginary round-off of conjugate pairs.
  auto prodNeg = [](const std::vector<C>& v) {
    C r = 1;
    for (const C& x : v) r *= -x;
    return r;
  };
  if (kind == TBWKind::LowPass) {
    const long double w = warp(fA);
    for (const C& q : proto) p.push_back(q * w);
    // Scaling the poles by w multiplies their negated product by w^N, so the gain w^N keeps the DC
    // gain at 1.
    gain = std::pow(w, N);
  } else if (kind == TBWKind::HighPass) {
    const long double w = warp(fA);
    // s → w/s moves each pole to w/q and adds N zeros at the origin, giving a gain of 1 at high
    // frequency.
    for (const C& q : proto) p.push_back(w / q);
    z.assign(static_cast<std::size_t>(N), C(0));
    gain = 1.0L / prodNeg(proto).real();
  } else {
    // fA (Cutoff1) is the upper edge and fB (Cutoff2) the lower, matching PrototypeMagnitude.
    const long double w2 = warp(fA), w1 = warp(fB);  // upper, lower
    const long double bw = w2 - w1, wo = std::sqrt(w1 * w2);
    // Each prototype pole becomes the two roots h ± √(h² − wo²) of p² − 2hp + wo² = 0, so 2N poles
    // come out of N.
    for (const C& q : proto) {
      const C h = kind == TBWKind::BandPass ? q * (bw / 2) : (bw / 2) / q;
      const C r = std::sqrt(h * h - wo * wo);
      p.push_back(h + r);
      p.push_back(h - r);
    }
    if (kind == TBWKind::BandPass) {
      // Band-pass puts N zeros at the origin; the other N lie at infinity and become −1 after the
      // bilinear map.
      z.assign(static_cast<std::size_t>(N), C(0));
      gain = std::pow(bw, N);
    } else {
      // Band-stop puts N conjugate pairs of zeros at ±j·wo, which the bilinear map sends onto the
      // unit circle at the band centre.
      for (int k = 0; k < N; ++k) {
        z.push_back(C(0, wo));
        z.push_back(C(0, -wo));
      }
      gain = 1.0L / prodNeg(proto).real();
    }
  }
  // Bilinear map; zeros at infinity go to -1.
  C num = 1, den = 1;
  // The bilinear map multiplies the analog gain by ∏(4 − zero)/∏(4 − pole); zeros at infinity add
  // no factor here.
  for (const C& q : z) num *= fs2 - q;
  for (const C& q : p) den *= fs2 - q;
  gain *= (num / den).real();
  std::vector<C> zd, pd;
  for (const C& q : z) zd.push_back((fs2 + q) / (fs2 - q));
  for (const C& q : p) pd.push_back((fs2 + q) / (fs2 - q));
  while (zd.size() < pd.size()) zd.push_back(C(-1));

  std::vector<C> x(count, C(0));
  x[0] = gain;
  // Each pass runs one first-order section (1 − zd·z⁻¹)/(1 − pd·z⁻¹) in direct form II over the
  // whole buffer. The cascade commutes, so the pairing of zd[s] with pd[s] does not change the
  // result.
  for (std::size_t s = 0; s < pd.size(); ++s) {
    C prev = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const C w = x[i] + pd[s] * prev;
      x[i] = w - zd[s] * prev;
      prev = w;
    }
  }
  std::vector<double> out(count);
  // Conjugate pole and zero pairs cancel the imaginary parts up to round-off, so only the real
  // part is kept.
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<double>(x[i].real());
  return out;
}

// Covers orders 2 to 16 and other sample rates; the two designs must agree to 1e-12 in every one
// of 2048 samples.
TEST(ButterworthFilterTest, ImpulseResponsesEqualTheZeroPoleDesign) {
  struct Case {
    TBWKind kind;
    TBWSettings settings;
    int N;
  };
  const Case cases[] = {
      {TBWKind::LowPass, {8, 128, 30, 0}, 8},   {TBWKind::HighPass, {8, 128, 20, 0}, 8},
      {TBWKind::BandPass, {8, 128, 30, 0.3}, 4}, {TBWKind::BandStop, {12, 128, 52, 48}, 6},
      {TBWKind::LowPass, {2, 1000, 5, 0}, 2},   {TBWKind::HighPass, {16, 500, 200, 0}, 16},
      {TBWKind::BandPass, {16, 256, 40, 35}, 8}, {TBWKind::BandStop, {4, 100, 30, 10}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    SCOPED_TRACE(c.settings.Order);
    TBWFilterSet set;
    InitializeBWFilter(set, c.kind, c.settings);
    std::vector<double> h = Impulse(2048);
    RunBWFilter(set, c.kind, h);
    const std::vector<double> ref =
        ZeroPoleImpulse(c.kind, c.N, c.settings.SampleRate, c.settings.Cutoff1, c.settings.Cutoff2, 2048);
    double worst = 0.0;
    for (std::size_t i = 0; i < h.size(); ++i) worst = std::max(worst, std::fabs(h[i] - ref[i]));
    EXPECT_LT(worst, 1e-12);
  }
}

// The 48–52 Hz band-stop is compared on the second half, after the start-up transient. The 10 Hz
// RMS must keep its ratio within 5e-4, and the 50 Hz RMS, about 0.707 unfiltered, must fall below
// 1e-7.
TEST(ButterworthFilterTest, BandStopKeepsTenHertzAndRemovesFifty) {
  TBWBSF bs;
  bs.Initialize(12, 128, 52, 48);
  std::vector<double> ten = Sine(10, 128, 4096);
  std::vector<double> fifty = Sine(50, 128, 4096);
  const double tenRms = Rms(ten, 2048);
  bs.Filter(4096, ten.data());
  bs.Filter(4096, fifty.data());
  EXPECT_NEAR(Rms(ten, 2048) / tenRms, 1.0, 5e-4);
  EXPECT_LT(Rms(fifty, 2048), 1e-7);
}

// At DC, low-pass gain is 1 and high-pass gain is 0; both have settled well before sample 1024.
TEST(ButterworthFilterTest, ConstantsSettle) {
  TBWLPF lp;
  TBWHPF hp;
  lp.Initialize(8, 128, 30);
  hp.Initialize(8, 128, 20);
  std::vector<double> a(1024, 3.5), b(1024, 3.5);
  lp.Filter(1024, a.data());
  hp.Filter(1024, b.data());
  EXPECT_NEAR(a.back(), 3.5, 1e-12);
  EXPECT_NEAR(b.back(), 0.0, 1e-12);
}

TEST(ButterworthFilterTest, LowPassContinuesAcrossCallsOthersStartFromRest) {
  const std::vector<double> signal = [] {
    std::vector<double> x = Sine(7, 128, 600);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += 0.3 * std::sin(0.9 * static_cast<double>(i)) + 0.5;
    return x;
  }();
  const std::size_t half = 300;
  {
    TBWLPF whole, split;
    whole.Initialize(8, 128, 30);
    split.Initialize(8, 128, 30);
    std::vector<double> w = signal, s = signal;
    whole.Filter(600, w.data());
    split.Filter(300, s.data());
    split.Filter(300, s.data() + half);
    // Exact equality: the low-pass carries its section state from one Filter call to the next.
    EXPECT_EQ(w, s);
  }
  auto secondHalfFromRest = [&](auto& filter) {
    std::vector<double> s = signal;
    filter.Filter(300, s.data());
    filter.Filter(300, s.data() + half);
    std::vector<double> alone(signal.begin() + half, signal.end());
    // The same object has already run two calls, so equality with this fresh run shows that it
    // starts from rest on each call.
    filter.Filter(300, alone.data());
    EXPECT_EQ(std::vector<double>(s.begin() + half, s.end()), alone);
  };
  TBWHPF hp;
  hp.Initialize(8, 128, 20);
  secondHalfFromRest(hp);
  TBWBPF bp;
  bp.Initialize(8, 128, 30, 0.3);
  secondHalfFromRest(bp);
  TBWBSF bs;
  bs.Initialize(12, 128, 52, 48);
  secondHalfFromRest(bs);
}

// A default set has zero sections of every kind, so running it leaves the samples as they are.
TEST(ButterworthFilterTest, UninitialisedFilterLeavesSamples) {
  TBWFilterSet set;
  std::vector<double> x = {1, 2, 3};
  for (TBWKind k : {TBWKind::LowPass, TBWKind::HighPass, TBWKind::BandPass, TBWKind::BandStop}) {
    RunBWFilter(set, k, x);
    EXPECT_EQ(x, (std::vector<double>{1, 2, 3}));
  }
}

TEST(ButterworthDesignTest, InitializeRefusesMeaninglessDesignsAndKeepsTheOldOne) {
  struct Bad {
    TBWKind kind;
    TBWSettings settings;
    const char* named;  // the text the message must contain
  };
  const double nan = std::nan("");
  const Bad cases[] = {
      {TBWKind::LowPass, {8, 0, 30, 0}, "sample rate 0 Hz"},
      {TBWKind::LowPass, {8, -128, 30, 0}, "sample rate -128 Hz"},
      {TBWKind::LowPass, {8, nan, 30, 0}, "sample rate nan Hz"},
      {TBWKind::LowPass, {1, 128, 30, 0}, "order 1"},
      {TBWKind::LowPass, {0, 128, 30, 0}, "order 0"},
      {TBWKind::LowPass, {1000, 128, 30, 0}, "order 1000"},
      {TBWKind::LowPass, {8, 128, 64, 0}, "cut-off 64 Hz"},
      {TBWKind::LowPass, {8, 128, 0, 0}, "cut-off 0 Hz"},
      {TBWKind::HighPass, {8, 128, 70, 0}, "cut-off 70 Hz"},
      {TBWKind::HighPass, {8, 128, -3, 0}, "cut-off -3 Hz"},
      {TBWKind::HighPass, {8, 128, nan, 0}, "cut-off nan Hz"},
      {TBWKind::BandPass, {3, 128, 30, 0.3}, "order 3"},
      {TBWKind::BandPass, {8, 128, 0.3, 30}, "0.3 Hz (upper)"},
      {TBWKind::BandPass, {8, 128, 30, 0}, "0 Hz (lower)"},
      {TBWKind::BandPass, {8, 128, 64, 10}, "64 Hz (upper)"},
      {TBWKind::BandStop, {12, 128, 48, 48}, "48 Hz (lower)"},
      {TBWKind::BandStop, {12, 128, 48, 52}, "52 Hz (lower)"},
      {TBWKind::BandStop, {12, 0, 52, 48}, "sample rate 0 Hz"},
  };
  // This table is indexed by the kind's int value, so it relies on LowPass, HighPass, BandPass and
  // BandStop being 0 to 3 in that order.
  const TBWSettings good[] = {{8, 128, 30, 0}, {8, 128, 20, 0}, {8, 128, 30, 0.3}, {12, 128, 52, 48}};
  for (const Bad& c : cases) {
    TBWFilterSet set;
    const int kind = static_cast<int>(c.kind);
    InitializeBWFilter(set, c.kind, good[kind]);
    std::vector<double> before = Impulse(64);
    RunBWFilter(set, c.kind, before);
    // A refused design returns a failing TStatus whose text names the offending value, such as
    // "cut-off 64 Hz" at 128 Hz.
    const TStatus refused = InitializeBWFilter(set, c.kind, c.settings);
    ASSERT_FALSE(refused) << c.named << " accepted";
    EXPECT_NE(refused.Error().Text.find(c.named), std::string::npos) << refused.Error().Text;
    std::vector<double> after = Impulse(64);
    // The low-pass keeps state across calls, so a second impulse would not match the first; its
    // order and cut-off are compared instead.
    if (c.kind == TBWKind::LowPass) {
      // Its state carried on: compare the coefficients instead.
      EXPECT_EQ(set.LowPass.n, 4);
      EXPECT_EQ(set.LowPass.fc, 30);
    } else {
      RunBWFilter(set, c.kind, after);
      // Equal output shows that the design made before the refusal is still in place.
      EXPECT_EQ(after, before) << c.named;
    }
  }
}

// A new channel's Filters has no data and zero sections of each kind.
TEST(ButterworthDesignTest, EveryAnalogChannelCarriesAnIdleSetOfEachKind) {
  TADChannelConfig ch;
  EXPECT_DOUBLE_EQ(TADChannelConfig::TBWF::pi, 3.141592653589793);
  EXPECT_TRUE(ch.Filters.Data.empty());
  EXPECT_EQ(ch.Filters.LowPass.n + ch.Filters.HighPass.n + ch.Filters.BandPass.n + ch.Filters.BandStop.n, 0);
  // A copied channel gets its own filters.
  ch.Filters.LowPass.Initialize(8, 128, 30);
  TADChannelConfig copy = ch;
  ch.Filters.LowPass.Initialize(2, 128, 30);
  // The copy keeps the order-8 design (n 4) after the original is redesigned with order 2, so the
  // two do not share filter state.
  EXPECT_EQ(copy.Filters.LowPass.n, 4);
}

// The generator is called once per component with 628 and returns the phase in hundredths, giving
// component index 1 a phase of 37/100. Frequency is 0.25 times the component number, so component
// 200 sits at 50 Hz.
TEST(ButterworthTestDataTest, ComponentsAndSamples) {
  int calls = 0;
  const TBWTestData d = MakeBWTestData([&](int n) {
    EXPECT_EQ(n, 628);
    return (calls++ * 37) % 628;
  });
  EXPECT_EQ(calls, 200);
  ASSERT_EQ(d.Components.size(), 200u);
  ASSERT_EQ(d.Samples.size(), 2000u);
  EXPECT_EQ(d.Components[0].Number, 1);
  EXPECT_DOUBLE_EQ(d.Components[0].Amplitude, 50.0 + 1 + 0.5);
  EXPECT_DOUBLE_EQ(d.Components[2].Amplitude, 50.0 / 3 + 0 + 0.5);
  EXPECT_DOUBLE_EQ(d.Components[6].Amplitude, 50.0 / 7 + 1 + 0.5);  // real division
  EXPECT_DOUBLE_EQ(d.Components[199].Frequency, 50.0);
  EXPECT_DOUBLE_EQ(d.Components[1].Phase, 0.37);
  // The texts are seven characters wide: frequency with two decimals, amplitude with one (50/7 +
  // 1.5 ≈ 8.64 becomes "    8.6").
  EXPECT_EQ(BWFrequencyText(d.Components[199].Frequency), "  50.00");
  EXPECT_EQ(BWAmplitudeText(d.Components[6].Amplitude), "    8.6");
  // Sample k sums the first 150 components only.
  for (int k : {0, 1, 999, 1999}) {
    double s = 0.0;
    for (int i = 0; i < 150; ++i) {
      const TBWTestComponent& c = d.Components[static_cast<std::size_t>(i)];
      // Sample k is taken at time k/100 s, and each component's phase is the generator's value
      // divided by 100.
      s += c.Amplitude * std::sin(2.0 * 3.14159265395 * (0.25 * (i + 1)) * k / 100.0 + ((i * 37) % 628) / 100.0);
    }
    EXPECT_NEAR(d.Samples[static_cast<std::size_t>(k)], s, 1e-9) << k;
  }
}

}  // namespace
}  // namespace morvane
