#pragma once
// The distance computer for amino-acid sequences: number of differences, p-distance, Poisson and
// equal-input corrections (with gamma rates; equal input also with heterogeneous composition),
// the JTT and Dayhoff distances estimated by maximum likelihood (with gamma rates), the
// test-random identity excess, the number of common sites, and the composition distance,
// disparity index and its test. Sequences hold one byte per site: the amino acids
// ACDEFGHIKLMNPQRSTVWY as 0..19, 20 for anything else; a site is compared when both codes are
// below 20.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engines/distance/MAminoModels.h"
#include "engines/distance/MSeqDistBase.h"

namespace orva {

// The JTT/Dayhoff estimate of one pair from its table of residue pairs (model order): t in PAM.
struct TAminoEstimate {
  double T = 0;
  int Passes = 0;
  bool Ok = false;
  std::string Why;  // when not Ok: "diverged", "did not converge", "undefined likelihood"
};
// Newton-Raphson maximisation of sum N[a][b] ln f_ab(t); Shape <= 0 means without gamma rates.
TAminoEstimate EstimateEmpiricalDistance(const TAminoModelTables& Model, const double (&N)[20][20], double Shape);

class TAminoDist : public TSeqDistBase {
 public:
  TAminoDist() = default;

  bool ComputeDistances() override { return TSeqDistBase::ComputeDistances(); }
  std::unique_ptr<TSeqDistBase> CreateCopy() const override;

  // The pair (I > J) into CurD and CurV; public for callers that need one pair.
  void DoComputeDistances(int I, int J) override;
  // Amino-acid distances are estimated pair by pair only.
  void DoComputeDistancesSE(PDistanceMatrix& D, bool IsFinal) override;

  // The latest pair: per-residue counts (TestRandomCount unweighted, for gdTestRandom; the
  // residue counts weighted, for equal input, JTT and Dayhoff), L and the differences, and the
  // Newton passes of the empirical estimate.
  std::array<std::int32_t, 20> TestRandomCount{};
  std::array<std::int64_t, 20> ResidueCountA{}, ResidueCountB{};
  double PairL = 0, PairD = 0;
  int EmpiricalPasses = 0;
  const TAminoModelTables* Model = nullptr;  // the tables of the current empirical model

 protected:
  std::unique_ptr<TSeqDistBase> CreatePairWorker() const override { return CreateCopy(); }

 private:
  // Fills L, d, the counts and (when Table) the pair table in model order.
  void CountPair(const std::uint8_t* A, const std::uint8_t* B, bool Table, double (&N)[20][20]);
  // The model's value into CurD/CurV; false with a code and message when it cannot be formed.
  bool RunModel(int I, int J, const double (&N)[20][20], int& Code, std::string& Msg);
};

}  // namespace orva
