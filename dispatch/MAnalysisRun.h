#pragma once
// One run of an analysis as it travels from the command processor to the launcher, the thread's
// terminator and the result display: the run state and its progress window. Whoever holds the
// run owns both; the display hands the run state to the tree explorer and frees the rest.

#include <memory>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "core/MMatrixHelpers.h"
#include "core/MRuntimeProgress.h"

namespace orva {

class TPartitionList;
class TSeqDistBase;
class IBootDistComputer;

struct TAnalysisRun {
  TAnalysisRun();
  virtual ~TAnalysisRun();
  TAnalysisRun(const TAnalysisRun&) = delete;
  TAnalysisRun& operator=(const TAnalysisRun&) = delete;

  // A new run state with its progress window linked both ways.
  static std::unique_ptr<TAnalysisRun> Create(TProcessPack* Request, TDistTreeDlgOption Operation,
                                              const std::string& DataFileName, const std::string& DataTitle);
  // Info: the run state to use (a descendant's), null for a new TAnalysisInfo.
  void InitRun(TProcessPack* Request, TDistTreeDlgOption Operation, const std::string& DataFileName,
               const std::string& DataTitle, std::unique_ptr<TAnalysisInfo> Info = nullptr);
  // Hides the progress window and frees it; the run state no longer refers to it.
  void FreeProgress();

  std::unique_ptr<TAnalysisInfo> Info;
  std::unique_ptr<TRuntimeProgress> Progress;
};

// A run of the distance engine's tree threads (and of RelTime LS): the matrices the thread
// reads, the computer that resamples sites for the bootstrap, and the replicate partitions.
struct TDistTreeRun : TAnalysisRun {
  TDistTreeRun();
  ~TDistTreeRun() override;

  PDistanceMatrix DistMatrix;  // the thread's matrix
  PDistanceMatrix OriD;        // the distances as computed, for the explorer; empty: DistMatrix
  // Set instead of DistMatrix when NJ or UPGMA read their distances in place: a lower triangle
  // (the distance data's own, or the one computed for the run), never written, which the result
  // then shares.
  std::shared_ptr<PDistanceMatrix> DataD;
  PDistanceMatrix BootD;       // the bootstrap's working matrix
  std::vector<int> BootSiteCounts;
  std::unique_ptr<TSeqDistBase> DistComputer;
  // The replicates' distances from DistComputer into BootD.
  std::unique_ptr<IBootDistComputer> BootComputer;
  std::unique_ptr<TPartitionList> BootPartitions;
};

}  // namespace orva
