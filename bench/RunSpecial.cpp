// orva_run special FILE: evaluates the special functions listed in FILE, one call per line
// ("GammaLn 3.5", "FisherExactTest 3 10 7 12", ...), and prints one value per line with 17
// significant digits.
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "bench/RunVerbs.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MSpecialFunctions.h"

namespace orva::run {

namespace {

using TArgs = std::vector<double>;

// Each entry pairs a function's name with the number of arguments it takes and a lambda that
// unpacks them from the vector. The lambdas index a[0], a[1] and so on without a check of their
// own, relying on RunSpecial to compare the count first. A new entry must therefore state a count
// that covers the highest index its lambda reads.
const std::map<std::string, std::pair<std::size_t, std::function<double(const TArgs&)>>>& Functions() {
  // Built once, on the first call. Later calls return the same map, which lets RunSpecial compare
  // an iterator from one call with the end() of another.
  static const std::map<std::string, std::pair<std::size_t, std::function<double(const TArgs&)>>> f = {
      {"GammaLn", {1, [](const TArgs& a) { return GammaLn(a[0]); }}},
      {"GammaSer", {2, [](const TArgs& a) { double g; return GammaSer(g, a[0], a[1]); }}},
      {"GammaCfn", {2, [](const TArgs& a) { double g; return GammaCfn(g, a[0], a[1]); }}},
      {"GammaQ", {2, [](const TArgs& a) { return GammaQ(a[0], a[1]); }}},
      {"Factln", {1, [](const TArgs& a) { return Factln(static_cast<int>(a[0])); }}},
      {"Betai", {3, [](const TArgs& a) { return Betai(a[0], a[1], a[2]); }}},
      {"StudentTPValue", {1, [](const TArgs& a) { return StudentTPValue(a[0]); }}},
      {"FisherExactTest", {4, [](const TArgs& a) {
         // Arguments arrive as doubles and the cast drops a fraction, so 3.7 is passed as 3.
         return FisherExactTest(static_cast<int>(a[0]), static_cast<int>(a[1]),
                                static_cast<int>(a[2]), static_cast<int>(a[3]));
       }}},
      {"NormalUpperTailPValue", {1, [](const TArgs& a) { return NormalUpperTailPValue(a[0]); }}},
  };
  return f;
}

int RunSpecial(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1) RaiseError("usage: special FILE");
  std::ifstream in(args[0]);
  if (!in) RaiseError("cannot read '" + args[0] + "'");
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::istringstream words(line);
    std::string name, word;
    // A blank line gives no output but has already been counted, so error messages still name the
    // line as an editor shows it.
    if (!(words >> name)) continue;
    const auto it = Functions().find(name);
    if (it == Functions().end())
      RaiseError("unknown function '" + name + "' (in line " + std::to_string(lineNo) + ")");
    TArgs values;
    while (words >> word) {
      double v;
      if (!TryStrToFloat(word, v))
        RaiseError("'" + word + "' is not a number (in line " + std::to_string(lineNo) + ")");
      values.push_back(v);
    }
    // The count must match exactly: "GammaQ 2" and "GammaQ 2 1 5" are both rejected, as its entry
    // says 2.
    if (values.size() != it->second.first)
      RaiseError(name + " takes " + std::to_string(it->second.first) + " arguments (in line " +
                 std::to_string(lineNo) + ")");
    out << FormatScientific(it->second.second(values), 17) << "\n";
  }
  return 0;
}

}  // namespace

TVerb SpecialVerb() { return {"special", "FILE", RunSpecial}; }

}  // namespace orva::run
