// Operation-list entries and the kernels that apply them to a channel's
// buffers. 16-bit results keep the low 16 bits of the integer result (sums,
// products and the negation of -32768 wrap); conversions from floating point
// truncate toward zero, and "rounded" means 0.5 added before the truncation.
#include "core/recording/ChOperation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "core/common/LargeBlock.h"
#include "core/dsp/ArrayStatistics.h"
#include "core/recording/ChannelConfig.h"

namespace morvane {

std::int32_t TChOperation::IntegerParameter() const {
  if (std::isnan(Parameter)) return 0;
  if (Parameter >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (Parameter <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(Parameter);
}

std::string TChOperation::DescriptionText() const { return FixedText(Description, sizeof Description); }

void TChOperation::SetDescription(std::string_view text) {
  SetFixedText(Description, sizeof Description, text);
  LongDescription.assign(text);
}

namespace {

// Low 16 bits of an integer result, as a signed sample.
inline std::int16_t Low16(std::int64_t v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(v)));
}

// A floating-point result truncated toward zero, then its low 16 bits; a
// non-finite result (or one beyond any 64-bit integer) stores 0.
inline std::int16_t TruncLow16(long double v) {
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18L) return 0;
  return Low16(static_cast<std::int64_t>(v));
}

inline bool ValidRange(std::int64_t from, std::int64_t to, std::size_t size) {
  return from >= 0 && from <= to && static_cast<std::uint64_t>(to) <= size;
}

// Applies f to every 16-bit sample of [from, to) after checking the range.
template <typename F>
bool MapInt16(std::vector<std::int16_t>& x, int sampleType, std::int64_t from, std::int64_t to, F f) {
  if (sampleType != SampleBuffer::Int16 || !ValidRange(from, to, x.size())) return false;
  std::int16_t* p = x.data();
  for (std::int64_t i = from; i < to; ++i) p[i] = f(p[i]);
  return true;
}

// Work space of the two-pass kernels, kept between calls on each thread
// (thread_local keeps threads apart). A page's worth is megabytes: it is
// taken in large pages where the system has them, so that a pass's fresh
// thread does not pay a fault every 4 KB. Its contents are unspecified.
template <typename T>
T* Work(std::size_t n) {
  thread_local std::shared_ptr<void> block;
  thread_local std::size_t size = 0;
  if (size < n) {
    block.reset();
    size = 0;
    block = AllocateLargeBlock(n * sizeof(T));
    size = n;
  }
  return static_cast<T*>(block.get());
}

}  // namespace

// The hot kernels of page loads, compiled for AVX2 and for the base
// instruction set (picked when the program loads); integer arithmetic and
// one rounding per value, so both give the same samples.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define CHOP_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CHOP_CLONES
#endif

namespace {

// x + c modulo 2^16 for every sample: the low 16 bits of the sum.
CHOP_CLONES void AddModulo16(std::int16_t* __restrict p, std::int64_t n, std::uint16_t c) {
  for (std::int64_t i = 0; i < n; ++i)
    p[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(p[i]) + c));
}

// The means rounded half up (0.5 added, then truncated), low 16 bits kept.
// A mean of 16-bit samples is finite and within +-32768, so the rounded value
// fits an int32 without the general (long double) conversion.
CHOP_CLONES void RoundMeans(const float* __restrict in, std::int16_t* __restrict x, std::int64_t n) {
  for (std::int64_t k = 0; k < n; ++k)
    x[k] = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::int32_t>(static_cast<double>(in[k]) + 0.5)));
}

}  // namespace

bool TADChannelConfig::AddConstant(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n) {
  if (sampleType != SampleBuffer::Int16 || !ValidRange(from, to, Samples.size())) return false;
  AddModulo16(Samples.data() + from, to - from, static_cast<std::uint16_t>(static_cast<std::uint32_t>(n)));
  return true;
}

bool TADChannelConfig::SubtractConstant(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n) {
  if (sampleType != SampleBuffer::Int16 || !ValidRange(from, to, Samples.size())) return false;
  AddModulo16(Samples.data() + from, to - from,
              static_cast<std::uint16_t>(0u - static_cast<std::uint32_t>(n)));
  return true;
}

bool TADChannelConfig::MultiplyConstant(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n) {
  return MapInt16(Samples, sampleType, from, to, [n](std::int16_t x) { return Low16(std::int64_t{x} * n); });
}

bool TADChannelConfig::DivideConstant(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n) {
  if (n == 0) return false;  // no division by zero: the entry is refused
  return MapInt16(Samples, sampleType, from, to, [n](std::int16_t x) { return Low16(std::int64_t{x} / n); });
}

bool TADChannelConfig::Rectify(int sampleType, std::int64_t from, std::int64_t to) {
  return MapInt16(Samples, sampleType, from, to, [](std::int16_t x) { return Low16(x < 0 ? -std::int64_t{x} : x); });
}

bool TADChannelConfig::Negate(int sampleType, std::int64_t from, std::int64_t to) {
  return MapInt16(Samples, sampleType, from, to, [](std::int16_t x) { return Low16(-std::int64_t{x}); });
}

bool TADChannelConfig::ClipAbove(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n) {
  const float level = static_cast<float>(n);
  const std::int16_t stored = Low16(n);
  return MapInt16(Samples, sampleType, from, to,
                  [=](std::int16_t x) { return static_cast<float>(x) > level ? stored : x; });
}

bool TADChannelConfig::ClipBelow(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n) {
  const float level = static_cast<float>(n);
  const std::int16_t stored = Low16(n);
  return MapInt16(Samples, sampleType, from, to,
                  [=](std::int16_t x) { return static_cast<float>(x) < level ? stored : x; });
}

bool TADChannelConfig::Log10(int sampleType, std::int64_t from, std::int64_t to) {
  return MapInt16(Samples, sampleType, from, to,
                  [](std::int16_t x) { return TruncLow16(std::log10(static_cast<long double>(x))); });
}

bool TADChannelConfig::Ln(int sampleType, std::int64_t from, std::int64_t to) {
  return MapInt16(Samples, sampleType, from, to,
                  [](std::int16_t x) { return TruncLow16(std::log(static_cast<long double>(x))); });
}

bool TADChannelConfig::Square(int sampleType, std::int64_t from, std::int64_t to) {
  return MapInt16(Samples, sampleType, from, to, [](std::int16_t x) { return Low16(std::int64_t{x} * x); });
}

bool TADChannelConfig::SquareRoot(int sampleType, std::int64_t from, std::int64_t to) {
  return MapInt16(Samples, sampleType, from, to,
                  [](std::int16_t x) { return TruncLow16(std::sqrt(static_cast<long double>(x))); });
}

bool TADChannelConfig::ShiftDelay(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n) {
  if (sampleType != SampleBuffer::Int16 || !ValidRange(from, to, Samples.size())) return false;
  if (n < 0 || (from < to && from - n < 0)) return false;  // would read before the buffer
  std::int16_t* x = Samples.data();
  // Walk down so that every source is read before it is overwritten.
  for (std::int64_t i = to - 1; i >= from; --i) x[i] = x[i - n];
  return true;
}

bool TADChannelConfig::ShiftAdvance(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n) {
  if (sampleType != SampleBuffer::Int16 || !ValidRange(from, to, Samples.size())) return false;
  if (n < 0 || (from < to && static_cast<std::uint64_t>(to) + static_cast<std::uint64_t>(n) > Samples.size()))
    return false;  // would read past the buffer
  std::int16_t* x = Samples.data();
  for (std::int64_t i = from; i < to; ++i) x[i] = x[i + n];
  return true;
}

bool TADChannelConfig::LagDifference(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n) {
  if (sampleType != SampleBuffer::Int16 || !ValidRange(from, to, Samples.size()) || n <= 0) return false;
  const std::int64_t s = std::max<std::int64_t>(from, n);
  if (s >= to) return true;
  std::int16_t* x = Samples.data();
  std::int32_t* d = Work<std::int32_t>(static_cast<std::size_t>(to - s));
  for (std::int64_t j = s; j < to; ++j) d[j - s] = std::int32_t{x[j]} - std::int32_t{x[j - n]};
  if (n == 1) {
    for (std::int64_t j = s; j < to; ++j) x[j] = Low16(d[j - s]);
    return true;
  }
  // d / n truncated, through double so that the loop vectorises (an integer
  // division a sample is the slowest step of a page load): |d| < 2^17 and
  // n < 2^31, so the quotient in double is off by less than 2^-36 while a
  // quotient that is not whole lies at least 1/n > 2^-31 from the next whole
  // number; truncating gives the integer quotient exactly.
  const double dn = n;
  for (std::int64_t j = s; j < to; ++j)
    x[j] = Low16(static_cast<std::int32_t>(static_cast<double>(d[j - s]) / dn));
  return true;
}

bool TADChannelConfig::RunningSum(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n) {
  if (n < 0) return false;
  if (sampleType == SampleBuffer::Int16) {
    if (!ValidRange(from, to, Samples.size())) return false;
    std::int16_t* x = Samples.data();
    const std::int64_t len = to - from;
    std::int32_t* out = Work<std::int32_t>(static_cast<std::size_t>(len));
    const std::int64_t first = std::min<std::int64_t>(to, from + n);  // outputs before it are 0
    std::fill(out, out + (first - from), 0);
    if (first < to) {  // the initial window lies inside the range here
      // The window's sum is a whole number well inside 2^53, so the sum in
      // double the stored values were made with is exact: the same sum in
      // 64-bit integers, rounded as (sum + 0.5) truncated towards zero was
      // (a negative sum comes out one higher).
      std::int64_t sum = 0;
      for (std::int64_t j = from; j < from + n; ++j) sum += x[j];
      for (std::int64_t j = first; j < to; ++j) {
        sum += std::int64_t{x[j]} - std::int64_t{x[j - n]};
        // sum + 1 when negative, without a branch: the signs of a derivative's
        // sums change at random and a mispredicted branch a sample made this
        // loop four times slower.
        out[j - from] = static_cast<std::int32_t>(sum - (sum >> 63));
      }
    }
    for (std::int64_t j = from; j < to; ++j) x[j] = Low16(out[j - from]);
    return true;
  }
  if (sampleType == SampleBuffer::Double) {
    if (!ValidRange(from, to, DoubleSamples.size()) || from < n) return false;
    double* x = DoubleSamples.data();
    double* out = Work<double>(static_cast<std::size_t>(to - from));
    double sum = 0.0;
    for (std::int64_t j = from - n; j < from; ++j) sum += x[j];
    for (std::int64_t j = from; j < to; ++j) {
      sum = (x[j] + sum) - x[j - n];
      out[j - from] = sum;
    }
    std::copy(out, out + (to - from), x + from);
    return true;
  }
  return false;
}

bool TADChannelConfig::MovingAverage(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n) {
  if (sampleType != SampleBuffer::Int16 || !ValidRange(from, to, Samples.size()) || n < 0) return false;
  const std::int64_t len = to - from;
  if (len < 2 * std::int64_t{n} + 1 || len > std::numeric_limits<int>::max()) return false;
  float* out = Work<float>(static_cast<std::size_t>(len));
  std::int16_t* x = Samples.data() + from;
  MovingAverageInt16(x, out, static_cast<int>(len), n);
  RoundMeans(out, x, len);
  return true;
}

namespace {

bool ChannelOperands(const TADChannelConfig& self, std::int64_t to, const std::vector<TADChannelConfig>& channels,
                     std::int32_t operand1, std::int32_t operand2) {
  const auto ok = [&](std::int32_t k) {
    return k >= 0 && static_cast<std::size_t>(k) < channels.size() &&
           static_cast<std::uint64_t>(to) <= channels[k].Samples.size();
  };
  return to >= 0 && static_cast<std::uint64_t>(to) <= self.Samples.size() && ok(operand1) && ok(operand2);
}

}  // namespace

bool TADChannelConfig::AddChannels(std::int64_t to, const std::vector<TADChannelConfig>& channels,
                                   std::int32_t operand1, std::int32_t operand2) {
  if (!ChannelOperands(*this, to, channels, operand1, operand2)) return false;
  const std::int16_t* a = channels[operand1].Samples.data();
  const std::int16_t* b = channels[operand2].Samples.data();
  std::int16_t* x = Samples.data();
  for (std::int64_t i = 0; i < to; ++i) x[i] = Low16(std::int32_t{a[i]} + std::int32_t{b[i]});
  return true;
}

bool TADChannelConfig::SubtractChannels(std::int64_t to, const std::vector<TADChannelConfig>& channels,
                                        std::int32_t operand1, std::int32_t operand2) {
  if (!ChannelOperands(*this, to, channels, operand1, operand2)) return false;
  const std::int16_t* a = channels[operand1].Samples.data();
  const std::int16_t* b = channels[operand2].Samples.data();
  std::int16_t* x = Samples.data();
  for (std::int64_t i = 0; i < to; ++i) x[i] = Low16(std::int32_t{a[i]} - std::int32_t{b[i]});
  return true;
}

bool TADChannelConfig::CopySamples(const TADChannelConfig& source, std::int64_t from, std::int64_t to) {
  if (!ValidRange(from, to, Samples.size()) || !ValidRange(from, to, source.Samples.size())) return false;
  if (&source == this || from == to) return true;
  std::memmove(Samples.data() + from, source.Samples.data() + from,
               static_cast<std::size_t>(to - from) * sizeof(std::int16_t));
  return true;
}

double TADChannelConfig::Sum(std::int64_t from, std::int64_t to) const {
  if (!ValidRange(from, to, Samples.size())) return 0.0;
  double s = 0.0;
  for (std::int64_t i = from; i < to; ++i) s += Samples[static_cast<std::size_t>(i)];
  return s;
}

double TADChannelConfig::Mean(std::int64_t from, std::int64_t to) const {
  if (!ValidRange(from, to, Samples.size()) || from == to) return 0.0;
  return Sum(from, to) / static_cast<double>(to - from);
}

int TADChannelConfig::ApplyOperations(std::int64_t from, std::int64_t to,
                                      const std::vector<TADChannelConfig>& channels) {
  const std::size_t count =
      OperationCount <= 0 ? 0 : std::min(Operations.size(), static_cast<std::size_t>(OperationCount));
  constexpr int S = SampleBuffer::Int16;
  int applied = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const TChOperation& op = Operations[k];
    const std::int32_t n = op.IntegerParameter();
    bool done = false;
    switch (op.Code) {
      case ChOp::Add: done = AddConstant(S, from, to, n); break;
      case ChOp::Subtract: done = SubtractConstant(S, from, to, n); break;
      case ChOp::Multiply: done = MultiplyConstant(S, from, to, n); break;
      case ChOp::Divide: done = DivideConstant(S, from, to, n); break;
      case ChOp::Abs: done = Rectify(S, from, to); break;
      case ChOp::Flip: done = Negate(S, from, to); break;
      case ChOp::ClipAbove: done = ClipAbove(S, from, to, n); break;
      case ChOp::ClipBelow: done = ClipBelow(S, from, to, n); break;
      case ChOp::Log: done = Log10(S, from, to); break;
      case ChOp::Ln: done = Ln(S, from, to); break;
      case ChOp::Square: done = Square(S, from, to); break;
      case ChOp::SquareRoot: done = SquareRoot(S, from, to); break;
      case ChOp::DelayShift: done = ShiftDelay(S, from, to, n); break;
      case ChOp::AdvanceShift: done = ShiftAdvance(S, from, to, n); break;
      case ChOp::Derivative: done = LagDifference(S, from, to, n); break;
      case ChOp::Integral: done = RunningSum(S, from, to, n); break;
      case ChOp::MovingAverage: done = MovingAverage(S, from, to, n); break;
      case ChOp::ChAddition: done = AddChannels(to, channels, op.Operand1, op.Operand2); break;
      case ChOp::ChSubtract: done = SubtractChannels(to, channels, op.Operand1, op.Operand2); break;
      default: break;  // codes without a kernel (and "sum") leave the samples as they are
    }
    if (done) ++applied;
  }
  return applied;
}

}  // namespace morvane
