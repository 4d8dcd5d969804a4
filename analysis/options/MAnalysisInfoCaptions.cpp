/*
 * Turns the settings of a run into readable text and publishes them by name. The caption functions
 * pick fixed sentences from the types held in a distance pack, and an empty string stands for both
 * "no pack" and "no caption applies". Two property tables then pair a published name with a
 * getter, one for the run state and one for the tree pack. The run-state table routes the caption
 * functions through the run's distance pack, so captions, counts, flags and texts are all read the
 * same way. The getters read the object at the time they are called, so a value reflects the state
 * of the run at that moment.
 */
#include "analysis/options/MAnalysisInfoCaptions.h"

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPackNames.h"
#include "core/MNumberFormat.h"

namespace orva {

namespace {

// One row of a caption table: the type to look for and the text it yields.
struct TText {
  TDistType Type;
  const char* Text;
};

// Looks t up by a linear scan in which the first matching row wins, so a type listed twice would
// show its earlier text. The result is a std::string of its own, independent of the temporary
// table the caller builds in the call.
std::string TextFor(std::initializer_list<TText> table, TDistType t) {
  for (const TText& e : table)
    if (e.Type == t) return e.Text;
  // The empty string is the "not in this table" answer. DistComputationTypeTitleCaption relies on
  // it to decide whether to go on to its second table, so a row with an empty text would count as
  // no match there.
  return "";
}

}  // namespace

// Builds the title in two steps: a component that counts sites has a title of its own, and only
// when there is none does the computation type decide. A pack with component gdNoOfSynSites and
// computation type gdPairwise is therefore titled "Estimates of the numbers of Synonymous Sites",
// not as pairwise divergence.
std::string DistComputationTypeTitleCaption(const TDistPack* p) {
  if (!p) return "";
  const std::string byComponent =
      TextFor({{gdCommonSites, "Numbers of Common Sites used"},
            {gdNoOfSynSites, "Estimates of the numbers of Synonymous Sites"},
            {gdNoOfNonsynSites, "Estimates of the Numbers of Nonsynonymous Sites"},
            {gdNoOf0FoldSites, "Estimates of the Numbers of Zerofold Degenerate Sites"},
            {gdNoOf4FoldSites, "Estimates of the Numbers of Fourfold Degenerate Sites"}},
           p->DistComponent());
  // Must come before the table below, which knows nothing of components and would give a site
  // count the title of a divergence estimate.
  if (!byComponent.empty()) return byComponent;
  // A computation type with two wordings of its title, one for codon-based distances and one for
  // the rest.
  struct TTitle {
    TDistType Type;
    const char *Codon, *Other;
  };
  // Built once and shared by later calls; it holds only pointers to string literals, so nothing in
  // it needs freeing.
  static const TTitle titles[] = {
      {gdPairwise, "Estimates of Codon-based Evolutionary Divergence between Sequences",
       "Estimates of Evolutionary Divergence between Sequences"},
      {gdOverallMean, "Estimates of Average Codon-based Evolutionary Divergence over all Sequence Pairs",
       "Estimates of Average Evolutionary Divergence over all Sequence Pairs"},
      {gdWithinGroupMean, "Estimates of Average Codon-based Evolutionary Divergence over Sequence Pairs within Groups",
       "Estimates of Average Evolutionary Divergence over Sequence Pairs within Groups"},
      {gdBetweenGroupMean, "Estimates of Codon-based Evolutionary Divergence over Sequence Pairs between Groups",
       "Estimates of Evolutionary Divergence over Sequence Pairs between Groups"},
      {gdNetGroupMean, "Estimates of Codon-based Net Evolutionary Divergence between Groups of Sequences",
       "Estimates of Net Evolutionary Divergence between Groups of Sequences"},
      {gdAvgDiversityWithinSubPops, "Estimates of Mean Codon-based Evolutionary Diversity within Subpopulations",
       "Estimates of the Mean Evolutionary Diversity within Subpopulations"},
      {gdAvgDiversityForEntirePop, "Estimate of the Mean Codon-based Evolutionary Diversity for the Entire Population",
       "Estimate of the Mean Evolutionary Diversity for the Entire Population"},
      {gdInterPopDiversity, "Estimates of Mean Codon-based Interpopulational Evolutionary Diversity",
       "Estimates of the Mean Interpopulational Evolutionary Diversity"},
      {gdPropOfInterPopDiversity, "Estimate of Codon-based Coefficient of Evolutionary Differentiation",
       "Estimate of the Coefficient of Evolutionary Differentiation"},
  };
  // Codon wording needs gdThreeNuc without gdAmino. A pack that contains both, such as codon data
  // compared as amino acids, takes the plain wording: for gdPairwise that is "Estimates of
  // Evolutionary Divergence between Sequences".
  const bool codon = p->ContainsDistType(gdThreeNuc) && !p->ContainsDistType(gdAmino);
  // A computation type without a row falls out of the loop and leaves the title empty.
  for (const TTitle& t : titles)
    if (t.Type == p->ComputationType()) return codon ? t.Codon : t.Other;
  return "";
}

// Looks only at the computation type, unlike the title caption. With component gdCommonSites and
// type gdPairwise the title speaks of common sites while this text is still "between sequences".
std::string DistComputationTypeShortCaption(const TDistPack* p) {
  if (!p) return "";
  return TextFor({{gdPairwise, "between sequences"},
               {gdOverallMean, "averaging over all sequence pairs"},
               {gdWithinGroupMean, "averaging over all sequence pairs within each group"},
               {gdBetweenGroupMean, "averaging over all sequence pairs between groups"},
               {gdNetGroupMean, "estimation of net average between groups of sequences"},
               {gdAvgDiversityWithinSubPops, "mean diversity calculations within subpopulations"},
               {gdAvgDiversityForEntirePop, "mean diversity calculations for the entire population"},
               {gdInterPopDiversity, "mean interpopulational diversity calculations"},
               {gdPropOfInterPopDiversity, "estimation of coefficient of evolutionary differentiation"}},
              p->ComputationType());
}

// Names the unit of the distances. The kind of analysis is tested in a fixed order, nucleotide,
// then amino acid, then synonymous/nonsynonymous, and the first that fits decides. Within a kind,
// the model or correction selects the column (count, proportion or corrected distance) and the
// component selects the row.
std::string DistUnitCaption(const TDistPack* p) {
  if (!p) return "";
  const TDistType kind = p->BasicAnalysisType();
  // This branch returns in every case, so a pack whose basic type is gdOneNuc does not reach the
  // tests below, whatever other types it contains.
  if (kind == gdOneNuc) {
    const TDistType model = p->DistModel(), component = p->DistComponent();
    // Column 0 is a count per sequence, 1 a proportion per site, and 2 covers all remaining
    // models. For example, gdPropDist gives column 1, which with gdNucTsOnly reads "number of
    // transitional differences per site".
    const int col = model == gdNoOfDiff ? 0 : model == gdPropDist ? 1 : 2;
    struct TRow {
      TDistType Component;
      const char* Text[3];
    };
    // Rows are indexed by col without a further check, so all three texts must be filled in. A
    // component whose unit does not depend on the model, such as gdCommonSites, repeats its text
    // in the three columns.
    static const TRow rows[] = {
        {gdNucTsOnly, {"number of transitional differences per sequence", "number of transitional differences per site",
                       "number of transitional substitutions per site"}},
        {gdNucTvOnly,
         {"number of transversional differences per sequence", "number of transversional differences per site",
          "number of transversional substitutions per site"}},
        {gdNucRatioTsTv,
         {"ratio of transitional to transversional differences", "ratio of transitional to transversional differences",
          "ratio of transitional to transversional distances per site (R)"}},
        {gdCommonSites,
         {"number of comparable sites between sequences", "number of comparable sites between sequences",
          "number of comparable sites between sequences"}},
    };
    for (const TRow& r : rows)
      if (r.Component == component) return r.Text[col];
    // Used for components that have no row above. A model other than the two difference measures
    // ends at "number of base substitutions per site".
    static const char* const otherwise[3] = {"number of base differences per sequence",
                                             "number of base differences per site",
                                             "number of base substitutions per site"};
    return otherwise[col];
  }
  // The basic type or the mere presence of gdAmino is enough. Because this comes before the
  // synonymous/nonsynonymous test, a pack that contains both gdAmino and gdSynNonSyn gets an amino
  // acid unit.
  if (kind == gdAmino || p->ContainsDistType(gdAmino)) {
    // Here and in the next branch the column follows DistCorrection, whereas the nucleotide branch
    // reads DistModel.
    const TDistType c = p->DistCorrection();
    return c == gdNoOfDiff   ? "number of amino acid differences per sequence"
           : c == gdPropDist ? "number of amino acid differences per site"
                             : "number of amino acid substitutions per site";
  }
  if (kind == gdSynNonSyn || p->ContainsDistType(gdSynNonSyn)) {
    const TDistType c = p->DistCorrection();
    // Same column order as for nucleotides: with gdSynOnly, gdNoOfDiff gives "number of synonymous
    // differences per sequence" and gdPropDist gives "number of synonymous differences per
    // synonymous site".
    const int col = c == gdNoOfDiff ? 0 : c == gdPropDist ? 1 : 2;
    struct TRow {
      TDistType Component;
      const char* Text[3];
    };
    // The two difference components, gdDiffSynNonsyn and gdDiffNonsynSyn, have an empty text in
    // column 0, so under gdNoOfDiff they produce no unit caption even though their row is found.
    static const TRow rows[] = {
        {gdSynOnly,
         {"number of synonymous differences per sequence", "number of synonymous differences per synonymous site",
          "number of synonymous substitutions per synonymous site"}},
        {gdNonsynOnly,
         {"number of nonsynonymous differences per sequence",
          "number of nonsynonymous differences per nonsynonymous site",
          "number of nonsynonymous substitutions per nonsynonymous site"}},
        {gdDiffSynNonsyn,
         {"", "difference between the synonymous and nonsynonymous differences per site",
          "difference between the synonymous and nonsynonymous distances per site"}},
        {gdDiffNonsynSyn,
         {"", "difference between the nonsynonymous and synonymous differences per site",
          "difference between the nonsynonymous and synonymous distances per site"}},
        {gdNoOfSynSites, {"number of synonymous sites", "number of synonymous sites", "number of synonymous sites"}},
        {gdNoOfNonsynSites,
         {"number of nonsynonymous sites", "number of nonsynonymous sites", "number of nonsynonymous sites"}},
        {gdNonsyn0Fold,
         {"number of differences at the zerofold-degenerate codon positions",
          "number of differences per site at the zerofold-degenerate codon positions",
          "number of substitutions per site at the zerofold-degenerate codon positions"}},
        // the texts as the results have always shown them
        {gdSyn4Fold,
         {"number of differences at the fourfold-degenerate codon positions",
          "number of differences per site at the fourfold-denegrate codon positions",
          "number of substitutions per site at the fourfold-degenerate codon positons"}},
        {gdNoOf0FoldSites,
         {"number of zerofold-degenerate sites", "number of zerofold-degenerate sites",
          "number of zerofold-degenerate sites"}},
        {gdNoOf4FoldSites,
         {"number of fourfold-degenerate sites", "number of fourfold-degenerate sites",
          "number of fourfold-degenerate sites"}},
    };
    // There is no default row here as there is for nucleotides; an unlisted component goes on to
    // the empty result below.
    for (const TRow& r : rows)
      if (r.Component == p->DistComponent()) return r.Text[col];
  }
  // Reached when the pack is of none of the three kinds, or when a synonymous/nonsynonymous
  // component has no row.
  return "";
}

// A gamma parameter of zero or less means no gamma caption, so the sentence appears only for a
// positive value. The value itself is not part of the text.
std::string DistGammaParaCaption(const TDistPack* p) {
  return p && p->GammaParameter > 0 ? "The rate variation among sites was modeled with a gamma distribution" : "";
}

std::string DistHeteroPatternCaption(const TDistPack* p) {
  return p && p->ContainsDistType(gdHetero)
             ? "The differences in the composition bias among sequences were considered in evolutionary comparisons"
             : "";
}

// The order of the tests matters when a pack contains more than one of these types: the test
// outranks the index, and the index outranks the composition distance.
std::string ZavorAzozuviv2001OzarIzodude(const TDistPack* p) {
  if (!p) return "";
  if (p->ContainsDistType(gdDisparityIndexTest)) return "Disparity Index Test";
  if (p->ContainsDistType(gdDisparityIndex)) return "Disparity Index";
  if (p->ContainsDistType(gdCompositionDistance)) return "Composition Distance";
  return "";
}

// Gives the model's simple name, extended by the assumed bias when the pack contains gdIna. Plain
// difference counts and proportions yield an empty name, because they are measures without a
// substitution model.
std::string DistModelName(const TDistPack* p) {
  // The null test has to stay first: the other two conditions and the code below dereference p.
  if (!p || p->DistModel() == gdNoOfDiff || p->DistModel() == gdPropDist) return "";
  std::string s = DistSimpleName(*p);
  if (p->ContainsDistType(gdIna))
    s += " (assumed transition/transversion bias = " + FloatToStrGeneral(p->InaRValue, 15) + ")";
  return s;
}

namespace {

// The index is not checked, so i must lie in 0 to 2 and the names must stand in the order of the
// TClockType values. The property table passes this function with the count 3; a new clock type
// needs both a name here and a higher count there.
const char* ClockTypeName(int i) {
  static const char* const names[] = {"ctGlobal", "ctLocal", "ctUnknown"};
  return names[i];
}
// Same contract as ClockTypeName, with five names and the count 5 in the property table.
const char* ClockLevelName(int i) {
  static const char* const names[] = {"clNoStdErr", "clOneStdErr", "clTwoStdErr", "clThreeStdErr", "clUnknown"};
  return names[i];
}
// Adapts DistTreeDlgOptionName to the int parameter that the other two name functions take, so
// that it can be passed to PublishedEnum in the same way.
const char* OperationName(int i) { return DistTreeDlgOptionName(static_cast<TDistTreeDlgOption>(i)); }

// Joins the lines with a newline between them and none at the end: "a", "b" becomes "a\nb", and an
// empty list becomes an empty string.
std::string Lines(const TStringList& lines) {
  std::string s;
  for (const std::string& l : lines) s += (s.empty() ? "" : "\n") + l;
  return s;
}

}  // namespace

// Returns the name-to-getter table of the run state. The table is a local static, built on the
// first call and shared afterwards, so the returned reference stays valid for later use. The small
// helpers below make the getters; each captures its function or member pointer by value, since the
// getters outlive the helpers' own calls.
const TPublishedProperties<TAnalysisInfo>& AnalysisInfoProperties() {
  using A = const TAnalysisInfo&;
  // Wraps a caption function. MyDistPack may be empty, and then the function receives null, which
  // every caption function here answers with an empty string.
  auto of = [](std::string (*caption)(const TDistPack*)) {
    return [caption](A info) { return TPublishedValue(caption(info.MyDistPack.get())); };
  };
  // For yes/no getters that are methods of the run state.
  auto b = [](bool (TAnalysisInfo::*get)() const) { return [get](A i) { return PublishedBool((i.*get)()); }; };
  // For integers computed by a method. The gene duplication counts come this way, so a run without
  // GeneDupsInfo publishes 0 for them and -1 for GeneDupsRootIndex.
  auto n = [](int (TAnalysisInfo::*get)() const) { return [get](A i) { return PublishedInt((i.*get)()); }; };
  // For integers read straight from a data member, with no rule applied in between.
  auto field = [](std::int32_t TAnalysisInfo::*f) { return [f](A i) { return PublishedInt(i.*f); }; };
  // For string members; the published value is made from the member's content at the time of the
  // call.
  auto text = [](std::string TAnalysisInfo::*f) { return [f](A i) { return TPublishedValue(i.*f); }; };
  // Objects have no text of their own; lists give their lines.
  auto object = [](A) { return TPublishedValue(""); };
  // A published name need not be that of the member behind it. SiteCoverage goes through
  // GetSiteCoverage, so it shows -1 unless partial deletion is on, whatever the field holds; with
  // partial deletion and a cutoff of 95 it shows 95 and SiteCoverageReverse shows 5.
  // SiteLabelsCaption reads SiteLabelsText. Entries that use the object getter keep their name
  // known but give an empty text.
  static const TPublishedProperties<TAnalysisInfo> properties = {
      {"UserTreeFileNameOnly", [](A i) { return TPublishedValue(i.UserTreeFileNameOnly()); }},
      {"MyUsedOtuInfos", object},
      {"MyOriTreeList", object},
      {"NumCalibrations", n(&TAnalysisInfo::NumCalibrations)},
      {"DataFilename", text(&TAnalysisInfo::DataFilename)},
      {"OutgroupDefined", b(&TAnalysisInfo::OutgroupDefined)},
      {"IngroupDefined", b(&TAnalysisInfo::IngroupDefined)},
      {"IsGeneDupsTree", b(&TAnalysisInfo::IsGeneDupsTree)},
      {"NumSpeciations", n(&TAnalysisInfo::NumSpeciations)},
      {"NumGeneDups", n(&TAnalysisInfo::NumGeneDups)},
      {"GeneDupsRootIndex", n(&TAnalysisInfo::GeneDupsRootIndex)},
      {"UsedSpeciesTree", b(&TAnalysisInfo::UsedSpeciesTree)},
      {"GeneTreeRooted", b(&TAnalysisInfo::GeneTreeRooted)},
      {"SpeciesTreeRooted", b(&TAnalysisInfo::SpeciesTreeRooted)},
      {"NumSpecies", n(&TAnalysisInfo::NumSpecies)},
      {"NumConfigs", n(&TAnalysisInfo::NumConfigs)},
      {"GeneDupsFound", b(&TAnalysisInfo::GeneDupsFound)},
      {"IsTuloxAnalysis", [](A i) { return PublishedBool(i.IsTuloxAnalysis); }},
      {"InitialUsrOperation",
       [](A i) { return PublishedEnum<OperationName, kDistTreeDlgOptionCount>(i.InitialUsrOperation); }},
      {"NoOfSeqs", field(&TAnalysisInfo::NoOfSeqs)},
      {"NoOfTaxa", n(&TAnalysisInfo::NoOfTaxa)},
      {"NoOfSites", field(&TAnalysisInfo::NoOfSites)},
      {"NoOfStates", field(&TAnalysisInfo::NoOfStates)},
      {"NoOfInfoSites", field(&TAnalysisInfo::NoOfInfoSites)},
      {"NoOfGammaCat", field(&TAnalysisInfo::NoOfGammaCat)},
      {"ConstContribute", field(&TAnalysisInfo::ConstContribute)},
      {"TvWeight", field(&TAnalysisInfo::TvWeight)},
      {"AnalysisPrefsChosen", [](A i) { return TPublishedValue(Lines(i.AnalysisPrefsChosen)); }},
      {"RecodeScheme", text(&TAnalysisInfo::RecodeScheme)},
      {"RecodeSchemeName", text(&TAnalysisInfo::RecodeSchemeName)},
      {"SearchFactor", field(&TAnalysisInfo::SearchFactor)},
      {"SearchLevel", field(&TAnalysisInfo::SearchLevel)},
      {"MaxNoOfTrees", field(&TAnalysisInfo::MaxNoOfTrees)},
      {"NoOfGps", field(&TAnalysisInfo::NoOfGps)},
      {"BootReps", field(&TAnalysisInfo::BootReps)},
      {"NoOfReps", field(&TAnalysisInfo::NoOfReps)},
      {"ValidReps", field(&TAnalysisInfo::ValidReps)},
      {"IsPairwiseStyleAnalysis", b(&TAnalysisInfo::IsPairwiseStyleAnalysis)},
      {"IsCompleteDeletion", b(&TAnalysisInfo::IsCompleteDeletion)},
      {"IsPairwiseDeletion", b(&TAnalysisInfo::IsPairwiseDeletion)},
      {"IsPartialDeletion", b(&TAnalysisInfo::IsPartialDeletion)},
      {"SiteCoverage", n(&TAnalysisInfo::GetSiteCoverage)},
      {"SiteCoverageReverse", n(&TAnalysisInfo::SiteCoverageReverse)},
      {"CodonPositions", [](A i) { return TPublishedValue(i.CodonPositions()); }},
      {"SiteLabelsCaption", text(&TAnalysisInfo::SiteLabelsText)},
      {"IsCoding", b(&TAnalysisInfo::IsCoding)},
      {"HasDistPack", b(&TAnalysisInfo::HasDistPack)},
      {"HasCalibrations", b(&TAnalysisInfo::HasCalibrations)},
      {"DistComputationTypeTitleCaption", of(DistComputationTypeTitleCaption)},
      {"DistComputationTypeShortCaption", of(DistComputationTypeShortCaption)},
      {"DistUnitCaption", of(DistUnitCaption)},
      {"DistGammaParaCaption", of(DistGammaParaCaption)},
      {"DistHeteroPatternCaption", of(DistHeteroPatternCaption)},
      {"ZavorAzozuviv2001OzarIzodude", of(ZavorAzozuviv2001OzarIzodude)},
      {"DistModelName", of(DistModelName)},
      {"UserTreeFile", text(&TAnalysisInfo::UserTreeFile)},
      {"isAminoAcid", b(&TAnalysisInfo::isAminoAcid)},
      {"LogLikelihoodWithClock", text(&TAnalysisInfo::LogLikelihoodWithClock)},
      {"LogLikelihoodWithoutClock", text(&TAnalysisInfo::LogLikelihoodWithoutClock)},
      {"MolecularClockTest", text(&TAnalysisInfo::MolecularClockTest)},
      {"InvarWithClock", text(&TAnalysisInfo::InvarWithClock)},
      {"GammaWithClock", text(&TAnalysisInfo::GammaWithClock)},
      {"InvarWithoutClock", text(&TAnalysisInfo::InvarWithoutClock)},
      {"GammaWithoutClock", text(&TAnalysisInfo::GammaWithoutClock)},
      {"DegreesOfFreedom", text(&TAnalysisInfo::DegreesOfFreedom)},
      {"FullModelName", text(&TAnalysisInfo::FullModelName)},
      {"CodonPositionsUsed", text(&TAnalysisInfo::CodonPositionsUsed)},
      {"MLBLensFilter", [](A i) { return PublishedFloat(i.MLBLensFilter); }},
      {"ClockType", [](A i) { return PublishedEnum<ClockTypeName, 3>(i.ClockType); }},
      {"ClockLevel", [](A i) { return PublishedEnum<ClockLevelName, 5>(i.ClockLevel); }},
      {"MergeRates", [](A i) { return PublishedBool(i.MergeRates); }},
      // The run state does not keep the variance method the preferences chose.
      {"ReltimeVarianceMethod", object},
      {"MaxRateRatio", [](A i) { return PublishedFloat(i.MaxRateRatio); }},
      {"MyGpNames", [](A i) { return TPublishedValue(Lines(i.MyGpNames())); }},
      {"GroupInfo", object},
  };
  return properties;
}

// Returns the table of the tree pack's descriptive texts, built once like the one above. The
// getters take the pack by reference and have no answer for a missing one, so a caller starting
// from a run state must first check that MyTreePack is set.
const TPublishedProperties<TTreePack>& TreePackProperties() {
  static const TPublishedProperties<TTreePack> properties = {
      {"NameAcronym", [](const TTreePack& t) { return t.NameAcronym(); }},
      {"TreeMethodName", [](const TTreePack& t) { return t.TreeMethodName(); }},
      {"SearchName", [](const TTreePack& t) { return t.SearchName(); }},
      {"FullName", [](const TTreePack& t) { return t.FullName(); }},
      {"MPSearchName", [](const TTreePack& t) { return t.MPSearchName(); }},
      {"MPInitialTreesMethod", [](const TTreePack& t) { return t.MPInitialTreesMethod(); }},
      {"HeuristicMethod", [](const TTreePack& t) { return t.HeuristicMethod(); }},
      {"TestAttributes", [](const TTreePack& t) { return t.TestAttributes(); }},
      {"TreeMethodCitation", [](const TTreePack& t) { return t.TreeMethodCitation(); }},
      {"TuloxTreeMethodCitation", [](const TTreePack& t) { return t.TuloxTreeMethodCitation(); }},
  };
  return properties;
}

}  // namespace orva
