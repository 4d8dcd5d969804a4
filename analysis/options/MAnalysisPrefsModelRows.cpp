// The analysis preferences' row builders: which rows an analysis offers, in order, with their
// defaults and ranges.
#include "analysis/options/MAnalysisPrefsModel.h"

#include "analysis/options/MAnalysisPrefsModelItems.h"
#include "analysis/options/MBLensFilter.h"

namespace orva {

using namespace prefsmodel;

// Builds the option rows of one analysis by appending them one after another, so the order of the
// calls is the order on screen. The operation in FDlgOption decides which branch runs, and the
// data flags and FEnv then choose between a pick list, a fixed read-only text or no row. Some
// steps read rows added earlier: the genetic code and model rows need "Substitutions Type", and
// the threads row needs "No. of Bootstrap Replications", so those must already exist. Many rows
// start read-only and not applicable with a placeholder value; the rules in
// MAnalysisPrefsModelRules.cpp switch them on and fill in remembered values.
void TAnalysisPrefsModel::AddAnalysisHeader() { AddStringRow("Analysis", kSectionValue, true, true); }

// Adds the scope row, then for tree-based analyses the rows that name the tree. The fixed table is
// searched first and ends the method on a match; what is left goes through one chain of branches,
// so an operation takes the first branch that accepts it.
void TAnalysisPrefsModel::AddScopeAndTreeRows() {
  const TDistTreeDlgOption op = FDlgOption;
  struct TFixedScope {
    TDistTreeDlgOption Op;
    const char* Value;
  };
  // Operations whose scope leaves nothing to choose. A match shows the text read-only and returns,
  // so an operation listed here never reaches the tree rows below, even if a later test would
  // accept it.
  static const TFixedScope fixed[] = {
      {dtdoPairwiseDist, "Pairs of taxa"},
      {dtdoOverallMean, "Overall Mean"},
      {dtdoWithinGroupMean, "Within group average"},
      {dtdoBetweenGroupMean, "Between group average"},
      {dtdoNetGroupMean, "Net between group average"},
      {dtdoAvgDiversityWithinSubPops, "Average within subpopulation"},
      {dtdoAvgDiversityForEntirePop, "Average for overall population"},
      {dtdoInterPopDiversity, "Interpopulation diversity"},
      {dtdoPropOfInterPopDiversity, "Proportion of Interpopulation diversity"},
      {dtdoSelectionExactTest, "In Sequence Pairs"},
      {dtdoCompositionDistance, "In Sequence Pairs"},
      {dtdoDisparityIndex, "In Sequence Pairs"},
      {dtdoDisparityIndexTest, "In Sequence Pairs"},
      {dtdoTajimaNeutralityTest, "All Selected Taxa"},
      {dtdoMCLComputePattern, "All Selected Taxa"},
      {dtdoMCLTsTvBias, "All Selected Taxa"},
  };
  for (const TFixedScope& f : fixed)
    if (f.Op == op) {
      AddStringRow("Scope", f.Value, true, true);
      return;
    }
  if (op == dtdoSelectionZTest) {
    // Scopes that refer to groups make sense only when the data define groups, hence the two
    // lists.
    AddPickList("Scope", FHasGroups ? "SelWithGpPickList" : "SelWithNoGpPickList");
    AddPickList("Test Hypothesis (HA: alternative)", "SelTestHypoPickList");
  } else if (op == dtdoTajimaClockTest) {
    AddStringRow("Scope", "For 3 chosen sequences", true, true);
    AddSection("Choose Taxa Triplet");
    // A prototype is set up without a data file, so there are no taxa to list. The three rows then
    // state which sequence of the later file takes which part.
    if (FEnv.IsPrototyper) {
      AddStringRow("Taxon A", "Ingroup - first sequence in data file", true, true);
      AddStringRow("Taxon B", "Ingroup - second sequence in data file", true, true);
      AddStringRow("Outgroup", "Outgroup - third sequence in data file", true, true);
    } else {
      // Joins the names into the quoted, comma-separated form of pick-list items: the taxa A, B
      // and C become "A","B","C". Clearing first keeps a second activation from appending to the
      // old list.
      FTaxaPickListString.clear();
      for (const std::string& t : FTaxaNames) FTaxaPickListString += (FTaxaPickListString.empty() ? "\"" : ",\"") + t + "\"";
      // Each taxon row is remembered under its own name: one shared value entry for the three
      // rows would make them all remember the same taxon.
      int i = 0;
      for (const char* name : {"Taxon A", "Taxon B", "Outgroup"}) {
        // Read before the row is added and given its starting index, so UpdateTaxaTriplet can work
        // from the taxon remembered before this rebuild.
        FTripletMemory[i] = FRemembered.GetRememberedValue(name);
        AddPickListRow(name, FTaxaPickListString, "");
        // The three rows start on taxa 0, 1 and 2, so they differ from the outset, as
        // GetTaxaTriplet demands.
        if (auto* p = dynamic_cast<TPickListAnalysisSetting*>(FindRow(name))) p->SetItemIndex(i);
        ++i;
      }
    }
  } else if (OperationIn(op, {dtdoNJTree, dtdoMETree, dtdoUPGMATree})) {
    // Distance data get the fixed scope even when groups exist; the pick list needs both sequence
    // data and groups.
    if (!FIsDistanceData && FHasGroups) AddPickList("Scope", "DistTreeTaxaPickList");
    else AddStringRow("Scope", "All Selected Taxa", true, true);
  } else if (IsUserTreeOperation(op)) {
    // These operations and the prototype accept a tree from a file only. The fixed text equals the
    // pick-list item, so rules that test for kUseTreeFromFile work on either kind of row.
    if (FEnv.IsPrototyper || OperationIn(op, {dtdoRelTimeML, dtdoRelTimeLS, dtdoCorrTestML, dtdoEpML}))
      AddStringRow("Tree to Use", kUseTreeFromFile, true, true);
    else
      AddPickListRow("Tree to Use", "\"Use tree from file\",\"Use Topology Editor\"", kUseTreeFromFile);
    // Editable from the start although it holds the placeholder text; UpdateScopeAndTreeRows puts
    // in a path or empties it.
    if (!FEnv.IsPrototyper) AddStringRow("User Tree File", kNotApplicable, false, true);
    if (FEnv.IsDeveloper && op != dtdoEpML) AddPickList("Keep user tree branch lengths", "KeepUserTreeBLensPickList");
    AddReltimeRows();
  } else if (IsAutomaticTreeOperation(op)) {
    AddPickList("Tree to Use", "TreeToUsePickList");
    // Stays off until "Use tree from file" is chosen in "Tree to Use"; UpdateScopeAndTreeRows then
    // makes it editable.
    AddStringRow("User Tree File", kNotApplicable, true, false);
  }
}

// Runs for each operation that reaches the user-tree branch, not only for the clock analyses. An
// operation outside the switch gets the heading, and for developers and prototypes also the rate
// ratio row.
void TAnalysisPrefsModel::AddReltimeRows() {
  AddSection("Reltime Settings");
  switch (FDlgOption) {
    case dtdoMLClockTest: AddStringRow("Clock Type", "Global clocks", true, true); break;
    case dtdoRelTimeML:
      AddStringRow("Clock Type", "Local clocks", true, true);
      // A fixed text under the same name as the variance pick list of the distance analyses.
      // UpdateVarianceRows returns early for dtdoRelTimeML, otherwise it would turn this row into
      // a bootstrap choice.
      AddStringRow("Variance Estimation Method", "Analytical method", true, true);
      break;
    case dtdoRelTimeLS: AddStringRow("Clock Type", "Local clocks", true, true); break;
    case dtdoCorrTestML: AddStringRow("Clock Type", "Relative Rate Framework", true, true); break;
    default: break;
  }
  if (FEnv.IsDeveloper || FEnv.IsPrototyper) AddIntegerRow("Max Relative Rate Ratio", false, true);
}

// Names the statistical method as fixed text and adds the phylogeny test where one is offered. An
// operation that matches no list leaves the method empty and gets no "Statistical Method" row.
void TAnalysisPrefsModel::AddMethodAndTestRows() {
  const TDistTreeDlgOption op = FDlgOption;
  std::string method;
  if (OperationIn(op, {dtdoMLClockTest, dtdoMLClockTestLocal, dtdoMLModelTest, dtdoMLInferAncSeq,
                       dtdoMLPredictLivingSeq, dtdoMLComputePattern, dtdoMLTsTvBias, dtdoMLGammRates,
                       dtdoMLInferSiteBySiteRates, dtdoMLCodonOmega, dtdoMLComputeUserTreeBLens, dtdoRelTimeML,
                       dtdoMLInferAncSeqTulox, dtdoMLTree, dtdoMLIQTree}))
    method = "Maximum Likelihood";
  else if (OperationIn(op, {dtdoMCLComputePattern, dtdoMCLTsTvBias})) method = "Maximum Composite Likelihood";
  else if (OperationIn(op, {dtdoMPInferAncSeq, dtdoMPComputeUserTreeBLens, dtdoMPInferAncSeqTulox, dtdoMPTree}))
    method = "Maximum Parsimony";
  else if (OperationIn(op, {dtdoOLSComputeUserTreeBLens, dtdoRelTimeLS, dtdoOLSInteriorBranchTest}))
    method = "Ordinary Least Squares";
  else if (op == dtdoCorrTestML) method = "Corrtest (ML)";
  else if (op == dtdoEpML) method = "Bayesian/Reltime";
  else if (op == dtdoNJTree) method = "Neighbor-joining";
  else if (op == dtdoMETree) method = "Minimum Evolution method";
  else if (op == dtdoUPGMATree) method = "UPGMA";
  if (!method.empty()) AddStringRow("Statistical Method", method, true, true);

  // The replication count starts read-only and not applicable because it has meaning only once a
  // test is chosen; UpdateTestAndVariance and UpdateTestRows switch it on.
  auto testRows = [&](const char* list) {
    AddSection("Phylogeny Test");
    AddPickList("Test of Phylogeny", list);
    AddIntegerRow("No. of Bootstrap Replications", true, false);
  };
  // Bootstrapping resamples sites, so the distance trees offer a test only with sequence data
  // behind them. A neighbor-joining run on a plain distance matrix gets no test rows, and
  // AddResourceRows then finds no replication row and turns the threads row off.
  if (OperationIn(op, {dtdoNJTree, dtdoMETree}) && FHasSeqData) testRows("TestBootIntBranchPickList");
  else if ((op == dtdoUPGMATree && FHasSeqData) || op == dtdoMPTree || op == dtdoMLTree) testRows("TestBootPickList");
  else if (op == dtdoOLSInteriorBranchTest) {
    AddSection("Phylogeny Test");
    // The test is fixed and can't be "None", so the replications apply from the start;
    // UpdateTestRows recognises this text and makes the count editable.
    AddStringRow("Test of Phylogeny", "Interior-branch test", false, true);
    AddIntegerRow("No. of Bootstrap Replications", true, true);
  } else if (op == dtdoMLIQTree) {
    AddSection("Phylogeny Test");
  }
}

// Adds the variance rows for distance analyses and the Z-test, and only a replication count for
// the disparity index test. For the Z-test, "Analytical method" is just the starting text:
// UpdateVarianceRows replaces it with "Bootstrap method" when the chosen distance has no
// analytical variance.
void TAnalysisPrefsModel::AddVarianceRows() {
  if (IsDistanceOption(FDlgOption)) {
    AddSection("Estimate Variance");
    AddPickList("Variance Estimation Method", "StdErrBootPickList");
    AddIntegerRow("No. of Bootstrap Replications", true, true);
  } else if (FDlgOption == dtdoSelectionZTest) {
    AddSection("Estimate Variance");
    AddStringRow("Variance Estimation Method", "Analytical method", true, true);
    AddIntegerRow("No. of Bootstrap Replications", true, false);
  } else if (FDlgOption == dtdoDisparityIndexTest) {
    AddIntegerRow("No. of Monte Carlo Replications", false, true);
  }
}

// Adds the type as a choice for coding data and as fixed text otherwise. Coding is tested first
// because coding data can have the nucleotide flag set as well; without any of the three flags no
// row is added.
void TAnalysisPrefsModel::AddSubstitutionsTypeRow() {
  // A remembered type that cannot apply to these data is dropped first.
  const std::string remembered = FRemembered.GetRememberedValue("Substitutions Type");
  // On plain nucleotide data a remembered "Amino acid" is dropped, and on amino acid data any
  // remembered type but "Amino acid". Nothing is dropped for coding nucleotide data.
  if ((FIsNucleotide && !FIsCoding && remembered == "Amino acid") || (FIsAmino && !remembered.empty() &&
                                                                      remembered != "Amino acid"))
    FRemembered.ForgetRememberedSetting("Substitutions Type");
  if (FIsCoding) AddPickList("Substitutions Type", "NucAminoPickList");
  else if (FIsNucleotide) AddStringRow("Substitutions Type", "Nucleotide", true, true);
  else if (FIsAmino) AddStringRow("Substitutions Type", "Amino acid", true, true);
}

// Needs "Substitutions Type" to exist already, since its value decides whether the code applies.
// Data that are not coding have no codons to translate and get no row.
void TAnalysisPrefsModel::AddGeneticCodeRow() {
  if (!FIsCoding) return;
  AddPickList("Genetic Code Table",
              FDlgOption == dtdoMLCodonOmega ? "GeneticCodeTableCodonOmegaList" : "GeneticCodeTablePickList");
  // Nucleotide comparisons translate nothing, so the table is switched off but the row is kept;
  // UpdateGeneticCodeRow turns it on again when the type changes to amino acids or
  // syn-nonsynonymous.
  if (RowHasValue("Substitutions Type", "Nucleotide")) MakeNotApplicable("Genetic Code Table");
}

// Adds type, genetic code, model and rates in that order, because each of the middle steps reads
// the type row. UpdateModelRow is the rule used for later edits too, so the first model list and
// those after a change of type come from one place. Distance data have no sequences to model and
// get no rows here.
void TAnalysisPrefsModel::AddSubstitutionModelRows() {
  if (FIsDistanceData) return;
  const TDistTreeDlgOption op = FDlgOption;
  auto ratesSection = [&](const char* list, bool categories) {
    AddSection("Rates and Patterns");
    AddPickList("Rates among Sites", list);
    if (categories) AddIntegerRow("No of Discrete Gamma Categories", true, false);
  };
  if (IsDistanceOption(op) || IsDistanceTreeOption(op)) {
    AddSection("Substitution Model");
    if (FIsCoding) {
      AddPickList("Substitutions Type", "NucSynAminoPickList");
      AddGeneticCodeRow();
      UpdateModelRow();
      AddFloatRow("Fixed Transition/Transversion Ratio", true, true);
      // Left empty because the choices depend on the model; UpdateSubstitutionsToIncludeRow later
      // gives the row its pick list.
      AddStringRow("Substitutions to Include", "", false, true);
    } else if (FIsNucleotide) {
      AddStringRow("Substitutions Type", "Nucleotide", true, true);
      UpdateModelRow();
      AddStringRow("Substitutions to Include", "", false, true);
    } else if (FIsAmino) {
      AddStringRow("Substitutions Type", "Amino acid", true, true);
      UpdateModelRow();
    }
    ratesSection("RateAmongSitesPickList", false);
    // Distance methods take the gamma shape as a typed number, whereas the likelihood branches
    // pass true above and get a count of discrete categories instead.
    AddFloatRow("Gamma Parameter", true, false);
    AddPickList("Pattern among Lineages", "PatternAmongLineagePickList");
  } else if (op == dtdoMLCodonOmega) {
    AddSection("Substitution Model");
    AddStringRow("Substitutions Type", "Syn-Nonsynonymous", true, true);
    AddGeneticCodeRow();
  } else if (op == dtdoMLTsTvBias) {
    AddSection("Substitution Model");
    AddStringRow("Substitutions Type", "Nucleotide", true, true);
    AddGeneticCodeRow();
    UpdateModelRow();
    ratesSection("RateAmongSitesGammaPickList", true);
  } else if (op == dtdoMLIQTree) {
    // Tested ahead of the general likelihood branch, so this operation gets neither a model row
    // nor a rates section.
    AddSubstitutionsTypeRow();
    AddGeneticCodeRow();
  } else if (IsMLOption(op)) {
    AddSection("Substitution Model");
    AddSubstitutionsTypeRow();
    AddGeneticCodeRow();
    if (op != dtdoMLModelTest) {
      UpdateModelRow();
      // UpdateRatesRows picks between the same two lists by the same operations; a change here has
      // to be made there too, or the list would change at the first edit.
      ratesSection(OperationIn(op, {dtdoMLGammRates, dtdoMLInferSiteBySiteRates}) ? "RateAmongSitesNoUniformPickList"
                                                                                  : "RateAmongSitesGammaPickList",
                   true);
      if (op == dtdoMLComputeUserTreeBLens) {
        AddPickList("Assume Molecular Clock", "MolClockPickList");
        AddStringRow("Clock Stringency Type", "Global clocks", true, true);
      }
    }
  } else if (IsMPOption(op) || IsPatternOption(op) || op == dtdoTajimaNeutralityTest) {
    AddSection("Substitution Model");
    AddSubstitutionsTypeRow();
    if (op != dtdoTajimaNeutralityTest) AddGeneticCodeRow();
  } else if (IsSelectionTestOption(op)) {
    AddSection("Substitution Model");
    AddStringRow("Substitutions Type", "Syn-Nonsynonymous", true, true);
    UpdateModelRow();
    AddFloatRow("Fixed Transition/Transversion Ratio", true, true);
  } else if (op == dtdoTajimaClockTest) {
    AddSection("Substitution Model");
    AddSubstitutionsTypeRow();
    AddGeneticCodeRow();
    // Reads the type row added just above. UpdateSubstitutionsToIncludeRow makes the same choice
    // again when the type is edited.
    if (RowHasValue("Substitutions Type", "Nucleotide")) AddPickList("Substitutions to Include", "TajimaClockTsTvPickList");
    else AddPickList("Substitutions to Include", "AllStr");
  } else if (OperationIn(op, {dtdoMCLComputePattern, dtdoMCLTsTvBias})) {
    AddSection("Substitution Model");
    AddStringRow("Substitutions Type", "Nucleotide", true, true);
    AddGeneticCodeRow();
    UpdateModelRow();
  }
}

// Adds gap treatment, codon positions and label rows; the two operations returned at the top get
// not even the heading.
void TAnalysisPrefsModel::AddDataSubsetRows() {
  const TDistTreeDlgOption op = FDlgOption;
  if (OperationIn(op, {dtdoRelTimeBLens, dtdoCorrTestBlens})) return;
  AddSection("Data Subset to Use");
  // The coverage cutoff is read-only at first in either case, since it counts only under partial
  // deletion; the last flag sets merely whether it starts as applicable.
  auto gaps = [&](const char* list, bool coverage, bool coverageApplies) {
    AddPickList("Gaps/Missing Data Treatment", list);
    if (coverage) AddIntegerRow("Site Coverage Cutoff (%)", true, coverageApplies);
  };
  if (IsDistanceOption(op) || IsDistanceTreeOption(op) || OperationIn(op, {dtdoMCLComputePattern, dtdoMCLTsTvBias})) {
    gaps("CompPairwisePartialDelPickList", true, false);
    if (FIsCoding) AddStringRow("Select Codon Positions", "", false, true);
  } else if (IsSelectionTestOption(op)) {
    gaps("CompPairwisePartialDelPickList", true, false);
  } else if (op == dtdoTajimaNeutralityTest) {
    gaps("CompPairwisePartialDelPickList", true, false);
    if (FIsCoding) AddStringRow("Select Codon Positions", kNotApplicable, true, false);
  } else if (op == dtdoTajimaClockTest) {
    gaps("CompleteDeletionPickList", false, false);
    if (FIsCoding) AddStringRow("Select Codon Positions", kNotApplicable, true, false);
  } else if (op == dtdoMLCodonOmega) {
    gaps("CompAllPartialDelPickList", true, true);
  } else if (IsMLOption(op) || IsMPOption(op) || IsPatternOption(op)) {
    gaps(OperationIn(op, {dtdoMPInferAncSeqTulox, dtdoMLInferAncSeqTulox}) ? "UseAllSitesPickList"
                                                                         : "CompAllPartialDelPickList",
         true, true);
    // Off until UpdateRatesRows finds the type "Nucleotide"; that rule then fills in the
    // positions.
    if (FIsCoding) AddStringRow("Select Codon Positions", kNotApplicable, true, false);
  }
  // The flag alone is not enough: without a single label there would be nothing to tick.
  if (FHasLabels && !FLabels.empty()) {
    AddPickList("Labelled Sites", "LabelledSitesPickList");
    AddStringRow("Labels to Include", kNotApplicable, true, false);
  }
}

// Adds the search settings of the tree-building operations and, separately, the branch swap
// filter. The filter has its own test after the chain so that dtdoMLTree receives both its search
// rows and the filter.
void TAnalysisPrefsModel::AddTreeInferenceRows() {
  const TDistTreeDlgOption op = FDlgOption;
  if (op == dtdoMETree) {
    AddSection("Tree Inference Options");
    AddStringRow("ME Heuristic Method", "Close-Neighbor-Interchange (CNI)", true, true);
    AddStringRow("Initial Tree for ME", "Obtain initial tree by Neighbor-Joining", true, true);
    AddIntegerRow("ME Search Level", false, true);
  } else if (op == dtdoMPTree) {
    AddSection("Tree Inference Options");
    AddPickList("MP Search Method", "MPSearchPickList");
    // Editable for now; UpdateTreeSearchRows switches this row and the search level off for the
    // search methods that don't use them.
    AddIntegerRow("No. of Initial Trees (random addition)", false, true);
    AddIntegerRow("MP Search level", false, true);
    AddIntegerRow("Max No. of Trees to Retain", false, true);
    if (FEnv.IsPrototyper) AddPickList("Calculate Branch Lengths", "CalcBLensPickList");
  } else if (op == dtdoMLTree) {
    AddSection("Tree Inference Options");
    AddPickList("ML Heuristic Method", "MLSearchPickList");
    AddPickList("Initial Tree for ML", "MLInitialTreesPickList");
    if (!FEnv.IsPrototyper) AddStringRow("Initial Tree File", kNotApplicable, true, false);
  }
  if (OperationIn(op, {dtdoMLModelTest, dtdoMLTree, dtdoMLComputePattern, dtdoMLTsTvBias, dtdoMLGammRates,
                       dtdoMLInferSiteBySiteRates}))
    AddPickList("Branch Swap Filter", "BLensFilterPickList");
}

// Must run after the test rows, because for the distance and parsimony trees the threads row
// follows the state of the replication row.
void TAnalysisPrefsModel::AddResourceRows() {
  const TDistTreeDlgOption op = FDlgOption;
  if (OperationIn(op, {dtdoMLClockTest, dtdoMLClockTestLocal, dtdoMLModelTest, dtdoMLTree,
                       dtdoMLComputeUserTreeBLens, dtdoRelTimeML, dtdoCorrTestML})) {
    AddSection("System Resource Usage");
    // With 8 processors and no single-threaded run going the row is editable; with one such run it
    // is read-only, and UpdateThreadsRow then shows a text in place of the number.
    AddIntegerRow("Number of Threads", FEnv.Processors < 2 || FEnv.NumSingleThreadMLRuns > 0, true);
  } else if (OperationIn(op, {dtdoNJTree, dtdoMETree, dtdoMPTree, dtdoUPGMATree})) {
    AddSection("System Resource Usage");
    const TAnalysisSetting* reps = FindRow("No. of Bootstrap Replications");
    // Here threads are offered only along with bootstrap replications: a missing or inactive
    // replication row turns the threads row off, whatever the number of processors.
    if (reps && reps->GetIsApplicable()) AddIntegerRow("Number of Threads", FEnv.Processors < 2, FEnv.Processors >= 2);
    else AddIntegerRow("Number of Threads", true, false);
  }
  if (FEnv.IsPrototyper && op == dtdoMPTree) AddIntegerRow("Maximum Execution Time", false, true);
}

}  // namespace orva
