#pragma once
// Statistics over a stretch of samples: a pointer to the first element and a
// count; elements 0 .. n-1 are read. None of them allocates. Empty stretches
// (n <= 0) give 0 (index 0 for the arg functions) and read nothing; windows
// wider than the data and constant arrays give finite results, never NaN.
//
// Contracts
//  - The caller owns every buffer; x (and y, out) must hold n elements when
//    n > 0. Nothing is checked beyond n, nothing is kept after the call.
//  - Pure functions, no allocation, no shared state: safe from any thread.
//  - Means and standard deviations are returned in the samples' own units;
//    the standard deviation is the sample one (n - 1), 0 for n < 2.
//  - Arg functions return the first index of the extreme (0 .. n-1).
#include <cstdint>

namespace morvane {

std::int16_t ArrayMaxInt16(const std::int16_t* x, int n);
std::int16_t ArrayMinInt16(const std::int16_t* x, int n);
float ArrayMaxFloat(const float* x, int n);
float ArrayMinFloat(const float* x, int n);
double ArrayMaxDouble(const double* x, int n);
double ArrayMinDouble(const double* x, int n);
int ArrayArgMaxInt16(const std::int16_t* x, int n);
int ArrayArgMinInt16(const std::int16_t* x, int n);

double ArrayMeanInt16(const std::int16_t* x, int n);
double ArrayMeanFloat(const float* x, int n);
double ArrayMeanDouble(const double* x, int n);
double ArrayStdDevInt16(const std::int16_t* x, int n);
double ArrayStdDevFloat(const float* x, int n);
double ArrayStdDevDouble(const double* x, int n);

// Centred moving average of half width a into out[0 .. n-1]: each output is
// the mean of the inputs within a of it that exist, so the window grows at the
// head and shrinks at the tail. The int16 and float variants accumulate in
// single precision. A negative a counts as 0; a window wider than the data
// averages what exists. out must hold n elements and may not overlap in.
void MovingAverageInt16(const std::int16_t* in, float* out, int n, int a);
void MovingAverageFloat(const float* in, float* out, int n, int a);
void MovingAverageDouble(const double* in, double* out, int n, int a);

// Pearson r of x and y; t (Student's t) and z (Fisher's z) are written only
// when -1 < r < 1. Two identical arrays give exactly 1, x and -x exactly -1.
// With n < 2 or a constant array r is 0 (t and z then 0 for n >= 2).
double PearsonCorrelation(const std::int16_t* x, const std::int16_t* y, int n, double& t, double& z);

// Absolute value; INT_MIN saturates to INT_MAX.
int AbsInt(int v);

}  // namespace morvane
