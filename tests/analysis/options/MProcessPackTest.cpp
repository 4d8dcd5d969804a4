/*
 * Checks how a request, held as an ordered list of process types, is turned into one analysis
 * call. The fakes for active data, router and dialogs are not passed to the request; they take
 * effect by being constructed, so each must exist before PerformAnalysis runs and stay alive
 * through it. The main test runs a table that pairs types and data with a recorded call, a silent
 * return or an error message. The others cover what the table does not hold: the help context, the
 * Nevrix flag, the overall mean dialog, result file names, slot limits and the texts for a type.
 */
#include "analysis/options/MProcessPack.h"

#include <gtest/gtest.h>

#include "core/EOrvaError.h"
#include "tests/analysis/options/FakeAnalysisRouter.h"
#include "tests/core/FakeUserDialogs.h"

namespace orva {
namespace {

using testing::FakeActiveData;
using testing::FakeAnalysisRouter;
using testing::TFakeData;
// Short names keep the table below to one line per case. k0 stands for no active data at all,
// which is often treated differently from kD, a distance matrix without sequences.
constexpr TFakeData k0 = TFakeData::None, kN = TFakeData::Nucleotide, kC = TFakeData::Coding,
                    kP = TFakeData::Protein, kD = TFakeData::Distance;

struct TDispatchCase {
  // Position carries meaning: the first type selects the analysis, the second its method or scope,
  // and later ones refine it. ppNone fills a position that is skipped, as in {ppAncSeq, ppMP,
  // ppNone, ppTuloxAncestInfer}.
  std::vector<TProcessType> Types;
  TFakeData Data;
  // The recorded call, "" for a silent return, or "!" + the message raised.
  std::string Expected;
};

// The leading "!" marks an expected exception and is not part of the message; DispatchTable adds
// the same mark to what it catches.
const std::string kNeedsSeq = "!ORVA needs Sequence data to perform this analysis";
const std::string kNeedsCoding = "!ORVA needs Coding data to perform this analysis";
const std::string kNeedsNuc = "!ORVA needs Nucleotide data to perform this analysis";

// Rows for the same types show how data changes the outcome: {ppInfer, ppNJ} goes to the sequence
// command for kN, to the matrix command for kD, and returns silently for k0. {ppSkipMinMax,
// ppInfer} is not recognized, since the first type decides. {ppInfer} alone complains about
// "ppNone", because an unused slot reads as ppNone. Where both ancestral refinements are given,
// ppPredictLivingSeq in the third slot wins over ppTuloxAncestInfer in the fourth.
const TDispatchCase kDispatchCases[] = {
    {{}, kN, "!Unable to recognize type of Analysis. Please report this bug at https://www.orva-workbench.org"},
    {{ppMLIQTree}, kN, "!Unable to recognize type of Analysis. Please report this bug at https://www.orva-workbench.org"},
    {{ppSkipMinMax, ppInfer}, kN, "!Unable to recognize type of Analysis. Please report this bug at https://www.orva-workbench.org"},
    {{ppEpML}, kN, "!Unable to recognize type of Analysis. Please report this bug at https://www.orva-workbench.org"},
    {{ppAlign, ppMuscle}, kN, "!Unable to recognize type of Analysis. Please report this bug at https://www.orva-workbench.org"},
    {{ppInfer, ppNJ}, kN, "ProcessDistTreeCommand dtdoNJTree"},
    {{ppInfer, ppNJ}, kD, "ProcessDistMatrixTreeCommand dtdoNJTree"},
    {{ppInfer, ppNJ}, k0, ""},
    {{ppInfer, ppME}, kP, "ProcessDistTreeCommand dtdoMETree"},
    {{ppInfer, ppME}, kD, "ProcessDistMatrixTreeCommand dtdoMETree"},
    {{ppInfer, ppUPGMA}, kC, "ProcessDistTreeCommand dtdoUPGMATree"},
    {{ppInfer, ppUPGMA}, kD, "ProcessDistMatrixTreeCommand dtdoUPGMATree"},
    {{ppInfer, ppMP}, kN, "ProcessParsimTreeCommand dtdoMPTree"},
    {{ppInfer, ppMP}, kD, ""},
    {{ppInfer, ppMP, ppNone, ppFindClones}, kN, ""},
    {{ppInfer, ppML}, k0, "ProcessMLTreeCommand dtdoMLTree"},
    {{ppInfer, ppMLIQTree}, k0, "ProcessMLTreeCommand dtdoMLIQTree"},
    {{ppInfer, ppLeastSquares}, kN, "!Unable to determine what Statistical Method to use to perform a ppLeastSquares"},
    {{ppInfer}, kN, "!Unable to determine what Statistical Method to use to perform a ppNone"},
    {{ppZtest}, kC, "ProcessDistCommand dtdoSelectionZTest"},
    {{ppZtest}, kN, kNeedsCoding},
    {{ppFisherExact}, kC, "ProcessDistCommand dtdoSelectionExactTest"},
    {{ppFisherExact}, kP, kNeedsCoding},
    {{ppTajimaNeutrality}, kP, "ProcessTajimaNeutralityTest"},
    {{ppTajimaNeutrality}, kD, kNeedsSeq},
    {{ppEstimateSelectionCodons}, kC, "LaunchDatamonkeyCodonSelection dtdoMLCodonOmega"},
    {{ppEstimateSelectionCodons}, kN, kNeedsCoding},
    {{ppTajimaRelativeRate}, kN, "ProcessTajimaRelRateTest"},
    {{ppTajimaRelativeRate}, k0, kNeedsSeq},
    {{ppMLClock}, kN, "ProcessMLTreeCommand dtdoMLClockTest"},
    {{ppMLClock}, kD, kNeedsSeq},
    {{ppMLClockLocal}, kP, "ProcessMLTreeCommand dtdoMLClockTestLocal"},
    {{ppMLClockLocal}, k0, kNeedsSeq},
    {{ppRelTimeML}, kN, "ProcessMLRelTimeCommand dtdoRelTimeML"},
    {{ppRelTimeML}, kD, kNeedsSeq},
    {{ppRelTimeBLens}, k0, "ProcessUserTreeRelTimeCommand dtdoRelTimeBLens"},
    {{ppRelTimeLS}, kN, "ProcessSeqRelTimeLSCommand dtdoRelTimeLS"},
    {{ppRelTimeLS}, kD, "ProcessDistMatrixTreeCommand dtdoRelTimeLS"},
    {{ppRelTimeLS}, k0, kNeedsSeq},
    {{ppCorrTestBlens}, k0, "ProcessUserTreeRelTimeCommand dtdoCorrTestBlens"},
    {{ppCorrTestML}, kN, "ProcessMLRelTimeCommand dtdoCorrTestML"},
    {{ppCorrTestML}, kD, kNeedsSeq},
    {{ppAncSeq, ppMP, ppPredictLivingSeq, ppTuloxAncestInfer}, kN, "ProcessParsimTreeCommand dtdoMPPredictLivingSeq"},
    {{ppAncSeq, ppMP, ppNone, ppTuloxAncestInfer}, kN, "ProcessParsimTreeCommand dtdoMPInferAncSeqTulox"},
    {{ppAncSeq, ppMP}, kP, "ProcessParsimTreeCommand dtdoMPInferAncSeq"},
    {{ppAncSeq, ppMP}, kD, kNeedsSeq},
    {{ppAncSeq, ppML, ppPredictLivingSeq, ppTuloxAncestInfer}, kN, "ProcessMLTreeCommand dtdoMLPredictLivingSeq"},
    {{ppAncSeq, ppML, ppEpML}, kN, "ProcessMLTreeCommand dtdoEpML"},
    {{ppAncSeq, ppML, ppNone, ppTuloxAncestInfer}, kN, "ProcessMLTreeCommand dtdoMLInferAncSeqTulox"},
    {{ppAncSeq, ppML}, kC, "ProcessMLTreeCommand dtdoMLInferAncSeq"},
    {{ppAncSeq, ppML}, k0, kNeedsSeq},
    {{ppAncSeq, ppNJ}, kN, "!Unable to determine what Statistical Method to use to perform an ppNJ"},
    {{ppModelSelML}, kN, "ProcessMLTreeCommand dtdoMLModelTest"},
    {{ppModelSelML}, kD, kNeedsSeq},
    {{ppSubPatternEstML}, kP, "ProcessMLTreeCommand dtdoMLComputePattern"},
    {{ppSubPatternEstML}, k0, kNeedsSeq},
    {{ppTsTvML}, kN, "ProcessMLTreeCommand dtdoMLTsTvBias"},
    {{ppTsTvML}, kP, kNeedsNuc},
    {{ppEstRateVarAmongSitesML}, kN, "ProcessMLTreeCommand dtdoMLGammRates"},
    {{ppEstRateVarAmongSitesML}, kP, "ProcessMLTreeCommand dtdoMLGammRates"},
    {{ppEstRateVarAmongSitesML}, kD, ""},
    {{ppEstRateVarAmongSitesML}, k0, ""},
    {{ppSubPatternEstMCL}, kC, "ProcessMCLPatternCommand dtdoMCLComputePattern"},
    {{ppSubPatternEstMCL}, kP, kNeedsNuc},
    {{ppTsTvMCL}, kN, "ProcessMCLPatternCommand dtdoMCLTsTvBias"},
    {{ppTsTvMCL}, kD, kNeedsNuc},
    {{ppEstRateBySite}, kN, "ProcessMLTreeCommand dtdoMLInferSiteBySiteRates"},
    {{ppEstRateBySite}, k0, kNeedsSeq},
    {{ppDistTestPatternHomo}, kN, "ProcessDisparityCommand dtdoDisparityIndexTest"},
    {{ppDistTestPatternHomo}, kD, kNeedsSeq},
    {{ppEstCompDist}, kP, "ProcessDisparityCommand dtdoCompositionDistance"},
    {{ppEstCompDist}, k0, kNeedsSeq},
    {{ppEstDispIndex}, kN, "ProcessDisparityCommand dtdoDisparityIndex"},
    {{ppEstDispIndex}, kD, kNeedsSeq},
    {{ppDistEst, ppPairTaxa}, kN, "ProcessDistCommand dtdoPairwiseDist"},
    {{ppDistEst, ppPairTaxa}, kD, kNeedsSeq},
    {{ppDistEst, ppWithinGpAvg}, kN, "ProcessDistCommand dtdoWithinGroupMean"},
    {{ppDistEst, ppWithinGpAvg}, kD, "ShowDistDataGroupAverages gdWithinGroupMean"},
    {{ppDistEst, ppWithinGpAvg}, k0, ""},
    {{ppDistEst, ppBetweenGpAvg}, kP, "ProcessDistCommand dtdoBetweenGroupMean"},
    {{ppDistEst, ppBetweenGpAvg}, kD, "ShowDistDataGroupAverages gdBetweenGroupMean"},
    {{ppDistEst, ppNetBetweenGpAvg}, kC, "ProcessDistCommand dtdoNetGroupMean"},
    {{ppDistEst, ppNetBetweenGpAvg}, kD, "ShowDistDataGroupAverages gdNetGroupMean"},
    {{ppDistEst, ppOverallMean}, kN, "ProcessDistCommand dtdoOverallMean"},
    {{ppDistEst, ppOverallMean}, k0, ""},
    {{ppDistEst, ppAvgInSubPops}, kN, "ProcessDistCommand dtdoAvgDiversityWithinSubPops"},
    {{ppDistEst, ppAvgInSubPops}, kD, kNeedsSeq},
    {{ppDistEst, ppAvgOverallPops}, kN, "ProcessDistCommand dtdoAvgDiversityForEntirePop"},
    {{ppDistEst, ppAvgOverallPops}, kD, kNeedsSeq},
    {{ppDistEst, ppInterPopDiversity}, kN, "ProcessDistCommand dtdoInterPopDiversity"},
    {{ppDistEst, ppInterPopDiversity}, k0, kNeedsSeq},
    {{ppDistEst, ppPorportionInterDiversity}, kN, "ProcessDistCommand dtdoPropOfInterPopDiversity"},
    {{ppDistEst, ppPorportionInterDiversity}, kD, kNeedsSeq},
    {{ppDistEst, ppNevrix}, kN, "!Unable to determine what Scope to use to perform a ppNevrix"},
    {{ppAnalyzeUserTree, ppMP}, k0, "ProcessParsimTreeCommand dtdoMPComputeUserTreeBLens"},
    {{ppAnalyzeUserTree, ppML}, kN, "ProcessMLTreeCommand dtdoMLComputeUserTreeBLens"},
    {{ppAnalyzeUserTree, ppML}, kD, kNeedsSeq},
    {{ppAnalyzeUserTree, ppMLIQTree}, kP, "ProcessMLIQTreeCommand dtdoMLIQTree"},
    {{ppAnalyzeUserTree, ppMLIQTree}, k0, kNeedsSeq},
    {{ppAnalyzeUserTree, ppLeastSquares}, kN, "ProcessDistTreeCommand dtdoOLSComputeUserTreeBLens"},
    {{ppAnalyzeUserTree, ppLeastSquares}, kD, "ProcessDistMatrixTreeCommand dtdoOLSComputeUserTreeBLens"},
    {{ppAnalyzeUserTree, ppLeastSquares}, k0, ""},
    {{ppAnalyzeUserTree, ppNone, ppNevrix}, kN, "ProcessNevrixCommand"},
    {{ppAnalyzeUserTree, ppNone, ppNevrix}, kD, "!Nevrix analysis requires sequence data."},
    {{ppAnalyzeUserTree, ppNJ}, kN, "!Unable to determine which Statistical Method to use to ppNJ"},
    {{ppOLSInteriorBranchTest}, kN, "ProcessDistTreeCommand dtdoOLSInteriorBranchTest"},
    {{ppOLSInteriorBranchTest}, kD, kNeedsSeq},
};

TEST(TProcessPack, DispatchTable) {
  for (const TDispatchCase& c : kDispatchCases) {
    // The fakes are created anew for each case, so no recorded call or data kind carries over to
    // the next one.
    FakeActiveData data(c.Data);
    FakeAnalysisRouter router;
    TProcessPack request;
    for (TProcessType t : c.Types) request.AddProcessType(t);
    // A copy taken before the call, to prove at the end that dispatching only reads the types and
    // leaves the request as it was.
    const auto before = request.ProcessTypes;
    // Stays empty when nothing is routed and nothing is thrown, which is how a silent return is
    // matched against an expected "".
    std::string got;
    try {
      request.PerformAnalysis();
      if (!router.Calls.empty()) got = router.Calls.front();
      // A request must lead to one command at most. Only the first call is compared with the
      // table, so a second one would otherwise go unnoticed.
      EXPECT_LE(router.Calls.size(), 1u);
    } catch (const EOrvaError& e) {
      got = "!" + e.Message();
      // A refusal has to come before routing: no command may have been started by the time the
      // error is raised.
      EXPECT_TRUE(router.Calls.empty());
    }
    std::string label;
    // Joins the type names into the failure text, because the table has no case names.
    for (TProcessType t : c.Types) label += std::string(ProcessTypeName(t)) + " ";
    EXPECT_EQ(got, c.Expected) << label << "data " << static_cast<int>(c.Data);
    EXPECT_EQ(request.ProcessTypes, before) << label;
  }
}

TEST(TProcessPack, MissingDataCarriesItsHelpContext) {
  FakeActiveData data(kP);
  FakeAnalysisRouter router;
  TProcessPack request;
  // This analysis needs nucleotides, so the protein data above triggers the refusal. The table
  // compares only message texts; the help context travels in the same exception and is checked
  // here.
  request.AddProcessType(ppTsTvML);
  try {
    request.PerformAnalysis();
    // Leaves the test at once if no exception was raised.
    FAIL();
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.HelpContext(), 4505);
  }
}

TEST(TProcessPack, PlacementModeIsCarriedByTheRequest) {
  FakeAnalysisRouter router;
  TProcessPack request;
  // ppNone holds the method position so that ppNevrix lands in the third slot, where the dispatch
  // looks for it.
  for (TProcessType t : {ppAnalyzeUserTree, ppNone, ppNevrix}) request.AddProcessType(t);
  {
    // The enclosing block ends the life of this fake before the nucleotide one is created, so the
    // two never overlap.
    FakeActiveData none(k0);
    EXPECT_THROW(request.PerformAnalysis(), EOrvaError);
    EXPECT_TRUE(request.IsNevrixMode);  // set before the data test
  }
  // A second request, run after the first has set its flag, shows that the mode belongs to one
  // request and is not shared between them.
  TProcessPack other;
  other.AddProcessType(ppInfer);
  other.AddProcessType(ppNJ);
  FakeActiveData seq(kN);
  other.PerformAnalysis();
  EXPECT_FALSE(other.IsNevrixMode);
}

// This combination is handled without the router: the mean is computed from the active matrix and
// shown in a dialog, so the dispatch table could record it only as an empty result.
TEST(TProcessPack, OverallMeanOfADistanceMatrixIsShown) {
  FakeActiveData data(kD);
  data.Average = 0.123456789012345;
  FakeAnalysisRouter router;
  // Must exist before PerformAnalysis, since it is what collects the message shown.
  testing::FakeUserDialogs dialogs;
  TProcessPack request;
  request.AddProcessType(ppDistEst);
  request.AddProcessType(ppOverallMean);
  request.PerformAnalysis();
  EXPECT_TRUE(router.Calls.empty());
  // Fatal, because the next lines index the first entry.
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  // The value is printed with ten decimals, trailing zero included: 0.123456789012345 becomes
  // 0.1234567890.
  EXPECT_EQ(dialogs.Shown[0].Text, "The overall average is 0.1234567890");
  EXPECT_EQ(dialogs.Shown[0].Type, mtInformation);
}

TEST(TProcessPack, DefaultResultFileName) {
  struct TCase {
    std::vector<TProcessType> Types;
    // A suffix takes precedence over the data word, so "my run" gives "..._my_run" with no
    // "nucleotide". A suffix of blanks counts as none and the data word is used. Otherwise the
    // suffix is not trimmed: each space becomes an underscore, so " x " after "R_ratio_MCL" and
    // its separator gives "R_ratio_MCL__x_". With neither suffix nor word, no separator is added
    // for them. Without types the name starts from "ORVA_result".
    std::string Suffix, DataWord, Expected;
  } cases[] = {
      {{}, "", "", "ORVA_result"},
      {{}, "", "protein", "ORVA_result_protein"},
      {{ppInfer, ppNJ}, "", "nucleotide", "infer_NJ_nucleotide"},
      {{ppDistEst, ppPairTaxa}, "my run", "nucleotide", "distance_estimation_pairwise_my_run"},
      {{ppDistEst, ppPairTaxa}, "   ", "coding", "distance_estimation_pairwise_coding"},
      {{ppInfer, ppMLIQTree, ppSkipMinMax}, "", "", "infer_ML_IQTree_"},
      {{ppTsTvMCL}, " x ", "", "R_ratio_MCL__x_"},
      {{ppAncSeq, ppML, ppNone, ppTuloxAncestInfer}, "", "", "ancestral_seqs_ML"},
  };
  for (const TCase& c : cases) {
    FakeActiveData data(kN);
    // The word is set apart from the kind of data, which stays kN throughout; the expected names
    // follow the word, as in "ORVA_result_protein".
    data.Word = c.DataWord;
    TProcessPack request;
    for (TProcessType t : c.Types) request.AddProcessType(t);
    EXPECT_EQ(request.DefaultResultFileName(c.Suffix), c.Expected);
  }
}

TEST(TProcessPack, SlotQueries) {
  TProcessPack request;
  // The two queries differ on an empty request: ContainsProcessType does not find ppNone, while
  // HasProcessType does, because it also sees the unused slots.
  EXPECT_FALSE(request.ContainsProcessType(ppNone));
  EXPECT_TRUE(request.HasProcessType(ppNone));
  EXPECT_EQ(request.NumUsedSlots(), 0);
  // Adding the same type repeatedly is allowed and each addition takes its own slot, so 21
  // additions fill the request.
  for (int i = 0; i < TProcessPack::kMaxProcessTypes; ++i) request.AddProcessType(ppMuscle);
  EXPECT_FALSE(request.ContainsProcessType(ppNone));
  // With no unused slot left, the query that found ppNone above no longer does.
  EXPECT_FALSE(request.HasProcessType(ppNone));
  EXPECT_TRUE(request.HasProcessType(ppMuscle));
  EXPECT_EQ(request.NumUsedSlots(), 21);
  // The 22nd addition is refused, and the count after it must still be 21, so a failed addition
  // leaves the request unchanged.
  EXPECT_THROW(request.AddProcessType(ppClustalW), EOrvaError);
  EXPECT_EQ(request.Count, 21);
}

TEST(TProcessPack, KeywordsAndNames) {
  EXPECT_EQ(ProcessTypeKeyword(ppNone), "none");
  // Keywords are the words that file names are built from, and they need not be unique: this type
  // has the one that also opens the name for ppAncSeq.
  EXPECT_EQ(ProcessTypeKeyword(ppTuloxAncestInfer), "ancestral_seqs");
  EXPECT_EQ(ProcessTypeKeyword(ppRelTimeLS), "reltime");
  // A type may have no keyword, in which case the result is an empty string and not an error.
  EXPECT_EQ(ProcessTypeKeyword(ppCalcBlens), "");
  EXPECT_EQ(ProcessTypeKeyword(ppEpML), "evolutionary_probability");
  // The name is a C string, so it needs the comparison by content; EXPECT_EQ against a literal
  // would compare pointers. It repeats the enumerator's spelling letter for letter, and it is this
  // name that error messages quote, as in "to perform a ppNevrix".
  EXPECT_STREQ(ProcessTypeName(ppEpML), "ppEpML");
  EXPECT_STREQ(ProcessTypeName(ppPorportionInterDiversity), "ppPorportionInterDiversity");
}

}  // namespace
}  // namespace orva
