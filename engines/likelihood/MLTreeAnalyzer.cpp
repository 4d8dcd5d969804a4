/*
 * Builds a starting topology for an alignment, gives it branch lengths, fits lengths and model by
 * likelihood, and tests candidate models on a fixed neighbour-joining tree. OptimizeInitialTree
 * shows the full path: MakeInitialTree fills FInitTree, MakeInitialBLens sets its lengths and
 * builds FMLTree on it, then FMLTree runs the fit. FMLTree works from its own tree data, so a
 * change to FInitTree reaches it only through SetTreeData, followed by Initialize before the
 * likelihood is read. FMLTree also refers to FSeqs and FModel, which must outlive it. Stopping
 * takes two routes: CheckCancel answers true and the step returns, while CheckAbortFunc makes
 * CheckAbort raise the silent abort.
 */
#include "engines/likelihood/MLTreeAnalyzer.h"

#include <cmath>
#include <limits>

#include "core/EOrvaError.h"
#include "core/MMatrixHelpers.h"
#include "core/MRandom.h"
#include "core/MSystemInfo.h"
#include "engines/likelihood/MDistTreeUtils.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MIterateBlensThread.h"
#include "engines/likelihood/MLDistMatrix.h"
#include "engines/likelihood/MModelCopy.h"
#include "engines/likelihood/MProteinModels.h"
#include "engines/likelihood/MTN93Model.h"
#include "engines/likelihood/MTestModelsThread.h"
#include "core/MRuntimeProgress.h"
#include "engines/parsimony/MMPTree.h"
#include "tree/MTreeData.h"

namespace orva {

namespace {

int ProcessorCount() {
  const int p = GetNoOfProcessors();
  // At least 1, so the clamps built on this value cannot produce a thread count of zero.
  return p < 1 ? 1 : p;
}

// The distance routines' matrices into the tree builders' layout.
PDistanceMatrix ToSquare(const TDistanceMatrix& D) {
  PDistanceMatrix m(D.size());
  for (std::size_t i = 0; i < D.size(); ++i) m[i] = D[i];
  return m;
}

// Pairs without a distance are -1 in both matrix kinds; the fill runs on the builders' layout.
PDistanceMatrix FilledSquare(const TDistanceMatrix& D, bool Complete) {
  PDistanceMatrix m = ToSquare(D);
  const int n = static_cast<int>(m.size());
  // The diagonal becomes 0 whatever the distance routine left there, before the fill looks for
  // missing pairs.
  for (int i = 0; i < n; ++i) m[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 0;
  if (!Complete) FillMissingDistances(m, n);
  return m;
}

// Branch-length parameters of an unrooted tree of n taxa plus the rate-variation and "+F"
// parameters the model's own count leaves out; the criteria on N characters.
void CompleteModelInfo(TModelInfo& Info, const TGammaRateVariationModel& Model, double LnL, int n) {
  // GetInfo comes first because the parameter count below starts from the Info.NoOfParams it sets.
  Model.GetInfo(&Info);
  Info.LnL = LnL;
  // An unrooted tree of n taxa has 2n - 3 branches. With n = 10 and a model count of 1, k starts
  // at 1 + 17 = 18; rate categories and invariant sites bring it to 20. Twenty "+F" frequencies
  // sum to 1, so they add 19 free parameters.
  std::int64_t k = static_cast<std::int64_t>(Info.NoOfParams) + 2 * static_cast<std::int64_t>(n) - 3;
  if (Model.NoOfRates > 1) ++k;
  if (Model.UseInvar) ++k;
  if (const auto* protein = dynamic_cast<const TProteinMatrixModel*>(&Model); protein && protein->UseFreq) k += 19;
  const std::int64_t N = Model.NoOfDataChars;
  Info.NoOfSites = static_cast<std::int32_t>(N);
  const double kd = static_cast<double>(k);
  // 64-bit counts; a sample too small for the correction leaves AICc undefined.
  const std::int64_t denom = N - k - 1;
  // With N = 100 and k = 20 the denominator is 79 and the correction 840 / 79, about 10.63. With N
  // = 21 it is 0, so AICc is stored as 0 and only AICcDefined tells that this is no real value.
  Info.AICcDefined = denom > 0;
  Info.AICc = Info.AICcDefined ? 2 * kd - 2 * LnL + static_cast<double>(2 * k * (k + 1)) / static_cast<double>(denom) : 0;
  // Without characters the logarithm has no finite value, so BIC is set to 0.
  Info.BIC = N > 0 ? kd * std::log(static_cast<double>(N)) - 2 * LnL : 0;
  // From here on NoOfParams is the full count, branch lengths included, not the model's own.
  Info.NoOfParams = static_cast<std::int32_t>(k);
  // Relative rates: off-diagonal entries summing to 1, rows to 0.
  const int m = Info.DataType == "DNA" ? 4 : Info.DataType == "Protein" ? 20 : 0;
  // The sum covers the whole matrix, not one row, so the rates keep their ratios across rows.
  long double S = 0;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j)
      if (i != j) S += Info.Matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
  // Other data types and a matrix without positive rates keep their entries as GetInfo left them.
  // Writing the test as !(S > 0) also catches NaN, which S <= 0 would let through.
  if (m == 0 || !(S > 0)) return;
  for (int i = 0; i < m; ++i) {
    auto& row = Info.Matrix[static_cast<std::size_t>(i)];
    long double off = 0;
    for (int j = 0; j < m; ++j) {
      row[static_cast<std::size_t>(j)] = static_cast<double>(row[static_cast<std::size_t>(j)] / S);
      if (i != j) off += row[static_cast<std::size_t>(j)];
    }
    // Replaces whatever diagonal was there. For DNA with all twelve off-diagonal rates equal, each
    // becomes 1/12 and each diagonal entry -3/12 = -0.25.
    row[static_cast<std::size_t>(i)] = -static_cast<double>(off);
  }
}

}  // namespace

// The class name "EAbort" is the mark that IsSilentAbort looks for; the message text plays no
// part. Both functions must change together.
EOrvaError SilentAbort() { return EOrvaError("Operation aborted", 0, "EAbort"); }
bool IsSilentAbort(const EOrvaError& E) { return E.ClassName() == "EAbort"; }

// ---------------------------------------------------------------- TModelInfoList

TModelInfo* TModelInfoList::GetItems(int Index) const {
  if (Index < 0 || Index >= Count()) throw EOrvaError("List index (" + std::to_string(Index) + ") out of bounds");
  return FItems[static_cast<std::size_t>(Index)].get();
}

// Existing records stay in front of the copies, so a caller that wants a plain copy calls Clear
// first, as TMLTreeAnalyzer::Assign does.
void TModelInfoList::Assign(const TModelInfoList& Source) {
  for (const auto& item : Source.FItems) {
    auto copy = std::make_unique<TModelInfo>();
    copy->Assign(*item);
    FItems.push_back(std::move(copy));
  }
}

// ---------------------------------------------------------------- TMLTreeAnalyzer

TMLTreeAnalyzer::TMLTreeAnalyzer(std::unique_ptr<TSeqStrings> Seqs, std::unique_ptr<TTreeData> InitialTree,
                                 std::unique_ptr<TGammaRateVariationModel> Model, const TEngineSettings& Settings)
    : FSeqs(std::move(Seqs)), FModel(std::move(Model)), FInitTree(std::move(InitialTree)) {
  if (FInitTree) {
    FInitTree->SetisBLen(true);
    // A tree handed to the constructor counts as the user's; one given later through SetInitTree
    // leaves this flag alone.
    FIsUserTree = true;
  }
  // Runs after the members have been moved in, so that the model already receives the thread
  // count.
  ApplySettings(Settings);
  if (FSeqs) SampleTimes.assign(FSeqs->size(), 0.0);
  StartTime = EndTime = std::time(nullptr);
}

// Sequences, tree and model are all null here, which is why the main constructor tests each before
// using it.
TMLTreeAnalyzer::TMLTreeAnalyzer(const TEngineSettings& Settings) : TMLTreeAnalyzer(nullptr, nullptr, nullptr, Settings) {}

TMLTreeAnalyzer::TMLTreeAnalyzer(const TMLTreeAnalyzer& Source, const TEngineSettings& Settings) : TMLTreeAnalyzer() {
  // Assign also copies Source's settings, so ApplySettings must come second to override them in
  // the analyser and in the copied model and tree.
  Assign(Source);
  ApplySettings(Settings);
}

TMLTreeAnalyzer::~TMLTreeAnalyzer() { FMLTree.reset(); }

void TMLTreeAnalyzer::ApplySettings(const TEngineSettings& S) {
  const int p = ProcessorCount();
  // Out-of-range requests mean all processors: with 8 of them, 0 and 16 both give 8, and 4 stays
  // 4. SetNoOfThreads differs at the low end, where 0 gives 1.
  FNoOfThreads = S.NoOfThreads < 1 || S.NoOfThreads > p ? p : S.NoOfThreads;
  NoOfGammaCats = S.NoOfGammaCats;
  SearchLevel = S.SearchLevel;
  InitialTreeMethod = S.InitialTreeMethod;
  MLBLensFilter = S.MLBLensFilter;
  FMaxIter = S.MaxIter;
  FDeltaL = S.DeltaL;
  if (FModel) FModel->NoOfThreads = FNoOfThreads;
  if (FMLTree) {
    FMLTree->SetNoOfThreads(FNoOfThreads);
    FMLTree->MaxIter = FMaxIter;
    FMLTree->deltaL = FDeltaL;
  }
}

TEngineSettings TMLTreeAnalyzer::Settings() const {
  TEngineSettings s;
  s.NoOfThreads = FNoOfThreads;
  s.NoOfGammaCats = NoOfGammaCats;
  s.SearchLevel = SearchLevel;
  s.InitialTreeMethod = InitialTreeMethod;
  s.MLBLensFilter = MLBLensFilter;
  s.MaxIter = FMaxIter;
  s.DeltaL = FDeltaL;
  return s;
}

void TMLTreeAnalyzer::SetNoOfThreads(int N) {
  const int p = ProcessorCount();
  FNoOfThreads = N > p ? p : (N < 1 ? 1 : N);
  if (FMLTree) FMLTree->SetNoOfThreads(FNoOfThreads);
  if (FModel) FModel->NoOfThreads = FNoOfThreads;
}

void TMLTreeAnalyzer::SetMaxIter(int N) {
  FMaxIter = N;
  // The model gets the value at once; likelihood trees built later take it from FMaxIter through
  // NewMLTree.
  if (FModel) FModel->MaxIter = N;
}

void TMLTreeAnalyzer::SetDeltaL(double Value) {
  FDeltaL = Value;
  if (FModel) FModel->Tolerance = Value;
}

std::unique_ptr<TTreeData> TMLTreeAnalyzer::SetInitTree(std::unique_ptr<TTreeData> Tree) {
  // The refused tree goes back to the caller, who owns it again. A null Tree also comes back as
  // null, so a null answer means acceptance only when a tree was passed.
  if (!Tree || Tree->NoOfOTUs() != GetNoOfSeqs()) return Tree;
  FInitTree = std::move(Tree);
  FInitTree->SetisBLen(true);
  // A total this close to zero is treated as a tree without lengths, so they are computed from the
  // sequences. That step needs the model and may raise the silent abort.
  if (FInitTree->SBL() < 1e-12) MakeInitialBLens();
  if (FMLTree) FMLTree->SetTreeData(*FInitTree);
  return nullptr;
}

bool TMLTreeAnalyzer::GetMLTree(TTreeData& Tree) const {
  if (!FMLTree) return false;
  return FMLTree->GetTreeData(Tree);
}

double TMLTreeAnalyzer::GetLogLikelihood() const {
  // Zero stands for "no likelihood tree", not for a fitted value. GetModelInfo passes it on, so
  // criteria asked for before a fit rest on a log-likelihood of 0.
  if (!FInitTree || !FMLTree) return 0;
  return FMLTree->LogLikelihood;
}

void TMLTreeAnalyzer::GetModelInfo(TModelInfo& Info) const {
  // The model is dereferenced without a test, so an empty analyser must be filled before this
  // call.
  CompleteModelInfo(Info, *FModel, GetLogLikelihood(), GetNoOfSeqs());
}

void GetModelInfoFromTree(TModelInfo& Info, const TMLTree& Tree) {
  CompleteModelInfo(Info, *Tree.Model, Tree.LogLikelihood, Tree.NoOfOTUs);
}

void TMLTreeAnalyzer::CheckAbort() {
  if (!CheckAbortFunc) return;
  // The -999 with an empty text marks a question without progress. Each poll overwrites
  // IsCanceled, so the flag holds the latest answer, not a history.
  IsCanceled = CheckAbortFunc(-999, std::string());
  if (IsCanceled) throw SilentAbort();
}

std::unique_ptr<TMLTree> TMLTreeAnalyzer::NewMLTree(const TTreeData& Tree, bool OwnSettings) const {
  // The tree works on this analyser's sequences and model rather than on copies, so neither may be
  // replaced while it exists; Assign frees the tree first for that reason.
  auto t = std::make_unique<TMLTree>(*FSeqs, Tree, FModel.get());
  t->SetNoOfThreads(FNoOfThreads);
  t->MinCellsPerThread = kMinCellsPerThread;
  // Without OwnSettings the tree keeps its own default tolerance and iteration limit.
  if (OwnSettings) {
    t->deltaL = FDeltaL;
    t->MaxIter = FMaxIter;
  }
  return t;
}

void TMLTreeAnalyzer::Initialize() {
  if (!FInitTree) return;
  // Sets the starting lengths and also creates FMLTree, so a normal return from here leaves a
  // likelihood tree to initialise.
  MakeInitialBLens();
  if (IsCanceled) return;
  if (!FMLTree) FMLTree = NewMLTree(*FInitTree, true);
  FMLTree->Initialize(true);
  CheckAbort();
  if (FMLTree->Canceled) IsCanceled = true;
  if (CheckCancel) IsCanceled = CheckCancel(3, "Initializing");
}

void TMLTreeAnalyzer::Optimize() {
  if (!FInitTree) return;
  // Builds the likelihood tree on first use. Without an initial tree the method returns quietly
  // and GetLogLikelihood stays 0.
  if (!FMLTree) Initialize();
  if (!FMLTree) return;
  // Passes the current thread count on again, since the tree may have been built under another
  // one.
  FMLTree->SetNoOfThreads(FNoOfThreads);
  CheckAbort();
  FMLTree->Optimize(CheckCancel, StatusText);
  CheckAbort();
}

void TMLTreeAnalyzer::OptimizeBLens() {
  if (!FInitTree) return;
  if (!FMLTree) Initialize();
  if (!FMLTree) return;
  CheckAbort();
  // No progress callback goes in, so cancelling relies on the polls around this call and on the
  // CheckCancel that MakeInitialBLens may have installed in the tree.
  FMLTree->OptimizeBLens(TCheckCancelFunc(), 0, std::string());
  CheckAbort();
  // The kept non-clock tree and model belong to the fit before this one, so they are dropped once
  // the lengths have been refitted.
  FNonClockTree.reset();
  FNonClockModel.reset();
}

void TMLTreeAnalyzer::OptimizeParams() {
  if (!FInitTree) return;
  if (!FMLTree) Initialize();
  if (!FMLTree) return;
  CheckAbort();
  // Unlike OptimizeBLens, this leaves the kept non-clock tree and model in place.
  FMLTree->OptimizeModelParameters();
  CheckAbort();
}

// ---------------------------------------------------------------- initial trees

void TMLTreeAnalyzer::MakeParsimonyTree() { MakeParsimonyTreeInto(*FInitTree, 0, 5); }

void TMLTreeAnalyzer::MakeRandomAdditionTree(TTreeData& Tree, int Seed, int Level) {
  // Seed 0 would select the fixed addition order in MakeParsimonyTreeInto, so it becomes 1 and the
  // order stays random and repeatable.
  MakeParsimonyTreeInto(Tree, Seed == 0 ? 1 : Seed, Level);
}

// Seed 0: the engine's fixed addition order.
void TMLTreeAnalyzer::MakeParsimonyTreeInto(TTreeData& Tree, int Seed, int Level) {
  auto p = TMPTree::CreateFromSeqStrings(*FSeqs, FModel->SeqDataType == 1 ? 32 : 8);
  // One tree is enough, as only tree 0 is read from the search below.
  p->SetMaxNoOfInitTrees(1);
  p->SetMaxNoOfTrees(1);
  p->SearchLevel = Level;
  if (Seed != 0) {
    p->IsRandomAddition = true;
    p->Random.InitRandomSeed(Seed);
  }
  if (CheckCancel) p->OnProgress = CheckCancel;
  p->StatusText = "Searching initial MP tree";
  if (FModel->SiteWeights) {
    // The engine numbers sites from 0, the model from 1.
    const auto& w = *FModel->SiteWeights;
    // Drops the unused entry 0: model weights {0, 2, 0, 1} become {2, 0, 1}. The empty test keeps
    // begin() + 1 from running past the end.
    p->SetSiteWeights(std::vector<int>(w.begin() + (w.empty() ? 0 : 1), w.end()));
  }
  // Order, level and weights must all be set before the search starts. The branch lengths are
  // computed afterwards on the tree copied out.
  p->Search();
  Tree.SetisBLen(true);
  p->GetTree(Tree, 0);
  Tree.SetisBLen(true);
  p->ComputeBranchLengths(Tree);
}

void TMLTreeAnalyzer::MakeInitialTree(int Method) {
  const int n = GetNoOfSeqs();
  if (CheckCancel) CheckCancel(0, "Computing initial parameter values");
  // An initial tree already present is reused and its topology overwritten.
  if (!FInitTree) FInitTree = std::make_unique<TTreeData>(n, true, false, false);
  // Parsimony needs no distances, so it leaves before the distance model is built, and
  // LastUsedPDistances keeps its former value.
  if (Method == itmMP) {
    MakeParsimonyTree();
    return;
  }
  const double coverage = FModel->GetMeanSiteCoverage(*FSeqs);
  const int covered = FModel->GetNoOfCoveredSites(*FSeqs);

  // A temporary model serves for the distances, so the model being fitted is not used for them. It
  // takes over the same coverage limit and site weights, which makes a weighted replicate get
  // distances from its own weights.
  std::unique_ptr<TGammaRateVariationModel> dm;
  if (FModel->NoOfStates == 4) dm = std::make_unique<THKYModel>(false, 0, 4);
  else dm = std::make_unique<TPoissonModel>(false, 0, false, 4);
  if (CheckCancel) dm->OnProgress = CheckCancel;
  dm->MinSiteCoverage = FModel->MinSiteCoverage;
  dm->SiteWeights = FModel->SiteWeights;
  dm->SetParamsFromSeqs(*FSeqs);
  dm->NoOfThreads = FNoOfThreads;
  TRandomGenerator* random = FModel->SiteWeights ? RandomOrderGenerator : nullptr;
  if (CheckCancel) CheckCancel(0, "Making initial tree");

  TDistanceMatrix raw(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
  // Model distances need both good coverage and enough sites: coverage 0.97 with 1500 covered
  // sites uses them, while 0.97 with 800 sites, or 0.90 with 1500, falls back to p-distances.
  FLastUsedPDistances = coverage < 0.95 || covered < 1000;
  const bool complete = FLastUsedPDistances ? dm->ComputePDistMatrix(*FSeqs, raw)
                                            : ComputeDistMatrix(*dm, *FSeqs, raw, false);
  PDistanceMatrix D = FilledSquare(raw, complete);

  auto fresh = [&] { return std::make_unique<TTreeData>(n, true, false, false); };
  switch (Method) {
    case itmNJ: MakeNJTree(*FInitTree, D, random); break;
    case itmBioNJ: MakeWeightedNJTree(*FInitTree, D, random); break;
    case itmME: MakeMETree(*FInitTree, D, random); break;
    case itmAutomatic:
      // Covered sites decide: 2500 gives neighbour joining alone, 300 gives BioNJ alone, and 1000
      // builds both and compares their likelihoods.
      if (covered >= 2000) {
        FLastAutomaticChoice = 0;
        MakeNJTree(*FInitTree, D, random);
      } else if (covered < 500) {
        FLastAutomaticChoice = 1;
        MakeWeightedNJTree(*FInitTree, D, random);
      } else {
        FLastAutomaticChoice = 2;
        // Both, each with fitted lengths under the distance model; a tie keeps neighbour joining.
        auto t1 = fresh();
        MakeNJTree(*t1, D, random);
        TMLTree L(*FSeqs, *t1, dm.get());
        L.SetNoOfThreads(FNoOfThreads);
        L.MinCellsPerThread = kMinCellsPerThread;
        L.Initialize(false);
        if (CheckAbortFunc) {
          // The abort poll only asks (-999), it takes no progress.
          L.CheckCancel = CheckAbortFunc;
          L.CancelCheckOnly = true;
        }
        L.OptimizeBLens(TCheckCancelFunc(), 0, std::string());
        const double l1 = L.LogLikelihood;
        // Copies the fitted lengths back into t1 before the same likelihood tree is loaded with
        // the second topology.
        L.GetTreeData(*t1);
        auto t2 = fresh();
        MakeWeightedNJTree(*t2, D, random);
        L.SetTreeData(*t2);
        // The new tree data needs a fresh Initialize before its lengths are fitted. Both
        // candidates run under the same distance model, so l1 and l2 can be compared.
        L.Initialize(false);
        L.OptimizeBLens(TCheckCancelFunc(), 0, std::string());
        const double l2 = L.LogLikelihood;
        L.GetTreeData(*t2);
        // With l1 = -5000.0 and l2 = -4998.5 the BioNJ tree wins. The winner carries its fitted
        // lengths into FInitTree.
        FInitTree = l2 > l1 ? std::move(t2) : std::move(t1);
      }
      break;
    // An unknown method raises nothing and leaves FInitTree as it was on entry, or as the blank
    // tree made above.
    default: break;
  }
}

void TMLTreeAnalyzer::MakeInitialBLens() {
  if (!FInitTree) return;
  FInitTree->SetisBLen(true);
  const int n = GetNoOfSeqs();
  std::vector<double> saved;
  // The parsimony engine needs four taxa; with three the least-squares lengths are exact.
  const bool withParsimony = n >= 4;
  // First candidate: parsimony lengths, written straight into the initial tree. The second
  // candidate overwrites the same array, so these are saved below.
  if (withParsimony) {
    auto p = TMPTree::CreateFromSeqStrings(*FSeqs, FModel->NoOfStates);
    p->ComputeBranchLengths(*FInitTree);
  }
  CheckAbort();
  if (!FMLTree) FMLTree = NewMLTree(*FInitTree, true);
  else FMLTree->SetTreeData(*FInitTree);
  CheckAbort();
  if (CheckAbortFunc) {
    // The callback stays installed in the tree after this method returns, so later fits on it can
    // be stopped too.
    FMLTree->CheckCancel = CheckAbortFunc;
    FMLTree->CancelCheckOnly = true;
  }
  // Minus infinity stands for "no parsimony candidate", below any finite likelihood.
  double lmp = -std::numeric_limits<double>::infinity();
  if (withParsimony) {
    FMLTree->Initialize(true);
    lmp = FMLTree->LogLikelihood;
    saved.assign(FInitTree->BLenArray().begin(), FInitTree->BLenArray().end());
  }
  CheckAbort();
  TDistanceMatrix raw(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
  const bool complete = ComputeDistMatrix(*FModel, *FSeqs, raw, true);
  PDistanceMatrix D = FilledSquare(raw, complete);
  CheckAbort();
  ComputeOLSBLens(*FInitTree, D);
  // Least squares can give a negative length such as -0.002, which has no meaning as an amount of
  // change, so it becomes 0 before the likelihood is computed.
  for (double& b : FInitTree->BLenArray())
    if (b < 0) b = 0;
  CheckAbort();
  FMLTree->SetTreeData(*FInitTree);
  FMLTree->Initialize(true);
  const double lls = FMLTree->LogLikelihood;
  CheckAbort();
  // With lmp = -1200.4 and lls = -1203.1 the parsimony lengths come back; a tie keeps least
  // squares. The likelihood tree still holds the other lengths at this point, so it must be loaded
  // and initialised again.
  if (withParsimony && lmp > lls) {
    std::copy(saved.begin(), saved.end(), FInitTree->BLenArray().begin());
    FMLTree->SetTreeData(*FInitTree);
    FMLTree->Initialize(true);
  }
  CheckAbort();
}

bool TMLTreeAnalyzer::OptimizeInitialTree(bool Remake) {
  if (Remake || !FInitTree) MakeInitialTree(InitialTreeMethod);
  // Returns with FMLTree built, which the lines below rely on. A stop through CheckAbortFunc
  // leaves here as an exception, not as the answer false.
  MakeInitialBLens();
  if (CheckCancel && CheckCancel(0, "Optimizing initial tree")) return false;
  FMLTree->SetTreeData(*FInitTree);
  FMLTree->Initialize(true);
  if (CheckCancel && CheckCancel(0, "Optimizing initial tree")) return false;
  FMLTree->SetNoOfThreads(FNoOfThreads);
  return FMLTree->Optimize(CheckCancel, "Optimizing initial tree");
}

// ---------------------------------------------------------------- model tests

void TMLTreeAnalyzer::TestDNAModels(int MaxThreads) { TestModels(false, MaxThreads); }
void TMLTreeAnalyzer::TestProteinModels(int MaxThreads) { TestModels(true, MaxThreads); }

void TMLTreeAnalyzer::TestModels(bool Protein, int MaxThreads) {
  if (!FSeqs) throw EOrvaError("The model test has no sequences.");
  CheckAlignedSeqs(*FSeqs, "The model test");
  const int n = GetNoOfSeqs();
  if (n < 3) throw EOrvaError("The model test needs at least three sequences, not " + std::to_string(n) + ".");
  // Clears a stop left over from an earlier computation.
  IsCanceled = false;
  // The test tree: neighbour joining on p-distances, in the fixed taxon order.
  {
    std::unique_ptr<TGammaRateVariationModel> dm;
    if (Protein) dm = std::make_unique<TJTTModel>(false, 0, false, 1);
    else dm = std::make_unique<TTN93Model>(false, 0, 1);
    dm->SetParamsFromSeqs(*FSeqs);
    TDistanceMatrix raw(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
    const bool complete = dm->ComputePDistMatrix(*FSeqs, raw);
    PDistanceMatrix D = FilledSquare(raw, complete);
    // Kept as a member because the test thread works on it and ModelTestTree hands it out
    // afterwards.
    FModelTestTree = std::make_unique<TTreeData>(n, true, false, false);
    MakeNJTree(*FModelTestTree, D, nullptr);
  }
  const int count = Protein ? 56 : 24;
  TTestModelsThread test(*FSeqs, *FModelTestTree, FModelInfoList, count, MaxThreads, 50, NoOfGammaCats);
  if (RuntimeProgress) RuntimeProgress->SetThread(&test);
  test.SetModels(CreateTestModels(Protein, NoOfGammaCats));
  if (RuntimeProgress) {
    TRuntimeProgress* rp = RuntimeProgress;
    test.OnProgress = [rp](int P, const std::string& Name, const std::string& Value) {
      // Runs while the test is under way; a true answer asks it to stop. The pointer is captured
      // by value, so the callback does not depend on the local variable.
      return rp->ProgressAndStatusCheckCancel(P, Name, Value);
    };
  } else if (CheckCancel) {
    // Without a progress window the analyser's own progress question shows the candidate.
    test.OnProgress = [this](int P, const std::string&, const std::string& Value) { return CheckCancel(P, Value); };
  }
  test.TestName = Protein ? "Testing Protein models" : "Testing DNA models";
  // Takes the pointer to the local test thread out of the progress object on return and on an
  // exception. It is declared after the test and so destroyed before it, while the pointer is
  // still valid.
  struct TRelease {
    TRuntimeProgress* P;
    ~TRelease() {
      if (P) P->SetThread(nullptr);
    }
  } release{RuntimeProgress};
  test.Start();
  // The test refers to this analyser's sequences, tree and record list, so the method waits for
  // its end before reading results.
  test.WaitFor();
  // An exception cannot leave its thread by itself, so the stored one is raised again here, for
  // the caller of the test.
  if (auto failure = test.FirstFailure()) std::rethrow_exception(failure);
  // A return value of 1 means the test was stopped.
  IsCanceled = test.ReturnValue() == 1;
  if (!IsCanceled && CheckCancel) CheckCancel(100, "Finishing test");
}

// ---------------------------------------------------------------- copy

namespace {

std::unique_ptr<TTreeData> CopyTree(const TTreeData* Source) {
  if (!Source) return nullptr;
  // The copy is created with the same taxon count and optional parts as the source before Assign
  // fills it.
  auto t = std::make_unique<TTreeData>(Source->NoOfOTUs(), Source->isBLen(), Source->isSE(), Source->isStats());
  t->Assign(*Source);
  return t;
}

// The source's own model class with its values; a plain rate-variation holder for a model that
// is no concrete class.
std::unique_ptr<TGammaRateVariationModel> CopyAnyModel(const TGammaRateVariationModel* Source) {
  if (!Source) return nullptr;
  if (auto m = CopyModel(Source)) return m;
  auto m = std::make_unique<TGammaRateVariationModel>(Source->UseInvar, Source->Gamma, Source->NoOfRates,
                                                     Source->NoOfThreads);
  m->Assign(*Source);
  return m;
}

}  // namespace

void TMLTreeAnalyzer::Assign(const TMLTreeAnalyzer& Source) {
  // Without this test a self-assignment would free its own likelihood tree on the next line and
  // have nothing left to copy.
  if (&Source == this) return;
  // Must go before FSeqs and FModel are replaced, because the old tree refers to both.
  FMLTree.reset();
  // Copies the pointer only, so the name list must outlive this analyser as well as Source.
  OtuNames = Source.OtuNames;
  StatusText = Source.StatusText;
  FInitTree = CopyTree(Source.FInitTree.get());
  FSeqs = Source.FSeqs ? std::make_unique<TSeqStrings>(*Source.FSeqs) : nullptr;
  FModel = CopyAnyModel(Source.FModel.get());
  if (Source.FMLTree && FSeqs && FModel) {
    // The copy's tree computes on the copy's sequences and model, so it outlives Source.
    const TMLTree& s = *Source.FMLTree;
    TTreeData fitted(s.NoOfOTUs, true, true, false);
    s.GetTreeData(fitted);
    FMLTree = std::make_unique<TMLTree>(*FSeqs, fitted, FModel.get());
    FMLTree->deltaL = s.deltaL;
    FMLTree->MaxIter = s.MaxIter;
    FMLTree->SetNoOfThreads(s.NoOfThreads());
    FMLTree->MinCellsPerThread = s.MinCellsPerThread;
    FMLTree->Canceled = s.Canceled;
    // Rebuilds the likelihood state only if Source had it; otherwise the copy stays uninitialised
    // too.
    if (s.Initialized) FMLTree->Initialize(false);
    // The relative times of a clock tree or a timetree go with it.
    if (s.ReltimeComputer) FMLTree->ReltimeComputer = s.ReltimeComputer.Clone();
  }
  // The list's Assign appends, so old records are cleared first.
  FModelInfoList.Clear();
  FModelInfoList.Assign(Source.FModelInfoList);
  FNonClockTree = CopyTree(Source.FNonClockTree.get());
  FNonClockModel = CopyAnyModel(Source.FNonClockModel.get());
  MLBLensFilter = Source.MLBLensFilter;
  InitialTreeMethod = Source.InitialTreeMethod;
  // An empty list in Source leaves the times already here unchanged.
  if (!Source.SampleTimes.empty()) SampleTimes = Source.SampleTimes;
  FNoOfThreads = Source.FNoOfThreads;
  NoOfGammaCats = Source.NoOfGammaCats;
  SearchLevel = Source.SearchLevel;
  FMaxIter = Source.FMaxIter;
  FDeltaL = Source.FDeltaL;
  IsGlobalClock = Source.IsGlobalClock;
  ClockOption = Source.ClockOption;
  ClockResult = Source.ClockResult;
  FIsUserTree = Source.FIsUserTree;
  // The callbacks, RuntimeProgress and RandomOrderGenerator are not taken over: they stay as they
  // were here, and a newly made copy has none until its owner sets them.
  IsCanceled = Source.IsCanceled;
}

TForeignOps<TMLTreeAnalyzer> MLTreeAnalyzerOps() {
  TForeignOps<TMLTreeAnalyzer> ops;
  ops.Free = [](TMLTreeAnalyzer* A) { delete A; };
  ops.Copy = [](const TMLTreeAnalyzer& Source) {
    // Held by a smart pointer until Assign has succeeded, so an exception frees the half-made
    // copy. After release the caller owns it and gives it back through Free.
    auto copy = std::make_unique<TMLTreeAnalyzer>();
    copy->Assign(Source);
    return copy.release();
  };
  return ops;
}

}  // namespace orva
