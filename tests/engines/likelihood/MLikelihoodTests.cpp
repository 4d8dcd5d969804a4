// Matrix algebra, model scan and report, likelihood tree, site configurations and the pruning
// likelihood. Peers on real data live in tests/peers/likelihood_peers.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "engines/gamma/GammaFuncs.h"
#include "engines/likelihood/MGTRModel.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLKernels.h"
#include "engines/likelihood/MLTree.h"
#include "engines/likelihood/MMatrixAlgebra.h"
#include "engines/likelihood/MModelCopy.h"
#include "engines/likelihood/MModelInfo.h"
#include "tests/engines/likelihood/LikelihoodTestData.h"
#include "engines/likelihood/MProteinModels.h"
#include "engines/likelihood/MProteinTables.h"
#include "engines/likelihood/MTN93Model.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

// Lets a test write a matrix as nested brace lists; the rows become a TExtendedMatrix indexed from
// 0.
TExtendedMatrix M(std::vector<std::vector<double>> rows) { return rows; }

// Takes both dimensions from the row count of a, so it is meant for square matrices with b at
// least as large. Two empty matrices give 0.
double MaxAbsDiff(const TExtendedMatrix& a, const TExtendedMatrix& b) {
  double d = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < a.size(); ++j) d = std::max(d, std::fabs(a[i][j] - b[i][j]));
  return d;
}

// Plain product of two square matrices of equal size. Each cell of c is a running sum, so c has to
// start at zero.
TExtendedMatrix Mul(const TExtendedMatrix& a, const TExtendedMatrix& b) {
  const std::size_t n = a.size();
  TExtendedMatrix c(n, std::vector<double>(n, 0));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < n; ++k)
      for (std::size_t j = 0; j < n; ++j) c[i][j] += a[i][k] * b[k][j];
  return c;
}

// Writes the diagonal and nothing else, so it relies on CreateExtendedMatrix handing back an n x n
// matrix of zeros.
TExtendedMatrix Identity(int n) {
  TExtendedMatrix I;
  CreateExtendedMatrix(I, n);
  for (int i = 0; i < n; ++i) I[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 1;
  return I;
}

// A random reversible rate matrix of n states (rows sum to 0) with its frequencies.
TExtendedMatrix RandomRateMatrix(int n, std::mt19937& rng, std::vector<double>& pi) {
  // The lower bound of 0.05 keeps each frequency and each exchangeability clear of zero, so later
  // divisions by a frequency and square roots of frequency ratios are well defined.
  std::uniform_real_distribution<double> u(0.05, 1.0);
  pi.assign(static_cast<std::size_t>(n), 0);
  double s = 0;
  for (double& p : pi) s += (p = u(rng));
  for (double& p : pi) p /= s;
  TExtendedMatrix Q;
  CreateExtendedMatrix(Q, n);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      // One draw x serves both directions, which is what makes the matrix reversible: pi_i Q_ij
      // and pi_j Q_ji are both x pi_i pi_j. With pi_i = 0.2, pi_j = 0.3 and x = 0.5 the rates are
      // 0.15 and 0.10, and both flows are 0.03.
      const double x = u(rng);
      Q[i][j] = x * pi[static_cast<std::size_t>(j)];
      Q[j][i] = x * pi[static_cast<std::size_t>(i)];
    }
  // The diagonal comes last because it is the negated sum of the finished off-diagonal row. The
  // matrix is not scaled to a mean rate of 1.
  for (int i = 0; i < n; ++i) {
    double r = 0;
    for (int j = 0; j < n; ++j)
      if (j != i) r += Q[i][j];
    Q[i][i] = -r;
  }
  return Q;
}

// InvertMatrix takes an inclusive index range and returns 0 on success and -1 when it gives up.
// Singular input and input holding NaN or infinity share that one failure code.
TEST(MatrixAlgebra, InversionCases) {
  TExtendedMatrix inv;
  CreateExtendedMatrix(inv, 3);
  EXPECT_EQ(InvertMatrix(Identity(3), 0, 2, inv), 0);
  EXPECT_LT(MaxAbsDiff(inv, Identity(3)), 1e-15);
  CreateExtendedMatrix(inv, 2);
  // The determinant is 1 - 4 = -3, so the inverse is {{1, -2}, {-2, 1}} / -3, the matrix expected
  // below. ASSERT stops the test here, because comparing an inverse after a failure would say
  // nothing.
  ASSERT_EQ(InvertMatrix(M({{1, 2}, {2, 1}}), 0, 1, inv), 0);
  EXPECT_LT(MaxAbsDiff(inv, M({{-1.0 / 3, 2.0 / 3}, {2.0 / 3, -1.0 / 3}})), 1e-15);
  CreateExtendedMatrix(inv, 3);
  // Two equal rows make the determinant exactly 0.
  EXPECT_EQ(InvertMatrix(M({{1, 2, 3}, {1, 2, 3}, {0, 1, 5}}), 0, 2, inv), -1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(InvertMatrix(M({{1, 0, 0}, {0, nan, 0}, {0, 0, 1}}), 0, 2, inv), -1);
  EXPECT_EQ(InvertMatrix(M({{1, 0, 0}, {0, INFINITY, 0}, {0, 0, 1}}), 0, 2, inv), -1);
  // A fixed seed gives the same matrices on each run of a given standard library.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n : {4, 20}) {
    TExtendedMatrix a;
    CreateExtendedMatrix(a, n);
    for (auto& row : a)
      for (double& v : row) v = u(rng);
    CreateExtendedMatrix(inv, n);
    ASSERT_EQ(InvertMatrix(a, 0, n - 1, inv), 0);
    // The product uses a after the call, so the check also depends on InvertMatrix leaving its
    // input as it was.
    EXPECT_LT(MaxAbsDiff(Mul(a, inv), Identity(n)), 1e-12);
  }
}

// JacobiEigen returns eigenvalues in descending order in D and the matching unit eigenvectors as
// the columns of V. A return of 0 means converged and -2 means it did not converge.
TEST(MatrixAlgebra, JacobiCases) {
  const double c = 1 / std::sqrt(2.0);
  TExtendedMatrix V;
  CreateExtendedMatrix(V, 2);
  ArrayOfExtended D;
  // The eigenvalues are 2 + 1 = 3 for (1, 1) and 2 - 1 = 1 for (1, -1); dividing by the square
  // root of 2 gives the columns expected in V. A is rebuilt before each later call so that no case
  // depends on what the previous call left in it.
  auto A = M({{2, 1}, {1, 2}});
  EXPECT_EQ(JacobiEigen(A, 0, 1, 100, 1e-13, V, D), 0);
  EXPECT_NEAR(D[0], 3, 1e-15);
  EXPECT_NEAR(D[1], 1, 1e-15);
  EXPECT_LT(MaxAbsDiff(V, M({{c, c}, {c, -c}})), 1e-15);
  A = M({{2, 1}, {1, 2}});
  EXPECT_EQ(JacobiEigen(A, 0, 1, 0, 1e-13, V, D), -2);  // MaxIter 0: one rotation, then -2
  A = M({{1, 0}, {0, 5}});                              // already diagonal: no rotation
  EXPECT_EQ(JacobiEigen(A, 0, 1, 100, 1e-13, V, D), 0);
  // The input diagonal is 1, 5, so finding 5 in front shows that the sorting happens even when no
  // rotation was needed.
  EXPECT_EQ(D[0], 5);
  A = M({{1, NAN}, {NAN, 5}});
  // A NaN never lets the off-diagonal part count as small, so it is reported through the same code
  // as an exhausted iteration limit.
  EXPECT_EQ(JacobiEigen(A, 0, 1, 100, 1e-13, V, D), -2);
  // Symmetrised reversible 4 x 4 matrices: eigenvalues reproduce the matrix.
  std::mt19937 rng(3);
  for (int rep = 0; rep < 20; ++rep) {
    std::vector<double> pi;
    const TExtendedMatrix Q = RandomRateMatrix(4, rng, pi);
    TExtendedMatrix S;
    CreateExtendedMatrix(S, 4);
    // Scaling by sqrt(pi_i / pi_j) turns Q_ij = x pi_j into x sqrt(pi_i pi_j), which is the same
    // for i, j and j, i. JacobiEigen needs that symmetry, and the scaling leaves the eigenvalues
    // of Q unchanged.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) S[i][j] = std::sqrt(pi[static_cast<std::size_t>(i)] / pi[static_cast<std::size_t>(j)]) * Q[i][j];
    // The reference copy is taken before the call, since S is handed over as working storage.
    TExtendedMatrix S0 = S;
    CreateExtendedMatrix(V, 4);
    ASSERT_EQ(JacobiEigen(S, 0, 3, 100, 1e-13, V, D), 0);
    for (int i = 0; i < 3; ++i) EXPECT_GE(D[i], D[i + 1]);
    // Multiplying column j of V by D[j] forms V diag(D). As V is orthonormal its transpose is its
    // inverse, so the product with VT below has to rebuild S0.
    TExtendedMatrix VL = V;
    for (auto& row : VL)
      for (int j = 0; j < 4; ++j) row[static_cast<std::size_t>(j)] *= D[static_cast<std::size_t>(j)];
    TExtendedMatrix VT;
    CreateExtendedMatrix(VT, 4);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) VT[i][j] = V[j][i];
    EXPECT_LT(MaxAbsDiff(Mul(VL, VT), S0), 1e-6);  // the stop leaves off-diagonal residues
  }
}

// EigenDecompose handles general matrices: eigenvalues come back as complex numbers in W and the
// eigenvectors as the columns of Z. In contrast to JacobiEigen it does not sort, as the first case
// shows by keeping 3, -1, 2 in diagonal order.
TEST(MatrixAlgebra, EigenDecomposeCases) {
  TExtendedMatrix Z;
  CreateExtendedMatrix(Z, 3);
  std::vector<TComplex> W;
  auto A = M({{3, 0, 0}, {0, -1, 0}, {0, 0, 2}});
  ASSERT_EQ(EigenDecompose(A, 0, 2, W, Z), 0);
  EXPECT_EQ(W[0].Re, 3);
  EXPECT_EQ(W[1].Re, -1);
  EXPECT_EQ(W[2].Re, 2);
  for (const TComplex& w : W) EXPECT_EQ(w.Im, 0);
  EXPECT_LT(MaxAbsDiff(Z, Identity(3)), 1e-15);
  A = M({{1, 2, 0}, {0, NAN, 0}, {0, 0, 2}});
  EXPECT_EQ(EigenDecompose(A, 0, 2, W, Z), EigenNotFinite);
  // A rotation block gives a complex pair.
  Z.clear();
  CreateExtendedMatrix(Z, 2);
  // The characteristic polynomial is x^2 + 1, so the eigenvalues are i and -i. The check below
  // takes the absolute value because either of them may come first.
  A = M({{0, -1}, {1, 0}});
  ASSERT_EQ(EigenDecompose(A, 0, 1, W, Z), 0);
  EXPECT_NEAR(std::fabs(W[0].Im), 1, 1e-15);
  // Random reversible 20 x 20 rate matrices: U diag(lambda) U^-1 = Q.
  std::mt19937 rng(11);
  for (int rep = 0; rep < 5; ++rep) {
    std::vector<double> pi;
    const TExtendedMatrix Q = RandomRateMatrix(20, rng, pi);
    // The decomposition works on a copy, because Q itself is the reference for the comparison at
    // the end.
    TExtendedMatrix A2 = Q;
    CreateExtendedMatrix(Z, 20);
    ASSERT_EQ(EigenDecompose(A2, 0, 19, W, Z), 0);
    double maxQ = 0;
    for (auto& row : Q)
      for (double v : row) maxQ = std::max(maxQ, std::fabs(v));
    // A reversible rate matrix is similar to a symmetric one, so its eigenvalues are real and an
    // imaginary part can be rounding alone. The tolerance scales with the largest entry of Q
    // because that rounding does too.
    for (const TComplex& w : W) EXPECT_LT(std::fabs(w.Im), 1e-10 * maxQ);
    TExtendedMatrix Zi;
    CreateExtendedMatrix(Zi, 20);
    // These eigenvectors are not orthonormal, so a transpose would not do and Z has to be inverted
    // properly.
    ASSERT_EQ(InvertMatrix(Z, 0, 19, Zi), 0);
    TExtendedMatrix ZL = Z;
    for (auto& row : ZL)
      for (int j = 0; j < 20; ++j) row[static_cast<std::size_t>(j)] *= W[static_cast<std::size_t>(j)].Re;
    EXPECT_LT(MaxAbsDiff(Mul(ZL, Zi), Q), 1e-12 * maxQ);
  }
}

// ---- model scan ----

struct TScanCase {
  const char* Name;
  std::vector<std::string> Column;  // one character per sequence
  // State held by the column as 0 A, 1 T, 2 C, 3 G. -2 marks a column of gaps alone and -1 one
  // without a single common state. -1 is not the opposite of invariant: the column of N gives -1
  // and still counts as invariant.
  int ConstState;
  // True when each sequence carries data at the site. A partial ambiguity such as Y or B is data;
  // a gap or N is not.
  bool Complete;
  bool Invariant;
  // Number of characters that count as data: R, Y and B are counted, gaps and N are not.
  int DataChars;
};

// Each case is one alignment column. An ambiguity code agrees with a base it includes, so B (C, G
// or T) fits a column of C but turns a column of A into a variable one.
TEST(SubstitutionModel, ScanCases) {
  const TScanCase cases[] = {
      {"gaps only", {"-", "-", "-"}, -2, false, true, 0},
      {"A R -", {"A", "R", "-"}, 0, false, true, 2},
      {"A Y", {"A", "Y", "A"}, -1, true, false, 3},
      {"N only", {"N", "N", "N"}, -1, false, true, 0},
      {"- - G", {"-", "-", "G"}, 3, false, true, 1},
      {"u and T", {"u", "T", "t"}, 1, true, true, 3},
      {"B with C", {"C", "B", "c"}, 2, true, true, 3},
      {"B with A", {"A", "B", "A"}, -1, true, false, 3},
  };
  for (const TScanCase& c : cases) {
    // A fresh model per case keeps the counters of one column out of the next.
    TTN93Model m(false, 0, 1);
    TSeqStrings seqs;
    for (const std::string& s : c.Column) seqs.push_back(s);
    m.ScanSeqs(seqs);
    // Site arrays are indexed from 1, so the single column is site 1.
    EXPECT_EQ(m.ConstSiteState[1], c.ConstState) << c.Name;
    EXPECT_EQ(m.NoOfCompleteSites, c.Complete ? 1 : 0) << c.Name;
    EXPECT_EQ(m.NoOfInvarSites, c.Invariant ? 1 : 0) << c.Name;
    EXPECT_EQ(m.NoOfDataChars, c.DataChars) << c.Name;
    EXPECT_EQ(m.NoOfGapOnlySites, c.ConstState == -2 ? 1 : 0) << c.Name;
  }
}

TEST(SubstitutionModel, WeightsStartAndSizes) {
  TTN93Model m(true, 0, 1);
  const TSeqStrings seqs = {"AAC", "AGC", "AAC"};
  // Weights are indexed by site number, so entry 0 is a placeholder. Sites 1, 2 and 3 weigh 1, 0
  // and 2: constant sites add up to 1 + 2 = 3, and data characters to 3 x 1 + 3 x 2 = 9.
  const std::vector<std::int32_t> w = {0, 1, 0, 2};
  // The model keeps a pointer to the vector, so the weights have to stay alive while the model
  // uses them. The pointer is set before SetParamsFromSeqs so that its scan sees them.
  m.SiteWeights = &w;
  m.SetParamsFromSeqs(seqs);
  EXPECT_EQ(m.NoOfInvarSites, 3);  // site 1 once, site 3 twice; site 2 left out
  EXPECT_EQ(m.NoOfDataChars, 9);
  EXPECT_EQ(m.ConstSiteState[2], 0);  // untouched by the scan
  TTN93Model h(true, 0, 1);
  TSeqStrings hundred(3, std::string(100, 'A'));
  // From the 31st column on, the second sequence differs, which leaves 30 constant columns out of
  // 100.
  for (int s = 30; s < 100; ++s) hundred[1][static_cast<std::size_t>(s)] = 'C';
  // The qualified call runs the base class version and bypasses the override of TTN93Model, so the
  // general starting values are tested alone.
  h.TSubstitutionModel::SetParamsFromSeqs(hundred);
  // The starting invariant share is half of the constant share: 30 / 100 / 2 = 0.15.
  EXPECT_DOUBLE_EQ(h.PropOfInvar, 0.15);
  EXPECT_EQ(h.GetOptimalSiteCoverage(hundred), 3);
  // With one rate category the only valid index is 0. An index on either side of it yields rate 0.
  EXPECT_EQ(h.GetRate(-1), 0);
  EXPECT_EQ(h.GetRate(1), 0);
  EXPECT_EQ(GetDNAModelMemSize(1000, 4), 19928);
  EXPECT_EQ(GetProteinModelMemSize(1000, 4), 68174);
  EXPECT_EQ(EstimateMLNodeMemSize(true, 5, 99, 4, 4), 204 + 40 * 4 * 64 + 29 * 100 + 4 * 100 + 40 * 100);
  EXPECT_EQ(EstimateMLNodeMemSize(false, 5, 99, 4, 4), 204 + 40 * 4 * 64 + 29 * 100 + 3 * (160 * 100 + 16 * 100));
  // An empty alignment, sequences of unequal length and an empty sequence beside a full one are
  // all refused by exception.
  EXPECT_THROW(h.ScanSeqs({}), EOrvaError);
  EXPECT_THROW(h.ScanSeqs({"ACGT", "ACG"}), EOrvaError);
  EXPECT_THROW(h.ScanSeqs({"ACGT", ""}), EOrvaError);
}

// The report has a fixed layout: the label padded to 40 characters, then "= ", then the value.
// Numbers are right-aligned to 8 characters and longer ones, such as -1234.568, simply run over.
TEST(ModelInfo, ReportLines) {
  TModelInfo empty;
  const auto lines = empty.ToStringList();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], std::string("Model") + std::string(35, ' ') + "= ");
  EXPECT_EQ(lines[1], std::string("Num of params") + std::string(27, ' ') + "=        0");
  EXPECT_EQ(lines[6], std::string("Invar") + std::string(35, ' ') + "= n/a");
  TTN93Model m(true, 0, 4);
  TModelInfo info;
  m.GetInfo(&info);
  info.LnL = -1234.5678;
  const auto dna = info.ToStringList();
  // A DNA model adds a ninth line, Ts/Tv, to the eight common ones.
  ASSERT_EQ(dna.size(), 9u);
  EXPECT_EQ(info.ModelName, "TN93+G+I");
  EXPECT_EQ(dna[0], std::string("Model") + std::string(35, ' ') + "= Ruruva-Nei (1993) model (+G+I)");
  EXPECT_EQ(dna[5], std::string("LnL") + std::string(37, ' ') + "= -1234.568");
  EXPECT_EQ(dna[8], std::string("Ts/Tv") + std::string(35, ' ') + "=    0.500");
  // The type is compared with its case, so "dna" is not taken for "DNA" and the Ts/Tv line
  // disappears.
  info.DataType = "dna";
  EXPECT_EQ(info.ToStringList().size(), 8u);
  TModelInfo copy;
  // The stray 7 sits in the last cell of the 20 x 20 matrix, outside the 4 x 4 part a DNA model
  // fills. Finding 0 there after Assign shows that the whole matrix is copied, not just the part
  // in use.
  copy.Matrix[19][19] = 7;
  copy.Assign(info);
  EXPECT_EQ(copy.Matrix[19][19], 0);
  EXPECT_EQ(copy.Matrix[0][3], info.Matrix[0][3]);
  info.LnL = NAN;
  EXPECT_THROW(info.ToStringList(), EOrvaError);
}

// ---- tree ----

// ((0:0.1,1:0.2)3:0.3,2:0.4)4 over three taxa.
TTreeData ThreeTaxa() {
  TTreeData t(3, true, true, true);
  // Leaves are nodes 0 to n-1 and entry i of NodeArray describes internal node n+i. Here entry 0
  // is node 3 and entry 1 is node 4, the root.
  t.NodeArray()[0] = {0, 1};
  t.NodeArray()[1] = {3, 2};
  // One length for each of nodes 0 to 3; the root has no branch. The negative value at node 1 is
  // the input for the check that TMLTree turns it into 0.
  const double len[] = {0.1, -0.2, 0.3, 0.4};
  for (int i = 0; i < 4; ++i) {
    t.SetBLen(i, len[i]);
    t.SetSE(i, 0.01 * (i + 1));
    t.SetStats(i, 90);
  }
  t.SetDataCoverage(0, 0.75);
  t.SetIsOutgroupMember(2, true);
  return t;
}

// Builds a TMLTree from ThreeTaxa, checks how construction normalises it, writes it back with
// GetTreeData, and then feeds it trees and alignments that have to be refused.
TEST(MLTree, RoundTripAndRefusals) {
  const TSeqStrings seqs = {"ACAA", "ACAG", "TCTT"};
  TTN93Model m(false, 0, 1);
  TTreeData in = ThreeTaxa();
  TMLTree t(seqs, in, &m);
  EXPECT_EQ(t.Root->index, 4);
  EXPECT_EQ(t.Node[1]->blen, 0);  // negative length
  // A reversible model cannot tell where the root sits on its branch, so the two root branches are
  // joined: 0.3 + 0.4 = 0.7 goes to the first child and 0 to the second.
  EXPECT_DOUBLE_EQ(t.Root->des1->blen, 0.7);
  EXPECT_EQ(t.Root->des2->blen, 0);
  // The standard errors of the joined branches, 0.04 and 0.03, combine as independent errors:
  // sqrt(0.0016 + 0.0009) = 0.05.
  EXPECT_NEAR(t.Root->des1->SE(), std::sqrt(0.03 * 0.03 + 0.04 * 0.04), 1e-15);
  EXPECT_FALSE(t.Node[0]->FixedBLen);  // supports never fix a branch
  // The target is created with all options off, so the lengths read below exist only if
  // GetTreeData provides for them itself.
  TTreeData out(3, false, false, false);
  ASSERT_TRUE(t.GetTreeData(out));
  EXPECT_EQ(out.NodeArray()[0].des1, 0);
  EXPECT_EQ(out.NodeArray()[1].des1, 3);
  EXPECT_EQ(out.DataCoverage(0), 0.75);
  EXPECT_TRUE(out.IsOutgroupMember(2));
  EXPECT_FALSE(out.IsOutgroupMember(0));
  // The joined root branch is written back as it stands; the original split into 0.3 and 0.4 is
  // not restored.
  EXPECT_DOUBLE_EQ(out.BLen(3), 0.7);
  EXPECT_EQ(out.BLen(2), 0);

  // Expects construction to throw an EOrvaError whose text contains part. Matching the text
  // matters, because otherwise a tree refused for the wrong reason would pass.
  auto refused = [&](TTreeData bad, const std::string& part) {
    try {
      TMLTree x(seqs, bad, &m);
      ADD_FAILURE() << "accepted: " << part;
    } catch (const EOrvaError& e) {
      EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
  };
  TTreeData wrongN(4, true, false, false);
  refused(wrongN, "4 taxa");
  TTreeData outside = ThreeTaxa();
  // A tree of three taxa has nodes 0 to 4, so child 7 lies outside it.
  outside.NodeArray()[1] = {3, 7};
  refused(outside, "child 7");
  TTreeData twice = ThreeTaxa();
  // Leaf 0 is already a child of node 3; here the root claims it as well, and leaf 2 is left
  // without a parent.
  twice.NodeArray()[1] = {3, 0};
  refused(twice, "Node 0");
  TTreeData noRoot = ThreeTaxa();
  // Nodes 3 and 4 become children of each other, so each internal node has a parent and none can
  // serve as the root.
  noRoot.NodeArray()[0] = {4, 1};
  refused(noRoot, "root");
  const TSeqStrings unequal = {"ACGT", "AC", "ACGT"}, none;
  EXPECT_THROW(TMLTree(unequal, ThreeTaxa(), &m), EOrvaError);
  EXPECT_THROW(TMLTree(none, ThreeTaxa(), &m), EOrvaError);
}

// SiteConfig(x, side, j) names the class of site j by the first site with the same states on the
// taxa of that side: 0 is the part above x, 1 and 2 are its two children. The columns are AAT,
// CCC, AAT and AGT, so site 3 repeats site 1, while site 4 is new wherever taxon 1 takes part.
TEST(MLTree, SiteConfigurationExample) {
  const TSeqStrings seqs = {"ACAA", "ACAG", "TCTT"};
  TTN93Model m(false, 0, 1);
  TMLTree t(seqs, ThreeTaxa(), &m);
  // Leaf states come first, since the classes of the internal nodes are built up from those of the
  // leaves.
  t.InitLeafStates();
  t.InitSiteConfig();
  auto cfg = [&](const TMLTreeNode& x, int side) {
    std::vector<int> v;
    for (int j = 0; j <= 4; ++j) v.push_back(t.SiteConfig(x, side, j));
    return v;
  };
  using V = std::vector<int>;
  // The three leaves are asked with three different side numbers, and each answers with the
  // classes of its own states.
  EXPECT_EQ(cfg(*t.Node[0], 1), (V{0, 1, 2, 1, 1}));
  EXPECT_EQ(cfg(*t.Node[1], 0), (V{0, 1, 2, 1, 4}));
  EXPECT_EQ(cfg(*t.Node[2], 2), (V{0, 1, 2, 1, 1}));
  EXPECT_EQ(cfg(*t.Node[3], 1), (V{0, 1, 2, 1, 1}));
  EXPECT_EQ(cfg(*t.Node[3], 2), (V{0, 1, 2, 1, 4}));
  // The part above node 3 is taxon 2 alone, with states T, C, T, T, so sites 1, 3 and 4 share a
  // class here although site 4 differs within node 3.
  EXPECT_EQ(cfg(*t.Node[3], 0), (V{0, 1, 2, 1, 1}));
  EXPECT_EQ(cfg(*t.Root, 1), (V{0, 1, 2, 1, 4}));
  EXPECT_EQ(cfg(*t.Root, 2), (V{0, 1, 2, 1, 1}));
  for (int j = 0; j <= 4; ++j) EXPECT_EQ(t.RootConfig(j), (V{0, 1, 2, 1, 4})[static_cast<std::size_t>(j)]);
  // Over all taxa sites 1 and 3 coincide, which leaves the patterns of sites 1, 2 and 4.
  EXPECT_EQ(t.NoOfPatterns(), 3);
}

TEST(MLTree, ClassesAndWeights) {
  // Lower case, U = T, N ? X - one class, weight 0 excluded; amino B and Z all-ones class.
  const TSeqStrings nuc = {"aAuTN?X-G", "AAUTNNNNC", "AATTNNNNG"};
  TTN93Model m(false, 0, 1);
  // Ten weights for nine sites, because entry 0 is unused; the last site gets weight 0.
  std::vector<std::int32_t> w(10, 1);
  w[9] = 0;
  m.SiteWeights = &w;
  TTreeData tree = ThreeTaxa();
  TMLTree t(nuc, tree, &m);
  t.InitLeafStates();
  t.InitSiteConfig();
  // Sites 1 and 2 are A in either case, 3 and 4 are U and T, and 5 to 8 are the four characters
  // without information. The excluded site 9 has class 0, which is not a site number, and further
  // down its pattern is -1.
  const int expected[] = {0, 1, 1, 3, 3, 5, 5, 5, 5, 0};
  for (int j = 0; j <= 9; ++j) EXPECT_EQ(t.SiteConfig(*t.Node[0], 1, j), expected[j]) << j;
  EXPECT_EQ(t.RootConfig(9), 0);
  EXPECT_EQ(t.RootConfig(2), 1);
  EXPECT_EQ(t.RootConfig(4), 3);
  EXPECT_EQ(t.PatternOfSite(9), -1);
}

// Three clades of 16 taxa, each balanced, joined as ((X, Y), Z). Columns repeat on X and on Y
// (pools of 5,000) and their pairs repeat (a pool of 5,000 pairs) while Z is random: at the root
// the two sides have over 3,000 groups each, too many pairs for a direct table, and fewer pairs
// than patterns.
TEST(MLTree, GroupsAtEveryNodeAreTheDistinctColumnsOfItsTaxa) {
  // With 16 taxa a clade has 4^16 possible columns, about 4.3 billion, so independently drawn
  // columns practically never coincide and repeats come from the pools.
  constexpr int clade = 16, n = 3 * clade, L = 6000;
  std::mt19937 rng(5);
  auto column = [&] {
    std::string c(clade, 'A');
    for (char& x : c) x = "ACGT"[rng() % 4];
    return c;
  };
  std::vector<std::string> poolX, poolY;
  for (int k = 0; k < 5000; ++k) poolX.push_back(column()), poolY.push_back(column());
  std::vector<std::pair<int, int>> pairs;
  for (int k = 0; k < 5000; ++k) pairs.emplace_back(rng() % 5000, rng() % 5000);
  TSeqStrings seqs(n, std::string(L, 'A'));
  // X and Y are picked together through one pair, so the combination of both repeats as well. Z is
  // drawn anew for each site, which makes the patterns over all taxa nearly all distinct.
  for (int j = 0; j < L; ++j) {
    const auto [x, y] = pairs[rng() % pairs.size()];
    const std::string z = column();
    for (int i = 0; i < clade; ++i) {
      seqs[i][j] = poolX[x][i];
      seqs[clade + i][j] = poolY[y][i];
      seqs[2 * clade + i][j] = z[static_cast<std::size_t>(i)];
    }
  }
  TTreeData tree(n, true, false, false);
  int next = n;
  // Hands out internal node numbers in order of creation, so children have to be joined before
  // their parent. The last call creates the root.
  auto join = [&](int a, int b) {
    tree.NodeArray()[static_cast<std::size_t>(next - n)] = {a, b};
    return next++;
  };
  std::vector<int> tops;
  for (int c = 0; c < 3; ++c) {
    std::vector<int> level;
    for (int i = 0; i < clade; ++i) level.push_back(c * clade + i);
    // Halves the level on each pass, 16 to 8 to 4 to 2 to 1. The loop takes nodes in pairs, so the
    // clade size has to be a power of two.
    while (level.size() > 1) {
      std::vector<int> up;
      for (std::size_t k = 0; k < level.size(); k += 2) up.push_back(join(level[k], level[k + 1]));
      level = up;
    }
    tops.push_back(level[0]);
  }
  // The inner join is evaluated first as an argument, so ((X, Y), Z) gets the highest number, 2n -
  // 2. With 15 joins in each clade this makes 3 x 15 + 2 = 47 = n - 1 internal nodes.
  join(join(tops[0], tops[1]), tops[2]);
  for (int i = 0; i < 2 * n - 2; ++i) tree.SetBLen(i, 0.05);
  TTN93Model m(false, 0, 1);
  TMLTree t(seqs, tree, &m);
  t.Initialize(false);
  // Each side's groups: sites agreeing on that side's taxa, named by the first such site.
  auto below = [&](const TMLTreeNode* x) {
    std::vector<int> taxa, stack{x->index};
    while (!stack.empty()) {
      const TMLTreeNode* y = t.Node[static_cast<std::size_t>(stack.back())].get();
      stack.pop_back();
      if (y->IsOTU()) taxa.push_back(y->index);
      else stack.push_back(y->des1->index), stack.push_back(y->des2->index);
    }
    return taxa;
  };
  int checked = 0;
  for (const TMLTreeNode* x : t.PostOrder()) {
    // Side 0 is filled separately with the taxa not below x. At the root, which has no ancestor,
    // it takes in all taxa.
    std::vector<int> side[3] = {{}, below(x->des1), below(x->des2)};
    const std::vector<int> mine = below(x);
    for (int i = 0; i < n; ++i)
      if (!x->anc || std::find(mine.begin(), mine.end(), i) == mine.end()) side[0].push_back(i);
    for (int s = 0; s < 3; ++s) {
      std::map<std::string, int> firstSite;
      for (int j = 1; j <= L; ++j) {
        std::string key;
        for (int i : side[s]) key += seqs[static_cast<std::size_t>(i)][static_cast<std::size_t>(j - 1)];
        // emplace leaves an existing entry alone, so the map keeps the first site for each key.
        // That is an independent, brute-force form of the naming rule SiteConfig follows.
        const int first = firstSite.emplace(key, j).first->second;
        ASSERT_EQ(t.SiteConfig(*x, s, j), first) << "node " << x->index << " side " << s << " site " << j;
      }
      // Counts the sides with many groups, so that the check after the loop shows that the data
      // really reached the large case.
      if (firstSite.size() > 3000) ++checked;
    }
  }
  EXPECT_GE(checked, 4);
  EXPECT_LT(t.Root->Side[1].NoOfGroups(), t.NoOfPatterns());
  // 1 << 22 is 4,194,304. The two sides of the node joining X and Y pass it with about 2,049
  // groups each, since 2,049 x 2,049 = 4,198,401.
  EXPECT_GT(static_cast<std::int64_t>(t.Root->des1->Side[1].NoOfGroups()) * t.Root->des1->Side[2].NoOfGroups(), 1 << 22);
}

// ---- likelihood ----

TTreeData Caterpillar(int n, double len) {
  // Builds a ladder: each new internal node joins the previous one with the next leaf. For n = 4
  // that is 4 = (0, 1), 5 = (4, 2), 6 = (5, 3), with 6 as the root.
  TTreeData t(n, true, false, false);
  int prev = 0;
  for (int i = 0; i < n - 1; ++i) {
    t.NodeArray()[static_cast<std::size_t>(i)] = {prev, i + 1};
    prev = n + i;
  }
  // The factor runs from 1.0 to 1.6 in a cycle of seven, so neighbouring branches differ and a
  // mix-up of two branches would change the likelihood.
  for (int i = 0; i < 2 * n - 2; ++i) t.SetBLen(i, len * (1 + 0.1 * (i % 7)));
  return t;
}

// Letters are drawn evenly from the positions of alphabet, so repeating a letter raises its share:
// in "ACGG" G is twice as frequent as A. Engine and remainder are fully specified, so a seed gives
// the same sequences on each platform.
TSeqStrings RandomSeqs(int n, int L, unsigned seed, const char* alphabet = "ACGT") {
  std::mt19937 rng(seed);
  const int k = static_cast<int>(std::strlen(alphabet));
  TSeqStrings s(static_cast<std::size_t>(n), std::string(static_cast<std::size_t>(L), 'A'));
  for (auto& q : s)
    for (char& c : q) c = alphabet[rng() % static_cast<unsigned>(k)];
  return s;
}

TEST(Likelihood, EveryNodeGivesTheRootSumAndPathsAgree) {
  const TSeqStrings seqs = RandomSeqs(30, 400, 5, "ACGTACGTACGTRN-");
  TTN93Model m(true, 0, 4);
  // Starting values are estimated first and then overwritten by hand. In the reverse order the
  // fixed values below would be lost.
  m.SetParamsFromSeqs(seqs);
  m.Gamma = 0.7;
  // The category rates are derived from Gamma and do not follow it by themselves, so they are
  // recomputed after the assignment.
  m.ComputeGammaRates();
  m.PropOfInvar = 0.1;
  m.KappaR = 3;
  m.KappaY = 2;
  TMLTree t(seqs, Caterpillar(30, 0.4), &m);
  t.Initialize(false);
  t.ComputeAllL0();
  const double root = t.LogLikelihood;
  // ComputeAllL0 has filled the vectors looking up from each node, so the likelihood can be summed
  // at any of them. For a reversible model the place of the summation makes no difference beyond
  // rounding.
  for (TMLTreeNode* x : t.PostOrder()) EXPECT_NEAR(t.GetLogLikelihoodAtNode(*x), root, 1e-10 * std::fabs(root));
  // Long branches on many taxa make the vectors rescale: still every node agrees.
  const TSeqStrings many = RandomSeqs(300, 50, 9);
  TMLTree longTree(many, Caterpillar(300, 3.0), &m);
  longTree.Initialize(false);
  longTree.ComputeAllL0();
  EXPECT_EQ(longTree.NoOfZeroLikelihoodSites(), 0);
  EXPECT_TRUE(std::isfinite(longTree.LogLikelihood));
  for (TMLTreeNode* x : longTree.PostOrder())
    EXPECT_NEAR(longTree.GetLogLikelihoodAtNode(*x), longTree.LogLikelihood, 1e-10 * std::fabs(longTree.LogLikelihood));
  // Portable and AVX2 paths.
  const bool fast = mlkernel::UsingAvx2();
  // The choice of path is global state. The setting found on entry is saved above and put back
  // afterwards, so later tests run on the path they expect.
  mlkernel::SelectFastPath(false);
  const double portable = longTree.ComputeLogLikelihood();
  mlkernel::SelectFastPath(true);
  const double best = longTree.ComputeLogLikelihood();
  mlkernel::SelectFastPath(fast);
  // The two paths may round differently, so they are compared with a relative tolerance instead of
  // bit for bit.
  EXPECT_NEAR(portable, best, 1e-12 * std::fabs(best));
}

// The row and gather forms of the kernels give the bits of the blocks taken one by one, on both
// paths, for 4, 20 and another state count, with and without a matrix and with repeated blocks.
TEST(Likelihood, KernelRowsAreTheBlocksOneByOne) {
  const bool fast = mlkernel::UsingAvx2();
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // The loops cover 2 x 3 x 2 x 2 x 2 = 48 combinations, and the trace names the current one when
  // a check fails.
  for (const bool path : {false, true})
    for (const int S : {4, 20, 5})
      for (const int R : {1, 4})
        for (const bool matrix : {true, false})
          for (const bool repeated : {false, true}) {
            SCOPED_TRACE(::testing::Message() << path << " " << S << " " << R << " " << matrix << " " << repeated);
            mlkernel::SelectFastPath(path);
            // A block holds the values of one pattern: S states for each of R rates. Accordingly
            // pt holds one S x S matrix per rate, R x S x S numbers.
            const std::size_t block = static_cast<std::size_t>(R) * S, count = 70;
            std::vector<double> pt(block * S), a(count * block), b(count * block), out(count * block), best(count);
            // The matrix entries are shifted to run from -0.2 to 0.8, so negative entries are
            // exercised too; the vectors stay between 0 and 1.
            for (auto* v : {&pt, &a, &b})
              for (double& x : *v) x = u(rng) - (v == &pt ? 0.2 : 0.0);
            const double* m = matrix ? pt.data() : nullptr;
            // Repeated: one vector of S for every rate of a pattern (a leaf's), B all ones.
            const std::size_t aStride = repeated ? 0 : static_cast<std::size_t>(S), aPattern = repeated ? S : block;
            // A stride of 0 makes each rate read the same S values, and a pattern step of 0 makes
            // each pattern read the same block, so the one constant array of ones serves all 70
            // patterns.
            const std::size_t bStride = repeated ? 0 : static_cast<std::size_t>(S), bPattern = repeated ? 0 : block;
            const double* bData = repeated ? LikelihoodOnes : b.data();
            std::vector<const double*> av(count), bv(count);
            // The gather forms take one pointer per pattern. These point at exactly the data the
            // row forms reach by stepping, so both forms must give the same result.
            for (std::size_t p = 0; p < count; ++p) {
              av[p] = a.data() + p * aPattern;
              bv[p] = bData + p * bPattern;
            }
            std::vector<double> one(block);
            // Recomputes each pattern with the single-block kernel and compares it with what the
            // last bulk call left in out and best. It therefore has to run directly after each
            // bulk call. Equality is exact, as the forms must not differ even in rounding.
            auto same = [&](bool transform, const char* form) {
              for (std::size_t p = 0; p < count; ++p) {
                const double top =
                    transform ? mlkernel::TransformBlock(S, R, pt.data(), av[p], aStride, bv[p], bStride, one.data())
                              : mlkernel::ChildBlock(S, R, m, av[p], aStride, bv[p], bStride, one.data());
                ASSERT_EQ(top, best[p]) << form << " pattern " << p;
                for (std::size_t i = 0; i < block; ++i) ASSERT_EQ(one[i], out[p * block + i]) << form << " pattern " << p;
              }
            };
            mlkernel::ChildRows(S, R, count, m, a.data(), aStride, aPattern, bData, bStride, bPattern, out.data(), best.data());
            same(false, "rows");
            mlkernel::ChildGather(S, R, count, m, av.data(), aStride, bv.data(), bStride, out.data(), best.data());
            same(false, "gather");
            // The transform needs a matrix, so it gets pt directly and runs also in the rounds
            // where m is null.
            mlkernel::TransformRows(S, R, count, pt.data(), a.data(), aStride, aPattern, bData, bStride, bPattern,
                                    out.data(), best.data());
            same(true, "transform rows");
          }
  mlkernel::SelectFastPath(fast);
}

// The pair counts from the sequences' state codes are the counts from the sequences, with gaps,
// ambiguities, sites left out by the coverage threshold and with site weights.
TEST(Likelihood, PairCountsFromStateCodes) {
  const TSeqStrings seqs = RandomSeqs(6, 333, 23, "ACGTACGTACGTRYN-?acgt");
  for (const bool weighted : {false, true}) {
    SCOPED_TRACE(weighted);
    TTN93Model m(false, 0, 1);
    m.SetParamsFromSeqs(seqs);
    std::vector<std::int32_t> weights(seqs[0].size() + 1);
    // The weights cycle through 0, 1 and 2, so some sites are left out, some count once and some
    // twice.
    for (std::size_t s = 0; s < weights.size(); ++s) weights[s] = static_cast<std::int32_t>(s % 3);
    if (weighted) m.SiteWeights = &weights;
    // A site now needs data in 5 of the 6 sequences. SetSiteCoverage has to follow, and both have
    // to precede PairStateCodes, whose codes have to reflect the sites that are left out.
    m.MinSiteCoverage = 5;
    m.SetSiteCoverage(seqs);
    // The codes of all sequences lie in one array, L per sequence, so sequence i starts at i * L.
    const std::vector<std::int8_t> codes = m.PairStateCodes(seqs);
    const std::size_t L = seqs[0].size();
    TExtendedMatrix byText, byCodes;
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) {
        const bool enough = m.CountPairStates(seqs, i, j, byText);
        // Besides the counts, the return value has to agree, so that both forms accept or reject a
        // pair alike. The pairs include each sequence with itself and both orders.
        EXPECT_EQ(m.CountPairStates(codes.data() + i * L, codes.data() + j * L, static_cast<int>(L), byCodes), enough);
        EXPECT_EQ(byCodes, byText) << i << " " << j;
      }
  }
}

TEST(Likelihood, SiteCases) {
  TTN93Model m(true, 0, 1);
  const TSeqStrings base = {"ACGTA", "ACGTC", "ACGAA"};
  m.SetParamsFromSeqs(base);
  m.PropOfInvar = 0.3;
  TTreeData tree = ThreeTaxa();
  TMLTree t(base, tree, &m);
  t.Initialize(false);
  // The total for the five plain columns; the variant with an added gap-only column is measured
  // against it.
  const double lnl = t.LogLikelihood;
  // A gap-only column carries no data, also under +I.
  const TSeqStrings gaps = {"ACGTA-", "ACGTC-", "ACGAA?"};
  TTN93Model mg(true, 0, 1);
  mg.SetParamsFromSeqs(gaps);
  // Frequencies and invariant count are taken from the first model, so that the added column is
  // the one difference between the two. The scan counts a gap-only column as invariant, which
  // would otherwise raise the count here.
  mg.SetFreqs(m.FreqA, m.FreqT, m.FreqC, m.FreqG);
  mg.NoOfInvarSites = m.NoOfInvarSites;
  mg.PropOfInvar = 0.3;
  TMLTree tg(gaps, tree, &mg);
  tg.Initialize(false);
  EXPECT_NEAR(tg.LogLikelihood, lnl, 1e-12);
  // A repeated column counts twice; weights 2 and 0 give the same total.
  const TSeqStrings rep = {"ACGTAA", "ACGTCC", "ACGAAA"};
  TTN93Model mr(true, 0, 1);
  mr.SetParamsFromSeqs(rep);
  mr.PropOfInvar = 0.3;
  TMLTree tr(rep, tree, &mr);
  tr.Initialize(false);
  // Site 5 counts twice and site 6, its copy, not at all, so the effective data equal the
  // unweighted alignment.
  std::vector<std::int32_t> w = {0, 1, 1, 1, 1, 2, 0};
  // The weights are set after the fit and after the first tree has its total, so both trees use
  // the same parameters and differ in the weights alone.
  mr.SiteWeights = &w;
  TMLTree tw(rep, tree, &mr);
  tw.Initialize(false);
  EXPECT_NEAR(tr.LogLikelihood, tw.LogLikelihood, 1e-12);
  // Zero-length branches between different states: exactly -11399 per site.
  TTreeData zero = ThreeTaxa();
  for (int i = 0; i < 4; ++i) zero.SetBLen(i, 0);
  TTN93Model mz(false, 0, 1);
  // With all lengths 0 the first column, A, C, A, is impossible. The second is A throughout and
  // has probability FreqA, which is the second term of the expected sum.
  const TSeqStrings two = {"AA", "CA", "AA"};
  mz.SetParamsFromSeqs(two);
  TMLTree tz(two, zero, &mz);
  tz.Initialize(false);
  EXPECT_EQ(tz.NoOfZeroLikelihoodSites(), 1);
  EXPECT_NEAR(tz.LogLikelihood, -11399 + std::log(mz.FreqA), 1e-12);
}

TEST(GammaModel, FitReachesTheShapeMaximumFromAFarStart) {
  // Few columns, most barely changing and some fast: the shape's maximum lies far below the
  // start, the likelihood is steep there, and the bounded Newton step from the start overshoots
  // it and loses. Such a step must be shortened, not dropped, or the shape never leaves its start.
  struct TCase {
    int Taxa, SlowSites, FastSites;
    double Start;
  };
  for (const TCase c : {TCase{10, 60, 20, 1.5}, TCase{10, 60, 20, 3.0}, TCase{6, 60, 40, 1.5}}) {
    // Slow and fast columns are simulated separately and joined per sequence, so the first case
    // has 60 + 20 = 80 columns. The mixture is what creates strong rate variation and thus a small
    // shape.
    TSeqStrings seqs = Simulate(c.Taxa, c.SlowSites, 11, "ACGT", 0.01);
    const TSeqStrings fast = Simulate(c.Taxa, c.FastSites, 12, "ACGT", 0.35);
    for (std::size_t i = 0; i < seqs.size(); ++i) seqs[i] += fast[i];
    TTN93Model m(false, 0, 4);
    m.SetParamsFromSeqs(seqs);
    // Replaces the estimate made by SetParamsFromSeqs with the far start the case asks for.
    m.Gamma = c.Start;
    m.ComputeGammaRates();
    TMLTree t(seqs, Caterpillar(c.Taxa, 0.05), &m);
    t.Initialize(true);
    t.deltaL = 1e-6;
    ASSERT_TRUE(t.Optimize(TCheckCancelFunc(), std::string()));
    // Shape and likelihood are saved here because the probing below changes the rates and
    // recomputes the tree.
    const double alpha = m.Gamma, L = t.LogLikelihood;
    for (const double f : {0.97, 1.03}) {
      // Writes the rates for a shape 3 % to either side straight into the model. The node
      // probabilities still belong to the old rates until InitNodeProbs renews them, so that call
      // has to come before the likelihood.
      GetDiscreteGammaRates(4, m.Rates, alpha * f);
      t.InitNodeProbs();
      // A fit stuck at its start would find a clearly better value on one side. The slack of 1e-4
      // allows for a fit that stops just short of the top.
      EXPECT_LT(t.ComputeLogLikelihood(), L + 1e-4) << c.Taxa << " taxa from " << c.Start << ": shape " << alpha;
    }
  }
}

TEST(GammaModel, InvariantShareLeavesAConvexStart) {
  // Nearly every column constant and a few changing fast: most constant columns are invariant,
  // and at the start (half the constant share) the likelihood is convex in the share, where a
  // Newton step points downhill. The fit must still reach the share's maximum.
  TSeqStrings seqs = Simulate(15, 900, 21, "ACGT", 0.0);
  const TSeqStrings fast = Simulate(15, 60, 22, "ACGT", 0.2);
  // Each sequence gets 900 columns without change followed by 60 fast ones, 960 in all.
  for (std::size_t i = 0; i < seqs.size(); ++i) seqs[i] += fast[i];
  TTN93Model m(true, 0, 1);
  m.SetParamsFromSeqs(seqs);
  TMLTree t(seqs, Caterpillar(15, 0.05), &m);
  t.Initialize(true);
  t.deltaL = 1e-6;
  ASSERT_TRUE(t.Optimize(TCheckCancelFunc(), std::string()));
  const double p = m.PropOfInvar, L = t.LogLikelihood;
  // The invariant share cannot exceed the share of constant columns, so the upper probe is capped
  // there.
  const double top = static_cast<double>(m.NoOfInvarSites) / t.NoOfSites;
  for (const double q : {p - 0.01, std::min(p + 0.01, top)}) {
    m.PropOfInvar = q;
    t.InitNodeProbs();
    EXPECT_LT(t.ComputeLogLikelihood(), L + 1e-4) << "share " << p << " against " << q;
  }
}

TEST(GammaModel, StepsNeverLowerTheLikelihood) {
  const TSeqStrings seqs = RandomSeqs(12, 300, 21, "AACGTTTG-");
  TTN93Model m(true, 0, 4);
  m.SetParamsFromSeqs(seqs);
  TMLTree t(seqs, Caterpillar(12, 0.2), &m);
  t.Initialize(true);
  // Alternates the two optimisers as a full fit would. Each has to leave the tree's LogLikelihood
  // no lower than it found it, with 1e-9 allowed for rounding, and its parameter within bounds.
  for (int i = 0; i < 5; ++i) {
    const double before = t.LogLikelihood;
    m.OptimizeGamma(t);
    EXPECT_GE(t.LogLikelihood, before - 1e-9);
    EXPECT_GE(m.Gamma, 0.05);
    EXPECT_LE(m.Gamma, 200);
    const double mid = t.LogLikelihood;
    m.OptimizeInvar(t);
    EXPECT_GE(t.LogLikelihood, mid - 1e-9);
    EXPECT_LE(m.PropOfInvar, static_cast<double>(m.NoOfInvarSites) / t.NoOfSites + 1e-15);
  }
  // A holder never computes transition probabilities.
  TGammaRateVariationModel holder(false, 0.5, 4);
  // A shape given to the constructor counts as fixed. The category rates are still 1 at this
  // point, so the constructor does not derive them from the shape.
  EXPECT_TRUE(holder.FixedGamma);
  EXPECT_EQ(holder.Rates[0], 1);
  TExtendedMatrix P;
  CreateExtendedMatrix(P, 4);
  EXPECT_THROW(holder.ComputeProbMatrix(P, 0.1), EOrvaError);
  // No variation at any site: shape 200; one site of 3 differences in 4 comparisons: ln 5.
  TTN93Model flat(false, 0, 4);
  const TSeqStrings same(5, std::string("ACGTACGT"));
  std::vector<int> order;
  // The estimate compares neighbours along a chain of sequences, so the order has to be built
  // first. Five sequences give four comparisons.
  flat.OrderSeqsAsChain(same, order);
  flat.EstimateInitialGamma(same, order);
  EXPECT_EQ(flat.Gamma, 200);
  TTN93Model few(false, 0, 4);
  const TSeqStrings two = {"AC", "AC"};
  // Two sequences give a single comparison, too few for an estimate, so the shape takes its
  // default of 1. The order vector is reused and refilled here.
  few.OrderSeqsAsChain(two, order);
  few.EstimateInitialGamma(two, order);
  EXPECT_EQ(few.Gamma, 1.0);  // no site with three comparisons
}

TEST(TN93Model, MatricesRecordsAndRefusals) {
  TTN93Model m(true, 0.5, 4);
  // The arguments come in the order A, T, C, G, the order of the states, so G is 0.4.
  m.SetFreqs(0.1, 0.2, 0.3, 0.4);
  m.KappaR = 4;
  m.KappaY = 2;
  TExtendedMatrix P;
  CreateExtendedMatrix(P, 4);
  m.ComputeProbMatrix(P, 0);
  // No time means no change, so the matrix has to be the identity.
  EXPECT_LT(MaxAbsDiff(P, Identity(4)), 1e-15);
  m.ComputeProbMatrix(P, 0.3);
  for (int i = 0; i < 4; ++i) {
    double s = 0;
    for (int j = 0; j < 4; ++j) s += P[i][j];
    EXPECT_NEAR(s, 1, 1e-15);
    for (int j = 0; j < 4; ++j)  // reversible: pi_i P_ij = pi_j P_ji
      EXPECT_NEAR(m.Freq[static_cast<std::size_t>(i)] * P[i][j], m.Freq[static_cast<std::size_t>(j)] * P[j][i], 1e-15);
  }
  // Equal frequencies and unit ratios give JC.
  TTN93Model jc(false, 0, 1);
  jc.ComputeProbMatrix(P, 0.2);
  // For 0.2 substitutions per site this is 0.25 x (1 - exp(-0.2667)), about 0.0585.
  EXPECT_NEAR(P[0][1], 0.25 - 0.25 * std::exp(-4.0 / 3 * 0.2), 1e-15);
  // Pair distance of JC counts: the closed form.
  TExtendedMatrix N;
  CreateExtendedMatrix(N, 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) N[i][j] = i == j ? 200 : 10;
  // The diagonal adds up to 4 x 200 = 800 and the twelve other cells to 120, so 120 of 920 sites
  // differ. The closed form then gives a distance of about 0.143.
  const double p = 120.0 / 920.0;
  EXPECT_NEAR(jc.EstimatePairDistance(N, false), -0.75 * std::log(1 - 4.0 / 3 * p), 1e-6);
  // Record round trip, byte for byte; truncated and mutated records are refused unchanged.
  m.Rates = {0.1, 0.5, 1.2, 2.2};
  m.PropOfInvar = 0.2;
  std::ostringstream out;
  TBinaryWriter w(out);
  m.WriteToFile(w);
  const std::string bytes = out.str();
  // The terms are the parts of the record in order, 165 bytes in total; a field added or resized
  // breaks the sum.
  EXPECT_EQ(bytes.size(), 4u + 10 + 4 + 1 + 4 + 40 + 4 + 40 + 1 + 10 + 1 + 10 + 12 + 4 + 20);
  // The receiver starts with other settings than the writer, so equal output afterwards means that
  // the record set them.
  TTN93Model back(false, 0, 1);
  std::istringstream in(bytes);
  TBinaryReader r(in);
  ASSERT_TRUE(back.ReadFromFile(r));
  std::ostringstream again;
  TBinaryWriter w2(again);
  back.WriteToFile(w2);
  EXPECT_EQ(again.str(), bytes);
  EXPECT_EQ(back.KappaR, 4);
  EXPECT_EQ(back.FreqG, 0.4);
  std::mt19937 rng(1);
  for (int k = 0; k < 1000; ++k) {
    std::string bad = bytes;
    // Odd rounds cut the record to a random shorter length and even rounds overwrite one byte. A
    // changed byte may still form a valid record, so acceptance is allowed; a refusal has to leave
    // the values from construction.
    if (k % 2) bad.resize(rng() % bytes.size());
    else bad[rng() % bytes.size()] = static_cast<char>(rng());
    TTN93Model x(false, 0, 1);
    std::istringstream bin(bad);
    TBinaryReader br(bin);
    if (!x.ReadFromFile(br)) {
      EXPECT_EQ(x.NoOfRates, 1);
      EXPECT_EQ(x.KappaR, 1);
    }
  }
  // Data without purines are refused with the model's name.
  TTN93Model none(false, 0, 1);
  try {
    none.SetParamsFromSeqs({"CTTC", "CCTT"});
    ADD_FAILURE();
  } catch (const EOrvaError& e) {
    EXPECT_NE(std::string(e.what()).find("Ruruva-Nei"), std::string::npos);
  }
  // Frequencies over their own sum with ambiguity codes.
  TTN93Model amb(false, 0, 1);
  amb.SetParamsFromSeqs({"ACGTRY", "ACGTNN"});
  EXPECT_NEAR(amb.FreqA + amb.FreqC + amb.FreqG + amb.FreqT, 1, 1e-15);
  // The first sequence gives six data characters, as R and Y count, and the second four, as N does
  // not.
  EXPECT_EQ(amb.NoOfDataChars, 10);
}

TEST(HKYFamily, NamesFrequenciesMatricesRecords) {
  struct TNameCase {
    std::unique_ptr<THKYModel> Model;
    const char* Name;
    const char* Report;
    const char* Long;
    int Params;
  };
  TNameCase cases[] = {
      {std::make_unique<THKYModel>(false, 0, 4), "HKY", "HKY+G", "Hasegawa-Kishino-Yano (1985) model (+G)", 4},
      {std::make_unique<TT3Model>(false, 0, 4), "T3", "T92+G", "Ruruva (1992) model (+G)", 2},
      {std::make_unique<TK2Model>(true, 0, 4), "K2", "K2+G+I", "Kimura (1980) 2-parameter model (+G+I)", 1},
      {std::make_unique<TJCModel>(false, 0, 1), "JC", "JC", "Jukes-Cantor (1969) model", 0},
  };
  const TSeqStrings seqs = {"GGCCCGATAT", "GGCCAGATCT", "GGCCCGTTAT", "GCCCCGATAT"};
  for (TNameCase& c : cases) {
    c.Model->SetParamsFromSeqs(seqs);
    std::string name;
    // GetName returns the bare short name, while the report built by GetInfo carries the rate
    // suffix and may use another short form, as T3 and T92 show.
    c.Model->GetName(name);
    TModelInfo info;
    c.Model->GetInfo(&info);
    EXPECT_EQ(name, c.Name);
    EXPECT_EQ(info.ModelName, c.Report);
    EXPECT_EQ(info.FullName, c.Long);
    EXPECT_EQ(info.NoOfParams, c.Params);
    EXPECT_NEAR(info.Freq[0] + info.Freq[1] + info.Freq[2] + info.Freq[3], 1, 1e-15);
  }
  // T92: equal A/T and C/G shares of the G+C content (here 60 %).
  EXPECT_NEAR(cases[1].Model->FreqC, 0.3, 1e-15);
  EXPECT_NEAR(cases[1].Model->FreqA, 0.2, 1e-15);
  // JC: kappa 1 and Ts/Tv 0.5.
  TModelInfo jc;
  cases[3].Model->GetInfo(&jc);
  EXPECT_EQ(cases[3].Model->Kappa, 1);
  // Each base has one transition and two transversions, all equally likely under this model, hence
  // 1 / 2.
  EXPECT_DOUBLE_EQ(jc.TsTv, 0.5);
  // HKY with kappa 1 and equal frequencies is the JC process.
  THKYModel h(false, 0, 1);
  TExtendedMatrix P;
  CreateExtendedMatrix(P, 4);
  h.ComputeProbMatrix(P, 0.3);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(P[i][j], i == j ? 0.25 + 0.75 * std::exp(-0.4) : 0.25 - 0.25 * std::exp(-0.4), 1e-15);
  // Records round trip byte for byte.
  std::ostringstream out;
  TBinaryWriter w(out);
  cases[0].Model->WriteToFile(w);
  std::istringstream in(out.str());
  TBinaryReader r(in);
  THKYModel back(false, 0, 1);
  ASSERT_TRUE(back.ReadFromFile(r));
  std::ostringstream again;
  TBinaryWriter w2(again);
  back.WriteToFile(w2);
  EXPECT_EQ(again.str(), out.str());
  EXPECT_EQ(back.Kappa, cases[0].Model->Kappa);
  // Data without pyrimidines are refused with the model's name.
  THKYModel none(false, 0, 1);
  try {
    none.SetParamsFromSeqs({"AGGA", "GAAG"});
    ADD_FAILURE();
  } catch (const EOrvaError& e) {
    EXPECT_NE(std::string(e.what()).find("HKY"), std::string::npos);
  }
}



// ---- general time-reversible model ----

// Largest difference between two models' transition matrices at time T (gamma-averaged or not).
double MatrixGap(const TGammaRateVariationModel& X, const TGammaRateVariationModel& Y, double T, bool UseGamma) {
  // Each matrix is sized by its own model, but the comparison assumes that both have the same
  // number of states.
  TExtendedMatrix a, b;
  CreateExtendedMatrix(a, X.NoOfStates);
  CreateExtendedMatrix(b, Y.NoOfStates);
  if (UseGamma) {
    X.ComputeGammaProbMatrix(a, T);
    Y.ComputeGammaProbMatrix(b, T);
  } else {
    X.ComputeProbMatrix(a, T);
    Y.ComputeProbMatrix(b, T);
  }
  return MaxAbsDiff(a, b);
}

// Returns the serialised model as a string. Comparing two such strings compares all stored
// parameters exactly, which is how the tests below detect any change to a model.
std::string RecordOf(const TGammaRateVariationModel& M) {
  std::ostringstream out;
  TBinaryWriter w(out);
  M.WriteToFile(w);
  return out.str();
}


TEST(GTRModel, ClosedFormsRouteAndStart) {
  TExtendedMatrix P, R;
  CreateExtendedMatrix(P, 4);
  CreateExtendedMatrix(R, 4);
  // Equal frequencies and unit rates: the JC process.
  TGTRModel jc(false, 0, 1);
  // Before scaling, the mean rate is the chance that two draws from equal frequencies differ: 1 -
  // 4 x 1/16 = 0.75. Dividing by it makes time count substitutions per site.
  EXPECT_NEAR(jc.RateScale, 0.75, 1e-15);
  for (double t : {1e-6, 0.05, 0.7, 5.0}) {
    jc.ComputeProbMatrix(P, t);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(P[i][j], i == j ? 0.25 + 0.75 * std::exp(-4 * t / 3) : 0.25 - 0.25 * std::exp(-4 * t / 3), 1e-14);
  }
  // K2: Kimura's closed form.
  TK2Model k2(false, 0, 1);
  k2.Kappa = 3.5;
  for (double t : {1e-6, 0.05, 0.7, 5.0}) {
    k2.ComputeProbMatrix(P, t);
    // At t = 0 these are a = 0.25 and b = 0.5, so the diagonal is 1 and both kinds of change are
    // 0, as they should be.
    const double a = 0.25 * std::exp(-4 * t / (k2.Kappa + 2)), b = 0.5 * std::exp(-2 * t * (k2.Kappa + 1) / (k2.Kappa + 2));
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        // In the state order A, T, C, G the transitions are A-G (0, 3) and T-C (1, 2).
        const bool ts = (i == 0 && j == 3) || (i == 3 && j == 0) || (i == 1 && j == 2) || (i == 2 && j == 1);
        EXPECT_NEAR(P[i][j], i == j ? 0.25 + a + b : ts ? 0.25 + a - b : 0.25 - a, 1e-14) << t;
      }
  }
  // TN93 rates in GTR form equal the closed form, on both eigen routes (a base absent from the
  // data takes the general one), plain and gamma-averaged.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.05, 1);
  for (int rep = 0; rep < 20; ++rep) {
    double pi[4], s = 0;
    for (double& p : pi) s += (p = u(rng));
    for (double& p : pi) p /= s;
    if (rep % 5 == 4) {
      // Reached in rounds 4, 9, 14 and 19: the first drops state 1 and the others state 3, so A
      // and C remain in each. The frequencies are then rescaled to sum to 1.
      pi[rep % 4 == 0 ? 1 : 3] = 0;  // keep a purine and a pyrimidine
      s = pi[0] + pi[1] + pi[2] + pi[3];
      for (double& p : pi) p /= s;
    }
    const double kR = 10 * u(rng), kY = 10 * u(rng);
    // The first rate belongs to A-G and the second to T-C; the four transversions share rate 1,
    // which is the TN93 model written as GTR.
    const double r[6] = {kR, kY, 1, 1, 1, 1};
    TGTRModel g(false, 0.6, 4);
    g.SetParams(pi, r);
    // The symmetric route divides by square roots of frequencies, so a zero frequency forces the
    // general route.
    EXPECT_EQ(g.SymmetricEigen, rep % 5 != 4);
    for (double t : {1e-6, 0.01, 0.3, 1.0, 5.0}) {
      // GTR time counts substitutions; the closed form takes the same time.
      g.ComputeProbMatrix(P, t);
      FillTN93ProbMatrix(R, t, pi, kR, kY, 0);
      EXPECT_LT(MaxAbsDiff(P, R), 1e-12) << rep << " " << t;
      g.ComputeGammaProbMatrix(P, t);
      // The last argument is the gamma shape, where 0 in the call above means no rate variation.
      FillTN93ProbMatrix(R, t, pi, kR, kY, 0.6);
      EXPECT_LT(MaxAbsDiff(P, R), 1e-12) << rep << " " << t;
    }
  }
  // Starting values from data rich in T-C transitions: RefRate 2 with the rate held at 1.
  TSeqStrings seqs(8, RandomSeqs(1, 400, 3)[0]);
  std::mt19937 mut(5);
  for (std::size_t k = 1; k < seqs.size(); ++k)
    for (char& c : seqs[k]) {
      // About a quarter of the characters are offered a T-C swap and a twentieth a random base,
      // which makes T-C by far the most frequent change.
      if (mut() % 4 == 0) c = c == 'T' ? 'C' : c == 'C' ? 'T' : c;
      if (mut() % 20 == 0) c = "ACGT"[mut() % 4];
    }
  TGTRModel start(true, 0, 4);
  start.SetParamsFromSeqs(seqs);
  EXPECT_EQ(start.RefRate, 2);
  EXPECT_EQ(start.Rate[2], 1);
  EXPECT_GT(start.Gamma, 0);
  // The report.
  TModelInfo info;
  start.GetInfo(&info);
  EXPECT_EQ(info.ModelName, "GTR+G+I");
  EXPECT_EQ(info.FullName, "General Time Reversible model (+G+I)");
  // Five free rates, as one of the six is the reference, plus three free frequencies.
  EXPECT_EQ(info.NoOfParams, 8);
  EXPECT_EQ(info.DataType, "DNA");
  // A rate matrix without real eigen system is refused naming the model, outputs untouched.
  TExtendedMatrix cyc = M({{-1, 1, 0}, {0, -1, 1}, {1, 0, -1}}), U, UInv;
  ArrayOfExtended vals;
  try {
    DecomposeRateMatrix(cyc, 3, nullptr, 100, vals, U, UInv, "test model");
    ADD_FAILURE();
  } catch (const EOrvaError& e) {
    EXPECT_NE(std::string(e.what()).find("test model"), std::string::npos);
    EXPECT_TRUE(vals.empty());
  }
}

// Only data without a purine or a pyrimidine get the GTR message; the starting model's other
// failures (here a category count the gamma tables refuse) keep their own.
TEST(GTRModel, StartingFailuresKeepTheirMessages) {
  // Returns the error text of a failed start or "accepted", so each case becomes one string
  // comparison.
  const auto message = [](int categories, const TSeqStrings& seqs) {
    TGTRModel m(false, 0, categories);
    try {
      m.SetParamsFromSeqs(seqs);
    } catch (const EOrvaError& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  const TSeqStrings good = {"ACGTACGTTA", "ACGTACCTTA", "ACGAACGTTC"};
  EXPECT_EQ(message(4, good), "accepted");
  EXPECT_EQ(message(4, {"CTTC", "CCTT"}),
            "The GTR model needs data with at least one purine (A, G) and one pyrimidine (C, T/U).");
  // The sequences are the accepted ones and the category count is one above the limit, so the
  // count alone can cause the failure.
  const std::string tooMany = message(MaxGammaRateCategories + 1, good);
  EXPECT_NE(tooMany.find("at most " + std::to_string(MaxGammaRateCategories) + " rate categories"), std::string::npos)
      << tooMany;
}

TEST(GTRModel, OptimisationAssignAndRecords) {
  // A-T changes never happen: the optimisation may drive that rate to 0, never below.
  TSeqStrings seqs = RandomSeqs(10, 500, 21, "ACGG");
  TGTRModel g(false, 0, 4);
  g.SetParamsFromSeqs(seqs);
  TMLTree t(seqs, Caterpillar(10, 0.1), &g);
  t.Initialize(false);
  t.LogLikelihood = t.ComputeLogLikelihood();
  const double before = t.LogLikelihood;
  g.OptimizeParameters(t, nullptr);
  EXPECT_GE(t.LogLikelihood, before);
  // Rates are indexed from 1 to 6. The one at RefRate stays at 1, because only ratios of the rates
  // affect the process.
  for (int k = 1; k <= 6; ++k) EXPECT_GE(g.Rate[static_cast<std::size_t>(k)], 0);
  EXPECT_EQ(g.Rate[static_cast<std::size_t>(g.RefRate)], 1);
  // Assign from another class changes nothing.
  const std::string record = RecordOf(g);
  TTN93Model tn(true, 0, 2);
  tn.KappaR = 7;
  g.Assign(tn);
  EXPECT_EQ(RecordOf(g), record);
  // Records round trip byte for byte with identical matrices; damaged tails are refused and
  // leave the model unchanged.
  std::istringstream in(record);
  TBinaryReader r(in);
  TGTRModel back(false, 0, 1);
  ASSERT_TRUE(back.ReadFromFile(r));
  EXPECT_EQ(RecordOf(back), record);
  // The matrices must agree exactly, not just closely, so the stored values have to reproduce the
  // computation bit for bit.
  EXPECT_EQ(MatrixGap(g, back, 0.4, false), 0);
  // The last 68 bytes are 4 for the version, 6 x 10 for the rates and 4 for RefRate, so the first
  // rate starts at tail + 4.
  const std::size_t tail = record.size() - 68;  // version, six rates, RefRate
  auto damaged = [&](std::size_t at, const std::string& bytes) {
    std::string x = record;
    x.replace(at, bytes.size(), bytes);
    return x;
  };
  // Values are 10-byte little-endian extended numbers, so the sign and exponent sit in the last
  // two bytes. 0xBF in byte 9 sets the sign bit, and FF 7F in bytes 8 and 9 sets all exponent
  // bits, which stands for infinity or NaN.
  const std::string cases[] = {
      damaged(record.size() - 4, std::string("\x07\0\0\0", 4)),                           // RefRate 7
      damaged(record.size() - 4, std::string("\0\0\0\0", 4)),                             // RefRate 0
      damaged(tail + 4 + 9, std::string("\xBF", 1)),                                      // a negative rate
      damaged(tail + 4 + 8, std::string("\xFF\x7F", 2)),                                  // not finite
      record.substr(0, record.size() - 3),                                                // short
  };
  // The same model receives one damaged record after another, so a partial read in any case would
  // show in the comparison that follows it.
  for (const std::string& c : cases) {
    std::istringstream bad(c);
    TBinaryReader br(bad);
    ASSERT_FALSE(back.ReadFromFile(br));
    EXPECT_EQ(RecordOf(back), record);
  }
}


// ---- empirical protein models ----

TEST(ProteinModels, PoissonNamesAndFrequencies) {
  TExtendedMatrix P;
  CreateExtendedMatrix(P, 20);
  TPoissonModel poisson(false, 0, false, 1);
  TModelInfo pi;
  poisson.GetInfo(&pi);
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j)
      if (i != j) {
        // Each of the 19 other residues is reached at the same rate, and together they make a rate
        // of 1.
        EXPECT_NEAR(pi.Matrix[i][j], 1.0 / 19, 1e-15);
      }
  for (double t : {0.0, 1e-6, 0.2, 3.0}) {
    poisson.ComputeProbMatrix(P, t);
    for (std::size_t i = 0; i < 20; ++i)
      for (std::size_t j = 0; j < 20; ++j)
        EXPECT_NEAR(P[i][j], i == j ? 0.05 + 0.95 * std::exp(-20 * t / 19) : 0.05 * (1 - std::exp(-20 * t / 19)), 1e-14);
  }
  // Report names, long names and frequencies of every class; no parameter is counted.
  struct TCase {
    std::unique_ptr<TProteinMatrixModel> Model;
    const char* Name;
    const char* Long;
    // Built-in frequency of residue A, or -1 for the models that take their frequencies from the
    // data.
    double FreqA;
  };
  TCase cases[] = {
      {std::make_unique<TWAGModel>(false, 0, true, 4), "WAG+G+F", "Whelan-Goldman (2001) WAG model (+Gamma +Freq)", -1},
      {std::make_unique<TcpREVModel>(false, 0, false, 1), "cpREV", "Adachi et al . (2000) chloroplast DNA model", 0.0756},
      {std::make_unique<TLGModel>(true, 0, true, 4), "LG+G+I+F", "Le-Gascuel (2008) LG model (+Gamma +Invar +Freq)", -1},
      {std::make_unique<TJTTModel>(true, 0, false, 1), "JTT+I", "Jones-Taylor-Thornton (1992) model (+I)", 0.0769},
      {std::make_unique<TDayhoffModel>(false, 0, false, 4), "Dayhoff+G", "Dayhoff (1978) model (+G)", 0.0871},
      {std::make_unique<TmtREV24Model>(true, 0, true, 1), "mtREV24+I+F", "Adachi-Hasegawa (1996) mitochondrial DNA model (+Invar +Freq)", -1},
      {std::make_unique<TrtREVModel>(false, 0, true, 1), "rtREV+F", "Dimmic et al . (2002) reverse transcriptase model (+Freq)", -1},
      {std::make_unique<TPoissonModel>(false, 0, false, 1), "Poisson", "Poisson model", 0.05},
  };
  // Data without W; B, Z and X are not residues.
  TSeqStrings seqs = RandomSeqs(6, 300, 9, "ARNDCQEGHILKMFPSTYVBZXAAL-");
  for (TCase& c : cases) {
    c.Model->SetParamsFromSeqs(seqs);
    TModelInfo info;
    c.Model->GetInfo(&info);
    EXPECT_EQ(info.ModelName, c.Name);
    EXPECT_EQ(info.FullName, c.Long);
    EXPECT_EQ(info.NoOfParams, 0);
    EXPECT_EQ(info.DataType, "Protein");
    double sum = 0, rate = 0;
    for (std::size_t i = 0; i < 20; ++i) {
      sum += c.Model->Freq[i];
      // The diagonal holds negated leaving rates, so this sums the expected number of
      // substitutions per unit of time, which has to be 1 for each model.
      rate -= c.Model->Freq[i] * info.Matrix[i][i];
    }
    EXPECT_NEAR(rate, 1, 1e-14) << c.Name;
    EXPECT_NEAR(sum, 1, 1e-15) << c.Name;
    if (c.FreqA > 0) {
      EXPECT_EQ(c.Model->ModelFreq[0], c.FreqA);
    } else {
      // An absent residue keeps a small positive frequency. A zero would make its state
      // unreachable and break divisions by the frequency.
      EXPECT_GT(c.Model->Freq[17], 0);  // W, absent
      EXPECT_LT(c.Model->Freq[17], 0.001);
    }
  }
  // +F frequencies are the residues' own shares: with one residue absent they are renormalised.
  TSeqStrings abc = {"AARRB", "ARRZX"};
  TWAGModel f(false, 0, true, 1);
  f.SetParamsFromSeqs(abc);
  // A occurs three times and R four times. N does not occur, yet the next check gives it a quarter
  // of R's share, so an absent residue weighs as one occurrence here.
  EXPECT_NEAR(f.Freq[0] / f.Freq[1], 3.0 / 4.0, 1e-15);
  EXPECT_NEAR(f.Freq[2] / f.Freq[1], 1.0 / 4.0, 1e-15);
}

TEST(ProteinModels, TablesAgainstTheirSources) {
  using namespace proteintables;
  // Positions of the residues used below in the state order A, R, N, D, C, Q, E, G, H, I, L, K, M,
  // F, P, S, T, W, Y, V.
  constexpr int A = 0, R = 1, N = 2, D = 3, C = 4, E = 6, I = 9, F = 13, S = 15, W = 17, Y = 18, V = 19;
  struct TEntry {
    int X, Y;
    double Value;
  };
  struct TTable {
    const char* Name;
    const double (*T)[20];
    std::vector<TEntry> Entries;
    double Tolerance;  // relative, after a common scale (0: exact)
  };
  const TTable tables[] = {
      {"mtREV24", kmtREV24Exch, {{A, R, 122}, {A, N, 142}, {N, D, 4181}, {D, E, 3071}, {I, V, 6437}, {F, Y, 2450}, {C, W, 177}}, 0},
      {"rtREV", krtREVExch, {{A, R, 34}, {A, N, 51}, {N, D, 384}, {D, E, 542}, {I, V, 1048}, {F, Y, 1017}, {C, W, 55}}, 0},
      {"WAG", kWAGExch, {{A, R, 0.551571}, {A, N, 0.509848}, {N, D, 5.42942}, {D, E, 6.17416}, {I, V, 7.8213}, {F, Y, 6.45428}, {C, W, 0.71707}}, 0},
      {"LG", kLGExch, {{A, R, 0.425093}, {A, N, 0.276818}, {N, D, 5.076149}, {D, E, 5.24387}, {I, V, 10.649107}, {F, Y, 7.803902}, {C, W, 0.670128}}, 0},
      // The counts forms come from published exchangeabilities, not the published counts:
      // Dayhoff agrees within 1.5 %, JTT's counts are not proportional (up to 15 %); C-W is 0
      // in Dayhoff's counts but not in the exchangeabilities used.
      {"Dayhoff", kDayhoffCounts, {{A, R, 30}, {A, N, 109}, {N, D, 532}, {D, E, 831}, {A, S, 772}, {I, V, 661}, {F, Y, 260}}, 0.015},
      {"JTT", kJTTCounts, {{A, R, 247}, {A, N, 216}, {N, D, 1433}, {D, E, 2914}, {A, S, 2413}, {I, V, 3938}, {F, Y, 850}, {C, W, 38}}, 0.15},
  };
  for (const TTable& t : tables) {
    double scale = 0;
    for (const TEntry& e : t.Entries) scale += t.T[e.X][e.Y] / e.Value;
    // The scale is the mean ratio of table to listed value, which removes a constant factor
    // between the two. With tolerance 0 it is fixed at 1, so the values themselves have to match.
    scale = t.Tolerance > 0 ? scale / static_cast<double>(t.Entries.size()) : 1;
    for (const TEntry& e : t.Entries) {
      // These tables have to be symmetric, as a reversible model takes one exchangeability per
      // pair.
      EXPECT_EQ(t.T[e.X][e.Y], t.T[e.Y][e.X]) << t.Name;
      EXPECT_NEAR(t.T[e.X][e.Y] / scale / e.Value, 1, t.Tolerance + 1e-15) << t.Name << " " << e.X << "-" << e.Y;
    }
  }
  EXPECT_EQ(kcpREVRates[A][R], 125);
  // The cpREV table holds directed rates, so the two directions of a pair differ: 125 for A to R
  // and 152 for R to A.
  EXPECT_EQ(kcpREVRates[R][A], 152);
  EXPECT_EQ(kcpREVRates[V][I], 7299);
  // Dayhoff's zero pairs: 34 in the exchangeabilities used (36 in the published counts).
  int zeros = 0;
  for (int i = 0; i < 20; ++i)
    for (int j = i + 1; j < 20; ++j) zeros += kDayhoffExch[i][j] == 0;
  EXPECT_EQ(zeros, 34);
  // A zero exchangeability has rate 0, its transition probability is positive through others.
  TDayhoffModel day(false, 0, false, 1);
  TModelInfo info;
  day.GetInfo(&info);
  TExtendedMatrix P;
  CreateExtendedMatrix(P, 20);
  // Time 0.5 is long enough for paths through a third residue, so R to D gets a positive
  // probability although its direct rate is 0.
  day.ComputeProbMatrix(P, 0.5);
  EXPECT_EQ(info.Matrix[R][D], 0);
  EXPECT_GT(P[R][D], 0);
}

TEST(ProteinModels, RecordsAndRefusals) {
  TSeqStrings seqs = RandomSeqs(6, 120, 4, "ARNDCQEGHILKMFPSTWYV");
  TLGModel lg(true, 0, true, 4);
  lg.SetParamsFromSeqs(seqs);
  const std::string record = RecordOf(lg);
  std::istringstream in(record);
  TBinaryReader r(in);
  TLGModel back(false, 0, false, 1);
  ASSERT_TRUE(back.ReadFromFile(r));
  // The receiver was built without data frequencies, so this flag has to come from the record.
  EXPECT_EQ(back.UseFreq, true);
  EXPECT_EQ(RecordOf(back), record);
  EXPECT_EQ(MatrixGap(lg, back, 0.3, true), 0);
  // A built-in frequency that is not positive, a short tail, a nucleotide record: refused,
  // the model unchanged.
  std::string negative = record;
  // The last byte of the record is the top byte of its last number; 0xBF sets the sign bit there.
  negative[record.size() - 1] = static_cast<char>(0xBF);
  std::ostringstream nucOut;
  TBinaryWriter nw(nucOut);
  TGTRModel(false, 0, 1).WriteToFile(nw);
  for (const std::string& c : {negative, record.substr(0, record.size() - 5), nucOut.str()}) {
    std::istringstream bad(c);
    TBinaryReader br(bad);
    EXPECT_FALSE(back.ReadFromFile(br));
    EXPECT_EQ(RecordOf(back), record);
  }
}

// ---- model copies ----

// Every concrete class, its data and a record: the copy has the source's class, matrices,
// likelihood and record, and still computes after the source is gone.
std::vector<std::unique_ptr<TGammaRateVariationModel>> EveryModel() {
  // Besides the classes, the list mixes one and four categories, with and without invariant sites
  // and data frequencies, so a copy that loses one of these settings shows in some entry.
  std::vector<std::unique_ptr<TGammaRateVariationModel>> m;
  m.push_back(std::make_unique<TJCModel>(false, 0, 4));
  m.push_back(std::make_unique<TK2Model>(true, 0, 4));
  m.push_back(std::make_unique<TT3Model>(false, 0, 1));
  m.push_back(std::make_unique<THKYModel>(true, 0, 4));
  m.push_back(std::make_unique<TTN93Model>(false, 0, 4));
  m.push_back(std::make_unique<TGTRModel>(true, 0, 4));
  m.push_back(std::make_unique<TDayhoffModel>(false, 0, true, 4));
  m.push_back(std::make_unique<TJTTModel>(true, 0, false, 4));
  m.push_back(std::make_unique<TWAGModel>(false, 0, true, 1));
  m.push_back(std::make_unique<TLGModel>(true, 0, true, 4));
  m.push_back(std::make_unique<TmtREV24Model>(false, 0, false, 4));
  m.push_back(std::make_unique<TcpREVModel>(false, 0, true, 4));
  m.push_back(std::make_unique<TrtREVModel>(true, 0, false, 1));
  m.push_back(std::make_unique<TPoissonModel>(false, 0, false, 4));
  return m;
}

TEST(ModelCopy, SameClassMatricesLikelihoodAndRecord) {
  const TSeqStrings nuc = RandomSeqs(12, 300, 17, "ACGTACGGGCCTN-");
  const TSeqStrings amino = RandomSeqs(12, 200, 17, "ARNDCQEGHILKMFPSTWYVLLAX-");
  const TTreeData tree = Caterpillar(12, 0.15);
  int n = 0;
  for (auto& src : EveryModel()) {
    ++n;
    const TSeqStrings& data = src->SeqDataType == 1 ? amino : nuc;
    src->SetParamsFromSeqs(data);
    // Models without invariant sites get 0, so the share agrees with their UseInvar flag.
    src->PropOfInvar = src->UseInvar ? 0.12 : 0;
    // Set by hand after construction, so the check on the copy shows that the current flag is
    // carried over.
    src->FixedGamma = true;
    TMLTree t(data, tree, src.get());
    t.Initialize(false);
    const double lnl = t.ComputeLogLikelihood();
    if (src->NoOfRates > 1 && src->SeqDataType == 1) {
      // Reversible: the same likelihood from every node.
      t.ComputeAllL0();
      for (TMLTreeNode* x : t.PostOrder()) EXPECT_NEAR(t.GetLogLikelihoodAtNode(*x), lnl, 1e-10 * std::fabs(lnl));
    }
    std::unique_ptr<TGammaRateVariationModel> copy = CopyModel(src.get());
    ASSERT_TRUE(copy);
    // typeid on the dereferenced pointers compares the dynamic classes, so a copy made as a base
    // class would fail here.
    EXPECT_EQ(typeid(*copy), typeid(*src));
    EXPECT_EQ(copy->FixedGamma, true);
    EXPECT_FALSE(copy->OnProgress);
    EXPECT_EQ(RecordOf(*copy), RecordOf(*src));
    // Kept as a string, because the source is destroyed before the last comparison.
    const std::string record = RecordOf(*src);
    for (double time : {1e-6, 0.1, 2.0}) {
      EXPECT_EQ(MatrixGap(*src, *copy, time, false), 0) << time;
      EXPECT_EQ(MatrixGap(*src, *copy, time, true), 0) << time;
    }
    // The tree is switched to the copy and its probabilities are rebuilt, so the likelihood below
    // comes from the copy's own matrices. This also has to happen before the source is released,
    // as the tree refers to its model by pointer.
    t.Model = copy.get();
    t.InitNodeProbs();
    EXPECT_EQ(t.ComputeLogLikelihood(), lnl);
    // The copy lives on its own: the source changed and then gone.
    src->Gamma = 3;
    src->ComputeGammaRates();
    // If the copy shared rates or matrices with the source, the changed shape or the release would
    // show in the repeated likelihood and record.
    src.reset();
    t.InitNodeProbs();
    EXPECT_EQ(t.ComputeLogLikelihood(), lnl);
    EXPECT_EQ(RecordOf(*copy), record);
  }
  // Guards the list itself: a class removed from EveryModel by mistake fails the test.
  EXPECT_EQ(n, 14);
  // A T3 source gives a T3 model.
  TT3Model t3(false, 0, 1);
  EXPECT_TRUE(dynamic_cast<TT3Model*>(CopyModel(&t3).get()));
  // A rate-variation holder, and nothing, give nothing.
  TGammaRateVariationModel holder(false, 0.5, 4);
  EXPECT_FALSE(CopyModel(&holder));
  EXPECT_FALSE(CopyModel(nullptr));
}


// ---- golden records ----

// Records of fixed models compared byte for byte with the committed files (and read back from
// them), so a change of layout or of the extended converter shows. ORVA_UPDATE_GOLDEN=1
// rewrites the files.
TEST(ModelRecords, GoldenFiles) {
  std::vector<std::pair<std::string, std::unique_ptr<TGammaRateVariationModel>>> models;
  {
    auto tn = std::make_unique<TTN93Model>(true, 0.5, 4);
    tn->SetFreqs(0.3, 0.2, 0.25, 0.25);
    tn->KappaR = 3.25;
    tn->KappaY = 5.5;
    tn->PropOfInvar = 0.125;
    models.emplace_back("tn93", std::move(tn));
    auto hky = std::make_unique<THKYModel>(false, 0.75, 4);
    hky->SetFreqs(0.1, 0.2, 0.3, 0.4);
    // One third has no finite binary form, so the stored bytes also depend on how the converter
    // treats a full mantissa.
    hky->Kappa = 1.0 / 3;
    models.emplace_back("hky", std::move(hky));
    auto gtr = std::make_unique<TGTRModel>(true, 0.3, 2);
    const double pi[4] = {0.4, 0.1, 0.2, 0.3}, r[6] = {1, 2.5, 0.5, 0.25, 0.75, 0.125};
    gtr->SetParams(pi, r);
    models.emplace_back("gtr", std::move(gtr));
    models.emplace_back("lg", std::make_unique<TLGModel>(false, 1.5, true, 4));
  }
  for (auto& [name, m] : models) {
    // Constructors leave the category rates at 1, so they are computed from the shape before the
    // record is written.
    m->ComputeGammaRates();
    const std::string path = std::string(ORVA_TEST_DATA_DIR) + "/likelihood/" + name + "_record.bin";
    const std::string record = RecordOf(*m);
    if (std::getenv("ORVA_UPDATE_GOLDEN")) {
      // The temporary stream is flushed and closed at the end of this statement, so the read below
      // sees the complete new file. Binary mode keeps the bytes from being translated.
      std::ofstream(path, std::ios::binary) << record;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(record, golden) << name;
    std::istringstream back(golden);
    TBinaryReader r(back);
    // The copy supplies an object of the right class to read into, without naming the class here.
    std::unique_ptr<TGammaRateVariationModel> copy = CopyModel(m.get());
    ASSERT_TRUE(copy->ReadFromFile(r)) << name;
    EXPECT_EQ(RecordOf(*copy), golden) << name;
  }
}

}  // namespace
}  // namespace orva
