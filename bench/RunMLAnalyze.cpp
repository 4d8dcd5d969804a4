// The fit of a likelihood model on a tree of the user's, run in the background as the program
// runs it:
//   mlanalyze FILE TREE [--outgroup NAME...] OPTION...
// The data and the model are prepared as for mlstart (rows "Model/Method", "Rates among Sites",
// "No of Discrete Gamma Categories", "Gaps/Missing Data Treatment", "Number of Threads");
// "Assume Molecular Clock=Yes" turns the fitted tree into a clock tree rooted on the --outgroup
// taxa (the analyser's clock tree, with its heights fitted under the likelihood). The analysis thread
// optimises branch lengths and model parameters. --outgroup marks taxa of the tree as outgroup
// (the group list of the evolutionary-probability run).
// Prints each tree of the run's tree list as Newick (the user tree, or the clock tree first), the
// fitted tree ("Fitted<TAB>newick"), then the fit as mlstart prints it (LogL, the model report,
// Rates, Freq, Pinv, Alpha, Params, SampleSize).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "bench/RunMLStart.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MRuntimeProgress.h"
#include "core/MStringUtils.h"
#include "dispatch/MModelFactory.h"
#include "data/MOtuInfo.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva::run {
namespace {

int MLAnalyze(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  TOpenAnswers answers = TakeOpenAnswers(args);
  const char* usage = "usage: orva_run mlanalyze FILE TREE [--outgroup NAME...] OPTION...";
  if (args.size() < 2 || args[0].rfind("--", 0) == 0 || args[1].rfind("--", 0) == 0) throw EOrvaError(usage);
  const std::string file = args[0], treeFile = args[1];
  std::vector<std::string> rows, groups;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--outgroup") {
      if (++i >= args.size()) throw EOrvaError("--outgroup needs a taxon name.");
      groups.push_back(args[i] + "=outgroup");
      continue;
    }
    if (!IsOptionRow(args[i])) throw EOrvaError("An option row is Name=Value, not \"" + args[i] + "\".");
    rows.push_back(args[i]);
  }
  const std::string clockText = TakeOptionRow(rows, "Assume Molecular Clock", "No");
  if (clockText != "Yes" && clockText != "No")
    throw EOrvaError("\"Assume Molecular Clock\" takes Yes or No, not \"" + clockText + "\".");
  const bool clock = clockText == "Yes";
  // A clock run roots on its outgroup: the launcher marks it on the fitted tree it hands to the
  // analyser's clock tree (the run itself stays a user-tree fit).
  std::vector<std::string> clockOutgroup;
  if (clock) {
    if (groups.empty()) throw EOrvaError("\"Assume Molecular Clock=Yes\" needs the outgroup: give --outgroup NAME.");
    for (const std::string& g : groups) clockOutgroup.push_back(GroupLineTaxon(g));
    groups.clear();
  }
  const int cats = TakeGammaCategories(rows);

  auto run = std::make_unique<TAnalysisInfo>();
  TAnalysisInfo& info = *run;
  std::vector<std::string> names;
  TSeqStrings prepared;
  PrepareLikelihoodRun(file, answers, rows, cats, info, names, prepared);
  // The outgroup of the clock tree, or of the evolutionary-probability run's group lines, is
  // marked on the run's taxa, as the taxa dialog marks it.
  info.OtuInfoAccess = ActiveOtuInfoAccess();
  for (const std::string& g : clock ? clockOutgroup : groups) {
    const std::string name = StoredTaxonName(names, clock ? g : GroupLineTaxon(g));
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end()) throw EOrvaError("The outgroup taxon \"" + name + "\" is not in the data.");
    info.MyUsedOtuInfos[static_cast<std::size_t>(at - names.begin())]->IsOutgroup = true;
  }
  info.SetupGroupNames();
  info.UserTreeNewick = ReadTreeFileText(treeFile);
  info.MLBLensFilter = -1;
  info.InitialUsrOperation = groups.empty() ? dtdoMLComputeUserTreeBLens : dtdoEpML;
  info.MyTreePack = std::make_unique<TTreePack>();
  info.MyTreePack->AddTreeType(ttUserTree);
  info.MyTreePack->AddTreeType(ttBLens);
  if (clock) info.MyTreePack->AddTreeType(ttClock);

  std::string message;
  bool shown = false;
  RunThroughLauncher(std::move(run), [](std::unique_ptr<TMLRun>& r, ICommandHost& h) { LaunchMLTreeAnalyzeThread(r, h, true); },
                     [&](TMLTreeThread& t, TAnalysisInfo& done) {
                       if (t.Outcome() == toFailed) message = t.ExceptionMessage;
                       if (t.Outcome() == toFailed || t.Cancelled() || !done.MyMLAnalyzer) return;
                       const TMLTreeAnalyzer& a = *done.MyMLAnalyzer.get();
                       for (int i = 0; i < done.MyOriTreeList->Count(); ++i)
                         out << TreeToNewick(*done.MyOriTreeList->Items(i), names, false) << '\n';
                       TTreeData fitted(static_cast<int>(names.size()), true, false, false);
                       if (a.GetMLTree(fitted)) out << "Fitted\t" << TreeToNewick(fitted, names, false) << '\n';
                       PrintLikelihoodFit(a, out);
                       shown = true;
                     });
  if (!message.empty()) throw EOrvaError(message);
  if (!shown) throw EOrvaError("The analysis was stopped.");
  return 0;
}

}  // namespace

std::vector<TVerb> MLAnalyzeVerbs() {
  return {{"mlanalyze", "FILE TREE [--outgroup NAME...] OPTION...", MLAnalyze}};
}

}  // namespace orva::run
