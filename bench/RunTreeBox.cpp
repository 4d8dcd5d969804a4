// orva_run treebox FILE [--splits|--splits-only] [--index N] [--keep-root] [--midpoint] [--outgroup=NAME,...]
//   [--root-on=NODE] [--swap=NODE] [--flip=NODE] [--balanced|--input-order] [Name=Value...]:
// the file's trees in a tree box (or their splits with --splits; with --splits-only no topology is
// kept, so the box shows the consensus alone), the commands applied in order,
// then the tree as the box gives it (one rooted Newick line, statistics as supports) and one
// TAB-separated row per node.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>

#include "bench/RunTreeBox.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "tree/MTreeNodeRoutines.h"
#include "ui/core/MApplicationTeardown.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva::run {

namespace {

constexpr const char* kUsage =
    "FILE [--splits|--splits-only] [--index N] [--keep-root] [--midpoint] [--outgroup=NAME,...] [--root-on=NODE] [--swap=NODE] "
    "[--flip=NODE] [--balanced|--input-order] [Name=Value...]";

}  // namespace

// Empty pieces are kept: "A,,B" gives "A", "" and "B", and an empty text gives one empty item, so
// the result is never empty. At the last piece comma is npos, and substr cuts the oversized length
// at the end of the text.
std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    items.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

// Must run before any box is built, since Qt needs the application before the first widget. Later
// calls return at once.
void EnsureTreeBoxApplication() {
  if (QCoreApplication::instance()) return;
  // The platform is read when the application is constructed, so it is set first; a value already
  // in the environment wins.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt's own notices (such as a missing runtime folder) would mix into the printed result.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  });
  // Released by the runner's exit steps, before static destruction.
  EnsureApplicationWithExitStep("orva_run");
}

namespace {

// The whole text must be the number: "12x", " 12", "+12" and values too large for int are refused.
// A minus sign is accepted, so callers check the range themselves.
int ToNumber(const std::string& text, const std::string& option) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw EOrvaError(option + " needs a whole number, not \"" + text + "\".");
  return v;
}

// The index is looked up when its command runs, in the tree as the commands before it left it.
int NodeOf(const TTreeBox& box, const std::string& text, const std::string& option) {
  const int index = ToNumber(text, option);
  if (!box.Node(index)) throw EOrvaError(option + ": the tree has no node " + text + ".");
  return index;
}

}  // namespace

// Goes over the arguments twice. The first pass only collects the flags that decide how the file
// is loaded, so these work at any position; the second applies the commands from left to right,
// each on the result of the one before.
void PrepareTreeBox(const std::vector<std::string>& args, const std::string& verb, TTreeBox& box,
                    const TTreeBoxCommand& extra) {
  if (args.empty()) throw EOrvaError("usage: orva_run " + verb + " " + kUsage);
  bool splits = false, keepRoot = false, splitsOnly = false;
  for (const std::string& a : args) {
    // --splits-only: the splits without any stored topology, so only the consensus is shown.
    splitsOnly = splitsOnly || a == "--splits-only";
    splits = splits || a == "--splits" || splitsOnly;
    keepRoot = keepRoot || a == "--keep-root";
  }
  auto list = std::make_unique<TTreeList>();
  ReadNewickFile(args[0], *list);
  if (splits) {
    // A split that tells trees apart needs two taxa on each side, such as AB|CD; with 3 taxa every
    // split only cuts off a single one.
    if (list->NoOfOTUs() < 4) throw EOrvaError("The trees need at least 4 taxa to have splits.");
    auto partitions = std::make_unique<TPartitionList>(list->NoOfOTUs(), splitsOnly ? 0 : list->NoOfTrees());
    partitions->OTUNames = list->OTUNames;
    partitions->AddTreeList(*list, false);
    if (!box.SetPartitionList(std::move(partitions))) throw EOrvaError("The splits could not be shown.");
  } else if (!box.SetTreeList(std::move(list), !keepRoot)) {
    throw EOrvaError("The trees could not be shown.");
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string key = a, value;
    const bool row = SplitOptionRow(a, key, value);
    // The loading flags were used in the first pass and are skipped here. The verb's own commands
    // are tried before the built-in ones, and may move i past arguments they consume.
    if (a == "--splits" || a == "--splits-only" || a == "--keep-root" || (extra && extra(args, i, box))) {
      continue;
    } else if (a == "--index") {
      if (i + 1 >= args.size()) throw EOrvaError("--index needs a tree number.");
      const int index = ToNumber(args[++i], "--index");
      // Trees count from 1, and 0 selects the consensus, which is accepted only while the box has
      // one. With 3 trees and no consensus, 1 to 3 are valid.
      if (index < 0 || index > box.NoOfTrees() || (index == 0 && !box.isConsensus()))
        throw EOrvaError("--index " + args[i] + ": there is no such tree.");
      box.SetTreeIndex(index);
    } else if (a == "--midpoint") {
      box.MakeRootOnMidPoint();
      box.SetTreeListRooted(true);  // as the explorer's command: the chosen root is written out
    } else if (key == "--outgroup") {
      // Clears the marks of all taxa first, so a second --outgroup replaces the earlier group
      // instead of adding to it.
      for (int t = 1; t <= box.NoOfOTUs(); ++t) box.SetOutgroup(t, false);
      for (const std::string& name : SplitAtCommas(value)) {
        const int t = box.FindOTUIndex(name);
        if (t < 0) throw EOrvaError("The tree has no taxon \"" + name + "\".");
        box.SetOutgroup(t, true);
      }
      box.MakeRootByOutgroup(true);
      box.SetTreeListRooted(true);
    } else if (key == "--root-on") {
      // The rooting call takes no node and works on the focused branch, so the focus has to be set
      // first; --swap and --flip depend on the focused node in the same way.
      box.FocusOnBranch(NodeOf(box, value, key));
      box.MakeRootOnFocusedBranch();
      box.SetTreeListRooted(true);
    } else if (key == "--swap") {
      box.FocusOnNode(NodeOf(box, value, key));
      box.SwapBranches();
    } else if (key == "--flip") {
      box.FocusOnNode(NodeOf(box, value, key));
      box.FlipCluster();
    } else if (a == "--balanced") {
      box.ArrangeBalanced();
    } else if (a == "--input-order") {
      box.ArrangeInInputOrder();
    } else if (a.rfind("--", 0) == 0) {
      // Tested before the Name=Value case: a mistyped "--swpa=5" also splits as a row and would
      // otherwise be passed on as a property.
      throw EOrvaError("unknown option \"" + a + "\"; usage: orva_run " + verb + " " + kUsage);
    } else if (row) {
      box.SetPublished(key, value);
    } else {
      throw EOrvaError("\"" + a + "\" is neither an option nor Name=Value");
    }
  }
}

namespace {

int RunTreeBox(const std::vector<std::string>& args, std::ostream& out) {
  EnsureTreeBoxApplication();
  // Declared after the application exists, and destroyed on return, before the exit steps release
  // the application.
  TTreeBox box;
  PrepareTreeBox(args, "treebox", box);
  PrintTreeBox(box, out);
  return 0;
}

}  // namespace

void PrintTreeBox(TTreeBox& box, std::ostream& out) {
  TTreeData tree(box.NoOfOTUs(), true, false, true);
  box.GetTreeData(tree);
  // Switched on before the values are stored. Box nodes count from 1 and the tree's statistics
  // from 0, so node i goes to i - 1; the loop stops before the last node, and a box of 7 nodes
  // fills 0 to 5.
  tree.SetisStats(true);
  // Supports as the box shows them: the display values of the statistics.
  for (int i = 1; i < box.GetNoOfNodes(); ++i) tree.SetStats(i - 1, box.Node(i)->StatsPercent);
  std::vector<std::string> names;
  // The taxa are the box's first nodes, so nodes 1 to NoOfOTUs give the names in the order the
  // Newick writer needs.
  for (int t = 1; t <= box.NoOfOTUs(); ++t) names.push_back(box.Node(t)->Name);
  out << TreeToNewick(tree, names, box.isStats()) << '\n';
  // The cut-off is the box's condense value only while it shows a condensed tree, and 0 otherwise.
  ComputeLevels(box.Root(), box.GetIsCondensed() ? box.CondenseValue() : 0);
  out << "Index\tAnc\tDes1\tDes2\tSize\tMinOTU\tDepth\tHeight\tBranchLength\tStatsPercent\tName\n";
  for (int i = 1; i <= box.GetNoOfNodes(); ++i) {
    const TNode& n = *box.Node(i);
    // A 0 means no such node: the ancestor of the root, or the descendants of a taxon. Real
    // indices start at 1, so the two cannot be confused.
    out << n.Index << '\t' << (n.Anc ? n.Anc->Index : 0) << '\t' << (n.IsOTU ? 0 : n.Des1->Index) << '\t'
        << (n.IsOTU ? 0 : n.Des2->Index) << '\t' << n.Size << '\t' << n.MinOTU << '\t' << n.Depth << '\t'
        << FloatToStrGeneral(n.Height, 15) << '\t' << FloatToStrGeneral(n.BranchLength, 15) << '\t' << n.StatsPercent
        << '\t' << n.Name << '\n';
  }
}

TVerb TreeBoxVerb() { return {"treebox", kUsage, RunTreeBox}; }

}  // namespace orva::run
