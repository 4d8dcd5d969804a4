#include "engines/likelihood/MProteinModels.h"

#include <cmath>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "core/MTextCompare.h"
#include "engines/likelihood/MModelInfo.h"
#include "engines/likelihood/MProteinTables.h"

namespace orva {

TProteinMatrixModel::TProteinMatrixModel(bool UseInvar_, double Gamma_, bool UseFreq_, int NoOfRates_)
    : TGammaRateVariationModel(UseInvar_, Gamma_, NoOfRates_), UseFreq(UseFreq_) {
  NoOfStates = 20;
  SeqDataType = 1;
  Freq.assign(20, 0.05);
  EigenValues.assign(20, 0);
  CreateExtendedMatrix(EigenVectors, 20);
  CreateExtendedMatrix(InvEigenVectors, 20);
}

void TProteinMatrixModel::Init(const double* Freqs) {
  for (std::size_t i = 0; i < 20; ++i) ModelFreq[i] = Freqs[i];
  ResetFreqs();
  ComputeEigen();
}

// The stored frequencies are rounded (Dayhoff's and cpREV's sum to 1.0001, WAG's and LG's to
// 1.000001); used as they stand they would raise every log likelihood by sites x ln(sum), so
// the model computes with them over their sum. ModelFreq keeps the stored values.
void TProteinMatrixModel::ResetFreqs() {
  double sum = 0;
  for (double f : ModelFreq) sum += f;
  Freq.resize(20);
  for (std::size_t i = 0; i < 20; ++i) Freq[i] = ModelFreq[i] / sum;
}

void TProteinMatrixModel::SetFreqs(const double* Freqs) {
  Freq.assign(Freqs, Freqs + 20);
  ComputeEigen();
}

void TProteinMatrixModel::ComputeEigen() {
  TExtendedMatrix Q;
  CreateExtendedMatrix(Q, 20);
  FillRateMatrix(Q);
  double sq[20];
  bool positive = Reversible();
  for (std::size_t i = 0; i < 20; ++i) {
    positive = positive && Freq[i] > 0;
    sq[i] = positive ? std::sqrt(Freq[i]) : 0;
  }
  std::string name;
  GetName(name);
  name += " model";
  DecomposeRateMatrix(Q, 20, positive ? sq : nullptr, 2000, EigenValues, EigenVectors, InvEigenVectors, name.c_str());
}

void TProteinMatrixModel::FillFromExchangeabilities(TExtendedMatrix& Q, const double (&S)[20][20]) const {
  double sum = 0;
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j) sum += Freq[i] * S[i][j] * Freq[j];
  for (std::size_t i = 0; i < 20; ++i) {
    double row = 0;
    for (std::size_t j = 0; j < 20; ++j) {
      if (i == j) continue;
      Q[i][j] = S[i][j] * Freq[j] / sum;
      row += Q[i][j];
    }
    Q[i][i] = -row;
  }
}

void TProteinMatrixModel::FillFromRates(TExtendedMatrix& Q, const double (&R)[20][20]) const {
  // The exchangeability of a rate table divides out the built-in frequency of the target, also
  // when Freq holds the data's. The integers' rounding leaves R[i][j] / pi0_j and R[j][i] / pi0_i
  // up to a fifth apart where the rates are small; taken one by one they make a process that is
  // not reversible, whose likelihood then differs from node to node of the same tree (and the
  // branch passes, which move between nodes, climb no single surface). Their mean keeps the
  // exchangeability symmetric, as the published one is.
  double S[20][20];
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j) S[i][j] = 0.5 * (R[i][j] / ModelFreq[j] + R[j][i] / ModelFreq[i]);
  FillFromExchangeabilities(Q, S);
}

template <bool UseGammaForm>
void TProteinMatrixModel::FillProb(TExtendedMatrix& P, double T) const {
  double e[20];
  for (std::size_t k = 0; k < 20; ++k) {
    const double x = EigenValues[k] * T;
    if constexpr (UseGammaForm) e[k] = std::exp(-Gamma * std::log(1 - x / Gamma));
    else e[k] = std::exp(x);
  }
  double w[20];
  // The rows of the inverse once as plain arrays, and each row of P summed in a local array: the
  // sums run over whole rows at a time (the same terms in the same order).
  const double* inv[20];
  for (std::size_t k = 0; k < 20; ++k) inv[k] = InvEigenVectors[k].data();
  for (std::size_t i = 0; i < 20; ++i) {
    const std::vector<double>& u = EigenVectors[i];
    for (std::size_t k = 0; k < 20; ++k) w[k] = u[k] * e[k];
    double sum[20] = {};
    for (std::size_t k = 0; k < 20; ++k) {
      const double* __restrict v = inv[k];
      const double wk = w[k];
      for (std::size_t j = 0; j < 20; ++j) sum[j] += wk * v[j];
    }
    std::vector<double>& p = P[i];
    for (std::size_t j = 0; j < 20; ++j) p[j] = sum[j];
    double off = 0;
    for (std::size_t j = 0; j < 20; ++j) {
      if (j == i) continue;
      if (p[j] < 0) p[j] = 0;
      off += p[j];
    }
    p[i] = 1 - off;
  }
}

void TProteinMatrixModel::ComputeProbMatrix(TExtendedMatrix& P, double T) const { FillProb<false>(P, T); }

void TProteinMatrixModel::ComputeGammaProbMatrix(TExtendedMatrix& P, double T) const { FillProb<true>(P, T); }

bool TProteinMatrixModel::GetEigenSystem(double* U, double* W, double* Lambda) const {
  constexpr std::size_t S = 20;
  if (EigenValues.size() != S || EigenVectors.size() != S || InvEigenVectors.size() != S) return false;
  for (std::size_t i = 0; i < S; ++i) {
    if (EigenVectors[i].size() != S || InvEigenVectors[i].size() != S) return false;
    Lambda[i] = EigenValues[i];
    for (std::size_t k = 0; k < S; ++k) {
      U[i * S + k] = EigenVectors[i][k];
      W[i * S + k] = InvEigenVectors[i][k];
    }
  }
  return true;
}

// Each observed cell of the symmetrised counts has x(t) = Base + sum_k A_k f_k(t), where
// f_k = exp(lambda_k t) or its continuous-gamma form: a probe costs 20 exponentials and three
// dot products of 20 per cell instead of a whole 20 x 20 matrix, and gives the derivatives too.
double TProteinMatrixModel::EstimatePairDistance(const TExtendedMatrix& Counts, bool UseGamma) const {
  double d = 0;
  if (!PairStartDistance(Counts, d)) return d;
  const double pinv = PropOfInvar;
  const bool gammaForm = UseGamma && Gamma > 0.001;
  struct TCell {
    double Count, Base;
    double A[20];
  };
  TCell cells[210];
  int noOfCells = 0;
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      const double y = i == j ? Counts[i][i] : Counts[i][j] + Counts[j][i];
      if (!(y > 0)) continue;
      TCell& c = cells[noOfCells++];
      c.Count = y;
      c.Base = i == j ? Freq[i] * pinv : 0;
      for (std::size_t k = 0; k < 20; ++k) {
        const double a = i == j ? Freq[i] * EigenVectors[i][k] * InvEigenVectors[k][i]
                                : Freq[i] * EigenVectors[i][k] * InvEigenVectors[k][j] +
                                      Freq[j] * EigenVectors[j][k] * InvEigenVectors[k][i];
        c.A[k] = (1 - pinv) * a;
      }
    }
  // The log likelihood at Distance with its first and second derivatives in the distance.
  auto evaluate = [&](double Distance, double& L, double& D1, double& D2) {
    const double dt = 1 / (1 - pinv), t = Distance * dt;
    double f[20], f1[20], f2[20];
    for (std::size_t k = 0; k < 20; ++k) {
      const double lam = EigenValues[k];
      if (gammaForm) {
        const double base = 1 - lam * t / Gamma;
        f[k] = std::exp(-Gamma * std::log(base));
        f1[k] = lam * f[k] / base * dt;
        f2[k] = lam * lam * (Gamma + 1) / Gamma * f[k] / (base * base) * dt * dt;
      } else {
        f[k] = std::exp(lam * t);
        f1[k] = lam * f[k] * dt;
        f2[k] = lam * lam * f[k] * dt * dt;
      }
    }
    L = D1 = D2 = 0;
    for (int c = 0; c < noOfCells; ++c) {
      const TCell& cell = cells[c];
      double x = cell.Base, x1 = 0, x2 = 0;
      for (std::size_t k = 0; k < 20; ++k) {
        x += cell.A[k] * f[k];
        x1 += cell.A[k] * f1[k];
        x2 += cell.A[k] * f2[k];
      }
      if (!(x > 0)) continue;
      const double r = x1 / x;
      L += cell.Count * std::log(x);
      D1 += cell.Count * r;
      D2 += cell.Count * (x2 / x - r * r);
    }
  };
  double L = 0, D1 = 0, D2 = 0;
  evaluate(d, L, D1, D2);
  int count = 0;
  double L0;
  do {
    const double d0 = d, D10 = D1, D20 = D2;
    L0 = L;
    if (D2 != 0 && std::isfinite(D2)) {
      const double step = D1 / D2;
      const double se1 = 1 / std::sqrt(std::fabs(D2));
      d = step > d ? 0 : d - step;
      evaluate(d, L, D1, D2);
      // A step that lowers the likelihood, or one beyond 1 smaller than the growth of the
      // standard error it causes (a saturated pair), is taken back.
      if (L < L0 || (d > 1 && !(std::fabs(step) >= 1 / std::sqrt(std::fabs(D2)) - se1))) {
        d = d0;
        L = L0;
        D1 = D10;
        D2 = D20;
      }
    }
    ++count;
  } while (!(std::fabs(L - L0) < Tolerance) && count != MaxIter);
  return d;
}

void TProteinMatrixModel::SetParamsFromSeqs(const TSeqStrings& Seqs) {
  TSubstitutionModel::SetParamsFromSeqs(Seqs);
  if (UseFreq) {
    double cnt[20] = {};
    const std::size_t L = Seqs[0].size();
    for (std::size_t s = 1; s <= L; ++s) {
      const int w = SiteWeight(static_cast<int>(s));
      if (w == 0) continue;
      for (const std::string& q : Seqs) {
        const int st = AminoStateOf(UpperAscii(q[s - 1]));
        if (st >= 0) cnt[st] += w;
      }
    }
    // Over the counted residues' own sum (B, Z, X and gaps are not residues), so the
    // frequencies sum to 1; an absent residue gets one count's share before the renormalisation.
    double total = 0;
    for (double c : cnt) total += c;
    if (!(total > 0)) {
      std::string name;
      GetName(name);
      throw EOrvaError("The " + name + " model with observed frequencies (+F) found no amino acid in the data.");
    }
    bool zero = false;
    double f[20], sum = 0;
    for (std::size_t i = 0; i < 20; ++i) {
      f[i] = cnt[i] > 0 ? cnt[i] / total : 1 / total;
      zero = zero || cnt[i] <= 0;
      sum += f[i];
    }
    if (zero)
      for (double& v : f) v /= sum;
    Freq.assign(f, f + 20);
  }
  ComputeEigen();
}

void TProteinMatrixModel::Assign(const TGammaRateVariationModel& Source) {
  TGammaRateVariationModel::Assign(Source);
  const auto* s = dynamic_cast<const TProteinMatrixModel*>(&Source);
  if (!s || s == this) return;
  UseFreq = s->UseFreq;
  Freq = s->Freq;
  EigenValues = s->EigenValues;
  EigenVectors = s->EigenVectors;
  InvEigenVectors = s->InvEigenVectors;
}

void TProteinMatrixModel::GetInfo(TModelInfo* Info) const {
  if (!Info) return;
  TGammaRateVariationModel::GetInfo(Info);
  if (UseFreq) {
    const bool g = NoOfRates > 1;
    Info->ModelName = g && UseInvar ? "+G+I+F" : g ? "+G+F" : UseInvar ? "+I+F" : "+F";
    Info->FullName = g && UseInvar ? " (+Gamma +Invar +Freq)" : g ? " (+Gamma +Freq)" : UseInvar ? " (+Invar +Freq)" : " (+Freq)";
  }
  Info->DataType = "Protein";
  Info->NoOfSites = NoOfDataChars;
  for (std::size_t i = 0; i < 20; ++i) Info->Freq[i] = Freq[i];
  TExtendedMatrix Q;
  CreateExtendedMatrix(Q, 20);
  FillRateMatrix(Q);
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j) Info->Matrix[i][j] = Q[i][j];
}

void TProteinMatrixModel::NameInfo(TModelInfo* Info, const char* LongName) const {
  if (!Info) return;
  TProteinMatrixModel::GetInfo(Info);
  std::string name;
  GetName(name);
  Info->ModelName = name + Info->ModelName;
  Info->FullName = LongName + Info->FullName;
}

void TProteinMatrixModel::WriteToFile(TBinaryWriter& F) const {
  TGammaRateVariationModel::WriteToFile(F);
  F.WriteInt32(1);
  F.WriteBool(UseFreq);
  for (double f : ModelFreq) F.WriteExtended(f);
}

bool TProteinMatrixModel::ReadFromFile(TBinaryReader& F) {
  TBaseRecord r;
  if (!ReadBaseRecord(F, r)) return false;
  bool useFreq = false;
  std::array<double, 20> modelFreq{};
  try {
    F.ReadInt32("the model record version");
    useFreq = F.ReadBool("the observed-frequency flag");
    for (double& f : modelFreq) f = F.ReadExtended("a built-in frequency");
  } catch (const EOrvaError&) {
    return false;
  }
  for (double f : modelFreq)
    if (!(f > 0)) return false;
  for (double f : r.Freq)
    if (!(f > 0)) return false;
  // The eigen system of the restored frequencies first, so a record that gives none leaves
  // the model as it was.
  const std::vector<double> oldFreq = Freq;
  const std::array<double, 20> oldModelFreq = ModelFreq;
  Freq = r.Freq;
  ModelFreq = modelFreq;
  try {
    ComputeEigen();
  } catch (const EOrvaError&) {
    Freq = oldFreq;
    ModelFreq = oldModelFreq;
    return false;
  }
  ApplyBaseRecord(r);
  UseFreq = useFreq;
  return true;
}

// ---- the eight tables ----

#define ORVA_PROTEIN_MODEL_BODY(Class, FreqTable, LongName, FillCall, IsReversible)             \
  Class::Class(bool UseInvar_, double Gamma_, bool UseFreq_, int NoOfRates_)                  \
      : TProteinMatrixModel(UseInvar_, Gamma_, UseFreq_, NoOfRates_) {                        \
    Init(proteintables::FreqTable);                                                           \
  }                                                                                           \
  void Class::GetInfo(TModelInfo* Info) const { NameInfo(Info, LongName); }                   \
  void Class::FillRateMatrix(TExtendedMatrix& Q) const { FillCall; }                          \
  bool Class::Reversible() const { return IsReversible; }

ORVA_PROTEIN_MODEL_BODY(TDayhoffModel, kDayhoffFreq, "Dayhoff (1978) model",
                        FillFromExchangeabilities(Q, proteintables::kDayhoffExch), true)
ORVA_PROTEIN_MODEL_BODY(TJTTModel, kJTTFreq, "Jones-Taylor-Thornton (1992) model",
                        FillFromExchangeabilities(Q, proteintables::kJTTExch), true)
ORVA_PROTEIN_MODEL_BODY(TmtREV24Model, kmtREV24Freq, "Adachi-Hasegawa (1996) mitochondrial DNA model",
                        FillFromExchangeabilities(Q, proteintables::kmtREV24Exch), true)
ORVA_PROTEIN_MODEL_BODY(TcpREVModel, kcpREVFreq, "Adachi et al . (2000) chloroplast DNA model",
                        FillFromRates(Q, proteintables::kcpREVRates), true)
ORVA_PROTEIN_MODEL_BODY(TrtREVModel, krtREVFreq, "Dimmic et al . (2002) reverse transcriptase model",
                        FillFromExchangeabilities(Q, proteintables::krtREVExch), true)
ORVA_PROTEIN_MODEL_BODY(TWAGModel, kWAGFreq, "Whelan-Goldman (2001) WAG model",
                        FillFromExchangeabilities(Q, proteintables::kWAGExch), true)
ORVA_PROTEIN_MODEL_BODY(TLGModel, kLGFreq, "Le-Gascuel (2008) LG model", FillFromExchangeabilities(Q, proteintables::kLGExch),
                        true)
ORVA_PROTEIN_MODEL_BODY(TPoissonModel, kPoissonFreq, "Poisson model",
                        FillFromExchangeabilities(Q, proteintables::kPoissonExch), true)

#undef ORVA_PROTEIN_MODEL_BODY

}  // namespace orva
