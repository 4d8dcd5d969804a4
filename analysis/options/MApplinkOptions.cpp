/*
 * Turns an option set stored as JSON into what an alignment or tree tool receives. The manager
 * picks a default and a saved file from the tool and data type, the model loads the default rows
 * and lays the saved values over them, and the dialog edits those rows until it is accepted,
 * cancelled or asks for the defaults again. One of three builders then turns the rows into an
 * argument list, or BuildOptionsFileText writes them as an options file. DataType has to be set
 * before the dialog opens, because the choice of files reads it. Refusals travel as exceptions up
 * to AppendArgs and SaveOptionsFile, which show them and return false.
 */
#include "analysis/options/MApplinkOptions.h"

#include <sys/stat.h>

#include "analysis/options/MOptionSetFile.h"
#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "core/MCodeTables.h"
#include "core/MSharedHelpers.h"
#include "core/MPrivateFolder.h"

namespace orva {

namespace {

// The call to stat follows symbolic links, so a link to a regular file counts, while a folder does
// not. An empty path gives false, which lets callers test a path that was never chosen.
bool IsExistingFile(const std::string& f) {
  struct stat st {};
  return !f.empty() && ::stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const char* ToolName(TApplinkTool tool) {
  switch (tool) {
    case atMuscle: return "MUSCLE";
    case atClustal: return "Clustal";
    case atIQTree: return "IQTree";
  }
  return "";
}

}  // namespace

// ---- options model ----

TAnalysisSetting* TAppOptionsModel::Find(const std::string& name) const {
  // A linear search in which the first of two rows with the same name wins. FSettings owns the
  // row, so the pointer dies with the next LoadSettingsFromJson, which clears the list.
  for (const auto& s : FSettings)
    if (s->Name() == name) return s.get();
  return nullptr;
}

// Later steps override earlier ones: default rows, then saved values, then the two file paths. A
// fault in the default file leaves the rows read so far, while a fault in the saved file leaves
// the default rows, some perhaps already changed. Either way the message is shown here and the
// result is false, so nothing is thrown to the caller for a std::exception.
bool TAppOptionsModel::LoadSettingsFromJson(const std::string& defaultFile, const std::string& savedFile,
                                            const std::string& dataFile, const std::string& treeFile) {
  FSettings.clear();
  TOptionSet set;
  try {
    LoadOptionSetFileInto(defaultFile, set);
    FSettings = std::move(set.Settings);
    FRemoteNames.clear();
    // The qualified call skips the pick list's override, which replaces the stored flag with one
    // from the chosen entry. It must run before anything below calls the virtual getter, or the
    // parameter name that GetIQTreeLongArgs needs could already be overwritten.
    for (const auto& r : FSettings) FRemoteNames.emplace_back(r->Name(), Trim(r->TAnalysisSetting::GetLongCmdFlag()));
    if (!savedFile.empty() && IsExistingFile(savedFile)) {
      // Only values and ticks come from the saved set; its flags, names and extra rows are not used.
      TOptionSet saved = LoadOptionSetFile(savedFile);
      for (const auto& s : saved.Settings) {
        TAnalysisSetting* row = Find(s->Name());
        // A saved row counts only if a default row has the same name and the same type, so an old
        // saved set cannot put a text into a number row.
        if (!row || row->GetSettingType() != s->GetSettingType()) continue;
        // The tick is copied before the read-only test, so a read-only optional row still takes
        // its saved tick but keeps its default value.
        if (row->GetIsOptional()) row->SetIsChecked(s->GetIsChecked());
        if (row->GetIsReadOnly()) continue;
        if (auto* p = dynamic_cast<TPickListAnalysisSetting*>(row)) {
          // The saved text is looked up among the current items instead of reusing a saved index,
          // so a reordered list still finds its choice. A text no longer offered gives a negative
          // index and the default choice stays.
          const int index = IndexOfTextInArray(s->GetValueString(), p->GetPickListItems());
          if (index >= 0) p->SetItemIndex(index);
        } else {
          row->SetValueFromString(s->GetValueString());
        }
      }
    }
    // This runs after the saved values so that the current data and tree file replace the paths
    // remembered from an earlier run.
    for (const auto& s : FSettings) {
      if (s->GetLongCmdFlag() == "input.infile_") s->SetValueFromString(dataFile);
      if (s->GetLongCmdFlag() == "input.starting_tree_") s->SetValueFromString(treeFile);
    }
    return true;
  } catch (const std::exception& e) {
    // The rows read before the fault stay in the list; the caller shows no window for them.
    if (FSettings.empty()) FSettings = std::move(set.Settings);
    MessageDlg(std::string("Oh no! Loading settings from JSON failed with the following message: ") + e.what(),
               mtError, {mbOK});
    return false;
  }
}

// Returns false for an unknown row, a tick on a row that is not optional, a locked row or a
// refused value.
bool TAppOptionsModel::SetValue(const std::string& name, const std::string& value) {
  TAnalysisSetting* row = Find(name);
  if (!row) return false;
  // The signs are handled before the read-only and applicable tests, so a tick can be changed on a
  // row whose value is locked. Neither sign can reach a row as its value through this method.
  if (value == "+" || value == "-") {
    if (!row->GetIsOptional()) return false;
    row->SetIsChecked(value == "+");
    return true;
  }
  if (row->GetIsReadOnly() || !row->GetIsApplicable()) return false;
  if (auto* p = dynamic_cast<TPickListAnalysisSetting*>(row)) {
    const TStringList items = p->GetPickListItems();
    const int index = IndexOfTextInArray(value, items);
    if (index < 0 || !p->SetItemIndex(index)) return false;
    // A set read with an empty value at index 0 keeps it empty when item 0 is chosen again.
    p->SetValue(items[static_cast<size_t>(index)]);
    return true;
  }
  return row->SetValueFromString(value);
}

// Shared gate of the three argument builders; BuildOptionsFileText does not use it and lists the
// rows regardless. A read-only row, one that does not apply or one with an empty value text sends
// nothing itself, though another row may still look it up with Find.
bool TAppOptionsModel::IsUsed(const TAnalysisSetting& row) const {
  if (!row.GetIsApplicable() || row.GetIsReadOnly()) return false;
  if (row.GetIsOptional() && row.GetIsChecked()) return false;
  return !row.GetValueString().empty();
}

// Gives each flag and its value as two separate elements, in row order.
std::vector<std::string> TAppOptionsModel::GetMuscleArgs() const {
  std::vector<std::string> args;
  for (const auto& s : FSettings) {
    if (!IsUsed(*s)) continue;
    const std::string flag = s->GetLongCmdFlag();
    // Only real flags: a row such as "Genetic Code Table" is for the dialog alone.
    if (flag.size() < 2 || flag[0] != '-') continue;
    std::string value;
    if (const auto* p = dynamic_cast<const TPickListAnalysisSetting*>(s.get())) value = p->GetLongCmdFlagValue();
    else value = s->GetValueString();
    // A pick list whose chosen entry has no value part is dropped together with its flag, so the
    // list stays in pairs.
    if (value.empty()) continue;
    args.push_back(flag);
    args.push_back(value);
  }
  return args;
}

// Builds the lines without line ends; SaveOptionsFile adds those. Throws EOrvaError when the
// genetic code has no table.
TStringList TAppOptionsModel::BuildOptionsFileText(TSnTokenCode dataType, const TProcessPack& pack) const {
  // The longest row name sets the width of both columns. If it is "Genetic Code", n is 12 and the
  // format "%-12s = %-12s", so "datatype" gets four blanks before " = ".
  const int n = LongestSettingName(FSettings);
  const std::string fmt = "%-" + std::to_string(n) + "s = %-" + std::to_string(n) + "s";
  auto line = [&](const std::string& key, const std::string& value) { return FormatTextPair(fmt, key, value); };
  TStringList lines = {"[ DataSettings ]"};
  AddOptionsFileHeader(lines, fmt);
  const bool nucleotide = dataType == snNucleotide || dataType == snCoding || dataType == snCodingDna;
  lines.push_back(line("datatype", nucleotide ? "snNucleotide" : dataType == snProtein ? "snProtein" : "snNoToken"));
  // Written for nucleotide data only: plain snNucleotide gives "False", the two coding types give
  // "True".
  if (nucleotide) lines.push_back(line("containsCodingNuc", dataType == snNucleotide ? "False" : "True"));
  lines.push_back(line("missingBaseSymbol", "?"));
  lines.push_back(line("identicalBaseSymbol", "."));
  lines.push_back(line("gapSymbol", "-"));
  lines.push_back("[ ProcessTypes ]");
  for (int i = 0; i < pack.NumUsedSlots(); ++i)
    lines.push_back(line(ProcessTypeName(pack.ProcessTypes[static_cast<size_t>(i)]), "true"));
  lines.push_back("[ AnalysisSettings ]");
  // The display value is used here, so a row that does not apply is still listed, as "Not
  // Applicable".
  for (const auto& s : FSettings) lines.push_back(line(s->Name(), s->GetDisplayValue()));
  if (const TAnalysisSetting* code = Find("Genetic Code")) {
    std::string table = kNotApplicable;
    if (code->GetIsApplicable()) {
      table.clear();
      // The code is matched by its name, and the search ends at the first table text that is not
      // empty.
      for (int i = 0, count = GetCodeTableCount(); i < count && table.empty(); ++i)
        if (GetCodeTableName(i) == code->GetDisplayValue()) table = GetCodeTable(i);
      if (table.empty()) throw EOrvaError("Unknown genetic code: " + code->GetDisplayValue());
    }
    lines.push_back(line("GeneticCodeTable", table));
  }
  return lines;
}

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  SplitOnWhiteSpace(text, words);
  return words;
}

// The element of a No/Yes row's "Yes": its short flag, else its single entry (a flag, or the
// value part of "name=value").
std::vector<std::string> YesSwitch(const TPickListAnalysisSetting& row) {
  // Splitting into words lets one "Yes" stand for several arguments: a short flag "-a b" gives the
  // two elements "-a" and "b".
  if (!Trim(row.GetShortCmdFlag()).empty()) return Words(row.GetShortCmdFlag());
  const std::string entry = Trim(row.LongCmdFlagPickList());
  const size_t eq = entry.find('=');
  return Words(eq == std::string::npos ? entry : entry.substr(eq + 1));
}

bool IsNoYes(const TPickListAnalysisSetting& row) {
  // The comparison is exact in order, spelling and count, so a list of "Yes","No" is treated as an
  // ordinary pick list.
  return row.GetPickListItems() == TStringList{"No", "Yes"};
}

// The value part of the chosen entry of a pick list, else its chosen item.
std::string PickValue(const TPickListAnalysisSetting& row) {
  const std::string v = row.GetLongCmdFlagValue();
  return v.empty() ? row.GetDisplayValue() : v;
}

[[noreturn]] void Refuse(const TAnalysisSetting& row, const std::string& why) {
  // Names the row by its display name, the text the user sees in the dialog.
  throw EOrvaError("\"" + row.DisplayName() + "\": " + why);
}

}  // namespace

// Walks the rows once in their order, with special rows handled before the general flag and value
// case at the end. The model is put together from several rows and added last. Throws EOrvaError
// on combinations it refuses, so no partial list is returned.
std::vector<std::string> TAppOptionsModel::GetIQTreeShortArgs() const {
  std::vector<std::string> args;
  const TAnalysisSetting* modelRow = nullptr;
  std::string modelParts;
  const TAnalysisSetting* partRow = nullptr;
  // Looked up before the loop because the replicates row needs it wherever it stands in the list;
  // the loop skips the row itself.
  const TAnalysisSetting* bootType = Find("Bootstrap Type");
  for (const auto& s : FSettings) {
    if (!IsUsed(*s)) continue;
    const std::string& name = s->Name();
    const std::string flag = Trim(s->GetShortCmdFlag());
    const auto* pick = dynamic_cast<const TPickListAnalysisSetting*>(s.get());
    if (name == "Specify your sequence type (-st)") {
      std::string type = pick ? PickValue(*pick) : s->GetValueString();
      if (type == "NT2AA") {
        // The translation row says which code; only "Translate DNA" uses it.
        const TAnalysisSetting* code = Find("Specify translation table (-st)");
        if (!code) code = Find("Specify translation table");
        type = code ? code->GetDisplayValue() : "NT2AA1";
      }
      args.insert(args.end(), {"-st", type});
      continue;
    }
    if (name.rfind("Specify translation table", 0) == 0 || name == "Bootstrap Type") continue;
    if (name == "Specify number of bootstrap replicates (<=1000)") {
      // The type becomes the flag: "b" with 100 replicates gives "-b 100", while "bb" with 100 is
      // refused and with 1000 gives "-bb 1000". Without a type row "bb" is assumed.
      const std::string type = bootType ? bootType->GetDisplayValue() : "bb";
      const int n = static_cast<const TIntegerAnalysisSetting&>(*s).Value();
      if (type == "bb" && n < 1000) Refuse(*s, "ultrafast bootstrap needs at least 1000 replicates");
      args.insert(args.end(), {"-" + type, s->GetValueString()});
      continue;
    }
    if (pick && IsNoYes(*pick)) {
      if (pick->GetDisplayValue() != "Yes") continue;  // "No" and nothing send nothing
      const std::vector<std::string> yes = YesSwitch(*pick);
      // "+ASC" is a suffix of the model name and not an argument of its own, so it joins the model
      // parts; other switches go straight into the list.
      if (yes.size() == 1 && yes[0] == "+ASC") modelParts += "+ASC";
      else args.insert(args.end(), yes.begin(), yes.end());
      continue;
    }
    if (flag == "-m") {
      // Only one row may supply the model, and the message names both rows.
      if (modelRow) Refuse(*s, "a second source of the model (-m) besides \"" + modelRow->DisplayName() + "\"");
      modelRow = s.get();
      continue;
    }
    // The untrimmed flag is tested because a single blank marks these rows. The trimmed flag is
    // empty, so the general skip below would drop them if it came first.
    if (pick && s->GetShortCmdFlag() == " ") {  // frequency and rate parts of the model
      modelParts += pick->GetDisplayValue();
      if (!partRow) partRow = s.get();
      continue;
    }
    // Remote-only rows; and the partition rows, which need a partition file the local run is not
    // given (iqtree2 2.0.7 aborts on "--sampling" for an alignment without partitions).
    if (flag.empty() || name == "Partition Type" || flag == "-bspec") continue;
    std::string value = pick ? PickValue(*pick) : s->GetValueString();
    if (flag == "-pre") {
      // A plain name such as "run1" passes; "out/run1", "..", an empty text and "-run1" are
      // refused. A leading minus could be taken for another switch.
      const bool bare = !value.empty() && value.find('/') == std::string::npos && value != "." && value != ".." &&
                        value[0] != '-';
      if (!bare) Refuse(*s, "must be a file name without a folder");
    }
    // The names iqtree2 2.0.7 knows these options by.
    const std::string local = flag == "-sprrad" ? "--radius" : flag;
    args.insert(args.end(), {local, value});
  }
  // Done after the loop because parts may stand before or after the model row. Model "GTR" with
  // parts "+F" and "+G4" gives "-m" and "GTR+F+G4".
  if (modelRow) {
    args.insert(args.end(), {"-m", (modelRow->GetIsApplicable() ? static_cast<const TPickListAnalysisSetting*>(
                                                                      modelRow)->GetDisplayValue()
                                                                : std::string()) + modelParts});
  } else if (!modelParts.empty()) {
    // Parts without a model cannot be sent. The first part row is named; if there is none, the
    // text can only have come from "+ASC".
    if (partRow) Refuse(*partRow, "a model (-m) must be chosen for it");
    throw EOrvaError("a model (-m) must be chosen for +ASC");
  }
  return args;
}

// Builds the remote form, one "name=value" element per row, with the parameter names captured at
// load time.
std::vector<std::string> TAppOptionsModel::GetIQTreeLongArgs() const {
  // The result is dropped on purpose: the call is made for its exceptions, so both forms refuse
  // the same settings.
  GetIQTreeShortArgs();  // the same refusals
  std::vector<std::string> args;
  for (const auto& s : FSettings) {
    if (!IsUsed(*s)) continue;
    std::string remote;
    // The loop does not stop at a match, so with duplicate row names the last captured flag is
    // used.
    for (const auto& [name, flag] : FRemoteNames)
      if (name == s->Name()) remote = flag;
    // Rows without a parameter name (local-only switches such as "-redo") stay local.
    if (remote.empty() || remote[0] == '-' || remote[0] == '+') continue;
    // The translation code goes with "Translate DNA" alone (as in the local form).
    if (s->Name().rfind("Specify translation table", 0) == 0) {
      const auto* type = dynamic_cast<const TPickListAnalysisSetting*>(Find("Specify your sequence type (-st)"));
      if (!type || PickValue(*type) != "NT2AA") continue;
    }
    std::string value;
    if (const auto* pick = dynamic_cast<const TPickListAnalysisSetting*>(s.get())) {
      // With a single flag entry only "Yes" has something to send, so "No" is left out. The entry
      // "x=1" sends 1, and an entry without "=" sends "Yes". With two entries each answer has its
      // own, and PickValue takes the chosen one.
      if (IsNoYes(*pick) && SplitStrOnChar(pick->LongCmdFlagPickList(), ',', true).size() == 1) {
        if (pick->GetDisplayValue() != "Yes") continue;
        const std::string entry = Trim(pick->LongCmdFlagPickList());
        const size_t eq = entry.find('=');
        value = eq == std::string::npos ? pick->GetDisplayValue() : entry.substr(eq + 1);
      } else {
        value = PickValue(*pick);
      }
    } else {
      value = s->GetValueString();
    }
    if (Trim(value).empty()) continue;
    args.push_back(remote + "=" + value);
  }
  return args;
}

// ---- manager ----

TOptionSetNames OptionSetNamesFor(TApplinkTool tool, TSnTokenCode type, bool modelSelection, bool treeInference,
                                  bool restoring) {
  // Default and saved set share a base name, so "muscle_dna" pairs with "muscle_dna_saved". A
  // combination without a set gives empty names, which ChooseFiles tests for.
  auto names = [](const std::string& base) {
    return TOptionSetNames{"Private\\json\\" + base + ".json", "Private\\json\\" + base + "_saved.json"};
  };
  switch (tool) {
    case atMuscle:
      if (type == snNucleotide) return names("muscle_dna");
      if (type == snCoding || type == snCodingDna) return names("muscle_codons");
      if (type == snProtein) return names("muscle_amino");
      break;
    case atClustal:
      if (type == snNucleotide) return names("clustal_dna");
      if (type == snCoding || (restoring && type == snCodingDna)) return names("clustal_codons");
      if (type == snProtein) return names("clustal_amino");
      break;
    case atIQTree: {
      TOptionSetNames chosen;
      if (modelSelection && type == snNucleotide) chosen = names("iqtree_DNA_model_selection");
      else if (modelSelection && type == snProtein) chosen = names("iqtree_amino_model_selection");
      // Loading takes the first match; restoring tests tree inference independently, so with
      // both purposes the tree-inference set wins.
      if (chosen.Default.empty() || restoring) {
        if (treeInference && type == snNucleotide) chosen = names("iqtree_DNA_tree_inference");
        else if (treeInference && type == snProtein) chosen = names("iqtree_amino_tree_inference");
      }
      return chosen;
    }
  }
  return {};
}

void TApplinkOptionsManager::ChooseFiles(TApplinkTool tool, bool restoring) {
  const TOptionSetNames n = OptionSetNamesFor(tool, DataType, ModelSelection, TreeInference, restoring);
  if (n.Default.empty()) return;  // the previous paths stay
  try {
    DefaultSettingsFile = GetPrivateFile(n.Default, true);
  } catch (const std::exception&) {
    DefaultSettingsFile = GetPrivateFile(n.Default, false);  // reported as missing below
  }
  // This file need not exist; LoadSettingsFromJson checks for it before reading.
  SavedSettingsFile = GetPrivateFile(n.Saved, false);
}

// Fails in two ways: a missing default file throws, while one that cannot be read shows its
// message and returns false. If no path was ever chosen, the empty one counts as missing.
bool TApplinkOptionsManager::Load(TApplinkTool tool) {
  ChooseFiles(tool, false);
  if (!IsExistingFile(DefaultSettingsFile))
    throw EOrvaError(std::string("Missing configuration file needed for ") + ToolName(tool) + ": " +
                     DefaultSettingsFile);
  return FOptions.LoadSettingsFromJson(DefaultSettingsFile, SavedSettingsFile, DataFile, TreeFile);
}

bool TApplinkOptionsManager::RestoreDefaults(TApplinkTool tool) {
  ChooseFiles(tool, true);
  if (!IsExistingFile(DefaultSettingsFile))
    throw EOrvaError(std::string("Missing configuration file needed for ") + ToolName(tool) + ": " +
                     DefaultSettingsFile);
  // The empty saved path skips the saved values, while the current data and tree file are still
  // filled in.
  FOptions.LoadSettingsFromJson(DefaultSettingsFile, "", DataFile, TreeFile);
  return false;
}

// Throws if the rows cannot be loaded, so callers need a handler; otherwise returns the dialog's
// result, which is never mrRetry.
TModalResult TApplinkOptionsManager::ShowOptions(TApplinkTool tool) {
  // Both arrays are indexed by the tool, so their order must follow the values of TApplinkTool.
  static const char* const failures[] = {"Failed to setup options dialog for MUSCLE alignment",
                                         "Failed to setup options dialog for Clustal alignment",
                                         "Failed to setup options dialog for IQTree"};
  static const char* const captions[] = {"MUSCLE Alignment Options", "ClustalW Alignment Options", "IQTREE Options"};
  if (!Load(tool)) throw EOrvaError(failures[tool]);
  FDialog.SetCaption(captions[tool]);
  if (tool == atMuscle) FDialog.SetHelpContext(DataType == snProtein ? 2029 : 2028);
  TModalResult result;
  while ((result = FDialog.ShowModal(FOptions)) == mrRetry) RestoreDefaults(tool);
  return result;
}

// Common path of the three argument getters, which differ only in the tool and in the builder
// passed as a member pointer. False means cancelled or failed.
bool TApplinkOptionsManager::AppendArgs(TApplinkTool tool, TSnTokenCode dataType,
                                        std::vector<std::string> (TAppOptionsModel::*build)() const,
                                        std::vector<std::string>& args) {
  try {
    DataType = dataType;
    if (ShowOptions(tool) != mrOk) return false;
    // The builder finishes before args is touched, so a refusal leaves the caller's list as it
    // was.
    const std::vector<std::string> more = (FOptions.*build)();
    args.insert(args.end(), more.begin(), more.end());
    return true;
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
    return false;
  }
}

bool TApplinkOptionsManager::GetMuscleCommandLineArgs(std::vector<std::string>& args, TSnTokenCode dataType) {
  return AppendArgs(atMuscle, dataType, &TAppOptionsModel::GetMuscleArgs, args);
}

// Uses the remote "name=value" form; GetIQTreeShortCommandLineArgs gives the local flags for the
// same dialog.
bool TApplinkOptionsManager::GetIQTreeCommandLineArgs(std::vector<std::string>& args, TSnTokenCode dataType) {
  return AppendArgs(atIQTree, dataType, &TAppOptionsModel::GetIQTreeLongArgs, args);
}

bool TApplinkOptionsManager::GetIQTreeShortCommandLineArgs(std::vector<std::string>& args, TSnTokenCode dataType) {
  return AppendArgs(atIQTree, dataType, &TAppOptionsModel::GetIQTreeShortArgs, args);
}

// Any tool other than atMuscle is written as ClustalW. False covers a cancelled dialog, no file
// name, a declined overwrite and an error alike.
bool TApplinkOptionsManager::SaveOptionsFile(TApplinkTool tool, TSnTokenCode dataType) {
  try {
    DataType = dataType;
    if (ShowOptions(tool) != mrOk) return false;
    TProcessPack pack;
    pack.AddProcessType(ppAlign);
    pack.AddProcessType(tool == atMuscle ? ppMuscle : ppClustalW);
    // Built before a file name is asked for, so an unknown genetic code is reported first and no
    // file is touched.
    const TStringList lines = FOptions.BuildOptionsFileText(dataType, pack);
    // The current directory is never changed: the dialog starts in the last folder used.
    const std::string file = FDialog.AskSaveFileName(ProposedOptionsFileName(tool), FLastFolder);
    if (file.empty()) return false;
    if (IsExistingFile(file) &&
        MessageDlg("Are you sure you want to overwrite it?", mtConfirmation, {mbOK, mbCancel}, 0,
                   "The specified file already exists.", mrCancel) != mrOk)
      return false;
    std::string text;
    // Each line, the last included, ends in CR LF whatever the platform.
    for (const std::string& l : lines) text += l + "\r\n";
    WriteFileAtomically(file, text);
    // Reached only after a successful write, so a failed save does not change the start folder.
    // The slash is kept: "/out/a.qao" gives "/out/".
    const size_t slash = file.find_last_of('/');
    if (slash != std::string::npos) FLastFolder = file.substr(0, slash + 1);
    return true;
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
    return false;
  }
}

std::string TApplinkOptionsManager::ProposedOptionsFileName(TApplinkTool tool) const {
  // Reads the DataType that SaveOptionsFile stored just before, so the name matches the data being
  // saved.
  return std::string(tool == atMuscle ? "muscle_align_" : "clustal_align_") + TokenCodeToKeyword(DataType) + ".qao";
}

}  // namespace orva
