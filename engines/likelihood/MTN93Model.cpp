/*
 * Fits and applies a four-state nucleotide model with closed-form transition probabilities,
 * through free functions that take frequencies and ratios as arguments. Starting values come from
 * the sequences: base counts give the frequencies, sequence pairs on a ring give moment estimates
 * of the two transition ratios, and Newton steps on the summed pair likelihood refine them. On a
 * tree the ratios are improved in turn by filling the branch matrices with trial values and
 * recomputing the likelihood. States run in the order A, T, C, G throughout.
 */
#include "engines/likelihood/MTN93Model.h"

#include <cmath>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "core/MTextCompare.h"
#include "engines/likelihood/MLTree.h"
#include "engines/likelihood/MModelInfo.h"

namespace orva {

TTN93Model::TTN93Model(bool UseInvar_, double Gamma_, int NoOfRates_) : TGammaRateVariationModel(UseInvar_, Gamma_, NoOfRates_) {
  NoOfStates = 4;
  Freq.assign(4, 0.25);
  SetFreqs(0.25, 0.25, 0.25, 0.25);
}

// Writes the named fields, both sums and Freq in one place, because the closed form reads the
// fields while GetFreq reads Freq. The arguments arrive by value, so a caller may pass elements of
// Freq itself, as ReadFromFile does.
void TTN93Model::SetFreqs(double A, double T, double C, double G) {
  FreqA = A;
  FreqT = T;
  FreqC = C;
  FreqG = G;
  FreqR = A + G;
  FreqY = T + C;
  Freq = {A, T, C, G};
}

void FillTN93ProbMatrix(TExtendedMatrix& P, double t, const double Pi[4], double kR, double kY, double Shape) {
  const double FreqA = Pi[0], FreqT = Pi[1], FreqC = Pi[2], FreqG = Pi[3];
  const double FreqR = FreqA + FreqG, FreqY = FreqT + FreqC;
  // S scales time so that t counts expected substitutions per site. With equal frequencies and
  // both ratios 1, S is 4 * (1/16 + 1/16 + 1/4) = 1.5 and e becomes exp(-4t/3).
  const double S = 4 * (FreqA * FreqG * kR + FreqT * FreqC * kY + FreqR * FreqY);
  // Averaging exp(-x * rate) over gamma distributed rates of mean 1 gives (Shape / (Shape +
  // x))^Shape, so the same formulas serve both cases. With Shape 1 and x 1 the factor is 0.5
  // instead of 0.368.
  auto ex = [&](double x) { return Shape > 0 ? std::exp(Shape * std::log(Shape / (Shape + x))) : std::exp(-x); };
  const double e = ex(2 * t / S);
  const double tv = 1 - e;
  // These terms are 0 at t = 0, where FreqR + FreqY - 1 = 0, and approach 1 on long branches,
  // which leaves the target's frequency. Both sums are divisors, so neither may be zero.
  const double rts = (FreqR + FreqY * e - ex(2 * t * (FreqY + FreqR * kR) / S)) / FreqR;
  const double yts = (FreqY + FreqR * e - ex(2 * t * (FreqR + FreqY * kY) / S)) / FreqY;
  P[0][1] = FreqT * tv;
  P[0][2] = FreqC * tv;
  P[0][3] = FreqG * rts;
  P[1][0] = FreqA * tv;
  P[1][2] = FreqC * yts;
  P[1][3] = FreqG * tv;
  P[2][0] = FreqA * tv;
  P[2][1] = FreqT * yts;
  P[2][3] = FreqG * tv;
  P[3][0] = FreqA * rts;
  P[3][1] = FreqT * tv;
  P[3][2] = FreqC * tv;
  // The diagonal is the remainder of its row, which keeps row sums at 1.
  for (int i = 0; i < 4; ++i) {
    double off = 0;
    for (int j = 0; j < 4; ++j)
      if (j != i) off += P[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    P[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 1 - off;
  }
}

void FillTN93TrialMatrices(TMLTree& Tree, const TSubstitutionModel& M, const double Pi[4], double kR, double kY) {
  TExtendedMatrix P;
  CreateExtendedMatrix(P, 4);
  for (int i = 0; i < 2 * Tree.NoOfOTUs - 1; ++i) {
    TMLTreeNode& x = *Tree.Node[static_cast<std::size_t>(i)];
    if (&x == Tree.Root) continue;
    for (int c = 0; c < M.NoOfRates; ++c) {
      const double r = M.Rates[static_cast<std::size_t>(c)];
      if (r >= 1e-12) {
        // Branch lengths are averages over all sites, but only the share 1 - PropOfInvar evolves,
        // so the evolving sites get a longer branch: length 0.1, rate 1 and PropOfInvar 0.2 give
        // 0.125. PropOfInvar must stay below 1.
        FillTN93ProbMatrix(P, x.blen * r / (1 - M.PropOfInvar), Pi, kR, kY, 0);
      } else {
        // A category with practically no rate allows no change, hence the identity.
        for (int a = 0; a < 4; ++a)
          for (int b = 0; b < 4; ++b) P[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = a == b ? 1 : 0;
      }
      // The node keeps each matrix twice, by parent row and transposed, with 16 values per
      // category. Both copies have to be written together or they would describe different ratios.
      double* row = x.ProbOf(c);
      double* col = x.ProbT.data() + static_cast<std::size_t>(c) * 16;
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
          row[a * 4 + b] = P[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
          col[b * 4 + a] = P[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
        }
    }
  }
}

// Adds a site's weight once for each sequence with a recognised base there; other characters have
// state -1 and add nothing. The length is read from the first sequence, so there must be at least
// one and all must be equally long.
void CountNucleotides(const TSubstitutionModel& M, const TSeqStrings& Seqs, double cnt[4], const char* Model) {
  cnt[0] = cnt[1] = cnt[2] = cnt[3] = 0;
  const std::size_t L = Seqs[0].size();
  for (std::size_t s = 1; s <= L; ++s) {
    const int w = M.SiteWeight(static_cast<int>(s));
    if (w == 0) continue;
    for (const std::string& q : Seqs) {
      const int st = NucStateOf(UpperAscii(q[s - 1]));
      if (st >= 0) cnt[st] += w;
    }
  }
  // An empty class would make FreqR or FreqY zero, and FillTN93ProbMatrix divides by both.
  if (cnt[0] + cnt[3] <= 0 || cnt[1] + cnt[2] <= 0)
    throw EOrvaError(std::string("The ") + Model + " needs data with both purines (A, G) and pyrimidines (C, T/U).");
}

// Pairs each entry of order with the next and the last with the first, so n sequences cost n
// matrices rather than n(n-1)/2. Two sequences give the same pair twice, the second time with rows
// and columns swapped.
std::vector<TExtendedMatrix> RingPairCounts(const TSubstitutionModel& M, const TSeqStrings& Seqs, const std::vector<int>& order) {
  const int n = static_cast<int>(Seqs.size());
  const std::size_t L = Seqs[0].size();
  std::vector<TExtendedMatrix> pairs(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    TExtendedMatrix& N = pairs[static_cast<std::size_t>(k)];
    CreateExtendedMatrix(N, 4);
    const std::string& a = Seqs[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])];
    const std::string& b = Seqs[static_cast<std::size_t>(order[static_cast<std::size_t>((k + 1) % n)])];
    for (std::size_t s = 1; s <= L; ++s) {
      const int w = M.SiteWeight(static_cast<int>(s));
      if (w <= 0) continue;
      const int x = NucStateOf(UpperAscii(a[s - 1])), y = NucStateOf(UpperAscii(b[s - 1]));
      if (x >= 0 && y >= 0) N[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] += w;
    }
  }
  return pairs;
}

// Solves the closed form backwards from observed differences. With equal frequencies and shares P1
// = P2 = Q = 0.1, w1 is 1 - 0.4 - 0.1 = 0.5 and w3 is 0.8, so B is 0.223, Q1 is (0.693 - 0.112) /
// 0.5 = 1.163, and the purine ratio Q1 / B is about 5.2.
bool TN93PairMoments(const TExtendedMatrix& N, const double Pi[4], double& Q1, double& Q2, double& B) {
  const double A = Pi[0], T = Pi[1], C = Pi[2], G = Pi[3];
  const double R = A + G, Y = T + C;
  double total = 0;
  for (const auto& row : N)
    for (double v : row) total += v;
  if (total < 1e-12 || !(A * G > 0 && T * C > 0)) return false;
  const double P1 = (N[0][3] + N[3][0]) / total, P2 = (N[1][2] + N[2][1]) / total;
  const double Q = (N[0][1] + N[0][2] + N[1][0] + N[1][3] + N[2][0] + N[2][3] + N[3][1] + N[3][2]) / total;
  const double w1 = 1 - P1 * R / (2 * A * G) - Q / (2 * R);
  const double w2 = 1 - P2 * Y / (2 * T * C) - Q / (2 * Y);
  const double w3 = 1 - Q / (2 * R * Y);
  // The negated test also rejects NaN, before any logarithm is taken or output written.
  if (!(w1 > 0 && w2 > 0 && w3 > 0)) return false;
  const double a1 = -std::log(w1), a2 = -std::log(w2);
  B = -std::log(w3);
  Q1 = (a1 - Y * B) / R;
  Q2 = (a2 - R * B) / Y;
  return true;
}

// Objective must read the very variable passed as Kappa, since the probes work by changing it in
// place. Slope and curvature come from central differences around the current value.
void NewtonPairRatioStep(double& Kappa, double& F, const std::function<double()>& Objective) {
  const double k0 = Kappa, Fs = F, h = k0 / 1000;
  Kappa = k0 + h;
  const double Fp = Objective();
  Kappa = k0 - h;
  const double Fm = Objective();
  Kappa = k0;
  const double g = (Fp - Fm) / (2 * h), H = (Fp - 2 * Fs + Fm) / (h * h);
  if (std::fabs(H) > 0) {
    const double s = g / H;
    // For a ratio of 4, a step of 3 is cut to give 2 and a step of -6 is cut to give 8, so the
    // ratio stays positive.
    Kappa = s > 0.5 * k0 ? 0.5 * k0 : s < -k0 ? 2 * k0 : k0 - s;
  }
  F = Objective();
  // The sign of the curvature is not tested above, so a step may head for a minimum; this
  // comparison is what turns it back.
  if (F < Fs) {
    Kappa = k0;
    F = Fs;
  }
}

// Needs Tree.LogLikelihood to be the value at the current kappa, because it serves as the middle
// point of the curvature. It is copied first, as l refers to the tree's own field and is
// overwritten below.
void NewtonRatioStepOnTree(TMLTree& Tree, double& kappa, double& h, const std::function<void(double)>& Fill) {
  double& l = Tree.LogLikelihood;
  const double lstart = l, k0 = kappa;
  auto at = [&](double k) {
    Fill(k);
    return Tree.ComputeLogLikelihood();
  };
  const double lp = at(k0 + h), lm = at(k0 - h);
  const double H = (lp - 2 * lstart + lm) / (h * h);
  double s = 0, sd = 0;
  if (std::fabs(H) > 0) {
    s = ((lp - lm) / (2 * h)) / H;
    // The inverse curvature estimates the ratio's variance: H = -100 gives a standard error of
    // 0.1, so a step of 0.5 would be shortened to 0.3.
    sd = std::sqrt(std::fabs(1 / H));
  }
  // A Newton step beyond three standard errors is shortened to three, not refused: refusing
  // it would leave a ratio far from its optimum for good.
  if (sd > 0 && std::fabs(s) >= 3 * sd) s = std::copysign(3 * sd, s);
  if (sd > 0) kappa = s > 0.5 * k0 ? 0.5 * k0 : s < -k0 ? 2 * k0 : k0 - s;
  Fill(kappa);
  l = Tree.ComputeLogLikelihood();
  if (l >= lstart) {
    // As steps get smaller the probes close in too, so that the differences keep describing the
    // neighbourhood of the optimum.
    if (std::fabs(s) > 0 && 0.5 * std::fabs(s) < h) h = 0.5 * std::fabs(s);
  } else {
    // Restoring the ratio alone is not enough: the tree still holds the trial matrices, so they
    // are refilled and the likelihood recomputed.
    kappa = k0;
    Fill(kappa);
    l = Tree.ComputeLogLikelihood();
  }
}

// Runs at least one pass. The negated tolerance test keeps looping on a NaN change, leaving
// MaxIter to end it, and progress is the share of MaxIter used, such as 15 percent after pass 3 of
// 20.
void RepeatRatioPasses(TMLTree& Tree, int MaxIter, double Tolerance, const TCheckCancelFunc& CheckCancel,
                       const std::function<void()>& Pass) {
  int it = 0;
  double l0;
  do {
    l0 = Tree.LogLikelihood;
    Pass();
    ++it;
    if (CheckCancel) CheckCancel(static_cast<int>(std::nearbyint(100.0 * it / MaxIter)), "Optimizing parameters");
  } while (!(std::fabs(Tree.LogLikelihood - l0) < Tolerance) && it != MaxIter);
  if (CheckCancel) CheckCancel(100, "Optimizing parameters");
  Tree.InitNodeProbs();
}

void TTN93Model::ComputeProbMatrix(TExtendedMatrix& P, double T) const {
  const double pi[4] = {FreqA, FreqT, FreqC, FreqG};
  FillTN93ProbMatrix(P, T, pi, KappaR, KappaY, 0);
}

void TTN93Model::ComputeGammaProbMatrix(TExtendedMatrix& P, double T) const {
  const double pi[4] = {FreqA, FreqT, FreqC, FreqG};
  FillTN93ProbMatrix(P, T, pi, KappaR, KappaY, Gamma);
}

// Pools the 16 cells into purine transitions, pyrimidine transitions, transversions and
// identities, whose probabilities sum to 1. Invariant sites can only be identical, so their share
// p is added to the last class, and the distance is stretched by 1 / (1 - p) for the others.
double TTN93Model::ComputePairLnL(const TExtendedMatrix& N, double Distance, bool UseGamma) const {
  const double p = PropOfInvar;
  TExtendedMatrix P;
  CreateExtendedMatrix(P, 4);
  if (UseGamma && Gamma > 0.001) ComputeGammaProbMatrix(P, Distance / (1 - p));
  else ComputeProbMatrix(P, Distance / (1 - p));
  constexpr int A = 0, T = 1, C = 2, G = 3;
  const double pi[4] = {FreqA, FreqT, FreqC, FreqG};
  const double w[4] = {
      (1 - p) * (pi[A] * P[A][G] + pi[G] * P[G][A]),
      (1 - p) * (pi[T] * P[T][C] + pi[C] * P[C][T]),
      (1 - p) * (pi[A] * (P[A][T] + P[A][C]) + pi[T] * (P[T][A] + P[T][G]) + pi[C] * (P[C][A] + P[C][G]) +
                 pi[G] * (P[G][T] + P[G][C])),
      p + (1 - p) * (pi[A] * P[A][A] + pi[T] * P[T][T] + pi[C] * P[C][C] + pi[G] * P[G][G])};
  const double n[4] = {N[A][G] + N[G][A], N[T][C] + N[C][T],
                       N[A][T] + N[A][C] + N[T][A] + N[T][G] + N[C][A] + N[C][G] + N[G][T] + N[G][C],
                       N[A][A] + N[T][T] + N[C][C] + N[G][G]};
  double lnL = 0;
  for (int k = 0; k < 4; ++k)
    if (w[k] > 0 && n[k] > 0) lnL += n[k] * std::log(w[k]);
  return lnL;
}

// The order matters: the base scan sets the site facts, the frequencies feed the moment estimates,
// and the ratios must be set before the pair distances are estimated.
void TTN93Model::SetParamsFromSeqs(const TSeqStrings& Seqs) {
  TSubstitutionModel::SetParamsFromSeqs(Seqs);
  std::vector<int> order;
  OrderSeqsAsChain(Seqs, order);
  if (NoOfRates > 1 && Gamma < 1e-11) EstimateInitialGamma(Seqs, order);
  // Frequencies: the A, C, G, T/U counts over their own sum, so that ambiguity codes do not
  // make them sum to less than one.
  double cnt[4];
  CountNucleotides(*this, Seqs, cnt, "Ruruva-Nei (1993) model");
  const double sum = cnt[0] + cnt[1] + cnt[2] + cnt[3];
  SetFreqs(cnt[0] / sum, cnt[1] / sum, cnt[2] / sum, cnt[3] / sum);
  const int n = static_cast<int>(Seqs.size());
  const std::vector<TExtendedMatrix> pairs = RingPairCounts(*this, Seqs, order);
  const double pi[4] = {FreqA, FreqT, FreqC, FreqG};
  double SR = 0, SY = 0, SB = 0;
  for (const TExtendedMatrix& N : pairs) {
    double q1 = 0, q2 = 0, b = 0;
    if (!TN93PairMoments(N, pi, q1, q2, b)) continue;
    // A negative term is sampling noise and adds nothing, but the pair's transversion term still
    // counts in the denominator.
    if (q1 > 0) SR += q1;
    if (q2 > 0) SY += q2;
    SB += b;
  }
  // Dividing sums rather than averaging ratios keeps pairs with few transversions from dominating:
  // terms 0.4 and 0.2 over 0.1 and 0.1 give 3. Without any transversion signal both ratios start
  // at 1.
  if (SB > 0) {
    KappaR = SR / SB;
    KappaY = SY / SB;
  } else {
    KappaR = KappaY = 1;
  }
  std::vector<double> d(static_cast<std::size_t>(n));
  // Distances are estimated once and then held fixed while the ratios move.
  for (int k = 0; k < n; ++k) d[static_cast<std::size_t>(k)] = EstimatePairDistance(pairs[static_cast<std::size_t>(k)], true);
  auto objective = [&]() {
    double F = 0;
    for (int k = 0; k < n; ++k) F += ComputePairLnL(pairs[static_cast<std::size_t>(k)], d[static_cast<std::size_t>(k)], true);
    return F;
  };
  double F = objective();
  auto step = [&](double& kappa, bool allowed) {
    // A ratio near zero is left alone, since the probe width and the step limits are proportional
    // to it.
    if (allowed && kappa > 1e-12) NewtonPairRatioStep(kappa, F, objective);
  };
  int it = 0;
  double F0;
  do {
    F0 = F;
    step(KappaR, FreqA * FreqG > 0);
    step(KappaY, FreqT * FreqC > 0);
    ++it;
  } while (!(std::fabs(F - F0) < Tolerance) && it != MaxIter);
}

void TTN93Model::ComputeTrialMatrices(TMLTree& Tree, double kR, double kY) const {
  const double pi[4] = {FreqA, FreqT, FreqC, FreqG};
  FillTN93TrialMatrices(Tree, *this, pi, kR, kY);
}

void TTN93Model::OptimizeParameters(TMLTree& Tree, const TCheckCancelFunc& CheckCancel) {
  // The probe widths live outside the pass so that their shrinking carries over from one pass to
  // the next. The pyrimidine step already uses the purine ratio just found.
  double hR = KappaR / 1000, hY = KappaY / 1000;
  RepeatRatioPasses(Tree, MaxIter, Tolerance, CheckCancel, [&] {
    if (FreqA * FreqG > 0 && KappaR > 1e-12)
      NewtonRatioStepOnTree(Tree, KappaR, hR, [&](double k) { ComputeTrialMatrices(Tree, k, KappaY); });
    if (FreqT * FreqC > 0 && KappaY > 1e-12)
      NewtonRatioStepOnTree(Tree, KappaY, hY, [&](double k) { ComputeTrialMatrices(Tree, KappaR, k); });
  });
  TGammaRateVariationModel::OptimizeParameters(Tree, CheckCancel);
}

// The ratios are copied only from a source of this class; with another kind of model they keep
// their values.
void TTN93Model::Assign(const TGammaRateVariationModel& Source) {
  TGammaRateVariationModel::Assign(Source);
  if (const auto* s = dynamic_cast<const TTN93Model*>(&Source)) {
    SetFreqs(s->FreqA, s->FreqT, s->FreqC, s->FreqG);
    KappaR = s->KappaR;
    KappaY = s->KappaY;
  }
}

// The names are put in front of what Info already holds, so the rate-variation part must have been
// filled first.
void FillNucleotideInfo(TModelInfo& Info, const double Pi[4], double kR, double kY, const char* Name,
                        const char* FullName, int NoOfParams, int NoOfSites) {
  const double a = Pi[0], t = Pi[1], c = Pi[2], g = Pi[3];
  for (int i = 0; i < 4; ++i) Info.Freq[i] = Pi[i];
  Info.DataType = "DNA";
  Info.ModelName = Name + Info.ModelName;
  Info.FullName = FullName + Info.FullName;
  Info.NoOfParams = NoOfParams;
  Info.NoOfSites = NoOfSites;
  auto& M = Info.Matrix;
  M[0][1] = t; M[0][2] = c; M[0][3] = g * kR;
  M[1][0] = a; M[1][2] = c * kY; M[1][3] = g;
  M[2][0] = a; M[2][1] = t * kY; M[2][3] = g;
  M[3][0] = a * kR; M[3][1] = t; M[3][2] = c;
  // Expected transitions over transversions: equal frequencies with both ratios 2 give (2/16 +
  // 2/16) / (4/16) = 1.
  Info.TsTv = (kY * t * c + kR * a * g) / (c * g + t * g + a * c + a * t);
}

void TTN93Model::GetInfo(TModelInfo* Info) const {
  if (!Info) return;
  TGammaRateVariationModel::GetInfo(Info);
  const double pi[4] = {FreqA, FreqT, FreqC, FreqG};
  // Five parameters are three free frequencies, the fourth following from their sum of 1, and two
  // ratios.
  FillNucleotideInfo(*Info, pi, KappaR, KappaY, "TN93", "Ruruva-Nei (1993) model", 5, NoOfDataChars);
}

// The field order here is the order ReadFromFile expects.
void TTN93Model::WriteToFile(TBinaryWriter& F) const {
  TGammaRateVariationModel::WriteToFile(F);
  F.WriteInt32(1);
  WriteExtendedField(F, KappaR);
  WriteExtendedField(F, KappaY);
}

// Everything is read into locals and checked before the first member changes, so a failed read
// leaves the model as it was.
bool TTN93Model::ReadFromFile(TBinaryReader& F) {
  TBaseRecord r;
  if (!ReadBaseRecord(F, r)) return false;
  double kR = 0, kY = 0;
  try {
    F.ReadInt32("the model record version");
    kR = ReadExtendedField(F, "kappaR");
    kY = ReadExtendedField(F, "kappaY");
  } catch (const EOrvaError&) {
    return false;
  }
  if (!(kR >= 0) || !(kY >= 0) || r.Freq.size() != 4) return false;
  ApplyBaseRecord(r);
  KappaR = kR;
  KappaY = kY;
  SetFreqs(Freq[0], Freq[1], Freq[2], Freq[3]);
  return true;
}

}  // namespace orva
