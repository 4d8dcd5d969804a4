/*
 * Tests the shared base of the distance engines: set-up checks, the pair loop, group means,
 * bootstrap variances and composition statistics. Most tests use TFakeDist, whose pair values come
 * from a function, so that expected means and variances can be worked out by hand; the thread,
 * seed and nucleotide composition tests use the real engine through TNucFixture. A test fills a
 * TDistPack, passes it with SetDistPack, points the engine at output matrices or means that the
 * test owns, and then computes. FailureOf turns the outcome into a string, so that success, a
 * failure and a user stop can be told apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "core/OrvaConsts.h"
#include "engines/distance/MSeqDistBase.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/engines/distance/DistanceTestData.h"

namespace orva::testing {
namespace {

// A distance computer whose pair values come from a function of (pass, i, j); NaN fails the pair.
class TFakeDist : public TSeqDistBase {
 public:
  // Seqs points into the buffers of Codes, so Codes must not be resized afterwards, and a copied
  // object would still point at the buffers of the first. The codes are all 0 and serve only to
  // pass the set-up checks.
  explicit TFakeDist(int n, std::function<double(int, int, int)> value) : Value(std::move(value)) {
    Codes.assign(static_cast<std::size_t>(n), std::vector<std::uint8_t>(4, 0));
    for (auto& c : Codes) Seqs.push_back(c.data());
    NoOfSeqs = n;
    NoOfSites = 4;
  }
  std::function<double(int, int, int)> Value;
  // Number of the current pass, counted from 1 when Value sees it. It is still 0 if the run was
  // refused before the pair loop.
  int Passes = 0;
  std::vector<std::vector<std::uint8_t>> Codes;

  using TSeqDistBase::CompositionStatistic;
  using TSeqDistBase::DisparityIndexTest;

 protected:
  void BeginPairPass() override { ++Passes; }
  // Reports a NaN through RaiseErrorMessage as a real model would. The message uses indices from
  // 0, unlike the nucleotide engine's messages, which count from 1. The variance is a tenth of the
  // value, so the two cannot be mistaken for each other.
  void DoComputeDistances(int I, int J) override {
    const double v = Value(Passes, I, J);
    if (std::isnan(v)) RaiseErrorMessage(4508, "pair (" + std::to_string(I) + "," + std::to_string(J) + ") failed");
    CurD = v;
    CurV = v / 10;
  }
  // Fills the lower triangle in one go. Kappa1 takes the pass number to give the bootstrap a model
  // statistic with a known mean and variance.
  void DoComputeDistancesSE(PDistanceMatrix& D, bool) override {
    for (int i = 1; i < NoOfSeqs; ++i)
      for (int j = 0; j < i; ++j) D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = Value(Passes, i, j);
    Kappa1 = Passes;
  }
};

// Returns "" when nothing was thrown, "<empty>" for an error without text and the message
// otherwise. Other exception types pass through and fail the test.
std::string FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EOrvaError& e) {
    return e.Message().empty() ? "<empty>" : e.Message();
  }
  return "";
}

TEST(SeqDistBaseChecks, BadSetupsAreRefusedBeforeAnyWork) {
  struct TCase {
    const char* Name;
    std::function<void(TFakeDist&, TDistPack&)> Setup;
    const char* Message;
  };
  // Each set-up breaks one condition. Three groups with ids 0, 0, 1, 1 leave group 2 empty; ids 0,
  // 1, 2, 3 leave no group with a pair; ids 0, 0, 0, 1 leave just one group with pairs, too few
  // for net means or diversity.
  const std::vector<TCase> cases = {
      {"one sequence", [](TFakeDist& e, TDistPack&) { e.NoOfSeqs = 1; }, "Invalid basic information in distance computation."},
      {"no sites", [](TFakeDist& e, TDistPack&) { e.NoOfSites = 0; }, "Invalid basic information in distance computation."},
      {"no site weights counted", [](TFakeDist& e, TDistPack&) { e.SiteFreq = {1, 1, 1, 1}; e.SiteFreqCount = 0; },
       "Invalid bootstrap resample/site frequency information in distance computation."},
      {"more weights than sites", [](TFakeDist& e, TDistPack&) { e.SiteFreq = {1, 1, 1, 1, 1}; e.SiteFreqCount = 5; },
       "Invalid bootstrap resample/site frequency information in distance computation."},
      {"groups without ids", [](TFakeDist& e, TDistPack&) { e.NoOfGps = 2; }, "Group/cluster designation missing for sequences"},
      {"an empty group", [](TFakeDist& e, TDistPack&) { e.NoOfGps = 3; e.GpId = {0, 0, 1, 1}; },
       "At least one group/cluster contains 0 sequences."},
      {"within groups of one", [](TFakeDist& e, TDistPack& p) { p.AddType(gdWithinGroupMean); e.SetDistPack(&p); e.NoOfGps = 4; e.GpId = {0, 1, 2, 3}; },
       "No multi-sequence groups found."},
      {"net with one multi group", [](TFakeDist& e, TDistPack& p) { p.AddType(gdNetGroupMean); e.SetDistPack(&p); e.NoOfGps = 2; e.GpId = {0, 0, 0, 1}; },
       "At least two groups with two or more sequences needed."},
      {"diversity with one population", [](TFakeDist& e, TDistPack& p) { p.AddType(gdInterPopDiversity); e.SetDistPack(&p); e.NoOfGps = 2; e.GpId = {0, 0, 0, 1}; },
       "At least two populations with two or more sequences needed."},
      {"no output matrix", [](TFakeDist& e, TDistPack&) { e.DistMat = nullptr; },
       "Distance computer doesn't have (was not provided with) enough memory."},
      {"no variance matrix", [](TFakeDist& e, TDistPack& p) { p.AddType(gdPairwise); p.AddType(gdAnalyticalVar); e.SetDistPack(&p); e.VarMat = nullptr; },
       "Distance computer doesn't have (was not provided with) enough memory."},
      {"no mean", [](TFakeDist& e, TDistPack& p) { p.AddType(gdOverallMean); e.SetDistPack(&p); },
       "Distance computer doesn't have (was not provided with) enough memory."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeDist e(4, [](int, int, int) { return 0.1; });
    TDistPack pack;
    pack.AddType(gdOneNuc);
    pack.AddType(gdPropDist);
    PDistanceMatrix d = CreateDistanceMatrix(4, false), v = CreateDistanceMatrix(4, false);
    e.DistMat = &d;
    e.VarMat = &v;
    // The engine starts with a complete pairwise set-up, so a case that changes only the engine
    // fails for its own reason. The pack handed to Setup lacks gdPairwise, which lets a case
    // attach a group mean or diversity type in its place.
    TDistPack pairwise = pack;
    pairwise.AddType(gdPairwise);
    e.SetDistPack(&pairwise);
    c.Setup(e, pack);
    EXPECT_EQ(FailureOf([&] { e.ComputeDistances(); }), c.Message);
    // No pass was begun, so the refusal came before the pair loop.
    EXPECT_EQ(e.Passes, 0);
  }
}

// The one set-up call points into the prepared blocks (no copy) and checks their lengths and the
// matrices' rows before any work.
TEST(SeqDistBaseChecks, SetUpPointsIntoThePreparedBlocks) {
  TFakeDist e(3, [](int, int, int) { return 0.5; });
  // The length 5 is given explicitly because the blocks contain zero bytes, at which a plain C
  // string would end.
  const std::vector<std::string> blocks = {std::string("\0\1\2\3\0", 5), std::string("\1\1\2\3\0", 5),
                                           std::string("\2\1\2\3\0", 5)};
  PDistanceMatrix d = CreateDistanceMatrix(3, false);
  PDistanceMatrix v = CreateDistanceMatrix(3, false);
  // Four sites are asked of blocks that hold five: a longer block is accepted, a shorter one is
  // not. Since only pointers are kept, the blocks must outlive the engine's use of them.
  e.SetUp(blocks, 4, d, &v);
  ASSERT_EQ(e.Seqs.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(e.Seqs[i], reinterpret_cast<const std::uint8_t*>(blocks[i].data()));
  EXPECT_EQ(e.NoOfSeqs, 3);
  EXPECT_EQ(e.NoOfSites, 4);
  EXPECT_EQ(e.DistMat, &d);
  EXPECT_EQ(e.VarMat, &v);

  // Two rows cannot hold three sequences. The same matrix is tried as distance and as variance
  // output, because the two are checked separately.
  PDistanceMatrix small = CreateDistanceMatrix(2, false);
  EXPECT_EQ(FailureOf([&] { e.SetUp(blocks, 6, d); }), "Sequence 1 holds 5 sites, not 6.");
  EXPECT_EQ(FailureOf([&] { e.SetUp(blocks, 4, small); }),
            "Distance computer doesn't have (was not provided with) enough memory.");
  EXPECT_EQ(FailureOf([&] { e.SetUp(blocks, 4, d, &small); }),
            "Distance computer doesn't have (was not provided with) enough memory.");
}

TEST(SeqDistBasePairs, FailedPairsEndTheRunOrStayNotComputable) {
  // Two pairs fail, so that the first failure, which ends an aborting run, differs from the last
  // one, which a full run leaves in InvalidRow and InvalidCol. Pairs go row by row, hence (2,1)
  // comes before (3,0).
  auto value = [](int, int i, int j) { return (i == 2 && j == 1) || (i == 3 && j == 0) ? NAN : 0.1 * (i + j); };
  TFakeDist e(4, value);
  TDistPack pack;
  pack.AddType(gdOneNuc);
  pack.AddType(gdPairwise);
  pack.AddType(gdAnalyticalVar);
  e.SetDistPack(&pack);
  PDistanceMatrix d = CreateDistanceMatrix(4, false), v = CreateDistanceMatrix(4, false);
  e.DistMat = &d;
  e.VarMat = &v;
  EXPECT_EQ(FailureOf([&] { e.ComputeDistances(); }), "pair (2,1) failed");
  EXPECT_EQ(e.InvalidRow, 2);
  EXPECT_EQ(e.InvalidCol, 1);

  e.AbortOnInvalid = false;
  e.ComputeDistances();
  EXPECT_EQ(d[2][1], InvalidDistValue);
  EXPECT_EQ(v[2][1], InvalidDistValue);
  EXPECT_EQ(d[3][0], InvalidDistValue);
  EXPECT_DOUBLE_EQ(d[3][2], 0.5);
  // The fake variance is 0.5 / 10: a valid pair after both failures still gets its own values.
  EXPECT_DOUBLE_EQ(v[3][2], 0.05);
  EXPECT_EQ(e.InvalidRow, 3);  // the last failure
  EXPECT_EQ(e.InvalidCol, 0);
}

TEST(SeqDistBasePairs, DeveloperMaySetEveryFailedPairToTen) {
  const bool wasDeveloper = IsDeveloper;
  IsDeveloper = true;
  auto value = [](int, int i, int j) { return (i == 2 && j == 1) || (i == 3 && j == 0) ? NAN : 0.25; };
  TDistPack pack;
  pack.AddType(gdOneNuc);
  pack.AddType(gdPairwise);
  PDistanceMatrix d = CreateDistanceMatrix(4, false);
  {
    FakeUserDialogs dialogs;
    dialogs.Answers = {mrYes};
    TFakeDist e(4, value);
    e.SetDistPack(&pack);
    e.DistMat = &d;
    e.ComputeDistances();
    // Two pairs fail but the question is asked once, and its answer holds for the rest of the run.
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text, "Do you want to set all invalid distances to 10.0?");
    EXPECT_DOUBLE_EQ(d[2][1], 10.0);
    EXPECT_DOUBLE_EQ(d[3][0], 10.0);
    EXPECT_DOUBLE_EQ(d[3][2], 0.25);
  }
  {
    FakeUserDialogs dialogs;
    dialogs.Answers = {mrNo};
    TFakeDist e(4, value);
    e.SetDistPack(&pack);
    e.DistMat = &d;
    // Declining falls back to the normal failure, which names the first bad pair.
    EXPECT_EQ(FailureOf([&] { e.ComputeDistances(); }), "pair (2,1) failed");
    EXPECT_EQ(dialogs.Shown.size(), 1u);
  }
  IsDeveloper = wasDeveloper;
}

TEST(SeqDistBasePairs, StopEndsTheRunWithAnEmptyMessage) {
  TFakeDist e(5, [](int, int, int) { return 0.1; });
  TDistPack pack;
  pack.AddType(gdOneNuc);
  pack.AddType(gdPairwise);
  e.SetDistPack(&pack);
  PDistanceMatrix d = CreateDistanceMatrix(5, false);
  e.DistMat = &d;
  int calls = 0;
  // Five sequences make ten pairs, so a stop request from the fourth call on comes before the work
  // can be finished. The empty message tells a stop from a failed computation.
  e.SetStopBtn([&] { return ++calls > 3; });
  EXPECT_EQ(FailureOf([&] { e.ComputeDistances(); }), "<empty>");
}

// Sequences 0-2 in group 0, 3-4 in group 1, 5 alone in group 2; d(i, j) = i + j.
struct TGroupRun {
  TDistPack Pack;
  PDistanceMatrix Between = CreateDistanceMatrix(3, false), BetweenVar = CreateDistanceMatrix(3, false);
  // The start values -1 and -7 are markers: a result the engine never writes keeps them, which is
  // how the tests see that no variance was touched.
  ArrayOfDouble Within = ArrayOfDouble(3, -1.0), WithinVar = ArrayOfDouble(3, -7.0);
  double Mean = -1, MeanVar = -7;
  // Computes at once. The engine lives only inside this constructor, while the results it wrote
  // through pointers stay in the struct. DistMat is left unset, since these types deliver means
  // and not a pair matrix.
  explicit TGroupRun(TDistType Type, std::function<double(int, int, int)> Value = nullptr) {
    Pack.AddType(gdOneNuc);
    Pack.AddType(Type);
    TFakeDist e(6, Value ? Value : [](int, int i, int j) { return static_cast<double>(i + j); });
    e.SetDistPack(&Pack);
    // Lets a test pass a Value that fails some pairs and still read the means of the others.
    e.AbortOnInvalid = false;
    e.NoOfGps = 3;
    e.GpId = {0, 0, 0, 1, 1, 2};
    e.BetweenDistMat = &Between;
    e.BetweenVarMat = &BetweenVar;
    e.WithinDist = &Within;
    e.WithinVar = &WithinVar;
    e.MeanDist = &Mean;
    e.MeanVar = &MeanVar;
    e.ComputeDistances();
  }
};

TEST(SeqDistBaseGroups, MeansWithinBetweenAndNetOfGroups) {
  TGroupRun within(gdWithinGroupMean);
  EXPECT_DOUBLE_EQ(within.Within[0], (1 + 2 + 3) / 3.0);
  EXPECT_DOUBLE_EQ(within.Within[1], 7.0);
  EXPECT_EQ(within.Within[2], InvalidDistValue);  // one sequence: no pairs
  EXPECT_EQ(within.WithinVar[0], -7.0);           // no variance asked: untouched

  TGroupRun between(gdBetweenGroupMean);
  EXPECT_DOUBLE_EQ(between.Between[1][0], (3 + 4 + 4 + 5 + 5 + 6) / 6.0);
  EXPECT_DOUBLE_EQ(between.Between[2][0], (5 + 6 + 7) / 3.0);
  EXPECT_DOUBLE_EQ(between.Between[2][1], 8.5);

  TGroupRun net(gdNetGroupMean);
  // The net mean subtracts half of each group's within mean: 4.5 - 1 - 3.5 = 0.
  EXPECT_DOUBLE_EQ(net.Between[1][0], 4.5 - 2.0 / 2 - 7.0 / 2);
  EXPECT_DOUBLE_EQ(net.Between[2][1], 8.5 - 7.0 / 2);  // the lone sequence subtracts nothing

  TGroupRun overall(gdOverallMean);
  // Each index 0 to 5 occurs in five of the 15 pairs, so the sum is 15 * 5 = 75 and the mean 5.
  EXPECT_DOUBLE_EQ(overall.Mean, 5.0);
  EXPECT_EQ(overall.MeanVar, -7.0);

  // Average within subpopulations divides by all groups; the lone sequence makes it invalid.
  TGroupRun avg(gdAvgDiversityWithinSubPops);
  EXPECT_EQ(avg.Mean, InvalidDistValue);
}

TEST(SeqDistBaseGroups, DiversityValuesAndGroupsWithoutValidPairs) {
  // Two populations of several sequences each: overall mean minus the average within mean.
  TDistPack pack;
  pack.AddType(gdOneNuc);
  pack.AddType(gdInterPopDiversity);
  TFakeDist e(5, [](int, int i, int j) { return static_cast<double>(i + j); });
  e.SetDistPack(&pack);
  e.NoOfGps = 2;
  e.GpId = {0, 0, 0, 1, 1};
  double mean = 0, var = 0;
  e.MeanDist = &mean;
  e.MeanVar = &var;
  e.ComputeDistances();
  // The overall mean is 40 / 10 = 4 and the average within mean 4.5, so the diversity is -0.5. A
  // negative value is kept and not cut to 0, and the proportion becomes -0.125.
  const double overall = (1 + 2 + 3 + 3 + 4 + 5 + 4 + 5 + 6 + 7) / 10.0, avgWithin = (2.0 + 7.0) / 2;
  EXPECT_DOUBLE_EQ(mean, overall - avgWithin);
  // Reset drops the data type along with the model type, so gdOneNuc has to be added again.
  pack.Reset();
  pack.AddType(gdOneNuc);
  pack.AddType(gdPropOfInterPopDiversity);
  e.SetDistPack(&pack);
  e.ComputeDistances();
  EXPECT_DOUBLE_EQ(mean, (overall - avgWithin) / overall);

  // A group whose pairs all fail has no within mean.
  TGroupRun within(gdWithinGroupMean, [](int, int i, int j) { return i < 3 && j < 3 ? NAN : 1.0; });
  EXPECT_EQ(within.Within[0], InvalidDistValue);
}

TEST(SeqDistBaseGroups, NetMeanOfTwoSingleSequenceGroupsIsTheirBetweenMean) {
  TDistPack pack;
  pack.AddType(gdOneNuc);
  pack.AddType(gdNetGroupMean);
  TFakeDist e(6, [](int, int i, int j) { return static_cast<double>(i * j + 1); });
  e.SetDistPack(&pack);
  e.NoOfGps = 4;
  // Groups 0 and 1 have two sequences each only to satisfy the check that a net mean needs two
  // such groups. The pair under test is groups 2 and 3, where neither side has a within mean to
  // subtract.
  e.GpId = {0, 0, 1, 1, 2, 3};
  PDistanceMatrix between = CreateDistanceMatrix(4, false);
  e.BetweenDistMat = &between;
  e.ComputeDistances();
  // The only pair between these groups is (5,4), so the result is its plain distance, 21.
  EXPECT_DOUBLE_EQ(between[3][2], 5 * 4 + 1.0);
}

TEST(SeqDistBaseBootstrap, VariancesNeedTwentyFiveValidReplicatesAndAverageOverThem) {
  // Replicate r (pass r + 1) gives pair values r + 1; the first F replicates fail; the final
  // pass (pass 27) gives 100.
  for (int failing : {1, 2}) {
    SCOPED_TRACE(failing);
    TDistPack pack;
    pack.AddType(gdOneNuc);
    pack.AddType(gdPairwise);
    pack.AddType(gdBootstrapVar);
    pack.BootReps = 26;
    // With 26 replicates, one failure leaves exactly 25 valid values and two leave 24, one too
    // few. The distance 100 belongs to the final pass alone; if it leaked into the variance, the
    // result would be far from the expected 54.17.
    TFakeDist e(3, [failing](int pass, int, int) { return pass <= failing ? NAN : pass == 27 ? 100.0 : pass; });
    e.SetDistPack(&pack);
    e.AbortOnInvalid = false;
    PDistanceMatrix d = CreateDistanceMatrix(3, false), v = CreateDistanceMatrix(3, false);
    e.DistMat = &d;
    e.VarMat = &v;
    e.ComputeDistances();
    EXPECT_DOUBLE_EQ(d[2][1], 100.0);
    if (failing == 2) {
      EXPECT_EQ(v[2][1], InvalidDistValue);
    } else {
      // Values 2 .. 26: the sample variance of 25 consecutive integers.
      EXPECT_NEAR(v[2][1], 25.0 * 26 / 12, 1e-9);
    }
    // The site weights of the last replicate must be gone, or a later run on this engine would
    // still be weighted.
    EXPECT_TRUE(e.SiteFreq.empty());
  }
}

TEST(SeqDistBaseBootstrap, MeansAndModelStatisticsOverReplicates) {
  TDistPack pack;
  pack.AddType(gdOneNuc);
  pack.AddType(gdOverallMean);
  pack.AddType(gdBootstrapVar);
  pack.BootReps = 30;
  // Odd passes give 1 and even ones 3. Around the mean of 2 each of the 30 replicates deviates by
  // 1, so the sample variance is 30 / 29.
  TFakeDist e(3, [](int pass, int, int) { return pass % 2 ? 1.0 : 3.0; });
  e.SetDistPack(&pack);
  double mean = 0, var = 0;
  e.MeanDist = &mean;
  e.MeanVar = &var;
  e.ComputeDistancesSE();
  // Replicates alternate 1 and 3 (15 each); the final pass (31) gives 1.
  EXPECT_DOUBLE_EQ(mean, 1.0);
  EXPECT_NEAR(var, 30.0 / 29, 1e-12);
  // After the run BootStatSum holds a mean, (1 + 30) / 2 = 15.5, and BootStatSumSq a variance with
  // divisor n, (900 - 1) / 12 = 74.9. The distance variance above uses n - 1 instead.
  EXPECT_DOUBLE_EQ(e.BootStatSum[0], 15.5);  // Kappa1 = pass number 1 .. 30
  EXPECT_NEAR(e.BootStatSumSq[0], (30.0 * 30 - 1) / 12, 1e-9);
}

TEST(SeqDistBaseBootstrap, ReproducibleForASeedAndIndependentOfThreads) {
  // The output of mt19937 for a given seed is fixed by the C++ standard, so the sequences are the
  // same on any platform.
  std::mt19937 rng(3);
  // Large enough for the pair loop to start two workers.
  std::string ancestor(900, 'A');
  for (char& c : ancestor) c = "ACGT"[rng() % 4];
  std::vector<std::string> seqs(70, ancestor);
  for (auto& s : seqs)
    for (char& c : s)
      if (rng() % 100 < 15) c = "ACGT-"[rng() % 5];
  auto run = [&](int threads, int seed) {
    TNucFixture f(seqs, {gdKimura2para, gdBootstrapVar});
    // 25 is the smallest number that can give a variance, and only if no replicate of the pair
    // fails.
    f.Pack.BootReps = 25;
    f.Pack.RandSeed = seed;
    f.Attach();
    f.Engine->NoOfThreads = threads;
    f.Engine->AbortOnInvalid = false;
    f.Engine->ComputeDistances();
    return std::make_pair(f.D, f.V);
  };
  const auto one = run(1, 7);
  EXPECT_EQ(run(1, 7), one);
  EXPECT_EQ(run(3, 7), one);
  // Only the variances are compared for the other seed, because the distances come from the final
  // pass and not from the replicates.
  EXPECT_NE(run(1, 8).second, one.second);
  EXPECT_GT(one.second[5][2], 0);
}

TEST(SeqDistBaseThreads, PairLoopGivesTheSameResultsAndFirstFailureOnAnyThreads) {
  std::mt19937 rng(9);
  // Large enough for the pair loop to start workers. The last sequences are short and unrelated
  // to each other: about half of their pairs are saturated.
  std::string ancestor(1000, 'A');
  for (char& c : ancestor) c = "ACGT"[rng() % 4];
  // The first 110 sequences stay close to the ancestor. The last ten have 60 random sites and gaps
  // after them; random bases differ at about 0.75 of the sites, which is just where Jukes-Cantor
  // stops being computable.
  std::vector<std::string> seqs(120, ancestor);
  for (std::size_t i = 0; i < seqs.size(); ++i)
    for (std::size_t k = 0; k < ancestor.size(); ++k)
      if (i >= 110 ? k >= 60 : false) seqs[i][k] = '-';
      else if (i >= 110 || rng() % 100 < 10) seqs[i][k] = "ACGT"[rng() % 4];
  auto run = [&](int threads, bool abort) {
    TNucFixture f(seqs, {gdJukesCantor, gdAnalyticalVar});
    f.Engine->NoOfThreads = threads;
    f.Engine->AbortOnInvalid = abort;
    const std::string failure = FailureOf([&] { f.Engine->ComputeDistances(); });
    // The failure text and the recorded pair are compared along with both matrices, so the thread
    // count may not change which failure is reported or what an aborted run leaves behind.
    return std::make_tuple(f.D, f.V, failure, f.Engine->InvalidRow, f.Engine->InvalidCol);
  };
  for (bool abort : {false, true}) {
    SCOPED_TRACE(abort);
    const auto one = run(1, abort);
    EXPECT_EQ(std::get<2>(one).empty(), !abort);
    // A failed pair is recorded whether or not it ends the run.
    EXPECT_GE(std::get<3>(one), 0);
    for (int threads : {2, 5}) EXPECT_EQ(run(threads, abort), one);
  }
}

TEST(SeqDistBaseComposition, CompositionStatisticAndDisparityIndexTest) {
  TFakeDist e(2, [](int, int, int) { return 0.0; });
  TDistPack pack;
  pack.AddType(gdOneNuc);
  pack.BootReps = 200;
  e.SetDistPack(&pack);
  // Amino-acid states with the missing code 20: site 3 is not compared.
  const std::vector<std::uint8_t> a = {0, 1, 2, 20, 4, 4}, b = {1, 0, 2, 5, 4, 3};
  // The arrays carry no length of their own, so ScanLength has to be set to their size before each
  // call on new data.
  e.ScanLength = 6;
  EXPECT_DOUBLE_EQ(e.CompositionStatistic(20, a.data(), b.data(), 20), (1 + 1) / 2.0);  // states 4 and 3
  // These two differ at four of five sites but have equal composition, 2, 1, 1 and 1 of the
  // states, so the statistic is 0.
  const std::vector<std::uint8_t> c = {0, 0, 1, 2, 3}, d = {1, 0, 0, 3, 2};
  e.ScanLength = 5;
  EXPECT_DOUBLE_EQ(e.CompositionStatistic(4, c.data(), d.data(), 4), 0.0);

  // With no differing sites there is nothing to test and the probability is 1 whatever the index.
  // The next call shows the same for a negative index, even with four differences.
  e.DisparityIndexTest(0, 5, c.data(), d.data(), 4, 2.0, 4);
  EXPECT_DOUBLE_EQ(e.CurD, 1.0);
  EXPECT_DOUBLE_EQ(e.CurV, 0.0);
  e.DisparityIndexTest(4, 5, c.data(), d.data(), 4, -1.0, 4);
  EXPECT_DOUBLE_EQ(e.CurD, 1.0);

  // Sites 0 to 3 all change from state 0 to state 1, a one-sided shift in composition: state 0
  // occurs 7 times in x and 3 times in y. That is why a small probability is expected.
  const std::vector<std::uint8_t> x = {0, 0, 0, 0, 0, 0, 1, 2, 3, 0}, y = {1, 1, 1, 1, 0, 0, 1, 2, 3, 0};
  e.ScanLength = 10;
  e.DisparityIndexTest(4, 10, x.data(), y.data(), 4, 4.0, 4);
  EXPECT_EQ(e.ErrorCode, 0);
  EXPECT_GE(e.CurD, 0.0);
  EXPECT_LT(e.CurD, 0.2);
  // The probability is a share of the 200 replicates, so 200 times it must be a whole number. CurV
  // carries the index per site, 4.0 / 10.
  EXPECT_NEAR(e.CurD * 200, std::round(e.CurD * 200), 1e-9);
  EXPECT_DOUBLE_EQ(e.CurV, 0.4);

  // Site weights are refused even when they are all 1. The refusal is left in ErrorMsg and not
  // thrown.
  e.SiteFreq = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  e.DisparityIndexTest(4, 10, x.data(), y.data(), 4, 4.0, 4);
  EXPECT_EQ(e.ErrorMsg, "Disparity Index Test cannot have FreqTable non-nil.");
}

TEST(SeqDistBaseComposition, NucleotideCompositionDistancesAndDisparity) {
  const auto seqs = PairWith({{"AA", 6}, {"AC", 4}, {"GG", 10}});
  TNucFixture comp(seqs, {gdNoOfDiff, gdCompositionDistance});
  comp.Engine->ComputeDistances();
  // Counts A 10 / 6, C 0 / 4: (16 + 16) / 2 over 20 sites.
  EXPECT_DOUBLE_EQ(comp.Dist(1, 0), 16.0 / 20);
  TNucFixture disparity(seqs, {gdNoOfDiff, gdDisparityIndex});
  disparity.Engine->ComputeDistances();
  // The disparity index takes the number of differing sites, 4, off the composition statistic of
  // 16 before dividing by the 20 sites.
  EXPECT_DOUBLE_EQ(disparity.Dist(1, 0), (16.0 - 4) / 20);
  TNucFixture test(seqs, {gdNoOfDiff, gdDisparityIndexTest, gdMonteCarloTest});
  test.Pack.BootReps = 100;
  test.Attach();
  test.Engine->ComputeDistances();
  // For the test type the distance cell holds the probability and the variance cell the disparity
  // index, 12 / 20 = 0.6.
  EXPECT_NEAR(test.Var(1, 0), 12.0 / 20, 1e-12);
  EXPECT_GE(test.Dist(1, 0), 0.0);
  EXPECT_LE(test.Dist(1, 0), 1.0);
}

TEST(SeqDistBaseHelpers, DeltaMethodAndRememberedFolder) {
  // The list holds pairs of coefficient and frequency, then the divisor; the second argument
  // counts the entries before it. The sum of c * c * f is 4 * 0.25 + 1 * 0.5 = 1.5, the squared
  // sum of c * f is 1, and 0.5 / 10 = 0.05.
  EXPECT_NEAR(TSeqDistBase::DeltaMethodVariance({2, 0.25, 1, 0.5, 10}, 4), (4 * 0.25 + 0.5 - 1.0) / 10, 1e-15);
  EXPECT_EQ(FailureOf([] { TSeqDistBase::DeltaMethodVariance({}, 0); }), "Delta function failed.");
  EXPECT_EQ(FailureOf([] { TSeqDistBase::DeltaMethodVariance({1, 2, 3}, 1); }), "Delta function failed.");

  const auto cwd = std::filesystem::current_path();
  const auto folder = std::filesystem::temp_directory_path();
  // Blanks around the path are ignored. The folder is only remembered: the working directory of
  // the process stays as it was.
  EXPECT_TRUE(SetCurrentDirToFileDir("  " + (folder / "data.orv").string() + " "));
  EXPECT_EQ(LastUsedFileDir(), folder.string());
  EXPECT_EQ(std::filesystem::current_path(), cwd);
  // A folder that does not exist is refused and the one remembered before is kept.
  EXPECT_FALSE(SetCurrentDirToFileDir((folder / "no-such-folder-xyz" / "a.orv").string()));
  EXPECT_EQ(LastUsedFileDir(), folder.string());
}

}  // namespace
}  // namespace orva::testing
