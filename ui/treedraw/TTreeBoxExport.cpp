// Trees into the box from Newick text and from the earlier edition's tree file, and out of it as
// Newick and as the program's own tree text.
#include <charconv>
#include <filesystem>
#include <fstream>

#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/treedraw/MTreeDrawRecords.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {

namespace {

// The text of internal node Node's subtree (0-based): its first child, ",", its second child, where
// a taxon is its 1-based number and an internal child "(" + its subtree + ")". Built with a work
// list, so deep trees need no stack.
void AppendSubtreeText(const TTreeData& tree, int node, std::string& out) {
  // Nodes below n are taxa; internal node k has its pair at position k - n. For three taxa with
  // the pairs (0,1) and (3,2), node 4 yields "(1,2),3".
  const int n = tree.NoOfOTUs();
  const auto pairs = tree.NodeArray();
  enum TStepKind { skSubtree, skTaxon, skText };
  struct TStep {
    TStepKind Kind;
    int Value;  // node, taxon or character
  };
  // The last step pushed is the first one done, so everything goes in backwards: the closing
  // parenthesis before the opening one, and the second child before the first.
  std::vector<TStep> work{{skSubtree, node}};
  auto pushChild = [&](int c) {
    if (c < n) {
      work.push_back({skTaxon, c});
    } else {
      work.push_back({skText, ')'});
      work.push_back({skSubtree, c});
      work.push_back({skText, '('});
    }
  };
  while (!work.empty()) {
    const TStep s = work.back();
    work.pop_back();
    if (s.Kind == skText) {
      out += static_cast<char>(s.Value);
    } else if (s.Kind == skTaxon) {
      out += std::to_string(s.Value + 1);
    } else {
      const auto& p = pairs[static_cast<std::size_t>(s.Value - n)];
      pushChild(p.des2);
      work.push_back({skText, ','});
      pushChild(p.des1);
    }
  }
}

// The root is the internal node that no pair names as a child. For three taxa with the pairs (0,1)
// and (3,2), nodes 0 to 3 are named and 4 is the root. If every internal node is named, the last
// one is returned.
int RootOf(const TTreeData& tree) {
  const int n = tree.NoOfOTUs();
  std::vector<char> named(static_cast<std::size_t>(2 * n - 1), 0);
  for (const auto& p : tree.NodeArray()) {
    named[static_cast<std::size_t>(p.des1)] = 1;
    named[static_cast<std::size_t>(p.des2)] = 1;
  }
  for (int i = 2 * n - 2; i >= n; --i)
    if (!named[static_cast<std::size_t>(i)]) return i;
  return 2 * n - 2;
}

// A rooted tree keeps its two-way split, as in "((1,2),3);". An unrooted one opens one internal
// child of the root so that three branches meet at the top, giving "(1,2,3);" for the same tree.
std::string OwnTreeText(const TTreeData& tree, bool rooted) {
  const int n = tree.NoOfOTUs();
  const int root = RootOf(tree);
  const auto& p = tree.NodeArray()[static_cast<std::size_t>(root - n)];
  std::string out = "(";
  if (rooted) {
    AppendSubtreeText(tree, root, out);
  } else if (p.des1 < n) {
    out += std::to_string(p.des1 + 1) + ",";
    // Both children are taxa only in a tree of two, where no third branch can be made: "(1,2);".
    if (p.des2 < n)
      out += std::to_string(p.des2 + 1);
    else
      AppendSubtreeText(tree, p.des2, out);
  } else if (p.des2 < n) {
    AppendSubtreeText(tree, p.des1, out);
    out += "," + std::to_string(p.des2 + 1);
  } else {
    // With two internal children the first is opened and the second keeps its parentheses, as in
    // "(1,2,(3,4));".
    AppendSubtreeText(tree, p.des1, out);
    out += ",(";
    AppendSubtreeText(tree, p.des2, out);
    out += ")";
  }
  return out + ");";
}

[[noreturn]] void CannotWrite(const std::string& fileName) {
  throw EOrvaError("The tree file " + fileName + " could not be written.");
}

}  // namespace

// ---- Newick in ----

bool TTreeBox::ImportFromNewickStandard(const std::string& fileName, bool forceUnrooted) {
  auto list = std::make_unique<TTreeList>();
  bool ok = list->ImportFromNewickFile(fileName, nullptr, true);
  if (ok) {
    // The flag has to be changed before the list is moved into the box.
    if (forceUnrooted) list->isRooted = false;
    ok = SetTreeList(std::move(list), false);
  }
  // The source name is set even when the import fails.
  FSourceName = "File: " + fileName;
  return ok;
}

bool TTreeBox::ImportFromNewickString(const std::string& text) {
  auto list = std::make_unique<TTreeList>();
  // The && keeps a list that failed to parse from reaching SetTreeList, so a syntax error does not
  // replace the tree in the box.
  const bool ok = list->ImportFromNewick(text, nullptr) && SetTreeList(std::move(list), false);
  FSourceName = "Tree: " + text;
  return ok;
}

bool TTreeBox::ImportFromNewickString(const std::string& text, const std::vector<std::string>& otuNames) {
  auto list = std::make_unique<TTreeList>();
  const bool ok = list->ImportFromNewick(text, &otuNames) && SetTreeList(std::move(list), false);
  FSourceName = "Tree: " + text;
  return ok;
}

// ---- the earlier edition's tree file ----

std::string TTreeBox::OldTreeFileName() { return GetLocalCacheFolder() + "ORVA/TEMPXXYY.KRV/TEMPTREE.KRV"; }

// False means that there is no such file. A file that exists but cannot be read leaves the box
// cleared and raises an error instead.
bool TTreeBox::ImportFromORVA() {
  const std::string fileName = OldTreeFileName();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) return false;
  try {
    ReadOldTreeFile(fileName);
    return true;
  } catch (const std::exception& e) {
    ClearTree();
    throw EOrvaError(e.what());
  }
}

// The file holds a header, the number of taxa, one line per taxon and one line per internal node.
// All of it is read into local variables and checked before the box is changed.
void TTreeBox::ReadOldTreeFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EOrvaError("The tree file " + fileName + " cannot be opened.");
  int lineNo = 0;
  auto fail = [&](const std::string& what) -> void {
    throw EOrvaError("The tree file " + fileName + " is damaged: " + what).Located(fileName, lineNo);
  };
  auto nextLine = [&](const char* what) {
    std::string line;
    if (!std::getline(in, line)) {
      // The missing line is counted too, so the error points just past the end of the file.
      ++lineNo;
      fail(std::string("it ends before ") + what + ".");
    }
    ++lineNo;
    // The stream is binary, so the carriage return of a Windows line end is still there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  };
  // Whitespace-separated numbers from the front of a line; Rest gets what follows the last.
  auto numbers = [&](const std::string& line, int count, std::vector<double>& values, std::string* rest) {
    std::size_t pos = 0;
    values.clear();
    for (int k = 0; k < count; ++k) {
      while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
      std::size_t end = pos;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
      double v = 0;
      const auto [p, err] = std::from_chars(line.data() + pos, line.data() + end, v);
      // The number must fill its whole field: "12x" and an empty field are both rejected.
      if (end == pos || err != std::errc() || p != line.data() + end) fail("\"" + line + "\" does not begin with " + std::to_string(count) + " numbers.");
      values.push_back(v);
      pos = end;
    }
    if (rest) *rest = Trim(line.substr(pos));
  };
  const std::string header = nextLine("the header");
  if (header.size() < 3) fail("the header \"" + header + "\" is shorter than three characters.");
  std::vector<double> values;
  numbers(nextLine("the number of taxa"), 1, values, nullptr);
  // The range is checked on the double, before the cast, and the upper limit keeps 2 * n well
  // inside an int. A NaN fails the first comparison.
  if (values[0] != std::trunc(values[0]) || values[0] < 2 || values[0] > 1e7)
    fail("the number of taxa must be a whole number of at least 2.");
  const int n = static_cast<int>(values[0]);
  // The second header letter announces branch lengths and the third a test: B for bootstrap, E for
  // standard error.
  const bool bLens = header[1] == 'B';
  const bool tests = header[2] == 'B' || header[2] == 'E';
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    std::string rest;
    // The number in front of the name must be there but is not used; taxa are numbered by their
    // order in the file. The name may contain spaces.
    numbers(nextLine("the taxon names"), 1, values, &rest);
    names.push_back(rest);
  }
  auto tree = std::make_unique<TTreeData>(n, bLens, false, true);
  auto pairs = tree->NodeArray();
  // Each line has a leading number, two children, then optional pairs of lengths and supports: 7
  // values with both, 5 with one, 3 with neither.
  const int perLine = 3 + (bLens ? 2 : 0) + (tests ? 2 : 0);
  // A binary tree of n taxa has n - 1 internal nodes; line i describes node n + i.
  for (int i = 0; i < n - 1; ++i) {
    numbers(nextLine("the internal nodes"), perLine, values, nullptr);
    int child[2];
    for (int k = 0; k < 2; ++k) {
      const double c = values[static_cast<std::size_t>(1 + k)];
      // Numbers in the file start at 1. The highest node, 2 * n - 1, is left out because it is the
      // root and cannot be a child: with 4 taxa the children lie in 1..6.
      if (c != std::trunc(c) || c < 1 || c > 2.0 * n - 2)
        fail("a child number must lie in 1.." + std::to_string(2 * n - 2) + ".");
      child[k] = static_cast<int>(c) - 1;
    }
    pairs[static_cast<std::size_t>(i)] = {child[0], child[1]};
    // Column of the next optional pair: supports start at 5 after branch lengths and at 3 without
    // them.
    std::size_t at = 3;
    if (bLens) {
      tree->SetBLen(child[0], values[at]);
      tree->SetBLen(child[1], values[at + 1]);
      at += 2;
    }
    if (tests) {
      tree->SetStats(child[0], values[at]);
      tree->SetStats(child[1], values[at + 1]);
    }
  }
  // The range test looks at one child at a time; whether the pairs fit together can only be judged
  // once all are read.
  if (!FormsOneBinaryTree(*tree)) fail("the internal nodes do not form one binary tree.");

  // From here on the box is changed; no check of the file's content follows.
  if (FNoOfTrees > 0 || FNoOfOTUs > 0 || FTreeList) ClearTree();
  FSourceName = "ORVA";
  switch (header[0]) {
    case 'N': FMethodName = "Neighbor Joining"; break;
    case 'P': FMethodName = "Parsimony"; break;
    case 'U': FMethodName = "UPGMA"; break;
    default: FMethodName.clear();
  }
  FIsStats = tests;
  if (tests) {
    FTestName = header[2] == 'B' ? "Bootstrap Test" : "Standard Error Test";
    FStatsName = header[2] == 'B' ? "%BP Value" : "%CP Value";
    FMaxStats = 100;
  }
  // Of the methods known here, only UPGMA gives a rooted tree.
  FIsRooted = header[0] == 'U';
  FIsSE = FKeepRoot = FIsValue = false;
  FNoOfTrees = 1;
  // The count must be set before AllocateNodes, which takes no argument, and the nodes must exist
  // before the names go in.
  FNoOfOTUs = n;
  FTreeList = std::make_unique<TTreeList>();
  AllocateNodes();
  for (int i = 0; i < n; ++i) {
    TNode& v = FNodes[static_cast<std::size_t>(i)];
    v.Name = v.LoadedName = names[static_cast<std::size_t>(i)];
    v.MappedName.clear();
    FTreeList->SetOTUName(i, names[static_cast<std::size_t>(i)]);
  }
  FTreeList->Add(std::move(tree));
  FTreeList->StatsName = FStatsName;
  FTreeList->MaxStats = FMaxStats;
  SetupTree();
}

// ---- Newick out ----

// Without a support scale (MaxStats 0: the supports are shown as they are) the shown percentage is
// the support itself, so the cut-off is the condense value; scaling it by 0 would export a
// condensed tree uncondensed.
double TTreeBox::ListNewickCutoff() const {
  if (!FIsCondensed) return 0;
  // The condense value is a percentage of the scale: 50 gives 0.5 when MaxStats is 1 and 500 when
  // it is 1000. With MaxStats 0 it stays 50.
  return MaxStats() > 0 ? CondenseValue() / 100.0 * MaxStats() : CondenseValue();
}

double TTreeBox::ConsensusNewickCutoff() const {
  if (!FIsCondensed) return 0;
  return MaxStats() > 0 ? MaxStats() * ConsensusValue() / 100.0 : ConsensusValue();
}

// The list takes ownership of what it is given, so it gets a clone and the box keeps its consensus
// tree. MaxStats is copied so that the cut-off and the supports share one scale.
std::unique_ptr<TTreeList> TTreeBox::NewConsensusList() const {
  auto list = std::make_unique<TTreeList>();
  list->MaxStats = MaxStats();
  for (int i = 0; i < FNoOfOTUs; ++i) list->SetOTUName(i, FNodes[static_cast<std::size_t>(i)].Name);
  list->Add(FConsensusTree->Clone());
  return list;
}

std::string TTreeBox::GetNewickTree(const TNewickExportOptions& options) {
  if (!FTreeList || FNodes.empty()) return {};
  // Changes made in the displayed nodes must be written back first, or the export would show the
  // old tree.
  StoreNodesInTree(FTreeIndex);
  // Index 0 stands for the consensus tree; list trees count from 1, hence the - 1 below.
  if (FTreeIndex == 0) return GetBootstrapNewickString(options);
  return FTreeList->OutputNewickTreeByOptions(FTreeIndex - 1, options, ListNewickCutoff());
}

std::string TTreeBox::GetBootstrapNewickString(const TNewickExportOptions& options) {
  if (!FConsensusTree) return {};
  return NewConsensusList()->OutputNewickTreeByOptions(0, options, ConsensusNewickCutoff());
}

std::vector<std::string> TTreeBox::GetAllNewickTrees(const TNewickExportOptions& options) {
  if (!FTreeList || FNodes.empty()) return {};
  StoreNodesInTree(FTreeIndex);
  return FTreeList->OutputAllNewickTrees(options, ListNewickCutoff());
}

std::string TTreeBox::GetNewickTree() {
  // This form does not export the consensus tree and returns an empty text for it.
  if (!FTreeList || FNodes.empty() || FTreeIndex == 0) return {};
  StoreNodesInTree(FTreeIndex);
  // A condensed tree is written without branch lengths.
  if (FIsCondensed) return FTreeList->OutputNewickTree(FTreeIndex - 1, false, FTreeList->isStats(), ListNewickCutoff());
  return FTreeList->OutputNewickTree(FTreeIndex - 1, FTreeList->isBLen(), FTreeList->isStats(), 0);
}

void TTreeBox::ExportCurrentTreeToNewickFile(const std::string& fileName) {
  if (!FTreeList || FNodes.empty()) return;
  StoreNodesInTree(FTreeIndex);
  // Stays false when the consensus is selected but does not exist, which is then reported as a
  // failed write. An empty box returns earlier without an error.
  bool ok = false;
  if (FTreeIndex > 0)
    ok = FTreeList->ExportToNewickFile(FTreeIndex - 1, fileName, !ShowTopologyOnly(), ShowStats, ListNewickCutoff());
  else if (FConsensusTree)
    ok = NewConsensusList()->ExportToNewickFile(0, fileName, !ShowTopologyOnly(), ShowStats, ConsensusNewickCutoff());
  if (!ok) CannotWrite(fileName);
}

void TTreeBox::ExportAllTreesToNewickFile(const std::string& fileName) {
  if (!FTreeList || FNodes.empty()) return;
  StoreNodesInTree(FTreeIndex);
  if (!FTreeList->ExportAllToNewickFile(fileName, !ShowTopologyOnly(), ShowStats, ListNewickCutoff(), FNoOfTrees))
    CannotWrite(fileName);
}

// ---- own tree text ----

void TTreeBox::ExportCurrentTreeToFile(const std::string& fileName) { WriteOwnTreeFile(fileName, false); }

void TTreeBox::ExportAllTreesToFile(const std::string& fileName) { WriteOwnTreeFile(fileName, true); }

void TTreeBox::WriteOwnTreeFile(const std::string& fileName, bool allTrees) {
  if (!FTreeList || FNodes.empty()) return;
  StoreNodesInTree(FTreeIndex);
  std::string title;
  // Only a line that starts with "Title=" counts, and the first one wins; 6 is the length of that
  // prefix.
  for (const std::string& line : FTreeList->Information)
    if (line.rfind("Title=", 0) == 0) {
      title = line.substr(6);
      break;
    }
  std::string text = "#orva\r\n!Title: " + title + ";\r\n!Format: datatype=tree ntaxa=" + std::to_string(FNoOfOTUs) +
                     ";\r\n\r\n";
  // The number in brackets is the one by which the tree texts below refer to the taxon, so both
  // must count from 1 in node order.
  for (int i = 0; i < FNoOfOTUs; ++i) {
    std::string name = FNodes[static_cast<std::size_t>(i)].Name;
    for (char& c : name)
      if (c == ' ') c = '_';
    text += "[" + std::to_string(i + 1) + "] #" + name + "\r\n";
  }
  text += "\r\n";
  // The list trees keep their own rooted flag while the consensus is shown.
  const bool listRooted = FTreeIndex == 0 ? FSavedIsRooted : FIsRooted;
  if (allTrees) {
    for (int j = 1; j <= FNoOfTrees; ++j)
      text += "#ORVATree" + std::to_string(j) + "=" + OwnTreeText(*FTreeList->Items(j - 1), listRooted) + "\r\n";
  } else if (FTreeIndex > 0) {
    text += "#ORVATree=" + OwnTreeText(*FTreeList->Items(FTreeIndex - 1), FIsRooted) + "\r\n";
  } else if (FConsensusTree) {
    text += "#ORVAConsensusTree=" + OwnTreeText(*FConsensusTree, FIsRooted) + "\r\n";
  }
  WriteFileAtomically(fileName, text);
}

}  // namespace orva
