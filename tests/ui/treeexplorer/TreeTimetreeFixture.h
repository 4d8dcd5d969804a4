#pragma once
// An explorer showing a distance-tree result of a branch-length tree with an outgroup, and a
// scripted timetree wizard whose answers the tests give: the explorer's timetree path driven
// step by step without the wizard window.

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "engines/timetree/MTimeTreeValidation.h"
#include "tests/ui/treeexplorer/TreeViewTestHost.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeViewTimetree.h"

namespace orva::testing {

class FakeTimetreeWizard : public IExplorerTimetreeWizard {
 public:
  void Start(TAnalysisInfo& info, std::unique_ptr<TTreeList> treeList, TExplorerTimetreeCallbacks callbacks) override {
    Info = &info;
    List = std::move(treeList);
    Callbacks = std::move(callbacks);
  }
  const TTreeList* TreeList() const override { return List.get(); }
  void ShowStep(int step) override { Steps.push_back(step); }
  void HideWindow() override { ++Hidden; }

  TAnalysisInfo* Info = nullptr;
  std::unique_ptr<TTreeList> List;
  TExplorerTimetreeCallbacks Callbacks;
  std::vector<int> Steps;
  int Hidden = 0;
};

// Installs a maker of fake wizards for the test's life; Last is the wizard the explorer made.
class ScopedFakeTimetreeWizard {
 public:
  ScopedFakeTimetreeWizard() {
    FPrevious = SetExplorerTimetreeWizardMaker([this](TTreeViewForm&) {
      auto w = std::make_unique<FakeTimetreeWizard>();
      Last = w.get();
      return w;
    });
  }
  ~ScopedFakeTimetreeWizard() { SetExplorerTimetreeWizardMaker(std::move(FPrevious)); }
  FakeTimetreeWizard* Last = nullptr;

 private:
  TExplorerTimetreeWizardMaker FPrevious;
};

// N - 1 random ingroup taxa t1.. and the outgroup OUT, as Newick.
inline std::string TreeWithOutgroup(int n, unsigned seed) {
  std::string ingroup = RandomNewick(n - 1, seed);
  ingroup.pop_back();  // ';'
  return "(" + ingroup + ":0.3,OUT:0.4);";
}

// A distance-tree result of Newick, OUT marked as the outgroup.
inline std::unique_ptr<TAnalysisInfo> TreeResult(const std::string& newick) {
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick(newick, nullptr));
  if (list->IndexOfOtuName("OUT") >= 0) list->SetOutgroupMembers({"OUT"});
  auto info = std::make_unique<TAnalysisInfo>();
  info->InitialUsrOperation = dtdoNJTree;
  info->NoOfSeqs = list->NoOfOTUs();
  info->MyTaxaNames = list->OTUNames;
  info->DataFilename = "tree.nwk";
  info->MyOriTreeList = std::move(list);
  return info;
}

// Node heights keyed by the sorted taxa below each internal node.
inline std::map<std::string, double> CladeHeights(const TTreeData& tree, const std::vector<std::string>& names) {
  const int n = tree.NoOfOTUs();
  std::vector<std::set<std::string>> below(static_cast<std::size_t>(2 * n - 1));
  std::vector<double> height(static_cast<std::size_t>(2 * n - 1), 0.0);
  for (int i = 0; i < n; ++i) below[static_cast<std::size_t>(i)] = {names[static_cast<std::size_t>(i)]};
  std::vector<bool> done(static_cast<std::size_t>(2 * n - 1), false);
  for (int i = 0; i < n; ++i) done[static_cast<std::size_t>(i)] = true;
  std::function<void(int)> visit = [&](int v) {
    if (done[static_cast<std::size_t>(v)]) return;
    const auto& node = tree.NodeArray()[static_cast<std::size_t>(v - n)];
    visit(node.des1);
    visit(node.des2);
    const std::size_t a = static_cast<std::size_t>(node.des1), b = static_cast<std::size_t>(node.des2);
    below[static_cast<std::size_t>(v)] = below[a];
    below[static_cast<std::size_t>(v)].insert(below[b].begin(), below[b].end());
    height[static_cast<std::size_t>(v)] = std::max(height[a] + tree.BLen(node.des1), height[b] + tree.BLen(node.des2));
    done[static_cast<std::size_t>(v)] = true;
  };
  for (int v = n; v < 2 * n - 1; ++v) visit(v);
  std::map<std::string, double> out;
  for (int k = 0; k < n - 1; ++k) {
    std::string key;
    for (const std::string& s : below[static_cast<std::size_t>(n + k)]) key += s + ",";
    out[key] = height[static_cast<std::size_t>(n + k)];
  }
  return out;
}

}  // namespace orva::testing
