#pragma once
// The gene-duplication wizard's state and steps: the gene tree (from a file or from the tree
// explorer that started the wizard), the species of its taxa, an optional species tree, the
// roots of both, and the launch of the search. Each step returns whether it succeeded; a failed
// step has already told the user why and can be repeated. The window-free parts of each step are
// the functions of dispatch/MGeneDupsWizardSteps.h.
//
// Life time: owned by its TGDWizardForm. After the launch it holds no analysis info, no tree
// lists and no node arrays: the run owns them.

#include <functional>
#include <memory>
#include <string>

#include "core/MStringUtils.h"
#include "tree/MSimpleTreeNode.h"

class QWidget;

namespace orva {

class ICommandHost;
class IGeneDupsExplorer;
class TAnalysisInfo;
class TProcessPack;
class TSpeciesMapDlg;
class TTreeList;

class TGeneDuplicationsWizard {
 public:
  // Host: the data file's name and title and the result display (null: a new result cannot be
  // shown). Owner: the wizard window (parent of its dialogs).
  TGeneDuplicationsWizard(ICommandHost* Host, QWidget* Owner);
  ~TGeneDuplicationsWizard();
  TGeneDuplicationsWizard(const TGeneDuplicationsWizard&) = delete;
  TGeneDuplicationsWizard& operator=(const TGeneDuplicationsWizard&) = delete;

  // The request (holding ppInferGeneDups), owned from here.
  void SetProcessPack(std::unique_ptr<TProcessPack> Pack);

  bool LoadGeneTree();
  // The wizard owns Info from here; Explorer (not owned) gets the species and rooting choices.
  void InitFromTreeExplorer(std::unique_ptr<TAnalysisInfo> Info, IGeneDupsExplorer* Explorer);
  bool MapSpeciesNames();
  bool LoadSpeciesTree();
  bool RootTree(bool IsGeneTree);
  void LaunchGeneDupsSearch();

  void SetUsedSpeciesTree(bool Value);
  void SetGeneTreeRooted(bool Value);
  void SetSpeciesTreeRooted(bool Value);
  void SetGeneDupsRootIndex(int Index);
  bool UsesSpeciesTree() const;
  bool GeneTreeRooted() const { return FGeneTreeRooted; }
  bool SpeciesTreeRooted() const { return FSpeciesTreeRooted; }
  bool NewAnalysis() const { return FNewAnalysis; }
  int RootNode() const { return FRootNode; }

  // Read-only views for the window and the tests.
  const TStringList& SpeciesMap() const { return FSpeciesMap; }
  TAnalysisInfo* AnalysisInfo() const { return FAnalysisInfo.get(); }
  const TTreeList* GeneTreeList() const { return FGeneTreeList.get(); }
  const TTreeList* SpeciesTreeList() const { return FSpeciesTreeList.get(); }
  const TSimpleTreeNodeArray& GeneTreeNodes() const { return FGeneTreeNodes; }
  const TSimpleTreeNodeArray& SpeciesTreeNodes() const { return FSpeciesTreeNodes; }
  const std::string& SpeciesTreeFile() const { return FSpeciesTreeFile; }
  IGeneDupsExplorer* TreeExplorer() const { return FTreeExplorer; }

  // How the map dialog is shown (modal by default; tests script it). Returns its modal result.
  std::function<int(TSpeciesMapDlg&)> RunMapDialog;

 private:
  void InitGeneTreeNodes();
  void InitSpeciesTreeNodes();
  int GeneTaxonCount() const;
  int SpeciesTreeOtuCount() const;
  bool SpeciesNamesFromTreeList();
  void AssignLeafSpeciesNames();
  std::string ActiveDataFileName() const;
  std::string ActiveDataTitle() const;

  ICommandHost* FHost;
  QWidget* FOwner;
  TStringList FSpeciesMap;
  std::string FSpeciesTreeFile;
  std::unique_ptr<TTreeList> FSpeciesTreeList;
  TSimpleTreeNodeArray FGeneTreeNodes;
  TSimpleTreeNodeArray FSpeciesTreeNodes;
  std::unique_ptr<TTreeList> FGeneTreeList;
  bool FGeneTreeRooted = false;
  bool FSpeciesTreeRooted = false;
  int FRootNode = -1;
  bool FNewAnalysis = false;
  std::unique_ptr<TAnalysisInfo> FAnalysisInfo;
  IGeneDupsExplorer* FTreeExplorer = nullptr;
  std::unique_ptr<TProcessPack> FProcessPack;
};

}  // namespace orva
