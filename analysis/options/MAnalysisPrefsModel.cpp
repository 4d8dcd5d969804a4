#include "analysis/options/MAnalysisPrefsModel.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "analysis/options/MBLensFilter.h"
#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IUserDialogs.h"
#include "core/MHelpContext.h"
#include "core/MNumberFormat.h"

namespace orva {

namespace {

const char* const kUseTreeFromFile = "Use tree from file";
const char* const kTopologyEditorItem = "Use Topology Editor";
const char* const kSingleML = "Multithreading restricted to single ML analysis";

bool NameIn(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

}  // namespace

int IndentLevelFor(const std::string& name) {
  if (NameIn(name, {"Reltime Settings", "Choose Taxa Triplet", "Data Subset to Use", "Distance Estimation",
                    "Estimate Variance", "Substitution Model", "Rates and Patterns", "Phylogeny Test",
                    "Tree Inference Options", "Analysis", "System Resource Usage"}))
    return 0;
  if (NameIn(name, {"Genetic Code Table", "No. of Bootstrap Replications", "No of Discrete Gamma Categories",
                    "Site Coverage Cutoff (%)", "Initial Tree File", "Gamma Parameter", "Labels to Include",
                    "Max Relative Rate Ratio", "User Tree File"}))
    return 2;
  return 1;
}

TAnalysisPrefsModel::TAnalysisPrefsModel(TOptionEnvironment env) : FEnv(std::move(env)) {}

TAnalysisPrefsModel::~TAnalysisPrefsModel() = default;

// ---- configuration ----

void TAnalysisPrefsModel::SetIsNucleotide(bool value) {
  FIsNucleotide = value;
  FIsAmino = !value;
}
void TAnalysisPrefsModel::SetIsCoding(bool value) { FIsCoding = value && FIsNucleotide; }
void TAnalysisPrefsModel::SetIsAmino(bool value) {
  FIsAmino = value;
  FIsNucleotide = !value;
  if (value) FIsCoding = false;
}
void TAnalysisPrefsModel::SetHasLabels(bool value) {
  FHasLabels = value;
  FLabels.clear();
}
void TAnalysisPrefsModel::AddLabel(char label) { FLabels.emplace_back(label, true); }
void TAnalysisPrefsModel::SetIsDistanceData(bool value) {
  FIsDistanceData = value;
  if (value) FIsNucleotide = FIsAmino = FIsCoding = false;
}

void TAnalysisPrefsModel::SetTaxaNames(const TStringList& names) {
  FTaxaNames.clear();
  if (FEnv.IsPrototyper) return;
  for (const std::string& e : names) {
    const size_t eq = e.find('=');
    if (eq == std::string::npos) FTaxaNames.push_back(e);
    else if (eq + 1 == e.size()) FTaxaNames.push_back(e.substr(0, eq));
    else FTaxaNames.push_back(e.substr(0, eq) + " {" + e.substr(eq + 1) + "}");
  }
}

void TAnalysisPrefsModel::LoadRemembered(const std::string& settingsFile) {
  FSettingsFile = settingsFile;
  FRemembered.LoadRememberedSettings(settingsFile);
}

void TAnalysisPrefsModel::Changed() {
  if (FListener) FListener->RowsChanged();
}

// ---- rows ----

TAnalysisSetting* TAnalysisPrefsModel::FindRow(const std::string& name) const {
  for (const auto& r : FOptionRows)
    if (r->Name() == name) return r.get();
  return nullptr;
}

bool TAnalysisPrefsModel::FindRowIndex(const std::string& name, int& index) const {
  for (size_t i = 0; i < FOptionRows.size(); ++i)
    if (FOptionRows[i]->Name() == name) {
      index = static_cast<int>(i);
      return true;
    }
  index = -1;
  return false;
}

std::string TAnalysisPrefsModel::GetRowValue(const std::string& name) const {
  const TAnalysisSetting* r = FindRow(name);
  return r ? r->GetDisplayValue() : "";
}

bool TAnalysisPrefsModel::RowHasValue(const std::string& name, const std::string& value) const {
  const TAnalysisSetting* r = FindRow(name);
  return r && r->GetDisplayValue() == value;
}

void TAnalysisPrefsModel::AddRow(std::unique_ptr<TAnalysisSetting> row) {
  FRemembered.RememberSetting(*row);
  FOptionRows.push_back(std::move(row));
}

// Rows and remembered clones may point at a value entry that is about to go.
void TAnalysisPrefsModel::UnlinkValueSetting(const TAnalysisSetting* entry) {
  for (auto& r : FOptionRows)
    if (auto* p = dynamic_cast<TPickListAnalysisSetting*>(r.get()); p && (!entry || p->ValueSetting() == entry))
      p->SetValueSetting(nullptr);
}

bool TAnalysisPrefsModel::ValueFits(const TAnalysisSetting& row, const std::string& value) const {
  if (const auto* i = dynamic_cast<const TIntegerAnalysisSetting*>(&row)) {
    int n;
    return TryStrToInt(value, n) && n >= i->Min() && n <= i->Max();
  }
  if (const auto* f = dynamic_cast<const TFloatAnalysisSetting*>(&row)) {
    double x;
    return TryStrToFloat(value, x) && x >= f->Min() && x <= f->Max();
  }
  if (const auto* p = dynamic_cast<const TPickListAnalysisSetting*>(&row))
    return IndexOfTextInArray(value, p->GetPickListItems()) >= 0;
  return true;
}

void TAnalysisPrefsModel::AddStringRow(const std::string& name, const std::string& value, bool readOnly,
                                       bool applicable) {
  auto row = std::make_unique<TStringAnalysisSetting>(IndentLevelFor(name));
  row->SetNameAndValue(name, value);
  if (readOnly) row->SetIsReadOnly(true);
  row->SetIsApplicable(applicable);
  if (const TAnalysisSetting* r = FRemembered.FindRememberedSetting(name, stString);
      r && !readOnly && name != "Statistical Method")
    row->CopyNameAndValue(*r);
  AddRow(std::move(row));
}

void TAnalysisPrefsModel::AddIntegerRow(const std::string& name, bool readOnly, bool applicable) {
  auto row = std::make_unique<TIntegerAnalysisSetting>(IndentLevelFor(name));
  row->SetName(name);
  if (readOnly) row->SetIsReadOnly(true);
  row->SetIsApplicable(applicable);
  if (HasLimits(name)) {
    row->SetMin(static_cast<std::int32_t>(RangeMin(name)));
    row->SetMax(static_cast<std::int32_t>(
        RangeMax(name, !HasRow("MP Search Method") || RowHasValue("MP Search Method", "Subtree-Pruning-Regrafting (SPR)") ||
                           RowHasValue("MP Search Method", "Tree-Bisection-Reconnection (TBR)"))));
    row->SetIncrement(static_cast<std::int32_t>(RangeIncrement(name)));
    for (const auto& [widened, limits] : FEnv.WidenedLimits)
      if (widened == name) {
        row->SetMin(static_cast<std::int32_t>(limits.first));
        row->SetMax(static_cast<std::int32_t>(limits.second));
      }
  }
  int n;
  const std::string def = DefaultValueFor(name, "", FEnv);
  if (!def.empty() && TryStrToInt(def, n)) row->SetValue(std::clamp(n, row->Min(), row->Max()));
  // A remembered number outside the row's range (an older or edited file) is not used.
  if (const TAnalysisSetting* r = FRemembered.FindRememberedSetting(name, stInteger);
      r && ValueFits(*row, r->GetValueString()))
    row->SetValue(static_cast<const TIntegerAnalysisSetting*>(r)->Value());
  AddRow(std::move(row));
}

void TAnalysisPrefsModel::AddFloatRow(const std::string& name, bool readOnly, bool applicable) {
  auto row = std::make_unique<TFloatAnalysisSetting>(IndentLevelFor(name));
  row->SetName(name);
  if (readOnly) row->SetIsReadOnly(true);
  row->SetIsApplicable(applicable);
  if (HasRange(name)) {
    row->SetMin(RangeMin(name));
    row->SetMax(RangeMax(name));
    for (const auto& [widened, limits] : FEnv.WidenedLimits)
      if (widened == name) {
        row->SetMin(limits.first);
        row->SetMax(limits.second);
      }
    row->SetIncrement(RangeIncrement(name));
    double x;
    const std::string def = DefaultValueFor(name, "", FEnv);
    row->SetValue(!def.empty() && TryStrToFloat(def, x) ? x : RangeMin(name));
  }
  if (const TAnalysisSetting* r = FRemembered.FindRememberedSetting(name, stFloat);
      r && static_cast<const TFloatAnalysisSetting*>(r)->Value() >= row->Min() &&
      static_cast<const TFloatAnalysisSetting*>(r)->Value() <= row->Max())
    row->SetValue(static_cast<const TFloatAnalysisSetting*>(r)->Value());
  AddRow(std::move(row));
}

std::unique_ptr<TPickListAnalysisSetting> TAnalysisPrefsModel::NewPickListRow(const std::string& name,
                                                                             const std::string& itemsText,
                                                                             const std::string& pickListName) {
  auto row = std::make_unique<TPickListAnalysisSetting>(IndentLevelFor(name), pickListName);
  row->SetNameAndPickList(name, itemsText);
  TStringAnalysisSetting* entry = nullptr;
  if (!pickListName.empty()) {
    entry = dynamic_cast<TStringAnalysisSetting*>(FRemembered.FindRememberedSetting(pickListName, stPickListValue));
    if (!entry) {
      TPickListValueSetting fresh(1);
      fresh.SetNameAndValue(pickListName, row->GetDefaultPickValue());
      FRemembered.RememberSetting(fresh);
      entry = dynamic_cast<TStringAnalysisSetting*>(FRemembered.FindRememberedSetting(pickListName, stPickListValue));
    }
    // A remembered choice that is not among the items falls back to the list's default.
    if (entry && !ValueFits(*row, entry->GetValueString())) entry->SetStringValue(row->GetDefaultPickValue());
    row->SetValueSetting(entry);
    FRemembered.ForgetRememberedSetting(name);
  }
  if (entry) {
    row->SetValue(entry->GetValueString());
  } else {
    const std::string def = DefaultValueFor(name, pickListName, FEnv);
    if (!def.empty() && ValueFits(*row, def)) row->SetValue(def);
  }
  return row;
}

void TAnalysisPrefsModel::ReplaceRow(size_t index, std::unique_ptr<TAnalysisSetting> row) {
  FRemembered.RememberSetting(*row);
  FOptionRows[index] = std::move(row);
}

void TAnalysisPrefsModel::AddPickListRow(const std::string& name, const std::string& itemsText,
                                         const std::string& pickListName) {
  int index;
  const bool existed = FindRowIndex(name, index);
  auto row = NewPickListRow(name, itemsText, pickListName);
  if (existed) ReplaceRow(static_cast<size_t>(index), std::move(row));
  else AddRow(std::move(row));
}

void TAnalysisPrefsModel::ChangePickList(const std::string& name, const std::string& itemsText,
                                         const std::string& pickListName) {
  int index;
  if (!FindRowIndex(name, index)) return;
  auto* p = dynamic_cast<TPickListAnalysisSetting*>(FOptionRows[static_cast<size_t>(index)].get());
  if (!p) {
    FRemembered.ForgetRememberedSetting(name);
    auto row = NewPickListRow(name, itemsText, pickListName);
    p = row.get();
    ReplaceRow(static_cast<size_t>(index), std::move(row));
  } else {
    p->SetPickListString(itemsText);
    p->SetPickListName(pickListName);
    FRemembered.RememberSetting(*p);
  }
  if (pickListName.empty()) return;
  TPickListValueSetting value(1);
  value.SetNameAndValue(pickListName, p->Value());
  FRemembered.RememberSetting(value);
  p->SetValueSetting(
      dynamic_cast<TStringAnalysisSetting*>(FRemembered.FindRememberedSetting(pickListName, stPickListValue)));
}

void TAnalysisPrefsModel::SetRowValue(const std::string& name, const std::string& text, const std::string& itemsMode) {
  TAnalysisSetting* r = FindRow(name);
  if (!r) return;
  FRemembered.RememberSetting(*r);
  if (itemsMode.empty()) r->SetValueFromString(text);
  else if (auto* p = dynamic_cast<TPickListAnalysisSetting*>(r)) p->SetPickListString(text);
}

void TAnalysisPrefsModel::CollectOptionsText() {
  FOptionsText.clear();
  for (const auto& r : FOptionRows) FOptionsText.push_back(r->GetNameValuePair());
}

void TAnalysisPrefsModel::RememberAllRows() {
  for (const auto& r : FOptionRows) FRemembered.RememberSetting(*r);
}

void TAnalysisPrefsModel::ReadDistPack() {
  CollectOptionsText();
  FDistPack.ReadOptions(FDlgOption, FOptionsText, FIsCoding, FCodeTableName);
}

// Value changes that keep the row's flags (the rules set those themselves).
void TAnalysisPrefsModel::TakeRememberedValue(const std::string& name) {
  TAnalysisSetting* r = FindRow(name);
  if (!r) return;
  const std::string v = FRemembered.GetRememberedValue(name);
  if (v.empty() || v == kNotApplicable || !ValueFits(*r, v)) return;
  // A fixed text row keeps its text: a remembered one belongs to another analysis.
  if (r->GetSettingType() == stString && r->GetIsReadOnly()) return;
  const bool ro = r->GetIsReadOnly(), ap = r->GetIsApplicable();
  r->SetValueFromString(v);
  r->SetReadOnlyAndApplicable(ro, ap);
}

void TAnalysisPrefsModel::MakeNotApplicable(const std::string& name) {
  if (TAnalysisSetting* r = FindRow(name)) r->SetReadOnlyAndApplicable(true, false);
}
void TAnalysisPrefsModel::MakeEditable(const std::string& name) {
  if (TAnalysisSetting* r = FindRow(name)) r->SetReadOnlyAndApplicable(false, true);
}

// ---- activation ----

void TAnalysisPrefsModel::Activate() {
  const size_t before = FOptionRows.size();
  try {
    UnlinkValueSetting(nullptr);
    FOptionRows.clear();
    FDistPack.Reset();
    FTreeFileEditEnabled = true;
    FHasSeqData = FIsNucleotide || FIsAmino;
    FUpdating = 1;
    AddAnalysisHeader();
    AddScopeAndTreeRows();
    AddMethodAndTestRows();
    AddVarianceRows();
    AddSubstitutionModelRows();
    if (FHasSeqData) AddDataSubsetRows();
    AddTreeInferenceRows();
    AddResourceRows();

    UpdateScopeAndTreeRows();
    UpdateTestRows();
    UpdateDataSubsetRows();
    ModelSettingChanged("Substitutions Type");
    UpdateTreeSearchRows("");
    UpdateClockRows();
    UpdateThreadsRow();
    UpdateOverlayPanels();
    FUpdating = 0;
    if (FDlgOption == dtdoSelectionZTest) {
      ReadDistPack();
      UpdateVarianceRows();
    }
  } catch (const std::exception& e) {
    FUpdating = 0;
    MessageDlg(std::string("Oh no! An error  occurred when setting up the options dialog: ") + e.what(), mtError,
               {mbOK});
  }
  if (FListener && before != FOptionRows.size()) FListener->RowCountChanged(static_cast<int>(FOptionRows.size()));
  Changed();
}

// ---- builders ----

void TAnalysisPrefsModel::AddAnalysisHeader() { AddStringRow("Analysis", kSectionValue, true, true); }

void TAnalysisPrefsModel::AddScopeAndTreeRows() {
  const TDistTreeDlgOption op = FDlgOption;
  struct TFixedScope {
    TDistTreeDlgOption Op;
    const char* Value;
  };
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
    AddPickList("Scope", FHasGroups ? "SelWithGpPickList" : "SelWithNoGpPickList");
    AddPickList("Test Hypothesis (HA: alternative)", "SelTestHypoPickList");
  } else if (op == dtdoTajimaClockTest) {
    AddStringRow("Scope", "For 3 chosen sequences", true, true);
    AddSection("Choose Taxa Triplet");
    if (FEnv.IsPrototyper) {
      AddStringRow("Taxon A", "Ingroup - first sequence in data file", true, true);
      AddStringRow("Taxon B", "Ingroup - second sequence in data file", true, true);
      AddStringRow("Outgroup", "Outgroup - third sequence in data file", true, true);
    } else {
      FTaxaPickListString.clear();
      for (const std::string& t : FTaxaNames) FTaxaPickListString += (FTaxaPickListString.empty() ? "\"" : ",\"") + t + "\"";
      // Each taxon row is remembered under its own name: one shared value entry for the three
      // rows would make them all remember the same taxon.
      int i = 0;
      for (const char* name : {"Taxon A", "Taxon B", "Outgroup"}) {
        FTripletMemory[i] = FRemembered.GetRememberedValue(name);
        AddPickListRow(name, FTaxaPickListString, "");
        if (auto* p = dynamic_cast<TPickListAnalysisSetting*>(FindRow(name))) p->SetItemIndex(i);
        ++i;
      }
    }
  } else if (OperationIn(op, {dtdoNJTree, dtdoMETree, dtdoUPGMATree})) {
    if (!FIsDistanceData && FHasGroups) AddPickList("Scope", "DistTreeTaxaPickList");
    else AddStringRow("Scope", "All Selected Taxa", true, true);
  } else if (IsUserTreeOperation(op)) {
    if (FEnv.IsPrototyper || OperationIn(op, {dtdoRelTimeML, dtdoRelTimeLS, dtdoCorrTestML, dtdoEpML}))
      AddStringRow("Tree to Use", kUseTreeFromFile, true, true);
    else
      AddPickListRow("Tree to Use", "\"Use tree from file\",\"Use Topology Editor\"", kUseTreeFromFile);
    if (!FEnv.IsPrototyper) AddStringRow("User Tree File", kNotApplicable, false, true);
    if (FEnv.IsDeveloper && op != dtdoEpML) AddPickList("Keep user tree branch lengths", "KeepUserTreeBLensPickList");
    AddReltimeRows();
  } else if (IsAutomaticTreeOperation(op)) {
    AddPickList("Tree to Use", "TreeToUsePickList");
    AddStringRow("User Tree File", kNotApplicable, true, false);
  }
}

void TAnalysisPrefsModel::AddReltimeRows() {
  AddSection("Reltime Settings");
  switch (FDlgOption) {
    case dtdoMLClockTest: AddStringRow("Clock Type", "Global clocks", true, true); break;
    case dtdoRelTimeML:
      AddStringRow("Clock Type", "Local clocks", true, true);
      AddStringRow("Variance Estimation Method", "Analytical method", true, true);
      break;
    case dtdoRelTimeLS: AddStringRow("Clock Type", "Local clocks", true, true); break;
    case dtdoCorrTestML: AddStringRow("Clock Type", "Relative Rate Framework", true, true); break;
    default: break;
  }
  if (FEnv.IsDeveloper || FEnv.IsPrototyper) AddIntegerRow("Max Relative Rate Ratio", false, true);
}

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

  auto testRows = [&](const char* list) {
    AddSection("Phylogeny Test");
    AddPickList("Test of Phylogeny", list);
    AddIntegerRow("No. of Bootstrap Replications", true, false);
  };
  if (OperationIn(op, {dtdoNJTree, dtdoMETree}) && FHasSeqData) testRows("TestBootIntBranchPickList");
  else if ((op == dtdoUPGMATree && FHasSeqData) || op == dtdoMPTree || op == dtdoMLTree) testRows("TestBootPickList");
  else if (op == dtdoOLSInteriorBranchTest) {
    AddSection("Phylogeny Test");
    AddStringRow("Test of Phylogeny", "Interior-branch test", false, true);
    AddIntegerRow("No. of Bootstrap Replications", true, true);
  } else if (op == dtdoMLIQTree) {
    AddSection("Phylogeny Test");
  }
}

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

void TAnalysisPrefsModel::AddSubstitutionsTypeRow() {
  // A remembered type that cannot apply to these data is dropped first.
  const std::string remembered = FRemembered.GetRememberedValue("Substitutions Type");
  if ((FIsNucleotide && !FIsCoding && remembered == "Amino acid") || (FIsAmino && !remembered.empty() &&
                                                                      remembered != "Amino acid"))
    FRemembered.ForgetRememberedSetting("Substitutions Type");
  if (FIsCoding) AddPickList("Substitutions Type", "NucAminoPickList");
  else if (FIsNucleotide) AddStringRow("Substitutions Type", "Nucleotide", true, true);
  else if (FIsAmino) AddStringRow("Substitutions Type", "Amino acid", true, true);
}

void TAnalysisPrefsModel::AddGeneticCodeRow() {
  if (!FIsCoding) return;
  AddPickList("Genetic Code Table",
              FDlgOption == dtdoMLCodonOmega ? "GeneticCodeTableCodonOmegaList" : "GeneticCodeTablePickList");
  if (RowHasValue("Substitutions Type", "Nucleotide")) MakeNotApplicable("Genetic Code Table");
}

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
    AddSubstitutionsTypeRow();
    AddGeneticCodeRow();
  } else if (IsMLOption(op)) {
    AddSection("Substitution Model");
    AddSubstitutionsTypeRow();
    AddGeneticCodeRow();
    if (op != dtdoMLModelTest) {
      UpdateModelRow();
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
    if (RowHasValue("Substitutions Type", "Nucleotide")) AddPickList("Substitutions to Include", "TajimaClockTsTvPickList");
    else AddPickList("Substitutions to Include", "AllStr");
  } else if (OperationIn(op, {dtdoMCLComputePattern, dtdoMCLTsTvBias})) {
    AddSection("Substitution Model");
    AddStringRow("Substitutions Type", "Nucleotide", true, true);
    AddGeneticCodeRow();
    UpdateModelRow();
  }
}

void TAnalysisPrefsModel::AddDataSubsetRows() {
  const TDistTreeDlgOption op = FDlgOption;
  if (OperationIn(op, {dtdoRelTimeBLens, dtdoCorrTestBlens})) return;
  AddSection("Data Subset to Use");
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
    if (FIsCoding) AddStringRow("Select Codon Positions", kNotApplicable, true, false);
  }
  if (FHasLabels && !FLabels.empty()) {
    AddPickList("Labelled Sites", "LabelledSitesPickList");
    AddStringRow("Labels to Include", kNotApplicable, true, false);
  }
}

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

void TAnalysisPrefsModel::AddResourceRows() {
  const TDistTreeDlgOption op = FDlgOption;
  if (OperationIn(op, {dtdoMLClockTest, dtdoMLClockTestLocal, dtdoMLModelTest, dtdoMLTree,
                       dtdoMLComputeUserTreeBLens, dtdoRelTimeML, dtdoCorrTestML})) {
    AddSection("System Resource Usage");
    AddIntegerRow("Number of Threads", FEnv.Processors < 2 || FEnv.NumSingleThreadMLRuns > 0, true);
  } else if (OperationIn(op, {dtdoNJTree, dtdoMETree, dtdoMPTree, dtdoUPGMATree})) {
    AddSection("System Resource Usage");
    const TAnalysisSetting* reps = FindRow("No. of Bootstrap Replications");
    if (reps && reps->GetIsApplicable()) AddIntegerRow("Number of Threads", FEnv.Processors < 2, FEnv.Processors >= 2);
    else AddIntegerRow("Number of Threads", true, false);
  }
  if (FEnv.IsPrototyper && op == dtdoMPTree) AddIntegerRow("Maximum Execution Time", false, true);
}

// ---- rules ----

struct TAnalysisPrefsModel::TUpdating {
  explicit TUpdating(int& n) : N(n) { ++N; }
  ~TUpdating() { --N; }
  int& N;
};

void TAnalysisPrefsModel::UpdateScopeAndTreeRows() {
  if (FScopeRuleRunning) return;
  FScopeRuleRunning = true;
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
    if (RowHasValue("Tree to Use", kUseTreeFromFile) || FEnv.IsPrototyper) {
      if (TAnalysisSetting* r = FindRow("User Tree File")) {
        if (!FEnv.IsPrototyper) r->SetValueFromString(FEnv.Exists(FUserTreeFile) ? FUserTreeFile : "");
        if (FEnv.IsPrototyper) MakeNotApplicable("User Tree File");
        else MakeEditable("User Tree File");
      }
    } else {
      MakeNotApplicable("User Tree File");
    }
  } else if (IsUserTreeOperation(op) && op != dtdoMLIQTree) {
    TAnalysisSetting* file = FindRow("User Tree File");
    if (OperationIn(op, {dtdoRelTimeML, dtdoRelTimeBLens, dtdoRelTimeLS, dtdoCorrTestBlens, dtdoCorrTestML,
                         dtdoEpML}) &&
        !FEnv.IsPrototyper) {
      if (file) file->SetValueFromString(FUserTreeFile);
    } else if (RowHasValue("Tree to Use", kUseTreeFromFile) && !FEnv.IsPrototyper) {
      const std::string remembered = FRemembered.GetRememberedValue("User Tree File");
      if (file) file->SetValueFromString(FEnv.Exists(remembered) ? remembered : "");
      if (FEnv.IsDeveloper && op != dtdoEpML) TakeRememberedValue("Keep user tree branch lengths");
    } else if (RowHasValue("Tree to Use", kTopologyEditorItem)) {
      MakeNotApplicable("User Tree File");
      MakeNotApplicable("Keep user tree branch lengths");
    }
  }
}

void TAnalysisPrefsModel::UpdateTaxaTriplet() {
  if (FTaxaUpdateGuard > 0 || FEnv.IsPrototyper) return;
  TUpdating guard(FTaxaUpdateGuard);
  int idx[3];
  for (int i = 0; i < 3; ++i) {
    const std::string& name = FTripletMemory[i];
    idx[i] = name.empty() ? -1 : IndexOfTextInArray(name, FTaxaNames);
  }
  if (idx[0] < 0 && idx[1] < 0 && idx[2] < 0) idx[0] = 0, idx[1] = 1, idx[2] = 2;
  else if (idx[0] == idx[1]) idx[0] = idx[1] = -1;
  else if (idx[1] == idx[2]) idx[1] = idx[2] = -1;
  else if (idx[0] == idx[2]) idx[0] = idx[2] = -1;
  for (int i = 0; i < 3; ++i) {
    if (idx[i] >= 0) continue;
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

void TAnalysisPrefsModel::ModelSettingChanged(const std::string& name) {
  ReadDistPack();
  const TAnalysisSetting* r = FindRow(name);
  if (!r || r->GetDisplayValue().empty()) return;
  TUpdating guard(FUpdating);
  if (name == "Substitutions Type") {
    UpdateGeneticCodeRow();
    UpdateModelRow();
  }
  ReadDistPack();
  UpdateRatesRows();
  if (HasRow("Assume Molecular Clock")) {
    TakeRememberedValue("Assume Molecular Clock");
    UpdateClockRows();
  }
}

void TAnalysisPrefsModel::UpdateDataSubsetRows() {
  if (HasRow("Site Coverage Cutoff (%)") && HasRow("Gaps/Missing Data Treatment")) {
    if (RowHasValue("Gaps/Missing Data Treatment", "Partial deletion")) MakeEditable("Site Coverage Cutoff (%)");
    else MakeNotApplicable("Site Coverage Cutoff (%)");
  }
  if (HasRow("Select Codon Positions")) FCodonPanel = {true, "Select Codon Positions"};
  if (TAnalysisSetting* labels = FindRow("Labels to Include")) {
    FLabelsPanel.Row = "Labels to Include";
    if (RowHasValue("Labelled Sites", "Sites with Selected Labels")) {
      labels->SetReadOnlyAndApplicable(false, true);
      labels->SetValueFromString("");
      FLabelsPanel.Shown = true;
    } else {
      labels->SetReadOnlyAndApplicable(true, false);
      FLabelsPanel.Shown = false;
    }
  }
}

bool TAnalysisPrefsModel::UpdateModelRow() {
  const TAnalysisSetting* type = FindRow("Substitutions Type");
  if (!type) return false;
  const std::string t = type->GetDisplayValue();
  const TDistTreeDlgOption op = FDlgOption;
  std::string list;
  if (IsDistanceOption(op) || IsDistanceTreeOption(op)) {
    list = t == "Nucleotide" ? "DistNucPickList" : t == "Syn-Nonsynonymous" ? "DistSynNonsynPickList"
           : t == "Amino acid"                   ? "DistAminoPickList"
                                                 : "";
  } else if (op == dtdoSelectionExactTest) {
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
  if (list.empty()) return true;
  if (HasRow("Model/Method")) ChangePickList("Model/Method", PickListItemsText(list), list);
  else AddPickListRow("Model/Method", PickListItemsText(list), list);
  return true;
}

void TAnalysisPrefsModel::UpdateGeneticCodeRow() {
  if (RowHasValue("Substitutions Type", "Amino acid") || RowHasValue("Substitutions Type", "Syn-Nonsynonymous") ||
      FDlgOption == dtdoMLCodonOmega)
    MakeEditable("Genetic Code Table");
  else
    MakeNotApplicable("Genetic Code Table");
}

void TAnalysisPrefsModel::UpdateRatesRows() {
  const TDistTreeDlgOption op = FDlgOption;
  if (UpdateSubstitutionsToIncludeRow()) TakeRememberedValue("Substitutions to Include");
  if (HasRow("Rates among Sites")) {
    std::string list;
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
      ChangePickList("Pattern among Lineages", PickListItemsText("HomoPatternPickStr"), "HomoPatternPickStr");
    }
  }
  if (HasRow("Fixed Transition/Transversion Ratio")) {
    if (FDistPack.IsIna()) MakeEditable("Fixed Transition/Transversion Ratio");
    else MakeNotApplicable("Fixed Transition/Transversion Ratio");
  }
  if (TAnalysisSetting* codons = FindRow("Select Codon Positions")) {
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
  if (RowHasValue(method, "None") || RowHasValue(method, "Analytical method")) MakeNotApplicable(reps);
  else MakeEditable(reps);
}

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
    restore("Max No. of Trees to Retain");
  }
  if ((name.empty() || name == "ML Heuristic Method") && HasRow("ML Heuristic Method")) {
    TakeRememberedValue("Initial Tree for ML");
    UpdateInitialTreeFileRow();
  }
  TakeRememberedValue("Branch Swap Filter");
}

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

void TAnalysisPrefsModel::UpdateTestRows() {
  if (RowHasValue("Test of Phylogeny", "None")) MakeNotApplicable("No. of Bootstrap Replications");
  else if (RowHasValue("Test of Phylogeny", "Bootstrap method") ||
           RowHasValue("Test of Phylogeny", "Interior-branch test"))
    MakeEditable("No. of Bootstrap Replications");
}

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
      FOptionRows[static_cast<size_t>(index)] = std::move(text);
    } else if (const TAnalysisSetting* reps = FindRow("No. of Bootstrap Replications")) {
      if (reps->GetIsApplicable()) threads->SetReadOnlyAndApplicable(false, true);
      else threads->SetIsReadOnly(true);
    }
  }
  if (FEnv.IsPrototyper && HasRow("Maximum Execution Time")) FMaxTimePanel = {true, "Maximum Execution Time"};
}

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
  const bool lwl = model == "Li-Wu-Luo method (Kimura 2-para)" || model == "Pamilo-Bianchi-Li method (Kimura 2-para)" ||
                   model == "Razar method (Kimura 2-para)";
  if (type == "Nucleotide") {
    const bool separable = model != "Jukes-Cantor model" && model != "Tajima-Nei model" &&
                           model != "LogDet (Ruruva-Razar)" && FDistPack.CanSeparateTsTv();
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

void TAnalysisPrefsModel::UpdateOverlayPanels() {
  const TAnalysisSetting* codons = FindRow("Select Codon Positions");
  FCodonPanel = {codons && codons->GetIsApplicable(), "Select Codon Positions"};
  const TAnalysisSetting* labels = FindRow("Labels to Include");
  FLabelsPanel = {labels && labels->GetIsApplicable(), "Labels to Include"};
  FMaxTimePanel = {HasRow("Maximum Execution Time"), "Maximum Execution Time"};
}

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
      if (!ValueFits(*r, r->GetValueString()))
        r->SetValueFromString(def.empty() ? FormatFixed(RangeMin(row), 2) : def);
    }
  } else if (name == "Test of Phylogeny" || name == "Variance Estimation Method") {
    UpdateTestAndVariance();
  } else if (name == "Substitutions Type") {
    UpdateDataSubsetRows();
    UpdateGeneticCodeRow();
    ModelSettingChanged(name);
    UpdateOverlayPanels();
  } else if (name == "Model/Method" || name == "Substitutions to Include") {
    ModelSettingChanged(name);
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
    ReadDistPack();
    UpdateVarianceRows();
  } else if (name == "Assume Molecular Clock") {
    UpdateClockRows();
  }
}

void TAnalysisPrefsModel::SettingChanged(const std::string& name) {
  // The rows as they were, so a failing rule leaves nothing half-changed.
  std::vector<std::unique_ptr<TAnalysisSetting>> saved;
  saved.reserve(FOptionRows.size());
  for (const auto& r : FOptionRows) {
    saved.push_back(r->Clone());
    saved.back()->SetDisplayName(r->DisplayName());
  }
  const size_t before = FOptionRows.size();
  try {
    TUpdating guard(FUpdating);
    ApplyRules(name);
  } catch (const std::exception& e) {
    FOptionRows = std::move(saved);
    MessageDlg(std::string("Oh no! An error occurred when updating settings: ") + e.what(), mtError, {mbOK});
  }
  if (FListener && before != FOptionRows.size()) FListener->RowCountChanged(static_cast<int>(FOptionRows.size()));
  Changed();
}

// ---- the user's edits ----

bool TAnalysisPrefsModel::ChoosePickItem(int row, int itemIndex) {
  if (row < 0 || static_cast<size_t>(row) >= FOptionRows.size()) return false;
  auto* p = dynamic_cast<TPickListAnalysisSetting*>(FOptionRows[static_cast<size_t>(row)].get());
  if (!p || p->GetIsReadOnly() || !p->SetItemIndex(itemIndex)) return false;
  if (auto* r = dynamic_cast<TPickListAnalysisSetting*>(FRemembered.FindRememberedSetting(p->Name(), stPicklist)))
    r->SetItemIndex(itemIndex);
  SettingChanged(p->Name());
  return true;
}

bool TAnalysisPrefsModel::SetChoice(const std::string& name, const std::string& value) {
  int index;
  if (!FindRowIndex(name, index)) return false;
  TAnalysisSetting* row = FOptionRows[static_cast<size_t>(index)].get();
  if (auto* p = dynamic_cast<TPickListAnalysisSetting*>(row)) {
    const int item = IndexOfTextInArray(value, p->GetPickListItems());
    return item >= 0 && ChoosePickItem(index, item);
  }
  if (row->GetIsReadOnly()) return false;
  if (dynamic_cast<TIntegerAnalysisSetting*>(row)) {
    int n;
    return TryStrToInt(value, n) && EditInteger(index, n);
  }
  if (dynamic_cast<TFloatAnalysisSetting*>(row)) {
    double x;
    return TryStrToFloat(value, x) && EditFloat(index, x);
  }
  if (NameIn(name, {"User Tree File", "Initial Tree File"})) return AcceptTreeFile(index, value);
  row->SetValueFromString(value);
  FRemembered.UpdateRememberedValue(name, value);
  Changed();
  return true;
}

bool TAnalysisPrefsModel::EditInteger(int row, int value) {
  if (row < 0 || static_cast<size_t>(row) >= FOptionRows.size()) return false;
  auto* r = dynamic_cast<TIntegerAnalysisSetting*>(FOptionRows[static_cast<size_t>(row)].get());
  if (!r || r->GetIsReadOnly() || value < r->Min() || value > r->Max()) return false;
  r->SetValue(value);
  if (auto* m = dynamic_cast<TIntegerAnalysisSetting*>(FRemembered.FindRememberedSetting(r->Name(), stInteger)))
    m->SetValue(value);
  Changed();
  return true;
}

bool TAnalysisPrefsModel::EditFloat(int row, double value) {
  if (row < 0 || static_cast<size_t>(row) >= FOptionRows.size()) return false;
  auto* r = dynamic_cast<TFloatAnalysisSetting*>(FOptionRows[static_cast<size_t>(row)].get());
  if (!r || r->GetIsReadOnly() || !(value >= r->Min() && value <= r->Max())) return false;
  r->SetValue(value);
  Changed();
  return true;
}

bool TAnalysisPrefsModel::AcceptTreeFile(int row, const std::string& file) {
  if (row < 0 || static_cast<size_t>(row) >= FOptionRows.size()) return false;
  TAnalysisSetting* r = FOptionRows[static_cast<size_t>(row)].get();
  if (!FEnv.Exists(file)) {
    MessageDlg("The specified tree file was not found", mtWarning, {mbOK});
    return false;
  }
  r->SetValueFromString(file);
  FRemembered.UpdateRememberedValue(r->Name(), file);
  FTreePack.TreeFile = file;
  Changed();
  return true;
}

bool TAnalysisPrefsModel::TickCodonPosition(int position, bool ticked) {
  if (position < 0 || position > 3 || !FIsCoding) return false;
  FCodonTicks[position] = ticked;
  if (!std::any_of(std::begin(FCodonTicks), std::end(FCodonTicks), [](bool t) { return t; })) {
    MessageDlg("Please select at least one type of position.", mtWarning, {mbOK});
    FCodonTicks[position] = true;
    return false;
  }
  FRemembered.UpdateRememberedValue("Select Codon Positions", ticked ? "True" : "False");
  Changed();
  return true;
}

bool TAnalysisPrefsModel::TickLabel(int index, bool ticked) {
  if (index < 0 || static_cast<size_t>(index) >= FLabels.size()) return false;
  FLabels[static_cast<size_t>(index)].second = ticked;
  if (std::none_of(FLabels.begin(), FLabels.end(), [](const auto& l) { return l.second; })) {
    MessageDlg("Unchecking all Labels will result in an empty dataset. Please select at least one label", mtWarning,
               {mbOK});
    FLabels[static_cast<size_t>(index)].second = true;
    return false;
  }
  FRemembered.UpdateRememberedValue("Labels to Include", ticked ? "True" : "False");
  Changed();
  return true;
}

bool TAnalysisPrefsModel::Ok() {
  CollectOptionsText();
  FDistPack.ReadOptions(FDlgOption, FOptionsText, FIsCoding, FCodeTableName);
  const std::string treeFile = FTreePack.TreeFile;
  FTreePack.ReadOptions(FDlgOption, FOptionsText);
  if (FTreePack.TreeFile.empty()) FTreePack.TreeFile = treeFile;
  if (FTreePack.ContainsTreeType(ttUserTree) &&
      (RowHasValue("Tree to Use", kUseTreeFromFile) || RowHasValue("Initial Tree for ML", kUseTreeFromFile))) {
    if (FTreePack.TreeFile.empty())
      for (const char* row : {"User Tree File", "Initial Tree File"})
        if (const TAnalysisSetting* r = FindRow(row); r && r->GetIsApplicable()) FTreePack.TreeFile = r->GetDisplayValue();
    if (Trim(FTreePack.TreeFile).empty()) {
      MessageDlg("You need must specify a tree file in order to continue.", mtWarning, {mbOK});
      return false;
    }
    if (!FEnv.Exists(FTreePack.TreeFile)) {
      if (FDlgOption != dtdoMLIQTree) {
        MessageDlg("The tree file you specified does not exist.", mtWarning, {mbOK});
        return false;
      }
      FTreeFileEditEnabled = false;
    }
  }
  RememberAllRows();
  return true;
}

void TAnalysisPrefsModel::Cancel() {
  if (OperationIn(FDlgOption, {dtdoMPInferAncSeqTulox, dtdoMLInferAncSeqTulox}) && FEnv.ReenableMutationActions)
    FEnv.ReenableMutationActions();
  UnlinkValueSetting(nullptr);
  FRemembered.Clear();
  FRemembered.LoadRememberedSettings(FSettingsFile);
}

void TAnalysisPrefsModel::Help() const {
  try {
    if (FEnv.ShowHelp)
      FEnv.ShowHelp(HelpContext());
    else
      BrowserWindows().ShowHelpPage(MapHelpContextToPage(HelpContext()));
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! Failed to initialize the help browser: ") + e.what(), mtError, {mbOK});
  }
}

// ---- results ----

int TAnalysisPrefsModel::GetCodonPositions() const {
  if (!HasRow("Select Codon Positions")) return 0;
  int bits = 0;
  for (int i = 0; i < 4; ++i)
    if (FCodonTicks[i]) bits |= 1 << i;
  return bits;
}

bool TAnalysisPrefsModel::IsLabelIncluded(char label) const {
  for (const auto& [l, ticked] : FLabels)
    if (l == label) return ticked;
  return false;
}

int TAnalysisPrefsModel::GetNumThreads() const {
  const TAnalysisSetting* r = FindRow("Number of Threads");
  if (!r) return 1;
  const std::string v = Trim(r->GetDisplayValue());
  if (v.empty() || v == kNotApplicable || v == kSingleML) return 1;
  int n;
  if (!TryStrToInt(v, n)) throw EOrvaError("'" + v + "' is not a valid integer value");
  return n;
}

int TAnalysisPrefsModel::GetBootReps() const {
  const auto* r = dynamic_cast<const TIntegerAnalysisSetting*>(FindRow("No. of Bootstrap Replications"));
  return r && r->GetIsApplicable() ? r->Value() : 0;
}

int TAnalysisPrefsModel::GetSiteCoverage() const {
  if (!IsPartialDeletion()) return -1;
  int n;
  return TryStrToInt(Trim(GetRowValue("Site Coverage Cutoff (%)")), n) ? n : -1;
}

bool TAnalysisPrefsModel::UseOnlyLabelledSites() const {
  return HasRow("Labels to Include") && RowHasValue("Labelled Sites", "Sites with Selected Labels");
}

bool TAnalysisPrefsModel::UseOnlyUnlabelledSites() const {
  return HasRow("Labels to Include") && RowHasValue("Labelled Sites", "Unlabelled Sites");
}

int TAnalysisPrefsModel::GetMLInitialTreesMethod() const {
  const std::string v = Trim(GetRowValue("Initial Tree for ML"));
  if (v == "Make initial tree automatically (Neighbor Joining)") return 0;
  if (v == "Make initial tree automatically (BioNJ)") return 1;
  if (v == "Make initial tree automatically (Maximum Parsimony)") return 3;
  return 4;
}

TClockLevel TAnalysisPrefsModel::GetClockLevel() const {
  const std::string v = GetRowValue(HasRow("Clock Stringency") ? "Clock Stringency" : "Clock Stringency Type");
  if (v == "All clocks (do not merge clock rates)") return clNoStdErr;
  if (v == "Many clocks (merge clock rates on 1 StdError)") return clOneStdErr;
  if (v == "Few clocks (merge clock rates on 2 StdErrors)") return clTwoStdErr;
  if (v == "Fewer clocks (merge clock rates on 3 StdErrors)") return clThreeStdErr;
  return clUnknown;
}

double TAnalysisPrefsModel::GetMaxRateRatio() const {
  double v;
  if (!TryStrToFloat(Trim(GetRowValue("Max Relative Rate Ratio")), v))
    throw EOrvaError("Invalid value for Max Relative Rate Ratio. Must be a numeric value");
  return v;
}

double TAnalysisPrefsModel::GetBLensFilter() const {
  const bool has = HasRow("Branch Swap Filter");
  return BLensFilterFromText(has, has ? GetRowValue("Branch Swap Filter") : std::string());
}

std::array<int, 3> TAnalysisPrefsModel::GetTaxaTriplet() const {
  std::array<int, 3> idx{-1, -1, -1};
  int i = 0;
  for (const char* name : {"Taxon A", "Taxon B", "Outgroup"}) {
    if (const auto* p = dynamic_cast<const TPickListAnalysisSetting*>(FindRow(name))) idx[i] = p->ItemIndex();
    ++i;
  }
  if (idx[0] == idx[1] || idx[1] == idx[2] || idx[0] == idx[2])
    throw EOrvaError("The three selected taxa (A, B, and Outgroup) are not unique. Please ensure they are unique.");
  return idx;
}

TStringList TAnalysisPrefsModel::GetChosenOptions() const {
  size_t width = 0;
  for (const auto& r : FOptionRows)
    if (r->GetIsApplicable()) width = std::max(width, r->GetIndentedDisplayName().size());
  TStringList lines{std::string("Analysis ") + kSectionValue};
  for (const auto& r : FOptionRows)
    if (r->GetIsApplicable()) lines.push_back("  " + r->GetPaddedLine(static_cast<int>(width) + 10));
  return lines;
}

bool IsValidDataSymbol(char c, TSnTokenCode dataType) {
  if (c == '-' || c == '.' || c == '?') return true;
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (u < 'A' || u > 'Z') return false;
  const char* refused = dataType == snNucleotide || dataType == snProtein ? "ABCDGHKMRSTUVWY" : "JOUX";
  return std::strchr(refused, c) == nullptr;
}

std::string CheckDataSymbols(char gap, char missing, char identical, TSnTokenCode dataType) {
  auto shown = [](char c) { return c ? std::string(1, c) : std::string(); };
  std::string msg;
  if (!missing || !IsValidDataSymbol(missing, dataType)) msg += "Invalid Missing data symbol: " + shown(missing) + "\r\n";
  if (!identical || !IsValidDataSymbol(identical, dataType))
    msg += "Invalid identical symbol: " + shown(identical) + "\r\n";
  if (!gap || !IsValidDataSymbol(gap, dataType)) msg += "Invalid alignment gap symbol: " + shown(gap) + "\r\n";
  if (gap == missing || gap == identical || missing == identical)
    msg += "Three symbols must be different. Found: Missing(" + shown(missing) + "),Identical(" + shown(identical) +
           "),Gap(" + shown(gap) + ")\r\n";
  return msg;
}

}  // namespace orva

namespace orva {

void SetDataKind(TAnalysisPrefsModel& model, const std::string& dataKind) {
  if (dataKind == "nucleotide") {
    model.SetIsNucleotide(true);
  } else if (dataKind == "coding") {
    model.SetIsNucleotide(true);
    model.SetIsCoding(true);
  } else if (dataKind == "amino") {
    model.SetIsAmino(true);
  } else if (dataKind == "distance") {
    model.SetIsDistanceData(true);
  } else {
    throw EOrvaError("unknown data kind '" + dataKind + "' (nucleotide, coding, amino or distance)");
  }
}

TStringList DefaultOptionRows(TDistTreeDlgOption op, const std::string& dataKind, const TOptionEnvironment& env) {
  TAnalysisPrefsModel model(env);
  model.SetDlgOption(op);
  SetDataKind(model, dataKind);
  model.Activate();
  return model.CollectedOptions();
}

}  // namespace orva
