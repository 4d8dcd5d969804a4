/*
 * Reads gene and species trees, prepares them for a gene duplication search, runs that search and
 * passes its outcome to the caller's sinks. The first tree of a list becomes an array of linked
 * nodes, leaves first, and species names reach the leaves through lines of the form name=species.
 * Rerooting renumbers inner nodes, so an array linked before RootTreeOnNode no longer matches the
 * tree and has to be linked again. At launch the trees and nodes are moved into the thread and the
 * analysis info into the run, so a launch record serves one search. When the thread ends, its
 * success, error text and stop state decide which sink, if any, receives the run.
 */
#include "dispatch/MGeneDupsWizardSteps.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <unordered_map>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MProcessPack.h"
#include "analysis/options/MTreePack.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MTextCompare.h"
#include "dispatch/MAnalysisRun.h"
#include "dispatch/MResultDisplay.h"
#include "dispatch/MToolThreadLaunchers.h"
#include "engines/distance/MGeneDuplicationThread.h"
#include "tree/MTreeData.h"

namespace orva {

namespace {

// The request every launched run refers to: it lives as long as the process, so no result
// window ever points into the wizard that prepared the run.
TProcessPack* GeneDupsRequest() {
  // Built on the first call, once even if several threads arrive together, and deliberately not
  // deleted. All runs share this one pack, so a change made through the pointer would show in each
  // of them.
  static TProcessPack* request = [] {
    auto* pack = new TProcessPack();
    pack->AddProcessType(ppInferGeneDups);
    return pack;
  }();
  return request;
}

}  // namespace

// The request passed in is ignored; the info gets the process-wide pack instead. The tree list
// starts empty and is filled by ReadGeneTreeFile.
std::unique_ptr<TAnalysisInfo> NewGeneDupsAnalysisInfo(const TProcessPack& /*Request*/, const std::string& DataFileName) {
  auto info = std::make_unique<TAnalysisInfo>();
  info->DataFilename = DataFileName;
  info->MarkGeneDupsTree(true);
  info->SetMyProcessPack(GeneDupsRequest());
  info->MyTreePack = std::make_unique<TTreePack>();
  info->InitialUsrOperation = dtdoGeneDupInference;
  info->SetMyOriTreeList(std::make_unique<TTreeList>());
  return info;
}

void ReadGeneTreeFile(const std::string& FileName, TAnalysisInfo& Info) {
  std::error_code ec;
  // With the error code overload a file system error does not throw but counts as a missing file.
  // The test comes before Clear, so a wrong path leaves trees loaded earlier in place, while a
  // file that fails to parse has already cost them.
  if (FileName.empty() || !std::filesystem::is_regular_file(FileName, ec))
    throw EOrvaError("The specified gene tree file does not exist");
  if (!Info.MyOriTreeList) Info.SetMyOriTreeList(std::make_unique<TTreeList>());
  TTreeList& list = *Info.MyOriTreeList;
  list.Clear();
  if (!list.ImportFromNewickFile(FileName, nullptr, true) || list.Count() == 0)
    throw EOrvaError(list.ImportError().empty() ? std::string("failed to parse gene tree") : list.ImportError());
  // Reached only after a successful import, so a failed read leaves the previous taxa names
  // standing.
  Info.MyTaxaNames = list.OTUNames;
}

void ReadSpeciesTreeFile(const std::string& FileName, TTreeList& List) {
  // The old trees go before the new file is tried: after a failure the caller can't fall back on
  // them. A file that imports without error but yields no tree is a failure too.
  List.Clear();
  if (!List.ImportFromNewickFile(FileName, nullptr, true) || List.Count() == 0)
    throw EOrvaError(
        "Failed to parse the species tree. Either it is not formatted correctly or the provided species names do not "
        "match those in the tree file");
}

TSimpleTreeNodeArray NewTreeNodes(int NoOfTaxa) {
  TSimpleTreeNodeArray nodes;
  // A rooted binary tree of N leaves has N - 1 inner nodes: 4 taxa give 7 nodes, leaves 0 to 3 and
  // inner nodes 4 to 6. Zero or negative counts give an empty array.
  const int count = NoOfTaxa > 0 ? 2 * NoOfTaxa - 1 : 0;
  nodes.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) nodes.push_back(std::make_unique<TSimpleTreeNode>());
  ResetTreeNodes(nodes, NoOfTaxa);
  return nodes;
}

// Clears the nodes in place, so pointers to them stay valid but their links and names are gone. N
// is the number of leaves: positions below it become OTUs, the rest inner nodes.
void ResetTreeNodes(TSimpleTreeNodeArray& Nodes, int N) {
  for (std::size_t i = 0; i < Nodes.size(); ++i) {
    TSimpleTreeNode& nd = *Nodes[i];
    nd.Index = static_cast<int>(i);
    nd.Ancestor = nd.Des1 = nd.Des2 = nullptr;
    nd.IsGeneDuplication = nd.IsSpeciation = nd.AuxFlag = false;
    nd.IsOTU = static_cast<int>(i) < N;
    nd.Depth = nd.AuxIndex = nd.AuxNumber = -1;
    nd.AuxList.clear();
    nd.Name.clear();
    nd.AuxText.clear();
    nd.SetSpeciesName("");
    for (std::string& t : nd.AuxTexts) t.clear();
  }
}

void LinkTreeNodes(TSimpleTreeNodeArray& Nodes, const TTreeList& List, bool IsGeneTree, int N) {
  if (List.Count() == 0) throw EOrvaError("There is no tree to link.");
  const TTreeData& tree = *List.Items(0);
  if (N != tree.NoOfOTUs() || N < 2)
    throw EOrvaError("The tree has " + std::to_string(tree.NoOfOTUs()) + " taxa, not " + std::to_string(N) + ".");
  // An array of the wrong size is replaced as a whole, which destroys the old nodes and leaves
  // pointers to them dangling. With the right size the node objects are reused.
  if (static_cast<int>(Nodes.size()) != 2 * N - 1) Nodes = NewTreeNodes(N);
  ResetTreeNodes(Nodes, N);
  // The links as the search makes them (species names are set below, as this wizard names them).
  LinkSimpleTreeNodes(Nodes, tree, std::vector<std::string>(static_cast<std::size_t>(N)));
  // This has to follow the linking: after the reset no node has an ancestor, so an earlier search
  // would flag leaf 0 as the root.
  for (auto& nd : Nodes)
    if (!nd->Ancestor) {
      nd->AuxFlag = true;  // the root flag
      break;
    }
  for (int i = 0; i < N; ++i) {
    TSimpleTreeNode& nd = *Nodes[static_cast<std::size_t>(i)];
    if (IsGeneTree)
      nd.Name = List.OTUName(i);
    else
      nd.SetSpeciesName(LowerAscii(List.SpeciesName(i)));
  }
}

// Finds the flag LinkTreeNodes sets; null for an empty array or one that was only reset.
TSimpleTreeNode* FlaggedRoot(const TSimpleTreeNodeArray& Nodes) {
  for (const auto& nd : Nodes)
    if (nd->AuxFlag) return nd.get();
  return nullptr;
}

bool SpeciesNamesFromTreeList(const TTreeList& List, TStringList& Map) {
  // Cleared first, so a false result comes with an empty map and not with lines of an earlier
  // tree.
  Map.clear();
  const std::vector<std::string>* species = List.SpeciesNames();
  if (!species || species->empty()) return false;
  for (std::size_t i = 0; i < species->size(); ++i) Map.push_back(List.OTUName(static_cast<int>(i)) + "=" + (*species)[i]);
  return true;
}

void AssignLeafSpeciesNames(TSimpleTreeNodeArray& Nodes, const TStringList& Map, int N) {
  // The first line of each name (ignoring case), looked up through a hash.
  std::unordered_map<std::string, std::size_t> first;
  first.reserve(Map.size());
  for (std::size_t k = 0; k < Map.size(); ++k) {
    const std::size_t eq = Map[k].find('=');
    // emplace keeps the entry already there, so of two lines for the same name the first wins. A
    // line without '=' is filed under the empty name.
    first.emplace(LowerAscii(eq == std::string::npos ? std::string() : Map[k].substr(0, eq)), k);
  }
  for (int i = 0; i < N && i < static_cast<int>(Nodes.size()); ++i) {
    TSimpleTreeNode& nd = *Nodes[static_cast<std::size_t>(i)];
    const auto it = first.find(LowerAscii(nd.Name));
    // For a line without '=' find gives npos, and npos + 1 wraps to 0, so the whole line is taken
    // as the species. Leaves whose name is not in the map keep the species name they had.
    if (it != first.end()) nd.SetSpeciesName(Map[it->second].substr(Map[it->second].find('=') + 1));
  }
}

// Keeps the number and order of the lines. Only the species part is cleaned; the taxon name stays
// as written so that it can still be matched with the tree's names. A line without '=' counts as a
// species alone and comes out as "=" plus the cleaned text.
TStringList CleanSpeciesMap(const TStringList& DialogMap) {
  TStringList map;
  map.reserve(DialogMap.size());
  for (const std::string& line : DialogMap) {
    const std::size_t eq = line.find('=');
    std::string name = eq == std::string::npos ? std::string() : line.substr(0, eq);
    std::string value = eq == std::string::npos ? line : line.substr(eq + 1);
    CleanTaxonName(value);  // accented species names keep their letters
    map.push_back(name + "=" + value);
  }
  return map;
}

void ApplySpeciesMap(TTreeList& List, const TStringList& Map) {
  for (const std::string& line : Map) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || List.IndexOfOtuName(line.substr(0, eq)) < 0) continue;  // not a taxon of the tree
    List.SetSpeciesName(line.substr(eq + 1), line.substr(0, eq));
  }
}

// The check runs one way: each species of the gene trees must be in the species tree, while extra
// species there are accepted. Case is ignored on both sides. When the gene trees carry no species
// names the result is false and Msg is left as it was.
bool ValidateSpeciesTree(const TTreeList& GeneTrees, const TTreeList& SpeciesTrees, std::string& Msg) {
  std::set<std::string> a;  // sorted, without duplicates; kept as written for the message
  std::set<std::string> lowerA;
  if (const std::vector<std::string>* species = GeneTrees.SpeciesNames(); species && GeneTrees.HasSpeciesNames())
    for (std::string s : *species) {
      CleanTaxonName(s);
      // The lower-case set decides what is new, so "Mouse" followed by "mouse" leaves only
      // "Mouse", the first spelling, for the message.
      if (lowerA.insert(LowerAscii(s)).second) a.insert(s);
    }
  if (a.empty()) return false;
  std::set<std::string> b;
  for (const std::string& name : SpeciesTrees.OTUNames) b.insert(LowerAscii(name));
  for (const std::string& name : a)
    if (!b.count(LowerAscii(name))) {
      Msg = "A species from the gene tree is not found in the species tree: " + name;
      return false;
    }
  return true;
}

namespace {

// The unrooted tree of a TTreeData as neighbour lists; the old root's two branches become one.
struct TUnrooted {
  // The three lists run in parallel: entry k of node v in Adj, Len and Stat describes the same
  // branch. Each branch is stored twice, once under either end, so it can be walked from both
  // sides.
  std::vector<std::vector<int>> Adj;
  std::vector<std::vector<double>> Len;
  std::vector<std::vector<double>> Stat;  // the branch's support (-1: a branch the reader made up)
};

}  // namespace

// Puts the root in the middle of the branch above a node and returns that node's new number.
// Numbers are 1-based outside and 0-based inside. Leaves keep theirs, but inner nodes are
// renumbered, so callers must go on with the returned number.
int RootTreeOnNode(TTreeList& List, int NodeNumber) {
  if (List.Count() == 0) throw EOrvaError("There is no tree to root.");
  TTreeData& tree = *List.Items(0);
  const int n = tree.NoOfOTUs();
  const int total = 2 * n - 1;
  if (NodeNumber < 1 || NodeNumber > total)
    throw EOrvaError("Node " + std::to_string(NodeNumber) + " is not a node of the tree (1 to " + std::to_string(total) + ").");
  auto pairs = tree.NodeArray();
  const bool lengths = tree.isBLen();
  // Leaves are 0 to n - 1 and pair k describes inner node n + k. The root is the one node that is
  // nobody's child, so its entry stays -1.
  std::vector<int> parent(static_cast<std::size_t>(total), -1);
  for (int k = 0; k < n - 1; ++k) {
    parent[static_cast<std::size_t>(pairs[static_cast<std::size_t>(k)].des1)] = n + k;
    parent[static_cast<std::size_t>(pairs[static_cast<std::size_t>(k)].des2)] = n + k;
  }
  int root = -1;
  for (int i = 0; i < total; ++i)
    if (parent[static_cast<std::size_t>(i)] < 0) root = i;
  const int x = NodeNumber - 1;
  if (x == root) {  // the root as it stands
    List.isRooted = true;
    return NodeNumber;
  }
  TUnrooted g;
  g.Adj.resize(static_cast<std::size_t>(total));
  g.Len.resize(static_cast<std::size_t>(total));
  g.Stat.resize(static_cast<std::size_t>(total));
  auto blen = [&](int v) { return lengths ? tree.BLen(v) : 0.0; };
  auto link = [&](int u, int v, double l, double st) {
    for (int a : {u, v}) {
      g.Adj[static_cast<std::size_t>(a)].push_back(a == u ? v : u);
      g.Len[static_cast<std::size_t>(a)].push_back(l);
      g.Stat[static_cast<std::size_t>(a)].push_back(st);
    }
  };
  const int r1 = pairs[static_cast<std::size_t>(root - n)].des1, r2 = pairs[static_cast<std::size_t>(root - n)].des2;
  // A node's length and support belong to the branch to its parent. The old root is left out and
  // ends with no neighbours; its two children are joined directly below.
  for (int v = 0; v < total; ++v)
    if (v != root && v != r1 && v != r2) link(v, parent[static_cast<std::size_t>(v)], blen(v), tree.Stats(v));
  // The root's two branches are one branch of the unrooted tree; a branch made up to resolve a
  // root of three children is not one of its own.
  link(r1, r2, blen(r1) + blen(r2), tree.Stats(r1) != -1 ? tree.Stats(r1) : tree.Stats(r2));
  // The new rooted tree: the root joins x and its old neighbour on the path; numbered afresh in
  // post-order, the root last.
  const int y = (parent[static_cast<std::size_t>(x)] == root) ? (x == r1 ? r2 : r1) : parent[static_cast<std::size_t>(x)];
  // If x was a child of the old root, y is its sibling and this is the merged branch: lengths 0.1
  // and 0.3 give 0.4, later split into 0.2 on each side of the new root.
  double xy = 0, xyStat = 0;
  for (std::size_t k = 0; k < g.Adj[static_cast<std::size_t>(x)].size(); ++k)
    if (g.Adj[static_cast<std::size_t>(x)][k] == y) {
      xy = g.Len[static_cast<std::size_t>(x)][k];
      xyStat = g.Stat[static_cast<std::size_t>(x)][k];
    }
  std::vector<TInternalNode> out(static_cast<std::size_t>(n - 1));
  std::vector<double> outLen(static_cast<std::size_t>(total), 0.0), outStat(static_cast<std::size_t>(total), 0.0);
  int next = n;
  // Example with leaves 0, 1, 2, node 3 = (0, 1) and root 4 = (3, 2), rooted on leaf 0: y is 3,
  // the walk from x gives 0, and the walk from y numbers (1, 2) as 3. The new root 4 is then (0,
  // 3).
  int newX = -1;
  // Iterative post-order over the rooted view (u entered from p).
  auto number = [&](int start, int from) {
    struct TFrame { int U, From; int Kid; int Child[2]; };
    std::vector<TFrame> stack{{start, from, 0, {-1, -1}}};
    int result = -1;
    while (!stack.empty()) {
      TFrame& f = stack.back();
      const auto& adj = g.Adj[static_cast<std::size_t>(f.U)];
      if (f.U < n) {
        result = f.U;
      } else {
        // Rebuilt on each visit to the frame; the neighbour order does not change, so Kid picks
        // the same child each time. A node without exactly two children raises here, before any
        // new length or support is written to the tree.
        std::vector<int> kids;
        for (int w : adj)
          if (w != f.From) kids.push_back(w);
        if (kids.size() != 2) throw EOrvaError("The tree is not binary at node " + std::to_string(f.U + 1) + ".");
        if (f.Kid < 2) {
          const int w = kids[static_cast<std::size_t>(f.Kid)];
          // Copied out because push_back may move the stack's storage and leave f dangling; the
          // loop therefore starts over at once.
          const int u = f.U;
          stack.push_back({w, u, 0, {-1, -1}});
          continue;
        }
        const int me = next++;
        out[static_cast<std::size_t>(me - n)] = {f.Child[0], f.Child[1]};
        result = me;
      }
      // The pop ends f, so what is needed of it is saved first. The branch is then looked up under
      // the old numbers and stored under the new one. The start node has no frame above it; its
      // branch is set after both walks.
      const int old = f.U, from2 = f.From;
      stack.pop_back();
      if (old == x) newX = result;
      // The length of the branch from old to from2 in the new tree.
      if (from2 >= 0 && !stack.empty()) {
        for (std::size_t k = 0; k < g.Adj[static_cast<std::size_t>(old)].size(); ++k)
          if (g.Adj[static_cast<std::size_t>(old)][k] == from2) {
            outLen[static_cast<std::size_t>(result)] = g.Len[static_cast<std::size_t>(old)][k];
            outStat[static_cast<std::size_t>(result)] = g.Stat[static_cast<std::size_t>(old)][k];
          }
        TFrame& up = stack.back();
        up.Child[up.Kid++] = result;
      }
    }
    return result;
  };
  // Both walks draw on the same counter, and the root takes its number after them, which makes it
  // the last node, 2n - 2.
  const int a = number(x, y);
  const int b = number(y, x);
  const int top = next++;
  out[static_cast<std::size_t>(top - n)] = {a, b};
  outLen[static_cast<std::size_t>(a)] = xy / 2;
  outLen[static_cast<std::size_t>(b)] = xy / 2;
  outStat[static_cast<std::size_t>(a)] = outStat[static_cast<std::size_t>(b)] = xyStat;
  for (int k = 0; k < n - 1; ++k) pairs[static_cast<std::size_t>(k)] = out[static_cast<std::size_t>(k)];
  // A tree without branch lengths is left without them. The root, the last node, has no branch
  // above it and is skipped.
  if (lengths)
    for (int v = 0; v < total - 1; ++v) tree.SetBLen(v, outLen[static_cast<std::size_t>(v)]);
  for (int v = 0; v < total; ++v) tree.SetStats(v, v == total - 1 ? 0.0 : outStat[static_cast<std::size_t>(v)]);
  List.isRooted = true;
  return (newX >= 0 ? newX : x) + 1;
}

// Cancelled is tested before failure, since a cancelled run is unsuccessful as well. Only a rerun
// on a rooted gene tree goes to ToExplorer; a new analysis or an unrooted tree goes to
// ToNewExplorer.
TGeneDupsOutcome GeneDupsOutcome(bool Success, bool Cancelled, bool NewAnalysis, bool GeneTreeRooted) {
  if (Cancelled) return TGeneDupsOutcome::Cancelled;
  if (!Success) return TGeneDupsOutcome::Failed;
  return !NewAnalysis && GeneTreeRooted ? TGeneDupsOutcome::ToExplorer : TGeneDupsOutcome::ToNewExplorer;
}

std::string GeneDupsFailureMessage(const std::string& ThreadError) {
  return "Oh no! An error has occurred during the gene duplication search: " + ThreadError;
}

void SetUpGeneDupsThread(TGeneDuplicationThread& Thread, TGeneDupsLaunch& Launch, TRuntimeProgress* Progress) {
  if (!Launch.GeneTrees || Launch.GeneTrees->Count() == 0) throw EOrvaError("The gene-duplication search has no gene tree.");
  Thread.SetProgressDlg(Progress);
  Thread.ShowProgress = true;
  // Read before SetTrees, which takes the gene trees away from Launch.
  Thread.NoOfOtus = Launch.GeneTrees->NoOfOTUs();
  Thread.IsGeneTreeRooted = Launch.GeneTreeRooted;
  // The flag alone is not enough: without loaded species trees the search runs on the gene tree
  // only.
  Thread.IsUsingSpeciesTree = Launch.UsesSpeciesTree && Launch.SpeciesTrees;
  if (Thread.IsUsingSpeciesTree)
    Thread.SetTrees(std::move(Launch.GeneTrees), std::move(Launch.SpeciesTrees), std::move(Launch.GeneNodes),
                    std::move(Launch.SpeciesNodes));
  else
    Thread.SetTrees(std::move(Launch.GeneTrees), nullptr, std::move(Launch.GeneNodes), {});
  // Drops species data that was loaded but not used because the flag was off.
  Launch.SpeciesTrees.reset();
  Launch.SpeciesNodes.clear();
}

void FinishGeneDupsRun(TGeneDuplicationThread& Thread, std::unique_ptr<TAnalysisRun> Run, bool NewAnalysis,
                       bool GeneTreeRooted, const TGeneDupsResultSinks& Sinks) {
  // A thread that failed also ends terminated; only a stop without an error is a cancel.
  const bool cancelled = !Thread.IsSuccess && Thread.Terminated() && Thread.ErrorMessage.empty();
  switch (GeneDupsOutcome(Thread.IsSuccess, cancelled, NewAnalysis, GeneTreeRooted)) {
    case TGeneDupsOutcome::Failed:
      Run->FreeProgress();
      // The run is released before the message is shown, so the sink must not rely on anything the
      // run owned.
      Run.reset();  // rooted or not, the run's progress window and analysis info go
      if (Sinks.Failure) Sinks.Failure(GeneDupsFailureMessage(Thread.ErrorMessage));
      return;
    case TGeneDupsOutcome::Cancelled:
      return;  // nothing shown; the run is freed with Run
    case TGeneDupsOutcome::ToExplorer:
      if (Run->Progress) Run->Progress->UpdateRunStatusInfo("Status", "Preparing display...");
      // The sink gets the info by reference while the run still owns it, and the run is freed once
      // this function is done. A sink that needs the info longer must take what it needs during
      // the call.
      if (Sinks.Explorer) Sinks.Explorer(Thread.GeneNodes, *Run->Info);
      Run->FreeProgress();
      return;
    case TGeneDupsOutcome::ToNewExplorer: {
      if (Run->Progress) Run->Progress->UpdateRunStatusInfo("Status", "Preparing display...");
      TAnalysisInfo& info = *Run->Info;
      if (!info.MyOriTreeList) info.SetMyOriTreeList(std::make_unique<TTreeList>());
      // The trees read from the file give way to the thread's own list; if the thread has none,
      // the list stays empty. Ownership of the run then passes to the sink.
      info.MyOriTreeList->DeleteAll();
      if (Thread.GeneTreeList) info.MyOriTreeList->Assign(*Thread.GeneTreeList);
      if (Sinks.NewExplorer) Sinks.NewExplorer(std::move(Run));
      return;
    }
  }
}

void LaunchGeneDupsSearch(TGeneDupsLaunch Launch, TGeneDupsResultSinks Sinks) {
  if (!Launch.Info) throw EOrvaError("The gene-duplication search has no analysis to run.");
  // A shared pointer around the unique one, because the completion callback is kept as a copyable
  // function and a lambda holding a unique_ptr can't be copied. The callback moves the run out
  // when the thread ends.
  auto run = std::make_shared<std::unique_ptr<TAnalysisRun>>(std::make_unique<TAnalysisRun>());
  TAnalysisRun& r = **run;
  r.InitRun(GeneDupsRequest(), dtdoGeneDupInference, Launch.DataFileName, Launch.DataTitle, std::move(Launch.Info));
  r.Info->MarkGeneDupsTree(true);
  if (!Launch.NewAnalysis) r.Info->InitialUsrOperation = dtdoGeneDupInference;
  TRuntimeProgress* progress = r.Progress.get();
  // Taken before Launch is moved from on the next line; the callback needs both values after the
  // search.
  const bool newAnalysis = Launch.NewAnalysis, rooted = Launch.GeneTreeRooted;
  auto launch = std::make_shared<TGeneDupsLaunch>(std::move(Launch));
  // The first argument is true in just the cases where a successful search ends in ToNewExplorer.
  // The set-up lambda refers to locals of this function and so has to run before it returns; the
  // completion lambda holds copies and may run later.
  LaunchGeneDuplicationThread(
      newAnalysis || !rooted,
      [&](TGeneDuplicationThread& thread) {
        SetUpGeneDupsThread(thread, *launch, progress);
        if (progress) {
          progress->SetThread(&thread);
          progress->Show();
        }
      },
      [run, newAnalysis, rooted, Sinks](TGeneDuplicationThread& thread) {
        // The progress window lets go of the thread first, so it does not keep a pointer to a
        // thread that is ending.
        if (*run && (*run)->Progress) (*run)->Progress->SetThread(nullptr);
        FinishGeneDupsRun(thread, std::move(*run), newAnalysis, rooted, Sinks);
      });
}

TGeneDupsResultSinks DefaultGeneDupsSinks(ICommandHost& Host) {
  TGeneDupsResultSinks sinks;
  // The sink keeps only this pointer, so the host must outlive any search started with these
  // sinks.
  ICommandHost* host = &Host;
  sinks.NewExplorer = [host](std::unique_ptr<TAnalysisRun> Run) { ShowGeneDupsResult(std::move(Run), *host); };
  sinks.Failure = [](const std::string& Message) { MessageDlg(Message, mtError, {mbOK}); };
  return sinks;
}

}  // namespace orva
