/*
 * Holds the trees, species map and analysis of one gene-duplication wizard and carries out its
 * steps. The analysis comes from LoadGeneTree or InitFromTreeExplorer; FGeneTreeList is a working
 * copy of its tree, which RootTree changes and copies back on success. Node arrays are linked from
 * a tree only once that tree is rooted, and the mapped species names are then put on the gene
 * tree's leaves. The steps report their errors and return false, while LaunchGeneDupsSearch can
 * throw and moves the analysis and trees out, so it comes last.
 */
#include "ui/tools/TGeneDuplicationsWizard.h"

#include <exception>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MProcessPack.h"
#include "core/EOrvaError.h"
#include "core/IFileDialogs.h"
#include "core/IUserDialogs.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/MAnalysisRun.h"
#include "dispatch/MGeneDupsWizardSteps.h"
#include "dispatch/MResultDisplay.h"
#include "tree/MTreeList.h"
#include "ui/core/MQtStrings.h"
#include "ui/tools/IGeneDupsExplorer.h"
#include "ui/tools/TSpeciesMapDlg.h"

#include <QWidget>

namespace orva {

namespace {

const char* const kNewickFilter = "Newick Files|*.nwk;*.tre|All Files|*.*";

void WizardError(const std::string& text) { MessageDlg(text, mtError, {mbOK}); }

TGeneDupsRootChooser& InstalledRootChooser() {
  static TGeneDupsRootChooser chooser;
  return chooser;
}

}  // namespace

void SetGeneDupsRootChooser(TGeneDupsRootChooser Chooser) { InstalledRootChooser() = std::move(Chooser); }

// The fallback returns 0, which RootTree takes as nothing chosen, so a program without a chooser
// gets a message and an unchanged tree. Setting an empty chooser brings the fallback back.
const TGeneDupsRootChooser& GeneDupsRootChooser() {
  static const TGeneDupsRootChooser fallback = [](QWidget*, TAnalysisInfo&, const TTreeList&, const TStringList&, bool) {
    WizardError("Oh no! an error occurred: no tree explorer is available to choose the root");
    return 0;
  };
  return InstalledRootChooser() ? InstalledRootChooser() : fallback;
}

TGeneDuplicationsWizard::TGeneDuplicationsWizard(ICommandHost* Host, QWidget* Owner) : FHost(Host), FOwner(Owner) {
  // Kept as a replaceable function; MapSpeciesNames goes on only for a result of 1, which is
  // QDialog::Accepted.
  RunMapDialog = [](TSpeciesMapDlg& dlg) { return dlg.exec(); };
}

TGeneDuplicationsWizard::~TGeneDuplicationsWizard() = default;

void TGeneDuplicationsWizard::SetProcessPack(std::unique_ptr<TProcessPack> Pack) { FProcessPack = std::move(Pack); }

std::string TGeneDuplicationsWizard::ActiveDataFileName() const { return FHost ? FHost->ActiveDataFileName() : std::string(); }
std::string TGeneDuplicationsWizard::ActiveDataTitle() const { return FHost ? FHost->ActiveDataTitle() : std::string(); }

int TGeneDuplicationsWizard::GeneTaxonCount() const {
  return FAnalysisInfo && FAnalysisInfo->MyOriTreeList ? FAnalysisInfo->MyOriTreeList->NoOfOTUs() : 0;
}

int TGeneDuplicationsWizard::SpeciesTreeOtuCount() const {
  return FSpeciesTreeList && FSpeciesTreeList->Count() > 0 ? FSpeciesTreeList->NoOfOTUs() : 0;
}

// Makes a fresh array for the current leaf count, so it has to follow a change of tree; earlier
// links are lost.
void TGeneDuplicationsWizard::InitGeneTreeNodes() { FGeneTreeNodes = NewTreeNodes(GeneTaxonCount()); }
void TGeneDuplicationsWizard::InitSpeciesTreeNodes() { FSpeciesTreeNodes = NewTreeNodes(SpeciesTreeOtuCount()); }

bool TGeneDuplicationsWizard::LoadGeneTree() {
  TFileDialogRequest request;
  request.Title = "Please select the gene tree file in which to search for gene duplications";
  request.DefaultExt = "NWK";
  request.Filter = kNewickFilter;
  std::string file;
  if (!PromptOpenFile(request, file)) return false;
  try {
    auto info = NewGeneDupsAnalysisInfo(*FProcessPack, ActiveDataFileName());
    // The reference stays valid after the move below, since moving a unique_ptr leaves the object
    // where it is.
    TAnalysisInfo& held = *info;
    FAnalysisInfo = std::move(info);  // a failed read leaves it with the wizard; a later load replaces it
    ReadGeneTreeFile(file, held);
    FNewAnalysis = true;
    FGeneTreeRooted = false;
    FRootNode = -1;
    InitGeneTreeNodes();
    FGeneTreeList = std::make_unique<TTreeList>();
    FGeneTreeList->Assign(*held.MyOriTreeList);
    // A tree without a root leaves the new nodes unlinked; RootTree links them if a root is
    // chosen.
    if (FGeneTreeList->isRooted) {
      LinkTreeNodes(FGeneTreeNodes, *FGeneTreeList, true, GeneTaxonCount());
      SetGeneTreeRooted(true);
    }
    RememberDialogFolder(file);
    return true;
  } catch (const std::exception& e) {
    WizardError("Oh no! An error has occurred: " + std::string(e.what()));
    return false;
  }
}

void TGeneDuplicationsWizard::InitFromTreeExplorer(std::unique_ptr<TAnalysisInfo> Info, IGeneDupsExplorer* Explorer) {
  // Set first, so that the setters called below also pass their values to the explorer.
  FTreeExplorer = Explorer;
  FAnalysisInfo = std::move(Info);
  if (!FAnalysisInfo) return;
  FAnalysisInfo->MarkGeneDupsTree(true);
  // The rest of the method dereferences this list, so an empty one is put in place of a missing
  // one.
  if (!FAnalysisInfo->MyOriTreeList) FAnalysisInfo->SetMyOriTreeList(std::make_unique<TTreeList>());
  InitGeneTreeNodes();
  FGeneTreeList = std::make_unique<TTreeList>();
  FGeneTreeList->Assign(*FAnalysisInfo->MyOriTreeList);
  try {
    if (FGeneTreeList->isRooted && FGeneTreeList->Count() > 0) {
      SetGeneTreeRooted(true);
      // The nodes were made for the gene tree's taxa: link that many (not the analysis's
      // sequence count, which may differ).
      LinkTreeNodes(FGeneTreeNodes, *FGeneTreeList, true, GeneTaxonCount());
    }
  } catch (const std::exception& e) {
    WizardError("Oh no! An error has occurred: " + std::string(e.what()));
  }
  // Names already in the tree are taken over; if that fails, the user is asked, and only a cancel
  // or failure there gives the message. With no names at all nothing is asked here, and the map
  // step does it.
  if (FAnalysisInfo->MyOriTreeList->HasSpeciesNames()) {
    if (SpeciesNamesFromTreeList()) {
      if (FGeneTreeRooted) AssignLeafSpeciesNames();
    } else if (!MapSpeciesNames()) {
      WizardError("Species names have not been mapped correctly. Gene duplication inferrence cannot be completed until "
                "this is resolved");
    }
  }
}

bool TGeneDuplicationsWizard::SpeciesNamesFromTreeList() {
  try {
    // The orva:: prefix picks the free function; without it the name would find this method.
    return orva::SpeciesNamesFromTreeList(*FAnalysisInfo->MyOriTreeList, FSpeciesMap);
  } catch (const std::exception& e) {
    WizardError("Oh no! An error has occurred: " + std::string(e.what()));
    return false;
  }
}

void TGeneDuplicationsWizard::AssignLeafSpeciesNames() {
  orva::AssignLeafSpeciesNames(FGeneTreeNodes, FSpeciesMap, GeneTaxonCount());
}

bool TGeneDuplicationsWizard::MapSpeciesNames() {
  if (!FAnalysisInfo || !FAnalysisInfo->MyOriTreeList) return false;
  try {
    TSpeciesMapDlg dlg(FOwner ? FOwner->window() : nullptr);
    dlg.SetTaxaNames(FAnalysisInfo->MyOriTreeList->OTUNames);
    if (RunMapDialog(dlg) != 1) return false;
    // The cleaned map goes to each holder of names: the explorer, the analysis's tree and the
    // working copy. Leaf nodes follow only for a rooted gene tree; otherwise RootTree assigns them
    // after linking.
    FSpeciesMap = CleanSpeciesMap(dlg.GetSpeciesMap());
    if (FTreeExplorer) FTreeExplorer->AssignSpeciesNames(FSpeciesMap);
    ApplySpeciesMap(*FAnalysisInfo->MyOriTreeList, FSpeciesMap);
    if (FGeneTreeList) ApplySpeciesMap(*FGeneTreeList, FSpeciesMap);
    if (FGeneTreeRooted) AssignLeafSpeciesNames();
    return true;
  } catch (const std::exception& e) {
    WizardError("Oh no! An error has occurred: " + std::string(e.what()));
    return false;
  }
}

bool TGeneDuplicationsWizard::LoadSpeciesTree() {
  // Earlier choices are dropped before the prompt, so cancelling the file dialog leaves the
  // analysis marked as using no species tree.
  FSpeciesTreeFile.clear();
  SetUsedSpeciesTree(false);
  TFileDialogRequest request;
  request.Title = "Please select the species tree newick file to use";
  request.DefaultExt = "NWK";
  request.Filter = kNewickFilter;
  std::string file;
  if (!PromptOpenFile(request, file)) return false;
  try {
    SetUsedSpeciesTree(true);
    FSpeciesTreeFile = file;
    FSpeciesTreeList = std::make_unique<TTreeList>();
    ReadSpeciesTreeFile(file, *FSpeciesTreeList);
    std::string msg;
    const TTreeList none;
    if (!ValidateSpeciesTree(FGeneTreeList ? *FGeneTreeList : none, *FSpeciesTreeList, msg)) {
      WizardError("Failed to validate the provided species tree: " + msg);
      return false;
    }
    InitSpeciesTreeNodes();
    // In a species tree the leaves are the species, so the taxon names serve as species names too;
    // RootTree then builds pairs such as 'mouse=mouse'.
    FSpeciesTreeList->SetSpeciesNames(FSpeciesTreeList->OTUNames);
    FSpeciesTreeRooted = false;
    if (FSpeciesTreeList->isRooted) {
      LinkTreeNodes(FSpeciesTreeNodes, *FSpeciesTreeList, false, SpeciesTreeOtuCount());
      SetSpeciesTreeRooted(true);
    }
    RememberDialogFolder(file);
    return true;
  } catch (const std::exception& e) {
    WizardError("Oh no! An error has occurred: " + std::string(e.what()));
    return false;
  }
}

bool TGeneDuplicationsWizard::RootTree(bool IsGeneTree) {
  std::unique_ptr<TTreeList>& list = IsGeneTree ? FGeneTreeList : FSpeciesTreeList;
  if (!list || list->Count() == 0 || !FAnalysisInfo) return false;
  TTreeList backup;
  // RootTreeOnNode works on the list itself, so this copy brings the tree back if it or the
  // linking throws.
  backup.Assign(*list);
  if (FTreeExplorer) FTreeExplorer->HideForGeneDups();
  bool result = false;
  try {
    TStringList pairs;
    for (int i = 0; i < list->NoOfOTUs(); ++i) pairs.push_back(list->OTUName(i) + "=" + list->SpeciesName(i));
    const int chosen = GeneDupsRootChooser()(FOwner, *FAnalysisInfo, *list, pairs, IsGeneTree);
    if (chosen > 0) {
      // The stored root is the number RootTreeOnNode returns, not the one the chooser gave. The
      // nodes are linked again from the rerooted list before the leaves get their species.
      const int node = RootTreeOnNode(*list, chosen);
      TSimpleTreeNodeArray& nodes = IsGeneTree ? FGeneTreeNodes : FSpeciesTreeNodes;
      LinkTreeNodes(nodes, *list, IsGeneTree, list->NoOfOTUs());
      FRootNode = node;
      if (IsGeneTree) {
        AssignLeafSpeciesNames();
        SetGeneTreeRooted(true);
        SetGeneDupsRootIndex(node);
        // The analysis shows the tree it ran on.
        if (FAnalysisInfo->MyOriTreeList) FAnalysisInfo->MyOriTreeList->Assign(*list);
      } else {
        SetSpeciesTreeRooted(true);
      }
      result = true;
    } else {
      list->Assign(backup);
    }
  } catch (const std::exception& e) {
    list->Assign(backup);
    WizardError("Oh no! an error occurred: " + std::string(e.what()));
  }
  // Reached after success, cancel and a caught error alike, so the explorer hidden above is shown
  // again.
  if (FTreeExplorer) FTreeExplorer->ShowAfterGeneDups();
  return result;
}

// The flag lives in the analysis, where UsesSpeciesTree reads it; without an analysis the wizard
// keeps no value and the answer is false.
void TGeneDuplicationsWizard::SetUsedSpeciesTree(bool Value) {
  if (FAnalysisInfo) FAnalysisInfo->SetUsedSpeciesTree(Value);
  if (FTreeExplorer) FTreeExplorer->SetGeneDupsUsedSpeciesTree(Value);
}

void TGeneDuplicationsWizard::SetGeneTreeRooted(bool Value) {
  FGeneTreeRooted = Value;
  if (FAnalysisInfo) FAnalysisInfo->SetGeneTreeRooted(Value);
  if (FTreeExplorer) FTreeExplorer->SetGeneDupsGeneTreeRooted(Value);
}

void TGeneDuplicationsWizard::SetSpeciesTreeRooted(bool Value) {
  FSpeciesTreeRooted = Value;
  if (FAnalysisInfo) FAnalysisInfo->SetSpeciesTreeRooted(Value);
  if (FTreeExplorer) FTreeExplorer->SetGeneDupsSpeciesTreeRooted(Value);
}

void TGeneDuplicationsWizard::SetGeneDupsRootIndex(int Index) {
  if (FAnalysisInfo) FAnalysisInfo->SetGeneDupsRootIndex(Index);
  if (FTreeExplorer) FTreeExplorer->SetGeneDupsChosenRoot(Index);
}

bool TGeneDuplicationsWizard::UsesSpeciesTree() const { return FAnalysisInfo && FAnalysisInfo->UsedSpeciesTree(); }

void TGeneDuplicationsWizard::LaunchGeneDupsSearch() {
  if (!FAnalysisInfo || !FGeneTreeList) throw EOrvaError("There is no gene tree to search.");
  TGeneDupsLaunch launch;
  launch.NewAnalysis = FNewAnalysis;
  launch.GeneTreeRooted = FGeneTreeRooted;
  // The flag alone is not enough; a species tree list must also exist. This is worked out here
  // because UsesSpeciesTree() needs the analysis, which is moved away below.
  launch.UsesSpeciesTree = UsesSpeciesTree() && FSpeciesTreeList;
  launch.DataFileName = ActiveDataFileName();
  launch.DataTitle = ActiveDataTitle();
  // The rooted gene tree is searched as linked; the taxa carry the mapped species.
  if (FGeneTreeRooted) AssignLeafSpeciesNames();
  TGeneDupsResultSinks sinks;
  if (FHost) sinks = DefaultGeneDupsSinks(*FHost);
  else sinks.Failure = [](const std::string& m) { WizardError(m); };
  // The result callback captures this plain pointer by value and so does not depend on the wizard;
  // the explorer must still be alive when it runs.
  IGeneDupsExplorer* explorer = FTreeExplorer;
  if (!FNewAnalysis && explorer) {
    if (FGeneTreeRooted)
      sinks.Explorer = [explorer](TSimpleTreeNodeArray& Nodes, TAnalysisInfo&) { explorer->ShowGeneDupsResults(Nodes); };
    else {
      // For an unrooted gene tree the explorer is closed, and the pointer is cleared so that no
      // later setter reaches it.
      explorer->CloseForGeneDups();
      FTreeExplorer = nullptr;
    }
  }
  launch.Info = std::move(FAnalysisInfo);
  launch.GeneTrees = std::move(FGeneTreeList);
  if (launch.UsesSpeciesTree) {
    launch.SpeciesTrees = std::move(FSpeciesTreeList);
    launch.SpeciesNodes = std::move(FSpeciesTreeNodes);
  }
  launch.GeneNodes = std::move(FGeneTreeNodes);
  // Also drops a species tree that is held but not used, and brings the moved-from arrays to a
  // known empty state. A second launch would throw at the check on top.
  FSpeciesTreeList.reset();
  FSpeciesTreeNodes.clear();
  FGeneTreeNodes.clear();
  orva::LaunchGeneDupsSearch(std::move(launch), std::move(sinks));
}

}  // namespace orva
