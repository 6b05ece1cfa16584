#include "core/dsp/Sef.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

namespace {

constexpr int kSide = 4;              // spectra summed side by side
constexpr std::int32_t kHeld = 1024;  // running sums held for a spectrum

bool Calculable(const TSEF& s) { return s.Spectrum != nullptr && s.BinCount >= 2; }

// The edges of `s` from `sum`, the float sum of its bins 1 .. BinCount - 1,
// and the running sums of bins 1 .. i that next() gives for i = 1, 2, ... in
// turn (the same float additions, in the same order).
template <typename Next>
void SetEdges(TSEF& s, float sum, Next next) {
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
  bool set50 = false, set75 = false, set90 = false;
  const auto edge = [&](std::int32_t i) { return static_cast<float>(static_cast<long double>(i) * s.BinWidth); };
  for (std::int32_t i = 1; i < s.BinCount; ++i) {
    const float total = next();
    if (!set50 && reached(total, 50.0)) {
      s.SEF50 = edge(i);
      set50 = true;
    }
    if (!set75 && reached(total, 75.0)) {
      s.SEF75 = edge(i);
      set75 = true;
    }
    if (!set90 && reached(total, 90.0)) {
      s.SEF90 = edge(i);
      set90 = true;
    }
    if (reached(total, 95.0)) {
      s.SEF95 = edge(i);
      break;
    }
  }
}

// A spectrum too long to hold its running sums: summed twice.
void CalculateAlone(TSEF& s) {
  float sum = 0.0f;
  for (std::int32_t i = 1; i < s.BinCount; ++i) sum += s.Spectrum[i];
  float total = 0.0f;
  std::int32_t i = 0;
  SetEdges(s, sum, [&] { return total += s.Spectrum[++i]; });
}

}  // namespace

void TSEF::Calculate() {
  TSEF* self = this;
  CalculateEach(&self, 1);
}

// Both sums of a spectrum are kept in single precision, each addition rounded
// to a float; the stored values depend on it. A sum is thus a chain of
// additions each waiting for the one before: the running sums are taken once
// and held, and those of up to four spectra side by side.
void TSEF::CalculateEach(TSEF* const* sefs, int n) {
  alignas(64) float held[kHeld][kSide];  // bin by bin, the spectra side by side
  for (int first = 0; first < n; first += kSide) {
    TSEF* group[kSide];
    const float* bins[kSide];
    int m = 0;
    std::int32_t common = kHeld;
    for (int k = first; k < std::min(n, first + kSide); ++k) {
      TSEF& s = *sefs[k];
      if (!Calculable(s)) continue;
      if (s.BinCount > kHeld) {
        CalculateAlone(s);
        continue;
      }
      group[m] = &s;
      bins[m++] = s.Spectrum;
      common = std::min(common, s.BinCount);
    }
    if (m == 0) continue;
    float run[kSide] = {};
    std::int32_t i = 1;
    if (m == kSide) {
      // The four sums in the lanes of one vector: one addition a bin.
      typedef float V4 __attribute__((vector_size(16)));
      V4 sums = {};
      for (; i < common; ++i) {
        sums += V4{bins[0][i], bins[1][i], bins[2][i], bins[3][i]};
        std::memcpy(held[i], &sums, sizeof sums);
      }
      std::memcpy(run, &sums, sizeof sums);
    }
    for (int k = 0; k < m; ++k)
      for (std::int32_t j = i; j < group[k]->BinCount; ++j) held[j][k] = run[k] += bins[k][j];
    for (int k = 0; k < m; ++k) {
      std::int32_t j = 0;
      SetEdges(*group[k], held[group[k]->BinCount - 1][k], [&] { return held[++j][k]; });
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
