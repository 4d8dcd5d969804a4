#pragma once
// Dense linear algebra for the substitution models' rate matrices (4 x 4 and 20 x 20): square
// matrices held as rows, Gauss-Jordan inversion with full pivoting, the Jacobi method for
// symmetric matrices and the eigen system of a general real matrix by balancing, reduction to
// Hessenberg form and the double-shift QR algorithm with back substitution (the classic
// BALANC, ELMHES, ELTRAN, HQR2, BALBAK path). Every routine works on the index range Lo..Hi
// that its caller passes and has no state outside its arguments, so threads may run them at
// once on different matrices.

#include <cstdint>
#include <vector>

namespace orva {

// Values are doubles; the name stays for the callers that know it.
using TExtendedMatrix = std::vector<std::vector<double>>;
using ArrayOfExtended = std::vector<double>;

struct TComplex {
  double Re = 0;
  double Im = 0;
};

// Hqr2's code when the QR iteration did not converge is -en; a matrix with a value that is not
// finite gives this code from EigenDecompose without any iteration.
inline constexpr int EigenNotFinite = -1000000;

void CreateExtendedMatrix(TExtendedMatrix& M, int N);
void FreeExtendedMatrix(TExtendedMatrix& M, int N);
void CopyExtendedMatrix(TExtendedMatrix& Dst, const TExtendedMatrix& Src, int Lo, int Hi);
void SwapExtended(double& X, double& Y);
void SwapMatrixColumns(int I, int J, TExtendedMatrix& M, int Lo, int Hi);
void SwapMatrixRows(int I, int J, TExtendedMatrix& M, int Lo, int Hi);

// AInv := A^-1 (A unchanged): 0, or -1 when a pivot magnitude is below 1.42108e-14 or A holds
// a value that is not finite (AInv is then not to be used).
int InvertMatrix(const TExtendedMatrix& A, int Lo, int Hi, TExtendedMatrix& AInv);

// Eigenvalues of the symmetric A (upper triangle read) into D in descending order, eigenvectors
// into the columns of V with a non-negative first component; A is destroyed. 0 converged (also
// for an already diagonal matrix, which needs no rotation), -2 beyond MaxIter rotations (D and V
// then hold the current approximation), -2 too for a matrix with a value that is not finite.
int JacobiEigen(TExtendedMatrix& A, int Lo, int Hi, int MaxIter, double Tol, TExtendedMatrix& V,
                ArrayOfExtended& D);

// Eigenvalues of the general real A into W (Hi + 1 entries), eigenvectors into Z (a complex pair
// holds the real part of its vector in the first column and the imaginary part in the next);
// A is destroyed. Returns Hqr2's code: 0, or -en when the iteration did not converge (Z then
// holds no eigenvectors); EigenNotFinite for a matrix with a value that is not finite.
int EigenDecompose(TExtendedMatrix& A, int Lo, int Hi, std::vector<TComplex>& W, TExtendedMatrix& Z);

// The steps of EigenDecompose.
void BalanceMatrix(TExtendedMatrix& A, int Lo, int Hi, int& Low, int& Igh, ArrayOfExtended& Scale);
void ElmHes(TExtendedMatrix& A, int Lo, int Hi, int Low, int Igh, std::vector<std::int32_t>& Int);
void ElTran(const TExtendedMatrix& A, int Lo, int Hi, int Low, int Igh, const std::vector<std::int32_t>& Int,
            TExtendedMatrix& Z);
int Hqr2(TExtendedMatrix& H, int Lo, int Hi, int Low, int Igh, std::vector<TComplex>& W, TExtendedMatrix& Z);
void BalBak(TExtendedMatrix& Z, int Lo, int Hi, int Low, int Igh, const ArrayOfExtended& Scale, int M);

}  // namespace orva

namespace orva {

// The eigen system of a rate matrix Q (N x N, unchanged) for transition matrices
// P(t) = U diag(exp(Values t)) UInv. With SqrtFreq (square roots of N positive frequencies) the
// symmetric route first: Jacobi on diag(SqrtFreq) Q diag(1/SqrtFreq) with at most JacobiRotations
// rotations; when it does not converge, or without SqrtFreq, the general decomposition. A failed
// decomposition, a complex pair (imaginary part above 1e-10 of the largest eigenvalue) or a
// singular eigenvector matrix raises an error naming Model; the outputs are then not written,
// so no transition matrix is ever made from a partial result.
void DecomposeRateMatrix(const TExtendedMatrix& Q, int N, const double* SqrtFreq, int JacobiRotations,
                         ArrayOfExtended& Values, TExtendedMatrix& U, TExtendedMatrix& UInv, const char* Model);

}  // namespace orva
