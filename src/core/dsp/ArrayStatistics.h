#pragma once
// Statistics over a stretch of samples: a pointer to the first element and a
// count. None of them allocates. Empty stretches, windows wider than the data
// and constant arrays give 0 rather than reading out of bounds or giving NaN.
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

// Centred moving average of half width a into out[0 .. n-1]; the window grows
// at the head and shrinks at the tail.
void MovingAverageInt16(const std::int16_t* in, float* out, int n, int a);
void MovingAverageFloat(const float* in, float* out, int n, int a);
void MovingAverageDouble(const double* in, double* out, int n, int a);

// Pearson r of x and y; t and z are written only when -1 < r < 1.
double PearsonCorrelation(const std::int16_t* x, const std::int16_t* y, int n, double& t, double& z);

int AbsInt(int v);

}  // namespace morvane
