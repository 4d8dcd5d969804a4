#include "analysis/options/MUserTreeMatch.h"

#include <unordered_map>

#include "core/EOrvaError.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {
std::string CleanedName(std::string name) {
  CleanTaxonName(name);
  return name;
}
}  // namespace

TUserTreeMatch MatchUserTree(const std::string& fileName, const TStringList& usedNames) {
  TTreeList list;
  if (!list.ImportFromNewickFile(fileName, nullptr) || list.Count() == 0) {
    const std::string why = list.ImportError().empty() ? "" : ": " + list.ImportError();
    throw EOrvaError("The tree file \"" + fileName + "\" holds no valid Newick tree" + why + ".");
  }
  std::unordered_map<std::string, int> leafOf;
  for (int i = 0; i < list.NoOfOTUs(); ++i) leafOf.emplace(list.OTUName(i), i);
  // A leaf or a data name that lost its letters outside ASCII to an older reader is found by
  // the other name cleaned the same way.
  for (int i = 0; i < list.NoOfOTUs(); ++i) leafOf.emplace(CleanedName(list.OTUName(i)), i);

  TUserTreeMatch m;
  // The used taxon that each leaf stands for, -1 for a leaf that is not in the data.
  std::vector<int> usedOfLeaf(static_cast<std::size_t>(list.NoOfOTUs()), -1);
  for (std::size_t u = 0; u < usedNames.size(); ++u) {
    auto it = leafOf.find(usedNames[u]);
    if (it == leafOf.end()) {
      it = leafOf.find(CleanedName(usedNames[u]));
      if (it != leafOf.end() && !SameTaxonNameOnceCleaned(usedNames[u], list.OTUName(it->second))) it = leafOf.end();
    }
    if (it == leafOf.end() || usedOfLeaf[static_cast<std::size_t>(it->second)] >= 0)
      m.Missing.push_back(usedNames[u]);
    else
      usedOfLeaf[static_cast<std::size_t>(it->second)] = static_cast<int>(u);
  }
  for (int i = 0; i < list.NoOfOTUs(); ++i)
    if (usedOfLeaf[static_cast<std::size_t>(i)] < 0) m.Removed.push_back(list.OTUName(i));
  m.AllMatched = m.Missing.empty();
  if (!m.AllMatched) return m;

  m.Tree = list.ExtractTree(0);
  for (int i = static_cast<int>(usedOfLeaf.size()); i-- > 0;)
    if (usedOfLeaf[static_cast<std::size_t>(i)] < 0) {
      m.Tree->RemoveOTU(i);
      usedOfLeaf.erase(usedOfLeaf.begin() + i);
    }
  for (int u : usedOfLeaf) m.Names.push_back(usedNames[static_cast<std::size_t>(u)]);
  std::unique_ptr<TTreeData> tree = m.Tree->Clone();
  TTreeList writer;
  m.Newick = writer.OutputTreeDataAsNewick(tree, m.Names);
  return m;
}

}  // namespace orva
