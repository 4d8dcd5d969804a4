#pragma once
// What the window tests of the tree explorer share: woodmouse as taxa for the active data, and a
// command host whose displays get real explorer windows.

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dispatch/MRunRegistry.h"
#include "dispatch/ProcessTreeCmds.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/dispatch/FakeCommandHost.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva::testing {

inline const char* const kWoodmouse = "/usr/lib/R/site-library/phangorn/extdata/trees/woodmouse.fasta";

inline std::vector<TTaxonSpec> ReadFasta(const std::string& file) {
  std::ifstream in(file);
  std::vector<TTaxonSpec> taxa;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '>') taxa.push_back({line.substr(1), ""});
    else if (!taxa.empty()) taxa.back().Residues += line;
  }
  return taxa;
}

// A random binary tree of N taxa with branch lengths, in Newick.
inline std::string RandomNewick(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> len(0.001, 0.2);
  std::vector<std::string> parts;
  for (int i = 0; i < n; ++i) parts.push_back("t" + std::to_string(i + 1));
  while (parts.size() > 2) {
    const std::size_t a = rng() % parts.size();
    std::string x = parts[a];
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(a));
    const std::size_t b = rng() % parts.size();
    std::ostringstream s;
    s.precision(6);
    s << "(" << x << ":" << len(rng) << "," << parts[b] << ":" << len(rng) << ")";
    parts[b] = s.str();
  }
  std::ostringstream s;
  s.precision(6);
  s << "(" << parts[0] << ":" << len(rng) << "," << parts[1] << ":" << len(rng) << ");";
  return s.str();
}

// The host of the program: each display gets a real explorer window.
class TWindowHost : public FakeCommandHost {
 public:
  std::unique_ptr<ITreeExplorer> NewTreeExplorer() override { return std::make_unique<TTreeViewForm>(); }
  void AdoptTreeExplorer(std::unique_ptr<ITreeExplorer> e) override { Windows.push_back(std::move(e)); }
  TTreeViewForm* Window() const {
    return Windows.empty() ? nullptr : dynamic_cast<TTreeViewForm*>(Windows.back().get());
  }
  // The request of Types with the preferences' Choices, performed; the window of its result.
  TTreeViewForm* RunAnalysis(const std::vector<TProcessType>& types, std::vector<std::pair<std::string, std::string>> choices) {
    TProcessPack request;
    for (TProcessType t : types) request.AddProcessType(t);
    Choices = std::move(choices);
    Perform(request);
    return Window();
  }
  std::vector<std::unique_ptr<ITreeExplorer>> Windows;
};

// A host for RelTime on the branch lengths of a tree file, which needs no data.
struct TBLenHost : TWindowHost {
  TD_InputSeqData* ActiveSeqData() override { return nullptr; }
  bool GetAnalysisOptions(TAnalysisInfo&, TDistTreeDlgOption) override { return true; }
};

// RelTime on the branch lengths of TreeFile with the outgroup of GroupsFile, through its command
// processor to the window Host shows it in.
inline void RunRelTimeOnBranchLengths(TBLenHost& Host, const std::string& TreeFile, const std::string& GroupsFile) {
  Host.InputAnswers = {"20"};
  TProcessPack request;
  request.TreeFile = TreeFile;
  request.GroupsFile = GroupsFile;
  THeadlessMainThread main;
  IAnalysisRunObserver* previous = SetAnalysisRunObserver(&Host);
  ProcessRelTimeBLensCommand(dtdoRelTimeBLens, request, Host);
  WaitForAnalysisRuns();
  SetAnalysisRunObserver(previous);
}

}  // namespace orva::testing
