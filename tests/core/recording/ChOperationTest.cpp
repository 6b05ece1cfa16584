// Channel operation lists and their kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/recording/ChannelConfig.h"

namespace morvane {
namespace {

using Samples = std::vector<std::int16_t>;

// Parameter and operands default to 0 for codes that do not use them.
TChOperation Op(std::int32_t code, double parameter = 0, std::int32_t op1 = 0, std::int32_t op2 = 0) {
  TChOperation o;
  o.Code = code;
  o.Parameter = parameter;
  o.Operand1 = op1;
  o.Operand2 = op2;
  return o;
}

// Applies one entry to a lone channel holding `in` over [from, to).
Samples ApplyOne(const Samples& in, const TChOperation& op, std::int64_t from, std::int64_t to) {
  // The vector itself is passed as the channel list, so operand indices refer to this one-channel
  // vector; OperationCount 1 makes the single entry run.
  std::vector<TADChannelConfig> channels(1);
  channels[0].Samples = in;
  channels[0].Operations = {op};
  channels[0].OperationCount = 1;
  channels[0].ApplyOperations(from, to, channels);
  return channels[0].Samples;
}

// One table row: a code and parameter run over [from, to) of `in`, and the buffer expected
// afterwards.
struct KernelCase {
  const char* name;
  std::int32_t code;
  double parameter;
  Samples in;
  std::int64_t from, to;
  Samples out;
};

// The parameter is truncated toward zero and results keep the low 16 bits: 20000 × 3 = 60000
// stores −5536, 200² stores −25536, log10 99 = 1.996 stores 1. Shifts and the derivative read
// unchanged samples: delay 3 over [3, 7) puts 3 at index 6, not the 0 just written at index 3.
// Derivative by 2 gives (8−0)/2 = 4, (18−2)/2 = 8, (32−8)/2 = 12. Integral by 4 over [2, 8) zeroes
// indices 2..5, then stores 2+3+4+5 = 14 and 3+4+5+6 = 18.
TEST(ChannelOperations, KernelTable) {
  const KernelCase cases[] = {
      {"+ 2.9 adds 2", ChOp::Add, 2.9, {1, 2, 3}, 0, 3, {3, 4, 5}},
      {"+ -2.9 adds -2", ChOp::Add, -2.9, {1, 2, 3}, 0, 3, {-1, 0, 1}},
      {"+ wraps to the low 16 bits", ChOp::Add, 1, {32767}, 0, 1, {-32768}},
      {"- only inside the range", ChOp::Subtract, 5, {0, 0, 0}, 1, 2, {0, -5, 0}},
      {"* keeps the low 16 bits", ChOp::Multiply, 3, {20000, -2}, 0, 2, {-5536, -6}},
      {"/ truncates toward zero", ChOp::Divide, 3, {-7, 7, 2}, 0, 3, {-2, 2, 0}},
      {"/ -1 of -32768 wraps", ChOp::Divide, -1, {-32768}, 0, 1, {-32768}},
      {"/ 0 is refused", ChOp::Divide, 0, {5, 6}, 0, 2, {5, 6}},
      {"/ 0.9 truncates to 0 and is refused", ChOp::Divide, 0.9, {5, 6}, 0, 2, {5, 6}},
      {"abs", ChOp::Abs, 0, {-5, 3, -32768}, 0, 3, {5, 3, -32768}},
      {"flip of -32768 stays", ChOp::Flip, 0, {-32768, 5}, 0, 2, {-32768, -5}},
      {"clip above 100", ChOp::ClipAbove, 100, {99, 100, 101, 3000}, 0, 4, {99, 100, 100, 100}},
      {"clip below -5", ChOp::ClipBelow, -5, {-6, -5, 0}, 0, 3, {-5, -5, 0}},
      {"log truncates; non-finite stores 0", ChOp::Log, 0, {1000, 99, 1, 0, -5}, 0, 5, {3, 1, 0, 0, 0}},
      {"ln truncates; non-finite stores 0", ChOp::Ln, 0, {1, 3, 22026, 0, -1}, 0, 5, {0, 1, 9, 0, 0}},
      {"square of 200 wraps", ChOp::Square, 0, {200, -3}, 0, 2, {-25536, 9}},
      {"square root; negative stores 0", ChOp::SquareRoot, 0, {16, 15, 0, -4}, 0, 4, {4, 3, 0, 0}},
      {"delay shift 3", ChOp::DelayShift, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, 7, {0, 1, 2, 0, 1, 2, 3, 7, 8, 9}},
      {"delay shift before the buffer is skipped", ChOp::DelayShift, 3, {0, 1, 2, 3, 4}, 2, 5, {0, 1, 2, 3, 4}},
      {"negative delay is skipped", ChOp::DelayShift, -1, {0, 1, 2, 3, 4}, 1, 3, {0, 1, 2, 3, 4}},
      {"advance shift 2", ChOp::AdvanceShift, 2, {0, 1, 2, 3, 4, 5, 6, 7}, 0, 5, {2, 3, 4, 5, 6, 5, 6, 7}},
      {"advance past the buffer is skipped", ChOp::AdvanceShift, 2, {0, 1, 2, 3, 4}, 2, 5, {0, 1, 2, 3, 4}},
      {"dX/dt by 1", ChOp::Derivative, 1, {1, 4, 9, 16}, 0, 4, {1, 3, 5, 7}},
      {"dX/dt by 2 from unchanged samples", ChOp::Derivative, 2, {0, 2, 8, 18, 32}, 0, 5, {0, 2, 4, 8, 12}},
      {"dX/dt inside a range", ChOp::Derivative, 1, {5, 1, 4, 9}, 2, 4, {5, 1, 3, 5}},
      {"dX/dt by 0 is refused", ChOp::Derivative, 0.5, {1, 4, 9}, 0, 3, {1, 4, 9}},
      {"integral by 4", ChOp::Integral, 4, {100, 100, 1, 2, 3, 4, 5, 6}, 2, 8, {100, 100, 0, 0, 0, 0, 14, 18}},
      {"integral rounds by adding 0.5", ChOp::Integral, 1, {-3, -3, 7}, 0, 3, {0, -2, 7}},
      {"integral wider than the range", ChOp::Integral, 10, {1, 2, 3}, 0, 3, {0, 0, 0}},
      {"integral wraps", ChOp::Integral, 2, {30000, 30000, 30000}, 0, 3, {0, 0, -5536}},
      {"moving average 1", ChOp::MovingAverage, 1, {1, 2, 3, 4, 5}, 0, 5, {2, 2, 3, 4, 5}},
      {"moving average rounds by adding 0.5", ChOp::MovingAverage, 0, {7, -7}, 0, 2, {7, -6}},
      {"moving average wider than the range", ChOp::MovingAverage, 3, {1, 2, 3, 4, 5}, 0, 5, {1, 2, 3, 4, 5}},
      {"peaks has no effect", ChOp::Peaks, 3, {1, 2}, 0, 2, {1, 2}},
      {"sum leaves the samples", ChOp::Sum, 0, {1, 2}, 0, 2, {1, 2}},
      {"an unknown code has no effect", 999, 3, {1, 2}, 0, 2, {1, 2}},
      {"a range past the buffer is skipped", ChOp::Add, 1, {1, 2}, 0, 3, {1, 2}},
      {"a negative start is skipped", ChOp::Add, 1, {1, 2}, -1, 2, {1, 2}},
  };
  // A range running past the buffer or starting below 0 leaves the whole buffer unchanged rather
  // than applying the part that fits.
  for (const KernelCase& c : cases) {
    EXPECT_EQ(ApplyOne(c.in, Op(c.code, c.parameter), c.from, c.to), c.out) << c.name;
  }
}

// The target's list is replaced and its samples reset to five 9s in each case, since every run
// changes them in place. Sums wrap, so 32767 + 1 stores −32768, and subtraction is operand 1 minus
// operand 2: channel 1 − channel 0 gives 9 and 18. An operand outside the vector, or one shorter
// than the range, leaves the target untouched.
TEST(ChannelOperations, TwoChannelCodes) {
  std::vector<TADChannelConfig> ch(3);
  ch[0].Samples = {1, 2, 3, 32767};
  ch[1].Samples = {10, 20, 30, 1};
  ch[2].Samples = {9, 9, 9, 9, 9};
  ch[2].OperationCount = 1;
  struct Case {
    const char* name;
    TChOperation op;
    std::int64_t to;
    Samples out;
  };
  const Case cases[] = {
      {"addition from index 0", Op(ChOp::ChAddition, 0, 0, 1), 4, {11, 22, 33, -32768, 9}},
      {"subtraction", Op(ChOp::ChSubtract, 0, 1, 0), 2, {9, 18, 9, 9, 9}},
      {"same channel twice zeroes", Op(ChOp::ChSubtract, 0, 0, 0), 3, {0, 0, 0, 9, 9}},
      {"the channel itself as an operand", Op(ChOp::ChAddition, 0, 2, 2), 2, {18, 18, 9, 9, 9}},
      {"operand naming no channel", Op(ChOp::ChAddition, 0, 0, 5), 2, {9, 9, 9, 9, 9}},
      {"negative operand", Op(ChOp::ChAddition, 0, -1, 0), 2, {9, 9, 9, 9, 9}},
      {"operand buffer shorter than the range", Op(ChOp::ChAddition, 0, 0, 1), 5, {9, 9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    ch[2].Samples = {9, 9, 9, 9, 9};
    ch[2].Operations = {c.op};
    ch[2].ApplyOperations(3, c.to, ch);  // the two-channel codes start at 0 whatever `from` is
    EXPECT_EQ(ch[2].Samples, c.out) << c.name;
  }
}

// ApplyOperations returns how many entries it ran, at most the list length. Derivative by 1 of the
// squares gives 1, 3, 5, …, 15. Integral by 4 then zeroes indices 0..3 and stores 3+5+7+9 = 24,
// 32, 40 and 48, which Flip negates.
TEST(ChannelOperations, ListsApplyInOrderForOperationCountEntries) {
  TADChannelConfig c;
  const Samples in = {1, 4, 9, 16, 25, 36, 49, 64};
  c.Operations = {Op(ChOp::Derivative, 1), Op(ChOp::Integral, 4), Op(ChOp::Flip)};
  std::vector<TADChannelConfig> none;

  c.Samples = in;
  c.OperationCount = 0;
  EXPECT_EQ(c.ApplyOperations(0, 8, none), 0);
  EXPECT_EQ(c.Samples, in);

  c.OperationCount = 2;  // the automatic-scoring list: dV/dt, then integral by 4
  EXPECT_EQ(c.ApplyOperations(0, 8, none), 2);
  EXPECT_EQ(c.Samples, (Samples{0, 0, 0, 0, 24, 32, 40, 48}));

  c.Samples = in;
  c.OperationCount = 10;  // more than the list holds
  EXPECT_EQ(c.ApplyOperations(0, 8, none), 3);
  EXPECT_EQ(c.Samples, (Samples{0, 0, 0, 0, -24, -32, -40, -48}));
}

// The integral sums in 64-bit integers; the stored values were made summing
// in double with (sum + 0.5) truncated: both must agree on every input,
// negative sums, full-scale samples and wide windows included.
// n samples of a fixed pseudo-random sequence over the whole 16-bit range.
Samples NoiseSamples(std::size_t n, std::uint32_t seed) {
  // Each step is a 32-bit multiply-add that wraps, and the top 16 bits become the sample, so a
  // seed always gives the same sequence over the whole 16-bit range.
  Samples x(n);
  for (auto& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<std::int16_t>(seed >> 16);
  }
  return x;
}

TEST(ChannelOperations, IntegralMatchesTheSumInDouble) {
  Samples x = NoiseSamples(5000, 7);
  // Full-scale runs force the largest sums of either sign.
  x[100] = x[101] = x[102] = -32768;
  x[200] = x[201] = 32767;
  for (const std::int32_t n : {0, 1, 4, 7, 1000, 4999}) {
    SCOPED_TRACE(n);
    const std::int64_t from = 3, to = 5000;
    std::vector<std::int16_t> want(x);
    {
      // The reference keeps a sliding double sum of the n samples ending at j, and indices before
      // from + n store 0. So n 0 zeroes the range, and so does n 4999, which exceeds the 4997
      // samples. The int64 cast truncates toward zero after adding 0.5, and the uint16 cast keeps
      // the low 16 bits.
      double sum = 0.0;
      for (std::int64_t j = from; j < std::min<std::int64_t>(from + n, to); ++j) sum += x[static_cast<std::size_t>(j)];
      for (std::int64_t j = from; j < to; ++j) {
        if (j < from + n) {
          want[static_cast<std::size_t>(j)] = 0;
          continue;
        }
        sum = (x[static_cast<std::size_t>(j)] + sum) - x[static_cast<std::size_t>(j - n)];
        const auto r = static_cast<std::int32_t>(static_cast<std::int64_t>(sum + 0.5));
        want[static_cast<std::size_t>(j)] = static_cast<std::int16_t>(static_cast<std::uint16_t>(r));
      }
    }
    TADChannelConfig c;
    c.Samples = x;
    // RunningSum returns true when the range and window fit the 16-bit buffer.
    ASSERT_TRUE(c.RunningSum(SampleBuffer::Int16, from, to, n));
    EXPECT_EQ(c.Samples, want);
  }
}

// The derivative's quotient is the integer division's, for every lag and
// full-scale differences of either sign.
TEST(ChannelOperations, DerivativeDividesAsIntegers) {
  Samples x = NoiseSamples(4000, 11);
  // Alternating 32767 and −32768 give lag-1 differences of ±65535, whose low 16 bits store as −1
  // and 1.
  for (std::size_t i = 0; i + 1 < 64; i += 2) {
    x[i] = 32767;
    x[i + 1] = -32768;
  }
  for (const std::int32_t n : {1, 2, 3, 7, 64, 1000, 3999, 65535, std::numeric_limits<std::int32_t>::max()}) {
    SCOPED_TRACE(n);
    const std::int64_t from = 0, to = 4000;
    std::vector<std::int16_t> want(x);
    // Samples below index n keep their values, so lags of 4000 and above change nothing; integer
    // division truncates toward zero.
    for (std::int64_t j = std::max<std::int64_t>(from, n); j < to; ++j) {
      const std::int32_t d = std::int32_t{x[static_cast<std::size_t>(j)]} - x[static_cast<std::size_t>(j - n)];
      want[static_cast<std::size_t>(j)] = static_cast<std::int16_t>(static_cast<std::uint16_t>(d / n));
    }
    TADChannelConfig c;
    c.Samples = x;
    ASSERT_TRUE(c.LagDifference(SampleBuffer::Int16, from, to, n));
    EXPECT_EQ(c.Samples, want);
  }
}

TEST(ChannelOperations, DoubleRunningSum) {
  TADChannelConfig c;
  // With n 2 each double output is the sample plus the one before it, taken from unchanged values:
  // 2+3 = 5, 3+4 = 7, 4+5 = 9, 5+6 = 11. A start of 1 is refused, as is an end of 7 on six
  // samples.
  c.DoubleSamples = {1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(c.RunningSum(SampleBuffer::Double, 2, 6, 2));
  EXPECT_EQ(c.DoubleSamples, (std::vector<double>{1, 2, 5, 7, 9, 11}));
  EXPECT_FALSE(c.RunningSum(SampleBuffer::Double, 1, 6, 2));  // would read before the buffer
  EXPECT_FALSE(c.RunningSum(SampleBuffer::Double, 2, 7, 2));
  EXPECT_FALSE(c.Rectify(SampleBuffer::Double, 0, 1));  // only the 16-bit path exists
}

TEST(ChannelOperations, CopyMeanAndSum) {
  TADChannelConfig a, b;
  a.Samples = {1, 2, 3, 4};
  b.Samples = {0, 0, 0, 0};
  // Only [1, 3) is copied; a range past the source end or past the destination end is refused with
  // false.
  EXPECT_TRUE(b.CopySamples(a, 1, 3));
  EXPECT_EQ(b.Samples, (Samples{0, 2, 3, 0}));
  EXPECT_FALSE(b.CopySamples(a, 2, 5));
  b.Samples.resize(2);
  EXPECT_FALSE(b.CopySamples(a, 0, 3));  // destination too short
  // An empty range or one past the end gives 0 rather than dividing by zero or reading past the
  // buffer.
  EXPECT_DOUBLE_EQ(a.Mean(0, 4), 2.5);
  EXPECT_DOUBLE_EQ(a.Sum(1, 3), 5.0);
  EXPECT_DOUBLE_EQ(a.Mean(2, 2), 0.0);
  EXPECT_DOUBLE_EQ(a.Mean(0, 9), 0.0);
}

TEST(ChannelOperations, ParameterIntegerPart) {
  // IntegerParameter truncates toward zero, clamps to the int32 limits and maps NaN to 0. A
  // clamped 1e12 advance still lies past a three-sample buffer, and a −1e12 delay is negative, so
  // both shifts are skipped.
  const std::pair<double, std::int32_t> cases[] = {
      {2.9, 2}, {-2.9, -2}, {0.4, 0}, {1e300, std::numeric_limits<std::int32_t>::max()},
      {-1e300, std::numeric_limits<std::int32_t>::min()}, {std::nan(""), 0}};
  for (const auto& [p, n] : cases) EXPECT_EQ(Op(0, p).IntegerParameter(), n) << p;
  // A huge shift is refused rather than reaching outside the buffer.
  EXPECT_EQ(ApplyOne({1, 2, 3}, Op(ChOp::AdvanceShift, 1e12), 0, 3), (Samples{1, 2, 3}));
  EXPECT_EQ(ApplyOne({1, 2, 3}, Op(ChOp::DelayShift, -1e12), 0, 3), (Samples{1, 2, 3}));
}

}  // namespace
}  // namespace morvane
