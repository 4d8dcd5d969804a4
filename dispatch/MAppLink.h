#pragma once
// Links to the external programs: MUSCLE (muscle3, aligning a selection of the alignment
// explorer or the pairs of a placement) and IQ-TREE (iqtree2, model selection and tree search of
// the analysis wizard). A link knows its executable and exchange files, builds the argument
// vector, runs the program as a child process with its output piped back, digests that output,
// honours a stop request and records exit code, outcome and errors.
//
// Each run gets its own private folder (the program's working folder too); the exchange files
// keep their usual names inside it, so nothing of another run can decide a result. The folder is
// removed with the link.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/MStringUtils.h"

namespace orva {

class TAnalysisInfo;
class TSequenceList;
class TChildProcess;

using TOptionLines = std::vector<std::pair<std::string, std::string>>;

// The window that started a MUSCLE run: enabled again once the run has ended.
class IAlignEditorLink {
 public:
  virtual ~IAlignEditorLink() = default;
  virtual void EnableAfterRun() = 0;
};

class TAppLink {
 public:
  explicit TAppLink(void* owner = nullptr);
  virtual ~TAppLink();
  TAppLink(const TAppLink&) = delete;
  TAppLink& operator=(const TAppLink&) = delete;

  std::string ExeFile;
  std::string OutputFile;
  std::string TempDir;  // the run's private folder, with a trailing '/'
  int App_HC = 3051;
  bool IsDNA = false;
  bool IscDNA = false;
  bool IsProtein = false;
  void* Owner = nullptr;
  std::string LastOutput;
  // The cancel question is asked with each chunk of output, and with an empty text after a quiet
  // spell of 250 ms (the handler then only answers, it has nothing to show).
  std::function<bool(const std::string&)> OnCheckCancel;
  std::function<void(const std::string&)> OnOutput;
  std::function<void(const std::string&, const std::string&)> OnStatus;
  std::function<void(int)> OnProgress;
  std::function<void(const TOptionLines&)> OnOptions;
  int ExitCode = -1;
  std::atomic<bool> Aborted{false};
  int ResultStatus = 0;
  TStringList Errors;
  TAnalysisInfo* AnalysisInfo = nullptr;
  std::string ConfigFile;
  std::function<void()> DoneProc = [] {};

  void SetIsDNA(bool value) { IsDNA = value; }
  const std::string& ClassTag() const { return FClassTag; }
  // Stops a running program (SIGTERM, SIGKILL after 2 s); ExitCode := 999.
  void Abort();
  // Links alive in this process.
  static int LiveLinkCount();

  virtual void PrepareOptions() = 0;
  // Argument lines flag=value from Params. The default reads ConfigFile (XML: elements with a
  // "name" and a "cmd" attribute; tags "integer" and "double" take a value).
  virtual bool BuildCommandLine(const TStringList* params, TStringList& args);
  virtual const TStringList* GetParams() const { return nullptr; }
  virtual void ProcessOutput(const std::string& chunk) = 0;

  // Argument lines to process arguments: the flag, then the value when it is not blank; a flag
  // given twice takes the first line's value both times.
  static std::vector<std::string> SplitArgumentLines(const TStringList& lines);

 protected:
  // Runs the program once; every failure lands in Errors, nothing escapes.
  void Run();
  void HandleOutputChunk(const std::string& chunk);
  void ReportOptions(const std::string& heading, const TStringList& lines);
  virtual void RunEnded() {}
  std::string FClassTag = "TAppLink";

 private:
  TChildProcess* FProcess = nullptr;  // only during Run
  std::string FBuffer;                // all output of the run
};

// One MUSCLE progress line.
struct TMuscleProgress {
  double PercentDone = 0;
  int MemoryPercent = 0;
  int MemoryMB = 0;
  int Iteration = 0;
  std::string Stage;
};
bool ParseProgressLine(const std::string& line, TMuscleProgress& progress);
// The lines of a chunk, split at CR, LF and CR LF.
TStringList ChunkLines(const std::string& chunk);

class TMuscleLink : public TAppLink {
 public:
  // Finds muscle3 (the configured path first, then PATH) and makes the run folder; raises
  // EOrvaError when MUSCLE is missing.
  explicit TMuscleLink(void* owner = nullptr, const std::string& configuredExe = "");
  ~TMuscleLink() override;

  std::unique_ptr<TSequenceList> Sequences;
  TStringList Options;  // flag=value
  std::string InputFile;
  std::string LogFile;
  TStringList OutputLines;
  std::string ReplacedSymbols;
  IAlignEditorLink* AlignEditor = nullptr;
  // Called once per run when it has ended (normally, failed or stopped), on the run's thread.
  std::function<void(TMuscleLink&)> OnDone;
  int LogWaitMs = 5000;

  const std::string& GetReplacedSymbols() const { return ReplacedSymbols; }
  // Option arguments (flag, value, flag, value ...) as the link's option lines.
  void SetOptionArgs(const std::vector<std::string>& args);
  void Execute();
  void CheckResult();

  void PrepareOptions() override;
  bool BuildCommandLine(const TStringList* params, TStringList& args) override;
  void ProcessOutput(const std::string& chunk) override;

 protected:
  void RunEnded() override;
};

class TIQTreeLink : public TAppLink {
 public:
  explicit TIQTreeLink(void* owner = nullptr, const std::string& configuredExe = "");

  TStringList Params;  // flag=value
  std::string DataFileName;  // the data the run reads ("-s")

  void SetParamArgs(const std::vector<std::string>& args);
  void Execute();

  void PrepareOptions() override {}
  bool BuildCommandLine(const TStringList* params, TStringList& args) override;
  const TStringList* GetParams() const override { return &Params; }
  void ProcessOutput(const std::string&) override {}
};

// The completion of a MUSCLE run: the result check unless the user stopped it, then the window
// that started it enabled again.
void MuscleDone(TMuscleLink& link);

}  // namespace orva
