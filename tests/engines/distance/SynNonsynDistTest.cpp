#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>

#include "core/EOrvaError.h"
#include "core/MCodeTables.h"
#include "data/MCodons.h"
#include "engines/distance/MBootstrapTreeThreads.h"
#include "engines/distance/MSynNonsynDist.h"

namespace orva::testing {
namespace {

// Codon sequences written as nucleotides ("---" is a codon that is not compared).
struct TCodonFixture {
  std::vector<std::vector<std::uint8_t>> Codes;
  TDistPack Pack;
  PDistanceMatrix D, V;
  std::unique_ptr<TSynNonsynDist> Engine = std::make_unique<TSynNonsynDist>();

  TCodonFixture(const std::vector<std::string>& Seqs, std::initializer_list<TDistType> Types) {
    TCodons codons;
    for (const std::string& s : Seqs) {
      std::vector<std::uint8_t> c;
      for (std::size_t k = 0; k + 2 < s.size(); k += 3) c.push_back(codons.GetCodonIndex(s.substr(k, 3)));
      Codes.push_back(std::move(c));
    }
    Pack.AddType(gdSynNonSyn);
    Pack.AddType(gdPairwise);
    for (TDistType t : Types) Pack.AddType(t);
    Pack.InaRValue = 2.0;
    Attach();
  }
  void Attach() {
    TSynNonsynDist& e = *Engine;
    e.SetDistPack(&Pack);
    e.SetCodeTable(GetStandardCodeTable());
    e.Seqs.clear();
    for (const auto& c : Codes) e.Seqs.push_back(c.data());
    e.NoOfSeqs = static_cast<int>(Codes.size());
    e.NoOfSites = static_cast<int>(Codes[0].size());
    D = CreateDistanceMatrix(e.NoOfSeqs, false);
    V = CreateDistanceMatrix(e.NoOfSeqs, false);
    e.DistMat = &D;
    e.VarMat = &V;
  }
  double Dist(int i = 1, int j = 0) const { return D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; }
  double Var(int i = 1, int j = 0) const { return V[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; }
};

const std::string kGene = "ATGGCTAAACTGTTTGGCCGTGAAATCAGCTACTGGGATCCACGTCAT";

struct TCase {
  const char* Name;
  std::vector<std::string> Seqs;
  std::vector<TDistType> Types;
  double Expected;  // NAN: fails with Code and Message
  int Code;
  const char* Message;
};

std::string Repeat(const std::string& Codon, int Times) {
  std::string s;
  for (int k = 0; k < Times; ++k) s += Codon;
  return s;
}

TEST(SynNonsynEdges, MethodsAtTheirLimits) {
  const std::vector<TCase> cases = {
      {"identical, NG dS", {kGene, kGene}, {gdNeiGojobori, gdJukesCantor, gdSynOnly}, 0, 0, ""},
      {"identical, NG dN", {kGene, kGene}, {gdNeiGojobori, gdJukesCantor, gdNonsynOnly}, 0, 0, ""},
      {"identical, Ina K2P dS", {kGene, kGene}, {gdIna, gdKimura2para, gdSynOnly}, 0, 0, ""},
      {"identical, LWL Ks", {kGene, kGene}, {gdLWL, gdSynOnly}, 0, 0, ""},
      {"identical, PBL Ka", {kGene, kGene}, {gdPBL, gdNonsynOnly}, 0, 0, ""},
      {"identical, CR Ks", {kGene, kGene}, {gdComeronRazar, gdSynOnly}, 0, 0, ""},
      // Alanine codons: one synonymous site each, at the third position; p = 74 or 75 in 100.
      {"JC at pS = 0.74", {Repeat("GCT", 100), Repeat("GCC", 74) + Repeat("GCT", 26)},
       {gdNeiGojobori, gdJukesCantor, gdSynOnly}, -0.75 * std::log(1 - 4 * 0.74 / 3), 0, ""},
      {"JC at pS = 0.75", {Repeat("GCT", 100), Repeat("GCC", 75) + Repeat("GCT", 25)},
       {gdNeiGojobori, gdJukesCantor, gdSynOnly}, NAN, 4508, "Jukes-Cantor (1969) correction failed."},
      {"no compared codon", {"ATG---", "---ATG"}, {gdNeiGojobori, gdPropDist, gdSynOnly}, NAN, 4511,
       "Less than 1 total synonymous sites"},
      {"no compared codon, S", {"ATG---", "---ATG"}, {gdNeiGojobori, gdPropDist, gdNoOfSynSites}, 0, 0, ""},
      // TGT (Cys) to CCA (Pro): the pathways through TGA are dropped; the others give one
      // synonymous and two nonsynonymous differences.
      {"TGT/CCA synonymous", {"TGTAAA", "CCAAAA"}, {gdNeiGojobori, gdNoOfDiff, gdSynOnly}, 1, 0, ""},
      {"TGT/CCA nonsynonymous", {"TGTAAA", "CCAAAA"}, {gdNeiGojobori, gdNoOfDiff, gdNonsynOnly}, 2, 0, ""},
      // No nonsynonymous difference: dS/dN has no value.
      {"dS/dN with dN = 0", {"GCTAAA", "GCCAAA"}, {gdNeiGojobori, gdPropDist, gdRatioSynNonsyn}, NAN, 0, "The ratio dS/dN"},
      // GCT/GCC: one fourfold difference, recorded under both codons' class 4 and halved.
      {"fourfold difference, 4-fold sites", {"GCTGCA", "GCCGCA"}, {gdLWL, gdNoOf4FoldSites}, 2, 0, ""},
      {"fourfold difference, K4", {"GCTGCA", "GCCGCA"}, {gdLWL, gdSyn4Fold}, -0.5 * std::log(1 - 2 * 0.5) - 0.25 * std::log(1.0), 0, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCodonFixture f(c.Seqs, {});
    for (TDistType t : c.Types) f.Pack.AddType(t);
    f.Attach();
    if (std::isnan(c.Expected)) {
      try {
        f.Engine->ComputeDistances();
        ADD_FAILURE() << "computed " << f.Dist();
      } catch (const EOrvaError& e) {
        EXPECT_EQ(e.HelpContext(), c.Code);
        EXPECT_EQ(e.Message().rfind(c.Message, 0), 0u) << e.Message();
      }
      f.Engine->AbortOnInvalid = false;
      f.Engine->ComputeDistances();
      EXPECT_EQ(f.Dist(), InvalidDistValue);
    } else if (std::string(c.Name) == "fourfold difference, K4") {
      // P4 = (2 / 2) / L4 with L4 = 2: Kimura fails at 1 - 2P - Q = 0.
      try {
        f.Engine->ComputeDistances();
        ADD_FAILURE();
      } catch (const EOrvaError& e) {
        EXPECT_EQ(e.HelpContext(), 4509);
        EXPECT_EQ(e.Message(), "Kimura 2-parameter (1980) correction failed.");
      }
    } else {
      f.Engine->ComputeDistances();
      EXPECT_NEAR(f.Dist(), c.Expected, 1e-12);
    }
  }
}

TEST(SynNonsynCounting, WeightsRepeatCodonsAndWeightZeroIsSkipped) {
  const std::vector<std::string> seqs = {"ATGGCTAAACTGTTT", "ATGGCCAAGCTATTC"};
  const std::vector<std::string> repeated = {"ATGGCTGCTAAACTGCTGCTG", "ATGGCCGCCAAGCTACTACTA"};
  for (TDistType model : {gdNeiGojobori, gdIna, gdLWL, gdPBL, gdComeronRazar}) {
    SCOPED_TRACE(DistTypeName(model));
    const TDistType correction = model == gdIna ? gdKimura2para : gdPropDist;
    TCodonFixture w(seqs, {model, correction, gdSynOnly, gdAnalyticalVar});
    w.Engine->SiteFreq = {1, 2, 1, 3, 0};
    w.Engine->SiteFreqCount = 5;
    w.Engine->AbortOnInvalid = false;
    w.Engine->ComputeDistances();
    TCodonFixture r(repeated, {model, correction, gdSynOnly, gdAnalyticalVar});
    r.Engine->AbortOnInvalid = false;
    r.Engine->ComputeDistances();
    EXPECT_NEAR(w.Dist(), r.Dist(), 1e-12);
    EXPECT_NEAR(w.Var(), r.Var(), 1e-12);
    EXPECT_NEAR(w.Engine->S, r.Engine->S, 1e-12);
  }
}

TEST(SynNonsynTests, FisherGivesOneWhenSynonymousProportionIsLarger) {
  // Synonymous changes only: pS > pN, so the probability is 1 without the test.
  TCodonFixture f({"GCTGCAAAACTG", "GCCGCGAAACTG"}, {gdNeiGojobori, gdPropDist, gdExactTest});
  f.Engine->ComputeDistances();
  EXPECT_DOUBLE_EQ(f.Dist(), 1.0);
  // S = 4.5, N = 13.5, Sd = 1, Nd = 4: rounded to the table (1, 4 / 4, 9), whose one-tailed
  // probability is R's fisher.test(matrix(c(1, 4, 4, 9), 2, byrow = TRUE), alternative = "less").
  TCodonFixture g({"GCTAAACTGTTTGCAGGA", "ACTGAAATGTTAGCGGGA"}, {gdNeiGojobori, gdPropDist, gdExactTest});
  g.Engine->ComputeDistances();
  EXPECT_DOUBLE_EQ(g.Engine->S, 4.5);
  EXPECT_DOUBLE_EQ(g.Engine->Nd, 4.0);
  EXPECT_NEAR(g.Dist(), 0.567460317460317, 1e-10);
}

TEST(SynNonsynTests, FisherRoundsWholeCountsAsWholeNumbers) {
  // Three codon pairs that differ at every position have 15/6, 16/6 and 11/6 nonsynonymous
  // differences: 7 in all, which the floating-point sum misses by one unit in the last place.
  // Twenty GCT codons on both sides set S = 22.5 and N = 46.5 (pS < pN). The table is (2, 21 / 7,
  // 39): R's fisher.test(matrix(c(2, 7, 21, 39), 2), alternative = "less"); Floor of the raw sum
  // would give (2, 21 / 6, 40) and 0.4619.
  const std::string same = Repeat("GCT", 20);
  TCodonFixture f({"TTTCTTTCT" + same, "ACGAAGCTA" + same}, {gdNeiGojobori, gdPropDist, gdExactTest});
  f.Engine->ComputeDistances();
  ASSERT_NE(f.Engine->Nd, 7.0);
  ASSERT_NEAR(f.Engine->Nd, 7.0, 1e-12);
  EXPECT_NEAR(f.Dist(), 0.364287264156115, 1e-10);
}

TEST(SynNonsynDegeneracy, ComeronRazarWithoutFourfoldSitesHasNoVariance) {
  // Isoleucine's threefold and phenylalanine's and lysine's twofold third positions, no fourfold
  // position: L4 = 0 with L13 > 0. The distance stays, its variance is not computable.
  const std::string same = "ATTTTTAAAATGATTTTCAAGATG";
  const std::vector<std::string> seqs = {same + same + same + "ATTTTTAAA", same + same + same + "ATCTTCAAA"};
  TCodonFixture f(seqs, {gdComeronRazar, gdSynOnly, gdAnalyticalVar});
  f.Engine->ComputeDistances();
  EXPECT_DOUBLE_EQ(f.Engine->L4, 0.0);
  EXPECT_GT(f.Engine->L13, 0.0);
  EXPECT_GT(f.Dist(), 0.0);
  EXPECT_EQ(f.Var(), InvalidDistValue);
  // Li-Wu-Luo merges the classes: both values are computable.
  TCodonFixture l(seqs, {gdLWL, gdSynOnly, gdAnalyticalVar});
  l.Engine->ComputeDistances();
  EXPECT_GT(l.Dist(), 0.0);
  EXPECT_GT(l.Var(), 0.0);
}

TEST(SynNonsynBootstrap, TheCopyCarriesTheGeneticCode) {
  TCodonFixture f({kGene, "ATGGCCAAGCTGTTAGGCCGTGAAATCAGCTACTGGGATCCACGTCAT", kGene}, {gdNeiGojobori, gdJukesCantor, gdSynOnly});
  PDistanceMatrix m = CreateDistanceMatrix(3, false);
  TSeqDistBootComputer boot(*f.Engine, &m);
  auto copy = boot.Clone(&m);
  ASSERT_TRUE(copy->Compute(std::vector<int>(16, 1)));
  f.Engine->ComputeDistances();
  EXPECT_NEAR(m[1][0], f.Dist(1, 0), 1e-15);
  EXPECT_GT(m[1][0], 0.0);
}

// Six coding sequences from one random gene by single-base changes that keep sense codons.
std::vector<std::string> CodingFamily(unsigned Seed) {
  TCodons code;
  code.SetCodeTable(GetStandardCodeTable());
  std::mt19937 g(Seed);
  auto sense = [&](std::uint8_t c) { return code.GetAminoAcid(c) != '*'; };
  std::vector<std::uint8_t> gene;
  while (gene.size() < 150) {
    const auto c = static_cast<std::uint8_t>(g() % 64);
    if (sense(c)) gene.push_back(c);
  }
  std::vector<std::string> out;
  for (int i = 0; i < 6; ++i) {
    std::string s;
    for (std::uint8_t c : gene) {
      std::string t = code.GetCodonString(c);
      for (char& ch : t) ch = ch == 'U' ? 'T' : ch;
      if (g() % 100 < 12u + 4u * static_cast<unsigned>(i)) {
        std::string m = t;
        m[g() % 3] = "ACGT"[g() % 4];
        if (sense(code.GetCodonIndex(m))) t = m;
      }
      s += t;
    }
    out.push_back(s);
  }
  return out;
}

TEST(SynNonsynGroups, WithinGroupMeansOfDsAndDnWithBootstrapVariances) {
  const std::vector<std::string> seqs = CodingFamily(36);
  for (TDistType component : {gdSynOnly, gdNonsynOnly}) {
    SCOPED_TRACE(component == gdSynOnly ? "dS" : "dN");
    TCodonFixture pairs(seqs, {gdNeiGojobori, gdJukesCantor, component});
    pairs.Engine->ComputeDistances();
    auto within = [&](int threads) {
      TCodonFixture f(seqs, {});
      f.Pack.Reset();
      for (TDistType t : {gdSynNonSyn, gdWithinGroupMean, gdNeiGojobori, gdJukesCantor, component, gdBootstrapVar})
        f.Pack.AddType(t);
      f.Pack.BootReps = 40;
      f.Pack.RandSeed = 3;
      f.Attach();
      std::vector<double> means(2), vars(2);
      TSynNonsynDist& e = *f.Engine;
      e.NoOfGps = 2;
      e.GpId = {0, 0, 0, 1, 1, 1};
      e.WithinDist = &means;
      e.WithinVar = &vars;
      e.NoOfThreads = threads;
      e.ComputeDistances();
      return std::pair{means, vars};
    };
    const auto [means, vars] = within(1);
    auto mean = [&](int a, int b, int c) { return (pairs.Dist(b, a) + pairs.Dist(c, a) + pairs.Dist(c, b)) / 3; };
    EXPECT_NEAR(means[0], mean(0, 1, 2), 1e-14);
    EXPECT_NEAR(means[1], mean(3, 4, 5), 1e-14);
    EXPECT_GT(vars[0], 0.0);
    EXPECT_GT(vars[1], 0.0);
    EXPECT_EQ(within(3), within(1));
  }
}

}  // namespace
}  // namespace orva::testing
