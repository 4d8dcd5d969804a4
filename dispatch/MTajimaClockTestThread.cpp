/*
 * Runs Tajima's relative rate test on three aligned sequences, the third being the outgroup.
 * ComputeTajimaClockTest sorts each site by which sequence differs, then compares the changes
 * unique to A with those unique to B by chi-square. The thread class runs it in Execute, with
 * progress and stop requests passing through one lambda, and keeps the counts. Captions, HTML,
 * export and summary are all made from those counts, so they are meaningful only after Execute has
 * succeeded.
 */
#include "dispatch/MTajimaClockTestThread.h"

#include <cmath>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "data/MSeqExportOptions.h"
#include "core/MSpecialFunctions.h"
#include "dispatch/MAnalysisSummary.h"
#include "dispatch/MLegendGenerator.h"
#include "dispatch/MTajimaTestExport.h"
#include "dispatch/MTestPages.h"

namespace orva {

namespace {

// A and G (0, 3) or T and C (1, 2).
bool IsTransition(std::uint8_t x, std::uint8_t y) { return (x == 0 && y == 3) || (x == 3 && y == 0) || (x == 1 && y == 2) || (x == 2 && y == 1); }

// Q(df / 2, x / 2). For the one and two degrees of freedom of the test it has closed forms that
// hold to the last digit, where the general routine stops at a relative 3e-7.
double ChiSquareUpperTail(double x, int df) {
  if (df == 1) return std::erfc(std::sqrt(0.5 * x));
  if (df == 2) return std::exp(-0.5 * x);
  return GammaQ(df * 0.5, x * 0.5);
}

}  // namespace

// Squared difference over the sum: 12 and 4 give 64 / 16 = 4. Without any change the sum is 0, and
// returning 0 avoids dividing by it.
double TajimaChiSquare(std::int64_t m1, std::int64_t m2) {
  const std::int64_t sum = m1 + m2;
  if (sum == 0) return 0.0;
  const double d = static_cast<double>(m1 - m2);
  return d * d / static_cast<double>(sum);
}

// True when differences are counted as one kind. Amino acids have no transitions or transversions,
// so they are never split. The count and both reports ask this same function, which keeps them
// reading the counters that were filled.
bool TajimaWholeDifferences(TDistType Component, bool Amino) { return Component == gdAll || Amino; }

// The first string is the wording for readers, the second the code that NamedValues passes on as
// ChangeType.
std::pair<std::string, std::string> TajimaChangesConsidered(TDistType Component) {
  switch (Component) {
    case gdAll: return {"All differences", "gdAll"};
    case gdNucTsOnly: return {"Only Transitions", "gdNucTsOnly"};
    case gdNucTvOnly: return {"Only Transversions", "gdNucTvOnly"};
    case gdNucSeparateTsTv: return {"Transitions and Transversions separated", "gdNucSeparateTsTv"};
    default: return {"All", "gdAll"};
  }
}

// Returns false when Progress asks to stop; K then holds the counts so far, without a chi-square.
// The suffixes give the pattern over A, B and C: ijj means A alone differs, iji B alone, iij C
// alone.
bool ComputeTajimaClockTest(const std::string& A, const std::string& B, const std::string& C, int L, TDistType Component,
                            bool Amino, TTajimaClockCounts& K, const TTestProgress& Progress) {
  K = {};
  // Checked once up front because the loop reads every index below L without further tests.
  if (static_cast<int>(A.size()) < L || static_cast<int>(B.size()) < L || static_cast<int>(C.size()) < L)
    throw EOrvaError("A prepared sequence is shorter than the number of sites.");
  const bool whole = TajimaWholeDifferences(Component, Amino);
  // Progress goes once per block of sites: a call per site would cost more than the count.
  constexpr int kBlock = 4096;
  for (int from = 0; from < L; from += kBlock) {
    const int to = std::min(L, from + kBlock);
    for (int s = from; s < to; ++s) {
      const auto a = static_cast<std::uint8_t>(A[static_cast<std::size_t>(s)]);
      const auto b = static_cast<std::uint8_t>(B[static_cast<std::size_t>(s)]);
      const auto c = static_cast<std::uint8_t>(C[static_cast<std::size_t>(s)]);
      // Sites are compared by their codes. With 0 in A and 3 in B and C, the change is unique to A
      // and a transition, so ts_ijj grows.
      if (a == b && b == c) ++K.m_iii;
      else if (c == b && c != a) {
        if (whole) ++K.m_ijj;
        else if (IsTransition(a, c)) ++K.ts_ijj;
        else ++K.tv_ijj;
      } else if (c == a && c != b) {
        if (whole) ++K.m_iji;
        else if (IsTransition(b, c)) ++K.ts_iji;
        else ++K.tv_iji;
      } else if (a == b && a != c) {
        // Changes unique to C are counted for the reports but do not enter the chi-square, which
        // compares only A and B.
        if (whole) ++K.m_iij;
        else if (IsTransition(a, c)) ++K.ts_iij;
        else ++K.tv_iij;
      } else {
        // Reached only when all three codes differ, so no single sequence can be given the change.
        ++K.m_ijk;
      }
    }
    // With 10000 sites the calls report 41, 82 and 100.
    if (Progress && Progress(static_cast<int>(std::lround(100.0 * to / L)))) return false;
  }
  if (whole) {
    K.DegFreedom = 1;
    K.ChiSquare = TajimaChiSquare(K.m_iji, K.m_ijj);
  } else {
    // When the two kinds are separated, each adds its own chi-square and one degree of freedom.
    // Transitions 12 and 4 give 4, transversions 3 and 1 give 1: together 5 with 2 degrees, so P =
    // exp(-2.5), about 0.082.
    if (Component == gdNucTsOnly || Component == gdNucSeparateTsTv) {
      K.ChiSquare += TajimaChiSquare(K.ts_iji, K.ts_ijj);
      ++K.DegFreedom;
    }
    if (Component == gdNucTvOnly || Component == gdNucSeparateTsTv) {
      K.ChiSquare += TajimaChiSquare(K.tv_iji, K.tv_ijj);
      ++K.DegFreedom;
    }
  }
  // Equal counts, or none at all, give a chi-square of 0 and take the fixed value, so the tail
  // function is never called with 0 degrees of freedom.
  K.ChiSquareP = K.ChiSquare >= 1e-6 ? ChiSquareUpperTail(K.ChiSquare, K.DegFreedom) : 0.999999;
  if (K.ChiSquareP > 0.999999999) K.ChiSquareP = 0.999999999;
  return true;
}

TTajimaClockTestThread::TTajimaClockTestThread(std::unique_ptr<TAnalysisInfo> Info, std::vector<std::string> Taxa)
    : FInfo(std::move(Info)), FTaxa(std::move(Taxa)) {
  // Info may be null, and so may its distance pack; the members then keep their defaults.
  if (FInfo) {
    FAmino = FInfo->isAminoAcid();
    if (FInfo->MyDistPack) FComponent = FInfo->MyDistPack->DistComponent();
  }
}

// Execute uses the members of this object, so the thread has to be finished before they are
// destroyed.
TTajimaClockTestThread::~TTajimaClockTestThread() {
  Terminate();
  WaitFor();
}

void TTajimaClockTestThread::Execute() {
  // Once a stop is requested, FProgress is not called again and each later call returns true. The
  // callback writes to a local variable by reference, which relies on Synchronize returning only
  // after the call has run.
  auto progress = [this](int percent) {
    if (CheckStop()) FStopRequested = true;
    if (!FStopRequested && FProgress) {
      bool stop = false;
      Synchronize([&] { stop = FProgress(percent); });
      FStopRequested = stop;
    }
    return FStopRequested;
  };
  try {
    if (progress(0)) return;
    // Thrown inside the try, so it ends up in FErrorMessage like any error from the count.
    if (FInfo->MySeqs.size() < 3) throw EOrvaError("The relative rate test needs three prepared sequences.");
    const int L = FInfo->NoOfSites;
    // A false result means stopped: Execute leaves without setting FSuccess or an error text.
    if (!ComputeTajimaClockTest(FInfo->MySeqs[0], FInfo->MySeqs[1], FInfo->MySeqs[2], L, FComponent, FAmino, FCounts,
                                progress))
      return;
    FSuccess = true;
  } catch (const std::exception& e) {
    // The exception ends here, as a message for the caller to read once the thread is done.
    FSuccess = false;
    FErrorMessage = e.what();
  }
}

// Builds the name and value pairs that fill the caption template. Taxon names and codon positions
// come from the data, so they are escaped for the markup; the fixed texts and numbers need no
// escaping.
std::vector<std::pair<std::string, std::string>> TTajimaClockTestThread::NamedValues() const {
  const TTajimaClockCounts& k = FCounts;
  const auto [text, code] = TajimaChangesConsidered(FComponent);
  std::vector<std::pair<std::string, std::string>> v = {{"Mode", FAmino ? "amino acid" : "nucleotide"}};
  const std::string positions = FInfo ? FInfo->CodonPositions() : "";
  if (!positions.empty()) v.emplace_back("IncludedPositions", EscapeXmlChars(positions));
  v.emplace_back("ChangesConsidered", text);
  v.emplace_back("ChangeType", code);
  const char* names[] = {"SequenceA", "SequenceB", "SequenceC"};
  // A missing taxon name becomes an empty value, so the three names are always present.
  for (std::size_t i = 0; i < 3; ++i) v.emplace_back(names[i], EscapeXmlChars(i < FTaxa.size() ? FTaxa[i] : ""));
  v.emplace_back("NoOfSites", std::to_string(FInfo ? FInfo->NoOfSites : 0));
  auto count = [&v](const char* name, std::int64_t c) { v.emplace_back(name, std::to_string(c)); };
  count("m_iii", k.m_iii);
  count("m_ijk", k.m_ijk);
  // Only the set of counters that was filled is passed on. In the split case all six go out,
  // whichever kind was tested.
  if (TajimaWholeDifferences(FComponent, FAmino)) {
    count("m_ijj", k.m_ijj);
    count("m_iji", k.m_iji);
    count("m_iij", k.m_iij);
  } else {
    count("ts_ijj", k.ts_ijj);
    count("ts_iji", k.ts_iji);
    count("ts_iij", k.ts_iij);
    count("tv_ijj", k.tv_ijj);
    count("tv_iji", k.tv_iji);
    count("tv_iij", k.tv_iij);
  }
  v.emplace_back("ChiSquare", FormatFixed(k.ChiSquare, 2, 7));
  v.emplace_back("DegFreedom", std::to_string(k.DegFreedom));
  v.emplace_back("ChiSquareP", FormatFixed(k.ChiSquareP, 5, 7));
  return v;
}

// Makes a new generator from the current counts on each call, so the HTML and the caption lines
// share nothing. The data of FInfo is added after the named values.
std::unique_ptr<TLegendGenerator> TTajimaClockTestThread::BuildCaptionGenerator() {
  FChangeText = TajimaChangesConsidered(FComponent).first;
  auto g = NewTestCaption("Tajima_Rate_Test_Template.htm", NamedValues());
  if (FInfo) g->AssignObjectData(*FInfo);
  return g;
}

std::string TTajimaClockTestThread::GetResultHtml() {
  std::string html;
  BuildCaptionGenerator()->GenerateLegend(html);
  return html;
}

std::vector<std::string> TTajimaClockTestThread::GetCaptionLines() { return CaptionTextOrNone(*BuildCaptionGenerator()); }

std::unique_ptr<TTajimaClockTestExport> TTajimaClockTestThread::GetExport() {
  auto e = std::make_unique<TTajimaClockTestExport>();
  e->WriteResults(FCounts, FComponent, FAmino, GetCaptionLines());
  return e;
}

// Takes the taxon names unescaped, unlike NamedValues.
void TTajimaClockTestThread::AddToSummary(TAnalysisSummary& Summary) const {
  if (FInfo) Summary.FinishSummary(*FInfo);
  const TTajimaClockCounts& k = FCounts;
  auto taxon = [this](std::size_t i) { return i < FTaxa.size() ? FTaxa[i] : std::string(); };
  Summary.AddTestStatistic("Sequence A", taxon(0));
  Summary.AddTestStatistic("Sequence B", taxon(1));
  Summary.AddTestStatistic("Sequence C (outgroup)", taxon(2));
  Summary.AddTestStatistic("Changes", TajimaChangesConsidered(FComponent).first);
  Summary.AddTestStatistic("Chi Square", FormatDoubleSafe(2, 7, false, k.ChiSquare));
  Summary.AddTestStatistic("Deg Freedom", std::to_string(k.DegFreedom));
  Summary.AddTestStatistic("Chi Square P", FormatDoubleSafe(2, 7, false, k.ChiSquareP));
  Summary.AddTestStatistic("Identical sites in all 3 sequences", std::to_string(k.m_iii));
  Summary.AddTestStatistic("Divergent sites in all 3 sequences", std::to_string(k.m_ijk));
  if (TajimaWholeDifferences(FComponent, FAmino)) {
    Summary.AddTestStatistic("Unique differences in Sequence A", std::to_string(k.m_ijj));
    Summary.AddTestStatistic("Unique differences in Sequence B", std::to_string(k.m_iji));
    Summary.AddTestStatistic("Unique differences in Sequence C", std::to_string(k.m_iij));
    return;
  }
  // Lists only the kinds that were tested; with both separated, this block and the next one run
  // and give six lines.
  if (FComponent == gdNucTsOnly || FComponent == gdNucSeparateTsTv) {
    Summary.AddTestStatistic("Unique transitions in Sequence A", std::to_string(k.ts_ijj));
    Summary.AddTestStatistic("Unique transitions in Sequence B", std::to_string(k.ts_iji));
    Summary.AddTestStatistic("Unique transitions in Sequence C", std::to_string(k.ts_iij));
  }
  if (FComponent == gdNucTvOnly || FComponent == gdNucSeparateTsTv) {
    Summary.AddTestStatistic("Unique transversions in Sequence A", std::to_string(k.tv_ijj));
    Summary.AddTestStatistic("Unique transversions in Sequence B", std::to_string(k.tv_iji));
    Summary.AddTestStatistic("Unique transversions in Sequence C", std::to_string(k.tv_iij));
  }
}

}  // namespace orva
