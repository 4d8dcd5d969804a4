// The tree explorer and its calibration editor: the editor made and bound to the shown analysis,
// the original box lent to it and taken back, calibrating the selected node, the calibration
// picker of the wizards and the checks of a calibration set against the shown tree.

#include <QLayout>
#include <QProgressBar>
#include <QSpinBox>
#include <QStackedLayout>
#include <QToolBar>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MWindowTray.h"
#include "tree/ICalibrationsValidator.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/treedraw/TTreeCustomControl.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeViewTimetree.h"

namespace orva {

namespace {

// Colour of the cluster below the root's second child in SetupCalibrationWizard. All three bytes
// are equal, so their order does not matter.
constexpr TColor kPickerSilver = 0xC0C0C0;

// True when the subtree of Node holds an outgroup taxon.
bool HoldsOutgroup(const TNode* node) {
  // A null node holds nothing, which lets the recursion pass both children on without testing
  // them.
  if (!node) return false;
  if (node->IsOTU) return node->IsOutgroup;
  return HoldsOutgroup(node->Des1) || HoldsOutgroup(node->Des2);
}

}  // namespace

TCalibrationDlg* TTreeViewForm::CalibrationDlg() {
  // Made on the first call and reused afterwards. The window keeps ownership, so callers must not
  // delete the pointer.
  if (FCalibrationDlg) return FCalibrationDlg.get();
  FCalibrationDlg = std::make_unique<TCalibrationDlg>();
  FCalibrationView = std::make_unique<TExplorerCalibrationView>(*FOriTree);
  TCalibrationDlg& dlg = *FCalibrationDlg;
  dlg.SetExplorerAction([this](const std::string& name) { RunAction(name.c_str()); });
  // Set here as well as in BindCalibrationDlg, because that method returns early while there is no
  // analysis.
  dlg.SetGetNodeLabel(FOriTree->GetNodeLabelFunc());
  BindCalibrationDlg();
  return FCalibrationDlg.get();
}

void TTreeViewForm::BindCalibrationDlg() {
  // Needs both the editor and an analysis, so it can be called before either exists and then does
  // nothing.
  if (!FCalibrationDlg || !FAnalysisInfo) return;
  TCalibrationDlg& dlg = *FCalibrationDlg;
  dlg.SetGetNodeLabel(FOriTree->GetNodeLabelFunc());
  dlg.SetAnalysisInfo(FAnalysisInfo.get());
  dlg.SetCaptionFileName(FAnalysisInfo->DataFilename);
  try {
    // A failure in the tray is only reported; the binding made above stays in force.
    RemoveWindowFromTray(static_cast<QWidget*>(&dlg));
  } catch (const std::exception& e) {
    MessageDlg(std::string("Error removing CalibrationDlg from window tray: ") + e.what(), mtError, {mbOK});
  }
}

void TTreeViewForm::PrepareCalibrationDlg(int category) {
  // Kept for ActionAddCalibrationExecute, which uses it to decide whether the selected node may be
  // calibrated.
  FCalibrationCategory = category;
  TCalibrationDlg& dlg = *CalibrationDlg();
  dlg.SetDialogMode(1);
  dlg.SetTimeTreeWizard(nullptr);
  dlg.SetGetNodeLabel(FOriTree->GetNodeLabelFunc());
  dlg.SetCalibrationCategory(category);
  // Both callbacks capture this window. That holds because the window owns the editor.
  dlg.SetFinalizeCalibration([this](TCalibrationTime& c) { return FOriTree->FinalizeCalibration(c); });
  dlg.SetValidateCalibrations([this](TCalibrations& set) { return ValidateCalibrations(set); });
  dlg.ResetDialog();
  dlg.ClearCalibrations();
  if (FAnalysisInfo) dlg.SetAnalysisInfo(FAnalysisInfo.get());
  if (const TTreeList* list = FCurrentTree->TreeList()) {
    // The editor gets a list of its own with just the shown tree, the taxon names and the rooted
    // flag, so the full list stays untouched.
    TTreeList one;
    one.OTUNames = list->OTUNames;
    one.isRooted = list->isRooted;
    // TreeIndex counts from 1 and Items from 0, so tree 3 is item 2. The max turns an index of 0
    // into item 0 instead of -1.
    if (list->Count() > 0) one.Add(list->Items(std::max(0, FCurrentTree->TreeIndex() - 1))->Clone());
    dlg.SetTreeList(one);
  }
}

// ---------------------------------------------------------------- lending the box

void TTreeViewForm::LendTreeBox() {
  // The flag makes a second call harmless and pairs this method with TakeBackTreeBox.
  if (FTreeBoxLent) return;
  TCalibrationDlg& dlg = *CalibrationDlg();
  FCaptionPanel->hide();
  // Measured while the box is still in this window's layout: a width of 1000 with a side bar of 60
  // gives the editor 940.
  dlg.FitToTree(width() - FSideToolBar->width(), FOriTree->height());
  // Removing a widget from a layout neither deletes nor reparents it, so the pointer stays usable
  // for the hand-over.
  FBoxStack->removeWidget(FOriTree);
  FOriTree->SetShowCalibrationMarkers(false);
  dlg.SetTreeBox(FCalibrationView.get());
  FOriTree->setVisible(true);
  dlg.DockStatusBar(FTreeStatusBar, FProgressBar);
  // While the box is lent, mouse releases go to the editor instead of TreeMouseUp. TakeBackTreeBox
  // restores the usual handler.
  FOriTree->OnMouseUp = [this](TTreeCustomControl*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    if (FCalibrationDlg) FCalibrationDlg->TreeBoxMouseDown(b, x, y);
  };
  FTreeBoxLent = true;
  dlg.AutoSizeActionExecute();
  FOriTree->RefreshTree();
}

void TTreeViewForm::TakeBackTreeBox() {
  if (!FTreeBoxLent) return;
  FTreeBoxLent = false;
  // The editor lets go of the box before it returns to the stack, so the two never hold it
  // together.
  if (FCalibrationDlg) FCalibrationDlg->SetTreeBox(nullptr);
  // The original box belongs at position 0, wherever the other boxes are.
  FBoxStack->insertWidget(0, FOriTree);
  FOriTree->OnMouseUp = [this](TTreeCustomControl* s, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    TreeMouseUp(s, b, x, y);
  };
  FTreeStatusBar->setParent(FPanel1);
  FProgressBar->setParent(FPanel1);
  // Qt hides a widget when its parent changes, so both have to be shown again.
  FTreeStatusBar->show();
  FProgressBar->show();
  // If another box is current it stays in front, and the original one waits behind it.
  if (FCurrentTree == FOriTree) FBoxStack->setCurrentWidget(FOriTree);
  FormResize();
  if (FCalibrationDlg) FCalibrationDlg->hide();
}

// ---------------------------------------------------------------- calibrating a node

void TTreeViewForm::ActionAddCalibrationExecute() {
  TTreeViewBox& box = *FCurrentTree;
  // A focused branch counts as well as a focused node. With neither, node stays null and the
  // refusal check is told so.
  const bool focused = box.NodeFocused() || box.BranchFocused();
  const int index = box.FocusedIndex();
  const TNode* node = focused ? box.Node(index) : nullptr;
  const std::string refusal =
      CalibrationNodeRefusal(FCalibrationCategory, node != nullptr, node && node->IsOTU, HoldsOutgroup(node));
  // An empty text means the node may be calibrated. The test comes before CalibrationDlg(), so a
  // refusal neither creates nor opens the editor.
  if (!refusal.empty()) {
    MessageDlg(refusal, mtWarning, {mbOK});
    return;
  }
  TCalibrationDlg& dlg = *CalibrationDlg();
  dlg.show();
  dlg.AddNodeCalibration(index);
  box.SetShowCalibrationMarkers(true);
  box.update();
}

// ---------------------------------------------------------------- the wizards' calibration picker

void TTreeViewForm::SetupCalibrationWizard(TAnalysisInfo* info, bool withDialog) {
  try {
    CalibrationMode = true;
    FMultiTreeToolBx->hide();
    // Without a dialog this stays null, and every step below that needs the editor is skipped,
    // including the lending of the box.
    TCalibrationDlg* dlg = withDialog ? CalibrationDlg() : nullptr;
    if (dlg) {
      AddWindowToTray(static_cast<QWidget*>(dlg));
      dlg->SetGetNodeLabel(FOriTree->GetNodeLabelFunc());
    }
    if (info) ApplyGroupInfo(info->MyGpNames());
    FOriTree->SetUseGroupAttrib(true);
    FOriTree->SetShowBLen(false);
    // Rooting comes before the focus and the colouring below, since both depend on where the root
    // is.
    if (FOriTree->HasOutgroup()) FOriTree->MakeRootByOutgroup(false);
    FOriTree->FocusOnRoot();
    // The cluster is the root's second child. A tree without a root or without that child is left
    // uncoloured.
    if (const TNode* root = FOriTree->Root(); root && root->Des2) FOriTree->SetOutgroupCluster(kPickerSilver, root->Des2->Index);
    if (dlg && info) {
      dlg->SetAnalysisInfo(info);
      dlg->SetCaptionFileName(info->DataFilename);
      dlg->SetDialogMode(0);
    }
    // A window hosted by a wizard is not shown on its own.
    if (!WizardHost) Show();
    FitWindowToTree();
    SessionSaved = true;
    FullExplorer = false;
    // Last, because LendTreeBox reads the sizes of the window and the box, and those follow from
    // the fitting above.
    if (dlg) LendTreeBox();
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error occurred when preparing the Calibration Wizard: ") + e.what(), mtError,
               {mbOK});
  }
}

// ---------------------------------------------------------------- checking a calibration set

bool TTreeViewForm::ValidateCalibrations(TCalibrations& calibrations) {
  // Checks run in order: taxa, then times, then places on the tree. Each failure shows a message
  // and clears the editor's fields. The return value tells whether the set may be used.
  std::unique_ptr<TCalibrationsValidator> validator = NewCalibrationsValidator();
  if (!validator) return true;  // nothing installed to check against: the set's own check runs later
  const int n = FCurrentTree->NoOfOTUs();
  TTreeData tree(n, true, FCurrentTree->isSE(), FCurrentTree->isStats());
  FCurrentTree->GetTreeData(tree);
  const bool sampling = calibrations.GetIsSampleTimes();
  validator->UseAltNodeIndex = calibrations.UseAltNodeIndex;
  // Run before each stage so that the validator sees the set as it stands then. The validator gets
  // plain pointers into copies, so copies must outlive the checks and is declared outside this
  // lambda.
  auto prepare = [&](TCalibrationList& copies) {
    copies.clear();
    calibrations.GetValidCalibrations(copies);
    TArrayOfCalibrationTime borrowed;
    for (const auto& c : copies) borrowed.push_back(c.get());
    if (sampling && FCurrentTree->TreeList())
      validator->InitFromTreeDataWithNames(tree, FCurrentTree->TreeList()->OTUNames, borrowed);
    else
      validator->InitFromTreeData(tree, borrowed);
  };
  auto clearEdits = [this] {
    if (FCalibrationDlg) FCalibrationDlg->ClearEdits();
  };
  TCalibrationList copies;
  std::string msg;
  // 1. The taxa of each calibration: the invalid ones are disabled, the rest go on.
  prepare(copies);
  // Emptied first so that the loop below acts only on ids found by this check.
  validator->InvalidIds.clear();
  if (!(sampling ? validator->CheckSampleTimeTaxa(msg) : validator->CheckDivTimeTaxa(msg))) {
    for (const std::int32_t id : validator->InvalidIds) {
      for (int i = 0; i < calibrations.GetCount(); ++i) {
        TCalibrationTime& c = *calibrations.GetCalibration(i);
        // The ids are compared with Index for sample times or alternative numbering, and otherwise
        // with the tree view's node index.
        const int key = sampling || calibrations.UseAltNodeIndex ? c.Index : c.GetTreeViewNodeIndex();
        // The loop goes on after a match, so several calibrations on the same node are all
        // disabled.
        if (key != id) continue;
        c.IsValid = false;
        c.IsSelected = false;
      }
    }
    MessageDlg(msg, mtWarning, {mbOK}, 0, "Invalid Calibration(s)");
    clearEdits();
    // Invalid taxa do not reject the whole set: with 3 calibrations and 1 disabled the answer is
    // true, with none left it is false.
    return calibrations.GetNumValidCalibrations() > 0;
  }
  // 2. The times against each other, 3. their places on the tree.
  prepare(copies);
  msg.clear();
  bool passed;
  if (sampling) {
    passed = validator->CheckSampleTimesComplete(msg);
  } else {
    // The limits must be filled in before the check, which compares the validator's MinTimes and
    // MaxTimes.
    calibrations.GetMinMaxTimes(validator->MinTimes, validator->MaxTimes, calibrations.UseAltNodeIndex, n);
    passed = validator->CheckMinMaxConsistency(msg);
  }
  // Placement is looked at only when the times agree, so the message shown comes from the first
  // check that failed.
  if (passed) {
    prepare(copies);
    msg.clear();
    if (sampling) {
      TDivTimesArray times;
      TCalibrationList byTaxon;
      if (FCurrentTree->TreeList()) calibrations.GetSampleTimeCalibrations(times, byTaxon, FCurrentTree->TreeList()->OTUNames);
      // Sample times have no range, so they travel in MinTimes alone.
      validator->MinTimes = times;
      passed = validator->CheckSampleTimePlacement(msg);
    } else {
      calibrations.GetMinMaxTimes(validator->MinTimes, validator->MaxTimes, calibrations.UseAltNodeIndex, n);
      passed = validator->CheckDivTimePlacement(msg);
    }
  }
  if (passed) return true;
  MessageDlg(msg, mtWarning, {mbOK});
  clearEdits();
  return false;
}

}  // namespace orva
