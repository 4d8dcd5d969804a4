// How much of the tree is drawn: the consensus of a multi-tree result, the condensed tree at a
// support cut-off (both through the cut-off page), and compressed subtrees.
#include <QAction>
#include <QLabel>
#include <QSpinBox>
#include <QTabBar>
#include <charconv>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MStringUtils.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/TNodeAttrib.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeActionList.h"
#include "ui/treeexplorer/TTreeViewTabNames.h"

namespace orva {

namespace {

// Accepts a whole number with blanks around it and nothing else: " 50 " gives 50, while "50%"
// stops before the end and throws, as do empty text and a number too large for int.
int CutoffInteger(const std::string& text) {
  // A reply carrying this marker is an error text, not a value, and becomes the message itself.
  if (text.find("RENDER_PROCESS_ERROR") != std::string::npos) throw EOrvaError(text);
  const std::string t = Trim(text);
  int v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size())
    throw EOrvaError("\"" + text + "\" is not a valid integer value");
  return v;
}

// Renames the tab captioned From to To; false when there is none.
bool RenameTab(QTabBar& tabs, const char* from, const char* to) {
  for (int i = 0; i < tabs.count(); ++i)
    if (tabs.tabText(i) == QString::fromUtf8(from)) {
      tabs.setTabText(i, QString::fromUtf8(to));
      return true;
    }
  return false;
}

}  // namespace

void TTreeViewForm::ConnectConsensusActions() {
  OnReadCutoffOptions = [this](const TProcessMessage& reply) { ReadCutoffOptions(reply); };
  // Qt turns a check mark before the handler runs; the handlers read the mark as it was.
  connect(FActionList->ActionConsensus, &QAction::triggered, this, [this](bool checked) {
    // A click on an unmarked action arrives as checked true and is set back to false, so the
    // handler sees it as off and turns it on. setChecked emits no triggered, so this does not
    // loop.
    FActionList->ActionConsensus->setChecked(!checked);
    ActionConsensusExecute();
  });
  connect(FActionList->ActionCondensed, &QAction::triggered, this, [this](bool checked) {
    FActionList->ActionCondensed->setChecked(!checked);
    ActionCondensedExecute();
  });
  connect(FActionList->ActionCompress, &QAction::triggered, this, [this](bool checked) {
    FActionList->ActionCompress->setChecked(!checked);
    ActionCompressExecute();
  });
}

void TTreeViewForm::ActionConsensusExecute() {
  if (ActionChecked("ActionConsensus")) {
    LeaveConsensusDisplay();
    return;
  }
  // The mark is set before the cut-offs are asked for, because ReadCutoffOptions decides by it
  // what to do with the reply.
  SetActionChecked("ActionConsensus", true);
  FormatCuttoffItemClick();
}

void TTreeViewForm::ActionCondensedExecute() {
  // Decided by the box, not by the action's mark, as each tree box has its own condensed state.
  // Switching off needs no cut-off.
  if (FCurrentTree->GetIsCondensed()) {
    SetActionChecked("ActionCondensed", false);
    FCurrentTree->SetIsCondensed(false);
    FCurrentTree->RefreshTree();
    UpdateStatusBar();
    return;
  }
  SetActionChecked("ActionCondensed", true);
  FormatCuttoffItemClick();
}

// Reply string 0 is the condensing cut-off, string 1 the consensus cut-off. The page is closed
// first, so a bad value still leaves the window enabled; a throw skips the remaining display
// changes but not the refresh at the end.
void TTreeViewForm::ReadCutoffOptions(const TProcessMessage& reply) {
  // 1.
  EndOptionsDialog();
  TTreeViewBox& box = *FCurrentTree;
  const bool second = &box == FBootTree;
  try {
    // 2.
    box.SetCondenseValue(CutoffInteger(reply.GetString(0)));
    const int consensus = CutoffInteger(reply.GetString(1));
    box.SetConsensusValue(consensus);
    // In FBootTree the consensus cut-off replaces the condensing one: a reply of 50 and 70
    // condenses at 70.
    if (second && ActionChecked("ActionCondensed")) box.SetCondenseValue(consensus);
    // 3.
    if (ActionChecked("ActionConsensus")) {
      if (BootTreeInUse) {
        if (!second) RenameTab(*FTabBar, kOriginalTab, kConsensusTab);
        else RenameTab(*FTabBar, kBootstrapTab, kBootstrapConsensusTab);
      }
      // The list tree's number is kept before the index becomes 0, the consensus. An index that is
      // 0 already leaves the kept number alone.
      if (box.TreeIndex() > 0) {
        if (!second) FOriTreeIndex = box.TreeIndex();
        else if (!ActionChecked("ActionCondensed")) FBootTreeIndex = box.TreeIndex();
      }
      box.SetTreeIndex(0);
      FMultiTreeToolBx->hide();
    }
    // 4.
    if (ActionChecked("ActionCondensed")) {
      box.SetIsCondensed(true);
      if (BootTreeInUse) {
        if (!second) RenameTab(*FTabBar, kConsensusTab, kOriginalTab);
        else if (!box.isConsensus()) RenameTab(*FTabBar, kBootstrapConsensusTab, kBootstrapTab);
      }
      // A kept number outside the list falls back to the first tree: 7 kept with 5 trees gives 1.
      int number = second ? FBootTreeIndex : FOriTreeIndex;
      if (number < 1 || number > box.NoOfTrees()) number = 1;
      if (box.NoOfTrees() > 0) box.SetTreeIndex(number);
      if (box.NoOfTrees() > 1) ShowMultiTreeBox();
      else FMultiTreeToolBx->hide();
    }
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
  }
  // 5.
  RefreshTreeInfo();
  RefreshBranchInfo();
  UpdateStatusBar();
  box.RefreshTree();
}

void TTreeViewForm::LeaveConsensusDisplay() {
  SetActionChecked("ActionConsensus", false);
  TTreeViewBox& box = *FCurrentTree;
  const bool second = &box == FBootTree;
  // Only a tab renamed for the consensus gets its caption back: a box without list trees was
  // named for its consensus from the start.
  if (BootTreeInUse && box.NoOfTrees() > 0) {
    if (!second) RenameTab(*FTabBar, kConsensusTab, kOriginalTab);
    else RenameTab(*FTabBar, kBootstrapConsensusTab, kBootstrapTab);
  }
  int number = second ? FBootTreeIndex : FOriTreeIndex;
  if (number < 1 || number > box.NoOfTrees()) number = 1;
  if (box.NoOfTrees() > 0) box.SetTreeIndex(number);
  if (box.NoOfTrees() < 2) FMultiTreeToolBx->hide();
  else ShowMultiTreeBox();
  RefreshTreeInfo();
  RefreshBranchInfo();
  UpdateStatusBar();
  box.RefreshTree();
}

void TTreeViewForm::ActionCompressExecute() {
  TTreeViewBox& box = *FCurrentTree;
  // 1.
  if (box.BranchFocused()) box.FocusOnNode(box.FocusedIndex());
  // 2.
  if (box.NodeFocused()) {
    const int node = box.FocusedIndex();
    // The root is not compressed; the return comes before any attribute is touched.
    if (box.IsRootFocused()) return;
    TNodeAttrib attrib;
    if (!box.GetSubtreeAttrib(attrib, node)) attrib.Caption.clear();
    attrib.Compressed = !attrib.Compressed;
    box.SetSubtreeAttrib(attrib, node);
    box.RefreshTree();
    SetupSubtreeOptionsDlg();
    if (ActionChecked("ActionInfo")) RefreshBranchInfo();
    // Marks the session as changed, so FormCloseQuery no longer takes it as saved.
    SessionSaved = false;
    if (ActionChecked("ActionPoint")) SetActionChecked("ActionPoint", true);
    return;
  }
  // 3.
  if (box.CursorMode() != kCompressCursorMode) {
    for (QAction* tool : {FActionList->ActionPoint, FActionList->ActionRootOnBranch, FActionList->ActionFlip,
                          FActionList->ActionSwap, FActionList->ActionDisplaySeparately})
      tool->setChecked(false);
    FActionList->ActionCompress->setChecked(true);
    box.SetCursorMode(kCompressCursorMode);
  } else {
    FActionList->ActionCompress->setChecked(false);
    FActionList->ActionPoint->setChecked(true);
    box.SetCursorMode(0);
  }
}

}  // namespace orva
