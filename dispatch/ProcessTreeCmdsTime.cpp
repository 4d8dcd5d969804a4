#include "dispatch/ProcessTreeCmds.h"

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "core/IUserDialogs.h"
#include "core/MStringUtils.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/IResultPages.h"
#include "dispatch/MResultDisplay.h"
#include "engines/timetree/MCorrTest.h"
#include "engines/timetree/threads/MRelTimeBLenThreads.h"
#include "engines/timetree/threads/MRelTimeMLThreads.h"

namespace orva {

void ProcessSeqRelTimeLSCommand(TDistTreeDlgOption, TProcessPack&, ICommandHost&) {
  ShowErrorMessage(EOrvaError("not implemented"));
}
void ProcessRelTimeBLensCommand(TDistTreeDlgOption, TProcessPack&, ICommandHost&) {
  ShowErrorMessage(EOrvaError("not implemented"));
}
void ProcessNevrixCommand(TProcessPack&, ICommandHost&) { ShowErrorMessage(EOrvaError("not implemented")); }
void ComputeDistancesAndLaunchRelTimeLS(std::unique_ptr<TDistTreeRun>, ICommandHost&) {}
void LaunchRelTimeLSThread(std::unique_ptr<TDistTreeRun>, ICommandHost&) {}
void LaunchRelTimeBLenThread(std::unique_ptr<TAnalysisRun>, ICommandHost&) {}
void LaunchValidatedRelTimeBLenThread(std::unique_ptr<TAnalysisRun>, TCalibrations&, ICommandHost&) {}
void LaunchCorrTestBLenThread(std::unique_ptr<TAnalysisRun>, ICommandHost&) {}
void RootUserTreeOnOutgroup(TAnalysisInfo&) {}

TRelTimeTerminator::TRelTimeTerminator(TDistTreeDlgOption Operation, THandler Handler, ICommandHost& Host)
    : FOperation(Operation), FHandler(Handler), FHost(Host) {
  switch (Operation) {
    case dtdoRelTimeML:
    case dtdoRelTimeBLens:
    case dtdoRelTimeLS:
    case dtdoCalTest:
    case dtdoCorrTestBlens:
    case dtdoCorrTestML:
      break;
    default:
      throw EOrvaError("Developer Error: Invalid operation supplied to TRelTimeTerminator");
  }
}

void TRelTimeTerminator::OnThreadDone(TORVAThread& Sender) {
  switch (FHandler) {
    case rhRelTimeBLen: OnRelTimeBLenThreadDone(Sender); break;
    case rhRelTimeLS: OnRelTimeLSThreadDone(Sender); break;
    case rhCorrTest: OnCorrTestThreadDone(Sender); break;
    case rhRelTimeML: OnRelTimeMLThreadDone(Sender); break;
  }
}

namespace {

const char* const kFinalizing = "Oh no! An error occurred when finalizing the reltime calculation: ";

// The thread's failure: its own record, or what escaped it.
std::pair<std::string, std::string> Failure(const std::string& Name, const std::string& Message, const TORVAThread& T,
                                            const std::string& None) {
  if (Name != None) return {Name, Message};
  if (T.Outcome() == toFailed) return {T.FatalError().ClassName.empty() ? "Exception" : T.FatalError().ClassName, T.FatalError().Message};
  return {None, ""};
}

bool Stopped(const TORVAThread& T, bool Cancelled) { return Cancelled || T.Outcome() == toStopped; }

}  // namespace

void TRelTimeTerminator::OnRelTimeBLenThreadDone(TORVAThread& Sender) {
  auto* t = dynamic_cast<TRelTimeBLenThread*>(&Sender);
  // The thread owns the run state until here.
  if (t && t->AnalysisInfo && FRun) FRun->Info = std::move(t->AnalysisInfo);
  if (!t || !FRun) return;
  try {
    const auto [name, message] = Failure(t->ExceptionName, t->ExceptionMessage, Sender, "none");
    if (name != "none") {
      FRun.reset();
      MessageDlg("Oh no! Reltime analysis failed: " + message, mtError, {mbOK});
      return;
    }
    if (Stopped(Sender, t->IsCancelled)) return;
    FRun->Info->ClockType = ctLocal;
    ShowRelTimeBLenResult(std::move(FRun), FHost);
  } catch (const std::exception& e) {
    MessageDlg(kFinalizing + std::string(e.what()), mtError, {mbOK});
  }
  FRun.reset();
}

void TRelTimeTerminator::OnRelTimeLSThreadDone(TORVAThread& Sender) {
  auto* t = dynamic_cast<TRelTimeLSThread*>(&Sender);
  if (!t || !FRun) return;
  try {
    const auto [name, message] = Failure(t->ExceptionName == "none" ? "" : t->ExceptionName, t->ExceptionMessage, Sender, "");
    if (!name.empty()) {
      FRun.reset();
      // Other failures were reported by the thread itself.
      if (name == "EOutOfMemory") ShowErrorReport(name, message);
      return;
    }
    if (Stopped(Sender, t->IsCancelled)) return;
    FRun->Info->ClockType = ctLocal;
    ShowRelTimeLSResult(std::move(FRun), FHost);
  } catch (const std::exception& e) {
    MessageDlg(kFinalizing + std::string(e.what()), mtError, {mbOK});
  }
  FRun.reset();
}

// A stopped test shows nothing and a failed one says why: only a finished test is a result.
void TRelTimeTerminator::OnCorrTestThreadDone(TORVAThread& Sender) {
  if (!FRun) return;
  std::unique_ptr<TCorrelationTest> test;
  std::pair<std::string, std::string> failure{"none", ""};
  bool stopped = false;
  if (auto* ml = dynamic_cast<TCorrTestMLThread*>(&Sender)) {
    failure = Failure(ml->ExceptionName, ml->ExceptionMessage, Sender, "none");
    stopped = Stopped(Sender, ml->Cancelled());
    test = std::move(ml->CorrTest);
    UnsetAnalyzer();
  } else if (auto* blen = dynamic_cast<TCorrTestBlenThread*>(&Sender)) {
    failure = Failure(blen->ExceptionName, blen->ExceptionMessage, Sender, "none");
    stopped = Stopped(Sender, blen->IsCancelled);
    test = std::move(blen->CorrTest);
  }
  if (failure.first != "none") {
    FRun.reset();
    ShowErrorMessage(EOrvaError(failure.second.empty() ? failure.first : failure.second));
    return;
  }
  if (stopped || !test) {
    FRun.reset();
    return;
  }
  if (dynamic_cast<TCorrTestMLThread*>(&Sender)) FHost.ResultPages().ShowCorrTestMLResult(std::move(FRun), std::move(test));
  else FHost.ResultPages().ShowCorrTestBLenResult(std::move(FRun), std::move(test));
}

void TRelTimeTerminator::OnRelTimeMLThreadDone(TORVAThread& Sender) {
  auto* t = dynamic_cast<TRelTimeMLThread*>(&Sender);
  if (!t || !FRun) return;
  try {
    const auto [name, message] = Failure(t->ExceptionName, t->ExceptionMessage, Sender, "none");
    if (name != "none") {
      UnsetAnalyzer();
      FRun.reset();
      if (name == "EOutOfMemory") ShowErrorReport(name, message);
      else MessageDlg("Error: " + Trim(message), mtError, {mbOK});
      return;
    }
    if (!Stopped(Sender, t->Cancelled())) {
      FRun->Info->ClockType = ctLocal;
      if (t->IsSuccess) ShowRelTimeMLResult(std::move(FRun), FHost);
    }
  } catch (const std::exception& e) {
    MessageDlg(kFinalizing + std::string(e.what()), mtError, {mbOK});
  }
  UnsetAnalyzer();
  FRun.reset();
}

void TRelTimeTerminator::UnsetAnalyzer() {
  // The analyser belongs to the likelihood thread.
  if (FRun && FRun->Info) FRun->Info->MyMLAnalyzer.release();
}

}  // namespace orva
