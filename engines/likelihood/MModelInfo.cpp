/*
 * Turns the record of a fitted model into aligned report lines, and estimates the bytes of one
 * likelihood-tree node from its kind, sites, rate categories and states.
 */
#include "engines/likelihood/MModelInfo.h"

#include <cstdio>

#include "core/MNumberFormat.h"

namespace orva {

void TModelInfo::Assign(const TModelInfo& Source) { *this = Source; }

std::vector<std::string> TModelInfo::ToStringList() const {
  std::vector<std::string> lines;
  auto label = [](const char* text) {
    std::string s = PadToColumn(text, 40);
    // The resize cuts a label longer than 40 characters, so that the equals signs stay in one
    // column.
    s.resize(40, ' ');
    return s;
  };
  auto dbl = [&](const char* text, double v) { lines.push_back(label(text) + "= " + FormatDoubleSafe(3, 8, false, v)); };
  auto integer = [&](const char* text, int v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%8d", v);
    lines.push_back(label(text) + "= " + buf);
  };
  lines.push_back(label("Model") + "= " + FullName);
  integer("Num of params", NoOfParams);
  integer("Num of rates", NoOfRates);
  if (AICcDefined) dbl("AICc", AICc);
  else lines.push_back(label("AICc") + "= n/a");
  dbl("BIC", BIC);
  dbl("LnL", LnL);
  if (Invar > 0) dbl("Invar", Invar);
  else lines.push_back(label("Invar") + "= n/a");
  if (Gamma > 0) dbl("Gamma", Gamma);
  else lines.push_back(label("Gamma") + "= n/a");
  if (DataType == "DNA") dbl("Ts/Tv", TsTv);
  return lines;
}

std::int64_t EstimateMLNodeMemSize(bool IsLeaf, int, int NoOfSites, int NoOfRates, int NoOfStates) {
  // One node object of the design plus 12 bytes.
  constexpr std::int64_t B = 204;
  // The 64-bit operands keep the products below from overflowing int. With 99 sites, 1 rate and 4
  // states S is 100 and the shared part 5664; a leaf adds 4400, an inner node 13200.
  const std::int64_t S = std::int64_t(NoOfSites) + 1, k = NoOfStates, r = NoOfRates;
  std::int64_t bytes = B + 40 * r * k * k * k + 4 * S + 25 * S;
  if (IsLeaf) bytes += 4 * S + 10 * k * S;
  else bytes += 3 * (10 * k * r * S + 4 * r * S);
  return bytes;
}

}  // namespace orva
