#include "analysis/options/ILegendGenerator.h"

#include <utility>

namespace orva {

namespace {
TLegendGeneratorFactory& Factory() {
  static TLegendGeneratorFactory factory;
  return factory;
}
}  // namespace

TLegendGeneratorFactory SetLegendGeneratorFactory(TLegendGeneratorFactory Factory_) {
  return std::exchange(Factory(), std::move(Factory_));
}

std::unique_ptr<ILegendGenerator> NewLegendGenerator() { return Factory() ? Factory()() : nullptr; }

}  // namespace orva
