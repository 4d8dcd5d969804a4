// Gene duplications in the tree explorer: starting the wizard on the shown tree, serving as its
// rooting step, drawing the search result, stepping through the events and the marker toggles.

#include <QAction>
#include <QMenu>
#include <QTabBar>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "dispatch/MTreeCaptionRules.h"
#include "tree/MSimpleTreeNode.h"
#include "tree/MTreeList.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeActionList.h"
#include "ui/treeexplorer/TTreeViewMenus.h"
#include "ui/treeexplorer/TTreeViewTabNames.h"
#include "ui/treeexplorer/TTreeViewTimetree.h"

namespace orva {

// Launches a gene duplication wizard on the shown tree and, while one is running, turns the same
// action into the step that hands the rooted tree back through storage set by
// SetGeneDupRootingStep. The running flag selects between these two roles, so the launch clears it
// both on failure and in the callback for the wizard's closing. A search result enters through
// GeneDupsSearchDone, which puts events and marker flags on the original tree and brings that tree
// to the front. The marker toggles and the event window then take their state from whichever tree
// is current.
void TTreeViewForm::ConnectGeneDupActions() {
  TTreeActionList& a = *FActionList;
  connect(a.ActionLaunchGeneDupsSearch, &QAction::triggered, this, [this] { ActionLaunchGeneDupsSearchExecute(); });
  connect(a.ActionSearchGeneDups, &QAction::triggered, this, [this] { ActionSearchGeneDupsExecute(); });
  connect(a.ActionDisplayGeneDupMarkers, &QAction::triggered, this, [this] { ActionDisplayGeneDupMarkersExecute(); });
  connect(a.ActionDisplaySpeciationMarkers, &QAction::triggered, this,
          [this] { ActionDisplaySpeciationMarkersExecute(); });
}

// Both pointers are borrowed and must stay valid until the launch action has filled them. If
// either is null, that action reports an error instead of returning a tree.
void TTreeViewForm::SetGeneDupRootingStep(TSimpleTreeNodeArray* nodes, TTreeList* treeList) {
  FGeneDupNodes = nodes;
  FGeneDupTreeList = treeList;
}

void TTreeViewForm::ActionLaunchGeneDupsSearchExecute() {
  if (GeneDupWizardRunning) {
    // The rooting step of a wizard: the rooted tree goes back to it.
    try {
      if (!FGeneDupNodes || !FGeneDupTreeList) throw EOrvaError("the gene duplication wizard is not waiting for a tree");
      FCurrentTree->GetSimpleNodes(*FGeneDupNodes);
      FCurrentTree->AssignTreeListTo(*FGeneDupTreeList);
      FGeneDupTreeList->OTUNames = FCurrentTree->GetOTUNames();
      FGeneDupTreeList->SetSpeciesNames(FCurrentTree->GetSpeciesNamesList());
      FGeneDupWizard.reset();
      ModalResult = mrOk;
    } catch (const std::exception& e) {
      MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
      ModalResult = mrAbort;
    }
    // Dropped after success and failure alike, so a later trigger cannot write into storage the
    // wizard may have released. Another rooting step needs a new SetGeneDupRootingStep call.
    FGeneDupNodes = nullptr;
    FGeneDupTreeList = nullptr;
    close();
    return;
  }
  try {
    GeneDupWizardRunning = true;
    const TExplorerGeneDupWizardMaker& maker = ExplorerGeneDupWizardMaker();
    if (!maker) throw EOrvaError("the gene duplication wizard is not available");
    FGeneDupWizard = maker(*this);
    // The condition covers both tests, so a form without analysis info starts at step 2, just like
    // one where some used taxon lacks a species.
    const int firstStep = FAnalysisInfo && FAnalysisInfo->AllUsedOtusHaveSpecies() ? 1 : 2;
    auto info = std::make_unique<TAnalysisInfo>();
    if (FAnalysisInfo) info->Assign(*FAnalysisInfo);
    auto list = std::make_unique<TTreeList>();
    FCurrentTree->AssignTreeListTo(*list);
    info->MyOriTreeList = std::move(list);
    FGeneDupWizard->Start(std::move(info), *this, firstStep, [this] {
      GeneDupWizardRunning = false;
      // The wizard tells of its closing from its own code: it is freed once that call returned.
      QMetaObject::invokeMethod(this, [this] { FGeneDupWizard.reset(); }, Qt::QueuedConnection);
    });
  } catch (const std::exception& e) {
    // A wizard that never started leaves the explorer free for the next launch.
    GeneDupWizardRunning = false;
    FGeneDupWizard.reset();
    MessageDlg(std::string("Oh no! An error has occured: ") + e.what(), mtError, {mbOK});
  }
}

void TTreeViewForm::GeneDupsSearchDone(const TSimpleTreeNodeArray& nodes) {
  // 1.
  int dups = 0, speciations = 0;
  // Null entries are skipped, and a node flagged as both kinds counts only as a duplication.
  // Entries of null, duplication, speciation and both give 2 duplications and 1 speciation.
  for (const auto& n : nodes) {
    if (!n) continue;
    if (n->IsGeneDuplication)
      ++dups;
    else if (n->IsSpeciation)
      ++speciations;
  }
  // 2.
  SetCaptionValue("GeneDupsCitation", kGeneDupsCitationKey);
  if (FAnalysisInfo) {
    FAnalysisInfo->SetNumGeneDups(dups);
    FAnalysisInfo->SetNumSpeciations(speciations);
  }
  // 3.
  GeneDupsShown = true;
  GeneDupWizardRunning = false;
  if (FMenus && FMenus->CaptionMenu) FMenus->CaptionMenu->menuAction()->setEnabled(true);
  // 4.
  TTreeViewBox& box = *FOriTree;
  box.IsGeneDups = true;
  box.SetGeneDupEvents(nodes);
  box.ShowGeneDupMarkers = true;
  box.HasGeneDups = dups > 0;
  // Without speciations the two flags keep their earlier values; they are not reset here.
  if (speciations > 0) {
    box.HasSpeciations = true;
    box.ShowSpeciationMarkers = true;
  }
  // 5.
  Show();
  for (int i = 0; i < FTabBar->count(); ++i)
    if (FTabBar->tabText(i) == kOriginalTab) FTabBar->setCurrentIndex(i);
  // Selecting a tab that is already current emits no change signal, so the tree is also set
  // directly. The refresh comes after the root flag so that the drawing picks it up.
  SetCurrentTree(FOriTree);
  box.ShowRoot = false;
  box.RefreshTree();
  UpdateActionsNow();
}

void TTreeViewForm::AssignSpeciesNames(const std::vector<std::string>& list) { FCurrentTree->SetSpeciesNames(list); }

void TTreeViewForm::ActionSearchGeneDupsExecute() {
  // The window is built on first use and kept, while the current tree is passed again at every
  // showing.
  if (!FGeneDupEvents) {
    const TGeneDupEventWindowMaker& maker = GeneDupEventWindowMaker();
    if (!maker) return;
    FGeneDupEvents = maker(*this);
  }
  FGeneDupEvents->Show(*FCurrentTree, [this](int nodeIndex) { ScrollToNode(nodeIndex); });
}

void TTreeViewForm::ActionDisplayGeneDupMarkersExecute() {
  // The new state is the opposite of the current tree's and is written to all three boxes, so they
  // agree afterwards even if they differed before. Only the current one is redrawn.
  const bool show = !FCurrentTree->ShowGeneDupMarkers;
  for (TTreeViewBox* box : {FOriTree, FBootTree, FTimeTree}) box->ShowGeneDupMarkers = show;
  SetActionChecked("ActionDisplayGeneDupMarkers", show);
  FCurrentTree->RefreshTree();
}

void TTreeViewForm::ActionDisplaySpeciationMarkersExecute() {
  const bool show = !FCurrentTree->ShowSpeciationMarkers;
  for (TTreeViewBox* box : {FOriTree, FBootTree, FTimeTree}) box->ShowSpeciationMarkers = show;
  SetActionChecked("ActionDisplaySpeciationMarkers", show);
  FCurrentTree->RefreshTree();
}

}  // namespace orva
