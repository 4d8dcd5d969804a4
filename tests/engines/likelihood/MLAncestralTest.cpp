// Ancestral states and site rates: the cases the peers cannot show (root, gaps, ambiguity, the
// invariant class, rescaled sites, refusals). Values against phangorn, IQ-TREE and a brute-force
// enumeration live in tests/peers/ancestral_peers.py.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/EOrvaError.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLAncestral.h"
#include "engines/likelihood/MLTree.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

// ((0,1),(2,3)) rooted between the pairs: nodes 4 = (0,1), 5 = (2,3), 6 the root.
TTreeData FourTaxa() {
  TTreeData t(4, true, false, false);
  t.NodeArray()[0] = {0, 1};
  t.NodeArray()[1] = {2, 3};
  t.NodeArray()[2] = {4, 5};
  const double len[] = {0.1, 0.2, 0.15, 0.3, 0.05, 0.07};
  for (int i = 0; i < 6; ++i) t.SetBLen(i, len[i]);
  return t;
}

struct TFitted {
  TSeqStrings Seqs;
  THKYModel Model;
  std::unique_ptr<TMLTree> Tree;
  TFitted(TSeqStrings seqs, bool invar, int rates, const TTreeData& tree) : Seqs(std::move(seqs)), Model(invar, 0, rates) {
    Model.SetParamsFromSeqs(Seqs);
    Model.Kappa = 3;
    if (rates > 1) {
      Model.Gamma = 0.6;
      Model.ComputeGammaRates();
    }
    if (invar) Model.PropOfInvar = 0.3;
    Tree = std::make_unique<TMLTree>(Seqs, tree, &Model);
    Tree->Initialize(false);
    Tree->ComputeAllL0();
  }
};

double SumProbs(const TAncStateRecArray& r) {
  double s = 0;
  for (const auto& x : r) s += x.Prob;
  return s;
}

int Stars(const TAncStateRecArray& r) {
  int n = 0;
  for (const auto& x : r) n += !x.Name.empty() && x.Name.back() == '*';
  return n;
}

// Sites: 1 variable, 2 constant A, 3 gap only, 4 an ambiguous leaf 0 (R), 5 gaps below node 4 only.
const TSeqStrings kSeqs = {"AA-RA-", "CA-AA-", "AA-AGC", "GA-GGT"};

TEST(AncestralStates, RootGapsAmbiguityAndMarks) {
  TFitted f(kSeqs, true, 1, FourTaxa());
  TMLTree& t = *f.Tree;
  TAncStateRecArray rec(4, TAncStateRec{"x", 0.5});
  // The root answers false and leaves the records as they were.
  EXPECT_FALSE(t.GetAncStateProb(6, 1, rec));
  EXPECT_FALSE(t.GetExpAncStateProb(6, 1, rec));
  EXPECT_EQ(rec[0].Name, "x");
  EXPECT_EQ(rec[3].Prob, 0.5);
  // An internal node with data: letters in state order, probabilities summing to 1.
  EXPECT_TRUE(t.GetAncStateProb(4, 1, rec));
  EXPECT_EQ(rec[0].Name + rec[1].Name + rec[2].Name + rec[3].Name, "ATCG");
  EXPECT_NEAR(SumProbs(rec), 1, 1e-12);
  // A gap-only column: false, letters written, every probability 0; the same at a leaf for the
  // expected state.
  EXPECT_FALSE(t.GetAncStateProb(4, 3, rec));
  EXPECT_EQ(rec[2].Name, "C");
  EXPECT_EQ(SumProbs(rec), 0);
  EXPECT_FALSE(t.GetExpAncStateProb(1, 3, rec));
  EXPECT_EQ(SumProbs(rec), 0);
  // Gaps in the whole subtree of node 4 and at one side around it still leave data at node 5.
  EXPECT_FALSE(t.GetAncStateProb(4, 6, rec));
  EXPECT_TRUE(t.GetAncStateProb(5, 6, rec));
  // A definite leaf: certain under GetAncStateProb; one mark, and the rest of the tree decides
  // the expected state.
  EXPECT_TRUE(t.GetAncStateProb(1, 1, rec));
  EXPECT_EQ(rec[2].Prob, 1);
  EXPECT_TRUE(t.GetExpAncStateProb(1, 1, rec));
  EXPECT_EQ(Stars(rec), 1);
  EXPECT_EQ(rec[2].Name, "C*");
  EXPECT_LT(rec[2].Prob, 0.5);
  EXPECT_NEAR(SumProbs(rec), 1, 1e-12);
  // An ambiguous leaf (R = A or G): no answer of its own, two marks for the expected state.
  EXPECT_FALSE(t.GetAncStateProb(0, 4, rec));
  EXPECT_EQ(SumProbs(rec), 0);
  EXPECT_TRUE(t.GetExpAncStateProb(0, 4, rec));
  EXPECT_EQ(Stars(rec), 2);
  EXPECT_EQ(rec[0].Name, "A*");
  EXPECT_EQ(rec[3].Name, "G*");
  // The batch form gives what the single queries give.
  TAncStateRecArrayArrayArray all;
  std::vector<std::vector<bool>> has;
  ComputeAllAncStates(t, true, all, &has);
  for (int node : {0, 1, 4, 5})
    for (int site = 1; site <= 6; ++site) {
      TAncStateRecArray one(4);
      EXPECT_EQ(has[static_cast<std::size_t>(node)][static_cast<std::size_t>(site - 1)], t.GetExpAncStateProb(node, site, one));
      for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(all[static_cast<std::size_t>(node)][static_cast<std::size_t>(site - 1)][static_cast<std::size_t>(j)].Name,
                  one[static_cast<std::size_t>(j)].Name);
        EXPECT_DOUBLE_EQ(all[static_cast<std::size_t>(node)][static_cast<std::size_t>(site - 1)][static_cast<std::size_t>(j)].Prob,
                         one[static_cast<std::size_t>(j)].Prob);
      }
    }
}

TEST(AncestralStates, InvariantClassAddsToTheConstantState) {
  // At a constant column of A with the site's posterior invariant share w:
  // p = (1 - w) p(variable classes) + w [A].
  TFitted with(kSeqs, true, 1, FourTaxa());
  TAncStateRecArray a(4);
  ASSERT_TRUE(with.Tree->GetAncStateProb(4, 2, a));
  EXPECT_NEAR(SumProbs(a), 1, 1e-12);
  std::vector<double> probs(2, -1);
  ASSERT_TRUE(with.Tree->GetSiteRateProbs(2, probs));
  const double w = probs[1];
  EXPECT_GT(w, 0.1);
  TFitted varOnly(kSeqs, true, 1, FourTaxa());
  varOnly.Model.NoOfInvarSites = 0;  // the same matrices, the class switched off
  TAncStateRecArray v(4);
  ASSERT_TRUE(varOnly.Tree->GetAncStateProb(4, 2, v));
  EXPECT_NEAR(a[0].Prob, (1 - w) * v[0].Prob + w, 1e-12);
  EXPECT_NEAR(a[1].Prob, (1 - w) * v[1].Prob, 1e-12);
}

TEST(SiteRates, CategoriesInvariantShareAndGaps) {
  struct TCase {
    bool Invar;
    int Site;
    bool Has;
    bool Constant;
  };
  const TCase cases[] = {{true, 2, true, true}, {true, 1, true, false}, {false, 2, true, false}, {true, 3, false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Site) + (c.Invar ? " +I" : ""));
    TFitted f(kSeqs, c.Invar, 4, FourTaxa());
    std::vector<double> p(5, -7);
    EXPECT_EQ(f.Tree->GetSiteRateProbs(c.Site, p), c.Has);
    double cats = 0;
    for (int r = 0; r < 4; ++r) cats += p[static_cast<std::size_t>(r)];
    if (!c.Has) {
      // A gap-only site: categories 0, the invariant entry untouched.
      EXPECT_EQ(cats, 0);
      EXPECT_EQ(p[4], -7);
      continue;
    }
    if (c.Constant) {
      EXPECT_GT(p[4], 0);
    } else {
      EXPECT_EQ(p[4], 0);
    }
    EXPECT_NEAR(cats, 1 - p[4], 1e-12);
    // A constant site favours the slow categories.
    if (c.Site == 2) {
      EXPECT_GT(p[0], p[3]);
    }
  }
}

TEST(SiteRates, RescaledSitesStayFinite) {
  // 200 taxa on long branches: the variable part of a constant column is rescaled many times,
  // so the invariant class takes nearly all of it and the states stay normalised.
  std::mt19937 rng(3);
  TSeqStrings seqs(200, std::string(20, 'A'));
  for (auto& s : seqs)
    for (std::size_t j = 10; j < s.size(); ++j) s[j] = "ACGT"[rng() % 4];
  TTreeData tree(200, true, false, false);
  int prev = 0;
  for (int i = 0; i < 199; ++i) {
    tree.NodeArray()[static_cast<std::size_t>(i)] = {prev, i + 1};
    prev = 200 + i;
  }
  for (int i = 0; i < 398; ++i) tree.SetBLen(i, 2.0);
  TFitted f(seqs, true, 4, tree);
  std::vector<double> p(5);
  ASSERT_TRUE(f.Tree->GetSiteRateProbs(1, p));
  EXPECT_GT(p[4], 0.999999);
  EXPECT_TRUE(f.Tree->GetSiteRateProbs(15, p));
  EXPECT_EQ(p[4], 0);
  TAncStateRecArray rec(4);
  for (int node : {250, 300, 397}) {
    ASSERT_TRUE(f.Tree->GetAncStateProb(node, 15, rec));
    EXPECT_NEAR(SumProbs(rec), 1, 1e-9);
    ASSERT_TRUE(f.Tree->GetAncStateProb(node, 1, rec));
    EXPECT_GT(rec[0].Prob, 0.999999);
  }
}

TEST(AncestralStates, Refusals) {
  THKYModel m(false, 0, 1);
  m.SetParamsFromSeqs(kSeqs);
  TMLTree t(kSeqs, FourTaxa(), &m);
  t.Initialize(false);
  TAncStateRecArray rec(4);
  // The root-side vectors are made by ComputeAllL0.
  EXPECT_THROW(t.GetAncStateProb(4, 1, rec), EOrvaError);
  t.ComputeAllL0();
  EXPECT_THROW(t.GetAncStateProb(4, 0, rec), EOrvaError);
  EXPECT_THROW(t.GetAncStateProb(7, 1, rec), EOrvaError);
  TAncStateRecArray few(3);
  EXPECT_THROW(t.GetAncStateProb(4, 1, few), EOrvaError);
  std::vector<double> p(1);
  EXPECT_THROW(t.GetSiteRateProbs(1, p), EOrvaError);
}

}  // namespace
}  // namespace orva
