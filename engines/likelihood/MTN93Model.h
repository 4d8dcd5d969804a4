#pragma once
// The Ruruva-Nei (1993) nucleotide model: four base frequencies, one transversion rate and
// separate purine (A-G) and pyrimidine (T-C) transition rates as ratios to it; closed-form
// transition probabilities, plain and averaged over a continuous gamma distribution.

#include <functional>

#include "engines/likelihood/MSubstitutionModel.h"

namespace orva {
class TModelInfo;

// Shared by the Ruruva-Nei model and the HKY family (states A, T, C, G):
// P[parent][child] of the closed form for frequencies Pi, ratios kR (A-G) and kY (T-C), plain
// (Shape 0) or averaged over a continuous gamma distribution of that shape.
void FillTN93ProbMatrix(TExtendedMatrix& P, double T, const double Pi[4], double kR, double kY, double Shape);
// Every branch's matrices (the root's excepted) with trial ratios.
void FillTN93TrialMatrices(TMLTree& Tree, const TSubstitutionModel& M, const double Pi[4], double kR, double kY);
// Weighted A, T/U, C, G counts of the sequences; raises naming Model without any purine or
// pyrimidine.
void CountNucleotides(const TSubstitutionModel& M, const TSeqStrings& Seqs, double Counts[4], const char* Model);
// 4 x 4 pair counts of the neighbouring pairs of the chain Order taken as a ring.
std::vector<TExtendedMatrix> RingPairCounts(const TSubstitutionModel& M, const TSeqStrings& Seqs, const std::vector<int>& Order);
// The moment estimates of one pair count matrix N under frequencies Pi (A, T, C, G): the purine
// and pyrimidine transition terms Q1 and Q2 (each over its own frequency sum) and the
// transversion term B. False, with nothing written, for a pair without counts, frequencies
// without a purine or pyrimidine pair, or differences too large for the logarithms.
bool TN93PairMoments(const TExtendedMatrix& N, const double Pi[4], double& Q1, double& Q2, double& B);
// One Newton step of a ratio on the summed pair log likelihood Objective(), whose current value
// is F: probes of a thousandth of the ratio, the step held between half and twice the ratio, and
// undone when it lowers F. F receives the value kept.
void NewtonPairRatioStep(double& Kappa, double& F, const std::function<double()>& Objective);
// The nucleotide part of a model report: frequencies, names (prefixed to the rate-variation
// suffixes already in Info), parameter and site counts, the rate matrix with purine ratio kR and
// pyrimidine ratio kY, and the transition/transversion ratio.
void FillNucleotideInfo(TModelInfo& Info, const double Pi[4], double kR, double kY, const char* Name,
                        const char* FullName, int NoOfParams, int NoOfSites);
// One Newton step of a ratio on the tree: Fill(k) fills every branch's matrices for ratio k;
// steps beyond three standard errors are shortened to three; a step that lowers the tree's log
// likelihood is undone. H is the probe width, shrunk after a successful step.
void NewtonRatioStepOnTree(TMLTree& Tree, double& Kappa, double& H, const std::function<void(double)>& Fill);
// Passes of ratio steps on the tree until its log likelihood changes by less than Tolerance or
// MaxIter passes are done, reported as "Optimizing parameters"; the tree's matrices then follow
// the model's own parameters again.
void RepeatRatioPasses(TMLTree& Tree, int MaxIter, double Tolerance, const TCheckCancelFunc& CheckCancel,
                       const std::function<void()>& Pass);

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
};

}  // namespace orva
