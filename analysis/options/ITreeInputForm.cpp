#include "analysis/options/ITreeInputForm.h"

#include <utility>

namespace orva {

namespace {
// Set by the program's start-up (main thread) before any analysis runs.
TTreeInputFormFactory& Factory() {
  static TTreeInputFormFactory factory;
  return factory;
}
}  // namespace

const TTreeInputFormFactory& TreeInputFormFactory() { return Factory(); }

TTreeInputFormFactory SetTreeInputFormFactory(TTreeInputFormFactory factory) {
  return std::exchange(Factory(), std::move(factory));
}

}  // namespace orva
