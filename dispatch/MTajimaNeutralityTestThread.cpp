/*
 * Computes Tajima's D from the prepared sequences of a run and turns the numbers into page values,
 * a workbook and summary lines. CountSites gives each site its number of differing pairs,
 * ComputeTajimaNeutrality sums them and derives the estimates, and Execute runs this with
 * CallProgress as the way to stop. The results pass through FStats, so the output methods need
 * Execute to have ended.
 */
#include "dispatch/MTajimaNeutralityTestThread.h"

#include <algorithm>
#include <cmath>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "data/MSeqExportOptions.h"
#include "dispatch/MAnalysisSummary.h"
#include "dispatch/MLegendGenerator.h"
#include "dispatch/MTajimaTestExport.h"
#include "dispatch/MTestPages.h"

namespace orva {

namespace {

// Sites counted together: the state counts of a block stay in the cache while every sequence
// streams its part of the block through.
constexpr int kBlockSites = 1024;

// Each sequence must hold at least L codes, because the bytes are read through a raw pointer; the
// caller tests this first. TCount must be able to hold the number of sequences, since all of them
// can share one state.
template <class TCount>
bool CountSites(const std::vector<std::string>& Seqs, int L, int GapCode, std::vector<std::int64_t>& PerSite,
                const TTestProgress& Progress) {
  const int n = static_cast<int>(Seqs.size());
  std::vector<TCount> counts(static_cast<std::size_t>(kBlockSites) * 256);
  for (int from = 0; from < L; from += kBlockSites) {
    const int len = std::min(kBlockSites, L - from);
    std::fill(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(len) * 256, TCount(0));
    for (int i = 0; i < n; ++i) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(Seqs[static_cast<std::size_t>(i)].data()) + from;
      TCount* c = counts.data();
      for (int s = 0; s < len; ++s) ++c[static_cast<std::size_t>(s) * 256 + p[s]];
    }
    for (int s = 0; s < len; ++s) {
      const TCount* c = counts.data() + static_cast<std::size_t>(s) * 256;
      // Ordered pairs are counted and halved at the end. For five sequences with A A A T gap, m is
      // 4 and m * (m - 1) is 12; the like pairs are 3 * 2 + 1 * 0 = 6, so the site gets (12 - 6) /
      // 2 = 3.
      const std::int64_t m = n - static_cast<std::int64_t>(c[GapCode]);
      std::int64_t same = 0;
      for (int k = 0; k < 256; ++k) {
        const std::int64_t ck = c[k];
        same += ck * (ck - 1);
      }
      const std::int64_t gaps = c[GapCode];
      // The loop over the 256 codes took in the gaps too. They are not part of m, so their pairs
      // come out again.
      same -= gaps * (gaps - 1);
      PerSite[static_cast<std::size_t>(from + s)] = (m * (m - 1) - same) / 2;
    }
    if (Progress && Progress(static_cast<int>(std::lround(100.0 * (from + len) / L)))) return false;
  }
  return true;
}

[[noreturn]] void DivisionByZero() { throw EOrvaError("Floating point division by zero"); }

std::string F76(double v) { return FormatFixed(v, 6, 7); }
std::string E76(double v) { return FormatScientific(v, 6, 7); }

}  // namespace

bool ComputeTajimaNeutrality(const std::vector<std::string>& Seqs, int L, int GapCode, TTajimaNeutralityStats& St,
                             const TTestProgress& Progress) {
  St = {};
  const int n = static_cast<int>(Seqs.size());
  St.n = n;
  St.L = L;
  St.PairCount = std::llround(n * (n - 1.0) * 0.5);
  if (n < 2 || L < 1) DivisionByZero();
  for (const std::string& s : Seqs)
    if (static_cast<int>(s.size()) < L) throw EOrvaError("A prepared sequence is shorter than the number of sites.");
  std::vector<std::int64_t> perSite(static_cast<std::size_t>(L), 0);
  // A 16-bit count reaches 65535, enough for fewer than 65536 sequences at half the table size.
  const bool ok = n < 65536 ? CountSites<std::uint16_t>(Seqs, L, GapCode, perSite, Progress)
                            : CountSites<std::uint32_t>(Seqs, L, GapCode, perSite, Progress);
  if (!ok) return false;
  for (std::int64_t c : perSite)
    if (c > 0) {
      ++St.S;
      St.Total += c;
    }
  const double dn = n, dS = static_cast<double>(St.S);
  St.pS = dS / L;
  // Four sequences, ten sites and a single site split 3 to 1 give Total 3, so pi is 2 * 3 / 4 / 3
  // / 10 = 0.05.
  St.pi = 2.0 * static_cast<double>(St.Total) / dn / (dn - 1) / L;
  for (int i = 1; i < n; ++i) {
    St.a1 += 1.0 / i;
    St.a2 += 1.0 / (static_cast<double>(i) * i);
  }
  St.Theta = St.pS / St.a1;
  // Both terms are for the whole length, not per site. In the same example a1 is 1 + 1/2 + 1/3 =
  // 1.833 and Diff is 0.5 - 0.545 = -0.045.
  St.Diff = L * St.pi - dS / St.a1;
  St.b1 = (dn + 1) / 3 / (dn - 1);
  St.b2 = 2 * (dn * dn + dn + 3) / 9 / dn / (dn - 1);
  // For two sequences a1, a2, b1 and b2 are all 1, so e1 is 0 and e2 is (1 - 2 + 1) / 2 = 0. SE is
  // then 0 and D is not reported.
  St.e1 = (St.b1 * St.a1 - 1) / St.a1 / St.a1;
  St.e2 = (St.b2 - (dn + 2) / St.a1 / dn + St.a2 / St.a1 / St.a1) / (St.a1 * St.a1 + St.a2);
  // Rounding can leave the variance a hair below zero when it is zero (two sequences).
  const double var = dS * St.e2 * (dS - 1) + dS * St.e1;
  St.SE = var > 0 ? std::sqrt(var) : 0.0;
  St.D = St.HasD() ? St.Diff / St.SE : 0.0;
  return true;
}

std::vector<std::pair<std::string, std::string>> TajimaNeutralityNamedValues(const TTajimaNeutralityStats& St, bool Amino,
                                                                            const std::string& CodonPositions) {
  std::vector<std::pair<std::string, std::string>> v = {{"NoOfSeqs", std::to_string(St.n)},
                                                        {"NoOfSites", std::to_string(St.L)},
                                                        {"Mode", Amino ? "amino acid" : "nucleotide"}};
  if (!CodonPositions.empty()) v.emplace_back("IncludedPositions", EscapeXmlChars(CodonPositions));
  v.emplace_back("S", std::to_string(St.S));
  v.emplace_back("pS", F76(St.pS));
  v.emplace_back("pi", F76(St.pi));
  v.emplace_back("a1", F76(St.a1));
  v.emplace_back("a2", F76(St.a2));
  v.emplace_back("Theta", St.Theta >= 1e-6 ? F76(St.Theta) : E76(St.Theta));
  v.emplace_back("Diff", E76(St.Diff));
  v.emplace_back("SE", E76(St.SE));
  v.emplace_back("D", St.HasD() ? F76(St.D) : "n/c");
  return v;
}

TTajimaNeutralityTestThread::TTajimaNeutralityTestThread(std::unique_ptr<TAnalysisInfo> Info) : FInfo(std::move(Info)) {}

TTajimaNeutralityTestThread::~TTajimaNeutralityTestThread() {
  // Execute reads the run state: it must have ended before the members go.
  Terminate();
  WaitFor();
}

bool TTajimaNeutralityTestThread::IsAmino() const { return FInfo && FInfo->isAminoAcid(); }

// Once a stop is noted the callback is not asked again. The local stop is read right after
// Synchronize, so the lambda must have finished when that call returns.
bool TTajimaNeutralityTestThread::CallProgress(int Percent) {
  if (CheckStop()) FStopRequested = true;
  if (!FStopRequested && ProgressCallback) {
    bool stop = false;
    Synchronize([&] { stop = ProgressCallback(Percent); });
    FStopRequested = stop;
  }
  return FStopRequested;
}

// A standard exception from the computation ends as FSuccess false plus its text. A stop returns
// with FSuccess still at its initial true, so callers need StopRequested() as well.
void TTajimaNeutralityTestThread::Execute() {
  if (CallProgress(0)) return;
  try {
    const bool amino = IsAmino();
    const int n = FInfo->NoOfSeqs, L = FInfo->NoOfSites;
    std::vector<std::string> used(FInfo->MySeqs.begin(),
                                  FInfo->MySeqs.begin() + std::min<std::size_t>(FInfo->MySeqs.size(), std::max(0, n)));
    if (static_cast<int>(used.size()) < n) throw EOrvaError("The prepared data hold fewer sequences than counted.");
    if (!ComputeTajimaNeutrality(used, L, amino ? 20 : 4, FStats, [this](int p) { return CallProgress(p); })) return;
    FSuccess = true;
  } catch (const std::exception& e) {
    FSuccess = false;
    FErrorMessage = e.what();
  }
}

std::vector<std::pair<std::string, std::string>> TTajimaNeutralityTestThread::NamedValues() const {
  return TajimaNeutralityNamedValues(FStats, IsAmino(), FInfo ? FInfo->CodonPositions() : "");
}

std::string TTajimaNeutralityTestThread::GetResultHtml() {
  // The caption is built once and kept, so the results must be final at the first call. It should
  // also come before TakeInfo, which leaves FInfo null and the caption without object data.
  if (!FCaption) {
    FCaption = NewTestCaption("Tajima_neutrality_test.htm", NamedValues());
    if (FInfo) FCaption->AssignObjectData(*FInfo);
  }
  std::string html;
  FCaption->GenerateLegend(html);
  return html;
}

std::unique_ptr<TTajimaNeutralityTestExport> TTajimaNeutralityTestThread::GetExport() {
  // Called to make sure FCaption exists, since it is dereferenced below; the page text itself is
  // dropped.
  GetResultHtml();
  auto e = std::make_unique<TTajimaNeutralityTestExport>();
  e->WriteResults(FStats, CaptionTextOrNone(*FCaption));
  return e;
}

void TTajimaNeutralityTestThread::AddToSummary(TAnalysisSummary& Summary) const {
  if (FInfo) Summary.FinishSummary(*FInfo);
  auto safe = [](double v) { return FormatDoubleSafe(3, 8, false, v); };
  Summary.AddTestStatistic("pS", safe(FStats.pS));
  Summary.AddTestStatistic("pi", safe(FStats.pi));
  Summary.AddTestStatistic("a1", safe(FStats.a1));
  Summary.AddTestStatistic("a2", safe(FStats.a2));
  Summary.AddTestStatistic("S", FormatInt(FStats.S, 8));
  Summary.AddTestStatistic("Theta", safe(FStats.Theta));
  Summary.AddTestStatistic("Diff", safe(FStats.Diff));
  Summary.AddTestStatistic("SE", safe(FStats.SE));
  Summary.AddTestStatistic("D", FStats.HasD() ? safe(FStats.D) : "n/c");
}

}  // namespace orva
