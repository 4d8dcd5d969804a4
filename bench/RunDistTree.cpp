// orva_run disttree FILE nj|wnj|me|ols [TREEFILE] [--random-order SEED]: the likelihood engine's
// starting tree of an own-format distance matrix as one Newick line (15 significant digits).
// Missing distances ("?") are filled first as the engine fills them. nj: neighbour-joining; wnj:
// its weighted reduction; me: neighbour-joining improved by minimum evolution; ols: the first tree
// of TREEFILE with its least-squares branch lengths. --random-order scans the pairs in an order
// drawn from the seed's generator.
#include <charconv>
#include <ostream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "engines/likelihood/MDistTreeUtils.h"
#include "tree/MTreeList.h"

namespace orva::run {
namespace {

const char* const KUsage = "FILE nj|wnj|me|ols [TREEFILE] [--random-order SEED]";

int RunDistTree(const std::vector<std::string>& args, std::ostream& out) {
  std::vector<std::string> words;
  bool random = false;
  int seed = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--random-order") {
      words.push_back(args[i]);
      continue;
    }
    if (++i >= args.size()) throw EOrvaError("--random-order needs a seed.");
    const std::string t = Trim(args[i]);
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), seed);
    if (ec != std::errc() || end != t.data() + t.size() || seed == 0)
      throw EOrvaError("--random-order needs a whole number other than 0, not \"" + args[i] + "\".");
    random = true;
  }
  if (words.size() < 2 || words.size() > 3) throw EOrvaError(std::string("usage: orva_run disttree ") + KUsage);
  const std::string& method = words[1];
  if (method != "nj" && method != "wnj" && method != "me" && method != "ols")
    throw EOrvaError("Unknown method \"" + method + "\"; use nj, wnj, me or ols.");
  if ((method == "ols") != (words.size() == 3))
    throw EOrvaError(method == "ols" ? "ols needs a TREEFILE." : "Only ols takes a TREEFILE.");

  std::vector<std::string> names;
  PDistanceMatrix d;
  ReadDistanceFile(words[0], names, d, true);
  const int n = static_cast<int>(names.size());
  FillMissingDistances(d, n);
  TTreeList list;
  if (method == "ols") {
    ReadUserTree(words[2], 0, names, list);
    ComputeOLSBLens(*list.Items(0), d);
    out << TreeToNewick(*list.Items(0), names, false) << "\n";
    return 0;
  }
  TTreeData tree(n, true, false, false);
  TRandomGenerator generator(ReplicateSeed(seed, 0));
  TRandomGenerator* order = random ? &generator : nullptr;
  if (method == "nj") MakeNJTree(tree, d, order);
  else if (method == "wnj") MakeWeightedNJTree(tree, d, order);
  else MakeMETree(tree, d, order);
  out << TreeToNewick(tree, names, false) << "\n";
  return 0;
}

}  // namespace

TVerb DistTreeVerb() { return {"disttree", KUsage, RunDistTree}; }

}  // namespace orva::run
