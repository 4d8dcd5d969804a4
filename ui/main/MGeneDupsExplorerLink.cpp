/*
 * Connects the tree explorer to the gene-duplication wizard, its event window and its rooting step
 * by registering maker functions, which the uninstall call resets to null. A wizard made this way
 * reports back to its explorer through a small adapter that holds a guarded pointer and does
 * nothing once the explorer is gone. The rooting step works apart from those objects: it opens a
 * modal explorer of its own on a copy of the tree. It then turns the root picked there into a node
 * number by comparing sets of leaf names.
 */
#include "ui/main/MGeneDupsExplorerLink.h"

#include <QPointer>
#include <memory>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "core/IUserDialogs.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/core/MLocalModal.h"
#include "ui/tools/IGeneDupsExplorer.h"
#include "ui/tools/TGDWizardForm.h"
#include "ui/tools/TJumpToGeneDupForm.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeViewTimetree.h"

namespace orva {
namespace {

// What the wizard asks of the explorer that started it.
// The taxon names below each node of List's first tree (leaves first, then internal nodes).
std::vector<std::set<std::string>> CladesByName(const TTreeList& list) {
  // The list must hold a tree; ChooseGeneDupsRoot returns early on an empty list before it calls
  // this.
  const TTreeData& tree = *list.Items(0);
  const int n = tree.NoOfOTUs();
  // A rooted binary tree of n leaves has 2n - 1 nodes, so 4 leaves give 7 sets: 0 to 3 for the
  // leaves and 4 to 6 for the internal nodes.
  std::vector<std::set<std::string>> clades(static_cast<std::size_t>(2 * n - 1));
  for (int i = 0; i < n; ++i)
    clades[static_cast<std::size_t>(i)].insert(i < static_cast<int>(list.OTUNames.size()) ? list.OTUNames[static_cast<std::size_t>(i)] : std::to_string(i));
  // An internal node's children come before it in the array.
  const auto pairs = tree.NodeArray();
  // Entry k describes node n + k. With n = 4, entry 0 fills set 4; if its children are leaves 0
  // and 1, set 4 holds those two names and a later entry can name 4 as a child in turn.
  for (int k = 0; k < n - 1; ++k) {
    auto& c = clades[static_cast<std::size_t>(n + k)];
    for (int d : {pairs[static_cast<std::size_t>(k)].des1, pairs[static_cast<std::size_t>(k)].des2})
      c.insert(clades[static_cast<std::size_t>(d)].begin(), clades[static_cast<std::size_t>(d)].end());
  }
  return clades;
}

}  // namespace

// The user's root is given back as the number of the node of Tree whose branch it lies on (the
// wizard roots its own list there).
int ChooseGeneDupsRoot(QWidget* owner, TAnalysisInfo&, const TTreeList& tree, const TStringList& pairs,
                       bool isGeneTree) {
  if (tree.Count() == 0) return 0;
  // The explorer gets a copy, because the caller's tree is needed unchanged for the clade
  // comparison at the end.
  TTreeList shown;
  shown.Assign(tree);
  auto explorer = std::make_unique<TTreeViewForm>(owner);
  explorer->setWindowFlag(Qt::Window, true);
  if (!explorer->ImportFromTreeList(shown, "")) return 0;
  if (isGeneTree && !pairs.empty()) explorer->AssignSpeciesNames(pairs);
  // The rooting step gets the addresses of these two locals, so both must live until the modal
  // loop has ended.
  TSimpleTreeNodeArray nodes;
  TTreeList rooted;
  explorer->GeneDupWizardRunning = true;
  explorer->SetGeneDupRootingStep(&nodes, &rooted);
  explorer->EnterRootSelectionMode(1);
  ExecLocalModal(explorer.get(), mrCancel);
  if (explorer->ModalResult != mrOk || rooted.Count() == 0) return 0;
  // One side of the chosen root (the nodes hold the explorer's rooting; its tree list does not),
  // found among the clades of the tree as it came.
  const TSimpleTreeNode* root = nullptr;
  // The root is the one node without an ancestor.
  for (const auto& v : nodes)
    if (v && !v->Ancestor) root = v.get();
  if (!root || !root->Des1 || !root->Des2) return 0;
  // Gathers the leaf names below a node by recursion; it is a std::function captured by reference
  // so that it can call itself. Names of internal nodes are ignored.
  std::function<void(const TSimpleTreeNode*, std::set<std::string>&)> collect = [&](const TSimpleTreeNode* v,
                                                                                    std::set<std::string>& names) {
    if (!v->Des1 && !v->Des2) {
      names.insert(v->Name);
      return;
    }
    if (v->Des1) collect(v->Des1, names);
    if (v->Des2) collect(v->Des2, names);
  };
  std::set<std::string> side, other;
  collect(root->Des1, side);
  collect(root->Des2, other);
  const std::vector<std::set<std::string>> before = CladesByName(tree);
  // Either side may match, since the incoming tree need not hold both as clades. In (((A,B),C),D)
  // a root on the branch above A and B gives {A,B} and {C,D}, and only {A,B} is a clade there.
  // With the leaves in that order it is set 4, so the result is 5.
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] == side || before[i] == other) return static_cast<int>(i) + 1;
  return 0;
}

namespace {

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
  // Looked up anew on each call; null when the explorer is gone or has no analysis info, and the
  // setters then do nothing.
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
    // The side must exist before InitFromTreeExplorer, which receives a plain pointer to it while
    // this object keeps the ownership.
    FSide = std::make_unique<TExplorerGeneDupsSide>(explorer);
    FForm = new TGDWizardForm(FHost, &explorer);
    FForm->setWindowFlag(Qt::Window, true);
    FForm->SetWizardStep(firstStep == 1 ? wsLoadSpeciesTree : wsMapSpecies);
    FForm->InitFromTreeExplorer(std::move(info), FSide.get());
    // The form is passed to its own handler, so it is hidden at once and its deletion is left to
    // the event loop.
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
    // Made on the first Show and reused after that; the guarded pointer turns null if the window
    // is deleted elsewhere, and the next call makes a new one.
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

// The wizard maker keeps the plain host pointer, so the host must outlive the installation and the
// wizards made from it.
void InstallGeneDupsExplorerLink(ICommandHost* host) {
  SetExplorerGeneDupWizardMaker(
      [host](TTreeViewForm&) -> std::unique_ptr<IExplorerGeneDupWizard> { return std::make_unique<TExplorerGeneDupWizard>(host); });
  SetGeneDupEventWindowMaker(
      [](TTreeViewForm& explorer) -> std::unique_ptr<IGeneDupEventWindow> { return std::make_unique<TExplorerEventWindow>(explorer); });
  SetGeneDupsRootChooser(ChooseGeneDupsRoot);
}

void UninstallGeneDupsExplorerLink() {
  SetExplorerGeneDupWizardMaker(nullptr);
  SetGeneDupEventWindowMaker(nullptr);
  SetGeneDupsRootChooser(nullptr);
}

}  // namespace orva
