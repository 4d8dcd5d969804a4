#pragma once
// The data and first tree of a parsimony verb (RunParsimony.cpp), for the verbs that query a
// reconstruction on a fixed tree.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engines/parsimony/MComputeParsimInfo.h"
#include "tree/MTreeList.h"

namespace orva {
class TAncStatesExportHeader;
}

namespace orva::run {

// The data's state codes and the first tree of a tree file over its taxa, with the parsimony
// computer set on both (the computer keeps a pointer to the codes, so they live together).
struct TDataAndTree {
  std::vector<std::string> Names;
  std::vector<std::vector<std::uint32_t>> Codes;
  int Sites = 0;
  bool Amino = false;
  TTreeList List;
  TComputeParsimInfo Info;
};

std::unique_ptr<TDataAndTree> LoadDataAndTree(const std::string& dataFile, const std::string& treeFile,
                                              const std::vector<std::string>& dataRows,
                                              const std::string& substitutions);
// The all-sites export's header of the first tree: taxa by name, other nodes by their children.
void FillAncStatesHeader(const TDataAndTree& Run, TAncStatesExportHeader& Header);

}  // namespace orva::run
