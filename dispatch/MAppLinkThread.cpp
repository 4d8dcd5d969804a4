/*
 * Runs a link on a worker thread and passes its events to handlers on the main thread. RunLink
 * points the link's events at the Do methods; each stores its arguments in fields and has the
 * matching Sync method call the thread's own handler through Synchronize. One set of fields is
 * enough because the events come one after another on the worker.
 */
#include "dispatch/MAppLinkThread.h"

#include "core/MRuntimeProgress.h"

namespace orva {

TAppLinkThread::~TAppLinkThread() = default;

// The handlers keep a reference, so progress must outlive their last call.
void TAppLinkThread::ConnectProgress(TRuntimeProgress& progress) {
  OnProgress = [&progress](int percent) { progress.SetPercentDone(percent); };
  OnStatus = [&progress](const std::string& name, const std::string& value) { progress.UpdateRunStatusInfo(name, value); };
  OnOutput = [&progress](const std::string& text) { progress.AddCommandLineOutput(text); };
  OnCheckCancel = [&progress](const std::string& text) {
    return text.empty() ? progress.GetStopExecution() : progress.AddCommandLineOutputCheckCancel(text);
  };
  OnOptions = [&progress](const TOptionLines& list) { progress.AddAnalysisOptionsList(list); };
}

template <class TLink>
bool TAppLinkThread::RunLink(TLink& link) {
  // Replaces handlers set on the link before, and ties them to this thread object.
  link.OnCheckCancel = [this](const std::string& text) { return DoCheckCancel(text); };
  link.OnOutput = [this](const std::string& text) { DoOutput(text); };
  link.OnStatus = [this](const std::string& name, const std::string& value) { DoStatus(name, value); };
  link.OnProgress = [this](int percent) { DoProgress(percent); };
  link.OnOptions = [this](const TOptionLines& list) { DoOptions(list); };
  try {
    link.Execute();
    // True means only that nothing escaped Execute. A program that failed is seen in the link's
    // own Errors and ExitCode.
    return true;
  } catch (const std::exception& e) {
    Errors.push_back(std::string("Failed to run application: ") + e.what());
    return false;
  }
}

void TAppLinkThread::DoOutput(const std::string& text) {
  FText = text;
  Synchronize([this] { SyncOutput(); });
}
void TAppLinkThread::DoStatus(const std::string& name, const std::string& value) {
  FStatusName = name;
  FStatusValue = value;
  Synchronize([this] { SyncStatus(); });
}
void TAppLinkThread::DoProgress(int percent) {
  FPercent = percent;
  Synchronize([this] { SyncProgress(); });
}
void TAppLinkThread::DoOptions(const TOptionLines& list) {
  // Only the address is kept, valid while Synchronize waits, and cleared afterwards.
  FOptions = &list;
  Synchronize([this] { SyncOptions(); });
  FOptions = nullptr;
}
bool TAppLinkThread::DoCheckCancel(const std::string& text) {
  FText = text;
  Synchronize([this] { SyncCheckCancel(); });
  // Without a handler the reply stays as it was, false at first.
  return CancelReply;
}

void TAppLinkThread::SyncOutput() {
  if (OnOutput) OnOutput(FText);
}
void TAppLinkThread::SyncStatus() {
  if (OnStatus) OnStatus(FStatusName, FStatusValue);
}
void TAppLinkThread::SyncProgress() {
  if (OnProgress) OnProgress(FPercent);
}
void TAppLinkThread::SyncOptions() {
  if (OnOptions && FOptions) OnOptions(*FOptions);
}
void TAppLinkThread::SyncCheckCancel() {
  if (OnCheckCancel) CancelReply = OnCheckCancel(FText);
}

// The wait belongs in this destructor: in the base class's it would come after Link and the
// Execute override are gone.
TMuscleLinkThread::~TMuscleLinkThread() {
  Terminate();
  WaitFor();
}

void TMuscleLinkThread::Execute() {
  // Link must be set before the thread starts, or the run ends here with an error.
  if (!Link) {
    Success = false;
    Errors.push_back("MUSCLE application linker not initialized");
    Terminate();
    return;
  }
  Success = RunLink(*Link);
}

// Waits here for the same reason as the MUSCLE thread, while Link still exists.
TIQTreeLinkThread::~TIQTreeLinkThread() {
  Terminate();
  WaitFor();
}

void TIQTreeLinkThread::Execute() {
  if (!Link) {
    Success = false;
    Errors.push_back("IQTREE application linker not initialized");
    Terminate();
    return;
  }
  Success = RunLink(*Link);
}

}  // namespace orva
