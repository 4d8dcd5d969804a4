// Editing the edit box's topology by hand: the press, drag and release of a branch, the test of
// the branch under the dragged corner, the move itself, the drag ghost, the edit-mode focus mark,
// and the re-rooting and ordering commands recorded for undo.
#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "tree/MTreeNodeRoutines.h"
#include "ui/treedraw/TTreeEditBox.h"

namespace orva {

namespace {

constexpr TColor kGhostGrey = 0x808080;
constexpr int kDropTolerance = 5;  // pixels around a drawn branch that still take a drop

bool OneModifier(Qt::KeyboardModifiers m) {
  return m == Qt::ShiftModifier || m == Qt::AltModifier || m == Qt::ControlModifier;
}

bool InSubtreeOf(const TNode* v, const TNode* top) {
  for (; v; v = v->Anc)
    if (v == top) return true;
  return false;
}

}  // namespace

// ---- re-rooting and ordering ----

void TTreeEditBox::SwapBranches() {
  TakeSnapshot(ukSwapBranches);
  TTreeCustomControl::SwapBranches();
}

void TTreeEditBox::FlipCluster() {
  TakeSnapshot(ukFlipCluster);
  TTreeCustomControl::FlipCluster();
}

// The editor's fixed root (FIsRooted) is the caller's: none of its re-rootings moves it.
void TTreeEditBox::MakeRootOnMidPoint() {
  TakeSnapshot(ukRootOnMidPoint);
  if (FIsRooted) return;
  TTreeCustomControl::MakeRootOnMidPoint();
}

void TTreeEditBox::MakeRootByOutgroup(bool checkSides) {
  TakeSnapshot(ukRootByOutgroup);
  if (FIsRooted) return;
  TTreeCustomControl::MakeRootByOutgroup(checkSides);
}

void TTreeEditBox::MakeRootOnFocusedBranch() {
  TakeSnapshot(ukRootOnBranch);
  if (FIsRooted) return;
  if (!EditEnabled) {
    TTreeCustomControl::MakeRootOnFocusedBranch();
    return;
  }
  TNode* f = Node(FFocusedIndex);
  if (!f || f == FRoot) return;
  if (f->Anc != FRoot) {
    MakeRootOnBranch(f, false);
    TopologyChanged();
  }
  // The focused subtree is always the root's second child.
  if (FRoot->Des1 == f) std::swap(FRoot->Des1, FRoot->Des2);
  RefreshTree();
}

// ---- moving a subtree ----

bool TTreeEditBox::ExcludedTarget(const TNode* c) const {
  const TNode* f = Node(FFocusedIndex);
  if (!f || !f->Anc || (!FBranchFocused && !FNodeFocused)) return false;
  const TNode* p = f->Anc;
  // Onto its parent or its sibling the tree stays as it is; below itself it would leave the tree.
  return c == p || c->Anc == p || InSubtreeOf(c, f);
}

int TTreeEditBox::FindDropTargetAt(int x, int y) {
  if (!FTreeLoaded) return 0;
  const int lm = FLeftMargin, tm = FTopMargin;
  for (int i = 1; i <= GetNoOfNodes(); ++i) {
    const TNode* c = Node(i);
    if (c == FRoot || c->IsHidden || !c->Anc) continue;
    const int cy = c->Y + tm;
    if (std::abs(y - cy) <= kDropTolerance && x >= c->Anc->X + lm && x <= c->X + lm && !ExcludedTarget(c)) return i;
  }
  return 0;
}

QPoint TTreeEditBox::DragReferencePoint() const {
  const TNode* f = Node(FFocusedIndex);
  if (!f || !f->Anc) return FDragPoint;
  const TNode* p = f->Anc;
  const int h8 = FPixelsPerOTU / 8;
  const int y = f->Y + FTopMargin + (p->Des1 == f ? h8 : -h8);
  return QPoint(p->X + FLeftMargin, y) + (FDragPoint - FDragStart);
}

int TTreeEditBox::DropCandidate(QPoint r) {
  const int lm = FLeftMargin, tm = FTopMargin;
  const int d = kDropTolerance;
  for (int i = 1; i <= GetNoOfNodes(); ++i) {
    const TNode* c = Node(i);
    if (c == FRoot || c->IsHidden || !c->Anc) continue;
    const TNode* a = c->Anc;
    const int cx = c->X + lm, cy = c->Y + tm, ax = a->X + lm, ay = a->Y + tm;
    // The horizontal line of C, or the vertical line at its parent's x down (or up) to it.
    const bool horizontal = std::abs(r.y() - cy) <= d && r.x() >= ax && r.x() <= cx;
    const bool vertical =
        std::abs(r.x() - ax) <= d && r.y() >= std::min(ay, cy) - d && r.y() <= std::max(ay, cy) + d;
    if ((horizontal || vertical) && !ExcludedTarget(c)) return i;
  }
  return 0;
}

bool TTreeEditBox::MoveSubtree(TNode* node, TNode* target) {
  if (!FTreeLoaded || !node || !target || !node->Anc || !target->Anc || node == target) return false;
  TNode* p = node->Anc;
  TNode* s = SiblingOf(node);
  if (target == p || target == s || InSubtreeOf(target, node)) return false;
  TakeSnapshot(ukMoveSubtree);
  TNode* a = target->Anc;
  // P gives up S and takes Target in its slot.
  (p->Des1 == s ? p->Des1 : p->Des2) = target;
  // S takes P's place.
  TNode* g = p->Anc;
  s->Anc = g;
  if (!g)
    FRoot = s;
  else
    (g->Des1 == p ? g->Des1 : g->Des2) = s;
  // P takes Target's place (A may be G, whose slot now holds S and Target).
  (a->Des1 == target ? a->Des1 : a->Des2) = p;
  p->Anc = a;
  target->Anc = p;
  TopologyChanged();
  return true;
}

bool TTreeEditBox::MoveNode(int nodeIndex, int targetIndex) {
  ClearDragGhost();
  return MoveSubtree(Node(nodeIndex), Node(targetIndex));
}

// ---- the drag ghost ----

void TTreeEditBox::ClearDragGhost() {
  ClearTempPolygons();
  ClearTempPolylines();
}

void TTreeEditBox::DrawDragGhost() {
  ClearDragGhost();
  const TNode* f = Node(FFocusedIndex);
  if (!f || !f->Anc) return;
  const TNode* p = f->Anc;
  const int lm = FLeftMargin, tm = FTopMargin;
  const QPoint shift = FDragPoint - FDragStart;
  const QPoint r = DragReferencePoint();
  const bool target = FDropTarget > 0;
  DrawTempPolygon(target ? clBlue : kGhostGrey, target ? 2 : 1, 4,
                  {QPoint(r.x(), r.y() - 5), QPoint(r.x() + 5, r.y()), QPoint(r.x(), r.y() + 5), QPoint(r.x() - 5, r.y())});
  FGhostCenter = r;
  const QPoint corner = QPoint(p->X + lm, f->Y + tm) + shift;
  const QPoint end = QPoint(f->X + lm, f->Y + tm) + shift;
  if (FPixelsPerOTU > 39) {
    // From the diamond's corner away from the sibling, along the parent's x to the node's line.
    const QPoint start(r.x(), p->Des1 == f ? r.y() - 5 : r.y() + 5);
    DrawTempLine(kGhostGrey, 1, {start, corner, end});
  } else {
    DrawTempLine(kGhostGrey, 1, {corner, end});
  }
  if (f->IsOTU || f->IsCompressed) return;
  for (const TNode* v : NodesPreOrder(const_cast<TNode*>(f))) {
    if (v->IsOTU || v->IsHidden || v->IsCompressed) continue;
    const TNode* d1 = v->Des1;
    const TNode* d2 = v->Des2;
    DrawTempLine(kGhostGrey, 1,
                 {QPoint(d1->X + lm, d1->Y + tm) + shift, QPoint(v->X + lm, d1->Y + tm) + shift,
                  QPoint(v->X + lm, d2->Y + tm) + shift, QPoint(d2->X + lm, d2->Y + tm) + shift});
  }
}

// ---- the edit-mode focus mark ----

void TTreeEditBox::DrawFocus() {
  if (!EditEnabled || !FPainting || !FBranchFocused) {
    TTreeCustomControl::DrawFocus();
    return;
  }
  if (FDrawingTarget != 0 || FExporting || !FTreeLoaded) return;
  const TNode* n = Node(FFocusedIndex);
  if (!n || !n->Anc || n->IsHidden) return;
  const TNode* a = n->Anc;
  const TPen kept = FCanvas.Pen;
  FCanvas.Pen.Color = kGhostGrey;
  FCanvas.Pen.Width = 1;
  FCanvas.Pen.Style = psDot;
  FCanvas.Pen.Mode = pmCopy;
  const int lm = FLeftMargin, tm = FTopMargin;
  RenderPolyline({QPoint(a->X + lm, a->Y + tm), QPoint(a->X + lm, n->Y + tm), QPoint(n->X + lm, n->Y + tm)});
  FCanvas.Pen = kept;
}

// ---- the mouse ----

bool TTreeEditBox::EditMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint client) {
  if (!EditEnabled || !FTreeLoaded || FTreeStyle != tsTraditional || button != Qt::LeftButton) return false;
  const QPoint v = client + QPoint(ScrollX(), ScrollY());
  if (OneModifier(modifiers) && FBranchFocused) FDropTarget = FindDropTargetAt(v.x(), v.y());
  if (FBranchFocused && FDropTarget > 0) {
    const int moved = FFocusedIndex;
    MoveSubtree(Node(moved), Node(FDropTarget));
    ClearFocus();
    FDropTarget = 0;
    RefreshTree();
    FocusOnBranch(moved);
    return true;
  }
  FocusBranchAt(client.x(), client.y());
  if (FBranchFocused) {
    FDragging = FDragStarted = true;
    FDragStart = FDragPoint = v;
  }
  viewport()->update();
  if (!FBranchFocused) FocusNameAt(client.x(), client.y());
  return false;
}

void TTreeEditBox::mousePressEvent(QMouseEvent* event) {
  if (EditMouseDown(event->button(), event->modifiers(), event->position().toPoint())) {
    event->accept();
    return;
  }
  TTreeCustomControl::mousePressEvent(event);
}

void TTreeEditBox::mouseMoveEvent(QMouseEvent* event) {
  if (FDragging && EditEnabled && FBranchFocused) {
    ClearDragGhost();
    FDropTarget = 0;
    const QPoint v = event->position().toPoint() + QPoint(ScrollX(), ScrollY());
    FDragPoint = v;
    FDropTarget = DropCandidate(DragReferencePoint());
    DrawDragGhost();
  }
  TTreeCustomControl::mouseMoveEvent(event);
}

void TTreeEditBox::mouseReleaseEvent(QMouseEvent* event) {
  if (FDragging) {
    if (FDragStarted) ClearDragGhost();
    FDragging = FDragStarted = false;
    FDragStart = FDragPoint = QPoint();
    if (ShowSelection && FBranchFocused && FDropTarget > 0) {
      EditMouseDown(event->button(), event->modifiers(), event->position().toPoint());
      // A release that found no target after all starts no drag.
      FDragging = FDragStarted = false;
    }
  }
  // A target left from a drag that did not drop never moves on a later press.
  FDropTarget = 0;
  TTreeCustomControl::mouseReleaseEvent(event);
}

}  // namespace orva
