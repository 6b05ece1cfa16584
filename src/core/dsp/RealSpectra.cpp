#include "core/dsp/RealSpectra.h"

#include <fftw3.h>

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "core/common/Errors.h"

namespace morvane {

namespace {

// Complex forward plans of every size used so far, kept for the program's
// life. Planned with FFTW_ESTIMATE: the same plan (and so the same bits) on
// every run; FFTW's estimated real-input plans are much slower than its
// complex ones, so two real windows share one complex transform.
fftwf_plan PlanFor(int n) {
  static std::mutex m;
  static std::map<int, fftwf_plan> plans;
  std::lock_guard<std::mutex> lock(m);
  const auto it = plans.find(n);
  if (it != plans.end()) return it->second;
  fftwf_complex* in = fftwf_alloc_complex(static_cast<std::size_t>(n));
  fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n));
  fftwf_plan p = nullptr;
  if (in && out) p = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
  fftwf_free(in);
  fftwf_free(out);
  if (!p) throw Error("not enough memory on heap");
  plans.emplace(n, p);
  return p;
}

// The weights exactly as the double-precision component computes them, made
// once per size and window (every worker of every pass sets them).
std::vector<float> WeightsFor(int n, TFastFourierWgtWin window) {
  static std::mutex m;
  static std::map<std::pair<int, int>, std::vector<float>> made;
  std::lock_guard<std::mutex> lock(m);
  const std::pair<int, int> key{n, static_cast<int>(window)};
  const auto it = made.find(key);
  if (it != made.end()) return it->second;
  TFastFourier reference;
  if (const TStatus sized = reference.SetNumData(n); !sized) throw Error(sized.Error().Text);
  reference.SetWgtWin(window);
  std::vector<float> weights(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) weights[static_cast<std::size_t>(i)] = static_cast<float>(reference.WindowWeight(i + 1));
  made.emplace(key, weights);
  return weights;
}

}  // namespace

TRealSpectra::~TRealSpectra() { Free(); }

TRealSpectra::TRealSpectra(TRealSpectra&& other) noexcept { *this = std::move(other); }

TRealSpectra& TRealSpectra::operator=(TRealSpectra&& other) noexcept {
  if (this != &other) {
    Free();
    n_ = std::exchange(other.n_, 0);
    plan_ = std::exchange(other.plan_, nullptr);
    in_ = std::exchange(other.in_, nullptr);
    out_ = std::exchange(other.out_, nullptr);
    weights_ = std::move(other.weights_);
    power_ = std::move(other.power_);
  }
  return *this;
}

void TRealSpectra::Free() {
  fftwf_free(in_);
  fftwf_free(out_);
  in_ = out_ = nullptr;
  plan_ = nullptr;
  n_ = 0;
}

TStatus TRealSpectra::Set(int n, TFastFourierWgtWin window) {
  if (n < 2 || n > TFastFourier::MaxNumData || (n & (n - 1)) != 0) return TError("FFT data length must be power of 2");
  // The plan cache and the weights throw Error on a fault; it ends here.
  return CatchAtEdge([&] { Resize(n, window); }, "not enough memory on heap");
}

void TRealSpectra::Resize(int n, TFastFourierWgtWin window) {
  std::vector<float> weights;
  if (window != fwRectangle) {
    try {
      weights = WeightsFor(n, window);
    } catch (const std::bad_alloc&) {
      throw Error("not enough memory on heap");
    }
  }
  if (n != n_) {
    const fftwf_plan plan = PlanFor(n);
    float* in = reinterpret_cast<float*>(fftwf_alloc_complex(static_cast<std::size_t>(n)));
    float* out = reinterpret_cast<float*>(fftwf_alloc_complex(static_cast<std::size_t>(n)));
    if (!in || !out) {
      fftwf_free(in);
      fftwf_free(out);
      throw Error("not enough memory on heap");
    }
    Free();
    n_ = n;
    plan_ = plan;
    in_ = in;
    out_ = out;
  }
  weights_ = std::move(weights);
  try {
    power_.assign(static_cast<std::size_t>(n + 2), 0.0);
  } catch (const std::bad_alloc&) {
    throw Error("not enough memory on heap");
  }
}

// Weighting and the power lines are compiled for AVX2 and for the base
// instruction set, picked when the program loads (the transform itself is
// FFTW's own, which picks its SIMD code at run time).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define SPECTRA_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SPECTRA_CLONES
#endif

typedef float V8f __attribute__((vector_size(32)));
typedef double V4d __attribute__((vector_size(32)));

// ---------------------------------------------------------------------------
// 256-point windows, the common size, have a transform of their own. The
// pair a + i b sits in sixteen vectors of sixteen lanes, z[16 r + l] in lane l
// of row r, and is transformed in four steps: sixteen-point transforms down
// the rows (for every lane at once), twiddles W_256^(r l), a transpose, and
// sixteen-point transforms down the rows again. Each sixteen-point transform
// is two rounds of four-point transforms; the transpose is four rounds that
// each swap one bit of the row number with the same bit of the lane number,
// and since those rounds commute, each is done where its rows are in
// registers anyway. So the data goes through memory twice a pair: after the
// first round (weighting and loading included) and after the middle one
// (twiddles and half the transpose); the last round's |Z|^2 are summed over
// the segment, and line j is folded with line 256 - j once a segment.

namespace {

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define FAST_TARGETS 1

// Everything from here to the kernel's entry is compiled for AVX-512, so
// that its helpers pass sixteen-lane vectors the same way whether inlined or
// not (an unoptimised build calls them).
#pragma GCC push_options
#pragma GCC target("arch=x86-64-v4")
// GCC 12 takes the AVX-512 widening's unused merge operand for a read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

typedef float V16 __attribute__((vector_size(64)));

#define FAST_INLINE inline __attribute__((always_inline))

constexpr int kLanes = 16;
constexpr int kFast = kLanes * kLanes;  // the size with the four-step path

struct alignas(64) TFastTables {
  V16 Tr[kLanes], Ti[kLanes];  // middle twiddles: lane l of row k is W_256^(l k)
  V16 Lr[4], Li[4];            // lane l of row q is W_16^((l % 4) q)
  float Cr[kLanes], Ci[kLanes];  // W_16^j
  V16 Scale[kFast / 2 / kLanes];  // 1 / N, and 1 / (2 N) on line 0 (which meets itself)
};

const TFastTables& FastTables() {
  static const TFastTables t = [] {
    TFastTables r{};
    const double pi = 3.14159265358979323846;
    // W_n^j, quarter turns exact.
    const auto w = [&](int j, int n) {
      const double a = -2.0 * pi * static_cast<double>(j % n) / n;
      std::pair<float, float> c{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
      if ((4 * (j % n)) % n == 0) c = {std::round(c.first), std::round(c.second)};
      return c;
    };
    for (int k = 0; k < kLanes; ++k)
      for (int l = 0; l < kLanes; ++l) {
        const auto c = w(k * l, kFast);
        r.Tr[k][l] = c.first;
        r.Ti[k][l] = c.second;
      }
    for (int q = 0; q < 4; ++q)
      for (int l = 0; l < kLanes; ++l) {
        const auto c = w((l % 4) * q, kLanes);
        r.Lr[q][l] = c.first;
        r.Li[q][l] = c.second;
      }
    for (int j = 0; j < kLanes; ++j) std::tie(r.Cr[j], r.Ci[j]) = w(j, kLanes);
    for (auto& v : r.Scale)
      for (int l = 0; l < kLanes; ++l) v[l] = 1.0f / kFast;
    r.Scale[0][0] = 0.5f / kFast;
    return r;
  }();
  return t;
}

// x *= w for the complex x and w.
FAST_INLINE void CMul(V16& xr, V16& xi, const V16& wr, const V16& wi) {
  const V16 r = xr * wr - xi * wi;
  xi = xr * wi + xi * wr;
  xr = r;
}

// Outputs 1..3 of a four-point transform times W_16^(m q), q = 1..3.
FAST_INLINE void Twiddle16(V16* r, V16* i, int m, const TFastTables& t) {
  #pragma GCC unroll 16
  for (int q = 1; q < 4; ++q) {
    const int j = m * q;
    if (j == 0) continue;
    if (j == 4) {  // -i
      const V16 tmp = r[q];
      r[q] = i[q];
      i[q] = -tmp;
    } else {
      CMul(r[q], i[q], V16{} + t.Cr[j], V16{} + t.Ci[j]);
    }
  }
}

// Rows lo and hi (row bit B clear and set) swap bit B of the row number with
// bit B of the lane number.
template <int B, std::size_t... L>
FAST_INLINE void SwapBit(V16& lo, V16& hi, std::index_sequence<L...>) {
  const V16 a = lo, b = hi;
  lo = __builtin_shufflevector(a, b, ((L % (2 * B)) < B ? L : kLanes + L - B)...);
  hi = __builtin_shufflevector(a, b, ((L % (2 * B)) < B ? L + B : kLanes + L)...);
}

// The same for four rows whose row numbers differ in bits B1 and B2 (rows
// 0, 1, 2, 3 of v having bits (0, 0), (B1, 0), (0, B2), (B1, B2)).
template <int B1, int B2>
FAST_INLINE void SwapBits(V16* v) {
  const auto lanes = std::make_index_sequence<kLanes>{};
  SwapBit<B1>(v[0], v[1], lanes);
  SwapBit<B1>(v[2], v[3], lanes);
  SwapBit<B2>(v[0], v[2], lanes);
  SwapBit<B2>(v[1], v[3], lanes);
}

// Rows first, first + stride, ... (four) of br/bi into r/i, and back.
FAST_INLINE void Gather(const V16* br, const V16* bi, V16* r, V16* i, int first, int stride) {
  #pragma GCC unroll 4
  for (int m = 0; m < 4; ++m) {
    r[m] = br[first + stride * m];
    i[m] = bi[first + stride * m];
  }
}
FAST_INLINE void Scatter(const V16* r, const V16* i, V16* br, V16* bi, int first, int stride) {
  #pragma GCC unroll 4
  for (int m = 0; m < 4; ++m) {
    br[first + stride * m] = r[m];
    bi[first + stride * m] = i[m];
  }
}

// Sixteen samples as floats (the int16 widening in one step: GCC's own
// widening of a vector takes two halves).
template <typename Sample>
FAST_INLINE V16 Load16(const Sample* p) {
  if constexpr (std::is_same_v<Sample, std::int16_t>) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return reinterpret_cast<V16>(_mm512_cvtepi32_ps(_mm512_cvtepi16_epi32(s)));
  } else {
    V16 f;
    std::memcpy(&f, p, sizeof f);
    return f;
  }
}

// Line 256 - (16 v + l) of the transform `z` (16 rows in natural order):
// lane l > 0 from lane 16 - l of row 15 - v, lane 0 from row (16 - v) % 16.
template <std::size_t... L>
FAST_INLINE V16 Mirror(const V16* z, int v, std::index_sequence<L...>) {
  return __builtin_shufflevector(z[kLanes - 1 - v], z[(kLanes - v) % kLanes],
                                 (L == 0 ? kLanes : kLanes - static_cast<int>(L))...);
}

// Four-point transform of the weighted rows x[p] * w[p] into r[0..3]: the
// weights go into the first additions (one multiply and two fused
// multiply-adds for each pair of rows instead of two multiplies and two
// additions).
FAST_INLINE void WeightedDft4(const V16* x, const V16* const* w, V16* r) {
  const __m512 t2 = reinterpret_cast<__m512>(x[2] * *w[2]);
  const __m512 t3 = reinterpret_cast<__m512>(x[3] * *w[3]);
  const __m512 x0 = reinterpret_cast<__m512>(x[0]), w0 = reinterpret_cast<__m512>(*w[0]);
  const __m512 x1 = reinterpret_cast<__m512>(x[1]), w1 = reinterpret_cast<__m512>(*w[1]);
  r[0] = reinterpret_cast<V16>(_mm512_fmadd_ps(x0, w0, t2));
  r[2] = reinterpret_cast<V16>(_mm512_fmsub_ps(x0, w0, t2));
  r[1] = reinterpret_cast<V16>(_mm512_fmadd_ps(x1, w1, t3));
  r[3] = reinterpret_cast<V16>(_mm512_fmsub_ps(x1, w1, t3));
}

// The rest of Dft4 once its first additions are done: r/i[0..3] hold
// x0 + x2, x1 + x3, x0 - x2, x1 - x3 (in that order, as WeightedDft4 leaves
// them), the outputs come out in order.
FAST_INLINE void FinishDft4(V16* r, V16* i) {
  const V16 ar = r[0], ai = i[0], cr = r[1], ci = i[1];
  const V16 br = r[2], bi = i[2], dr = r[3], di = i[3];
  r[0] = ar + cr;
  i[0] = ai + ci;
  r[2] = ar - cr;
  i[2] = ai - ci;
  // X1 = b - i d, X3 = b + i d.
  r[1] = br + di;
  i[1] = bi - dr;
  r[3] = br - di;
  i[3] = bi + dr;
}

// Four-point forward transform of r/i[0..3] in place, outputs in order.
FAST_INLINE void Dft4(V16* r, V16* i) {
  #pragma GCC unroll 2
  for (int p = 0; p < 2; ++p) {
    const V16 r0 = r[p], r2 = r[p + 2], i0 = i[p], i2 = i[p + 2];
    r[p] = r0 + r2;
    r[p + 2] = r0 - r2;
    i[p] = i0 + i2;
    i[p + 2] = i0 - i2;
  }
  FinishDft4(r, i);
}

// acc += x * x.
FAST_INLINE void AddSquare(V16& acc, const V16& x) {
  acc = reinterpret_cast<V16>(
      _mm512_fmadd_ps(reinterpret_cast<__m512>(x), reinterpret_cast<__m512>(x), reinterpret_cast<__m512>(acc)));
}

// Half: the windows overlap by half (step 128). Window k + 1 then starts on
// the second half of window k, so each row of samples is widened once: the
// second window of a pair takes its first eight rows from the first, and the
// next pair's first window takes them from the second (`carry`).
// Where the kernel finds its samples: Row(k, r) is row r (samples 16 r ..
// 16 r + 15) of window k.
template <typename Sample>
struct TContiguous {
  const Sample* X;
  std::int64_t Step;
  const Sample* Row(int k, int r) const { return X + static_cast<std::int64_t>(k) * Step + kLanes * r; }
};
struct TRowTable {
  const unsigned char* Base;
  const std::int64_t* Offsets;  // bytes from Base of each row
  int RowsPerStep;
  const std::int16_t* Row(int k, int r) const {
    return reinterpret_cast<const std::int16_t*>(Base + Offsets[k * RowsPerStep + r]);
  }
};

template <typename Sample, bool Half, typename Source>
inline void Fast256(const Source& src, int count, const float* weights, float* __restrict acc) {
  const TFastTables& t = FastTables();
  alignas(64) V16 w[kLanes];
  #pragma GCC unroll 16
  for (int m = 0; m < kLanes; ++m) {
    if (weights) std::memcpy(&w[m], weights + kLanes * m, sizeof(V16));
    else w[m] = V16{} + 1.0f;
  }
  alignas(64) V16 br[kLanes], bi[kLanes];
  alignas(64) V16 power[kLanes] = {};  // |Z_j|^2 of every pair, summed
  alignas(64) V16 carry[kLanes / 2];   // Half: rows 0 .. 7 of the next window, unweighted
  if constexpr (Half) {
    #pragma GCC unroll 8
    for (int row = 0; row < kLanes / 2; ++row) carry[row] = Load16(src.Row(0, row));
  }
  const auto lanes = std::make_index_sequence<kLanes>{};
  for (int k = 0; k < count; k += 2) {
    const bool pair = k + 1 < count;
    // 1. Weighted rows m, m + 4, m + 8, m + 12: four-point transforms and
    //    W_16^(m q) to row m + 4 q.
    #pragma GCC unroll 16
    for (int m = 0; m < 4; ++m) {
      V16 xa[4], xb[4], r[4], i[4];
      const V16* wm[4] = {&w[m], &w[m + 4], &w[m + 8], &w[m + 12]};
      if constexpr (Half) {
        xa[0] = carry[m];
        xa[1] = carry[m + 4];
        xa[2] = Load16(src.Row(k, m + 8));
        xa[3] = Load16(src.Row(k, m + 12));
      } else {
        #pragma GCC unroll 4
        for (int p = 0; p < 4; ++p) xa[p] = Load16(src.Row(k, m + 4 * p));
      }
      WeightedDft4(xa, wm, r);
      if (pair) {
        if constexpr (Half) {
          xb[0] = xa[2];
          xb[1] = xa[3];
          xb[2] = Load16(src.Row(k + 1, m + 8));
          xb[3] = Load16(src.Row(k + 1, m + 12));
          carry[m] = xb[2];
          carry[m + 4] = xb[3];
        } else {
          #pragma GCC unroll 4
          for (int p = 0; p < 4; ++p) xb[p] = Load16(src.Row(k + 1, m + 4 * p));
        }
        WeightedDft4(xb, wm, i);
      } else {
        #pragma GCC unroll 4
        for (int p = 0; p < 4; ++p) i[p] = V16{};
      }
      FinishDft4(r, i);
      Twiddle16(r, i, m, t);
      Scatter(r, i, br, bi, m, 4);
    }
    // 2. Rows 4 q .. 4 q + 3: four-point transforms give row k = q + 4 p of
    //    the first sixteen-point transforms; twiddles W_256^(l k); row bits 8
    //    and 4 swapped with the lanes'; then the first round of the second
    //    sixteen-point transforms and their twiddles, which now depend on the
    //    lane. Row q + 4 p goes to slot 4 q + p (the slots just read).
    #pragma GCC unroll 16
    for (int q = 0; q < 4; ++q) {
      V16 r[4], i[4];
      Gather(br, bi, r, i, 4 * q, 1);
      Dft4(r, i);
      #pragma GCC unroll 16
      for (int p = 0; p < 4; ++p)
        if (q + 4 * p != 0) CMul(r[p], i[p], t.Tr[q + 4 * p], t.Ti[q + 4 * p]);
      SwapBits<4, 8>(r);
      SwapBits<4, 8>(i);
      Dft4(r, i);
      #pragma GCC unroll 16
      for (int p = 1; p < 4; ++p) CMul(r[p], i[p], t.Lr[p], t.Li[p]);
      Scatter(r, i, br, bi, 4 * q, 1);  // row q + 4 p into the rows read
    }
    // 3. Rows 4 g .. 4 g + 3 (slots g, g + 4, ...): row bits 1 and 2 swapped
    //    with the lanes', the last round: row g + 4 p holds Z_(16 (g + 4 p) + l)
    //    in lane l; its |Z|^2 go to the sums.
    #pragma GCC unroll 16
    for (int g = 0; g < 4; ++g) {
      V16 r[4], i[4];
      Gather(br, bi, r, i, g, 4);
      SwapBits<1, 2>(r);
      SwapBits<1, 2>(i);
      Dft4(r, i);
      #pragma GCC unroll 4
      for (int p = 0; p < 4; ++p) {
        AddSquare(power[g + 4 * p], r[p]);
        AddSquare(power[g + 4 * p], i[p]);
      }
    }
  }
  // The two windows of a pair need not be told apart: their lines together
  // are 2 (|A_j|^2 + |B_j|^2) / N = (|Z_j|^2 + |Z_(N-j)|^2) / N (a last window
  // alone has B = 0, and the same holds), line 0 being |Z_0|^2 / N. Lines
  // 0 .. 127 here, 128 below.
  #pragma GCC unroll 16
  for (int v = 0; v < kFast / 2 / kLanes; ++v) {
    V16 s;
    std::memcpy(&s, acc + kLanes * v, sizeof s);
    s += (power[v] + Mirror(power, v, lanes)) * t.Scale[v];
    std::memcpy(acc + kLanes * v, &s, sizeof s);
  }
  acc[kFast / 2] += power[kFast / 2 / kLanes][0] * (2.0f / kFast);
}

// The kernel for AVX-512 processors. Elsewhere the sixteen-lane vectors
// would be split into halves or quarters, slower than FFTW's transforms,
// which the other processors keep.
template <typename Sample>
void Fast256V4(const Sample* x, std::int64_t step, int count, const float* weights, float* acc) {
  const TContiguous<Sample> src{x, step};
  if (step == kFast / 2) Fast256<Sample, true>(src, count, weights, acc);
  else Fast256<Sample, false>(src, count, weights, acc);
}
void Fast256RowsV4(const TRowTable& rows, int count, const float* weights, float* acc) {
  if (rows.RowsPerStep == kLanes / 2) Fast256<std::int16_t, true>(rows, count, weights, acc);
  else Fast256<std::int16_t, false>(rows, count, weights, acc);
}
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif  // FAST_TARGETS

// What the processor offers: 4 (AVX-512) or 1.
int ProcessorLevel() {
#ifdef FAST_TARGETS
  static const int level = [] {
    __builtin_cpu_init();
    const bool v4 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                    __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
                    __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("fma") &&
                    __builtin_cpu_supports("bmi2");
    return v4 ? 4 : 1;
  }();
  return level;
#else
  return 1;
#endif
}

std::atomic<int> levelCap{4};

// False where the processor (or the cap) leaves the window to FFTW.
template <typename Sample>
bool AddFast256(const Sample* x, std::int64_t step, int count, const float* weights, float* acc) {
#ifdef FAST_TARGETS
  if (std::min(ProcessorLevel(), levelCap.load(std::memory_order_relaxed)) == 4) {
    Fast256V4(x, step, count, weights, acc);
    return true;
  }
#endif
  (void)x, (void)step, (void)count, (void)weights, (void)acc;
  return false;
}

}  // namespace

template <typename Sample>
SPECTRA_CLONES void TRealSpectra::Add(const Sample* x, std::int64_t step, int count, float* __restrict acc) {
  if (n_ == 0 || count <= 0) return;
  if (n_ == 256 && AddFast256(x, step, count, weights_.empty() ? nullptr : weights_.data(), acc)) return;
  const std::size_t n = static_cast<std::size_t>(n_);
  const std::size_t half = n / 2;
  const double invN = 1.0 / static_cast<double>(n);  // exact: N is a power of 2
  const double half4 = 0.5 * invN;  // 2 / N for |2 A_j|^2 / 4
  double* __restrict pa = power_.data();
  double* __restrict pb = pa + (half + 1);
  const fftwf_plan plan = static_cast<fftwf_plan>(plan_);
  float* __restrict in = in_;
  const float* __restrict out = out_;
  const float* __restrict w = weights_.empty() ? nullptr : weights_.data();
  // Two windows a and b at a time as one complex transform of a + i b:
  // A_k = (Z_k + conj Z_(N-k)) / 2, B_k = (Z_k - conj Z_(N-k)) / 2i. An odd
  // last window goes with b = 0.
  for (int k = 0; k < count; k += 2) {
    const Sample* __restrict a = x + static_cast<std::int64_t>(k) * step;
    const bool pair = k + 1 < count;
    const Sample* __restrict b = pair ? a + step : a;
    if (w) {
      for (std::size_t i = 0; i < n; ++i) {
        in[2 * i] = static_cast<float>(a[i]) * w[i];
        in[2 * i + 1] = pair ? static_cast<float>(b[i]) * w[i] : 0.0f;
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        in[2 * i] = static_cast<float>(a[i]);
        in[2 * i + 1] = pair ? static_cast<float>(b[i]) : 0.0f;
      }
    }
    fftwf_execute_dft(plan, reinterpret_cast<fftwf_complex*>(in_), reinterpret_cast<fftwf_complex*>(out_));
    // Lines 0 and N / 2 pair with themselves; the others with line N - j.
    const auto ends = [&](std::size_t j) {
      const double zr = out[2 * j], zi = out[2 * j + 1];
      pa[j] = zr * zr * (j == 0 ? invN : 2.0 * invN);  // A_j = Re Z_j, B_j = Im Z_j
      pb[j] = zi * zi * (j == 0 ? invN : 2.0 * invN);
    };
    ends(0);
    ends(half);
    const float* __restrict back = out + 2 * n;  // back[-2j] is Z_(N-j)
    std::size_t j = 1;
    // Eight lines at a time in single precision, added straight to acc:
    // Z_j .. Z_(j+7) and, reversed, Z_(N-j-7) .. Z_(N-j).
    const float half4f = static_cast<float>(half4);  // a power of 2: exact
    for (; j + 8 <= half; j += 8) {
      V8f z0, z1, v0, v1, s;
      std::memcpy(&z0, out + 2 * j, sizeof z0);
      std::memcpy(&z1, out + 2 * j + 8, sizeof z1);
      std::memcpy(&v0, out + 2 * (n - j - 7), sizeof v0);
      std::memcpy(&v1, out + 2 * (n - j - 3), sizeof v1);
      std::memcpy(&s, acc + j, sizeof s);
      const V8f zr = __builtin_shufflevector(z0, z1, 0, 2, 4, 6, 8, 10, 12, 14);
      const V8f zi = __builtin_shufflevector(z0, z1, 1, 3, 5, 7, 9, 11, 13, 15);
      const V8f vr = __builtin_shufflevector(v0, v1, 14, 12, 10, 8, 6, 4, 2, 0);
      const V8f vi = __builtin_shufflevector(v0, v1, 15, 13, 11, 9, 7, 5, 3, 1);
      const V8f ar = zr + vr, ai = zi - vi;  // 2 A_j
      s += (ar * ar + ai * ai) * half4f;
      if (pair) {
        const V8f br = zr - vr, bi = zi + vi;  // 2i B_j, the same size
        s += (br * br + bi * bi) * half4f;
      }
      std::memcpy(acc + j, &s, sizeof s);
    }
    for (; j < half; ++j) {
      const double zr = out[2 * j], zi = out[2 * j + 1];
      const double vr = back[-2 * static_cast<std::ptrdiff_t>(j)], vi = back[1 - 2 * static_cast<std::ptrdiff_t>(j)];
      const double ar = zr + vr, ai = zi - vi;  // 2 A_j
      const double br = zr - vr, bi = zi + vi;  // 2i B_j, the same size
      pa[j] = (ar * ar + ai * ai) * half4;
      pb[j] = (br * br + bi * bi) * half4;
    }
    // Lines 0, N / 2 and those the eight-line steps left.
    const auto add = [&](std::size_t line) {
      acc[line] = pair ? static_cast<float>(static_cast<double>(static_cast<float>(static_cast<double>(acc[line]) + pa[line])) + pb[line])
                       : static_cast<float>(static_cast<double>(acc[line]) + pa[line]);
    };
    add(0);
    add(half);
    for (std::size_t line = 1 + (half - 1) / 8 * 8; line < half; ++line) add(line);
  }
}

bool TRealSpectra::TakesRows() const {
#ifdef FAST_TARGETS
  return n_ == kFast && std::min(ProcessorLevel(), levelCap.load(std::memory_order_relaxed)) == 4;
#else
  return false;
#endif
}

bool TRealSpectra::AddPowerSpectraRows(const unsigned char* base, const std::int64_t* rowOffsets, int rowsPerStep,
                                       int count, float* acc) {
  if (count <= 0) return true;
  if (!TakesRows()) return false;
#ifdef FAST_TARGETS
  Fast256RowsV4(TRowTable{base, rowOffsets, rowsPerStep}, count, weights_.empty() ? nullptr : weights_.data(), acc);
#else
  (void)base, (void)rowOffsets, (void)rowsPerStep, (void)acc;
#endif
  return true;
}

int CapSpectraInstructionSet(int level) {
  levelCap.store(std::clamp(level, 1, 4), std::memory_order_relaxed);
  return std::min(ProcessorLevel(), levelCap.load(std::memory_order_relaxed));
}

void TRealSpectra::AddPowerSpectra(const std::int16_t* x, std::int64_t step, int count, float* acc) {
  Add(x, step, count, acc);
}

void TRealSpectra::AddPowerSpectra(const float* x, std::int64_t step, int count, float* acc) {
  Add(x, step, count, acc);
}

}  // namespace morvane
