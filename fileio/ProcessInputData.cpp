#include "fileio/ProcessInputData.h"

#include <filesystem>
#include <fstream>

#include "core/IHtmlOptionsDialog.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MEnumNames.h"
#include "core/MErrorMessages.h"
#include "core/MRuntimeProgress.h"
#include "core/MSharedHelpers.h"
#include "fileio/loaders/MInputDataOptions.h"
#include "fileio/loaders/alignmentconcatenator.h"

namespace orva {

namespace {

bool SameTextAs(const std::string& s, std::string_view word) {
  return s.size() == word.size() && StartsWithText(s, word);  // StartsWithText ignores case
}

}  // namespace

TSniffedFormat SniffFormatStatement(const TStringList& lines) {
  TSniffedFormat r;
  for (size_t i = 0; i < lines.size() && !r.Found; ++i) {
    if (!StartsWithText(Trim(lines[i]), "!format")) continue;
    bool closed = false;
    // The statement is examined only while a further line follows the current one.
    for (size_t j = i; j + 1 < lines.size() && !closed; ++j) {
      TStringList pieces;
      SplitOnWhiteSpace(lines[j], pieces);
      for (const std::string& p : pieces) {
        const auto eq = p.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = p.substr(0, eq);
        std::string value = p.substr(eq + 1);
        if (const auto semi = value.find(';'); semi != std::string::npos) value.resize(semi);
        const char first = value.empty() ? '\0' : value[0];
        if (SameTextAs(key, "indel")) r.GapSym = first;
        else if (SameTextAs(key, "missing")) r.MissingSym = first;
        else if (SameTextAs(key, "identical") || SameTextAs(key, "matchchar")) r.IdenticalSym = first;
        else if (SameTextAs(key, "datatype")) r.DataType = value;
      }
      closed = StrEndsWith(TrimRight(lines[j]), ";");
      i = j;
    }
    r.Found = r.DataType != "nil" && closed;
  }
  return r;
}

TSniffedFormat SniffFormatStatement(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return {};
  TStringList lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return SniffFormatStatement(lines);
}

// --- reading files into the active data ---

// --- opening data files ---

namespace {

bool SameExtension(const std::string& ext, std::initializer_list<const char*> list) {
  for (const char* e : list)
    if (ext.size() == std::string_view(e).size() && StartsWithText(ext, e)) return true;
  return false;
}

// "Is a piece of the pattern text", as the file dialogs' patterns are tested: case matters, and
// so a two-letter extension such as ".fa" matches.
bool OccursIn(const std::string& ext, std::string_view pattern) {
  return !ext.empty() && pattern.find(ext) != std::string_view::npos;
}

[[noreturn]] void RaiseNotAvailable(const std::string& what) {
  throw EOrvaError("Reading " + what + " is not available in this build.");
}

void ShowMessageBox(const std::string& text) { MessageDlg(text, mtError, {mbOK}); }

void FillFromFormatStatement(TDataFileInfo& info, const TSniffedFormat& f) {
  info.DataType = DataTypeStrToToken(f.DataType);
  info.MissingSym = f.MissingSym;
  info.IdenticalSym = f.IdenticalSym;
  info.GapSym = f.GapSym;
  info.FromDialog = false;
}

bool IsSequenceType(TSnTokenCode t) { return t == snNucleotide || t == snProtein; }

// The info whose page is open; it lives until the page's answer has been handled.
std::unique_ptr<TDataFileInfo>& PendingInfo() {
  static std::unique_ptr<TDataFileInfo> info;
  return info;
}

// Reads with an info that is ready: the own-format and NEXUS routes.
bool ReadWithInfo(const TDataFileInfo& info, bool createExplorers, bool nexus) {
  try {
    if (nexus) return DataFileReaders().ReadNexusFile(info, createExplorers);
    switch (info.DataType) {
      case snNucleotide:
      case snProtein:
        return DataFileReaders().ReadSeqFile(info, createExplorers);
      case snDistance:
        return DataFileReaders().ReadDistFile(info);
      case snGenotypeFreq:
      case snMicrosatellites:
      case snAlleleFreq:
      case snRestrictionSite:
      case snRFLP:
      case snRAPD:
        RaiseErrorMessage(HC_Option_Not_Available, "Selected option is not yet activated.");
      default:
        throw EOrvaError(kDataTypeNotDeterminedMsg);
    }
  } catch (const EOrvaError& e) {
    ShowErrorMessage(e);
    return false;
  }
}

// PrepareDataFileInfo for a route: null after an abort or a parser error (silent) or another
// error (shown).
std::unique_ptr<TDataFileInfo> PrepareOrReport(const std::string& fileName) {
  try {
    return PrepareDataFileInfo(fileName, true);
  } catch (const EOrvaError& e) {
    if (!IsAbort(e) && !IsParserError(e)) ShowErrorMessage(e);
    return nullptr;
  }
}

}  // namespace

TOpenRoute OpenRouteOf(const std::string& fileName) {
  const std::string ext = std::filesystem::path(fileName).extension().string();
  if (SameExtension(ext, {".qdsx"})) return orDataSession;
  if (SameExtension(ext, {".qts", ".qtsx"})) return orTreeExplorer;
  if (SameExtension(ext, {".qas", ".qasx"})) return orAlignmentSession;
  // Newick files belong in the tree explorer too (its kind is taken ignoring case).
  if (DataFileKindFromName(fileName) == dfkNewick) return orTreeExplorer;
  if (OccursIn(ext, "*.fas;*.fst;*.fta;*.fsa;*.fasta;*.fsta;*.faa")) return orFasta;
  if (OccursIn(ext, "*.nexus;*.nex;*.nexorg")) return orNexus;
  return orOwnFormat;
}

TDataFileReaders DefaultDataFileReaders() {
  TDataFileReaders r;
  r.ReadDataSession = [](const std::string&) -> bool { RaiseNotAvailable("data sessions"); };
  r.OpenTreeFile = [](const std::string& fileName) { return ResultWindows().OpenTreeFileInExplorer(fileName); };
  r.ReadAlignmentSession = [](const std::string&) -> bool { RaiseNotAvailable("alignment sessions"); };
  r.ReadFastaFile = [](const TDataFileInfo&, bool) -> bool { RaiseNotAvailable("FASTA files"); };
  r.ReadNexusFile = [](const TDataFileInfo&, bool) -> bool { RaiseNotAvailable("NEXUS files"); };
  r.ReadSeqFile = [](const TDataFileInfo&, bool) -> bool { RaiseNotAvailable("sequence files"); };
  r.ReadDistFile = [](const TDataFileInfo&) -> bool { RaiseNotAvailable("distance files"); };
  r.ReadSeqLines = [](const TStringList&, const TDataFileInfo&, bool) -> bool { RaiseNotAvailable("sequence text"); };
  return r;
}

TDataFileReaders& DataFileReaders() {
  static TDataFileReaders readers = DefaultDataFileReaders();
  return readers;
}

bool DoOpenDataFile(const std::string& fileName, bool forAlignment, bool createExplorers) {
  bool ok = false;
  try {
    switch (OpenRouteOf(fileName)) {
      case orDataSession:
        ok = DataFileReaders().ReadDataSession(fileName);
        break;
      case orTreeExplorer:
        ok = DataFileReaders().OpenTreeFile(fileName);
        break;
      case orAlignmentSession:
        ok = DataFileReaders().ReadAlignmentSession(fileName);
        break;
      case orFasta:
        // Always shows the page and aborts: the answer reads the file.
        PrepareOrReport(fileName);
        break;
      case orNexus:
      case orOwnFormat:
        // A NEXUS extension in capitals misses the NEXUS route, but its kind still says NEXUS.
        if (auto info = PrepareOrReport(fileName))
          ok = ReadWithInfo(*info, createExplorers, info->FileKind() == dfkNexus);
        break;
    }
  } catch (const EOrvaError& e) {
    ShowErrorMessage(e);
    ok = false;
  }
  // The process's current folder is never changed; the main window remembers the file's folder.
  if (ok) SetActiveDataFileName(fileName);
  return ok;
}

std::unique_ptr<TDataFileInfo> PrepareDataFileInfo(const std::string& fileName, bool withReply) {
  auto info = std::make_unique<TDataFileInfo>(fileName);
  switch (info->FileKind()) {
    case dfkOwnFormat: {
      const TSniffedFormat f = SniffFormatStatement(fileName);
      if (f.Found) {
        FillFromFormatStatement(*info, f);
        return info;
      }
      ShowInputDataOptionsDialog(std::move(info), withReply);
      RaiseAbort(kPromptAbortMsg);
    }
    case dfkFasta:
      ShowInputDataOptionsDialog(std::move(info), true);
      RaiseAbort(kPromptAbortMsg);
    case dfkNexus:
      return info;
    default:
      throw EOrvaError("Invalid data file format specified");
  }
}

std::unique_ptr<TDataFileInfo> GetDataFileInfoForLines(const TStringList& lines, const std::string& fileName) {
  auto info = std::make_unique<TDataFileInfo>(fileName.empty() ? GetActiveDataFileName() : fileName);
  const TDataFileKind kind = info->FileKind();
  if (kind == dfkOwnFormat) {
    const TSniffedFormat f = SniffFormatStatement(lines);
    if (f.Found) {
      FillFromFormatStatement(*info, f);
      return info;
    }
  }
  if (kind == dfkOwnFormat || kind == dfkFasta) {
    auto copy = std::make_unique<TDataFileInfo>(*info);
    if (!ShowInputDataOptionsDialog(std::move(info), true)) RaiseAbort("User aborted processing of input data");
    return copy;
  }
  if (kind == dfkNexus) return info;
  throw EOrvaError("Invalid data file format specified");
}

bool ReadSeqDataFromLines(const TStringList& lines, bool createExplorers, const std::string& fileName) {
  std::unique_ptr<TDataFileInfo> info;
  try {
    info = GetDataFileInfoForLines(lines, fileName);
  } catch (const EOrvaError& e) {
    if (!IsAbort(e) && !IsParserError(e)) ShowErrorMessage(e);
    return false;
  }
  try {
    if (IsSequenceType(info->DataType)) return DataFileReaders().ReadSeqLines(lines, *info, createExplorers);
    if (info->DataType >= snDistance && info->DataType <= snRAPD)
      RaiseErrorMessage(HC_Option_Not_Available, "Selected option is not yet activated.");
    throw EOrvaError(kDataTypeNotDeterminedMsg);
  } catch (const EOrvaError& e) {
    ShowErrorMessage(e);
    return false;
  }
}

bool ShowInputDataOptionsDialog(std::unique_ptr<TDataFileInfo> info, bool withReply) {
  TDataFileInfo* pending = info.get();
  pending->SetOpenExplorers(withReply);
  PendingInfo() = std::move(info);
  try {
    THtmlOptionsReply reply;
    if (withReply) {
      reply = [pending](const std::vector<std::string>& values) {
        // Taken over here, so that a page shown while the answer is handled cannot free it.
        if (PendingInfo().get() != pending) return;
        const std::unique_ptr<TDataFileInfo> owned = std::move(PendingInfo());
        OnInputDataOptionsReply(*owned, values);
      };
    }
    HtmlOptionsDialog().LoadOptionsDialog(InputDataOptionsPage(), std::move(reply));
    return true;
  } catch (const EOrvaError&) {
    ShowErrorMessage(EOrvaError(kInputDataOptionsSetupFailedMsg));
    return false;
  }
}

const TDataFileInfo* PendingInputDataInfo() { return PendingInfo().get(); }

void OnInputDataOptionsReply(TDataFileInfo& info, const std::vector<std::string>& values) {
  try {
    HtmlOptionsDialog().HideDialog();
    if (!values.empty() && values[0].find("RENDER_PROCESS_ERROR") != std::string::npos) throw EOrvaError(values[0]);
    ApplyInputDataOptions(values, info);
    const TDataFileReaders& readers = DataFileReaders();
    if (IsSequenceType(info.DataType)) {
      if (info.FileKind() == dfkFasta) {
        if (!readers.ReadFastaFile(info, true)) throw EOrvaError("Failed to read fasta alignment file");
      } else if (!readers.ReadSeqFile(info, info.OpenExplorers)) {
        throw EOrvaError("Failed to read alignment file");
      }
    } else if (!readers.ReadDistFile(info)) {
      throw EOrvaError("Failed to parse distance data file");
    }
    info.FromDialog = true;
  } catch (const EOrvaError& e) {
    if (!e.Message().empty()) ShowMessageBox("Oh no! ORVA failed to parse the input file: " + e.Message());
  }
}

bool AskInputDataOptions(TDataFileInfo& info) {
  TInputDataOptionsChoice choice;
  if (!ResultWindows().AskInputDataOptions(choice)) return false;
  auto first = [](const std::string& s) { return s.empty() ? '\0' : s[0]; };
  info.DataType = InputDataTypeFromListIndex(choice.DataTypeIndex);
  info.MissingSym = first(choice.MissingSym);
  info.IdenticalSym = first(choice.IdenticalSym);
  info.GapSym = first(choice.GapSym);
  info.FromDialog = true;
  return true;
}

std::unique_ptr<TDataFileInfo> GetFolderDataFileInfo(const std::string& folder) {
  const std::vector<std::string> files = ListAlignmentFiles(folder);
  if (files.empty())
    throw EOrvaError("no sequence alignment files found. Valid file extensions are .orv, .fas, .fasta, .fst, or .fsta");
  auto info = std::make_unique<TDataFileInfo>(files.front());
  switch (info->FileKind()) {
    case dfkOwnFormat:
      if (const TSniffedFormat f = SniffFormatStatement(files.front()); f.Found) {
        FillFromFormatStatement(*info, f);
        break;
      }
      [[fallthrough]];
    case dfkFasta:
      if (!AskInputDataOptions(*info)) RaiseAbort("user cancelled operation");
      break;
    case dfkNexus:
      break;
    default:
      throw EOrvaError("Invalid data file format specified");
  }
  return info;
}

std::unique_ptr<TAlignConcatThread> ConcatenateAlignmentsInFolder(
    const std::string& folder, std::function<bool(int, const std::string&)> onProgress, TRuntimeProgress* progress) {
  try {
    const std::unique_ptr<TDataFileInfo> info = GetFolderDataFileInfo(folder);
    if (!IsSequenceType(info->DataType))
      throw EOrvaError("alignment concatenation utility is only available for sequence alignment data");
    auto thread = std::make_unique<TAlignConcatThread>(folder, *info);
    thread->SetProgressCallback(std::move(onProgress));
    thread->OnTerminate = [progress](TORVAThread& t) {
      if (progress != nullptr) progress->Hide();
      ConcatenationFinished(static_cast<TAlignConcatThread&>(t));
    };
    if (progress != nullptr) progress->Show();
    thread->Start();
    return thread;
  } catch (const EOrvaError& e) {
    if (progress != nullptr) progress->Hide();
    ShowMessageBox(IsAbort(e) ? e.Message() : "Failed to concatenate alignments: " + e.Message());
    return nullptr;
  }
}

void ConcatenationFinished(TAlignConcatThread& thread) {
  if (!thread.IsSuccess()) {
    if (thread.Outcome() == toStopped) return;  // the user's own stop needs no message
    ShowMessageBox("Concatenation of alignment files failed: " + thread.GetLogText().substr(0, 200));
    return;
  }
  ReadSeqDataFromLines(thread.GetConcatenatedText(), true, "concatenatedSeqs.orv");
}

}  // namespace orva
