// The likelihood analyses whose result is a page or a table, run as the program runs them (the
// likelihood command, its launcher and thread), with the page built as the result display builds
// it:
//   mlpattern FILE pattern|tstv|gamma [--page] [--export TYPE OUTFILE] OPTION...
//   siterates-table FILE TYPE OUTFILE [--fit] OPTION...
// OPTION rows are the user's choices in the preferences (the defaults of mltree). mlpattern prints
// the named values of the substitution-pattern page, one "Name<TAB>text" per line, or with --page
// its HTML; --export writes the page's export. siterates-table writes the position-by-position
// rates in export TYPE (3 text, 5 CSV, 7 XLS, 9 XLSX, 12 ODS) to OUTFILE; --fit prints the fitted
// tree ("Fitted<TAB>newick") and model: "Freqs" (A T C G), "Exchange" (AC AG AT CG CT GT, relative
// to GT), "Alpha", "Pinv" and the category "Rates", 17 significant digits.
#include <algorithm>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MProcessPack.h"
#include "bench/RunCommandHost.h"
#include "bench/RunMLStart.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "dispatch/MResultPages.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MModelInfo.h"
#include "tree/MTreeData.h"
#include "core/MNumberFormat.h"

namespace orva::run {

std::string PrintResultPage(TResultPage& Page, const TPageFlags& Flags, std::ostream& out) {
  if (Flags.ExportType != 0) {
    if (!Page.Export) return "The page has no export.";
    std::string name = Flags.ExportFile;
    try {
      Page.Export->DoExport(Flags.ExportType, name);
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  if (Flags.Page) {
    out << Page.Html;
    return {};
  }
  for (const auto& [name, value] : Page.Values) out << name << '\t' << value << '\n';
  return {};
}

namespace {

int MLPattern(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  TPageFlags flags = TakePageFlags(args);
  if (args.size() < 2 || (args[1] != "pattern" && args[1] != "tstv" && args[1] != "gamma"))
    throw EOrvaError("usage: orva_run mlpattern FILE pattern|tstv|gamma OPTION...");
  TRunnerCommandHost host;
  std::string failure;
  TProcessPack request;
  request.AddProcessType(args[1] == "pattern" ? ppSubPatternEstML
                         : args[1] == "tstv"  ? ppTsTvML
                                              : ppEstRateVarAmongSitesML);
  PerformLikelihoodRequest(
      host, args[0], answers, OptionRowArgs(args, 2), request,
      [&](TMLTreeThread& t, TAnalysisInfo& done) {
        if (t.Cancelled() || !done.MyMLAnalyzer) return false;
        TResultPage page = BuildSubstitutionPatternPage(done);
        failure = PrintResultPage(page, flags, out);
        return true;
      },
      "The analysis was stopped.");
  if (!failure.empty()) throw EOrvaError(failure);
  return 0;
}

void PrintSiteRatesFit(const TMLTreeAnalyzer& a, const TAnalysisInfo& info, std::ostream& out) {
  TTreeData fitted(static_cast<int>(info.MyTaxaNames.size()), true, false, false);
  if (a.GetMLTree(fitted)) out << "Fitted\t" << TreeToNewick(fitted, info.MyTaxaNames, false) << '\n';
  TModelInfo m;
  a.GetModelInfo(m);
  auto g = [](double v) { return FloatToStrGeneral(v, 17); };
  out << "Freqs";
  for (int i = 0; i < 4; ++i) out << '\t' << g(m.Freq[static_cast<std::size_t>(i)]);
  // A 0, T 1, C 2, G 3: exchangeabilities in the order A-C, A-G, A-T, C-G, C-T, G-T.
  const int pairs[6][2] = {{0, 2}, {0, 3}, {0, 1}, {2, 3}, {2, 1}, {3, 1}};
  auto ex = [&m](int x, int y) { return m.Matrix[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] / m.Freq[static_cast<std::size_t>(y)]; };
  const double gt = ex(3, 1);
  out << "\nExchange";
  for (const auto& p : pairs) out << '\t' << g(gt > 0 ? ex(p[0], p[1]) / gt : 0.0);
  out << "\nAlpha\t" << g(m.Gamma) << "\nPinv\t" << g(m.Invar) << "\nRates";
  for (int k = 0; k < m.NoOfRates && k < 20; ++k) out << '\t' << g(m.Rate[static_cast<std::size_t>(k)]);
  out << '\n';
}

int SiteRatesTable(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  const auto fitFlag = std::find(args.begin(), args.end(), "--fit");
  const bool fit = fitFlag != args.end();
  if (fit) args.erase(fitFlag);
  int type = 0;
  if (args.size() < 3 || !TryStrToInt(args[1], type))
    throw EOrvaError("usage: orva_run siterates-table FILE TYPE OUTFILE OPTION...");
  const std::string outFile = args[2];
  TRunnerCommandHost host;
  TProcessPack request;
  request.AddProcessType(ppEstRateBySite);
  // A table that cannot be written is the verb's failure, with the writer's message.
  std::string failure;
  PerformLikelihoodRequest(
      host, args[0], answers, OptionRowArgs(args, 3), request,
      [&](TMLTreeThread& t, TAnalysisInfo& done) {
        if (t.Cancelled() || !done.MyMLAnalyzer) return false;
        try {
          WriteSiteRatesOutput(done, type, outFile);
        } catch (const std::exception& e) {
          failure = e.what();
          return true;
        }
        if (fit) PrintSiteRatesFit(*done.MyMLAnalyzer.get(), done, out);
        return true;
      },
      "The analysis was stopped.");
  if (!failure.empty()) throw EOrvaError(failure);
  return 0;
}

}  // namespace

std::vector<TVerb> ResultPageVerbs() {
  return {{"mlpattern", "FILE pattern|tstv|gamma [--page] [--export TYPE OUTFILE] OPTION...", MLPattern},
          {"siterates-table", "FILE TYPE OUTFILE [--fit] OPTION...", SiteRatesTable}};
}

}  // namespace orva::run
