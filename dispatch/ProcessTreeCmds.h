#pragma once
// The command processors of the distance trees (from sequences or from a distance matrix), the
// timetrees without a likelihood model (RelTime LS, RelTime and CorrTest from branch lengths)
// and the placement mode, with their launchers and the terminators of their threads. Each entry
// checks and prepares the data, asks for the preferences, computes the distances and hands the
// prepared run to a launcher, which starts the thread through the run registry. Errors are shown
// here; a cancel ends quietly. Main thread only.

#include <memory>
#include <vector>

#include "analysis/options/MDistPack.h"
#include "analysis/options/MProcessPack.h"
#include "core/MORVAThread.h"
#include "dispatch/MAnalysisRun.h"
#include "dispatch/MRunRegistry.h"

namespace orva {

class ICommandHost;
class TCalibrations;
class TD_InputSeqData;
class TSeqDistBase;
class TSequenceList;
class TTreeList;

// ---- distance trees (ProcessTreeCmdsDist.cpp) ----
void ProcessSeqDistPhylogenyCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host);
void ProcessDistMatrixPhylogenyCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host);

// The launchers take the run over; on a failure before the start they raise and the run is
// freed. ShowProgress: the thread reports its progress.
void LaunchDistTreeSearch(std::unique_ptr<TDistTreeRun> Run, bool ShowProgress, ICommandHost& Host);
void LaunchDistBootstrap(std::unique_ptr<TDistTreeRun> Run, ICommandHost& Host);
void LaunchInteriorBranchTestThread(std::unique_ptr<TDistTreeRun> Run, ICommandHost& Host);

// The distance engine of the run's distance pack (a codon engine gets the data's genetic code),
// with the run's worker count.
std::unique_ptr<TSeqDistBase> CreateRunDistanceComputer(const TAnalysisInfo& Info, const TD_InputSeqData* Data);
// The active sequence data prepared for the distance engine into the run state (MySeqs, the
// counts); raises when no sequence data are active.
void PrepareRunForDistances(TAnalysisInfo& Info, ICommandHost& Host);
// The run's n x n matrix computed from its prepared sequences, exactly symmetric with a zero
// diagonal, and its copy OriD for the tests; for NJ and UPGMA alone the lower triangle with a zero
// diagonal in DataD instead (no square). False when the computation failed or was stopped: the "Oops!"
// warning has been shown and the progress window freed.
bool ComputeRunDistances(TDistTreeRun& Run, ICommandHost& Host);
// D exactly symmetric from its lower triangle, with a zero diagonal.
void ZeroDiagonalAndMirror(PDistanceMatrix& D);

// The completion of a distance tree thread: data coverage, then the tree display.
class TTreeThreadTerminator final : public IThreadTerminator {
 public:
  TTreeThreadTerminator(std::unique_ptr<TDistTreeRun> Run, ICommandHost& Host);
  void OnThreadDone(TORVAThread& Sender) override;
  TDistTreeRun* Run() const { return FRun.get(); }
  std::unique_ptr<TDistTreeRun> TakeRun() { return std::move(FRun); }

 private:
  std::unique_ptr<TDistTreeRun> FRun;
  ICommandHost& FHost;
};

// ---- timetrees (ProcessTreeCmdsTime.cpp) ----
void ProcessSeqRelTimeLSCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host);
// dtdoRelTimeBLens or dtdoCorrTestBlens on the request's Newick file.
void ProcessRelTimeBLensCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host);

// ---- the placement mode (ProcessTreeCmdsPlace.cpp) ----
// The query of the host's query file aligned to each reference of the active data, its distances
// from those pairs, the references' distances among themselves, and the query placed by least
// squares on every branch of the user tree.
void ProcessNevrixCommand(TProcessPack& ProcessPack, ICommandHost& Host);
// The distance of each aligned pair (entries 2k and 2k+1) by the nucleotide or amino-acid
// computer of Pack, over the sites where both hold a residue. Raises naming the pair when it
// shares no such site or its distance cannot be computed.
std::vector<double> ComputeTargetPairDistances(const TSequenceList& Pairs, const TDistPack& Pack);

// The run holds the prepared sequences, counts and tree list.
void ComputeDistancesAndLaunchRelTimeLS(std::unique_ptr<TDistTreeRun> Run, ICommandHost& Host);
void LaunchRelTimeLSThread(std::unique_ptr<TDistTreeRun> Run, ICommandHost& Host);
void LaunchRelTimeBLenThread(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host);
void LaunchValidatedRelTimeBLenThread(std::unique_ptr<TAnalysisRun> Run, TCalibrations& Calibrations, ICommandHost& Host);
void LaunchCorrTestBLenThread(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host);
// The first tree of MyOriTreeList rooted on its outgroup, written back into the same tree (nothing
// happens without an outgroup). An outgroup holding every taxon or not a clade of the tree raises,
// naming its taxa.
void RootUserTreeOnOutgroup(TAnalysisInfo& Info);
// The same for the first tree of List; its internal nodes come after their children, as in a tree
// read from a file.
void RootTreeListOnOutgroup(TTreeList& List);

// The completion of every RelTime and CorrTest thread, the likelihood ones included. Raises the
// developer error for an operation outside dtdoRelTimeML, dtdoRelTimeBLens, dtdoRelTimeLS,
// dtdoCalTest, dtdoCorrTestBlens and dtdoCorrTestML.
class TRelTimeTerminator final : public IThreadTerminator {
 public:
  enum THandler { rhRelTimeBLen, rhRelTimeLS, rhCorrTest, rhRelTimeML };
  TRelTimeTerminator(TDistTreeDlgOption Operation, THandler Handler, ICommandHost& Host);
  // The run the thread works on; the handlers take it back (the display or a free).
  void SetRun(std::unique_ptr<TAnalysisRun> Run) { FRun = std::move(Run); }
  TAnalysisRun* Run() const { return FRun.get(); }
  std::unique_ptr<TAnalysisRun> TakeRun() { return std::move(FRun); }
  TDistTreeDlgOption Operation() const { return FOperation; }

  void OnThreadDone(TORVAThread& Sender) override;
  void OnRelTimeBLenThreadDone(TORVAThread& Sender);
  void OnRelTimeLSThreadDone(TORVAThread& Sender);
  void OnCorrTestThreadDone(TORVAThread& Sender);
  void OnRelTimeMLThreadDone(TORVAThread& Sender);

 private:
  // The likelihood RelTime threads hand their analyser to the run state, which frees it.
  TDistTreeDlgOption FOperation;
  THandler FHandler;
  ICommandHost& FHost;
  std::unique_ptr<TAnalysisRun> FRun;
};

}  // namespace orva
