// The tree edit box, driven offscreen: loading and bad trees, taxa added and removed, subtrees
// moved (by call, by a drag and by a modifier press), the candidate test's refusals, the three
// re-rootings with their undo, mapped names, the Newick texts and the edit-mode focus mark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "tests/ui/core/UiTestHelpers.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "tree/MTreeNodeRoutines.h"
#include "ui/treedraw/TAbstractTreeRenderer.h"
#include "ui/treedraw/TBitmapTreeRenderer.h"
#include "ui/treedraw/TTreeEditBox.h"

// A namespace of its own: the test program is compiled in unity batches.
namespace orva::treeedit_test {
namespace {

// One recorded stroke. The pen is held by value, as it stood when the line was drawn, because the
// canvas pen goes on changing during the same paint.
struct TLine {
  std::vector<QPoint> Points;
  TPen Pen;
};

// Keeps the lines of a paint with their pens, so that the focus mark can be found among them.
class TLineRecorder : public TAbstractTreeRenderer {
 public:
  using TAbstractTreeRenderer::TAbstractTreeRenderer;
  // Polyline fills Lines, while Polygon and FillPolygon both end in Polygons. Curves, arcs,
  // images, ellipses and rectangles are dropped, so a check on those would find nothing here.
  std::vector<TLine> Lines, Polygons;
  std::map<std::string, bool> TextBold;  // every text written, and whether its font was bold
  // Keyed by the text alone: if the same text is written twice in a paint, the later font wins.
  void TextOut(int, int, const std::string& text, int) override { TextBold[text] = (Canvas()->Font.Style & fsBold) != 0; }
  void Polyline(const std::vector<QPoint>& p) override { Lines.push_back({p, Canvas()->Pen}); }
  void Polygon(const std::vector<QPoint>& p) override { Polygons.push_back({p, Canvas()->Pen}); }
  void FillPolygon(const std::vector<QPoint>& p) override { Polygon(p); }
  void PolyBezier(const std::vector<QPoint>&, int, bool, bool) override {}
  void Draw(int, int, const QImage&) override {}
  void Arc(int, int, int, int, int, int) override {}
  void Ellipse(const QRect&) override {}
  void Rectangle(int, int, int, double, bool) override {}
};

// Makes members of the edit box reachable for the tests: the margins turn node coordinates into
// client points, and the renderer slots let a paint be recorded instead of drawn.
struct TEditBox : TTreeEditBox {
  using TTreeEditBox::FDrawingTarget;
  using TTreeEditBox::FIsResizing;
  using TTreeEditBox::FLeftMargin;
  using TTreeEditBox::FRenderer;
  using TTreeEditBox::FRenderers;
  using TTreeEditBox::FTopMargin;
  using TTreeEditBox::PaintArea;
  TEditBox() { FIsResizing = true; }
  // Paints the whole viewport into a throwaway image through fresh recorders and returns the one
  // that was used. The next call replaces the recorders, so a reference from an earlier call must
  // not be used after it.
  TLineRecorder& PaintRecorded() {
    for (auto& r : FRenderers) r = std::make_unique<TLineRecorder>(&Canvas());
    // FRenderer is a plain pointer into FRenderers. The loop above has just destroyed what it
    // pointed at, so it must be set again before PaintArea.
    FRenderer = FRenderers[FDrawingTarget].get();
    QImage view(viewport()->size(), QImage::Format_RGB32);
    QPainter painter(&view);
    PaintArea(painter, view.rect());
    // The cast holds because the loop above put a TLineRecorder into every slot.
    return static_cast<TLineRecorder&>(*FRenderer);
  }
  // Client point of a node.
  QPoint At(const TNode* n) const { return QPoint(n->X + FLeftMargin - ScrollX(), n->Y + FTopMargin - ScrollY()); }
  // Client point in the middle of a node's horizontal branch.
  QPoint BranchMiddle(const TNode* n) const { return QPoint((At(n->Anc).x() + At(n).x()) / 2, At(n).y()); }
  // Taxon numbers start at 1 and follow the order of the names. Look them up again after an edit:
  // removing B from A, B, C makes C taxon 2 instead of 3.
  int Taxon(const std::string& name) const { return FindOTUIndex(name); }
  // The smallest clade holding the listed taxa.
  TNode* Clade(const std::vector<std::string>& names) const {
    // One name gives the taxon's own node, and two names are enough for a larger clade. In
    // kTopology C and D give (C,D), C and G give the root's second child, and A and G give the
    // root.
    std::vector<int> otus;
    for (const std::string& s : names) otus.push_back(FindOTUIndex(s));
    return Node(NodeSpanningOTUs(otus));
  }
};

const char* const kTree = "((Homo:0.3,Pan:0.5):0.2,((Gorilla:0.2,Pongo:0.4):0.3,(Macaca:0.1,Papio:0.6):0.2):0.3);";
// Seven taxa, numbered 1 to 7, and six internal nodes, 8 to 13, with the root at 13. It has no
// branch lengths, so tests on it are about shape alone.
const char* const kTopology = "((A,B),((C,D),(E,(F,G))));";

std::unique_ptr<TTreeList> ReadList(const std::string& newick) {
  auto list = std::make_unique<TTreeList>();
  // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns one. After a failure the test goes on with whatever was read.
  EXPECT_TRUE(list->ImportFromNewick(newick, nullptr)) << newick;
  return list;
}

// Builds a visible box with one tree laid out. The size matters to the mouse tests, which compute
// their points from the laid out nodes, so the box is resized and shown before the tree is set and
// refreshed.
std::unique_ptr<TEditBox> MakeEditBox(const std::string& newick, bool fixedRoot = true, QSize size = QSize(700, 500)) {
  // The list lives only until this function returns, so the tests can reach the tree and the names
  // only through the box.
  const auto list = ReadList(newick);
  auto box = std::make_unique<TEditBox>();
  box->resize(size);
  box->show();
  EXPECT_TRUE(box->SetTreeData(*list->Items(0), list->OTUNames, fixedRoot, {})) << newick;
  box->RefreshTree();
  return box;
}

// The rooted shape: every internal node as the sorted names below it.
std::set<std::string> Clades(const TTreeEditBox& box) {
  std::set<std::string> clades;
  // Internal nodes follow the taxa: with 6 taxa they are 7 to 11. The root is among them and gives
  // the key that holds all the names.
  for (int i = box.NoOfOTUs() + 1; i <= box.GetNoOfNodes(); ++i) {
    std::vector<std::string> names;
    // A stack of nodes still to visit, in place of recursion. Only internal nodes push children,
    // so Des1 and Des2 of a taxon are not followed.
    std::vector<const TNode*> work{box.Node(i)};
    while (!work.empty()) {
      const TNode* v = work.back();
      work.pop_back();
      if (v->IsOTU) {
        names.push_back(v->Name);
      } else {
        work.push_back(v->Des1);
        work.push_back(v->Des2);
      }
    }
    // Sorting takes the child order out of the key: (A,B) and (B,A) both give "A,B". A swap or a
    // flip is therefore invisible to Clades and has to be checked with Records.
    std::sort(names.begin(), names.end());
    std::string key;
    for (const std::string& s : names) key += (key.empty() ? "" : ",") + s;
    clades.insert(key);
  }
  return clades;
}

std::set<std::string> CladesOf(const std::string& newick) {
  // The root is fixed by default here, so the clades are those of the root written in the text and
  // not of one chosen by the view.
  auto box = MakeEditBox(newick);
  return Clades(*box);
}

// Every record's links and branch length, to compare a whole tree before and after.
struct TRecord {
  // Links are kept as node numbers, 0 standing for no parent or no child. The record is a copy of
  // the values, so it stays as it was while the tree is edited.
  int Anc, Des1, Des2;
  double Length;
  std::string Name, Mapped;
};
std::vector<TRecord> Records(const TTreeEditBox& box) {
  std::vector<TRecord> r;
  for (int i = 1; i <= box.GetNoOfNodes(); ++i) {
    const TNode* v = box.Node(i);
    // A taxon gets 0 for both children without reading its links. The root has no branch, so its
    // length is taken as 0 and a value left in that field cannot make two equal trees differ.
    r.push_back({v->Anc ? v->Anc->Index : 0, v->IsOTU ? 0 : v->Des1->Index, v->IsOTU ? 0 : v->Des2->Index,
                 v == box.Root() ? 0.0 : v->BranchLength, v->Name, v->MappedName});
  }
  return r;
}
// The silent form of the comparison, for tests that expect a difference. Child order counts, so a
// swap of two children is seen as a change. Lengths may differ by 1e-12, which absorbs the
// rounding of sums and differences.
bool SameRecords(const std::vector<TRecord>& a, const std::vector<TRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].Anc != b[i].Anc || a[i].Des1 != b[i].Des1 || a[i].Des2 != b[i].Des2 ||
        std::fabs(a[i].Length - b[i].Length) > 1e-12 || a[i].Name != b[i].Name || a[i].Mapped != b[i].Mapped)
      return false;
  return true;
}
void ExpectSameRecords(const std::vector<TRecord>& a, const std::vector<TRecord>& b, const std::string& what) {
  // Stops this helper before the loop could index past the shorter list. It returns from the
  // helper only, so the calling test carries on.
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].Anc, b[i].Anc) << what << " node " << i + 1;
    EXPECT_EQ(a[i].Des1, b[i].Des1) << what << " node " << i + 1;
    EXPECT_EQ(a[i].Des2, b[i].Des2) << what << " node " << i + 1;
    EXPECT_NEAR(a[i].Length, b[i].Length, 1e-12) << what << " node " << i + 1;
    EXPECT_EQ(a[i].Name, b[i].Name) << what;
    EXPECT_EQ(a[i].Mapped, b[i].Mapped) << what;
  }
}

// Sends a mouse move with the left button held: no button changed with this event, hence NoButton,
// but the left one is reported as down. sendEvent delivers it before returning, so the caller can
// check the ghost and the drop target at once.
void SendMove(QWidget* w, QPoint p) {
  QMouseEvent move(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(w, &move);
}

// ---- loading ----

TEST(TreeEditBox, BadTreesLeaveNoTree) {
  const auto good = ReadList(kTopology);
  TTreeData noTaxa(0, false, false, false);  // the smallest tree there is, with no links at all
  TTreeData twice = *good->Items(0)->Clone();
  twice.NodeArray()[1] = twice.NodeArray()[0];  // two parents for the same children
  TTreeData outside = *good->Items(0)->Clone();
  // The tree has 13 nodes, so 40 names none of them.
  outside.NodeArray()[0].des1 = 40;
  TTreeData cycle = *good->Items(0)->Clone();
  // The data counts from 0: the taxa are 0 to 6 and entry k of the array is node 7 + k, which
  // makes entry 5 the node 12.
  cycle.NodeArray()[5].des1 = 12;  // the root names itself
  std::vector<std::string> shortNames = good->OTUNames;
  shortNames.pop_back();
  std::vector<std::string> fewMapped(3, "x");
  struct {
    const char* What;
    const TTreeData* Tree;
    const std::vector<std::string>* Names;
    const std::vector<std::string>* Mapped;
  } cases[] = {
      {"no links", &noTaxa, &good->OTUNames, nullptr},
      {"a node with two parents", &twice, &good->OTUNames, nullptr},
      {"a child outside the tree", &outside, &good->OTUNames, nullptr},
      {"a cycle", &cycle, &good->OTUNames, nullptr},
      {"a name too few", good->Items(0), &shortNames, nullptr},
      {"three mapped names for seven taxa", good->Items(0), &good->OTUNames, &fewMapped},
  };
  for (const auto& c : cases) {
    // A good tree is loaded first, in a new box for each case. The refused load must then clear
    // it: keeping the old tree would fail the checks below just as accepting the bad one would.
    auto box = MakeEditBox(kTree);
    ASSERT_TRUE(box->TreeLoaded());
    EXPECT_FALSE(box->SetTreeData(*c.Tree, *c.Names, false, c.Mapped ? *c.Mapped : std::vector<std::string>{})) << c.What;
    EXPECT_FALSE(box->TreeLoaded()) << c.What;
    EXPECT_EQ(box->NoOfOTUs(), 0) << c.What;
    EXPECT_TRUE(box->TaxonNames().empty()) << c.What;
    // Nothing to edit: the operations on no tree change nothing and record nothing.
    box->AddOTU(1, "X");
    box->RemoveOTU(1);
    box->SwapBranches();
    box->Undo();
    EXPECT_FALSE(box->CanUndo()) << c.What;
    // Starts with text in it, so that an untouched string would show: saving without a tree has to
    // empty it.
    std::string text = "old";
    box->SaveToNewickFile(text);
    EXPECT_EQ(text, "") << c.What;
  }
}

TEST(TreeEditBox, LoadKeepsNamesAndFixedRoot) {
  const auto list = ReadList(kTree);
  TEditBox box;
  // One entry per taxon. An empty string means no mapped name, while "<unmapped>" is a mapping
  // like the others, kept as written and found by the search below.
  std::vector<std::string> mapped = {"Homo sapiens", "", "<unmapped>", "", "", ""};
  // Loaded twice: the second load clears the first tree but the root stays fixed.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(box.SetTreeData(*list->Items(0), list->OTUNames, true, mapped));
    EXPECT_TRUE(box.IsRooted()) << round;
  }
  EXPECT_EQ(box.TaxonNames(), list->OTUNames);
  EXPECT_EQ(box.MappedNames(), mapped);
  EXPECT_EQ(box.GetMappedName(1), "Homo sapiens");
  EXPECT_EQ(box.FindOTUByMappedName("<unmapped>"), 3);
  // The search by mapped name is case sensitive and answers -1 when nothing matches.
  EXPECT_EQ(box.FindOTUByMappedName("homo sapiens"), -1);
  // Index 0 asks for the mapped name of the focused branch, so the answer changes once taxon 1 is
  // focused.
  EXPECT_EQ(box.GetMappedName(0), "");  // nothing focused
  box.FocusOnBranch(1);
  EXPECT_EQ(box.GetMappedName(0), "Homo sapiens");
  // A fixed root is written rooted and refuses the re-rootings.
  const auto before = Clades(box);
  box.MakeRootOnMidPoint();
  // Papio's branch is a place where a new root would show in the clades: it would join the other
  // five taxa into a clade that this tree does not have.
  box.FocusOnBranch(box.FindOTUIndex("Papio"));
  box.MakeRootOnFocusedBranch();
  EXPECT_EQ(Clades(box), before);
  // The refused call has still set the undo kind. UndoKind tells which command came last, not
  // whether the tree changed.
  EXPECT_EQ(box.UndoKind(), ukRootOnBranch);
}

// ---- taxa ----

TEST(TreeEditBox, AddAndRemoveTaxa) {
  auto box = MakeEditBox(kTree);
  // With 6 taxa there are 11 nodes, so 2 * n = 12 is the first number past the last node. In the
  // same way n + 1 = 7 is a real node but an internal one, which must not be removed as a taxon.
  const int n = box->NoOfOTUs();
  struct {
    const char* What;
    bool Add;
    int Index;
    bool Changes;
  } cases[] = {
      {"add beside node 0", true, 0, false},
      {"add beside a node past the last", true, 2 * n, false},
      {"remove taxon 0", false, 0, false},
      {"remove a taxon past the last", false, n + 1, false},
  };
  for (const auto& c : cases) {
    // The same box serves all four cases, so each refusal is compared with the state just before
    // it and a change cannot carry over unnoticed.
    const auto records = Records(*box);
    if (c.Add)
      box->AddOTU(c.Index, "X");
    else
      box->RemoveOTU(c.Index);
    ExpectSameRecords(Records(*box), records, c.What);
    EXPECT_FALSE(box->CanUndo()) << c.What;
  }
  // A new taxon: the given name, no mapped name, beside the node, and no branch lengths.
  box->SetMappedName(box->Taxon("Pan"), "Pan troglodytes", true);
  const TNode* gorilla = box->Node(box->Taxon("Gorilla"));
  // The node pointer is used only up to this call. Afterwards Gorilla is looked up by name,
  // because the new taxon shifts node numbers.
  box->AddOTU(gorilla->Index, "Homo neanderthalensis");
  ASSERT_EQ(box->NoOfOTUs(), n + 1);
  // The new taxon takes the number after the last old one, 7 here, which belonged to an internal
  // node before. The internal nodes therefore move up, while the old taxa keep their numbers and
  // their mapped names.
  const TNode* added = box->Node(n + 1);
  EXPECT_EQ(added->Name, "Homo neanderthalensis");
  EXPECT_EQ(added->MappedName, "");
  EXPECT_EQ(box->TaxonNames().back(), "Homo neanderthalensis");
  EXPECT_EQ(box->MappedNames().back(), "");
  EXPECT_EQ(box->GetMappedName(box->Taxon("Pan")), "Pan troglodytes");
  EXPECT_EQ(SiblingOf(added)->Index, box->Taxon("Gorilla"));
  EXPECT_FALSE(box->isBranchLength());
  EXPECT_EQ(box->UndoKind(), ukAddOTU);
  // Removing from three taxa leaves two; from two, nothing.
  auto three = MakeEditBox("((A:1,B:2):1,C:3);");
  // Taxon 2 is B. Its parent goes with it, which leaves A and C as the two children of the root.
  three->RemoveOTU(2);
  EXPECT_EQ(three->NoOfOTUs(), 2);
  EXPECT_EQ(three->TaxonNames(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(three->UndoKind(), ukRemoveOTU);
  three->Undo();
  EXPECT_EQ(three->NoOfOTUs(), 3);
  auto pair = MakeEditBox("(A:1,B:2);");
  const auto records = Records(*pair);
  // Taking one of two taxa away would leave no internal node at all, so the call is refused and
  // nothing is recorded for undo.
  pair->RemoveOTU(1);
  ExpectSameRecords(Records(*pair), records, "two taxa");
  EXPECT_FALSE(pair->CanUndo());
}

TEST(TreeEditBox, RemovedTaxonKeepsTheOthersDistances) {
  auto box = MakeEditBox(kTree, false);
  box->RemoveOTU(box->Taxon("Gorilla"));
  // Pongo's branch takes its parent's: 0.4 + 0.3 from the root side.
  const TNode* pongo = box->Node(box->Taxon("Pongo"));
  // With Gorilla gone, the node that joined it to Pongo has one child left and is dropped. Adding
  // its 0.3 to Pongo's 0.4 keeps the distance from Pongo to each remaining taxon.
  EXPECT_NEAR(pongo->BranchLength, 0.7, 1e-12);
  EXPECT_EQ(box->NoOfOTUs(), 5);
  EXPECT_EQ(box->TaxonNames(), (std::vector<std::string>{"Homo", "Pan", "Pongo", "Macaca", "Papio"}));
}

// ---- moves ----

TEST(TreeEditBox, MovesMakeTheExpectedTrees) {
  // Node and Target are given by names and looked up with Clade. The refusals have two grounds: a
  // move onto the sibling or the parent would rebuild the same tree, and a move onto itself or
  // into its own subtree would cut that subtree off from the root.
  struct {
    const char* What;
    std::vector<std::string> Node, Target;
    const char* Expected;  // nullptr: refused
  } cases[] = {
      {"a taxon onto a far taxon", {"A"}, {"F"}, "(B,((C,D),(E,((A,F),G))));"},
      {"a clade onto a taxon", {"C", "D"}, {"G"}, "((A,B),(E,(F,((C,D),G))));"},
      {"onto the parent's parent", {"F"}, {"E", "F"}, "((A,B),((C,D),(F,(E,G))));"},
      {"onto an uncle", {"F"}, {"E"}, "((A,B),((C,D),((F,E),G)));"},
      {"a root child onto the other side", {"A", "B"}, {"C"}, "((((A,B),C),D),(E,(F,G)));"},
      {"onto the sibling", {"F"}, {"G"}, nullptr},
      {"onto the parent", {"F"}, {"F", "G"}, nullptr},
      {"onto itself", {"C", "D"}, {"C", "D"}, nullptr},
      {"inside the moved subtree", {"E", "F"}, {"G"}, nullptr},
      {"onto the root", {"A"}, {"A", "G"}, nullptr},
  };
  for (const auto& c : cases) {
    // Each case gets its own box, so an accepted move cannot affect the next one.
    auto box = MakeEditBox(kTopology);
    const auto before = Clades(*box);
    const auto records = Records(*box);
    // A worked case is A onto F: B takes the place of (A,B) beside the rest, and the branch of F
    // is split to hold (A,F), which then sits beside G.
    const bool moved = box->MoveSubtree(box->Clade(c.Node), box->Clade(c.Target));
    EXPECT_EQ(moved, c.Expected != nullptr) << c.What;
    EXPECT_EQ(box->NoOfOTUs(), 7) << c.What;
    EXPECT_EQ(box->Root(), box->Node(13)) << c.What;  // the root stays in the last record
    if (!c.Expected) {
      // A refusal has to leave links, lengths and names alone, so the full records are compared
      // here and not only the clades.
      ExpectSameRecords(Records(*box), records, c.What);
      EXPECT_FALSE(box->CanUndo()) << c.What;
      continue;
    }
    // Compared by clades, so the order in which the moved subtree and its target become children
    // is left open.
    EXPECT_EQ(Clades(*box), CladesOf(c.Expected)) << c.What;
    // The written text reads back as the same tree.
    std::string text;
    box->SaveToNewickFile(text);
    EXPECT_EQ(CladesOf(text), Clades(*box)) << c.What << ": " << text;
    box->Undo();
    EXPECT_EQ(Clades(*box), before) << c.What;
  }
}

TEST(TreeEditBox, MoveBesideTheRootMakesTheSiblingTheRoot) {
  auto box = MakeEditBox(kTree);
  // This clade is a child of the root. Taking it away leaves the root with one child, which is why
  // the sibling has to become the new root.
  const TNode* hp = box->Clade({"Homo", "Pan"});
  ASSERT_TRUE(box->MoveNode(hp->Index, box->Taxon("Macaca")));
  // The old sibling (Gorilla..Papio) is the whole tree now, in the last record; Homo and Pan sit
  // beside Macaca under the old root.
  EXPECT_EQ(box->Clade({"Gorilla", "Papio"}), box->Root());
  // Six taxa make 2 * 6 - 1 = 11 nodes, so the new root has to be renumbered into the last place.
  EXPECT_EQ(box->Root()->Index, 11);
  EXPECT_EQ(Clades(*box), (std::set<std::string>{"Gorilla,Homo,Macaca,Pan,Papio,Pongo", "Gorilla,Pongo",
                                                 "Homo,Macaca,Pan,Papio", "Homo,Macaca,Pan", "Homo,Pan"}));
  EXPECT_EQ(box->NoOfOTUs(), 6);
  EXPECT_EQ(box->GetNoOfNodes(), 11);
  // Every branch keeps its own length: Macaca 0.1, Homo-Pan 0.2, and the old root (no branch) 0.
  EXPECT_NEAR(box->Node(box->Taxon("Macaca"))->BranchLength, 0.1, 1e-12);
  EXPECT_NEAR(box->Clade({"Homo", "Pan"})->BranchLength, 0.2, 1e-12);
  // The old root now joins the pair to Macaca. It had no branch of its own, so 0 is what it brings
  // along, and Macaca's 0.1 is not divided.
  EXPECT_NEAR(box->Clade({"Homo", "Macaca"})->BranchLength, 0.0, 1e-12);
}

// ---- undo ----

TEST(TreeEditBox, UndoRestoresEachEdit) {
  // The add and remove cases focus a different taxon from the one they edit, so the focus restored
  // by undo can be told from the edited node.
  struct {
    const char* What;
    std::function<void(TEditBox&)> Edit;
    int Kind;
  } cases[] = {
      {"move", [](TEditBox& b) { b.FocusOnBranch(b.Taxon("Pan")); b.MoveNode(b.Taxon("Pan"), b.Taxon("Papio")); }, ukMoveSubtree},
      {"add", [](TEditBox& b) { b.FocusOnBranch(b.Taxon("Homo")); b.AddOTU(b.Taxon("Pongo"), "Hylobates"); }, ukAddOTU},
      {"remove", [](TEditBox& b) { b.FocusOnBranch(b.Taxon("Papio")); b.RemoveOTU(b.Taxon("Macaca")); }, ukRemoveOTU},
      {"swap", [](TEditBox& b) { b.FocusOnNode(b.Root()->Index); b.SwapBranches(); }, ukSwapBranches},
      {"flip", [](TEditBox& b) { b.FocusOnNode(b.Root()->Index); b.FlipCluster(); }, ukFlipCluster},
  };
  for (const auto& c : cases) {
    auto box = MakeEditBox(kTree);
    // Names are mapped before the snapshot, one of them on Macaca, the taxon that the remove case
    // takes out. Undo has to bring its mapped name back with it.
    box->SetMappedName(box->Taxon("Homo"), "Homo sapiens", true);
    box->SetMappedName(box->Taxon("Macaca"), "<unmapped>", true);
    const auto records = Records(*box);
    const auto names = box->TaxonNames();
    const auto mapped = box->MappedNames();
    c.Edit(*box);
    EXPECT_EQ(box->UndoKind(), c.Kind) << c.What;
    // Without this check an edit that did nothing would pass the undo test. Records is needed for
    // it, since a swap or a flip leaves the clades as they were.
    EXPECT_FALSE(SameRecords(Records(*box), records)) << c.What << ": the edit changed nothing";
    box->Undo();
    ExpectSameRecords(Records(*box), records, c.What);
    EXPECT_EQ(box->TaxonNames(), names) << c.What;
    EXPECT_EQ(box->MappedNames(), mapped) << c.What;
    EXPECT_FALSE(box->CanUndo()) << c.What;
    // The moved branch, or the branch focused before a taxon edit, is focused again.
    if (c.Kind == ukMoveSubtree || c.Kind == ukAddOTU || c.Kind == ukRemoveOTU) {
      EXPECT_TRUE(box->BranchFocused()) << c.What;
      // The focus must follow the node and not the number: with Macaca (5) removed, Papio moves
      // from 6 to 5, and after the undo it has to be focused as 6 again.
      EXPECT_EQ(box->FocusedIndex(), c.Kind == ukMoveSubtree ? box->Taxon("Pan")
                                     : c.Kind == ukAddOTU    ? box->Taxon("Homo")
                                                             : box->Taxon("Papio"))
          << c.What;
    }
    // A second undo does nothing.
    box->Undo();
    ExpectSameRecords(Records(*box), records, c.What + std::string(", twice"));
  }
}

TEST(TreeEditBox, UndoOfReRootingRestoresBranchLengths) {
  struct {
    const char* What;
    bool Edit;
    std::function<void(TEditBox&)> Root;
    int Kind;
  } cases[] = {
      {"midpoint", false, [](TEditBox& b) { b.MakeRootOnMidPoint(); }, ukRootOnMidPoint},
      {"outgroup", false,
       [](TEditBox& b) {
         // The outgroup is flagged taxon by taxon before the call that puts the root between it
         // and the rest.
         b.SetOutgroup(b.Taxon("Macaca"), true);
         b.SetOutgroup(b.Taxon("Papio"), true);
         b.MakeRootByOutgroup(false);
       },
       ukRootByOutgroup},
      {"focused branch, edit mode", true,
       [](TEditBox& b) {
         b.FocusOnBranch(b.Taxon("Gorilla"));
         b.MakeRootOnFocusedBranch();
       },
       ukRootOnBranch},
      {"focused branch", false,
       [](TEditBox& b) {
         b.FocusOnBranch(b.Taxon("Pongo"));
         b.MakeRootOnFocusedBranch();
       },
       ukRootOnBranch},
  };
  for (const auto& c : cases) {
    // The root is left free, because a fixed one refuses to be moved.
    auto box = MakeEditBox(kTree, false);
    box->EditEnabled = c.Edit;
    // A root away from the midpoint first, so that every re-rooting moves branch values.
    box->FocusOnBranch(box->Taxon("Homo"));
    // This is itself an undoable re-rooting. The one tested below replaces it as the last edit, so
    // a single undo must return to the root on Homo's branch and not to the tree as loaded.
    box->MakeRootOnFocusedBranch();
    box->ClearFocus();
    const auto records = Records(*box);
    c.Root(*box);
    EXPECT_EQ(box->UndoKind(), c.Kind) << c.What;
    bool lengthMoved = false;
    const auto after = Records(*box);
    // Both lists have eleven records, since moving the root changes no node count, so one index
    // serves both. The threshold of 1e-9 is wider than the 1e-12 allowed for equality, so rounding
    // alone does not count as a moved length.
    for (std::size_t i = 0; i < after.size(); ++i) lengthMoved |= std::fabs(after[i].Length - records[i].Length) > 1e-9;
    EXPECT_TRUE(lengthMoved) << c.What << ": the re-rooting moved no branch length";
    box->Undo();
    ExpectSameRecords(Records(*box), records, c.What);
  }
}

TEST(TreeEditBox, EditModeRootPutsTheFocusedSubtreeSecond) {
  // In edit mode the focused subtree must end as the root's second child. Focusing the first child
  // therefore still changes the tree, by exchanging the two sides, while focusing the second child
  // leaves nothing to do.
  struct {
    const char* What;
    std::vector<std::string> Focus;
    bool Fixed;
    bool Changes;
  } cases[] = {
      {"a deep taxon", {"G"}, false, true},
      {"a deep clade", {"C", "D"}, false, true},
      {"the root's first child", {"A", "B"}, false, true},
      {"the root's second child", {"C", "G"}, false, false},
      {"a fixed root", {"G"}, true, false},
      {"the root", {"A", "G"}, false, false},
  };
  for (const auto& c : cases) {
    // No lengths: a free root stays where the text put it.
    auto box = MakeEditBox(kTopology, c.Fixed);
    box->EditEnabled = true;
    const int f = box->Clade(c.Focus)->Index;
    // The root has no branch to focus, so that case focuses it as a node.
    if (f == box->Root()->Index)
      box->FocusOnNode(f);
    else
      box->FocusOnBranch(f);
    const auto records = Records(*box);
    box->MakeRootOnFocusedBranch();
    // Checked before the split into changed and unchanged cases: the undo kind is set even when
    // the tree stays as it was.
    EXPECT_EQ(box->UndoKind(), ukRootOnBranch) << c.What;
    if (!c.Changes) {
      ExpectSameRecords(Records(*box), records, c.What);
      continue;
    }
    // f was taken before the re-rooting, so this also checks that the focused node keeps its
    // number.
    EXPECT_EQ(box->Root()->Des2->Index, f) << c.What;
    EXPECT_EQ(box->Root()->Index, 13) << c.What;
    box->Undo();
    ExpectSameRecords(Records(*box), records, c.What);
  }
}

// ---- names and texts ----

TEST(TreeEditBox, MappedNamesAndTexts) {
  auto box = MakeEditBox(kTree, true);
  box->SetMappedName(box->Taxon("Homo"), "Homo sapiens", true);
  box->SetMappedName(box->Taxon("Pan"), "<unmapped>", true);
  // Outside 1..NoOfOTUs no name changes.
  const auto mapped = box->MappedNames();
  // With six taxa, 7 is the first number that is not a taxon, though it is a node of the tree.
  for (int index : {-1, 0, 7, 100}) {
    box->SetMappedName(index, "Wrong", false);
    EXPECT_EQ(box->MappedNames(), mapped) << index;
    EXPECT_EQ(box->FindOTUByMappedName("Wrong"), -1) << index;
  }
  EXPECT_FALSE(box->CanUndo());
  // A recorded mapping keeps the mapped names before it and the taxon, the undo kind stays.
  box->SetMappedName(box->Taxon("Pongo"), "Pongo abelii", false);
  EXPECT_EQ(box->UndoMappedNames(), mapped);
  EXPECT_EQ(box->UndoFocusIndex(), box->Taxon("Pongo"));
  EXPECT_EQ(box->UndoKind(), ukNone);
  // The box is as wide as the drawn tree, a scroll bar and the widest label together, so a change
  // of the names width also changes the width of the widget.
  EXPECT_EQ(box->width(), box->TreeWidth() + box->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + box->GetNamesWidth());
  std::string plain, mappedText;
  box->SaveToNewickFile(plain);
  box->SaveMappedToNewickFile(mappedText);
  // Lengths are written with eight decimals.
  EXPECT_EQ(plain, "((Homo:0.30000000,Pan:0.50000000):0.20000000,((Gorilla:0.20000000,Pongo:0.40000000):0.30000000,"
                   "(Macaca:0.10000000,Papio:0.60000000):0.20000000):0.30000000);");
  // In the mapped text blanks become underscores, "<unmapped>" is written as it stands, and a
  // taxon without a mapped name leaves an empty label before its length.
  EXPECT_EQ(mappedText, "((Homo_sapiens:0.30000000,<unmapped>:0.50000000):0.20000000,((:0.20000000,Pongo_abelii:0.40000000)"
                        ":0.30000000,(:0.10000000,:0.60000000):0.20000000):0.30000000);");
  // A free root is only where the view put it: written unrooted. A tree without lengths has none.
  auto unrooted = MakeEditBox("((A,B),(C,D));", false);
  unrooted->SaveToNewickFile(plain);
  // The unrooted text has three branches at the top: the node joining A and B is dissolved and
  // both hang there directly.
  EXPECT_EQ(plain, "(A,B,(C,D));");
  // The widest label decides the width: a long mapped name widens it, and it narrows again.
  auto names = MakeEditBox("((A,Bbbbbbbbbbbbbbbbbbbbb),(C,D));");
  // Taxon 2 with its long name sets the width at first. Mapping taxon 3 to a single letter leaves
  // its label shorter than that, so the width must not move.
  const int wide = names->GetNamesWidth();
  names->SetMappedName(3, "C", true);
  EXPECT_EQ(names->GetNamesWidth(), wide);
  names->SetMappedName(1, "Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true);
  EXPECT_GT(names->GetNamesWidth(), wide);
  names->SetMappedName(1, "", true);
  EXPECT_EQ(names->GetNamesWidth(), wide);
}

TEST(TreeEditBox, NamesWidthIsTheWidestLabelAsDrawn) {
  // Kerned pairs, ligatures, digits, blanks and text beyond ASCII: each is measured as Qt shapes it.
  const std::vector<std::vector<std::string>> cases = {
      {"AVAVAVAVAV", "To", "Wa", "office affluent"},
      {"taxon_1", "taxon_22", "taxon_333", "taxon_4444"},
      {"Homo sapiens", "Pan troglodytes", "Gorilla gorilla", "Pongo abelii"},
      {"Écureuil roux", "Mus", "Rattus", "\xce\xb1\xce\xb2\xce\xb3"},
  };
  for (const auto& names : cases) {
    auto box = MakeEditBox("((A,B),(C,D));");
    for (int i = 1; i <= 4; ++i) {
      // The name goes straight into the node, past the Newick reader. SetMappedName follows in
      // each round, so the call for taxon 4 comes when all four names are in place.
      box->Node(i)->Name = names[static_cast<std::size_t>(i - 1)];
      // Taxa 1 and 3 get a mapped name and 2 and 4 get none. In the first set taxon 1 is
      // "AVAVAVAVAV" mapped to "office affluent x", and taxon 3 is "Wa" mapped to "To x".
      box->SetMappedName(i, i % 2 ? names[static_cast<std::size_t>(4 - i)] + " x" : "", true);
    }
    TFont bold = box->OTU_Font();
    bold.Style |= fsBold;
    const QFontMetricsF b(ToQFont(bold)), p(ToQFont(box->OTU_Font()));
    int widest = 0;
    for (int i = 1; i <= 4; ++i) {
      const TNode* v = box->Node(i);
      // The mapped name in bold and the own name in the plain font are rounded separately and then
      // added. Rounding the sum could be a pixel off: 10.4 and 10.4 give 20 this way but 21
      // together. A taxon without a mapped name still counts the bold blank.
      widest = std::max(widest, static_cast<int>(std::lround(b.horizontalAdvance(QString::fromStdString(" " + v->MappedName)))) +
                                    static_cast<int>(std::lround(p.horizontalAdvance(QString::fromStdString(" " + v->Name)))));
    }
    EXPECT_EQ(box->GetNamesWidth(), widest) << names[0];
  }
}

// ---- the mouse ----

TEST(TreeEditBox, DragMovesTheSubtree) {
  auto box = MakeEditBox(kTree, true, QSize(700, 520));
  box->EditEnabled = true;
  QWidget* vp = box->viewport();
  const TNode* pan = box->Node(box->Taxon("Pan"));
  const TNode* pongo = box->Node(box->Taxon("Pongo"));
  // An eighth of a taxon's row: the distance by which the dragged corner is shifted off the line
  // of its branch.
  const int h8 = box->PixelsPerOTU() / 8;
  const QPoint press = box->BranchMiddle(pan);
  QTest::mousePress(vp, Qt::LeftButton, {}, press);
  ASSERT_TRUE(box->BranchFocused());
  ASSERT_EQ(box->FocusedIndex(), pan->Index);
  EXPECT_TRUE(box->Dragging());
  // The corner of Pan's branch (its parent's x, its y moved up by h8 as the second child) travels
  // with the pointer: onto the middle of Pongo's branch.
  const QPoint corner(box->At(pan->Anc).x(), box->At(pan).y() - h8);
  // The corner moves by as much as the pointer does. To bring it onto the middle of Pongo's
  // branch, the pointer has to travel from the press point by the difference between that middle
  // and the corner.
  const QPoint onPongo = press + (box->BranchMiddle(pongo) - corner);
  SendMove(vp, press + QPoint(10, 10));
  SendMove(vp, onPongo);
  EXPECT_EQ(box->DropTarget(), pongo->Index);
  // The ghost is kept in the coordinates of the whole drawing, while BranchMiddle gives a point in
  // the viewport, so the scroll position is added back.
  EXPECT_EQ(box->GhostCenter(), box->BranchMiddle(pongo) + QPoint(box->ScrollX(), box->ScrollY()));
  EXPECT_EQ(box->TempPolygonCount(), 1);
  EXPECT_EQ(box->TempPolylineCount(), 1);  // a taxon: the branch alone
  // Taken before the release, which removes the ghost.
  testing::SaveScreenshot(box.get(), "treeedit_drag_ghost");
  QTest::mouseRelease(vp, Qt::LeftButton, {}, onPongo);
  EXPECT_FALSE(box->Dragging());
  EXPECT_EQ(box->TempPolygonCount() + box->TempPolylineCount(), 0);
  EXPECT_TRUE(Clades(*box).count("Pan,Pongo"));
  EXPECT_TRUE(Clades(*box).count("Gorilla,Pan,Pongo"));
  EXPECT_EQ(box->UndoKind(), ukMoveSubtree);
  EXPECT_TRUE(box->BranchFocused());
  // The move changes no taxon number, so Pan's index from before the drag still names the focused
  // branch.
  EXPECT_EQ(box->FocusedIndex(), pan->Index);
  box->Undo();
  EXPECT_TRUE(Clades(*box).count("Homo,Pan"));
  EXPECT_EQ(box->FocusedIndex(), pan->Index);
}

TEST(TreeEditBox, DragRefusesTheNeighbourhood) {
  auto box = MakeEditBox(kTree, true, QSize(700, 520));
  box->EditEnabled = true;
  QWidget* vp = box->viewport();
  const TNode* gp = box->Clade({"Gorilla", "Pongo"});
  struct {
    const char* What;
    const TNode* Over;
  } cases[] = {
      {"the sibling", box->Clade({"Macaca", "Papio"})},
      {"the parent", box->Clade({"Gorilla", "Papio"})},
      {"itself", gp},
      {"inside the subtree", box->Node(box->Taxon("Pongo"))},
      {"nowhere", nullptr},
  };
  for (const auto& c : cases) {
    // One box serves all the cases. That works because each drag is refused: the tree, the clade
    // pointers and the press point stay valid for the next round.
    const QPoint press = box->BranchMiddle(gp);
    QTest::mousePress(vp, Qt::LeftButton, {}, press);
    ASSERT_EQ(box->FocusedIndex(), gp->Index) << c.What;
    const int h8 = box->PixelsPerOTU() / 8;
    // This clade is the first child of its parent, so the corner is shifted down by h8, where a
    // second child's would be shifted up.
    const QPoint corner(box->At(gp->Anc).x(), box->At(gp).y() + h8);
    // With no node given, the pointer goes to a spot 30 pixels left of the root and near the top,
    // where no branch runs.
    const QPoint over = c.Over ? box->BranchMiddle(c.Over) : QPoint(box->At(box->Root()).x() - 30, 10);
    SendMove(vp, press + (over - corner));
    // 0 means that there is no target. The ghost is still drawn, so the refusal shows only in the
    // target and in the release doing nothing.
    EXPECT_EQ(box->DropTarget(), 0) << c.What;
    // The clade's ghost: the diamond, its branch and one bracket.
    EXPECT_EQ(box->TempPolygonCount(), 1) << c.What;
    EXPECT_EQ(box->TempPolylineCount(), 2) << c.What;
    const auto before = Clades(*box);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, press + (over - corner));
    EXPECT_EQ(Clades(*box), before) << c.What;
    EXPECT_FALSE(box->CanUndo()) << c.What;
  }
  // The vertical line at a branch's parent takes a drag too: Homo's, below its parent.
  const TNode* homo = box->Node(box->Taxon("Homo"));
  {
    const QPoint press = box->BranchMiddle(gp);
    QTest::mousePress(vp, Qt::LeftButton, {}, press);
    const int h8 = box->PixelsPerOTU() / 8;
    const QPoint corner(box->At(gp->Anc).x(), box->At(gp).y() + h8);
    // Three pixels to the right of the vertical line, halfway between the parent and Homo. The
    // extra 4 pixels in the second move make it 7, beyond the reach of 5.
    const QPoint vertical(box->At(homo->Anc).x() + 3, (box->At(homo->Anc).y() + box->At(homo).y()) / 2);
    SendMove(vp, press + (vertical - corner));
    EXPECT_EQ(box->DropTarget(), homo->Index);
    SendMove(vp, press + (vertical - corner) + QPoint(4, 0));
    EXPECT_EQ(box->DropTarget(), 0);
    // Released without a target, so the tree stays whole and Homo's node can still be used for the
    // distance checks below.
    QTest::mouseRelease(vp, Qt::LeftButton, {}, press + (vertical - corner) + QPoint(4, 0));
  }
  // A drop point counts within 5 pixels of a branch's line.
  EXPECT_EQ(box->FindDropTargetAt(box->BranchMiddle(homo).x() + box->ScrollX(), box->At(homo).y() + box->ScrollY() + 4),
            homo->Index);
  EXPECT_EQ(box->FindDropTargetAt(box->BranchMiddle(homo).x() + box->ScrollX(), box->At(homo).y() + box->ScrollY() + 6), 0);
}

TEST(TreeEditBox, ModifierPressMovesAtOnce) {
  // Each of the three modifiers alone moves the focused subtree to the pressed branch. Two of them
  // together count as none, and the press only changes the focus.
  struct {
    const char* What;
    Qt::KeyboardModifiers Modifiers;
    bool Moves;
  } cases[] = {
      {"Shift", Qt::ShiftModifier, true},
      {"Alt", Qt::AltModifier, true},
      {"Ctrl", Qt::ControlModifier, true},
      {"Shift and Ctrl", Qt::ShiftModifier | Qt::ControlModifier, false},
      {"nothing", Qt::NoModifier, false},
  };
  for (const auto& c : cases) {
    auto box = MakeEditBox(kTree);
    box->EditEnabled = true;
    const int homo = box->Taxon("Homo"), papio = box->Taxon("Papio");
    // The focus set here decides what is moved; the press below only names the target.
    box->FocusOnBranch(homo);
    QTest::mousePress(box->viewport(), Qt::LeftButton, c.Modifiers, box->BranchMiddle(box->Node(papio)));
    QTest::mouseRelease(box->viewport(), Qt::LeftButton, c.Modifiers, box->BranchMiddle(box->Node(papio)));
    EXPECT_EQ(Clades(*box).count("Homo,Papio") == 1, c.Moves) << c.What;
    // After a move Homo's branch stays focused; otherwise the press focused Papio's.
    EXPECT_EQ(box->FocusedIndex(), c.Moves ? homo : papio) << c.What;
  }
  // Without edit mode or in another style the mouse edits nothing.
  for (int variant = 0; variant < 2; ++variant) {
    auto box = MakeEditBox(kTree);
    box->EditEnabled = variant == 1;
    if (variant == 1) {
      box->SetTreeStyle(tsCircle);
      // The new style moves the nodes, so the tree has to be laid out again before a point is
      // taken from them.
      box->RefreshTree();
    }
    box->FocusOnBranch(box->Taxon("Homo"));
    const auto before = Clades(*box);
    const TNode* papio = box->Node(box->Taxon("Papio"));
    // BranchMiddle assumes a horizontal branch, which the circle style does not have, so there the
    // press goes to the node itself.
    const QPoint p = variant == 1 ? box->At(papio) : box->BranchMiddle(papio);
    QTest::mousePress(box->viewport(), Qt::LeftButton, Qt::ShiftModifier, p);
    QTest::mouseRelease(box->viewport(), Qt::LeftButton, Qt::ShiftModifier, p);
    EXPECT_EQ(Clades(*box), before) << variant;
  }
}

TEST(TreeEditBox, EditModeFocusMarkAndScreens) {
  auto box = MakeEditBox(kTree, true, QSize(640, 460));
  box->SetMappedName(box->Taxon("Homo"), "Homo sapiens", true);
  box->SetMappedName(box->Taxon("Pan"), "<unmapped>", true);
  box->SetMappedName(box->Taxon("Pongo"), "Pongo abelii", true);
  box->ShowMappedTreeNames = true;
  box->AssignNodeAttributes();
  box->RefreshTree();
  testing::SaveScreenshot(box.get(), "treeedit_mapped_names");
  {
    // The mapped name in bold, then the tree's own name (for "<unmapped>" always) in the names font.
    TLineRecorder& rec = box->PaintRecorded();
    // The count comes first, because operator[] on the map would add a missing text as false.
    // Without it the check below for plain text would pass for names that were not drawn.
    for (const char* text : {"Homo sapiens", "<unmapped>", "Pongo abelii"}) EXPECT_TRUE(rec.TextBold.count(text) && rec.TextBold[text]) << text;
    for (const char* text : {" Homo", " Pan", " Pongo", " Gorilla"}) EXPECT_TRUE(rec.TextBold.count(text) && !rec.TextBold[text]) << text;
    box->ShowMappedTreeNames = false;
    // This paint destroys the recorder behind rec, which must not be read from here on. With the
    // option off the own name of a mapped taxon is left out, but Pan's stays because "<unmapped>"
    // gives it no other name.
    TLineRecorder& hidden = box->PaintRecorded();
    EXPECT_FALSE(hidden.TextBold.count(" Homo"));
    EXPECT_TRUE(hidden.TextBold.count(" Pan"));
    box->ShowMappedTreeNames = true;
  }
  const TNode* gp = box->Clade({"Gorilla", "Pongo"});
  box->FocusOnBranch(gp->Index);
  struct {
    bool Edit;
    bool DottedMark;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    box->EditEnabled = c.Edit;
    TLineRecorder& rec = box->PaintRecorded();
    const QPoint a = box->At(gp->Anc), n = box->At(gp);
    // The elbow of the branch: from the parent straight along the vertical line to the height of
    // the node, then across to it. The recorded points must match in this order.
    const std::vector<QPoint> mark = {a, QPoint(a.x(), n.y()), n};
    int dotted = 0;
    for (const TLine& l : rec.Lines)
      if (l.Pen.Style == psDot && l.Pen.Mode == pmCopy && l.Pen.Color == 0x808080 && l.Points == mark) ++dotted;
    // Outside edit mode the focus is drawn as a polygon with an inverting pen instead. Exactly one
    // of the two marks is expected in each mode.
    int xorMarks = 0;
    for (const TLine& l : rec.Polygons) xorMarks += l.Pen.Mode == pmNotXor ? 1 : 0;
    EXPECT_EQ(dotted, c.DottedMark ? 1 : 0) << c.Edit;
    EXPECT_EQ(xorMarks, c.DottedMark ? 0 : 1) << c.Edit;
  }
  // The recorders draw nothing, so bitmap renderers have to be put back before a picture is taken.
  // As in PaintRecorded, FRenderer must then be pointed at a new one, since the old one is gone.
  for (auto& r : box->FRenderers) r = std::make_unique<TBitmapTreeRenderer>(&box->Canvas());
  box->FRenderer = box->FRenderers[0].get();
  box->EditEnabled = true;
  box->viewport()->update();
  testing::SaveScreenshot(box.get(), "treeedit_focus_mark");
}

}  // namespace
}  // namespace orva::treeedit_test
