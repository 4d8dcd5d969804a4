#pragma once
// The worker of one ClustalW run: codes the sequences, aligns every pair for the distances (on all
// cores), builds the neighbour-joining guide tree (or takes a user tree), aligns progressively
// along it and writes the aligned rows back into the caller's list.

#include <functional>
#include <memory>
#include <string>

#include "core/MORVAThread.h"
#include "core/MStringUtils.h"
#include "engines/alignment/MClustalRun.h"
#include "tree/MTreeData.h"

namespace orva {

class IClustalWProgress;

enum TDNAMatrix { iub, clustalw };
enum TProteinMatrix { blosum, pam, gonnet, identity };

class TClustalWThread : public TORVAThread {
 public:
  TClustalWThread();
  ~TClustalWThread() override;

  void SetDNAMatrix(TDNAMatrix m);
  void SetProteinMatrix(TProteinMatrix m);
  void SetResidueSpecificPenalties(bool value) { FRun.Settings.NoPrefPenalties = !value; }
  void SetHydrophilicPenalties(bool value) { FRun.Settings.NoHydPenalties = !value; }
  // The remaining settings (penalties, cut-off, transition weight, switches, IsDNA, workers).
  TClustalSettings& Settings() { return FRun.Settings; }

  // Codes the texts; the list is kept to receive the aligned rows. Fewer than two lines: nothing.
  void SetSequences(TStringList* lines);
  void SetSeqNames(const TStringList& names) { FNames = names; }
  void SetProgressDlg(IClustalWProgress* dlg) { FProgressDlg = dlg; }
  // Taken only when the tree has as many taxa as there are sequences.
  void SetGuideTree(const TTreeData& tree);
  const TTreeData* GuideTree() const { return FGuideTree.get(); }

  std::function<void()> OnLoadGuideTree;
  // Called for each profile alignment of the first pass (set, sequences, score, mean similarity;
  // 0 sequences: delayed) on the worker.
  std::function<void(int, int, int, double)> OnProfileStep;

  bool Aborted() const { return FAborted; }
  int NumSeqs() const { return FRun.NumSeqs(); }
  const TClustalProgress& Progress() const { return FProgress; }
  // The pairwise distances as computed (before they became similarities).
  const PDistanceMatrix& PairwiseDistances() const { return FPairwise; }

  // Runs the work on the calling thread instead of starting one (Aborted as after Execute).
  void RunHere() { Execute(); }

  // Progress units (the bars read the counts).
  void DoPairwiseStep();
  void DoMultipleStep();

 protected:
  void Execute() override;

 private:
  bool Run();

  TClustalRun FRun;
  TClustalProgress FProgress;
  PDistanceMatrix FPairwise;
  std::unique_ptr<TTreeData> FGuideTree;
  TStringList FNames;
  TStringList* FResult = nullptr;
  IClustalWProgress* FProgressDlg = nullptr;
  bool FAborted = false;
};

// The guide tree of N sequences from their distance matrix (N = 2: one node, half each side).
std::unique_ptr<TTreeData> MakeClustalGuideTree(const PDistanceMatrix& D, int n);

}  // namespace orva
