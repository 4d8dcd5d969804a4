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
#include <charconv>
#include <iostream>
#include <memory>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MOptionRows.h"
#include "analysis/options/MProcessPack.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "engines/distance/MBootstrapTreeThreads.h"
#include "engines/distance/MNucDist.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"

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
  const int n = tree.NoOfOTUs();
  const int root = tree.GetRootIndex();
  if (root < 0) throw EOrvaError("The tree has no root.");
  auto nodes = tree.NodeArray();
  std::string out;
  auto write = [&](auto&& self, int node) -> void {
    if (node < n) {
      out += TTreeList::GetNewickName(names[static_cast<std::size_t>(node)]);
    } else {
      const TInternalNode& nd = nodes[static_cast<std::size_t>(node - n)];
      out += '(';
      self(self, nd.des1);
      out += ',';
      self(self, nd.des2);
      out += ')';
      if (supports && node != n + root) out += FloatToStrGeneral(tree.Stats(node), 15);
    }
    if (node != n + root) out += ':' + FloatToStrGeneral(tree.BLen(node), 15);
  };
  write(write, n + root);
  return out + ";";
}

namespace {

// The taxon names and the full matrix of the active distance data; a missing distance is refused,
// or with KeepMissing stored as -1.
void DistanceMatrixOf(const TD_InputDistdata& data, const std::string& file, std::vector<std::string>& names,
                      PDistanceMatrix& d, bool keepMissing) {
  const int n = data.NoOfTaxa;
  if (n < 2) throw EOrvaError("A tree needs at least 2 taxa.");
  names.clear();
  d = CreateSquareMatrix(n);
  for (int i = 0; i < n; ++i) {
    names.push_back(data.OtuInfos->Otu(i)->Name);
    for (int j = 0; j < n; ++j) {
      if (i == j) continue;
      const double v = data.GetDistance(i, j);
      if (v <= InvalidDistance && keepMissing) {
        d[i][j] = -1;
        continue;
      }
      if (v <= InvalidDistance)
        throw EOrvaError("The distance of " + data.OtuInfos->Otu(i)->Name + " and " + data.OtuInfos->Otu(j)->Name +
                         " in \"" + file + "\" is missing.");
      d[i][j] = v;
    }
  }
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

int ParseInt(const std::string& name, const std::string& text) {
  int v = 0;
  const std::string t = Trim(text);
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size()) throw EOrvaError("\"" + name + "\" needs a whole number, not \"" + text + "\".");
  return v;
}

TTreeRequest ParseTreeRequest(const std::vector<std::string>& args, std::vector<std::string>* otherRows) {
  TTreeRequest r;
  if (args.empty()) throw EOrvaError("usage: orva_run tree FILE... [--seed N] OPTION...");
  std::size_t i = 0;
  for (; i < args.size() && args[i].find('=') == std::string::npos && args[i].rfind("--", 0) != 0; ++i)
    r.Files.push_back(args[i]);
  if (r.Files.empty()) throw EOrvaError("usage: orva_run tree FILE... [--seed N] OPTION...");
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--seed") {
      if (++i >= args.size()) throw EOrvaError("--seed needs a number.");
      r.Seed = ParseInt("--seed", args[i]);
      continue;
    }
    const std::size_t eq = a.find('=');
    if (eq == std::string::npos) throw EOrvaError("An option row is Name=Value, not \"" + a + "\".");
    const std::string name = a.substr(0, eq), value = a.substr(eq + 1);
    if (name == "Statistical Method") {
      if (value == "Neighbor-joining") r.Method = tmNJ;
      else if (value == "UPGMA") r.Method = tmUPGMA;
      else if (value == "Minimum Evolution method") r.Method = tmME;
      else if (value == "Ordinary Least Squares") r.Method = tmOLS;
      else throw EOrvaError("Unknown value of \"Statistical Method\": \"" + value + "\".");
    } else if (name == "Test of Phylogeny") {
      if (value == "None") r.Test = ttestNone;
      else if (value == "Bootstrap method") r.Test = ttestBootstrap;
      else if (value == "Interior-branch test") r.Test = ttestInteriorBranch;
      else throw EOrvaError("Unknown value of \"Test of Phylogeny\": \"" + value + "\".");
    } else if (name == "No. of Bootstrap Replications") {
      r.Reps = ParseInt(name, value);
      if (r.Reps < 1) throw EOrvaError("\"No. of Bootstrap Replications\" must be at least 1.");
    } else if (name == "Number of Threads") {
      r.Threads = ParseInt(name, value);
      if (r.Threads < 1) throw EOrvaError("\"Number of Threads\" must be at least 1.");
    } else if (name == "Tree to Use") {
      if (value != "Use tree from file") throw EOrvaError("Only \"Tree to Use=Use tree from file\" is offered here.");
    } else if (name == "User Tree File") {
      r.UserTreeFile = value;
    } else if (otherRows) {
      otherRows->push_back(a);
    } else {
      throw EOrvaError("Unknown option row \"" + name + "\".");
    }
  }
  if (r.Method == tmOLS && r.UserTreeFile.empty())
    throw EOrvaError("Ordinary least squares needs \"User Tree File\".");
  return r;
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

TDistTreeDlgOption TreeOperation(const TTreeRequest& request) {
  if (request.Test == ttestInteriorBranch) return dtdoOLSInteriorBranchTest;
  switch (request.Method) {
    case tmUPGMA: return dtdoUPGMATree;
    case tmME: return dtdoMETree;
    case tmOLS: return dtdoOLSComputeUserTreeBLens;
    case tmNJ: break;
  }
  return dtdoNJTree;
}

// Distances of sequence data by the chosen model, then the tree; the bootstrap and the
// interior-branch test recompute them per replicate with copies of the same computer.
std::string TreeFromSequences(const TTreeRequest& request, TD_InputSeqData& data, const TStringList& rows) {
  const TDistTreeDlgOption operation = TreeOperation(request);
  TProcessPack process;
  process.AddProcessType(request.Test == ttestInteriorBranch ? ppOLSInteriorBranchTest : ppInfer);
  TAnalysisInfo info;
  info.SetMyProcessPack(&process);
  NameNotApplicable(ReadOptionRows(info, orsDistanceTree, operation, rows, data.IsCoding).NotApplicable);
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
  std::vector<std::string> distanceRows;
  const TTreeRequest request = ParseTreeRequest(args, &distanceRows);
  CodingAnswers(distanceRows, answers);
  for (std::size_t i = 0; i < request.Files.size(); ++i) {
    TTreeRequest one = request;
    one.UserTreeIndex = static_cast<int>(i);
    const std::string& file = request.Files[i];
    const TOpenedData data = OpenActiveData(file, answers);
    if (data.Seq != nullptr) {
      out << TreeFromSequences(one, TranslatableData(*data.Seq, file, answers, distanceRows), distanceRows) << "\n";
      continue;
    }
    if (!distanceRows.empty()) throw EOrvaError("\"" + distanceRows.front() + "\" does not apply to a distance matrix.");
    if (request.Test != ttestNone)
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
