/*
 * Scans aligned sequences into per-site states and counts, fits the gamma shape and the invariant
 * share to a tree's likelihood, and estimates distances between pairs of sequences.
 * TSubstitutionModel does the scanning, the coverage counts and the filling of node matrices;
 * TGammaRateVariationModel adds the fitting, the starting shape and the saved record. Transition
 * probabilities come from ComputeProbMatrix, which here only throws, so a usable model has to
 * supply its own. OptimizeInvar relies on the constant-site count that the scan or a loaded record
 * provides. Per-site arrays number sites from 1, while strings and state codes count from 0.
 */
#include "engines/likelihood/MSubstitutionModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "core/MTextCompare.h"
#include "core/MSystemInfo.h"
#include "engines/gamma/GammaFuncs.h"
#include "engines/likelihood/MLTree.h"
#include "engines/likelihood/MModelInfo.h"

namespace orva {

namespace {

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Round(double x) { return static_cast<int>(std::nearbyint(x)); }

// Halvings of a refused one-parameter step before it is given up. The likelihood is far from
// quadratic in the gamma shape (and in the invariant share near its bounds): a Newton step from a
// poor start can overshoot the maximum and lose, and dropping it outright leaves the parameter
// where it started for good, since every later pass computes the same step again.
constexpr int kStepHalvings = 12;

// Takes the step (Move sets the parameter to its start plus the step, within its bounds),
// halving it until the likelihood is no lower than L0; Restore puts the start back when no
// halving gains. The tree's LogLikelihood holds the likelihood at the value kept.
template <class TMove, class TRestore>
void TakeStepOrHalve(TMLTree& Tree, double L0, double Step, TMove Move, TRestore Restore) {
  // At most 13 trials: the full step and twelve halvings, the last of them Step / 4096. A zero
  // step is tried once, because halving it changes nothing.
  for (int h = 0;; ++h) {
    Move(Step);
    Tree.InitNodeProbs();
    Tree.LogLikelihood = Tree.ComputeLogLikelihood();
    // An equal likelihood is accepted too. A NaN fails this test and so counts as a loss.
    if (Tree.LogLikelihood >= L0) return;
    if (Step == 0 || h == kStepHalvings) break;
    Step /= 2;
  }
  // Restore resets only the parameter. The node matrices and LogLikelihood still belong to the
  // last refused trial, so both are computed again.
  Restore();
  Tree.InitNodeProbs();
  Tree.LogLikelihood = Tree.ComputeLogLikelihood();
}

}  // namespace

// Sequence 1 sets the length for the others and is itself checked for emptiness, so callers that
// get past this can read Seqs[0] and rely on at least one site.
void CheckAlignedSeqs(const TSeqStrings& Seqs, const char* Who) {
  if (Seqs.empty()) throw EOrvaError(std::string(Who) + " needs sequences, but none were given.");
  const std::size_t L = Seqs[0].size();
  for (std::size_t i = 0; i < Seqs.size(); ++i) {
    if (Seqs[i].empty()) throw EOrvaError(std::string(Who) + ": sequence " + std::to_string(i + 1) + " is empty.");
    if (Seqs[i].size() != L)
      throw EOrvaError(std::string(Who) + ": sequence " + std::to_string(i + 1) + " has " + std::to_string(Seqs[i].size()) +
                       " sites but sequence 1 has " + std::to_string(L) + ".");
  }
}

// The order is A, T, C, G, not alphabetical, and ScanSeqs compares against these numbers directly.
// Only upper case is recognised; gaps and ambiguity codes give -1.
int NucStateOf(char C) {
  switch (C) {
    case 'A': return 0;
    case 'T': case 'U': return 1;
    case 'C': return 2;
    case 'G': return 3;
    default: return -1;
  }
}

int AminoStateOf(char C) {
  static const char* kAmino = "ARNDCQEGHILKMFPSTWYV";
  // strchr also finds the terminating zero of kAmino, so without this range check a zero character
  // would come back as state 20.
  if (C < 'A' || C > 'Z') return -1;
  const char* p = std::strchr(kAmino, C);
  return p ? static_cast<int>(p - kAmino) : -1;
}

// ---------------------------------------------------------------------------------------------
// TSubstitutionModel

TSubstitutionModel::TSubstitutionModel(bool UseInvar_, int NoOfRates_) : UseInvar(UseInvar_) {
  // There is always at least one category. All rates start at 1, which means no variation until
  // gamma rates are computed.
  NoOfRates = NoOfRates_ < 1 ? 1 : NoOfRates_;
  Rates.assign(static_cast<std::size_t>(NoOfRates), 1.0);
}

TSubstitutionModel::~TSubstitutionModel() = default;

double TSubstitutionModel::GetRate(int Index) const {
  return Index < 0 || Index >= NoOfRates ? 0 : Rates[static_cast<std::size_t>(Index)];
}

void TSubstitutionModel::SetParamsFromSeqs(const TSeqStrings& Seqs) {
  ScanSeqs(Seqs);
  // The share starts at half the fraction of constant sites: 40 constant sites out of 100 give
  // 0.2. This leaves room on both sides for OptimizeInvar, whose upper bound is the whole
  // fraction.
  if (UseInvar) PropOfInvar = NoOfSites > 0 ? 0.5 * NoOfInvarSites / NoOfSites : 0;
}

// Goes over each site twice: first to find a candidate state, then to test every sequence against
// it. Counts are multiplied by the site's weight where a weight is added, and sites of weight 0
// are skipped.
void TSubstitutionModel::ScanSeqs(const TSeqStrings& Seqs) {
  CheckAlignedSeqs(Seqs, "The substitution model");
  NoOfSites = static_cast<int>(Seqs[0].size());
  ConstSiteState.resize(static_cast<std::size_t>(NoOfSites) + 1, 0);
  NoOfDataChars = NoOfCompleteSites = NoOfInvarSites = NoOfGapOnlySites = 0;
  // Weights are looked up by site number from 1, hence one entry more than there are sites.
  if (SiteWeights && static_cast<int>(SiteWeights->size()) < NoOfSites + 1)
    throw EOrvaError("The site weights cover fewer sites than the sequences.");
  Report(0, "Setting parameters");
  const bool amino = SeqDataType == 1;
  for (int s = 1; s <= NoOfSites; ++s) {
    if (OnProgress) Report(Round(100.0 * s / NoOfSites), "Setting parameters");
    const int w = SiteWeight(s);
    if (w == 0) continue;
    const std::size_t j = static_cast<std::size_t>(s - 1);
    // The first definite state becomes the candidate. A gap is only remembered, since a later
    // sequence may still hold a state: the column "--A" gives the candidate A, and a column of
    // gaps gives -2.
    int cand = -1;
    for (const std::string& q : Seqs) {
      const char c = UpperAscii(q[j]);
      const int st = StateOf(c);
      if (st >= 0) {
        cand = st;
        break;
      }
      if (c == '-') cand = -2;
    }
    ConstSiteState[static_cast<std::size_t>(s)] = cand;
    bool complete = true, variable = false;
    for (const std::string& q : Seqs) {
      const char c = UpperAscii(q[j]);
      // Every character is counted first and taken back below if it proves to be neither a state
      // nor an ambiguity code.
      NoOfDataChars += w;
      const int st = StateOf(c);
      bool compatible = true;
      if (st >= 0) {
        compatible = st == cand;
      } else if (!amino && std::strchr("KMRSWYBDHV", c) && c != 0) {
        // Nucleotide ambiguity codes: two-base codes need the candidate among their bases,
        // three-base codes anything but the base they exclude.
        auto has = [&](const char* bases) {
          for (const char* b = bases; *b; ++b)
            if (NucStateOf(*b) == cand) return true;
          return false;
        };
        // With the candidate A, the code R (A or G) leaves the site constant, while Y (C or T)
        // makes it variable.
        switch (c) {
          case 'K': compatible = has("GT"); break;
          case 'M': compatible = has("AC"); break;
          case 'R': compatible = has("AG"); break;
          case 'S': compatible = has("CG"); break;
          case 'W': compatible = has("AT"); break;
          case 'Y': compatible = has("CT"); break;
          // The numbers follow NucStateOf: B excludes A (0), D excludes C (2), H excludes G (3)
          // and V excludes T (1).
          case 'B': compatible = cand != 0; break;
          case 'D': compatible = cand != 2; break;
          case 'H': compatible = cand != 3; break;
          case 'V': compatible = cand != 1; break;
          default: break;
        }
      } else {
        // Gaps and unknown characters make the site incomplete but never variable, so they skip
        // the compatibility test.
        NoOfDataChars -= w;
        complete = false;
        continue;
      }
      if (!compatible) {
        ConstSiteState[static_cast<std::size_t>(s)] = -1;
        variable = true;
      }
    }
    if (complete) NoOfCompleteSites += w;
    if (ConstSiteState[static_cast<std::size_t>(s)] == -2) NoOfGapOnlySites += 1;
    if (!variable) NoOfInvarSites += w;
  }
  Report(100, "Setting parameters");
}

// Counts, for each site, the sequences with a definite state. Ambiguity codes do not count and
// site weights play no part.
void TSubstitutionModel::SetSiteCoverage(const TSeqStrings& Seqs) {
  CheckAlignedSeqs(Seqs, "The substitution model");
  Report(1, "Setting site coverage");
  const std::size_t L = Seqs[0].size();
  SiteCoverage.assign(L + 1, 0);
  const int n = static_cast<int>(Seqs.size());
  for (int i = 0; i < n; ++i) {
    // A single sequence would make n - 1 zero, so it reports 100 directly.
    if (OnProgress) Report(n > 1 ? Round(100.0 * i / (n - 1)) : 100, "Setting site coverage");
    const std::string& q = Seqs[static_cast<std::size_t>(i)];
    for (std::size_t s = 0; s < L; ++s)
      if (StateOf(UpperAscii(q[s])) >= 0) ++SiteCoverage[s + 1];
  }
  Report(100, "Setting site coverage");
}

// Refreshes the coverage for these sequences, then applies whatever MinSiteCoverage currently
// holds; EstimateInitialGamma is one place that sets it.
int TSubstitutionModel::GetNoOfCoveredSites(const TSeqStrings& Seqs) {
  SetSiteCoverage(Seqs);
  int count = 0;
  for (std::size_t s = 1; s < SiteCoverage.size(); ++s)
    if (SiteCoverage[s] >= MinSiteCoverage) ++count;
  return count;
}

// Picks the threshold k that keeps the most cells, counted as k times the number of sites covered
// by at least k sequences, while still keeping at least half of the sites. Returns 0 when fewer
// than half of the sites have any state.
int TSubstitutionModel::GetOptimalSiteCoverage(const TSeqStrings& Seqs) {
  SetSiteCoverage(Seqs);
  const int n = static_cast<int>(Seqs.size());
  const std::int64_t L = static_cast<std::int64_t>(Seqs[0].size());
  std::vector<std::int64_t> h(static_cast<std::size_t>(n) + 2, 0);
  for (std::size_t s = 1; s < SiteCoverage.size(); ++s) ++h[static_cast<std::size_t>(SiteCoverage[s])];
  // Turns the histogram into "sites with coverage k or more". For three sequences and coverages 3,
  // 3, 2, 1, the entries for k = 1, 2, 3 become 4, 3, 2.
  for (int k = n - 1; k >= 0; --k) h[static_cast<std::size_t>(k)] += h[static_cast<std::size_t>(k) + 1];
  int answer = 0;
  std::int64_t best = 0;
  for (int k = 1; k <= n; ++k) {
    // These counts never rise with k, so once one falls below half of the sites all later ones do
    // too.
    if (2 * h[static_cast<std::size_t>(k)] < L) break;
    // Ties go to the higher threshold. In the example above the products are 4, 6 and 6, so the
    // answer is 3 rather than 2.
    if (k * h[static_cast<std::size_t>(k)] >= best) {
      best = k * h[static_cast<std::size_t>(k)];
      answer = k;
    }
  }
  return answer;
}

// Averages over the sites that reach MinSiteCoverage and divides by the number of sequences, so
// the result is a fraction from 0 to 1.
double TSubstitutionModel::GetMeanSiteCoverage(const TSeqStrings& Seqs) {
  SetSiteCoverage(Seqs);
  double sum = 0;
  int count = 0;
  for (std::size_t s = 1; s < SiteCoverage.size(); ++s)
    if (SiteCoverage[s] >= MinSiteCoverage) {
      sum += SiteCoverage[s];
      ++count;
    }
  // No site at the threshold: no coverage to average.
  return count == 0 ? 0 : sum / count / static_cast<double>(Seqs.size());
}

// Fills one matrix per rate category in two layouts, by rows and transposed, which must stay in
// step. The scratch matrix is per thread, so nodes handled on different threads do not overwrite
// each other's values.
void TSubstitutionModel::ComputeNodeProbMatrices(TMLTreeNode& Node, double BLen) const {
  const int S = NoOfStates;
  // One matrix per thread, made again only for another state count.
  thread_local TExtendedMatrix P;
  if (P.size() != static_cast<std::size_t>(S)) CreateExtendedMatrix(P, S);
  for (int c = 0; c < NoOfRates; ++c) {
    // Invariant sites do not change, so the others must carry the whole branch length: with a
    // share of 0.2, a length of 0.1 becomes 0.125 before the category rate is applied. The share
    // must stay below 1.
    ComputeProbMatrix(P, BLen * Rates[static_cast<std::size_t>(c)] / (1 - PropOfInvar));
    double* row = Node.ProbOf(c);
    double* col = Node.ProbT.data() + static_cast<std::size_t>(c) * S * S;
    for (int i = 0; i < S; ++i)
      for (int j = 0; j < S; ++j) {
        row[i * S + j] = P[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
        col[j * S + i] = P[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      }
  }
}

// The base has no eigen system to give and leaves the three arrays untouched; false tells the
// caller so.
bool TSubstitutionModel::GetEigenSystem(double*, double*, double*) const { return false; }

// Fills D symmetrically with the weighted share of differing sites, over sites where both
// sequences have a state. D is only ever enlarged and its diagonal is not written. The result is
// false if any pair has a total weight below 10, though its value is still stored.
bool TSubstitutionModel::ComputePDistMatrix(const TSeqStrings& Seqs, std::vector<std::vector<double>>& D) {
  CheckAlignedSeqs(Seqs, "The distance computation");
  const int n = static_cast<int>(Seqs.size());
  const double pairs = n * (n - 1) / 2.0;
  bool result = true;
  Report(0, "Computing distance matrix");
  SetSiteCoverage(Seqs);
  const std::size_t L = Seqs[0].size();
  if (static_cast<int>(D.size()) < n) D.resize(static_cast<std::size_t>(n));
  for (auto& row : D)
    if (static_cast<int>(row.size()) < n) row.resize(static_cast<std::size_t>(n), 0);
  // State codes once per sequence.
  std::vector<std::vector<std::int8_t>> code(static_cast<std::size_t>(n), std::vector<std::int8_t>(L));
  for (int i = 0; i < n; ++i)
    for (std::size_t s = 0; s < L; ++s)
      code[static_cast<std::size_t>(i)][s] = static_cast<std::int8_t>(StateOf(UpperAscii(Seqs[static_cast<std::size_t>(i)][s])));
  std::vector<int> used;
  for (std::size_t s = 1; s <= L; ++s)
    if (SiteUsed(static_cast<int>(s))) used.push_back(static_cast<int>(s));
  for (int i = 1; i < n; ++i) {
    // Rows before i hold i * (i - 1) / 2 pairs: with 5 sequences, row 4 starts at 6 of 10, or 60
    // percent. A single sequence never enters the loop, so zero pairs are not divided by.
    if (OnProgress) Report(Round(i * (i - 1) / 2.0 / pairs * 100), "Computing distance matrix");
    const auto& ci = code[static_cast<std::size_t>(i)];
    for (int j = 0; j < i; ++j) {
      const auto& cj = code[static_cast<std::size_t>(j)];
      std::int64_t diff = 0, total = 0;
      for (int s : used) {
        const int a = ci[static_cast<std::size_t>(s - 1)], b = cj[static_cast<std::size_t>(s - 1)];
        if (a < 0 || b < 0) continue;
        const int w = SiteWeight(s);
        total += w;
        if (a != b) diff += w;
      }
      // -1 marks a pair with no comparable site and cannot be mistaken for a distance of 0.
      const double v = total > 0 ? static_cast<double>(diff) / static_cast<double>(total) : -1;
      D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = v;
      D[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = v;
      result = result && total >= 10;
    }
  }
  return result;
}

bool TSubstitutionModel::CountPairStates(const TSeqStrings& Seqs, int I, int J, TExtendedMatrix& N) const {
  CreateExtendedMatrix(N, NoOfStates);
  double total = 0;
  const std::string& a = Seqs[static_cast<std::size_t>(I)];
  const std::string& b = Seqs[static_cast<std::size_t>(J)];
  const int L = static_cast<int>(a.size());
  for (int s = 1; s <= L; ++s) {
    if (!SiteUsed(s)) continue;
    const int x = StateOf(UpperAscii(a[static_cast<std::size_t>(s - 1)])), y = StateOf(UpperAscii(b[static_cast<std::size_t>(s - 1)]));
    if (x < 0 || y < 0) continue;
    const int w = SiteWeight(s);
    N[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] += w;
    total += w;
  }
  return total >= 10;
}

// Encodes the alignment once for the overload of CountPairStates that takes codes. Sequence i
// starts at i * L, and an excluded site gets -1 just like a missing state, so the counting loop
// needs no SiteUsed test.
std::vector<std::int8_t> TSubstitutionModel::PairStateCodes(const TSeqStrings& Seqs) const {
  const std::size_t L = Seqs.empty() ? 0 : Seqs[0].size();
  std::vector<std::int8_t> codes(Seqs.size() * L, -1);
  for (std::size_t i = 0; i < Seqs.size(); ++i)
    for (std::size_t s = 0; s < L && s < Seqs[i].size(); ++s)
      if (SiteUsed(static_cast<int>(s) + 1))
        codes[i * L + s] = static_cast<std::int8_t>(std::max(-1, StateOf(UpperAscii(Seqs[i][s]))));
  return codes;
}

// A and B each point to L codes laid out as by PairStateCodes. N is reused when its size fits,
// which spares an allocation per pair but means that it must be cleared first.
bool TSubstitutionModel::CountPairStates(const std::int8_t* A, const std::int8_t* B, int L, TExtendedMatrix& N) const {
  if (N.size() != static_cast<std::size_t>(NoOfStates)) CreateExtendedMatrix(N, NoOfStates);
  else
    for (auto& row : N) std::fill(row.begin(), row.end(), 0.0);
  double total = 0;
  // The fast path needs equal weights and at most 20 states, since its tables have a fixed size on
  // the stack.
  if (!SiteWeights && NoOfStates <= 20) {
    // Unweighted: whole counts, the pairs without a state in one spare cell (the sums are exact
    // either way, so the same as adding ones to the matrix).
    // Four tables by turns, so that runs of the same pair do not wait on one counter.
    const int S = NoOfStates, spare = S * S;
    constexpr int Cells = 20 * 20 + 1;
    std::int32_t count[4][Cells];
    for (auto& c : count) std::fill(c, c + spare + 1, 0);
    int s = 0;
    for (; s + 4 <= L; s += 4)
      for (int t = 0; t < 4; ++t) {
        const int x = A[s + t], y = B[s + t];
        // The bitwise or is negative exactly when x or y is, so one test covers both. With 4
        // states, the pair (2, 3) goes to cell 11 and a pair with a missing state to the spare
        // cell 16, which is left out of the total.
        ++count[t][(x | y) < 0 ? spare : x * S + y];
      }
    // The last one to three sites, when L is not a multiple of four, go into the first table.
    for (; s < L; ++s) {
      const int x = A[s], y = B[s];
      ++count[0][(x | y) < 0 ? spare : x * S + y];
    }
    for (int x = 0; x < S; ++x)
      for (int y = 0; y < S; ++y) {
        const int i = x * S + y;
        const std::int64_t c = static_cast<std::int64_t>(count[0][i]) + count[1][i] + count[2][i] + count[3][i];
        N[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = static_cast<double>(c);
        total += static_cast<double>(c);
      }
    return total >= 10;
  }
  for (int s = 0; s < L; ++s) {
    const int x = A[s], y = B[s];
    if (x < 0 || y < 0) continue;
    const int w = SiteWeight(s + 1);
    N[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] += w;
    total += w;
  }
  return total >= 10;
}

std::int64_t GetDNAModelMemSize(int NoOfSites, int NoOfRates) {
  // The counts are widened before they are multiplied, so large inputs do not overflow an int.
  return 2 * (8 * std::int64_t(NoOfSites) + 14 * std::int64_t(NoOfRates) + 1908);
}

std::int64_t GetProteinModelMemSize(int NoOfSites, int NoOfRates) {
  const std::int64_t base = 8 * std::int64_t(NoOfSites) + 14 * std::int64_t(NoOfRates) + 22932;
  return static_cast<std::int64_t>(std::llround(2.2 * static_cast<double>(base)));
}

// ---------------------------------------------------------------------------------------------
// TGammaRateVariationModel

TGammaRateVariationModel::TGammaRateVariationModel(bool UseInvar_, double Gamma_, int NoOfRates_)
    : TSubstitutionModel(UseInvar_, NoOfRates_) {
  // A shape given by the caller is held fixed and OptimizeGamma leaves it alone; zero or less
  // means that it is to be estimated. The rates stay at 1 until ComputeGammaRates runs.
  FixedGamma = Gamma_ > 1e-12;
  NoOfThreads = 1;
  Gamma = Gamma_;
}

TGammaRateVariationModel::TGammaRateVariationModel(bool UseInvar_, double Gamma_, int NoOfRates_, int NoOfThreads_)
    : TGammaRateVariationModel(UseInvar_, Gamma_, NoOfRates_) {
  // On 8 processors a request for 16 threads gives 8, and a request for 0 gives 1. If the
  // processor count is not known, the request stands, with a minimum of 1.
  const int p = GetNoOfProcessors();
  if (p >= 1 && NoOfThreads_ >= p) NoOfThreads = p;
  else NoOfThreads = NoOfThreads_ < 2 ? 1 : NoOfThreads_;
}

// The rate settings are the only parameters at this level, and the cancel callback is not
// consulted.
void TGammaRateVariationModel::OptimizeParameters(TMLTree& Tree, const TCheckCancelFunc&) { OptimizeRateVariation(Tree); }

void TGammaRateVariationModel::ComputeProbMatrix(TExtendedMatrix&, double) const {
  throw EOrvaError("The rate-variation settings (" + std::string("Gamma Rate Variation Model") +
                   ") hold no substitution process and cannot give transition probabilities.");
}

void TGammaRateVariationModel::ComputeGammaProbMatrix(TExtendedMatrix&, double) const {
  std::string name;
  GetName(name);
  throw EOrvaError("The model " + name + " gives no gamma-averaged transition probabilities.");
}

// A single category has no variation to express, so its rate is left as it is whatever Gamma
// holds.
void TGammaRateVariationModel::ComputeGammaRates() {
  if (NoOfRates <= 1) return;
  GetDiscreteGammaRates(NoOfRates, Rates, Gamma);
}

// Takes turns with one step in each parameter until a whole round changes the likelihood by less
// than Tolerance or MaxIter rounds are done. Tree.LogLikelihood must be current on entry, as both
// steps measure their gain from it. The negated comparison keeps a NaN from passing as
// convergence.
void TGammaRateVariationModel::OptimizeRateVariation(TMLTree& Tree) {
  int count = 0;
  double L;
  do {
    L = Tree.LogLikelihood;
    OptimizeGamma(Tree);
    OptimizeInvar(Tree);
    ++count;
  } while (!(std::fabs(Tree.LogLikelihood - L) < Tolerance) && count < MaxIter);
}

// Takes one Newton step in the shape, with slope and curvature from the likelihood a thousandth of
// the shape above and below the start.
void TGammaRateVariationModel::OptimizeGamma(TMLTree& Tree) {
  if (NoOfRates == 1 || FixedGamma) return;
  const double L0 = Tree.LogLikelihood;
  const double a0 = Gamma;
  const double d = a0 / 1000;
  auto probe = [&](double alpha) {
    // Sets the rates without touching Gamma. After the probes the rates belong to the lower shape,
    // and the calls of ComputeGammaRates in the two lambdas below bring them back into agreement.
    GetDiscreteGammaRates(NoOfRates, Rates, alpha);
    Tree.InitNodeProbs();
    return Tree.ComputeLogLikelihood();
  };
  const double Lp = probe(a0 + d);
  const double Lm = probe(a0 - d);
  const double f1 = 0.5 * (Lp - Lm) / d;
  const double f2 = (Lp + Lm - 2 * L0) / d / d;
  double step = 0, s = 0;
  if (std::fabs(f2) >= 1e-12) {
    // A slope of 4 and a curvature of -8 give a step of 0.5. The width s is the usual standard
    // error taken from the curvature, here about 0.35, and limits the step below. With almost no
    // curvature both stay 0.
    step = -f1 / f2;
    s = std::sqrt(std::fabs(1 / f2));
  }
  // With the wrong curvature Newton's step heads away from the maximum. If the probe on the other
  // side was better, a cautious move of one percent of the shape goes that way instead.
  if (Lp > L0 && step < 0) step = a0 / 100;
  else if (Lm > L0 && step > 0) step = -a0 / 100;
  // The limits are lopsided: up to three standard errors upwards but only one downwards.
  if (step > 0) step = std::min(step, 3 * s);
  else if (step < 0) step = std::max(step, -s);
  TakeStepOrHalve(
      Tree, L0, step,
      [this, a0](double h) {
        Gamma = std::clamp(a0 + h, 0.05, 200.0);
        ComputeGammaRates();
      },
      [this, a0] {
        Gamma = a0;
        ComputeGammaRates();
      });
}

void TGammaRateVariationModel::OptimizeInvar(TMLTree& Tree) {
  // Without constant sites the upper bound of the share would be 0, so there is nothing to fit.
  if (!UseInvar || NoOfInvarSites == 0) return;
  double L0 = Tree.LogLikelihood;
  // The probe width is proportional to the share, so a share of 0 would give a width of 0 and a
  // division by zero. After raising it the likelihood must be computed afresh, because the tree's
  // value belongs to the old share.
  if (PropOfInvar < 1e-5) {
    PropOfInvar = 1e-5;
    Tree.InitNodeProbs();
    L0 = Tree.ComputeLogLikelihood();
  }
  const double p = PropOfInvar;
  const double d = p / 1000;
  PropOfInvar = p + d;
  Tree.InitNodeProbs();
  const double Lp = Tree.ComputeLogLikelihood();
  PropOfInvar = p - d;
  Tree.InitNodeProbs();
  const double Lm = Tree.ComputeLogLikelihood();
  const double f1 = 0.5 * (Lp - Lm) / d;
  const double f2 = (Lp + Lm - 2 * L0) / d / d;
  // For a slope of 30 and a curvature of -600 the share moves up by 0.05. Zero curvature gives no
  // Newton step.
  double step = std::fabs(f2) > 0 ? -f1 / f2 : 0;
  // The share may not exceed the fraction of constant sites. The further limit just below 1
  // protects the divisions by 1 - PropOfInvar.
  const double most = Tree.NoOfSites > 0 ? static_cast<double>(NoOfInvarSites) / Tree.NoOfSites : 0;
  const double top = std::max(0.0, std::min(most, 1 - 1e-12));
  // Where the likelihood is convex in the share (far from its maximum, as at a start of half the
  // constant sites when most of them are invariant), the Newton step points downhill; go uphill
  // halfway to the bound instead and let the halvings find the gain.
  if (f2 >= 0 && f1 != 0) step = f1 > 0 ? (top - p) / 2 : -p / 2;
  // The probes left PropOfInvar at the lower value; either lambda overwrites it. A share may end
  // at exactly 0, and the next round lifts it to 1e-5 before probing.
  TakeStepOrHalve(
      Tree, L0, step, [this, p, top](double h) { PropOfInvar = std::clamp(p + h, 0.0, top); },
      [this, p] { PropOfInvar = p; });
}

// An InitialGamma of at least 0.1, the lowest value EstimateInitialGamma stores, is reused, so the
// estimate is not repeated. Otherwise the sequences are chained and the shape is estimated from
// them.
void TGammaRateVariationModel::InitGamma(const TSeqStrings& Seqs) {
  if (InitialGamma >= 0.1) {
    if (std::fabs(Gamma - InitialGamma) > 1e-12) {
      Gamma = InitialGamma;
      ComputeGammaRates();
    }
    return;
  }
  std::vector<int> order;
  OrderSeqsAsChain(Seqs, order);
  EstimateInitialGamma(Seqs, order);
}

// Builds a greedy chain from the first sequence, each time appending the remaining one with the
// fewest differences from the last. Similar sequences become neighbours, which keeps the
// comparisons in EstimateInitialGamma short. The time grows with the square of the number of
// sequences.
void TGammaRateVariationModel::OrderSeqsAsChain(const TSeqStrings& Seqs, std::vector<int>& Order) const {
  const int n = static_cast<int>(Seqs.size());
  Order.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) Order[static_cast<std::size_t>(i)] = i;
  if (n == 0) return;
  const std::size_t L = Seqs[0].size();
  // Each sequence once in upper case, a gap or missing cell as 0: a pair differs where both hold
  // a letter and the letters differ.
  std::vector<unsigned char> up(static_cast<std::size_t>(n) * L);
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
    for (std::size_t s = 0; s < L; ++s) {
      const char c = Seqs[i][s];
      up[i * L + s] = c == '-' || c == '?' ? 0 : static_cast<unsigned char>(UpperAscii(c));
    }
  auto differences = [&](int a, int b) {
    const unsigned char* x = up.data() + static_cast<std::size_t>(a) * L;
    const unsigned char* y = up.data() + static_cast<std::size_t>(b) * L;
    int d = 0;
    // Each site adds 0 or 1 without a branch.
    for (std::size_t s = 0; s < L; ++s) d += (x[s] != 0) & (y[s] != 0) & (x[s] != y[s]);
    return d;
  };
  for (int i = 0; i + 1 < n; ++i) {
    int best = i + 1, bestD = -1;
    for (int j = i + 1; j < n; ++j) {
      const int d = differences(Order[static_cast<std::size_t>(i)], Order[static_cast<std::size_t>(j)]);
      // The strict comparison keeps the earliest candidate on a tie, and -1 means that none has
      // been looked at yet.
      if (bestD < 0 || d < bestD) {
        bestD = d;
        best = j;
      }
    }
    // Positions up to i + 1 are now final; the displaced sequence goes back among the candidates.
    if (best != i + 1) std::swap(Order[static_cast<std::size_t>(i) + 1], Order[static_cast<std::size_t>(best)]);
  }
}

// Estimates the shape by moments: it compares chain neighbours at each site, turns the share of
// differences into a corrected amount of change, and reads the shape from how widely that amount
// varies between sites.
void TGammaRateVariationModel::EstimateInitialGamma(const TSeqStrings& Seqs, const std::vector<int>& Order) {
  // This call also fills SiteCoverage, which the loop below reads, and the threshold stays set on
  // the model afterwards.
  MinSiteCoverage = GetOptimalSiteCoverage(Seqs);
  std::int64_t W = 0, C = 0;
  double S1 = 0, S2 = 0;
  const int n = static_cast<int>(Seqs.size());
  const std::size_t L = Seqs[0].size();
  auto missing = [](char c) { return c == '-' || c == '?'; };
  for (std::size_t s = 1; s <= L; ++s) {
    if (SiteCoverage[s] < MinSiteCoverage) continue;
    const int w = SiteWeight(static_cast<int>(s));
    if (w == 0) continue;
    int m = 0, x = 0;
    for (int k = 0; k < n; ++k) {
      const char c1 = Seqs[static_cast<std::size_t>(Order[static_cast<std::size_t>(k)])][s - 1];
      if (missing(c1)) continue;
      // The last sequence is paired with the front of the chain, which closes it into a ring.
      int j = k + 1 < n ? k + 1 : 0;
      char c2 = Seqs[static_cast<std::size_t>(Order[static_cast<std::size_t>(j)])][s - 1];
      while (j < n - 1 && missing(c2)) {
        ++j;
        c2 = Seqs[static_cast<std::size_t>(Order[static_cast<std::size_t>(j)])][s - 1];
      }
      // The last sequence reaches itself when all the others are missing at this site, and that is
      // no comparison.
      if (j == k) continue;
      ++m;
      if (UpperAscii(c1) != UpperAscii(c2)) ++x;
    }
    if (m < 3) continue;
    W += w;
    C += static_cast<std::int64_t>(w) * m;
    // Under equal frequencies unrelated sequences differ at 3/4 of nucleotide or 19/20 of amino
    // acid sites, and the factor scales that level to 1. For nucleotides, 3 differences in 8
    // comparisons give p = 0.5 and a distance of 0.693.
    double p = static_cast<double>(x) / m * (SeqDataType == 1 ? 20.0 / 19.0 : 4.0 / 3.0);
    // The logarithm needs p below 1. With 8 comparisons a saturated site is set to 8/9, a distance
    // of about 2.2.
    if (p >= 1) p = static_cast<double>(m) / (m + 1);
    const double dist = -std::log(1 - p);
    S1 += w * dist;
    S2 += w * dist * dist;
  }
  double alpha = 1.0;  // no site with three comparisons: no estimate, a neutral shape
  if (W > 0) {
    // Multiplying by the mean number of comparisons turns the moments per comparison into moments
    // of changes per site.
    const double mbar = static_cast<double>(C) / static_cast<double>(W);
    const double mean = S1 / static_cast<double>(W) * mbar;
    const double var = S2 / static_cast<double>(W) * mbar * mbar - mean * mean;
    // Gamma-distributed rates give changes with variance mean + mean * mean / alpha, and this
    // solves for alpha: a mean of 2 and a variance of 4 give 2. A variance no larger than the mean
    // shows no rate variation, so the shape goes to its upper limit.
    alpha = var > mean ? mean * mean / (var - mean) : 200;
    alpha = std::clamp(alpha, 0.1, 200.0);
  }
  InitialGamma = alpha;
  Gamma = alpha;
  ComputeGammaRates();
}

// Copies rate settings, weights and scan results. Freq, SeqDataType and SiteCoverage are not
// copied and stay the target's own.
void TGammaRateVariationModel::Assign(const TGammaRateVariationModel& Source) {
  if (&Source == this) return;
  Tolerance = Source.Tolerance;
  MaxIter = Source.MaxIter;
  NoOfRates = Source.NoOfRates;
  Rates = Source.Rates;
  UseInvar = Source.UseInvar;
  PropOfInvar = Source.PropOfInvar;
  SiteWeights = Source.SiteWeights;
  NoOfSites = Source.NoOfSites;
  NoOfDataChars = Source.NoOfDataChars;
  // The scan's counts too, so that a copy saves the same record as its source.
  NoOfCompleteSites = Source.NoOfCompleteSites;
  NoOfInvarSites = Source.NoOfInvarSites;
  NoOfGapOnlySites = Source.NoOfGapOnlySites;
  MinSiteCoverage = Source.MinSiteCoverage;
  FixedGamma = Source.FixedGamma;
  Gamma = Source.Gamma;
  InitialGamma = Source.InitialGamma;
  NoOfThreads = Source.NoOfThreads;
  ConstSiteState.assign(static_cast<std::size_t>(NoOfSites) + 1, 0);
  for (std::size_t i = 0; i < ConstSiteState.size() && i < Source.ConstSiteState.size(); ++i)
    ConstSiteState[i] = Source.ConstSiteState[i];
}

// Writes only the rate settings and clears the frequencies, matrix, likelihood and parameter
// count. The names are bare suffixes such as "+G+I". A null Info is ignored, and at most 20 rates
// are reported even if NoOfRates is larger.
void TGammaRateVariationModel::GetInfo(TModelInfo* Info) const {
  if (!Info) return;
  Info->Rate.fill(0);
  Info->Freq.fill(0);
  for (auto& row : Info->Matrix) row.fill(0);
  Info->DataType.clear();
  Info->LnL = 0;
  Info->NoOfParams = 0;
  Info->NoOfRates = NoOfRates;
  Info->Gamma = Gamma;
  Info->Invar = PropOfInvar;
  for (int i = 0; i < NoOfRates && i < 20; ++i) Info->Rate[static_cast<std::size_t>(i)] = GetRate(i);
  if (NoOfRates > 1 && UseInvar) {
    Info->ModelName = "+G+I";
    Info->FullName = " (+G+I)";
  } else if (NoOfRates > 1) {
    Info->ModelName = "+G";
    Info->FullName = " (+G)";
  } else if (UseInvar) {
    Info->ModelName = "+I";
    Info->FullName = " (+I)";
  }
}

void TGammaRateVariationModel::GetFullName(std::string& Name) const {
  GetName(Name);
  if (NoOfRates > 1) Name += " + G";
  if (UseInvar) Name += " + I";
}

// Gives the log likelihood of a table of pair counts at one distance. The distance is stretched
// for the invariant share just as in ComputeNodeProbMatrices, so the two agree on what a length
// means.
double TGammaRateVariationModel::ComputePairLnL(const TExtendedMatrix& Counts, double Distance, bool UseGamma) const {
  const int S = NoOfStates;
  const double p = PropOfInvar;
  TExtendedMatrix P;
  CreateExtendedMatrix(P, S);
  const double t = Distance / (1 - p);
  if (UseGamma && Gamma > 0.001) ComputeGammaProbMatrix(P, t);
  else ComputeProbMatrix(P, t);
  // Equal states arise from invariant sites as well as from unchanged variable ones, hence p + (1
  // - p) * P. Empty cells and probabilities of 0 or less are passed over, so log never sees them.
  double lnL = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(S); ++i)
    if (Freq[i] * P[i][i] > 0 && Counts[i][i] > 0) lnL += Counts[i][i] * std::log(Freq[i] * (p + (1 - p) * P[i][i]));
  for (std::size_t i = 1; i < static_cast<std::size_t>(S); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      // Both directions are added together because the order of the two sequences carries no
      // information. Only variable sites can differ, hence the factor 1 - p.
      const double x = (Freq[i] * P[i][j] + Freq[j] * P[j][i]) * (1 - p);
      const double y = Counts[i][j] + Counts[j][i];
      if (x > 0 && y > 0) lnL += y * std::log(x);
    }
  return lnL;
}

// Supplies a closed-form starting distance. False means that no search is needed or possible, with
// Distance 0: fewer than 10 counts, or no differences at all.
bool TGammaRateVariationModel::PairStartDistance(const TExtendedMatrix& Counts, double& Distance) const {
  const int S = NoOfStates;
  double m = 0, diag = 0;
  for (int i = 0; i < S; ++i)
    for (int j = 0; j < S; ++j) {
      m += Counts[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      if (i == j) diag += Counts[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    }
  Distance = 0;
  if (m < 10) return false;
  double p = (m - diag) / m;
  if (p < 1e-12) return false;
  // b is the difference expected between unrelated sequences, 0.75 for four equal frequencies. A
  // share of differences of 0.3 then gives -0.75 * log(0.6), about 0.38.
  double b = 1;
  for (int i = 0; i < S; ++i) b -= Freq[static_cast<std::size_t>(i)] * Freq[static_cast<std::size_t>(i)];
  // Keeps 1 - p / b at 1 / m or more, so the logarithm stays finite for saturated pairs. With 100
  // counts and b = 0.75 that would give 3.45, which the limit below cuts to 2.
  if (p > b * (m - 1) / m) p = b * (m - 1) / m;
  Distance = std::min(2.0, -b * std::log(1 - p / b));
  return true;
}

// Refines the start by Newton steps on ComputePairLnL, with slope and curvature taken from points
// h above and below. A step that loses likelihood is undone; L then equals L0, and the loop ends
// for any positive Tolerance.
double TGammaRateVariationModel::EstimatePairDistance(const TExtendedMatrix& Counts, bool UseGamma) const {
  double d = 0;
  if (!PairStartDistance(Counts, d)) return d;
  double L = ComputePairLnL(Counts, d, UseGamma);
  double h = d / 1000;
  int count = 0;
  double L0;
  do {
    const double d0 = d;
    L0 = L;
    double Lp = ComputePairLnL(Counts, d + h, UseGamma);
    double Lm = ComputePairLnL(Counts, d - h, UseGamma);
    const double s = Lp - 2 * L + Lm;
    if (std::fabs(s) > 0) {
      // This is slope over curvature with the powers of h cancelled, so it is subtracted. A step
      // past zero stops at distance 0.
      const double step = 0.5 * h * (Lp - Lm) / s;
      const double se1 = std::sqrt(std::fabs(h * h / s));
      d = step > d ? 0 : d - step;
      L = ComputePairLnL(Counts, d, UseGamma);
      // The probe width shrinks with the steps, so the differences sharpen as the search closes
      // in.
      if (h > std::fabs(step) / 10) h = std::fabs(step) / 10;
      // In double precision a probe width far below the distance drowns the second difference in
      // rounding, and the search stops short: keep it above a ten-thousandth of the distance.
      h = std::max(h, 1e-4 * std::max(d, 1e-4));
      if (L < L0) {
        d = d0;
        L = L0;
      } else if (d > 1) {
        // At long distances the curve flattens and a step can run off along it. The step is undone
        // if the standard error grew by more than the distance moved: errors of 0.2 before and 0.9
        // after refuse a step of 0.5.
        Lp = ComputePairLnL(Counts, d + h, UseGamma);
        Lm = ComputePairLnL(Counts, d - h, UseGamma);
        const double s2 = Lp - 2 * L + Lm;
        if (std::fabs(s2) > 0) {
          const double se2 = std::sqrt(std::fabs(h * h / s2));
          if (std::fabs(step) < se2 - se1) {
            d = d0;
            L = L0;
          }
        } else {
          d = d0;
          L = L0;
        }
      }
    }
    ++count;
  } while (!(std::fabs(L - L0) < Tolerance) && count != MaxIter);
  return d;
}

void TGammaRateVariationModel::WriteExtendedField(TBinaryWriter& F, double Value) { F.WriteExtended(Value); }

double TGammaRateVariationModel::ReadExtendedField(TBinaryReader& F, const char* What) { return F.ReadExtended(What); }

// The order and types must match ReadBaseRecord field by field. Both arrays follow their counts,
// and the leading 1 is what the reader takes as the record version.
void TGammaRateVariationModel::WriteToFile(TBinaryWriter& F) const {
  F.WriteInt32(1);
  F.WriteExtended(Tolerance);
  F.WriteInt32(MaxIter);
  F.WriteByte(SeqDataType);
  F.WriteInt32(NoOfRates);
  for (int i = 0; i < NoOfRates; ++i) F.WriteExtended(Rates[static_cast<std::size_t>(i)]);
  F.WriteInt32(NoOfStates);
  for (int i = 0; i < NoOfStates; ++i) F.WriteExtended(Freq[static_cast<std::size_t>(i)]);
  F.WriteBool(UseInvar);
  F.WriteExtended(PropOfInvar);
  F.WriteBool(FixedGamma);
  F.WriteExtended(Gamma);
  F.WriteInt32(NoOfInvarSites);
  F.WriteInt32(NoOfDataChars);
  F.WriteInt32(NoOfCompleteSites);
}

// Reads into R and leaves the model unchanged, so a failed read cannot leave it half loaded. Both
// a value that does not fit the class and an EOrvaError from the reader give false; the reader's
// position has moved on by then.
bool TGammaRateVariationModel::ReadBaseRecord(TBinaryReader& F, TBaseRecord& R) const {
  try {
    F.ReadInt32("the model record version");
    R.Tolerance = F.ReadExtended("the tolerance");
    R.MaxIter = F.ReadInt32("the iteration limit");
    R.SeqDataType = F.ReadByte("the data type");
    // The class fixes the data type: the tree sizes its arrays by it.
    if (R.SeqDataType != SeqDataType) return false;
    const std::int32_t rates = F.ReadInt32("the number of rates");
    // The count is limited before it sizes the array, so a damaged record cannot demand a huge
    // one.
    if (rates < 1 || rates > 100) return false;
    F.RequireItems(rates, 10, "rates");
    R.Rates.resize(static_cast<std::size_t>(rates));
    for (double& r : R.Rates) r = F.ReadExtended("a category rate");
    const std::int32_t states = F.ReadInt32("the number of states");
    // The state count must match because the matrices are sized by NoOfStates, which
    // ApplyBaseRecord does not change.
    if (states != NoOfStates) return false;
    F.RequireItems(states, 10, "frequencies");
    R.Freq.resize(static_cast<std::size_t>(states));
    for (double& f : R.Freq) f = F.ReadExtended("a frequency");
    R.UseInvar = F.ReadBool("the invariant-site flag");
    R.PropOfInvar = F.ReadExtended("the invariant share");
    R.FixedGamma = F.ReadBool("the fixed-gamma flag");
    R.Gamma = F.ReadExtended("the gamma shape");
    R.NoOfInvarSites = F.ReadInt32("the number of invariant sites");
    R.NoOfDataChars = F.ReadInt32("the number of data characters");
    R.NoOfCompleteSites = F.ReadInt32("the number of complete sites");
  } catch (const EOrvaError&) {
    return false;
  }
  return true;
}

// The number of rates is taken from the array itself, so the two cannot disagree. NoOfSites,
// ConstSiteState and InitialGamma are not in the record and keep their present values.
void TGammaRateVariationModel::ApplyBaseRecord(const TBaseRecord& R) {
  Tolerance = R.Tolerance;
  MaxIter = R.MaxIter;
  SeqDataType = R.SeqDataType;
  NoOfRates = static_cast<std::int32_t>(R.Rates.size());
  Rates = R.Rates;
  Freq = R.Freq;
  UseInvar = R.UseInvar;
  PropOfInvar = R.PropOfInvar;
  FixedGamma = R.FixedGamma;
  Gamma = R.Gamma;
  NoOfInvarSites = R.NoOfInvarSites;
  NoOfDataChars = R.NoOfDataChars;
  NoOfCompleteSites = R.NoOfCompleteSites;
}

// The model changes only after the whole base record has been read and accepted.
bool TGammaRateVariationModel::ReadFromFile(TBinaryReader& F) {
  TBaseRecord r;
  if (!ReadBaseRecord(F, r)) return false;
  ApplyBaseRecord(r);
  return true;
}

}  // namespace orva
