// The maximum-likelihood tree search, run in the background as the program runs it:
//   mltree FILE [--seed N] OPTION...
// The data and the model are prepared as for mlstart ("Initial Tree for ML", "Number of Threads",
// the model rows); "ML Heuristic Method" chooses NNI (the default), SPR level 3 or SPR level 5,
// "Branch Swap Filter" the filter, "Initial Tree for ML=Use tree from file" with "Initial Tree
// File" (or "Tree to Use=Use tree from file" with "User Tree File") the starting tree. "Test of Phylogeny=Bootstrap method" runs the bootstrap instead (as mlboot).
// Prints the searched tree as one Newick line, then "LogL<TAB>value" (10 decimals) and the model
// lines of mlstart.
#include <memory>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MBLensFilter.h"
#include "analysis/options/MOptionList.h"
#include "bench/RunMLStart.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MRuntimeProgress.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MLTreeSearch.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva::run {

TSearchRows TakeSearchRows(std::vector<std::string>& rows) {
  TSearchRows r;
  r.Method = TakeOptionRow(rows, "ML Heuristic Method", r.Method);
  for (const std::string& row : rows)
    if (row.rfind("Branch Swap Filter=", 0) == 0) r.HasFilter = true;
  r.Filter = TakeOptionRow(rows, "Branch Swap Filter", "");
  return r;
}

void ApplySearchRows(const TSearchRows& search, TAnalysisInfo& info) {
  if (!info.MyTreePack) info.MyTreePack = std::make_unique<TTreePack>();
  TTreePack& pack = *info.MyTreePack;
  pack.AddTreeType(ttInferTree);
  if (search.Method == "Nearest-Neighbor-Interchange (NNI)") pack.AddTreeType(ttNNI);
  else if (search.Method == "Subtree-Pruning-Regrafting - Fast (SPR level 3)") pack.AddTreeType(ttSPRFast);
  else if (search.Method == "Subtree-Pruning-Regrafting - Extensive (SPR level 5)") pack.AddTreeType(ttSPRExtensive);
  else throw EOrvaError("Unknown value of \"ML Heuristic Method\": \"" + search.Method + "\".");
  info.MLBLensFilter = BLensFilterFromText(search.HasFilter, search.Filter);
}

namespace {

int MLTree(const std::vector<std::string>& given, std::ostream& out) {
  for (const std::string& row : given)
    if (row == "Test of Phylogeny=Bootstrap method") return MLBootstrapRun(given, out);
  std::vector<std::string> args = given;
  TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.empty() || args[0].rfind("--", 0) == 0 || IsOptionRow(args[0]))
    throw EOrvaError("usage: orva_run mltree FILE [--seed N] OPTION...");
  const std::string file = args[0];
  std::vector<std::string> rows;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--seed") {
      int seed = 0;
      if (++i >= args.size() || !TryStrToInt(args[i], seed) || seed == 0)
        throw EOrvaError("--seed needs a whole number other than 0.");
      continue;  // the search itself draws nothing
    }
    if (!IsOptionRow(args[i])) throw EOrvaError("An option row is Name=Value, not \"" + args[i] + "\".");
    rows.push_back(args[i]);
  }
  const std::string test = TakeOptionRow(rows, "Test of Phylogeny", "None");
  if (test != "None") throw EOrvaError("mltree offers \"Test of Phylogeny\" None or Bootstrap method, not \"" + test + "\".");
  const TSearchRows search = TakeSearchRows(rows);
  auto run = std::make_unique<TAnalysisInfo>();
  TAnalysisInfo& info = *run;
  std::vector<std::string> names;
  TSeqStrings prepared;
  TOptionRowsRead read;
  PrepareLikelihoodRun(file, answers, rows, info, names, prepared, read);
  info.MyTreePack.reset();
  ApplySearchRows(search, info);
  const std::string initial = OptionValue(read.Rows, "Initial Tree for ML").value_or("");
  const int method = initial.empty() ? itmAutomatic : InitialTreeMethodOf(initial);
  const std::string use = OptionValue(read.Rows, "Tree to Use").value_or("");
  if (!use.empty() && use != "Use tree from file")
    throw EOrvaError("Only \"Tree to Use=Use tree from file\" is offered here, not \"" + use + "\".");
  info.MLInitialTreesMethod = method < 0 ? itmAutomatic : method;
  if (method < 0 || !use.empty()) {
    info.UserTreeNewick = ReadTreeFileText(StartTreeFile(read.Rows));
    info.MyTreePack->AddTreeType(ttUserTree);
  }

  std::string message;
  bool shown = false;
  RunThroughLauncher(std::move(run), [](std::unique_ptr<TMLRun>& r, ICommandHost& h) { LaunchMLTreeSearchThread(r, h, true); },
                     [&](TMLTreeThread& t, TAnalysisInfo& done) {
                       if (t.Outcome() == toFailed) message = t.ExceptionMessage;
                       if (t.Outcome() == toFailed || t.Cancelled() || !done.MyMLAnalyzer) return;
                       const TMLTreeAnalyzer& a = *done.MyMLAnalyzer.get();
                       TTreeData tree(done.NoOfSeqs, true, false, false);
                       a.GetMLTree(tree);
                       out << TreeToNewick(tree, names, false) << '\n';
                       PrintLikelihoodFit(a, out);
                       shown = true;
                     });
  if (!message.empty()) throw EOrvaError(message);
  if (!shown) throw EOrvaError("The search was stopped.");
  return 0;
}

}  // namespace

std::vector<TVerb> MLTreeVerbs() { return {{"mltree", "FILE [--seed N] OPTION...", MLTree}}; }

}  // namespace orva::run
