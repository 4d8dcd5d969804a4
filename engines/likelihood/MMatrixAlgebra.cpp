/*
 * Splits a rate matrix into eigenvalues, eigenvectors and their inverse, with the dense matrix
 * routines this needs. DecomposeRateMatrix takes the symmetric route through JacobiEigen when it
 * is given square-root frequencies, and falls back on EigenDecompose for a general matrix; either
 * way InvertMatrix supplies the inverse vectors. EigenDecompose runs a fixed chain, BalanceMatrix,
 * ElmHes, ElTran, Hqr2, BalBak, whose steps pass state on inside the matrix itself and in the
 * scale and pivot arrays, so the order cannot change. Index ranges are inclusive and arrays are
 * indexed by absolute position. The numeric routines report failure by a nonzero code;
 * DecomposeRateMatrix turns it into an exception.
 */
#include "engines/likelihood/MMatrixAlgebra.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/EOrvaError.h"

namespace orva {

namespace {

// Bounds are inclusive. The callers test this before pivoting or iterating, because comparisons
// with NaN are false and would mislead the pivot searches and convergence tests.
bool AllFinite(const TExtendedMatrix& A, int Lo, int Hi) {
  for (int i = Lo; i <= Hi; ++i)
    for (int j = Lo; j <= Hi; ++j)
      if (!std::isfinite(A[i][j])) return false;
  return true;
}

double Pythag(double A, double B) {
  const double a = std::fabs(A), b = std::fabs(B);
  const double m = std::max(a, b), n = std::min(a, b);
  if (m == 0) return 0;
  const double r = n / m;
  return m * std::sqrt(1 + r * r);
}

int SignOf(double X) { return X < 0 ? -1 : 1; }

// Drops the sign of A and takes that of B; a B of zero, even negative zero, counts as positive.
double CopySign(double A, double B) { return B < 0 ? -std::fabs(A) : std::fabs(A); }

// Computes (Ar + i Ai) / (Br + i Bi), scaling by the divisor's size first to keep the squares in
// range. The divisor must not be zero. Inputs come by value, so Cr and Ci may be the same
// variables as the operands.
void ComplexDivide(double& Cr, double& Ci, double Ar, double Ai, double Br, double Bi) {
  const double s = std::fabs(Br) + std::fabs(Bi);
  const double ars = Ar / s, ais = Ai / s, brs = Br / s, bis = Bi / s;
  const double d = brs * brs + bis * bis;
  Cr = (ars * brs + ais * bis) / d;
  Ci = (ais * brs - ars * bis) / d;
}

}  // namespace

// Old contents are dropped and every entry becomes zero; a negative N gives an empty matrix.
void CreateExtendedMatrix(TExtendedMatrix& M, int N) {
  M.assign(static_cast<std::size_t>(std::max(N, 0)), std::vector<double>(static_cast<std::size_t>(std::max(N, 0)), 0.0));
}

// Swapping with a temporary releases the storage, which clear() would keep as capacity.
void FreeExtendedMatrix(TExtendedMatrix& M, int) { TExtendedMatrix().swap(M); }

// Dst must already have the size; entries outside Lo..Hi keep their values.
void CopyExtendedMatrix(TExtendedMatrix& Dst, const TExtendedMatrix& Src, int Lo, int Hi) {
  for (int i = Lo; i <= Hi; ++i)
    for (int j = Lo; j <= Hi; ++j) Dst[i][j] = Src[i][j];
}

void SwapExtended(double& X, double& Y) { std::swap(X, Y); }

void SwapMatrixColumns(int I, int J, TExtendedMatrix& M, int Lo, int Hi) {
  for (int k = Lo; k <= Hi; ++k) std::swap(M[k][I], M[k][J]);
}

void SwapMatrixRows(int I, int J, TExtendedMatrix& M, int Lo, int Hi) {
  for (int k = Lo; k <= Hi; ++k) std::swap(M[I][k], M[J][k]);
}

// Gauss-Jordan elimination with full pivoting, done in place in AInv, which must already be sized.
// Returns 0, or -1 for a non-finite or numerically singular matrix; after -1 AInv holds a plain
// copy or a half-reduced matrix and must not be used.
int InvertMatrix(const TExtendedMatrix& A, int Lo, int Hi, TExtendedMatrix& AInv) {
  CopyExtendedMatrix(AInv, A, Lo, Hi);
  if (!AllFinite(A, Lo, Hi)) return -1;
  const std::size_t n = static_cast<std::size_t>(Hi + 1);
  std::vector<int> pivRow(n), pivCol(n);
  std::vector<double> work(n);
  for (int i = Lo; i <= Hi; ++i) {
    int pr = i, pc = i;
    double big = std::fabs(AInv[i][i]);
    for (int r = i; r <= Hi; ++r)
      for (int c = i; c <= Hi; ++c)
        if (std::fabs(AInv[r][c]) > big) {
          big = std::fabs(AInv[r][c]);
          pr = r;
          pc = c;
        }
    // The limit is absolute, not relative to the entries, so the scale of A affects what counts as
    // singular.
    if (big < 1.42108e-14) return -1;
    pivRow[i] = pr;
    pivCol[i] = pc;
    if (pr != i) SwapMatrixRows(pr, i, AInv, Lo, Hi);
    if (pc != i) SwapMatrixColumns(pc, i, AInv, Lo, Hi);
    const double pivot = AInv[i][i];
    // Column i would become a unit column, so its place is reused for the inverse: the multipliers
    // move to work and the column is preset to the unit vector. In a 1 by 1 matrix holding 4, the
    // entry becomes 1 and then 1 / 4 = 0.25.
    for (int k = Lo; k <= Hi; ++k) {
      if (k == i) {
        work[k] = 0;
        AInv[i][i] = 1;
      } else {
        work[k] = AInv[k][i];
        AInv[k][i] = 0;
      }
    }
    for (int c = Lo; c <= Hi; ++c) AInv[i][c] /= pivot;
    for (int k = Lo; k <= Hi; ++k) {
      if (k == i || work[k] == 0) continue;
      for (int c = Lo; c <= Hi; ++c) AInv[k][c] -= work[k] * AInv[i][c];
    }
  }
  // The exchanges are undone in reverse order and with roles swapped: a column exchange in A is a
  // row exchange in its inverse, and a row exchange is a column exchange.
  for (int i = Hi; i >= Lo; --i)
    if (pivCol[i] != i) SwapMatrixRows(pivCol[i], i, AInv, Lo, Hi);
  for (int i = Hi; i >= Lo; --i)
    if (pivRow[i] != i) SwapMatrixColumns(pivRow[i], i, AInv, Lo, Hi);
  return 0;
}

// Diagonalises a symmetric matrix by rotating away the largest off-diagonal entry each time. Reads
// and updates just the upper triangle of A, which is destroyed. D receives the eigenvalues in
// descending order and the columns of V the matching vectors. Returns -2 for non-finite input or
// when more than MaxIter rotations were made; D and V are then still filled, but are no
// decomposition.
int JacobiEigen(TExtendedMatrix& A, int Lo, int Hi, int MaxIter, double Tol, TExtendedMatrix& V,
                ArrayOfExtended& D) {
  if (D.size() < static_cast<std::size_t>(Hi + 1)) D.resize(static_cast<std::size_t>(Hi + 1));
  for (int i = Lo; i <= Hi; ++i)
    for (int j = Lo; j <= Hi; ++j) V[i][j] = i == j ? 1 : 0;
  bool finite = true;
  for (int i = Lo; i <= Hi; ++i)
    for (int j = i; j <= Hi; ++j) finite = finite && std::isfinite(A[i][j]);
  int result = 0;
  if (!finite) {
    result = -2;
  } else {
    double sd = 0, off = 0;
    for (int i = Lo; i <= Hi; ++i) {
      sd += A[i][i] * A[i][i];
      for (int j = i + 1; j <= Hi; ++j) off += A[i][j] * A[i][j];
    }
    // The squared norm of the whole matrix, which rotations leave unchanged. The diagonal's share
    // sd grows towards it, so comparing the two measures what is left off the diagonal.
    const double f = sd + 2 * off;
    int rotations = 0;
    while (true) {
      int p = -1, q = -1;
      double big = 0;
      for (int i = Lo; i <= Hi; ++i)
        for (int j = i + 1; j <= Hi; ++j)
          if (std::fabs(A[i][j]) > big) {
            big = std::fabs(A[i][j]);
            p = i;
            q = j;
          }
      if (p < 0) break;  // nothing left above the diagonal: already diagonal
      const double apq = A[p][q];
      const double diff = A[p][p] - A[q][q];
      double c, s;
      // Equal diagonal entries call for a 45 degree turn, the sign following apq. Otherwise the
      // angle comes from tan(2a) = 2 * apq / diff, with c at least 0.707, which picks the smaller
      // of the possible turns.
      if (diff == 0) {
        c = 0.70710678118654752438;
        s = SignOf(apq) * c;
      } else {
        const double t = 2 * apq * SignOf(diff);
        const double u = std::fabs(diff);
        const double r = Pythag(u, t);
        c = std::sqrt(0.5 * (1 + u / r));
        s = 0.5 * t / (r * c);
      }
      for (int k = Lo; k <= Hi; ++k) {
        const double vp = V[k][p], vq = V[k][q];
        V[k][p] = c * vp + s * vq;
        V[k][q] = c * vq - s * vp;
      }
      auto rot = [&](double& x, double& y) {
        const double a = x, b = y;
        x = c * a + s * b;
        y = c * b - s * a;
      };
      // Three ranges are needed because an entry is stored with its smaller index first: k before
      // p, between p and q, and after q address different cells of the upper triangle.
      for (int k = Lo; k < p; ++k) rot(A[k][p], A[k][q]);
      for (int k = p + 1; k < q; ++k) rot(A[p][k], A[k][q]);
      for (int k = q + 1; k <= Hi; ++k) rot(A[p][k], A[q][k]);
      // Zeroing the pair apq moves exactly its 2 * apq * apq onto the diagonal. For the rows (2,
      // 1) and (1, 2), sd is 8 and f is 10; one rotation raises sd to 10, the diagonal becomes 3
      // and 1, and the test below ends the loop.
      sd += 2 * apq * apq;
      const double g = 2 * c * s * apq;
      const double app = A[p][p], aqq = A[q][q];
      A[p][p] = g + c * c * app + s * s * aqq;
      A[q][q] = s * s * app + c * c * aqq - g;
      A[p][q] = 0;
      ++rotations;
      if (rotations > MaxIter) {
        result = -2;
        break;
      }
      if (std::fabs(1 - f / sd) < Tol) break;
    }
  }
  for (int i = Lo; i <= Hi; ++i) D[i] = A[i][i];
  // Selection sort; the columns of V move with the values so that pairs stay matched.
  for (int i = Lo; i < Hi; ++i) {
    int k = i;
    for (int j = i + 1; j <= Hi; ++j)
      if (D[j] > D[k]) k = j;
    std::swap(D[i], D[k]);
    SwapMatrixColumns(i, k, V, Lo, Hi);
  }
  // An eigenvector is fixed only up to its sign, so the first component is made non-negative to
  // give a repeatable result.
  for (int j = Lo; j <= Hi; ++j)
    if (V[Lo][j] < 0)
      for (int k = Lo; k <= Hi; ++k) V[k][j] = -V[k][j];
  return result;
}

// Permutes and scales A by a similarity, leaving the eigenvalues unchanged. Outside Low..Igh the
// matrix is already triangular and Scale holds the index of the exchange partner; inside it holds
// the scaling factor. BalBak needs both to restore the vectors.
void BalanceMatrix(TExtendedMatrix& A, int Lo, int Hi, int& Low, int& Igh, ArrayOfExtended& Scale) {
  constexpr double radix = 2, b2 = radix * radix;
  int k = Lo, l = Hi;
  // Rows beyond l and columns before k already hold zeros in the exchanged positions, so the swaps
  // can stop at those borders.
  auto exchange = [&](int j, int m) {
    Scale[m] = j;
    if (j == m) return;
    for (int i = Lo; i <= l; ++i) std::swap(A[i][j], A[i][m]);
    for (int i = k; i <= Hi; ++i) std::swap(A[j][i], A[m][i]);
  };
  // Rows isolating an eigenvalue go to the bottom.
  bool found = true;
  while (found) {
    found = false;
    // A row with no off-diagonal entry in the active columns has its eigenvalue on the diagonal.
    // Each find shrinks the window and may isolate another row, hence the restart.
    for (int j = l; j >= Lo; --j) {
      bool isolated = true;
      for (int i = Lo; i <= l && isolated; ++i)
        if (i != j && A[j][i] != 0) isolated = false;
      if (isolated) {
        exchange(j, l);
        // The matrix was permuted to fully triangular form. Scale[Lo] now holds an index rather
        // than a factor, which is why BalBak skips scaling when Igh equals Low.
        if (l == Lo) {
          Low = k;
          Igh = l;
          return;
        }
        --l;
        found = true;
        break;
      }
    }
  }
  // Columns isolating an eigenvalue go to the left.
  found = true;
  while (found) {
    found = false;
    for (int j = k; j <= l; ++j) {
      bool isolated = true;
      for (int i = k; i <= l && isolated; ++i)
        if (i != j && A[i][j] != 0) isolated = false;
      if (isolated) {
        exchange(j, k);
        ++k;
        found = true;
        break;
      }
    }
  }
  for (int i = k; i <= l; ++i) Scale[i] = 1;
  bool noconv = true;
  while (noconv) {
    noconv = false;
    for (int i = k; i <= l; ++i) {
      double c = 0, r = 0;
      for (int j = k; j <= l; ++j) {
        if (j == i) continue;
        c += std::fabs(A[j][i]);
        r += std::fabs(A[i][j]);
      }
      // With a zero norm the doubling or halving loops below would never end.
      if (c == 0 || r == 0) continue;
      // Factors are powers of two, so scaling adds no rounding error short of underflow or
      // overflow. With c = 1 and r = 16, g is 8, f goes to 4 and c to 16; (16 + 16) / 4 = 8 is
      // below 0.95 * 17, so the row is divided by 4 and the column multiplied by 4, making both
      // norms 4.
      double g = r / radix, f = 1;
      const double s = c + r;
      while (c < g) {
        f *= radix;
        c *= b2;
      }
      g = r * radix;
      while (c >= g) {
        f /= radix;
        c /= b2;
      }
      // Demanding a gain of at least 5 percent keeps the sweeps from repeating for negligible
      // changes.
      if ((c + r) / f < 0.95 * s) {
        g = 1 / f;
        Scale[i] *= f;
        noconv = true;
        for (int j = k; j <= Hi; ++j) A[i][j] *= g;
        for (int j = Lo; j <= l; ++j) A[j][i] *= f;
      }
    }
  }
  Low = k;
  Igh = l;
}

// Reduces Low..Igh to upper Hessenberg form by elimination with row pivoting. The multipliers stay
// in the cells they cleared below the subdiagonal, and Int[m] keeps the pivot row; ElTran reads
// both.
void ElmHes(TExtendedMatrix& A, int Lo, int Hi, int Low, int Igh, std::vector<std::int32_t>& Int) {
  for (int m = Low + 1; m <= Igh - 1; ++m) {
    const int mm1 = m - 1;
    double x = 0;
    int i = m;
    for (int j = m; j <= Igh; ++j)
      if (std::fabs(A[j][mm1]) > std::fabs(x)) {
        x = A[j][mm1];
        i = j;
      }
    Int[m] = i;
    if (i != m) {
      // Starts at column mm1, so multipliers of earlier columns are not moved; ElTran relies on
      // that layout. The matching column exchange keeps this a similarity.
      for (int j = mm1; j <= Hi; ++j) std::swap(A[i][j], A[m][j]);
      for (int j = Lo; j <= Igh; ++j) std::swap(A[j][i], A[j][m]);
    }
    if (x == 0) continue;
    for (int r = m + 1; r <= Igh; ++r) {
      double y = A[r][mm1];
      if (y == 0) continue;
      y /= x;
      A[r][mm1] = y;
      // The row operation is paired with the inverse column operation on the next line; without it
      // the eigenvalues would change.
      for (int j = m; j <= Hi; ++j) A[r][j] -= y * A[m][j];
      for (int j = Lo; j <= Igh; ++j) A[j][m] += y * A[j][r];
    }
  }
}

// Builds in Z the transformation ElmHes applied, replaying its steps from last to first. Must run
// before Hqr2, which overwrites the stored multipliers.
void ElTran(const TExtendedMatrix& A, int Lo, int Hi, int Low, int Igh, const std::vector<std::int32_t>& Int,
            TExtendedMatrix& Z) {
  for (int i = Lo; i <= Hi; ++i)
    for (int j = Lo; j <= Hi; ++j) Z[i][j] = i == j ? 1 : 0;
  for (int mp = Igh - 1; mp >= Low + 1; --mp) {
    for (int i = mp + 1; i <= Igh; ++i) Z[i][mp] = A[i][mp - 1];
    const int i = Int[mp];
    if (i == mp) continue;
    for (int j = mp; j <= Igh; ++j) {
      Z[mp][j] = Z[i][j];
      Z[i][j] = 0;
    }
    Z[i][mp] = 1;
  }
}

// Finds the eigenvalues of the Hessenberg matrix H by the double-shift QR method and turns Z into
// the eigenvectors of the matrix before ElmHes. H is destroyed. A complex pair takes two
// neighbouring places in W, positive imaginary part first, and two columns of Z, real then
// imaginary part. Returns 0, or -en when the iterations run out; a block reaching that point spans
// at least three rows, so en is at least 2 and the code is nonzero.
int Hqr2(TExtendedMatrix& H, int Lo, int Hi, int Low, int Igh, std::vector<TComplex>& W, TExtendedMatrix& Z) {
  const int n = Hi;
  double norm = 0;
  int k = Lo;
  for (int i = Lo; i <= n; ++i) {
    for (int j = k; j <= n; ++j) norm += std::fabs(H[i][j]);
    k = i;
    if (i < Low || i > Igh) {
      W[i].Re = H[i][i];
      W[i].Im = 0;
    }
  }
  int en = Igh;
  // Sum of the shifts subtracted from the diagonal so far; it is added back whenever a root is
  // accepted.
  double t = 0;
  // One budget shared by all eigenvalues: a 4 by 4 matrix gets 120 iterations in total.
  int itn = 30 * (Hi - Lo + 1);
  double p = 0, q = 0, r = 0, s = 0, w = 0, x = 0, y = 0, zz = 0;
  while (en >= Low) {
    int its = 0;
    int na = en - 1;
    int enm2 = na - 1;
    while (true) {
      int l = en;
      // Looks upward for a subdiagonal entry so small that adding it to its diagonal neighbours
      // changes nothing in floating point; the active block starts there.
      for (; l > Low; --l) {
        s = std::fabs(H[l - 1][l - 1]) + std::fabs(H[l][l]);
        if (s == 0) s = norm;
        const double tst1 = s, tst2 = tst1 + std::fabs(H[l][l - 1]);
        if (tst2 == tst1) break;
      }
      x = H[en][en];
      if (l == en) {  // one root
        H[en][en] = x + t;
        W[en].Re = H[en][en];
        W[en].Im = 0;
        en = na;
        break;
      }
      y = H[na][na];
      w = H[en][na] * H[na][en];
      if (l == na) {  // two roots
        p = (y - x) / 2;
        q = p * p + w;
        zz = std::sqrt(std::fabs(q));
        H[en][en] = x + t;
        x = H[en][en];
        H[na][na] = y + t;
        // The root zz is added with the sign of p to avoid cancellation, and the other root
        // follows from the product. For the block (2, 1), (1, 2): p = 0, q = 1, zz = 1, giving 2 +
        // 1 = 3 and 2 - 1 / 1 = 1.
        if (q >= 0) {
          zz = p + CopySign(zz, p);
          W[na].Re = x + zz;
          W[en].Re = W[na].Re;
          if (zz != 0) W[en].Re = x - w / zz;
          W[na].Im = 0;
          W[en].Im = 0;
          x = H[en][na];
          s = std::fabs(x) + std::fabs(zz);
          p = x / s;
          q = zz / s;
          r = std::sqrt(p * p + q * q);
          p /= r;
          q /= r;
          // Rotates the block to triangular form. Full rows and columns are updated, not just the
          // active block, because the back substitution needs the whole triangular matrix; Z takes
          // the same rotation.
          for (int j = na; j <= n; ++j) {
            zz = H[na][j];
            H[na][j] = q * zz + p * H[en][j];
            H[en][j] = q * H[en][j] - p * zz;
          }
          for (int i = Lo; i <= en; ++i) {
            zz = H[i][na];
            H[i][na] = q * zz + p * H[i][en];
            H[i][en] = q * H[i][en] - p * zz;
          }
          for (int i = Low; i <= Igh; ++i) {
            zz = Z[i][na];
            Z[i][na] = q * zz + p * Z[i][en];
            Z[i][en] = q * Z[i][en] - p * zz;
          }
        } else {
          W[na].Re = x + p;
          W[en].Re = x + p;
          W[na].Im = zz;
          W[en].Im = -zz;
        }
        en = enm2;
        break;
      }
      if (itn == 0) return -en;
      // After 10 and 20 steps without a root, an unusual shift breaks a possible cycle.
      if (its == 10 || its == 20) {  // exceptional shift
        t += x;
        for (int i = Low; i <= en; ++i) H[i][i] -= x;
        s = std::fabs(H[en][na]) + std::fabs(H[na][enm2]);
        x = 0.75 * s;
        y = x;
        w = -0.4375 * s * s;
      }
      ++its;
      --itn;
      // Searches for two consecutive small subdiagonal entries, so that the QR step can begin at
      // row m instead of the top of the block. p, q and r leave the loop holding the first column
      // of that step.
      int m = enm2;
      for (; m >= l; --m) {
        zz = H[m][m];
        r = x - zz;
        s = y - zz;
        p = (r * s - w) / H[m + 1][m] + H[m][m + 1];
        q = H[m + 1][m + 1] - zz - r - s;
        r = H[m + 2][m + 1];
        s = std::fabs(p) + std::fabs(q) + std::fabs(r);
        p /= s;
        q /= s;
        r /= s;
        if (m == l) break;
        const double tst1 = std::fabs(p) * (std::fabs(H[m - 1][m - 1]) + std::fabs(zz) + std::fabs(H[m + 1][m + 1]));
        const double tst2 = tst1 + std::fabs(H[m][m - 1]) * (std::fabs(q) + std::fabs(r));
        if (tst2 == tst1) break;
      }
      // Clears the cells below the subdiagonal, where multipliers from ElmHes or remains of
      // earlier steps may lie, before the sweep uses them.
      for (int i = m + 2; i <= en; ++i) {
        H[i][i - 2] = 0;
        if (i != m + 2) H[i][i - 3] = 0;
      }
      // Each pass applies a reflection to three rows and columns, pushing the bulge one place
      // down; the last pass has just two rows left.
      for (int kk = m; kk <= na; ++kk) {
        const bool notlas = kk != na;
        if (kk != m) {
          p = H[kk][kk - 1];
          q = H[kk + 1][kk - 1];
          r = notlas ? H[kk + 2][kk - 1] : 0;
          x = std::fabs(p) + std::fabs(q) + std::fabs(r);
          if (x == 0) continue;
          p /= x;
          q /= x;
          r /= x;
        }
        s = CopySign(std::sqrt(p * p + q * q + r * r), p);
        if (kk != m)
          H[kk][kk - 1] = -s * x;
        else if (l != m)
          H[kk][kk - 1] = -H[kk][kk - 1];
        p += s;
        x = p / s;
        y = q / s;
        zz = r / s;
        q /= p;
        r /= p;
        const int jmax = std::min(en, kk + 3);
        if (!notlas) {
          for (int j = kk; j <= n; ++j) {
            p = H[kk][j] + q * H[kk + 1][j];
            H[kk][j] -= p * x;
            H[kk + 1][j] -= p * y;
          }
          for (int i = Lo; i <= jmax; ++i) {
            p = x * H[i][kk] + y * H[i][kk + 1];
            H[i][kk] -= p;
            H[i][kk + 1] -= p * q;
          }
          for (int i = Low; i <= Igh; ++i) {
            p = x * Z[i][kk] + y * Z[i][kk + 1];
            Z[i][kk] -= p;
            Z[i][kk + 1] -= p * q;
          }
        } else {
          for (int j = kk; j <= n; ++j) {
            p = H[kk][j] + q * H[kk + 1][j] + r * H[kk + 2][j];
            H[kk][j] -= p * x;
            H[kk + 1][j] -= p * y;
            H[kk + 2][j] -= p * zz;
          }
          for (int i = Lo; i <= jmax; ++i) {
            p = x * H[i][kk] + y * H[i][kk + 1] + zz * H[i][kk + 2];
            H[i][kk] -= p;
            H[i][kk + 1] -= p * q;
            H[i][kk + 2] -= p * r;
          }
          for (int i = Low; i <= Igh; ++i) {
            p = x * Z[i][kk] + y * Z[i][kk + 1] + zz * Z[i][kk + 2];
            Z[i][kk] -= p;
            Z[i][kk + 1] -= p * q;
            Z[i][kk + 2] -= p * r;
          }
        }
      }
    }
  }
  // With an all-zero matrix Z is already a valid set of vectors, and the substitute pivots below,
  // which derive from norm, would be zero.
  if (norm == 0) return 0;
  // Back substitution for the vectors of the upper triangular form.
  for (en = n; en >= Lo; --en) {
    p = W[en].Re;
    q = W[en].Im;
    const int na = en - 1;
    if (q == 0) {
      int m = en;
      H[en][en] = 1;
      for (int i = na; i >= Lo; --i) {
        w = H[i][i] - p;
        r = 0;
        for (int j = m; j <= en; ++j) r += H[i][j] * H[j][en];
        // The lower row of a 2 by 2 block cannot be solved alone; its values are kept and used
        // with the row above in the next pass.
        if (W[i].Im < 0) {
          zz = w;
          s = r;
          continue;
        }
        m = i;
        if (W[i].Im == 0) {
          t = w;
          // A repeated eigenvalue gives a zero pivot. It is replaced by a value just small enough
          // to vanish when added to norm, so the division stays possible.
          if (t == 0) {
            t = norm;
            do t *= 0.01; while (norm + t > norm);
          }
          H[i][en] = -r / t;
        } else {
          x = H[i][i + 1];
          y = H[i + 1][i];
          q = (W[i].Re - p) * (W[i].Re - p) + W[i].Im * W[i].Im;
          t = (x * s - zz * r) / q;
          H[i][en] = t;
          if (std::fabs(x) > std::fabs(zz))
            H[i + 1][en] = (-r - w * t) / x;
          else
            H[i + 1][en] = (-s - y * t) / zz;
        }
        t = std::fabs(H[i][en]);
        // True once 1 / t is lost to rounding, at about 1e8; the vector is then scaled down before
        // it can overflow.
        if (t != 0 && t + 1 / t <= t)
          for (int j = i; j <= en; ++j) H[j][en] /= t;
      }
    } else if (q < 0) {
      int m = na;
      if (std::fabs(H[en][na]) > std::fabs(H[na][en])) {
        H[na][na] = q / H[en][na];
        H[na][en] = -(H[en][en] - p) / H[en][na];
      } else {
        ComplexDivide(H[na][na], H[na][en], 0, -H[na][en], H[na][na] - p, q);
      }
      H[en][na] = 0;
      H[en][en] = 1;
      for (int i = na - 1; i >= Lo; --i) {
        w = H[i][i] - p;
        double ra = 0, sa = 0;
        for (int j = m; j <= en; ++j) {
          ra += H[i][j] * H[j][na];
          sa += H[i][j] * H[j][en];
        }
        if (W[i].Im < 0) {
          zz = w;
          r = ra;
          s = sa;
          continue;
        }
        m = i;
        if (W[i].Im == 0) {
          ComplexDivide(H[i][na], H[i][en], -ra, -sa, w, q);
        } else {
          x = H[i][i + 1];
          y = H[i + 1][i];
          double vr = (W[i].Re - p) * (W[i].Re - p) + W[i].Im * W[i].Im - q * q;
          const double vi = (W[i].Re - p) * 2 * q;
          if (vr == 0 && vi == 0) {
            const double tst1 = norm * (std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) + std::fabs(zz));
            vr = tst1;
            do vr *= 0.01; while (tst1 + vr > tst1);
          }
          ComplexDivide(H[i][na], H[i][en], x * r - zz * ra + q * sa, x * s - zz * sa - q * ra, vr, vi);
          if (std::fabs(x) > std::fabs(zz) + std::fabs(q)) {
            H[i + 1][na] = (-ra - w * H[i][na] + q * H[i][en]) / x;
            H[i + 1][en] = (-sa - w * H[i][en] - q * H[i][na]) / x;
          } else {
            ComplexDivide(H[i + 1][na], H[i + 1][en], -r - y * H[i][na], -s - y * H[i][en], zz, q);
          }
        }
        t = std::max(std::fabs(H[i][na]), std::fabs(H[i][en]));
        if (t != 0 && t + 1 / t <= t)
          for (int j = i; j <= en; ++j) {
            H[j][na] /= t;
            H[j][en] /= t;
          }
      }
    }
  }
  for (int i = Lo; i <= n; ++i)
    if (i < Low || i > Igh)
      for (int j = i; j <= n; ++j) Z[i][j] = H[i][j];
  // Multiplies Z by the triangular vectors in place. Column j needs the old columns up to j, so
  // the work must go from right to left.
  for (int j = n; j >= Low; --j) {
    const int m = std::min(j, Igh);
    for (int i = Low; i <= Igh; ++i) {
      zz = 0;
      for (int kk = Low; kk <= m; ++kk) zz += Z[i][kk] * H[kk][j];
      Z[i][j] = zz;
    }
  }
  return 0;
}

// Undoes BalanceMatrix on the rows of Z, in columns Lo..M: scaling first, then the exchanges in
// reverse order, the left ones from Low - 1 down and the bottom ones from Igh + 1 up.
void BalBak(TExtendedMatrix& Z, int Lo, int Hi, int Low, int Igh, const ArrayOfExtended& Scale, int M) {
  if (M < Lo) return;
  if (Igh != Low)
    for (int i = Low; i <= Igh; ++i)
      for (int j = Lo; j <= M; ++j) Z[i][j] *= Scale[i];
  for (int i = Low - 1; i >= Lo; --i) {
    const int k = static_cast<int>(Scale[i]);
    if (k != i) SwapMatrixRows(i, k, Z, Lo, M);
  }
  for (int i = Igh + 1; i <= Hi; ++i) {
    const int k = static_cast<int>(Scale[i]);
    if (k != i) SwapMatrixRows(i, k, Z, Lo, M);
  }
}

// Eigenvalues and right eigenvectors of a general real matrix, neither sorted nor normalised. A is
// destroyed, W grows if needed, and Z must already be sized. On a nonzero code the vectors in Z
// are not usable.
int EigenDecompose(TExtendedMatrix& A, int Lo, int Hi, std::vector<TComplex>& W, TExtendedMatrix& Z) {
  const std::size_t n = static_cast<std::size_t>(Hi + 1);
  if (W.size() < n) W.resize(n);
  if (!AllFinite(A, Lo, Hi)) return EigenNotFinite;
  ArrayOfExtended scale(n, 1.0);
  std::vector<std::int32_t> perm(n, 0);
  int low = Lo, igh = Hi;
  BalanceMatrix(A, Lo, Hi, low, igh, scale);
  ElmHes(A, Lo, Hi, low, igh, perm);
  ElTran(A, Lo, Hi, low, igh, perm, Z);
  const int code = Hqr2(A, Lo, Hi, low, igh, W, Z);
  if (code == 0) BalBak(Z, Lo, Hi, low, igh, scale, Hi);
  return code;
}

}  // namespace orva

namespace orva {

// Produces Q = U * diag(Values) * UInv for N states. A non-null SqrtFreq must hold nonzero square
// roots of frequencies under which Q is reversible; null selects the general route. Outputs are
// assigned at the very end, so an exception from a failed decomposition leaves them as they were.
void DecomposeRateMatrix(const TExtendedMatrix& Q, int N, const double* SqrtFreq, int JacobiRotations,
                         ArrayOfExtended& Values, TExtendedMatrix& U, TExtendedMatrix& UInv, const char* Model) {
  const int hi = N - 1;
  TExtendedMatrix A, V, VInv;
  CreateExtendedMatrix(A, N);
  CreateExtendedMatrix(V, N);
  ArrayOfExtended D(static_cast<std::size_t>(N), 0);
  bool done = false;
  if (SqrtFreq) {
    // Jacobi's stopping rule (off-diagonal share of the squared norm below 1e-13) leaves
    // off-diagonal entries near 3e-7 of the norm, too coarse for transition probabilities:
    // further rounds on V^T S V until the off-diagonal entries are at rounding level.
    TExtendedMatrix S, B, V2, VV;
    CreateExtendedMatrix(S, N);
    CreateExtendedMatrix(B, N);
    CreateExtendedMatrix(V2, N);
    CreateExtendedMatrix(VV, N);
    // For a reversible Q both terms are equal, and averaging removes rounding asymmetry. With
    // frequencies 0.2 and 0.8, Q[0][1] = 0.8 and Q[1][0] = 0.2, both terms are 0.4, so S[0][1] =
    // 0.4.
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < N; ++j) S[i][j] = 0.5 * (SqrtFreq[i] * Q[i][j] / SqrtFreq[j] + SqrtFreq[j] * Q[j][i] / SqrtFreq[i]);
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < N; ++j) V[i][j] = i == j ? 1 : 0;
    auto project = [&]() {  // B := V^T S V
      for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
          double x = 0;
          for (int k = 0; k < N; ++k) x += S[i][k] * V[k][j];
          A[i][j] = x;
        }
      for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
          double x = 0;
          for (int k = 0; k < N; ++k) x += V[k][i] * A[k][j];
          B[i][j] = x;
        }
    };
    done = true;
    for (int round = 0; round < 40; ++round) {
      project();
      double off = 0, big = 0;
      for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) (i == j ? big : off) = std::max(i == j ? big : off, std::fabs(B[i][j]));
      // The first round always calls JacobiEigen, even for a diagonal matrix, which also sorts the
      // values.
      if (round > 0 && off <= 1e-15 * big) break;
      if (JacobiEigen(B, 0, hi, JacobiRotations, 1e-13, V2, D) != 0) {
        // A failed Jacobi run is not fatal: the general route below starts again from Q.
        done = false;
        break;
      }
      for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
          double x = 0;
          for (int k = 0; k < N; ++k) x += V[i][k] * V2[k][j];
          VV[i][j] = x;
        }
      V.swap(VV);
    }
    if (done) {
      // Refreshes B for the final V, since JacobiEigen overwrites B and V may have changed after
      // the last projection.
      project();
      for (int i = 0; i < N; ++i) D[static_cast<std::size_t>(i)] = B[i][i];
      // Dividing row i by SqrtFreq[i] turns the eigenvectors of S into those of Q; the eigenvalues
      // are the same.
      for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) V[i][j] /= SqrtFreq[i];
    }
  }
  if (!done) {
    // Works on a copy because EigenDecompose destroys its input and Q is const.
    CopyExtendedMatrix(A, Q, 0, hi);
    std::vector<TComplex> W(static_cast<std::size_t>(N));
    if (EigenDecompose(A, 0, hi, W, V) != 0)
      throw EOrvaError(std::string("The eigen decomposition of the rate matrix of the ") + Model + " failed.");
    double largest = 0;
    for (const TComplex& w : W) largest = std::max(largest, std::hypot(w.Re, w.Im));
    for (int i = 0; i < N; ++i) {
      // Imaginary parts are judged relative to the largest eigenvalue: with a largest modulus of
      // 5, up to 5e-10 is taken as rounding and dropped.
      if (std::fabs(W[static_cast<std::size_t>(i)].Im) > 1e-10 * largest)
        throw EOrvaError(std::string("The rate matrix of the ") + Model +
                         " has complex eigenvalues; its transition probabilities cannot be computed.");
      D[static_cast<std::size_t>(i)] = W[static_cast<std::size_t>(i)].Re;
    }
  }
  CreateExtendedMatrix(VInv, N);
  // Inverting V itself gives matching inverse vectors whatever scale and sign its columns have, so
  // both routes can share this step.
  if (InvertMatrix(V, 0, hi, VInv) != 0)
    throw EOrvaError(std::string("The eigenvectors of the rate matrix of the ") + Model + " are singular.");
  Values = D;
  U = V;
  UInv = VInv;
}

}  // namespace orva
