#pragma once
// The inner loops of the pruning likelihood, with the state count as a template parameter
// (4 and 20; 0 for any other count). A portable path and an AVX2+FMA path are chosen once at
// run time; they agree within rounding.

#include <cstddef>
#include <cstdint>

namespace orva::mlkernel {

// Out[k][s] := sum_t P[k][s][t] * A[k][t] * B[k][t] for every rate k (PT is P transposed,
// [k][t][s]); without PT (a zero-length branch) Out := A * B. A rate stride of 0 repeats one
// vector for every rate (a leaf's state vector). Returns the largest entry of Out.
double ChildBlock(int States, int Rates, const double* PT, const double* A, std::size_t AStride, const double* B,
                  std::size_t BStride, double* Out);
// Out[k][j] := sum_s M[s][j] * A[k][s] * B[k][s] for every rate k with one S x S matrix M for
// all rates (rate strides as in ChildBlock). Returns the largest magnitude in Out.
double TransformBlock(int States, int Rates, const double* M, const double* A, std::size_t AStride, const double* B,
                      std::size_t BStride, double* Out);
// ChildBlock and TransformBlock over Count patterns: pattern p's blocks at A + p * APattern,
// B + p * BPattern (0 repeats one block) and Out + p * Rates * States, its largest entry (or
// magnitude) in Best[p]. The same values as the blocks one by one.
void ChildRows(int States, int Rates, std::size_t Count, const double* PT, const double* A, std::size_t AStride,
               std::size_t APattern, const double* B, std::size_t BStride, std::size_t BPattern, double* Out, double* Best);
void TransformRows(int States, int Rates, std::size_t Count, const double* M, const double* A, std::size_t AStride,
                   std::size_t APattern, const double* B, std::size_t BStride, std::size_t BPattern, double* Out,
                   double* Best);
// ChildBlock over Count blocks gathered: block p from A[p] and B[p], into Out + p * Rates * States,
// its largest entry in Best[p].
void ChildGather(int States, int Rates, std::size_t Count, const double* PT, const double* const* A, std::size_t AStride,
                 const double* const* B, std::size_t BStride, double* Out, double* Best);
// Out[p] := sum_i X[p * N + i] * Y[i] for p < Count.
void RowDots(std::size_t Count, std::size_t N, const double* X, const double* Y, double* Out);
// Out[i] := sum_k sum_s F[s] * A[i][k][s] * B[i][k][s] (* C[i][k][s] when C[i] is given) for
// i < Count (C null: no third).
void SiteRows(int States, int Rates, const double* F, std::size_t Count, const double* const* A, const double* const* B,
              const double* const* C, double* Out);
// The running products of the log-likelihood sum, four lanes (site i of a group in lane i): for
// each group of four sites whose Simple flags are all set and whose L / Rates * Keep all lie in
// [2^-1000, 2^500], each lane's product takes its factor and is renormalised to [1, 2), the
// binary exponent going to Exp; Done[g] tells whether group g was taken (else nothing changed).
// Both paths give identical bits.
void ProductRows(std::size_t Groups, const double* L, const std::uint8_t* Simple, double Rates, double Keep, double* Prod,
                 std::int64_t* Exp, std::uint8_t* Done);
// Prod := Prod * Factor renormalised to [1, 2), its binary exponent added to Exp.
inline void MulRenormalised(double& Prod, std::int64_t& Exp, double Factor) {
  double prod = Prod * Factor;
  std::uint64_t bits;
  __builtin_memcpy(&bits, &prod, sizeof bits);
  Exp += static_cast<std::int64_t>((bits >> 52) & 0x7ff) - 1023;
  bits = (bits & ~(std::uint64_t(0x7ff) << 52)) | (std::uint64_t(1023) << 52);
  __builtin_memcpy(&prod, &bits, sizeof bits);
  Prod = prod;
}
// Multiplies N values by Factor.
void ScaleBlock(double* Values, std::size_t N, double Factor);
// True when the AVX2+FMA path is in use.
bool UsingAvx2();
// For tests: force the portable path (false) or the fastest available (true).
void SelectFastPath(bool Fast);

}  // namespace orva::mlkernel
