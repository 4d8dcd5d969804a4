// orva_run parsimony FILE [--seed N] [--tree TREEFILE [--blens]] OPTION...: the maximum-parsimony trees of a
// FASTA alignment. Prints "Tree Length=N", then one Newick line per most parsimonious tree (with
// bootstrap supports in percent on the internal branches when bootstrapped). With --tree, prints
// "Tree Length=N" for each tree of TREEFILE instead; with --blens also each tree with its parsimony
// branch lengths (changes per site) as Newick, after its length.
//
// The search runs through the parsimony command as the menu runs it (options, data checks,
// launchers, completion handler), the runner standing in for the windows. The sites are prepared
// as the analysis prepares them (data rows as for the prepare verb, default
// nucleotides with pairwise deletion; "Data Type=Protein" for amino acids). Tree rows as the
// analysis preferences give them:
//   "MP Search Method" = "Subtree-Pruning-Regrafting (SPR)" (default), "Tree-Bisection-Reconnection (TBR)",
//                        "Max-mini Branch-&-bound" (every most parsimonious tree), "Min-Mini Heuristic"
//                        (its search factor is the "MP Search level" row), "Close-Neighbor-Interchange
//                        (CNI) on Random Trees"; for the last three the partial trees visited go to
//                        standard error
//   "MP Search level", "No. of Initial Trees (random addition)", "Max No. of Trees to Retain" (rows
//                        not given take the preferences' defaults 1, 10 and 100)
//   "Test of Phylogeny" = "None", "Bootstrap method"; "No. of Bootstrap Replications"
//   "Number of Threads"
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <functional>
#include <memory>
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
#include "engines/parsimony/MComputeParsimInfo.h"
#include "engines/parsimony/MMPTreeSearchThread.h"
#include "engines/parsimony/MParsimBootstrap.h"
#include "engines/parsimony/MParsimCommand.h"
#include "core/IUserDialogs.h"
#include "dispatch/MAncStatesExport.h"
#include "engines/parsimony/MParsimSearchThread.h"
#include "tree/MNewickWriter.h"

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

// Supports as the percentage of replicates, not shown where a split is trivial.
std::string NewickOf(const TTreeData& tree, const std::vector<std::string>& names, bool supports, double reps) {
  TNewickStyle style;
  const int root = tree.GetRootIndex();
  if (supports && reps > 0 && root >= 0) {
    const int n = tree.NoOfOTUs();
    const TInternalNode& top = tree.NodeArray()[static_cast<std::size_t>(root)];
    style.NodeText = [&tree, &top, n, reps](int node, bool) {
      // A child of the root beside a single taxon splits off only that taxon.
      if ((node == top.des1 && top.des2 < n) || (node == top.des2 && top.des1 < n)) return std::string();
      return std::to_string(static_cast<int>(std::lround(100.0 * tree.Stats(node) / reps)));
    };
  }
  return WriteNewick(tree, names, style);
}

// FILE's sites prepared as the parsimony analysis prepares them: the used taxa's names and their
// state codes; true for amino acids.
bool LoadParsimCodes(const std::string& file, std::vector<std::string> dataRows, std::string substitutions,
                     std::vector<std::string>& names, std::vector<std::vector<std::uint32_t>>& codes, int& sites,
                     TAnalysisInfo* infoOut = nullptr, TD_InputSeqData** dataOut = nullptr) {
  bool protein = false;
  for (const std::string& r : dataRows)
    if (r == "Data Type=Protein") protein = true;
  if (substitutions.empty()) substitutions = protein ? "Amino acid" : "Nucleotide";
  dataRows.push_back("Substitutions Type=" + substitutions);
  const bool amino = substitutions == "Amino acid";

  TAnalysisInfo own;
  TAnalysisInfo& info = infoOut ? *infoOut : own;
  auto data = SeqDataForEngine(file, dataRows, "parsimony", info);
  if (dataOut) *dataOut = data;
  info.SubsetOptions |= dsoParsimony;
  TParsimBlocks blocks;
  int seqs = 0, informative = 0, steps = 0;
  data->PrepareDataForParsimAnalysis(info.DataPrepRequest(), blocks, sites, seqs, informative, steps);
  if (seqs < 4) throw EOrvaError("A parsimony analysis needs at least four sequences.");
  for (TOtuInfo* otu : info.MyUsedOtuInfos) names.push_back(otu->Name);
  if (blocks.IsWords)
    for (auto& w : blocks.Words) codes.emplace_back(w.begin(), w.begin() + sites);
  else
    codes = TMPTree::CodesFromBytes(blocks.Bytes, sites);
  // A code of every state (or none) is missing data.
  const std::uint32_t all = ParsimAllStates(amino ? 32 : 8);
  std::vector<char> noData;
  for (const auto& taxon : codes)
    noData.push_back(std::all_of(taxon.begin(), taxon.end(), [all](std::uint32_t c) { return (c & all) == all || (c & all) == 0; }));
  WarnSequencesWithoutData(names, noData);
  return amino;
}

// The windows' part of a parsimony command for the runner: the options from the option rows and
// the opened file, a thread run to its end in place, messages collected as errors.
class TRunnerParsimHost : public IParsimCommandHost {
 public:
  TD_InputSeqData* Data = nullptr;
  const TAnalysisInfo* Template = nullptr;
  std::vector<std::string> TreeRows;
  int Seed = 1, Threads = 1;
  // The run before the thread: the thread reads the run's state arrays.
  std::unique_ptr<TParsimRun> Shown;
  std::unique_ptr<TORVAThread> Thread;

  TD_InputSeqData* ActiveSeqData() override { return Data; }
  std::string ActiveDataFileName() override { return ""; }
  std::string ActiveDataTitle() override { return ""; }
  void UseAllTaxa(TAnalysisInfo&) override {}
  bool GetAnalysisOptions(TAnalysisInfo& Info, TDistTreeDlgOption Operation) override {
    Info.SubsetOptions = Template->SubsetOptions;
    Info.SiteCoverage = Template->SiteCoverage;
    Info.RecodeScheme = Template->RecodeScheme;
    Info.MyUsedOtuInfos = Template->MyUsedOtuInfos;
    Info.NumThreads = Threads;
    Info.MyTreePack = std::make_unique<TTreePack>();
    TTreePack& pack = *Info.MyTreePack;
    std::vector<std::string> rows = TreeRows;
    auto given = [&rows](const std::string& name) {
      return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.rfind(name + "=", 0) == 0; });
    };
    if (!given("MP Search Method")) rows.insert(rows.begin(), "MP Search Method=Subtree-Pruning-Regrafting (SPR)");
    // The preferences send every row of the search with its default, so that the retention row
    // applies (it is read with the search level): the rows not given come in as they would.
    if (!given("No. of Initial Trees (random addition)")) rows.push_back("No. of Initial Trees (random addition)=10");
    if (!given("MP Search level")) rows.push_back("MP Search level=1");
    if (!given("Max No. of Trees to Retain")) rows.push_back("Max No. of Trees to Retain=100");
    pack.ReadOptions(Operation, rows);
    if (pack.SearchLevel < 0) pack.SearchLevel = 3;
    if (pack.RandomAddReps <= 0) pack.RandomAddReps = 10;
    if (pack.BootReps <= 0) pack.BootReps = 100;
    if (pack.SearchFactor < 0) pack.SearchFactor = 0;
    pack.RandSeed = Seed;
    return true;
  }
  bool LoadUserTreeFile(TAnalysisInfo&, TDistTreeDlgOption, bool) override { return false; }
  void Use46SpeciesTree(TAnalysisInfo&) override {}
  void FinishSummary(TAnalysisInfo&) override {}
  void ShowMPTreeResult(std::unique_ptr<TParsimRun> Run) override { Shown = std::move(Run); }
  void ShowMPBootstrapResult(std::unique_ptr<TParsimRun> Run) override { Shown = std::move(Run); }
  void EnableAncestorActions() override {}
  void StartThread(std::unique_ptr<TORVAThread> T, const TParsimLaunch&) override {
    Thread = std::move(T);
    Thread->Start();
    Thread->WaitFor();  // no main thread: the completion handler has run when this returns
  }
};

// Messages of a runner command: errors are collected, questions get their default answer.
class TRunnerDialogs : public IUserDialogs {
 public:
  TRunnerDialogs() { FPrevious = SetUserDialogs(this); }
  ~TRunnerDialogs() override { SetUserDialogs(FPrevious); }
  TModalResult ShowMessageDialog(const TMessageRequest& r) override {
    if (r.Type == mtError || r.Type == mtWarning) Errors.push_back(r.Text);
    // The error report of a failed run (out of memory) comes as information.
    if (r.Type == mtInformation) Reports.push_back(r.Text);
    return r.DefaultResult;
  }
  std::vector<std::string> Errors, Reports;

 private:
  IUserDialogs* FPrevious = nullptr;
};

// The data's state codes and the first tree of a tree file over its taxa, with the parsimony
// computer set on both (the computer keeps a pointer to the codes, so they live together).
struct TDataAndTree {
  std::vector<std::string> Names;
  std::vector<std::vector<std::uint32_t>> Codes;
  int Sites = 0;
  bool Amino = false;
  TTreeList List;
  TComputeParsimInfo Info;
};

std::unique_ptr<TDataAndTree> LoadDataAndTree(const std::string& dataFile, const std::string& treeFile,
                                              const std::vector<std::string>& dataRows,
                                              const std::string& substitutions) {
  auto run = std::make_unique<TDataAndTree>();
  run->Amino = LoadParsimCodes(dataFile, dataRows, substitutions, run->Names, run->Codes, run->Sites);
  if (!run->List.ImportFromNewickFile(treeFile, &run->Names))
    throw EOrvaError("\"" + treeFile + "\" holds no tree over the data's taxa.");
  run->Info.SetIsNucData(!run->Amino);
  run->Info.NoOfSites = run->Sites;
  run->Info.SetSeqs(&run->Codes);
  run->Info.SetTreeData(*run->List.Items(0));
  return run;
}

int RunParsimony(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) throw EOrvaError("usage: orva_run parsimony FILE [--seed N] [--tree TREEFILE [--blens]] OPTION...");
  const std::string file = args[0];
  int seed = -1, threads = 0;
  std::string treeFile;
  bool blens = false;
  std::vector<std::string> dataRows, treeRows;
  std::string substitutions;
  std::vector<std::vector<std::uint32_t>> codes;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--seed" || a == "--tree") {
      if (i + 1 >= args.size()) throw EOrvaError(a + " needs a value.");
      if (a == "--seed") seed = ParseWhole("--seed", args[++i]);
      else treeFile = args[++i];
      continue;
    }
    if (a == "--blens") {
      blens = true;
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
  std::vector<std::string> names;
  int sites = 0;
  TAnalysisInfo dataInfo;
  TD_InputSeqData* data = nullptr;
  const bool amino = LoadParsimCodes(file, dataRows, substitutions, names, codes, sites, &dataInfo, &data);
  const int width = amino ? 32 : 8;

  if (!treeFile.empty()) {
    TTreeList list;
    if (!list.ImportFromNewickFile(treeFile, &names)) throw EOrvaError("\"" + treeFile + "\" holds no tree over the data's taxa.");
    TMPTree tree(codes, sites, width);
    for (int i = 0; i < list.Count(); ++i) {
      out << "Tree Length=" << tree.TreeLength(*list.Items(i)) << "\n";
      if (!blens) continue;
      std::unique_ptr<TTreeData> withLengths = list.Items(i)->Clone();
      tree.ComputeBranchLengths(*withLengths);
      out << TreeToNewick(*withLengths, names, false) << "\n";
    }
    return 0;
  }

  // The search runs as the menu command runs it, with the runner standing in for the windows.
  TRunnerParsimHost host;
  host.Data = data;
  host.Template = &dataInfo;
  host.TreeRows = treeRows;
  host.Seed = seed < 0 ? 1 : seed;
  host.Threads = threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  TRunnerDialogs dialogs;
  TProcessPack request;
  ProcessParsimTreeCommand(dtdoMPTree, request, host);
  if (!dialogs.Errors.empty()) throw EOrvaError(dialogs.Errors.front());
  if (!host.Shown && !dialogs.Reports.empty()) {
    std::string report = dialogs.Reports.front();
    for (std::size_t at; (at = report.find("\r\n")) != std::string::npos;) report.replace(at, 2, "\n");
    throw EOrvaError(report);
  }
  if (!host.Shown || !host.Thread) throw EOrvaError("The search found no tree.");
  TParsimRun& run = *host.Shown;
  const TTreeList& result = *run.Info->MyOriTreeList;
  if (result.Count() == 0) throw EOrvaError("The search found no tree.");
  const bool bootstrap = run.Info->MyTreePack->ContainsTreeType(ttBootstrap);
  int length = 0, merged = 0;
  if (auto* mp = dynamic_cast<TMPTreeSearchThread*>(host.Thread.get())) {
    length = mp->ResultLength;
    if (auto* b = dynamic_cast<TBootstrapMPTreeSearchThread*>(mp)) merged = b->RepsMerged();
  } else if (auto* ps = dynamic_cast<TParsimSearchThread*>(host.Thread.get())) {
    length = ps->TotalLength();
    std::cerr << "Partial trees visited=" << ps->VisitCount << "\n";
    if (auto* r = dynamic_cast<IBootstrapRepsThread*>(ps)) merged = r->GetCompletedReps();
  }
  out << "Tree Length=" << length << "\n";
  if (bootstrap && merged < run.Info->BootReps) std::cerr << "Supports out of " << merged << " replicates.\n";
  for (int i = 0; i < result.Count(); ++i) out << NewickOf(*result.Items(i), names, bootstrap, merged) << "\n";
  return 0;
}


// orva_run parsimstats FILE TREEFILE [--site N] [--avgblens] [DATA ROWS]: statistics of the first
// tree of TREEFILE: "Tree Length=", the six indices, with --site N (from 1) the state set of each
// node as "State CLADE=LETTERS" (CLADE: the sorted names of the taxa below the node), with
// --avgblens the tree with averaged branch lengths as Newick.
int RunParsimStats(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2) throw EOrvaError("usage: orva_run parsimstats FILE TREEFILE [--site N] [--avgblens] [DATA ROWS]");
  int site = 0;
  bool avg = false;
  std::vector<std::string> dataRows;
  std::string substitutions;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--site") {
      if (i + 1 >= args.size()) throw EOrvaError("--site needs a value.");
      site = ParseWhole("--site", args[++i]);
    } else if (args[i] == "--avgblens") {
      avg = true;
    } else if (args[i].rfind("Substitutions Type=", 0) == 0) {
      substitutions = args[i].substr(19);
    } else if (IsDataRow(args[i].substr(0, args[i].find('=')))) {
      dataRows.push_back(args[i]);
    } else {
      throw EOrvaError("unknown option: " + args[i]);
    }
  }
  const auto run = LoadDataAndTree(args[0], args[1], dataRows, substitutions);
  const std::vector<std::string>& names = run->Names;
  const int sites = run->Sites;
  const bool amino = run->Amino;
  const TTreeData& tree = *run->List.Items(0);
  TComputeParsimInfo& info = run->Info;
  out << "Tree Length=" << info.ComputeTreeLength() << "\n";
  double v[6];
  info.ComputeIndices(v[0], v[1], v[2], v[3], v[4], v[5]);
  const char* labels[] = {"CI", "RI", "RC", "CI (informative sites)", "RI (informative sites)", "RC (informative sites)"};
  char buf[64];
  for (int i = 0; i < 6; ++i) {
    std::snprintf(buf, sizeof buf, "%.15g", v[i]);
    out << labels[i] << "=" << buf << "\n";
  }
  const int n = tree.NoOfOTUs();
  auto nodes = tree.NodeArray();
  if (site != 0) {
    if (site < 1 || site > sites) throw EOrvaError("--site must lie between 1 and " + std::to_string(sites) + ".");
    std::vector<std::uint32_t> states;
    info.ComputeAncStates(site - 1, states);
    const std::string letters = amino ? "ACDEFGHIKLMNPQRSTVWY" : "ATCG";
    std::vector<std::vector<std::string>> clade(static_cast<std::size_t>(2 * n - 1));
    auto below = [&](auto&& self, int x) -> std::vector<std::string>& {
      auto& c = clade[static_cast<std::size_t>(x)];
      if (!c.empty()) return c;
      if (x < n) {
        c.push_back(names[static_cast<std::size_t>(x)]);
      } else {
        for (int d : {nodes[static_cast<std::size_t>(x - n)].des1, nodes[static_cast<std::size_t>(x - n)].des2}) {
          auto& k = self(self, d);
          c.insert(c.end(), k.begin(), k.end());
        }
        std::sort(c.begin(), c.end());
      }
      return c;
    };
    for (int x = 0; x < 2 * n - 1; ++x) {
      std::string joined, set;
      for (const std::string& name : below(below, x)) joined += (joined.empty() ? "" : ",") + name;
      for (std::size_t b = 0; b < letters.size(); ++b)
        if (states[static_cast<std::size_t>(x)] >> b & 1u) set += letters[b];
      out << "State " << joined << "=" << set << "\n";
    }
  }
  if (avg) {
    std::vector<double> blens;
    info.ComputeAvgBranchLengths(blens);
    std::unique_ptr<TTreeData> averaged = tree.Clone();
    averaged->SetisBLen(true);
    for (int x = 0; x < 2 * n - 1 && x < static_cast<int>(blens.size()); ++x)
      if (x != n + tree.GetRootIndex()) averaged->SetBLen(x, blens[static_cast<std::size_t>(x)]);
    out << TreeToNewick(*averaged, names, false) << "\n";
  }
  return 0;
}

// orva_run ancstates FILE TREEFILE text|csv|xls|xlsx|ods [OUT] [DATA ROWS]: the Fitch state sets of
// every node at every site of the first tree of TREEFILE, exported as the tree explorer exports
// them. Rows: one per node (taxa first, then the internal nodes), index from 1, a taxon's name,
// an internal node's two children by index. Text goes to standard output without OUT.
int RunAncStates(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 3) throw EOrvaError("usage: orva_run ancstates FILE TREEFILE text|csv|xls|xlsx|ods [OUT] [DATA ROWS]");
  const std::vector<std::string> kinds{"text", "csv", "xls", "xlsx", "ods"};
  const auto kind = std::find(kinds.begin(), kinds.end(), args[2]);
  if (kind == kinds.end()) throw EOrvaError("unknown export kind \"" + args[2] + "\": text, csv, xls, xlsx or ods.");
  std::string file;
  std::vector<std::string> dataRows;
  std::string substitutions;
  for (std::size_t i = 3; i < args.size(); ++i) {
    const std::string name = args[i].substr(0, args[i].find('='));
    if (args[i].rfind("Substitutions Type=", 0) == 0) substitutions = args[i].substr(19);
    else if (args[i].find('=') != std::string::npos && IsDataRow(name)) dataRows.push_back(args[i]);
    else if (file.empty() && args[i].find('=') == std::string::npos) file = args[i];
    else throw EOrvaError("unknown option: " + args[i]);
  }
  if (file.empty() && *kind != "text") throw EOrvaError("a workbook export needs an OUT file.");
  const auto run = LoadDataAndTree(args[0], args[1], dataRows, substitutions);
  const std::vector<std::string>& names = run->Names;
  const TTreeData& tree = *run->List.Items(0);
  TComputeParsimInfo& info = run->Info;
  const int n = tree.NoOfOTUs();
  TAncStatesExportHeader header(2 * n - 1);
  for (int x = 0; x < 2 * n - 1; ++x) {
    auto& e = header.Items(x);
    e.SetNodeIndex(x + 1);
    if (x < n) {
      e.SetNodeLabel(names[static_cast<std::size_t>(x)]);
    } else {
      e.SetDes1(std::to_string(tree.NodeArray()[static_cast<std::size_t>(x - n)].des1 + 1));
      e.SetDes2(std::to_string(tree.NodeArray()[static_cast<std::size_t>(x - n)].des2 + 1));
    }
  }
  TParsimonyAncestralStatesExporter exporter(info, header, n, 2 * n - 1);
  exporter.DataFileName = args[0];
  if (*kind == "text" && file.empty()) {
    exporter.ComputeStates();
    for (const std::string& line : exporter.BuildTextLines()) out << line << "\n";
    return 0;
  }
  // the saving export types: text 3, CSV 5, XLS 7, XLSX 9, ODS 12
  const int types[] = {3, 5, 7, 9, 12};
  if (!exporter.Export(types[kind - kinds.begin()], file)) throw EOrvaError("The export wrote no file \"" + file + "\".");
  out << "Written\t" << file << "\n";
  return 0;
}

}  // namespace

TVerb AncStatesVerb() {
  return {"ancstates", "ancstates FILE TREEFILE text|csv|xls|xlsx|ods [OUT]  parsimony ancestral states of every node and site, exported",
          RunAncStates};
}

TVerb ParsimonyVerb() {
  return {"parsimony", "parsimony FILE [--seed N] [--tree TREEFILE [--blens]] OPTION...  maximum-parsimony trees and lengths",
          RunParsimony};
}

TVerb ParsimStatsVerb() {
  return {"parsimstats", "parsimstats FILE TREEFILE [--site N] [--avgblens]  parsimony length, indices, state sets, averaged branch lengths",
          RunParsimStats};
}

}  // namespace orva::run
