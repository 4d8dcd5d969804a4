#pragma once
// Concatenation of the alignments of one folder: the sequences of a taxon in all files are put end
// to end, in file order (the files sorted by name), and a taxon missing from a file is filled
// with the missing-data symbol over that file's length. TAlignmentConcatenator does the work;
// TAlignConcatThread runs it on a worker thread that reports progress through a callback run on
// the main thread and touches no window itself.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MORVAThread.h"
#include "core/MStringUtils.h"
#include "data/MD_Sequences.h"
#include "fileio/MDataFileInfo.h"

namespace orva {

class TAlignmentFileLoader;

// The files of Folder (not of its sub-folders) that match "*.orv;*.fas;*.fasta;*.fst;*.fsta"
// (ignoring case), sorted by name; empty when the folder is missing.
std::vector<std::string> ListAlignmentFiles(const std::string& folder);

class TAlignmentConcatenator {
 public:
  // Info (not owned, must outlive the concatenator) describes the data; FASTA files are read
  // with it, and own-format files without format statement take its data type and symbols.
  explicit TAlignmentConcatenator(const TDataFileInfo& info);
  ~TAlignmentConcatenator();
  TAlignmentConcatenator(const TAlignmentConcatenator&) = delete;
  TAlignmentConcatenator& operator=(const TAlignmentConcatenator&) = delete;

  void SetSourceDirectory(const std::string& dir) { FSourceDir = dir; }
  // Lists the folder's alignment files (not those of sub-folders), sorted by name; false, with a
  // log message, when the folder is missing or holds none.
  bool FindAlignmentFiles();
  int GetFileCount() const { return static_cast<int>(FFiles.size()); }
  const std::string& GetFile(int index) const { return FFiles.at(static_cast<size_t>(index)); }
  // Loads one file and appends its sequences by taxon name; false, with a log message, on failure.
  bool AddAlignmentFile(const std::string& fileName);
  void FinishConcatenation() { FConcatenated->BuildSequences(); }
  // The concatenated sequences in the own sequence format.
  TStringList GetConcatenatedText() const;
  const TFastSequenceList& Concatenated() const { return *FConcatenated; }

  void AddLogMessage(const std::string& msg) { FLog.push_back(msg); }
  std::string GetLogText() const;

  char IndelSym() const { return FIndelSym; }
  char IdenticalSym() const { return FIdenticalSym; }
  char MissingSym() const { return FMissingSym; }

 private:
  std::unique_ptr<TAlignmentFileLoader> CreateLoader(const std::string& fileName) const;

  std::vector<std::string> FFiles;
  TStringList FLog;
  std::string FSourceDir;
  std::unique_ptr<TAlignmentFileLoader> FLoader;
  std::unique_ptr<TFastSequenceList> FConcatenated;
  char FIndelSym = '-';
  char FIdenticalSym = '.';
  char FMissingSym = '?';
  bool FSymbolsSet = false;
  const TDataFileInfo& FDataInfo;
};

class TAlignConcatThread : public TORVAThread {
 public:
  // Percent done and a status text; true asks the run to stop. Runs on the main thread.
  using TProgressCallback = std::function<bool(int progress, const std::string& status)>;

  // Keeps a copy of Info. Start it with Start(); its owner frees it after OnTerminate ran.
  TAlignConcatThread(const std::string& sourceDir, const TDataFileInfo& info);
  ~TAlignConcatThread() override;

  void SetProgressCallback(TProgressCallback callback) { FProgressCallback = std::move(callback); }
  bool IsSuccess() const { return FIsSuccess.load(); }
  // For the completion handler, once the thread has ended.
  std::string GetLogText() const { return FConcatenator->GetLogText(); }
  TStringList GetConcatenatedText() const { return FConcatenator->GetConcatenatedText(); }
  const TAlignmentConcatenator& Concatenator() const { return *FConcatenator; }

 protected:
  void Execute() override;

 private:
  TProgressCallback FProgressCallback;
  TDataFileInfo FDataInfo;
  std::atomic<bool> FIsSuccess{false};
  std::unique_ptr<TAlignmentConcatenator> FConcatenator;
  int FProgress = 0;
  std::string FStatus;
};

}  // namespace orva
