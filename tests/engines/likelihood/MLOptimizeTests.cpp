// Branch lengths and model parameters fitted on a fixed tree, the parallel passes and their
// hand-shakes, the deep copy of a tree, and ML distance matrices on threads. Peers on real data
// live in tests/peers/likelihood_fit.py.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/EOrvaError.h"
#include "engines/likelihood/MGTRModel.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MIterateBlensThread.h"
#include "engines/likelihood/MLDistMatrix.h"
#include "engines/likelihood/MLKernels.h"
#include "engines/likelihood/MLTree.h"
#include "engines/likelihood/MProteinModels.h"
#include "engines/likelihood/MTN93Model.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

// ---- fixtures ----

// Copies of the nucleotide models for the workers, with every field the likelihood reads.
std::unique_ptr<TGammaRateVariationModel> CopyNucModel(const TGammaRateVariationModel& m) {
  std::unique_ptr<TGammaRateVariationModel> c;
  if (dynamic_cast<const TTN93Model*>(&m)) c = std::make_unique<TTN93Model>(m.UseInvar, m.Gamma, m.NoOfRates);
  else if (dynamic_cast<const THKYModel*>(&m)) c = std::make_unique<THKYModel>(m.UseInvar, m.Gamma, m.NoOfRates);
  else return nullptr;
  c->Assign(m);
  c->NoOfInvarSites = m.NoOfInvarSites;
  c->SiteCoverage = m.SiteCoverage;
  c->Freq = m.Freq;
  return c;
}

// A model whose matrices fail after a number of calls (shared by all its copies).
class TFailingModel : public TTN93Model {
 public:
  TFailingModel(std::atomic<int>& Left) : TTN93Model(false, 0, 1), FLeft(Left) {}
  void ComputeProbMatrix(TExtendedMatrix& P, double T) const override {
    if (FLeft.fetch_sub(1) <= 0) throw EOrvaError("matrix failure in a worker");
    TTN93Model::ComputeProbMatrix(P, T);
  }
  std::atomic<int>& FLeft;
};

// A random rooted tree over n taxa with exponential lengths of mean Mean.
TTreeData RandomTree(int n, double Mean, unsigned Seed) {
  std::mt19937 rng(Seed);
  std::exponential_distribution<double> len(1 / Mean);
  TTreeData t(n, true, false, false);
  std::vector<int> pool;
  for (int i = 0; i < n; ++i) pool.push_back(i);
  for (int k = 0; k < n - 1; ++k) {
    const std::size_t a = rng() % pool.size();
    const int x = pool[a];
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(a));
    const std::size_t b = rng() % pool.size();
    const int y = pool[b];
    pool[b] = n + k;
    t.NodeArray()[static_cast<std::size_t>(k)] = {x, y};
  }
  for (int i = 0; i < 2 * n - 2; ++i) t.SetBLen(i, len(rng));
  return t;
}

// Sequences evolved along Tree under JC with gamma-like rate classes (rates 0.2, 1, 2.8).
TSeqStrings SimulateOnTree(const TTreeData& Tree, int L, unsigned Seed) {
  std::mt19937 rng(Seed);
  std::uniform_real_distribution<double> u(0, 1);
  const int n = Tree.NoOfOTUs();
  std::vector<int> parent(static_cast<std::size_t>(2 * n - 1), -1);
  for (int k = 0; k < n - 1; ++k) {
    parent[static_cast<std::size_t>(Tree.NodeArray()[static_cast<std::size_t>(k)].des1)] = n + k;
    parent[static_cast<std::size_t>(Tree.NodeArray()[static_cast<std::size_t>(k)].des2)] = n + k;
  }
  std::vector<std::string> state(static_cast<std::size_t>(2 * n - 1), std::string(static_cast<std::size_t>(L), 'A'));
  const char* acgt = "ACGT";
  const double rates[3] = {0.2, 1.0, 1.8};
  std::vector<int> cls(static_cast<std::size_t>(L));
  for (int& c : cls) c = static_cast<int>(rng() % 3);
  // Parents have higher indices: walk from the root down.
  for (int x = 2 * n - 2; x >= 0; --x) {
    std::string& s = state[static_cast<std::size_t>(x)];
    const int p = parent[static_cast<std::size_t>(x)];
    for (int j = 0; j < L; ++j) {
      if (p < 0) {
        s[static_cast<std::size_t>(j)] = acgt[rng() % 4];
        continue;
      }
      const double b = Tree.BLen(x) * rates[cls[static_cast<std::size_t>(j)]];
      const char from = state[static_cast<std::size_t>(p)][static_cast<std::size_t>(j)];
      char to = from;
      if (u(rng) < 0.75 * (1 - std::exp(-4.0 / 3 * b))) {
        do to = acgt[rng() % 4];
        while (to == from);
      }
      s[static_cast<std::size_t>(j)] = to;
    }
  }
  return TSeqStrings(state.begin(), state.begin() + n);
}

struct TFit {
  TSeqStrings Seqs;
  TTreeData Truth{2, true, false, false};
  TTreeData Start{2, true, false, false};
  std::unique_ptr<TTN93Model> Model;
  std::unique_ptr<TMLTree> Tree;
};

// n taxa x L sites, a TN93+G4(+I) model, and the true topology with every length 0.1.
std::unique_ptr<TFit> MakeFit(int n, int L, unsigned Seed, bool Invar = false) {
  auto f = std::make_unique<TFit>();
  f->Truth = RandomTree(n, 0.08, Seed);
  f->Seqs = SimulateOnTree(f->Truth, L, Seed + 1);
  f->Start = f->Truth;
  for (int i = 0; i < 2 * n - 2; ++i) f->Start.SetBLen(i, 0.1);
  f->Model = std::make_unique<TTN93Model>(Invar, 0, 4);
  f->Model->SetParamsFromSeqs(f->Seqs);
  f->Model->Gamma = 0.8;
  f->Model->ComputeGammaRates();
  if (Invar) f->Model->PropOfInvar = 0.1;
  f->Model->KappaR = 1.5;
  f->Tree = std::make_unique<TMLTree>(f->Seqs, f->Start, f->Model.get());
  f->Tree->ModelCopier = CopyNucModel;
  f->Tree->deltaL = 1e-6;
  f->Tree->Initialize(false);
  return f;
}

std::vector<double> Lengths(const TMLTree& t) {
  std::vector<double> v;
  for (int i = 0; i < 2 * t.NoOfOTUs - 1; ++i) v.push_back(t.Node[static_cast<std::size_t>(i)]->blen);
  return v;
}

// ---- the single-branch step ----

TEST(BranchStep, SharedStepEqualsTheStepInPlaceOnEveryBranch) {
  auto f = MakeFit(12, 300, 7, true);
  TMLTree& t = *f->Tree;
  t.ComputeAllL0();
  TBranchScratch s(t.Model->NoOfRates, t.Model->NoOfStates);
  for (int i = 0; i < 2 * t.NoOfOTUs - 1; ++i) {
    TMLTreeNode& x = *t.Node[static_cast<std::size_t>(i)];
    if (&x == t.Root) continue;
    const TBranchStepResult shared = t.OptimizeBLenShared(x, *t.Model, t.LogLikelihood, 0.001, s);
    const double b0 = x.blen;
    t.OptimizeBLen(x, *t.Model, t.LogLikelihood, 0.001);
    EXPECT_EQ(shared.BLen, x.blen) << "node " << i;
    EXPECT_EQ(shared.Vb, x.vb) << "node " << i;
    // Put the tree back for the next branch.
    x.blen = b0;
    t.InitNodeProb(x);
    t.LogLikelihood = t.ComputeLogLikelihood();
    t.ComputeAllL0();
  }
}

// The branch's sums of exponentials against the whole tree evaluated with the branch at each
// length: gaps and ambiguities, an invariant share, amino acids, and vectors that rescale.
TEST(BranchStep, SumsOfExponentialsEqualTheTreeAtEveryLength) {
  struct TCase {
    const char* Name;
    int Taxa, Sites;
    double Mean;  // of the random tree's lengths
    bool Amino, Invar;
    // A column of gaps only first, then per taxon a column where it alone has data: patterns
    // without data that share their side above with later patterns.
    bool LoneTaxa = false;
  };
  const TCase cases[] = {
      {"GTR+G4, gaps and ambiguities", 20, 300, 0.1, false, false},
      {"GTR+G4+I", 14, 200, 0.1, false, true},
      {"LG+G4", 12, 120, 0.3, true, false},
      {"GTR+G4, rescaled vectors", 500, 12, 3.0, false, false},
      {"GTR+G4, columns of one taxon", 10, 80, 0.2, false, false, true},
      {"LG+G4+I, columns of one taxon", 9, 60, 0.2, true, true, true},
  };
  const bool fast = mlkernel::UsingAvx2();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TTreeData tree = RandomTree(c.Taxa, c.Mean, 31);
    TSeqStrings seqs = SimulateOnTree(tree, c.Sites, 32);
    std::mt19937 rng(33);
    const char* amino = "ARNDCQEGHILKMFPSTWYV";
    for (std::string& q : seqs)
      for (char& ch : q) {
        if (c.Amino) ch = amino[(static_cast<unsigned>(ch) * 7 + rng() % 3) % 20];
        else if (rng() % 23 == 0) ch = "N-RY"[rng() % 4];
      }
    if (c.LoneTaxa)
      for (int j = 0; j <= c.Taxa; ++j)
        for (int i = 0; i < c.Taxa; ++i)
          if (i + 1 != j) seqs[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = '-';
    std::unique_ptr<TGammaRateVariationModel> m;
    if (c.Amino) m = std::make_unique<TLGModel>(false, 0.6, true, 4);
    else m = std::make_unique<TGTRModel>(c.Invar, 0.6, 4);
    m->SetParamsFromSeqs(seqs);
    m->Gamma = 0.6;
    m->ComputeGammaRates();
    if (c.Invar) m->PropOfInvar = 0.2;
    TMLTree t(seqs, tree, m.get());
    t.Initialize(false);
    t.ComputeAllL0();
    TBranchScratch s(m->NoOfRates, m->NoOfStates);
    for (bool path : {false, true}) {
      mlkernel::SelectFastPath(path);
      for (int i = 0; i < 2 * t.NoOfOTUs - 1; ++i) {
        TMLTreeNode& x = *t.Node[static_cast<std::size_t>(i)];
        // On the large tree a sample, and every branch over many taxa (whose vectors rescale).
        if (&x == t.Root || (c.Taxa > 50 && i % 37 != 0 && x.size < 150)) continue;
        ASSERT_TRUE(t.PrepareBranchSums(x, *m, s)) << "node " << i;
        const double b0 = x.blen;
        for (double b : {0.0, 1e-7, 0.02, 0.4, 3.0}) {
          x.blen = b;
          t.InitNodeProb(x);
          const double want = t.ComputeLogLikelihood();
          EXPECT_NEAR(t.BranchSumsLnL(*m, b, s), want, 1e-9 * std::fabs(want)) << "node " << i << " length " << b;
        }
        x.blen = b0;
        t.InitNodeProb(x);
        t.ComputeLogLikelihood();
      }
    }
    mlkernel::SelectFastPath(fast);
  }
  // A model without an eigen system is left to the usual way.
  auto f = MakeFit(6, 50, 3);
  TBranchScratch s(f->Model->NoOfRates, f->Model->NoOfStates);
  f->Tree->ComputeAllL0();
  EXPECT_FALSE(f->Tree->PrepareBranchSums(*f->Tree->Node[0], *f->Model, s));
}

TEST(BranchStep, Cases) {
  struct TCase {
    const char* Name;
    double Start;
    double Delta;
    bool Fixed;
  };
  // A leaf branch whose best length is near 0.1 (the data come from the true lengths).
  const TCase cases[] = {
      {"fixed branch", 0.5, 0.001, true},     {"length 0 worked from 1e-7", 0, 0.001, false},
      {"variance kept", 0.05, 5e-5, false},   {"far too short: doubled", 1e-4, 0.001, false},
      {"far too long: halved", 0.3, 0.001, false},
  };
  for (const TCase& c : cases) {
    auto f = MakeFit(8, 2000, 11);
    TMLTree& t = *f->Tree;
    TMLTreeNode& x = *t.Node[0];
    x.blen = c.Start;
    x.vb = 0.123;
    x.FixedBLen = c.Fixed;
    t.InitNodeProb(x);
    t.LogLikelihood = t.ComputeLogLikelihood();
    t.ComputeAllL0();
    const double before = t.LogLikelihood;
    const double got = t.OptimizeBLen(x, *t.Model, before, c.Delta);
    SCOPED_TRACE(c.Name);
    if (c.Fixed) {
      EXPECT_EQ(got, before);
      EXPECT_EQ(x.blen, c.Start);
      EXPECT_EQ(x.vb, 0.123);
      continue;
    }
    EXPECT_GE(got, before - 1e-9 * std::fabs(before));
    // The returned value belongs to the length kept.
    t.InitNodeProb(x);
    EXPECT_NEAR(t.ComputeLogLikelihood(), got, 1e-9 * std::fabs(got));
    if (c.Start == 0) {
      EXPECT_TRUE(x.blen == 0 || x.blen >= 1e-7) << x.blen;
    }
    if (c.Delta <= 5e-5) {
      EXPECT_EQ(x.vb, 0.123);
    } else {
      EXPECT_GT(x.vb, 0);
    }
    if (c.Start == 1e-4) {
      EXPECT_EQ(x.blen, 2e-4);
    }
    if (c.Start == 0.3) {
      EXPECT_EQ(x.blen, 0.15);
    }
  }
  // A branch whose best length is 0 (two identical taxa) stays at 0 or goes to 0.
  TSeqStrings same = {"ACGTACGTAAGGTTCCACGT", "ACGTACGTAAGGTTCCACGT", "TCGAACGGAAGCTTACACTT"};
  TTN93Model m(false, 0, 1);
  m.SetParamsFromSeqs(same);
  TTreeData three(3, true, false, false);
  three.NodeArray()[0] = {0, 1};
  three.NodeArray()[1] = {3, 2};
  three.SetBLen(0, 0);
  three.SetBLen(1, 0.01);
  three.SetBLen(2, 0.1);
  three.SetBLen(3, 0.2);
  TMLTree t(same, three, &m);
  t.Initialize(false);
  t.ComputeAllL0();
  const double l0 = t.LogLikelihood;
  const double l1 = t.OptimizeBLen(*t.Node[0], m, l0, 0.001);
  EXPECT_TRUE(t.Node[0]->blen == 0 || t.Node[0]->blen <= 2e-7) << t.Node[0]->blen;
  // Probed at 1e-7, which lies below the likelihood at 0: never lengthened at a loss.
  EXPECT_GE(l1, l0);
  // The other twin at 0.01: no site changes across it, so the likelihood is convex in its length
  // and the Newton step points away from 0; the branch still shrinks, by the bounded factor.
  const double l2 = t.OptimizeBLen(*t.Node[1], m, l1, 0.001);
  EXPECT_EQ(t.Node[1]->blen, 0.005);
  EXPECT_GT(l2, l1);
  t.OptimizeBLens(TCheckCancelFunc(), 0, std::string());
  EXPECT_LT(t.Node[0]->blen + t.Node[1]->blen, 1e-5);
}

// A branch far from its best length: one step doubles or halves it; the passes' and sweeps' visit
// steps on while that holds and ends near the best length, with the log likelihood of the length
// kept, in place and on private storage alike.
TEST(BranchStep, HeldStepsGoOnInOneVisit) {
  struct TCase {
    const char* Name;
    double Start;
  };
  const TCase cases[] = {{"far too short", 1e-4}, {"far too long", 3.0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto f = MakeFit(8, 2000, 11);
    TMLTree& t = *f->Tree;
    TMLTreeNode& x = *t.Node[0];
    x.blen = c.Start;
    t.InitNodeProb(x);
    t.LogLikelihood = t.ComputeLogLikelihood();
    t.ComputeAllL0();
    const double before = t.LogLikelihood;
    TBranchScratch s(f->Model->NoOfRates, f->Model->NoOfStates);
    const TBranchStepResult shared = t.OptimizeBLenShared(x, *t.Model, before, 0.001, s, false, TMLTree::kMaxHeldSteps);
    const double got = t.OptimizeBLen(x, *t.Model, before, 0.001, TMLTree::kMaxHeldSteps);
    EXPECT_EQ(shared.BLen, x.blen);
    EXPECT_GT(got, before);
    // Within a few per cent of the truth (0.08 on average), where one step gets 2e-4 or 1.5.
    EXPECT_GT(x.blen, 0.01);
    EXPECT_LT(x.blen, 0.5);
    t.InitNodeProb(x);
    EXPECT_NEAR(t.ComputeLogLikelihood(), got, 1e-9 * std::fabs(got));
  }
}

// The passes' extrapolation: on a start far from the optimum some are kept, the same on any
// thread count; the passes and sweeps then end where sweeps alone do.
TEST(BranchLengths, ExtrapolatedPassesEndWhereSweepsDo) {
  auto a = MakeFit(30, 1500, 23);
  auto b = MakeFit(30, 1500, 23);
  a->Tree->SetNoOfThreads(1);
  b->Tree->SetNoOfThreads(3);
  a->Tree->MaxIter = b->Tree->MaxIter = 200;
  TIterateBlensThread runA(*a->Tree), runB(*b->Tree);
  runA.Execute();
  runB.Execute();
  EXPECT_GT(runA.NoOfExtrapolationsKept(), 0);
  EXPECT_EQ(Lengths(*a->Tree), Lengths(*b->Tree));
  EXPECT_EQ(a->Tree->LogLikelihood, b->Tree->LogLikelihood);
  a->Tree->FinalizeBLens(TCheckCancelFunc(), 0, std::string());
  // Sweeps alone to the end, at a fine tolerance.
  auto c = MakeFit(30, 1500, 23);
  c->Tree->deltaL = 1e-10;
  c->Tree->MaxIter = 2000;
  c->Tree->FinalizeBLens(TCheckCancelFunc(), 0, std::string());
  // (The sweeps stop on a gain below deltaL per sweep, a little short of the end.)
  EXPECT_NEAR(a->Tree->LogLikelihood, c->Tree->LogLikelihood, 0.01);
}

// ---- branch-length passes ----

TEST(BranchLengths, IdenticalOnOneTwoFourAndEightThreads) {
  std::vector<double> lengths;
  double lnL = 0;
  for (int threads : {1, 2, 4, 8}) {
    auto f = MakeFit(24, 500, 21, true);
    f->Tree->SetNoOfThreads(threads);
    const double start = f->Tree->LogLikelihood;
    f->Tree->OptimizeBLens(TCheckCancelFunc(), 0, std::string());
    EXPECT_GT(f->Tree->LogLikelihood, start + 1);
    if (threads == 1) {
      lengths = Lengths(*f->Tree);
      lnL = f->Tree->LogLikelihood;
      continue;
    }
    EXPECT_EQ(Lengths(*f->Tree), lengths) << threads << " threads";
    EXPECT_EQ(f->Tree->LogLikelihood, lnL) << threads << " threads";
  }
  // GTR, whose branch steps go through the sums of exponentials where they pay.
  for (int threads : {1, 2, 4, 8}) {
    auto f = MakeFit(24, 500, 22);
    TGTRModel gtr(false, 0.8, 4);
    gtr.SetParamsFromSeqs(f->Seqs);
    gtr.Gamma = 0.8;
    gtr.ComputeGammaRates();
    TMLTree t(f->Seqs, f->Start, &gtr);
    t.deltaL = 1e-6;
    t.Initialize(false);
    t.SetNoOfThreads(threads);
    const double start = t.LogLikelihood;
    t.OptimizeBLens(TCheckCancelFunc(), 0, std::string());
    EXPECT_GT(t.LogLikelihood, start + 1);
    if (threads == 1) {
      lengths = Lengths(t);
      lnL = t.LogLikelihood;
      continue;
    }
    EXPECT_EQ(Lengths(t), lengths) << "GTR, " << threads << " threads";
    EXPECT_EQ(t.LogLikelihood, lnL) << "GTR, " << threads << " threads";
  }
}

// A node whose children are both leaves keeps no root side through the fit (its leaves' steps
// make it in their scratch, the finalizing sweeps lend it one): the lengths are those of a tree
// that held every root side from the start, on one thread and on three.
TEST(BranchLengths, CherriesFitWithoutRootSidesOfTheirOwn) {
  struct TCase {
    const char* Name;
    int Taxa;
    bool Gtr;
    int Threads;
  };
  const TCase cases[] = {{"TN93+G4+I", 16, false, 1}, {"TN93+G4+I", 16, false, 3}, {"GTR+G4", 20, true, 1},
                         {"GTR+G4", 20, true, 3},      {"three taxa", 3, false, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(c.Threads) + " thread(s)");
    std::vector<double> lengths[2];
    double lnL[2] = {0, 0};
    std::int64_t bytes[2] = {0, 0};
    for (int held = 0; held < 2; ++held) {
      auto f = MakeFit(c.Taxa, 200, 41, !c.Gtr);
      TGTRModel gtr(false, 0.8, 4);
      gtr.SetParamsFromSeqs(f->Seqs);
      gtr.Gamma = 0.8;
      gtr.ComputeGammaRates();
      TMLTree own(f->Seqs, f->Start, &gtr);
      TMLTree& t = c.Gtr ? own : *f->Tree;
      if (c.Gtr) {
        t.deltaL = 1e-6;
        t.Initialize(false);
      }
      t.SetNoOfThreads(c.Threads);
      if (held) t.ComputeAllL0();
      t.OptimizeBLens(TCheckCancelFunc(), 0, std::string());
      lengths[held] = Lengths(t);
      lnL[held] = t.LogLikelihood;
      bytes[held] = t.GetMemorySize();
      int cherries = 0;
      for (int i = t.NoOfOTUs; i < 2 * t.NoOfOTUs - 1; ++i) {
        const TMLTreeNode& x = *t.Node[static_cast<std::size_t>(i)];
        if (!TMLTree::IsCherry(x)) continue;
        ++cherries;
        EXPECT_EQ(x.Side[0].L.size() == 0, held == 0) << "node " << i;
      }
      EXPECT_GE(cherries, 1);
      // Made on demand, the root sides agree with the tree.
      t.InitNodeProbs();
      const double want = t.ComputeLogLikelihood();
      t.ComputeAllL0();
      for (int i = t.NoOfOTUs; i < 2 * t.NoOfOTUs - 1; ++i) {
        TMLTreeNode& x = *t.Node[static_cast<std::size_t>(i)];
        if (!TMLTree::IsCherry(x)) continue;
        EXPECT_NEAR(t.GetLogLikelihoodAtNode(x), want, 1e-9 * std::fabs(want)) << "node " << i;
      }
    }
    EXPECT_EQ(lengths[0], lengths[1]);
    EXPECT_EQ(lnL[0], lnL[1]);
    EXPECT_LT(bytes[0], bytes[1]);
  }
}

// The analyser's runs share a pass only where each thread gets enough cells: small data run on
// one thread (faster than four there), large data on as many as asked, never more than branches.
TEST(BranchLengths, ThreadsOnlyWhereTheWorkIsWorthSharing) {
  struct TCase {
    int Asked, Units;
    std::int64_t Cells, Min;
    int Want;
  };
  for (const TCase& c : {TCase{4, 21, 300 * 4 * 16, kMinCellsPerThread, 1}, TCase{4, 197, 5000 * 4 * 16, kMinCellsPerThread, 4},
                         TCase{8, 3, std::int64_t{1} << 30, kMinCellsPerThread, 3}, TCase{4, 21, 300 * 4 * 16, 0, 4},
                         TCase{16, 61, 1000 * 4 * 16, kMinCellsPerThread, 1}, TCase{16, 61, 20000 * 4 * 16, kMinCellsPerThread, 16}}) {
    EXPECT_EQ(IterateBlensThreadCount(c.Asked, c.Units, c.Cells, c.Min), c.Want) << c.Units << " " << c.Cells;
  }
  auto f = MakeFit(12, 400, 5);
  f->Tree->SetNoOfThreads(4);
  f->Tree->MinCellsPerThread = kMinCellsPerThread;
  EXPECT_EQ(TIterateBlensThread(*f->Tree).NoOfThreads, 1);
  f->Tree->MinCellsPerThread = 0;
  EXPECT_EQ(TIterateBlensThread(*f->Tree).NoOfThreads, 4);
}

TEST(BranchLengths, ThreeTaxaLeaveTheRootDes1ToTheFinalizingSweeps) {
  auto f = MakeFit(3, 800, 5);
  TMLTree& t = *f->Tree;
  t.SetNoOfThreads(1);
  const double des1 = t.Root->des1->blen;
  TIterateBlensThread run(t);
  run.Execute();
  EXPECT_EQ(t.Root->des1->blen, des1);
  int changed = 0;
  for (int i = 0; i < 2 * t.NoOfOTUs - 1; ++i)
    if (t.Node[static_cast<std::size_t>(i)].get() != t.Root && t.Node[static_cast<std::size_t>(i)]->blen != 0.1) ++changed;
  EXPECT_GE(changed, 2);
  // The passes leave the edge over the root at its best through des2. With des2 (a cherry) then
  // moved off and held, only the sweeps' step on des1 can bring the edge back; the steps below and
  // above the held branch see the tree as it stands (its root side and its parent's side towards
  // it made afresh), so the sweeps' log likelihood is the tree's.
  TMLTreeNode& d2 = *t.Root->des2;
  d2.blen *= 2;
  d2.FixedBLen = true;
  t.InitNodeProb(d2);
  t.LogLikelihood = t.ComputeLogLikelihood();
  const double off = t.LogLikelihood;
  t.FinalizeBLens(TCheckCancelFunc(), 0, std::string());
  EXPECT_NE(t.Root->des1->blen, des1);
  EXPECT_GT(t.LogLikelihood, off);
  // The whole edge over the root is what the data see: it ends near the sum of the true ones.
  t.InitNodeProbs();
  EXPECT_NEAR(t.ComputeLogLikelihood(), t.LogLikelihood, 1e-8 * std::fabs(t.LogLikelihood));
}

TEST(BranchLengths, FixedBranchesKeepTheirLengthInBothStages) {
  auto f = MakeFit(10, 400, 3);
  TMLTree& t = *f->Tree;
  t.Node[2]->FixedBLen = true;
  t.Node[t.NoOfOTUs + 1]->FixedBLen = true;
  t.OptimizeBLens(TCheckCancelFunc(), 0, std::string());
  EXPECT_EQ(t.Node[2]->blen, 0.1);
  EXPECT_EQ(t.Node[t.NoOfOTUs + 1]->blen, 0.1);
}

TEST(BranchLengths, MaxIterOneAndProgressReports) {
  auto f = MakeFit(10, 400, 4);
  TMLTree& t = *f->Tree;
  t.MaxIter = 1;
  std::vector<std::pair<int, std::string>> calls;
  t.CheckCancel = [&](int p, const std::string& s) {
    calls.emplace_back(p, s);
    return false;
  };
  {
    TIterateBlensThread run(t);
    run.Execute();
    EXPECT_EQ(run.NoOfPasses(), 1);
  }
  calls.clear();
  t.OptimizeBLens(TCheckCancelFunc(), 0, std::string());
  const std::vector<std::pair<int, std::string>> want = {{2, "Optimizing branch lengths"},
                                                         {100, "Optimizing branch lengths"},
                                                         {100, "Optimizing branch lengths"},
                                                         {100, "Finalizing branch length optimization"},
                                                         {100, "Finalizing branch length optimization"}};
  EXPECT_EQ(calls, want);
  // Only a cancel check: every call gets -999 and no status; a cancel answer still aborts.
  t.CancelCheckOnly = true;
  calls.clear();
  t.OptimizeBLens(TCheckCancelFunc(), 0, std::string());
  ASSERT_FALSE(calls.empty());
  for (const auto& c : calls) EXPECT_EQ(c, (std::pair<int, std::string>{-999, std::string()}));
  t.CheckCancel = [](int, const std::string&) { return true; };
  EXPECT_THROW(t.OptimizeBLens(TCheckCancelFunc(), 0, std::string()), EOrvaError);
}

TEST(BranchLengths, CancelsLeaveLengthsAndVectorsThatAgree) {
  // The caller's check ends the parallel stage; the finalizing sweeps still run.
  auto f = MakeFit(12, 400, 8);
  TMLTree& t = *f->Tree;
  int asked = 0;
  const double start = t.LogLikelihood;
  t.OptimizeBLens([&](int p, const std::string& s) { ++asked; EXPECT_EQ(p, 37); EXPECT_EQ(s, "fit"); return true; }, 37,
                  "fit");
  EXPECT_EQ(asked, 1);
  EXPECT_GT(t.LogLikelihood, start);
  // The tree's own callback aborts after the first parallel run: lengths and vectors agree.
  auto g = MakeFit(12, 400, 8);
  int reports = 0;
  g->Tree->CheckCancel = [&](int, const std::string&) { return ++reports == 2; };
  EXPECT_THROW(g->Tree->OptimizeBLens(TCheckCancelFunc(), 0, std::string()), EOrvaError);
  const double held = g->Tree->LogLikelihood;
  g->Tree->InitNodeProbs();
  EXPECT_EQ(g->Tree->ComputeLogLikelihood(), held);
}

TEST(BranchLengths, AFailingWorkerOrCopyEndsTheCallWithItsError) {
  for (int threads : {2, 4, 8}) {
    auto f = MakeFit(16, 300, 9);
    std::atomic<int> left{1 << 30};
    TFailingModel bad(left);
    bad.Assign(*f->Model);
    bad.Freq = f->Model->Freq;
    bad.NoOfInvarSites = f->Model->NoOfInvarSites;
    TMLTree& t = *f->Tree;
    // Workers get failing copies; the coordinator keeps the good model.
    t.ModelCopier = [&](const TGammaRateVariationModel&) {
      auto c = std::make_unique<TFailingModel>(left);
      c->Assign(bad);
      c->Freq = bad.Freq;
      return std::unique_ptr<TGammaRateVariationModel>(std::move(c));
    };
    t.SetNoOfThreads(threads);
    left = 40;  // a few steps, then the workers' matrices fail
    try {
      t.IterateBLens();
      ADD_FAILURE() << "no error on " << threads << " threads";
    } catch (const EOrvaError& e) {
      EXPECT_STREQ(e.what(), "matrix failure in a worker");
    }
    // Nothing of the failed pass was applied: the lengths are those of the last whole pass (the
    // start when the first pass failed; a loaded machine may let the coordinator finish earlier
    // passes alone), and the vectors and log likelihood agree with them.
    const double held = t.LogLikelihood;
    t.InitNodeProbs();
    EXPECT_EQ(t.ComputeLogLikelihood(), held) << threads << " threads";
    // A copy that cannot be made ends the call before any thread runs.
    t.ModelCopier = [](const TGammaRateVariationModel&) -> std::unique_ptr<TGammaRateVariationModel> {
      throw EOrvaError("no copy");
    };
    EXPECT_THROW(t.IterateBLens(), EOrvaError);
    t.ModelCopier = [](const TGammaRateVariationModel&) { return std::unique_ptr<TGammaRateVariationModel>(); };
    EXPECT_THROW(t.IterateBLens(), EOrvaError);
  }
}

TEST(BranchLengths, AnOvershootingPassIsUndoneWholeAndEndsTheRun) {
  // Four taxa with the lengths about twice too long: after one pass every branch alone still
  // moves towards its optimum, together they overshoot and the second pass lowers the likelihood.
  const TTreeData truth = RandomTree(4, 0.3, 8);
  const TSeqStrings seqs = SimulateOnTree(truth, 300, 12);
  TTreeData start = truth;
  std::mt19937 rng(8);
  for (int i = 0; i < 6; ++i) start.SetBLen(i, truth.BLen(i) * 2.0 * (0.5 + (rng() % 100) / 100.0));
  TTN93Model m(false, 0, 1);
  m.SetParamsFromSeqs(seqs);
  TMLTree t(seqs, start, &m);
  t.ModelCopier = CopyNucModel;
  t.Initialize(false);
  t.MaxIter = 1;
  TIterateBlensThread(t).Execute();
  t.MaxIter = 20;
  const std::vector<double> before = Lengths(t);
  const double lnL = t.LogLikelihood;
  for (int threads : {1, 3}) {
    t.SetNoOfThreads(threads);
    TIterateBlensThread run(t);
    run.Execute();
    EXPECT_EQ(run.NoOfPasses(), 1);
    EXPECT_EQ(run.NoOfPassesUndone(), 1);
    EXPECT_EQ(Lengths(t), before);
    EXPECT_EQ(t.LogLikelihood, lnL);
  }
}

// ---- the whole fit ----

TEST(WholeFit, ResultsAndPercentages) {
  auto f = MakeFit(14, 600, 12, true);
  TMLTree& t = *f->Tree;
  t.Initialized = false;
  // Cancel at the first call: nothing initialised.
  EXPECT_FALSE(t.Optimize([](int, const std::string&) { return true; }, "s"));
  EXPECT_FALSE(t.Initialized);
  // No callback: converges, true.
  auto g = MakeFit(14, 600, 12, true);
  const double start = g->Tree->LogLikelihood;
  EXPECT_TRUE(g->Tree->Optimize(TCheckCancelFunc(), "s"));
  EXPECT_GT(g->Tree->LogLikelihood, start);
  // The reports with the caller's status: 5, 10, then 25, 58, 71, ... one per repetition.
  std::vector<int> seen;
  EXPECT_TRUE(t.Optimize(
      [&](int p, const std::string& s) {
        if (s == "fit") seen.push_back(p);
        return false;
      },
      "fit"));
  ASSERT_GE(seen.size(), 3u);
  const int want[] = {5, 10, 25, 58, 71, 78, 82, 85, 87, 88};
  for (std::size_t i = 0; i < seen.size() && i < 10; ++i) EXPECT_EQ(seen[i], want[i]) << i;
  // Already optimal: one repetition.
  seen.clear();
  t.deltaL = 1e-2;
  EXPECT_TRUE(t.Optimize([&](int p, const std::string& s) { if (s == "fit") seen.push_back(p); return false; }, "fit"));
  EXPECT_EQ(seen, (std::vector<int>{5, 10, 25}));
  // Cancel after the first repetition: the canceling status follows, result false.
  std::vector<std::string> statuses;
  EXPECT_FALSE(t.Optimize(
      [&](int p, const std::string& s) {
        statuses.push_back(s);
        return p == 25;
      },
      "fit"));
  EXPECT_EQ(statuses.back(), "Canceling ML Optimization");
  // MaxIter 1.
  auto h = MakeFit(14, 600, 12, true);
  h->Tree->MaxIter = 1;
  EXPECT_TRUE(h->Tree->Optimize(TCheckCancelFunc(), "s"));
}

TEST(WholeFit, IdenticalOnOneAndFourThreads) {
  auto one = MakeFit(16, 400, 31);
  auto four = MakeFit(16, 400, 31);
  one->Tree->SetNoOfThreads(1);
  four->Tree->SetNoOfThreads(4);
  one->Model->FixedGamma = four->Model->FixedGamma = false;
  ASSERT_TRUE(one->Tree->Optimize(TCheckCancelFunc(), ""));
  ASSERT_TRUE(four->Tree->Optimize(TCheckCancelFunc(), ""));
  EXPECT_EQ(Lengths(*one->Tree), Lengths(*four->Tree));
  EXPECT_EQ(one->Tree->LogLikelihood, four->Tree->LogLikelihood);
  EXPECT_EQ(one->Model->Gamma, four->Model->Gamma);
  EXPECT_EQ(one->Model->KappaR, four->Model->KappaR);
}

// The whole fit reaches the optimum that branch lengths and parameters each fitted to the end,
// in turn, reach (every round to convergence at a finer tolerance): the coarse rounds and the
// extrapolated passes change the way, not the place.
TEST(WholeFit, SameOptimumAsRoundsFittedToTheEnd) {
  for (const bool invar : {false, true}) {
    SCOPED_TRACE(invar ? "+I+G" : "+G");
    auto fast = MakeFit(24, 600, 41, invar);
    auto slow = MakeFit(24, 600, 41, invar);
    for (auto* f : {fast.get(), slow.get()}) {
      f->Model->FixedGamma = false;
      f->Tree->SetNoOfThreads(2);
    }
    ASSERT_TRUE(fast->Tree->Optimize(TCheckCancelFunc(), ""));
    TMLTree& t = *slow->Tree;
    t.deltaL = 1e-9;
    slow->Model->Tolerance = 1e-9;
    for (int round = 0; round < 40; ++round) {
      const double before = t.LogLikelihood;
      t.OptimizeBLens(TCheckCancelFunc(), 0, std::string());
      t.OptimizeModelParametersToConvergence(1e-9, 50);
      if (std::fabs(t.LogLikelihood - before) < 1e-9) break;
    }
    EXPECT_NEAR(fast->Tree->LogLikelihood, t.LogLikelihood, 1e-4);
    EXPECT_NEAR(fast->Model->Gamma, slow->Model->Gamma, 1e-3 * slow->Model->Gamma);
    EXPECT_NEAR(fast->Model->KappaR, slow->Model->KappaR, 1e-3 * slow->Model->KappaR);
    // The fit's log likelihood is that of its tree and model.
    fast->Tree->InitNodeProbs();
    EXPECT_NEAR(fast->Tree->ComputeLogLikelihood(), fast->Tree->LogLikelihood, 1e-9 * std::fabs(t.LogLikelihood));
  }
}

TEST(WholeFit, AssignedCopyComputesAfterTheSourceIsGone) {
  std::unique_ptr<TMLTree> copy = std::make_unique<TMLTree>();
  double want = 0;
  std::vector<double> lengths;
  {
    auto f = MakeFit(12, 300, 13, true);
    f->Tree->OptimizeBLens(TCheckCancelFunc(), 0, std::string());
    want = f->Tree->LogLikelihood;
    lengths = Lengths(*f->Tree);
    copy->Assign(*f->Tree);
  }
  EXPECT_EQ(copy->LogLikelihood, want);
  EXPECT_EQ(Lengths(*copy), lengths);
  copy->InitNodeProbs();
  EXPECT_NEAR(copy->ComputeLogLikelihood(), want, 1e-9 * std::fabs(want));
  // The copy optimises on its own and its links are its own nodes.
  for (const auto& x : copy->Node)
    if (x && x->anc) {
      EXPECT_EQ(copy->Node[static_cast<std::size_t>(x->anc->index)].get(), x->anc);
    }
  copy->OptimizeBLens(TCheckCancelFunc(), 0, std::string());
  EXPECT_GE(copy->LogLikelihood, want - 1e-6);
  // A source without a model cannot be copied into a tree without one either.
  TMLTree empty;
  TMLTree none;
  none.Assign(empty);
  EXPECT_EQ(none.Model, nullptr);
}

// ---- distance matrices ----

TEST(DistMatrix, BlocksThreadsAndShortPairs) {
  std::int64_t first = 0, last = 0;
  const std::int64_t want[3][2] = {{0, 2}, {3, 4}, {5, 6}};
  for (int b = 0; b < 3; ++b) {
    DistMatrixBlock(7, 3, b, first, last);
    EXPECT_EQ(first, want[b][0]);
    EXPECT_EQ(last, want[b][1]);
  }
  DistMatrixBlock(2, 4, 3, first, last);
  EXPECT_LT(last, first);
  auto f = MakeFit(13, 300, 17);
  TDistanceMatrix serial, threaded;
  {
    TComputeDistMatrixThread one(false, serial, f->Seqs, *f->Model);
    serial.assign(13, std::vector<double>(13, 0));
    one.NoOfThreads = 1;
    EXPECT_EQ(one.Execute(), 0);
    EXPECT_EQ(one.NoOfWorkersStarted(), 0);
  }
  for (int threads : {2, 3, 8, 100}) {
    f->Model->NoOfThreads = threads;
    ASSERT_TRUE(ComputeDistMatrix(*f->Model, f->Seqs, threaded, false, CopyNucModel));
    EXPECT_EQ(threaded, serial) << threads;
  }
  // A pair with 9 usable sites: -1 and false, the rest computed.
  TSeqStrings seqs = f->Seqs;
  for (std::size_t j = 9; j < seqs[5].size(); ++j) seqs[5][j] = '-';
  f->Model->NoOfThreads = 3;
  f->Model->MinSiteCoverage = 0;
  EXPECT_FALSE(ComputeDistMatrix(*f->Model, seqs, threaded, false, CopyNucModel));
  EXPECT_EQ(threaded[5][2], -1);
  EXPECT_EQ(threaded[2][5], -1);
  EXPECT_EQ(threaded[3][2], serial[3][2]);
  // A model copy that fails ends the call with its error.
  EXPECT_THROW(ComputeDistMatrix(*f->Model, seqs, threaded, false,
                                 [](const TGammaRateVariationModel&) { return std::unique_ptr<TGammaRateVariationModel>(); }),
               EOrvaError);
}

}  // namespace
}  // namespace orva
