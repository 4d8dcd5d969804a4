/*
 * Turns the facts about a tree, a node, a branch, an ancestral state or a set of rates into
 * caption and text rows, in the order they are pushed. Each builder reads only the struct it is
 * given, and flags in that struct decide which rows appear, so the caller must set a flag together
 * with the values it guards. BranchInfoRows relies on LeavesRoot for the extra root length and on
 * BranchStatText for the statistic.
 */
#include "dispatch/MTreeInfoRows.h"

#include <cmath>

#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"

namespace orva {

namespace {

// For codes 3 and 5 BranchInfoRows adds a second length, taken from TotalLength, in parentheses.
bool LeavesRoot(int branchType) { return branchType == 3 || branchType == 5; }

}  // namespace

std::string SafeInfoNumber(double Value, int Decimals) { return Trim(FormatDoubleSafe(Decimals, 15, false, Value)); }

TInfoRows TreeInfoRows(const TTreeInfoFacts& F) {
  TInfoRows r;
  r.push_back({"Type", F.IsGeneDups ? "Rooted Gene Tree" : (F.Rooted ? "Rooted" : "Unrooted")});
  if (F.NoOfTrees > 1) {
    r.push_back({"Total # of trees", std::to_string(F.NoOfTrees)});
    // Index 0 is the consensus, so the single trees count from 1.
    r.push_back({"Tree #", F.TreeIndex == 0 ? std::string("Consensus") : std::to_string(F.TreeIndex)});
  }
  if (F.HasBranchLengths) r.push_back({"SBL", FormatFixed(F.SBL, 8)});
  if (F.HasStats && F.Condensed) {
    if (F.TreeIndex == 0) r.push_back({"Consensus value", std::to_string(F.ConsensusValue)});
    else r.push_back({"Condensed value", std::to_string(F.CondenseValue)});
  }
  if (F.HasFit) {
    r.push_back({"Log Likelihood", FormatFixed(F.LogLikelihood, F.LogLikelihoodDecimals)});
    r.push_back({"Model", F.ModelName});
    if (F.DataType == "DNA") r.push_back({"Ts/Tv", FormatFixed(F.TsTv, 4)});
    // The text of the model name decides: "+G" brings this row and "+I" the Invariant row below.
    if (F.ModelName.find("+G") != std::string::npos) r.push_back({"Gamma", FormatFixed(F.Gamma, 4)});
    // A single rate is no distribution and gets no row; rates 0.5 and 1.5 read "0.5000, 1.5000".
    if (F.Rates.size() > 1) {
      std::string rates;
      for (std::size_t k = 0; k < F.Rates.size(); ++k) rates += (k ? ", " : "") + FormatFixed(F.Rates[k], 4);
      r.push_back({"Discrete Rates", rates});
    }
    if (F.ModelName.find("+I") != std::string::npos) r.push_back({"Invariant", FormatFixed(F.Invariant, 4)});
  } else {
    for (const TInfoValueColumn& c : F.ValueColumns) {
      std::string v = FormatFixed(c.Value, c.Decimals);
      // A frequency without decimals is shown as a count against its total: 45 of 100 reads "45/
      // 100".
      if (c.IsFrequency && c.Decimals == 0) v += "/ " + FormatFixed(c.TotalFrequency, 0);
      r.push_back({c.Caption, v});
    }
  }
  if (F.IsGeneDups) {
    r.push_back({"Has Gene Duplication Events", TrueFalse(F.HasGeneDups)});
    // Without a species tree speciations cannot be told, so the row says Unknown instead of False.
    r.push_back({"Has Speciation Events", F.UsedSpeciesTree ? std::string(TrueFalse(F.HasSpeciations)) : "Unknown"});
  }
  return r;
}

TInfoRows NodeInfoRows(const TNodeInfoFacts& F) {
  TInfoRows r;
  r.push_back({"Node", std::to_string(F.NodeIndex)});
  const int d = F.TimeDecimals;
  // Bounds and coverage are shown only for internal nodes with HasRelTime; a leaf gets its time
  // alone.
  const bool internalWithComputer = F.HasRelTime && !F.IsLeaf;
  if (F.TimeTree) {
    if (!F.HasCalibrations) {
      if (internalWithComputer) {
        r.push_back({"Relative Time", SafeInfoNumber(F.Height, d)});
        r.push_back({"CI Lower Bound", SafeInfoNumber(F.CILower, d)});
        r.push_back({"CI Upper Bound", SafeInfoNumber(F.CIUpper, d)});
      } else {
        r.push_back({"Relative Time", F.HasRelTime ? SafeInfoNumber(F.Height, d) : FormatFixed(F.Height, d)});
      }
    } else {
      // The height is scaled, then shifted: factor 2, height 3 and latest time 1 give 7. The
      // bounds below are printed as they come, without this conversion.
      r.push_back({"Divergence Time", SafeInfoNumber(F.TimeFactor * F.Height + F.LatestTime, d)});
      if (internalWithComputer) {
        r.push_back({"CI Lower Bound", SafeInfoNumber(F.CILower, d)});
        r.push_back({"CI Upper Bound", SafeInfoNumber(F.CIUpper, d)});
      }
    }
    if (internalWithComputer && !F.SuppressCoverage)
      r.push_back({"Data Coverage", std::to_string(static_cast<long long>(std::lround(100 * F.Coverage))) + "%"});
  }
  if (F.IsGeneDups && !F.IsLeaf) {
    r.push_back({"Is Gene Duplication Event", TrueFalse(F.IsGeneDuplication)});
    if (F.HasSpeciations) r.push_back({"Is Speciation Event", TrueFalse(F.IsSpeciation)});
  }
  return r;
}

std::string BranchStatText(int BranchType, double Stat, double MaxStat) {
  if (BranchType == 2 || BranchType == 3) return "n/c";
  // The small addition keeps a value a rounding error below a whole number from losing one: 95
  // minus 1e-13 gives 95, while 94.9 gives 94.
  const long long whole = static_cast<long long>(std::trunc(Stat + 1e-12));
  const bool isWhole = std::fabs(Stat - std::round(Stat)) < 1e-9;
  // With MaxStat 100, a Stat of 87 reads "87 / 100", while 87.5 is cut to "87 %".
  if (MaxStat > 1 && isWhole) return std::to_string(whole) + " / " + FormatFixed(MaxStat, 0);
  return std::to_string(whole) + (MaxStat == 100 ? " %" : "");
}

TInfoRows BranchInfoRows(const TBranchInfoFacts& F) {
  TInfoRows r;
  r.push_back({"Branch", "Node " + std::to_string(F.AncIndex) + " to " + std::to_string(F.NodeIndex)});
  const int b = F.BLenDecimals;
  const bool root = LeavesRoot(F.BranchType);
  switch (F.Kind) {
    case blkMLTimetree: {
      r.push_back({"Local clock rate", SafeInfoNumber(F.Rate, b)});
      std::string len = FormatFixed(F.Length, b);
      if (root) len += "(" + FormatFixed(F.TotalLength * F.Rate, b) + ")";
      r.push_back({"Branch length", len});
      if (F.HasSE) {
        // 1.96 standard errors to each side make a 95% interval, centred on TotalLength * Rate and
        // not on Length. TotalLength 3, Rate 0.5 and SE 0.1 give 1.304 and 1.696.
        r.push_back({"CI Lower Bound", SafeInfoNumber(F.TotalLength * F.Rate - 1.96 * F.SE, F.TimeDecimals)});
        r.push_back({"CI Upper Bound", SafeInfoNumber(F.TotalLength * F.Rate + 1.96 * F.SE, F.TimeDecimals)});
      }
      break;
    }
    case blkRelTimeLengths: {
      r.push_back({"Local clock rate", SafeInfoNumber(F.Rate, b)});
      std::string len = SafeInfoNumber(F.Length, b);
      if (root) len += "(" + FormatFixed(F.TotalLength * F.Rate, b) + ")";
      // The interval is given as its half-width on the length row: an SE of 0.1 adds 0.196.
      if (F.HasSE) len += " +- " + SafeInfoNumber(1.96 * F.SE, b) + " (95%)";
      r.push_back({"Branch length", len});
      break;
    }
    case blkOther:
      if (F.HasBranchLengths) {
        std::string len = FormatFixed(F.Length, b);
        if (root) len += "(" + FormatFixed(F.TotalLength, b) + ")";
        // Here the figure after +- is one standard error, not a 95% half-width.
        if (F.HasSE) len += " +- " + FormatFixed(F.SE, b);
        r.push_back({"Branch length", len});
      }
      break;
  }
  if (F.HasStats) r.push_back({F.StatsName, BranchStatText(F.BranchType, F.Stat, F.MaxStat)});
  return r;
}

TInfoRows AncStateInfoRows(const TAncStateInfoFacts& F) {
  TInfoRows r;
  r.push_back({"Character Type ", F.Nucleotide ? "Nucleotide" : "Amino Acid"});
  r.push_back({"Site No. ", std::to_string(F.Site)});
  if (!F.NodeFocused) {
    // Without a node there is nothing to list; parsimony results say so.
    if (!F.Likelihood) r.push_back({"Node No. ", "Not specified"});
    return r;
  }
  r.push_back({"Node No. ", std::to_string(F.NodeIndex)});
  if (!F.Likelihood) {
    // Without a parsimony mode the row stays, with an empty text.
    r.push_back({"Character States", F.HasParsimonyMode ? F.ParsimonyState : std::string()});
    return r;
  }
  const std::size_t before = r.size();
  for (const std::string& line : F.StateLines) {
    // Expects lines such as "A=0.97"; one without '=' or with an unreadable number is skipped.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    double p = 0;
    if (!TryStrToFloat(Trim(line.substr(eq + 1)), p)) continue;
    // Smaller values would print as 0.00 %. Stopping instead of skipping relies on the lines
    // running from most to least likely.
    if (p < 0.00005) break;
    r.push_back({line.substr(0, eq), FormatFixed(100 * p, 2) + " %"});
  }
  // Compares with the size before the loop, as the heading rows are already in the list.
  if (r.size() == before) r.push_back({"Character States", "-"});
  return r;
}

TInfoRows RateInfoRows(const TRateInfoFacts& F) {
  TInfoRows r;
  const std::size_t R = F.Rates.size();
  if (!F.HasInvariant && R <= 1) return r;
  // A probability missing from a short Probs counts as 0.
  auto prob = [&F](std::size_t k) { return k < F.Probs.size() ? F.Probs[k] : 0.0; };
  // The invariable class is stored after the R rates: with four rates it is Probs[4].
  if (F.HasInvariant) r.push_back({"Prob(invariable)", FormatFixed(prob(R), 4)});
  // A single rate gets here only with HasInvariant, so it stands for all variable sites.
  if (R == 1) {
    r.push_back({"Prob(variable)", FormatFixed(prob(0), 4)});
  } else {
    for (std::size_t k = 0; k < R; ++k) r.push_back({"Prob(rate=" + FormatFixed(F.Rates[k], 4) + ")", FormatFixed(prob(k), 4)});
  }
  return r;
}

}  // namespace orva
