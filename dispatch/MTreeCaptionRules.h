#pragma once
// What the tree explorer hands to the caption generator: which template describes a result, the
// named values its analysis, likelihood fit and current tree supply, and the explorer's own texts
// about where branch values and ancestral states are drawn. Kept apart from the window so the
// rules can be read and tested as tables.

#include <string>
#include <utility>
#include <vector>

#include "analysis/options/MDistPack.h"

namespace orva {

class TAnalysisInfo;

// How ancestral states are drawn at the nodes; none is also the state before any mode is chosen.
enum TAncDisplayMode { asmNone, asmShowAll, asmShowMost, asmHideAmbiguous };

// "Neighbor Joining" and the others by the analysis operation; empty for the rest.
std::string AnalysisTypeCaption(TDistTreeDlgOption Operation);

// The template file (under "Private\Templates\") that describes the analysis.
std::string CaptionTemplateFor(const TAnalysisInfo& Info);
// The same once an ancestral-state mode is shown: any mode but none describes the states.
std::string CaptionTemplateFor(const TAnalysisInfo& Info, TAncDisplayMode Mode);
inline constexpr const char* kAncestralCaptionTemplate = "Infer_ancesteral_sequences.htm";

// What the likelihood fit of a result says about its model (absent without a fit).
struct TCaptionFitFacts {
  double LogLikelihood = 0;
  std::string FullModelName;
  double PropOfInvariant = 0;  // a proportion
  double GammaShape = 0;
  int NoOfGammaCats = 0;
};

// The facts of the explorer's state that named values read.
struct TCaptionFacts {
  bool HasFit = false;
  TCaptionFitFacts Fit;
  double MolecularClockTest = 0;
  bool ShowDivergenceTimes = false;
  bool ShowHeightErrBar = false;
};

using TNamedValues = std::vector<std::pair<std::string, std::string>>;

// The named values of a refresh, in the order they are set (the style sheet and the objects
// are the generator's and the caller's).
TNamedValues CaptionNamedValues(const TAnalysisInfo& Info, const TCaptionFacts& Facts);

// Key of the citation of the gene-tree/species-tree reconciliation method.
inline constexpr const char* kGeneDupsCitationKey = "Zmasek_and_Eddy_2001";

// Where a value is drawn along a branch.
enum TCaptionBranchPos { cbpAbove, cbpBelow, cbpOther };

// "above the branches" and the others; empty unless the tree is drawn in the traditional style,
// holds the values and shows them.
std::string BranchValueCaption(bool Traditional, bool HasValues, bool Shown, TCaptionBranchPos Position);
// The sentence on the drawn ancestral states; empty unless traditional and states are shown.
std::string AncStateCaptionText(bool Traditional, bool ShowCharState, TAncDisplayMode Mode);

}  // namespace orva
