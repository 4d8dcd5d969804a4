#pragma once
// Empirical amino-acid models: a fixed, published exchangeability pattern with built-in or
// observed ("+F") frequencies, gamma rates and invariant sites from the base. The normalised rate
// matrix (mean rate 1) is decomposed once per change of frequencies; transition matrices then
// cost 20 exponentials and one 20 x 20 x 20 product with no allocation and no shared scratch
// storage, so threads may compute matrices of one model at once while it is unchanged.
//
// Amino acids A R N D C Q E G H I L K M F P S T W Y V = 0..19; other letters are not counted.

#include <array>

#include "engines/likelihood/MSubstitutionModel.h"

namespace orva {

class TProteinMatrixModel : public TGammaRateVariationModel {
 public:
  TProteinMatrixModel(bool UseInvar, double Gamma, bool UseFreq, int NoOfRates);

  ArrayOfExtended EigenValues;
  TExtendedMatrix EigenVectors, InvEigenVectors;
  bool UseFreq = false;
  // The built-in frequencies as stored; Freq holds them over their sum (they are rounded).
  std::array<double, 20> ModelFreq{};

  // The base scan, then under "+F" the data's amino-acid frequencies (an absent residue gets
  // 1 / NoOfDataChars and the vector is renormalised), then the eigen system.
  void SetParamsFromSeqs(const TSeqStrings& Seqs) override;
  void ComputeProbMatrix(TExtendedMatrix& P, double T) const override;
  void ComputeGammaProbMatrix(TExtendedMatrix& P, double T) const override;
  bool GetEigenSystem(double* U, double* W, double* Lambda) const override;
  // The base's Newton search on the pair's likelihood taken straight from the eigen system, with
  // exact first and second derivatives in place of probes.
  double EstimatePairDistance(const TExtendedMatrix& Counts, bool UseGamma) const override;
  void Assign(const TGammaRateVariationModel& Source) override;
  void GetInfo(TModelInfo* Info) const override;
  bool ReadFromFile(TBinaryReader& F) override;
  void WriteToFile(TBinaryWriter& F) const override;

  // The eigen system of FillRateMatrix; raises, naming the model, when it cannot be had.
  virtual void ComputeEigen();
  // The first 20 values become Freq, then the eigen system.
  void SetFreqs(const double* Freqs);
  void ResetFreqs();
  // Q[i][j] = S[i][j] * Freq[j] / sum over i, j of Freq[i] S[i][j] Freq[j]; diagonal minus the
  // row's other entries.
  virtual void FillRateMatrix(TExtendedMatrix& Q) const = 0;

 protected:
  // A class's constructor: its built-in frequencies, then the eigen system.
  void Init(const double* Freqs);
  // Exchangeability table S (row i, column j), symmetric unless Reversible is false.
  void FillFromExchangeabilities(TExtendedMatrix& Q, const double (&S)[20][20]) const;
  void FillFromRates(TExtendedMatrix& Q, const double (&R)[20][20]) const;
  void NameInfo(TModelInfo* Info, const char* LongName) const;
  // False for a table that is not symmetric: the general eigen route.
  virtual bool Reversible() const { return true; }

 private:
  template <bool UseGammaForm>
  void FillProb(TExtendedMatrix& P, double T) const;
};

#define ORVA_PROTEIN_MODEL(Class, Short)                                                     \
  class Class : public TProteinMatrixModel {                                                 \
   public:                                                                                   \
    Class(bool UseInvar, double Gamma, bool UseFreq, int NoOfRates);                         \
    void GetInfo(TModelInfo* Info) const override;                                           \
    void GetName(std::string& Name) const override { Name = Short; }                         \
    void FillRateMatrix(TExtendedMatrix& Q) const override;                                  \
    bool Reversible() const override;                                                        \
  };

ORVA_PROTEIN_MODEL(TDayhoffModel, "Dayhoff")
ORVA_PROTEIN_MODEL(TJTTModel, "JTT")
ORVA_PROTEIN_MODEL(TmtREV24Model, "mtREV24")
ORVA_PROTEIN_MODEL(TcpREVModel, "cpREV")
ORVA_PROTEIN_MODEL(TrtREVModel, "rtREV")
ORVA_PROTEIN_MODEL(TWAGModel, "WAG")
ORVA_PROTEIN_MODEL(TLGModel, "LG")
ORVA_PROTEIN_MODEL(TPoissonModel, "Poisson")

#undef ORVA_PROTEIN_MODEL

}  // namespace orva
