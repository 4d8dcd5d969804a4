/*
 * Refuses bad option rows by raising on the first one found, in list order. A named row is first
 * tested for repetition; then, if its name has limits, its value is parsed and compared with the
 * catalogue's range, or with the caller's where one is given. Nothing is changed or returned, so a
 * normal return means the list passed.
 */
#include "analysis/options/MOptionRowChecks.h"

#include <algorithm>
#include <cmath>

#include "analysis/options/MOptionCatalogue.h"
#include "analysis/options/MOptionList.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"

namespace orva {

namespace {

// The rows whose values are whole numbers; the other rows with limits take reals.
bool IsWholeNumberRow(const std::string& name) { return name != "Gamma Parameter" && name != "Fixed Transition/Transversion Ratio"; }

std::string LimitText(double v) { return FloatToStrGeneral(v); }

void CheckValue(const std::string& name, const std::string& value, TRowLimits limits) {
  const bool whole = IsWholeNumberRow(name);
  double x = 0;
  bool ok = false;
  if (whole) {
    std::int64_t n = 0;
    ok = TryStrToInt64(value, n);
    x = static_cast<double>(n);
  } else {
    // Infinite and NaN results count as bad numbers whatever the limits are.
    ok = TryStrToFloat(value, x) && std::isfinite(x);
  }
  ok = ok && x >= limits.Min && x <= limits.Max;
  if (!ok)
    throw EOrvaError("\"" + name + "\" must be " + (whole ? "a whole number" : "a number") + " of at least " +
                     LimitText(limits.Min) + " and at most " + LimitText(limits.Max) + ", not \"" + value + "\".");
}

}  // namespace

void CheckOptionRowValues(const TStringList& Rows, const TRowLimitOverrides& Overrides) {
  // Rows without limits are remembered too, so a repeated name is refused whatever its value.
  std::vector<std::string> seen;
  for (const std::string& row : Rows) {
    const auto eq = row.find('=');
    if (eq == std::string::npos || eq == 0 || row[0] == '-') continue;
    const std::string name = row.substr(0, eq);
    if (std::find(seen.begin(), seen.end(), name) != seen.end())
      throw EOrvaError("The option row \"" + name + "\" is given twice.");
    seen.push_back(name);
    const std::string value = Trim(row.substr(eq + 1));
    // An empty value is the row's default; the reader of the row decides.
    if (!HasLimits(name) || value.empty()) continue;
    const auto over = std::find_if(Overrides.begin(), Overrides.end(), [&](const auto& o) { return o.first == name; });
    TRowLimits limits{RangeMin(name), RangeMax(name)};
    if (name == "MP Search level") {
      // Looked up in the whole list, so the method row may stand before or after the level row.
      const std::string method = OptionValue(Rows, "MP Search Method").value_or("Subtree-Pruning-Regrafting (SPR)");
      limits.Max = RangeMax(name, method == "Subtree-Pruning-Regrafting (SPR)" || method == "Tree-Bisection-Reconnection (TBR)");
    }
    // Comes after the search-level rule, so a caller's limits replace both ends of that range as
    // well.
    if (over != Overrides.end()) limits = over->second;
    CheckValue(name, value, limits);
  }
}

}  // namespace orva
