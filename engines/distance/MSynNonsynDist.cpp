/*
 * Computes synonymous and nonsynonymous distances for pairs of codon sequences. A genetic code is
 * set first; PrepareTables flattens it into a table set that copies share by pointer, and
 * DoComputeDistances scans one pair with it, choosing a pathway counter or the degeneracy counter
 * by DistModel. Corrected distances go to Combine and exact tests to FisherTest, both of which
 * write CurD and CurV. A failure is recorded by Fail, and its ErrorCode makes DoComputeDistances
 * invalidate both values. The counts of the latest pair stay in the public members.
 */
#include "engines/distance/MSynNonsynDist.h"

#include <algorithm>
#include <cmath>

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "core/MSpecialFunctions.h"

namespace orva {

namespace {

// Classes whose differences cannot be booked by class alone: CountDegeneracy follows the pathways
// and books nonsynonymous changes under index 1 and synonymous ones under index 3.
constexpr int kSpecialA = 1, kSpecialB = 3;
bool IsSpecial(int c) { return c == kSpecialA || c == kSpecialB; }
// Row-major index into the pair tables: codons 2 and 5 give 2 * 64 + 5 = 133. Both arguments must
// be 0..63, so the scan loops drop larger codes first.
std::size_t Cell(int a, int b) { return static_cast<std::size_t>(a) * 64 + static_cast<std::size_t>(b); }
std::string Pair(int I, int J) { return std::to_string(I + 1) + " and " + std::to_string(J + 1); }

}  // namespace

// The probe parses the code first, so a table it rejects leaves FCodeTable and FTables as they
// were. An accepted one drops the built tables, because PrepareTables compares only Kappa and
// Paths and would otherwise keep serving the old code.
void TSynNonsynDist::SetCodeTable(const std::string& CodeTable) {
  try {
    TCodonInfo probe;
    probe.SetCodeTable(CodeTable);
    FCodeTable = CodeTable;
    FTables.reset();
  } catch (const std::exception& e) {
    RaiseErrorMessage(HC_Unexpected_Error, "An error has occured when attempting to set the Code Table (SetCodeTable(" +
                                               CodeTable + ")).\n\r" + e.what());
  }
}

// Keeps the current table set if it fits the model, else builds a new one. A published set is not
// modified, so copies that hold the old pointer are undisturbed by a rebuild.
void TSynNonsynDist::PrepareTables() {
  if (FCodeTable.empty()) RaiseErrorMessage(HC_Unexpected_Error, "The synonymous/nonsynonymous distance computer has no genetic code.");
  const bool ina = DistModel == gdIna;
  const double kappa = ina ? 2 * InaR : 1.0;
  // The degeneracy models read only Amino and Class; for them the six pair vectors stay empty and
  // must not be indexed.
  const bool paths = DistModel == gdNeiGojobori || ina;
  if (FTables && FTables->Kappa == kappa && FTables->Paths == paths) return;
  TCodonInfo info;
  info.SetCodeTable(FCodeTable);
  auto t = std::make_shared<TSynNonsynTables>();
  t->Kappa = kappa;
  t->Paths = paths;
  for (int c = 0; c < 64; ++c) {
    const auto codon = static_cast<std::uint8_t>(c);
    t->Amino[static_cast<std::size_t>(c)] = info.GetAminoAcid(codon);
    // Stop codons get class -1, which CountDegeneracy rejects.
    for (int pos = 0; pos < 3; ++pos)
      t->Class[static_cast<std::size_t>(c)][static_cast<std::size_t>(pos)] =
          t->Amino[static_cast<std::size_t>(c)] == '*' ? -1 : info.GetExtendedRedundancy(codon, pos);
  }
  if (paths) {
    info.Kappa = kappa;
    info.GenerateSynSiteTable();
    info.GeneratePathTable();
    for (auto* v : {&t->SynDiff, &t->NonsynDiff, &t->SynTs, &t->SynTv, &t->NonsynTs, &t->NonsynTv}) v->assign(64 * 64, 0.0);
    for (int a = 0; a < 64; ++a) {
      t->SynSites[static_cast<std::size_t>(a)] = info.GetSynSites(static_cast<std::uint8_t>(a));
      for (int b = 0; b < 64; ++b) {
        // The diagonal keeps its zeros, so identical codons read as no difference.
        if (a == b) continue;
        const auto x = static_cast<std::uint8_t>(a), y = static_cast<std::uint8_t>(b);
        t->SynDiff[Cell(a, b)] = info.GetSynDifferences(x, y);
        t->NonsynDiff[Cell(a, b)] = info.GetNonsynDifferences(x, y);
        t->SynTs[Cell(a, b)] = info.GetSynTransitions(x, y);
        t->SynTv[Cell(a, b)] = info.GetSynTransversions(x, y);
        t->NonsynTs[Cell(a, b)] = info.GetNonsynTransitions(x, y);
        t->NonsynTv[Cell(a, b)] = info.GetNonsynTransversions(x, y);
      }
    }
  }
  // Published only when complete: an exception above leaves the earlier set in place.
  FTables = std::move(t);
}

// InaR has to be fetched before PrepareTables, since it decides Kappa. The tables have to be ready
// before the base class runs, so that workers made through CreateCopy share them instead of
// building their own.
bool TSynNonsynDist::ComputeDistances() {
  if (DistModel == gdIna && DistPack) InaR = DistPack->InaRValue;
  PrepareTables();
  return TSeqDistBase::ComputeDistances();
}

std::unique_ptr<TSeqDistBase> TSynNonsynDist::CreateCopy() const {
  auto copy = std::make_unique<TSynNonsynDist>();
  copy->Assign(*this);
  // Assign copies no codon tables: the copy gets the same code (and the built tables).
  copy->FCodeTable = FCodeTable;
  // InaR goes along with the tables, so that PrepareTables on the copy arrives at the same Kappa
  // and keeps the shared set.
  copy->InaR = InaR;
  copy->FTables = FTables;
  return copy;
}

void TSynNonsynDist::DoComputeDistancesSE(PDistanceMatrix&, bool) {
  RaiseErrorMessage(HC_Unexpected_Error, "Synonymous and nonsynonymous distances are computed pair by pair.");
}

// Keeps the first failure of a pair; later ones are ignored until DoComputeDistances clears
// ErrorCode. The constant false lets a check end with "return Fail(...)" and so break the && chain
// of its caller.
bool TSynNonsynDist::Fail(int Code, const std::string& Msg) {
  if (ErrorCode == 0) {
    ErrorCode = Code;
    ErrorMsg = Msg;
  }
  return false;
}

// Both results start invalid, so a DistModel or DistComponent without a case of its own leaves
// them that way.
void TSynNonsynDist::DoComputeDistances(int I, int J) {
  ErrorCode = 0;
  ErrorMsg.clear();
  CurD = InvalidDistValue;
  CurV = InvalidDistValue;
  // Only a missing set is built here; after a change of DistModel or InaR it is ComputeDistances
  // that brings the tables into line.
  if (!FTables) PrepareTables();
  // With site frequencies the scan covers SiteFreqCount entries, each weighted by its SiteFreq
  // value; without them each site counts once.
  ScanLength = SiteFreq.empty() ? NoOfSites : SiteFreqCount;
  switch (DistModel) {
    case gdNeiGojobori: NeiGojobori(I, J); break;
    case gdIna: Ina(I, J); break;
    case gdLWL:
    case gdPBL:
    case gdComeronRazar: Degeneracy(I, J); break;
    default: break;
  }
  // Catches divisions by zero that the methods let through, such as ks = 0 / 0 for a pair with
  // neither 2-fold nor 4-fold sites.
  if (ErrorCode == 0 && (!std::isfinite(CurD) || (IsValidDist(CurV) && !std::isfinite(CurV))))
    Fail(HC_Unexpected_Error, "The distance between sequences " + Pair(I, J) + " is not a finite number.");
  if (ErrorCode >= 1) {
    CurD = InvalidDistValue;
    CurV = InvalidDistValue;
    // Without AbortOnInvalid the caller finds the reason in ErrorCode and ErrorMsg.
    if (AbortOnInvalid) RaiseErrorMessage(ErrorCode, ErrorMsg, true);
  }
}

// --- Nei-Gojobori and Ina --------------------------------------------------------------------

namespace {

constexpr const char* kLessSyn = "Less than 1 total synonymous sites";
constexpr const char* kLessNonsyn = "Less than 1 total nonsynonymous sites";
constexpr const char* kMoreSyn = "Proportion of synonymous sites different is more than 100%.";
constexpr const char* kMoreNonsyn = "Proportion of nonsynonymous sites different is more than 100%.";
constexpr const char* kJCCorrectionFailed = "Jukes-Cantor (1969) correction failed.";
constexpr const char* kK2CorrectionFailed = "Kimura 2-parameter (1980) correction failed.";

}  // namespace

// Takes the sites of a codon pair as the mean of its two codons, and differences as pathway
// averages from the tables. Each compared codon has 3 sites in all, so S + N is 3 times the summed
// weight.
void TSynNonsynDist::NeiGojobori(int I, int J) {
  const TSynNonsynTables& t = *FTables;
  const std::uint8_t* A = Seqs[static_cast<std::size_t>(I)];
  const std::uint8_t* B = Seqs[static_cast<std::size_t>(J)];
  double s = 0, n = 0, sd = 0, nd = 0;
  for (int k = 0; k < ScanLength; ++k) {
    const int a = A[k], b = B[k];
    const int w = SiteFreq.empty() ? 1 : SiteFreq[static_cast<std::size_t>(k)];
    if (a > 63 || b > 63 || w < 1) continue;
    const double sa = t.SynSites[static_cast<std::size_t>(a)], sb = t.SynSites[static_cast<std::size_t>(b)];
    // Both codons are added here and the sums halved after the loop: sa = 1 and sb = 0.5 add 1.5
    // to s and 4.5 to n, which is 0.75 to S and 2.25 to N.
    s += w * (sa + sb);
    n += w * (6 - sa - sb);
    if (a != b) {
      sd += w * t.SynDiff[Cell(a, b)];
      nd += w * t.NonsynDiff[Cell(a, b)];
    }
  }
  S = s / 2;
  N = n / 2;
  Sd = sd;
  Nd = nd;
  // The 10 marks a proportion that has no sites; being above 1, it cannot pass checkPS or checkPN.
  const double pS = S > 0 ? Sd / S : 10.0, pN = N > 0 ? Nd / N : 10.0;
  const bool var = VarType == gdAnalyticalVar;
  // One corrected component: sites x, proportion p.
  auto correct = [&](double x, double p, double& d, double& v) {
    // Stays -1 when no analytical variance is wanted; Combine reads it only under VarS and VarN.
    v = -1.0;
    switch (DistCorrection) {
      case gdNoOfDiff:
        d = x * p;
        if (var) v = x * p * (1 - p);
        return true;
      case gdPropDist:
        d = p;
        if (var) v = p * (1 - p) / x;
        return true;
      case gdJukesCantor:
        // The logarithm needs p below 0.75, and the distance runs to infinity near that point, so
        // the bound stops short of it. The negated form also rejects NaN. For p = 0.3 the argument
        // is 1 - 0.4 = 0.6 and d = -0.75 * ln 0.6 = 0.383.
        if (!(p <= 0.74)) return Fail(4508, kJCCorrectionFailed);
        d = -0.75 * std::log(1 - 4 * p / 3);
        if (var) v = p * (1 - p) / ((1 - 4 * p / 3) * (1 - 4 * p / 3) * x);
        return true;
      default: return true;
    }
  };
  auto checkS = [&] { return !(S >= 1) ? Fail(HC_No_Common_Sites, kLessSyn) : true; };
  auto checkN = [&] { return !(N >= 1) ? Fail(HC_No_Common_Sites, kLessNonsyn) : true; };
  auto checkPS = [&] { return !(pS <= 1) ? Fail(4515, kMoreSyn) : true; };
  auto checkPN = [&] { return !(pN <= 1) ? Fail(4515, kMoreNonsyn) : true; };
  const TDistType test = DistPack ? DistPack->SelectionTestType() : gdNone;
  // A selection test needs both components whatever DistComponent says, so all four checks come
  // first.
  if (test != gdNone) {
    if (!(checkS() && checkN() && checkPS() && checkPN())) return;
    if (test == gdExactTest || test == gdMcdonaldKreitmanTest) {
      CurV = InvalidDistValue;
      // The exact test looks only for an excess of nonsynonymous change; with pS above pN the
      // probability is set to 1 without computing it.
      if (pS > pN) {
        CurD = 1.0;
        return;
      }
      FisherTest(I, J, true);
      return;
    }
  }
  // Site counts are returned ahead of the checks, so a pair too short for a distance still gets
  // them.
  if (test == gdNone) {
    if (DistComponent == gdNoOfSynSites) {
      CurD = S;
      return;
    }
    if (DistComponent == gdNoOfNonsynSites) {
      CurD = N;
      return;
    }
  }
  double dS = 0, vS = -1, dN = 0, vN = -1;
  const bool synFirst = DistComponent != gdRatioNonsynSyn && DistComponent != gdDiffNonsynSyn;
  // A single component is checked and corrected alone, so too few sites of the other kind do not
  // invalidate it. Combine ignores the 0, -1 and false given for the other side.
  if (test == gdNone && DistComponent == gdSynOnly) {
    if (checkS() && checkPS() && correct(S, pS, dS, vS)) Combine(I, J, dS, vS, 0, -1, var, false);
    return;
  }
  if (test == gdNone && DistComponent == gdNonsynOnly) {
    if (checkN() && checkPN() && correct(N, pN, dN, vN)) Combine(I, J, 0, -1, dN, vN, false, var);
    return;
  }
  if (!(checkS() && checkN() && checkPS() && checkPN())) return;
  const bool ok = synFirst ? correct(S, pS, dS, vS) && correct(N, pN, dN, vN)
                           : correct(N, pN, dN, vN) && correct(S, pS, dS, vS);
  if (ok) Combine(I, J, dS, vS, dN, vN, var, var);
}

// Works like NeiGojobori, but keeps transitions and transversions apart, uses tables built with
// Kappa = 2 * InaR and also skips stop codons.
void TSynNonsynDist::Ina(int I, int J) {
  const TSynNonsynTables& t = *FTables;
  const std::uint8_t* A = Seqs[static_cast<std::size_t>(I)];
  const std::uint8_t* B = Seqs[static_cast<std::size_t>(J)];
  double s = 0, n = 0, sts = 0, stv = 0, nts = 0, ntv = 0;
  for (int k = 0; k < ScanLength; ++k) {
    const int a = A[k], b = B[k];
    const int w = SiteFreq.empty() ? 1 : SiteFreq[static_cast<std::size_t>(k)];
    if (a > 63 || b > 63 || w < 1) continue;
    if (t.Amino[static_cast<std::size_t>(a)] == '*' || t.Amino[static_cast<std::size_t>(b)] == '*') continue;
    const double sa = t.SynSites[static_cast<std::size_t>(a)], sb = t.SynSites[static_cast<std::size_t>(b)];
    s += w * (sa + sb);
    n += w * (6 - sa - sb);
    if (a != b) {
      sts += w * t.SynTs[Cell(a, b)];
      stv += w * t.SynTv[Cell(a, b)];
      nts += w * t.NonsynTs[Cell(a, b)];
      ntv += w * t.NonsynTv[Cell(a, b)];
    }
  }
  S = s / 2;
  N = n / 2;
  Sts = sts;
  Stv = stv;
  Nts = nts;
  Ntv = ntv;
  Sd = sts + stv;
  Nd = nts + ntv;
  const bool var = VarType == gdAnalyticalVar;
  auto correct = [&](double x, double tr, double tv, double& d, double& v) {
    v = -1.0;
    // P and Q are the transition and transversion proportions of one component; the one-parameter
    // corrections use only their sum p.
    const double P = tr / x, Q = tv / x, p = P + Q;
    switch (DistCorrection) {
      case gdNoOfDiff:
        d = tr + tv;
        if (var) v = x * (1 - p) * p;
        return true;
      case gdPropDist:
        d = p;
        if (var) v = (1 - p) * p / x;
        return true;
      case gdJukesCantor:
        if (!(p <= 0.74)) return Fail(4508, kJCCorrectionFailed);
        d = -0.75 * std::log(1 - 4 * p / 3);
        if (d < 0) return Fail(4508, kJCCorrectionFailed);
        if (var) v = (1 - p) * p / ((1 - 4 * p / 3) * (1 - 4 * p / 3) * x);
        return true;
      case gdKimura2para: {
        const double u = 1 - 2 * P - Q, w = 1 - 2 * Q;
        // Keeps both logarithm arguments clear of zero. With P = Q = 0.1, u = 0.7 and w = 0.8, so
        // d = 0.178 + 0.056 = 0.234.
        if (!(u > 0.01 && w > 0.01)) return Fail(4509, kK2CorrectionFailed);
        d = -0.5 * std::log(u) - 0.25 * std::log(w);
        if (d < 0) return Fail(4509, kK2CorrectionFailed);
        if (var) {
          // c1 and c3 are the partial derivatives of d with respect to P and Q, the weights that
          // the delta method needs.
          const double c1 = 1 / u, c2 = 1 / w, c3 = (c1 + c2) / 2;
          v = DeltaMethodVariance({c1, P, c3, Q, x}, 4);
        }
        return true;
      }
      default: return true;
    }
  };
  auto checkS = [&] { return !(S >= 1) ? Fail(HC_No_Common_Sites, kLessSyn) : true; };
  auto checkN = [&] { return !(N >= 1) ? Fail(HC_No_Common_Sites, kLessNonsyn) : true; };
  // Called only after checkS or checkN has passed, so the divisor is at least 1.
  auto checkPS = [&] { return !(Sd / S <= 1) ? Fail(4515, kMoreSyn) : true; };
  auto checkPN = [&] { return !(Nd / N <= 1) ? Fail(4515, kMoreNonsyn) : true; };
  const TDistType test = DistPack ? DistPack->SelectionTestType() : gdNone;
  if (test != gdNone) {
    if (!(checkS() && checkN() && checkPS() && checkPN())) return;
    if (test == gdExactTest || test == gdMcdonaldKreitmanTest) {
      // The direction of the difference is judged inside FisherTest here, on the rounded counts,
      // and not beforehand as in NeiGojobori.
      FisherTest(I, J, false);
      return;
    }
  } else {
    if (DistComponent == gdNoOfSynSites) {
      CurD = S;
      return;
    }
    if (DistComponent == gdNoOfNonsynSites) {
      CurD = N;
      return;
    }
  }
  double dS = 0, vS = -1, dN = 0, vN = -1;
  if (test == gdNone && DistComponent == gdSynOnly) {
    if (checkS() && checkPS() && correct(S, Sts, Stv, dS, vS)) Combine(I, J, dS, vS, 0, -1, var, false);
    return;
  }
  if (test == gdNone && DistComponent == gdNonsynOnly) {
    if (checkN() && checkPN() && correct(N, Nts, Ntv, dN, vN)) Combine(I, J, 0, -1, dN, vN, false, var);
    return;
  }
  if (!(checkS() && checkN())) return;
  const bool synFirst = DistComponent != gdRatioNonsynSyn && DistComponent != gdDiffNonsynSyn;
  const bool ok = synFirst ? correct(S, Sts, Stv, dS, vS) && correct(N, Nts, Ntv, dN, vN)
                           : correct(N, Nts, Ntv, dN, vN) && correct(S, Sts, Stv, dS, vS);
  if (ok) Combine(I, J, dS, vS, dN, vN, var, var);
}

namespace {

// The counts are sums of pathway and site fractions; a sum that is a whole number in exact
// arithmetic can land a rounding error above or below it, which Ceil and Floor would turn into
// one whole site or difference more or less.
double Whole(double x) {
  // The tolerance grows with x above 1: 26.0000000001 becomes 26, so a later ceil gives 26 and not
  // 27, while 25.3 passes unchanged.
  const double r = std::round(x);
  return std::fabs(x - r) <= 1e-9 * std::max(1.0, std::fabs(x)) ? r : x;
}

}  // namespace

// Rounds synonymous counts up and nonsynonymous differences down, which leans against finding an
// excess of nonsynonymous change. S = 25.3, N = 74.7, Sd = 4.2 and Nd = 20.8 become 5 differences
// in 26 sites against 20 in 74. CurD then holds a probability, not a distance, and has no
// variance.
void TSynNonsynDist::FisherTest(int I, int J, bool NeiGojoboriRule) {
  const double T = N + S, s1 = std::ceil(Whole(S)), n1 = Whole(T - s1), sd1 = std::ceil(Whole(Sd)),
               nd1 = std::floor(Whole(Nd));
  CurV = InvalidDistValue;
  // Compares the rounded proportions: 20 / 74 = 0.27 against 5 / 26 = 0.19 goes on to the test,
  // the reverse gives 1.
  if (!NeiGojoboriRule && !(nd1 / n1 >= sd1 / s1)) {
    CurD = 1.0;
    return;
  }
  try {
    CurD = FisherExactTest(static_cast<int>(sd1), static_cast<int>(s1), static_cast<int>(nd1),
                           static_cast<int>(std::floor(n1)));
  } catch (const std::exception&) {
    Fail(4502, "Fisher's exact test could not be computed for sequences " + Pair(I, J) + ".");
  }
}

// Reduces the two components to the one value asked for. CurV keeps the invalid value from
// DoComputeDistances unless a case writes it, so ratios come without a variance.
void TSynNonsynDist::Combine(int I, int J, double dS, double vS, double dN, double vN, bool VarS, bool VarN) {
  // The variance of a difference is the sum of both variances, with no covariance term, and needs
  // both of them.
  auto sum = [&] { return VarS && VarN && vS > InvalidDistValue && vN > InvalidDistValue ? vS + vN : InvalidDistValue; };
  auto ratio = [&](double x, double y, const char* what) {
    // Identical sequences have dS = dN = 0, so a ratio fails here instead of dividing by zero.
    if (y == 0) {
      Fail(HC_Unexpected_Error, std::string("The ratio ") + what + " is not defined for sequences " + Pair(I, J) +
                                    " (its divisor is 0).");
      return;
    }
    CurD = x / y;
  };
  const TDistType test = DistPack ? DistPack->SelectionTestType() : gdNone;
  TDistType c = DistComponent;
  // The Z test works on a difference whatever component was chosen: dS - dN for purifying
  // selection, dN - dS otherwise.
  if (test == gdZSelectionTest && c != gdPurifySelTest) c = gdDiffNonsynSyn;
  if (test == gdZSelectionTest && c == gdPurifySelTest) c = gdDiffSynNonsyn;
  switch (c) {
    case gdSynOnly:
      CurD = dS;
      if (VarS) CurV = vS;
      break;
    case gdNonsynOnly:
      CurD = dN;
      if (VarN) CurV = vN;
      break;
    case gdRatioSynNonsyn: ratio(dS, dN, "dS/dN"); break;
    case gdRatioNonsynSyn: ratio(dN, dS, "dN/dS"); break;
    case gdDiffSynNonsyn:
    case gdPurifySelTest:
      CurD = dS - dN;
      CurV = sum();
      break;
    case gdDiffNonsynSyn:
    case gdNeutralEvolTest:
    case gdPosSelTest:
      CurD = dN - dS;
      CurV = sum();
      break;
    default: break;
  }
}

// --- Li-Wu-Luo, Pamilo-Bianchi-Li, Comeron-Razar ---------------------------------------------

void TSynNonsynDist::CountDegeneracy(std::uint8_t a, std::uint8_t b, double w) {
  const TSynNonsynTables& t = *FTables;
  int cA[3], cB[3];
  for (int p = 0; p < 3; ++p) {
    cA[p] = t.Class[a][static_cast<std::size_t>(p)];
    cB[p] = t.Class[b][static_cast<std::size_t>(p)];
    if (cA[p] < 0 || cB[p] < 0) RaiseErrorMessage(HC_Unexpected_Error, "Invalid degeneracy values.");
    // Each position counts for both codons, whether or not they differ there; Degeneracy averages
    // LA and LB later.
    LA[static_cast<std::size_t>(cA[p])] += w;
    LB[static_cast<std::size_t>(cB[p])] += w;
  }
  if (a == b) return;
  static const TCodons kBases;  // base comparisons need no genetic code
  int diff[3], nd = 0;
  bool special = false;
  for (int p = 0; p < 3; ++p)
    if (kBases.IsDifferentAt(a, b, p)) {
      diff[nd++] = p;
      special = special || IsSpecial(cA[p]) || IsSpecial(cB[p]);
    }
  // Books a difference under the class of each codon, so Ts and Tv hold double counts that
  // Degeneracy halves. A transition where one codon has class 0 and the other class 2 adds w to
  // Ts[0] and to Ts[2].
  auto simple = [&](int p) {
    auto& arr = kBases.IsTransversionAt(a, b, p) ? Tv : Ts;
    arr[static_cast<std::size_t>(cA[p])] += w;
    arr[static_cast<std::size_t>(cB[p])] += w;
  };
  if (!special) {
    for (int k = 0; k < nd; ++k) simple(diff[k]);
    return;
  }
  // Tallies per position over the pathways that avoid stop codons: [syn][transversion].
  double tally[3][2][2] = {};
  int pathways = 0;
  int order[3] = {0, 1, 2};  // the first nd entries start sorted
  // Tries each order of making the changes: 1, 2 or 6 orders for one, two or three differences.
  // The continue for a rejected pathway still evaluates the loop condition, so the next order
  // follows; next_permutation returns false once the order is sorted again.
  do {
    std::uint8_t x = a;
    bool stop = false;
    struct TStep {
      int Pos;
      bool Syn, Tv;
    } steps[3];
    for (int k = 0; k < nd; ++k) {
      const int p = diff[order[k]];
      const std::uint8_t y = kBases.ReplaceCodonBase(x, b, p);
      // Only intermediate codons are tested, since the last step arrives at b, which Degeneracy
      // has already checked.
      if (k < nd - 1 && t.Amino[y] == '*') {
        stop = true;
        break;
      }
      steps[k] = {p, t.Amino[x] == t.Amino[y], kBases.IsTransversionAt(x, y, p)};
      x = y;
    }
    if (stop) continue;
    ++pathways;
    for (int k = 0; k < nd; ++k) tally[steps[k].Pos][steps[k].Syn][steps[k].Tv] += 1;
  } while (std::next_permutation(order, order + nd));
  for (int k = 0; k < nd; ++k) {
    const int p = diff[k];
    if (!IsSpecial(cA[p]) && !IsSpecial(cB[p])) {
      simple(p);
      continue;
    }
    // When each order runs into a stop codon, this change is left out of Ts and Tv although its
    // sites stay in LA and LB.
    if (pathways == 0) continue;
    // Averages over the accepted pathways. With two of them and w = 1, a transition that is
    // synonymous in one and nonsynonymous in the other adds 0.5 to Ts[3] and 0.5 to Ts[1] for each
    // codon of a special class.
    const double f = w / pathways;
    for (int c : {cA[p], cB[p]}) {
      if (IsSpecial(c)) {
        Ts[kSpecialA] += tally[p][0][0] * f;
        Ts[kSpecialB] += tally[p][1][0] * f;
        Tv[kSpecialA] += tally[p][0][1] * f;
        Tv[kSpecialB] += tally[p][1][1] * f;
      } else {
        Ts[static_cast<std::size_t>(c)] += (tally[p][0][0] + tally[p][1][0]) * f;
        Tv[static_cast<std::size_t>(c)] += (tally[p][0][1] + tally[p][1][1]) * f;
      }
    }
  }
}

bool TSynNonsynDist::Kimura(TKimuraGroup& g, double n) {
  const double u = 1 - 2 * g.P - g.Q, v = 1 - 2 * g.Q;
  if (!(u > 0.01 && v > 0.01)) return Fail(4509, kK2CorrectionFailed);
  g.a = 1 / u;
  g.b = 1 / v;
  g.A = std::log(g.a) / 2 - std::log(g.b) / 4;
  g.B = std::log(g.b) / 2;
  g.K = g.A + g.B;
  // Derivative of A with respect to Q; adding b gives that of K. With respect to P both have the
  // derivative a.
  g.c3 = (g.a - g.b) / 2;
  if (VarType == gdAnalyticalVar) {
    // A group without sites of its own (Comeron-Razar with only L13) has no variance.
    g.VarOk = n > 0;
    if (g.VarOk) {
      const double c4 = g.c3 + g.b;
      g.VA = DeltaMethodVariance({g.a, g.P, g.c3, g.Q, n}, 4);
      g.VB = g.b * g.b * g.Q * (1 - g.Q) / n;
      g.VK = DeltaMethodVariance({g.a, g.P, c4, g.Q, n}, 4);
    }
  }
  return true;
}

// Sums the class counts of a pair, corrects each class through Kimura and weights the parts into
// ks and ka. L0, L2, L13 and L4 add up to 3 times the weight of the compared codons.
void TSynNonsynDist::Degeneracy(int I, int J) {
  const TSynNonsynTables& t = *FTables;
  const std::uint8_t* A = Seqs[static_cast<std::size_t>(I)];
  const std::uint8_t* B = Seqs[static_cast<std::size_t>(J)];
  // CountDegeneracy only adds, so the counts of the previous pair have to be cleared.
  LA.fill(0);
  LB.fill(0);
  Ts.fill(0);
  Tv.fill(0);
  for (int k = 0; k < ScanLength; ++k) {
    const int a = A[k], b = B[k];
    const int w = SiteFreq.empty() ? 1 : SiteFreq[static_cast<std::size_t>(k)];
    if (w < 1 || a > 63 || b > 63) continue;
    if (t.Amino[static_cast<std::size_t>(a)] == '*' || t.Amino[static_cast<std::size_t>(b)] == '*') continue;
    CountDegeneracy(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), w);
  }
  L0 = (LA[0] + LB[0]) / 2;
  L2 = (LA[2] + LB[2]) / 2;
  L13 = (LA[1] + LB[1] + LA[3] + LB[3]) / 2;
  L4 = (LA[4] + LB[4]) / 2;
  // Site counts are returned before a correction can fail.
  if (DistComponent == gdNoOf0FoldSites) {
    CurD = L0;
    return;
  }
  if (DistComponent == gdNoOf4FoldSites) {
    CurD = L4;
    return;
  }
  TKimuraGroup g0, g2, g4;
  double l2 = L2, l13 = L13;
  if (DistModel == gdLWL || DistModel == gdPBL) {
    // A class without sites keeps a zeroed group with VarOk true and so drops out of the weighted
    // sums.
    if (L0 > 0) {
      g0.P = Ts[0] / 2 / L0;
      g0.Q = Tv[0] / 2 / L0;
      if (!Kimura(g0, L0)) return;
    }
    if (L4 > 0) {
      g4.P = Ts[4] / 2 / L4;
      g4.Q = Tv[4] / 2 / L4;
      if (!Kimura(g4, L4)) return;
    }
    // These two models treat the positions of classes 1 and 3 as 2-fold sites.
    l2 = L2 + L13;
    l13 = 0;
    if (l2 > 0) {
      // At special positions synonymous changes count as transitions, nonsynonymous ones as
      // transversions.
      g2.P = (Ts[2] + Ts[3] + Tv[3]) / 2 / l2;
      g2.Q = (Tv[2] + Tv[1] + Ts[1]) / 2 / l2;
      if (!Kimura(g2, l2)) return;
    }
  } else {
    // Here the special changes are shared out by kind: nonsynonymous transitions join the 0-fold
    // group, synonymous transversions the 4-fold group and the rest the 2-fold group. A proportion
    // that takes in special changes is divided by sites that include l13, the others by the sites
    // of their own class.
    if (l13 + L0 > 0) {
      g0.P = (Ts[0] + Ts[1]) / 2 / (l13 + L0);
      if (L0 > 0) g0.Q = Tv[0] / 2 / L0;
      if (!Kimura(g0, L0)) return;
    }
    if (l13 + L4 > 0) {
      if (L4 > 0) g4.P = Ts[4] / 2 / L4;
      g4.Q = (Tv[4] + Tv[3]) / 2 / (l13 + L4);
      if (!Kimura(g4, L4)) return;
    }
    if (l13 + l2 > 0) {
      g2.P = (Ts[2] + Ts[3]) / 2 / (l13 + l2);
      g2.Q = (Tv[2] + Tv[1]) / 2 / (l13 + l2);
      if (!Kimura(g2, l13 + l2)) return;
    }
  }
  const bool var = VarType == gdAnalyticalVar;
  double ks, ka, vks = InvalidDistValue, vka = InvalidDistValue;
  if (DistModel == gdLWL) {
    // A 2-fold site counts as one third synonymous and two thirds nonsynonymous. With l2 = 30, L4
    // = 20, g2.A = 0.1 and g4.K = 0.4, ks = 3 * (3 + 8) / 90 = 0.367.
    ks = 3 * (l2 * g2.A + L4 * g4.K) / (l2 + 3 * L4);
    ka = 3 * (l2 * g2.B + L0 * g0.K) / (2 * l2 + 3 * L0);
    if (var) {
      vks = 9 * (l2 * l2 * g2.VA + L4 * L4 * g4.VK) / ((l2 + 3 * L4) * (l2 + 3 * L4));
      vka = 9 * (l2 * l2 * g2.VB + L0 * L0 * g0.VK) / ((2 * l2 + 3 * L0) * (2 * l2 + 3 * L0));
    }
  } else {
    const double ns = l13 + l2 + L4, na = l13 + l2 + L0;
    // Transitions are averaged over 2-fold and 4-fold sites, while transversions come from 4-fold
    // sites alone. With l13 = 0, l2 = 30, L4 = 20, g2.A = 0.1, g4.A = 0.2 and g4.B = 0.15, ks = 7
    // / 50 + 0.15 = 0.29.
    ks = ((l13 + l2) * g2.A + L4 * g4.A) / ns + g4.B;
    ka = ((l13 + l2) * g2.B + L0 * g0.B) / na + g0.A;
    if (var) {
      // The subtracted term is there because g4.A and g4.B come from the same counts and are not
      // independent; vka does the same for g0.
      vks = ((l13 + l2) * (l13 + l2) * g2.VA + L4 * L4 * g4.VA) / (ns * ns) + g4.VB -
            (2 * g4.a * g4.P - (1 - g4.Q) * g4.c3) * g4.Q * g4.b / ns;
      vka = ((l13 + l2) * (l13 + l2) * g2.VB + L0 * L0 * g0.VB) / (na * na) + g0.VA -
            (2 * g0.a * g0.P - (1 - g0.Q) * g0.c3) * g0.Q * g0.b / na;
    }
  }
  if (!(g0.VarOk && g2.VarOk && g4.VarOk)) vks = vka = InvalidDistValue;
  // A is a difference of logarithms and can be negative, and so can the sums. Standing before the
  // switch, this also invalidates the 0-fold and 4-fold distances.
  if (ks < 0 || ka < 0) {
    Fail(4509, kK2CorrectionFailed);
    return;
  }
  switch (DistComponent) {
    case gdNonsyn0Fold:
      CurD = g0.K;
      if (var) CurV = g0.VarOk ? g0.VK : InvalidDistValue;
      return;
    case gdSyn4Fold:
      CurD = g4.K;
      if (var) CurV = g4.VarOk ? g4.VK : InvalidDistValue;
      return;
    default: Combine(I, J, ks, vks, ka, vka, var, var);
  }
}

}  // namespace orva
