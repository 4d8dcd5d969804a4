// The analysis preferences' rules: how one row's choice changes the others.
#include "analysis/options/MAnalysisPrefsModel.h"

#include "analysis/options/MAnalysisPrefsModelItems.h"
#include "core/IUserDialogs.h"
#include "core/MNumberFormat.h"

namespace orva {

using namespace prefsmodel;

// Keeps the option rows consistent after one of them changes. SettingChanged is the entry: it
// copies the rows, has ApplyRules pick the rules for the changed row's name, puts the copies back
// if a rule throws, and then tells the listener. The rules find rows by name and ask FDistPack
// what the chosen model allows, so the pack has to be read again with ReadDistPack after a type or
// model change and before UpdateRatesRows or UpdateVarianceRows. A rule usually sets a row's list
// or flags first and then takes back the remembered value. TUpdating counts nested updates and
// lowers the count even when an exception leaves the scope.
struct TAnalysisPrefsModel::TUpdating {
  explicit TUpdating(int& n) : N(n) { ++N; }
  ~TUpdating() { --N; }
  int& N;
};

// Restores the scope choices and decides whether a tree file applies and which path it shows. The
// flag makes a nested call return at once, so a change made in here can't start the same rule
// again.
void TAnalysisPrefsModel::UpdateScopeAndTreeRows() {
  if (FScopeRuleRunning) return;
  FScopeRuleRunning = true;
  // Clears the flag on each way out, including an exception; otherwise the rule would stay blocked
  // for the rest of the model's life.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FScopeRuleRunning};
  const TDistTreeDlgOption op = FDlgOption;
  if (op == dtdoSelectionZTest) {
    TakeRememberedValue("Scope");
    TakeRememberedValue("Test Hypothesis (HA: alternative)");
  } else if (OperationIn(op, {dtdoNJTree, dtdoMETree, dtdoUPGMATree})) {
    TakeRememberedValue("Scope");
  } else if (op == dtdoTajimaClockTest) {
    UpdateTaxaTriplet();
  }
  if (IsAutomaticTreeOperation(op)) {
    // The prototype enters this branch whatever "Tree to Use" says, only to have the file row
    // switched off: its settings name no tree file.
    if (RowHasValue("Tree to Use", kUseTreeFromFile) || FEnv.IsPrototyper) {
      if (TAnalysisSetting* r = FindRow("User Tree File")) {
        // A path that no longer exists gives an empty row, so the user sees that a file has to be
        // chosen.
        if (!FEnv.IsPrototyper) r->SetValueFromString(FEnv.Exists(FUserTreeFile) ? FUserTreeFile : "");
        if (FEnv.IsPrototyper) MakeNotApplicable("User Tree File");
        else MakeEditable("User Tree File");
      }
    } else {
      MakeNotApplicable("User Tree File");
    }
  } else if (IsUserTreeOperation(op) && op != dtdoMLIQTree) {
    TAnalysisSetting* file = FindRow("User Tree File");
    // The timing analyses show the tree file given through SetUserTreeFile as it is, while the
    // branch after this one starts from the remembered path and tests that it exists.
    if (OperationIn(op, {dtdoRelTimeML, dtdoRelTimeBLens, dtdoRelTimeLS, dtdoCorrTestBlens, dtdoCorrTestML,
                         dtdoEpML}) &&
        !FEnv.IsPrototyper) {
      if (file) file->SetValueFromString(FUserTreeFile);
    } else if (RowHasValue("Tree to Use", kUseTreeFromFile) && !FEnv.IsPrototyper) {
      const std::string remembered = FRemembered.GetRememberedValue("User Tree File");
      if (file) file->SetValueFromString(FEnv.Exists(remembered) ? remembered : "");
      if (FEnv.IsDeveloper && op != dtdoEpML) TakeRememberedValue("Keep user tree branch lengths");
    } else if (RowHasValue("Tree to Use", kTopologyEditorItem)) {
      // The tree comes from the editor, so neither a path nor the lengths stored in a file have
      // any bearing.
      MakeNotApplicable("User Tree File");
      MakeNotApplicable("Keep user tree branch lengths");
    }
  }
}

// Puts the three taxon rows on three different taxa, keeping remembered ones where possible. It
// works on FTripletMemory, not on the current rows, and the guard stops a nested call while the
// indexes are being set.
void TAnalysisPrefsModel::UpdateTaxaTriplet() {
  if (FTaxaUpdateGuard > 0 || FEnv.IsPrototyper) return;
  TUpdating guard(FTaxaUpdateGuard);
  int idx[3];
  for (int i = 0; i < 3; ++i) {
    // -1 marks a place still to be filled: nothing was remembered, or the taxon is not among the
    // current names.
    const std::string& name = FTripletMemory[i];
    idx[i] = name.empty() ? -1 : IndexOfTextInArray(name, FTaxaNames);
  }
  // With nothing usable the first three taxa are taken. If two places hold the same taxon both are
  // cleared, since neither has a better claim: 2, 2, 0 becomes -1, -1, 0.
  if (idx[0] < 0 && idx[1] < 0 && idx[2] < 0) idx[0] = 0, idx[1] = 1, idx[2] = 2;
  else if (idx[0] == idx[1]) idx[0] = idx[1] = -1;
  else if (idx[1] == idx[2]) idx[1] = idx[2] = -1;
  else if (idx[0] == idx[2]) idx[0] = idx[2] = -1;
  for (int i = 0; i < 3; ++i) {
    if (idx[i] >= 0) continue;
    // Takes the lowest index that neither other place uses. From -1, -1, 0 the first place gets 1
    // and the second gets 2, giving 1, 2, 0. At most two indexes are taken, so the search stops at
    // 2 or earlier and three taxa are enough.
    int free = 0;
    while (free == idx[(i + 1) % 3] || free == idx[(i + 2) % 3]) ++free;
    idx[i] = free;
  }
  int i = 0;
  for (const char* name : {"Taxon A", "Taxon B", "Outgroup"}) {
    if (auto* p = dynamic_cast<TPickListAnalysisSetting*>(FindRow(name))) p->SetItemIndex(idx[i]);
    ++i;
  }
}

// Carries a change of type or model through to the rows that depend on it. The order is fixed:
// genetic code and model list follow the type, the pack is read from the result, and the rates
// rows then ask the pack.
void TAnalysisPrefsModel::ModelSettingChanged(const std::string& name) {
  ReadDistPack();
  const TAnalysisSetting* r = FindRow(name);
  // A missing or empty row gives the rules nothing to go by; the pack has been refreshed by then,
  // but no row is touched.
  if (!r || r->GetDisplayValue().empty()) return;
  TUpdating guard(FUpdating);
  if (name == "Substitutions Type") {
    UpdateGeneticCodeRow();
    UpdateModelRow();
  }
  // Read a second time because UpdateModelRow may have put another model in the row. Without it
  // UpdateRatesRows would offer the gamma and pattern choices of the previous model.
  ReadDistPack();
  UpdateRatesRows();
  if (HasRow("Assume Molecular Clock")) {
    // Taken back first, since UpdateClockRows tests this row for "No".
    TakeRememberedValue("Assume Molecular Clock");
    UpdateClockRows();
  }
}

// Switches the coverage cutoff and the label row according to the choices they depend on.
void TAnalysisPrefsModel::UpdateDataSubsetRows() {
  if (HasRow("Site Coverage Cutoff (%)") && HasRow("Gaps/Missing Data Treatment")) {
    if (RowHasValue("Gaps/Missing Data Treatment", "Partial deletion")) MakeEditable("Site Coverage Cutoff (%)");
    else MakeNotApplicable("Site Coverage Cutoff (%)");
  }
  // Provisional: the row may exist without being applicable. UpdateOverlayPanels sets the panel
  // from the row's flag afterwards.
  if (HasRow("Select Codon Positions")) FCodonPanel = {true, "Select Codon Positions"};
  if (TAnalysisSetting* labels = FindRow("Labels to Include")) {
    FLabelsPanel.Row = "Labels to Include";
    if (RowHasValue("Labelled Sites", "Sites with Selected Labels")) {
      labels->SetReadOnlyAndApplicable(false, true);
      // Removes the placeholder text left from when the row was off.
      labels->SetValueFromString("");
      FLabelsPanel.Shown = true;
    } else {
      labels->SetReadOnlyAndApplicable(true, false);
      FLabelsPanel.Shown = false;
    }
  }
}

// Gives the model row the list that fits the operation and substitution type, adding the row if it
// isn't there, which lets the builders and the rules share it. The result is false only when there
// is no type row; true doesn't mean that the model row changed.
bool TAnalysisPrefsModel::UpdateModelRow() {
  const TAnalysisSetting* type = FindRow("Substitutions Type");
  if (!type) return false;
  const std::string t = type->GetDisplayValue();
  const TDistTreeDlgOption op = FDlgOption;
  std::string list;
  // For pairwise distances the type "Amino acid" selects DistAminoPickList. An unknown type gives
  // an empty name, which leaves the model row alone further down.
  if (IsDistanceOption(op) || IsDistanceTreeOption(op)) {
    list = t == "Nucleotide" ? "DistNucPickList" : t == "Syn-Nonsynonymous" ? "DistSynNonsynPickList"
           : t == "Amino acid"                   ? "DistAminoPickList"
                                                 : "";
  } else if (op == dtdoSelectionExactTest) {
    // The two selection tests don't look at the type, because their builder fixes it to
    // "Syn-Nonsynonymous".
    list = "DistFisherSelTestModelPickList";
  } else if (op == dtdoSelectionZTest) {
    list = "DistSelTestModelPickList";
  } else if (OperationIn(op, {dtdoMCLComputePattern, dtdoMCLTsTvBias})) {
    if (HasRow("Model/Method")) SetRowValue("Model/Method", "Ruruva-Nei model");
    else AddStringRow("Model/Method", "Ruruva-Nei model", true, true);
    return true;
  } else if (IsMLOption(op) && op != dtdoMLModelTest && op != dtdoMLIQTree) {
    list = t == "Nucleotide" ? (op == dtdoMLTsTvBias ? "MLNucTsTvPickList" : "MLNucPickList")
           : t == "Amino acid" ? "MLAminoPickList"
                               : "";
  }
  // No list for this combination, for instance a likelihood analysis with a type other than
  // nucleotide or amino acid: the model row stays as it is, or stays absent.
  if (list.empty()) return true;
  if (HasRow("Model/Method")) ChangePickList("Model/Method", PickListItemsText(list), list);
  else AddPickListRow("Model/Method", PickListItemsText(list), list);
  return true;
}

// The code table matters when codons are translated, so it is on for amino acid and
// syn-nonsynonymous types and off for nucleotides. The codon omega analysis needs it whatever the
// type row says.
void TAnalysisPrefsModel::UpdateGeneticCodeRow() {
  if (RowHasValue("Substitutions Type", "Amino acid") || RowHasValue("Substitutions Type", "Syn-Nonsynonymous") ||
      FDlgOption == dtdoMLCodonOmega)
    MakeEditable("Genetic Code Table");
  else
    MakeNotApplicable("Genetic Code Table");
}

// Adjusts the rows that depend on the model: substitutions, rates, gamma, pattern, fixed ratio,
// codon positions and finally variance. FDistPack must already match the rows, since nearly every
// decision here is a question to it.
void TAnalysisPrefsModel::UpdateRatesRows() {
  const TDistTreeDlgOption op = FDlgOption;
  // The list is renewed before the remembered value is taken, so that the value is matched against
  // the items now on offer. A false result means there is no row or no type yet.
  if (UpdateSubstitutionsToIncludeRow()) TakeRememberedValue("Substitutions to Include");
  if (HasRow("Rates among Sites")) {
    std::string list;
    // Likelihood models have their own lists; other models get the plain list if they can use
    // gamma at all. The lists for likelihood must agree with those in AddSubstitutionModelRows.
    if (IsMLOption(op) && FDistPack.IsLikelihoodModel())
      list = OperationIn(op, {dtdoMLGammRates, dtdoMLInferSiteBySiteRates}) ? "RateAmongSitesNoUniformPickList"
                                                                            : "RateAmongSitesGammaPickList";
    else if (FDistPack.CanUseGamma())
      list = "RateAmongSitesPickList";
    if (!list.empty()) {
      ChangePickList("Rates among Sites", PickListItemsText(list), list);
      TakeRememberedValue("Rates among Sites");
    } else {
      ChangePickList("Rates among Sites", PickListItemsText("RateAmongSitesGammaPickList"), "RateAmongSitesPickList1");
    }
  }
  // Worked out only now, when the rates row has its final value. Neither uniform rates nor
  // invariant sites alone involve a gamma distribution, so they need no shape and no categories.
  const bool noGamma = RowHasValue("Rates among Sites", "Uniform Rates") ||
                       RowHasValue("Rates among Sites", "Has Invariant Sites (I)");
  if (HasRow("Gamma Parameter")) {
    if (noGamma) {
      MakeNotApplicable("Gamma Parameter");
    } else {
      MakeEditable("Gamma Parameter");
      TakeRememberedValue("Gamma Parameter");
    }
  }
  if (TAnalysisSetting* cats = FindRow("No of Discrete Gamma Categories")) {
    if (noGamma) {
      MakeNotApplicable("No of Discrete Gamma Categories");
    } else {
      MakeEditable("No of Discrete Gamma Categories");
      const std::string remembered = FRemembered.GetRememberedValue("No of Discrete Gamma Categories");
      // The remembered text can be the placeholder from a visit in which the row was off, or a
      // number outside the range. Those fall back to the default, and so does an empty memory.
      if (remembered.empty() || remembered == kNotApplicable || !ValueFits(*cats, remembered))
        cats->SetValueFromString(DefaultValueFor("No of Discrete Gamma Categories", "", FEnv));
      else
        cats->SetValueFromString(remembered);
    }
  }
  if (HasRow("Pattern among Lineages")) {
    if (FDistPack.CanUseHeteroPattern()) {
      ChangePickList("Pattern among Lineages", PickListItemsText("PatternAmongLineagePickList"),
                     "PatternAmongLineagePickList");
      TakeRememberedValue("Pattern among Lineages");
    } else {
      // A model that can't handle differing patterns gets the homogeneous list, and the remembered
      // choice is left out because it may name an item that is not in it.
      ChangePickList("Pattern among Lineages", PickListItemsText("HomoPatternPickStr"), "HomoPatternPickStr");
    }
  }
  if (HasRow("Fixed Transition/Transversion Ratio")) {
    if (FDistPack.IsIna()) MakeEditable("Fixed Transition/Transversion Ratio");
    else MakeNotApplicable("Fixed Transition/Transversion Ratio");
  }
  if (TAnalysisSetting* codons = FindRow("Select Codon Positions")) {
    // Single codon positions can be left out only while nucleotides are compared; translating a
    // codon takes all three. Returning to nucleotides fills in all four items again.
    if (RowHasValue("Substitutions Type", "Nucleotide")) {
      codons->SetReadOnlyAndApplicable(false, true);
      codons->SetValueFromString("1st,2nd,3rd,Non-Coding");
    } else {
      codons->SetReadOnlyAndApplicable(true, false);
      codons->SetValueFromString(kNotApplicable);
    }
  }
  UpdateVarianceRows();
}

// Switches the replication and thread rows after a change of test or variance method. The
// replications are decided in two steps, and the later one wins: with "Analytical method" they are
// made editable first and switched off at the end.
void TAnalysisPrefsModel::UpdateTestAndVariance() {
  const char* reps = "No. of Bootstrap Replications";
  if (RowHasValue("Test of Phylogeny", "None") || RowHasValue("Variance Estimation Method", "None"))
    MakeNotApplicable(reps);
  else
    MakeEditable(reps);
  if (HasRow("Test of Phylogeny") && HasRow("Number of Threads")) {
    if (RowHasValue("Test of Phylogeny", "None")) MakeNotApplicable("Number of Threads");
    else if (FEnv.Processors >= 2 && !(IsMLOption(FDlgOption) && FEnv.NumSingleThreadMLRuns > 0))
      MakeEditable("Number of Threads");
  }
  if (RowHasValue("Variance Estimation Method", "None") ||
      RowHasValue("Variance Estimation Method", "Analytical method"))
    MakeNotApplicable(reps);
}

// Offers the variance methods the chosen distance supports and ties the replication count to the
// one selected. It relies on a current FDistPack, and leaves the two listed analyses alone because
// any variance row of theirs is not a choice.
void TAnalysisPrefsModel::UpdateVarianceRows() {
  const char* method = "Variance Estimation Method";
  const char* reps = "No. of Bootstrap Replications";
  TAnalysisSetting* row = FindRow(method);
  if (!row || OperationIn(FDlgOption, {dtdoRelTimeML, dtdoCorrTestML})) return;
  // Every distance the packs know has a bootstrap variance; without a distance there is none.
  if (!FDistPack.IsValid()) {
    MakeNotApplicable(method);
    MakeNotApplicable(reps);
    return;
  }
  if (FDlgOption == dtdoSelectionZTest) {
    // The Z-test method is derived, not chosen: analytical for a pairwise scope whose distance has
    // a formula, bootstrap in all other cases. The row is therefore read-only both times, and only
    // the bootstrap makes the replications editable.
    if (FDistPack.ContainsDistType(gdPairwise) && FDistPack.CanUseAnalyticalVar()) {
      row->SetValueFromString("Analytical method");
      row->SetReadOnlyAndApplicable(true, true);
      MakeNotApplicable(reps);
    } else {
      row->SetValueFromString("Bootstrap method");
      row->SetReadOnlyAndApplicable(true, true);
      MakeEditable(reps);
    }
    return;
  }
  const char* list =
      FDlgOption == dtdoPairwiseDist && FDistPack.CanUseAnalyticalVar() ? "StdErrBootAnalPickList" : "StdErrBootPickList";
  ChangePickList(method, PickListItemsText(list), list);
  MakeEditable(method);
  TakeRememberedValue(method);
  // Tested after the remembered method has been taken back, since that may have changed the row.
  if (RowHasValue(method, "None") || RowHasValue(method, "Analytical method")) MakeNotApplicable(reps);
  else MakeEditable(reps);
}

// Restores the search settings for the changed search method. An empty name runs all the parts, a
// row name only its own part; the branch swap filter is taken back in either case.
void TAnalysisPrefsModel::UpdateTreeSearchRows(const std::string& name) {
  if (name.empty() || name == "ME Heuristic Method") {
    TakeRememberedValue("ME Heuristic Method");
    TakeRememberedValue("ME Search Level");
  }
  if ((name.empty() || name == "MP Search Method") && HasRow("MP Search Method")) {
    auto restore = [&](const char* row) {
      MakeEditable(row);
      TakeRememberedValue(row);
    };
    // Branch-and-bound is an exact search, so it uses neither a search level nor random starting
    // trees. Min-mini uses the level only, and the remaining methods use both.
    if (RowHasValue("MP Search Method", "Max-mini Branch-&-bound")) {
      MakeNotApplicable("MP Search level");
      MakeNotApplicable("No. of Initial Trees (random addition)");
    } else if (RowHasValue("MP Search Method", "Min-Mini Heuristic")) {
      restore("MP Search level");
      MakeNotApplicable("No. of Initial Trees (random addition)");
    } else {
      restore("MP Search level");
      restore("No. of Initial Trees (random addition)");
    }
    // Applies to each of the methods, as any of them can find several equally short trees.
    restore("Max No. of Trees to Retain");
  }
  if ((name.empty() || name == "ML Heuristic Method") && HasRow("ML Heuristic Method")) {
    // Has to come before the file rule, which tests this row for "Use tree from file".
    TakeRememberedValue("Initial Tree for ML");
    UpdateInitialTreeFileRow();
  }
  TakeRememberedValue("Branch Swap Filter");
}

// Opens the file row when the initial tree comes from a file and closes it otherwise. A remembered
// path is shown only if the file still exists; closing changes just the flags and leaves the text.
void TAnalysisPrefsModel::UpdateInitialTreeFileRow() {
  if (FEnv.IsPrototyper) return;
  TAnalysisSetting* file = FindRow("Initial Tree File");
  if (!file) return;
  if (RowHasValue("Initial Tree for ML", kUseTreeFromFile)) {
    const std::string remembered = FRemembered.GetRememberedValue("Initial Tree File");
    file->SetReadOnlyAndApplicable(false, true);
    file->SetValueFromString(FEnv.Exists(remembered) ? remembered : "");
  } else {
    file->SetReadOnlyAndApplicable(true, false);
  }
}

// Sets the clock type from the molecular clock choice: "No" switches it off. For
// dtdoMLComputeUserTreeBLens the type is fixed text, so it becomes applicable again but stays
// read-only instead of taking a remembered value.
void TAnalysisPrefsModel::UpdateClockRows() {
  if (HasRow("Clock Stringency Type")) {
    if (RowHasValue("Assume Molecular Clock", "No")) MakeNotApplicable("Clock Stringency Type");
    else if (FDlgOption == dtdoMLComputeUserTreeBLens)
      FindRow("Clock Stringency Type")->SetReadOnlyAndApplicable(true, true);
    else
      TakeRememberedValue("Clock Stringency Type");
  }
  if (FDlgOption == dtdoRelTimeML) TakeRememberedValue("Variance Estimation Method");
  if (FEnv.IsDeveloper || FEnv.IsPrototyper) TakeRememberedValue("Max Relative Rate Ratio");
}

// A test other than the three named here, or no test row at all, leaves the replication row
// untouched.
void TAnalysisPrefsModel::UpdateTestRows() {
  if (RowHasValue("Test of Phylogeny", "None")) MakeNotApplicable("No. of Bootstrap Replications");
  else if (RowHasValue("Test of Phylogeny", "Bootstrap method") ||
           RowHasValue("Test of Phylogeny", "Interior-branch test"))
    MakeEditable("No. of Bootstrap Replications");
}

// Settles the state of the threads row; the cases are tried in order and the first that fits
// decides. A likelihood analysis without a replication row ends with the flags its builder gave
// it.
void TAnalysisPrefsModel::UpdateThreadsRow() {
  TAnalysisSetting* threads = FindRow("Number of Threads");
  if (threads) {
    TakeRememberedValue("Number of Threads");
    if (FEnv.Processors <= 1 && !FEnv.IsPrototyper) {
      threads->SetReadOnlyAndApplicable(true, false);
    } else if (IsMLOption(FDlgOption) && FEnv.NumSingleThreadMLRuns > 0) {
      // Shown as text in place of the number (counted as one thread).
      int index;
      FindRowIndex("Number of Threads", index);
      auto text = std::make_unique<TStringAnalysisSetting>(IndentLevelFor("Number of Threads"));
      text->SetNameAndValue("Number of Threads", kSingleML);
      text->SetReadOnlyAndApplicable(true, true);
      // The assignment destroys the row that threads points to, so the pointer must not be used
      // after this; the branches that do use it are alternatives to this one.
      FOptionRows[static_cast<size_t>(index)] = std::move(text);
    } else if (const TAnalysisSetting* reps = FindRow("No. of Bootstrap Replications")) {
      if (reps->GetIsApplicable()) threads->SetReadOnlyAndApplicable(false, true);
      else threads->SetIsReadOnly(true);
    }
  }
  if (FEnv.IsPrototyper && HasRow("Maximum Execution Time")) FMaxTimePanel = {true, "Maximum Execution Time"};
}

// Gives the row the list that matches type and model. The result tells UpdateRatesRows whether to
// take back the remembered choice: false without the row or without a type, true otherwise, even
// when the list was left as it was.
bool TAnalysisPrefsModel::UpdateSubstitutionsToIncludeRow() {
  if (!HasRow("Substitutions to Include")) return false;
  const std::string type = GetRowValue("Substitutions Type");
  if (type.empty()) return false;
  const TDistTreeDlgOption op = FDlgOption;
  const std::string model = GetRowValue("Model/Method");
  const bool allele = FDistPack.ContainsDistType(gdAlleleFreqDist);
  auto change = [&](const char* list) { ChangePickList("Substitutions to Include", PickListItemsText(list), list); };
  if (op == dtdoTajimaClockTest) {
    if (type == "Nucleotide") change("TajimaClockTsTvPickList");
    else if (type == "Amino acid") MakeNotApplicable("Substitutions to Include");
    return true;
  }
  if (!IsDistanceOption(op) && !IsDistanceTreeOption(op)) return true;
  const bool tree = IsDistanceTreeOption(op);
  // These three methods share one list of substitution classes, different from that of the
  // Nei-Gojobori family.
  const bool lwl = model == "Li-Wu-Luo method (Kimura 2-para)" || model == "Pamilo-Bianchi-Li method (Kimura 2-para)" ||
                   model == "Razar method (Kimura 2-para)";
  if (type == "Nucleotide") {
    // The three named models are excluded by name, whatever the pack answers. "Tajima-Nei model"
    // therefore gets AllStr, while another model that can separate transitions from transversions
    // gets the Ts/Tv list, in its shorter or longer form by operation.
    const bool separable = model != "Jukes-Cantor model" && model != "Tajima-Nei model" &&
                           model != "LogDet (Ruruva-Razar)" && FDistPack.CanSeparateTsTv();
    // Allele frequency distances are tested first, so they win over a separable model.
    change(allele ? "AlleleFreqDistPickList" : separable ? (tree ? "TsTvTreePickList" : "TsTvPickList") : "AllStr");
  } else if (type == "Syn-Nonsynonymous") {
    if (tree) change(lwl ? "LwlTreePickList" : "NGTreePickList");
    else change(lwl ? "LwlPickList"
                    : model == "Nei-Gojobori method (No. of Differences)" ? "NG_NoOfDiffPickList" : "NGPickList");
  } else if (type == "Amino acid") {
    change(allele ? "AlleleFreqDistPickList" : "AllStr");
  }
  return true;
}

// Derives the codon and label panels from the applicable flags of their rows, so it has to run
// after the rules that set those flags. A missing row hides its panel.
void TAnalysisPrefsModel::UpdateOverlayPanels() {
  const TAnalysisSetting* codons = FindRow("Select Codon Positions");
  FCodonPanel = {codons && codons->GetIsApplicable(), "Select Codon Positions"};
  const TAnalysisSetting* labels = FindRow("Labels to Include");
  FLabelsPanel = {labels && labels->GetIsApplicable(), "Labels to Include"};
  FMaxTimePanel = {HasRow("Maximum Execution Time"), "Maximum Execution Time"};
}

// Maps the name of the changed row to its rules; a name that isn't listed changes no other row.
void TAnalysisPrefsModel::ApplyRules(const std::string& name) {
  if (name == "Gaps/Missing Data Treatment") {
    if (RowHasValue(name, "Partial deletion")) MakeEditable("Site Coverage Cutoff (%)");
    else MakeNotApplicable("Site Coverage Cutoff (%)");
  } else if (name == "Rates among Sites") {
    const bool noGamma = RowHasValue(name, "Uniform Rates") || RowHasValue(name, "Has Invariant Sites (I)");
    for (const char* row : {"Gamma Parameter", "No of Discrete Gamma Categories"}) {
      TAnalysisSetting* r = FindRow(row);
      if (!r) continue;
      r->SetReadOnlyAndApplicable(noGamma, !noGamma);
      if (noGamma) continue;
      const std::string def = DefaultValueFor(row, "", FEnv);
      // The row may still hold the placeholder or a number out of range from when it was off. It
      // gets the default then, or the lower end of its range when there is no default; a value
      // that fits is kept.
      if (!ValueFits(*r, r->GetValueString()))
        r->SetValueFromString(def.empty() ? FormatFixed(RangeMin(row), 2) : def);
    }
  } else if (name == "Test of Phylogeny" || name == "Variance Estimation Method") {
    UpdateTestAndVariance();
  } else if (name == "Substitutions Type") {
    // The order matters: UpdateDataSubsetRows shows the codon panel provisionally,
    // ModelSettingChanged then turns the codon row on or off by type, and UpdateOverlayPanels
    // brings the panels into line.
    UpdateDataSubsetRows();
    UpdateGeneticCodeRow();
    ModelSettingChanged(name);
    UpdateOverlayPanels();
  } else if (name == "Model/Method" || name == "Substitutions to Include") {
    ModelSettingChanged(name);
    // ModelSettingChanged stops early when the changed row is empty, so the pack and the rates
    // rows are brought up to date here in any case.
    ReadDistPack();
    UpdateRatesRows();
    UpdateOverlayPanels();
  } else if (NameIn(name, {"ME Heuristic Method", "MP Search Method", "ML Heuristic Method"})) {
    UpdateTreeSearchRows(name);
  } else if (name == "Initial Tree for ML") {
    if (RowHasValue(name, kUseTreeFromFile)) MakeEditable("Initial Tree File");
    UpdateInitialTreeFileRow();
  } else if (name == "Tree to Use") {
    UpdateScopeAndTreeRows();
  } else if (name == "Labelled Sites") {
    TAnalysisSetting* labels = FindRow("Labels to Include");
    if (labels && RowHasValue(name, "Sites with Selected Labels")) {
      labels->SetReadOnlyAndApplicable(false, true);
      labels->SetValueFromString("");
      FLabelsPanel = {true, "Labels to Include"};
    } else if (labels) {
      labels->SetReadOnlyAndApplicable(true, false);
      FLabelsPanel = {false, "Labels to Include"};
    }
  } else if (name == "Scope") {
    // The scope is part of what the pack describes, and the variance methods on offer depend on
    // it, so the pack is read first.
    ReadDistPack();
    UpdateVarianceRows();
  } else if (name == "Assume Molecular Clock") {
    UpdateClockRows();
  }
}

// Applies the rules for one edited row, all or nothing as far as the rows are concerned. Changed()
// runs after a failure too.
void TAnalysisPrefsModel::SettingChanged(const std::string& name) {
  // The rows as they were, so a failing rule leaves nothing half-changed.
  std::vector<std::unique_ptr<TAnalysisSetting>> saved;
  saved.reserve(FOptionRows.size());
  for (const auto& r : FOptionRows) {
    saved.push_back(r->Clone());
    // The display name is copied by hand so that a restored row keeps the caption it had.
    saved.back()->SetDisplayName(r->DisplayName());
  }
  const size_t before = FOptionRows.size();
  try {
    // Declared inside the try block, so the count is lowered again before the handler shows its
    // message and before Changed() runs.
    TUpdating guard(FUpdating);
    ApplyRules(name);
  } catch (const std::exception& e) {
    FOptionRows = std::move(saved);
    MessageDlg(std::string("Oh no! An error occurred when updating settings: ") + e.what(), mtError, {mbOK});
  }
  // Sent only if a rule added or removed rows, for instance when UpdateModelRow had to add the
  // model row. After a failure the old rows are back, the counts agree and nothing is sent.
  if (FListener && before != FOptionRows.size()) FListener->RowCountChanged(static_cast<int>(FOptionRows.size()));
  Changed();
}

}  // namespace orva
