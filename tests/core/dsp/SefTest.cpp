/*
 * Tests TSEF, which walks a power spectrum from bin 1 upward (bin 0 is left out), sums it in
 * single precision and sets SEF50, SEF75, SEF90 and SEF95 to bin index times bin width at the
 * first bin whose running share reaches 50, 75, 90 and 95 %. Each test presets the four values to
 * a sentinel to see whether anything was written. Calculate handles one spectrum and CalculateEach
 * handles an array of calculators in groups. The per-segment series, the resets and
 * TMicroSegment's resizing are checked last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/dsp/MicroSegment.h"
#include "core/dsp/Sef.h"

namespace morvane {
namespace {

// No edge in these tests can equal it, since every edge here is a bin index times a positive
// width, so finding it afterwards means the value was left alone.
constexpr float kUnset = -7.0f;

struct Edges {
  float s50, s75, s90, s95;
};

// Passes nullptr for an empty vector so the null-spectrum case reaches SetSpectrum, then returns
// whatever Calculate left in the four fields.
Edges CalculateEdges(const std::vector<float>& bins, float width, int count) {
  TSEF sef;
  sef.SEF50 = sef.SEF75 = sef.SEF90 = sef.SEF95 = kUnset;
  sef.SetSpectrum(bins.empty() ? nullptr : bins.data(), width, count);
  sef.Calculate();
  return {sef.SEF50, sef.SEF75, sef.SEF90, sef.SEF95};
}

TEST(Sef, NewCalculatorHasLabelsAndNoValues) {
  TSEF sef;
  EXPECT_EQ(sef.Labels[0], "SEF50");
  EXPECT_EQ(sef.Labels[1], "SEF75");
  EXPECT_EQ(sef.Labels[2], "SEF90");
  EXPECT_EQ(sef.Labels[3], "SEF95");
  EXPECT_EQ(sef.Labels[4], "");
  EXPECT_EQ(sef.BinCount, 0);
  EXPECT_EQ(sef.SegmentCount, 0);
  EXPECT_EQ(sef.Spectrum, nullptr);
  EXPECT_EQ(sef.SEF50, 0.0f);
  EXPECT_EQ(sef.SEF95, 0.0f);
}

TEST(Sef, Thresholds) {
  struct Case {
    const char* what;
    std::vector<float> bins;
    float width;
    int count;
    Edges want;
  };
  // Bins 1 to 10 sum to 10. With width 0.5 the running share is 50 % at bin 5 (edge 2.5), 80 % at
  // bin 8 (4.0), 90 % at bin 9 (4.5) and 100 % at bin 10 (5.0).
  const std::vector<float> flat = {1000, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // bin 0 is left out
  // A count of 1 or less leaves only bin 0, as does a zero sum or a null pointer, and then all
  // four values keep the sentinel. With count 5 only bins 1 to 4 count, so 3/4 gives SEF75 at bin
  // 3 (1.5).
  const Case cases[] = {
      {"ten equal bins", flat, 0.5f, 11, {2.5f, 4.0f, 4.5f, 5.0f}},
      {"50 and 75 reached in one bin", {0, 1, 8, 1}, 0.25f, 4, {0.5f, 0.5f, 0.5f, 0.75f}},
      {"two bins: bin 1 is everything", {5, 3}, 0.5f, 2, {0.5f, 0.5f, 0.5f, 0.5f}},
      {"exactly 50 % sets SEF50", {0, 1, 1}, 1.0f, 3, {1.0f, 2.0f, 2.0f, 2.0f}},
      {"bin count limits the walk", flat, 0.5f, 5, {1.0f, 1.5f, 2.0f, 2.0f}},
      {"one bin: nothing", {0, 1}, 1.0f, 1, {kUnset, kUnset, kUnset, kUnset}},
      {"no bins: nothing", flat, 1.0f, 0, {kUnset, kUnset, kUnset, kUnset}},
      {"negative count: nothing", flat, 1.0f, -3, {kUnset, kUnset, kUnset, kUnset}},
      {"all zero: nothing", std::vector<float>(20, 0.0f), 0.5f, 20, {kUnset, kUnset, kUnset, kUnset}},
      {"power only in bin 0: nothing", {9, 0, 0, 0}, 0.5f, 4, {kUnset, kUnset, kUnset, kUnset}},
      {"null spectrum: nothing", {}, 0.5f, 40, {kUnset, kUnset, kUnset, kUnset}},
  };
  for (const auto& c : cases) {
    const Edges e = CalculateEdges(c.bins, c.width, c.count);
    EXPECT_EQ(e.s50, c.want.s50) << c.what;
    EXPECT_EQ(e.s75, c.want.s75) << c.what;
    EXPECT_EQ(e.s90, c.want.s90) << c.what;
    EXPECT_EQ(e.s95, c.want.s95) << c.what;
  }
}

TEST(Sef, SumsInSinglePrecision) {
  // Bin 1 holds 2^24; a million bins of 1 follow. In a float each 2^24 + 1
  // rounds back to 2^24, so bin 1 alone is the whole sum and sets every
  // value. Summed in double it would be only 94 %.
  std::vector<float> bins(1 + 1 + 1000000, 1.0f);
  bins[0] = 0;
  bins[1] = 16777216.0f;
  const Edges e = CalculateEdges(bins, 0.5f, static_cast<int>(bins.size()));
  EXPECT_EQ(e.s50, 0.5f);
  EXPECT_EQ(e.s75, 0.5f);
  EXPECT_EQ(e.s90, 0.5f);
  EXPECT_EQ(e.s95, 0.5f);
}

// The edges as the shares in extended precision give them, bin by bin: on
// random spectra and on spectra whose shares land on a level exactly or a
// float's step beside it.
TEST(Sef, EdgesAreThoseOfTheSharesInExtendedPrecision) {
  // Sums in float as the calculator does, but compares each running total as a long double share,
  // so a share exactly on a level counts as reaching it. The walk stops at 95 % because every
  // lower level is reached by then. A zero sum leaves all four unset.
  const auto reference = [](const std::vector<float>& bins, float width) {
    Edges e{kUnset, kUnset, kUnset, kUnset};
    float sum = 0.0f;
    for (std::size_t i = 1; i < bins.size(); ++i) sum += bins[i];
    if (sum == 0.0f) return e;
    const long double whole = sum;
    float total = 0.0f;
    bool s50 = false, s75 = false, s90 = false;
    for (std::size_t i = 1; i < bins.size(); ++i) {
      total += bins[i];
      const long double p = static_cast<long double>(total) / whole * 100.0L;
      const float edge = static_cast<float>(static_cast<long double>(i) * width);
      if (!s50 && p >= 50.0L) e.s50 = edge, s50 = true;
      if (!s75 && p >= 75.0L) e.s75 = edge, s75 = true;
      if (!s90 && p >= 90.0L) e.s90 = edge, s90 = true;
      if (p >= 95.0L) {
        e.s95 = edge;
        break;
      }
    }
    return e;
  };
  // A fixed linear congruential generator, so every run builds the same spectra. The low 8 bits
  // are dropped.
  std::uint32_t seed = 3;
  const auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::vector<std::vector<float>> spectra;
  for (int k = 0; k < 2000; ++k) {
    std::vector<float> bins(2 + next() % 200);
    // About one bin in four is scaled by 1e-3, which mixes magnitudes within one spectrum.
    for (auto& b : bins) b = static_cast<float>(next() % 1000) * (next() % 4 == 0 ? 1e-3f : 1.0f);
    spectra.push_back(bins);
  }
  // Shares right on a level, and a float's step either side of it.
  for (float a : {1.0f, 3.0f, 1e7f, 0.1f}) {
    for (float nudge : {0.0f, 1.0f, -1.0f}) {
      // With no nudge, bins 1 to 10 hold 10a of 20a, exactly 50 %. In the two-bin spectra, bin 1
      // is exactly 50 % or 75 %.
      std::vector<float> bins = {0, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a};
      bins[10] = std::nextafter(a, a + nudge);
      spectra.push_back(bins);
      spectra.push_back({0, a, std::nextafter(a, a + nudge)});
      spectra.push_back({0, 3 * a, std::nextafter(a, a + nudge)});
    }
  }
  spectra.push_back({0, -1, 3, -2, 4});  // a sum of either sign takes the slow way
  spectra.push_back({0, 1, -3});
  for (int bins : {1023, 1024, 1025, 3000}) {  // around the longest spectrum summed side by side
    spectra.emplace_back(static_cast<std::size_t>(bins));
    for (auto& b : spectra.back()) b = static_cast<float>(next() % 1000);
  }
  for (const auto& bins : spectra) {
    const Edges want = reference(bins, 0.25f);
    const Edges got = CalculateEdges(bins, 0.25f, static_cast<int>(bins.size()));
    ASSERT_EQ(got.s50, want.s50);
    ASSERT_EQ(got.s75, want.s75);
    ASSERT_EQ(got.s90, want.s90);
    ASSERT_EQ(got.s95, want.s95);
  }
  // Many at once, in groups of every size, with calculators that have
  // nothing to calculate among them: the same edges.
  for (std::size_t group = 1; group <= 6; ++group) {
    // Two extra calculators: one never given a spectrum, and one given a count of 1. Both must
    // come back with the sentinel in all four values.
    std::vector<TSEF> sefs(spectra.size() + 2);
    std::vector<TSEF*> all;
    for (std::size_t k = 0; k < sefs.size(); ++k) {
      TSEF& s = sefs[k];
      s.SEF50 = s.SEF75 = s.SEF90 = s.SEF95 = kUnset;
      if (k < spectra.size()) s.SetSpectrum(spectra[k].data(), 0.25f, static_cast<int>(spectra[k].size()));
      else if (k == spectra.size()) s.SetSpectrum(spectra[0].data(), 0.25f, 1);  // too few bins
      all.push_back(&s);
    }
    std::swap(all[3], all.back());  // the idle ones amid the others
    // The last group is shorter whenever the size does not divide the total.
    for (std::size_t first = 0; first < all.size(); first += group)
      TSEF::CalculateEach(all.data() + first, static_cast<int>(std::min(group, all.size() - first)));
    for (std::size_t k = 0; k < sefs.size(); ++k) {
      const Edges want = k < spectra.size() ? reference(spectra[k], 0.25f) : Edges{kUnset, kUnset, kUnset, kUnset};
      ASSERT_EQ(sefs[k].SEF50, want.s50) << "group " << group << " spectrum " << k;
      ASSERT_EQ(sefs[k].SEF75, want.s75);
      ASSERT_EQ(sefs[k].SEF90, want.s90);
      ASSERT_EQ(sefs[k].SEF95, want.s95);
    }
  }
}

// SetSegmentCount gives each of the four value series that many zeros and leaves the fifth empty.
// StoreSegment writes the current values at one index and ignores any index outside the series.
TEST(Sef, SeriesAndResets) {
  TSEF sef;
  sef.SetSegmentCount(3);
  EXPECT_EQ(sef.SegmentCount, 3);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(sef.Series[k], std::vector<float>(3, 0.0f)) << k;
  EXPECT_TRUE(sef.Series[4].empty());

  const std::vector<float> bins = {0, 1, 8, 1};
  sef.SetSpectrum(bins.data(), 0.25f, 4);
  sef.ResetValues();
  sef.Calculate();
  sef.StoreSegment(1);
  sef.StoreSegment(3);   // past the series: ignored
  sef.StoreSegment(-1);  // ignored
  // {0, 1, 8, 1} with width 0.25 gives 0.5 for the first three levels and 0.75 for SEF95, stored
  // at index 1.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(sef.Series[k], (std::vector<float>{0.0f, 0.5f, 0.0f})) << k;
  EXPECT_EQ(sef.Series[3], (std::vector<float>{0.0f, 0.75f, 0.0f}));

  sef.SetSegmentCount(5);  // grows with zeros, keeps what was there
  EXPECT_EQ(sef.Series[3], (std::vector<float>{0.0f, 0.75f, 0.0f, 0.0f, 0.0f}));
  // A negative count is clamped to zero and empties the series.
  sef.SetSegmentCount(-2);
  EXPECT_EQ(sef.SegmentCount, 0);
  EXPECT_TRUE(sef.Series[0].empty());

  sef.SetSegmentCount(2);
  sef.ClearSegments();
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(sef.Series[k].empty()) << k;

  // ResetValues zeroes the spare value too, not just the four edges.
  sef.SEFSpare = 3.0f;
  sef.ResetValues();
  EXPECT_EQ(sef.SEF50, 0.0f);
  EXPECT_EQ(sef.SEF75, 0.0f);
  EXPECT_EQ(sef.SEF90, 0.0f);
  EXPECT_EQ(sef.SEF95, 0.0f);
  EXPECT_EQ(sef.SEFSpare, 0.0f);
}

// A new TMicroSegment has count and length 20 and four zeroed vectors of that length.
TEST(MicroSegment, DefaultsAndResizing) {
  TMicroSegment m;
  EXPECT_EQ(m.Count, 20);
  EXPECT_EQ(m.Length, 20);
  for (const auto* v : {&m.Maxima, &m.Minima, &m.Means, &m.StdDevs}) EXPECT_EQ(*v, std::vector<double>(20, 0.0));
  EXPECT_EQ(m.ActiveCount, 0);
  EXPECT_EQ(m.MeanOfMeans, 0.0);

  m.Means[3] = 4.5;
  // SetSize resizes the vectors to the second argument, keeping the existing entries and padding
  // with zeros. A negative length becomes 0.
  m.SetSize(30, 25);
  EXPECT_EQ(m.Count, 30);
  EXPECT_EQ(m.Length, 25);
  EXPECT_EQ(m.Means.size(), 25u);
  EXPECT_EQ(m.Means[3], 4.5);
  EXPECT_EQ(m.Means[24], 0.0);
  EXPECT_EQ(m.StdDevs.size(), 25u);

  m.SetSize(5, -4);
  EXPECT_EQ(m.Length, 0);
  EXPECT_TRUE(m.Maxima.empty());
}

}  // namespace
}  // namespace morvane
