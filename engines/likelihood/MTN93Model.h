#pragma once
// The Ruruva-Nei (1993) nucleotide model: four base frequencies, one transversion rate and
// separate purine (A-G) and pyrimidine (T-C) transition rates as ratios to it; closed-form
// transition probabilities, plain and averaged over a continuous gamma distribution.

#include "engines/likelihood/MSubstitutionModel.h"

namespace orva {

class TTN93Model : public TGammaRateVariationModel {
 public:
  TTN93Model(bool UseInvar, double Gamma, int NoOfRates);

  double FreqA = 0.25, FreqT = 0.25, FreqC = 0.25, FreqG = 0.25;
  double KappaR = 1, KappaY = 1;
  double FreqR = 0.5, FreqY = 0.5;

  // Raises, naming the model, for data without any purine or pyrimidine.
  void SetParamsFromSeqs(const TSeqStrings& Seqs) override;
  void OptimizeParameters(TMLTree& Tree, const TCheckCancelFunc& CheckCancel) override;
  void ComputeProbMatrix(TExtendedMatrix& P, double T) const override;
  double ComputePairLnL(const TExtendedMatrix& Counts, double Distance, bool UseGamma) const override;
  void ComputeGammaProbMatrix(TExtendedMatrix& P, double T) const override;
  void Assign(const TGammaRateVariationModel& Source) override;
  void GetInfo(TModelInfo* Info) const override;
  void GetName(std::string& Name) const override { Name = "TN93"; }
  bool ReadFromFile(TBinaryReader& F) override;
  void WriteToFile(TBinaryWriter& F) const override;

  // Frequencies set from the four fields (Freq, FreqR, FreqY follow).
  void SetFreqs(double A, double T, double C, double G);
  // Every branch's matrices (the root's excepted) for trial ratios, the fields untouched.
  void ComputeTrialMatrices(TMLTree& Tree, double kR, double kY) const;

 private:
  void Fill(TExtendedMatrix& P, double T, double kR, double kY, bool GammaAverage) const;
};

}  // namespace orva
