#include "analysis/options/MUserTreeMatch.h"

#include "core/EOrvaError.h"
#include "tree/MTreeList.h"
#include "tree/MTreeNameMatch.h"

namespace orva {

namespace {
// A tree record with its leaf names and the data name of each leaf.
class TTreeRecordNames final : public ITreeNameHost {
 public:
  TTreeRecordNames(TTreeData& tree, TStringList names)
      : FTree(tree), FNames(std::move(names)), FMapped(FNames.size()) {}
  int NoOfOTUs() const override { return FTree.NoOfOTUs(); }
  std::string OTUName(int otu) const override { return FNames[static_cast<std::size_t>(otu)]; }
  std::string MappedName(int otu) const override { return FMapped[static_cast<std::size_t>(otu)]; }
  void SetMappedName(int otu, const std::string& name, bool) override { FMapped[static_cast<std::size_t>(otu)] = name; }
  bool RemoveOTU(int otu) override {
    if (FTree.NoOfOTUs() <= 2) return false;
    FTree.RemoveOTU(otu);
    FNames.erase(FNames.begin() + otu);
    FMapped.erase(FMapped.begin() + otu);
    return true;
  }
  const TStringList& Mapped() const { return FMapped; }

 private:
  TTreeData& FTree;
  TStringList FNames;
  TStringList FMapped;
};
}  // namespace

TUserTreeMatch MatchUserTree(const std::string& fileName, const TStringList& usedNames) {
  TTreeList list;
  if (!list.ImportFromNewickFile(fileName, nullptr) || list.Count() == 0) {
    const std::string why = list.ImportError().empty() ? "" : ": " + list.ImportError();
    throw EOrvaError("The tree file \"" + fileName + "\" holds no valid Newick tree" + why + ".");
  }
  TStringList leaves;
  for (int i = 0; i < list.NoOfOTUs(); ++i) leaves.push_back(list.OTUName(i));
  TUserTreeMatch m;
  m.Tree = list.ExtractTree(0);
  TTreeRecordNames host(*m.Tree, leaves);
  TTreeNameMatcher matcher;
  matcher.SetActiveDataNames(usedNames);
  matcher.SetTreeNames(leaves);
  matcher.MatchTreeToActiveDataNames(host);
  matcher.CollectDroppedActiveNames();
  m.Missing = matcher.DroppedActiveNames;
  m.AllMatched = m.Missing.empty();
  m.Unmatched = matcher.RemoveUnmappedTaxa(host);
  m.Removed = matcher.PrunedNames;
  m.Pruned = matcher.Pruned;
  if (!m.Unmatched.empty()) {
    m.Tree.reset();
    return m;
  }
  m.Names = host.Mapped();
  std::unique_ptr<TTreeData> tree = m.Tree->Clone();
  TTreeList writer;
  m.Newick = writer.OutputTreeDataAsNewick(tree, m.Names);
  return m;
}

}  // namespace orva
