#pragma once
// Radix-2 FFT power spectrum of one analysis window of samples.
//
// The component holds N complex elements (N a power of 2, 256 at first),
// numbered 1 .. N by the element setters. Transform multiplies them by the
// selected weighting window and transforms them in place; GetPowerSpec then
// gives the one-sided power of lines 0 .. N / 2. The window shapes and the
// power scaling decide the values stored in spectrum files, so they must not
// change.
//
// Twiddle factors, the bit-reversal order and the window weights are computed
// once per size and window; setting the same size again only clears the
// buffer, so a transform never allocates.
//
// Contracts
//  - An object keeps its own tables and buffers and shares nothing: one object
//    per thread, any number of objects at once.
//  - Nothing throws but the constructor (std::bad_alloc, as new does):
//    SetNumData() and the first batch call after a size change return their
//    error (SetNumData keeps the old state); Transform() and GetPowerSpec()
//    cannot fail.
//  - Out-of-range element indices and lines are ignored or read as 0, never
//    out of bounds; N is always a power of 2 from 1 to MaxNumData.
//  - Batch inputs must hold (count - 1) x step + N samples and the outputs
//    their lines; that is the caller's to ensure.
//  - Power is in squared sample units divided by N, per line of rate / N Hz.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/common/Result.h"

namespace morvane {

// Weighting windows of the component (ids 0 to 5).
enum TFastFourierWgtWin : int {
  fwRectangle = 0,
  fwTriangle = 1,
  fwCos2 = 2,  // Hanning
  fwGauss = 3,
  fwHamming = 4,
  fwBlackman = 5,
};

// Maps a channel's stored FFT window id (0 "Blackman", 1 "Hanning", 2 "Gauss",
// 3 "Hamming", 4 "Rectangle", 5 "Triangle") to the weighting window. Returns
// false for 6 ("None") and any other id: the caller keeps the window in force.
bool WeightingWindowFromType(std::int32_t fftWindowType, TFastFourierWgtWin& window);

struct TFastFourierBatch;

class TFastFourier {
 public:
  // Largest accepted size: 2^23 elements.
  static constexpr int MaxNumData = 1 << 23;

  TFastFourier();  // N = 256, zeroed buffer, fwRectangle

  // Sets N = n and clears the buffer. n must be a power of 2 from 1 to
  // MaxNumData, else the error "FFT data length must be power of 2" is
  // returned and the old size and buffer stay. An allocation failure returns
  // "not enough memory on heap", also keeping the old state.
  TStatus SetNumData(int n);
  int GetNumData() const { return n_; }

  void SetWgtWin(TFastFourierWgtWin window);
  TFastFourierWgtWin GetWgtWin() const { return window_; }
  // Applies WeightingWindowFromType; ids without a window change nothing.
  // Returns whether a window was selected.
  bool SetWgtWinFromType(std::int32_t fftWindowType);

  // Sets the real part of element index (1 .. N); other indices are ignored.
  void SetRealVal(int index, double value) {
    if (index >= 1 && index <= n_) re_[static_cast<std::size_t>(index - 1)] = value;
  }
  // Sets every element to 0 + 0i.
  void Clear();
  // Multiplies every element (real and imaginary part) by the window, then
  // transforms forward in place, unnormalised: X_k = sum x_n e^(+2 pi i k n / N).
  void Transform();
  // Power of line k: |X_0|^2 / N for k = 0, (|X_k|^2 + |X_(N-k)|^2) / N for
  // 1 <= k <= N / 2, 0 for any other k.
  double GetPowerSpec(int k) const {
    if (k < 0 || k > n_ / 2) return 0.0;
    const auto a = static_cast<std::size_t>(k);
    const double pa = re_[a] * re_[a] + im_[a] * im_[a];
    if (k == 0) return pa / n_;
    const auto b = static_cast<std::size_t>(n_ - k);
    return (pa + (re_[b] * re_[b] + im_[b] * im_[b])) / n_;
  }

  // Batches of windows of N real samples, window k holding the N samples
  // from x[k * step]. Every line is exactly the GetPowerSpec value that
  // Clear, SetRealVal of the window's samples and Transform would give with
  // the current size and window, but several windows are transformed side by
  // side in a work area of their own: the elements stay as they were. The
  // work area is allocated by the first call after a change of size (an
  // allocation failure returns "not enough memory on heap", having done
  // nothing).
  //
  // AddPowerSpectra adds lines 0 .. N / 2 of windows 0 .. count - 1 to
  // acc[0 .. N / 2], window after window, each sum taken in double and
  // rounded to float.
  TStatus AddPowerSpectra(const std::int16_t* x, std::int64_t step, int count, float* acc);
  TStatus AddPowerSpectra(const float* x, std::int64_t step, int count, float* acc);
  // PowerSpectra stores line j of window k at power[k * (N / 2 + 1) + j].
  TStatus PowerSpectra(const std::int16_t* x, std::int64_t step, int count, double* power);
  TStatus PowerSpectra(const float* x, std::int64_t step, int count, double* power);

  // The window weight of element index (1 .. N) for the current window and
  // size; 0 outside.
  double WindowWeight(int index) const;

 private:
  void Prepare();  // refresh the window weights when size or window changed
  bool PrepareBatch(TFastFourierBatch& b);  // sizes the batch work area; false without memory

  int n_ = 0;
  TFastFourierWgtWin window_ = fwRectangle;
  std::vector<double> re_;
  std::vector<double> im_;
  // Twiddle factors per butterfly span, one contiguous run per span.
  std::vector<double> stageRe_;
  std::vector<double> stageIm_;
  std::vector<std::uint32_t> bitrev_;
  std::vector<double> scratchRe_;  // half-length work buffers of the real-input path
  std::vector<double> scratchIm_;
  bool realOnly_ = true;  // every imaginary part is 0 (after Clear or a new size)
  std::vector<double> batchRe_;  // batch work area, kept between calls
  std::vector<double> batchIm_;
  std::vector<double> batchPower_;
  std::vector<double> weights_;
  int weightsFor_ = -1;  // window the weights were computed for, -1 none
};

}  // namespace morvane
