// orva_run coverage SEQFILE TREEFILE [--interleaved] ...: the data coverage of every internal node
// of the tree file's first tree over the sequences of SEQFILE (opened as the program opens data,
// RunOpen.h): one line per internal node, the sorted names of the taxa below it joined by ",",
// a TAB, and the coverage (the share of sites with data on both sides of the node), 12
// significant digits. The tree's taxa are matched to the sequences by name.
#include <algorithm>
#include <fstream>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "engines/timetree/MSiteCoverage.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva::run {

namespace {

int RunCoverage(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.size() != 2) throw EOrvaError(std::string("usage: orva_run coverage SEQFILE TREEFILE ") + kOpenFlagsUsage);
  TD_InputSeqData& data = OpenActiveSeqData(args[0], answers);

  auto info = std::make_unique<TAnalysisInfo>();
  info->MyOriTreeList = std::make_unique<TTreeList>();
  TTreeList& list = *info->MyOriTreeList;
  if (!std::ifstream(args[1])) throw EOrvaError("Cannot open the file \"" + args[1] + "\".");
  if (!list.ImportFromNewickFile(args[1], nullptr) || list.NoOfTrees() == 0)
    throw EOrvaError("\"" + args[1] + "\" holds no valid Newick tree.");
  const int n = list.NoOfOTUs();
  int sites = -1;
  for (int i = 0; i < n; ++i) {
    const std::string& name = list.OTUNames[static_cast<std::size_t>(i)];
    const TOtuInfo* otu = nullptr;
    for (int j = 0; j < data.OtuInfos->NoOfOtus() && otu == nullptr; ++j)
      if (data.OtuInfos->Otu(j)->Name == name) otu = data.OtuInfos->Otu(j);
    if (otu == nullptr) throw EOrvaError("The sequences have no taxon \"" + name + "\" of the tree.");
    info->MySeqStrings.emplace_back(static_cast<const char*>(otu->Data));
    sites = std::max(sites, static_cast<int>(info->MySeqStrings.back().size()));
  }
  info->NoOfSites = std::max(sites, 0);

  TSiteCoverageComputer computer;
  computer.ComputeSiteCoverage(*info, 0);
  const TTreeData& tree = *list.Items(0);
  // The taxa below each internal node, children before parents as the tree stores them.
  std::vector<std::vector<std::string>> below(static_cast<std::size_t>(2 * n - 1));
  for (int i = 0; i < n; ++i) below[static_cast<std::size_t>(i)] = {list.OTUNames[static_cast<std::size_t>(i)]};
  const auto collect = [&](auto&& self, int node) -> const std::vector<std::string>& {
    auto& taxa = below[static_cast<std::size_t>(node)];
    if (!taxa.empty()) return taxa;
    const auto& c = tree.NodeArray()[static_cast<std::size_t>(node - n)];
    std::vector<std::string> all = self(self, c.des1);
    const auto& second = self(self, c.des2);
    all.insert(all.end(), second.begin(), second.end());
    std::sort(all.begin(), all.end());
    return below[static_cast<std::size_t>(node)] = std::move(all);
  };
  for (int k = 0; k < n - 1; ++k) {
    const auto& taxa = collect(collect, n + k);
    std::string key;
    for (const std::string& t : taxa) key += (key.empty() ? "" : ",") + t;
    out << key << '\t' << FloatToStrGeneral(tree.DataCoverage(k), 12) << '\n';
  }
  return 0;
}

}  // namespace

TVerb CoverageVerb() { return {"coverage", "SEQFILE TREEFILE [--interleaved] ...", RunCoverage}; }

}  // namespace orva::run
