#include "analysis/options/ITreeInputForm.h"

#include <utility>

namespace orva {

namespace {
// Set by the program's start-up (main thread) before any analysis runs.
TTreeInputFormFactory& TreeInputFactory() {
  static TTreeInputFormFactory factory;
  return factory;
}
}  // namespace

const TTreeInputFormFactory& TreeInputFormFactory() { return TreeInputFactory(); }

TTreeInputFormFactory SetTreeInputFormFactory(TTreeInputFormFactory factory) {
  return std::exchange(TreeInputFactory(), std::move(factory));
}

}  // namespace orva
