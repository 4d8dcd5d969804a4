// orva_run parsimony FILE [--seed N] [--tree TREEFILE] OPTION...: the maximum-parsimony trees of a
// FASTA alignment. Prints "Tree Length=N", then one Newick line per most parsimonious tree (with
// bootstrap supports in percent on the internal branches when bootstrapped). With --tree, prints
// "Tree Length=N" for each tree of TREEFILE instead.
//
// The sites are prepared as the analysis prepares them (data rows as for the prepare verb, default
// nucleotides with pairwise deletion; "Data Type=Protein" for amino acids). Tree rows as the
// analysis preferences give them:
//   "MP Search Method" = "Subtree-Pruning-Regrafting (SPR)" (default), "Tree-Bisection-Reconnection (TBR)",
//                        "Max-mini Branch-&-bound" (every most parsimonious tree; the partial trees
//                        visited go to standard error)
//   "MP Search level", "No. of Initial Trees (random addition)", "Max No. of Trees to Retain"
//   "Test of Phylogeny" = "None", "Bootstrap method"; "No. of Bootstrap Replications"
//   "Number of Threads"
#include <charconv>
#include <cmath>
#include <iostream>
#include <ostream>
#include <thread>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MTreePack.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "data/MD_InputSeqData.h"
#include "data/MPrepareData.h"
#include "engines/parsimony/MMPTreeSearchThread.h"
#include "engines/parsimony/MParsimSearchThread.h"

namespace orva::run {
namespace {

int ParseWhole(const std::string& name, const std::string& text) {
  int v = 0;
  const std::string t = Trim(text);
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size()) throw EOrvaError("\"" + name + "\" needs a whole number, not \"" + text + "\".");
  return v;
}

bool IsDataRow(const std::string& name) {
  return name == "Data Type" || name == "Gaps/Missing Data Treatment" || name == "Site Coverage Cutoff (%)" ||
         name == "Select Codon Positions";
}

bool IsTreeRow(const std::string& name) {
  return name == "MP Search Method" || name == "MP Search level" || name == "No. of Initial Trees (random addition)" ||
         name == "Max No. of Trees to Retain" || name == "Test of Phylogeny" || name == "No. of Bootstrap Replications";
}

std::string NewickOf(const TTreeData& tree, const std::vector<std::string>& names, bool supports, double reps) {
  const int n = tree.NoOfOTUs();
  const int root = tree.GetRootIndex();
  auto nodes = tree.NodeArray();
  std::string out;
  auto write = [&](auto&& self, int node) -> void {
    if (node < n) {
      out += TTreeList::GetNewickName(names[static_cast<std::size_t>(node)]);
      return;
    }
    const TInternalNode& nd = nodes[static_cast<std::size_t>(node - n)];
    out += '(';
    self(self, nd.des1);
    out += ',';
    self(self, nd.des2);
    out += ')';
    // A child of the root beside a single taxon splits off only that taxon: no support to show.
    const TInternalNode& top = nodes[static_cast<std::size_t>(root)];
    const bool trivial = (node == top.des1 && top.des2 < n) || (node == top.des2 && top.des1 < n);
    if (supports && node != n + root && !trivial && reps > 0)
      out += std::to_string(static_cast<int>(std::lround(100.0 * tree.Stats(node) / reps)));
  };
  write(write, n + root);
  return out + ";";
}

int RunParsimony(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) throw EOrvaError("usage: orva_run parsimony FILE [--seed N] [--tree TREEFILE] OPTION...");
  const std::string file = args[0];
  int seed = -1, threads = 0;
  std::string treeFile;
  std::vector<std::string> dataRows, treeRows;
  std::string substitutions;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--seed" || a == "--tree") {
      if (i + 1 >= args.size()) throw EOrvaError(a + " needs a value.");
      if (a == "--seed") seed = ParseWhole("--seed", args[++i]);
      else treeFile = args[++i];
      continue;
    }
    const std::size_t eq = a.find('=');
    if (eq == std::string::npos) throw EOrvaError("An option row is Name=Value, not \"" + a + "\".");
    const std::string name = a.substr(0, eq), value = a.substr(eq + 1);
    if (name == "Number of Threads") threads = ParseWhole(name, value);
    else if (name == "Substitutions Type") substitutions = value;
    else if (IsDataRow(name)) dataRows.push_back(a);
    else if (IsTreeRow(name)) treeRows.push_back(a);
    else throw EOrvaError("unknown option: " + name);
  }
  bool protein = false;
  for (const std::string& r : dataRows)
    if (r == "Data Type=Protein") protein = true;
  if (substitutions.empty()) substitutions = protein ? "Amino acid" : "Nucleotide";
  dataRows.push_back("Substitutions Type=" + substitutions);
  const bool amino = substitutions == "Amino acid";

  TAnalysisInfo info;
  auto data = SeqDataForEngine(file, dataRows, "parsimony", info);
  info.SubsetOptions |= dsoParsimony;
  TParsimBlocks blocks;
  int sites = 0, seqs = 0, informative = 0, steps = 0;
  data->PrepareDataForParsimAnalysis(info.DataPrepRequest(), blocks, sites, seqs, informative, steps);
  if (seqs < 4) throw EOrvaError("A parsimony analysis needs at least four sequences.");
  std::vector<std::string> names;
  for (TOtuInfo* otu : info.MyUsedOtuInfos) names.push_back(otu->Name);
  std::vector<std::vector<std::uint32_t>> codes;
  if (blocks.IsWords)
    for (auto& w : blocks.Words) codes.emplace_back(w.begin(), w.begin() + sites);
  else
    codes = TMPTree::CodesFromBytes(blocks.Bytes, sites);
  const int width = amino ? 32 : 8;

  if (!treeFile.empty()) {
    TTreeList list;
    if (!list.ImportFromNewickFile(treeFile, &names)) throw EOrvaError("\"" + treeFile + "\" holds no tree over the data's taxa.");
    TMPTree tree(codes, sites, width);
    for (int i = 0; i < list.Count(); ++i) out << "Tree Length=" << tree.TreeLength(*list.Items(i)) << "\n";
    return 0;
  }

  TTreePack pack;
  pack.ReadOptions(dtdoMPTree, treeRows);
  const bool tbr = pack.ContainsTreeType(ttTBR) && !pack.ContainsTreeType(ttSPR);
  const bool bootstrap = pack.ContainsTreeType(ttBootstrap);
  if (seed < 0) seed = pack.RandSeed > 0 ? pack.RandSeed : 1;
  const int level = pack.SearchLevel >= 0 ? pack.SearchLevel : 3;
  const int initTrees = pack.RandomAddReps > 0 ? pack.RandomAddReps : 10;
  if (threads <= 0) threads = std::max(1u, std::thread::hardware_concurrency());

  TTreeList result;
  if (pack.ContainsTreeType(ttBranchBound)) {
    if (bootstrap) throw EOrvaError("The branch-and-bound bootstrap is not available yet.");
    TBranchBoundSearchThread bb(&result, codes, sites, width);
    for (const std::string& r : treeRows)
      if (r.rfind("Max No. of Trees to Retain=", 0) == 0) bb.MaxNoOfTrees = std::max(0, ParseWhole("Max No. of Trees to Retain", r.substr(27)));
    bb.Start();
    bb.WaitFor();
    if (bb.Outcome() == toFailed) throw EOrvaError(bb.FatalError().Message);
    if (bb.ExceptionName != "none") throw EOrvaError(bb.ExceptionMessage);
    std::cerr << "Partial trees visited=" << bb.VisitCount << "\n";
    out << "Tree Length=" << bb.TotalLength() << "\n";
    for (int i = 0; i < result.Count(); ++i) out << NewickOf(*result.Items(i), names, false, 0) << "\n";
    return 0;
  }
  std::unique_ptr<TMPTreeSearchThread> thread;
  TPartitionList bootPartitions(static_cast<int>(codes.size()), 1 << 20);
  TBootstrapMPTreeSearchThread* boot = nullptr;
  if (bootstrap) {
    auto b = std::make_unique<TBootstrapMPTreeSearchThread>(&result, codes, sites, width, threads, 50);
    b->BootstrapPartitions = &bootPartitions;
    b->NoOfBootReps = pack.BootReps > 0 ? pack.BootReps : 100;
    b->RunSeed = seed;
    boot = b.get();
    thread = std::move(b);
  } else {
    thread = std::make_unique<TMPTreeSearchThread>(&result, codes, sites, width);
  }
  thread->SetIsTBR(tbr);
  thread->SetSearchLevel(level);
  thread->SetMaxNoOfInitTrees(initTrees);
  thread->SetMaxNoOfTrees(pack.MaxTrees);
  thread->SetRandomSeed(seed);
  thread->Start();
  thread->WaitFor();
  if (thread->Outcome() == toFailed) throw EOrvaError(thread->FatalError().Message);
  if (thread->ExceptionName != "none") throw EOrvaError(thread->ExceptionMessage);
  if (thread->ResultLength < 0) throw EOrvaError("The search found no tree.");
  out << "Tree Length=" << thread->ResultLength << "\n";
  const double reps = boot ? boot->RepsMerged() : 0;
  if (boot && boot->RepsMerged() < boot->NoOfBootReps)
    std::cerr << "Supports out of " << boot->RepsMerged() << " replicates.\n";
  for (int i = 0; i < result.Count(); ++i) out << NewickOf(*result.Items(i), names, bootstrap, reps) << "\n";
  return 0;
}

}  // namespace

TVerb ParsimonyVerb() {
  return {"parsimony", "parsimony FILE [--seed N] [--tree TREEFILE] OPTION...  maximum-parsimony trees and lengths",
          RunParsimony};
}

}  // namespace orva::run
