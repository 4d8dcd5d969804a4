// The bootstrap of a likelihood tree, run in the background as the program runs it:
//   mlboot FILE [--seed N] OPTION...
// The data and the model are prepared as for mlstart; "No. of Bootstrap Replications" (100 without
// one) sets the replicates, "Number of Threads" the workers, --seed the run's seed (1 without);
// "ML Heuristic Method" and "Branch Swap Filter" the reference search.
// Prints the reference tree with the supports in per cent as labels (one Newick line), then
// "LogL<TAB>value" of the reference fit (10 decimals). A stopped run says on standard error out of
// how many replicates its supports are counted.
#include <cstdio>
#include <iostream>
#include <memory>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "bench/RunMLStart.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MRuntimeProgress.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "engines/likelihood/MLBootstrapThread.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva::run {

int MLBootstrapRun(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  TOpenAnswers answers = TakeOpenAnswers(args);
  const char* usage = "usage: orva_run mlboot FILE [--seed N] OPTION...";
  if (args.empty() || args[0].rfind("--", 0) == 0) throw EOrvaError(usage);
  const std::string file = args[0];
  int seed = 1;
  std::vector<std::string> rows;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--seed") {
      if (++i >= args.size() || !TryStrToInt(args[i], seed) || seed == 0)
        throw EOrvaError("--seed needs a whole number other than 0.");
      continue;
    }
    if (!IsOptionRow(args[i])) throw EOrvaError("An option row is Name=Value, not \"" + args[i] + "\".");
    rows.push_back(args[i]);
  }
  const std::string test = TakeOptionRow(rows, "Test of Phylogeny", "Bootstrap method");
  if (test != "Bootstrap method") throw EOrvaError("mlboot runs \"Test of Phylogeny=Bootstrap method\", not \"" + test + "\".");
  const std::string repsText = TakeOptionRow(rows, "No. of Bootstrap Replications", "100");
  int reps = 0;
  if (!TryStrToInt(Trim(repsText), reps) || reps < 1)
    throw EOrvaError("\"No. of Bootstrap Replications\" needs a whole number of at least 1, not \"" + repsText + "\".");
  const int cats = TakeGammaCategories(rows);
  const TSearchRows search = TakeSearchRows(rows);
  auto run = std::make_unique<TAnalysisInfo>();
  TAnalysisInfo& info = *run;
  std::vector<std::string> names;
  TSeqStrings prepared;
  PrepareLikelihoodRun(file, answers, rows, cats, info, names, prepared);
  info.BootReps = reps;
  ApplySearchRows(search, info);
  info.MyTreePack->AddTreeType(ttBootstrap);
  info.MyTreePack->RandSeed = seed;
  info.MyTreePack->BootReps = reps;
  info.MyBootPartitionList.reset(new TPartitionList(info.NoOfSeqs, reps), {[](TPartitionList* p) { delete p; }, nullptr});

  std::string message;
  int done = 0;
  bool shown = false;
  RunThroughLauncher(std::move(run), [](std::unique_ptr<TMLRun>& r, ICommandHost& h) { LaunchBootstrapMLThread(r, h); },
                     [&](TMLTreeThread& t, TAnalysisInfo& finished) {
                       if (t.Outcome() == toFailed) message = t.ExceptionMessage;
                       done = dynamic_cast<TBootstrapMLThread&>(t).RepsDone;
                       if (t.Outcome() == toFailed || !finished.MyMLAnalyzer || done == 0) return;
                       if (t.Cancelled())
                         std::cerr << "Supports are counted out of " << done << " of " << reps << " replicates.\n";
                       const TMLTreeAnalyzer& a = *finished.MyMLAnalyzer.get();
                       TTreeData tree(finished.NoOfSeqs, true, false, true);
                       a.GetMLTree(tree);
                       const int n = tree.NoOfOTUs();
                       if (n >= 4) {
                         std::vector<double> stats(static_cast<std::size_t>(n - 1), 0.0);
                         finished.MyBootPartitionList.get()->CompareTree(tree.NodeArray(), stats);
                         const int root = tree.GetRootIndex();
                         for (int k = 0; k < n - 1; ++k)
                           if (k != root) tree.SetStats(n + k, 100.0 * stats[static_cast<std::size_t>(k)] / done);
                       }
                       out << TreeToNewick(tree, names, true) << '\n';
                       char logL[64];
                       std::snprintf(logL, sizeof logL, "%.10f", a.GetLogLikelihood());
                       out << "LogL\t" << logL << '\n';
                       shown = true;
                     });
  if (!message.empty()) throw EOrvaError(message);
  if (!shown) throw EOrvaError("The analysis was stopped before a replicate was finished.");
  return 0;
}

std::vector<TVerb> MLBootVerbs() { return {{"mlboot", "FILE [--seed N] OPTION...", MLBootstrapRun}}; }

}  // namespace orva::run
