/*
 * Looks up values in name=value lists and draws random seeds; the number readers go through the
 * text lookup, so its matching rule holds for them too.
 */
#include "analysis/options/MOptionList.h"

#include <random>

#include "core/MNumberFormat.h"

namespace orva {

std::optional<std::string> OptionValue(const TStringList& Options, const std::string& Name) {
  for (const std::string& line : Options) {
    const auto eq = line.find('=');
    // The part before '=' must equal Name in full: "Gamma Parameter=2" does not answer to "Gamma".
    if (eq != std::string::npos && line.compare(0, eq, Name) == 0 && eq == Name.size()) return line.substr(eq + 1);
  }
  return std::nullopt;
}

int OptionInt(const TStringList& Options, const std::string& Name) {
  int value = -1;
  const auto text = OptionValue(Options, Name);
  if (!text || !TryStrToInt(*text, value)) return -1;
  return value;
}

double OptionFloat(const TStringList& Options, const std::string& Name) {
  double value = -1.0;
  const auto text = OptionValue(Options, Name);
  if (!text || !TryStrToFloat(*text, value)) return -1.0;
  return value;
}

int RandomSeedBelow(int Limit) {
  static thread_local std::mt19937 generator{std::random_device{}()};
  // Limit must be at least 1, since the distribution needs 0 <= Limit - 1.
  return std::uniform_int_distribution<int>(0, Limit - 1)(generator);
}

}  // namespace orva
