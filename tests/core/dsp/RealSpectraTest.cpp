// The FFT pass's single-precision spectra against the double-precision
// component: every size, window and sample type, pairs and an odd last
// window, overlapping and odd steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/common/Errors.h"
#include "core/dsp/FastFourier.h"
#include "core/dsp/RealSpectra.h"

namespace morvane {
namespace {

const TFastFourierWgtWin kWindows[] = {fwRectangle, fwTriangle, fwCos2, fwGauss, fwHamming, fwBlackman};

std::vector<double> Noise(std::size_t n, std::uint32_t seed) {
  std::vector<double> v(n);
  for (auto& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<double>(static_cast<std::int16_t>(seed >> 16));
  }
  return v;
}

// Sum over the windows of TFastFourier's power lines, in double, on top of
// `start`.
std::vector<double> Reference(const std::vector<double>& x, int n, TFastFourierWgtWin w, std::int64_t step,
                              int count, float start) {
  TFastFourier f;
  f.SetNumData(n);
  f.SetWgtWin(w);
  std::vector<double> sum(static_cast<std::size_t>(n / 2 + 1), start);
  for (int k = 0; k < count; ++k) {
    f.Clear();
    for (int j = 0; j < n; ++j) f.SetRealVal(j + 1, x[static_cast<std::size_t>(k * step + j)]);
    f.Transform();
    for (int j = 0; j <= n / 2; ++j) sum[static_cast<std::size_t>(j)] += f.GetPowerSpec(j);
  }
  return sum;
}

// The AVX-512 transform of 256-point windows (where the processor has it)
// and FFTW's, which takes them elsewhere and every other size.
class RealSpectraLevels : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { CapSpectraInstructionSet(4); }
};

TEST_P(RealSpectraLevels, LinesAgreeWithTheDoublePrecisionComponent) {
  const int level = CapSpectraInstructionSet(GetParam());
  if (level != GetParam()) GTEST_SKIP() << "this processor runs level " << level;
  TRealSpectra spectra;
  double worst = 0;
  for (int n : {2, 4, 16, 64, 256, 512, 1024}) {
    for (auto w : kWindows) {
      spectra.Set(n, w);
      for (int count : {1, 2, 3, 19}) {
        for (std::int64_t step : {std::int64_t{n / 2 > 0 ? n / 2 : 1}, std::int64_t{n / 2 + 1}, std::int64_t{n}}) {
          // A tone on noise, so that lines span a wide range.
          auto x = Noise(static_cast<std::size_t>(step * (count - 1) + n), static_cast<std::uint32_t>(n + count));
          for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = std::round(x[i] / 64 + 20000 * std::sin(0.3 * static_cast<double>(i)));
          std::vector<std::int16_t> i16(x.size());
          std::vector<float> f32(x.size());
          for (std::size_t i = 0; i < x.size(); ++i) {
            i16[i] = static_cast<std::int16_t>(x[i]);
            f32[i] = static_cast<float>(x[i]);
          }
          const auto want = Reference(x, n, w, step, count, 0.25f);
          std::vector<float> got16(want.size(), 0.25f), got32 = got16;
          spectra.AddPowerSpectra(i16.data(), step, count, got16.data());
          spectra.AddPowerSpectra(f32.data(), step, count, got32.data());
          const std::string what = "n " + std::to_string(n) + " window " + std::to_string(w) + " count " +
                                   std::to_string(count) + " step " + std::to_string(step);
          const double peak = *std::max_element(want.begin(), want.end());
          for (const auto* got : {&got16, &got32}) {
            for (std::size_t j = 0; j < want.size(); ++j) {
              const double err = std::abs((*got)[j] - want[j]) / peak;
              worst = std::max(worst, err);
              ASSERT_LE(err, 2e-6) << what << (got == &got16 ? " int16" : " float") << " line " << j
                                   << " got " << (*got)[j] << " want " << want[j];
            }
          }
        }
      }
    }
  }
  std::ostringstream text;
  text << std::scientific << worst;
  RecordProperty("worst_relative_to_peak", text.str());
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, RealSpectraLevels, ::testing::Values(4, 1));

// Windows read as rows of sixteen samples scattered in memory (as a
// recording's records hold them) give the same bits as the same samples in
// one piece; sizes and processors without the rows path say so and leave the
// sums alone.
TEST(RealSpectra, RowsScatteredInMemoryGiveTheSameLines) {
  TRealSpectra spectra;
  for (int level : {4, 1}) {
    if (CapSpectraInstructionSet(level) != level) continue;
    for (auto w : {fwRectangle, fwCos2, fwBlackman}) {
      spectra.Set(256, w);
      for (std::int64_t step : {128, 256, 64, 384}) {
        for (int count : {1, 2, 3, 19}) {
          const std::int64_t span = step * (count - 1) + 256;
          const auto x = Noise(static_cast<std::size_t>(span), static_cast<std::uint32_t>(step + count));
          std::vector<std::int16_t> flat(x.begin(), x.end());
          // Each row at its own place, in reverse order, with a gap of 37
          // samples between rows (rows need not be aligned).
          const std::int64_t rows = span / 16;
          std::vector<std::int16_t> scattered(static_cast<std::size_t>(rows * (16 + 37) + 7));
          std::vector<std::int64_t> offsets(static_cast<std::size_t>(rows));
          for (std::int64_t r = 0; r < rows; ++r) {
            const std::int64_t at = 7 + (rows - 1 - r) * (16 + 37);
            std::copy_n(flat.begin() + r * 16, 16, scattered.begin() + at);
            offsets[static_cast<std::size_t>(r)] = at * 2;
          }
          std::vector<float> want(129, 0.5f), got(129, 0.5f);
          spectra.AddPowerSpectra(flat.data(), step, count, want.data());
          const bool took = spectra.AddPowerSpectraRows(reinterpret_cast<const unsigned char*>(scattered.data()),
                                                        offsets.data(), static_cast<int>(step / 16), count, got.data());
          ASSERT_EQ(took, spectra.TakesRows());
          ASSERT_EQ(took, level == 4);
          if (took) ASSERT_EQ(got, want) << "step " << step << " count " << count;
          else ASSERT_EQ(got, std::vector<float>(129, 0.5f));
        }
      }
    }
  }
  spectra.Set(512, fwCos2);
  EXPECT_FALSE(spectra.TakesRows());
  CapSpectraInstructionSet(4);
}

TEST(RealSpectra, BadSizesAreRefusedAndKeepTheSizeSet) {
  TRealSpectra spectra;
  ASSERT_TRUE(spectra.Set(256, fwCos2));
  for (int n : {0, 1, 3, 100, TFastFourier::MaxNumData * 2}) {
    const TStatus set = spectra.Set(n, fwCos2);
    ASSERT_FALSE(set) << n;
    EXPECT_EQ(set.Error().Text, "FFT data length must be power of 2") << n;
    EXPECT_EQ(spectra.Size(), 256);
  }
}

}  // namespace
}  // namespace morvane
