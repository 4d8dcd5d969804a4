#include "bench/RunOpen.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/IHtmlOptionsDialog.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MCodeTables.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MSequenceFactory.h"
#include "fileio/MDataFileInfo.h"
#include "fileio/MFormatConvertToOrva.h"
#include "fileio/ProcessInputData.h"
#include "fileio/loaders/MInputDataOptions.h"

namespace orva::run {

namespace {

// Read at the moment a question is asked, not when the dialogs are installed, so one installed set
// of dialogs serves successive openings with different answers.
TOpenAnswers& CurrentAnswers() {
  static TOpenAnswers answers;
  return answers;
}

// Error messages of an opening are collected (the opening raises them); others go to standard
// error at once.
struct TOpenMessages {
  bool Collecting = false;
  std::string Errors;
};
TOpenMessages& OpenMessages() {
  static TOpenMessages m;
  return m;
}

// Questions are recognised by their exact text. A confirmation worded differently falls through,
// is printed like a message and gets its default result.
class TOpenDialogs : public IUserDialogs {
 public:
  TModalResult ShowMessageDialog(const TMessageRequest& request) override {
    if (request.Type == mtConfirmation) {
      if (request.Text == "Is this file interleaved?") return CurrentAnswers().Interleaved ? mrYes : mrNo;
      if (request.Text == "Protein-coding nucleotide sequence data?") return CurrentAnswers().Coding ? mrYes : mrNo;
    }
    if (!request.Text.empty()) {
      TOpenMessages& m = OpenMessages();
      // Only errors are held back while collecting; warnings and other messages still reach
      // standard error during an opening.
      if (m.Collecting && request.Type == mtError)
        m.Errors += (m.Errors.empty() ? "" : "\n") + request.Text;
      else
        std::cerr << request.Text << "\n";
    }
    // A request without a default is answered mrOk, so the caller gets a usable result and nothing
    // waits for input.
    return request.DefaultResult != mrNone ? request.DefaultResult : mrOk;
  }
};

class TRunnerWindows : public IResultWindows {
 public:
  void OpenFileInEditorAt(const std::string&, int, int) override {}
  void ShowStringsInEditor(const std::vector<std::string>&, const std::string&, bool) override {}
  bool OpenTreeFileInExplorer(const std::string&) override { return false; }
  void OpenSeqDataExplorer(const std::string&) override {}
  void OpenDistDataExplorer(const std::string&) override {}
  void InitTaxaGroupsDialog() override {}
  void InitGeneDomainDialog() override {}
  void ShowDistanceMatrix(std::shared_ptr<TD_DisplayMatrix> Data, std::shared_ptr<TVS_DisplayMatrix> State,
                          const std::string& Caption, int ExportFormats) override {
    // Each call replaces the whole table, so only the last one shown can be read back; the shared
    // pointers keep its data alive after the caller lets go.
    ShownDistanceTable() = {std::move(Data), std::move(State), Caption, ExportFormats};
  }
  // The code of --code, by name (case and "_" for blanks ignored) or index.
  bool SelectGeneticCode(std::string& codeTableName, std::string& codeTable) override {
    const std::string& wanted = CurrentAnswers().GeneticCode;
    int index = -1;
    // A number is taken as an index from 0 before names are tried. Anything else is compared with
    // blanks for underscores, so "vertebrate_mitochondrial" is looked up as "vertebrate
    // mitochondrial".
    if (!TryStrToInt(wanted, index)) {
      std::string w = wanted;
      for (char& c : w)
        if (c == '_') c = ' ';
      for (int i = 0; i < GetCodeTableCount(); ++i)
        if (SameText(GetCodeTableName(i), w)) index = i;
    }
    // An index of -1 means that no name matched; it is refused here together with numbers past the
    // end of the tables.
    if (index < 0 || index >= GetCodeTableCount()) throw EOrvaError("no genetic code \"" + wanted + "\"");
    codeTableName = GetCodeTableName(index);
    codeTable = GetCodeTable(index);
    // A complete table has one letter for each of the 4 x 4 x 4 = 64 codons.
    return codeTable.size() == 64;
  }
};

// The data type the residues of a FASTA file suggest, as the program decides it over the leading
// residues of a file (its PHYLIP reading does the same): the first 500 residues as the FASTA
// reader reads them; gaps, missing data and identical symbols say nothing of it.
TSnTokenCode GuessFastaType(const std::string& file) {
  std::string residues;
  for (const auto& [name, seq] : ReadFastaSequences(file, 500).Records)
    for (char c : seq)
      if (c != '?' && c != '.' && c != '-') residues += c;
  return TSequenceFactory().GuessDataType(residues);
}

// The input-data-options page answered at once from --datatype (or the guess for FASTA), with
// the symbols the page offers.
class TRunnerOptionsPage : public IHtmlOptionsDialog {
 public:
  void Reset() override {}
  void HideDialog() override {}
  void SetOnDialogClosed(TDialogCallback) override {}
  void AddCallbacks(TDialogCallback, TDialogCallback) override {}
  void SetShowWaitOnActivate(bool) override {}
  // The reply is called before this function returns, so the caller's handler runs inside its own
  // request. Other pages get no reply at all.
  void LoadOptionsDialog(const THtmlOptionsPage& page, THtmlOptionsReply onReply) override {
    if (page.RequestName != kInputDataOptionsRequest || !onReply) return;
    const TDataFileInfo* pending = PendingInputDataInfo();
    TSnTokenCode type = CurrentAnswers().DataType;
    // An explicit --datatype wins; the guess needs a pending FASTA file.
    if (type == snNoToken && pending != nullptr && pending->FileKind() == dfkFasta) type = GuessFastaType(pending->FileName);
    // The reply is positional: each ido constant is an index into this list, and entries not set
    // below stay empty strings.
    std::vector<std::string> values(idoValueCount);
    values[idoDnaMissing] = values[idoProteinMissing] = values[idoPairwiseMissing] = "?";
    values[idoDnaGap] = values[idoProteinGap] = "-";
    values[idoDnaIdentical] = values[idoProteinIdentical] = ".";
    values[idoLowerLeftMatrix] = "true";
    // At most one of the three type flags is "true". When the type is still snNoToken, all three
    // are "false".
    values[idoNucleotideData] = type == snNucleotide ? "true" : "false";
    values[idoProteinData] = type == snProtein ? "true" : "false";
    values[idoDistanceData] = type == snDistance ? "true" : "false";
    onReply(TProcessMessage::FromStrings(std::string(kInputDataOptionsRequest) + "-complete", values));
  }
};

TOpenDialogs& Dialogs() {
  static TOpenDialogs d;
  return d;
}
}  // namespace

TShownDistanceTable& ShownDistanceTable() {
  static TShownDistanceTable shown;
  return shown;
}

namespace {

TRunnerWindows& Windows() {
  static TRunnerWindows w;
  return w;
}
TRunnerOptionsPage& OptionsPage() {
  static TRunnerOptionsPage p;
  return p;
}

// The extension counts only when the route is the own format; a file with another route goes to
// its own opener whatever its extension says.
bool IsForeignFile(const std::string& file) {
  return OpenRouteOf(file) == orOwnFormat && TFormatConvertToOrva::FormatFromExtension(file) != gm_NONE;
}

// A converted file declares no data type: it is the answer's, else the one its residues suggest.
bool OpenConverted(const std::string& file) {
  // PHYLIP is read directly, without conversion to own-format lines. An unset data type is passed
  // on as snNoToken, as no guess is made here.
  if (TFormatConvertToOrva::FormatFromExtension(file) == gm_PHYLIP) {
    TDataFileInfo info(file);
    info.DataType = CurrentAnswers().DataType;
    info.GapSym = '-';
    info.IdenticalSym = '.';
    info.MissingSym = '?';
    try {
      return ReadPhylipFile(info, false);
    } catch (const EOrvaError& e) {
      // The error is stored rather than thrown, so OpenActiveData raises it once it finds no
      // active data.
      OpenMessages().Errors += e.Message();
      return false;
    }
  }
  TStringList lines;
  std::vector<int> userLines;
  if (!ConvertForeignFile(file, lines, &userLines)) return false;
  TDataFileInfo info(file);
  info.DataType = CurrentAnswers().DataType;
  if (info.DataType == snNoToken) {
    std::string residues;
    // The first three lines are skipped, as are lines starting with "#" or "!". The limit is
    // tested before a line is added, so the sample may exceed it: 480 residues plus a line of 60
    // give 540.
    for (size_t i = 3; i < lines.size() && residues.size() < 500; ++i)
      if (!lines[i].empty() && lines[i][0] != '#' && lines[i][0] != '!') residues += RemoveBlanks(lines[i]);
    info.DataType = TSequenceFactory().GuessDataType(residues);
  }
  info.GapSym = '-';
  info.IdenticalSym = '.';
  info.MissingSym = '?';
  try {
    return DataFileReaders().ReadSeqLines(lines, userLines, info, false);
  } catch (const EOrvaError& e) {
    OpenMessages().Errors += e.Message();
    return false;
  }
}

}  // namespace

// Repeated flags overwrite earlier ones. The arguments are replaced only after the loop, so a bad
// --datatype raises with the caller's list unchanged.
TOpenAnswers TakeOpenAnswers(std::vector<std::string>& args) {
  TOpenAnswers a;
  std::vector<std::string> rest;
  for (const std::string& arg : args) {
    if (arg == "--interleaved") {
      a.Interleaved = true;
    } else if (arg == "--coding") {
      a.Coding = true;
    } else if (arg.starts_with("--code=")) {
      // Naming a code implies --coding, because the code is of use only for coding data.
      a.Coding = true;
      a.GeneticCode = arg.substr(7);
    } else if (arg.starts_with("--datatype=")) {
      const std::string t = arg.substr(11);
      if (t == "nucleotide") a.DataType = snNucleotide;
      else if (t == "protein") a.DataType = snProtein;
      else if (t == "distance") a.DataType = snDistance;
      else throw EOrvaError("--datatype is nucleotide, protein or distance, not \"" + t + "\"");
    } else {
      rest.push_back(arg);
    }
  }
  args = std::move(rest);
  return a;
}

void SetOpenAnswers(const TOpenAnswers& answers) { CurrentAnswers() = answers; }

std::string FastaWord(std::string name) {
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

// On failure both output lists are left as the caller passed them.
bool ConvertForeignFile(const std::string& file, TStringList& lines, std::vector<int>* userLines) {
  TFormatConvertToOrva converter(file);
  converter.LoadInput();
  const TStringList* result = converter.Convert();
  if (!result) return false;
  // The converter is done with them: taken, not copied.
  lines = std::move(converter.OutputLines);
  if (userLines != nullptr) *userLines = std::move(converter.SourceLines);
  return true;
}

TOpenedData OpenActiveData(const std::string& file, const TOpenAnswers& answers) {
  if (!std::filesystem::is_regular_file(file)) throw EOrvaError("cannot open " + file);
  SetOpenAnswers(answers);
  // Both are cleared first, so whatever is active afterwards came from this file and not from an
  // earlier opening.
  SetD_InputSeqData(nullptr);
  SetD_InputDistData(nullptr);
  TOpenMessages& m = OpenMessages();
  m = {true, ""};
  try {
    // The result is not needed: the check for active data below covers every route.
    if (IsForeignFile(file)) OpenConverted(file);
    else if (OpenRouteOf(file) == orTreeExplorer) m.Errors = file + " holds trees, not data";
    else DoOpenDataFile(file, false, false);
  } catch (...) {
    // Collecting must end on this path too, or later errors would be stored silently instead of
    // printed.
    m.Collecting = false;
    throw;
  }
  m.Collecting = false;
  TOpenedData opened{D_InputSeqData(), D_InputDistData()};
  if (opened.Seq == nullptr && opened.Dist == nullptr)
    throw EOrvaError(m.Errors.empty() ? file + " could not be read" : m.Errors);
  return opened;
}

TD_InputSeqData& OpenActiveSeqData(const std::string& file, const TOpenAnswers& answers) {
  const TOpenedData opened = OpenActiveData(file, answers);
  // The matrix stays active when this raises; only the call is refused.
  if (opened.Seq == nullptr) throw EOrvaError(file + " holds a distance matrix, not sequences");
  return *opened.Seq;
}

namespace {
std::string& RunFolder() {
  static std::string folder;
  return folder;
}
}  // namespace

std::string RunnerTempFolder() {
  // The folder name is empty until TRunnerSeams has made one.
  if (RunFolder().empty()) return std::filesystem::temp_directory_path().string();
  return RunFolder();
}

TRunnerSeams::TRunnerSeams() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orva_run.XXXXXX").string();
  // mkdtemp writes the unique name over the X's in place, so pattern holds the real path
  // afterwards. If it fails, the environment is left as it was and FTempFolder stays empty.
  if (mkdtemp(pattern.data()) != nullptr) {
    FTempFolder = pattern;
    RunFolder() = pattern;
    setenv("XDG_CONFIG_HOME", (FTempFolder + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (FTempFolder + "/cache").c_str(), 1);
  }
  // The installed objects are statics and outlive this one, so the raw pointers stay valid until
  // the destructor resets them.
  SetUserDialogs(&Dialogs());
  SetResultWindows(&Windows());
  SetHtmlOptionsDialog(&OptionsPage());
}

TRunnerSeams::~TRunnerSeams() {
  SetD_InputSeqData(nullptr);
  SetD_InputDistData(nullptr);
  SetHtmlOptionsDialog(nullptr);
  SetResultWindows(nullptr);
  SetUserDialogs(nullptr);
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor, which would
  // end the program. The system's temporary folder is never removed, since FTempFolder is then
  // empty.
  if (!FTempFolder.empty()) std::filesystem::remove_all(FTempFolder, ec);
}

}  // namespace orva::run
