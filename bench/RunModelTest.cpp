// The model test:
//   modeltest FILE OPTION...
// OPTION rows are the user's choices in the preferences of the model test ("Gaps/Missing Data
// Treatment", "Site Coverage Cutoff (%)", "Branch Swap Filter", "Number of Threads"; the defaults
// of mltree; the gamma candidates take the analyser's 5 categories); the data type chooses the 24 nucleotide or the 56
// amino-acid candidates. The test runs as the program runs it (the likelihood command, its
// launcher and the model-test thread).
// Prints the test tree as one Newick line, then one line per candidate in candidate order:
// ModelName, k, LnL (10 decimals), AICc, BIC, Gamma (0 without rate categories) and Invar, TAB-separated, "n/c" for the
// values of a candidate that was not fitted; a T92 line also gives its four frequencies (A T C G).
// --page prints the model-selection page instead (models by BIC), --export TYPE OUTFILE writes its
// workbook.
#include <cstdio>
#include <memory>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MProcessPack.h"
#include "bench/RunCommandHost.h"
#include "bench/RunMLStart.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MRuntimeProgress.h"
#include "core/MStringUtils.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "dispatch/MResultPages.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "engines/likelihood/MModelInfo.h"
#include "engines/likelihood/MTestModelsThread.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva::run {
namespace {

std::string G17(double v) { return FloatToStrGeneral(v, 17); }
std::string Fixed10(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10f", v);
  return text;
}

int ModelTest(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  const TPageFlags flags = TakePageFlags(args);
  if (args.empty() || args[0].rfind("--", 0) == 0 || IsOptionRow(args[0]))
    throw EOrvaError("usage: orva_run modeltest FILE [--page] [--export TYPE OUTFILE] OPTION...");
  std::vector<std::string> rows = OptionRowArgs(args, 1);
  TRunnerCommandHost host;
  TProcessPack request;
  request.AddProcessType(ppModelSelML);
  int code = 0;
  std::string failure;
  PerformLikelihoodRequest(
      host, args[0], answers, rows, request,
      [&](TMLTreeThread& t, TAnalysisInfo& done) {
        if (!done.MyMLAnalyzer) return false;
        const TMLTreeAnalyzer* a = done.MyMLAnalyzer.get();
        if (!a->ModelTestTree()) return false;
        code = t.Cancelled() || a->IsCanceled ? 1 : 0;
        if (flags.Page || flags.ExportType != 0) {
          TResultPage page = BuildModelTestPage(done);
          failure = PrintResultPage(page, flags, out);
          return true;
        }
        out << TreeToNewick(*a->ModelTestTree(), done.MyTaxaNames, false) << '\n';
        const auto candidates = CreateTestModels(done.MyDistPack->ContainsDistType(gdAmino), a->NoOfGammaCats);
        const TModelInfoList& list = a->ModelInfoList();
        for (int i = 0; i < list.Count(); ++i) {
          const TModelInfo& m = *list.GetItems(i);
          TModelInfo named;
          candidates[static_cast<std::size_t>(i)]->GetInfo(&named);
          out << named.ModelName;
          if (m.ModelName.empty()) {  // not fitted
            for (int c = 0; c < 6; ++c) out << "\tn/c";
            out << '\n';
            continue;
          }
          out << '\t' << m.NoOfParams << '\t' << Fixed10(m.LnL) << '\t' << (m.AICcDefined ? G17(m.AICc) : "n/a") << '\t'
              << G17(m.BIC) << '\t' << G17(m.NoOfRates > 1 ? m.Gamma : 0) << '\t' << G17(m.Invar);
          if (m.ModelName.rfind("T92", 0) == 0)
            for (int f = 0; f < 4; ++f) out << '\t' << G17(m.Freq[static_cast<std::size_t>(f)]);
          out << '\n';
        }
        code = t.Cancelled() || a->IsCanceled ? 1 : 0;
        return true;
      },
      "The model test was stopped.");
  if (!failure.empty()) throw EOrvaError(failure);
  return code;
}

}  // namespace

std::vector<TVerb> ModelTestVerbs() { return {{"modeltest", "FILE [--page] [--export TYPE OUTFILE] OPTION...", ModelTest}}; }

}  // namespace orva::run
