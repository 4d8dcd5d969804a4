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

// Returns the whole list, not only its first tree; the callers take Items(0). Every name after
// FILE is checked here, so an unknown taxon ends the verb before any adapter touches the tree.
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
  // Sized from the adapter after the removal: with 10 taxa and 3 removed it must hold 7. The names
  // come from the adapter for the same reason, as list.OTUNames is still the file's full set.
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
  // The adapter is given nothing but the tree, so the outgroup has to be set through the list
  // before SetTreeData reads Items(0).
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

// Writes through a list of one tree, flagged as rooted so that the root is kept in the text. The
// list gets a clone, and the caller keeps its own tree. Names must be in the tree's taxon order.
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
