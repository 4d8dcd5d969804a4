#pragma once
// The HKY (1985) family: four base frequencies and one transition/transversion ratio Kappa,
// the Ruruva-Nei closed form with both transition ratios equal. TT3Model (T92) takes equal A/T
// and C/G shares from the G+C content, TK2Model equal frequencies, TJCModel equal frequencies
// and Kappa 1.

#include "engines/likelihood/MSubstitutionModel.h"

namespace orva {

class THKYModel : public TGammaRateVariationModel {
 public:
  THKYModel(bool UseInvar, double Gamma, int NoOfRates);

  double FreqA = 0.25, FreqT = 0.25, FreqC = 0.25, FreqG = 0.25;
  double Kappa = 1;
  double FreqR = 0.5, FreqY = 0.5;

  void SetParamsFromSeqs(const TSeqStrings& Seqs) override;
  void OptimizeParameters(TMLTree& Tree, const TCheckCancelFunc& CheckCancel) override;
  void ComputeProbMatrix(TExtendedMatrix& P, double T) const override;
  double ComputePairLnL(const TExtendedMatrix& Counts, double Distance, bool UseGamma) const override;
  void ComputeGammaProbMatrix(TExtendedMatrix& P, double T) const override;
  void Assign(const TGammaRateVariationModel& Source) override;
  void GetInfo(TModelInfo* Info) const override;
  void GetName(std::string& Name) const override { Name = "HKY"; }
  bool ReadFromFile(TBinaryReader& F) override;
  void WriteToFile(TBinaryWriter& F) const override;
  // The A, C, G, T/U counts over their own sum; raises, naming the model, without any purine or
  // pyrimidine.
  virtual void SetFreqsFromSeqs(const TSeqStrings& Seqs);

  void SetFreqs(double A, double T, double C, double G);
  void ComputeTrialMatrices(TMLTree& Tree, double K) const;

 protected:
  // The descendants' report: name, long-name prefix and parameter count in place of HKY's.
  void RenameInfo(TModelInfo* Info, const char* Name, const char* LongPrefix, int Params) const;
};

class TT3Model : public THKYModel {
 public:
  using THKYModel::THKYModel;
  void SetParamsFromSeqs(const TSeqStrings& Seqs) override;
  void GetInfo(TModelInfo* Info) const override;
  void GetName(std::string& Name) const override { Name = "T3"; }
};

class TK2Model : public THKYModel {
 public:
  using THKYModel::THKYModel;
  void SetParamsFromSeqs(const TSeqStrings& Seqs) override;
  void GetInfo(TModelInfo* Info) const override;
  void GetName(std::string& Name) const override { Name = "K2"; }
};

class TJCModel : public THKYModel {
 public:
  using THKYModel::THKYModel;
  void SetParamsFromSeqs(const TSeqStrings& Seqs) override;
  void OptimizeParameters(TMLTree& Tree, const TCheckCancelFunc& CheckCancel) override;
  double ComputePairLnL(const TExtendedMatrix& Counts, double Distance, bool UseGamma) const override;
  void GetInfo(TModelInfo* Info) const override;
  void GetName(std::string& Name) const override { Name = "JC"; }
};

}  // namespace orva
