/*
 * Computes nucleotide substitution probabilities, starting values and pair likelihoods for models
 * with one transition/transversion ratio, by passing Kappa as both transition ratios to the shared
 * TN93 routines. Fitting starts with SetParamsFromSeqs, which counts base frequencies, derives
 * Kappa from pair moments and refines it on pair likelihoods; OptimizeParameters then improves it
 * on the tree. The descendants run the same start and afterwards overwrite the frequencies, and in
 * one case Kappa, with their own constraints. Frequencies are held in several forms, which
 * SetFreqs keeps in step.
 */
#include "engines/likelihood/MHKYModel.h"

#include <cmath>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "engines/likelihood/MLTree.h"
#include "engines/likelihood/MModelInfo.h"
#include "engines/likelihood/MTN93Model.h"

namespace orva {

THKYModel::THKYModel(bool UseInvar_, double Gamma_, int NoOfRates_) : TGammaRateVariationModel(UseInvar_, Gamma_, NoOfRates_) {
  NoOfStates = 4;
  SetFreqs(0.25, 0.25, 0.25, 0.25);
}

// Sets the named fields, the purine and pyrimidine sums and the base's Freq together, since
// different methods read different ones. Values are not normalised: callers pass shares that sum
// to 1, in the order A, T, C, G.
void THKYModel::SetFreqs(double A, double T, double C, double G) {
  FreqA = A;
  FreqT = T;
  FreqC = C;
  FreqG = G;
  FreqR = A + G;
  FreqY = T + C;
  Freq = {A, T, C, G};
}

void THKYModel::ComputeProbMatrix(TExtendedMatrix& P, double T) const {
  const double pi[4] = {FreqA, FreqT, FreqC, FreqG};
  FillTN93ProbMatrix(P, T, pi, Kappa, Kappa, 0);
}

void THKYModel::ComputeGammaProbMatrix(TExtendedMatrix& P, double T) const {
  const double pi[4] = {FreqA, FreqT, FreqC, FreqG};
  FillTN93ProbMatrix(P, T, pi, Kappa, Kappa, Gamma);
}

void THKYModel::ComputeTrialMatrices(TMLTree& Tree, double K) const {
  const double pi[4] = {FreqA, FreqT, FreqC, FreqG};
  FillTN93TrialMatrices(Tree, *this, pi, K, K);
}

namespace {

// P for a pair likelihood: gamma form when asked and the shape allows, time over 1 - p.
TExtendedMatrix PairMatrix(const TGammaRateVariationModel& M, double Distance, bool UseGamma) {
  TExtendedMatrix P;
  CreateExtendedMatrix(P, 4);
  // Invariant sites never change, so the others must carry the whole distance: 0.3 with a quarter
  // of the sites invariant gives t = 0.4. PropOfInvar must stay below 1.
  const double t = Distance / (1 - M.PropOfInvar);
  if (UseGamma && M.Gamma > 0.001) M.ComputeGammaProbMatrix(P, t);
  else M.ComputeProbMatrix(P, t);
  return P;
}

// A class with no observations or no probability adds 0, so the logarithm of zero is never taken.
double Term(double n, double w) { return w > 0 && n > 0 ? n * std::log(w) : 0; }

}  // namespace

// Pools the sixteen cells into transitions, transversions and identities and sums count times log
// probability over the three. The class probabilities add up to 1, as the rows of P and the
// frequencies do.
double THKYModel::ComputePairLnL(const TExtendedMatrix& N, double Distance, bool UseGamma) const {
  const double p = PropOfInvar;
  const TExtendedMatrix P = PairMatrix(*this, Distance, UseGamma);
  constexpr int A = 0, T = 1, C = 2, G = 3;
  const double pi[4] = {FreqA, FreqT, FreqC, FreqG};
  const double ts = (1 - p) * (pi[A] * P[A][G] + pi[G] * P[G][A] + pi[T] * P[T][C] + pi[C] * P[C][T]);
  const double tv = (1 - p) * (pi[A] * (P[A][T] + P[A][C]) + pi[T] * (P[T][A] + P[T][G]) + pi[C] * (P[C][A] + P[C][G]) +
                               pi[G] * (P[G][T] + P[G][C]));
  // Invariant sites can only show identical bases, so their share p goes here in full and merely
  // scales down the two classes of differences.
  const double same = p + (1 - p) * (pi[A] * P[A][A] + pi[T] * P[T][T] + pi[C] * P[C][C] + pi[G] * P[G][G]);
  const double nts = N[A][G] + N[G][A] + N[T][C] + N[C][T];
  const double ntv = N[A][T] + N[A][C] + N[T][A] + N[T][G] + N[C][A] + N[C][G] + N[G][T] + N[G][C];
  const double nsame = N[A][A] + N[T][T] + N[C][C] + N[G][G];
  return Term(nts, ts) + Term(ntv, tv) + Term(nsame, same);
}

void THKYModel::SetFreqsFromSeqs(const TSeqStrings& Seqs) {
  std::string name;
  GetName(name);
  double cnt[4];
  CountNucleotides(*this, Seqs, cnt, (name + " model").c_str());
  // The shares are taken over the four counts alone: 30, 30, 20 and 20 become 0.3, 0.3, 0.2 and
  // 0.2.
  const double sum = cnt[0] + cnt[1] + cnt[2] + cnt[3];
  SetFreqs(cnt[0] / sum, cnt[1] / sum, cnt[2] / sum, cnt[3] / sum);
}

void THKYModel::SetParamsFromSeqs(const TSeqStrings& Seqs) {
  TSubstitutionModel::SetParamsFromSeqs(Seqs);
  SetFreqsFromSeqs(Seqs);
  std::vector<int> order;
  OrderSeqsAsChain(Seqs, order);
  // A shape that is already set is kept. Otherwise the estimate has to come before the pair
  // distances and likelihoods below, which ask for the gamma form.
  if (NoOfRates > 1 && Gamma < 1e-11) EstimateInitialGamma(Seqs, order);
  const std::vector<TExtendedMatrix> pairs = RingPairCounts(*this, Seqs, order);
  const int n = static_cast<int>(pairs.size());
  const double pi[4] = {FreqA, FreqT, FreqC, FreqG};
  double SK = 0, SB = 0;
  for (const TExtendedMatrix& N : pairs) {
    double q1 = 0, q2 = 0, b = 0;
    if (!TN93PairMoments(N, pi, q1, q2, b)) continue;
    // One ratio for both transitions: half of each term.
    if (q1 > 0) SK += 0.5 * q1;
    if (q2 > 0) SK += 0.5 * q2;
    SB += b;
  }
  // Sums are divided once, rather than averaging a ratio per pair, so a pair without transversions
  // still counts: SK 0.3 and SB 0.1 give 3. Without any transversion signal Kappa starts at 1.
  Kappa = SB > 0 ? SK / SB : 1;
  std::vector<double> d(static_cast<std::size_t>(n));
  // Distances are found once with the starting Kappa and stay fixed while the loop below moves
  // Kappa alone.
  for (int k = 0; k < n; ++k) d[static_cast<std::size_t>(k)] = EstimatePairDistance(pairs[static_cast<std::size_t>(k)], true);
  auto objective = [&]() {
    double F = 0;
    for (int k = 0; k < n; ++k) F += ComputePairLnL(pairs[static_cast<std::size_t>(k)], d[static_cast<std::size_t>(k)], true);
    return F;
  };
  // A zero Kappa, from data without transitions, is left as it is; the negated test also stops on
  // NaN.
  if (!(Kappa > 1e-12)) return;
  double F = objective(), F0;
  int it = 0;
  do {
    F0 = F;
    NewtonPairRatioStep(Kappa, F, objective);
    ++it;
  } while (!(std::fabs(F - F0) < Tolerance) && it != MaxIter);
}

void THKYModel::OptimizeParameters(TMLTree& Tree, const TCheckCancelFunc& CheckCancel) {
  // A Kappa of practically zero is not moved here either; the base's own parameters are still
  // optimised afterwards.
  if (Kappa > 1e-12) {
    double h = Kappa / 1000;
    RepeatRatioPasses(Tree, MaxIter, Tolerance, CheckCancel,
                      [&] { NewtonRatioStepOnTree(Tree, Kappa, h, [&](double k) { ComputeTrialMatrices(Tree, k); }); });
  }
  TGammaRateVariationModel::OptimizeParameters(Tree, CheckCancel);
}

void THKYModel::Assign(const TGammaRateVariationModel& Source) {
  TGammaRateVariationModel::Assign(Source);
  // Any member of the family matches, descendants included. From another class only the base part
  // is taken, and the frequency fields and Kappa here stay unchanged.
  if (const auto* s = dynamic_cast<const THKYModel*>(&Source)) {
    SetFreqs(s->FreqA, s->FreqT, s->FreqC, s->FreqG);
    Kappa = s->Kappa;
  }
}

void THKYModel::GetInfo(TModelInfo* Info) const {
  if (!Info) return;
  TGammaRateVariationModel::GetInfo(Info);
  const double pi[4] = {FreqA, FreqT, FreqC, FreqG};
  FillNucleotideInfo(*Info, pi, Kappa, Kappa, "HKY", "Hasegawa-Kishino-Yano (1985) model", 4, NoOfDataChars);
}

void THKYModel::RenameInfo(TModelInfo* Info, const char* Name, const char* LongPrefix, int Params) const {
  if (!Info) return;
  THKYModel::GetInfo(Info);
  // Cuts "HKY" (3 characters), and below "Hasegawa-Kishino-Yano (1985)" (28), keeping whatever
  // follows. Changing either text in GetInfo means changing these lengths.
  Info->ModelName = Name + Info->ModelName.substr(3);
  Info->FullName = LongPrefix + Info->FullName.substr(28);
  Info->NoOfParams = Params;
}

void THKYModel::WriteToFile(TBinaryWriter& F) const {
  // The frequencies travel in the base record; ReadFromFile must read in this same order.
  TGammaRateVariationModel::WriteToFile(F);
  F.WriteInt32(1);
  WriteExtendedField(F, Kappa);
}

bool THKYModel::ReadFromFile(TBinaryReader& F) {
  TBaseRecord r;
  if (!ReadBaseRecord(F, r)) return false;
  double k = 0;
  try {
    F.ReadInt32("the model record version");
    k = ReadExtendedField(F, "kappa");
  } catch (const EOrvaError&) {
    return false;
  }
  // Everything is checked before the first field is assigned, so a rejected kappa, NaN included,
  // or a wrong number of frequencies leaves the model as it was.
  if (!(k >= 0) || r.Freq.size() != 4) return false;
  ApplyBaseRecord(r);
  Kappa = k;
  SetFreqs(Freq[0], Freq[1], Freq[2], Freq[3]);
  return true;
}

void TT3Model::SetParamsFromSeqs(const TSeqStrings& Seqs) {
  THKYModel::SetParamsFromSeqs(Seqs);
  // Only the G+C content survives: 0.4 gives A and T 0.3 each, C and G 0.2 each.
  const double gc = FreqC + FreqG;
  SetFreqs((1 - gc) / 2, (1 - gc) / 2, gc / 2, gc / 2);
}

void TT3Model::GetInfo(TModelInfo* Info) const { RenameInfo(Info, "T92", "Ruruva (1992)", 2); }

void TK2Model::SetParamsFromSeqs(const TSeqStrings& Seqs) {
  THKYModel::SetParamsFromSeqs(Seqs);
  // Kappa keeps the value fitted under the counted frequencies.
  SetFreqs(0.25, 0.25, 0.25, 0.25);
}

void TK2Model::GetInfo(TModelInfo* Info) const { RenameInfo(Info, "K2", "Kimura (1980) 2-parameter", 1); }

void TJCModel::SetParamsFromSeqs(const TSeqStrings& Seqs) {
  THKYModel::SetParamsFromSeqs(Seqs);
  Kappa = 1;
  SetFreqs(0.25, 0.25, 0.25, 0.25);
}

// Alternates shape and invariant share until the likelihood settles; Kappa is left out because it
// is fixed at 1.
void TJCModel::OptimizeParameters(TMLTree& Tree, const TCheckCancelFunc& CheckCancel) {
  int it = 0;
  double l0;
  do {
    l0 = Tree.LogLikelihood;
    OptimizeGamma(Tree);
    OptimizeInvar(Tree);
    ++it;
    if (CheckCancel) CheckCancel(static_cast<int>(std::nearbyint(100.0 * it / MaxIter)), "Optimizing parameters");
  } while (!(std::fabs(Tree.LogLikelihood - l0) < Tolerance) && it != MaxIter);
  // Reports completion even when the loop converged before MaxIter.
  if (CheckCancel) CheckCancel(100, "Optimizing parameters");
}

// With equal frequencies and Kappa 1 all differences are equally likely, so two classes, same and
// different, are enough.
double TJCModel::ComputePairLnL(const TExtendedMatrix& N, double Distance, bool UseGamma) const {
  const double p = PropOfInvar;
  const TExtendedMatrix P = PairMatrix(*this, Distance, UseGamma);
  double same = 0, diff = 0, nsame = 0, ndiff = 0;
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 4; ++j) {
      if (i == j) {
        same += Freq[i] * P[i][i];
        nsame += N[i][i];
      } else {
        diff += Freq[i] * P[i][j];
        ndiff += N[i][j];
      }
    }
  return Term(nsame, p + (1 - p) * same) + Term(ndiff, (1 - p) * diff);
}

void TJCModel::GetInfo(TModelInfo* Info) const { RenameInfo(Info, "JC", "Jukes-Cantor (1969)", 0); }

}  // namespace orva
