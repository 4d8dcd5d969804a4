#pragma once
// The inner loops of the pruning likelihood, with the state count as a template parameter
// (4 and 20; 0 for any other count). A portable path and an AVX2+FMA path are chosen once at
// run time; they agree within rounding.

#include <cstddef>

namespace orva::mlkernel {

// Out[k][s] := sum_t P[k][s][t] * A[k][t] * B[k][t] for every rate k (PT is P transposed,
// [k][t][s]); without PT (a zero-length branch) Out := A * B. A rate stride of 0 repeats one
// vector for every rate (a leaf's state vector). Returns the largest entry of Out.
double ChildBlock(int States, int Rates, const double* PT, const double* A, std::size_t AStride, const double* B,
                  std::size_t BStride, double* Out);
// sum_k sum_s F[s] * A[k][s] * B[k][s] (* C[k][s] when C is given).
double SiteBlock(int States, int Rates, const double* F, const double* A, const double* B, const double* C);
// Multiplies N values by Factor.
void ScaleBlock(double* Values, std::size_t N, double Factor);
// True when the AVX2+FMA path is in use.
bool UsingAvx2();
// For tests: force the portable path (false) or the fastest available (true).
void SelectFastPath(bool Fast);

}  // namespace orva::mlkernel
