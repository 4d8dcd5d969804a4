#pragma once
// Maximum-likelihood distance matrices under a substitution model, the pairs spread over
// threads. Pairs (i, j), j < i, are numbered row by row, k = i(i-1)/2 + j; with T threads the
// pairs form T blocks even to within one pair (the first blocks take the extra ones). Thread 0,
// the coordinator, works on the caller's model and computes block 0 itself; every other block
// runs on a worker with its own copy of the model. A pair with fewer than 10 comparable sites
// gets -1 and makes the call return false. A worker that fails marks its block -1 and records
// its error; the coordinator stops the others, joins them and raises the first error.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engines/likelihood/MLTree.h"

namespace orva {

using TDistanceMatrix = std::vector<std::vector<double>>;

// The pairs First..Last of block Block of Threads blocks over Pairs pairs (Last < First: none).
void DistMatrixBlock(std::int64_t Pairs, int Threads, int Block, std::int64_t& First, std::int64_t& Last);

// Fills the pairs numbered First..Last of D (both triangles) on Model; true when each had at
// least 10 comparable sites. Stop, when given and set, ends the walk early.
bool ComputeDistMatrixPart(TGammaRateVariationModel& Model, const TSeqStrings& Seqs, TDistanceMatrix& D, bool UseGamma,
                           std::int64_t First, std::int64_t Last, const std::atomic<bool>* Stop = nullptr);

class TComputeDistMatrixThread {
 public:
  // D must be n x n for the n sequences.
  TComputeDistMatrixThread(bool UseGamma, TDistanceMatrix& D, const TSeqStrings& Seqs, TGammaRateVariationModel& Model);

  // Blocks; the processor count until the caller sets another.
  int NoOfThreads = 1;
  // The workers' model copies; empty: the engine's own.
  TModelCopyFunc ModelCopier;

  // 0 when every pair had enough sites, -1 otherwise; raises a worker's error.
  int Execute();
  int NoOfWorkersStarted() const { return FWorkersStarted; }
  // Per block after Execute: 1 done, -1 done with a pair of too few sites (or failed).
  const std::vector<int>& ThreadDone() const { return FThreadDone; }

 private:
  bool FUseGamma;
  TDistanceMatrix& FD;
  const TSeqStrings& FSeqs;
  TGammaRateVariationModel& FModel;
  std::vector<int> FThreadDone;
  int FWorkersStarted = 0;
};

// D filled with the model's ML distances on the model's NoOfThreads threads; true when every
// pair had at least 10 comparable sites.
bool ComputeDistMatrix(TGammaRateVariationModel& Model, const TSeqStrings& Seqs, TDistanceMatrix& D, bool UseGamma,
                       const TModelCopyFunc& Copier = TModelCopyFunc());

}  // namespace orva
