#include "support/SyntheticEcg.h"

#include <cmath>
#include <numeric>

namespace morvane::test {

SyntheticEcg::SyntheticEcg(int sampleRate, std::vector<int> rrPatternMs, int firstRMs)
    : rate_(sampleRate > 0 ? sampleRate : 1), pattern_(std::move(rrPatternMs)), firstRMs_(firstRMs) {
  if (pattern_.empty()) pattern_ = {200};
  for (int rr : pattern_) {
    offsets_.push_back(cycleMs_);
    cycleMs_ += rr > 0 ? rr : 1;
  }
}

double SyntheticEcg::MeanRRMs() const { return static_cast<double>(cycleMs_) / static_cast<double>(pattern_.size()); }

std::int64_t SyntheticEcg::RPeakMs(std::int64_t k) const {
  const auto n = static_cast<std::int64_t>(pattern_.size());
  return firstRMs_ + (k / n) * cycleMs_ + offsets_[static_cast<std::size_t>(k % n)];
}

double SyntheticEcg::Sample(std::int64_t index) const {
  const double tMs = static_cast<double>(index) * 1000.0 / rate_;
  // The R peak at or before t (and the next one): offsets within the cycle.
  const double rel = tMs - firstRMs_;
  auto wave = [](double dt, double centre, double width, double amplitude) {
    const double z = (dt - centre) / width;
    return amplitude * std::exp(-0.5 * z * z);
  };
  double v = 0.0;
  // Waves of the beats around t (the one before, this one and the next two).
  const std::int64_t cycle = static_cast<std::int64_t>(std::floor(rel / cycleMs_));
  const auto n = static_cast<std::int64_t>(pattern_.size());
  for (std::int64_t c = cycle - 1; c <= cycle + 1; ++c) {
    for (std::int64_t j = 0; j < n; ++j) {
      const double r = static_cast<double>(c * cycleMs_ + offsets_[static_cast<std::size_t>(j)]);
      if (r < 0) continue;  // the first R lies at firstRMs
      const double dt = rel - r;
      if (dt < -80 || dt > 120) continue;
      v += wave(dt, -40, 8, 120);    // P
      v += wave(dt, -10, 3, -80);    // Q
      v += wave(dt, 0, 3, 1000);     // R
      v += wave(dt, 9, 3, -180);     // S
      v += wave(dt, 50, 14, 250);    // T
    }
  }
  // A little baseline wander and deterministic noise.
  std::uint32_t x = static_cast<std::uint32_t>(index * 2654435761u);
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  v += 20.0 * std::sin(tMs * 2.0 * 3.14159265358979 / 3000.0) + static_cast<double>(x % 21) - 10.0;
  return v;
}

}  // namespace morvane::test
