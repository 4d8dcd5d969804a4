// The likelihood analyses whose result is a page or a table, run as the program runs them (the
// likelihood command, its launcher and thread), with the page built as the result display builds
// it:
//   mlpattern FILE pattern|tstv|gamma [--page] [--export TYPE OUTFILE] OPTION...
//   siterates-table FILE TYPE OUTFILE OPTION...
// OPTION rows are the user's choices in the preferences (the defaults of mltree). mlpattern prints
// the named values of the substitution-pattern page, one "Name<TAB>text" per line, or with --page
// its HTML; --export writes the page's export. siterates-table writes the position-by-position
// rates in export TYPE (3 text, 5 CSV, 7 XLS, 9 XLSX, 12 ODS) to OUTFILE.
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

namespace orva::run {

void PrintResultPage(TResultPage& Page, const TPageFlags& Flags, std::ostream& out) {
  if (Flags.ExportType != 0) {
    if (!Page.Export) throw EOrvaError("The page has no export.");
    std::string name = Flags.ExportFile;
    Page.Export->DoExport(Flags.ExportType, name);
  }
  if (Flags.Page) {
    out << Page.Html;
    return;
  }
  for (const auto& [name, value] : Page.Values) out << name << '\t' << value << '\n';
}

namespace {

int MLPattern(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  TPageFlags flags = TakePageFlags(args);
  if (args.size() < 2 || (args[1] != "pattern" && args[1] != "tstv" && args[1] != "gamma"))
    throw EOrvaError("usage: orva_run mlpattern FILE pattern|tstv|gamma OPTION...");
  TRunnerCommandHost host;
  TProcessPack request;
  request.AddProcessType(args[1] == "pattern" ? ppSubPatternEstML
                         : args[1] == "tstv"  ? ppTsTvML
                                              : ppEstRateVarAmongSitesML);
  PerformLikelihoodRequest(
      host, args[0], answers, OptionRowArgs(args, 2), request,
      [&](TMLTreeThread& t, TAnalysisInfo& done) {
        if (t.Cancelled() || !done.MyMLAnalyzer) return false;
        TResultPage page = BuildSubstitutionPatternPage(done);
        PrintResultPage(page, flags, out);
        return true;
      },
      "The analysis was stopped.");
  return 0;
}

int SiteRatesTable(const std::vector<std::string>& given, std::ostream&) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  int type = 0;
  if (args.size() < 3 || !TryStrToInt(args[1], type))
    throw EOrvaError("usage: orva_run siterates-table FILE TYPE OUTFILE OPTION...");
  const std::string outFile = args[2];
  TRunnerCommandHost host;
  TProcessPack request;
  request.AddProcessType(ppEstRateBySite);
  PerformLikelihoodRequest(
      host, args[0], answers, OptionRowArgs(args, 3), request,
      [&](TMLTreeThread& t, TAnalysisInfo& done) {
        if (t.Cancelled() || !done.MyMLAnalyzer) return false;
        WriteSiteRatesOutput(done, type, outFile);
        return true;
      },
      "The analysis was stopped.");
  return 0;
}

}  // namespace

std::vector<TVerb> ResultPageVerbs() {
  return {{"mlpattern", "FILE pattern|tstv|gamma [--page] [--export TYPE OUTFILE] OPTION...", MLPattern},
          {"siterates-table", "FILE TYPE OUTFILE OPTION...", SiteRatesTable}};
}

}  // namespace orva::run
