/*
 * Decides what happens to the active data when files are opened, replaced or closed and when the
 * program ends, while the windows themselves are worked through the IMainFormSide interface.
 * Opening picks a target by file extension, usually after asking whether the current data may be
 * closed. Closing goes through a save question first and then frees windows before data. The
 * prompts mostly return nothing, so callers check HasActiveData afterwards to learn the outcome.
 * Prototype mode skips most questions, and errors are generally shown as a message at the outer
 * call.
 */
#include "ui/main/MMainFormRouter.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>

#include "core/EOrvaError.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MTextCompare.h"
#include "core/MCodeTables.h"
#include "core/MErrorMessages.h"
#include "core/MExampleFiles.h"
#include "core/MMenuPreferences.h"
#include "core/MPrivateFolder.h"
#include "core/MSharedHelpers.h"
#include "core/OrvaConsts.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "engines/distance/MSeqDistBase.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// These lists are searched as plain text by ExtInList and are not split at the semicolons.
constexpr const char* kDataExts = "*.orv;*.qdsx;*.orva";
constexpr const char* kNexusExts = "*.nexus;*.nex;*.nexorg";
constexpr const char* kFastaExts = "*.fas;*.fst;*.fta;*.fsa;*.fasta;*.fsta;*.faa";
constexpr const char* kNewickExts = "*.nwk;*.tre;*.dnd;*.ph;*.phb;*.newick";
constexpr const char* kTreeSessionExts = "*.qts;*.qtsx";
constexpr const char* kAlignSessionExts = "*.qas;*.qasx";
// The formats the text editor converts; the list is matched as one text, so a partial
// extension finds the entry that contains it.
constexpr const char* kEditorExts = "*.nexus;*.nex;*.nexorg*.aln*.phylip;*.phylip2*.gcg*.pir*.nbrf;*.nbr*.msf*.ig*.txt;*.seq";
constexpr const char* kTraceExts = "*.abi;*.ab1";

// The text is the key under which the answer is kept, so reading and writing must use the very
// same string.
constexpr const char* kReusePref = "Main Form: Remember to reuse currently active data.";
constexpr const char* kExitPref = "Main Form: Don't ask for confirmation that I want to exit.";

std::string BareName(const std::string& fileName) { return fs::path(fileName).filename().string(); }

void ShowError(const std::string& text) { MessageDlg(text, mtError, {mbOK}); }

bool FileExists(const std::string& fileName) {
  // The error_code form reports a bad path as false instead of throwing; a folder is no regular
  // file and gives false too.
  std::error_code ec;
  return !fileName.empty() && fs::is_regular_file(fileName, ec);
}

}  // namespace

bool ExtInList(const std::string& ext, const std::string& list, bool ignoreCase) {
  // An empty text is found in any string, so without this test a file with no extension would
  // match the first list tried.
  if (ext.empty()) return false;
  // A part of an entry is enough: ".fa" is not listed, yet it is found inside "*.fas" and so
  // counts as FASTA.
  return ignoreCase ? LowerAscii(list).find(LowerAscii(ext)) != std::string::npos : list.find(ext) != std::string::npos;
}

TMainFormRouter::TMainFormRouter(IMainFormSide& side) : FSide(side) {
  // Kept as replaceable functions and called only when a folder is needed, so the folder is looked
  // up at that moment.
  Places.DataDialogDefaultDir = [] { return GetDataFileDialogDefaultDir(); };
  Places.TempDir = [] { return GetSystemTempDir(); };
}

void TMainFormRouter::Fail(const std::exception& e) const { ShowError(std::string(kErrorPrefix) + e.what()); }

// ---- the active data's description ----

void TMainFormRouter::SetDataFileName(const std::string& value) {
  FDataFileName = value;
  // Prototype mode leaves the process's current folder alone.
  if (!IsPrototyper.load()) SetCurrentDirToFileDir(value);
  ShowFileNameInStatusBar(value);
}

void TMainFormRouter::ShowFileNameInStatusBar(const std::string& fileName) {
  FSide.SetLastStatusPanel(BareName(fileName) + "     ");
}

void TMainFormRouter::SetDataTitle(const std::string& value) {
  if (value != FDataTitle) FDataTitle = value;
}

std::string TMainFormRouter::GetDataFileNameOnly() const { return fs::path(FDataFileName).stem().string(); }

std::string TMainFormRouter::GetCodeTable() {
  // Name and table are always assigned together in this class, so testing one of them is enough to
  // know that both are unset.
  if (FCodeTableName.empty()) {
    FCodeTableName = "Standard";
    FCodeTable = GetStandardCodeTable();
  }
  return FCodeTable;
}

std::string TMainFormRouter::GetCodeTableName() {
  if (FCodeTable.empty()) {
    FCodeTableName = "Standard";
    FCodeTable = GetStandardCodeTable();
  }
  return FCodeTableName;
}

void TMainFormRouter::UpdateActiveDataInfo(const std::string& fileName, const std::string& title,
                                           TSnTokenCode dataType, const std::string& description) {
  const bool seqExplorer = FSide.SeqExplorer().Exists;
  // With no explorer open there is nothing to describe, and the earlier description is left
  // untouched.
  if (!seqExplorer && !FSide.DistExplorer().Exists) return;
  FDataType = dataType;
  SetDataFileName(fileName);
  SetDataTitle(title);
  FDataDescription = description;
  if (seqExplorer) {
    FSide.SetExploreDataImage(17);
    const TD_InputSeqData* data = D_InputSeqData();
    // Only coding nucleotide data bring a genetic code along; for other data the last table used
    // stays as the default.
    if (data && data->IsNuc && data->IsCoding) {
      FCodeTableName = data->CodeTableName;
      FCodeTable = data->GetCodeTable();
    }
  } else {
    FSide.SetExploreDataImage(5);
  }
  FSide.ActiveDataChanged();
}

// ---- queries ----

bool TMainFormRouter::HasSequenceData() const { return D_InputSeqData() != nullptr; }
// Distance data count only once UpdateActiveDataInfo has recorded their type; CloseActiveData
// resets it.
bool TMainFormRouter::HasDistanceData() const { return D_InputDistData() != nullptr && FDataType == snDistance; }
bool TMainFormRouter::HasNucleotideData() const {
  const TD_InputSeqData* d = D_InputSeqData();
  return d && d->IsNuc;
}
bool TMainFormRouter::HasProteinData() const {
  const TD_InputSeqData* d = D_InputSeqData();
  // Coding nucleotides can be translated, so they count as protein data as well; non-coding
  // nucleotides do not.
  return d && (d->IsAmino || (d->IsNuc && d->IsCoding));
}
bool TMainFormRouter::HasCodingNucData() const {
  const TD_InputSeqData* d = D_InputSeqData();
  return d && d->IsNuc && d->IsCoding;
}
bool TMainFormRouter::HasSubsetChanges() const {
  const TExplorerState seq = FSide.SeqExplorer();
  // An open sequence explorer answers alone; the distance explorer is asked only when there is
  // none.
  if (seq.Exists) return seq.SubsetChanged;
  const TExplorerState dist = FSide.DistExplorer();
  return dist.Exists && dist.SubsetChanged;
}
bool TMainFormRouter::HasViewChanges() const {
  const TExplorerState seq = FSide.SeqExplorer();
  if (seq.Exists) return seq.ViewChanged;
  const TExplorerState dist = FSide.DistExplorer();
  return dist.Exists && dist.ViewChanged;
}

std::string TMainFormRouter::GetDataTypeString() const {
  if (HasDistanceData()) return "distances";
  // Coding data also satisfy the nucleotide and protein queries, so they must be tested first. The
  // last query is then reached only by true amino acid data.
  if (HasCodingNucData()) return "coding";
  if (HasNucleotideData()) return "nucleotide";
  if (HasProteinData()) return "protein";
  return "";
}

void TMainFormRouter::FillUsedOtuNames(std::vector<std::string>* list) const {
  // A missing list is a caller's error and throws, whereas missing data or taxa just leave the
  // list as it is.
  if (list == nullptr)
    throw EOrvaError(
        "ORVA Has encountered an error.  Could not add Used OTU names to String List because the input stringlist "
        "was empty.");
  if (!HasActiveData()) return;
  const TAllOtuInfo* taxa = GetActiveOtuInfos();
  if (taxa == nullptr) return;
  std::vector<TOtuInfo*> used;
  taxa->GetUsedOtuInfos(used, false);
  // Names are appended without clearing the list, and unnamed taxa are left out.
  for (const TOtuInfo* t : used)
    if (!t->Name.empty()) list->push_back(t->Name);
}

// ---- closing and replacing ----

void TMainFormRouter::CloseActiveData() {
  // The title and description are cleared even when no data are active; the rest is skipped in
  // that case.
  FDataTitle.clear();
  FDataDescription.clear();
  if (!HasActiveData()) return;
  FDataType = snNoToken;
  // The windows go before the data set they show, so none is left open on freed data.
  FSide.FreeSeqDataWindows();
  if (D_InputSeqData()) SetD_InputSeqData(nullptr);
  FSide.FreeDistDataWindows();
  if (D_InputDistData()) SetD_InputDistData(nullptr);
  FSide.SetLastStatusPanel("");
  FDataFileName.clear();
  // Sent last, so that whoever reacts to it finds the description, data and file name already
  // cleared.
  FSide.ActiveDataChanged();
}

void TMainFormRouter::CloseDataActionExecute() {
  try {
    if (!HasActiveData()) return;
    if (IsPrototyper.load()) {
      CloseActiveData();
      return;
    }
    // False means the user cancelled the save question, and the data then stay open.
    if (!PromptSaveSession()) return;
    CloseActiveData();
    FSide.SetLastStatusPanel("");
  } catch (const std::exception& e) {
    Fail(e);
  }
}

// Gives no result: the user may decline here or cancel the save question, so a caller has to test
// HasActiveData afterwards. Without active data it asks nothing.
void TMainFormRouter::PromptCloseActiveData() {
  try {
    if (IsPrototyper.load()) {
      CloseDataActionExecute();
      return;
    }
    if (HasActiveData() &&
        MessageDlg("A file is already activated for analysis. Would you like to use another?", mtConfirmation,
                   {mbYes, mbNo}) == mrYes)
      CloseDataActionExecute();
  } catch (const std::exception& e) {
    Fail(e);
  }
}

bool TMainFormRouter::PromptSaveSession() {
  try {
    const bool subset = HasSubsetChanges();
    if (!subset && !HasViewChanges()) return true;
    // Data not opened from a session file, such as "x.orv", are offered a new session and the
    // question can be cancelled. For "x.qdsx" the offer is to write back to that file, and it has
    // only Yes and No.
    if (fs::path(FDataFileName).extension().string() != ".qdsx") {
      const std::string text =
          subset ? std::string("Your data subset selection can be preserved by creating a session file. ") +
                       "\n\rWould you like to create one?"
                 : std::string("You can preserve your data view by creating a session file.") +
                       "\n\rWould you like to create one?";
      const TModalResult answer = MessageDlg(text, mtConfirmation, {mbYes, mbNo, mbCancel});
      // The one answer that stops the close; No goes on without saving.
      if (answer == mrCancel) return false;
      if (answer == mrYes) SaveDataSession(true);
    } else if (MessageDlg("Would you like to save your changes back to the open QDSX session file?", mtConfirmation,
                          {mbYes, mbNo}) == mrYes) {
      SaveDataSession(false);
    }
  } catch (const std::exception& e) {
    Fail(e);
  }
  return true;
}

void TMainFormRouter::SaveDataSession(bool throughExplorer) {
  static const char* const kNoData =
      "Error: Neither Sequence data nor Distance data is present, can not save a file without data.";
  try {
    if (throughExplorer) {
      // The explorer route lets the open explorer do the saving, with the sequence explorer taking
      // precedence. The other route overwrites the active file directly from the data object.
      if (FSide.SeqExplorer().Exists)
        FSide.SaveSessionThroughExplorer(true);
      else if (FSide.DistExplorer().Exists)
        FSide.SaveSessionThroughExplorer(false);
      else
        ShowError(kNoData);
    } else if (const TD_InputSeqData* seq = D_InputSeqData()) {
      // The sequence writer reports failure by its return value; throwing brings it to the same
      // message as other errors.
      if (!seq->WriteSessionFile(FDataFileName)) throw EOrvaError("could not write " + FDataFileName);
    } else if (const TD_InputDistdata* dist = D_InputDistData()) {
      dist->WriteSessionFile(FDataFileName);
    } else {
      ShowError(kNoData);
    }
  } catch (const std::exception& e) {
    Fail(e);
  }
}

// ---- opening files ----

bool TMainFormRouter::OpenFileByType(const std::string& fileName, const std::string& ext, int mode) {
  // Becomes true only through asData. Files passed to a tree, alignment, text or trace window
  // return false although they were handled.
  bool result = false;
  try {
    const bool prototype = IsPrototyper.load();
    // Asks about the current data before any routing. When asData asks again for these types, no
    // data are active any more and no second question appears; for NEXUS files, which are not
    // tested here, asData asks the first one.
    if (ExtInList(ext, kDataExts, true) || ExtInList(ext, kAlignSessionExts, true) ||
        ExtInList(ext, kFastaExts, true)) {
      PromptCloseActiveData();
      if (HasActiveData()) return false;
    }
    bool dataOpened = false, stopped = false;
    auto asData = [&] {
      PromptCloseActiveData();
      if (HasActiveData()) {
        // The user kept the current data, so the file is neither opened nor added to the recent
        // files.
        stopped = true;
        return;
      }
      result = FSide.OpenDataFile(fileName);
      dataOpened = true;
    };
    auto askAlignOrAnalyze = [&](const std::string& caption) {
      FSide.BringToFront();
      TButtonQuestion q;
      q.Caption = caption;
      q.Text = "Analyze or Align File?";
      q.Buttons = {{"Align", 1}, {"Analyze", 2}};
      // Closing the question gives 0, which alignOrAnalyze treats as a stop, unlike the two button
      // codes.
      q.CancelCode = 0;
      q.DefaultCode = 2;
      return AskButtonQuestion(q);
    };
    // 1 Align, 2 Analyze, anything else (the question closed) stops.
    auto alignOrAnalyze = [&](int answer) {
      if (answer == 1)
        FSide.OpenInAlignmentExplorer(fileName);
      else if (answer == 2)
        asData();
      else
        stopped = true;
    };
    // The order of the tests matters because matching is partial: ".ph" is a Newick entry but is
    // also found inside "*.phylip" of the editor list, so the Newick test must come first.
    if (ExtInList(ext, kDataExts, true) || ExtInList(ext, kNexusExts, true)) {
      asData();
    } else if (ExtInList(ext, kTreeSessionExts, false) || ExtInList(ext, kNewickExts, false)) {
      FSide.OpenTreeFileInExplorer(fileName);
    } else if (ExtInList(ext, kAlignSessionExts, false)) {
      alignOrAnalyze(askAlignOrAnalyze("How would you like to open this QAS file?"));
    } else if (ExtInList(ext, kFastaExts, true)) {
      // For FASTA files, mode 2 asks the user, mode 1 aligns straight away and any other mode
      // analyses.
      alignOrAnalyze(mode == 2 ? askAlignOrAnalyze("How would you like to open this fasta file?") : mode == 1 ? 1 : 2);
    } else if (ExtInList(ext, kEditorExts, true)) {
      FSide.OpenInTextEditor(fileName);
    } else if (ExtInList(ext, kTraceExts, true)) {
      FSide.OpenTraceFile(fileName);
    } else if (MessageDlg("Would you like to view the file in Text editor?", mtConfirmation, {mbYes, mbNo}) == mrYes) {
      FSide.OpenInTextEditor(fileName);
    }
    if (stopped) return false;
    if (!prototype) FSide.AddToRecentFiles(fileName);
    if (dataOpened && !prototype && result) ShowFileNameInStatusBar(fileName);
  } catch (const std::exception& e) {
    Fail(e);
    return false;
  }
  return result;
}

void TMainFormRouter::AskForDataFile(const std::string& defaultExt) {
  try {
    TOpenFileRequest r;
    r.Title = "Choose a Data File to Analyze";
    r.DefaultExt = defaultExt;
    r.HelpContext = 3002;
    // After a first choice the dialog starts at that file and its folder; before it, at the
    // default data folder.
    if (!FLastOpenDialogFile.empty()) {
      const fs::path last(FLastOpenDialogFile);
      r.FileName = last.filename().string();
      r.InitialDir = last.parent_path().string();
    } else {
      r.InitialDir = Places.DataDialogDefaultDir();
    }
    // The same four filters are offered in both cases, with the one for the requested type in
    // front.
    if (defaultExt == "orv")
      r.Filter = GetDataFileFilter() + "|" + GetSessionFileFilter() + "|" + GetFastaFileFilter() + "|" +
                 GetAllFilesFilter();
    else if (defaultExt == "qdsx")
      r.Filter = GetSessionFileFilter() + "|" + GetDataFileFilter() + "|" + GetFastaFileFilter() + "|" +
                 GetAllFilesFilter();
    std::string chosen;
    if (!FSide.RunOpenDialog(r, chosen)) return;
    FLastOpenDialogFile = chosen;
    // Asked only after a file was chosen, so cancelling the dialog leaves the current data open.
    PromptCloseActiveData();
    if (!HasActiveData()) FSide.OpenDataFile(chosen);
  } catch (const std::exception& e) {
    Fail(e);
  }
}

bool TMainFormRouter::EnsureDataForAnalysis() {
  if (IsPrototyper.load()) {
    // Prototype mode needs no user data: it loads its own when none are active and always lets the
    // analysis go on.
    if (!HasActiveData()) FSide.LoadPrototypeData(0);
    return true;
  }
  if (!HasActiveData()) {
    AskForDataFile("orv");
    return HasActiveData();
  }
  bool checked = false;
  std::string value;
  const bool found = GetMenuPreference(kReusePref, checked, value);
  bool replace = false;
  // A stored answer counts only when its box was ticked; otherwise the question is asked again.
  if (found && checked) {
    if (value == "True") return true;
    replace = true;
  } else {
    bool box = false;
    const TModalResult answer = MessageDlgWithCheckBox(
        box, "Remember to reuse currently active data.", "Use the active file?",
        "Would you like to use the currently active data (" + BareName(FDataFileName) + ")?", mtConfirmation,
        {mbYes, mbNo});
    if (answer == mrYes) {
      // The answer is stored either way, together with the state of the box that decides whether
      // it is used next time.
      SetMenuPreference(kReusePref, box, "True");
      return true;
    }
    if (answer != mrNo) return false;  // Escape: nothing is closed and nothing remembered
    SetMenuPreference(kReusePref, box, "False");
    replace = true;
  }
  // Cancelling the save question keeps the data and stops the analysis.
  if (!replace || !PromptSaveSession()) return false;
  CloseActiveData();
  // The result now depends on the dialog: closing it without a file leaves no active data, and the
  // caller gets false.
  AskForDataFile("orv");
  return HasActiveData();
}

bool TMainFormRouter::ConfirmActiveDataUse() {
  if (IsPrototyper.load()) return HasActiveData();
  // True means that the caller may go on, not that data exist; this differs from
  // EnsureDataForAnalysis, which asks for a file here.
  if (!HasActiveData()) return true;
  bool checked = false;
  std::string value;
  const bool found = GetMenuPreference(kReusePref, checked, value);
  // A remembered refusal skips the question with the box still ticked, so writing the preference
  // back at the end keeps it remembered.
  bool box = checked;
  if (found && checked) {
    if (value == "True") return true;
  } else {
    box = false;
    const TModalResult answer = MessageDlgWithCheckBox(
        box, "Remember to reuse currently active data.", "Use the active file?",
        "Would you like to use the currently active data (" + BareName(FDataFileName) + ")?", mtConfirmation,
        {mbYes, mbNo, mbCancel});
    if (answer == mrYes) {
      SetMenuPreference(kReusePref, box, "True");
      return true;
    }
    // Cancel or Escape keeps the data and stores nothing.
    if (answer != mrNo) return false;
  }
  PromptSaveSession();
  CloseActiveData();
  SetMenuPreference(kReusePref, box, "False");
  return true;
}

bool TMainFormRouter::EnsureCodingData() {
  try {
    TD_InputSeqData* data = D_InputSeqData();
    // Only nucleotide data not yet marked as coding lead to the question; coding data go straight
    // to the result below.
    if (data && data->IsNuc && !data->IsCoding &&
        MessageDlg("You need to specify codons for this analysis.\r\nWould you like to translate to Amino and select "
                   "a genetic code table?",
                   mtConfirmation, {mbYes, mbNo}) == mrYes) {
      std::string name = GetCodeTableName(), table;
      // Three positions with four bases each make 4 x 4 x 4 = 64 codons, and the table needs one
      // entry for each.
      if (ResultWindows().SelectGeneticCode(name, table) && table.size() == 64) {
        data->CodeTableName = name;
        data->SetCodeTable(table);
        data->IsCoding = true;
        // What was derived under the old setting is marked stale before the codon positions and
        // codons are worked out again with the new table.
        data->StaleAttrs |= StaleUsedSiteCounts | StaleCodonPosTypes | StaleCodonIds | StaleCodonDegeneracy |
                            StaleTranslation;
        data->UpdateCodonPositionTypes();
        data->IdentifyCodons();
        // Keeps the router's defaults equal to the table now in the data, so the next selection
        // starts from it.
        FCodeTableName = name;
        FCodeTable = table;
        FSide.ActiveDataChanged();
      }
    }
  } catch (const std::exception& e) {
    Fail(e);
  }
  // Answers from the data themselves, so a declined question, a cancelled selection or an error
  // gives false for data that are still non-coding.
  return HasCodingNucData();
}

bool TMainFormRouter::OpenCommandLineFile(const std::string& fileName) {
  if (!FileExists(fileName)) return false;
  // Asked for every existing file, trees included, before its type is looked at.
  PromptCloseActiveData();
  if (HasActiveData()) return false;
  // Lower-cased once here, which is why the tests below can be case-sensitive.
  const std::string ext = LowerAscii(fs::path(fileName).extension().string());
  // Opening must succeed and also leave active data behind to count as true.
  if (ExtInList(ext, kDataExts, false)) return FSide.OpenDataFile(fileName) && HasActiveData();
  // FASTA files go to the alignment explorer without the align-or-analyze question that
  // OpenFileByType can ask.
  if (ExtInList(ext, kFastaExts, false)) return FSide.OpenInAlignmentExplorer(fileName);
  if (ExtInList(ext, kNewickExts, false)) return FSide.OpenNewickFile(fileName);
  if (ExtInList(ext, kTreeSessionExts, false)) return FSide.OpenTreeFileInExplorer(fileName);
  if (ExtInList(ext, kAlignSessionExts, false)) return FSide.OpenInAlignmentExplorer(fileName);
  return false;
}

void TMainFormRouter::HandleOtherInstance(const std::vector<std::string>& parameters) {
  // Only the first parameter is used, and one that names no existing file is ignored without a
  // message.
  if (parameters.empty() || !FileExists(parameters[0])) return;
  try {
    OpenCommandLineFile(parameters[0]);
  } catch (const std::exception& e) {
    Fail(e);
  }
}

TMainFormRouter::TCommandLineOutcome TMainFormRouter::ProcessCommandLine(const std::vector<std::string>& parameters,
                                                                         const std::function<void()>& selfTest) {
  TCommandLineOutcome outcome;
  try {
    FCommandLineProcessed = true;
    if (parameters.empty()) return outcome;
    // As the first parameter this word runs the self-test callback and asks for no exit. As the
    // second, after a file name, it marks a session test whose exit code tells whether the file
    // opened.
    if (parameters[0] == "session_test") {
      selfTest();
      return outcome;
    }
    if (parameters.size() > 1 && parameters[1] == "session_test") IsSessionTest = true;
    const bool opened = OpenCommandLineFile(parameters[0]);
    if (IsSessionTest.load()) {
      // A self-test that could not open its file reports it: only an opened file ends with 0.
      outcome.Exit = true;
      outcome.ExitCode = opened ? 0 : 1;
    }
  } catch (const std::exception& e) {
    ShowError(std::string("Oh no! An error occurred when processing command line parameters: ") + e.what());
    // An exception during a session test ends the program with code 1; in a normal start the
    // message is all that happens.
    if (IsSessionTest.load()) outcome = {true, 1};
  }
  return outcome;
}

// ---- closing the program ----

bool TMainFormRouter::FormCloseQuery(const TCloseSteps& steps) {
  if (IsPrototyper.load()) {
    try {
      // Here and below, a failure to store preferences is swallowed, so that it cannot keep the
      // program from closing.
      SaveMenuPreferences();
    } catch (...) {
    }
    return true;
  }
  if (steps.HideDropDowns) steps.HideDropDowns();
  if (HasActiveData()) {
    try {
      bool checked = false;
      std::string value;
      const bool found = GetMenuPreference(kExitPref, checked, value);
      if (!found || !checked) {
        // The box starts unticked, whatever an earlier call had stored in the variable.
        checked = false;
        const TModalResult answer = MessageDlgWithCheckBox(
            checked, "Do not ask me when closing ORVA again.", "Quit ORVA",
            "Are you sure you want to close ORVA?" + std::string(16, ' '), mtConfirmation, {mbYes, mbNo});
        if (answer != mrYes) {
          SetMenuPreference(kExitPref, checked, "False");
          return false;
        }
      }
      SetMenuPreference(kExitPref, checked, "True");
    } catch (...) {
    }
  }
  try {
    // The editors can still refuse the close, so they are asked before any data are closed.
    if (steps.CloseEditors && !steps.CloseEditors()) return false;
  } catch (...) {
  }
  try {
    SaveMenuPreferences();
  } catch (...) {
  }
  bool canClose = true;
  if (HasActiveData()) {
    // The last point at which the user can stop the close; after it the data and the temporary
    // workbooks are removed.
    canClose = PromptSaveSession();
    if (canClose) {
      CloseActiveData();
      DeleteTempResultWorkbooks(Places.TempDir());
    }
  }
  // Only a close that goes ahead stops the explorers' layout work.
  if (canClose && steps.MarkTreeExplorersClosing) {
    try {
      steps.MarkTreeExplorersClosing();
    } catch (...) {
    }
  }
  return canClose;
}

void TMainFormRouter::DeleteTempResultWorkbooks(const std::string& folder) {
  fs::path dir(folder);
  for (const char* ext : {".xls", ".xlsx"}) {
    // Files are numbered from 0 for each extension separately, and the first missing number ends
    // the search: with 0, 1 and 2 present, all three are removed and 3 stops the loop.
    for (int i = 0;; ++i) {
      const fs::path file = dir / ("ORVA-result" + std::to_string(i) + ext);
      std::error_code ec;
      if (!fs::exists(file, ec)) break;
      fs::remove(file, ec);  // a file that stays is skipped; the count goes on
    }
  }
}

}  // namespace orva
