#pragma once
// The rows the tree explorer writes into its information window: the tree, the focused node or
// branch, the ancestral states and the rate posteriors at the current site. Built from facts the
// window gathers from its tree box and analysers, so the rows, their order and number formats
// can be checked without a display.

#include <string>
#include <vector>

namespace orva {

struct TInfoRow {
  std::string Caption;
  std::string Value;
  bool operator==(const TInfoRow&) const = default;
};
using TInfoRows = std::vector<TInfoRow>;

// "%.Nf" through the overflow-safe formatter (width 15, NaN refused), trimmed.
std::string SafeInfoNumber(double Value, int Decimals);

struct TInfoValueColumn {
  std::string Caption;
  double Value = 0;
  int Decimals = 0;
  bool IsFrequency = false;
  double TotalFrequency = 0;
};

struct TTreeInfoFacts {
  bool IsGeneDups = false;
  bool Rooted = false;
  int NoOfTrees = 1;
  int TreeIndex = 1;
  bool HasBranchLengths = false;
  double SBL = 0;
  bool HasStats = false;
  bool Condensed = false;
  int ConsensusValue = 0, CondenseValue = 0;
  bool HasFit = false;
  double LogLikelihood = 0;
  int LogLikelihoodDecimals = 0;
  std::string ModelName, DataType;
  double TsTv = 0, Gamma = 0, Invariant = 0;
  std::vector<double> Rates;  // one per rate category
  std::vector<TInfoValueColumn> ValueColumns;  // without a fit
  bool HasGeneDups = false, UsedSpeciesTree = false, HasSpeciations = false;
};
TInfoRows TreeInfoRows(const TTreeInfoFacts& F);

struct TNodeInfoFacts {
  int NodeIndex = 0;
  bool IsLeaf = false;
  bool TimeTree = false;  // a timetree or a tree with sampling times
  bool HasCalibrations = false;
  bool HasRelTime = false;  // a relative-time computer
  double Height = 0, CILower = 0, CIUpper = 0;
  double TimeFactor = 1, LatestTime = 0;
  int TimeDecimals = 2;
  bool SuppressCoverage = false;
  double Coverage = 0;
  bool IsGeneDups = false, IsGeneDuplication = false, HasSpeciations = false, IsSpeciation = false;
};
TInfoRows NodeInfoRows(const TNodeInfoFacts& F);

// How the lengths of a branch are shown.
enum TBranchLengthKind { blkMLTimetree, blkRelTimeLengths, blkOther };

struct TBranchInfoFacts {
  int NodeIndex = 0, AncIndex = 0;
  int BranchType = 4;  // 2 terminal, 3/5 leaving the root (3 with a leaf child of the root), 4 interior
  TBranchLengthKind Kind = blkOther;
  bool HasBranchLengths = false;  // the box and the current tree both have them
  double Rate = 0, Length = 0, TotalLength = 0;
  bool HasSE = false;
  double SE = 0;
  int BLenDecimals = 0, TimeDecimals = 2;
  bool HasStats = false;
  std::string StatsName;
  double Stat = 0, MaxStat = 0;
};
TInfoRows BranchInfoRows(const TBranchInfoFacts& F);
// "87 / 100", "87 %", "87"; "n/c" for a terminal branch or a root branch over a leaf.
std::string BranchStatText(int BranchType, double Stat, double MaxStat);

struct TAncStateInfoFacts {
  bool Nucleotide = true;
  int Site = 0;  // 1-based
  bool NodeFocused = false;
  int NodeIndex = 0;
  bool Likelihood = true;
  // Likelihood: "state=probability" lines, the most probable first (empty: none given).
  std::vector<std::string> StateLines;
  // Parsimony: the state text drawn, and whether a display mode gives one.
  bool HasParsimonyMode = false;
  std::string ParsimonyState;
};
TInfoRows AncStateInfoRows(const TAncStateInfoFacts& F);

struct TRateInfoFacts {
  bool HasInvariant = false;
  std::vector<double> Rates;  // the category rates
  std::vector<double> Probs;  // the category posteriors, then the invariant one
};
// Empty when the model has neither invariant sites nor several categories.
TInfoRows RateInfoRows(const TRateInfoFacts& F);

}  // namespace orva
