#pragma once
// What the likelihood verbs share (RunLikelihood.cpp): the data, model and tree of a run read and
// fitted the way "lnl" does, for the verbs that query a fitted tree.

#include <memory>
#include <string>
#include <vector>

#include "engines/likelihood/MLTree.h"
#include "tree/MTreeData.h"

namespace orva::run {

struct TRunnerMLRun {
  std::vector<std::string> Names;
  TSeqStrings Seqs;
  bool Amino = false;
  std::unique_ptr<TGammaRateVariationModel> Model;
  std::unique_ptr<TTreeData> Tree;
  std::unique_ptr<TMLTree> MLTree;  // borrows Seqs and Model
  std::string Fit;
};

// FILE TREEFILE [--fit none|model|blens|all] [--threads N] [--set NAME=VALUE]... OPTION...: the
// data as the likelihood analysis receives them, the model with the --set values, the likelihood
// tree initialised and fitted as --fit asks.
std::unique_ptr<TRunnerMLRun> PrepareMLRun(const std::vector<std::string>& args);

}  // namespace orva::run
