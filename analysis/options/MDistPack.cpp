/*
 * Turns the option rows of a distance or tree analysis into a set of flags, and answers questions
 * about the analysis from that set. ReadOptions clears the pack, adds a flag for the operation and
 * then the flags the row texts stand for, and fills in the numbers that go with them. The queries
 * further down store nothing: each looks for flags in the shared slot array, often in a fixed
 * order of preference, so they mean something only once the pack has been filled by ReadOptions,
 * AddType, Assign or ReadFromFile. The pack can also be written to a binary stream and read back,
 * and small helpers classify operations by the groups or taxa they need.
 */
#include "analysis/options/MDistPack.h"

#include <algorithm>
#include <cctype>

#include "analysis/options/MOptionList.h"
#include "analysis/options/MRecordChecks.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"

namespace orva {

namespace {

// Indexed by the enum value, so the order has to follow TDistType exactly. A surplus name fails to
// compile, but a lacking one only leaves a null pointer at the end, and a swapped pair goes
// unnoticed.
constexpr const char* kDistTypeNames[kDistTypeCount] = {
    "gdNone", "gdOneNuc", "gdThreeNuc", "gdAmino", "gdSynNonSyn", "gdNeiGojobori", "gdIna", "gdLWL", "gdPBL",
    "gdComeronRazar", "gdGamma", "gdInvar", "gdHetero", "gdNoOfDiff", "gdPropDist", "gdJukesCantor",
    "gdTajimaNei", "gdFelsenstein81", "gdKimura2para", "gdRuruva", "gdHKY", "gdREV", "gdRuruvaNei", "gdLogDet",
    "gdMCL", "gdGlobalPara", "gdEmbryoWhole", "gdEmbryoExpression", "gdEmbryoWtd", "gdModel", "gdPoisson",
    "gdEqualInput", "gdJones", "gdJonesPi", "gdDayhoff", "gdDayhoffPi", "gdMtRev24", "gdMtRev24Pi", "gdCpRev",
    "gdCpRevPi", "gdRtRev", "gdRtRevPi", "gdWAG", "gdWAGPi", "gdLG", "gdLGPi", "gdModelAAFreq", "gdDataAAFreq",
    "gdNJ", "gdUserSpecified", "gdAll", "gdNucTsOnly", "gdNucTvOnly", "gdNucRatioTsTv", "gdNucSeparateTsTv",
    "gdCommonSites", "gdTestRandom", "gdSynOnly", "gdNonsynOnly", "gdRatioSynNonsyn", "gdRatioNonsynSyn",
    "gdDiffSynNonsyn", "gdDiffNonsynSyn", "gdNoOfSynSites", "gdNoOfNonsynSites", "gdNonsyn0Fold", "gdSyn4Fold",
    "gdNoOf0FoldSites", "gdNoOf4FoldSites", "gdAlleleFreqDist", "gdBhattacharyaDist", "gdManhattanDist",
    "gdProvostiDist", "gdRogersDist", "gdNei1983Dist", "gdRazarGadagkarDist", "gdRazarGadagkarDisparityDist",
    "gdChordDist", "gdFstDist", "gdNei1972Dist", "gdDeltaMuSqrDist", "gdPairwise", "gdOverallMean", "gdUpdate",
    "gdWithinGroupMean", "gdBetweenGroupMean", "gdNetGroupMean", "gdAvgDiversityWithinSubPops",
    "gdAvgDiversityForEntirePop", "gdInterPopDiversity", "gdPropOfInterPopDiversity", "gdAnalyticalVar",
    "gdBootstrapVar", "gdJacknifeVar", "gdMonteCarloTest", "gdExactTest", "gdZSelectionTest",
    "gdMcdonaldKreitmanTest", "gdNeutralEvolTest", "gdPosSelTest", "gdPurifySelTest", "gdChiSqrTajimaClockTest",
    "gdBinomialSelectionTest", "gdChiSqrSelectionTest", "gdTajimaNeutralityTest", "gdTajimaClockTest",
    "gdDisparityIndexTest", "gdCompositionDistance", "gdDisparityIndex", "gdMCLComputePattern", "gdMCLTsTvBias"
};

// Indexed by TDistTreeDlgOption in the same way, so a new operation needs its name at the matching
// position here.
constexpr const char* kDistTreeDlgOptionNames[kDistTreeDlgOptionCount] = {
    "dtdoPairwiseDist", "dtdoOverallMean", "dtdoWithinGroupMean", "dtdoBetweenGroupMean", "dtdoNetGroupMean",
    "dtdoMetagenomicDist", "dtdoAvgDiversityWithinSubPops", "dtdoAvgDiversityForEntirePop",
    "dtdoInterPopDiversity", "dtdoPropOfInterPopDiversity", "dtdoSelectionExactTest", "dtdoSelectionZGpTest",
    "dtdoSelectionZTest", "dtdoTajimaNeutralityTest", "dtdoTajimaClockTest", "dtdoMLClockTest",
    "dtdoMLClockTestLocal", "dtdoMLModelTest", "dtdoCompositionDistance", "dtdoDisparityIndex",
    "dtdoDisparityIndexTest", "dtdoMCLComputePattern", "dtdoMCLTsTvBias", "dtdoNJTree", "dtdoMETree",
    "dtdoMPTree", "dtdoUPGMATree", "dtdoMLTree", "dtdoOLSInteriorBranchTest", "dtdoMPInferAncSeq",
    "dtdoMLInferAncSeq", "dtdoMPPredictLivingSeq", "dtdoMLPredictLivingSeq", "dtdoMLComputePattern",
    "dtdoMLTsTvBias", "dtdoMLGammRates", "dtdoMLInferSiteBySiteRates", "dtdoMLCodonOmega",
    "dtdoMPComputeUserTreeBLens", "dtdoOLSComputeUserTreeBLens", "dtdoMLComputeUserTreeBLens", "dtdoRelTimeML",
    "dtdoRelTimeBLens", "dtdoRelTimeLS", "dtdoNevrix", "dtdoOLSComputeUserTreeBLensMetagenomics", "dtdoAlign",
    "dtdoMPInferAncSeqTulox", "dtdoMLInferAncSeqTulox", "dtdoUnknown", "dtdoGeneDupInference", "dtdoCalTest",
    "dtdoFindClones", "dtdoBuildTumorTree", "dtdoCorrTestBlens", "dtdoCorrTestML", "dtdoEpML", "dtdoMLIQTree"
};

// Used where row texts are compared without regard to case or outer blanks. The lambda takes
// unsigned char because std::tolower is undefined for negative values, which a plain char can hold
// for non-ASCII bytes.
std::string TrimLower(const std::string& s) {
  std::string t = Trim(s);
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return t;
}

// One row text and the flags it stands for. Flags only views a braced list; that list lives as
// long as the table because each entry is initialised in place. Assigning a temporary list to an
// entry later would leave it dangling.
struct TOptionText {
  const char* Text;
  std::initializer_list<TDistType> Flags;
};

// "Amino acid" is handled apart (it depends on IsCoding).
const TOptionText kOptionTexts[] = {
    {"Syn-Nonsynonymous", {gdThreeNuc, gdSynNonSyn}},
    {"Nucleotide", {gdOneNuc}},
    {"Neutrality (HA: dN =/= dS)", {gdNeutralEvolTest}},
    {"Positive selection (HA: dN  > dS)", {gdPosSelTest}},
    {"Purifying selection (HA: dN < dS)", {gdPurifySelTest}},
    {"In Sequence Pairs", {gdPairwise}},
    {"Average within Groups", {gdWithinGroupMean}},
    {"Overall Average", {gdOverallMean}},
    {"No. of differences", {gdNoOfDiff}},
    {"p-distance", {gdPropDist}},
    {"Jukes-Cantor model", {gdJukesCantor}},
    {"Kimura 2-parameter model", {gdKimura2para}},
    {"Tajima-Nei model", {gdTajimaNei}},
    {"Felsenstein 1981 model", {gdFelsenstein81}},
    {"Ruruva 3-parameter model", {gdRuruva}},
    {"Ruruva-Nei model", {gdRuruvaNei}},
    {"Hasegawa-Kishino-Yano model", {gdHKY}},
    {"Maximum Composite Likelihood", {gdMCL}},
    {"General Time Reversible model", {gdREV}},
    {"LogDet (Ruruva-Razar)", {gdLogDet}},
    {"Nei-Gojobori method (No. of Differences)", {gdNeiGojobori, gdNoOfDiff}},
    {"Nei-Gojobori method (Proportion)", {gdNeiGojobori, gdPropDist}},
    {"Nei-Gojobori method (Jukes-Cantor)", {gdNeiGojobori, gdJukesCantor}},
    {"Modified Nei-Gojobori method (Proportion)", {gdIna, gdPropDist}},
    {"Modified Nei-Gojobori method (Jukes-Cantor)", {gdIna, gdJukesCantor}},
    {"Li-Wu-Luo method (Kimura 2-para)", {gdLWL}},
    {"Pamilo-Bianchi-Li method (Kimura 2-para)", {gdPBL}},
    {"Razar method (Kimura 2-para)", {gdComeronRazar}},
    {"Poisson model", {gdPoisson}},
    {"Equal input model", {gdEqualInput}},
    {"Dayhoff model", {gdDayhoff}},
    {"Dayhoff model with Freqs. (+F)", {gdDayhoffPi}},
    {"Jones-Taylor-Thornton (JTT) model", {gdJones}},
    {"JTT with Freqs. (+F) model", {gdJonesPi}},
    {"WAG model", {gdWAG}},
    {"WAG with Freqs. (+F) model", {gdWAGPi}},
    {"LG model", {gdLG}},
    {"LG with Freqs. (+F) model", {gdLGPi}},
    {"General Reversible Mitochondrial (mtREV)", {gdMtRev24}},
    {"mtREV with Freqs. (+F) model", {gdMtRev24Pi}},
    {"General Reversible Chloroplast (cpREV)", {gdCpRev}},
    {"cpREV with Freqs. (+F) model", {gdCpRevPi}},
    {"General Reverse Transcriptase model (rtREV)", {gdRtRev}},
    {"rtREV with Freqs. (+F) model", {gdRtRevPi}},
    {"Allele Frequency Distance", {gdAlleleFreqDist}},
    {"L: No. of Valid Common Sites", {gdCommonSites}},
    {"All", {gdAll}},
    {"s: Transitions only", {gdNucTsOnly}},
    {"v: Transversions only", {gdNucTvOnly}},
    {"Use s and v separately", {gdNucSeparateTsTv}},
    {"R = s/v", {gdNucRatioTsTv}},
    {"s: Synonymous only", {gdSynOnly}},
    {"n: Nonsynonymous only", {gdNonsynOnly}},
    {"S: No. of synonymous sites", {gdNoOfSynSites}},
    {"N: No. of nonsynonymous sites", {gdNoOfNonsynSites}},
    {"Difference (s - n)", {gdDiffSynNonsyn}},
    {"Difference (n - s)", {gdDiffNonsynSyn}},
    {"At 4-fold degenerate sites only", {gdSyn4Fold}},
    {"At 0-fold degenerate sites only", {gdNonsyn0Fold}},
    {"No. of 4-fold degenerate sites", {gdNoOf4FoldSites}},
    {"No. of 0-fold degenerate sites", {gdNoOf0FoldSites}},
    {"Bhattacharya Angular (1946) Distance", {gdBhattacharyaDist}},
    {"Provosti (1975) Distance", {gdProvostiDist}},
    {"Rogers (1972) Distance", {gdRogersDist}},
    {"Nei (1983)", {gdNei1983Dist}},
    {"Razar-Gadagkar (2001) Distance", {gdRazarGadagkarDist}},
    {"Razar-Gadagkar (2001) Disparity Index", {gdRazarGadagkarDisparityDist}},
};

}  // namespace

// Blanks around the number are accepted, so " 5 " gives 5, while text that is no integer gives -1.
// A number that parses is returned whatever its size, so a caller needing a usable count goes
// through CheckedGammaCategories.
int GammaCategoriesFromText(const std::string& Text) {
  int cats = -1;
  return TryStrToInt(Trim(Text), cats) ? cats : -1;
}

// The strict form: the single test below 1 catches both unreadable text, which arrives as -1, and
// a parsed "0". The message quotes the text as the user typed it, before trimming.
int CheckedGammaCategories(const std::string& Text) {
  const int cats = GammaCategoriesFromText(Text);
  if (cats < 1)
    throw EOrvaError("\"No of Discrete Gamma Categories\" needs a whole number of at least 1, not \"" + Text + "\".");
  return cats;
}

bool OperationIn(TDistTreeDlgOption op, std::initializer_list<TDistTreeDlgOption> List) {
  return std::find(List.begin(), List.end(), op) != List.end();
}

// A value past the end of the table gives an empty string, so the result can be printed without a
// check.
const char* DistTypeName(TDistType t) { return t < kDistTypeCount ? kDistTypeNames[t] : ""; }
const char* DistTreeDlgOptionName(TDistTreeDlgOption op) {
  return op < kDistTreeDlgOptionCount ? kDistTreeDlgOptionNames[op] : "";
}

bool NeedsGroups(TDistTreeDlgOption op) {
  return OperationIn(op, {dtdoWithinGroupMean, dtdoBetweenGroupMean, dtdoNetGroupMean, dtdoAvgDiversityWithinSubPops,
                    dtdoAvgDiversityForEntirePop, dtdoInterPopDiversity, dtdoPropOfInterPopDiversity,
                    dtdoSelectionZGpTest});
}

// The lists are tried from the strictest down, and an operation in neither needs two taxa:
// dtdoMPTree gives 4, dtdoNJTree gives 3 and dtdoPairwiseDist gives 2. A new operation that needs
// more than two has to be entered in a list, or it silently gets 2.
int MinTaxaRequired(TDistTreeDlgOption op) {
  if (OperationIn(op, {dtdoMPTree, dtdoMPComputeUserTreeBLens})) return 4;
  if (OperationIn(op, {dtdoTajimaNeutralityTest, dtdoTajimaClockTest, dtdoMLClockTest, dtdoMLClockTestLocal,
                 dtdoMLModelTest, dtdoMCLComputePattern, dtdoMCLTsTvBias, dtdoNJTree, dtdoMETree, dtdoUPGMATree,
                 dtdoMLTree, dtdoOLSInteriorBranchTest, dtdoMPInferAncSeq, dtdoMLInferAncSeq, dtdoMPPredictLivingSeq,
                 dtdoMLPredictLivingSeq, dtdoMLComputePattern, dtdoMLInferSiteBySiteRates, dtdoMLCodonOmega,
                 dtdoOLSComputeUserTreeBLens, dtdoMLComputeUserTreeBLens, dtdoRelTimeML, dtdoNevrix,
                 dtdoMPInferAncSeqTulox, dtdoMLInferAncSeqTulox, dtdoCorrTestML, dtdoEpML, dtdoMLIQTree}))
    return 3;
  return 2;
}

// Filling every slot with gdNone matters as much as zeroing Count, because lookups search the
// whole array; a flag left behind from an earlier analysis would still be found.
void TDistPack::Reset() {
  Count = 0;
  DistTypes.fill(gdNone);
  GammaParameter = 0.0;
  BootReps = 1000;
}

// Keeps the flags distinct and packed from slot 0, with Count as the next free slot. A flag
// already held reports success without taking a second slot, so callers may add the same flag from
// several rows. False means that there was no slot to put it in.
bool TDistPack::AddType(TDistType t) {
  if (ContainsDistType(t)) return true;
  // Distinct flags never fill the slots, but a count read from a damaged record could.
  if (Count < 0 || Count >= kMaxTypes) return false;
  DistTypes[Count] = t;
  ++Count;
  return true;
}

// Searches all slots and not just the first Count of them, which relies on free slots holding
// gdNone. It follows that asking for gdNone itself answers true as long as one slot is free.
bool TDistPack::ContainsDistType(TDistType t) const {
  return std::find(DistTypes.begin(), DistTypes.end(), t) != DistTypes.end();
}

bool TDistPack::HoldsAny(std::initializer_list<TDistType> List) const {
  return std::any_of(List.begin(), List.end(), [this](TDistType t) { return ContainsDistType(t); });
}

// The order of List is the priority, not the order in which flags were added. With gdPropDist and
// gdJukesCantor both held, a list naming gdPropDist first answers gdPropDist. A result of gdNone
// means that nothing in the list is held.
TDistType TDistPack::FirstHeld(std::initializer_list<TDistType> List) const {
  for (TDistType t : List)
    if (ContainsDistType(t)) return t;
  return gdNone;
}

// Copies field by field, so a field added to the pack has to be added here too, or the copy keeps
// its old value. DistTypes and Count belong together: AddType on the copy would otherwise write to
// the wrong slot.
void TDistPack::Assign(const TDistPack& Source) {
  DistTypes = Source.DistTypes;
  GammaParameter = Source.GammaParameter;
  NoOfGammaCategories = Source.NoOfGammaCategories;
  InaRValue = Source.InaRValue;
  BootReps = Source.BootReps;
  RandSeed = Source.RandSeed;
  Count = Source.Count;
  GeneticCode = Source.GeneticCode;
}

// Matches the text exactly, including case and inner spaces; the two blanks in "Positive selection
// (HA: dN  > dS)" count. One text may add several flags: "Nei-Gojobori method (Jukes-Cantor)" adds
// gdNeiGojobori for the method and gdJukesCantor for the correction, which DistModel and
// DistCorrection later pick apart.
bool TDistPack::AddTypeByName(const std::string& Text, bool IsCoding) {
  if (Text == "Amino acid") {
    // Amino acid data translated from codons carries both flags. BasicAnalysisType then answers
    // gdThreeNuc, since it prefers that flag, while DistModel still finds gdAmino and chooses
    // among the amino acid models.
    if (IsCoding) AddType(gdThreeNuc);
    AddType(gdAmino);
  }
  for (const TOptionText& entry : kOptionTexts)
    if (Text == entry.Text)
      for (TDistType t : entry.Flags) AddType(t);
  return true;
}

// Rows are optional and looked up by name, so a row that is absent adds no flag. The steps run
// from the operation to the details because some later ones test flags set by earlier ones.
// CurrentCodeTableName serves only when the rows name no usable genetic code.
void TDistPack::ReadOptions(TDistTreeDlgOption Operation, const TStringList& Options, bool IsCoding,
                            const std::string& CurrentCodeTableName) {
  Reset();
  switch (Operation) {
    case dtdoOverallMean: AddType(gdOverallMean); break;
    case dtdoWithinGroupMean: AddType(gdWithinGroupMean); break;
    case dtdoBetweenGroupMean: AddType(gdBetweenGroupMean); break;
    case dtdoNetGroupMean: AddType(gdNetGroupMean); break;
    case dtdoAvgDiversityWithinSubPops: AddType(gdAvgDiversityWithinSubPops); break;
    case dtdoAvgDiversityForEntirePop: AddType(gdAvgDiversityForEntirePop); break;
    case dtdoInterPopDiversity: AddType(gdInterPopDiversity); break;
    case dtdoPropOfInterPopDiversity: AddType(gdPropOfInterPopDiversity); break;
    case dtdoSelectionExactTest: AddType(gdExactTest); break;
    case dtdoSelectionZTest: AddType(gdZSelectionTest); break;
    case dtdoTajimaNeutralityTest: AddType(gdTajimaNeutralityTest); break;
    case dtdoTajimaClockTest: AddType(gdTajimaClockTest); break;
    case dtdoCompositionDistance: AddType(gdCompositionDistance); break;
    case dtdoDisparityIndex: AddType(gdDisparityIndex); break;
    case dtdoDisparityIndexTest: AddType(gdDisparityIndexTest); break;
    case dtdoMCLComputePattern: AddType(gdMCLComputePattern); break;
    case dtdoMCLTsTvBias: AddType(gdMCLTsTvBias); break;
    // Operations without a flag of their own, tree building such as dtdoNJTree among them, work
    // from distances between pairs.
    default: AddType(gdPairwise); break;
  }
  for (const char* name : {"Scope", "Test Hypothesis (HA: alternative)"})
    if (auto v = OptionValue(Options, name)) AddTypeByName(*v, IsCoding);
  // These three flags come from the operation above, so this test has to follow the switch. Since
  // DistModel looks for gdNoOfDiff first for nucleotide and amino acid data, the count of
  // differences wins there over a model that the rows below may add.
  if (HoldsAny({gdCompositionDistance, gdDisparityIndex, gdDisparityIndexTest})) AddType(gdNoOfDiff);
  for (const char* name : {"Substitutions Type", "Model/Method", "Substitutions to Include"})
    if (auto v = OptionValue(Options, name)) AddTypeByName(*v, IsCoding);
  // Has to come after the "Model/Method" row, which is what adds gdIna; tested earlier, the ratio
  // would not be read for the modified Nei-Gojobori methods.
  if (ContainsDistType(gdIna)) InaRValue = OptionFloat(Options, "Fixed Transition/Transversion Ratio");

  if (auto rates = OptionValue(Options, "Rates among Sites")) {
    const std::string r = TrimLower(*rates);
    const std::string g = TrimLower("Gamma Distributed (G)");
    const std::string gi = TrimLower("Gamma Distributed With Invariant Sites (G+I)");
    const std::string i = TrimLower("Has Invariant Sites (I)");
    if (r == g || r == gi) AddType(gdGamma);
    if (r == i || r == gi) AddType(gdInvar);
    // The numbers are read whenever their rows are present, whichever rate text was chosen, so a
    // filled GammaParameter does not by itself mean gamma rates; gdGamma tells that.
    if (OptionValue(Options, "Gamma Parameter")) GammaParameter = OptionFloat(Options, "Gamma Parameter");
    if (auto cats = OptionValue(Options, "No of Discrete Gamma Categories"))
      NoOfGammaCategories = GammaCategoriesFromText(*cats);
  }
  if (auto pattern = OptionValue(Options, "Pattern among Lineages"))
    if (TrimLower(*pattern) == TrimLower("Different (Heterogeneous)")) AddType(gdHetero);

  // The Monte Carlo row is looked at only when there is no variance row. Both cases share
  // BootReps: 500 bootstrap replications and 500 Monte Carlo replications are stored alike, and
  // gdBootstrapVar or gdMonteCarloTest tells which is meant.
  if (auto variance = OptionValue(Options, "Variance Estimation Method")) {
    if (*variance == "Bootstrap method") {
      AddType(gdBootstrapVar);
      BootReps = OptionInt(Options, "No. of Bootstrap Replications");
      // The seed is drawn here and not taken from a row, so repeating a run exactly needs the
      // stored RandSeed, not a second reading of the same options.
      RandSeed = RandomSeedBelow(100);
    } else if (*variance == "Analytical method") {
      AddType(gdAnalyticalVar);
    }
  } else if (OptionValue(Options, "No. of Monte Carlo Replications")) {
    AddType(gdMonteCarloTest);
    BootReps = OptionInt(Options, "No. of Monte Carlo Replications");
    RandSeed = RandomSeedBelow(1000);
  }

  // "Not Applicable" is treated like a missing row, so GeneticCode takes the caller's current
  // table instead of that text.
  const auto code = OptionValue(Options, "Genetic Code Table");
  GeneticCode = (code && *code != "Not Applicable") ? *code : CurrentCodeTableName;
}

// The order, widths and number of values have to mirror ReadFromFile. All kMaxTypes slots are
// written, free ones included, so the record has a fixed length; changing kMaxTypes or renumbering
// TDistType changes what stored records mean. The leading 1 is the layout version.
void TDistPack::WriteToFile(TBinaryWriter& W) const {
  W.WriteInt32(1);
  for (TDistType t : DistTypes) W.WriteByte(t);
  W.WriteDouble(GammaParameter);
  W.WriteDouble(InaRValue);
  W.WriteInt32(BootReps);
  W.WriteInt32(RandSeed);
  W.WriteInt32(Count);
}

// Reads everything into locals and assigns only after the last value has arrived, so a record that
// fails halfway leaves the pack as it was. An EOrvaError becomes false, with its message in Why
// when the caller passed a string; other exceptions pass through.
bool TDistPack::ReadFromFile(TBinaryReader& R, std::string* Why) {
  try {
    R.ReadInt32("distance options version");  // one layout so far
    std::array<TDistType, kMaxTypes> types{};
    for (auto& t : types) t = static_cast<TDistType>(ReadOrdinal(R, kDistTypeCount, "distance option"));
    const double gamma = R.ReadDouble("gamma parameter");
    const double inaR = R.ReadDouble("transition/transversion ratio");
    const std::int32_t bootReps = R.ReadInt32("replicates");
    const std::int32_t randSeed = R.ReadInt32("random seed");
    // AddType uses Count as an index, so it is held to the range 0 to kMaxTypes before it is
    // stored.
    const std::int32_t count = ReadBoundedInt32(R, 0, kMaxTypes, "distance option count");
    DistTypes = types;
    GammaParameter = gamma;
    InaRValue = inaR;
    BootReps = bootReps;
    RandSeed = randSeed;
    Count = count;
    return true;
  } catch (const EOrvaError& e) {
    if (Why) *Why = e.Message();
    return false;
  }
}

// The order decides for packs with two of these flags: "Syn-Nonsynonymous" adds gdThreeNuc and
// gdSynNonSyn, and the answer is gdThreeNuc. Code that has to know about synonymous analysis
// should ask ContainsDistType(gdSynNonSyn) instead.
TDistType TDistPack::BasicAnalysisType() const { return FirstHeld({gdOneNuc, gdThreeNuc, gdAmino, gdSynNonSyn}); }

TDistType TDistPack::ComputationType() const {
  return FirstHeld({gdPairwise, gdOverallMean, gdWithinGroupMean, gdBetweenGroupMean, gdNetGroupMean,
                    gdAvgDiversityWithinSubPops, gdAvgDiversityForEntirePop, gdInterPopDiversity,
                    gdPropOfInterPopDiversity});
}

// The data type picks the list, because a flag can play different parts. For synonymous analysis
// the answer is the counting method, so gdNeiGojobori held with gdJukesCantor gives gdNeiGojobori,
// and the Jukes-Cantor part is left to DistCorrection. Without a data type flag the answer is
// gdNone even if a model is held.
TDistType TDistPack::DistModel() const {
  if (ContainsDistType(gdOneNuc))
    return FirstHeld({gdNoOfDiff, gdPropDist, gdTestRandom, gdJukesCantor, gdTajimaNei, gdKimura2para, gdRuruva,
                      gdRuruvaNei, gdMCL, gdLogDet, gdGlobalPara, gdREV, gdHKY, gdEmbryoWhole, gdEmbryoExpression,
                      gdEmbryoWtd, gdAlleleFreqDist});
  if (ContainsDistType(gdSynNonSyn))
    return FirstHeld({gdNeiGojobori, gdIna, gdLWL, gdPBL, gdComeronRazar, gdRuruvaNei, gdFelsenstein81, gdREV, gdHKY});
  if (ContainsDistType(gdAmino))
    return FirstHeld({gdNoOfDiff, gdPropDist, gdPoisson, gdEqualInput, gdTestRandom, gdJones, gdJonesPi, gdDayhoff,
                      gdDayhoffPi, gdWAG, gdWAGPi, gdLG, gdLGPi, gdMtRev24, gdMtRev24Pi, gdCpRev, gdCpRevPi, gdRtRev,
                      gdRtRevPi, gdAlleleFreqDist});
  return gdNone;
}

// Only synonymous analysis keeps method and correction apart. For nucleotide and amino acid data
// the model is itself the correction, so DistModel's answer is passed on.
TDistType TDistPack::DistCorrection() const {
  if (ContainsDistType(gdOneNuc)) return DistModel();
  if (ContainsDistType(gdSynNonSyn)) return FirstHeld({gdNoOfDiff, gdPropDist, gdJukesCantor, gdKimura2para});
  if (ContainsDistType(gdAmino)) return DistModel();
  return gdNone;
}

// Allele frequency distances are tested first, because there the component is the distance measure
// itself, whatever data type is also held.
TDistType TDistPack::DistComponent() const {
  if (ContainsDistType(gdAlleleFreqDist))
    return FirstHeld({gdBhattacharyaDist, gdManhattanDist, gdProvostiDist, gdRogersDist, gdNei1983Dist,
                      gdRazarGadagkarDist, gdRazarGadagkarDisparityDist});
  if (ContainsDistType(gdOneNuc))
    return FirstHeld({gdAll, gdNucTsOnly, gdNucTvOnly, gdNucRatioTsTv, gdNucSeparateTsTv, gdCommonSites});
  if (ContainsDistType(gdSynNonSyn))
    return FirstHeld({gdSynOnly, gdNonsynOnly, gdRatioSynNonsyn, gdRatioNonsynSyn, gdDiffSynNonsyn, gdDiffNonsynSyn,
                      gdNonsyn0Fold, gdSyn4Fold, gdNoOfSynSites, gdNoOfNonsynSites, gdNoOf0FoldSites,
                      gdNoOf4FoldSites, gdNeutralEvolTest, gdPosSelTest, gdPurifySelTest});
  if (ContainsDistType(gdAmino)) return FirstHeld({gdCommonSites, gdAll});
  return gdNone;
}

TDistType TDistPack::VarType() const {
  return FirstHeld({gdBootstrapVar, gdAnalyticalVar, gdJacknifeVar, gdMonteCarloTest});
}

// Selection tests compare synonymous with nonsynonymous change, so a pack without gdSynNonSyn
// answers gdNone even when the operation has added gdExactTest or gdZSelectionTest.
TDistType TDistPack::SelectionTestType() const {
  if (!ContainsDistType(gdSynNonSyn)) return gdNone;
  return FirstHeld({gdExactTest, gdZSelectionTest, gdMcdonaldKreitmanTest});
}

// Tells whether the heterogeneous pattern may be offered, not whether gdHetero is set. Site counts
// rule it out for any model, as does the ratio s/v for nucleotides: gdMCL alone gives true, gdMCL
// with gdNucRatioTsTv gives false. For amino acids only the equal input model qualifies.
bool TDistPack::CanUseHeteroPattern() const {
  if (ContainsDistType(gdCommonSites)) return false;
  if (ContainsDistType(gdOneNuc))
    return HoldsAny({gdTajimaNei, gdRuruva, gdRuruvaNei, gdMCL, gdLogDet}) && !ContainsDistType(gdNucRatioTsTv);
  return ContainsDistType(gdAmino) && ContainsDistType(gdEqualInput);
}

// Variants with frequencies are flags of their own and are not implied by the plain model: gdJones
// qualifies here, gdJonesPi does not.
bool TDistPack::CanUseGamma() const {
  if (ContainsDistType(gdOneNuc) && HoldsAny({gdJukesCantor, gdKimura2para, gdRuruva, gdTajimaNei, gdRuruvaNei, gdMCL}))
    return true;
  return ContainsDistType(gdAmino) && HoldsAny({gdPoisson, gdDayhoff, gdJones, gdEqualInput});
}

bool TDistPack::IsLikelihoodModel() const {
  if (ContainsDistType(gdOneNuc) &&
      HoldsAny({gdJukesCantor, gdKimura2para, gdRuruva, gdHKY, gdTajimaNei, gdRuruvaNei, gdMCL, gdREV}))
    return true;
  return ContainsDistType(gdAmino) &&
         HoldsAny({gdPoisson, gdEqualInput, gdDayhoff, gdDayhoffPi, gdJones, gdJonesPi, gdMtRev24, gdMtRev24Pi,
                   gdCpRev, gdCpRevPi, gdWAG, gdWAGPi, gdLG, gdLGPi, gdRtRev, gdRtRevPi});
}

// Both halves have to hold: dtdoMLTree with gdHKY gives true, but with gdLogDet gives false,
// because IsLikelihoodModel does not list it. The answer therefore depends on the filled pack and
// not on the operation alone.
bool TDistPack::IsLikelihoodOperation(TDistTreeDlgOption op) const {
  return OperationIn(op, {dtdoMLClockTest, dtdoMLClockTestLocal, dtdoMLModelTest, dtdoMLTree, dtdoMLInferAncSeq,
                    dtdoMLPredictLivingSeq, dtdoMLComputePattern, dtdoMLTsTvBias, dtdoMLGammRates,
                    dtdoMLInferSiteBySiteRates, dtdoMLComputeUserTreeBLens, dtdoRelTimeML, dtdoMLInferAncSeqTulox,
                    dtdoCorrTestML, dtdoEpML, dtdoMLIQTree}) &&
         IsLikelihoodModel();
}

bool TDistPack::IsSiteCountComponent() const {
  return HoldsAny({gdCommonSites, gdNoOfSynSites, gdNoOfNonsynSites, gdNonsyn0Fold, gdSyn4Fold, gdNoOf0FoldSites,
                   gdNoOf4FoldSites});
}

// Analytical variance is limited to single pairs, so averages such as gdOverallMean answer false
// at once, as does a heterogeneous pattern. After that the model decides: for nucleotide pairs
// gdKimura2para gives true and gdMCL false. In synonymous analysis, ratios and site counts are
// refused even when the method itself qualifies.
bool TDistPack::CanUseAnalyticalVar() const {
  if (ComputationType() != gdPairwise || HoldsAny({gdCommonSites, gdHetero})) return false;
  if (ContainsDistType(gdOneNuc))
    return HoldsAny({gdNoOfDiff, gdPropDist, gdJukesCantor, gdTajimaNei, gdKimura2para, gdRuruva, gdRuruvaNei});
  if (ContainsDistType(gdSynNonSyn))
    return HoldsAny({gdNeiGojobori, gdIna, gdLWL, gdPBL, gdComeronRazar}) &&
           !HoldsAny({gdRatioSynNonsyn, gdRatioNonsynSyn, gdNoOfSynSites, gdNoOfNonsynSites, gdNoOf0FoldSites,
                      gdNoOf4FoldSites});
  if (ContainsDistType(gdAmino)) return HoldsAny({gdNoOfDiff, gdPropDist, gdPoisson, gdEqualInput});
  return false;
}

// Answers by exclusion, as does the next method, so a pack that holds no model at all gives true.
// Both make sense only after a model or method has been added.
bool TDistPack::CanSeparateTsTv() const { return !HoldsAny({gdTajimaNei, gdJukesCantor, gdLogDet}); }
bool TDistPack::IsNeiGojoboriMethod() const { return !HoldsAny({gdLWL, gdPBL, gdComeronRazar}); }
// The Z test counts as a difference even when no difference component is held, so the operation
// dtdoSelectionZTest is enough to make this true.
bool TDistPack::IsSelectionDifference() const { return HoldsAny({gdDiffSynNonsyn, gdDiffNonsynSyn, gdZSelectionTest}); }

}  // namespace orva
