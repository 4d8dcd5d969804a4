#include "dispatch/ProcessTreeCmds.h"

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "dispatch/ICommandHost.h"

namespace orva {

void ProcessSeqRelTimeLSCommand(TDistTreeDlgOption, TProcessPack&, ICommandHost&) {
  ShowErrorMessage(EOrvaError("not implemented"));
}
void ProcessRelTimeBLensCommand(TDistTreeDlgOption, TProcessPack&, ICommandHost&) {
  ShowErrorMessage(EOrvaError("not implemented"));
}
void ProcessNevrixCommand(TProcessPack&, ICommandHost&) { ShowErrorMessage(EOrvaError("not implemented")); }
void ComputeDistancesAndLaunchRelTimeLS(std::unique_ptr<TAnalysisRun>, ICommandHost&) {}
void LaunchRelTimeLSThread(std::unique_ptr<TAnalysisRun>, ICommandHost&) {}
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

void TRelTimeTerminator::OnRelTimeBLenThreadDone(TORVAThread&) {}
void TRelTimeTerminator::OnRelTimeLSThreadDone(TORVAThread&) {}
void TRelTimeTerminator::OnCorrTestThreadDone(TORVAThread&) {}
void TRelTimeTerminator::OnRelTimeMLThreadDone(TORVAThread&) {}

}  // namespace orva
