#include "core/dsp/Sef.h"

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

  // The shares are compared in extended precision.
  const long double whole = sum;
  float total = 0.0f;
  bool set50 = false, set75 = false, set90 = false;
  for (std::int32_t i = 1; i < BinCount; ++i) {
    total += Spectrum[i];
    const long double p = static_cast<long double>(total) / whole * 100.0L;
    const float edge = static_cast<float>(static_cast<long double>(i) * BinWidth);
    if (!set50 && p >= 50.0L) {
      SEF50 = edge;
      set50 = true;
    }
    if (!set75 && p >= 75.0L) {
      SEF75 = edge;
      set75 = true;
    }
    if (!set90 && p >= 90.0L) {
      SEF90 = edge;
      set90 = true;
    }
    if (p >= 95.0L) {
      SEF95 = edge;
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
