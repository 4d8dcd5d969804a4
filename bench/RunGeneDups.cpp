// orva_run genedups GENETREE MAPFILE [SPECIESTREE] [rooted]: gene duplications and speciations of
// the first Newick tree of GENETREE. MAPFILE has one "taxon=species" line per gene leaf. With
// SPECIESTREE the gene tree is reconciled with that tree's first tree (leaves named by species),
// otherwise labelled by species overlap. Without "rooted" every rooting is tried and each rooting
// with the fewest duplications printed. Prints every result tree as one Newick line with its
// "[GeneDuplication]" and "[Speciation]" tags, then the number of duplications.
#include <iostream>
#include <ostream>

#include "bench/RunCommandHost.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "dispatch/MSpeciesMapModel.h"
#include "dispatch/MToolThreadLaunchers.h"
#include "engines/distance/MGeneDuplicationThread.h"
#include "tree/MTreeList.h"

namespace orva::run {
namespace {

const char* const kGeneDupsUsage = "GENETREE MAPFILE [SPECIESTREE] [rooted]";

int RunGeneDups(const std::vector<std::string>& args, std::ostream& out) {
  std::vector<std::string> words = args;
  bool rooted = false;
  if (!words.empty() && words.back() == "rooted") {
    rooted = true;
    words.pop_back();
  }
  if (words.size() < 2 || words.size() > 3) throw EOrvaError(std::string("usage: orva_run genedups ") + kGeneDupsUsage);
  auto genes = std::make_unique<TTreeList>();
  if (!genes->ImportFromNewickFile(words[0], nullptr)) throw EOrvaError("\"" + words[0] + "\" holds no gene tree.");
  while (genes->Count() > 1) genes->Delete(genes->Count() - 1);
  // The map is read as the wizard's species grid imports it: "taxon=species" lines, names cleaned
  // and matched without regard to case; names the tree lacks are noted, as the wizard notes them.
  TSpeciesMapModel map;
  map.SetTaxaNames(genes->OTUNames);
  const TStringList notInTree = map.ImportFile(words[1]);
  if (!notInTree.empty()) std::cerr << TSpeciesMapModel::MissingKeysMessage(notInTree) << '\n';
  if (const int row = map.FirstBlankSpeciesRow(); row > 0)
    throw EOrvaError("The gene " + map.Taxa()[static_cast<std::size_t>(row - 1)] + " of \"" + words[0] +
                     "\" has no species in \"" + words[1] + "\".");
  for (int i = 0; i < map.Count(); ++i)
    genes->SetSpeciesName(map.Species()[static_cast<std::size_t>(i)], map.Taxa()[static_cast<std::size_t>(i)]);
  const int n = genes->NoOfOTUs();

  const bool withSpeciesTree = words.size() == 3;
  TSimpleTreeNodeArray geneNodes, speciesNodes;
  std::vector<std::string> geneSpecies;
  for (int i = 0; i < n; ++i) geneSpecies.push_back(genes->SpeciesName(i));
  if (rooted) {
    LinkSimpleTreeNodes(geneNodes, *genes->Items(0), geneSpecies);
    for (int i = 0; i < n; ++i) geneNodes[static_cast<std::size_t>(i)]->Name = genes->OTUNames[static_cast<std::size_t>(i)];
  }
  std::unique_ptr<TTreeList> speciesTrees;
  if (withSpeciesTree) {
    speciesTrees = std::make_unique<TTreeList>();
    if (!speciesTrees->ImportFromNewickFile(words[2], nullptr)) throw EOrvaError("\"" + words[2] + "\" holds no species tree.");
    LinkSimpleTreeNodes(speciesNodes, *speciesTrees->Items(0), speciesTrees->OTUNames);
  }
  std::string failure;
  bool done = false;
  TRunnerCommandHost host;
  host.Launch([&] {
    LaunchGeneDuplicationThread(
        false,
        [&](TGeneDuplicationThread& thread) {
          thread.IsGeneTreeRooted = rooted;
          thread.IsUsingSpeciesTree = withSpeciesTree;
          thread.NoOfOtus = n;
          thread.SetTrees(std::move(genes), std::move(speciesTrees), std::move(geneNodes), std::move(speciesNodes));
        },
        [&](TGeneDuplicationThread& thread) {
          done = true;
          if (!thread.IsSuccess) {
            failure = thread.ErrorMessage.empty() ? "The gene-duplication search was stopped." : thread.ErrorMessage;
            return;
          }
          TNewickExportOptions options;
          options.BranchLengths = false;
          options.GeneDuplications = true;
          options.Speciations = true;
          for (int i = 0; i < thread.GeneTreeList->Count(); ++i)
            out << thread.GeneTreeList->OutputNewickTreeByOptions(i, options, 0) << "\n";
          out << thread.NoOfGeneDuplications() << "\n";
        });
  });
  if (!done) throw EOrvaError("The gene-duplication search did not run.");
  if (!failure.empty()) throw EOrvaError(failure);
  return 0;
}

}  // namespace

TVerb GeneDupsVerb() { return {"genedups", kGeneDupsUsage, RunGeneDups}; }

}  // namespace orva::run
