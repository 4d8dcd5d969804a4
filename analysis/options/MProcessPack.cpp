/*
 * Turns an analysis request, held as an ordered list of process types, into one command on the
 * analysis router. Callers add the types in order; the first picks the analysis, and the second
 * and third narrow it to a method, scope or variant. Before most commands the active data are
 * tested, and missing data raise an error, so the router is not called. The same list also
 * supplies the words of the default result file name. Data tests ask the shared active data state
 * at the moment of the call, and nothing about the data is kept in the pack.
 */
#include "analysis/options/MProcessPack.h"

#include <algorithm>

#include "analysis/options/IAnalysisRouter.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/MVersionInfo.h"

namespace orva {

namespace {

// Indexed by the TProcessType value, so an entry must stand at the position of its enumerator. A
// list that is too short still compiles and leaves null pointers at its end.
constexpr const char* kProcessTypeNames[kProcessTypeCount] = {
    "ppNone", "ppInfer", "ppNJ", "ppME", "ppUPGMA", "ppMP", "ppML", "ppZtest", "ppFisherExact",
    "ppTajimaNeutrality", "ppEstimateSelectionCodons", "ppTajimaRelativeRate", "ppMLClock", "ppMLClockLocal",
    "ppMLIQTree", "ppRelTimeML", "ppRelTimeBLens", "ppRelTimeLS", "ppAncSeq", "ppModelSelML",
    "ppSubPatternEstML", "ppTsTvML", "ppEstRateVarAmongSitesML", "ppSubPatternEstMCL", "ppTsTvMCL",
    "ppEstRateBySite", "ppDistTestPatternHomo", "ppEstCompDist", "ppEstDispIndex", "ppDistEst", "ppPairTaxa",
    "ppWithinGpAvg", "ppBetweenGpAvg", "ppNetBetweenGpAvg", "ppOverallMean", "ppAvgInSubPops",
    "ppAvgOverallPops", "ppNevrix", "ppInterPopDiversity", "ppPorportionInterDiversity", "ppAnalyzeUserTree",
    "ppLeastSquares", "ppOLSInteriorBranchTest", "ppAlign", "ppProfileAlignment", "ppClustalW", "ppMuscle",
    "ppPredictLivingSeq", "ppTuloxAncestInfer", "ppInferGeneDups", "ppCalcBlens", "ppCalTest", "ppFindClones",
    "ppBuildTumorTree", "ppCorrTestBlens", "ppCorrTestML", "ppSkipMinMax", "ppEpML"
};

// Same index as the names above; a new process type needs an entry in both tables at the same
// place. An empty entry is a type without a word for file names, and a word need not be unique:
// "ancestral_seqs" stands for both ppAncSeq and ppTuloxAncestInfer.
constexpr const char* kProcessTypeKeywords[kProcessTypeCount] = {
    "none", "infer", "NJ", "ME", "UPGMA", "MP", "ML", "zTest", "fisher_exact_test", "tajima_neutrality_test",
    "estimate_selection_codons", "tajima_rel_rate_test", "ML_clock_test", "local_clocks", "ML_IQTree",
    "reltime_ml", "reltime_blens", "reltime", "ancestral_seqs", "model_sel_ml", "substitution_pattern_ml",
    "R_ratio_ml", "rate_var_among_sites_ml", "est_substitute_pattern_mcl", "R_ratio_MCL", "site_by_site_rates",
    "pattern_homogeneity_test", "composition_distance", "est_disparity_index", "distance_estimation", "pairwise",
    "within_grp_avg", "between_grp_avg", "net_between_grp_avg", "overall_mean", "avg_in_sub_pops",
    "avg_overall_pops", "nevrix", "inter_pop_diversity", "proportion_inter_pop_diversity", "analyze_user_tree",
    "least_squares", "ols_interior_branch_test", "align", "profile_alignment", "clustal", "muscle",
    "living_sequence_prediction", "ancestral_seqs", "gene_dup_inference", "", "", "", "",
    "rate_correlation_test_blens", "rate_correlation_test_ml", "", "evolutionary_probability"
};

// The noreturn mark matters in PerformAnalysis: inner defaults end in this call with no break, and
// control would otherwise run on into the next outer case.
[[noreturn]] void fail(const std::string& message) { throw EOrvaError(message); }

}  // namespace

// A value at or beyond kProcessTypeCount gives an empty text instead of reading past the table.
std::string ProcessTypeKeyword(TProcessType t) { return t < kProcessTypeCount ? kProcessTypeKeywords[t] : ""; }
const char* ProcessTypeName(TProcessType t) { return t < kProcessTypeCount ? kProcessTypeNames[t] : ""; }

void TProcessPack::AddProcessType(TProcessType t) {
  // Tested before the write, so a refused type leaves the pack as it was. The 21 in the message is
  // plain text and has to follow kMaxProcessTypes if that changes.
  if (Count < 0 || Count >= kMaxProcessTypes)
    throw EOrvaError("An analysis request holds at most 21 process types.");
  ProcessTypes[Count] = t;
  ++Count;
}

bool TProcessPack::ContainsProcessType(TProcessType t) const {
  // Only the first Count slots are searched; the clamp keeps the end inside the array even if
  // Count holds a value out of range.
  const int n = std::clamp<int>(Count, 0, kMaxProcessTypes);
  return std::find(ProcessTypes.begin(), ProcessTypes.begin() + n, t) != ProcessTypes.begin() + n;
}

// Unlike ContainsProcessType this ignores Count and searches the whole array, so a type written
// straight into a slot is found too. Asking for ppNone tells whether some slot holds ppNone.
bool TProcessPack::HasProcessType(TProcessType t) const {
  return std::find(ProcessTypes.begin(), ProcessTypes.end(), t) != ProcessTypes.end();
}

// Counts the slots before the first ppNone without looking at Count. Types behind a ppNone are not
// counted; with no ppNone the result is the size of the array.
int TProcessPack::NumUsedSlots() const {
  return static_cast<int>(std::find(ProcessTypes.begin(), ProcessTypes.end(), ppNone) - ProcessTypes.begin());
}

// Joins the keywords of the used slots with underscores, then adds the suffix or, without one, the
// data type word. For ppInfer, ppNJ and the suffix "my run" the name grows from "infer_NJ" to
// "infer_NJ_my run" and ends as "infer_NJ_my_run".
std::string TProcessPack::DefaultResultFileName(const std::string& Suffix) const {
  const int n = NumUsedSlots();
  std::string name;
  if (n == 0) {
    name = "ORVA_result";
  } else {
    for (int i = 0; i < n; ++i) {
      if (i > 0) name += '_';
      name += ProcessTypeKeyword(ProcessTypes[i]);
    }
  }
  // Trim serves only the test for a blank suffix; the suffix is added as given, so its outer
  // spaces become underscores below.
  if (!Trim(Suffix).empty()) {
    name += "_" + Suffix;
  } else {
    const std::string word = ActiveDataState().DataTypeString();
    if (!word.empty()) name += "_" + word;
  }
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

bool TProcessPack::HasSeqData() const { return ActiveDataState().HasSeqData(); }
bool TProcessPack::HasDistData() const { return ActiveDataState().HasDistData(); }
// The tests build on each other: coding data are also nucleotide data, and nucleotide data are
// also sequence data. A caller that has tested the narrower kind need not test the wider one.
bool TProcessPack::IsNucData() const { return HasSeqData() && ActiveDataState().IsNucData(); }
bool TProcessPack::IsCodingData() const { return IsNucData() && ActiveDataState().IsCodingData(); }
// Coding nucleotide sequences count as amino acid data as well as protein sequences do.
bool TProcessPack::IsAminoData() const { return (HasSeqData() && ActiveDataState().IsProteinData()) || IsCodingData(); }

// Throws on every call, so code after a failed data test is not reached. The help context goes
// with the error.
void TProcessPack::RaiseMissingData(const std::string& Kind) const {
  throw EOrvaError("ORVA needs " + Kind + " data to perform this analysis", HC_Wrong_Data_Type);
}

void TProcessPack::CheckDistanceData(const TDistPack& Pack) const {
  // Tested first, so that a request without sequences is told so rather than given one of the
  // narrower messages below.
  if (!HasSeqData()) RaiseMissingData("Sequence");
  if (Pack.ContainsDistType(gdOneNuc) && !IsNucData()) RaiseMissingData("Nucleotide");
  // Protein sequences pass this test but not the next one, which takes coding nucleotide sequences
  // only.
  if (Pack.ContainsDistType(gdAmino) && !IsAminoData()) RaiseMissingData("Coding");
  if (Pack.ContainsDistType(gdSynNonSyn) && !IsCodingData()) RaiseMissingData("Coding");
}

// The first three slots are read by position, so the order of the AddProcessType calls decides
// what runs. Types that act as flags, such as ppTuloxAncestInfer, are looked up with
// ContainsProcessType and may stand in any counted slot. The router receives the pack itself along
// with the operation.
void TProcessPack::PerformAnalysis() {
  IAnalysisRouter& router = AnalysisRouter();
  const TProcessType first = ProcessTypes[0];
  const TProcessType second = ProcessTypes[1];
  const TProcessType third = ProcessTypes[2];
  // Raises the missing-data message of Kind unless the data test passed.
  const auto needs = [this](bool present, const char* kind) {
    if (!present) RaiseMissingData(kind);
  };
  // A distance tree from sequences, else from a distance matrix, else nothing.
  const auto distTree = [&](TDistTreeDlgOption op) {
    if (HasSeqData()) router.ProcessDistTreeCommand(op, *this);
    else if (HasDistData()) router.ProcessDistMatrixTreeCommand(op, *this);
  };
  // Both arguments have to name the same mean: op is used to compute it from sequences, kind to
  // show it from a loaded distance matrix. Sequences win when both are there, and with neither
  // nothing happens.
  const auto groupMean = [&](TDistTreeDlgOption op, TDistType kind) {
    if (HasSeqData()) router.ProcessDistCommand(op, *this);
    else if (HasDistData()) router.ShowDistDataGroupAverages(kind);
  };

  switch (first) {
    case ppInfer:
      switch (second) {
        case ppNJ: distTree(dtdoNJTree); return;
        case ppME: distTree(dtdoMETree); return;
        case ppUPGMA: distTree(dtdoUPGMATree); return;
        case ppMP:
          // A request that also holds ppFindClones, or one without sequences, returns here with no
          // command and no message.
          if (!ContainsProcessType(ppFindClones) && HasSeqData()) router.ProcessParsimTreeCommand(dtdoMPTree, *this);
          return;
        case ppML: router.ProcessMLTreeCommand(dtdoMLTree, *this); return;
        case ppMLIQTree: router.ProcessMLTreeCommand(dtdoMLIQTree, *this); return;
        default:
          fail(std::string("Unable to determine what Statistical Method to use to perform a ") + ProcessTypeName(second));
      }
    // The data test throws on failure, so it must stand before the router call; the same pattern
    // is used in the cases below.
    case ppZtest: needs(IsCodingData(), "Coding"); router.ProcessDistCommand(dtdoSelectionZTest, *this); return;
    case ppFisherExact: needs(IsCodingData(), "Coding"); router.ProcessDistCommand(dtdoSelectionExactTest, *this); return;
    case ppTajimaNeutrality: needs(HasSeqData(), "Sequence"); router.ProcessTajimaNeutralityTest(*this); return;
    case ppEstimateSelectionCodons:
      needs(IsCodingData(), "Coding");
      router.LaunchDatamonkeyCodonSelection(dtdoMLCodonOmega, *this);
      return;
    case ppTajimaRelativeRate: needs(HasSeqData(), "Sequence"); router.ProcessTajimaRelRateTest(*this); return;
    case ppMLClock: needs(HasSeqData(), "Sequence"); router.ProcessMLTreeCommand(dtdoMLClockTest, *this); return;
    case ppMLClockLocal: needs(HasSeqData(), "Sequence"); router.ProcessMLTreeCommand(dtdoMLClockTestLocal, *this); return;
    case ppRelTimeML: needs(HasSeqData(), "Sequence"); router.ProcessMLRelTimeCommand(dtdoRelTimeML, *this); return;
    case ppRelTimeBLens: router.ProcessUserTreeRelTimeCommand(dtdoRelTimeBLens, *this); return;
    // Least squares can start from sequences or from a distance matrix, with sequences preferred.
    // Only when both are missing is the error raised, and it names sequences.
    case ppRelTimeLS:
      if (HasSeqData()) router.ProcessSeqRelTimeLSCommand(dtdoRelTimeLS, *this);
      else if (HasDistData()) router.ProcessDistMatrixTreeCommand(dtdoRelTimeLS, *this);
      else RaiseMissingData("Sequence");
      return;
    case ppCorrTestBlens: router.ProcessUserTreeRelTimeCommand(dtdoCorrTestBlens, *this); return;
    case ppCorrTestML: needs(HasSeqData(), "Sequence"); router.ProcessMLRelTimeCommand(dtdoCorrTestML, *this); return;
    // The second type picks parsimony or likelihood, and the third the variant: ppAncSeq, ppML,
    // ppEpML gives dtdoEpML. The third slot is tested before ppTuloxAncestInfer, so
    // ppPredictLivingSeq there wins if both are present. Each chain ends in a plain else, so op is
    // set before it is used.
    case ppAncSeq: {
      TDistTreeDlgOption op;
      if (second == ppMP) {
        if (third == ppPredictLivingSeq) op = dtdoMPPredictLivingSeq;
        else if (ContainsProcessType(ppTuloxAncestInfer)) op = dtdoMPInferAncSeqTulox;
        else op = dtdoMPInferAncSeq;
        needs(HasSeqData(), "Sequence");
        router.ProcessParsimTreeCommand(op, *this);
      } else if (second == ppML) {
        if (third == ppPredictLivingSeq) op = dtdoMLPredictLivingSeq;
        else if (third == ppEpML) op = dtdoEpML;
        else if (ContainsProcessType(ppTuloxAncestInfer)) op = dtdoMLInferAncSeqTulox;
        else op = dtdoMLInferAncSeq;
        needs(HasSeqData(), "Sequence");
        router.ProcessMLTreeCommand(op, *this);
      } else {
        fail(std::string("Unable to determine what Statistical Method to use to perform an ") + ProcessTypeName(second));
      }
      return;
    }
    case ppModelSelML: needs(HasSeqData(), "Sequence"); router.ProcessMLTreeCommand(dtdoMLModelTest, *this); return;
    case ppSubPatternEstML: needs(HasSeqData(), "Sequence"); router.ProcessMLTreeCommand(dtdoMLComputePattern, *this); return;
    case ppTsTvML: needs(IsNucData(), "Nucleotide"); router.ProcessMLTreeCommand(dtdoMLTsTvBias, *this); return;
    case ppEstRateVarAmongSitesML:
      // In effect this takes nucleotide or protein sequences; other data return without a message,
      // where the neighbouring cases raise one.
      if (IsNucData() || IsAminoData()) router.ProcessMLTreeCommand(dtdoMLGammRates, *this);
      return;
    case ppSubPatternEstMCL: needs(IsNucData(), "Nucleotide"); router.ProcessMCLPatternCommand(dtdoMCLComputePattern, *this); return;
    case ppTsTvMCL: needs(IsNucData(), "Nucleotide"); router.ProcessMCLPatternCommand(dtdoMCLTsTvBias, *this); return;
    case ppEstRateBySite: needs(HasSeqData(), "Sequence"); router.ProcessMLTreeCommand(dtdoMLInferSiteBySiteRates, *this); return;
    case ppDistTestPatternHomo: needs(HasSeqData(), "Sequence"); router.ProcessDisparityCommand(dtdoDisparityIndexTest, *this); return;
    case ppEstCompDist: needs(HasSeqData(), "Sequence"); router.ProcessDisparityCommand(dtdoCompositionDistance, *this); return;
    case ppEstDispIndex: needs(HasSeqData(), "Sequence"); router.ProcessDisparityCommand(dtdoDisparityIndex, *this); return;
    // The second type is the scope. The group means and the overall mean also accept a distance
    // matrix, while pairwise distances and the diversity scopes insist on sequences.
    case ppDistEst:
      switch (second) {
        case ppPairTaxa: needs(HasSeqData(), "Sequence"); router.ProcessDistCommand(dtdoPairwiseDist, *this); return;
        case ppWithinGpAvg: groupMean(dtdoWithinGroupMean, gdWithinGroupMean); return;
        case ppBetweenGpAvg: groupMean(dtdoBetweenGroupMean, gdBetweenGroupMean); return;
        case ppNetBetweenGpAvg: groupMean(dtdoNetGroupMean, gdNetGroupMean); return;
        case ppOverallMean:
          if (HasSeqData()) {
            router.ProcessDistCommand(dtdoOverallMean, *this);
          } else if (HasDistData()) {
            // The matrix already holds the distances, so their average is shown at once and the
            // router is not involved.
            MessageDlg("The overall average is " + FloatToStrFixed(ActiveDataState().AverageDistance(), 14, 10),
                       mtInformation, {mbOK});
          }
          return;
        case ppAvgInSubPops: needs(HasSeqData(), "Sequence"); router.ProcessDistCommand(dtdoAvgDiversityWithinSubPops, *this); return;
        case ppAvgOverallPops: needs(HasSeqData(), "Sequence"); router.ProcessDistCommand(dtdoAvgDiversityForEntirePop, *this); return;
        case ppInterPopDiversity: needs(HasSeqData(), "Sequence"); router.ProcessDistCommand(dtdoInterPopDiversity, *this); return;
        case ppPorportionInterDiversity:
          needs(HasSeqData(), "Sequence");
          router.ProcessDistCommand(dtdoPropOfInterPopDiversity, *this);
          return;
        default: fail(std::string("Unable to determine what Scope to use to perform a ") + ProcessTypeName(second));
      }
    case ppAnalyzeUserTree:
      switch (second) {
        case ppMP: router.ProcessParsimTreeCommand(dtdoMPComputeUserTreeBLens, *this); return;
        case ppML: needs(HasSeqData(), "Sequence"); router.ProcessMLTreeCommand(dtdoMLComputeUserTreeBLens, *this); return;
        // The same operation under ppInfer goes through ProcessMLTreeCommand; with a user tree it
        // has a router command of its own.
        case ppMLIQTree: needs(HasSeqData(), "Sequence"); router.ProcessMLIQTreeCommand(dtdoMLIQTree, *this); return;
        case ppLeastSquares: distTree(dtdoOLSComputeUserTreeBLens); return;
        default:
          // Reached only if the second type is none of the four methods above: with ppMP second, a
          // third ppNevrix is not looked at and parsimony runs.
          if (third == ppNevrix) {
            // Set before the call so that the router sees it in the pack; it stays set if the data
            // test on the next line raises.
            IsNevrixMode = true;
            if (!HasSeqData()) fail("Nevrix analysis requires sequence data.");
            router.ProcessNevrixCommand(*this);
            return;
          }
          fail(std::string("Unable to determine which Statistical Method to use to ") + ProcessTypeName(second));
      }
    case ppOLSInteriorBranchTest:
      // There is no way in from a distance matrix here, unlike the trees that go through distTree.
      needs(HasSeqData(), "Sequence");
      router.ProcessDistTreeCommand(dtdoOLSInteriorBranchTest, *this);
      return;
    // A type without a case of its own as first entry ends here, for example ppNone or a bare
    // method such as ppNJ, which has a meaning only in second place.
    default:
      fail("Unable to recognize type of Analysis. Please report this bug at " + GetWebsiteUrl());
  }
}

}  // namespace orva
