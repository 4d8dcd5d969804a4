// The distance-table command as the Distances menu runs it: the request through the dispatcher to
// the processor with a scripted host; the table the Distance Explorer receives (values, standard
// errors, names, caption, export formats), the Z-test's conversion, and the failures shown.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/options/MActiveDataState.h"
#include "core/MSpecialFunctions.h"
#include "dispatch/MD_DisplayMatrix.h"
#include "dispatch/MProcessDistanceCommand.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/dispatch/FakeCommandHost.h"

namespace orva {
namespace {

// Keeps the arguments of the latest ShowDistanceMatrix call. The shared pointers hold the table
// and its state alive after the run that made them has ended, so a test can read them once Run
// returns; Data stays null as long as no table was shown.
class FakeDistanceWindows final : public testing::FakeResultWindows {
 public:
  void ShowDistanceMatrix(std::shared_ptr<TD_DisplayMatrix> D, std::shared_ptr<TVS_DisplayMatrix> S,
                          const std::string& C, int Formats) override {
    Data = std::move(D);
    State = std::move(S);
    Caption = C;
    ExportFormats = Formats;
  }
  std::shared_ptr<TD_DisplayMatrix> Data;
  std::shared_ptr<TVS_DisplayMatrix> State;
  std::string Caption;
  int ExportFormats = 0;
};

// N taxa of M sites: a random ancestor, taxon i with i * M / 20 changed sites; Groups by index.
std::vector<testing::TTaxonSpec> Taxa(int N, int M, const std::vector<std::string>& Groups = {}) {
  // The fixed seed gives the same sequences on every run, and a longer list with the same M starts
  // from the same ancestor.
  std::mt19937 rng(11);
  std::string root;
  for (int s = 0; s < M; ++s) root += "ACGT"[rng() % 4];
  std::vector<testing::TTaxonSpec> taxa;
  for (int i = 0; i < N; ++i) {
    std::string s = root;
    // Makes (i + 1) * M / 20 draws: with M = 200 that is 10 for t1 and 50 for t5. A draw may hit a
    // site twice or pick the base already there, so the real number of differences can be lower,
    // and tests must count it from the residues.
    for (int k = 0; k < (i + 1) * M / 20; ++k) s[rng() % M] = "ACGT"[rng() % 4];
    // Groups is indexed without a check, so a list that is not empty needs at least N names.
    taxa.push_back({"t" + std::to_string(i + 1), s, Groups.empty() ? std::string() : Groups[i]});
  }
  return taxa;
}

class DistanceCommandTest : public ::testing::Test {
 protected:
  // The active data is global to the program; without this the next test would start with the
  // sequences of this one.
  void TearDown() override { SetD_InputSeqData(nullptr); }
  // Types are added to the request in the given order. Host.PrefsResults is left as it is, so a
  // scripted Cancel also applies to later calls until the test clears it.
  void Run(std::vector<TProcessType> Types, std::vector<std::pair<std::string, std::string>> Choices) {
    TProcessPack request;
    for (TProcessType t : Types) request.AddProcessType(t);
    Host.Choices = std::move(Choices);
    Host.Perform(request);
  }
  // Streamed into the assertions on Windows.Data, so that a run without a table reports the
  // message the user would have seen.
  std::string Shown() const { return Dialogs.Shown.empty() ? "" : Dialogs.Shown[0].Text; }
  TActiveDataState ActiveData;
  testing::FakeCommandHost Host;
  testing::FakeUserDialogs Dialogs;
  FakeDistanceWindows Windows;
};

TEST_F(DistanceCommandTest, PairwiseTableHoldsTheDistancesAndTheRootsOfTheirVariances) {
  const auto taxa = Taxa(5, 200);
  SetD_InputSeqData(testing::MakeRefreshedSeqData(taxa));
  Run({ppDistEst, ppPairTaxa}, {{"Model/Method", "p-distance"}, {"Variance Estimation Method", "Analytical method"}});
  ASSERT_TRUE(Windows.Data) << Shown();
  const TD_DisplayMatrix& d = *Windows.Data;
  EXPECT_EQ(Windows.Caption, "OX: Pairwise Distances (data.meg)");
  EXPECT_EQ(Windows.ExportFormats, kAllExportFormats);
  EXPECT_EQ(d.GetNoOfRows(), 5);
  EXPECT_FALSE(d.NoStdErr());
  EXPECT_EQ(d.ValueName2(), "S.E.");
  // Row names count from 0, while GetValue below counts taxa from 1.
  EXPECT_EQ(d.GetRowName(2), "t3");
  for (int i = 1; i < 5; ++i)
    for (int j = 0; j < i; ++j) {
      // The expected distance is counted straight from the residues. With 20 differing sites of
      // 200, p = 0.1 and the standard error is sqrt(0.1 * 0.9 / 200), about 0.0212.
      int diff = 0;
      for (int s = 0; s < 200; ++s) diff += taxa[i].Residues[s] != taxa[j].Residues[s];
      const double p = diff / 200.0;
      bool se = false, invalid = false;
      EXPECT_NEAR(d.GetValue(i + 1, j + 1, se, invalid), p, 1e-14);
      // Swapping the indices reads the other half of the same matrix: distances lie below the
      // diagonal, their standard errors above it. The se flag checked next is the one this second
      // call leaves.
      EXPECT_NEAR(d.GetValue(j + 1, i + 1, se, invalid), std::sqrt(p * (1 - p) / 200), 1e-14);
      EXPECT_TRUE(se);
    }
  EXPECT_NE(d.Caption(), nullptr);
}

TEST_F(DistanceCommandTest, GroupTablesAreNamedInGroupOrderAndSingleValuesOfferNoOwnFormat) {
  // West comes before east on purpose: sorted names would put east first, so the row names below
  // prove that the order of appearance is kept.
  const std::vector<std::string> groups = {"west", "west", "east", "east", "north", "north"};
  SetD_InputSeqData(testing::MakeRefreshedSeqData(Taxa(6, 150, groups)));
  Run({ppDistEst, ppWithinGpAvg}, {{"Model/Method", "p-distance"},
                                   {"Variance Estimation Method", "Bootstrap method"},
                                   {"No. of Bootstrap Replications", "50"}});
  ASSERT_TRUE(Windows.Data) << Shown();
  EXPECT_EQ(Windows.Data->DistType(), gdWithinGroupMean);
  EXPECT_EQ(Windows.Data->GetNoOfCols(), 2);
  EXPECT_EQ(Windows.Data->GetRowName(0), "west");
  EXPECT_EQ(Windows.Data->GetRowName(2), "north");
  EXPECT_EQ(Windows.Data->GetColumnHeader(0), "d");  // the acronym of the distance
  EXPECT_EQ(Windows.Data->GetColumnHeader(1), "S.E.");

  // Drops the previous table, so that a run which shows nothing fails the next assertion instead
  // of passing on old data.
  Windows.Data.reset();
  // No variance method is chosen here, and the table is expected to come without standard errors.
  Run({ppDistEst, ppBetweenGpAvg}, {{"Model/Method", "p-distance"}});
  ASSERT_TRUE(Windows.Data) << Shown();
  EXPECT_EQ(Windows.Data->GetNoOfRows(), 3);
  EXPECT_TRUE(Windows.Data->NoStdErr());

  Windows.Data.reset();
  Run({ppDistEst, ppOverallMean}, {{"Model/Method", "p-distance"}});
  ASSERT_TRUE(Windows.Data) << Shown();
  EXPECT_EQ(Windows.Data->GetRowName(0), "Overall");
  // An exact comparison: any further format offered for the single value would fail it.
  EXPECT_EQ(Windows.ExportFormats, ExportFormatCsv | ExportFormatExcel | ExportFormatText);
  EXPECT_EQ(Windows.Caption, "OX: Overall mean distance (data.meg)");
}

TEST_F(DistanceCommandTest, CancelShowsNothingAndNoCommonSiteIsTheMessage) {
  SetD_InputSeqData(testing::MakeRefreshedSeqData(Taxa(4, 60)));
  // Scripts the answer to the preferences dialog. Neither a table nor a message may follow a
  // cancel.
  Host.PrefsResults = {mrCancel};
  Run({ppDistEst, ppPairTaxa}, {});
  EXPECT_FALSE(Windows.Data);
  EXPECT_TRUE(Dialogs.Shown.empty());

  // Each of the four columns has a gap in at least one taxon, for example A, -, A in the first and
  // -, T, T in the last, so complete deletion leaves no site at all.
  std::vector<testing::TTaxonSpec> gapped = {{"a", "AC--"}, {"b", "--GT"}, {"c", "A--T"}};
  SetD_InputSeqData(testing::MakeRefreshedSeqData(gapped));
  // Without this the second run would be cancelled as well and the message never reached.
  Host.PrefsResults.clear();
  Run({ppDistEst, ppPairTaxa}, {{"Gaps/Missing Data Treatment", "Complete deletion"}});
  EXPECT_FALSE(Windows.Data);
  // Messages pile up over both runs, so a count of one also confirms that the cancelled run added
  // none.
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, NoCommonSitesTableMessage());
  EXPECT_NE(Shown().find("No common sites were found. \r\n If you"), std::string::npos);
  EXPECT_NE(Shown().find("\"n/c\""), std::string::npos);
}

TEST(ZTestProbability, ProbabilitiesAndStatisticsOfEachCase) {
  struct TCase {
    double D, V;
    bool Neutral;
    double Prob, Stat;
  };
  // The statistic is the difference over the root of its variance: 0.05 / 0.02 = 2.5.
  const double t = 0.05 / std::sqrt(0.0004);
  const std::vector<TCase> cases = {
      {0.0, 0.3, true, 1.0, 0.3},                                   // no difference: the variance stays
      {0.05, 0.0004, true, StudentTPValue(t), t},                   // two-sided
      {-0.05, 0.0004, true, StudentTPValue(t), -t},
      {0.05, 0.0004, false, 0.5 * StudentTPValue(t), t},            // one-sided
      {-0.05, 0.0004, false, 1.0, -t},
      {0.05, 0.0, true, 0.0, 1000.0},                               // no spread
      {0.05, 0.0, false, 0.0, 1000.0},
      {-0.05, 0.0, false, 1.0, -1000.0},
      {InvalidDistance, 0.1, true, InvalidDistance, 0.1},           // stays invalid
      {0.05, InvalidDistance, false, InvalidDistance, InvalidDistance},
  };
  for (const TCase& c : cases) {
    // The statistic comes back through this argument. For a zero difference or an invalid input it
    // carries the variance instead, as the first and the last two cases show.
    double stat = 0;
    const double p = ZTestProbability(c.D, c.V, c.Neutral, stat);
    EXPECT_DOUBLE_EQ(p, c.Prob) << c.D << " " << c.V << " " << c.Neutral;
    EXPECT_DOUBLE_EQ(stat, c.Stat) << c.D << " " << c.V << " " << c.Neutral;
    // With zero variance a plain division would give infinity; the fixed 1000 and -1000 keep the
    // table finite.
    EXPECT_TRUE(std::isfinite(p) && std::isfinite(stat));
  }
}

TEST_F(DistanceCommandTest, ZTestTableHoldsProbabilitiesWithTheStatisticsOpposite) {
  // Coding sequences: 60 codons, the taxa differing at a few codons.
  std::mt19937 rng(5);
  // Neighbours in this list are pairs coding for the same amino acid in the standard code, so
  // random swaps yield both synonymous and nonsynonymous changes.
  const char* codons[] = {"GCT", "GCC", "GAA", "GAG", "CTG", "TTA", "AAA", "AAG", "GGT", "GGC"};
  std::string root;
  for (int c = 0; c < 60; ++c) root += codons[rng() % 10];
  std::vector<testing::TTaxonSpec> taxa;
  for (int i = 0; i < 4; ++i) {
    std::string s = root;
    for (int k = 0; k < 6 + 3 * i; ++k) {
      const int c = static_cast<int>(rng() % 60);
      // Replaces a whole codon at a multiple of 3, which keeps the reading frame and the length of
      // 180.
      s.replace(3 * c, 3, codons[rng() % 10]);
    }
    taxa.push_back({"c" + std::to_string(i + 1), s});
  }
  // The gene's range counts from 0 and includes its end: 0 to 179 covers all 60 codons.
  SetD_InputSeqData(testing::MakeRefreshedSeqData(taxa, true, {{"gene", 0, 179, true}}));
  Run({ppZtest}, {{"Scope", "In Sequence Pairs"},
                  {"Test Hypothesis (HA: alternative)", "Neutrality (HA: dN =/= dS)"},
                  {"Variance Estimation Method", "Analytical method"}});
  ASSERT_TRUE(Windows.Data) << Shown();
  const TD_DisplayMatrix& d = *Windows.Data;
  EXPECT_TRUE(d.IsTest());
  EXPECT_EQ(d.ValueName(), "Prob");
  EXPECT_EQ(d.ValueName2(), "Stat");
  EXPECT_EQ(Windows.Caption, "OX: Z-Test of Neutral Evolution (data.meg)");
  for (int i = 2; i <= 4; ++i) {
    bool se = false, invalid = false;
    const double p = d.GetValue(i, 1, se, invalid);
    const double stat = d.GetValue(1, i, se, invalid);
    ASSERT_FALSE(invalid);
    EXPECT_TRUE(se);
    // The neutrality test is two-sided, so the sign of the statistic is dropped before the
    // probability is recomputed.
    EXPECT_NEAR(p, StudentTPValue(std::fabs(stat)), 1e-15);
  }
}

}  // namespace
}  // namespace orva
