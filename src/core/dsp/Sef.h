#pragma once
// Spectral edge frequencies of one power spectrum: the frequencies below which
// 50, 75, 90 and 95 % of the power above bin 0 lies, plus per-segment series
// of those values for a whole recording.
//
// Contracts
//  - The calculator reads the spectrum through a pointer it does not own; the
//    caller keeps the bins alive until Calculate has returned.
//  - One calculator belongs to one thread at a time; Calculate and
//    CalculateEach allocate nothing and throw nothing.
//  - Frequencies in Hz (bin i's edge is i x BinWidth).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

class TSEF {
 public:
  static constexpr int ValueCount = 5;

  TSEF();

  // Points the calculator at binCount float bins of binWidth Hz each.
  void SetSpectrum(const float* spectrum, float binWidth, std::int32_t binCount);
  // Resizes the four SEF series to n segments (new elements 0); n < 0 is taken as 0.
  void SetSegmentCount(std::int32_t n);
  // Empties the four SEF series.
  void ClearSegments();
  // Sets SEF50, SEF75, SEF90, SEF95 and the fifth value to 0.
  void ResetValues();
  // Computes the edge frequencies of the current spectrum. Values whose share
  // is never reached keep what they held; a null spectrum, fewer than two
  // bins or a spectrum without power above bin 0 changes nothing.
  void Calculate();
  // Calculate on each of sefs[0 .. n), with the same results; faster on
  // several spectra at once (a spectrum's sums are chains of additions that
  // wait on each other, several spectra's chains do not).
  static void CalculateEach(TSEF* const* sefs, int n);
  // Copies SEF50 .. SEF95 into the four series at the given segment; a
  // segment outside 0 .. SegmentCount - 1 is ignored.
  void StoreSegment(std::int32_t segment);

  std::int32_t BinCount = 0;
  std::int32_t SegmentCount = 0;
  // "SEF50", "SEF75", "SEF90", "SEF95" and an empty fifth label.
  std::array<std::string, ValueCount> Labels;
  float SEF50 = 0.0f;  // Hz
  float SEF75 = 0.0f;  // Hz
  float SEF90 = 0.0f;  // Hz
  float SEF95 = 0.0f;  // Hz
  float SEFSpare = 0.0f;  // only ever cleared
  const float* Spectrum = nullptr;  // BinCount bins, not owned
  float BinWidth = 0.0f;            // Hz per bin
  // Series[0..3]: SEF50, SEF75, SEF90, SEF95 of each segment; Series[4] unused.
  std::array<std::vector<float>, ValueCount> Series;
};

}  // namespace morvane
