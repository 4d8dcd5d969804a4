#include "ui/main/MGeneDupsExplorerLink.h"

#include <QPointer>
#include <memory>

#include "analysis/options/MAnalysisInfo.h"
#include "ui/tools/IGeneDupsExplorer.h"
#include "ui/tools/TGDWizardForm.h"
#include "ui/tools/TJumpToGeneDupForm.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeViewTimetree.h"

namespace orva {
namespace {

// What the wizard asks of the explorer that started it.
class TExplorerGeneDupsSide final : public IGeneDupsExplorer {
 public:
  explicit TExplorerGeneDupsSide(TTreeViewForm& explorer) : FExplorer(&explorer) {}

  void SetGeneDupsUsedSpeciesTree(bool value) override {
    if (TAnalysisInfo* info = Info()) info->SetUsedSpeciesTree(value);
  }
  void SetGeneDupsGeneTreeRooted(bool value) override {
    if (TAnalysisInfo* info = Info()) info->SetGeneTreeRooted(value);
  }
  void SetGeneDupsSpeciesTreeRooted(bool value) override {
    if (TAnalysisInfo* info = Info()) info->SetSpeciesTreeRooted(value);
  }
  void SetGeneDupsChosenRoot(int nodeNumber) override {
    if (TAnalysisInfo* info = Info()) info->SetGeneDupsRootIndex(nodeNumber);
  }
  void AssignSpeciesNames(const TStringList& pairs) override {
    if (FExplorer) FExplorer->AssignSpeciesNames(pairs);
  }
  void HideForGeneDups() override {
    if (FExplorer) FExplorer->hide();
  }
  void ShowAfterGeneDups() override {
    if (FExplorer) FExplorer->show();
  }
  void ShowGeneDupsResults(TSimpleTreeNodeArray& nodes) override {
    if (FExplorer) FExplorer->GeneDupsSearchDone(nodes);
  }
  void CloseForGeneDups() override {
    if (!FExplorer) return;
    FExplorer->MarkClosing();
    FExplorer->close();
  }

 private:
  TAnalysisInfo* Info() const { return FExplorer ? FExplorer->AnalysisInfo() : nullptr; }
  QPointer<TTreeViewForm> FExplorer;
};

class TExplorerGeneDupWizard final : public IExplorerGeneDupWizard {
 public:
  explicit TExplorerGeneDupWizard(ICommandHost* host) : FHost(host) {}
  ~TExplorerGeneDupWizard() override {
    if (FForm) FForm->deleteLater();
  }

  void Start(std::unique_ptr<TAnalysisInfo> info, TTreeViewForm& explorer, int firstStep,
             std::function<void()> closed) override {
    FSide = std::make_unique<TExplorerGeneDupsSide>(explorer);
    FForm = new TGDWizardForm(FHost, &explorer);
    FForm->setWindowFlag(Qt::Window, true);
    FForm->SetWizardStep(firstStep == 1 ? wsLoadSpeciesTree : wsMapSpecies);
    FForm->InitFromTreeExplorer(std::move(info), FSide.get());
    FForm->OnWizardCancel = [closed = std::move(closed)](TGDWizardForm* form) {
      form->hide();
      form->deleteLater();
      if (closed) closed();
    };
    FForm->show();
  }

 private:
  ICommandHost* FHost;
  std::unique_ptr<TExplorerGeneDupsSide> FSide;
  QPointer<TGDWizardForm> FForm;
};

class TExplorerEventWindow final : public IGeneDupEventWindow {
 public:
  explicit TExplorerEventWindow(TTreeViewForm& explorer) : FExplorer(&explorer) {}
  ~TExplorerEventWindow() override { delete FForm.data(); }

  void Show(TTreeViewBox& box, std::function<void(int nodeIndex)> scrollToNode) override {
    if (!FForm) FForm = new TJumpToGeneDupForm(FExplorer);
    FForm->SetTree(&box);
    FForm->OnJumpToNode = std::move(scrollToNode);
    FForm->show();
  }

 private:
  QPointer<TTreeViewForm> FExplorer;
  QPointer<TJumpToGeneDupForm> FForm;
};

}  // namespace

void InstallGeneDupsExplorerLink(ICommandHost* host) {
  SetExplorerGeneDupWizardMaker(
      [host](TTreeViewForm&) -> std::unique_ptr<IExplorerGeneDupWizard> { return std::make_unique<TExplorerGeneDupWizard>(host); });
  SetGeneDupEventWindowMaker(
      [](TTreeViewForm& explorer) -> std::unique_ptr<IGeneDupEventWindow> { return std::make_unique<TExplorerEventWindow>(explorer); });
}

void UninstallGeneDupsExplorerLink() {
  SetExplorerGeneDupWizardMaker(nullptr);
  SetGeneDupEventWindowMaker(nullptr);
}

}  // namespace orva
