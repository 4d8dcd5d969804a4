/*
 * Builds the rows of an analysis options dialog, applies the user's edits to them and turns them
 * into the settings an analysis runs with. The data kind, taxa, labels, operation and remembered
 * settings are set first; Activate then builds the rows anew and runs the update rules over them.
 * Edits change a row and notify the listener, and Ok writes the rows as text into the distance and
 * tree packs. The result getters look rows up by name and have an answer or an error ready for a
 * row that is absent. Pick-list rows can point into the remembered settings, so those links are
 * cut before that store is cleared.
 */
#include "analysis/options/MAnalysisPrefsModel.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "analysis/options/MAnalysisPrefsModelItems.h"
#include "analysis/options/MBLensFilter.h"
#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IUserDialogs.h"
#include "core/MHelpContext.h"
#include "core/MNumberFormat.h"

namespace orva {

using namespace prefsmodel;

// Depth of a row in the list: 0 for section headers, 2 for details of the row above, 1 for a name
// in neither list. A new row therefore lands at level 1 unless its name is added here.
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
  // Nucleotide and amino are set as opposites here and in SetIsAmino, so passing false turns amino
  // on. SetIsDistanceData(true) is what clears both.
  FIsNucleotide = value;
  FIsAmino = !value;
}
// Coding holds only on top of nucleotide data, so SetIsNucleotide must come first: on amino data
// SetIsCoding(true) leaves the flag false.
void TAnalysisPrefsModel::SetIsCoding(bool value) { FIsCoding = value && FIsNucleotide; }
void TAnalysisPrefsModel::SetIsAmino(bool value) {
  FIsAmino = value;
  FIsNucleotide = !value;
  if (value) FIsCoding = false;
}
// Either value empties the label list, so this call has to come before the AddLabel calls.
void TAnalysisPrefsModel::SetHasLabels(bool value) {
  FHasLabels = value;
  FLabels.clear();
}
// A new label starts ticked.
void TAnalysisPrefsModel::AddLabel(char label) { FLabels.emplace_back(label, true); }
void TAnalysisPrefsModel::SetIsDistanceData(bool value) {
  // With all three sequence flags off, Activate finds no sequence data and adds no data subset
  // rows. Passing false does not bring the flags back.
  FIsDistanceData = value;
  if (value) FIsNucleotide = FIsAmino = FIsCoding = false;
}

// Entries may carry a second part after '=': "Human=Ape" becomes "Human {Ape}", "Human=" becomes
// "Human", and an entry without '=' is kept whole. Only the first '=' splits, so "a=b=c" gives "a
// {b=c}".
void TAnalysisPrefsModel::SetTaxaNames(const TStringList& names) {
  FTaxaNames.clear();
  // In prototype mode the list stays empty whatever names are passed.
  if (FEnv.IsPrototyper) return;
  for (const std::string& e : names) {
    const size_t eq = e.find('=');
    if (eq == std::string::npos) FTaxaNames.push_back(e);
    else if (eq + 1 == e.size()) FTaxaNames.push_back(e.substr(0, eq));
    else FTaxaNames.push_back(e.substr(0, eq) + " {" + e.substr(eq + 1) + "}");
  }
}

void TAnalysisPrefsModel::LoadRemembered(const std::string& settingsFile) {
  // The path is kept because Cancel reloads the remembered settings from it. Loading has to
  // precede Activate, since rows take their remembered values while they are added.
  FSettingsFile = settingsFile;
  FRemembered.LoadRememberedSettings(settingsFile);
}

void TAnalysisPrefsModel::Changed() {
  if (FListener) FListener->RowsChanged();
}

// ---- rows ----

TAnalysisSetting* TAnalysisPrefsModel::FindRow(const std::string& name) const {
  // The name is the row's key. If two rows had the same name, the first would be found.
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

// A missing row reads as an empty text, the same as a row that displays nothing; use HasRow or
// FindRow where the difference matters.
std::string TAnalysisPrefsModel::GetRowValue(const std::string& name) const {
  const TAnalysisSetting* r = FindRow(name);
  return r ? r->GetDisplayValue() : "";
}

// A missing row matches no value, not even the empty one.
bool TAnalysisPrefsModel::RowHasValue(const std::string& name, const std::string& value) const {
  const TAnalysisSetting* r = FindRow(name);
  return r && r->GetDisplayValue() == value;
}

void TAnalysisPrefsModel::AddRow(std::unique_ptr<TAnalysisSetting> row) {
  // The row is remembered before the move, because the pointer is null afterwards.
  FRemembered.RememberSetting(*row);
  FOptionRows.push_back(std::move(row));
}

// Rows and remembered clones may point at a value entry that is about to go.
void TAnalysisPrefsModel::UnlinkValueSetting(const TAnalysisSetting* entry) {
  // A null entry unlinks each pick-list row, otherwise only the rows linked to that entry. Rows
  // hold plain pointers, so this must run before the entry is destroyed.
  for (auto& r : FOptionRows)
    if (auto* p = dynamic_cast<TPickListAnalysisSetting*>(r.get()); p && (!entry || p->ValueSetting() == entry))
      p->SetValueSetting(nullptr);
}

// Numbers must parse and lie within the row's limits, both ends included: with limits 1 to 10,
// "10" fits and "11" does not. A pick list needs a matching item, and other kinds of row take any
// text.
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
  // A remembered text replaces the given one only in an editable row. "Statistical Method" is left
  // out, so it shows what the caller passed.
  if (const TAnalysisSetting* r = FRemembered.FindRememberedSetting(name, stString);
      r && !readOnly && name != "Statistical Method")
    row->CopyNameAndValue(*r);
  AddRow(std::move(row));
}

// The order matters: limits first, then the default, then the remembered number, because the last
// two are checked against the limits.
void TAnalysisPrefsModel::AddIntegerRow(const std::string& name, bool readOnly, bool applicable) {
  auto row = std::make_unique<TIntegerAnalysisSetting>(IndentLevelFor(name));
  row->SetName(name);
  if (readOnly) row->SetIsReadOnly(true);
  row->SetIsApplicable(applicable);
  if (HasLimits(name)) {
    row->SetMin(static_cast<std::int32_t>(RangeMin(name)));
    // The flag passed to RangeMax is true without an "MP Search Method" row or when that row says
    // SPR or TBR. The row must already be in the list by now for its choice to count.
    row->SetMax(static_cast<std::int32_t>(
        RangeMax(name, !HasRow("MP Search Method") || RowHasValue("MP Search Method", "Subtree-Pruning-Regrafting (SPR)") ||
                           RowHasValue("MP Search Method", "Tree-Bisection-Reconnection (TBR)"))));
    row->SetIncrement(static_cast<std::int32_t>(RangeIncrement(name)));
    // Limits from the environment replace both ends of the range, and do so before the default is
    // clamped to it.
    for (const auto& [widened, limits] : FEnv.WidenedLimits)
      if (widened == name) {
        row->SetMin(static_cast<std::int32_t>(limits.first));
        row->SetMax(static_cast<std::int32_t>(limits.second));
      }
  }
  int n;
  const std::string def = DefaultValueFor(name, "", FEnv);
  // A default outside the limits is pulled to the nearer end: 500 in a range of 1 to 100 becomes
  // 100.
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
  // Only a row with a known range gets a default here. Without one that can be parsed it starts at
  // RangeMin, which is the unwidened lower limit.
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
  // The casts hold because the lookup asks for the stFloat type. A remembered number outside the
  // limits is dropped, and so is a NaN, which fails both comparisons.
  if (const TAnalysisSetting* r = FRemembered.FindRememberedSetting(name, stFloat);
      r && static_cast<const TFloatAnalysisSetting*>(r)->Value() >= row->Min() &&
      static_cast<const TFloatAnalysisSetting*>(r)->Value() <= row->Max())
    row->SetValue(static_cast<const TFloatAnalysisSetting*>(r)->Value());
  AddRow(std::move(row));
}

// With a pick list name the choice lives in a remembered entry of that name, so rows built with
// the same name share one choice. Without it the row holds its own value, starting from the
// default.
std::unique_ptr<TPickListAnalysisSetting> TAnalysisPrefsModel::NewPickListRow(const std::string& name,
                                                                             const std::string& itemsText,
                                                                             const std::string& pickListName) {
  auto row = std::make_unique<TPickListAnalysisSetting>(IndentLevelFor(name), pickListName);
  row->SetNameAndPickList(name, itemsText);
  TStringAnalysisSetting* entry = nullptr;
  if (!pickListName.empty()) {
    entry = dynamic_cast<TStringAnalysisSetting*>(FRemembered.FindRememberedSetting(pickListName, stPickListValue));
    // First use of this pick list name: an entry with the list's default is stored and then looked
    // up again, because the row must point at the stored entry and not at the local one, which
    // ends with this block.
    if (!entry) {
      TPickListValueSetting fresh(1);
      fresh.SetNameAndValue(pickListName, row->GetDefaultPickValue());
      FRemembered.RememberSetting(fresh);
      entry = dynamic_cast<TStringAnalysisSetting*>(FRemembered.FindRememberedSetting(pickListName, stPickListValue));
    }
    // A remembered choice that is not among the items falls back to the list's default.
    if (entry && !ValueFits(*row, entry->GetValueString())) entry->SetStringValue(row->GetDefaultPickValue());
    row->SetValueSetting(entry);
    // The choice is now kept under the pick list name, so a choice remembered under the row's own
    // name is dropped.
    FRemembered.ForgetRememberedSetting(name);
  }
  if (entry) {
    row->SetValue(entry->GetValueString());
  } else {
    // A default that is not among the items is ignored, and the row keeps what SetNameAndPickList
    // gave it.
    const std::string def = DefaultValueFor(name, pickListName, FEnv);
    if (!def.empty() && ValueFits(*row, def)) row->SetValue(def);
  }
  return row;
}

// The old row is destroyed by the assignment, so pointers to it taken earlier must not be used
// afterwards.
void TAnalysisPrefsModel::ReplaceRow(size_t index, std::unique_ptr<TAnalysisSetting> row) {
  FRemembered.RememberSetting(*row);
  FOptionRows[index] = std::move(row);
}

// An existing row of that name is replaced where it stands, which keeps its position and the row
// count; otherwise the new row goes to the end.
void TAnalysisPrefsModel::AddPickListRow(const std::string& name, const std::string& itemsText,
                                         const std::string& pickListName) {
  int index;
  const bool existed = FindRowIndex(name, index);
  auto row = NewPickListRow(name, itemsText, pickListName);
  if (existed) ReplaceRow(static_cast<size_t>(index), std::move(row));
  else AddRow(std::move(row));
}

// Gives a row a new list of items; an unknown name is ignored. A row of another kind is replaced
// by a pick-list row, and a row that is one already is changed in place.
void TAnalysisPrefsModel::ChangePickList(const std::string& name, const std::string& itemsText,
                                         const std::string& pickListName) {
  int index;
  if (!FindRowIndex(name, index)) return;
  auto* p = dynamic_cast<TPickListAnalysisSetting*>(FOptionRows[static_cast<size_t>(index)].get());
  if (!p) {
    FRemembered.ForgetRememberedSetting(name);
    auto row = NewPickListRow(name, itemsText, pickListName);
    // The pointer is taken before the move. The object lives on in FOptionRows, so it stays good
    // for the steps below.
    p = row.get();
    ReplaceRow(static_cast<size_t>(index), std::move(row));
  } else {
    p->SetPickListString(itemsText);
    p->SetPickListName(pickListName);
    FRemembered.RememberSetting(*p);
  }
  if (pickListName.empty()) return;
  // The shared entry is stored with the row's present value, and the link is looked up only after
  // that, so the row points at the entry the store now holds.
  TPickListValueSetting value(1);
  value.SetNameAndValue(pickListName, p->Value());
  FRemembered.RememberSetting(value);
  p->SetValueSetting(
      dynamic_cast<TStringAnalysisSetting*>(FRemembered.FindRememberedSetting(pickListName, stPickListValue)));
}

void TAnalysisPrefsModel::SetRowValue(const std::string& name, const std::string& text, const std::string& itemsMode) {
  TAnalysisSetting* r = FindRow(name);
  if (!r) return;
  // The row is remembered as it was before the change, so TakeRememberedValue can bring the
  // earlier value back.
  FRemembered.RememberSetting(*r);
  // With a non-empty mode the text is a new list of items rather than a value, and a row that is
  // not a pick list ignores it.
  if (itemsMode.empty()) r->SetValueFromString(text);
  else if (auto* p = dynamic_cast<TPickListAnalysisSetting*>(r)) p->SetPickListString(text);
}

// A snapshot in row order. Later edits are not in it until this runs again, which is why
// ReadDistPack and Ok call it first.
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
  // The row stays as it is when nothing usable is remembered: no text, the not-applicable marker,
  // or a value the present row cannot take, such as a pick item its list no longer holds.
  if (v.empty() || v == kNotApplicable || !ValueFits(*r, v)) return;
  // A fixed text row keeps its text: a remembered one belongs to another analysis.
  if (r->GetSettingType() == stString && r->GetIsReadOnly()) return;
  const bool ro = r->GetIsReadOnly(), ap = r->GetIsApplicable();
  r->SetValueFromString(v);
  r->SetReadOnlyAndApplicable(ro, ap);
}

// A row marked this way is left out of GetChosenOptions, and for the bootstrap row GetBootReps
// answers 0.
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
    // The links are cut and the rows dropped before anything is added, so each activation starts
    // from an empty list and a reset distance pack.
    UnlinkValueSetting(nullptr);
    FOptionRows.clear();
    FDistPack.Reset();
    FTreeFileEditEnabled = true;
    FHasSeqData = FIsNucleotide || FIsAmino;
    // On for the whole build and switched off on success and in the handler alike, so a failed
    // build does not leave it set.
    FUpdating = 1;
    AddAnalysisHeader();
    AddScopeAndTreeRows();
    AddMethodAndTestRows();
    AddVarianceRows();
    AddSubstitutionModelRows();
    if (FHasSeqData) AddDataSubsetRows();
    AddTreeInferenceRows();
    AddResourceRows();

    // The rules run only after the rows are added. Helpers such as MakeNotApplicable skip a name
    // they do not find, so a rule run too early would do nothing and give no sign of it.
    UpdateScopeAndTreeRows();
    UpdateTestRows();
    UpdateDataSubsetRows();
    ModelSettingChanged("Substitutions Type");
    UpdateTreeSearchRows("");
    UpdateClockRows();
    UpdateThreadsRow();
    UpdateOverlayPanels();
    FUpdating = 0;
    // The Z test needs its distance pack before the user presses OK: it is read from the finished
    // rows, and then the variance rows are updated.
    if (FDlgOption == dtdoSelectionZTest) {
      ReadDistPack();
      UpdateVarianceRows();
    }
  } catch (const std::exception& e) {
    // The error is shown and not passed on, so callers get no exception, and the rows added before
    // it stay in the list.
    FUpdating = 0;
    MessageDlg(std::string("Oh no! An error  occurred when setting up the options dialog: ") + e.what(), mtError,
               {mbOK});
  }
  // The count is reported only when it differs from the one before the rebuild, and ahead of the
  // general notice. Going from 12 rows to 12 sends RowsChanged alone.
  if (FListener && before != FOptionRows.size()) FListener->RowCountChanged(static_cast<int>(FOptionRows.size()));
  Changed();
}


// ---- the user's edits ----

bool TAnalysisPrefsModel::ChoosePickItem(int row, int itemIndex) {
  // False means nothing was changed: the row index is out of range, the row is no pick list or is
  // read-only, or it refuses the item index.
  if (row < 0 || static_cast<size_t>(row) >= FOptionRows.size()) return false;
  auto* p = dynamic_cast<TPickListAnalysisSetting*>(FOptionRows[static_cast<size_t>(row)].get());
  if (!p || p->GetIsReadOnly() || !p->SetItemIndex(itemIndex)) return false;
  // The remembered copy follows before the rules run, so a rule that takes the remembered value
  // finds the new choice.
  if (auto* r = dynamic_cast<TPickListAnalysisSetting*>(FRemembered.FindRememberedSetting(p->Name(), stPicklist)))
    r->SetItemIndex(itemIndex);
  SettingChanged(p->Name());
  return true;
}

// Sets a row from text by its kind: pick-list text is turned into an item index, numbers are
// parsed and go through EditInteger or EditFloat, and their checks apply. False means the value
// was refused.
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
  // These two names go through AcceptTreeFile because the file must exist and its path must also
  // reach the tree pack.
  if (NameIn(name, {"User Tree File", "Initial Tree File"})) return AcceptTreeFile(index, value);
  row->SetValueFromString(value);
  FRemembered.UpdateRememberedValue(name, value);
  Changed();
  return true;
}

// A number outside the limits is refused, not clamped as a default is. No message is shown here;
// RefuseNumber gives one.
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

// Only shows the message and leaves the row alone. With limits 1 to 10 and a present value of 5,
// typing "x" reads: takes a whole number from 1 to 10, not "x"; it stays 5. Rows that are not
// numbers get no message.
void TAnalysisPrefsModel::RefuseNumber(int row, const std::string& typed) const {
  if (row < 0 || static_cast<size_t>(row) >= FOptionRows.size()) return;
  const TAnalysisSetting* r = FOptionRows[static_cast<size_t>(row)].get();
  std::string range;
  if (const auto* i = dynamic_cast<const TIntegerAnalysisSetting*>(r))
    range = "a whole number from " + std::to_string(i->Min()) + " to " + std::to_string(i->Max());
  else if (const auto* f = dynamic_cast<const TFloatAnalysisSetting*>(r))
    range = "a number from " + FormatFixed(f->Min(), f->Precision()) + " to " + FormatFixed(f->Max(), f->Precision());
  else
    return;
  MessageDlg(r->Name() + " takes " + range + ", not \"" + typed + "\"; it stays " + r->GetDisplayValue() + ".",
             mtWarning, {mbOK});
}

bool TAnalysisPrefsModel::EditFloat(int row, double value) {
  if (row < 0 || static_cast<size_t>(row) >= FOptionRows.size()) return false;
  auto* r = dynamic_cast<TFloatAnalysisSetting*>(FOptionRows[static_cast<size_t>(row)].get());
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!r || r->GetIsReadOnly() || !(value >= r->Min() && value <= r->Max())) return false;
  r->SetValue(value);
  Changed();
  return true;
}

// Checks the row index and that the file exists, but not which row it is, so the caller must pass
// a tree file row. When the file is not found, row and tree pack keep their values.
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
  // The tick is set first and then tested together with the other three. Unticking the last one is
  // undone and answers false, so this method cannot leave the set empty.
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

// Same rule as for codon positions: at least one label stays ticked, and unticking the last one is
// undone with a message.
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

// False means a message was shown and the rows were not remembered; the packs have been read by
// then. Each call collects the rows again, so it can be repeated after a correction.
bool TAnalysisPrefsModel::Ok() {
  CollectOptionsText();
  FDistPack.ReadOptions(FDlgOption, FOptionsText, FIsCoding, FCodeTableName);
  // Reading the options may leave the tree file empty, so the path AcceptTreeFile stored is saved
  // first and put back in that case.
  const std::string treeFile = FTreePack.TreeFile;
  FTreePack.ReadOptions(FDlgOption, FOptionsText);
  if (FTreePack.TreeFile.empty()) FTreePack.TreeFile = treeFile;
  if (FTreePack.ContainsTreeType(ttUserTree) &&
      (RowHasValue("Tree to Use", kUseTreeFromFile) || RowHasValue("Initial Tree for ML", kUseTreeFromFile))) {
    // With no path in the pack, the applicable file rows are asked. The loop does not stop at the
    // first, so "Initial Tree File" wins when both rows apply.
    if (FTreePack.TreeFile.empty())
      for (const char* row : {"User Tree File", "Initial Tree File"})
        if (const TAnalysisSetting* r = FindRow(row); r && r->GetIsApplicable()) FTreePack.TreeFile = r->GetDisplayValue();
    if (Trim(FTreePack.TreeFile).empty()) {
      MessageDlg("You need must specify a tree file in order to continue.", mtWarning, {mbOK});
      return false;
    }
    if (!FEnv.Exists(FTreePack.TreeFile)) {
      // For dtdoMLIQTree a file that is not found does not stop Ok; it only switches
      // FTreeFileEditEnabled off, which Activate switches on again.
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
  // Clear destroys the entries that rows may point at, so the links go first. The reload then
  // replaces this session's remembered edits with the contents of the settings file.
  UnlinkValueSetting(nullptr);
  FRemembered.Clear();
  FRemembered.LoadRememberedSettings(FSettingsFile);
}

// A help hook in the environment takes the place of the browser window. A failure in either is
// shown as a message and does not reach the caller.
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
  // Tick i sets bit i, so ticks 0 and 2 give 1 + 4 = 5. Without the row the answer is 0, whatever
  // the ticks say.
  if (!HasRow("Select Codon Positions")) return 0;
  int bits = 0;
  for (int i = 0; i < 4; ++i)
    if (FCodonTicks[i]) bits |= 1 << i;
  return bits;
}

// A label that is not in the list counts as not included.
bool TAnalysisPrefsModel::IsLabelIncluded(char label) const {
  for (const auto& [l, ticked] : FLabels)
    if (l == label) return ticked;
  return false;
}

// A missing row, an empty or not-applicable value and the kSingleML text all mean one thread.
// Other text that is not a whole number raises EOrvaError.
int TAnalysisPrefsModel::GetNumThreads() const {
  const TAnalysisSetting* r = FindRow("Number of Threads");
  if (!r) return 1;
  const std::string v = Trim(r->GetDisplayValue());
  if (v.empty() || v == kNotApplicable || v == kSingleML) return 1;
  int n;
  if (!TryStrToInt(v, n)) throw EOrvaError("'" + v + "' is not a valid integer value");
  return n;
}

// Zero stands for no bootstrap: the row is missing, holds no integer or does not apply.
int TAnalysisPrefsModel::GetBootReps() const {
  const auto* r = dynamic_cast<const TIntegerAnalysisSetting*>(FindRow("No. of Bootstrap Replications"));
  return r && r->GetIsApplicable() ? r->Value() : 0;
}

// -1 means no cutoff: either partial deletion is not chosen or the text is not a number.
int TAnalysisPrefsModel::GetSiteCoverage() const {
  if (!IsPartialDeletion()) return -1;
  int n;
  return TryStrToInt(Trim(GetRowValue("Site Coverage Cutoff (%)")), n) ? n : -1;
}

// This and UseOnlyUnlabelledSites compare the same row with different texts, so at most one is
// true; with another choice both are false.
bool TAnalysisPrefsModel::UseOnlyLabelledSites() const {
  return HasRow("Labels to Include") && RowHasValue("Labelled Sites", "Sites with Selected Labels");
}

bool TAnalysisPrefsModel::UseOnlyUnlabelledSites() const {
  return HasRow("Labels to Include") && RowHasValue("Labelled Sites", "Unlabelled Sites");
}

// The texts must match the pick-list items exactly, apart from outer blanks. Other text and a
// missing row give 4, and 2 is not returned.
int TAnalysisPrefsModel::GetMLInitialTreesMethod() const {
  const std::string v = Trim(GetRowValue("Initial Tree for ML"));
  if (v == "Make initial tree automatically (Neighbor Joining)") return 0;
  if (v == "Make initial tree automatically (BioNJ)") return 1;
  if (v == "Make initial tree automatically (Maximum Parsimony)") return 3;
  return 4;
}

// The clock row goes by one of two names, and "Clock Stringency" is read when both exist. A
// changed item text would fall through to clUnknown.
TClockLevel TAnalysisPrefsModel::GetClockLevel() const {
  const std::string v = GetRowValue(HasRow("Clock Stringency") ? "Clock Stringency" : "Clock Stringency Type");
  if (v == "All clocks (do not merge clock rates)") return clNoStdErr;
  if (v == "Many clocks (merge clock rates on 1 StdError)") return clOneStdErr;
  if (v == "Few clocks (merge clock rates on 2 StdErrors)") return clTwoStdErr;
  if (v == "Fewer clocks (merge clock rates on 3 StdErrors)") return clThreeStdErr;
  return clUnknown;
}

// Text that is not a number raises an error here, where GetSiteCoverage falls back to -1.
double TAnalysisPrefsModel::GetMaxRateRatio() const {
  double v;
  if (!TryStrToFloat(Trim(GetRowValue("Max Relative Rate Ratio")), v))
    throw EOrvaError("Invalid value for Max Relative Rate Ratio. Must be a numeric value");
  return v;
}

// Whether the row exists is passed apart from its text, so a missing row can be told from an empty
// value.
double TAnalysisPrefsModel::GetBLensFilter() const {
  const bool has = HasRow("Branch Swap Filter");
  return BLensFilterFromText(has, has ? GetRowValue("Branch Swap Filter") : std::string());
}

// Gives the item indices of A, B and the outgroup in that order, -1 for a row that is missing or
// no pick list. Picks 0, 3, 3 raise the error, and so do two missing rows, since both are -1.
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

// Only applicable rows count, both for the lines and for the width. If the longest indented name
// has 30 characters, GetPaddedLine is given 40, which keeps the values in one column.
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
  // These three pass for each data type, before the letter test. Digits and other punctuation are
  // refused below.
  if (c == '-' || c == '.' || c == '?') return true;
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (u < 'A' || u > 'Z') return false;
  const char* refused = dataType == snNucleotide || dataType == snProtein ? "ABCDGHKMRSTUVWY" : "JOUX";
  return std::strchr(refused, c) == nullptr;
}

// An empty answer means the symbols can be used; otherwise each problem adds its own CR LF-ended
// line. Gap and missing both '-' with identical '.' are valid one by one, so only the "must be
// different" line appears.
std::string CheckDataSymbols(char gap, char missing, char identical, TSnTokenCode dataType) {
  // A zero character stands for a symbol that was not given. It is reported as invalid and shown
  // as nothing, which keeps a NUL out of the message.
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

// Takes the four lower-case names and raises EOrvaError for others. "coding" turns nucleotide on
// first, because SetIsCoding has no effect without it.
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

// Works on a model of its own and loads no settings file, so the rows show the defaults for this
// operation, data kind and environment. An unknown data kind raises, but an error inside Activate
// only shows its message.
TStringList DefaultOptionRows(TDistTreeDlgOption op, const std::string& dataKind, const TOptionEnvironment& env) {
  TAnalysisPrefsModel model(env);
  model.SetDlgOption(op);
  SetDataKind(model, dataKind);
  model.Activate();
  return model.CollectedOptions();
}

}  // namespace orva
