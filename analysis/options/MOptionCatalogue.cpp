/*
 * Answers questions about analysis preferences from constant tables: the group, title and help
 * context of an operation, the items and default of a pick list, and the default value and numeric
 * limits of an option. Lookups go through the tables from the top and take the first match, by
 * operation code or by exact, case-sensitive name. No state is kept between calls; what depends on
 * the machine or the caller comes in through TOptionEnvironment. The same names and item texts
 * occur in several tables, so a changed spelling has to be carried through the whole file.
 */
#include "analysis/options/MOptionCatalogue.h"

#include <algorithm>
#include <sys/stat.h>

#include "core/EOrvaError.h"
#include "core/MCodeTables.h"

namespace orva {

// An empty name is false without asking anyone. A FileExists function set by the caller then
// decides alone; otherwise stat does, which follows links, so a link to a regular file counts and
// a directory does not.
bool TOptionEnvironment::Exists(const std::string& file) const {
  if (file.empty()) return false;
  if (FileExists) return FileExists(file);
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The operations that yield distances or diversities as numbers; those that build or time a tree
// from distances are in IsDistanceTreeOption.
bool IsDistanceOption(TDistTreeDlgOption op) {
  return OperationIn(op, {dtdoPairwiseDist, dtdoOverallMean, dtdoWithinGroupMean, dtdoBetweenGroupMean,
                          dtdoNetGroupMean, dtdoAvgDiversityWithinSubPops, dtdoAvgDiversityForEntirePop,
                          dtdoInterPopDiversity, dtdoPropOfInterPopDiversity});
}
// Groups may overlap: dtdoOLSInteriorBranchTest, dtdoOLSComputeUserTreeBLens and dtdoRelTimeLS are
// in IsUserTreeOperation as well, so a chain of if/else over the groups depends on its order.
bool IsDistanceTreeOption(TDistTreeDlgOption op) {
  return OperationIn(op, {dtdoNJTree, dtdoMETree, dtdoUPGMATree, dtdoOLSInteriorBranchTest,
                          dtdoOLSComputeUserTreeBLens, dtdoRelTimeLS, dtdoNevrix});
}
bool IsSelectionTestOption(TDistTreeDlgOption op) {
  return OperationIn(op, {dtdoSelectionExactTest, dtdoSelectionZTest});
}
// Membership is by this list and not by the prefix of the name: dtdoMLCodonOmega is not in it,
// while dtdoRelTimeML, dtdoCorrTestML and dtdoEpML are.
bool IsMLOption(TDistTreeDlgOption op) {
  return OperationIn(op, {dtdoMLClockTest, dtdoMLClockTestLocal, dtdoMLModelTest, dtdoMLTree, dtdoMLInferAncSeq,
                          dtdoMLPredictLivingSeq, dtdoMLComputePattern, dtdoMLTsTvBias, dtdoMLGammRates,
                          dtdoMLInferSiteBySiteRates, dtdoMLComputeUserTreeBLens, dtdoRelTimeML,
                          dtdoMLInferAncSeqTulox, dtdoCorrTestML, dtdoEpML, dtdoMLIQTree});
}
bool IsPatternOption(TDistTreeDlgOption op) {
  return OperationIn(op, {dtdoCompositionDistance, dtdoDisparityIndex, dtdoDisparityIndexTest});
}
bool IsMPOption(TDistTreeDlgOption op) {
  return OperationIn(op, {dtdoMPTree, dtdoMPInferAncSeq, dtdoMPComputeUserTreeBLens, dtdoMPInferAncSeqTulox});
}
// This group cuts across the methods: likelihood, parsimony and least-squares operations are mixed
// here. dtdoRelTimeBLens and dtdoCorrTestBlens belong to none of the other groups, so this is the
// one test that catches them.
bool IsUserTreeOperation(TDistTreeDlgOption op) {
  return OperationIn(op, {dtdoMLClockTest, dtdoMLClockTestLocal, dtdoOLSInteriorBranchTest, dtdoMPInferAncSeq,
                          dtdoMLInferAncSeq, dtdoMPPredictLivingSeq, dtdoMLPredictLivingSeq,
                          dtdoMPComputeUserTreeBLens, dtdoOLSComputeUserTreeBLens, dtdoMLComputeUserTreeBLens,
                          dtdoRelTimeML, dtdoRelTimeBLens, dtdoRelTimeLS, dtdoCorrTestBlens, dtdoCorrTestML,
                          dtdoEpML, dtdoMLIQTree});
}
// No operation is both here and in IsUserTreeOperation. The members are all in IsMLOption too, so
// a caller that treats them differently must test for them before the wider group.
bool IsAutomaticTreeOperation(TDistTreeDlgOption op) {
  return OperationIn(op, {dtdoMLModelTest, dtdoMLComputePattern, dtdoMLTsTvBias, dtdoMLGammRates,
                          dtdoMLInferSiteBySiteRates});
}

// Several operations can share a title, so the text does not lead back to one operation:
// dtdoNJTree and dtdoMLTree both give "Phylogeny Reconstruction". An operation in no row, such as
// dtdoNevrix, gives an empty string.
std::string AnalysisTitle(TDistTreeDlgOption op) {
  struct TTitle {
    const char* Title;
    std::initializer_list<TDistTreeDlgOption> Ops;
  };
  // Being a static aggregate keeps the arrays behind the initializer lists alive for the whole
  // run. Lists assigned later from temporaries would be left pointing at memory that is gone.
  static const TTitle titles[] = {
      {"Distance Estimation",
       {dtdoPairwiseDist, dtdoOverallMean, dtdoWithinGroupMean, dtdoBetweenGroupMean, dtdoNetGroupMean}},
      {"Diversity Estimation",
       {dtdoAvgDiversityWithinSubPops, dtdoAvgDiversityForEntirePop, dtdoInterPopDiversity,
        dtdoPropOfInterPopDiversity}},
      {"Fisher's Exact Test of Selection", {dtdoSelectionExactTest}},
      {"Z-test of Selection", {dtdoSelectionZTest}},
      {"Tajima's Test of Neutrality", {dtdoTajimaNeutralityTest}},
      {"Tajima's Relative Rate Test", {dtdoTajimaClockTest}},
      {"ML Clock Test", {dtdoMLClockTest}},
      {"ML Identify Local Clocks", {dtdoMLClockTestLocal}},
      {"Model Selection (ML)", {dtdoMLModelTest}},
      {"Estimate Composition Distance", {dtdoCompositionDistance}},
      {"Estimate Disparity Index", {dtdoDisparityIndex}},
      {"Disparity Index Test of Substitution Pattern Homogeneity", {dtdoDisparityIndexTest}},
      {"Substitution Pattern Estimation (MCL)", {dtdoMCLComputePattern}},
      {"Estimate Transition/Transversion Bias (MCL)", {dtdoMCLTsTvBias}},
      {"Phylogeny Reconstruction", {dtdoNJTree, dtdoMETree, dtdoMPTree, dtdoUPGMATree, dtdoMLTree, dtdoMLIQTree}},
      {"Interior Branch Test of User Tree", {dtdoOLSInteriorBranchTest}},
      {"Ancestral Sequence Inference",
       {dtdoMPInferAncSeq, dtdoMLInferAncSeq, dtdoMPInferAncSeqTulox, dtdoMLInferAncSeqTulox}},
      {"Ancestral Sequence Inference to Predict Living Sequences", {dtdoMPPredictLivingSeq, dtdoMLPredictLivingSeq}},
      {"Substitution Pattern Estimation (ML)", {dtdoMLComputePattern}},
      {"Estimate Transition/Transversion Bias (ML)", {dtdoMLTsTvBias}},
      {"Estimate Rate Variation among Sites (ML)", {dtdoMLGammRates}},
      {"Estimate Rate at Each Site (ML)", {dtdoMLInferSiteBySiteRates}},
      {"Estimate Selection at Codons (via HyPhy)", {dtdoMLCodonOmega}},
      {"Analyze a User Tree", {dtdoMPComputeUserTreeBLens, dtdoOLSComputeUserTreeBLens, dtdoMLComputeUserTreeBLens}},
      {"Estimate Divergence Times (ML)", {dtdoRelTimeML}},
      {"Estimate Divergence Times (Branch Lengths)", {dtdoRelTimeBLens}},
      {"Estimate Divergence Times (LS)", {dtdoRelTimeLS}},
      {"Rate Correlation Test (BLens)", {dtdoCorrTestBlens}},
      {"Rate Correlation Test (ML)", {dtdoCorrTestML}},
      {"Evolutionary Probabilities (ML)", {dtdoEpML}},
  };
  for (const TTitle& t : titles)
    if (OperationIn(op, t.Ops)) return t.Title;
  return "";
}

namespace {

// One pick list as constant data. The order of Items matters, because the first one becomes the
// default when Default is null. A Default that is set must be spelled exactly like one of the
// items, as nothing checks it.
struct TPickList {
  const char* Name;
  std::initializer_list<const char*> Items;
  const char* Default;  // null: the first item
};

// Shared by the rows that offer the editor and by the filter in PickListItems, so the two can't
// drift apart in spelling.
const char* const kTopologyEditor = "Use Topology Editor";

// Names must be unique, since FindList stops at the first match. Where a Default is set here,
// ModelDefault repeats it for the option that uses the list, so a new default must be entered in
// both tables. An item may contain a comma, as "Mold, Protozoan and Coelenterate mt;
// Mycloplasma/Spiroplasma" does, which is why the joined text puts items in quotes.
const TPickList kPickLists[] = {
    {"SelWithGpPickList", {"In Sequence Pairs", "Average within Groups", "Overall Average"}, nullptr},
    {"SelWithNoGpPickList", {"In Sequence Pairs", "Overall Average"}, nullptr},
    {"SelTestHypoPickList",
     {"Neutrality (HA: dN =/= dS)", "Positive selection (HA: dN  > dS)", "Purifying selection (HA: dN < dS)"},
     nullptr},
    {"DistTreeTaxaPickList", {"All Selected Taxa", "All Groups"}, nullptr},
    {"TreeToUsePickList", {"Automatic (Neighbor-joining tree)", "Use tree from file", kTopologyEditor}, nullptr},
    {"Use tree from file", {"Use tree from file", kTopologyEditor}, nullptr},
    {"KeepUserTreeBLensPickList", {"Yes", "No"}, nullptr},
    {"TestBootIntBranchPickList", {"None", "Bootstrap method", "Interior-branch test"}, nullptr},
    {"TestBootPickList", {"None", "Bootstrap method"}, nullptr},
    {"StdErrBootPickList", {"None", "Bootstrap method"}, nullptr},
    {"StdErrBootAnalPickList", {"None", "Bootstrap method", "Analytical method"}, nullptr},
    {"NucSynAminoPickList", {"Nucleotide", "Syn-Nonsynonymous", "Amino acid"}, nullptr},
    {"NucAminoPickList", {"Nucleotide", "Amino acid"}, nullptr},
    {"RateAmongSitesPickList", {"Uniform Rates", "Gamma Distributed (G)"}, nullptr},
    {"RateAmongSitesGammaPickList",
     {"Uniform Rates", "Gamma Distributed (G)", "Has Invariant Sites (I)",
      "Gamma Distributed With Invariant Sites (G+I)"},
     nullptr},
    {"RateAmongSitesPickList1",
     {"Uniform Rates", "Gamma Distributed (G)", "Has Invariant Sites (I)",
      "Gamma Distributed With Invariant Sites (G+I)"},
     nullptr},
    {"RateAmongSitesNoUniformPickList",
     {"Gamma Distributed (G)", "Has Invariant Sites (I)", "Gamma Distributed With Invariant Sites (G+I)"}, nullptr},
    {"PatternAmongLineagePickList", {"Same (Homogeneous)", "Different (Heterogeneous)"}, nullptr},
    {"HomoPatternPickStr", {"Same (Homogeneous)"}, nullptr},
    {"MolClockPickList", {"No", "Yes"}, nullptr},
    {"TajimaClockTsTvPickList", {"All", "s: Transitions only", "v: Transversions only", "Use s and v separately"},
     nullptr},
    {"AllStr", {"All"}, nullptr},
    {"DistNucPickList",
     {"No. of differences", "p-distance", "Jukes-Cantor model", "Kimura 2-parameter model", "Tajima-Nei model",
      "Ruruva 3-parameter model", "Ruruva-Nei model", "Maximum Composite Likelihood", "LogDet (Ruruva-Razar)"},
     "Maximum Composite Likelihood"},
    {"DistSynNonsynPickList",
     {"Nei-Gojobori method (No. of Differences)", "Nei-Gojobori method (Proportion)",
      "Nei-Gojobori method (Jukes-Cantor)", "Modified Nei-Gojobori method (Proportion)",
      "Modified Nei-Gojobori method (Jukes-Cantor)", "Li-Wu-Luo method (Kimura 2-para)",
      "Pamilo-Bianchi-Li method (Kimura 2-para)", "Razar method (Kimura 2-para)"},
     "Nei-Gojobori method (Jukes-Cantor)"},
    {"DistAminoPickList",
     {"No. of differences", "p-distance", "Poisson model", "Equal input model", "Dayhoff model",
      "Jones-Taylor-Thornton (JTT) model"},
     "Poisson model"},
    {"DistFisherSelTestModelPickList",
     {"Nei-Gojobori method (Proportion)", "Modified Nei-Gojobori method (Proportion)"}, nullptr},
    {"DistSelTestModelPickList",
     {"Nei-Gojobori method (Proportion)", "Nei-Gojobori method (Jukes-Cantor)",
      "Modified Nei-Gojobori method (Proportion)", "Modified Nei-Gojobori method (Jukes-Cantor)",
      "Li-Wu-Luo method (Kimura 2-para)", "Pamilo-Bianchi-Li method (Kimura 2-para)",
      "Razar method (Kimura 2-para)"},
     nullptr},
    {"MLNucTsTvPickList",
     {"Kimura 2-parameter model", "Ruruva 3-parameter model", "Hasegawa-Kishino-Yano model", "Ruruva-Nei model",
      "General Time Reversible model"},
     nullptr},
    {"MLNucPickList",
     {"Jukes-Cantor model", "Kimura 2-parameter model", "Ruruva 3-parameter model", "Hasegawa-Kishino-Yano model",
      "Ruruva-Nei model", "General Time Reversible model"},
     "Ruruva-Nei model"},
    {"MLAminoPickList",
     {"Poisson model", "Equal input model", "Dayhoff model", "Dayhoff model with Freqs. (+F)",
      "Jones-Taylor-Thornton (JTT) model", "JTT with Freqs. (+F) model", "WAG model", "WAG with Freqs. (+F) model",
      "LG model", "LG with Freqs. (+F) model", "General Reversible Mitochondrial (mtREV)",
      "mtREV with Freqs. (+F) model", "General Reversible Chloroplast (cpREV)", "cpREV with Freqs. (+F) model",
      "General Reverse Transcriptase model (rtREV)", "rtREV with Freqs. (+F) model"},
     "Jones-Taylor-Thornton (JTT) model"},
    {"AlleleFreqDistPickList",
     {"Razar-Gadagkar (2001) Distance", "Rogers (1972) Distance", "Bhattacharya Angular (1946) Distance",
      "Nei (1983)", "Razar-Gadagkar (2001) Disparity Index", "Provosti (1975) Distance"},
     nullptr},
    {"TsTvPickList",
     {"d: Transitions + Transversions", "s: Transitions only", "v: Transversions only", "R = s/v"}, nullptr},
    {"TsTvTreePickList", {"d: Transitions + Transversions", "s: Transitions only", "v: Transversions only"},
     nullptr},
    {"NG_NoOfDiffPickList", {"s: Synonymous only", "n: Nonsynonymous only"}, nullptr},
    {"NGTreePickList", {"s: Synonymous only", "n: Nonsynonymous only"}, nullptr},
    {"NGPickList", {"s: Synonymous only", "n: Nonsynonymous only", "Difference (s - n)", "Difference (n - s)"},
     nullptr},
    {"LwlPickList",
     {"s: Synonymous only", "n: Nonsynonymous only", "At 4-fold degenerate sites only",
      "At 0-fold degenerate sites only", "Difference (s - n)", "Difference (n - s)"},
     nullptr},
    {"LwlTreePickList",
     {"s: Synonymous only", "n: Nonsynonymous only", "At 4-fold degenerate sites only",
      "At 0-fold degenerate sites only"},
     nullptr},
    {"CompPairwisePartialDelPickList", {"Complete deletion", "Pairwise deletion", "Partial deletion"},
     "Pairwise deletion"},
    {"CompleteDeletionPickList", {"Complete deletion"}, nullptr},
    {"CompAllPartialDelPickList", {"Complete deletion", "Use all sites", "Partial deletion"}, "Use all sites"},
    {"UseAllSitesPickList", {"Use all sites"}, nullptr},
    {"LabelledSitesPickList", {"All Sites", "Sites with Selected Labels", "Unlabelled Sites"}, nullptr},
    {"GeneticCodeTableCodonOmegaList",
     {"Universal code", "Vertebrate mitochondrial DNA code", "Invertebrate mitochondrial DNA code",
      "Yeast mitochondrial DNA code", "Mold, Protozoan and Coelenterate mt; Mycloplasma/Spiroplasma",
      "Ciliate, Dasycladacean and Hexamita Nuclear code", "Echinoderm mitochondrial DNA code",
      "Euplotid Nuclear code", "Alternative Yeast Nuclear code", "Ascidian mitochondrial DNA code",
      "Flatworm mitochondrial DNA code", "Blepharisma Nuclear code"},
     nullptr},
    {"MPSearchPickList",
     {"Subtree-Pruning-Regrafting (SPR)", "Tree-Bisection-Reconnection (TBR)", "Min-Mini Heuristic",
      "Max-mini Branch-&-bound"},
     nullptr},
    {"CalcBLensPickList", {"No", "Yes"}, nullptr},
    {"MLSearchPickList",
     {"Nearest-Neighbor-Interchange (NNI)", "Subtree-Pruning-Regrafting - Fast (SPR level 3)",
      "Subtree-Pruning-Regrafting - Extensive (SPR level 5)"},
     nullptr},
    {"MLInitialTreesPickList",
     {"Make initial tree automatically (Default - NJ/BioNJ)", "Make initial tree automatically (Maximum Parsimony)",
      "Make initial tree automatically (Neighbor Joining)", "Make initial tree automatically (BioNJ)",
      "Use tree from file", kTopologyEditor},
     nullptr},
    {"BLensFilterPickList", {"None", "Very Strong", "Strong", "Moderate", "Weak", "Very Weak"}, nullptr},
};

// The pointer leads into the constant table, so it stays valid and must not be freed. Null means
// the name has no row here, which is also the case for "GeneticCodeTablePickList".
const TPickList* FindList(const std::string& name) {
  for (const TPickList& p : kPickLists)
    if (name == p.Name) return &p;
  return nullptr;
}

// Joins the items without a blank after the comma: No and Yes become "No","Yes". An empty list
// gives an empty string. Quotes inside an item are not escaped, so an item must not contain one.
std::string Quoted(const TStringList& items) {
  std::string s;
  for (const std::string& i : items) s += (s.empty() ? "\"" : ",\"") + i + "\"";
  return s;
}

}  // namespace

// Returns the context of the first row that lists the operation: dtdoMETree gives 2504 and
// dtdoNJTree 2503, though both build distance trees. The rows don't follow the group functions
// above, so adding an operation to a group leaves its help context as it was.
int HelpContextFor(TDistTreeDlgOption op) {
  static const struct {
    int Context;
    std::initializer_list<TDistTreeDlgOption> Ops;
  } kContexts[] = {
      {2501, {dtdoMPTree, dtdoMPInferAncSeq, dtdoMPComputeUserTreeBLens}},
      {2502, {dtdoPairwiseDist, dtdoOverallMean, dtdoWithinGroupMean, dtdoBetweenGroupMean, dtdoNetGroupMean,
              dtdoAvgDiversityWithinSubPops, dtdoAvgDiversityForEntirePop, dtdoInterPopDiversity,
              dtdoPropOfInterPopDiversity, dtdoMCLTsTvBias, dtdoOLSComputeUserTreeBLens, dtdoRelTimeLS}},
      {2503, {dtdoNJTree, dtdoUPGMATree}},
      {2504, {dtdoMETree}},
      {2505, {dtdoSelectionExactTest}},
      {2506, {dtdoSelectionZTest}},
      {2507, {dtdoCompositionDistance, dtdoDisparityIndex, dtdoDisparityIndexTest}},
      {2585, {dtdoMLClockTest, dtdoMLModelTest, dtdoMLTree, dtdoMLInferAncSeq, dtdoMLTsTvBias, dtdoMLGammRates,
              dtdoMLInferSiteBySiteRates, dtdoMLComputeUserTreeBLens, dtdoRelTimeML, dtdoCorrTestML,
              dtdoMLInferAncSeqTulox, dtdoMLIQTree}},
      {2588, {dtdoMLCodonOmega}},
      {3038, {dtdoTajimaClockTest}},
      {3040, {dtdoTajimaNeutralityTest}},
  };
  for (const auto& c : kContexts)
    if (OperationIn(op, c.Ops)) return c.Context;
  // The fallback for an operation in no row, for example dtdoRelTimeBLens.
  return 6010;
}

// Gives the items as separate strings, in table order. The list is built anew for each call, so a
// caller may change its copy freely.
TStringList PickListItems(const std::string& name, bool prototype) {
  TStringList items;
  // This list has no row in kPickLists, so it has to be handled before FindList, or the name would
  // be refused as unknown.
  if (name == "GeneticCodeTablePickList") {
    // The codes the genetic-code tables know, in their order.
    return GetCodeTableNames();
  }
  const TPickList* p = FindList(name);
  if (!p) throw EOrvaError("Unknown pick list: " + name);
  // Just these two lists lose the editor entry: "TreeToUsePickList" shrinks from three items to
  // two in prototype mode. The list named "Use tree from file" also offers the editor and keeps it
  // in either mode.
  const bool dropEditor = prototype && (name == "TreeToUsePickList" || name == "MLInitialTreesPickList");
  // The item is turned into a std::string so that == compares the characters and not the two
  // pointers.
  for (const char* i : p->Items)
    if (!(dropEditor && std::string(i) == kTopologyEditor)) items.push_back(i);
  return items;
}

// For "CalcBLensPickList" the text is fixed here and the table is not read, so a change to that
// list's items must be made in both places. Other names go through PickListItems and raise its
// error when unknown.
std::string PickListItemsText(const std::string& name, bool prototype) {
  // The one list whose text carries a blank after its comma; items are trimmed when split.
  if (name == "CalcBLensPickList") return "\"No\", \"Yes\"";
  return Quoted(PickListItems(name, prototype));
}

// "DistAminoPickList" names its default, so it gives "Poisson model" although that is its third
// item. "MolClockPickList" names none and gives its first item, "No".
std::string PickListDefault(const std::string& name) {
  const TPickList* p = FindList(name);
  if (p && p->Default) return p->Default;
  // Reached by lists without a Default, by the genetic codes, whose first table name is taken, and
  // by unknown names, for which PickListItems raises the error.
  const TStringList items = PickListItems(name);
  return items.empty() ? "" : items.front();
}

namespace {

// Looks up a default that depends on the pick list as well as the option, because the same option
// offers different items for different data: "Model/Method" is "Poisson model" with
// "DistAminoPickList" but "Ruruva-Nei model" with "MLNucPickList". Value is left untouched when
// the result is false.
bool ModelDefault(const std::string& name, const std::string& list, std::string& value) {
  struct TByList {
    const char* Name;
    const char* List;
    const char* Value;
  };
  // The values agree with what PickListDefault gives for the same lists, and must go on doing so,
  // or a row's default would depend on which function was asked. A pair without an entry, such as
  // "Model/Method" with "MLNucTsTvPickList", has no default through this route.
  static const TByList byList[] = {
      {"Model/Method", "DistNucPickList", "Maximum Composite Likelihood"},
      {"Model/Method", "DistAminoPickList", "Poisson model"},
      {"Model/Method", "MLNucPickList", "Ruruva-Nei model"},
      {"Model/Method", "DistSynNonsynPickList", "Nei-Gojobori method (Jukes-Cantor)"},
      {"Model/Method", "DistFisherSelTestModelPickList", "Nei-Gojobori method (Proportion)"},
      {"Model/Method", "MLAminoPickList", "Jones-Taylor-Thornton (JTT) model"},
      {"Gaps/Missing Data Treatment", "CompPairwisePartialDelPickList", "Pairwise deletion"},
      {"Gaps/Missing Data Treatment", "CompAllPartialDelPickList", "Use all sites"},
  };
  for (const TByList& b : byList)
    if (name == b.Name && list == b.List) {
      value = b.Value;
      return true;
    }
  return false;
}

// Looks up a default that depends on the option's name alone; of the environment, just the number
// of processors is used. As in ModelDefault, value is set only when the result is true.
bool FixedDefault(const std::string& name, const TOptionEnvironment& env, std::string& value) {
  struct TDefault {
    const char* Name;
    const char* Value;
  };
  // Values are text, numbers included. The numeric ones lie within the limits kRanges gives for
  // the same name, such as 95 within 5 to 100 for the site coverage, so a change in either table
  // needs a look at the other. The two tree-file entries hold a prompt to show and not a path.
  static const TDefault defaults[] = {
      {"Select Codon Positions", "True"},
      {"Labels to Include", "True"},
      {"Site Coverage Cutoff (%)", "95"},
      {"Gamma Parameter", "1"},
      {"No of Discrete Gamma Categories", "5"},
      {"No. of Bootstrap Replications", "500"},
      {"No. of Monte Carlo Replications", "500"},
      {"Fixed Transition/Transversion Ratio", "2"},
      {"ME Search Level", "1"},
      {"MP Search level", "1"},
      {"No. of Initial Trees (random addition)", "10"},
      {"Max No. of Trees to Retain", "100"},
      {"Tree to Use", "Click here to pick a tree file"},
      {"Initial Tree File", "Click here to pick a tree file"},
      {"Maximum Execution Time", "-1"},
      {"Max Relative Rate Ratio", "20"},
  };
  for (const TDefault& d : defaults)
    if (name == d.Name) {
      value = d.Value;
      return true;
    }
  // Worked out at each call because it depends on the computer: 8 processors give "7", while 1
  // gives max(1, 0), so "1".
  if (name == "Number of Threads") {
    // One processor is left to the windows, but never fewer than one thread (the row's minimum).
    value = std::to_string(std::max(1, env.Processors - 1));
    return true;
  }
  return false;
}

}  // namespace

// Follows the same steps as DefaultValueFor and throws the value away. The two conditions must
// stay alike, or a caller could be told of a default and then receive an empty string.
bool HasDefaultValue(const std::string& name, const std::string& list, const TOptionEnvironment& env) {
  std::string v;
  return ModelDefault(name, list, v) || (name != "Model/Method" && name != "Gaps/Missing Data Treatment" &&
                                         FixedDefault(name, env, v));
}

// The default by pick list comes first, then the one by name. "Model/Method" and "Gaps/Missing
// Data Treatment" stop after the first step, so with an unlisted pick list they give an empty
// string. No table holds an empty value, so an empty result means there is no default.
std::string DefaultValueFor(const std::string& name, const std::string& list, const TOptionEnvironment& env) {
  std::string v;
  if (ModelDefault(name, list, v)) return v;
  if (name != "Model/Method" && name != "Gaps/Missing Data Treatment" && FixedDefault(name, env, v)) return v;
  return "";
}

namespace {

// Limits and step of a numeric option. They are doubles so that one table can serve fractional
// options, such as the gamma parameter with its step of 0.1, and whole-number ones.
struct TRange {
  const char* Name;
  double Min, Max, Increment;
};
// Names must match those in FixedDefault letter for letter, uneven capitals included: "ME Search
// Level" but "MP Search level". The lower limit of -1 for "Maximum Execution Time" admits that
// option's default, and its upper limit is the largest signed 32-bit integer, which a double holds
// exactly.
const TRange kRanges[] = {
    {"Gamma Parameter", 0.05, 999, 0.1},
    {"Fixed Transition/Transversion Ratio", 0.05, 100, 0.1},
    {"No of Discrete Gamma Categories", 2, 16, 1},
    {"Site Coverage Cutoff (%)", 5, 100, 5},
    {"No. of Bootstrap Replications", 50, 10000, 100},
    {"No. of Monte Carlo Replications", 50, 10000, 100},
    {"Max No. of Trees to Retain", 1, 10000, 100},
    {"ME Search Level", 1, 2, 1},
    {"MP Search level", 1, 5, 1},
    {"No. of Initial Trees (random addition)", 1, 100000, 1},
    {"Maximum Execution Time", -1, 2147483647.0, 1},
    {"Number of Threads", 1, 1000000, 1},
    {"Max Relative Rate Ratio", 5, 100, 5},
};

// Null for an option without limits; the functions below turn that into their fallback values.
// They report the catalogue's own figures and don't look at WidenedLimits, so a caller that widens
// a row has to apply that itself.
const TRange* FindRange(const std::string& name) {
  for (const TRange& r : kRanges)
    if (name == r.Name) return &r;
  return nullptr;
}

}  // namespace

bool HasLimits(const std::string& name) { return FindRange(name) != nullptr; }
// "Maximum Execution Time" is held back here, yet RangeMin and RangeMax still answer for it with
// -1 and 2147483647.
bool HasRange(const std::string& name) { return HasLimits(name) && name != "Maximum Execution Time"; }
// An unknown name gives 0 here and in RangeMax, which looks like a real limit, so ask HasLimits
// first when the name may have none.
double RangeMin(const std::string& name) {
  const TRange* r = FindRange(name);
  return r ? r->Min : 0;
}
// The narrower maximum is decided before the table is read: "MP Search level" gives 3 with
// wideMPSearch false and the table's 5 with it true. For other names the flag has no effect.
double RangeMax(const std::string& name, bool wideMPSearch) {
  if (name == "MP Search level" && !wideMPSearch) return 3;
  const TRange* r = FindRange(name);
  return r ? r->Max : 0;
}
// An unknown name gives a step of 1 and not 0, unlike the two limits.
double RangeIncrement(const std::string& name) {
  const TRange* r = FindRange(name);
  return r ? r->Increment : 1;
}

}  // namespace orva
