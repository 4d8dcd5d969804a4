/*
 * Turns an analysis description and the explorer's display state into the inputs of a caption: a
 * template name, a list of name and value pairs, and short sentences about the drawing.
 * CaptionTemplateFor and CaptionNamedValues both read the tree pack, the clock type and the first
 * user operation, so a new kind of analysis may need a place in each. The functions keep no state
 * between calls. An empty string or a left-out name means that nothing applies.
 */
#include "dispatch/MTreeCaptionRules.h"

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MTreePack.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"

namespace orva {

std::string AnalysisTypeCaption(TDistTreeDlgOption Operation) {
  switch (Operation) {
    case dtdoNJTree: return "Neighbor Joining";
    case dtdoMETree: return "Minimum Evolution";
    case dtdoMPTree: return "Maximum Parsimony";
    case dtdoUPGMATree: return "UPGMA";
    case dtdoMLTree: return "Maximum Likelihood";
    case dtdoOLSInteriorBranchTest: return "Interior Branch Test";
    case dtdoMPInferAncSeq:
    case dtdoMPInferAncSeqTulox: return "Infer Ancesteral Sequences with (MP)";
    case dtdoMLInferAncSeq:
    case dtdoMLInferAncSeqTulox: return "Infer Ancesteral Sequences (ML)";
    case dtdoMLPredictLivingSeq: return "Predict Living Sequences by Inferring Ancestral Sequences (ML)";
    case dtdoEpML: return "Evolutionary Probabilities (ML)";
    case dtdoMPComputeUserTreeBLens: return "Analyze User Tree by Maximum Parsimony";
    case dtdoOLSComputeUserTreeBLens: return "Analyze User Tree by Least Squares";
    case dtdoMLComputeUserTreeBLens: return "Analyze User Tree by Maximum Likelihood";
    case dtdoNevrix: return "Nevrix Method";
    // Operations without a text, the RelTime ones among them, give an empty caption rather than an
    // error.
    default: return "";
  }
}

std::string CaptionTemplateFor(const TAnalysisInfo& Info) {
  const TTreePack* pack = Info.MyTreePack.get();
  // A result may come without a tree pack; each type test is then false, and the clock type, the
  // operation or the default decides.
  auto has = [pack](TTreeType t) { return pack && pack->ContainsTreeType(t); };
  // The first match wins, so the order matters. A local-clock result whose pack also holds
  // ttUserTree and ttClock gets RelTime.htm, not ml_tree.htm.
  if (Info.ClockType == ctLocal) return "RelTime.htm";
  if (pack && pack->IsAncesteral()) return kAncestralCaptionTemplate;
  // Must stand before the next test, which would send each pack with ttClock to
  // molecular_clock.htm.
  if (has(ttUserTree) && has(ttClock)) return "ml_tree.htm";
  if (has(ttClock) || has(ttClockTest)) return "molecular_clock.htm";
  const std::string acronym = pack ? pack->NameAcronym() : std::string();
  if (acronym == "ML") return "ml_tree.htm";
  if (acronym == "MP") return "mp_tree.htm";
  // Reached only when the acronym is neither ML nor MP, so a gene duplication search on an ML tree
  // is described by ml_tree.htm.
  if (Info.InitialUsrOperation == dtdoGeneDupInference) return "Gene_duplication.htm";
  return "Default_tree.htm";
}

std::string CaptionTemplateFor(const TAnalysisInfo& Info, TAncDisplayMode Mode) {
  // A shown mode overrides even the local-clock choice.
  return Mode == asmNone ? CaptionTemplateFor(Info) : std::string(kAncestralCaptionTemplate);
}

TNamedValues CaptionNamedValues(const TAnalysisInfo& Info, const TCaptionFacts& Facts) {
  TNamedValues v;
  // Appends at the end and never replaces an earlier pair, so the list keeps the order of the
  // calls.
  auto set = [&v](const char* name, std::string value) { v.emplace_back(name, std::move(value)); };
  const TTreePack* tree = Info.MyTreePack.get();
  const TDistPack* dist = Info.MyDistPack.get();
  auto hasTree = [tree](TTreeType t) { return tree && tree->ContainsTreeType(t); };
  auto hasDist = [dist](TDistType t) { return dist && dist->ContainsDistType(t); };
  const TDistTreeDlgOption op = Info.InitialUsrOperation;

  set("GeneDupsCitation", kGeneDupsCitationKey);
  if (Facts.HasFit) {
    // The invariant proportion goes out as a percentage: 0.1234 becomes 12.34.
    const TCaptionFitFacts& f = Facts.Fit;
    set("LogLikelihoodCE", FormatFixed(f.LogLikelihood, 2));
    set("FullModelName", f.FullModelName);
    set("PropOfInvariant", hasDist(gdInvar) ? FormatFixed(100 * f.PropOfInvariant, 2) : std::string("N/A"));
    // GammaPara is set either way, but NoOfGCats is left out without gamma.
    if (hasDist(gdGamma)) {
      set("GammaPara", FormatFixed(f.GammaShape, 4));
      set("NoOfGCats", std::to_string(f.NoOfGammaCats));
    } else {
      set("GammaPara", "N/A");
    }
    if (hasTree(ttClock) || hasTree(ttClockTest)) set("MolecularClockTest", FormatFixed(Facts.MolecularClockTest, 4));
    if (Info.ClockType == ctLocal) {
      // The value is the enumerator's name as text. An operation outside these four leaves
      // Operation out, whereas an unlisted clock level below is still sent, as Unknown.
      switch (op) {
        case dtdoRelTimeML: set("Operation", "dtdoRelTimeML"); break;
        case dtdoRelTimeBLens: set("Operation", "dtdoRelTimeBLens"); break;
        case dtdoRelTimeLS: set("Operation", "dtdoRelTimeLS"); break;
        case dtdoGeneDupInference: set("Operation", "dtdoGeneDupInference"); break;
        default: break;
      }
      switch (Info.ClockLevel) {
        case clOneStdErr: set("ClockLevel", "1"); break;
        case clTwoStdErr: set("ClockLevel", "2"); break;
        case clThreeStdErr: set("ClockLevel", "3"); break;
        default: set("ClockLevel", "Unknown"); break;
      }
      set("MergeRates", TrueFalse(Info.MergeRates));
      set("DisplayingDivTimes", TrueFalse(Facts.ShowDivergenceTimes));
      set("DisplayingErrorBars", TrueFalse(Facts.ShowHeightErrBar));
    }
  } else {
    switch (op) {
      case dtdoRelTimeBLens: set("Operation", "dtdoRelTimeBLens"); break;
      case dtdoRelTimeLS: set("Operation", "dtdoRelTimeLS"); break;
      case dtdoOLSComputeUserTreeBLens: set("Operation", "dtdoOLSComputeUserTreeBLens"); break;
      case dtdoMPComputeUserTreeBLens: set("Operation", "dtdoMPComputeUserTreeBLens"); break;
      default: break;
    }
    // Only these two distance models are named here; with another one FullModelName is left out.
    if (dist) {
      if (dist->DistModel() == gdNoOfDiff) set("FullModelName", "number of differences");
      else if (dist->DistModel() == gdPropDist) set("FullModelName", "p-distance");
    }
  }
  if (hasTree(ttML)) {
    // The tree pointer needs no check here because hasTree(ttML) is false without a pack. The
    // argument is true only for amino-acid data that come with a distance or process pack.
    if (hasTree(ttInferTree)) set("InitialTree", tree->GetInitialTreeCaption((dist || Info.MyProcessPack) && Info.isAminoAcid()));
    else set("AnalyzeUserTree", "True");
  }
  // Stands outside the ttML block so that user trees analysed by other methods get the name too.
  if (hasTree(ttUserTree) && !hasTree(ttInferTree)) set("AnalyzeUserTree", "True");
  return v;
}

std::string BranchValueCaption(bool Traditional, bool HasValues, bool Shown, TCaptionBranchPos Position) {
  if (!Traditional || !HasValues || !Shown) return "";
  switch (Position) {
    case cbpAbove: return "above the branches";
    case cbpBelow: return "below the branches";
    default: return "next to the branches";
  }
}

std::string AncStateCaptionText(bool Traditional, bool ShowCharState, TAncDisplayMode Mode) {
  if (!Traditional || !ShowCharState) return "";
  switch (Mode) {
    case asmShowAll:
      return "The set of states at each node is ordered from most likely to least likely, excluding states with "
             "probabilities below 5%.";
    case asmShowMost: return "For each node only the most probable state is shown.";
    case asmHideAmbiguous: return "Ambiguous states are not shown.";
    default: return "";
  }
}

}  // namespace orva
