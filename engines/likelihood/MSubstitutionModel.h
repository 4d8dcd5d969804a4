#pragma once
// The substitution models' common ground. TSubstitutionModel holds the optimisation settings,
// the rate categories, the state frequencies, the invariant-site settings and the per-site facts
// of a scan of the aligned sequences (constant sites, coverage, weighted character counts).
// TGammaRateVariationModel adds discrete-gamma rates and the invariant-site share, their
// optimisation on a likelihood tree, the pair likelihood and distances, the report and the
// model record; it is the base of every concrete model and, instantiated, a holder of
// rate-variation settings that never computes transition probabilities.
//
// Sequences are one string per taxon, all of one length, sites numbered 1..NoOfSites in every
// per-site array (entry 0 unused). States: A 0, T/U 1, C 2, G 3; amino acids A R N D C Q E G H I
// L K M F P S T W Y V = 0..19.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engines/likelihood/MMatrixAlgebra.h"

namespace orva {

class TBinaryReader;
class TBinaryWriter;
class TMLTree;
class TMLTreeNode;
class TModelInfo;

using TCheckCancelFunc = std::function<bool(int, const std::string&)>;
using TSeqStrings = std::vector<std::string>;

// Sequence checks shared by the model scans and the likelihood tree: at least one sequence, none
// empty, all of the first one's length; the message names the offending sequence (1-based).
void CheckAlignedSeqs(const TSeqStrings& Seqs, const char* Who);

// Nucleotide state of an upper-case character (A 0, T/U 1, C 2, G 3) or -1; amino-acid state
// (0..19) or -1.
int NucStateOf(char C);
int AminoStateOf(char C);

class TSubstitutionModel {
 public:
  TSubstitutionModel(bool UseInvar, int NoOfRates);
  virtual ~TSubstitutionModel();
  TSubstitutionModel(const TSubstitutionModel&) = delete;
  TSubstitutionModel& operator=(const TSubstitutionModel&) = delete;

  double Tolerance = 1e-6;
  std::int32_t MaxIter = 20;
  std::vector<std::int32_t> ConstSiteState;
  std::vector<std::int32_t> SiteCoverage;
  std::int32_t NoOfRates = 1;
  std::int32_t NoOfStates = 0;
  std::vector<double> Rates;
  std::vector<double> Freq;
  std::uint8_t SeqDataType = 0;
  bool UseInvar = false;
  double PropOfInvar = 0;
  std::int32_t NoOfInvarSites = 0;
  std::int32_t MinSiteCoverage = 0;
  std::int32_t NoOfGapOnlySites = 0;
  // Borrowed: entry s is the weight of site s (1..NoOfSites); null means weight 1 everywhere.
  const std::vector<std::int32_t>* SiteWeights = nullptr;
  std::int32_t NoOfSites = 0;
  std::int32_t NoOfDataChars = 0;
  std::int32_t NoOfCompleteSites = 0;
  TCheckCancelFunc OnProgress;

  // 1. The data scan, then the starting parameters of the class.
  virtual void SetParamsFromSeqs(const TSeqStrings& Seqs);
  // 2. The model's parameters optimised on a likelihood tree.
  virtual void OptimizeParameters(TMLTree& Tree, const TCheckCancelFunc& CheckCancel) = 0;
  // 3. P[parent][child] for a branch of length T.
  virtual void ComputeProbMatrix(TExtendedMatrix& P, double T) const = 0;

  // The scan alone (sets the site facts and counts, no parameter).
  void ScanSeqs(const TSeqStrings& Seqs);

  double GetRate(int Index) const;
  double GetFreq(int Index) const { return Freq[static_cast<std::size_t>(Index)]; }
  int SiteWeight(int Site) const { return SiteWeights ? (*SiteWeights)[static_cast<std::size_t>(Site)] : 1; }

  void SetSiteCoverage(const TSeqStrings& Seqs);
  int GetNoOfCoveredSites(const TSeqStrings& Seqs);
  int GetOptimalSiteCoverage(const TSeqStrings& Seqs);
  double GetMeanSiteCoverage(const TSeqStrings& Seqs);

  // One Newton step on PropOfInvar (TGammaRateVariationModel implements it).
  virtual void OptimizeInvar(TMLTree& Tree) = 0;

  // The matrix of every rate category of Node's branch of length BLen.
  void ComputeNodeProbMatrices(TMLTreeNode& Node, double BLen) const;
  // The eigen system behind ComputeProbMatrix, when the class computes it from one:
  // P(T)[i][j] = sum_k U[i*S+k] exp(Lambda[k] T) W[k*S+j] (S = NoOfStates). False, with nothing
  // written, for a class that has none.
  virtual bool GetEigenSystem(double* U, double* W, double* Lambda) const;

  // Proportions of differences between the sequences; true when every pair had at least 10
  // weighted compared sites. D is n x n (both triangles written, diagonal not).
  bool ComputePDistMatrix(const TSeqStrings& Seqs, std::vector<std::vector<double>>& D);
  // Weighted pair counts N[state of I][state of J] over the used sites; true with >= 10 sites.
  bool CountPairStates(const TSeqStrings& Seqs, int I, int J, TExtendedMatrix& N) const;
  // Every sequence's state at every site, row after row (-1 where the site is not used or holds
  // no state), and CountPairStates of two such rows of L sites: the same counts.
  std::vector<std::int8_t> PairStateCodes(const TSeqStrings& Seqs) const;
  bool CountPairStates(const std::int8_t* A, const std::int8_t* B, int L, TExtendedMatrix& N) const;

 protected:
  int StateOf(char UpperC) const { return SeqDataType == 1 ? AminoStateOf(UpperC) : NucStateOf(UpperC); }
  void Report(int Percent, const char* Status) const {
    if (OnProgress) OnProgress(Percent, Status);
  }
  bool SiteUsed(int Site) const {
    return SiteWeight(Site) != 0 &&
           (MinSiteCoverage <= 0 || static_cast<int>(SiteCoverage.size()) <= Site ||
            SiteCoverage[static_cast<std::size_t>(Site)] >= MinSiteCoverage);
  }
};

std::int64_t GetDNAModelMemSize(int NoOfSites, int NoOfRates);
std::int64_t GetProteinModelMemSize(int NoOfSites, int NoOfRates);

class TGammaRateVariationModel : public TSubstitutionModel {
 public:
  TGammaRateVariationModel(bool UseInvar, double Gamma, int NoOfRates);
  TGammaRateVariationModel(bool UseInvar, double Gamma, int NoOfRates, int NoOfThreads);

  std::int32_t NoOfThreads = 1;
  bool FixedGamma = false;
  double InitialGamma = 0;
  double Gamma = 0;

  // A holder has no process of its own: these raise a clear error.
  void OptimizeParameters(TMLTree& Tree, const TCheckCancelFunc& CheckCancel) override;
  void ComputeProbMatrix(TExtendedMatrix& P, double T) const override;
  // 4. Log likelihood of a pair-count matrix at Distance.
  virtual double ComputePairLnL(const TExtendedMatrix& Counts, double Distance, bool UseGamma) const;
  // 5. P averaged over a continuous gamma distribution of rates of shape Gamma.
  virtual void ComputeGammaProbMatrix(TExtendedMatrix& P, double T) const;
  // 6. Settings and parameters of another model.
  virtual void Assign(const TGammaRateVariationModel& Source);
  // 7. The report record.
  virtual void GetInfo(TModelInfo* Info) const;
  // 8. Maximum-likelihood distance of one pair-count matrix.
  virtual double EstimatePairDistance(const TExtendedMatrix& Counts, bool UseGamma) const;
  // The Newton search's start: the corrected proportion of differing sites (at most 2); false
  // when the distance is final (0 for fewer than 10 sites or no difference).
  bool PairStartDistance(const TExtendedMatrix& Counts, double& Distance) const;
  // 10. Short name.
  virtual void GetName(std::string& Name) const { Name = "Gamma Rate Variation Model"; }
  void GetFullName(std::string& Name) const;
  // 11., 12. The model record; ReadFromFile gives false and leaves the model unchanged when the
  // record is short, damaged or of another state count.
  virtual bool ReadFromFile(TBinaryReader& F);
  virtual void WriteToFile(TBinaryWriter& F) const;

  // The rate-variation alternation: gamma and invariant share until the likelihood settles.
  void OptimizeRateVariation(TMLTree& Tree);
  void OptimizeGamma(TMLTree& Tree);
  void OptimizeInvar(TMLTree& Tree) override;
  void InitGamma(const TSeqStrings& Seqs);
  void ComputeGammaRates();
  void OrderSeqsAsChain(const TSeqStrings& Seqs, std::vector<int>& Order) const;
  void EstimateInitialGamma(const TSeqStrings& Seqs, const std::vector<int>& Order);

 protected:
  // The base record's fields into a scratch copy; false when any is missing or implausible.
  struct TBaseRecord {
    double Tolerance = 0;
    std::int32_t MaxIter = 0;
    std::uint8_t SeqDataType = 0;
    std::vector<double> Rates;
    std::vector<double> Freq;
    bool UseInvar = false;
    double PropOfInvar = 0;
    bool FixedGamma = false;
    double Gamma = 0;
    std::int32_t NoOfInvarSites = 0, NoOfDataChars = 0, NoOfCompleteSites = 0;
  };
  bool ReadBaseRecord(TBinaryReader& F, TBaseRecord& R) const;
  // 10-byte x87 extended fields through the stream's one converter (doubles written exactly,
  // read values rounded to double; a value not finite or beyond double's range raises).
  static void WriteExtendedField(TBinaryWriter& F, double Value);
  static double ReadExtendedField(TBinaryReader& F, const char* What);
  void ApplyBaseRecord(const TBaseRecord& R);
};

}  // namespace orva
