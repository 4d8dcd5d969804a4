/*
 * Fits the first tree of a Newick source to the taxon names an analysis uses. Both entry points
 * end in one routine, which gets a tree of its own and the leaf names, lets the name matcher fill
 * in the data name of each leaf through a small host object, and then has the unmapped leaves
 * pruned through that same host. The pruned tree and its Newick text are handed out only if no
 * leaf is left unmatched.
 */
#include "analysis/options/MUserTreeMatch.h"

#include <algorithm>

#include "core/EOrvaError.h"
#include "tree/MTreeList.h"
#include "tree/MTreeNameMatch.h"

namespace orva {

namespace {
// A tree record with its leaf names and the data name of each leaf.
class TTreeRecordNames final : public ITreeNameHost {
 public:
  // FMapped takes its size from FNames, not from the moved parameter, so FNames must stay declared
  // before it.
  TTreeRecordNames(TTreeData& tree, TStringList names)
      : FTree(tree), FNames(std::move(names)), FMapped(FNames.size()) {}
  int NoOfOTUs() const override { return FTree.NoOfOTUs(); }
  std::string OTUName(int otu) const override { return FNames[static_cast<std::size_t>(otu)]; }
  std::string MappedName(int otu) const override { return FMapped[static_cast<std::size_t>(otu)]; }
  void SetMappedName(int otu, const std::string& name, bool) override { FMapped[static_cast<std::size_t>(otu)] = name; }
  // Tree and both lists lose the same index, so an index names one leaf in all three. With three
  // leaves one removal succeeds, and the next answers false and changes nothing.
  bool RemoveOTU(int otu) override {
    if (FTree.NoOfOTUs() <= 2) return false;
    FTree.RemoveOTU(otu);
    FNames.erase(FNames.begin() + otu);
    FMapped.erase(FMapped.begin() + otu);
    return true;
  }
  const TStringList& Mapped() const { return FMapped; }
  const TStringList& Names() const { return FNames; }

 private:
  TTreeData& FTree;
  TStringList FNames;
  TStringList FMapped;
};

[[noreturn]] void ThrowNoTree(const TTreeList& list, const std::string& fileName) {
  const std::string why = list.ImportError().empty() ? "" : ": " + list.ImportError();
  throw EOrvaError("The tree file \"" + fileName + "\" holds no valid Newick tree" + why + ".");
}

TStringList LeafNames(const TTreeList& list) {
  TStringList leaves;
  // A negative count cast to size_t would ask for an enormous reserve.
  leaves.reserve(static_cast<std::size_t>(std::max(0, list.NoOfOTUs())));
  for (int i = 0; i < list.NoOfOTUs(); ++i) leaves.push_back(list.OTUName(i));
  return leaves;
}

TUserTreeMatch MatchTree(std::unique_ptr<TTreeData> first, TStringList leaves, const TStringList& usedNames) {
  TUserTreeMatch m;
  m.Tree = std::move(first);
  TTreeRecordNames host(*m.Tree, std::move(leaves));
  const TStringList& treeNames = host.Names();
  TTreeNameMatcher matcher;
  matcher.SetActiveDataNames(usedNames);
  matcher.SetTreeNames(treeNames);
  matcher.MatchTreeToActiveDataNames(host);
  matcher.CollectDroppedActiveNames();
  m.Missing = matcher.DroppedActiveNames;
  m.AllMatched = m.Missing.empty();
  m.Unmatched = matcher.RemoveUnmappedTaxa(host);
  m.Removed = matcher.PrunedNames;
  m.Pruned = matcher.Pruned;
  // Missing, Removed and Pruned stay filled here for the caller's message, while Names and Newick
  // stay empty.
  if (!m.Unmatched.empty()) {
    m.Tree.reset();
    return m;
  }
  m.Names = host.Mapped();
  // The writer gets a clone, so m.Tree remains the caller's whatever happens to the pointer
  // passed.
  std::unique_ptr<TTreeData> tree = m.Tree->Clone();
  TTreeList writer;
  m.Newick = writer.OutputTreeDataAsNewick(tree, m.Names);
  return m;
}
}  // namespace

TUserTreeMatch MatchUserTree(const std::string& fileName, const TStringList& usedNames) {
  TTreeList list;
  if (!list.ImportFromNewickFile(fileName, nullptr) || list.Count() == 0) ThrowNoTree(list, fileName);
  TStringList leaves = LeafNames(list);
  return MatchTree(list.ExtractTree(0), std::move(leaves), usedNames);
}

TUserTreeMatch MatchUserTree(const TTreeList& list, const std::string& fileName, const TStringList& usedNames) {
  if (list.Count() == 0) ThrowNoTree(list, fileName);
  return MatchTree(list.Items(0)->Clone(), LeafNames(list), usedNames);
}

}  // namespace orva
