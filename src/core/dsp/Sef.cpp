#include "core/dsp/Sef.h"

#include <cmath>

namespace morvane {

TSEF::TSEF() : Labels{"SEF50", "SEF75", "SEF90", "SEF95", ""} {}

void TSEF::SetSpectrum(const float* spectrum, float binWidth, std::int32_t binCount) {
  Spectrum = spectrum;
  BinWidth = binWidth;
  BinCount = binCount;
}

void TSEF::SetSegmentCount(std::int32_t n) {
  if (n < 0) n = 0;
  for (int k = 0; k < 4; ++k) Series[k].resize(static_cast<std::size_t>(n), 0.0f);
  SegmentCount = n;
}

void TSEF::ClearSegments() {
  for (int k = 0; k < 4; ++k) Series[k].clear();
}

void TSEF::ResetValues() {
  SEF50 = SEF75 = SEF90 = SEF95 = SEFSpare = 0.0f;
}

void TSEF::Calculate() {
  if (Spectrum == nullptr || BinCount < 2) return;

  // Both sums are kept in single precision, each addition rounded to a float;
  // the stored values depend on it.
  float sum = 0.0f;
  for (std::int32_t i = 1; i < BinCount; ++i) sum += Spectrum[i];
  if (sum == 0.0f) return;

  // The shares are compared in extended precision: total / whole * 100,
  // rounded twice, against 50, 75, 90 and 95. The exact comparison
  // total * 100 >= level * whole needs no division (both products of floats
  // are exact in double) and decides the same wherever the share lies
  // farther than about 1e-18 from a level; within 1e-12 of one the share
  // itself is computed as before.
  const long double whole = sum;
  const auto reached = [&](float total, double level) {
    if (sum > 0.0f) {
      const double above = static_cast<double>(total) * 100.0 - level * static_cast<double>(sum);
      if (std::abs(above) > 1e-12 * level * static_cast<double>(sum)) return above > 0.0;
    }
    return static_cast<long double>(total) / whole * 100.0L >= static_cast<long double>(level);
  };
  float total = 0.0f;
  bool set50 = false, set75 = false, set90 = false;
  const auto edge = [&](std::int32_t i) { return static_cast<float>(static_cast<long double>(i) * BinWidth); };
  for (std::int32_t i = 1; i < BinCount; ++i) {
    total += Spectrum[i];
    if (!set50 && reached(total, 50.0)) {
      SEF50 = edge(i);
      set50 = true;
    }
    if (!set75 && reached(total, 75.0)) {
      SEF75 = edge(i);
      set75 = true;
    }
    if (!set90 && reached(total, 90.0)) {
      SEF90 = edge(i);
      set90 = true;
    }
    if (reached(total, 95.0)) {
      SEF95 = edge(i);
      break;
    }
  }
}

void TSEF::StoreSegment(std::int32_t segment) {
  if (segment < 0) return;
  const auto s = static_cast<std::size_t>(segment);
  const float values[4] = {SEF50, SEF75, SEF90, SEF95};
  for (int k = 0; k < 4; ++k)
    if (s < Series[k].size()) Series[k][s] = values[k];
}

}  // namespace morvane
