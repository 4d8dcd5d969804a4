// Verbs of the fitted likelihood tree's per-site answers:
//   ancestral FILE TREEFILE [--expected] [--digits N] [--fit ...] [--set NAME=VALUE]... OPTION...
//       "LnL<TAB>value", then per node "Clade<TAB>node<TAB>taxon<TAB>taxon..." (the taxa below it),
//       then per site and node (the root left out) "node<TAB>site<TAB>1|0<TAB>state<TAB>prob..." (1: the site has data
//       there; probabilities with 6 decimals). --expected gives the states expected at the
//       leaves from the rest of the tree, the observed states marked "*".
//   siterates FILE TREEFILE [--fit ...] [--set ...] OPTION...
//       "LnL<TAB>value", then per site "site<TAB>1|0<TAB>category posteriors...<TAB>invariant
//       share<TAB>posterior mean rate" (8 decimals).
//   mlroot FILE TREEFILE --outgroup NAME[,NAME...] [--fit ...] OPTION...
//       each tree of TREEFILE rooted on the outgroup, one Newick line each (the outgroup is the
//       root's second child, the root's length on the first)
// (mlclocktree, through the analyser, is in RunMLSession.cpp.)
// The data, model, tree and the --fit/--set/--threads options are those of "lnl".
#include <ostream>

#include "core/MStringUtils.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

#include "bench/RunMLSession.h"
#include "bench/RunMLSetup.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "engines/likelihood/MLAncestral.h"

namespace orva::run {
namespace {

// "--digits N" (peers that need more than the 6 decimals), 6 without it.
int TakeDigits(std::vector<std::string>& args) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--digits") {
      int d = 0;
      if (!TryStrToInt(args[i + 1], d) || d < 1 || d > 17)
        throw EOrvaError("--digits needs a whole number from 1 to 17, not \"" + args[i + 1] + "\".");
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      return d;
    }
  return 6;
}

void WriteClades(const TMLTree& t, const std::vector<std::string>& names, std::ostream& out) {
  const int n = t.NoOfOTUs;
  std::vector<std::vector<int>> below(static_cast<std::size_t>(2 * n - 1));
  for (int i = 0; i < n; ++i) below[static_cast<std::size_t>(i)] = {i};
  for (const TMLTreeNode* x : t.PostOrder()) {
    auto& b = below[static_cast<std::size_t>(x->index)];
    b = below[static_cast<std::size_t>(x->des1->index)];
    const auto& c = below[static_cast<std::size_t>(x->des2->index)];
    b.insert(b.end(), c.begin(), c.end());
  }
  for (int i = 0; i < 2 * n - 1; ++i) {
    out << "Clade\t" << i;
    for (int k : below[static_cast<std::size_t>(i)]) out << '\t' << names[static_cast<std::size_t>(k)];
    out << '\n';
  }
}

int Ancestral(const std::vector<std::string>& rawArgs, std::ostream& out) {
  std::vector<std::string> args = rawArgs;
  const bool expected = TakeFlag(args, "--expected");
  const int digits = TakeDigits(args);
  if (args.size() < 2)
    throw EOrvaError("usage: orva_run ancestral FILE TREEFILE [--expected] [--digits N] [--fit ...] [--set NAME=VALUE]... OPTION...");
  auto run = PrepareMLRun(args);
  TMLTree& t = *run->MLTree;
  t.ComputeAllL0();
  out << "LnL\t" << FloatToStrGeneral(t.LogLikelihood, 12) << '\n';
  WriteClades(t, run->Names, out);
  // Site by site as the engine walks (no table of every node and site is kept).
  std::string line;
  ForEachAncState(t, expected, [&](int Node, int Site, bool Has, std::span<const TAncStateRec> States) {
    line = std::to_string(Node) + '\t' + std::to_string(Site) + (Has ? "\t1" : "\t0");
    for (const TAncStateRec& r : States) line += '\t' + r.Name + '\t' + FormatFixed(r.Prob, digits);
    out << line << '\n';
  });
  return 0;
}

int SiteRates(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2) throw EOrvaError("usage: orva_run siterates FILE TREEFILE [--fit ...] [--set NAME=VALUE]... OPTION...");
  auto run = PrepareMLRun(args);
  TMLTree& t = *run->MLTree;
  const TGammaRateVariationModel& m = *run->Model;
  out << "LnL\t" << FloatToStrGeneral(t.LogLikelihood, 12) << '\n';
  const int R = m.NoOfRates;
  std::vector<double> probs(static_cast<std::size_t>(R) + 1, 0.0);
  std::string line;
  for (int site = 1; site <= t.NoOfSites; ++site) {
    probs[static_cast<std::size_t>(R)] = 0;
    const bool has = t.GetSiteRateProbs(site, probs);
    double rate = 0;
    for (int r = 0; r < R; ++r) rate += probs[static_cast<std::size_t>(r)] * m.Rates[static_cast<std::size_t>(r)];
    // The branch lengths of the variable classes are stretched by 1 / (1 - pinv).
    if (m.PropOfInvar < 1) rate /= 1 - m.PropOfInvar;
    line = std::to_string(site) + (has ? "\t1" : "\t0");
    for (double p : probs) line += '\t' + FormatFixed(p, 8);
    line += '\t' + FormatFixed(rate, 8);
    out << line << '\n';
  }
  return 0;
}

// Every tree of the file, rooted on the same outgroup, one Newick line each.
int MLRoot(const std::vector<std::string>& rawArgs, std::ostream& out) {
  std::vector<std::string> args = rawArgs;
  const std::string outgroup = TakeValue(args, "--outgroup");
  if (args.size() < 2) throw EOrvaError("usage: orva_run mlroot FILE TREEFILE --outgroup NAME[,NAME...] [--fit ...] OPTION...");
  auto run = PrepareMLRun(args);
  const std::vector<int> taxa = MarkOutgroup(*run, outgroup);
  TMLTree& t = *run->MLTree;
  TTreeList list;
  if (!list.ImportFromNewickFile(args[1], &run->Names)) throw EOrvaError("\"" + args[1] + "\" holds no tree over the data's taxa.");
  for (int k = 0; k < list.Count(); ++k) {
    if (k > 0) {
      t.SetTreeData(*list.Items(k));
      for (int i : taxa) t.Node[static_cast<std::size_t>(i)]->IsOutgroupMember = true;
    }
    t.RootOnOutgroup();
    TTreeData rooted(t.NoOfOTUs, true, true, false);
    t.GetTreeData(rooted);
    out << TreeToNewick(rooted, run->Names, false) << '\n';
  }
  return 0;
}

}  // namespace

std::vector<TVerb> AncestralVerbs() {
  return {{"ancestral", "FILE TREEFILE [--expected] [--digits N] [--fit ...] [--set NAME=VALUE]... OPTION...", Ancestral},
          {"siterates", "FILE TREEFILE [--fit ...] [--set NAME=VALUE]... OPTION...", SiteRates},
          {"mlroot", "FILE TREEFILE --outgroup NAME[,NAME...] [--fit ...] OPTION...", MLRoot}};
}

}  // namespace orva::run
