// The statistical tests: Tajima's statistics and counts against hand calculations and a plain pair
// loop, the composite-likelihood page values, and the four entries through the dispatcher with a
// scripted host: the pages opened, their named values, the data checks and the messages shown.
#include <gtest/gtest.h>

#include <random>

#include "analysis/options/MActiveDataState.h"
#include "core/MNumberFormat.h"
#include "core/MRuntimeProgress.h"
#include "dispatch/MD_DisplayMatrix.h"
#include "dispatch/MTajimaClockTestThread.h"
#include "dispatch/MTajimaNeutralityTestThread.h"
#include "dispatch/MTestPages.h"
#include "dispatch/ProcessTestCmds.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/dispatch/FakeCommandHost.h"

namespace orva {
namespace {

// Nucleotide codes as the data preparation writes them: A 0, T 1, C 2, G 3, 4 no datum.
std::string Codes(const std::string& Bases) {
  // Any letter other than A, T, C and G becomes 4, the gap "-" included. A is the zero byte, so
  // the result must stay a std::string with its length; as a C string it would end at the first A.
  std::string s;
  for (char c : Bases) s += static_cast<char>(c == 'A' ? 0 : c == 'T' ? 1 : c == 'C' ? 2 : c == 'G' ? 3 : 4);
  return s;
}

// A missing name gives "(none)", so a failed comparison shows that the value was absent, not
// empty.
std::string Value(const TNamedValues& V, const std::string& Name) {
  for (const auto& [n, v] : V)
    if (n == Name) return v;
  return "(none)";
}

// With A, A, A, C at one of ten sites, three of the six pairs differ: pS is 1/10 and pi is 3/6/10
// = 0.05. In the gap case only A against C counts, one pair of three, so pi is 1/3/10. A null D
// leaves the shown statistic unchecked.
TEST(TajimaNeutrality, StatisticsOfSmallCases) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Seqs;
    std::int64_t S, Total;
    double pS, pi;
    const char* D;
  };
  const TCase cases[] = {
      {"two identical sequences", {"ACGTACGTAC", "ACGTACGTAC"}, 0, 0, 0, 0, "n/c"},
      {"A, A, A, C at one site", {"AAAAAAAAAA", "AAAAAAAAAA", "AAAAAAAAAA", "CAAAAAAAAA"}, 1, 3, 0.1, 0.05, nullptr},
      {"a gap against a residue is no difference", {"-AAAAAAAAA", "AAAAAAAAAA", "CAAAAAAAAA"}, 1, 1, 0.1, 2.0 / 3 / 2 / 10,
       nullptr},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> seqs;
    for (const std::string& s : c.Seqs) seqs.push_back(Codes(s));
    TTajimaNeutralityStats st;
    ASSERT_TRUE(ComputeTajimaNeutrality(seqs, 10, 4, st)) << c.Name;
    EXPECT_EQ(st.S, c.S) << c.Name;
    EXPECT_EQ(st.Total, c.Total) << c.Name;
    EXPECT_DOUBLE_EQ(st.pS, c.pS) << c.Name;
    EXPECT_DOUBLE_EQ(st.pi, c.pi) << c.Name;
    double a1 = 0;
    // a1 is the sum of 1/i for i from 1 to n - 1, for four sequences 1 + 1/2 + 1/3. The sequence
    // with a gap still counts in n, so that case expects 1.5.
    for (int i = 1; i < static_cast<int>(seqs.size()); ++i) a1 += 1.0 / i;
    EXPECT_DOUBLE_EQ(st.a1, a1) << c.Name;
    const TNamedValues v = TajimaNeutralityNamedValues(st, false, "");
    if (c.D) {
      EXPECT_EQ(Value(v, "D"), c.D) << c.Name;
    }
    if (c.S == 0) {
      EXPECT_EQ(st.SE, 0.0);
      EXPECT_EQ(Value(v, "Theta"), "0.00000E+000") << "below 1e-6 in exponent form";
    }
  }
}

TEST(TajimaNeutrality, CountsEqualThePairLoopAndFormatsFollowThePage) {
  std::mt19937 rng(5);
  const int n = 37, L = 2600;  // more than two blocks of sites
  std::vector<std::string> seqs(n, std::string(L, 0));
  // Seven draws in nine give A or T and the others any of the five codes, so missing data is mixed
  // into the sites and the count has to leave it out pair by pair.
  for (auto& s : seqs)
    for (char& c : s) c = static_cast<char>(rng() % 9 < 7 ? rng() % 2 : rng() % 5);
  std::int64_t total = 0, segregating = 0;
  // The slow count to compare with: each site adds its differing pairs in which both codes are
  // data, and it is segregating when there is at least one such pair.
  for (int s = 0; s < L; ++s) {
    std::int64_t site = 0;
    for (int i = 1; i < n; ++i)
      for (int j = 0; j < i; ++j) site += seqs[i][s] != seqs[j][s] && seqs[i][s] != 4 && seqs[j][s] != 4;
    total += site;
    segregating += site > 0;
  }
  TTajimaNeutralityStats st;
  std::vector<int> percents;
  // Returning false lets the count go on; returning true, as at the end of the test, asks it to
  // stop.
  ASSERT_TRUE(ComputeTajimaNeutrality(seqs, L, 4, st, [&percents](int p) {
    percents.push_back(p);
    return false;
  }));
  EXPECT_EQ(st.Total, total);
  EXPECT_EQ(st.S, segregating);
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(st.HasD());
  const TNamedValues v = TajimaNeutralityNamedValues(st, true, "1st<2nd");
  EXPECT_EQ(Value(v, "Mode"), "amino acid");
  EXPECT_EQ(Value(v, "IncludedPositions"), "1st&lt;2nd");
  // The "E" must stand five characters from the end, which is the exponent form with a sign and
  // three digits, as in "E+000".
  EXPECT_EQ(Value(v, "Diff").find("E"), Value(v, "Diff").size() - 5) << Value(v, "Diff");
  // A stop in the first block ends the count without a result.
  EXPECT_FALSE(ComputeTajimaNeutrality(seqs, L, 4, st, [](int) { return true; }));
}

// One sequence makes no pairs, since n(n - 1)/2 is 0. The failure has to arrive as an EOrvaError
// with this text, because the thread's message further down is built from it.
TEST(TajimaNeutrality, OneSequenceIsADivisionByZero) {
  TTajimaNeutralityStats st;
  try {
    ComputeTajimaNeutrality({Codes("ACGTACGTAC")}, 10, 4, st);
    FAIL();
  } catch (const EOrvaError& e) {
    EXPECT_STREQ(e.what(), "Floating point division by zero");
  }
}

TEST(TajimaClockTest, CountsStatisticAndProbability) {
  struct TCase {
    const char* Name;
    std::string A, B, C;
    TDistType Component;
    double Chi;
    int Df;
    const char* ShownChi;
    const char* ShownP;
  };
  const std::string same(20, 'A');
  // A unique to A (10), unique to B (2); the rest identical.
  const std::string a = "CCCCCCCCCC" + std::string(2, 'A') + std::string(8, 'A');
  const std::string b = std::string(10, 'A') + "GG" + std::string(8, 'A');
  // The third sequence is the outgroup. A differs alone at 10 sites and B alone at 2, so the
  // statistic is (10 - 2)^2 / (10 + 2) = 64/12 with one degree of freedom. For gdNucRatioTsTv the
  // same sequences give 0 with 0 degrees of freedom.
  const TCase cases[] = {
      {"three identical sequences", same, same, same, gdAll, 0, 1, "   0.00", "1.00000"},
      {"m_ijj 10, m_iji 2", a, b, same, gdAll, 64.0 / 12, 1, "   5.33", nullptr},
      {"ratio of transitions and transversions: nothing tested", a, b, same, gdNucRatioTsTv, 0, 0, "   0.00", "1.00000"},
  };
  for (const TCase& c : cases) {
    TTajimaClockCounts k;
    ASSERT_TRUE(ComputeTajimaClockTest(Codes(c.A), Codes(c.B), Codes(c.C), 20, c.Component, false, k)) << c.Name;
    EXPECT_NEAR(k.ChiSquare, c.Chi, 1e-12) << c.Name;
    EXPECT_EQ(k.DegFreedom, c.Df) << c.Name;
    EXPECT_EQ(FormatFixed(k.ChiSquare, 2, 7), c.ShownChi) << c.Name;
    if (c.ShownP) {
      // A statistic of 0 has its probability held at 0.999999 and not at 1; five decimals round it
      // to "1.00000" on the page.
      EXPECT_DOUBLE_EQ(k.ChiSquareP, 0.999999) << c.Name;
      EXPECT_EQ(FormatFixed(k.ChiSquareP, 5, 7), c.ShownP) << c.Name;
    }
  }
  TTajimaClockCounts k;
  ComputeTajimaClockTest(Codes(a), Codes(b), Codes(same), 20, gdAll, false, k);
  EXPECT_EQ(k.m_iii, 8);
  EXPECT_EQ(k.m_ijj, 10);
  EXPECT_EQ(k.m_iji, 2);
  EXPECT_NEAR(k.ChiSquareP, 0.020921335337794, 1e-12);  // R: pchisq(64/12, 1, lower.tail = FALSE)
  // The ratio has no label of its own here and is shown as all changes.
  EXPECT_EQ(TajimaChangesConsidered(gdNucRatioTsTv), std::make_pair(std::string("All"), std::string("gdAll")));
}

// Each kind of change gets its own statistic and degree of freedom: 2 against 6 transitions gives
// 16/8 = 2, 3 against 1 transversions gives 4/4 = 1, and the sum is 3. The changes go into the ts_
// and tv_ counts, so m_ijj stays 0.
TEST(TajimaClockTest, SeparateTransitionsAndTransversionsAddTwoStatistics) {
  // A: 6 transitions (A->G) and 1 transversion (A->T) unique to it; B: 2 transitions, 3 transversions.
  const std::string c = std::string(20, 'A');
  std::string a = c, b = c;
  for (int i = 0; i < 6; ++i) a[i] = 'G';
  a[6] = 'T';
  for (int i = 10; i < 12; ++i) b[i] = 'G';
  for (int i = 12; i < 15; ++i) b[i] = 'C';
  TTajimaClockCounts k;
  ASSERT_TRUE(ComputeTajimaClockTest(Codes(a), Codes(b), Codes(c), 20, gdNucSeparateTsTv, false, k));
  EXPECT_EQ(k.ts_ijj, 6);
  EXPECT_EQ(k.tv_ijj, 1);
  EXPECT_EQ(k.ts_iji, 2);
  EXPECT_EQ(k.tv_iji, 3);
  EXPECT_EQ(k.m_ijj, 0);
  EXPECT_EQ(k.DegFreedom, 2);
  EXPECT_DOUBLE_EQ(k.ChiSquare, TajimaChiSquare(2, 6) + TajimaChiSquare(3, 1));
}

// The twelve rates off the diagonal share 100 equally, 100/12 = 8.33 each. Four of them are
// transitions and eight transversions, which makes R 0.5. Frequencies that are all zero raise an
// error instead of giving a page.
TEST(MCLPage, EqualFrequenciesAndRatiosGiveEqualRates) {
  const double freq[4] = {0.25, 0.25, 0.25, 0.25};
  const TNamedValues v = MCLNamedValues(dtdoMCLComputePattern, 1, 1, freq);
  for (const char* q : {"Qat", "Qac", "Qag", "Qta", "Qtc", "Qtg", "Qca", "Qct", "Qcg", "Qga", "Qgt", "Qgc"})
    EXPECT_EQ(Value(v, q), "8.33") << q;
  for (const char* q : {"Qaa", "Qtt", "Qcc", "Qgg"}) EXPECT_EQ(Value(v, q), "-");
  EXPECT_EQ(Value(v, "R"), "0.5");
  EXPECT_EQ(Value(v, "FreqA"), "25.00%");
  EXPECT_EQ(Value(v, "MCLType"), "Pattern");
  EXPECT_EQ(Value(MCLNamedValues(dtdoMCLTsTvBias, 2.12345, 1, freq), "k1"), "2.123");
  const double none[4] = {0, 0, 0, 0};
  EXPECT_THROW(MCLNamedValues(dtdoMCLTsTvBias, 1, 1, none), EOrvaError);
}

// ---- the entries with a scripted host ----

class FakeTestWindows final : public testing::FakeResultWindows {
 public:
  // Keeps the matrix and caption instead of opening a window, so a null Data means that no matrix
  // was delivered.
  void ShowDistanceMatrix(std::shared_ptr<TD_DisplayMatrix> D, std::shared_ptr<TVS_DisplayMatrix>, const std::string& C,
                          int) override {
    Data = std::move(D);
    Caption = C;
  }
  std::shared_ptr<TD_DisplayMatrix> Data;
  std::string Caption;
};

// Runs a request through the fake host and collects what the user would see: pages through the
// observer, matrices in Windows and messages in Dialogs. Nothing is cleared between two runs in
// one test, so a test that runs twice resets what it checks again.
class TestCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The observer is global and the lambda holds this, so the previous one is kept and TearDown
    // puts it back before the fixture goes away.
    FPrevious = SetTestPageObserver([this](const std::string& t, const std::string& html, const TNamedValues& v,
                                           TTestMatrixExport* e) {
      Template = t;
      Html = html;
      Values = v;
      // Only the presence of an export is noted; the pointer itself is not kept after the call.
      HasExport = e != nullptr;
    });
  }
  void TearDown() override {
    SetTestPageObserver(std::move(FPrevious));
    // The input data is global too and would otherwise reach the next test.
    SetD_InputSeqData(nullptr);
  }
  void Use(const std::vector<testing::TTaxonSpec>& Taxa, bool Nuc = true) {
    SetD_InputSeqData(testing::MakeRefreshedSeqData(Taxa, Nuc));
  }
  // Choices pair an option's label with the answer to give, and must be in place before Perform
  // asks for them.
  void Run(TProcessType Type, std::vector<std::pair<std::string, std::string>> Choices = {}) {
    TProcessPack request;
    request.AddProcessType(Type);
    Host.Choices = std::move(Choices);
    Host.Perform(request);
  }
  // Gives the first message, not the latest, or empty text when there was none.
  std::string Shown() const { return Dialogs.Shown.empty() ? "" : Dialogs.Shown[0].Text; }

  TActiveDataState ActiveData;
  testing::FakeCommandHost Host;
  testing::FakeUserDialogs Dialogs;
  FakeTestWindows Windows;
  std::string Template, Html;
  TNamedValues Values;
  bool HasExport = false;

 private:
  TTestPageObserver FPrevious;
};

// Nine sites are refused with a message and no page, ten are enough. In the second data set one of
// four sequences differs at one site, giving S 1, pS 1/10 and pi 3/6/10.
TEST_F(TestCommandsTest, NeutralityNeedsTenSites) {
  const std::string nine = "ACGTACGTA", ten = "ACGTACGTAC";
  Use({{"a", nine}, {"b", nine}, {"c", "CCGTACGTA"}});
  Run(ppTajimaNeutrality);
  EXPECT_TRUE(Template.empty());
  EXPECT_EQ(Shown().rfind("Less than 10 common sites found!  If you selected the complete deletion", 0), 0u) << Shown();
  // Shown() reads the first message, so the refusal has to go before the second run can report its
  // own.
  Dialogs.Shown.clear();
  Use({{"a", ten}, {"b", ten}, {"c", "CCGTACGTAC"}, {"d", ten}});
  Run(ppTajimaNeutrality);
  EXPECT_EQ(Template, "Tajima_neutrality_test.htm") << Shown();
  EXPECT_TRUE(HasExport);
  EXPECT_EQ(Value(Values, "S"), "1");
  EXPECT_EQ(Value(Values, "pS"), "0.100000");
  EXPECT_EQ(Value(Values, "pi"), "0.050000");
  EXPECT_NE(Html.find("<td>0.100000</td>"), std::string::npos);
}

// The choices use the raw names, while the page must hold them escaped. The search for "<script>"
// covers the whole page, so the template may not contain that tag either. Taxon A differs from the
// others at its first base alone, hence m_ijj 1.
TEST_F(TestCommandsTest, RelativeRatePageShowsTaxonNamesLiterally) {
  const std::string s = "ACGTACGTACGTACGTACGT";
  Use({{"<script>alert(1)</script>", "CCGTACGTACGTACGTACGT"}, {"a&b", s}, {"c", s}});
  Run(ppTajimaRelativeRate, {{"Taxon A", "<script>alert(1)</script>"}, {"Taxon B", "a&b"}, {"Outgroup", "c"}});
  ASSERT_EQ(Template, "Tajima_Rate_Test_Template.htm") << Shown();
  EXPECT_EQ(Html.find("<script>"), std::string::npos);
  EXPECT_NE(Html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(Html.find("a&amp;b"), std::string::npos);
  EXPECT_EQ(Value(Values, "m_ijj"), "1");
  EXPECT_EQ(Value(Values, "ChangeType"), "gdAll");
}

TEST_F(TestCommandsTest, RelativeRateWithoutCommonSitesStartsNoThread) {
  // Each column has a gap in a or in b, so complete deletion leaves no site and the command must
  // end with its message before creating a thread.
  Use({{"a", "AC--"}, {"b", "--GT"}, {"c", "ACGT"}});
  Run(ppTajimaRelativeRate, {{"Taxon A", "a"}, {"Taxon B", "b"}, {"Outgroup", "c"},
                             {"Gaps/Missing Data Treatment", "Complete deletion"}});
  EXPECT_TRUE(Host.Threads.empty());
  EXPECT_EQ(Shown().rfind("No common sites were found. \r\n If you selected", 0), 0u) << Shown();
}

// The index alone comes without a second value, under its own name. The homogeneity test puts the
// probability first and the index, "ID", second, so NoStdErr turns false. Fixed seeds keep the
// sequences the same in each run.
TEST_F(TestCommandsTest, DisparityLabelsFollowTheVarianceMethod) {
  std::mt19937 rng(3);
  std::vector<testing::TTaxonSpec> taxa;
  for (int i = 0; i < 4; ++i) {
    std::string s;
    for (int k = 0; k < 60; ++k) s += "ACGT"[rng() % 4];
    taxa.push_back({"t" + std::to_string(i), s});
  }
  Use(taxa);
  Run(ppEstDispIndex);
  ASSERT_TRUE(Windows.Data) << Shown();
  EXPECT_TRUE(Windows.Data->NoStdErr());
  EXPECT_EQ(Windows.Caption, "OX: Disparity Index");
  const std::string acronym = Windows.Data->ValueName();
  EXPECT_NE(acronym, "Prob");
  // Without the reset the matrix of the first run would satisfy the next ASSERT_TRUE even if the
  // second run delivered none.
  Windows.Data.reset();
  Run(ppDistTestPatternHomo);
  ASSERT_TRUE(Windows.Data) << Shown();
  EXPECT_EQ(Windows.Data->ValueName(), "Prob");
  EXPECT_EQ(Windows.Data->ValueName2(), "ID");
  EXPECT_FALSE(Windows.Data->NoStdErr());
}

TEST_F(TestCommandsTest, MCLPageAndProteinRefusal) {
  std::mt19937 rng(9);
  std::vector<testing::TTaxonSpec> taxa;
  std::string root;
  // The taxa are copies of one random root with 30 random draws each, so at most 30 of the 300
  // sites differ from it and the sequences stay related.
  for (int k = 0; k < 300; ++k) root += "ACGT"[rng() % 4];
  for (int i = 0; i < 5; ++i) {
    std::string s = root;
    for (int k = 0; k < 30; ++k) s[rng() % 300] = "ACGT"[rng() % 4];
    taxa.push_back({"t" + std::to_string(i), s});
  }
  Use(taxa);
  Run(ppSubPatternEstMCL);
  ASSERT_EQ(Template, "MCL_substitution_pattern.htm") << Shown();
  EXPECT_EQ(Value(Values, "Qaa"), "-");
  EXPECT_NE(Html.find("MCL Substitution Matrix"), std::string::npos);
  // Protein data: the dispatcher refuses before the processor (whose own check says the same).
  Template.clear();
  TProcessPack request;
  // The request is built by hand so that EXPECT_THROW covers Perform alone. Template was cleared
  // above because the nucleotide run had filled it.
  request.AddProcessType(ppSubPatternEstMCL);
  Use({{"p1", "ACDEFGHIKLMNPQ"}, {"p2", "ACDEFGHIKLMNPQ"}}, false);
  EXPECT_THROW(Host.Perform(request), EOrvaError);
  EXPECT_TRUE(Template.empty());
}

// Drives the thread without the dispatcher, with a single sequence that cannot be computed. The
// error raised in the thread has to wait there until the Done function shows it, so WaitFor comes
// first. The Done function also accepts a null progress.
TEST_F(TestCommandsTest, FailedNeutralityThreadShowsItsMessage) {
  auto info = std::make_unique<TAnalysisInfo>();
  info->MyDistPack = std::make_unique<TDistPack>();
  info->NoOfSeqs = 1;
  info->NoOfSites = 10;
  info->MySeqs = {Codes("ACGTACGTAC")};
  TTajimaNeutralityTestThread t(std::move(info));
  t.Start();
  t.WaitFor();
  TajimaNeutralityTestDone(t, nullptr);
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "Oh no! Tajima neutrality test failed: Floating point division by zero");
  EXPECT_TRUE(Template.empty());
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

TEST_F(TestCommandsTest, StoppedThreadsShowNothing) {
  // Both threads are stopped by a callback that returns true, set before Start. Neither may show a
  // page or message, but their status differs: the clock test leaves "Computing", while the
  // neutrality test has already moved on to "Preparing result display".
  for (const bool clock : {false, true}) {
    auto info = std::make_unique<TAnalysisInfo>();
    info->MyDistPack = std::make_unique<TDistPack>();
    info->NoOfSeqs = 3;
    info->NoOfSites = 10;
    info->MySeqs = {Codes("ACGTACGTAC"), Codes("ACGTACGTAA"), Codes("CCGTACGTAC")};
    TRuntimeProgress progress;
    progress.AddRunStatusInfo("Status", "Computing");
    if (clock) {
      TTajimaClockTestThread t(std::move(info), {"a", "b", "c"});
      t.SetProgressEvent([](int) { return true; });
      t.Start();
      t.WaitFor();
      EXPECT_TRUE(t.StopRequested());
      TajimaClockTestDone(t, &progress);
      EXPECT_EQ(progress.RunStatusValue("Status"), "Computing");
    } else {
      TTajimaNeutralityTestThread t(std::move(info));
      t.ProgressCallback = [](int) { return true; };
      t.Start();
      t.WaitFor();
      EXPECT_TRUE(t.StopRequested());
      TajimaNeutralityTestDone(t, &progress);
      EXPECT_EQ(progress.RunStatusValue("Status"), "Preparing result display");
    }
    EXPECT_TRUE(Template.empty());
    EXPECT_TRUE(Dialogs.Shown.empty());
  }
}

}  // namespace
}  // namespace orva
