#pragma once
// The distance computer for nucleotide sequences. Sequences hold one byte per site: A 0, T 1,
// C 2, G 3, 4 for anything else. The table of base pairs of a pair is counted bit-parallel: each
// sequence is kept as four bit planes (one bit per site and base), built once per pass with the
// site weights applied by repeating weighted sites, and a cell of the table is the popcount of
// two planes ANDed together.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engines/distance/MNucDistFormulas.h"
#include "engines/distance/MSeqDistBase.h"

namespace orva {

// The bit planes of all sequences for one pass (shared read-only by the pair workers).
struct TNucPlanes {
  int Words = 0;            // 64-bit words per plane
  std::int64_t Sites = 0;   // sites after weighting
  std::vector<std::uint64_t> Bits;                    // per sequence Words x 4, word-major
  std::vector<std::array<std::int64_t, 5>> Counts;    // weighted count of each code per sequence
  std::vector<std::array<std::int32_t, 4>> RawBases;  // unweighted base counts over the scanned sites
  std::vector<char> BadCode;                          // the sequence holds a code above 4

  const std::uint64_t* Planes(int Seq) const {
    return Bits.data() + static_cast<std::size_t>(Seq) * static_cast<std::size_t>(Words) * 4;
  }
};

// The 4 x 4 base block of two sequences' planes: Cells[x][y] += popcount(X_x & Y_y).
void CountBasePairs(const std::uint64_t* X, const std::uint64_t* Y, int Words, std::int64_t Cells[4][4]);

class TNucDist : public TSeqDistBase {
 public:
  TNucDist() = default;

  bool ComputeDistances() override { return TSeqDistBase::ComputeDistances(); }
  bool ComputeDistancesSE() override { return TSeqDistBase::ComputeDistancesSE(); }
  std::unique_ptr<TSeqDistBase> CreateCopy() const override;
  double WholeMatrixMemory() const override;

  int GetPairSiteCount() const { return SiteFreq.empty() ? NoOfSites : SiteFreqCount; }
  // Frequency of a base over both sequences of the pair, from the symmetrised table.
  double PairBaseFreq(int Base, double L) const;

  // The latest pair: weighted counts of code x in the first and y in the second sequence
  // (symmetrised for the models that use it), and its failure.
  std::array<std::array<std::int64_t, 5>, 5> PairCounts{};
  std::array<std::int64_t, 4> BaseCounts{};
  int PairErrorCode = 0;
  std::string PairErrorMsg;

  // Whole-matrix pass only. Pair (i > j) is entry PairIndex(i, j) of each triangle:
  // PairTsMatrix holds the A-G (Lower) and T-C (Upper) proportions, PairTvMatrix the
  // transversions (Lower) and the estimators' work value (Upper: first p, then b). A pair
  // without compared sites is not PairValid and takes no part in the estimation.
  struct TPairTriangles {
    ArrayOfDouble Lower, Upper;
    void Assign(std::size_t Pairs) {
      Lower.assign(Pairs, 0.0);
      Upper.assign(Pairs, 0.0);
    }
    void Clear() {
      Lower = {};
      Upper = {};
    }
  };
  TPairTriangles PairTsMatrix, PairTvMatrix;
  std::vector<char> PairValid;
  // The composite estimation's next b step of every pair (NaN: b stays).
  ArrayOfDouble CompositeProposals;
  ArrayOfDouble SeqFreqA, SeqFreqT, SeqFreqC, SeqFreqG;
  // Composite-likelihood iterations of the latest whole-matrix pass (0: none were run).
  int CompositeIterations = 0;
  // The estimation fails when it has not converged after this many iterations.
  int MaxCompositeIterations = 1000;
  std::chrono::steady_clock::time_point LastProgressTime = std::chrono::steady_clock::now();

  // The pair (I > J) into CurD and CurV; public for callers that need one pair.
  void DoComputeDistances(int I, int J) override;
  void DoComputeDistancesSE(PDistanceMatrix& D, bool IsFinal) override;

 protected:
  void BeginPairPass() override;
  std::unique_ptr<TSeqDistBase> CreatePairWorker() const override;

 private:
  void BuildPlanes();
  // Counts PairCounts of sequences I (rows) and J (columns) over the planes.
  void CountPair(int I, int J);
  TNucPairTable TableOfPair(double L, double D) const;
  void Symmetrise();
  void RunModel(int I, int J, std::int64_t L, std::int64_t D);
  void RaisePairError();
  void UpdateProgress(int Percent);
  void UpdateStatus(int Percent, const std::string& Name, const std::string& Text);
  // Composite-likelihood estimation of all pairs (MNucDistMCL.cpp): one shared composition or
  // each pair's own, equal or gamma-distributed rates.
  void ComputeTNDistances(PDistanceMatrix& D);
  void ComputeTNGammaDistances(PDistanceMatrix& D);
  void ComputeTNHeteroDistances(PDistanceMatrix& D);
  void ComputeTNHeteroGammaDistances(PDistanceMatrix& D);
  template <bool Hetero, bool Gamma>
  void EstimateComposite(PDistanceMatrix& D);
  // The pair proportions of the whole-matrix pass, on NoOfThreads workers in pair order.
  void CountWholeMatrixPairs();

  std::shared_ptr<const TNucPlanes> FPlanes;
};

// The advice that follows the no-common-sites messages.
extern const char* const kNoCommonSitesAdvice;

}  // namespace orva
