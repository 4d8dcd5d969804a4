/*
 * Exercises TDistPack, a list of distance flags kept in the first Count slots of DistTypes with a
 * few numbers beside them. Option texts are fed to ReadOptions and the resulting flags and numbers
 * compared, while packs filled through AddType check the answers derived from the flags, such as
 * the model or whether gamma rates apply. Further tests fix which fields Reset keeps and the exact
 * bytes of the binary record. Damaged records must be refused without changing the flags already
 * held.
 */
#include "analysis/options/MDistPack.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/MBinaryStream.h"
#include "tests/analysis/options/RecordTestHelpers.h"

namespace orva {
namespace {

// Only the used slots; the ReadOptions test checks separately that the others are gdNone.
std::vector<TDistType> Held(const TDistPack& p) { return {p.DistTypes.begin(), p.DistTypes.begin() + p.Count}; }

// One call of ReadOptions, with options as Name=Value texts, and the flags it must leave. IsCoding
// matters for amino acid distances: coding data adds gdThreeNuc before gdAmino, protein data does
// not.
struct TReadCase {
  const char* Label;
  TDistTreeDlgOption Op;
  TStringList Options;
  bool IsCoding;
  std::vector<TDistType> Flags;  // in slot order
};

// The operation's own flags come first, so two unknown texts under dtdoMLTree still leave
// gdPairwise. Many rows are near misses that pin down the matching: the hypothesis text needs two
// blanks before the >, and option names, substitution types and variance methods must match in
// case, whereas the rates and pattern values are trimmed and compared in any case.
const TReadCase kReadCases[] = {
    {"nucleotide K2P", dtdoPairwiseDist,
     {"Substitutions Type=Nucleotide", "Model/Method=Kimura 2-parameter model", "Substitutions to Include=d: Transitions + Transversions"},
     false, {gdPairwise, gdOneNuc, gdKimura2para}},
    {"scope option after the operation's scope", dtdoNJTree,
     {"Scope=Overall Average", "Substitutions Type=Nucleotide", "Substitutions to Include=s: Transitions only"},
     false, {gdPairwise, gdOverallMean, gdOneNuc, gdNucTsOnly}},
    {"amino acid from coding data is translated", dtdoWithinGroupMean,
     {"Substitutions Type=Amino acid", "Model/Method=Poisson model"}, true, {gdWithinGroupMean, gdThreeNuc, gdAmino, gdPoisson}},
    {"amino acid from protein data", dtdoWithinGroupMean,
     {"Substitutions Type=Amino acid", "Model/Method=Poisson model"}, false, {gdWithinGroupMean, gdAmino, gdPoisson}},
    {"codon test with hypothesis", dtdoSelectionZTest,
     {"Test Hypothesis (HA: alternative)=Positive selection (HA: dN  > dS)", "Substitutions Type=Syn-Nonsynonymous",
      "Model/Method=Nei-Gojobori method (Jukes-Cantor)"},
     true, {gdZSelectionTest, gdPosSelTest, gdThreeNuc, gdSynNonSyn, gdNeiGojobori, gdJukesCantor}},
    {"one blank before > is not the hypothesis text", dtdoSelectionZTest,
     {"Test Hypothesis (HA: alternative)=Positive selection (HA: dN > dS)"}, true, {gdZSelectionTest}},
    {"disparity index counts differences", dtdoDisparityIndex, {"Substitutions Type=Nucleotide"}, false,
     {gdDisparityIndex, gdNoOfDiff, gdOneNuc}},
    {"names are case-sensitive", dtdoPairwiseDist, {"model/method=Kimura 2-parameter model", "Substitutions Type=nucleotide"},
     false, {gdPairwise}},
    {"gamma and invariant, trimmed and any case", dtdoPairwiseDist,
     {"Model/Method=Tajima-Nei model", "Rates among Sites=  GAMMA DISTRIBUTED WITH INVARIANT SITES (G+I) "}, false,
     {gdPairwise, gdTajimaNei, gdGamma, gdInvar}},
    {"invariant only", dtdoPairwiseDist, {"Rates among Sites=Has Invariant Sites (I)"}, false, {gdPairwise, gdInvar}},
    {"uniform rates", dtdoPairwiseDist, {"Rates among Sites=Uniform rates"}, false, {gdPairwise}},
    {"heterogeneous pattern, trimmed and any case", dtdoPairwiseDist, {"Pattern among Lineages= different (heterogeneous)"},
     false, {gdPairwise, gdHetero}},
    {"homogeneous pattern", dtdoPairwiseDist, {"Pattern among Lineages=Same (Homogeneous)"}, false, {gdPairwise}},
    {"bootstrap variance", dtdoPairwiseDist,
     {"Variance Estimation Method=Bootstrap method", "No. of Bootstrap Replications=500"}, false, {gdPairwise, gdBootstrapVar}},
    {"variance method is case-sensitive", dtdoPairwiseDist,
     {"Variance Estimation Method=bootstrap method", "No. of Monte Carlo Replications=10"}, false, {gdPairwise}},
    {"analytical variance", dtdoPairwiseDist, {"Variance Estimation Method=Analytical method"}, false,
     {gdPairwise, gdAnalyticalVar}},
    {"Monte Carlo test", dtdoSelectionExactTest, {"No. of Monte Carlo Replications=200"}, true, {gdExactTest, gdMonteCarloTest}},
    {"flags held once", dtdoPairwiseDist, {"Scope=In Sequence Pairs", "Model/Method=p-distance", "Substitutions to Include=p-distance"},
     false, {gdPairwise, gdPropDist}},
    {"unknown texts add nothing", dtdoMLTree, {"Model/Method=No such model", "Scope=Everything"}, false, {gdPairwise}},
};

TEST(TDistPack, ReadOptionsCases) {
  for (const TReadCase& c : kReadCases) {
    TDistPack p;
    p.ReadOptions(c.Op, c.Options, c.IsCoding, "Standard");
    EXPECT_EQ(Held(p), c.Flags) << c.Label;
    // Slots past Count must be empty, as other tests compare the whole array. ASSERT stops at the
    // first bad slot instead of reporting each one.
    for (int i = p.Count; i < TDistPack::kMaxTypes; ++i) ASSERT_EQ(p.DistTypes[i], gdNone) << c.Label;
  }
}

TEST(TDistPack, ReadOptionsNumbers) {
  struct TCase {
    TStringList Options;
    // A number is read only if the option it belongs to is chosen. With gamma rates on, "abc"
    // gives -1.0 and "4.5", not being a whole number, gives -1 categories; without gamma rates a
    // parameter of 2.0 is ignored and the field stays 0.0.
    double Gamma;
    int Categories;
    // 1000 is the value of an untouched pack. Once bootstrap or Monte Carlo is asked for, a
    // missing or unreadable count gives -1, not the default.
    int BootReps;
    // The ratio is taken only for the modified Nei-Gojobori method: 2.5 is stored there but
    // ignored for the plain method, which keeps -1.0.
    double InaR;
    int SeedLimit;  // 0: seed untouched (1)
  } cases[] = {
      {{"Rates among Sites=Gamma Distributed (G)", "Gamma Parameter=0.75", "No of Discrete Gamma Categories=4"}, 0.75, 4, 1000, -1.0, 0},
      {{"Rates among Sites=Gamma Distributed (G)", "Gamma Parameter=abc", "No of Discrete Gamma Categories=4.5"}, -1.0, -1, 1000, -1.0, 0},
      {{"Gamma Parameter=2.0", "No of Discrete Gamma Categories=6"}, 0.0, 0, 1000, -1.0, 0},
      {{"Variance Estimation Method=Bootstrap method", "No. of Bootstrap Replications=250"}, 0.0, 0, 250, -1.0, 100},
      {{"Variance Estimation Method=Bootstrap method"}, 0.0, 0, -1, -1.0, 100},
      {{"No. of Monte Carlo Replications=x"}, 0.0, 0, -1, -1.0, 1000},
      {{"Model/Method=Modified Nei-Gojobori method (Proportion)", "Fixed Transition/Transversion Ratio=2.5"}, 0.0, 0, 1000, 2.5, 0},
      {{"Model/Method=Modified Nei-Gojobori method (Proportion)"}, 0.0, 0, 1000, -1.0, 0},
      {{"Model/Method=Nei-Gojobori method (Proportion)", "Fixed Transition/Transversion Ratio=2.5"}, 0.0, 0, 1000, -1.0, 0},
  };
  for (const TCase& c : cases) {
    TDistPack p;
    p.ReadOptions(dtdoPairwiseDist, c.Options, true, "Standard");
    EXPECT_DOUBLE_EQ(p.GammaParameter, c.Gamma) << c.Options[0];
    EXPECT_EQ(p.NoOfGammaCategories, c.Categories) << c.Options[0];
    EXPECT_EQ(p.BootReps, c.BootReps) << c.Options[0];
    EXPECT_DOUBLE_EQ(p.InaRValue, c.InaR) << c.Options[0];
    // The seed is drawn at random, so only its range can be checked: 0 to 99 for bootstrap, 0 to
    // 999 for Monte Carlo. Other cases keep the initial 1.
    if (c.SeedLimit == 0) EXPECT_EQ(p.RandSeed, 1);
    else EXPECT_TRUE(p.RandSeed >= 0 && p.RandSeed < c.SeedLimit) << p.RandSeed;
  }
}

TEST(TDistPack, GeneticCodeFromOptionsOrMainWindow) {
  // "Not Applicable" counts as no choice, just like a missing option; both fall back to the code
  // passed as the last argument.
  struct TCase {
    TStringList Options;
    std::string Expected;
  } cases[] = {
      {{"Genetic Code Table=Vertebrate Mitochondrial"}, "Vertebrate Mitochondrial"},
      {{"Genetic Code Table=Not Applicable"}, "Yeast Mitochondrial"},
      {{}, "Yeast Mitochondrial"},
  };
  for (const TCase& c : cases) {
    TDistPack p;
    p.ReadOptions(dtdoPairwiseDist, c.Options, true, "Yeast Mitochondrial");
    EXPECT_EQ(p.GeneticCode, c.Expected);
  }
  // A pack that has read nothing still answers with a text for its genetic code.
  TDistPack empty;
  EXPECT_EQ(empty.GetGeneticCode(), "N/A");
}

TEST(TDistPack, DerivedProperties) {
  struct TCase {
    std::vector<TDistType> Flags;
    // A pack may hold several flags that fit one question, and the order of adding does not settle
    // it: gdCommonSites wins over gdAll although added first, gdOverallMean over gdWithinGroupMean
    // although added last. Model and correction usually agree, but for gdSynNonSyn the model is
    // gdNeiGojobori and the correction gdJukesCantor.
    TDistType Model, Correction, Component, Computation, Var, Selection;
  } cases[] = {
      {{gdOneNuc}, gdNone, gdNone, gdNone, gdNone, gdNone, gdNone},
      {{gdOneNuc, gdKimura2para, gdJukesCantor, gdAll, gdPairwise}, gdJukesCantor, gdJukesCantor, gdAll, gdPairwise, gdNone, gdNone},
      {{gdSynNonSyn, gdNeiGojobori, gdJukesCantor, gdSynOnly, gdZSelectionTest, gdExactTest}, gdNeiGojobori, gdJukesCantor,
       gdSynOnly, gdNone, gdNone, gdExactTest},
      {{gdAmino, gdZSelectionTest, gdCommonSites, gdAll, gdWithinGroupMean, gdOverallMean}, gdNone, gdNone, gdCommonSites,
       gdOverallMean, gdNone, gdNone},
      {{gdAmino, gdPoisson, gdMonteCarloTest, gdAnalyticalVar}, gdPoisson, gdPoisson, gdNone, gdNone, gdAnalyticalVar, gdNone},
      {{gdAlleleFreqDist, gdOneNuc, gdRogersDist, gdAll}, gdAlleleFreqDist, gdAlleleFreqDist, gdRogersDist, gdNone, gdNone, gdNone},
  };
  for (const TCase& c : cases) {
    TDistPack p;
    for (TDistType t : c.Flags) p.AddType(t);
    EXPECT_EQ(p.DistModel(), c.Model) << DistTypeName(c.Flags[0]);
    EXPECT_EQ(p.DistCorrection(), c.Correction) << DistTypeName(c.Flags[0]);
    EXPECT_EQ(p.DistComponent(), c.Component) << DistTypeName(c.Flags[0]);
    EXPECT_EQ(p.ComputationType(), c.Computation) << DistTypeName(c.Flags[0]);
    EXPECT_EQ(p.VarType(), c.Var) << DistTypeName(c.Flags[0]);
    EXPECT_EQ(p.SelectionTestType(), c.Selection) << DistTypeName(c.Flags[0]);
  }
}

TEST(TDistPack, ApplicabilityQuestions) {
  struct TCase {
    std::vector<TDistType> Flags;
    // The component counts as well as the model. gdTajimaNei allows a heterogeneous pattern, but
    // adding gdNucRatioTsTv takes that away while gamma stays possible.
    bool Hetero, Gamma, LikelihoodModel, AnalyticalVar, SeparateTsTv;
  } cases[] = {
      {{gdOneNuc, gdTajimaNei, gdPairwise}, true, true, true, true, false},
      {{gdOneNuc, gdTajimaNei, gdNucRatioTsTv, gdPairwise}, false, true, true, true, false},
      {{gdOneNuc, gdLogDet, gdCommonSites, gdPairwise}, false, false, false, false, false},
      {{gdOneNuc, gdHKY, gdOverallMean}, false, false, true, false, true},
      {{gdAmino, gdEqualInput, gdHetero, gdPairwise}, true, true, true, false, true},
      {{gdAmino, gdWAGPi, gdPairwise}, false, false, true, false, true},
      {{gdSynNonSyn, gdNeiGojobori, gdSynOnly, gdPairwise}, false, false, false, true, true},
      {{gdSynNonSyn, gdLWL, gdNoOfSynSites, gdPairwise}, false, false, false, false, true},
  };
  for (const TCase& c : cases) {
    TDistPack p;
    for (TDistType t : c.Flags) p.AddType(t);
    // The second flag is the model in these rows, so each row needs at least two flags.
    const std::string label = DistTypeName(c.Flags[1]);
    EXPECT_EQ(p.CanUseHeteroPattern(), c.Hetero) << label;
    EXPECT_EQ(p.CanUseGamma(), c.Gamma) << label;
    EXPECT_EQ(p.IsLikelihoodModel(), c.LikelihoodModel) << label;
    EXPECT_EQ(p.CanUseAnalyticalVar(), c.AnalyticalVar) << label;
    EXPECT_EQ(p.CanSeparateTsTv(), c.SeparateTsTv) << label;
    // Both the operation and the model must qualify: under dtdoMLTree the answer follows the
    // model, under dtdoNJTree it is false even for a likelihood model.
    EXPECT_EQ(p.IsLikelihoodOperation(dtdoMLTree), c.LikelihoodModel) << label;
    EXPECT_FALSE(p.IsLikelihoodOperation(dtdoNJTree)) << label;
  }
}

TEST(TDistPack, OperationHelpers) {
  EXPECT_TRUE(NeedsGroups(dtdoSelectionZGpTest));
  EXPECT_FALSE(NeedsGroups(dtdoOverallMean));
  EXPECT_EQ(MinTaxaRequired(dtdoMPComputeUserTreeBLens), 4);
  EXPECT_EQ(MinTaxaRequired(dtdoMLIQTree), 3);
  EXPECT_EQ(MinTaxaRequired(dtdoMLTsTvBias), 2);
  EXPECT_EQ(MinTaxaRequired(dtdoPairwiseDist), 2);
  // Compared as C strings, since EXPECT_EQ would compare the pointers.
  EXPECT_STREQ(DistTreeDlgOptionName(dtdoMLIQTree), "dtdoMLIQTree");
  EXPECT_STREQ(DistTypeName(gdMCLTsTvBias), "gdMCLTsTvBias");
}

TEST(TDistPack, ResetKeepsSeedRatioCategoriesAndCode) {
  TDistPack p;
  p.AddType(gdOneNuc);
  // The values differ from those of a new pack (seed 1, ratio -1.0, 0 categories, 1000
  // replications), so a kept field can be told from one that was set back.
  p.RandSeed = 42;
  p.InaRValue = 2.0;
  p.NoOfGammaCategories = 5;
  p.GeneticCode = "Standard";
  p.GammaParameter = 0.3;
  p.BootReps = 10;
  p.Reset();
  EXPECT_EQ(p.Count, 0);
  EXPECT_FALSE(p.IsValid());
  EXPECT_EQ(p.BootReps, 1000);
  EXPECT_DOUBLE_EQ(p.GammaParameter, 0.0);
  EXPECT_EQ(p.RandSeed, 42);
  EXPECT_DOUBLE_EQ(p.InaRValue, 2.0);
  EXPECT_EQ(p.NoOfGammaCategories, 5);
  EXPECT_EQ(p.GeneticCode, "Standard");
}

// Shared by the byte, round trip and damage tests, so changing a value here changes the expected
// bytes too. InaRValue is left alone and is written as its initial -1.0.
TDistPack GoldenPack() {
  TDistPack p;
  for (TDistType t : {gdOneNuc, gdKimura2para, gdPairwise}) p.AddType(t);
  p.GammaParameter = 0.5;
  p.BootReps = 500;
  p.RandSeed = 7;
  p.NoOfGammaCategories = 4;
  p.GeneticCode = "Standard";
  return p;
}

TEST(TDistPack, RecordGoldenBytesAndRoundTrip) {
  const std::string bytes = testing::RecordBytes([](TBinaryWriter& w) { GoldenPack().WriteToFile(w); });
  // 4 leading bytes, 201 flag slots of one byte, two doubles of 8 and three integers of 4 make
  // 233.
  ASSERT_EQ(bytes.size(), 233u);
  // 01, 12 and 51 are the three flags, followed by 198 empty slots at two hex digits each. The
  // numbers are little-endian: 0.5, -1.0, 500 (f4010000), seed 7 and count 3. The flags are stored
  // by enumerator value, so renumbering TDistType would change the meaning of saved records.
  EXPECT_EQ(testing::ToHex(bytes),
            "01000000011251" + std::string(198 * 2, '0') + "000000000000e03f000000000000f0bff40100000700000003000000");

  TDistPack back;
  // Chosen to differ from the golden pack's 4 and "Standard", so that an overwritten field would
  // show.
  back.NoOfGammaCategories = 9;
  back.GeneticCode = "Vertebrate Mitochondrial";
  std::istringstream in(bytes, std::ios::binary);
  TBinaryReader r(in);
  ASSERT_TRUE(back.ReadFromFile(r));
  // The reader must use up exactly what the writer wrote, or whatever follows the record in a file
  // would be read from the wrong place.
  EXPECT_EQ(r.Remaining(), 0u);
  const TDistPack golden = GoldenPack();
  EXPECT_EQ(back.DistTypes, golden.DistTypes);
  EXPECT_EQ(back.Count, 3);
  EXPECT_DOUBLE_EQ(back.GammaParameter, 0.5);
  EXPECT_DOUBLE_EQ(back.InaRValue, -1.0);
  EXPECT_EQ(back.BootReps, 500);
  EXPECT_EQ(back.RandSeed, 7);
  // Not part of the record: the reading pack keeps its own.
  EXPECT_EQ(back.NoOfGammaCategories, 9);
  EXPECT_EQ(back.GeneticCode, "Vertebrate Mitochondrial");
}

TEST(TDistPack, BadRecordsFailCleanly) {
  const std::string bytes = testing::RecordBytes([](TBinaryWriter& w) { GoldenPack().WriteToFile(w); });
  testing::ExpectTruncationsRefusedAndMutationsSafe(bytes, [](TBinaryReader& r) {
    TDistPack p;
    // A flag is already held before reading, so a failed read that had stored part of the record
    // would show in the comparison below.
    p.AddType(gdAmino);
    const auto before = p.DistTypes;
    const bool ok = p.ReadFromFile(r);
    if (ok) {
      // Some altered records are still readable, for example with another seed. The pack must then
      // keep its rules: Count within the slots and each flag a known enumerator.
      EXPECT_TRUE(p.Count >= 0 && p.Count <= TDistPack::kMaxTypes);
      for (TDistType t : p.DistTypes) EXPECT_LT(t, kDistTypeCount);
      if (p.Count < TDistPack::kMaxTypes) p.AddType(gdMCL);  // the slot index must be usable
    } else {
      EXPECT_EQ(p.DistTypes, before);
    }
    return ok;
  });

  // Each row gives an offset, the byte put there and the expected reason. Offset 4 is the first
  // flag slot. The count starts at 229: 202 there is one more than the 201 slots, and 0x80 in its
  // top byte at 232 turns 3 into 0x80000003, which is -2147483645 as a signed number, so the lower
  // bound is tested as well.
  testing::ExpectDamageRefused(bytes,
                               {
                                   {4, 111, "invalid distance option 111"},
                                   {232, 0x80, "invalid distance option count -2147483645"},
                                   {229, 202, "invalid distance option count 202"},
                               },
                               [](TBinaryReader& r, std::string& why) { return TDistPack().ReadFromFile(r, &why); });
}

}  // namespace
}  // namespace orva
