#include "dispatch/ProcessTreeCmds.h"

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "dispatch/ICommandHost.h"

namespace orva {

void ProcessSeqDistPhylogenyCommand(TDistTreeDlgOption, TProcessPack&, ICommandHost&) {
  ShowErrorMessage(EOrvaError("not implemented"));
}
void ProcessDistMatrixPhylogenyCommand(TDistTreeDlgOption, TProcessPack&, ICommandHost&) {
  ShowErrorMessage(EOrvaError("not implemented"));
}
void LaunchDistTreeSearch(std::unique_ptr<TAnalysisRun>, bool, ICommandHost&) {}
void LaunchDistBootstrap(std::unique_ptr<TAnalysisRun>, ICommandHost&) {}
void LaunchInteriorBranchTestThread(std::unique_ptr<TAnalysisRun>, ICommandHost&) {}

TTreeThreadTerminator::TTreeThreadTerminator(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host)
    : FRun(std::move(Run)), FHost(Host) {}
void TTreeThreadTerminator::OnThreadDone(TORVAThread&) {}

}  // namespace orva
