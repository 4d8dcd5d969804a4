// The maximum-likelihood tree search and its bootstrap, as the program runs them (the preferences,
// the likelihood command, its launcher and thread):
//   mltree FILE [--seed N] OPTION...
//   mlboot FILE [--seed N] OPTION...
// OPTION rows are the user's choices in the preferences of a likelihood tree ("Model/Method",
// "Rates among Sites", "No of Discrete Gamma Categories", "Gaps/Missing Data Treatment",
// "ML Heuristic Method", "Initial Tree for ML" with "Initial Tree File", "Branch Swap Filter",
// "Test of Phylogeny", "No. of Bootstrap Replications", "Number of Threads"). A row left out has
// the preferences' default (so "Branch Swap Filter=None"), but for the verbs' own defaults: the
// Ruruva-Nei model (Poisson on protein data) and one thread; mlboot runs "Test of
// Phylogeny=Bootstrap method", and a bootstrap takes 100 replicates; its reference search starts
// as the preferences' default has it, as mltree's does. "Tree to Use=Use tree from file" with "User Tree File"
// names the starting tree as "Initial Tree for ML" and "Initial Tree File" do. --seed sets the bootstrap's seed (1 without).
// mltree prints the searched tree as one Newick line, then "LogL<TAB>value" (10 decimals) and the
// model lines of mlstart. A bootstrap prints the reference tree with the supports in per cent as
// labels, then "LogL<TAB>value" of the reference fit; a stopped run says on standard error out of
// how many replicates its supports are counted.
#include <cstdio>
#include <iostream>
#include <memory>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MProcessPack.h"
#include "bench/RunCommandHost.h"
#include "bench/RunMLStart.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "engines/likelihood/MLBootstrapThread.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeData.h"

namespace orva::run {
namespace {

// The reference tree with each split's share of the replicates in per cent.
void PrintBootstrap(TBootstrapMLThread& thread, TAnalysisInfo& info, std::ostream& out) {
  const int done = thread.RepsDone;
  if (thread.Cancelled())
    std::cerr << "Supports are counted out of " << done << " of " << info.BootReps << " replicates.\n";
  const TMLTreeAnalyzer& a = *info.MyMLAnalyzer.get();
  TTreeData tree(info.NoOfSeqs, true, false, true);
  a.GetMLTree(tree);
  const int n = tree.NoOfOTUs();
  if (n >= 4) {
    std::vector<double> stats(static_cast<std::size_t>(n - 1), 0.0);
    info.MyBootPartitionList.get()->CompareTree(tree.NodeArray(), stats);
    const int root = tree.GetRootIndex();
    for (int k = 0; k < n - 1; ++k)
      if (k != root) tree.SetStats(n + k, 100.0 * stats[static_cast<std::size_t>(k)] / done);
  }
  out << TreeToNewick(tree, info.MyTaxaNames, true) << '\n';
  char logL[64];
  std::snprintf(logL, sizeof logL, "%.10f", a.GetLogLikelihood());
  out << "LogL\t" << logL << '\n';
}

int MLTreeRun(const std::vector<std::string>& given, bool bootstrapVerb, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  const std::string usage = std::string("usage: orva_run ") + (bootstrapVerb ? "mlboot" : "mltree") + " FILE [--seed N] OPTION...";
  if (args.empty() || args[0].rfind("--", 0) == 0 || IsOptionRow(args[0])) throw EOrvaError(usage);
  int seed = 1;
  std::vector<std::string> rest;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--seed") {
      if (++i >= args.size() || !TryStrToInt(args[i], seed) || seed == 0)
        throw EOrvaError("--seed needs a whole number other than 0.");
      continue;
    }
    rest.push_back(args[i]);
  }
  std::vector<std::string> rows = OptionRowArgs(rest, 0);
  // The starting tree named as for a user tree is the starting tree of the preferences' rows.
  if (RowValue(rows, "Tree to Use") == "Use tree from file") {
    std::vector<std::string> renamed;
    for (const std::string& row : rows) {
      std::string name, value;
      SplitOptionRow(row, name, value);
      if (name == "Tree to Use") renamed.push_back("Initial Tree for ML=" + value);
      else if (name == "User Tree File") renamed.push_back("Initial Tree File=" + value);
      else renamed.push_back(row);
    }
    rows = std::move(renamed);
  }
  if (bootstrapVerb) {
    AddDefaultRow(rows, "Test of Phylogeny", "Bootstrap method");
    const std::string test = RowValue(rows, "Test of Phylogeny");
    if (test != "Bootstrap method") throw EOrvaError("mlboot runs \"Test of Phylogeny=Bootstrap method\", not \"" + test + "\".");
  }
  if (RowValue(rows, "Test of Phylogeny") == "Bootstrap method") {
    AddDefaultRow(rows, "No. of Bootstrap Replications", "100");
  }
  if (RowValue(rows, "Initial Tree for ML") == "Use tree from file" && RowValue(rows, "Initial Tree File").empty())
    throw EOrvaError("\"Initial Tree for ML=Use tree from file\" needs \"Initial Tree File\".");

  TRunnerCommandHost host;
  host.AfterOptions = [seed](TAnalysisInfo& info) {
    if (info.MyTreePack) info.MyTreePack->RandSeed = seed;
  };
  TProcessPack request;
  request.AddProcessType(ppInfer);
  request.AddProcessType(ppML);
  const std::string stopped =
      bootstrapVerb ? "The analysis was stopped before a replicate was finished." : "The search was stopped.";
  PerformLikelihoodRequest(
      host, args[0], answers, rows, request,
      [&](TMLTreeThread& t, TAnalysisInfo& info) {
        if (!info.MyMLAnalyzer) return false;
        if (auto* boot = dynamic_cast<TBootstrapMLThread*>(&t)) {
          if (boot->RepsDone == 0) return false;
          PrintBootstrap(*boot, info, out);
          return true;
        }
        if (t.Cancelled()) return false;
        const TMLTreeAnalyzer& a = *info.MyMLAnalyzer.get();
        TTreeData tree(info.NoOfSeqs, true, false, false);
        a.GetMLTree(tree);
        out << TreeToNewick(tree, info.MyTaxaNames, false) << '\n';
        PrintLikelihoodFit(a, out);
        return true;
      },
      stopped);
  return 0;
}

int MLTree(const std::vector<std::string>& given, std::ostream& out) { return MLTreeRun(given, false, out); }
int MLBoot(const std::vector<std::string>& given, std::ostream& out) { return MLTreeRun(given, true, out); }

}  // namespace

std::vector<TVerb> MLBootVerbs() { return {{"mlboot", "FILE [--seed N] OPTION...", MLBoot}}; }
std::vector<TVerb> MLTreeVerbs() { return {{"mltree", "FILE [--seed N] OPTION...", MLTree}}; }

}  // namespace orva::run
