/*
 * Turns the name of an analysis action into a request that is checked against the active data and
 * then performed. Two static tables hold what differs between actions, and a lookup function for
 * each returns the matching row. LaunchAnalysisAction passes that row through its gates in a fixed
 * order: the likelihood guard, the data step, then the data kind. When all of them pass, it fills
 * a TProcessPack from the row and performs it; a standard exception on the way becomes a message
 * that starts with the row's own prefix. An ordinary new action needs a new row and no change to
 * the launch code.
 */
#include "ui/main/MAnalysisActions.h"

#include <exception>

#include "core/IUserDialogs.h"
#include "dispatch/MRunningAnalyses.h"
#include "ui/main/MMainFormRouter.h"

namespace orva {

namespace {

constexpr const char* kStd = kAnalysisErrorPrefix;  // the standard prefix
// Several rows share this text, among them some that build no tree, such as
// SubstitutionMatrixAction and GammaParameterMLAction, so a new wording shows up for all of them.
constexpr const char* kMLTreeNeedsSeq = "Maximum Likelihood tree construction requires sequence data.";
constexpr const char* kMPNeedsSeq = "Maximum Parsimony Analysis requires sequence data.";
constexpr const char* kMLNeedsSeq = "Maximum Likelihood Analysis requires sequence data.";
constexpr const char* kDiversityNeedsSeq = "Diversity estimation requires sequence data.";
constexpr const char* kCodonTests = "Codon-based tests of selection require protein-coding DNA sequences.";

// Tells whether the active data suit a row. The adCoding case can do more than look, since it may
// call EnsureCodingData on the router, so this belongs in a launch and not in code that merely
// refreshes the enabled state of a control.
bool DataKindHolds(TActionDataKind kind, TMainFormRouter& router) {
  switch (kind) {
    // Rows of this kind can leave KindMessage empty: the test cannot fail for them, so the message
    // is not shown.
    case adAny:
      return true;
    case adSequence:
      return router.HasSequenceData();
    case adSequenceOrDistance:
      return router.HasSequenceData() || router.HasDistanceData();
    case adNucleotide:
      return router.HasNucleotideData();
    case adCoding:
      // EnsureCodingData is called only when the data do not count as coding yet. The answer is
      // then taken from a second HasCodingNucData test, so the row passes on the resulting state
      // of the data and not on what the call reported.
      if (!router.HasCodingNucData()) router.EnsureCodingData();
      return router.HasCodingNucData();
  }
  // Reached only by a value outside the enumeration; refusing it keeps such a row from launching.
  return false;
}

// Runs the question a row asks about the active data. False means that the launch must stop, and
// LaunchAnalysisAction then ends without a message of its own.
bool DataStepHolds(TActionDataStep step, TMainFormRouter& router) {
  switch (step) {
    case dsEnsure:
      return router.EnsureDataForAnalysis();
    case dsConfirm:
      return router.ConfirmActiveDataUse();
    case dsNone:
      return true;
  }
  return false;
}

}  // namespace

// The fields are positional, so their order must match TAnalysisActionRow. A row that stops after
// its caption gets dsEnsure and an empty TuloxCaption from the defaults there; a row that sets
// TuloxCaption has to spell out the data step before it. The table is built on the first call and
// lives until the program ends, which keeps the row pointers handed out by the lookups valid.
const std::vector<TAnalysisActionRow>& AnalysisActionRows() {
  // Action, ML guard, kind, message, process types, prefix, caption, data step, personal-genome caption.
  static const std::vector<TAnalysisActionRow> rows = {
      // Models
      {"FindBestDNAAction", false, adSequence, "Maximum Likelihood Analysis requires sequence data.", {ppModelSelML},
       "Oh no! An error occurred and ORVA could not complete the analysis: ", "Find Best DNA/Protein Models (ML)..."},
      {"DisparityIndexAction", false, adSequence, "Disparity index calculations requires nucleotide sequence data.",
       {ppDistTestPatternHomo}, kStd, "Disparity Index Test of Pattern Heterogenity"},
      {"SubstitutionMatrixAction", false, adSequence, kMLTreeNeedsSeq, {ppSubPatternEstML}, kStd,
       "Estimate Substitution Matrix (ML)..."},
      {"TransitionBiasAction", false, adNucleotide, "This Maximum Likelihood analysis requires DNA/RNA sequence data.",
       {ppTsTvML}, kStd, "Estimate Transition/Transversion Bias (ML)..."},
      {"MCLMatrixAction", false, adNucleotide,
       "MCL substitution matrix calculations require nucleotide sequence data.", {ppSubPatternEstMCL}, kStd,
       "Compute MCL Substitution Matrix"},
      {"MCLBiasAction", false, adNucleotide,
       "Transition/transversion bias calculations require nucleotide sequence data.", {ppTsTvMCL}, kStd,
       "Compute MCL Transition/Transversion Bias"},
      {"PatternDisparityAction", false, adSequence, "Disparity index calculations require sequence data.",
       {ppEstDispIndex}, kStd, "Compute Pattern Disparity Index"},
      {"CompositionDistanceAction", false, adSequence, "Composition distance calculations require sequence data.",
       {ppEstCompDist}, kStd, "Compute Composition Distances"},
      // Distance
      {"PairwiseDistanceAction", false, adSequence, "Distance calculations require sequence data.",
       {ppDistEst, ppPairTaxa}, kStd, "Compute Pairwise Distances..."},
      {"OverallMeanDistanceAction", false, adSequenceOrDistance,
       "Distance computation requires sequence or pairwise distance data.", {ppDistEst, ppOverallMean}, kStd,
       "Compute Overall Mean Distance..."},
      {"WithinMeanDistanceAction", false, adSequenceOrDistance,
       "Within Group average requires sequence or pairwise distance data.", {ppDistEst, ppWithinGpAvg}, kStd,
       "Compute Within Group Mean Distance"},
      {"BetweenMeanAction", false, adSequenceOrDistance,
       "Between Group average requires sequence or pairwise distance data.", {ppDistEst, ppBetweenGpAvg}, kStd,
       "Compute Between Group Mean Distance..."},
      {"NetMeanAction", false, adSequenceOrDistance,
       "Net Between Group average requires sequence or pairwise distance data.", {ppDistEst, ppNetBetweenGpAvg},
       kStd, "Compute Net Between Group Mean Distances"},
      // Diversity
      {"MeanDiversityWithinAction", false, adSequence, "Mean Diversity estimation requires sequence data.",
       {ppDistEst, ppAvgInSubPops}, kStd, "Compute Mean Diversity Within Subpopulations"},
      {"MeanDiversityEntireAction", false, adSequence, kDiversityNeedsSeq, {ppDistEst, ppAvgOverallPops}, kStd,
       "Compute Mean Diversity in Entire Population"},
      {"MeanDiversityInterPopAction", false, adSequence, kDiversityNeedsSeq, {ppDistEst, ppInterPopDiversity}, kStd,
       "Compute Mean Interpopulation Diversity"},
      {"CoefficientOfDifferentiationAction", false, adSequence, kDiversityNeedsSeq,
       {ppDistEst, ppPorportionInterDiversity}, kStd, "Compute Coefficient of Differentiation"},
      // Phylogeny
      {"ConstructMLTreeAction", true, adSequence, kMLTreeNeedsSeq, {ppInfer, ppML}, kStd,
       "Construct/Test Maximum Likelihood Tree..."},
      {"ConstructNJTreeAction", false, adAny, "", {ppInfer, ppNJ}, kStd, "Construct/Test Neighbor-Joining Tree..."},
      {"ConstructMETreeAction", false, adAny, "", {ppInfer, ppME}, kStd, "Construct/Test Minimum-Evolution Tree..."},
      {"ConstructUPGMATreeAction", false, adAny, "", {ppInfer, ppUPGMA}, kStd, "Construct/Test UPGMA Tree..."},
      {"ConstructMPTreeAction", false, adSequence, kMPNeedsSeq, {ppInfer, ppMP}, kStd,
       "Construct/Test Maximum Parsimony Tree(s)"},
      // User Tree
      {"AnalyzeTreeMLAction", true, adSequence, kMLTreeNeedsSeq, {ppAnalyzeUserTree, ppML}, kStd,
       "Analyze User Tree by Maximum Likelihood"},
      {"AnalyzeTreeLSAction", false, adAny, "", {ppAnalyzeUserTree, ppLeastSquares}, kStd,
       "Analyze User Tree by Least Squares"},
      {"AnalyzeTreeMPAction", false, adSequence, kMPNeedsSeq, {ppAnalyzeUserTree, ppMP}, kStd,
       "Analyze User Tree by Parsimony"},
      // Ancestors
      {"AncestralSeqsMLAction", false, adSequence,
       "Maximum Likelihood ancestral sequence inference requires sequence data.", {ppAncSeq, ppML}, kStd,
       "Infer Ancestral Sequences (ML)...", dsEnsure, "Infer Ancestral Seqs (ML)"},
      {"AncestralSeqsMPAction", false, adSequence, kMPNeedsSeq, {ppAncSeq, ppMP}, kStd,
       "Infer Ancestral Sequences (Parsimony)", dsEnsure, "Infer Ancestral Seqs (MP)"},
      {"PredictLivingSequenceAction", false, adSequence,
       "Predict Living Sequence uses Maximum Likelihood Analysis which requires sequence data.",
       {ppAncSeq, ppML, ppPredictLivingSeq}, "Oh no! Living sequence prediction failed: ", "&Predict Living Sequence"},
      // Selection
      {"CodonZTestAction", false, adCoding, kCodonTests, {ppZtest}, kStd, "Codon-based Z-test of Selection"},
      {"CodonFisherTestAction", false, adCoding, kCodonTests, {ppFisherExact}, kStd,
       "Codon-based Fisher's Exact Test of Selection"},
      {"TajimaNeutralityTestAction", false, adSequence, "Tajima's test of neutrality require sequence data.",
       {ppTajimaNeutrality}, kStd, "Tajima's Test of Neutrality"},
      // Rates
      {"GammaParameterMLAction", true, adSequence, kMLTreeNeedsSeq, {ppEstRateVarAmongSitesML}, kStd,
       "Estimate Gamma Parameter for Site Rates (ML)..."},
      {"PositionByPositionRatesMLAction", false, adSequence, kMLTreeNeedsSeq, {ppEstRateBySite}, kStd,
       "Estimate Position-by-Position Rates (ML)..."},
      // Clocks
      {"TajimaRateTestAction", false, adSequence, "Tajima's relative rate test requires sequence data.",
       {ppTajimaRelativeRate}, kStd, "&Tajima's Relative Rate Test"},
      {"MolecularClockTestAction", false, adSequence, kMLNeedsSeq, {ppMLClock},
       "Oh no! An error occurred and ORVA could not complete the command: ", "Test Molecular &Clock (ML)"},
      // No control is bound to it; the likelihood timetree action calls it in prototype mode.
      {"LikelihoodRelTime", false, adSequence, kMLNeedsSeq, {ppRelTimeML}, kStd, "", dsNone},
  };
  return rows;
}

// Same layout as the main table, but each row names its data step, because the default dsEnsure is
// not wanted here. Rows with adAny and dsNone, such as CorrTestMLAction, reach the request without
// any test of the data. ComputeTimetreeMLAction repeats the LikelihoodRelTime row of the main
// table except for its name and caption, so a change to one usually concerns the other.
const std::vector<TAnalysisActionRow>& PrototypeFallbackRows() {
  static const std::vector<TAnalysisActionRow> rows = {
      {"ComputeTimetreeMLAction", false, adSequence, kMLNeedsSeq, {ppRelTimeML}, kStd, "RelTime-&ML", dsNone},
      {"ComputeTimetreeLSAction", false, adAny, "", {ppRelTimeLS},
       "Oh no! An error occurred when setting up the Reltime analysis: ", "Reltime-&OLS", dsConfirm},
      {"ReltimeBlensAction", false, adAny, "", {ppRelTimeBLens}, "Oh no! An error has occurred: ",
       "RelTime-&Branch Lengths", dsNone},
      {"CorrTestMLAction", false, adAny, "", {ppCorrTestML}, kStd, "CorrTest (&ML)", dsNone},
      {"CorrTestBlensAction", false, adAny, "", {ppCorrTestBlens}, kStd, "CorrTest (&Branch Lengths)", dsNone},
      {"EvolutionaryProbsAction", false, adAny, "", {ppAncSeq, ppML, ppEpML}, kStd, "&EP (Evolutionary Probability)",
       dsNone},
  };
  return rows;
}

namespace {
// Compares the text of the names exactly, including case, and returns the first match, so a
// duplicate name further down would be unreachable. The pointer refers into the vector passed in,
// which must outlive it; both callers pass a static table.
const TAnalysisActionRow* FindIn(const std::vector<TAnalysisActionRow>& rows, std::string_view action) {
  for (const TAnalysisActionRow& row : rows)
    if (action == row.Action) return &row;
  return nullptr;
}
}  // namespace

// Searches the main table only. An action such as ComputeTimetreeMLAction is found by
// FindPrototypeFallback and gives null here.
const TAnalysisActionRow* FindAnalysisAction(std::string_view action) { return FindIn(AnalysisActionRows(), action); }
const TAnalysisActionRow* FindPrototypeFallback(std::string_view action) {
  return FindIn(PrototypeFallbackRows(), action);
}

std::string MultithreadedMLRunningMessage() {
  return std::string("A multi-threaded Maxmimum Likelihood analysis is already running in ORVA.") + "\r\n" +
         "In order to avoid thread collisions, only one multithreaded calculation may be run at a time.To run " +
         "\r\n" + "multiple ML analyses simultaneously, run each analysis using a single thread.";
}

// The caption is passed apart from the row because it selects the variant: the same row serves two
// actions that differ in their caption. Site matters only for that variant.
void LaunchAnalysisAction(const TAnalysisActionRow& row, const std::string& caption, TMainFormRouter& router,
                          int site) {
  // The guard comes first so that the user is not asked about data for an analysis that cannot
  // start. It applies to the rows with MLGuard set: ConstructMLTreeAction, AnalyzeTreeMLAction and
  // GammaParameterMLAction.
  if (row.MLGuard && RunningAnalyses().MultithreadedCalcIsRunning()) {
    MessageDlg(MultithreadedMLRunningMessage(), mtInformation, {mbOK});
    return;
  }
  // The step has to precede the kind test, so that the kind is judged on the data that are active
  // once the question has been settled.
  if (!DataStepHolds(row.DataStep, router)) return;
  if (!DataKindHolds(row.Kind, router)) {
    MessageDlg(row.KindMessage, mtInformation, {mbOK});
    return;
  }
  try {
    TProcessPack pack;
    // The types are added in row order, so PredictLivingSequenceAction sends ppAncSeq, ppML and
    // ppPredictLivingSeq in that sequence.
    for (TProcessType t : row.ProcessTypes) pack.AddProcessType(t);
    pack.CommandCaption = caption;
    // The first test keeps an empty caption from matching the empty TuloxCaption of ordinary rows.
    // For AncestralSeqsMLAction, the caption "Infer Ancestral Seqs (ML)" gives ppAncSeq, ppML,
    // ppTuloxAncestInfer and the site, while "Infer Ancestral Sequences (ML)..." gives just the
    // first two types.
    if (*row.TuloxCaption && caption == row.TuloxCaption) {
      pack.AddProcessType(ppTuloxAncestInfer);
      pack.TuloxValue = site;
    }
    pack.PerformAnalysis();
  } catch (const std::exception& e) {
    // The prefixes in both tables end with a colon and a space, so the exception text can follow
    // directly.
    MessageDlg(std::string(row.ErrorPrefix) + e.what(), mtInformation, {mbOK});
  }
}

}  // namespace orva
