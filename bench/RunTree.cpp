// orva_run tree FILE... [--seed N] OPTION...: the distance tree of each FILE as one Newick line, rooted as
// the analysis stores it (UPGMA at its root, neighbour-joining in the middle of the last join,
// minimum evolution and least squares on the last taxon's branch), branch lengths with 15
// significant digits. With "Test of Phylogeny=Bootstrap method" each internal branch is labelled
// with the number of replicate trees that hold its split (a stopped or partly failed run says on
// standard error out of how many); with "Interior-branch test" with its confidence in percent.
//
// FILE is any data file the program opens (RunOpen.h; the flags answer the readers' questions): a
// distance matrix, or nucleotide sequences whose distances come from the distance rows ("Model/Method", "Gaps/Missing Data Treatment", ...
// as for the distance verb; default the Maximum Composite Likelihood with pairwise deletion).
// Tree rows:
//   "Statistical Method" = "Neighbor-joining" (default), "UPGMA", "Minimum Evolution method",
//                          "Ordinary Least Squares" (the user tree's OLS branch lengths)
//   "Tree to Use" = "Use tree from file", "User Tree File" = a Newick file (least squares; with
//                   several FILEs its i-th tree goes with the i-th file)
//   "Test of Phylogeny" = "None", "Bootstrap method", "Interior-branch test"
//   "No. of Bootstrap Replications", "Number of Threads"
#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MOptionList.h"
#include "analysis/options/MOptionRows.h"
#include "analysis/options/MProcessPack.h"
#include "bench/RunCommandHost.h"
#include "dispatch/ProcessTreeCmds.h"
#include "engines/distance/MDistTreeThreads.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MParallelMatrix.h"
#include "core/MStringUtils.h"
#include "core/MSystemInfo.h"
#include "engines/distance/MBootstrapTreeThreads.h"
#include "engines/distance/MNucDist.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "tree/MNewickWriter.h"

namespace orva::run {

void ReadUserTree(const std::string& file, int index, const std::vector<std::string>& names, TTreeList& list) {
  list.Clear();
  if (!list.ImportFromNewickFile(file, &names)) throw EOrvaError("\"" + file + "\" holds no tree over the data's taxa.");
  if (index >= list.Count()) throw EOrvaError("\"" + file + "\" holds fewer trees than there are data files.");
  while (list.Count() > index + 1) list.Delete(list.Count() - 1);
  while (list.Count() > 1) list.Delete(0);
  if (list.NoOfOTUs() != static_cast<int>(names.size()))
    throw EOrvaError("The user tree has " + std::to_string(list.NoOfOTUs()) + " taxa, the data " +
                     std::to_string(names.size()) + ".");
  if (!list.Items(0)->isBLen()) list.SetisBLen(true);
}

std::string TreeToNewick(const TTreeData& tree, const std::vector<std::string>& names, bool supports) {
  TNewickStyle style;
  style.Length = [](double v) { return FloatToStrGeneral(v, 15); };
  if (supports) style.NodeText = [&](int node, bool) { return FloatToStrGeneral(tree.Stats(node), 15); };
  return WriteNewick(tree, names, style);
}

namespace {

// The taxon names and the full matrix of the active distance data; a missing distance is refused,
// or with KeepMissing stored as -1.
void DistanceMatrixOf(const TD_InputDistdata& data, const std::string& file, std::vector<std::string>& names,
                      PDistanceMatrix& d, bool keepMissing) {
  const int n = data.NoOfTaxa;
  if (n < 2) throw EOrvaError("A tree needs at least 2 taxa.");
  names.clear();
  std::vector<const TOtuInfo*> otus;
  for (int i = 0; i < n; ++i) {
    otus.push_back(data.OtuInfos->Otu(i));
    names.push_back(otus.back()->Name);
  }
  // The rows are copied on the machine's threads; the first missing distance in row order is
  // the one named.
  const int threads = GetNoOfProcessors();
  d = CreateDistanceMatrixOnThreads(n, true, threads);
  std::atomic<bool> missing{false};
  ForEachRowOnThreads(n, threads, [&](int i) {
    const TOtuInfo& a = *otus[static_cast<std::size_t>(i)];
    double* out = d[static_cast<std::size_t>(i)].data();
    for (int j = 0; j < n; ++j) {
      // The data keep a lower triangle by Id: the pair sits in the row of the larger Id.
      const TOtuInfo& b = *otus[static_cast<std::size_t>(j)];
      const double v = i == j ? 0.0 : a.Id >= b.Id ? static_cast<const double*>(a.Data)[b.Id] : static_cast<const double*>(b.Data)[a.Id];
      if (v <= InvalidDistance) missing = true;
      out[j] = v <= InvalidDistance ? -1 : v;
    }
  });
  if (!missing || keepMissing) return;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j && data.GetDistance(i, j) <= InvalidDistance)
        throw EOrvaError("The distance of " + names[static_cast<std::size_t>(i)] + " and " +
                         names[static_cast<std::size_t>(j)] + " in \"" + file + "\" is missing.");
}

}  // namespace

void ReadDistanceFile(const std::string& file, std::vector<std::string>& names, PDistanceMatrix& d, bool keepMissing) {
  const TOpenedData data = OpenActiveData(file, TOpenAnswers());
  if (data.Dist == nullptr)
    throw EOrvaError("\"" + file + "\" is not a distance matrix; trees from sequences need the distance engine.");
  DistanceMatrixOf(*data.Dist, file, names, d, keepMissing);
}

namespace {

// The tree of one file through the dispatcher, as the menu's distance-tree commands run it: the
// rows are the user's choices in the preferences, "Statistical Method" chooses the command (the
// preferences show it read-only). With the bootstrap or the interior-branch test each internal
// branch carries its count or confidence.
std::string TreeOfFile(const std::string& file, const TOpenAnswers& answers, std::vector<std::string> rows, int seed,
                       const std::string& userTreeFile) {
  OpenActiveData(file, answers);
  const std::string method = RowValue(rows, "Statistical Method");
  const std::string test = RowValue(rows, "Test of Phylogeny");
  std::vector<std::string> choices, beyond;
  for (const std::string& row : rows) {
    std::string name, value;
    SplitOptionRow(row, name, value);
    if (name == "Statistical Method") continue;
    // The preferences offer no difference of components for a tree; the runner does.
    if (name == "Substitutions to Include" && value.rfind("Difference", 0) == 0) {
      beyond.push_back(row);
      continue;
    }
    if (name == "User Tree File") {
      choices.push_back("User Tree File=" + userTreeFile);
      continue;
    }
    choices.push_back(row);
  }
  if (test == "Bootstrap method" || test == "Interior-branch test")
    AddDefaultRow(choices, "No. of Bootstrap Replications", "100");
  TProcessPack request;
  if (method == "Ordinary Least Squares") {
    if (userTreeFile.empty()) throw EOrvaError("Ordinary least squares needs \"User Tree File\".");
    if (test == "Interior-branch test") {
      request.AddProcessType(ppOLSInteriorBranchTest);
    } else {
      request.AddProcessType(ppAnalyzeUserTree);
      request.AddProcessType(ppLeastSquares);
    }
  } else {
    request.AddProcessType(ppInfer);
    if (method.empty() || method == "Neighbor-joining") request.AddProcessType(ppNJ);
    else if (method == "UPGMA") request.AddProcessType(ppUPGMA);
    else if (method == "Minimum Evolution method") request.AddProcessType(ppME);
    else throw EOrvaError("Unknown value of \"Statistical Method\": \"" + method + "\".");
  }
  TRunnerCommandHost host;
  host.DataFileName = file;
  host.Choices = OptionChoices(choices);
  host.BeyondPreferences = beyond;
  host.AfterOptions = [seed](TAnalysisInfo& info) {
    if (info.MyTreePack) info.MyTreePack->RandSeed = seed;
  };
  // The tree as the search left it: the display's data coverage joins the two root branches of
  // the tree it shows.
  std::string newick;
  host.ThreadDone = [&newick](TORVAThread& thread, IThreadTerminator& terminator) {
    auto* search = dynamic_cast<TCustomTreeSearchThread*>(&thread);
    auto* tree = dynamic_cast<TTreeThreadTerminator*>(&terminator);
    if (!search || !tree || !tree->Run() || !search->HasResult()) return;
    const TAnalysisInfo& info = *tree->Run()->Info;
    const std::vector<std::string> names(info.MyTaxaNames.begin(), info.MyTaxaNames.end());
    const bool supports = info.MyTreePack->ContainsTreeType(ttBootstrap) || info.MyTreePack->ContainsTreeType(ttCPTest);
    newick = TreeToNewick(*search->TreeData, names, supports);
  };
  host.Perform(request);
  host.ShownInfo();  // raises what went wrong when nothing was shown
  return newick;
}

// With several files and a user tree file, file i takes the file's tree i (in a file of its own).
std::string UserTreeOfFile(const std::string& userTreeFile, std::size_t index, std::size_t files,
                           const std::string& folder) {
  if (userTreeFile.empty() || files == 1) return userTreeFile;
  TTreeList list;
  if (!list.ImportFromNewickFile(userTreeFile, nullptr)) throw EOrvaError("\"" + userTreeFile + "\" holds no tree.");
  if (static_cast<int>(index) >= list.Count())
    throw EOrvaError("\"" + userTreeFile + "\" holds fewer trees than there are data files.");
  const std::string one = folder + "/user_tree_" + std::to_string(index) + ".nwk";
  if (!list.ExportToNewickFile(static_cast<int>(index), one, list.isBLen(), false, 0.0))
    throw EOrvaError("The user tree could not be written to \"" + one + "\".");
  return one;
}

int RunTree(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  TOpenAnswers answers = TakeOpenAnswers(args);
  const char* const usage = "usage: orva_run tree FILE... [--seed N] OPTION...";
  std::vector<std::string> files, rows;
  int seed = 1;
  std::size_t i = 0;
  for (; i < args.size() && !IsOptionRow(args[i]) && args[i].rfind("--", 0) != 0; ++i) files.push_back(args[i]);
  if (files.empty()) throw EOrvaError(usage);
  for (; i < args.size(); ++i) {
    if (args[i] == "--seed") {
      if (++i >= args.size()) throw EOrvaError("--seed needs a number.");
      if (!TryStrToInt(Trim(args[i]), seed)) throw EOrvaError("\"--seed\" needs a whole number, not \"" + args[i] + "\".");
      continue;
    }
    if (!IsOptionRow(args[i])) throw EOrvaError("An option row is Name=Value, not \"" + args[i] + "\".");
    rows.push_back(args[i]);
  }
  CodingAnswers(rows, answers);
  const std::string userTreeFile = RowValue(rows, "User Tree File");
  const std::string folder = RunnerTempFolder();
  for (std::size_t f = 0; f < files.size(); ++f)
    out << TreeOfFile(files[f], answers, rows, seed, UserTreeOfFile(userTreeFile, f, files.size(), folder)) << "\n";
  return 0;
}

}  // namespace

TVerb TreeVerb() {
  return {"tree", "orva_run tree FILE... [--seed N] OPTION...", RunTree};
}

}  // namespace orva::run
