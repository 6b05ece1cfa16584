#pragma once
// One entry of an analog-input channel's operation list and the operation
// codes. The kernels that carry the codes out are members of TADChannelConfig
// (core/recording/ChannelConfig.h); TADChannelConfig::ApplyOperations runs a
// channel's list over a freshly loaded range.
//
// Contracts
//  - The codes are stored values: they never change meaning; an unknown code is
//    kept and leaves the samples as they are.
//  - TChOperation is a copyable value; Description is always NUL-terminated
//    after SetDescription() and read within its 32 bytes even when it is not.
//  - IntegerParameter() never overflows or is undefined: NaN gives 0, out of
//    range values saturate.
//  - Operand indices are not checked here; the kernels that use them do.
#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

// Operation codes as stored in TChOperation::Code. Codes not listed with a
// kernel below (filters, statistics, resampling, ...) are kept in the lists
// but leave the samples as they are.
namespace ChOp {
inline constexpr std::int32_t Add = 0;            // "+"        x + n
inline constexpr std::int32_t Subtract = 1;       // "-"        x - n
inline constexpr std::int32_t Multiply = 2;       // "*"        x * n
inline constexpr std::int32_t Divide = 3;         // "/"        x / n (toward zero)
inline constexpr std::int32_t Abs = 4;            // "abs"
inline constexpr std::int32_t Flip = 5;           // "flip"     -x
inline constexpr std::int32_t ClipAbove = 6;      // "clip above"
inline constexpr std::int32_t ClipBelow = 7;      // "clip below"
inline constexpr std::int32_t Log = 8;            // "log"      base-10 logarithm
inline constexpr std::int32_t Ln = 9;             // "ln"
inline constexpr std::int32_t Square = 10;        // "square"
inline constexpr std::int32_t SquareRoot = 11;    // "square root"
inline constexpr std::int32_t Peaks = 12;         // "peaks"           (no effect)
inline constexpr std::int32_t Troughs = 13;       // "troughs"         (no effect)
inline constexpr std::int32_t LowPass = 14;       // "low pass"        (no effect)
inline constexpr std::int32_t HighPass = 15;      // "high pass"       (no effect)
inline constexpr std::int32_t BandPass = 16;      // "band pass"       (no effect)
inline constexpr std::int32_t Notch = 17;         // "notch filter"    (no effect)
inline constexpr std::int32_t DelayShift = 18;    // "delay shift"     x[i - n]
inline constexpr std::int32_t AdvanceShift = 19;  // "advance shift"   x[i + n]
inline constexpr std::int32_t Derivative = 20;    // "dX/dt"           (x[i] - x[i - n]) / n
inline constexpr std::int32_t Integral = 21;      // "integral"        running sum of n samples
inline constexpr std::int32_t MovingAverage = 22; // "moving everage"  centred, half width n
inline constexpr std::int32_t Sum = 26;           // "sum"             (no effect on the samples)
inline constexpr std::int32_t Mean = 27;          // "mean"            (no effect)
inline constexpr std::int32_t Median = 28;        // "median"          (no effect)
inline constexpr std::int32_t Mode = 29;          // "mode"            (no effect)
inline constexpr std::int32_t Variance = 30;      // "variance"        (no effect)
inline constexpr std::int32_t Covariance = 31;    // "covariance"      (no effect)
inline constexpr std::int32_t SD = 32;            // "SD"              (no effect)
inline constexpr std::int32_t SE = 33;            // "SE"              (no effect)
inline constexpr std::int32_t Maximum = 34;       // "maximum"         (no effect)
inline constexpr std::int32_t Minimum = 35;       // "minimum"         (no effect)
inline constexpr std::int32_t DownSampling = 40;  // "down sampling"   (no effect)
inline constexpr std::int32_t CubicSpline = 41;   // "cubic spline"    (no effect)
inline constexpr std::int32_t Interpolate = 42;   // "interpolate"     (no effect)
inline constexpr std::int32_t ChAddition = 100;   // "Ch Addition"     a[i] + b[i]
inline constexpr std::int32_t ChSubtract = 101;   // "Ch Subtract"     a[i] - b[i]
}  // namespace ChOp

// Sample-buffer selectors of the kernels: 1 the 16-bit buffer `Samples`,
// 3 the double work buffer `DoubleSamples` (RunningSum only).
namespace SampleBuffer {
inline constexpr int Int16 = 1;
inline constexpr int Double = 3;
}  // namespace SampleBuffer

// One list entry; a plain record held by value in TADChannelConfig::Operations.
struct TChOperation {
  std::int32_t Code = 0;
  std::int32_t Operand1 = 0;   // two-channel codes: index of the first source channel
  std::int32_t Operand2 = 0;   // two-channel codes: index of the second source channel
  double Parameter = 0.0;      // applied as its integer part (see IntegerParameter)
  char Description[32] = {};   // text shown for the entry, NUL-terminated
  std::uint8_t ChannelOperands = 0;  // nonzero: made in two-channel mode
  // The whole text given to SetDescription (Description keeps 31 characters
  // of it); what the action list shows.
  std::string LongDescription;

  // Parameter truncated toward zero; NaN gives 0 and values beyond the 32-bit
  // range give the nearest 32-bit limit.
  std::int32_t IntegerParameter() const;
  // Description read within its 32 bytes; SetDescription truncates to 31.
  std::string DescriptionText() const;
  void SetDescription(std::string_view text);
};

}  // namespace morvane
