// NEXUS trees for the runner (`read` reads NEXUS data into the active data, RunRead.cpp):
// `nexustrees FILE` prints every tree of the TREES blocks, TRANSLATE applied, read by the Newick
// reader and written back, one Newick line each.
#include <ostream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "fileio/nexus/MNexusBlocks.h"
#include "fileio/nexus/MNexusFile.h"
#include "tree/MTreeList.h"

namespace orva::run {

namespace {

void ParseOrThrow(TNexusFile& nexus, const std::string& file) {
  nexus.FileName = file;
  if (!nexus.Parse())
    throw EOrvaError(nexus.ErrorMessage + " (row " + std::to_string(nexus.ErrorRow) + ", column " +
                     std::to_string(nexus.ErrorColumn) + ")");
}

int NexusTrees(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1) throw EOrvaError("usage: orva_run nexustrees FILE");
  TNexusFile nexus;
  ParseOrThrow(nexus, args[0]);
  TNewickExportOptions options;
  options.BranchLengths = true;
  for (TTreeBlock* b : nexus.TreeBlocks()) {
    TTreeList list;
    if (!b->ReadTrees(list)) throw EOrvaError("the trees of " + b->Title + " could not be read");
    options.BootstrapValues = list.isStats();
    for (int i = 0; i < list.NoOfTrees(); ++i) out << list.OutputNewickTreeByOptions(i, options, 0) << '\n';
  }
  return 0;
}

}  // namespace

TVerb NexusTreesVerb() { return {"nexustrees", "FILE", NexusTrees}; }

}  // namespace orva::run
