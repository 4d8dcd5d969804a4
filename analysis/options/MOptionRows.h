#pragma once
// Option rows into the run state: the Name=Value rows a run is given (the rows the analysis
// preferences produce) over one table of defaults per kind of run, read into TAnalysisInfo the way
// the preferences leave it: the distance pack (TDistPack::ReadOptions), the data subset, the
// number of threads. Used wherever a run starts from rows rather than from the dialog (the
// runner, tests). When the option-row model of the preferences keeps its own defaults, the tables
// come from it.

#include <string>
#include <utility>
#include <vector>

#include "analysis/options/MDistPack.h"
#include "analysis/options/MTreePack.h"
#include "core/MStringUtils.h"

namespace orva {

class TAnalysisInfo;

// The kinds of run that start from rows, each with its table of defaults.
enum TOptionRowSet {
  orsPairwiseDistance,  // distances of pairs of taxa (model, variance, subset rows)
  orsDistanceTree,      // distance trees from sequences (the tree rows "Statistical Method",
                        // "Test of Phylogeny", ..., then the model and subset rows)
  orsMatrixTree,        // distance trees from a distance matrix (the tree rows only)
  orsDataPreparation,   // the data an engine receives (substitution type and subset rows)
  orsLikelihood         // a likelihood run: the model, rate and subset rows with the category
                        // count, the starting tree, the user tree, the clock and the threads
};

using TOptionRowTable = std::vector<std::pair<std::string, std::string>>;
// The rows of Set with their default values, in the order the preferences show them.
const TOptionRowTable& DefaultOptionRows(TOptionRowSet Set);

struct TOptionRowsRead {
  TStringList Rows;                        // the given rows, then the defaults of the others
  std::vector<std::string> NotApplicable;  // names of given rows that the chosen model ignores
};

// Reads Given over the defaults of Set into Info for Operation: a row without '=' or whose name is
// not in the table raises "Unknown option row "NAME"."; a value the rows do not offer raises
// naming the row. The distance pack is built for the two distance sets (IsCoding: the data code
// for protein); the two tree sets also fill the tree pack (TTreePack::ReadOptions) and the user
// tree file. Rows that do not apply (components with LogDet, gamma rows without a gamma
// model, heterogeneous patterns where they cannot be used, replications without a bootstrap,
// coverage without partial deletion, a user tree where the tree is inferred) are listed in NotApplicable for the caller to name.
// The likelihood set builds the distance pack as the likelihood runs keep their model in it (with
// the category count, refused below 1) and marks the subset for likelihood; its gaps row also takes
// the likelihood preferences' "Use all sites", and it leaves the starting-tree, user-tree and clock
// rows to the verb (read them from Rows). Rates among sites apply to every likelihood model, the
// gamma parameter to none (the shape is estimated).
TOptionRowsRead ReadOptionRows(TAnalysisInfo& Info, TOptionRowSet Set, TDistTreeDlgOption Operation,
                               const TStringList& Given, bool IsCoding = false);

// The tree method of a distance tree's rows (ttNJ, ttUPGMA, ttME or ttUseOLS, from "Statistical
// Method", default neighbour-joining), and the operation of the rows with "Test of Phylogeny"
// (the interior-branch test is an operation of its own). An unknown value raises naming its row.
TTreeType DistanceTreeMethod(const TStringList& Given);
TDistTreeDlgOption DistanceTreeOperation(const TStringList& Given);

// The subset bits of a gaps treatment ("Complete deletion", "Partial deletion", "Pairwise
// deletion"); raises for another value.
std::int32_t GapsTreatmentOptions(const std::string& Value);

}  // namespace orva
