// orva_run genedups GENETREE MAPFILE [SPECIESTREE] [rooted]: gene duplications and speciations of
// the first Newick tree of GENETREE. MAPFILE has one "taxon<TAB>species" line per gene leaf. With
// SPECIESTREE the gene tree is reconciled with that tree's first tree (leaves named by species),
// otherwise labelled by species overlap. Without "rooted" every rooting is tried and each rooting
// with the fewest duplications printed. Prints every result tree as one Newick line with its
// "[GeneDuplication]" and "[Speciation]" tags, then the number of duplications.
#include <algorithm>
#include <fstream>
#include <ostream>

#include "bench/RunCommandHost.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "dispatch/MToolThreadLaunchers.h"
#include "engines/distance/MGeneDuplicationThread.h"

namespace orva::run {
namespace {

const char* const kGeneDupsUsage = "GENETREE MAPFILE [SPECIESTREE] [rooted]";

void ReadSpeciesMap(const std::string& file, std::vector<std::string>& taxa, std::vector<std::string>& species) {
  std::ifstream in(file);
  if (!in) throw EOrvaError("Cannot open \"" + file + "\".");
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line).empty()) continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos || Trim(line.substr(0, tab)).empty() || Trim(line.substr(tab + 1)).empty())
      throw EOrvaError("Line " + std::to_string(number) + " of \"" + file + "\" is not \"taxon<TAB>species\".");
    taxa.push_back(Trim(line.substr(0, tab)));
    species.push_back(Trim(line.substr(tab + 1)));
  }
  if (taxa.size() < 2) throw EOrvaError("\"" + file + "\" names fewer than 2 genes.");
}

int RunGeneDups(const std::vector<std::string>& args, std::ostream& out) {
  std::vector<std::string> words = args;
  bool rooted = false;
  if (!words.empty() && words.back() == "rooted") {
    rooted = true;
    words.pop_back();
  }
  if (words.size() < 2 || words.size() > 3) throw EOrvaError(std::string("usage: orva_run genedups ") + kGeneDupsUsage);
  std::vector<std::string> taxa, species;
  ReadSpeciesMap(words[1], taxa, species);
  auto genes = std::make_unique<TTreeList>();
  if (!genes->ImportFromNewickFile(words[0], &taxa)) {
    // Name the first gene the map has no species for, when that is why.
    TTreeList plain;
    if (plain.ImportFromNewickFile(words[0], nullptr))
      for (const std::string& gene : plain.OTUNames)
        if (std::none_of(taxa.begin(), taxa.end(), [&gene](std::string t) {
              if (t == gene) return true;
              CleanTaxonName(t);
              return t == gene;
            }))
          throw EOrvaError("The gene " + gene + " of \"" + words[0] + "\" has no species in \"" + words[1] + "\".");
    throw EOrvaError("\"" + words[0] + "\" holds no tree over the map's genes.");
  }
  if (genes->NoOfOTUs() != static_cast<int>(taxa.size()))
    throw EOrvaError("The gene tree has " + std::to_string(genes->NoOfOTUs()) + " leaves, the map " + std::to_string(taxa.size()) + ".");
  while (genes->Count() > 1) genes->Delete(genes->Count() - 1);
  for (std::size_t i = 0; i < taxa.size(); ++i) genes->SetSpeciesName(species[i], taxa[i]);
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
