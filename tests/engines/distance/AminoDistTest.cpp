/*
 * Checks amino-acid distances against closed forms, stated model spectra and the limits where a
 * model has no estimate. A fixture turns text into residue codes and wires codes, option pack and
 * result matrices into an engine; a test then runs ComputeDistances and reads the lower triangle
 * back. The engine holds pointers into the fixture, so the fixture must stay in place while the
 * engine is used. A pack changed after construction is handed over again with SetDistPack before
 * the run. Later tests cover the overall mean, the composition measures and the bootstrap's copy
 * of the engine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/EOrvaError.h"
#include "core/MResidueCodes.h"
#include "engines/distance/MAminoDist.h"
#include "engines/distance/MBootstrapTreeThreads.h"

namespace orva::testing {
namespace {

// Owns all that the engine points to. Moving a fixture would leave the engine with the addresses
// of the old Pack, D and V, which is why helpers pass it around by unique_ptr. Engine is declared
// last and so is destroyed first, while its data still exist.
struct TAminoFixture {
  std::vector<std::vector<std::uint8_t>> Codes;
  TDistPack Pack;
  PDistanceMatrix D, V;
  std::unique_ptr<TAminoDist> Engine = std::make_unique<TAminoDist>();

  // Needs at least one sequence, since the number of sites is read from Codes[0], and all
  // sequences must have that length.
  TAminoFixture(const std::vector<std::string>& Seqs, std::initializer_list<TDistType> Types, double Gamma = 0.0) {
    for (const std::string& s : Seqs) {
      std::vector<std::uint8_t> c;
      for (char ch : s) c.push_back(static_cast<std::uint8_t>(AminoAcidCharToIndex(ch)));
      Codes.push_back(std::move(c));
    }
    Pack.AddType(gdAmino);
    for (TDistType t : Types) Pack.AddType(t);
    // A type list that names no computation gets the pairwise one; a list with gdOverallMean is
    // meant to keep its own.
    if (Pack.ComputationType() == gdNone) Pack.AddType(gdPairwise);
    Pack.GammaParameter = Gamma;
    TAminoDist& e = *Engine;
    e.SetDistPack(&Pack);
    // These are raw pointers into Codes, so the coded sequences may not be changed or freed before
    // the last run.
    for (const auto& c : Codes) e.Seqs.push_back(c.data());
    e.NoOfSeqs = static_cast<int>(Codes.size());
    e.NoOfSites = static_cast<int>(Codes[0].size());
    D = CreateDistanceMatrix(e.NoOfSeqs, false);
    V = CreateDistanceMatrix(e.NoOfSeqs, false);
    e.DistMat = &D;
    e.VarMat = &V;
  }
  // Row first, with the row above the column: the defaults 1 and 0 address the single pair of a
  // two-sequence fixture.
  double Dist(int i = 1, int j = 0) const { return D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; }
  double Var(int i = 1, int j = 0) const { return V[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; }
};

// A pair of sequences from runs of (first residue, second residue, count).
std::vector<std::string> Pair(const std::vector<std::tuple<char, char, int>>& Runs) {
  std::string a, b;
  // Both strings grow by n in each run, so they stay equally long. Runs {A, C, 98} and {K, K, 2}
  // give 100 sites with 98 differences, p = 0.98.
  for (const auto& [x, y, n] : Runs) {
    a.append(static_cast<std::size_t>(n), x);
    b.append(static_cast<std::size_t>(n), y);
  }
  return {a, b};
}

// Must stay above kSaturated, which is built from it during static initialisation in order of
// definition. There the second sequence is shifted by one residue over the first 20 sites and by
// three over the next 20, giving 40 differences in 40 sites.
const std::string kAll = "ACDEFGHIKLMNPQRSTVWY";
// Twenty residues against a shift of them: every site differs.
const std::vector<std::string> kSaturated = {kAll + kAll, kAll.substr(1) + "A" + kAll.substr(3) + "ACD"};

TEST(AminoModels, TablesReproduceTheRateMatrixAndTheStatedSpectra) {
  // The eigenvalues and frequencies of the published 1-PAM matrices (model order).
  const std::array<double, 20> jttLambda = {0, -0.00703112, -0.00648434, -0.0060865, -0.00551443, -0.00772664,
                                            -0.00864341, -0.0106208, -0.00996555, -0.0116718, -0.0122224,
                                            -0.0045892, -0.0131037, -0.014048, -0.00317058, -0.00347935,
                                            -0.0153117, -0.0160212, -0.0179915, -0.0189119};
  const std::array<double, 20> jttPi = {0.077, 0.051, 0.043, 0.052, 0.020, 0.041, 0.062, 0.074, 0.023, 0.052,
                                        0.091, 0.059, 0.024, 0.040, 0.051, 0.069, 0.059, 0.014, 0.032, 0.066};
  const std::array<double, 20> dayLambda = {0, -0.00235075, -0.00270199, -0.00293161, -0.00426249, -0.00539598,
                                            -0.00714117, -0.00739284, -0.00778176, -0.00810032, -0.008753,
                                            -0.0104823, -0.0110959, -0.0129862, -0.0134204, -0.015526, -0.0165876,
                                            -0.0174893, -0.0193328, -0.0220635};
  const std::array<double, 20> dayPi = {0.0876833, 0.0405129, 0.0408785, 0.047716, 0.032471, 0.0378461, 0.0504934,
                                        0.0898249, 0.0328589, 0.0357514, 0.0852464, 0.0791031, 0.0148824, 0.041001,
                                        0.0515803, 0.069755, 0.0583276, 0.00931265, 0.0317154, 0.0630397};
  struct TCase {
    const char* Name;
    const TAminoModelTables& T;
    std::array<double, 20> Lambda, Pi;
  };
  for (const TCase& c : {TCase{"JTT", JTTTables(), jttLambda, jttPi}, TCase{"Dayhoff", DayhoffTables(), dayLambda, dayPi}}) {
    SCOPED_TRACE(c.Name);
    const TAminoModelTables& t = c.T;
    // The stated eigenvalues are not in sorted order, so both lists are sorted on copies and
    // compared by rank; t.Lambda itself keeps the order that matches the rows of U.
    std::array<double, 20> ours = t.Lambda, stated = c.Lambda;
    std::sort(ours.begin(), ours.end());
    std::sort(stated.begin(), stated.end());
    // Ascending order puts the zero eigenvalue last, at index 19. The loop stops before it because
    // the ratio would be 0 / 0.
    for (int k = 0; k < 19; ++k) EXPECT_NEAR(ours[k] / stated[k], 1.0, 0.04) << k;
    EXPECT_DOUBLE_EQ(t.Lambda[0], 0.0);
    for (int a = 0; a < 20; ++a) {
      EXPECT_NEAR(t.Pi[a], c.Pi[a], 0.002) << a;
      // Row 0 belongs to the eigenvalue 0, the only term that does not decay with time. With
      // U[0][a] = Pi[a], the joint distribution tends to Pi[a] * Pi[b], that is, to independent
      // residues.
      EXPECT_NEAR(t.U[0][a], t.Pi[a], 1e-12);
    }
    // One PAM: 0.01 expected substitutions per unit of time.
    double rate = 0;
    for (int a = 0; a < 20; ++a) rate -= t.Pi[a] * t.Q[a][a];
    EXPECT_NEAR(rate, 0.01, 1e-15);
    for (int a = 0; a < 20; ++a)
      for (int b = 0; b < 20; ++b) {
        // The sum is the slope at time 0 of the joint distribution f(t) used below. Dividing by
        // Pi[a] turns it into the rate from a to b, which must give back Q.
        double q = 0;
        for (int k = 0; k < 20; ++k) q += t.U[k][a] * t.U[k][b] * t.Lambda[k];
        EXPECT_NEAR(q / t.Pi[a], t.Q[a][b], 1e-12);
      }
    // f(t) is a joint distribution with margins pi.
    for (double time : {0.0, 7.5, 80.0, 400.0}) {
      double total = 0;
      for (int a = 0; a < 20; ++a) {
        double row = 0;
        for (int b = 0; b < 20; ++b) {
          double f = 0;
          for (int k = 0; k < 20; ++k) f += t.U[k][a] * t.U[k][b] * std::exp(t.Lambda[k] * time);
          row += f;
          // At time 0 every exponential is 1 and nothing has changed yet, so the joint
          // distribution must be diagonal with Pi on it.
          if (time == 0.0) {
            EXPECT_NEAR(f, a == b ? t.Pi[a] : 0.0, 1e-12);
          }
        }
        EXPECT_NEAR(row, t.Pi[a], 1e-12);
        total += row;
      }
      EXPECT_NEAR(total, 1.0, 1e-12);
    }
  }
}

// Every edge case of the amino-acid models as one table: the value, or the code of the failure.
struct TEdgeCase {
  const char* Name;
  std::vector<std::string> Seqs;
  std::vector<TDistType> Types;
  double Gamma;
  double Expected;  // NAN: the pair fails with Code
  // Compared with the help context only when the pair fails. A 0 beside a NAN is therefore a real
  // expectation, a failure without a context, while beside a number it is not read.
  int Code;
};

TEST(AminoDistEdges, ModelsAtTheirLimits) {
  // Residue frequencies are 1/2, 1/3 and 1/6, so the test-random case expects 1 - (1/4 + 1/9 +
  // 1/36) = 0.611 although no site differs.
  const auto identical = Pair({{'A', 'A', 30}, {'L', 'L', 20}, {'W', 'W', 10}});
  // This pair and the next lie on either side of the Poisson limit: 1 - p = 0.02 still gives -ln
  // 0.02 = 3.912, whereas 1 - p = 0.01 is refused.
  const auto p98 = Pair({{'A', 'C', 98}, {'K', 'K', 2}});
  const auto p99 = Pair({{'A', 'C', 99}, {'K', 'K', 1}});
  // In the all-A pair the heterogeneous term is 1 - 40 * 40 / 1600 = 0, so p / b' would be 0 / 0.
  // The gapped pair shares no site: that is a valid answer of 0 when common sites are asked for,
  // and a failure when a proportion is.
  const std::vector<TEdgeCase> cases = {
      {"identical, differences", identical, {gdNoOfDiff}, 0, 0.0, 0},
      {"identical, p", identical, {gdPropDist}, 0, 0.0, 0},
      {"identical, Poisson", identical, {gdPoisson}, 0, 0.0, 0},
      {"identical, equal input", identical, {gdEqualInput}, 0, 0.0, 0},
      {"identical, JTT", identical, {gdJones}, 0, 0.000001, 0},
      {"identical, Dayhoff", identical, {gdDayhoff}, 0, 0.000001, 0},
      {"identical, JTT with gamma", identical, {gdJones, gdGamma}, 1, 0.000001, 0},
      {"identical, test random", identical, {gdTestRandom}, 0, 1.0 - (0.25 + 4.0 / 36 + 1.0 / 36), 0},
      {"Poisson at p = 0.98", p98, {gdPoisson}, 0, -std::log(0.02), 0},
      {"Poisson at p = 0.99", p99, {gdPoisson}, 0, NAN, 4516},
      {"gamma Poisson at p = 0.99", p99, {gdPoisson, gdGamma}, 1, NAN, 4503},
      {"gamma 0 is 5000", p98, {gdPoisson, gdGamma}, 0, 5000 * (std::pow(0.02, -1 / 5000.0) - 1), 0},
      // Two residues only: b = 0.5, and p = 0.5 leaves 1 - p/b = 0.
      {"equal input at b = p", Pair({{'A', 'C', 50}, {'A', 'A', 25}, {'C', 'C', 25}}), {gdEqualInput}, 0, NAN, 4522},
      {"heterogeneous b' = 0", Pair({{'A', 'A', 40}}), {gdEqualInput, gdHetero}, 0, NAN, 4522},
      // Estimates that diverge fail with code 4523, which travels without a help context.
      {"Dayhoff diverges", kSaturated, {gdDayhoff}, 0, NAN, 0},
      {"JTT of a saturated pair stays finite", Pair({{'W', 'C', 10}, {'C', 'W', 10}}), {gdJones}, 0, 3.81095485534, 0},
      {"Dayhoff with gamma diverges", kSaturated, {gdDayhoff, gdGamma}, 1, NAN, 0},
      {"common sites without any", {"AC--", "--DE"}, {gdPropDist, gdCommonSites}, 0, 0.0, 0},
      {"no common site", {"AC--", "--DE"}, {gdPropDist}, 0, NAN, 4511},
  };
  for (const TEdgeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The case's types come as a vector, which the constructor cannot take, so they are added
    // afterwards. SetDistPack is repeated because the engine was first given the pack without the
    // model.
    auto make = [&] {
      auto f = std::make_unique<TAminoFixture>(c.Seqs, std::initializer_list<TDistType>{}, c.Gamma);
      for (TDistType t : c.Types) f->Pack.AddType(t);
      f->Engine->SetDistPack(&f->Pack);
      return f;
    };
    auto f = make();
    if (std::isnan(c.Expected)) {
      try {
        f->Engine->ComputeDistances();
        ADD_FAILURE() << "computed " << f->Dist();
      } catch (const EOrvaError& e) {
        EXPECT_FALSE(e.Message().empty());
        EXPECT_EQ(e.HelpContext(), c.Code) << e.Message();
        // Only the start of the text is compared. It counts sequences from 1, so matrix cell
        // [1][0] is reported as (2,1).
        if (c.Code == 4511) {
          EXPECT_EQ(e.Message().rfind("No common sites were found for the sequence pair (2,1). If you selected", 0), 0u);
        }
      }
      // The same pair again on a fresh engine, untouched by the failed run. With AbortOnInvalid
      // off, the failure has to show as InvalidDistValue in the matrix instead of an exception.
      f = make();
      f->Engine->AbortOnInvalid = false;
      f->Engine->ComputeDistances();
      EXPECT_EQ(f->Dist(), InvalidDistValue);
    } else {
      f->Engine->ComputeDistances();
      // The tolerance is absolute up to a distance of 1 and relative above it: 1e-10 at 0.5, about
      // 3.8e-10 at 3.81.
      EXPECT_NEAR(f->Dist(), c.Expected, 1e-10 * std::max(1.0, c.Expected));
    }
  }
}

TEST(AminoDistEdges, IdenticalPairsConvergeAtTheLowerBound) {
  TAminoFixture f(Pair({{'A', 'A', 30}, {'L', 'L', 20}}), {gdJones});
  f.Engine->ComputeDistances();
  // At least one pass shows that the iterative estimate really ran; fewer than 100 shows that it
  // settles even though a pair without differences pushes it to its lower bound.
  EXPECT_GT(f.Engine->EmpiricalPasses, 0);
  EXPECT_LT(f.Engine->EmpiricalPasses, 100);
}

TEST(AminoDistCounting, WeightsMultiplyCountsButNotTheTestRandomCounts) {
  // Site weights 2, 0, 1, 3 against the sites repeated that often.
  const std::vector<std::string> seqs = {"ACDKLMNPST", "ACEWLMNPSS"};
  const std::vector<int> weights = {2, 0, 1, 3, 1, 2, 1, 1, 3, 1};
  std::vector<std::string> repeated(2);
  // Site 0 is written twice, site 1 dropped, site 2 written once and site 3 three times, so the
  // first sequence becomes AADKKKLMMNPSSST. Its 15 sites equal the sum of the weights.
  for (std::size_t s = 0; s < weights.size(); ++s)
    for (int k = 0; k < weights[s]; ++k)
      for (int q = 0; q < 2; ++q) repeated[q] += seqs[q][s];
  for (TDistType model : {gdNoOfDiff, gdPropDist, gdPoisson, gdEqualInput, gdJones, gdDayhoff}) {
    SCOPED_TRACE(DistTypeName(model));
    TAminoFixture w(seqs, {model, gdAnalyticalVar});
    w.Engine->SiteFreq = weights;
    // This is the number of weights, one for each site as stored, and not their sum of 15.
    w.Engine->SiteFreqCount = 10;
    w.Engine->ComputeDistances();
    TAminoFixture r(repeated, {model, gdAnalyticalVar});
    r.Engine->ComputeDistances();
    EXPECT_NEAR(w.Dist(), r.Dist(), 1e-12);
    // Equal input has no analytical variance and leaves the invalid marker, so the variances are
    // compared only where the repeated data give one.
    if (IsValidDist(r.Var())) {
      EXPECT_NEAR(w.Var(), r.Var(), 1e-12);
    }
    EXPECT_EQ(w.Engine->ResidueCountA, r.Engine->ResidueCountA);
  }
  TAminoFixture t(seqs, {gdTestRandom});
  t.Engine->SiteFreq = weights;
  t.Engine->SiteFreqCount = 10;
  t.Engine->ComputeDistances();
  // Each compared site once per sequence, whatever its weight (weight 0 included).
  EXPECT_EQ(t.Engine->TestRandomCount[0], 2);   // A
  EXPECT_EQ(t.Engine->TestRandomCount[1], 2);   // C
  EXPECT_EQ(t.Engine->TestRandomCount[8], 1);   // K
  EXPECT_EQ(t.Engine->TestRandomCount[15], 3);  // S
  // L = 15, d = 1 + 3 + 1; S = 20 residues: A 2, C 2, D, E, K, W, T 1 each, L M N P 2 each, S 3.
  const double p = 5.0 / 15.0;
  // Weights enter p but not the residue frequencies. Six residues seen twice give 24, five seen
  // once give 5 and S gives 9, so the expected value is 0.6667 - 38 / 400 = 0.5717.
  EXPECT_NEAR(t.Dist(), (1 - p) - (4.0 * 6 + 1 * 5 + 9) / 400.0, 1e-12);
}

TEST(AminoDistModels, ClosedFormsAndVariancesOfOnePair) {
  // L = 40, d = 10; residue counts A: A 20 L 10 K 10, B: A 15 L 10 K 5 C 5 W 5.
  const auto seqs = Pair({{'A', 'A', 15}, {'A', 'C', 5}, {'L', 'L', 10}, {'K', 'K', 5}, {'K', 'W', 5}});
  const double L = 40, p = 0.25, a = 0.7;
  // Frequencies are pooled over both sequences, 80 residues in all, which gives b = 0.703125.
  const double b = 1 - (std::pow(35 / 80.0, 2) + std::pow(20 / 80.0, 2) + std::pow(15 / 80.0, 2) + 2 * std::pow(5 / 80.0, 2));
  // Here each residue's count in one sequence is multiplied by its count in the other: 1 - 450 /
  // 1600 = 0.71875. In the expected values below it replaces b only inside the logarithm or power;
  // the factor in front stays b.
  const double bh = 1 - (20.0 * 15 + 10 * 10 + 10 * 5) / (L * L);
  struct TCase {
    const char* Name;
    std::vector<TDistType> Types;
    double D, V;
  };
  const std::vector<TCase> cases = {
      {"differences", {gdNoOfDiff}, 10, L * p * (1 - p)},
      {"p", {gdPropDist}, p, p * (1 - p) / L},
      {"Poisson", {gdPoisson}, -std::log(1 - p), p / ((1 - p) * L)},
      {"gamma Poisson", {gdPoisson, gdGamma}, a * (std::pow(1 - p, -1 / a) - 1), p * std::pow(1 - p, -(2 / a + 1)) / L},
      {"equal input", {gdEqualInput}, -b * std::log(1 - p / b), InvalidDistValue},
      {"gamma equal input", {gdEqualInput, gdGamma}, a * b * (std::pow(1 - p / b, -1 / a) - 1), InvalidDistValue},
      {"heterogeneous equal input", {gdEqualInput, gdHetero}, -b * std::log(1 - p / bh), InvalidDistValue},
      {"gamma heterogeneous", {gdEqualInput, gdHetero, gdGamma}, a * b * (std::pow(1 - p / bh, -1 / a) - 1), InvalidDistValue},
      {"common sites", {gdPropDist, gdCommonSites}, L, InvalidDistValue},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The shape 0.7 is set for every case, so the cases without gdGamma also prove that the plain
    // formulas ignore it.
    TAminoFixture f(seqs, {gdAnalyticalVar}, a);
    for (TDistType t : c.Types) f.Pack.AddType(t);
    f.Engine->SetDistPack(&f.Pack);
    f.Engine->ComputeDistances();
    EXPECT_NEAR(f.Dist(), c.D, 1e-12);
    EXPECT_NEAR(f.Var(), c.V, 1e-12);
  }
}

TEST(AminoDistModels, LargeShapeApproachesThePlainEstimate) {
  const auto seqs = Pair({{'A', 'A', 30}, {'A', 'S', 6}, {'L', 'I', 4}, {'K', 'R', 5}, {'W', 'W', 5}, {'D', 'E', 3}});
  for (TDistType model : {gdJones, gdDayhoff}) {
    TAminoFixture plain(seqs, {model});
    plain.Engine->ComputeDistances();
    // With shape 5000 the rates are almost equal among sites, so the estimate must fall back to
    // the plain one. Shape 0.5 spreads the rates widely, and the same differences then stand for
    // more hidden changes.
    TAminoFixture gamma(seqs, {model, gdGamma}, 5000);
    gamma.Engine->ComputeDistances();
    EXPECT_NEAR(gamma.Dist(), plain.Dist(), 1e-4);
    TAminoFixture shape(seqs, {model, gdGamma}, 0.5);
    shape.Engine->ComputeDistances();
    EXPECT_GT(shape.Dist(), plain.Dist());
  }
}

TEST(AminoDistMeans, OverallMeanAndBootstrapVarianceOfAminoAcidDistances) {
  const std::vector<std::string> seqs = {"ACDEFGHIKLMNPQRSTVWY", "ACDEFGHIKLMNPQRSTVWF", "ACDEWGHIKLMNPQRSAVWF",
                                         "SCDEWGHIRLMNPQRSAVWF"};
  TAminoFixture pairs(seqs, {gdJones});
  pairs.Engine->ComputeDistances();
  double sum = 0;
  for (int i = 1; i < 4; ++i)
    for (int j = 0; j < i; ++j) sum += pairs.Dist(i, j);
  TAminoFixture mean(seqs, {gdJones, gdOverallMean, gdBootstrapVar});
  mean.Pack.BootReps = 50;
  // BootReps was changed after the constructor had attached the pack, so the pack is attached
  // again.
  mean.Engine->SetDistPack(&mean.Pack);
  double m = 0, v = 0;
  mean.Engine->MeanDist = &m;
  mean.Engine->MeanVar = &v;
  mean.Engine->ComputeDistances();
  // Four sequences make six pairs, and the overall mean is their plain average.
  EXPECT_NEAR(m, sum / 6, 1e-12);
  EXPECT_GT(v, 0.0);
  // The same on two threads.
  TAminoFixture again(seqs, {gdJones, gdOverallMean, gdBootstrapVar});
  again.Pack.BootReps = 50;
  again.Engine->SetDistPack(&again.Pack);
  again.Engine->NoOfThreads = 2;
  double m2 = 0, v2 = 0;
  again.Engine->MeanDist = &m2;
  again.Engine->MeanVar = &v2;
  again.Engine->ComputeDistances();
  // The work is split differently but the variance must match, so a replicate's draws may depend
  // neither on the thread that takes it nor on the order of finishing.
  EXPECT_DOUBLE_EQ(m2, m);
  EXPECT_DOUBLE_EQ(v2, v);
}

TEST(AminoDistComposition, CompositionDistanceAndDisparityIndexOfAPair) {
  // A: A 6, C 2; B: A 4, C 2, D 2; d = 2 (two A against D), L = 8.
  const auto seqs = Pair({{'A', 'A', 4}, {'A', 'D', 2}, {'C', 'C', 2}});
  TAminoFixture comp(seqs, {gdNoOfDiff, gdCompositionDistance});
  comp.Engine->ComputeDistances();
  // Sum over residues of (nA - nB)^2 / 2: A (6 - 4)^2 / 2 + D (0 - 2)^2 / 2 = 4.
  EXPECT_NEAR(comp.Dist(), 4.0 / 8, 1e-12);
  TAminoFixture disp(seqs, {gdNoOfDiff, gdDisparityIndex});
  disp.Engine->ComputeDistances();
  // The differences are taken off the composition sum before dividing by the sites, which gives
  // 0.25 here.
  EXPECT_NEAR(disp.Dist(), (4.0 - 2) / 8, 1e-12);
  TAminoFixture same(Pair({{'A', 'A', 4}, {'C', 'C', 2}}), {gdNoOfDiff, gdDisparityIndex});
  same.Engine->ComputeDistances();
  EXPECT_DOUBLE_EQ(same.Dist(), 0.0);
}

TEST(AminoDistBootstrap, TheBootstrapCopiesTheAminoEngine) {
  TAminoFixture f({"ACDEFGHIK", "ACDEFGHIR", "ACDEWGHLR"}, {gdJones});
  PDistanceMatrix m = CreateDistanceMatrix(3, false);
  TSeqDistBootComputer boot(*f.Engine, &m);
  // The clone must still be an amino-acid engine with the JTT option. It writes to m and not to
  // the fixture's D, so the two results can be compared.
  auto copy = boot.Clone(&m);
  // Unit weights over the 9 sites stand for the data as they are, so the clone must reproduce the
  // unweighted distance.
  const std::vector<int> weights(9, 1);
  ASSERT_TRUE(copy->Compute(weights));
  f.Engine->ComputeDistances();
  EXPECT_NEAR(m[2][0], f.Dist(2, 0), 1e-15);
}

}  // namespace
}  // namespace orva::testing
