#pragma once
// Averaged power spectra of windows of real samples through FFTW's
// single-precision complex transform (two real windows in one, as a + i b):
// the FFT pass's fast path.
//
// On processors with AVX-512, 256-point windows go through a transform of
// this unit's own (two windows in one complex transform, in sixteen-lane
// vectors); other sizes and other processors through FFTW's.
//
// Lines 0 .. N / 2 follow TFastFourier::GetPowerSpec exactly in definition
// (|X_0|^2 / N, 2 |X_k|^2 / N for 0 < k <= N / 2) and use the same window
// weights (TFastFourier's, rounded to float); the samples are weighted,
// transformed, squared and summed in single precision (the lines at the ends
// of each eight-line step in double, rounded to float), so the lines agree
// with TFastFourier's to the last bits of single precision.
//
// Contracts
//  - One object per thread. The plans (one per size) are made once under a
//    lock and shared read-only by every object of any thread; executing
//    them needs no lock.
//  - Sizes: powers of 2 from 2 to TFastFourier::MaxNumData; Set returns the
//    error "FFT data length must be power of 2" for a bad size and "not
//    enough memory on heap" for an allocation failure (nothing throws); the
//    old state stays.
//  - A transform never allocates.
//  - The results are the same bits for the same input on one machine,
//    whatever thread computes them.
#include <cstdint>
#include <vector>

#include "core/common/Result.h"
#include "core/dsp/FastFourier.h"

namespace morvane {

class TRealSpectra {
 public:
  TRealSpectra() = default;
  ~TRealSpectra();
  TRealSpectra(const TRealSpectra&) = delete;
  TRealSpectra& operator=(const TRealSpectra&) = delete;
  TRealSpectra(TRealSpectra&& other) noexcept;
  TRealSpectra& operator=(TRealSpectra&& other) noexcept;

  // Sets the size and the weighting window (plan, weights, work area).
  TStatus Set(int n, TFastFourierWgtWin window);
  int Size() const { return n_; }

  // Adds lines 0 .. N / 2 of windows k = 0 .. count - 1 (N samples from
  // x[k * step]) to acc[0 .. N / 2], window after window, each sum taken in
  // double and rounded to float (as TFastFourier::AddPowerSpectra).
  void AddPowerSpectra(const std::int16_t* x, std::int64_t step, int count, float* acc);
  void AddPowerSpectra(const float* x, std::int64_t step, int count, float* acc);
  // The same for int16 windows whose samples lie in rows of sixteen anywhere
  // in memory (a recording's records hold a channel's samples in short runs):
  // samples 16 r .. 16 r + 15 of window k are the sixteen int16 at byte
  // base + rowOffsets[k * rowsPerStep + r]. Only where TakesRows(): returns
  // false (having done nothing) elsewhere.
  bool TakesRows() const;
  bool AddPowerSpectraRows(const unsigned char* base, const std::int64_t* rowOffsets, int rowsPerStep, int count,
                           float* acc);

 private:
  template <typename Sample>
  void Add(const Sample* x, std::int64_t step, int count, float* acc);
  void Resize(int n, TFastFourierWgtWin window);  // Set's work; throws Error
  void Free();

  int n_ = 0;
  void* plan_ = nullptr;  // fftwf_plan, owned by the shared cache
  float* in_ = nullptr;   // N complex values (fftwf_malloc)
  float* out_ = nullptr;  // N complex values (fftwf_malloc)
  std::vector<float> weights_;  // empty: rectangle
  std::vector<double> power_;   // the lines of the two windows of a transform
};

// Caps the instruction set the transforms may use, for every object, so that
// tests and benchmarks reach each path: 4 lets 256-point windows use the
// AVX-512 transform, below 4 they go through FFTW's. Returns the level now in
// force (at most what the processor has: 4 with AVX-512, else 1).
int CapSpectraInstructionSet(int level);

}  // namespace morvane
