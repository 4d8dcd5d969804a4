/*
 * Computes nucleotide distances from packed sequences: BuildPlanes turns each sequence into one
 * bit plane per base, and a pair's counts come from ANDing two sequences' planes and counting
 * bits. For a single pair, DoComputeDistances checks the codes, has CountPair fill PairCounts and
 * lets RunModel pick the formula, with errors carried in PairErrorCode until they are raised.
 * DoComputeDistancesSE instead counts all pairs into triangular stores, on several threads if
 * allowed, before an estimation over the whole matrix. Both routes build the planes only when
 * there are none, so BeginPairPass has to run when the sequences or site weights change.
 */
#include "engines/distance/MNucDist.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

#include "core/MErrorMessages.h"

namespace orva {

// Starts with a space because it is appended straight after PairText, which ends in a full stop.
const char* const kNoCommonSitesAdvice =
    " If you selected the complete deletion option then you might achieve better results using the pairwise "
    "deletion option, as complete deletion removes all sites containing a gap in any part of the alignment. If you "
    "selected the pairwise deletion option then ORVA was unable to calculate the distance between one and several "
    "of the sequence pairs in the alignment. To identify such pairs compute a pairwise distance matrix using the "
    "p-distance method and look for the word \"n/c\" in place of the pairwise distance value.";

namespace {

using nucidx::A;
using nucidx::C;
using nucidx::G;
using nucidx::T;

// Indices are zero-based inside and one-based in messages: I = 0, J = 4 gives "(1,5).".
std::string PairText(int I, int J) {
  std::string s(1, '(');
  s.append(std::to_string(I + 1)).append(1, ',').append(std::to_string(J + 1)).append(").");
  return s;
}

// Frees the whole-matrix work store on every way out of the pass.
struct TWholeMatrixStore {
  TNucDist& Owner;
  ~TWholeMatrixStore() {
    Owner.PairTsMatrix.Clear();
    Owner.PairTvMatrix.Clear();
    Owner.PairValid = {};
    Owner.CompositeProposals = {};
    Owner.SeqFreqA.clear();
    Owner.SeqFreqT.clear();
    Owner.SeqFreqC.clear();
    Owner.SeqFreqG.clear();
  }
};

}  // namespace

namespace {

// The counting loop, compiled once for processors with the popcount instruction and once without.
__attribute__((always_inline)) inline void CountBasePairsLoop(const std::uint64_t* X, const std::uint64_t* Y, int Words, std::int64_t Cells[4][4]) {
  // The sums are local, so they cannot alias the planes and need not be written back at each step.
  // They are added to Cells at the end, not stored over it, so the caller must pass Cells zeroed.
  std::uint64_t c[4][4] = {};
  for (int w = 0; w < Words; ++w) {
    // Words are interleaved by base: block w holds four words, one per base code, for positions
    // 64w to 64w + 63. A bit set in both x[a] and y[b] is a position where the first sequence has
    // a and the second has b.
    const std::uint64_t* x = X + 4 * static_cast<std::size_t>(w);
    const std::uint64_t* y = Y + 4 * static_cast<std::size_t>(w);
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b) c[a][b] += static_cast<std::uint64_t>(__builtin_popcountll(x[a] & y[b]));
  }
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) Cells[a][b] += static_cast<std::int64_t>(c[a][b]);
}

// May run only after the processor check in CountBasePairs, since the instruction is illegal
// elsewhere. The loop has to be inlined here to be compiled for this target; as a separate
// function it would keep the default one.
__attribute__((target("popcnt"))) void CountWithPopcnt(const std::uint64_t* X, const std::uint64_t* Y, int Words,
                                                        std::int64_t Cells[4][4]) {
  CountBasePairsLoop(X, Y, Words, Cells);
}

void CountPortable(const std::uint64_t* X, const std::uint64_t* Y, int Words, std::int64_t Cells[4][4]) {
  CountBasePairsLoop(X, Y, Words, Cells);
}

}  // namespace

// Chosen at run time (not by the loader, whose early resolvers sanitizers cannot run).
void CountBasePairs(const std::uint64_t* X, const std::uint64_t* Y, int Words, std::int64_t Cells[4][4]) {
  // A local static is initialised once even when several workers arrive together, so the processor
  // is queried a single time.
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  (popcnt ? CountWithPopcnt : CountPortable)(X, Y, Words, Cells);
}

// Share of Base among the 2L bases of the pair. It reads row Base only, so PairCounts must already
// be symmetrised. With L = 10, 4 sites where both have A and 2 where just one has it, s = 8 + 2
// and the result is 10 * 0.5 / 10 = 0.5.
double TNucDist::PairBaseFreq(int Base, double L) const {
  double s = 2.0 * static_cast<double>(PairCounts[Base][Base]);
  for (int y = 0; y < 4; ++y)
    if (y != Base) s += static_cast<double>(PairCounts[Base][y]);
  return s * 0.5 / L;
}

// Rebuilds even when planes exist, unlike the other entry points, so a new pass cannot count with
// the planes of earlier data.
void TNucDist::BeginPairPass() { BuildPlanes(); }

// Site weights are built into the planes: a site of weight 3 takes three consecutive bit positions
// and one of weight 0 takes none, so plain bit counts are already weighted counts.
void TNucDist::BuildPlanes() {
  auto planes = std::make_shared<TNucPlanes>();
  ScanLength = GetPairSiteCount();
  // Without site frequencies each site counts once; a negative frequency counts as 0.
  auto weight = [this](int k) { return SiteFreq.empty() ? 1 : std::max(0, SiteFreq[static_cast<std::size_t>(k)]); };
  std::int64_t total = 0;
  for (int k = 0; k < ScanLength; ++k) total += weight(k);
  planes->Sites = total;
  // Rounded up to whole words: 130 positions need (130 + 63) / 64 = 3.
  planes->Words = static_cast<int>((total + 63) / 64);
  const std::size_t perSeq = static_cast<std::size_t>(planes->Words) * 4;
  // The zero fill matters: positions without a base and the unused tail of the last word must have
  // no bit in any plane, or they would be counted as matches.
  planes->Bits.assign(perSeq * static_cast<std::size_t>(NoOfSeqs), 0);
  planes->Counts.assign(static_cast<std::size_t>(NoOfSeqs), {});
  planes->RawBases.assign(static_cast<std::size_t>(NoOfSeqs), {});
  planes->BadCode.assign(static_cast<std::size_t>(NoOfSeqs), 0);
  // Each sequence writes only its own planes and counts, so the sequences are cut into runs
  // for the workers and the planes are the same whatever the cut.
  auto build = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      const std::uint8_t* seq = Seqs[static_cast<std::size_t>(i)];
      std::uint64_t* bits = planes->Bits.data() + perSeq * static_cast<std::size_t>(i);
      auto& counts = planes->Counts[static_cast<std::size_t>(i)];
      auto& raw = planes->RawBases[static_cast<std::size_t>(i)];
      std::int64_t pos = 0;
      for (int k = 0; k < ScanLength; ++k) {
        const int code = seq[k];
        const int w = weight(k);
        // Codes 0 to 3 are bases and 4 is a site without one. A larger code only sets a flag here,
        // as this may be a worker thread; DoComputeDistances raises the error when the sequence is
        // used.
        if (code > 4) {
          planes->BadCode[static_cast<std::size_t>(i)] = 1;
        } else if (code == 4) {
          counts[4] += w;
        } else {
          // Counted once per site whatever its weight, unlike counts; CountPair passes these on
          // for gdTestRandom.
          ++raw[static_cast<std::size_t>(code)];
          counts[static_cast<std::size_t>(code)] += w;
          for (std::int64_t p = pos; p < pos + w; ++p)
            bits[static_cast<std::size_t>(p / 64) * 4 + static_cast<std::size_t>(code)] |= std::uint64_t{1} << (p % 64);
        }
        // Advances for every code, so a given position means the same site in all sequences.
        pos += w;
      }
    }
  };
  const std::int64_t work = static_cast<std::int64_t>(NoOfSeqs) * std::max(ScanLength, 1);
  // One more worker is allowed per 2^20 codes to read: 100 sequences of 50,000 sites are 5,000,000
  // codes, so at most 1 + 4 = 5 workers, however many threads are set.
  const int workers = static_cast<int>(std::clamp<std::int64_t>(NoOfThreads, 1, 1 + work / (std::int64_t{1} << 20)));
  if (workers <= 1 || NoOfSeqs < 2) {
    build(0, NoOfSeqs);
  } else {
    std::vector<std::thread> pool;
    // The calling thread takes run 0. For 10 sequences and 3 workers the runs are 0-2, 3-5 and
    // 6-9, with no gap or overlap because each end is computed like the next start.
    for (int w = 1; w < workers; ++w)
      pool.emplace_back(build, static_cast<int>(static_cast<std::int64_t>(NoOfSeqs) * w / workers),
                        static_cast<int>(static_cast<std::int64_t>(NoOfSeqs) * (w + 1) / workers));
    build(0, static_cast<int>(NoOfSeqs / workers));
    for (std::thread& t : pool) t.join();
  }
  // Set only once complete. Workers that share the previous planes keep them alive until they let
  // go.
  FPlanes = std::move(planes);
}

std::unique_ptr<TSeqDistBase> TNucDist::CreateCopy() const {
  auto copy = std::make_unique<TNucDist>();
  copy->Assign(*this);
  return copy;
}

// The worker shares the planes instead of building them, so BeginPairPass should come first; with
// no planes to share, each worker would build its own set at its first pair.
std::unique_ptr<TSeqDistBase> TNucDist::CreatePairWorker() const {
  auto worker = std::make_unique<TNucDist>();
  worker->Assign(*this);
  worker->FPlanes = FPlanes;
  return worker;
}

void TNucDist::CountPair(int I, int J) {
  if (!FPlanes) BuildPlanes();
  const TNucPlanes& p = *FPlanes;
  std::int64_t cells[4][4] = {};
  CountBasePairs(p.Planes(I), p.Planes(J), p.Words, cells);
  const auto& ci = p.Counts[static_cast<std::size_t>(I)];
  const auto& cj = p.Counts[static_cast<std::size_t>(J)];
  std::int64_t rest = p.Sites;
  for (int x = 0; x < 4; ++x) {
    std::int64_t row = 0, col = 0;
    for (int y = 0; y < 4; ++y) {
      PairCounts[x][y] = cells[x][y];
      row += cells[x][y];
      col += cells[y][x];
    }
    PairCounts[x][4] = ci[static_cast<std::size_t>(x)] - row;
    PairCounts[4][x] = cj[static_cast<std::size_t>(x)] - col;
    rest -= row + PairCounts[x][4] + PairCounts[4][x];
  }
  // What is left of all positions is where neither sequence has a base.
  PairCounts[4][4] = rest;
  const auto& ri = p.RawBases[static_cast<std::size_t>(I)];
  const auto& rj = p.RawBases[static_cast<std::size_t>(J)];
  for (int x = 0; x < 4; ++x)
    BaseCounts[static_cast<std::size_t>(x)] = DistModel == gdTestRandom ? ri[static_cast<std::size_t>(x)] + rj[static_cast<std::size_t>(x)] : 0;
}

// Both cells of a mirrored pair get their sum, so 3 and 2 become 5 and 5; the diagonal stays. Call
// it once per CountPair: a second call would double the sums to 10.
void TNucDist::Symmetrise() {
  for (int x = 0; x < 5; ++x)
    for (int y = x + 1; y < 5; ++y) PairCounts[x][y] = PairCounts[y][x] = PairCounts[x][y] + PairCounts[y][x];
}

TNucPairTable TNucDist::TableOfPair(double L, double D) const {
  TNucPairTable t;
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y) t.N[x][y] = static_cast<double>(PairCounts[x][y]);
  t.L = L;
  t.D = D;
  t.Component = DistComponent;
  t.Gamma = HasGamma;
  t.Shape = GammaPara;
  t.WantVar = VarType == gdAnalyticalVar;
  return t;
}

// CurD is invalidated before the error goes out, so no earlier pair's distance is left in it.
void TNucDist::RaisePairError() {
  CurD = InvalidDistValue;
  RaiseErrorMessage(PairErrorCode, PairErrorMsg, true);
}

void TNucDist::DoComputeDistances(int I, int J) {
  PairErrorCode = 0;
  PairErrorMsg.clear();
  if (!FPlanes) BuildPlanes();
  ScanLength = GetPairSiteCount();
  // Models without a variance leave none, rather than the previous pair's.
  CurV = InvalidDistValue;
  if (FPlanes->BadCode[static_cast<std::size_t>(I)] || FPlanes->BadCode[static_cast<std::size_t>(J)]) {
    PairErrorCode = 1;
    PairErrorMsg = "Improperly reading in FSequences.";
    RaisePairError();
  }
  CountPair(I, J);
  // L is the weighted number of positions where both sequences have a base, d those where the
  // bases differ.
  std::int64_t L = 0, d = 0;
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y) {
      L += PairCounts[x][y];
      if (x != y) d += PairCounts[x][y];
    }
  // Returned before the check below, since 0 common sites is a proper answer for this component.
  if (DistComponent == gdCommonSites) {
    CurD = static_cast<double>(L);
    return;
  }
  if (L < 1) {
    PairErrorCode = HC_No_Common_Sites;
    PairErrorMsg = "No common sites were found for the sequence pair " + PairText(I, J) + kNoCommonSitesAdvice;
    RaisePairError();
  }
  RunModel(I, J, L, d);
  // RunModel only records an error; raising it is left to this one place.
  if (PairErrorCode > 0) RaisePairError();
}

void TNucDist::RunModel(int I, int J, std::int64_t L, std::int64_t D) {
  const std::uint8_t* first = Seqs[static_cast<std::size_t>(I)];
  const std::uint8_t* second = Seqs[static_cast<std::size_t>(J)];
  const double l = static_cast<double>(L), d = static_cast<double>(D);
  // A copy taken before any Symmetrise, which changes PairCounts alone; the model functions
  // therefore get the counts as CountPair left them.
  const TNucPairTable table = TableOfPair(l, d);
  auto composition = [&] { return CompositionStatistic(4, first, second, 4) / l; };
  auto has = [this](TDistType t) { return DistPack && DistPack->ContainsDistType(t); };

  TNucPairResult r;
  switch (DistModel) {
    case gdNoOfDiff:
      // The order of these checks decides: if DistPack holds several of these types, the first one
      // tested here is computed.
      if (has(gdDisparityIndexTest)) {
        if (!SiteFreq.empty()) {
          PairErrorCode = HC_Unexpected_Error;
          PairErrorMsg = "Disparity Index Test cannot have FreqTable non-nil.";
          return;
        }
        CurD = 0;
        CurV = 0;
        if (D == 0) {
          CurD = 1.0;
          return;
        }
        const double observed = CompositionStatistic(4, first, second, 4) - d;
        // Each pair draws from its own stream, so the test does not depend on the order of pairs.
        Random.InitRandomSeed(ReplicateSeed(DistPack ? DistPack->RandSeed : 1, PairIndex(I, J)));
        // Cleared so that an error left from an earlier pair is not taken for one of this test.
        ErrorCode = 0;
        ErrorMsg.clear();
        DisparityIndexTest(static_cast<int>(D), static_cast<int>(L), first, second, 4, observed, 4);
        if (ErrorCode != 0) {
          PairErrorCode = ErrorCode;
          PairErrorMsg = ErrorMsg;
        }
        return;
      }
      if (has(gdDisparityIndex)) {
        CurD = 0;
        CurV = 0;
        // composition() is already per site, so l times it restores the statistic. With statistic
        // 14, d = 10 and l = 100 the index is 0.04; a statistic of 6 would give -0.04 and is
        // raised to 0.
        if (D != 0) CurD = std::max(0.0, (l * composition() - d) / l);
        return;
      }
      if (has(gdCompositionDistance)) {
        CurD = 0;
        CurV = 0;
        if (D != 0) CurD = composition();
        return;
      }
      Symmetrise();
      r = NoOfDiffOf(table);
      break;
    case gdAlleleFreqDist:
      CurD = 0;
      CurV = 0;
      if (D != 0) CurD = composition();
      return;
    case gdPropDist:
      Symmetrise();
      r = PDistanceOf(table);
      break;
    case gdJukesCantor: r = JukesCantorOf(table); break;
    case gdTajimaNei:
      if (!IsHetero) Symmetrise();
      r = TajimaNeiOf(table, IsHetero);
      break;
    case gdKimura2para:
      Symmetrise();
      r = Kimura2Of(table);
      break;
    case gdRuruva:
      if (!IsHetero) Symmetrise();
      r = Ruruva3Of(table, IsHetero);
      break;
    case gdRuruvaNei:
      if (!IsHetero) Symmetrise();
      r = RuruvaNeiOf(table, IsHetero);
      break;
    case gdLogDet: r = LogDetOf(table); break;
    case gdEmbryoWhole:
    case gdEmbryoExpression:
    case gdEmbryoWtd: r = EmbryoOf(table, DistModel); break;
    case gdTestRandom: {
      Symmetrise();
      std::array<double, 4> counts{};
      for (int x = 0; x < 4; ++x) counts[static_cast<std::size_t>(x)] = static_cast<double>(BaseCounts[static_cast<std::size_t>(x)]);
      r = TestRandomOf(table, counts);
      break;
    }
    default:
      // The whole-matrix models have no pair routine: the pair has no value, and no error.
      CurD = InvalidDistValue;
      return;
  }
  if (r.Code != 0) {
    PairErrorCode = r.Code;
    PairErrorMsg = r.Msg;
    return;
  }
  CurD = r.D;
  // A result without a variance leaves CurV at the invalid value set in DoComputeDistances.
  if (r.HasV) CurV = r.V;
}

// --- whole-matrix pass ---------------------------------------------------------------------

void TNucDist::UpdateProgress(int Percent) {
  if (!ShowProgress) return;
  UpdatePercent(Percent);
  LastProgressTime = std::chrono::steady_clock::now();
}

void TNucDist::UpdateStatus(int Percent, const std::string& Name, const std::string& Text) {
  UpdateProgress(Percent);
  if (ShowProgress) SetStatus(Name, Text);
}

double TNucDist::WholeMatrixMemory() const {
  if (DistModel != gdRuruvaNei && DistModel != gdMCL) return 0;
  // The two pair triangles (two values each), the next b steps and the validity flags, the
  // sequences' bit planes.
  const double pairs = static_cast<double>(NoOfSeqs) * (NoOfSeqs - 1) / 2.0;
  const double words = (static_cast<double>(NoOfSites) + 63) / 64;
  return pairs * (5 * sizeof(double) + 1) + static_cast<double>(NoOfSeqs) * words * 4 * 8;
}

void TNucDist::CountWholeMatrixPairs() {
  const int n = NoOfSeqs;
  const TNucPlanes& planes = *FPlanes;
  auto rows = [&](int From, int To) {
    for (int i = From; i < To; ++i) {
      // Leaves the remaining rows uncounted without reporting it; CheckStop after the joins deals
      // with the stop.
      if (StopRequested()) return;
      for (int j = 0; j < i; ++j) {
        std::int64_t c[4][4] = {};
        CountBasePairs(planes.Planes(i), planes.Planes(j), planes.Words, c);
        std::int64_t L = 0;
        for (int x = 0; x < 4; ++x)
          for (int y = 0; y < 4; ++y) L += c[x][y];
        const std::size_t k = static_cast<std::size_t>(PairIndex(i, j));
        PairValid[k] = L >= 1;
        // Common sites go where the proportions would (read only for that component).
        PairTvMatrix.Upper[k] = static_cast<double>(L);
        // Avoids dividing by zero; PairValid tells later steps to leave the pair out.
        if (L < 1) continue;
        const double l = static_cast<double>(L);
        PairTsMatrix.Lower[k] = static_cast<double>(c[A][G] + c[G][A]) / l;
        PairTsMatrix.Upper[k] = static_cast<double>(c[T][C] + c[C][T]) / l;
        PairTvMatrix.Lower[k] =
            static_cast<double>(c[A][T] + c[T][A] + c[A][C] + c[C][A] + c[G][T] + c[T][G] + c[G][C] + c[C][G]) / l;
      }
    }
  };
  const double total = static_cast<double>(n) * (n - 1) / 2.0;
  // At least about 8 rows per worker: 20 sequences get no more than 2.
  const int workers = std::clamp(NoOfThreads, 1, std::max(1, n / 8));
  if (workers == 1) {
    rows(1, n);
  } else {
    // Rows cut into runs of about equal numbers of pairs; every pair has its own slot, so the
    // result does not depend on the cut.
    std::vector<int> cut{1};
    // Row i has i pairs, so rows 1 to i hold i(i + 1) / 2. For 32 sequences and 2 workers the
    // target is 248 of 496; i stops at 22 (253), giving rows 1-21 with 231 pairs and rows 22-31
    // with 265.
    for (int w = 1; w < workers; ++w) {
      const double target = total * w / workers;
      int i = cut.back();
      while (i < n && static_cast<double>(i) * (i + 1) / 2.0 < target) ++i;
      cut.push_back(i);
    }
    cut.push_back(n);
    std::vector<std::thread> pool;
    std::exception_ptr failure;
    std::mutex failureMutex;
    for (int w = 1; w < workers; ++w)
      pool.emplace_back([&, w] {
        // An exception leaving a thread's function would end the program, so the first one is kept
        // and rethrown by the caller.
        try {
          rows(cut[static_cast<std::size_t>(w)], cut[static_cast<std::size_t>(w) + 1]);
        } catch (...) {
          std::lock_guard<std::mutex> lock(failureMutex);
          if (!failure) failure = std::current_exception();
        }
      });
    // The calling thread's own run is guarded too: leaving before the joins would destroy running
    // threads, which also ends the program.
    try {
      rows(cut[0], cut[1]);
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
    }
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
  }
  CheckStop();
}

void TNucDist::DoComputeDistancesSE(PDistanceMatrix& D, bool) {
  PairErrorCode = 0;
  PairErrorMsg.clear();
  CompositeIterations = 0;
  const int n = NoOfSeqs;
  if (!FPlanes) BuildPlanes();
  // Declared before the stores are filled, so they are released even if one of the allocations
  // below throws.
  TWholeMatrixStore store{*this};
  // The slot where a row n would begin equals the number of pairs in the rows before it: 10 for 5
  // sequences.
  const std::size_t pairs = static_cast<std::size_t>(PairIndex(n, 0));
  PairTsMatrix.Assign(pairs);
  PairTvMatrix.Assign(pairs);
  PairValid.assign(pairs, 0);
  for (ArrayOfDouble* f : {&SeqFreqA, &SeqFreqT, &SeqFreqC, &SeqFreqG}) f->assign(static_cast<std::size_t>(n), 0.0);
  LastProgressTime = std::chrono::steady_clock::now();
  if (ShowProgress) UpdateProgress(0);
  CountWholeMatrixPairs();

  // Only cells below the diagonal of D are written here. Pairs are checked after all counting is
  // done, on the calling thread, so errors are raised in a fixed order.
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      const std::size_t k = static_cast<std::size_t>(PairIndex(i, j));
      if (DistComponent == gdCommonSites) {
        D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = PairTvMatrix.Upper[k];
        continue;
      }
      if (PairValid[k]) continue;
      if (AbortOnInvalid) {
        PairErrorCode = HC_No_Common_Sites;
        PairErrorMsg = "No common sites found for the sequence pair " + PairText(i, j) + kNoCommonSitesAdvice;
        CurD = InvalidDistValue;
        RaiseErrorMessage(PairErrorCode, PairErrorMsg, true);
      }
      // Left out of the estimation; the other pairs go on.
      D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = InvalidDistValue;
      // Overwritten by each further invalid pair, so the last one in scan order remains.
      InvalidRow = i;
      InvalidCol = j;
    }
  if (DistComponent == gdCommonSites) return;

  // Each sequence's composition over its own sites with a base, so it does not depend on the
  // order of the sequences.
  const TNucPlanes& planes = *FPlanes;
  for (int i = 0; i < n; ++i) {
    const auto& c = planes.Counts[static_cast<std::size_t>(i)];
    // Sites without a base are left out of the divisor; a sequence with no base at all gets four
    // zeros instead of a division by zero.
    const double l = static_cast<double>(c[A] + c[T] + c[C] + c[G]);
    const std::size_t k = static_cast<std::size_t>(i);
    SeqFreqA[k] = l > 0 ? static_cast<double>(c[A]) / l : 0.0;
    SeqFreqT[k] = l > 0 ? static_cast<double>(c[T]) / l : 0.0;
    SeqFreqC[k] = l > 0 ? static_cast<double>(c[C]) / l : 0.0;
    SeqFreqG[k] = l > 0 ? static_cast<double>(c[G]) / l : 0.0;
  }
  // Each sequence weighs the same however many bases it has: shares of 0.2 and 0.4 average to 0.3.
  auto mean = [n](const ArrayOfDouble& v) {
    double s = 0;
    for (double x : v) s += x;
    return n > 0 ? s / n : 0.0;
  };
  FreqA = mean(SeqFreqA);
  FreqT = mean(SeqFreqT);
  FreqC = mean(SeqFreqC);
  FreqG = mean(SeqFreqG);
  FreqR = FreqG + FreqA;
  FreqY = FreqC + FreqT;
  // Other models end here with the frequencies set and the cells of valid pairs in D untouched.
  if (DistModel != gdRuruvaNei && DistModel != gdMCL) return;
  // The pair stores are emptied when this function returns, so the chosen routine must leave its
  // results in D or in members that the guard does not clear.
  if (IsHetero)
    HasGamma ? ComputeTNHeteroGammaDistances(D) : ComputeTNHeteroDistances(D);
  else
    HasGamma ? ComputeTNGammaDistances(D) : ComputeTNDistances(D);
}

}  // namespace orva
