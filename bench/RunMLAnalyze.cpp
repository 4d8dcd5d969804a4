// The fit of a likelihood model on a tree of the user's, as the program runs it (the preferences,
// the likelihood command, its launcher and the analysis thread):
//   mlanalyze FILE TREE [--outgroup NAME...] OPTION...
// OPTION rows are the user's choices in the preferences of a user-tree fit ("Model/Method",
// "Rates among Sites", "No of Discrete Gamma Categories", "Gaps/Missing Data Treatment",
// "Number of Threads"), with the defaults of mltree; TREE is the user tree file. "Assume Molecular
// Clock=Yes" turns the fitted tree into a clock tree rooted on the --outgroup taxa (the analyser's
// clock tree, with its heights fitted under the likelihood). --outgroup marks taxa of the data as
// outgroup before the analysis, as the data's taxa dialog does.
// Prints each tree of the run's tree list as Newick (the user tree, or the clock tree first), the
// fitted tree ("Fitted<TAB>newick"), then the fit as mlstart prints it (LogL, the model report,
// Rates, Freq, Pinv, Alpha, Params, SampleSize).
#include <memory>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MProcessPack.h"
#include "bench/RunCommandHost.h"
#include "bench/RunMLStart.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva::run {
namespace {

int MLAnalyze(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  const char* usage = "usage: orva_run mlanalyze FILE TREE [--outgroup NAME...] OPTION...";
  if (args.size() < 2 || args[0].rfind("--", 0) == 0 || args[1].rfind("--", 0) == 0) throw EOrvaError(usage);
  const std::string file = args[0], treeFile = args[1];
  std::vector<std::string> rest, outgroup;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--outgroup") {
      if (++i >= args.size()) throw EOrvaError("--outgroup needs a taxon name.");
      outgroup.push_back(args[i]);
      continue;
    }
    rest.push_back(args[i]);
  }
  std::vector<std::string> rows = OptionRowArgs(rest, 0);
  if (RowValue(rows, "Assume Molecular Clock") == "Yes" && outgroup.empty())
    throw EOrvaError("\"Assume Molecular Clock=Yes\" needs the outgroup: give --outgroup NAME.");
  rows.push_back("User Tree File=" + treeFile);

  TRunnerCommandHost host;
  host.MarkedOutgroup = outgroup;
  TProcessPack request;
  request.AddProcessType(ppAnalyzeUserTree);
  request.AddProcessType(ppML);
  PerformLikelihoodRequest(
      host, file, answers, rows, request,
      [&](TMLTreeThread& t, TAnalysisInfo& done) {
        if (t.Cancelled() || !done.MyMLAnalyzer) return false;
        const TMLTreeAnalyzer& a = *done.MyMLAnalyzer.get();
        for (int i = 0; i < done.MyOriTreeList->Count(); ++i)
          out << TreeToNewick(*done.MyOriTreeList->Items(i), done.MyTaxaNames, false) << '\n';
        TTreeData fitted(static_cast<int>(done.MyTaxaNames.size()), true, false, false);
        if (a.GetMLTree(fitted)) out << "Fitted\t" << TreeToNewick(fitted, done.MyTaxaNames, false) << '\n';
        PrintLikelihoodFit(a, out);
        return true;
      },
      "The analysis was stopped.");
  return 0;
}

}  // namespace

std::vector<TVerb> MLAnalyzeVerbs() {
  return {{"mlanalyze", "FILE TREE [--outgroup NAME...] OPTION...", MLAnalyze}};
}

}  // namespace orva::run
