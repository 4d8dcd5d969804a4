#pragma once
// The distance computer for synonymous and nonsynonymous distances between protein-coding
// sequences read as codons (one byte per codon site, the codon index 0..63 of TCodons; a larger
// value is a codon that is not compared). Methods: Nei-Gojobori and Ina (counting over
// mutational pathways, with the number of differences, p, Jukes-Cantor or Kimura corrections),
// and Li-Wu-Luo, Pamilo-Bianchi-Li and Comeron-Razar (degeneracy classes corrected by Kimura's
// two-parameter method), with analytical variances, ratios and differences, and the per-pair
// Fisher exact and Z tests of selection.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/MCodons.h"
#include "engines/distance/MSeqDistBase.h"

namespace orva {

// The codon tables of one genetic code and transition weight, flattened for the pair loops
// (read-only once built, shared by the copies of an engine).
struct TSynNonsynTables {
  std::array<double, 64> SynSites{};
  std::array<char, 64> Amino{};
  // [a * 64 + b]: differences averaged over the pathways that avoid stop codons.
  std::vector<double> SynDiff, NonsynDiff, SynTs, SynTv, NonsynTs, NonsynTv;
  std::array<std::array<int, 3>, 64> Class{};  // extended degeneracy class per position
  double Kappa = 1.0;
  bool Paths = false;
};

class TSynNonsynDist : public TSeqDistBase {
 public:
  TSynNonsynDist() = default;

  // The 64-letter genetic code of the data; must precede ComputeDistances.
  void SetCodeTable(const std::string& CodeTable);
  const std::string& CodeTable() const { return FCodeTable; }

  bool ComputeDistances() override;
  std::unique_ptr<TSeqDistBase> CreateCopy() const override;
  // The pair (I > J) into CurD and CurV; public for callers that need one pair.
  void DoComputeDistances(int I, int J) override;
  void DoComputeDistancesSE(PDistanceMatrix& D, bool IsFinal) override;

  double InaR = -1.0;
  // The latest pair's counts.
  double S = 0, N = 0, Sd = 0, Nd = 0, Sts = 0, Stv = 0, Nts = 0, Ntv = 0;
  std::array<double, 5> LA{}, LB{}, Ts{}, Tv{};
  double L0 = 0, L2 = 0, L13 = 0, L4 = 0;

 protected:
  std::unique_ptr<TSeqDistBase> CreatePairWorker() const override { return CreateCopy(); }

 private:
  struct TKimuraGroup {
    double P = 0, Q = 0, A = 0, B = 0, K = 0, VA = 0, VB = 0, VK = 0;
    double a = 0, b = 0, c3 = 0;
    bool VarOk = true;  // false when the group's variances divide by zero sites
  };
  void PrepareTables();
  bool Fail(int Code, const std::string& Msg);
  void NeiGojobori(int I, int J);
  void Ina(int I, int J);
  void Degeneracy(int I, int J);
  void CountDegeneracy(std::uint8_t a, std::uint8_t b, double w);
  bool Kimura(TKimuraGroup& g, double n);
  // The result of the two components (distances and variances) by DistComponent.
  void Combine(int I, int J, double dS, double vS, double dN, double vN, bool VarS, bool VarN);
  void FisherTest(int I, int J, bool NeiGojoboriRule);

  std::string FCodeTable;
  std::shared_ptr<const TSynNonsynTables> FTables;
};

}  // namespace orva
