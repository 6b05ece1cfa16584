/*
 * Designs symmetric windowed-sinc FIR filters from band edges given as fractions of the Nyquist
 * frequency, writes their taps as text, and runs a filter sample by sample. EdgeFromText turns a
 * frequency in Hz into such an edge. ComputeCoefficients checks the length, and DesignFir picks
 * the filter kind through FirKindFor before building the taps. RunTest clears the delay line to
 * FilterLength and feeds a test signal through FilterSample, so Coefficients, FilterLength,
 * DelayLine and DelayPosition must agree in size.
 */
#include "core/common/TextFormat.h"
#include "core/dsp/FirFilter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <system_error>

#include "core/common/Errors.h"
#include "core/common/FileUtil.h"

namespace morvane {

namespace {

// The design's own constants (see the header): not std::numbers::pi.
constexpr double kDesignPi = 3.1415926535;
constexpr double kDesignTwoPi = 6.283185307;

// Fills the taps at t +- q (q = 1 .. t) from f(q) and the centre with centre.
template <class F>
void FillSymmetric(std::vector<double>& c, int t, double centre, F f) {
  // c must already hold 2t + 1 taps. Mirroring each pair makes the taps symmetric, and so the
  // filter is linear in phase.
  c[static_cast<std::size_t>(t)] = centre;
  for (int q = 1; q <= t; ++q) {
    const double v = f(q);
    c[static_cast<std::size_t>(t + q)] = v;
    c[static_cast<std::size_t>(t - q)] = v;
  }
}

}  // namespace

// Examples: (0, 0.25) gives LowPass, (0.25, 1) HighPass, (0.2, 0.4) BandPass, (0.4, 0.2) BandStop,
// and (0, 1) None.
TFirKind FirKindFor(double lo, double hi) {
  // Every comparison is false for a NaN, which therefore gives None.
  if (!(lo >= 0.0 && hi >= 0.0)) return TFirKind::None;
  if (lo == 0.0 && hi > 0.0 && hi < 1.0) return TFirKind::LowPass;
  if (lo > 0.0 && lo < 1.0 && hi == 1.0) return TFirKind::HighPass;
  if (lo > 0.0 && hi < 1.0 && lo < hi) return TFirKind::BandPass;
  if (hi > 0.0 && lo < 1.0 && lo > hi) return TFirKind::BandStop;
  return TFirKind::None;
}

// An even request gets one tap more, so there is a single centre tap: 22 gives 23, and 23 stays
// 23.
int FirTapCount(int requestedLength) {
  return requestedLength % 2 != 0 ? requestedLength : requestedLength + 1;
}

std::vector<double> DesignFir(int requestedLength, double lo, double hi) {
  const TFirKind kind = FirKindFor(lo, hi);
  if (kind == TFirKind::None || requestedLength < 2) return {};
  const int m = FirTapCount(requestedLength);
  const int t = (m - 1) / 2;
  std::vector<double> c(static_cast<std::size_t>(m), 0.0);
  std::vector<double> w(static_cast<std::size_t>(m));
  // A Hamming window over the m taps, about 0.08 at both ends and 1 at the centre tap t.
  for (int k = 0; k < m; ++k) w[static_cast<std::size_t>(k)] = 0.54 - 0.46 * std::cos(k * kDesignTwoPi / (m - 1));

  auto sinc = [](double edge) {
    return [edge](int q) { return std::sin(edge * q * kDesignPi) / (q * kDesignPi); };
  };
  // The difference of the sincs at hi and lo, written as one product: sin(hi q pi) - sin(lo q pi)
  // = 2 sin(width/2 q pi) cos(middle/2 q pi). The centre value width is its limit at q = 0.
  auto band = [](double width, double middle) {
    return [width, middle](int q) {
      return 2.0 * std::sin(width / 2.0 * q * kDesignPi) * std::cos(middle / 2.0 * q * kDesignPi) / (q * kDesignPi);
    };
  };

  switch (kind) {
    case TFirKind::LowPass: {
      FillSymmetric(c, t, hi, sinc(hi));
      double s = 0.0;
      for (std::size_t k = 0; k < c.size(); ++k) {
        c[k] *= w[k];
        s += c[k];
      }
      // Dividing by the summed taps sets the gain at zero frequency to 1 when the sum is positive.
      for (double& v : c) v /= std::fabs(s);
      break;
    }
    case TFirKind::HighPass: {
      // A low pass at lo with its sign flipped, plus 1 on the centre tap, gives the high pass.
      FillSymmetric(c, t, lo, sinc(lo));
      double s = 0.0;
      for (std::size_t k = 0; k < c.size(); ++k) {
        c[k] = -c[k] * w[k];
        s += (k % 2 == 0) ? c[k] : -c[k];
      }
      // Divided by |S + 1| whatever the parity of the centre index: with an
      // even centre that is the gain at the Nyquist frequency (exactly 1
      // after the division); with an odd one the centre's 1 enters that gain
      // with a minus sign, so it stays |S - 1| / |S + 1|, a little below 1
      // (0.9972 for 23 taps at a tenth of the Nyquist frequency).
      c[static_cast<std::size_t>(t)] += 1.0;
      const double norm = std::fabs(s + 1.0);
      for (double& v : c) v /= norm;
      break;
    }
    case TFirKind::BandPass:
      FillSymmetric(c, t, hi - lo, band(hi - lo, hi + lo));
      // The band pass is windowed but not normalised.
      for (std::size_t k = 0; k < c.size(); ++k) c[k] *= w[k];
      break;
    case TFirKind::BandStop: {
      FillSymmetric(c, t, lo - hi, band(lo - hi, hi + lo));
      double s = 0.0;
      for (std::size_t k = 0; k < c.size(); ++k) {
        c[k] = -c[k] * w[k];
        s += c[k];
      }
      // With the centre's 1 added the taps sum to s + 1, so the division below brings the gain at
      // zero frequency to 1.
      c[static_cast<std::size_t>(t)] += 1.0;
      const double norm = std::fabs(s + 1.0);
      for (double& v : c) v /= norm;
      break;
    }
    case TFirKind::None:
      break;
  }
  return c;
}

std::string FormatCoefficient(double c) {
  // Fixed point with 8 decimals: 0.5 gives "0.50000000", and a negative value is one character
  // longer.
  return FormatText("%10.8f", c);
}

std::string CoefficientText(const std::vector<double>& coefficients) {
  std::string text;
  for (double c : coefficients) {
    text += FormatCoefficient(c);
    text += '\n';
  }
  return text;
}

TStatus SaveCoefficientText(const std::string& path, const std::vector<double>& coefficients) {
  const std::string text = CoefficientText(coefficients);
  // The text is built in full first, and the callback reports success only if every byte was
  // written.
  return AtomicWrite(path, [&](std::FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); });
}

TResult<double> TFirFilter::EdgeFromText(const std::string& text, int rate) {
  if (rate <= 0) return TError("Sampling rate " + IntToText(rate) + " is not positive");
  // Only spaces are trimmed. Empty or all-space text leaves ok false and gives the error.
  std::size_t b = text.find_first_not_of(' ');
  std::size_t e = text.find_last_not_of(' ');
  double value = 0.0;
  bool ok = b != std::string::npos;
  if (ok) {
    const char* first = text.data() + b;
    const char* last = text.data() + e + 1;
    // std::from_chars does not accept a leading '+', so one is skipped here.
    if (*first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    ok = ec == std::errc() && ptr == last && std::isfinite(value);
  }
  if (!ok) return TError("'" + text + "' is not a valid number");
  // The result is a fraction of the Nyquist frequency: "1000" at rate 8000 gives 0.25.
  return value / rate * 2.0;
}

TResult<TFirKind> TFirFilter::ComputeCoefficients(int requestedLength, double lo, double hi) {
  if (requestedLength < kMinLength || requestedLength > kMaxLength)
    return TError("Filter length " + IntToText(requestedLength) + " is outside " + IntToText(kMinLength) +
                  " .. " + IntToText(kMaxLength));
  std::vector<double> taps = DesignFir(requestedLength, lo, hi);
  // Edges with no filter kind leave the previous Coefficients and FilterLength in place.
  if (taps.empty()) return TFirKind::None;
  Coefficients = std::move(taps);
  // FilterLength is the odd tap count, which may be one more than requested.
  FilterLength = static_cast<int>(Coefficients.size());
  return FirKindFor(lo, hi);
}

void TFirFilter::ResetDelayLine(int count) {
  DelayLine.assign(static_cast<std::size_t>(count > 0 ? count : 0), 0.0);
  DelayPosition = 0;
}

double TFirFilter::FilterSample(int count, double x) {
  // A count beyond either buffer yields 0 without touching the state.
  if (count <= 0 || static_cast<std::size_t>(count) > DelayLine.size() ||
      static_cast<std::size_t>(count) > Coefficients.size())
    return 0.0;
  // The new sample overwrites the oldest one. Coefficient 0 then meets the oldest sample and
  // coefficient count - 1 the newest. With count 3 and position 0 the sum is c0 D[1] + c1 D[2] +
  // c2 D[0].
  DelayLine[static_cast<std::size_t>(DelayPosition)] = x;
  double y = 0.0;
  for (int i = 0; i < count; ++i)
    y += Coefficients[static_cast<std::size_t>(i)] * DelayLine[static_cast<std::size_t>((DelayPosition + i + 1) % count)];
  DelayPosition = (DelayPosition + 1) % count;
  return y;
}

std::vector<double> TFirFilter::WaveSignal() {
  constexpr double twoPi = 2.0 * std::numbers::pi;
  std::vector<double> x(1000);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double k = static_cast<double>(i);
    // Three sines at 0.25, 0.125 and 0.03125 cycles per sample, which is half, a quarter and a
    // sixteenth of the Nyquist frequency.
    x[i] = std::sin(0.25 * twoPi * k + 0.8) + std::sin(0.125 * twoPi * k + 0.7) + std::sin(0.03125 * twoPi * k + 0.5);
  }
  return x;
}

std::vector<double> TFirFilter::PulseSignal() {
  std::vector<double> x(200, 0.0);
  // A unit impulse, so the output from index 100 on lists the taps in reverse order. For symmetric
  // taps that is the same as forward order.
  x[100] = 1.0;
  return x;
}

void TFirFilter::RunTest(std::vector<double> signal) {
  TestInput = std::move(signal);
  // Clearing the delay line keeps one run from carrying state into the next.
  ResetDelayLine(FilterLength);
  TestOutput.resize(TestInput.size());
  for (std::size_t i = 0; i < TestInput.size(); ++i) TestOutput[i] = FilterSample(FilterLength, TestInput[i]);
}

}  // namespace morvane
