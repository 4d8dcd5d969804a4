/*
 * Holds the one caption generator factory, empty until installed, and makes generators from it.
 */
#include "analysis/options/ILegendGenerator.h"

#include <utility>

namespace orva {

namespace {
TLegendGeneratorFactory& LegendFactory() {
  static TLegendGeneratorFactory factory;
  return factory;
}
}  // namespace

TLegendGeneratorFactory SetLegendGeneratorFactory(TLegendGeneratorFactory Factory_) {
  return std::exchange(LegendFactory(), std::move(Factory_));
}

// The test matters because calling an empty std::function throws.
std::unique_ptr<ILegendGenerator> NewLegendGenerator() { return LegendFactory() ? LegendFactory()() : nullptr; }

}  // namespace orva
