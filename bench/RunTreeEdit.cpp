// orva_run treeedit FILE [--edit] EDIT...: the first tree of a Newick file in the tree edit box, as
// the tree input window shows it (the file's rooted flag fixes the root), then each edit applied
// through the box's own operations. After loading and after every edit: a line "# " + the edit,
// the Newick text under the tree's names and the text under the mapped names.
// A NODE is a comma-separated list of taxa standing for the smallest clade that holds them.
// EDITs: map TAXON NAME | move NODE TARGET | drag NODE TARGET | add NODE NAME | remove TAXON |
// swap NODE | flip NODE | root-branch NODE | root-midpoint | root-outgroup TAXON,... | undo.
// A drag goes through the mouse as a user's does (edit mode on): a press on the middle of NODE's
// branch, a move that carries the branch's corner onto the middle of TARGET's, the release.
#include <ostream>

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>

#include "bench/RunTreeBox.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/treedraw/TTreeEditBox.h"

namespace orva::run {

namespace {

constexpr const char* kTreeEditUsage =
    "FILE [--edit] [map TAXON NAME | move NODE TARGET | drag NODE TARGET | add NODE NAME | remove TAXON | swap NODE | flip NODE | "
    "root-branch NODE | root-midpoint | root-outgroup TAXON,... | undo]...";

// Edits are shown at once: without the view's pause after quick rebuilds.
struct TRunEditBox : TTreeEditBox {
  TRunEditBox() { FIsResizing = true; }
};

int TaxonOf(const TTreeEditBox& box, const std::string& name) {
  const int i = box.FindOTUIndex(name);
  if (i < 1) throw EOrvaError("the tree has no taxon \"" + name + "\".");
  return i;
}

int NodeOfTaxa(const TTreeEditBox& box, const std::string& taxa) {
  std::vector<int> otus;
  for (const std::string& name : SplitAtCommas(taxa)) otus.push_back(TaxonOf(box, name));
  return box.NodeSpanningOTUs(otus);
}

void SendMouse(QWidget* w, const QPointingDevice& mouse, QEvent::Type type, QPoint p) {
  QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier, &mouse);
  QApplication::sendEvent(w, &e);
}

void DragOnto(TTreeEditBox& box, int node, int target) {
  box.EditEnabled = true;
  box.resize(1000, 100 + box.NoOfOTUs() * box.PixelsPerOTU());
  box.show();
  box.RefreshTree();
  box.ScrollTo(0, 0);
  auto client = [&](int x, int y) { return QPoint(x + box.GetLeftMargin() - box.ScrollX(), y + box.GetTopMargin() - box.ScrollY()); };
  auto middle = [&](const TNode* n) { return client((n->X + n->Anc->X) / 2, n->Y); };
  const TNode* f = box.Node(node);
  const TNode* t = box.Node(target);
  if (!f || !f->Anc || !t || !t->Anc) throw EOrvaError("drag needs two nodes below the root.");
  const int h8 = box.PixelsPerOTU() / 8;
  const QPoint press = middle(f);
  const QPoint corner = client(f->Anc->X, f->Y + (f->Anc->Des1 == f ? h8 : -h8));
  const QPoint drop = press + (middle(t) - corner);
  QWidget* vp = box.viewport();
  // A mouse of the drag's own: the application's default one, made on first use, is destroyed
  // only after the runner's application at exit, which Qt does not survive.
  const QPointingDevice mouse("orva_run mouse", 1, QInputDevice::DeviceType::Mouse, QPointingDevice::PointerType::Generic,
                              QInputDevice::Capability::Position, 1, 3);
  SendMouse(vp, mouse, QEvent::MouseButtonPress, press);
  if (!box.Dragging()) throw EOrvaError("the press on the branch started no drag.");
  SendMouse(vp, mouse, QEvent::MouseMove, drop);
  const bool found = box.DropTarget() == target;
  SendMouse(vp, mouse, QEvent::MouseButtonRelease, drop);
  if (!found || box.UndoKind() != ukMoveSubtree) throw EOrvaError("the drag found no branch to drop on.");
}

void PrintTexts(TTreeEditBox& box, const std::string& what, std::ostream& out) {
  std::string plain, mapped;
  box.SaveToNewickFile(plain);
  box.SaveMappedToNewickFile(mapped);
  out << "# " << what << '\n' << plain << '\n' << mapped << '\n';
}

int RunTreeEdit(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) throw EOrvaError("usage: orva_run treeedit " + std::string(kTreeEditUsage));
  EnsureTreeBoxApplication();
  TTreeList list;
  ReadNewickFile(args[0], list);
  if (list.NoOfTrees() < 1) throw EOrvaError(args[0] + " holds no tree.");
  TRunEditBox box;
  if (!box.SetTreeData(*list.Items(0), list.OTUNames, list.isRooted, {}))
    throw EOrvaError("the tree of " + args[0] + " could not be shown.");
  PrintTexts(box, "load", out);
  std::size_t i = 1;
  auto next = [&](const std::string& edit) -> const std::string& {
    if (i >= args.size()) throw EOrvaError(edit + " needs more arguments.");
    return args[i++];
  };
  while (i < args.size()) {
    const std::string edit = args[i++];
    std::string shown = edit;
    if (edit == "--edit") {
      box.EditEnabled = true;
      continue;
    } else if (edit == "map") {
      const int taxon = TaxonOf(box, next(edit));
      const std::string& name = next(edit);
      box.SetMappedName(taxon, name, true);
      shown += " " + args[i - 2] + " " + name;
    } else if (edit == "move") {
      const int node = NodeOfTaxa(box, next(edit));
      const int target = NodeOfTaxa(box, next(edit));
      if (!box.MoveNode(node, target)) throw EOrvaError("that move makes no other tree.");
      shown += " " + args[i - 2] + " " + args[i - 1];
    } else if (edit == "drag") {
      const int node = NodeOfTaxa(box, next(edit));
      const int target = NodeOfTaxa(box, next(edit));
      DragOnto(box, node, target);
      shown += " " + args[i - 2] + " " + args[i - 1];
    } else if (edit == "add") {
      const int node = NodeOfTaxa(box, next(edit));
      const std::string& name = next(edit);
      box.AddOTU(node, name);
      shown += " " + args[i - 2] + " " + name;
    } else if (edit == "remove") {
      box.RemoveOTU(TaxonOf(box, next(edit)));
      shown += " " + args[i - 1];
    } else if (edit == "swap" || edit == "flip" || edit == "root-branch") {
      const int node = NodeOfTaxa(box, next(edit));
      box.ClearFocus();
      if (edit == "root-branch")
        box.FocusOnBranch(node);
      else
        box.FocusOnNode(node);
      if (edit == "swap")
        box.SwapBranches();
      else if (edit == "flip")
        box.FlipCluster();
      else
        box.MakeRootOnFocusedBranch();
      shown += " " + args[i - 1];
    } else if (edit == "root-midpoint") {
      box.MakeRootOnMidPoint();
    } else if (edit == "root-outgroup") {
      const std::string& taxa = next(edit);
      for (const std::string& name : SplitAtCommas(taxa)) box.SetOutgroup(TaxonOf(box, name), true);
      box.MakeRootByOutgroup(false);
      shown += " " + taxa;
    } else if (edit == "undo") {
      box.Undo();
    } else {
      throw EOrvaError("unknown edit \"" + edit + "\"; usage: " + kTreeEditUsage);
    }
    PrintTexts(box, shown, out);
  }
  return 0;
}

}  // namespace

TVerb TreeEditVerb() { return {"treeedit", kTreeEditUsage, RunTreeEdit}; }

}  // namespace orva::run
