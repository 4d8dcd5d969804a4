// orva_run removetaxa FILE TAXON...: the file's first tree without the named taxa, as Newick.
// orva_run rootoutgroup FILE TAXON...: the file's first tree rooted on the named outgroup taxa,
// as Newick.
#include <fstream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "tree/MTreeDataAdapter.h"
#include "tree/MTreeList.h"

namespace orva::run {

namespace {

std::unique_ptr<TTreeList> ReadFirstTree(const std::vector<std::string>& args, const char* usage) {
  if (args.size() < 2) throw EOrvaError(std::string("usage: orva_run ") + usage + " FILE TAXON...");
  auto listPtr = std::make_unique<TTreeList>();
  TTreeList& list = *listPtr;
  ReadNewickFile(args[0], list);
  if (list.NoOfTrees() == 0) throw EOrvaError("\"" + args[0] + "\" holds no valid Newick tree.");
  for (std::size_t i = 1; i < args.size(); ++i)
    if (list.IndexOfOtuName(args[i]) < 0) throw EOrvaError("The tree has no taxon \"" + args[i] + "\".");
  return listPtr;
}

int RunRemoveTaxa(const std::vector<std::string>& args, std::ostream& out) {
  const auto listPtr = ReadFirstTree(args, "removetaxa");
  TTreeList& list = *listPtr;
  TSimpleTreeDataAdapter adapter;
  adapter.SetTreeDataWithNames(*list.Items(0), list.isRooted, list.OTUNames);
  if (!adapter.RemoveTaxa({args.begin() + 1, args.end()})) throw EOrvaError("Not every taxon could be removed.");
  TTreeData tree(adapter.NoOfOtus(), list.isBLen(), false, false);
  adapter.GetTreeData(tree);
  std::vector<std::string> names;
  adapter.GetTaxonNames(names);
  out << Newick(tree, names) << '\n';
  return 0;
}

int RunRootOnOutgroup(const std::vector<std::string>& args, std::ostream& out) {
  const auto listPtr = ReadFirstTree(args, "rootoutgroup");
  TTreeList& list = *listPtr;
  list.SetOutgroupMembers({args.begin() + 1, args.end()});
  TFpNodeTreeDataAdapter adapter;
  adapter.SetTreeData(*list.Items(0));
  adapter.RootOnOutgroup();
  TTreeData tree(list.NoOfOTUs(), false, false, false);
  adapter.GetTreeData(tree);
  out << Newick(tree, list.OTUNames) << '\n';
  return 0;
}

}  // namespace

void RootFirstTreeOnOutgroup(TTreeList& list) {
  TTreeData& tree = *list.Items(0);
  bool any = false;
  for (int i = 0; i < tree.NoOfOTUs(); ++i) any = any || tree.IsOutgroupMember(i);
  if (!any) return;
  TFpNodeTreeDataAdapter adapter;
  adapter.SetTreeData(tree);
  adapter.RootOnOutgroup();
  TTreeData rooted(tree.NoOfOTUs(), tree.isBLen(), tree.isSE(), tree.isStats());
  adapter.GetTreeData(rooted);
  // The rooting leaves internal nodes in any order; the readers of calibrations and the
  // timetree threads take a node's children before it, as a tree read from a file has them.
  const int n = rooted.NoOfOTUs();
  const auto nodes = rooted.NodeArray();
  std::vector<int> parent(static_cast<std::size_t>(2 * n - 1), -1), order, renumbered(parent.size(), -1);
  for (int k = 0; k < n - 1; ++k)
    for (const int child : {nodes[static_cast<std::size_t>(k)].des1, nodes[static_cast<std::size_t>(k)].des2})
      parent[static_cast<std::size_t>(child)] = n + k;
  int root = n;
  while (parent[static_cast<std::size_t>(root)] >= 0) root = parent[static_cast<std::size_t>(root)];
  // Post-order without recursion: a node after both its children.
  std::vector<std::pair<int, bool>> stack{{root, false}};
  while (!stack.empty()) {
    const auto [v, expanded] = stack.back();
    stack.pop_back();
    if (v < n) continue;
    if (expanded) {
      order.push_back(v);
      continue;
    }
    stack.push_back({v, true});
    stack.push_back({nodes[static_cast<std::size_t>(v - n)].des2, false});
    stack.push_back({nodes[static_cast<std::size_t>(v - n)].des1, false});
  }
  for (int i = 0; i < n; ++i) renumbered[static_cast<std::size_t>(i)] = i;
  for (std::size_t k = 0; k < order.size(); ++k) renumbered[static_cast<std::size_t>(order[k])] = n + static_cast<int>(k);
  auto out = tree.NodeArray();
  for (std::size_t k = 0; k < order.size(); ++k) {
    const auto& from = nodes[static_cast<std::size_t>(order[k] - n)];
    out[k] = {renumbered[static_cast<std::size_t>(from.des1)], renumbered[static_cast<std::size_t>(from.des2)]};
  }
  for (int v = 0; v < 2 * n - 1; ++v) {
    const int to = renumbered[static_cast<std::size_t>(v)];
    if (v == root) continue;
    if (rooted.isBLen()) tree.SetBLen(to, rooted.BLen(v));
    if (rooted.isSE()) tree.SetSE(to, rooted.SE(v));
    if (rooted.isStats()) tree.SetStats(to, rooted.Stats(v));
  }
  for (int i = 0; i < n; ++i) tree.SetIsOutgroupMember(i, rooted.IsOutgroupMember(i));
}

std::string Newick(const TTreeData& tree, const std::vector<std::string>& names) {
  TTreeList writer;
  writer.OTUNames = names;
  writer.isRooted = true;
  writer.Add(tree.Clone());
  return writer.OutputNewickTree(0, tree.isBLen(), false, 0);
}

TVerb RemoveTaxaVerb() { return {"removetaxa", "FILE TAXON...", RunRemoveTaxa}; }
TVerb RootOnOutgroupVerb() { return {"rootoutgroup", "FILE TAXON...", RunRootOnOutgroup}; }

}  // namespace orva::run
