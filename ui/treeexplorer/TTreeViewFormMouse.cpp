// The explorer under the mouse: the armed pointer tools (root, flip, swap, subtree window), the
// press and release on the three boxes with the tree popup, resizing the tree by dragging, the
// find dialog with scrolling to and highlighting a taxon, and root selection for the wizards.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <cstdlib>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "tree/TNode.h"
#include "ui/core/TImageList.h"
#include "ui/core/TPictureButton.h"
#include "ui/core/TZk5PopupMenu.h"
#include "ui/treedraw/TFindDlg.h"
#include "ui/treedraw/TNodeInfo.h"
#include "ui/treedraw/TTreeInfoForm.h"
#include "ui/treeexplorer/MTreeResizeDrag.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeActionList.h"
#include "ui/treeexplorer/TTreeExplorerImages.h"
#include "ui/treeexplorer/TTreeViewMenus.h"

namespace orva {

namespace {

constexpr TColor kSearchBlue = 0xFF0000;   // blue in the canvas's BGR order
constexpr TColor kOutgroupRed = 0x0000FF;  // red in the canvas's BGR order
// With 999 taxa the picture is repainted on each handled pointer move. With 1000 the moves only
// rebuild the layout, and the repaint waits until the drag has ended.
constexpr int kLayoutOnlyFromTaxa = 1000;  // from here a drag follows with the picture size only

// Pointer moves over a box's surface reach the explorer while it drags in resize mode (the box
// itself only reports presses and releases).
class TResizeDragFilter : public QObject {
 public:
  // The form is kept by reference. ConnectMouseActions also passes it as the parent, so Qt deletes
  // the filter together with the form.
  TResizeDragFilter(TTreeViewForm& form, QObject* parent) : QObject(parent), FForm(form) {}
  // Takes over pointer moves while Dragging() reports a drag and passes everything else on. A
  // handled move returns true, which keeps it from the viewport's own handling. The position is
  // relative to the viewport the filter is installed on.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseMove && FForm.Dragging()) {
      const auto* e = static_cast<QMouseEvent*>(event);
      const QPoint p = e->position().toPoint();
      FForm.TreeDragOver(p.x(), p.y(), (e->buttons() & Qt::LeftButton) != 0);
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TTreeViewForm& FForm;
};

}  // namespace

// Must run once, after the action list and the three boxes exist. A second call would connect the
// actions again, so one click would run a handler twice, and would wrap OnChange around itself.
void TTreeViewForm::ConnectMouseActions() {
  TTreeActionList& a = *FActionList;
  FCurrentTool = a.ActionPoint;
  a.ActionResize->setIcon(TreeExplorerImageIndexIcon(kResizeOffImage));
  // Turns a member function into a slot without arguments, dropping the checked flag that
  // triggered carries. The form is the context object, so the connections end when it is
  // destroyed.
  const auto on = [this](QAction* action, void (TTreeViewForm::*handler)()) {
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };
  on(a.ActionPoint, &TTreeViewForm::ActionPointExecute);
  on(a.ActionRootOnBranch, &TTreeViewForm::ActionRootOnBranchExecute);
  on(a.ActionFlip, &TTreeViewForm::ActionFlipExecute);
  on(a.ActionSwap, &TTreeViewForm::ActionSwapExecute);
  on(a.ActionDisplaySeparately, &TTreeViewForm::ActionDisplaySeparatelyExecute);
  on(a.ActionResize, &TTreeViewForm::ActionResizeExecute);
  on(a.ActionFindTaxaName, &TTreeViewForm::ActionFindTaxaNameExecute);
  on(a.RootTreeFinishedAction, &TTreeViewForm::RootTreeFinishedActionExecute);
  // One filter serves the three viewports. It keeps no state of its own and asks the form whether
  // a drag is running.
  auto* filter = new TResizeDragFilter(*this, this);
  for (TTreeViewBox* box : {FOriTree, FBootTree, FTimeTree}) {
    box->OnMouseDown = [this](TTreeCustomControl* s, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
      TreeMouseDown(s, b, x, y);
    };
    box->OnMouseUp = [this](TTreeCustomControl* s, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
      TreeMouseUp(s, b, x, y);
    };
    box->OnSearch = [this](TTreeCustomControl* s) {
      // Taxa have the indices 1 to NoOfOTUs, so a focused internal node, or an index below 1,
      // starts no search. The view then scrolls to the name without highlighting it.
      const int i = s->FocusedIndex();
      if (i >= 1 && i <= s->NoOfOTUs()) FindAndShowTaxon(s->GetNodeName(i), false);
    };
    box->viewport()->installEventFilter(filter);
    // A change of the box also refreshes the branch rows of a shown information window.
    box->OnChange = [this, kept = box->OnChange](TTreeCustomControl* changed) {
      // The handler the box had before is captured by value and runs first, so installing this one
      // does not switch off the earlier reaction to a change.
      if (kept) kept(changed);
      if (ActionChecked("ActionInfo")) RefreshBranchInfo();
    };
  }
}

// ---- the tools ----

void TTreeViewForm::ApplyToolChecks() {
  const TTreeActionList& a = *FActionList;
  // The marks are derived from FCurrentTool instead of being left to the actions, because a
  // checkable QAction flips its own mark when triggered. Callers therefore apply them again after
  // a command has run.
  for (QAction* tool : {a.ActionPoint, a.ActionRootOnBranch, a.ActionFlip, a.ActionSwap, a.ActionDisplaySeparately})
    tool->setChecked(tool == FCurrentTool);
}

// Remembers the id as well as setting the cursor. LeaveResizeMode uses the stored id to bring back
// the armed tool's cursor, and ActionRootOnBranchExecute reads it to see whether its tool is
// already armed. An id of 0 stands for the plain arrow.
void TTreeViewForm::SetTreeCursor(int id) {
  FTreeCursorId = id;
  const QCursor cursor = id == 0 ? QCursor(Qt::ArrowCursor) : TreeExplorerCursorById(id);
  for (TTreeViewBox* box : {FOriTree, FBootTree, FTimeTree}) box->viewport()->setCursor(cursor);
}

void TTreeViewForm::SelectTool(QAction* tool, int cursorId) {
  // Another tool disarms the compress tool.
  if (FCurrentTree->CursorMode() == kCompressCursorMode) {
    // The compress tool is a cursor mode of the box, not a value of FCurrentTool. TreeMouseUp
    // tests that mode first, so if it stayed on, it would take the clicks meant for the new tool.
    FCurrentTree->SetCursorMode(0);
    FActionList->ActionCompress->setChecked(false);
  }
  // Assigned before ApplyToolChecks, which compares the actions with this field.
  FCurrentTool = tool;
  ApplyToolChecks();
  SetTreeCursor(cursorId);
}

// Choosing the armed tool a second time puts it down: flip arms the flip tool, and flip again goes
// back to the pointer.
void TTreeViewForm::ToggleTool(QAction* tool, int cursorId) {
  if (FCurrentTool == tool)
    ActionPointExecute();
  else
    SelectTool(tool, cursorId);
}

// Goes through SelectTool, so returning to the pointer also disarms the compress tool.
void TTreeViewForm::ActionPointExecute() { SelectTool(FActionList->ActionPoint, 0); }

// Puts the branches back into the order chosen in the menu after a new root has changed the tree.
// Balanced wins if both marks are set; with neither set the order is left alone.
void TTreeViewForm::ApplyArrangement() {
  if (ActionChecked("ActionBalancedTree")) FCurrentTree->ArrangeBalanced();
  else if (ActionChecked("ActionInputOrderTree")) FCurrentTree->ArrangeInInputOrder();
}

void TTreeViewForm::ScrollToBottom() {
  if (FCurrentTree->ClientHeight() < FCurrentTree->VirtualHeight()) FCurrentTree->ScrollToBottom();
}

void TTreeViewForm::ScrollToBottomIfTaller() { ScrollToBottom(); }

// In root selection the cluster below the root's second child, Des2, counts as the outgroup and is
// drawn in red. Without a root or a second child no colour is set.
void TTreeViewForm::RootSelectionOutgroup() {
  TTreeViewBox& box = *FCurrentTree;
  box.FocusOnRoot();
  if (const TNode* root = box.Root(); root && root->Des2) SetOutgroupCluster(kOutgroupRed, root->Des2->Index);
}

// The outcome depends on the state. With a node or branch focused, the root moves there. Without
// focus, the command puts the tool down if the root cursor is already showing and arms it
// otherwise. A click with the armed tool arrives here too: the box has set the focus, and
// TreeMouseUp triggers the action.
void TTreeViewForm::ActionRootOnBranchExecute() {
  TTreeViewBox& box = *FCurrentTree;
  // Tells a single use on a selection, after which the pointer is selected again, from an armed
  // tool, which stays armed for the next click.
  const bool wasPointer = FCurrentTool == FActionList->ActionPoint;
  if (box.NodeFocused() || box.BranchFocused()) {
    box.MakeRootOnFocusedBranch();
    if (!RootSelectionMode) box.SetTreeListRooted(true);  // the chosen root is the one written out
    ApplyArrangement();
    // The root now lies where the user put it, so the midpoint mark no longer describes the tree.
    SetActionChecked("ActionRootOnMidpoint", false);
    // Comes after the arrangement, so the colour goes to the cluster that is Des2 in the final
    // order, and before the redraw that shows it.
    if (RootSelectionMode) RootSelectionOutgroup();
    box.RefreshTree();
    SessionSaved = false;
    if (wasPointer) ActionPointExecute();
    ApplyToolChecks();
    if (ActionChecked("ActionInfo")) RefreshBranchInfo();
  } else if (FTreeCursorId == static_cast<int>(TTreeCursor::Root)) {
    ActionPointExecute();
  } else {
    SelectTool(FActionList->ActionRootOnBranch, static_cast<int>(TTreeCursor::Root));
  }
  UpdateStatusBar();
  if (RootSelectionMode) ScrollToBottomIfTaller();
  if (ActionChecked("ActionInfo")) {
    RefreshTreeInfo();
    RefreshBranchInfo();
  }
}

// Common path of flip and swap. Without a focus the command arms or disarms its tool; with one, it
// runs the given member function of the box on the focused part and leaves an armed tool armed.
void TTreeViewForm::RearrangeFocusedSubtree(QAction* tool, int cursorId, void (TTreeCustomControl::*change)()) {
  TTreeViewBox& box = *FCurrentTree;
  if (!(box.NodeFocused() || box.BranchFocused())) {
    ToggleTool(tool, cursorId);
    return;
  }
  if (box.NodeFocused()) box.FocusOnNode(box.FocusedIndex());
  (box.*change)();
  // The order is now made by hand. If one of these marks stayed on, the next ApplyArrangement, for
  // example after moving the root, would undo the user's change.
  SetActionChecked("ActionBalancedTree", false);
  SetActionChecked("ActionInputOrderTree", false);
  SessionSaved = false;
  if (FCurrentTool == FActionList->ActionPoint) ActionPointExecute();
  ApplyToolChecks();
}

void TTreeViewForm::ActionFlipExecute() {
  TTreeViewBox& box = *FCurrentTree;
  // Read before the call, because without a focus the call merely toggles the tool, and then
  // nothing may be recoloured.
  const bool focused = box.NodeFocused() || box.BranchFocused();
  RearrangeFocusedSubtree(FActionList->ActionFlip, static_cast<int>(TTreeCursor::FlipAll), &TTreeCustomControl::FlipCluster);
  if (focused && RootSelectionMode && box.IsRootFocused()) {
    // Flipping at the root can make the other cluster Des2, so the red outgroup mark is set again
    // from the new order and the box is redrawn.
    if (const TNode* root = box.Root(); root && root->Des2) SetOutgroupCluster(kOutgroupRed, root->Des2->Index);
    box.RefreshTree();
  }
}

void TTreeViewForm::ActionSwapExecute() {
  RearrangeFocusedSubtree(FActionList->ActionSwap, static_cast<int>(TTreeCursor::Flip), &TTreeCustomControl::SwapBranches);
}

void TTreeViewForm::ActionDisplaySeparatelyExecute() {
  TTreeViewBox& box = *FCurrentTree;
  // Same pattern as flip and swap: no focus means arming or disarming the tool. The tree here is
  // not rearranged, so neither the arrangement marks nor SessionSaved are touched.
  if (!(box.NodeFocused() || box.BranchFocused())) {
    ToggleTool(FActionList->ActionDisplaySeparately, static_cast<int>(TTreeCursor::Zoom));
    return;
  }
  ShowSubtreeInNewWindow();
  if (FCurrentTool == FActionList->ActionPoint) ActionPointExecute();
  ApplyToolChecks();
}

// ---- pressing and releasing ----

void TTreeViewForm::TreeMouseDown(TTreeCustomControl* sender, Qt::MouseButton button, int x, int y) {
  try {
    // Pos stays at the press for the whole drag, while Last follows the handled moves. The sizes
    // below are taken now because TreeDragOver computes from the values at the press, not from
    // those of the previous move.
    FMouseDown.Pos = FMouseDown.Last = QPoint(x, y);
    FMouseDown.PixelsPerOTU = sender->PixelsPerOTU();
    FMouseDown.TreeWidth = sender->TreeWidth();
    FMouseDown.TreeHeight = sender->GetTreeHeight();
    FMouseDown.Radius = sender->Radius;
    // A right press selects what lies under the pointer, so the popup opened on release finds its
    // target focused.
    if (button == Qt::RightButton) sender->FocusOnPoint(QPoint(x, y));
    if (InResizeMode()) {
      // Only the left button starts a drag. FOperationInProgress stays set until TreeEndDrag or
      // LeaveResizeMode clears it.
      if (button == Qt::LeftButton && !FDragging) {
        FDragging = true;
        FOperationInProgress = true;
      }
    } else if (FMenus) {
      FMenus->CloseAllMenus();
    }
  } catch (const std::exception& e) {
    // The handlers are called from Qt's event processing, which exceptions must not pass through,
    // so they end here as a message.
    ShowErrorMessage(EOrvaError(std::string("Oh no! An error occurred in the mouse down procedure: ") + e.what()));
  }
}

// The order of the tests matters. Resize mode takes the release whatever the button, then the
// right button opens the popup, and after that the left click goes to the compress mode, the
// pointer or the armed tool.
void TTreeViewForm::TreeMouseUp(TTreeCustomControl* sender, Qt::MouseButton button, int x, int y) {
  try {
    if (InResizeMode()) {
      // Ending the drag also leaves resize mode, so the resize action has to be chosen again for
      // another drag.
      if (FDragging) TreeEndDrag();
      return;
    }
    if (button == Qt::RightButton) {
      if (FMenus && FMenus->DrawnTreePopup) {
        // Where the pointer is, in the window's own coordinates.
        const QPoint at = sender->viewport()->mapTo(this, QPoint(x, y));
        FMenus->DrawnTreePopup->PopupAtPoint(mapToGlobal(at));
      }
      return;
    }
    // A release in a box other than the current one, or one that leaves nothing focused, does no
    // work.
    if (sender != FCurrentTree || !(FCurrentTree->NodeFocused() || FCurrentTree->BranchFocused())) return;
    if (FCurrentTree->CursorMode() == kCompressCursorMode) {
      ActionCompressExecute();
    } else if (FCurrentTool == FActionList->ActionPoint) {
      // A plain click moves an open information window from its general or tree page to the page
      // about the clicked item. If the user has chosen another page, it stays.
      if (FTreeInfoForm && FTreeInfoForm->isVisible()) {
        const TTreeInfoPage page = FTreeInfoForm->ActivePage();
        if (page == tipGeneral || page == tipTree)
          FTreeInfoForm->SetActivePage(FCurrentTree->ShowCharState() ? tipAncState : tipBranch);
      }
    } else {
      // The action finds the focus set by this click and so does its work instead of toggling. The
      // focus is cleared afterwards; otherwise the next choice of a tool would act on this old
      // selection at once instead of arming.
      FCurrentTool->trigger();
      // The flag covers ClearFocus alone. The catch block resets it too, so a throw cannot leave
      // it set.
      FOperationInProgress = true;
      FCurrentTree->ClearFocus();
      FOperationInProgress = false;
    }
    if (FActionList->ActionInfo->isVisible()) RefreshBranchInfo();
  } catch (const std::exception& e) {
    FOperationInProgress = false;
    ShowErrorMessage(EOrvaError(std::string("Oh no! An error occurred in the mouse up procedure: ") + e.what()));
  }
}

// ---- resizing by dragging ----

bool TTreeViewForm::InResizeMode() const { return FResizeImageIndex == kResizeOnImage; }

void TTreeViewForm::ActionResizeExecute() {
  if (InResizeMode())
    LeaveResizeMode();
  else
    EnterResizeMode();
}

void TTreeViewForm::EnterResizeMode() {
  TTreeViewBox& box = *FCurrentTree;
  FOperationInProgress = true;
  // The box must not choose its own size while the user is setting one. LeaveResizeMode switches
  // this back on.
  box.AutoSize = false;
  box.SetResizing(true);
  // The image index doubles as the mode flag: InResizeMode compares it with kResizeOnImage.
  // Changing it without the icon would make the button show the wrong state.
  FResizeImageIndex = kResizeOnImage;
  FActionList->ActionResize->setIcon(TreeExplorerImageIndexIcon(kResizeOnImage));
  setCursor(Qt::SizeFDiagCursor);
  // The viewport has a cursor of its own from SetTreeCursor, which hides the window's cursor, so
  // both are set. FTreeCursorId keeps its value for the way back.
  box.viewport()->setCursor(Qt::SizeFDiagCursor);
  box.ShowSelection = false;
}

void TTreeViewForm::TreeDragOver(int x, int y, bool primaryDown) {
  if (!InResizeMode()) return;
  TTreeViewBox& box = *FCurrentTree;
  try {
    // Compared with the last handled position, not with the press, so that a slow drag still
    // advances.
    if (ResizeMoveIgnored(FMouseDown.Last.x(), FMouseDown.Last.y(), x, y)) return;
    TResizeDragStart start;
    // Each step starts from the press. With a press at 100,100 and moves to 120,130 and then
    // 150,160, the second step is computed from 100,100 to 150,160 with the sizes at the press.
    // Rounding therefore does not add up from move to move.
    start.X = FMouseDown.Pos.x();
    start.Y = FMouseDown.Pos.y();
    start.PixelsPerOTU = FMouseDown.PixelsPerOTU;
    start.TreeWidth = FMouseDown.TreeWidth;
    start.Radius = FMouseDown.Radius;
    const TResizeDragStep step = ResizeDragStep(box.TreeStyle(), start, x, y, primaryDown);
    if (step.SetPixelsPerOTU) box.SetPixelsPerOTU(step.PixelsPerOTU);
    // The user's size holds from now on: the window no longer refits the tree.
    if (step.SetTreeWidth || step.SetRadius) box.SetFitToView(false);
    if (step.SetTreeWidth) box.SetTreeWidth(step.TreeWidth);
    if (step.SetRadius) box.Radius = step.Radius;
    // While the layout is rebuilt, a release must not reach TreeMouseUp, which would end the drag
    // in the middle. The handler is put back on both ways out. It is set to null explicitly
    // because a moved-from std::function has an unspecified value.
    const auto mouseUp = std::move(box.OnMouseUp);
    box.OnMouseUp = nullptr;
    try {
      box.BuildLayout();
      // The scroll area is four times the picture in both directions, so a picture of 800 by 600
      // gets 3200 by 2400. This leaves room to go on dragging while the scroll position is kept.
      box.SetVirtualArea(box.ScrollX(), box.ScrollY(), 4 * box.PictureWidth(), 4 * box.PictureHeight());
      if (box.NoOfOTUs() < kLayoutOnlyFromTaxa) box.RefreshTree();
    } catch (...) {
      box.OnMouseUp = mouseUp;
      throw;
    }
    box.OnMouseUp = mouseUp;
    // Advances after a step that succeeded. Pos is left alone, since the next step is measured
    // from it.
    FMouseDown.Last = QPoint(x, y);
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(std::string("Oh no! An error occurred during the drag operation") + e.what()));
  }
}

void TTreeViewForm::TreeEndDrag() {
  try {
    // Both flags fall before any redraw, so an error while drawing does not leave the form
    // dragging.
    FDragging = false;
    FOperationInProgress = false;
    // Leaving resize mode redraws the tree; a big tree is redrawn once, here or there.
    if (InResizeMode())
      LeaveResizeMode();
    else if (FCurrentTree->NoOfOTUs() >= kLayoutOnlyFromTaxa)
      FCurrentTree->RefreshTree();
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(std::string("Oh no! An error occurred when dragging over the tree: ") + e.what()));
  }
}

// Undoes EnterResizeMode and also ends a drag that is still running, whether it is reached from
// TreeEndDrag or by choosing the resize action again.
void TTreeViewForm::LeaveResizeMode() {
  TTreeViewBox& box = *FCurrentTree;
  try {
    box.SetResizing(false);
    FOperationInProgress = false;
    FDragging = false;
    FResizeImageIndex = kResizeOffImage;
    FActionList->ActionResize->setIcon(TreeExplorerImageIndexIcon(kResizeOffImage));
    unsetCursor();
    // unsetCursor affects the window alone; this gives the three viewports the armed tool's cursor
    // again.
    SetTreeCursor(FTreeCursorId);
    box.ShowSelection = true;
    box.AssignNodeAttributes();
    box.RefreshTree();
    box.AutoSize = true;
    // Replaces the enlarged scroll area that TreeDragOver set for the drag.
    box.ResetScrollArea();
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(std::string("Oh no! An error occurred after resizing: ") + e.what()));
  }
}

// ---- find, scroll and highlight ----

void TTreeViewForm::ActionFindTaxaNameExecute() {
  // Created on first use and then kept. The tree is handed over each time the dialog is opened,
  // because another box may have become current since.
  if (!FFindDlg) FFindDlg = new TFindDlg(this);
  FFindDlg->SetTree(FCurrentTree);
  FFindDlg->show();
  FFindDlg->raise();
}

void TTreeViewForm::FindAndShowTaxon(const std::string& name, bool highlight) {
  TTreeViewBox& box = *FCurrentTree;
  const int index = box.FindOTUIndex(name);
  // An unknown name leaves the view and an earlier highlight as they are.
  if (index == -1) return;
  QRect r;
  box.GetOTUNamePosition(index, r);
  // Name positions are drawing coordinates, which are the box's own scroll coordinates; a margin
  // of two rows keeps the name whole below the view's edge.
  FScrollAssist = r.topLeft();
  // A font height can be negative, so its absolute value is used. A height of -12 gives a margin
  // of 24, and a name at 300,500 scrolls the view to 276,476.
  const int margin = 2 * std::abs(box.OTU_Font().Height);
  box.ScrollTo(FScrollAssist.x() - margin, FScrollAssist.y() - margin);
  if (highlight) {
    // Has to come before FLastSearchedName is overwritten, because the old highlight is found
    // through that name. A repeated search for the same name keeps its highlight.
    if (name != FLastSearchedName) ClearSearchHighlight();
    box.SetOTUHighlight(index, true, kSearchBlue);
    FLastSearchedName = name;
    box.FocusOnName(index);
  }
  box.viewport()->update();
}

void TTreeViewForm::ShowTaxonAtIndex(int index, bool highlight) {
  TTreeViewBox& box = *FCurrentTree;
  // The test for -1 comes first, so Node is not asked for that index.
  if (index == -1 || !box.Node(index)) return;
  const TNode* n = box.Node(index);
  QRect r;
  box.GetNamePosition(index, r);
  // Internal nodes have no label: their own position in drawing coordinates.
  if (r.isNull() || (r.left() == 0 && r.top() == 0)) r.moveTopLeft(QPoint(n->X + box.GetLeftMargin(), n->Y + box.GetTopMargin()));
  FScrollAssist = r.topLeft();
  const int margin = 2 * std::abs(box.OTU_Font().Height);
  box.ScrollTo(FScrollAssist.x() - margin, FScrollAssist.y() - margin);
  if (highlight) {
    ClearSearchHighlight();
    box.SetOTUHighlight(index, true, kSearchBlue);
    // ClearSearchHighlight looks its taxon up by name, so only the name of a taxon is remembered.
    // With 10 taxa, index 10 is still a taxon and index 11 is an internal node.
    if (index <= box.NoOfOTUs()) FLastSearchedName = n->Name;
    box.FocusOnNode(index);
  }
  box.viewport()->update();
}

// Returns whether there was a remembered name to clear. The name is emptied afterwards, so a
// second call does nothing and returns false.
bool TTreeViewForm::ClearSearchHighlight() {
  if (FLastSearchedName.empty()) return false;
  // Switched off: a white highlight would still be drawn in the box's highlight colour.
  FCurrentTree->SetOTUHighlight(FCurrentTree->FindOTUIndex(FLastSearchedName), false, clWhite);
  FLastSearchedName.clear();
  return true;
}

void TTreeViewForm::ScrollToNode(int nodeIndex) {
  TTreeViewBox& box = *FCurrentTree;
  // If the drawing is smaller than the view in both directions there is nothing to scroll. The
  // index must lie between 1 and GetNoOfNodes before it is used to fetch the node.
  const bool bigger = box.VirtualHeight() >= box.ClientHeight() || box.VirtualWidth() >= box.ClientWidth();
  if (!bigger || nodeIndex < 1 || nodeIndex > box.GetNoOfNodes()) return;
  const TNode* n = box.Node(nodeIndex);
  FScrollAssist = QPoint(n->X + box.GetLeftMargin(), n->Y + box.GetTopMargin());
  // Half the position is used: a node at 800,600 scrolls the view to 400,300.
  box.ScrollTo(FScrollAssist.x() / 2, FScrollAssist.y() / 2);
}

// ---- root selection ----

void TTreeViewForm::EnterRootSelectionMode(int mode) {
  const TImageList buttons = TreeExplorerButtons();
  const QSize size = buttons.Size();
  const auto picture = [&](int i) { return buttons.Icon(i).pixmap(size); };
  for (int i = 0; i < 2; ++i) {
    if (!FRootButtons[i]) {
      // The images come in pairs, two for each button: 0 and 1 for the first, 2 and 3 for the
      // second.
      FRootButtons[i] = new TPictureButton(picture(2 * i), picture(2 * i + 1), FTopToolBar);
      FRootButtons[i]->setObjectName(i == 0 ? "RootFinishedBtn" : "RootQuitBtn");
      FRootButtons[i]->setToolTip(i == 0 ? QStringLiteral("Finished") : QStringLiteral("Quit"));
      FRootButtons[i]->setFixedSize(size);
    }
    // The buttons outlive one call. Without this, entering again with another mode would leave the
    // old click handler connected beside the new one.
    FRootButtons[i]->disconnect(this);
  }
  // Beyond the tool bar's own buttons, the second 4 pixels right of the first.
  const int buttonWidth = FTopToolBar->iconSize().width() + 8;
  // With icons 24 wide and 10 actions this is 32 * 10 + 4 = 324. If the button pictures are 24
  // wide as well, the second button starts at 324 + 24 + 4 = 352.
  const int left = buttonWidth * static_cast<int>(FTopToolBar->actions().size()) + 4;
  FRootButtons[0]->move(left, 0);
  FRootButtons[1]->move(left + size.width() + 4, 0);
  FRootSelectionKind = mode;
  if (mode == 1)
    connect(FRootButtons[0], &TPictureButton::clicked, this, [this] { FActionList->ActionLaunchGeneDupsSearch->trigger(); });
  else
    connect(FRootButtons[0], &TPictureButton::clicked, this, [this] { RootTreeFinishedActionExecute(); });
  connect(FRootButtons[1], &TPictureButton::clicked, this, [this] { ActionQuitExecute(); });
  for (TPictureButton* b : FRootButtons) {
    b->show();
    b->raise();
  }

  if (!FRootLabel) FRootLabel = new QLabel(FCurrentTree);
  // The current box may have changed since the label was made. Qt hides a widget when its parent
  // is set, hence the show below.
  FRootLabel->setParent(FCurrentTree);
  FRootLabel->setObjectName("RootSelectionLabel");
  FRootLabel->setText("Click on a branch or node in the tree to set the root at that position.");
  FRootLabel->adjustSize();
  FRootLabel->move(5, 5);
  FRootLabel->show();
  FRootLabel->raise();

  // Set first: the redraws below keep the rested menus while it is on.
  RootSelectionMode = true;
  for (QMenu* m : {FMenus->ShowCharStateItem, FMenus->ComputeMenu, FMenus->DrawOptionsItem})
    if (m) m->menuAction()->setEnabled(false);
  FMenus->ReloadMenuBar();

  // Triggering a checkable action flips it, so it is unchecked first and the trigger ends with it
  // checked. Left on, it would be switched off here.
  FActionList->ActionBalancedTree->setChecked(false);
  FActionList->ActionBalancedTree->trigger();  // the arrangement's own handler: checked and applied
  TTreeViewBox& box = *FCurrentTree;
  box.SetIsRooted(false);  // the root may move
  box.SetShowBLen(false);
  box.SetShowTopologyOnly(true);
  // Without a focus, the call below cannot move the root to an old selection. From the plain
  // pointer it arms the root tool.
  box.ClearFocus();
  ActionRootOnBranchExecute();
}

void TTreeViewForm::EndRootSelection() {
  RootSelectionMode = false;
  for (TPictureButton*& b : FRootButtons) {
    delete b;
    // Set to null so that the next EnterRootSelectionMode builds new buttons instead of using
    // deleted ones.
    b = nullptr;
  }
  delete FRootLabel;
  FRootLabel = nullptr;
  for (QMenu* m : {FMenus->ShowCharStateItem, FMenus->ComputeMenu, FMenus->DrawOptionsItem})
    if (m) m->menuAction()->setEnabled(true);
  FMenus->ReloadMenuBar();
  ActionPointExecute();
}

void TTreeViewForm::RootTreeFinishedActionExecute() {
  // The question asks about the lower part of the window, so that part is brought into view first.
  ScrollToBottom();
  const TModalResult answer = MessageDlg(
      "Please confirm: the tree is correctly rooted with the outgroup displayed (drawn in red) at the lower part of "
      "the Tree Explorer window",
      mtConfirmation, {mbYes, mbNo, mbCancel}, 0, "", mrNo);
  if (answer == mrYes) {
    // Yes and Cancel store their answer before closing, so it is already set when the close is
    // handled. No leaves the window open for a further correction.
    ModalResult = mrOk;
    close();
  } else if (answer == mrCancel) {
    ModalResult = mrCancel;
    close();
  }
}

}  // namespace orva
