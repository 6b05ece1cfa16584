#pragma once
// A small synthetic ECG for tests, benchmarks and the demo recording: P, Q,
// R, S and T waves of fixed shape around R peaks whose RR intervals repeat a
// given pattern (ms). Random access: the value of any sample is computed from
// its index alone.
#include <cstdint>
#include <vector>

namespace morvane::test {

class SyntheticEcg {
 public:
  // R peaks at firstRMs, then at the intervals of `rrPatternMs` over and over.
  SyntheticEcg(int sampleRate, std::vector<int> rrPatternMs, int firstRMs = 150);

  // Sample `index` (counted from the first sample) in uV.
  double Sample(std::int64_t index) const;
  // Mean RR interval of the pattern, ms; beats per second = 1000 / mean.
  double MeanRRMs() const;
  // Time of the R peak of beat k (k = 0 the first), ms.
  std::int64_t RPeakMs(std::int64_t k) const;

 private:
  int rate_;
  std::vector<int> pattern_;
  std::vector<int> offsets_;  // start of each interval within one cycle, ms
  int cycleMs_ = 0;
  int firstRMs_;
};

}  // namespace morvane::test
