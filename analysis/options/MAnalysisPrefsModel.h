#pragma once
// The analysis preferences as a model without windows: for one analysis operation and the kind of
// data, the option rows to offer (in order, with their defaults, ranges and remembered values),
// the rules by which one choice changes the others, the editor events, and OK and Cancel on the
// remembered values. A window only shows the rows and forwards the user's edits; it hears of
// changes through IPrefsModelListener.
//
// Typical use: configure (SetDlgOption, SetIsNucleotide, ...), Activate(), then ChoosePickItem /
// SetChoice and the other events, Ok() or Cancel(), Close() (saves the remembered values).
//
// The class is written in three files: MAnalysisPrefsModel.cpp (configuration, rows, activation,
// the user's edits, results), MAnalysisPrefsModelRows.cpp (which rows an analysis offers) and
// MAnalysisPrefsModelRules.cpp (how one choice changes the others).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisSetting.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MOptionCatalogue.h"
#include "analysis/options/MRememberedSettings.h"
#include "analysis/options/MTreePack.h"
#include "core/KeywordConsts.h"
#include "core/OrvaConsts.h"

namespace orva {

class IPrefsModelListener {
 public:
  virtual ~IPrefsModelListener() = default;
  virtual void RowsChanged() = 0;               // values or flags of rows changed
  virtual void RowCountChanged(int count) = 0;  // rows were added or removed
};

// One of the panels laid over a row's setting cell.
struct TOverlayPanel {
  bool Shown = false;
  std::string Row;  // the row it sits on
};

// The section-row value and the indentation of a new row by its name.
inline constexpr const char* kSectionValue = "====================";
int IndentLevelFor(const std::string& name);

class TAnalysisPrefsModel {
 public:
  explicit TAnalysisPrefsModel(TOptionEnvironment env);
  ~TAnalysisPrefsModel();
  TAnalysisPrefsModel(const TAnalysisPrefsModel&) = delete;
  TAnalysisPrefsModel& operator=(const TAnalysisPrefsModel&) = delete;

  void SetListener(IPrefsModelListener* listener) { FListener = listener; }
  TOptionEnvironment& Environment() { return FEnv; }

  // ---- configuration, set before Activate ----
  void SetDlgOption(TDistTreeDlgOption op) { FDlgOption = op; }
  TDistTreeDlgOption DlgOption() const { return FDlgOption; }
  void SetIsNucleotide(bool value);
  void SetIsCoding(bool value);
  void SetIsAmino(bool value);
  void SetHasGroups(bool value) { FHasGroups = value; }
  void SetHasLabels(bool value);
  void AddLabel(char label);
  void SetIsDistanceData(bool value);
  void SetTaxaNames(const TStringList& names);
  // A tree file chosen before the preferences (a wizard step).
  void SetUserTreeFile(const std::string& file) { FUserTreeFile = file; }
  // The code chosen in the main window, for packs whose options name none.
  void SetCurrentCodeTableName(const std::string& name) { FCodeTableName = name; }

  // Rebuilds every row for the configured operation and applies the rules once. An exception is
  // reported with "Oh no! An error  occurred when setting up the options dialog: ".
  void Activate();

  // ---- rows ----
  const std::vector<std::unique_ptr<TAnalysisSetting>>& Rows() const { return FOptionRows; }
  TAnalysisSetting* FindRow(const std::string& name) const;
  bool FindRowIndex(const std::string& name, int& index) const;
  bool HasRow(const std::string& name) const { return FindRow(name) != nullptr; }
  std::string GetRowValue(const std::string& name) const;
  bool RowHasValue(const std::string& name, const std::string& value) const;
  void AddStringRow(const std::string& name, const std::string& value, bool readOnly, bool applicable);
  void AddIntegerRow(const std::string& name, bool readOnly, bool applicable);
  void AddFloatRow(const std::string& name, bool readOnly, bool applicable);
  void AddPickListRow(const std::string& name, const std::string& itemsText, const std::string& pickListName);
  void ChangePickList(const std::string& name, const std::string& itemsText, const std::string& pickListName);
  void SetRowValue(const std::string& name, const std::string& text, const std::string& itemsMode = "");
  // Refills OptionsText with the Name=value line of every row.
  void CollectOptionsText();
  const TStringList& OptionsText() const { return FOptionsText; }
  // The row lines as the packs read them, collected now.
  TStringList CollectedOptions() {
    CollectOptionsText();
    return FOptionsText;
  }
  void RememberAllRows();
  TRememberedSettings& Remembered() { return FRemembered; }

  // ---- the user's edits ----
  // A pick-list choice on the row at Index, then the rules for it; false when refused.
  bool ChoosePickItem(int row, int itemIndex);
  // The same by row name and item text (the runner's Name=Value); false when there is no such
  // row or item, or the row is read-only.
  bool SetChoice(const std::string& name, const std::string& value);
  bool EditInteger(int row, int value);
  bool EditFloat(int row, double value);
  // Typed text the number row at Row cannot take (out of its range, or no number): says so and
  // what the setting stays.
  void RefuseNumber(int row, const std::string& typed) const;
  // A tree file accepted by the file editor; refused with "The specified tree file was not
  // found" when it does not exist.
  bool AcceptTreeFile(int row, const std::string& file);
  // Codon positions 0..3 (1st, 2nd, 3rd, noncoding); emptying them is refused with a message.
  bool TickCodonPosition(int position, bool ticked);
  bool TickLabel(int index, bool ticked);
  void TickMaxRuntime(bool ticked) { FMaxRuntimeTicked = ticked; }
  // The text of the hours box (options files write it as it stands).
  void SetMaxRuntimeText(const std::string& text) { FMaxRuntimeText = text; }
  const std::string& MaxRuntimeText() const { return FMaxRuntimeText; }
  bool MaxRuntimeTicked() const { return FMaxRuntimeTicked; }
  bool MaxRuntimeEditEnabled() const { return FMaxRuntimeTicked; }

  // The rules for a changed row (run by the events above). An exception is reported once with
  // "Oh no! An error occurred when updating settings: " and the rows stay as they were.
  void SettingChanged(const std::string& name);

  // OK: checks the tree file, derives the packs, remembers every row. False when the dialog
  // stays open (a message was shown).
  bool Ok();
  // Cancel: forgets the visit (the remembered values come back from the file).
  void Cancel();
  // Help: the page of the analysis's help context, through the environment.
  // A failing help browser is reported with "Oh no! Failed to initialize the help browser: ".
  void Help() const;
  // False once OK accepted a missing tree file for IQ-TREE (which is given none then); true again
  // at each activation.
  bool TreeFileEditEnabled() const { return FTreeFileEditEnabled; }
  // Closing: the remembered values go to the settings file.
  void Close() { FRemembered.SaveRememberedSettings(FSettingsFile); }
  // The remembered-settings file ("" for the private one); loaded now.
  void LoadRemembered(const std::string& settingsFile = "");

  // ---- results ----
  const TDistPack& DistPack() const { return FDistPack; }
  const TTreePack& TreePack() const { return FTreePack; }
  int GetCodonPositions() const;
  bool IsLabelIncluded(char label) const;
  const std::vector<std::pair<char, bool>>& Labels() const { return FLabels; }
  const bool* CodonTicks() const { return FCodonTicks; }
  const TOverlayPanel& CodonPositionsPanel() const { return FCodonPanel; }
  const TOverlayPanel& LabelsPanel() const { return FLabelsPanel; }
  const TOverlayPanel& MaxExecutionTimePanel() const { return FMaxTimePanel; }
  int GetNumThreads() const;
  int GetBootReps() const;
  bool IsCompleteDeletion() const { return RowHasValue("Gaps/Missing Data Treatment", "Complete deletion"); }
  bool IsPartialDeletion() const { return RowHasValue("Gaps/Missing Data Treatment", "Partial deletion"); }
  bool IsPairwiseDeletion() const { return RowHasValue("Gaps/Missing Data Treatment", "Pairwise deletion"); }
  // The coverage cutoff under partial deletion; -1 otherwise or when the row holds no number.
  int GetSiteCoverage() const;
  bool UseOnlyLabelledSites() const;
  bool UseOnlyUnlabelledSites() const;
  // 0 NJ, 1 BioNJ, 3 parsimony, 4 any other choice (a tree from a file or the editor).
  int GetMLInitialTreesMethod() const;
  TClockLevel GetClockLevel() const;
  bool GetMergeRates() const { return false; }
  // Raises "Invalid value for Max Relative Rate Ratio. Must be a numeric value".
  double GetMaxRateRatio() const;
  // The swap filter's threshold; -1 without the row; raises "Invalid Branch length filter selected".
  double GetBLensFilter() const;
  // Indexes into the taxa of "Taxon A", "Taxon B" and "Outgroup"; raises when two are equal.
  std::array<int, 3> GetTaxaTriplet() const;
  // The run's option summary: "Analysis ====================", then every applicable row.
  TStringList GetChosenOptions() const;
  bool IsRecodeBases() const { return false; }
  std::string GetRecodeScheme() const { return ""; }
  int HelpContext() const { return HelpContextFor(FDlgOption); }
  std::string AnalysisCaption() const { return AnalysisTitle(FDlgOption); }

 private:
  struct TUpdating;
  void Changed();
  void AddRow(std::unique_ptr<TAnalysisSetting> row);
  void ReplaceRow(size_t index, std::unique_ptr<TAnalysisSetting> row);
  void UnlinkValueSetting(const TAnalysisSetting* entry);
  std::unique_ptr<TPickListAnalysisSetting> NewPickListRow(const std::string& name, const std::string& itemsText,
                                                           const std::string& pickListName);
  bool ValueFits(const TAnalysisSetting& row, const std::string& value) const;
  void TakeRememberedValue(const std::string& name);
  void MakeNotApplicable(const std::string& name);
  void MakeEditable(const std::string& name);
  void ReadDistPack();

  // builders
  void AddAnalysisHeader();
  void AddScopeAndTreeRows();
  void AddReltimeRows();
  void AddMethodAndTestRows();
  void AddVarianceRows();
  void AddSubstitutionModelRows();
  void AddSubstitutionsTypeRow();
  void AddGeneticCodeRow();
  void AddDataSubsetRows();
  void AddTreeInferenceRows();
  void AddResourceRows();
  void AddSection(const std::string& name) { AddStringRow(name, kSectionValue, true, true); }
  void AddPickList(const std::string& name, const std::string& list) {
    AddPickListRow(name, PickListItemsText(list, FEnv.IsPrototyper), list);
  }

  // rules
  void UpdateScopeAndTreeRows();     // A1
  void UpdateTaxaTriplet();
  void ModelSettingChanged(const std::string& name);  // A2
  void UpdateDataSubsetRows();       // A3
  bool UpdateModelRow();             // A4
  void UpdateGeneticCodeRow();       // A5
  void UpdateRatesRows();            // A6
  void UpdateTestAndVariance();      // A7
  void UpdateVarianceRows();         // A8
  void UpdateTreeSearchRows(const std::string& name);  // A9
  void UpdateInitialTreeFileRow();   // A10
  void UpdateClockRows();            // A11
  void UpdateTestRows();             // A12
  void UpdateThreadsRow();           // A13
  bool UpdateSubstitutionsToIncludeRow();  // A14
  void UpdateOverlayPanels();
  void ApplyRules(const std::string& name);

  TOptionEnvironment FEnv;
  IPrefsModelListener* FListener = nullptr;
  std::vector<std::unique_ptr<TAnalysisSetting>> FOptionRows;
  TRememberedSettings FRemembered;
  std::string FSettingsFile;
  TDistTreeDlgOption FDlgOption = dtdoPairwiseDist;
  bool FIsCoding = false, FIsNucleotide = false, FIsAmino = false, FIsDistanceData = false;
  bool FHasGroups = false, FHasLabels = false, FHasSeqData = false;
  TStringList FTaxaNames;
  std::string FTaxaPickListString;
  std::string FUserTreeFile;
  std::string FCodeTableName = "Standard";
  TDistPack FDistPack;
  TTreePack FTreePack;
  TStringList FOptionsText;
  int FUpdating = 0;
  int FTaxaUpdateGuard = 0;
  std::string FTripletMemory[3];  // the taxa remembered before the triplet rows were rebuilt
  bool FScopeRuleRunning = false;
  bool FCodonTicks[4] = {true, true, true, true};
  std::vector<std::pair<char, bool>> FLabels;
  TOverlayPanel FCodonPanel, FLabelsPanel, FMaxTimePanel;
  bool FMaxRuntimeTicked = false;
  std::string FMaxRuntimeText;
  bool FTreeFileEditEnabled = true;
};

}  // namespace orva

namespace orva {

// The symbols of an options file (prototype mode): the message lines (CR LF) for invalid or equal
// symbols, empty when all is well. An empty symbol (0) is invalid.
std::string CheckDataSymbols(char gap, char missing, char identical, TSnTokenCode dataType);
bool IsValidDataSymbol(char c, TSnTokenCode dataType);

// Configures the model for "nucleotide", "coding", "amino" or "distance" data; EOrvaError for
// another kind.
void SetDataKind(TAnalysisPrefsModel& model, const std::string& dataKind);
// The option rows an analysis runs with when the user changes nothing (nothing remembered), as
// Name=value lines the packs read: the defaults of one operation on one kind of data ("nucleotide",
// "coding", "amino" or "distance"). Raises EOrvaError for another kind.
TStringList DefaultOptionRows(TDistTreeDlgOption op, const std::string& dataKind, const TOptionEnvironment& env);

}  // namespace orva
