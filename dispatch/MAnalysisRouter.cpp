/*
 * Passes analysis requests from the dispatcher to the free functions that carry them out, adding
 * the command host given at construction. The router keeps no state about a request: it holds the
 * host reference, which must outlive it, and the router it replaced. Nothing reaches it through
 * the dispatcher until Install has run, and its destructor puts the earlier router back. The
 * group-averages entry has no processor and raises EOrvaError.
 */
#include "dispatch/MAnalysisRouter.h"

#include "core/MErrorMessages.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/MDatamonkeyUpload.h"
#include "dispatch/MParsimCommand.h"
#include "dispatch/ProcessTreeCmds.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "dispatch/MProcessDistanceCommand.h"
#include "dispatch/ProcessTestCmds.h"

namespace orva {

namespace {
// An entry whose processor belongs to a subsystem not built yet.
[[noreturn]] void Refuse() { throw EOrvaError("No analysis command processor is available."); }
}  // namespace

TAnalysisRouter::TAnalysisRouter(ICommandHost& Host) : FHost(Host) {}

// A second call returns early; otherwise FPrevious would become this router itself and the
// destructor would reinstall a dying object.
void TAnalysisRouter::Install() {
  if (FInstalled) return;
  FPrevious = SetAnalysisRouter(this);
  FInstalled = true;
}

// Restores FPrevious without checking who is installed now, so nested routers must be destroyed in
// the reverse order of their installation.
TAnalysisRouter::~TAnalysisRouter() {
  if (FInstalled) SetAnalysisRouter(FPrevious);
}

// ---- distance trees, parsimony, timetrees without a likelihood model, placement ----

void TAnalysisRouter::ProcessDistTreeCommand(TDistTreeDlgOption Op, TProcessPack& Request) {
  ProcessSeqDistPhylogenyCommand(Op, Request, FHost);
}

void TAnalysisRouter::ProcessDistMatrixTreeCommand(TDistTreeDlgOption Op, TProcessPack& Request) {
  ProcessDistMatrixPhylogenyCommand(Op, Request, FHost);
}

void TAnalysisRouter::ProcessParsimTreeCommand(TDistTreeDlgOption Op, TProcessPack& Request) {
  // The orva:: prefix is needed: inside the class the plain name finds this two-parameter member,
  // which hides the three-parameter function of the namespace.
  orva::ProcessParsimTreeCommand(Op, Request, FHost);
}

void TAnalysisRouter::ProcessSeqRelTimeLSCommand(TDistTreeDlgOption Op, TProcessPack& Request) {
  orva::ProcessSeqRelTimeLSCommand(Op, Request, FHost);
}

// The method and its processor differ in name here: a RelTime request on a user tree goes to the
// branch-length processor.
void TAnalysisRouter::ProcessUserTreeRelTimeCommand(TDistTreeDlgOption Op, TProcessPack& Request) {
  ProcessRelTimeBLensCommand(Op, Request, FHost);
}

void TAnalysisRouter::ProcessNevrixCommand(TProcessPack& Request) { orva::ProcessNevrixCommand(Request, FHost); }

void TAnalysisRouter::ProcessDistCommand(TDistTreeDlgOption Op, TProcessPack& Request) {
  ProcessDistanceCommand(Op, Request, FHost);
}

// ---- likelihood (ProcessMLTreeCmds) ----

void TAnalysisRouter::ProcessMLTreeCommand(TDistTreeDlgOption Op, TProcessPack& Request) {
  ProcessMLPhylogenyCommand(Op, Request, FHost);
}

void TAnalysisRouter::ProcessMLIQTreeCommand(TDistTreeDlgOption Op, TProcessPack& Request) {
  ProcessMLIQTreeUserTreeCommand(Op, Request, FHost);
}

void TAnalysisRouter::ProcessMLRelTimeCommand(TDistTreeDlgOption Op, TProcessPack& Request) {
  orva::ProcessMLRelTimeCommand(Op, Request, FHost);
}

// ---- processors of other subsystems: distances, tests, codon selection ----

void TAnalysisRouter::ProcessDisparityCommand(TDistTreeDlgOption Op, TProcessPack& Request) {
  ProcessPatternHomogeneityCommand(Op, Request, FHost);
}
void TAnalysisRouter::ProcessMCLPatternCommand(TDistTreeDlgOption Op, TProcessPack& Request) {
  ProcessMCLCommands(Op, Request, FHost);
}
void TAnalysisRouter::LaunchDatamonkeyCodonSelection(TDistTreeDlgOption Op, TProcessPack& Request) {
  ExecuteCodonSelectionCommand(Op, "", Request, FHost);
}
void TAnalysisRouter::ProcessTajimaNeutralityTest(TProcessPack& Request) {
  ProcessTajimaNeutralityTestCommand(Request, FHost);
}
void TAnalysisRouter::ProcessTajimaRelRateTest(TProcessPack& Request) { ProcessTajimaClockTestCommand(Request, FHost); }
// Raises at once, so the caller must be ready for EOrvaError.
void TAnalysisRouter::ShowDistDataGroupAverages(TDistType) { Refuse(); }

}  // namespace orva
