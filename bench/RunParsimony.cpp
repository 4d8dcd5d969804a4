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
#include "bench/RunCommandHost.h"
#include "bench/RunParsimData.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "data/MD_InputSeqData.h"
#include "data/MPrepareData.h"
#include "engines/parsimony/MComputeParsimInfo.h"
#include "engines/parsimony/MMPTreeSearchThread.h"
#include "engines/parsimony/MParsimBootstrap.h"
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

}  // namespace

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

void FillAncStatesHeader(const TDataAndTree& run, TAncStatesExportHeader& header) {
  const TTreeData& tree = *run.List.Items(0);
  const int n = tree.NoOfOTUs();
  for (int x = 0; x < 2 * n - 1 && x < header.Count(); ++x) {
    auto& e = header.Items(x);
    e.SetNodeIndex(x + 1);
    if (x < n) {
      e.SetNodeLabel(run.Names[static_cast<std::size_t>(x)]);
    } else {
      e.SetDes1(std::to_string(tree.NodeArray()[static_cast<std::size_t>(x - n)].des1 + 1));
      e.SetDes2(std::to_string(tree.NodeArray()[static_cast<std::size_t>(x - n)].des2 + 1));
    }
  }
}

namespace {

int RunParsimony(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) throw EOrvaError("usage: orva_run parsimony FILE [--seed N] [--tree TREEFILE [--blens]] OPTION...");
  const std::string file = args[0];
  int seed = -1;
  std::string treeFile;
  bool blens = false;
  std::vector<std::string> rows;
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
    if (!IsOptionRow(a)) throw EOrvaError("An option row is Name=Value, not \"" + a + "\".");
    rows.push_back(a);
  }

  if (!treeFile.empty()) {
    std::vector<std::string> dataRows;
    std::string substitutions;
    for (const std::string& row : rows) {
      std::string name, value;
      SplitOptionRow(row, name, value);
      if (name == "Substitutions Type") substitutions = value;
      else if (IsDataRow(name)) dataRows.push_back(row);
      else throw EOrvaError("unknown option: " + name);
    }
    std::vector<std::string> names;
    std::vector<std::vector<std::uint32_t>> codes;
    int sites = 0;
    const bool amino = LoadParsimCodes(file, dataRows, substitutions, names, codes, sites);
    TTreeList list;
    if (!list.ImportFromNewickFile(treeFile, &names)) throw EOrvaError("\"" + treeFile + "\" holds no tree over the data's taxa.");
    TMPTree tree(codes, sites, amino ? 32 : 8);
    for (int i = 0; i < list.Count(); ++i) {
      out << "Tree Length=" << tree.TreeLength(*list.Items(i)) << "\n";
      if (!blens) continue;
      std::unique_ptr<TTreeData> withLengths = list.Items(i)->Clone();
      tree.ComputeBranchLengths(*withLengths);
      out << TreeToNewick(*withLengths, names, false) << "\n";
    }
    return 0;
  }

  // The search runs as the menu command runs it: the rows are the user's choices in the
  // preferences, the runner stands in for the windows.
  // Nucleotides unless "Data Type" says otherwise, whatever the residues suggest.
  TOpenAnswers answers;
  answers.DataType = snNucleotide;
  TakeDataTypeRow(rows, answers);
  if (RowValue(rows, "Test of Phylogeny") == "Bootstrap method") AddDefaultRow(rows, "No. of Bootstrap Replications", "100");
  OpenActiveSeqData(file, answers);
  TRunnerCommandHost host;
  host.DataFileName = file;
  // The preferences offer no CNI search on random trees; the runner does (its rows are those of
  // the SPR search).
  for (std::string& row : rows)
    if (row == "MP Search Method=Close-Neighbor-Interchange (CNI) on Random Trees") {
      host.BeyondPreferences.push_back(row);
      row = "MP Search Method=Subtree-Pruning-Regrafting (SPR)";
    }
  host.Choices = OptionChoices(rows);
  host.AfterOptions = [seed](TAnalysisInfo& info) {
    if (info.MyTreePack) info.MyTreePack->RandSeed = seed < 0 ? 1 : seed;
  };
  int length = 0, merged = 0;
  bool finished = false;
  host.ThreadDone = [&](TORVAThread& thread, IThreadTerminator&) {
    finished = thread.Outcome() == toFinished;
    if (auto* mp = dynamic_cast<TMPTreeSearchThread*>(&thread)) {
      length = mp->ResultLength;
      if (auto* b = dynamic_cast<TBootstrapMPTreeSearchThread*>(mp)) merged = b->RepsMerged();
    } else if (auto* ps = dynamic_cast<TParsimSearchThread*>(&thread)) {
      length = ps->TotalLength();
      std::cerr << "Partial trees visited=" << ps->VisitCount << "\n";
      if (auto* r = dynamic_cast<IBootstrapRepsThread*>(ps)) merged = r->GetCompletedReps();
    }
  };
  TProcessPack request;
  request.AddProcessType(ppInfer);
  request.AddProcessType(ppMP);
  host.Perform(request);
  (void)finished;
  TAnalysisInfo& info = host.ShownInfo();
  const TTreeList& result = *info.MyOriTreeList;
  if (result.Count() == 0) throw EOrvaError("The search found no tree.");
  const bool bootstrap = info.MyTreePack->ContainsTreeType(ttBootstrap);
  const std::vector<std::string> names(info.MyTaxaNames.begin(), info.MyTaxaNames.end());
  out << "Tree Length=" << length << "\n";
  if (bootstrap && merged < info.BootReps) std::cerr << "Supports out of " << merged << " replicates.\n";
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
    } else if (std::string name, value; SplitOptionRow(args[i], name, value) && IsDataRow(name)) {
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
    std::string name, value;
    const bool row = SplitOptionRow(args[i], name, value);
    if (!row) name = args[i];
    if (args[i].rfind("Substitutions Type=", 0) == 0) substitutions = args[i].substr(19);
    else if (row && IsDataRow(name)) dataRows.push_back(args[i]);
    else if (file.empty() && !row) file = args[i];
    else throw EOrvaError("unknown option: " + args[i]);
  }
  if (file.empty() && *kind != "text") throw EOrvaError("a workbook export needs an OUT file.");
  const auto run = LoadDataAndTree(args[0], args[1], dataRows, substitutions);
  const TTreeData& tree = *run->List.Items(0);
  TComputeParsimInfo& info = run->Info;
  const int n = tree.NoOfOTUs();
  TAncStatesExportHeader header(2 * n - 1);
  FillAncStatesHeader(*run, header);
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
