/*
 * Joins the alignment files of one folder, taxon by taxon, into a single sequence list on a worker
 * thread. Execute lists the files and hands them in turn to AddAlignmentFile, which picks a loader
 * by extension, loads, compares the special symbols with the first file's and appends. Failures
 * become log lines plus a false result, and the first one ends the run. FinishConcatenation runs
 * only when all files went in; log and text are meant to be read after the thread has ended.
 */
#include "fileio/loaders/MAlignmentConcatenator.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/EOrvaError.h"
#include "core/MTextCompare.h"
#include "fileio/MTokenizer.h"
#include "fileio/loaders/MAlignmentFileLoader.h"

namespace orva {

namespace {

namespace fs = std::filesystem;

std::string BareName(const std::string& fileName) { return fs::path(fileName).filename().string(); }

// The folder search matches "*.orv;*.fas;*.fasta;*.fst;*.fsta" as file dialogs do, ignoring case.
bool IsListedAlignmentFile(const fs::path& p) {
  static const char* kListed[] = {".orv", ".fas", ".fasta", ".fst", ".fsta"};
  // The extension starts at the last dot, so "a.b.FAS" gives ".fas" and is listed, while a file
  // named just ".fas" has no extension and is not.
  const std::string ext = LowerAscii(p.extension().string());
  return std::any_of(std::begin(kListed), std::end(kListed), [&](const char* e) { return ext == e; });
}

bool IsOneOf(const std::string& ext, std::initializer_list<const char*> list) {
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == e; });
}

}  // namespace

std::vector<std::string> ListAlignmentFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // A folder that cannot be opened sets ec and the loop never starts; an error while stepping ends
  // it and keeps the files found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->is_regular_file(typeEc) && IsListedAlignmentFile(it->path())) files.push_back(it->path().string());
  }
  // By name, so that the order of the blocks does not depend on the file system.
  std::sort(files.begin(), files.end(),
            [](const std::string& a, const std::string& b) { return BareName(a) < BareName(b); });
  return files;
}

// --- TAlignmentConcatenator ---

TAlignmentConcatenator::TAlignmentConcatenator(const TDataFileInfo& info)
    : FConcatenated(std::make_unique<TFastSequenceList>()), FDataInfo(info) {}

TAlignmentConcatenator::~TAlignmentConcatenator() = default;

bool TAlignmentConcatenator::FindAlignmentFiles() {
  std::error_code ec;
  if (!fs::is_directory(FSourceDir, ec)) {
    AddLogMessage("Source directory not found(" + FSourceDir + ")");
    return false;
  }
  FFiles = ListAlignmentFiles(FSourceDir);
  if (FFiles.empty()) {
    AddLogMessage("No alignment type files found in the source directory");
    return false;
  }
  return true;
}

std::unique_ptr<TAlignmentFileLoader> TAlignmentConcatenator::CreateLoader(const std::string& fileName) const {
  const std::string ext = fs::path(fileName).extension().string();  // case matters here
  std::unique_ptr<TAlignmentFileLoader> loader;
  if (IsOneOf(ext, {".orv", ".orva"})) {
    auto own = std::make_unique<TOrvaAlignmentFileLoader>(fileName, false);
    // With these settings a file without format statement does not lead to the input-data-options
    // page. Only the address is kept, so FDataInfo must outlive the loader.
    own->DefaultSettings = &FDataInfo;
    loader = std::move(own);
  } else if (IsOneOf(ext, {".fas", ".fst", ".fta", ".fsa", ".fasta", ".fsta", ".faa"})) {
    loader = std::make_unique<TFastaAlignmentLoader>(fileName, false, FDataInfo);
  } else {
    throw EOrvaError("Only ORVA and FASTA alignment files are currently supported");
  }
  // Both are needed on a worker thread: faults come back as exceptions for the log instead of
  // opening the editor, and the main window is not told of each file.
  loader->RaiseErrors = true;
  loader->ReportToMainWindow = false;
  return loader;
}

bool TAlignmentConcatenator::AddAlignmentFile(const std::string& fileName) {
  try {
    FLoader.reset();
    FLoader = CreateLoader(fileName);
    // The loader returns false without an exception for an abort or a parser error met while
    // deciding the data type; raising here sends that down the same logging path.
    if (!FLoader->LoadFile()) throw EOrvaError("Unkown error");
    char gap = 0, identical = 0, missing = 0;
    if (FLoader->GetSymbols(gap, identical, missing)) {
      if (!FSymbolsSet) {
        FIndelSym = gap;
        FIdenticalSym = identical;
        FMissingSym = missing;
        FSymbolsSet = true;
      } else if (gap != FIndelSym || identical != FIdenticalSym || missing != FMissingSym) {
        throw EOrvaError("All files must use the same special symbols for indels, identicals, and missing data");
      }
    }
    const std::unique_ptr<TSequenceList> list = FLoader->GetSequenceList();
    if (FConcatenated->Count() == 0)
      FConcatenated->Assign(*list);
    else if (!FConcatenated->AppendList(*list, FMissingSym, false))
      throw EOrvaError("Could not resolve alignment to previously loaded alignments");
    return true;
  } catch (const EOrvaError& e) {
    AddLogMessage("Exception when processing a file: " + BareName(fileName) + ". " + e.Message());
    return false;
  }
}

TStringList TAlignmentConcatenator::GetConcatenatedText() const {
  return FConcatenated->GetOwnFormatText("Concatenated files", FIndelSym, FIdenticalSym, FMissingSym);
}

std::string TAlignmentConcatenator::GetLogText() const {
  std::string text;
  for (const std::string& line : FLog) text += line + "\n";
  return text;
}

// --- TAlignConcatThread ---

TAlignConcatThread::TAlignConcatThread(const std::string& sourceDir, const TDataFileInfo& info)
    : FDataInfo(info), FConcatenator(std::make_unique<TAlignmentConcatenator>(FDataInfo)) {
  // FConcatenator holds a reference to FDataInfo, the thread's own copy. FDataInfo is declared
  // before it, so it is built earlier and destroyed later; keep the members in that order.
  FConcatenator->SetSourceDirectory(sourceDir);
}

TAlignConcatThread::~TAlignConcatThread() {
  // Execute uses the members: stop and wait before they go.
  Terminate();
  WaitFor();
}

void TAlignConcatThread::Execute() {
  if (Terminated()) return;
  try {
    FIsSuccess = FConcatenator->FindAlignmentFiles();
    if (!FIsSuccess) return;
    const int count = FConcatenator->GetFileCount();
    for (int i = 0; i < count; ++i) {
      const std::string& file = FConcatenator->GetFile(i);
      // Counts the files already done: with 3 files the values are 0, 33 and 67.
      FProgress = static_cast<int>(std::lrint(static_cast<double>(i) / count * 100.0));
      FStatus = "Processing file: " + std::filesystem::path(file).filename().string();
      if (FProgressCallback) {
        bool stop = false;
        // The local stop is captured by reference and read right after, so Synchronize must return
        // only once the callback has run.
        Synchronize([&] { stop = FProgressCallback(FProgress, FStatus); });
        if (stop) Terminate();
      }
      // A stop adds no log message, so the run ends with FIsSuccess false and nothing to explain
      // it.
      if (CheckStop()) {
        FIsSuccess = false;
        break;
      }
      // The first file that fails ends the run.
      if (!FConcatenator->AddAlignmentFile(file)) {
        FIsSuccess = false;
        break;
      }
    }
    if (FIsSuccess) FConcatenator->FinishConcatenation();
  } catch (const std::exception& e) {
    FIsSuccess = false;
    FConcatenator->AddLogMessage(std::string("Error when concatenating files: ") + e.what());
  }
}

}  // namespace orva
