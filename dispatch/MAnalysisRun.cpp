#include "dispatch/MAnalysisRun.h"

#include "engines/distance/MBootstrapTreeThreads.h"
#include "engines/distance/MSeqDistBase.h"
#include "tree/MPartitionList.h"

namespace orva {

TAnalysisRun::TAnalysisRun() = default;

TAnalysisRun::~TAnalysisRun() {
  // The run state refers to the progress window: it goes first.
  Info.reset();
  Progress.reset();
}

std::unique_ptr<TAnalysisRun> TAnalysisRun::Create(TProcessPack* Request, TDistTreeDlgOption Operation,
                                                   const std::string& DataFileName, const std::string& DataTitle) {
  auto run = std::make_unique<TAnalysisRun>();
  run->InitRun(Request, Operation, DataFileName, DataTitle);
  return run;
}

void TAnalysisRun::InitRun(TProcessPack* Request, TDistTreeDlgOption Operation, const std::string& DataFileName,
                           const std::string& DataTitle, std::unique_ptr<TAnalysisInfo> State) {
  Info = State ? std::move(State) : std::make_unique<TAnalysisInfo>();
  if (Request) Info->SetMyProcessPack(Request);
  Info->InitialUsrOperation = Operation;
  Info->DataFilename = DataFileName;
  Progress = std::make_unique<TRuntimeProgress>();
  Progress->SetDataFileName(DataFileName);
  Progress->SetDataTitle(DataTitle);
  Info->ProgressWindow = Progress.get();
}

TDistTreeRun::TDistTreeRun() = default;
TDistTreeRun::~TDistTreeRun() {
  // The thread's state refers to the computer and the matrices: the run state goes first, then
  // the replicate computer, which refers to the engine.
  Info.reset();
  BootComputer.reset();
}

void TAnalysisRun::FreeProgress() {
  if (!Progress) return;
  Progress->SetThread(nullptr);
  if (Progress->GetVisible()) Progress->Hide();
  if (Info && Info->ProgressWindow == Progress.get()) Info->ProgressWindow = nullptr;
  Progress.reset();
}

}  // namespace orva
