/*
 * Implements a four-state reversible substitution model with six exchangeabilities. Frequencies
 * and exchangeabilities give a rate matrix and its mean rate; the matrix is decomposed once, and
 * transition probabilities for any branch length then come from the eigen-system. Whoever changes
 * frequencies must refresh the square roots, the rate matrix and the decomposition, in that order.
 * Fitting starts from a simpler model's estimates and improves one exchangeability at a time
 * against the tree's likelihood. Saved records hold the parameters, and reading one rebuilds
 * everything derived from them.
 */
#include "engines/likelihood/MGTRModel.h"

#include <algorithm>
#include <cmath>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "engines/likelihood/MLTree.h"
#include "engines/likelihood/MModelInfo.h"
#include "engines/likelihood/MTN93Model.h"

namespace orva {

namespace {

// This state order indexes the frequencies and both matrix dimensions; the pair table below
// depends on it.
constexpr int kA = 0, kT = 1, kC = 2, kG = 3;
// The states of exchangeability 1..6.
constexpr int kPair[7][2] = {{0, 0}, {kA, kG}, {kT, kC}, {kA, kT}, {kA, kC}, {kT, kG}, {kC, kG}};

}  // namespace

// The eigen storage gets its size first, then the same chain as in SetParams runs, so a new model
// can compute probabilities before any data are seen.
TGTRModel::TGTRModel(bool UseInvar_, double Gamma_, int NoOfRates_) : TGammaRateVariationModel(UseInvar_, Gamma_, NoOfRates_) {
  NoOfStates = 4;
  CreateExtendedMatrix(EigenVectors, 4);
  CreateExtendedMatrix(InvEigenVectors, 4);
  CreateExtendedMatrix(RateMatrix, 4);
  EigenValues.assign(4, 0);
  SetFreqFields(0.25, 0.25, 0.25, 0.25);
  SetSqrtFreqs();
  BuildRateMatrix(Rate.data());
  ComputeEigen();
}

// The frequencies are kept twice, as named fields and as a vector, and this keeps the two in step.
// The derived matrices are not refreshed here.
void TGTRModel::SetFreqFields(double A, double T, double C, double G) {
  FreqA = A;
  FreqT = T;
  FreqC = C;
  FreqG = G;
  Freq = {A, T, C, G};
}

// The square roots make the reversible matrix symmetric for the decomposition. A state with
// frequency 0 has no inverse root, so its entries stay 0 and SymmetricEigen turns off the
// symmetric route for the whole matrix.
void TGTRModel::SetSqrtFreqs() {
  SymmetricEigen = true;
  SqrtFreq.assign(4, 0);
  InvSqrtFreq.assign(4, 0);
  for (std::size_t i = 0; i < 4; ++i) {
    if (Freq[i] > 0) {
      SqrtFreq[i] = std::sqrt(Freq[i]);
      InvSqrtFreq[i] = 1 / SqrtFreq[i];
    } else {
      SymmetricEigen = false;
    }
  }
}

// R is used from index 1; R[0] is ignored. The matrix itself is not normalised. RateScale keeps
// the expected rate, the sum of Freq[x] times the rate from x to y over all changes, and users of
// the eigenvalues divide by it. With all rates 1 and frequencies 0.25, each off-diagonal is 0.25,
// each diagonal -0.75 and the scale 6 * 2 / 16 = 0.75.
void TGTRModel::BuildRateMatrix(const double R[7]) {
  for (auto& row : RateMatrix) row.assign(4, 0);
  double scale = 0;
  for (int k = 1; k <= 6; ++k) {
    const int x = kPair[k][0], y = kPair[k][1];
    RateMatrix[x][y] = R[k] * Freq[y];
    RateMatrix[y][x] = R[k] * Freq[x];
    scale += 2 * R[k] * Freq[x] * Freq[y];
  }
  for (int i = 0; i < 4; ++i) {
    double s = 0;
    for (int j = 0; j < 4; ++j)
      if (j != i) s += RateMatrix[i][j];
    RateMatrix[i][i] = -s;
  }
  RateScale = scale;
}

void TGTRModel::ComputeEigen() {
  DecomposeRateMatrix(RateMatrix, 4, SymmetricEigen ? SqrtFreq.data() : nullptr, 100, EigenValues, EigenVectors,
                      InvEigenVectors, "GTR model");
}

// Leaves the Rate member alone, so the optimiser can try values without committing them. The rate
// matrix, RateScale and eigen-system do change and must be set back after a rejected trial.
void TGTRModel::SetRateMatrix(double R1, double R2, double R3, double R4, double R5, double R6) {
  const double r[7] = {0, R1, R2, R3, R4, R5, R6};
  BuildRateMatrix(r);
  ComputeEigen();
}

// R counts from 0 while Rate counts from 1. RefRate is not touched.
void TGTRModel::SetParams(const double Pi[4], const double R[6]) {
  SetFreqFields(Pi[0], Pi[1], Pi[2], Pi[3]);
  for (int k = 1; k <= 6; ++k) Rate[static_cast<std::size_t>(k)] = R[k - 1];
  SetSqrtFreqs();
  BuildRateMatrix(Rate.data());
  ComputeEigen();
}

// Rebuilds P from eigenvectors, a function of the scaled eigenvalues, and the inverse
// eigenvectors. Dividing by RateScale makes T the expected number of changes per site. The gamma
// form replaces exp(x) by (1 - x / Gamma)^(-Gamma), the average of exp(x r) over mean-one gamma
// rates r. For x = -1 and Gamma = 1 this is 0.5, against 0.368 without rate variation.
template <bool UseGammaForm>
void TGTRModel::FillProb(TExtendedMatrix& P, double T) const {
  double e[4];
  for (int k = 0; k < 4; ++k) {
    const double x = EigenValues[static_cast<std::size_t>(k)] * T / RateScale;
    if constexpr (UseGammaForm) e[k] = std::exp(-Gamma * std::log(1 - x / Gamma));
    else e[k] = std::exp(x);
  }
  for (int i = 0; i < 4; ++i) {
    double off = 0;
    for (int j = 0; j < 4; ++j) {
      if (j == i) continue;
      double s = 0;
      for (int k = 0; k < 4; ++k) s += EigenVectors[i][k] * e[k] * InvEigenVectors[k][j];
      // Rounding can leave a tiny negative probability on short branches; in the gamma form it is
      // raised to 0 before it enters the row sum.
      if (UseGammaForm && s < 0) s = 0;
      P[i][j] = s;
      off += s;
    }
    // Taking the diagonal as the remainder makes each row sum to one whatever the rounding in the
    // other entries.
    P[i][i] = 1 - off;
  }
}

void TGTRModel::ComputeProbMatrix(TExtendedMatrix& P, double T) const { FillProb<false>(P, T); }

void TGTRModel::ComputeGammaProbMatrix(TExtendedMatrix& P, double T) const { FillProb<true>(P, T); }

// U and W need room for 16 values each, stored row by row, and Lambda for 4. The eigenvalues are
// already divided by RateScale, so the caller multiplies by the branch length alone. After a false
// result the buffers may be partly written.
bool TGTRModel::GetEigenSystem(double* U, double* W, double* Lambda) const {
  constexpr std::size_t S = 4;
  if (EigenValues.size() != S || EigenVectors.size() != S || InvEigenVectors.size() != S) return false;
  for (std::size_t i = 0; i < S; ++i) {
    if (EigenVectors[i].size() != S || InvEigenVectors[i].size() != S) return false;
    Lambda[i] = EigenValues[i] / RateScale;
    for (std::size_t k = 0; k < S; ++k) {
      U[i * S + k] = EigenVectors[i][k];
      W[i * S + k] = InvEigenVectors[i][k];
    }
  }
  return true;
}

void TGTRModel::ComputeTreeProbMatrices(TMLTree& Tree) const {
  for (int i = 0; i < 2 * Tree.NoOfOTUs - 1; ++i) {
    TMLTreeNode& x = *Tree.Node[static_cast<std::size_t>(i)];
    // The root has no branch above it. It is recognised by address, so its position in the node
    // array does not matter.
    if (&x != Tree.Root) ComputeNodeProbMatrices(x, x.blen);
  }
}

void TGTRModel::SetParamsFromSeqs(const TSeqStrings& Seqs) {
  TSubstitutionModel::SetParamsFromSeqs(Seqs);
  TTN93Model tn(UseInvar, 0, NoOfRates);
  tn.MinSiteCoverage = MinSiteCoverage;
  tn.SiteWeights = SiteWeights;
  tn.Tolerance = Tolerance;
  tn.MaxIter = MaxIter;
  // The starting model's message for data without purines or pyrimidines would name TN93, while
  // the user chose GTR; its other failures are the user's as they stand.
  double counts[4];
  try {
    // Called for its check alone; the counts are not used further. It runs before the starting
    // model's own estimate, so the message below takes precedence.
    CountNucleotides(tn, Seqs, counts, "GTR model");
  } catch (const EOrvaError&) {
    throw EOrvaError("The GTR model needs data with at least one purine (A, G) and one pyrimidine (C, T/U).");
  }
  tn.SetParamsFromSeqs(Seqs);
  SetFreqFields(tn.FreqA, tn.FreqT, tn.FreqC, tn.FreqG);
  // Rates 1 and 2 are the A-G and T-C transitions and take the two kappas; the four transversions
  // start at 1. Index 0 is unused.
  Rate = {0, tn.KappaR, tn.KappaY, 1, 1, 1, 1};
  // A shape the user fixed stays; otherwise the data's starting shape and categories.
  if (!FixedGamma) {
    InitialGamma = tn.InitialGamma;
    Gamma = tn.Gamma;
    Rates = tn.Rates;
  }
  PropOfInvar = tn.PropOfInvar;
  // The largest rate becomes the reference, the lowest index winning a tie. Kappas of 4 and 2 turn
  // into rates 1, 0.5 and four times 0.25, with RefRate 1. A common factor cancels against
  // RateScale, so the probabilities are the same before and after this scaling.
  int m = 1;
  for (int k = 2; k <= 6; ++k)
    if (Rate[static_cast<std::size_t>(k)] > Rate[static_cast<std::size_t>(m)]) m = k;
  const double top = Rate[static_cast<std::size_t>(m)];
  if (top > 0)
    for (int k = 1; k <= 6; ++k) Rate[static_cast<std::size_t>(k)] = k == m ? 1 : Rate[static_cast<std::size_t>(k)] / top;
  RefRate = m;
  SetSqrtFreqs();
  BuildRateMatrix(Rate.data());
  ComputeEigen();
}

// Tree.LogLikelihood must already belong to the current parameters, because it is the baseline of
// the first step. Each round visits five rates in turn, and rounds repeat until one changes the
// likelihood by less than Tolerance or MaxIter is reached.
void TGTRModel::OptimizeParameters(TMLTree& Tree, const TCheckCancelFunc& CheckCancel) {
  double h[7];
  // Probe distances start at a thousandth of the rate, with a tiny fixed value for rates that are
  // practically 0. They are adapted separately for each rate.
  for (int i = 1; i <= 6; ++i) h[i] = Rate[static_cast<std::size_t>(i)] >= 1e-9 ? Rate[static_cast<std::size_t>(i)] / 1000 : 1e-12;
  auto apply = [&](const std::array<double, 7>& r) {
    SetRateMatrix(r[1], r[2], r[3], r[4], r[5], r[6]);
    ComputeTreeProbMatrices(Tree);
  };
  int count = 0;
  double Lstart;
  do {
    Lstart = Tree.LogLikelihood;
    for (int i = 1; i <= 6; ++i) {
      // The reference rate stays fixed: only ratios matter, and letting all six move would leave a
      // direction in which the likelihood is flat.
      if (i == RefRate) continue;
      const std::size_t k = static_cast<std::size_t>(i);
      const double L0 = Tree.LogLikelihood;
      const double r = Rate[k];
      std::array<double, 7> trial = Rate;
      trial[k] = r + h[i];
      apply(trial);
      const double Lp = Tree.ComputeLogLikelihood();
      trial[k] = r - h[i];
      apply(trial);
      const double Lm = Tree.ComputeLogLikelihood();
      // First and second derivatives come from central differences. With h = 0.1, L0 = -1000, Lp =
      // -999.9 and Lm = -1000.3, f1 is 2 and f2 is -20, so the step is -0.1. The step is
      // subtracted, which raises the rate by 0.1.
      const double f1 = 0.5 * (Lp - Lm) / h[i];
      const double f2 = (Lp + Lm - 2 * L0) / h[i] / h[i];
      double step = std::fabs(f2) > 0 ? f1 / f2 : 0;
      // Where the curve is not concave a Newton step runs downhill and is undone again and again
      // (the fit stalled 50 log units short on Laurasiatherian): move uphill by half the rate.
      if (!(f2 < 0)) step = f1 > 0 ? -0.5 * std::max(r, 1e-3) : f1 < 0 ? 0.5 * r : 0;
      // A larger step would take the rate below 0.
      if (step > r) step = r;
      // A step that lowers the likelihood is halved a few times before it is undone.
      bool better = false;
      // Up to six attempts, from the full step down to 1/32 of it. A zero step skips the loop and
      // ends in the restoring branch.
      for (int half = 0; half < 6 && step != 0; ++half, step *= 0.5) {
        Rate[k] = r - step < 0 ? 0 : r - step;
        apply(Rate);
        Tree.LogLikelihood = Tree.ComputeLogLikelihood();
        if (Tree.LogLikelihood >= L0) {
          better = true;
          break;
        }
      }
      if (better) {
        // Near the optimum steps shrink, and the probe follows at half the accepted step. With a
        // rate of 0.5 and a step of 0.0004, a probe of 0.0005 becomes 0.0002, still above the
        // floor of 0.00005.
        if (std::fabs(step) > 0 && 0.5 * std::fabs(step) < h[i]) h[i] = 0.5 * std::fabs(step);
        // In double precision a probe far below the rate drowns the second difference in
        // rounding: keep it above a ten-thousandth of the rate.
        h[i] = std::max(h[i], 1e-4 * std::max(Rate[k], 1e-4));
      } else {
        // Restoring the number is not enough: the model's eigen-system and the tree's matrices
        // still belong to the last trial, so both are recomputed along with the likelihood.
        Rate[k] = r;
        apply(Rate);
        Tree.LogLikelihood = Tree.ComputeLogLikelihood();
      }
    }
    ++count;
    if (CheckCancel) CheckCancel(static_cast<int>(std::nearbyint(100.0 * count / MaxIter)), "Optimizing parameters");
  } while (!(std::fabs(Tree.LogLikelihood - Lstart) < Tolerance) && count != MaxIter);
  // Convergence usually comes before MaxIter, so the end of this phase is reported explicitly.
  if (CheckCancel) CheckCancel(100, "Optimizing parameters");
  TGammaRateVariationModel::OptimizeParameters(Tree, CheckCancel);
}

// A source of another model type, or the model itself, changes nothing. The eigen-system is copied
// together with RateScale and the parameters it was built from, which spares a new decomposition.
void TGTRModel::Assign(const TGammaRateVariationModel& Source) {
  const auto* s = dynamic_cast<const TGTRModel*>(&Source);
  if (!s || s == this) return;
  TGammaRateVariationModel::Assign(Source);
  SetFreqFields(s->FreqA, s->FreqT, s->FreqC, s->FreqG);
  RateScale = s->RateScale;
  Rate = s->Rate;
  RefRate = s->RefRate;
  EigenValues = s->EigenValues;
  SqrtFreq = s->SqrtFreq;
  InvSqrtFreq = s->InvSqrtFreq;
  EigenVectors = s->EigenVectors;
  InvEigenVectors = s->InvEigenVectors;
  RateMatrix = s->RateMatrix;
  SymmetricEigen = s->SymmetricEigen;
}

void TGTRModel::GetInfo(TModelInfo* Info) const {
  if (!Info) return;
  // The base class goes first, because the names below are put in front of the text it leaves.
  TGammaRateVariationModel::GetInfo(Info);
  for (std::size_t i = 0; i < 4; ++i) Info->Freq[i] = Freq[i];
  Info->DataType = "DNA";
  Info->ModelName = "GTR" + Info->ModelName;
  Info->FullName = "General Time Reversible model" + Info->FullName;
  // Five exchangeabilities relative to the reference, plus three frequencies, since the four add
  // up to one.
  Info->NoOfParams = 8;
  Info->NoOfSites = NoOfDataChars;
  for (int k = 1; k <= 6; ++k) {
    const int x = kPair[k][0], y = kPair[k][1];
    Info->Matrix[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = Freq[static_cast<std::size_t>(y)] * Rate[static_cast<std::size_t>(k)];
    Info->Matrix[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = Freq[static_cast<std::size_t>(x)] * Rate[static_cast<std::size_t>(k)];
  }
  // Expected transitions over expected transversions; the factor 2 for both directions cancels.
  // Equal rates and frequencies give (2 / 16) / (4 / 16) = 0.5.
  const double ts = Rate[2] * FreqT * FreqC + Rate[1] * FreqA * FreqG;
  const double tv = Rate[6] * FreqC * FreqG + Rate[5] * FreqT * FreqG + Rate[4] * FreqA * FreqC + Rate[3] * FreqA * FreqT;
  Info->TsTv = ts / tv;
}

// The field order must match ReadFromFile. Matrices are left out because they follow from the
// frequencies and rates.
void TGTRModel::WriteToFile(TBinaryWriter& F) const {
  TGammaRateVariationModel::WriteToFile(F);
  F.WriteInt32(1);
  for (int k = 1; k <= 6; ++k) F.WriteExtended(Rate[static_cast<std::size_t>(k)]);
  F.WriteInt32(RefRate);
}

bool TGTRModel::ReadFromFile(TBinaryReader& F) {
  TBaseRecord r;
  if (!ReadBaseRecord(F, r)) return false;
  std::array<double, 7> rate{};
  std::int32_t ref = 0;
  try {
    F.ReadInt32("the model record version");
    for (int k = 1; k <= 6; ++k) rate[static_cast<std::size_t>(k)] = F.ReadExtended("an exchangeability");
    ref = F.ReadInt32("the reference rate");
  } catch (const EOrvaError&) {
    return false;
  }
  if (ref < 1 || ref > 6 || r.Freq.size() != 4) return false;
  // The negated comparison also refuses NaN, here and for the frequencies.
  for (int k = 1; k <= 6; ++k)
    if (!(rate[static_cast<std::size_t>(k)] >= 0)) return false;
  for (double f : r.Freq)
    if (!(f >= 0)) return false;
  // Decompose on a scratch model first, so a record whose matrix cannot be decomposed leaves
  // this model unchanged.
  TGTRModel next(r.UseInvar, 0, static_cast<int>(r.Rates.size()));
  next.ApplyBaseRecord(r);
  next.SetFreqFields(r.Freq[0], r.Freq[1], r.Freq[2], r.Freq[3]);
  next.Rate = rate;
  next.RefRate = ref;
  next.SetSqrtFreqs();
  next.BuildRateMatrix(next.Rate.data());
  // A scale of 0, as when all six rates are 0, would become a divisor in the probability formulas.
  if (!(next.RateScale > 0)) return false;
  try {
    next.ComputeEigen();
  } catch (const EOrvaError&) {
    return false;
  }
  // The record has passed its checks and its matrix has been decomposed, so this model can now
  // change. The scratch model's results are taken over instead of being computed again.
  ApplyBaseRecord(r);
  SetFreqFields(r.Freq[0], r.Freq[1], r.Freq[2], r.Freq[3]);
  Rate = rate;
  RefRate = ref;
  RateScale = next.RateScale;
  EigenValues = next.EigenValues;
  SqrtFreq = next.SqrtFreq;
  InvSqrtFreq = next.InvSqrtFreq;
  EigenVectors = next.EigenVectors;
  InvEigenVectors = next.InvEigenVectors;
  RateMatrix = next.RateMatrix;
  SymmetricEigen = next.SymmetricEigen;
  return true;
}

}  // namespace orva
