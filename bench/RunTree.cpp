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
    const auto* row = static_cast<const double*>(otus[static_cast<std::size_t>(i)]->Data);
    double* out = d[static_cast<std::size_t>(i)].data();
    for (int j = 0; j < n; ++j) {
      const double v = i == j ? 0.0 : row[otus[static_cast<std::size_t>(j)]->Id];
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

enum TTreeMethod { tmNJ, tmUPGMA, tmME, tmOLS };
enum TTreeTest { ttestNone, ttestBootstrap, ttestInteriorBranch };

struct TTreeRequest {
  std::vector<std::string> Files;
  TTreeMethod Method = tmNJ;
  TTreeTest Test = ttestNone;
  int Reps = 100;
  int Threads = 0;  // 0: the default count
  int Seed = 1;
  std::string UserTreeFile;
  int UserTreeIndex = 0;  // with several files, file i takes the user tree file's tree i
};

struct TTreeOutcome {
  std::string Newick;
  std::string Note;
};

// The files, the seed and the option rows (read later by ReadOptionRows).
TTreeRequest ParseTreeRequest(const std::vector<std::string>& args, std::vector<std::string>& rows) {
  TTreeRequest r;
  if (args.empty()) throw EOrvaError("usage: orva_run tree FILE... [--seed N] OPTION...");
  std::size_t i = 0;
  for (; i < args.size() && args[i].find('=') == std::string::npos && args[i].rfind("--", 0) != 0; ++i)
    r.Files.push_back(args[i]);
  if (r.Files.empty()) throw EOrvaError("usage: orva_run tree FILE... [--seed N] OPTION...");
  for (; i < args.size(); ++i) {
    if (args[i] == "--seed") {
      if (++i >= args.size()) throw EOrvaError("--seed needs a number.");
      if (!TryStrToInt(Trim(args[i]), r.Seed)) throw EOrvaError("\"--seed\" needs a whole number, not \"" + args[i] + "\".");
      continue;
    }
    if (args[i].find('=') == std::string::npos) throw EOrvaError("An option row is Name=Value, not \"" + args[i] + "\".");
    rows.push_back(args[i]);
  }
  return r;
}

// The rows read into Info as the program reads them (Set: from sequences or from a matrix), and
// the tree part of the request taken from the run state.
void ReadTreeRows(TTreeRequest& request, TAnalysisInfo& info, TOptionRowSet set, const TStringList& rows,
                  bool isCoding) {
  const TDistTreeDlgOption operation = DistanceTreeOperation(rows);
  const TOptionRowsRead read = ReadOptionRows(info, set, operation, rows, isCoding);
  NameNotApplicable(read.NotApplicable);
  const TTreeType method = DistanceTreeMethod(read.Rows);
  request.Method = method == ttUPGMA ? tmUPGMA : method == ttME ? tmME : method == ttUseOLS ? tmOLS : tmNJ;
  const TTreeType test = info.MyTreePack->TestType();
  request.Test = test == ttBootstrap ? ttestBootstrap : test == ttCPTest ? ttestInteriorBranch : ttestNone;
  request.Reps = info.MyTreePack->BootReps;
  request.Threads = OptionValue(read.Rows, "Number of Threads") ? info.NumThreads : 0;
  request.UserTreeFile = info.UserTreeFile;
  if (const auto use = OptionValue(read.Rows, "Tree to Use"); use && *use != "Use tree from file")
    throw EOrvaError("Only \"Tree to Use=Use tree from file\" is offered here.");
  if (request.Method == tmOLS && request.UserTreeFile.empty())
    throw EOrvaError("Ordinary least squares needs \"User Tree File\".");
}

// The thread of the request on List's first tree (its taxa already named) and D.
std::unique_ptr<TCustomTreeSearchThread> MakeTreeThread(const TTreeRequest& request, TTreeList& list,
                                                        PDistanceMatrix& d, IBootDistComputer* distances) {
  TTreeData* tree = list.Items(0);
  if (request.Test == ttestInteriorBranch) {
    auto t = std::make_unique<TBootstrapUserTreeDistThread>(&list, &d);
    t->TreeMethod = request.Method == tmNJ ? 1 : request.Method == tmME ? 2 : 0;
    if (request.Method == tmUPGMA) throw EOrvaError("The interior-branch test is offered for NJ, ME and a user tree.");
    t->NoOfReps = request.Reps;
    t->RunSeed = request.Seed;
    t->SetDistComputer(distances);
    return t;
  }
  if (request.Test == ttestBootstrap) {
    std::unique_ptr<TBootstrapCustomTreeThread> t;
    if (request.Method == tmUPGMA) t = std::make_unique<TBootstrapUPGMAThread>(tree, &d);
    else if (request.Method == tmNJ) t = std::make_unique<TBootstrapNJThread>(tree, &d);
    else if (request.Method == tmME) t = std::make_unique<TBootstrapMEThread>(&list, &d);
    else throw EOrvaError("A bootstrap of least-squares branch lengths is the interior-branch test.");
    if (request.Threads > 0) t->SetNoOfThreads(request.Threads);
    t->NoOfReps = request.Reps;
    t->RunSeed = request.Seed;
    t->SetDistComputer(distances);
    return t;
  }
  switch (request.Method) {
    case tmUPGMA: return std::make_unique<TUPGMATreeSearchThread>(tree, &d);
    case tmNJ: return std::make_unique<TNJTreeSearchThread>(tree, &d);
    case tmME: {
      auto t = std::make_unique<TMETreeSearchThread>(&list, &d);
      t->SetInitialTreeByNJ(true);
      t->SetMaxTrees(1);
      return t;
    }
    case tmOLS: return std::make_unique<TOLSBLenThread>(&list, &d);
  }
  throw EOrvaError("Unknown tree method.");
}

std::string TreeThreadNote(const TCustomTreeSearchThread& thread) {
  if (const auto* boot = dynamic_cast<const TBootstrapCustomTreeThread*>(&thread)) return boot->PartialNote();
  return "";
}

TTreeOutcome RunDistanceTreeOutcome(const TTreeRequest& request, PDistanceMatrix& d, const std::vector<std::string>& names,
                                    IBootDistComputer* distances) {
  const int n = static_cast<int>(names.size());
  TTreeList list;
  if (request.Method == tmOLS && !request.UserTreeFile.empty()) {
    ReadUserTree(request.UserTreeFile, request.UserTreeIndex, names, list);
  } else {
    list.OTUNames = names;
    list.Add(std::make_unique<TTreeData>(n, true, false, false));
  }
  std::unique_ptr<TCustomTreeSearchThread> thread = MakeTreeThread(request, list, d, distances);
  thread->Start();
  thread->WaitFor();
  TTreeOutcome outcome;
  if (thread->Outcome() == toFailed) throw EOrvaError(thread->FatalError().Message);
  if (!thread->HasResult()) throw EOrvaError("The tree search was stopped before it finished.");
  outcome.Newick = TreeToNewick(*thread->TreeData, names, request.Test != ttestNone);
  outcome.Note = TreeThreadNote(*thread);
  return outcome;
}

std::string RunDistanceTree(const TTreeRequest& request, PDistanceMatrix& d, const std::vector<std::string>& names,
                            IBootDistComputer* distances) {
  const TTreeOutcome outcome = RunDistanceTreeOutcome(request, d, names, distances);
  if (!outcome.Note.empty()) std::cerr << outcome.Note << "\n";
  return outcome.Newick;
}

// Distances of sequence data by the chosen model, then the tree; the bootstrap and the
// interior-branch test recompute them per replicate with copies of the same computer.
std::string TreeFromSequences(TTreeRequest request, TD_InputSeqData& data, const TStringList& rows) {
  TProcessPack process;
  process.AddProcessType(DistanceTreeOperation(rows) == dtdoOLSInteriorBranchTest ? ppOLSInteriorBranchTest : ppInfer);
  TAnalysisInfo info;
  info.SetMyProcessPack(&process);
  ReadTreeRows(request, info, orsDistanceTree, rows, data.IsCoding);
  process.CheckDistanceData(*info.MyDistPack);
  PrepareForDistances(info, data);
  const int n = info.NoOfSeqs;
  if (n < 2) throw EOrvaError("A tree needs at least 2 taxa.");
  std::unique_ptr<TSeqDistBase> engine = DistanceComputer(info, data.GetCodeTable());
  PDistanceMatrix d = CreateSquareMatrix(n);
  engine->SetUp(info.MySeqs, info.NoOfSites, d);
  engine->AbortOnInvalid = true;  // a pair that cannot be computed ends the tree analysis
  TSeqDistBootComputer replicates(*engine, &d);
  ComputeWithPack(*engine, info);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) d[j][i] = d[i][j];
  return RunDistanceTree(request, d, info.MyTaxaNames, &replicates);
}

int RunTree(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  TOpenAnswers answers = TakeOpenAnswers(args);
  std::vector<std::string> rows;
  const TTreeRequest request = ParseTreeRequest(args, rows);
  CodingAnswers(rows, answers);
  for (std::size_t i = 0; i < request.Files.size(); ++i) {
    TTreeRequest one = request;
    one.UserTreeIndex = static_cast<int>(i);
    const std::string& file = request.Files[i];
    const TOpenedData data = OpenActiveData(file, answers);
    if (data.Seq != nullptr) {
      out << TreeFromSequences(one, *data.Seq, rows) << "\n";
      continue;
    }
    for (const std::string& row : rows) {
      const std::string name = row.substr(0, row.find('='));
      const auto& matrixRows = DefaultOptionRows(orsMatrixTree);
      if (std::none_of(matrixRows.begin(), matrixRows.end(), [&](const auto& d) { return d.first == name; }))
        throw EOrvaError("\"" + row + "\" does not apply to a distance matrix.");
    }
    TAnalysisInfo info;
    ReadTreeRows(one, info, orsMatrixTree, rows, false);
    if (one.Test != ttestNone)
      throw EOrvaError("A test of phylogeny resamples sites, so it needs sequence data, not a distance matrix.");
    std::vector<std::string> names;
    PDistanceMatrix d;
    DistanceMatrixOf(*data.Dist, file, names, d, false);
    out << RunDistanceTree(one, d, names, nullptr) << "\n";
  }
  return 0;
}

}  // namespace

TVerb TreeVerb() {
  return {"tree", "orva_run tree FILE... [--seed N] OPTION...", RunTree};
}

}  // namespace orva::run
