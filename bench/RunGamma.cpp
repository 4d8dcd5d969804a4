// orva_run gamma table: the built-in table, one line per grid point j: ln alpha_j, then its 100
// bin rates (tab-separated, 17 significant digits).
// orva_run gamma rates K ALPHA...: one line per shape with its K category rates.
#include <array>

#include "bench/RunVerbs.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "engines/gamma/GammaFuncs.h"

namespace orva::run {

namespace {

int RunGamma(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() == 1 && args[0] == "table") {
    const TGammaTables& T = GammaTables();
    for (int j = 0; j < GammaGridPoints; ++j) {
      out << FormatScientific(T.GammaLnAlphaGrid[j], 17);
      for (int i = 0; i < GammaBins; ++i) out << '\t' << FormatScientific(T.GammaBinRates[i][j], 17);
      out << '\n';
    }
    return 0;
  }
  if (args.size() >= 3 && args[0] == "rates") {
    int k;
    if (!TryStrToInt(args[1], k) || k < 1) RaiseError("'" + args[1] + "' is not a category count");
    std::vector<double> rates(static_cast<std::size_t>(k));
    for (std::size_t a = 2; a < args.size(); ++a) {
      double alpha;
      if (!TryStrToFloat(args[a], alpha)) RaiseError("'" + args[a] + "' is not a number");
      GetDiscreteGammaRates(k, rates, alpha);
      for (int c = 0; c < k; ++c) out << (c ? "\t" : "") << FormatScientific(rates[c], 17);
      out << '\n';
    }
    return 0;
  }
  RaiseError("usage: gamma table | gamma rates K ALPHA...");
}

}  // namespace

TVerb GammaVerb() { return {"gamma", "table | rates K ALPHA...", RunGamma}; }

}  // namespace orva::run
