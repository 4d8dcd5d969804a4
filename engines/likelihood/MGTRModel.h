#pragma once
// The general time-reversible nucleotide model: four base frequencies and six exchangeabilities
// (one of them, RefRate, held at 1), with the gamma and invariant-site rate variation of the
// base. Transition probabilities come from the eigen system of the rate matrix, built once per
// change of parameters; its starting values come from a Ruruva-Nei model fitted to the data.
//
// Exchangeabilities are numbered 1..6: A-G, T-C, A-T, A-C, T-G, C-G (states A 0, T 1, C 2, G 3).

#include <array>

#include "engines/likelihood/MSubstitutionModel.h"

namespace orva {

class TGTRModel : public TGammaRateVariationModel {
 public:
  TGTRModel(bool UseInvar, double Gamma, int NoOfRates);

  double FreqA = 0.25, FreqT = 0.25, FreqC = 0.25, FreqG = 0.25;
  // Mean substitution rate of RateMatrix; branch lengths are divided by it.
  double RateScale = 0.75;
  std::array<double, 7> Rate{0, 1, 1, 1, 1, 1, 1};  // entries 1..6
  std::int32_t RefRate = 1;
  ArrayOfExtended EigenValues, SqrtFreq, InvSqrtFreq;
  TExtendedMatrix EigenVectors, InvEigenVectors, RateMatrix;
  // Every frequency positive: the symmetric eigen route.
  bool SymmetricEigen = false;

  void SetParamsFromSeqs(const TSeqStrings& Seqs) override;
  void OptimizeParameters(TMLTree& Tree, const TCheckCancelFunc& CheckCancel) override;
  void ComputeProbMatrix(TExtendedMatrix& P, double T) const override;
  void ComputeGammaProbMatrix(TExtendedMatrix& P, double T) const override;
  bool GetEigenSystem(double* U, double* W, double* Lambda) const override;
  // From another GTR model everything; from any other class nothing at all.
  void Assign(const TGammaRateVariationModel& Source) override;
  void GetInfo(TModelInfo* Info) const override;
  void GetName(std::string& Name) const override { Name = "GTR"; }
  bool ReadFromFile(TBinaryReader& F) override;
  void WriteToFile(TBinaryWriter& F) const override;

  // The eigen system of RateMatrix; raises, naming the model, when it cannot be had.
  void ComputeEigen();
  // RateMatrix, RateScale and the eigen system for six trial exchangeabilities and the current
  // frequencies; the Rate fields are not changed.
  void SetRateMatrix(double R1, double R2, double R3, double R4, double R5, double R6);
  // Frequencies (A, T, C, G) and exchangeabilities (1..6 in R[0..5]) at once; the largest rate
  // is not renormalised, RefRate is kept. Rebuilds the matrix and eigen system.
  void SetParams(const double Pi[4], const double R[6]);
  // Every branch's matrices (the root's excepted) for the current eigen system.
  void ComputeTreeProbMatrices(TMLTree& Tree) const;

 private:
  void SetFreqFields(double A, double T, double C, double G);
  void BuildRateMatrix(const double R[7]);
  void SetSqrtFreqs();
  template <bool UseGammaForm>
  void FillProb(TExtendedMatrix& P, double T) const;
};

}  // namespace orva
