#pragma once
// The pairwise stage of the ClustalW aligner: every pair aligned in full (a local sweep to find the
// best segment, then a global Myers and Miller alignment of it), percent identity over the shorter
// residue count, D = (100 - P) / 100. Pairs are shared among workers; each pair writes only its own
// two cells, so D does not depend on the number of workers.

#include <cstdint>
#include <vector>

#include "engines/alignment/MClustalMatrices.h"
#include "engines/alignment/MClustalRun.h"

namespace orva {

// The pairwise score matrix and its gap factors for the run's data type and matrix name; false
// when the matrix cannot be built.
struct TClustalPairScores {
  TClustalScoreMatrix M;
  int Scale = 100;
  double GapOpenScale = 1.0, GapExtendScale = 1.0;
};
bool MakeClustalPairScores(const TClustalSettings& s, TClustalPairScores& out);

// The best cell of a forward (local) sweep: its score and position, the first best in row order.
struct TClustalForward {
  int MaxScore = 0, End1 = 0, End2 = 0;
};

// Where the backward sweep from a forward best cell reaches its score: the start of the segment.
struct TClustalStart {
  int Start1 = 1, Start2 = 1;
};

// The first split of a segment's global alignment (Valid false: the pair takes the portable path).
struct TClustalSplit {
  bool Valid = false;
  int Mid1 = 0, Mid2 = 0, Type = 1;
};

// Column rows swept at once against one row sequence by the vector path.
constexpr int kClustalLanes = 8;

// One worker's aligner: work arrays linear in the longest row, reused for every pair.
class TClustalPairAligner {
 public:
  TClustalPairAligner(const TClustalPairScores& scores, const TClustalSettings& settings, int maxLength);
  // Percent identity of the pair (rows as in TClustalRun); false when cancelled.
  bool PercentIdentity(const TClustalRow& a, int n, const TClustalRow& b, int m,
                       const std::function<bool()>& terminated, double& percent);
  // The forward sweeps of A against Count (1..kClustalLanes) rows B[k] of lengths M[k] (all > 0),
  // with the vector path when Vector is set and the processor has it; the results are the same
  // either way. False when cancelled.
  bool ForwardSweeps(const TClustalRow& a, int n, const TClustalRow* const* b, const int* m, int count,
                     const std::function<bool()>& terminated, TClustalForward* out, bool vector);
  // The backward sweeps of the same block from the forward best cells, as ForwardSweeps.
  bool BackwardSweeps(const TClustalRow& a, int n, const TClustalRow* const* b, const int* m, int count,
                      const TClustalForward* forward, const std::function<bool()>& terminated, TClustalStart* out,
                      bool vector);
  // The first split of each pair's segment, found for the block at once by the vector path
  // (nothing is marked valid without it).
  bool FirstSplits(const TClustalRow& a, int n, const TClustalRow* const* b, const int* m, int count,
                   const TClustalForward* forward, const TClustalStart* start, const std::function<bool()>& terminated,
                   TClustalSplit* out, bool vector);
  // The rest of a pair after its sweeps (Start null: the backward sweep is run here; Split null or
  // not valid: the first split is found here): the global alignment of the segment and the
  // percent identity. False when cancelled.
  bool FinishPair(const TClustalRow& a, int n, const TClustalRow& b, int m, const TClustalForward& forward,
                  const TClustalStart* start, const std::function<bool()>& terminated, double& percent,
                  const TClustalSplit* split = nullptr);
  // Advances Progress's pairwise bar: Unit units per sweep and one per divide-and-conquer call
  // at DiffDepth.
  void SetProgress(TClustalProgress* progress, int unit, int diffDepth) {
    FProgress = progress;
    FUnit = unit;
    FDiffDepth = diffDepth;
  }
  int GapOpen() const { return FG; }
  int GapExtend() const { return FGH; }

 private:
  void SetPenalties(int n, int m);
  void Forward(int n, int m);
  bool ForwardVector(const TClustalRow& a, int n, const TClustalRow* const* b, const int* m, int count,
                     TClustalForward* out);
  bool BackwardVector(const TClustalRow& a, int n, const TClustalRow* const* b, const int* m, int count,
                      const TClustalForward* forward, TClustalStart* out);
  void SweepSteps(int row, int rows, int times);
  void SweepTail(int rows, int times);
  void Backward();
  int Diff(int A, int B, int M, int N, int tb, int te, int depth);
  void Add(int v);
  void Del(int k);
  int Score(int i, int j, int A, int B) const { return FMat[(*FS1)[static_cast<std::size_t>(A + i)]][(*FS2)[static_cast<std::size_t>(B + j)]]; }
  int TraceIdentities(int sb1, int sb2) const;

  const TClustalPairScores& FScores;
  const TClustalSettings& FSettings;
  const std::int32_t (*FMat)[kClustalCodes];
  const TClustalRow* FS1 = nullptr;
  const TClustalRow* FS2 = nullptr;
  int FG = 0, FGH = 0;
  int FMaxScore = 0, FSe1 = 0, FSe2 = 0, FSb1 = 0, FSb2 = 0;
  std::vector<int> FHH, FDD, FRR, FSS, FDispl;
  // The vector path: per column the scores of every residue code against the lanes' codes (made
  // for a code when a row first holds it), and the lanes' score and gap rows, lane-interleaved.
  std::vector<std::int32_t> FProfile, FLaneHH, FLaneDD, FLaneCodes, FLaneRR, FLaneSS, FLaneCodes2;
  std::uint32_t FProfileCodes = 0;
  int FMaxLength = 0;
  TClustalProgress* FProgress = nullptr;
  int FUnit = 1, FDiffDepth = 0;
  int FPrintPtr = 1, FLastPrint = 0;
  bool FCancelled = false;
  const std::function<bool()>* FTerminated = nullptr;
};

// Fills Run.D for all pairs with Workers threads (at least 1). 1 done, 0 cancelled, -1 no matrix.
// Vector false keeps to the portable sweeps (the results are the same).
int ClustalPairwiseDistances(TClustalRun& run, int workers, bool vector = true);
// The distance of a pair from its percent identity, in single precision as ClustalW 2.1 stores it.
double ClustalDistance(double percent);
// Whether this processor runs the vector sweeps.
bool ClustalVectorSweeps();

// The pairwise bar's maximum for N sequences.
int ClustalPairwiseBarMax(int n);
// The multiple bar's maximum and its unit per profile alignment.
int ClustalMultipleBarMax(int n);
int ClustalMultipleStepUnit(int n);

}  // namespace orva
