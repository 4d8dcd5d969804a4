// Distances of consecutive sequence pairs (the sites kept, their coding, the engines chosen by
// the options) and a distance matrix grown by one taxon.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "core/EOrvaError.h"
#include "data/MD_Sequences.h"
#include "engines/likelihood/MLSeqPairDistances.h"

namespace orva {
namespace {

std::unique_ptr<TSequence> Seq(const std::string& name, const std::string& data) {
  auto s = std::make_unique<TSequence>();
  s->SeqName = name;
  s->SetSeqData(data);
  return s;
}

std::string Codes(const std::string& block, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::to_string(static_cast<int>(block[static_cast<std::size_t>(i)])) + " ";
  return text;
}

TEST(SeqPairDistances, KeptSitesAndTheirCodes) {
  const struct {
    std::string A, B;
    std::uint32_t Options;
    bool Amino;
    std::string WantA, WantB;
  } cases[] = {
      {"ACGT-A", "ACNTTA", dsoCompleteDeletion, false, "0 2 1 0 ", "0 2 1 0 "},
      {"ACGT-A", "ACNTTA", dsoPairwiseDeletion, false, "0 2 1 0 ", "0 2 1 0 "},
      {"ACGT-A", "ACNTTA", 0, false, "0 2 3 1 4 0 ", "0 2 4 1 1 0 "},
      {"acgu?a", "ACRTTa", dsoPairwiseDeletion, false, "0 2 1 0 ", "0 2 1 0 "},  // lower case and U count
      // Protein pairs take the amino-acid engine's coding; the deletion asks for amino-acid letters.
      {"MKW-LX", "mkwqLB", dsoPairwiseDeletion, true, "10 8 18 9 ", "10 8 18 9 "},
      {"MKW-", "AKWQ", 0, true, "10 8 18 20 ", "0 8 18 13 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.A + " / " + c.B);
    int n = -1;
    const auto pair = MakeCodedSeqPair(*Seq("a", c.A), *Seq("b", c.B), c.Options, n, c.Amino);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(static_cast<int>(pair[0].size()), n + 1);
    EXPECT_EQ(Codes(pair[0], n), c.WantA);
    EXPECT_EQ(Codes(pair[1], n), c.WantB);
  }
  int n = 0;
  EXPECT_THROW(MakeCodedSeqPair(*Seq("a", "ACGT"), *Seq("b", "ACG"), 0, n), EOrvaError);
}

double K2P(double P, double Q) { return -0.5 * std::log(1 - 2 * P - Q) - 0.25 * std::log(1 - 2 * Q); }

TEST(SeqPairDistances, ConsecutivePairsUnderTheChosenEngine) {
  TSequenceList list;
  // Pair 1: 11 common sites (the gap and N dropped), 1 transition, 1 transversion.
  list.Add(Seq("q1", "ACGTACGTAC-GN"));
  list.Add(Seq("r1", "GCGTACGTAAAGT"));
  // Pair 2: 8 sites, 2 transitions.
  list.Add(Seq("q2", "AAAACCCC"));
  list.Add(Seq("r2", "GAAACCCT"));
  list.Add(Seq("odd", "ACGT"));  // no partner: ignored
  TAnalysisInfo info;
  info.MyDistPack = std::make_unique<TDistPack>();
  for (TDistType t : {gdOneNuc, gdKimura2para, gdPairwise}) info.MyDistPack->AddType(t);
  info.SubsetOptions = dsoPairwiseDeletion;
  const TPairwiseDistances d = ComputeSeqPairDistances(list, info);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_NEAR(d[0], K2P(1.0 / 11, 1.0 / 11), 1e-12);
  EXPECT_NEAR(d[1], K2P(0.25, 0), 1e-12);

  // Amino-acid p-distances: 1 difference in 4 common sites.
  TSequenceList protein;
  protein.Add(Seq("q", "MKW-L"));
  protein.Add(Seq("r", "MRWQL"));
  TDistPack amino;
  for (TDistType t : {gdAmino, gdPropDist, gdPairwise}) amino.AddType(t);
  const TPairwiseDistances p = ComputeSeqPairDistances(protein, amino, dsoPairwiseDeletion);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_DOUBLE_EQ(p[0], 0.25);

  // Fewer than two sequences give no distance; a pair without common sites raises the engine's
  // error; options of neither type have no engine.
  TSequenceList one;
  one.Add(Seq("q", "ACGT"));
  EXPECT_TRUE(ComputeSeqPairDistances(one, info).empty());
  TSequenceList empty;
  empty.Add(Seq("q", "AC--"));
  empty.Add(Seq("r", "--GT"));
  EXPECT_THROW(ComputeSeqPairDistances(empty, info), EOrvaError);
  TDistPack codons;
  codons.AddType(gdSynNonSyn);
  EXPECT_THROW(ComputeSeqPairDistances(list, codons, 0), EOrvaError);
}

TEST(SeqPairDistances, MatrixGrownByOneTaxonInFirstPlace) {
  const PDistanceMatrix none = AddTaxonToDistanceMatrix(PDistanceMatrix(), {});
  ASSERT_EQ(none.size(), 1u);
  ASSERT_EQ(none[0].size(), 1u);
  EXPECT_EQ(none[0][0], 0);

  const PDistanceMatrix d = {{0, 0.3}, {0.3, 0}};
  const PDistanceMatrix m = AddTaxonToDistanceMatrix(d, {0.1, 0.2});
  const PDistanceMatrix want = {{0, 0.1, 0.2}, {0.1, 0, 0.3}, {0.2, 0.3, 0}};
  EXPECT_EQ(m, want);
  EXPECT_EQ(d, (PDistanceMatrix{{0, 0.3}, {0.3, 0}}));
}

}  // namespace
}  // namespace orva
