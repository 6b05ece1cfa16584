#pragma once
// Fractal dimension of a sampled waveform: Sevcik's curve-length method on the
// series normalised to the unit square, and Higuchi's method from the curve
// lengths at time steps k = 2 .. kmax with a least-squares fit.
//
// Contracts
//  - Pure functions in double precision on a copy of their input; any thread.
//  - Where a dimension is undefined (fewer than two samples, a constant series
//    for Sevcik, a step k with no complete interval or a curve length of 0
//    for Higuchi) the result is NaN: callers show such a value as blank.
#include <cstdint>
#include <vector>

namespace morvane {

struct THiguchi {
  double Dimension = 0.0;
  std::vector<double> Lengths;     // L(k), entry k - 2
  std::vector<double> LogInvK;     // ln(1 / k)
  std::vector<double> LogLengths;  // ln L(k)
};

double SevcikFractalDimension(const float* x, int N);
// Fills result for k = 2 .. kmax (kmax - 1 entries; none for kmax < 2).
void HiguchiFractalDimension(THiguchi& result, const std::int16_t* x, int N, int kmax);

}  // namespace morvane
