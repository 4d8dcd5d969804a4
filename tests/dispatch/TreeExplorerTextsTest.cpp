// What the tree explorer says about a tree, without its window: the caption template and named
// values of each kind of result, the information rows and their number formats, the drawn
// ancestral states and the export layouts over a small provider of node states.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MTreePack.h"
#include "core/EOrvaError.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "core/spreadsheet/MWorkbook.h"
#include "dispatch/MAncStateExports.h"
#include "dispatch/MTreeCaptionRules.h"
#include "dispatch/MTreeInfoRows.h"

namespace orva {
namespace {

// Builds the smallest analysis object the caption rules can read: an operation, a clock type and a
// set of tree types. The clock is ctGlobal unless a case says otherwise, so the relative-time
// cases have to pass ctLocal themselves.
std::unique_ptr<TAnalysisInfo> Info(TDistTreeDlgOption op, std::initializer_list<TTreeType> trees,
                                    std::initializer_list<TDistType> dists = {}, TClockType clock = ctGlobal) {
  auto info = std::make_unique<TAnalysisInfo>();
  info->InitialUsrOperation = op;
  info->ClockType = clock;
  info->MyTreePack = std::make_unique<TTreePack>();
  for (TTreeType t : trees) info->MyTreePack->AddTreeType(t);
  // MyDistPack is never assigned when no distance types are listed, so those cases also run the
  // caption code with an analysis that has no distance pack.
  if (dists.size() > 0) {
    info->MyDistPack = std::make_unique<TDistPack>();
    for (TDistType d : dists) info->MyDistPack->AddType(d);
  }
  return info;
}

TEST(TreeExplorerCaption, TemplateChoiceFirstRuleWins) {
  struct TCase {
    const char* Name;
    std::unique_ptr<TAnalysisInfo> I;
    std::string Template;
  };
  // TCase holds a unique_ptr and can't be copied, so the entries are built in place and the loop
  // below takes them by reference. Several entries match more than one rule, which is what pins
  // the order: ttMP with ttClock gives the clock page, while dtdoMLComputeUserTreeBLens with
  // ttClock stays on the ML page.
  TCase cases[] = {
      {"NJ", Info(dtdoNJTree, {ttNJ}), "Default_tree.htm"},
      {"ME", Info(dtdoMETree, {ttME}), "Default_tree.htm"},
      {"UPGMA", Info(dtdoUPGMATree, {ttUPGMA}), "Default_tree.htm"},
      {"MP", Info(dtdoMPTree, {ttMP}), "mp_tree.htm"},
      {"ML", Info(dtdoMLTree, {ttML, ttInferTree}), "ml_tree.htm"},
      {"ML user tree on a clock", Info(dtdoMLComputeUserTreeBLens, {ttML, ttUserTree, ttClock}), "ml_tree.htm"},
      {"clock test", Info(dtdoMLClockTest, {ttML, ttClockTest}), "molecular_clock.htm"},
      {"clock before acronym", Info(dtdoMLTree, {ttMP, ttClock}), "molecular_clock.htm"},
      {"RelTime beats ancestors", Info(dtdoRelTimeML, {ttML, ttAncState}, {}, ctLocal), "RelTime.htm"},
      {"ML ancestors", Info(dtdoMLInferAncSeq, {ttML, ttAncState}), "Infer_ancesteral_sequences.htm"},
      {"MP ancestors", Info(dtdoMPInferAncSeq, {ttMP, ttAncState}), "Infer_ancesteral_sequences.htm"},
      {"gene duplications", Info(dtdoGeneDupInference, {ttNone}), "Gene_duplication.htm"},
      {"branch lengths by OLS", Info(dtdoOLSComputeUserTreeBLens, {ttUseOLS, ttUserTree}), "Default_tree.htm"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(CaptionTemplateFor(*c.I), c.Template) << c.Name;
    // Leaving out the display mode must give the same result as asmNone.
    EXPECT_EQ(CaptionTemplateFor(*c.I, asmNone), c.Template) << c.Name;
    // Each mode that draws ancestral states overrides the template chosen from the analysis, so
    // even an NJ tree gets the ancestral page here.
    for (TAncDisplayMode m : {asmShowAll, asmShowMost, asmHideAmbiguous})
      EXPECT_EQ(CaptionTemplateFor(*c.I, m), "Infer_ancesteral_sequences.htm") << c.Name;
  }
  EXPECT_EQ(AnalysisTypeCaption(dtdoMLInferAncSeqTulox), "Infer Ancesteral Sequences (ML)");
  EXPECT_EQ(AnalysisTypeCaption(dtdoMPInferAncSeqTulox), "Infer Ancesteral Sequences with (MP)");
  // An operation without a caption of its own gives an empty string, not a fallback text.
  EXPECT_EQ(AnalysisTypeCaption(dtdoRelTimeML), "");
}

// Collapses the ordered list of named values into a map, so that a test can look up a single name
// and also notice that it is absent.
std::map<std::string, std::string> Values(const TAnalysisInfo& info, const TCaptionFacts& f) {
  std::map<std::string, std::string> m;
  for (const auto& [k, v] : CaptionNamedValues(info, f)) {
    // A value may be set twice (a user tree of a likelihood result), never to two texts.
    if (m.count(k)) {
      EXPECT_EQ(m[k], v) << k;
    }
    // EXPECT_EQ doesn't stop the helper, so after a conflict the later text is kept and the
    // caller's checks still run.
    m[k] = v;
  }
  return m;
}

TEST(TreeExplorerCaption, NamedValuesOfEachKindOfResult) {
  TCaptionFacts fit;
  fit.HasFit = true;
  // The expected values show the order of the fields: log likelihood, model name, invariant share,
  // gamma parameter, number of rate categories. The share is a fraction here and a percentage in
  // the caption, 0.25 becoming "25.00".
  fit.Fit = {-2345.678, "General Time Reversible model", 0.25, 0.51234, 4};
  // A marker that differs from an empty string, so a case can demand that a name is missing and
  // not merely blank.
  const std::string none = "<unset>";
  struct TCase {
    const char* Name;
    std::unique_ptr<TAnalysisInfo> I;
    TCaptionFacts F;
    std::map<std::string, std::string> Expected;  // none: must not be set
  };
  TCaptionFacts noFit;
  // Copied after fit is filled in, so the relative-time case carries the same likelihood values
  // and adds only the displayed times.
  TCaptionFacts relFacts = fit;
  relFacts.ShowDivergenceTimes = true;
  // The two relative-time analyses are built ahead of the table because they need fields that Info
  // does not set; they are moved into it below.
  auto rel = Info(dtdoRelTimeML, {ttML, ttUserTree}, {gdGamma}, ctLocal);
  rel->ClockLevel = clNoStdErr;
  rel->MergeRates = true;
  auto rel2 = Info(dtdoRelTimeLS, {ttUseOLS, ttUserTree}, {gdOneNuc, gdNoOfDiff}, ctLocal);
  // A level is set on purpose: the least-squares case has no fit and expects ClockLevel to be
  // absent all the same.
  rel2->ClockLevel = clTwoStdErr;
  // The first two ML cases share one fit and differ only in their distance types. Without gdGamma
  // and gdInvar the captions must read "N/A" although the fit holds 0.51234 and 0.25, so the
  // chosen model decides and not the numbers.
  TCase cases[] = {
      {"ML +G+I", Info(dtdoMLTree, {ttML, ttInferTree}, {gdGamma, gdInvar}), fit,
       {{"LogLikelihoodCE", "-2345.68"}, {"PropOfInvariant", "25.00"}, {"GammaPara", "0.5123"}, {"NoOfGCats", "4"},
        {"AnalyzeUserTree", none}, {"Operation", none}, {"GeneDupsCitation", kGeneDupsCitationKey}}},
      {"ML without G and I", Info(dtdoMLTree, {ttML, ttInferTree}), fit,
       {{"PropOfInvariant", "N/A"}, {"GammaPara", "N/A"}, {"NoOfGCats", none}, {"MolecularClockTest", none}}},
      {"ML user tree", Info(dtdoMLComputeUserTreeBLens, {ttML, ttUserTree}), fit,
       {{"AnalyzeUserTree", "True"}, {"InitialTree", none}}},
      {"clock test", Info(dtdoMLClockTest, {ttML, ttClockTest, ttUserTree}), fit,
       {{"MolecularClockTest", "0.0000"}, {"ClockLevel", none}}},
      {"RelTime ML", std::move(rel), relFacts,
       {{"Operation", "dtdoRelTimeML"}, {"ClockLevel", "Unknown"}, {"MergeRates", "True"},
        {"DisplayingDivTimes", "True"}, {"DisplayingErrorBars", "False"}, {"AnalyzeUserTree", "True"}}},
      {"RelTime LS", std::move(rel2), noFit,
       {{"Operation", "dtdoRelTimeLS"}, {"FullModelName", "number of differences"}, {"ClockLevel", none},
        {"LogLikelihoodCE", none}}},
      {"NJ p-distance", Info(dtdoNJTree, {ttNJ}, {gdOneNuc, gdPropDist}), noFit,
       {{"FullModelName", "p-distance"}, {"Operation", none}, {"GammaPara", none}}},
      {"MP user tree", Info(dtdoMPComputeUserTreeBLens, {ttMP, ttUserTree}), noFit,
       {{"Operation", "dtdoMPComputeUserTreeBLens"}, {"AnalyzeUserTree", "True"}, {"FullModelName", none}}},
  };
  for (auto& c : cases) {
    const auto got = Values(*c.I, c.F);
    // Only the names listed in a case are checked. Other values may be present without failing it,
    // so a name that must not appear has to be listed with the marker.
    for (const auto& [k, v] : c.Expected) {
      // A missing name is compared as the marker, because at() would throw and end the test before
      // the remaining cases ran.
      if (v == none) EXPECT_EQ(got.count(k), 0u) << c.Name << ": " << k;
      else EXPECT_EQ(got.count(k) ? got.at(k) : none, v) << c.Name << ": " << k;
    }
  }
  auto ml = Info(dtdoMLTree, {ttML, ttInferTree});
  const auto got = Values(*ml, fit);
  // Compared with the tree pack's own caption, not a literal, so the wording can change in one
  // place.
  EXPECT_EQ(got.at("InitialTree"), ml->MyTreePack->GetInitialTreeCaption(false));
  // The relative-time levels.
  for (auto [level, text] : {std::pair{clOneStdErr, "1"}, {clTwoStdErr, "2"}, {clThreeStdErr, "3"}, {clUnknown, "Unknown"}}) {
    // A fresh analysis for each level, with the operation and local clock that make ClockLevel
    // appear. Both clUnknown here and clNoStdErr in the table above read "Unknown".
    auto r = Info(dtdoRelTimeBLens, {ttUserTree}, {}, ctLocal);
    r->ClockLevel = level;
    EXPECT_EQ(Values(*r, fit).at("ClockLevel"), text);
  }
}

TEST(TreeExplorerCaption, WhereValuesAreDrawn) {
  // All three flags must be true for a text to appear; the three calls further down switch off one
  // flag each and expect an empty string.
  EXPECT_EQ(BranchValueCaption(true, true, true, cbpAbove), "above the branches");
  EXPECT_EQ(BranchValueCaption(true, true, true, cbpBelow), "below the branches");
  EXPECT_EQ(BranchValueCaption(true, true, true, cbpOther), "next to the branches");
  EXPECT_EQ(BranchValueCaption(false, true, true, cbpAbove), "");  // radial and circle
  EXPECT_EQ(BranchValueCaption(true, false, true, cbpAbove), "");
  EXPECT_EQ(BranchValueCaption(true, true, false, cbpAbove), "");
  EXPECT_EQ(AncStateCaptionText(true, true, asmShowMost), "For each node only the most probable state is shown.");
  EXPECT_EQ(AncStateCaptionText(true, true, asmHideAmbiguous), "Ambiguous states are not shown.");
  // Only the 5% limit is pinned, not the whole sentence. It has to agree with LikelihoodStateText,
  // which drops 0.04 and keeps 0.05 in the threshold test below.
  EXPECT_NE(AncStateCaptionText(true, true, asmShowAll).find("below 5%"), std::string::npos);
  EXPECT_EQ(AncStateCaptionText(true, true, asmNone), "");
  EXPECT_EQ(AncStateCaptionText(false, true, asmShowAll), "");
  EXPECT_EQ(AncStateCaptionText(true, false, asmShowAll), "");
}

// ---- information rows ----

std::map<std::string, std::string> Map(const TInfoRows& rows) {
  // Loses the row order, and a repeated caption keeps its last value. Tests that care about order
  // compare the TInfoRows directly.
  std::map<std::string, std::string> m;
  for (const auto& r : rows) m[r.Caption] = r.Value;
  return m;
}

TEST(TreeExplorerInfo, TreeRowsInOrderAndFormats) {
  TTreeInfoFacts single;
  single.HasBranchLengths = true;
  // The sum of branch lengths is shown with eight decimals, so 0.0679639321 becomes 0.06796393.
  single.SBL = 0.0679639321;
  EXPECT_EQ(TreeInfoRows(single), (TInfoRows{{"Type", "Unrooted"}, {"SBL", "0.06796393"}}));

  TTreeInfoFacts consensus;
  consensus.NoOfTrees = 15;
  // Index 0 stands for the consensus tree and is shown as a word; other indexes are shown as
  // numbers.
  consensus.TreeIndex = 0;
  consensus.Rooted = true;
  consensus.HasStats = true;
  consensus.Condensed = true;
  consensus.ConsensusValue = 50;
  consensus.CondenseValue = 70;
  // The extra two fields of Freq add a total after the value, giving "3/ 15", while TreeLength is
  // printed alone.
  consensus.ValueColumns = {{"TreeLength", 1234, 0}, {"Freq", 3, 0, true, 15}};
  // Condensed is also set, yet the consensus tree shows only the consensus value. The condensed
  // value appears once an individual tree is selected, as the lines below check with index 3.
  EXPECT_EQ(TreeInfoRows(consensus), (TInfoRows{{"Type", "Rooted"}, {"Total # of trees", "15"}, {"Tree #", "Consensus"},
                                                 {"Consensus value", "50"}, {"TreeLength", "1234"}, {"Freq", "3/ 15"}}));
  consensus.TreeIndex = 3;
  EXPECT_EQ(Map(TreeInfoRows(consensus)).at("Tree #"), "3");
  EXPECT_EQ(Map(TreeInfoRows(consensus)).at("Condensed value"), "70");

  TTreeInfoFacts ml;
  ml.HasFit = true;
  ml.LogLikelihood = -2345.6789;
  ml.LogLikelihoodDecimals = 2;
  ml.ModelName = "GTR+G+I";
  ml.DataType = "DNA";
  ml.TsTv = 2.345678;
  ml.Gamma = 0.512345;
  ml.Invariant = 0.25;
  ml.Rates = {0.1, 0.5, 1.0, 2.4};
  // With a fit the rows come from the likelihood facts, so this column must not show up in the
  // expected list.
  ml.ValueColumns = {{"ignored with a fit", 1, 0}};
  EXPECT_EQ(TreeInfoRows(ml), (TInfoRows{{"Type", "Unrooted"}, {"Log Likelihood", "-2345.68"}, {"Model", "GTR+G+I"},
                                          {"Ts/Tv", "2.3457"}, {"Gamma", "0.5123"},
                                          {"Discrete Rates", "0.1000, 0.5000, 1.0000, 2.4000"}, {"Invariant", "0.2500"}}));
  ml.DataType = "Protein";
  ml.ModelName = "JTT";
  ml.Rates = {1.0};
  // Three rows leave no room for Ts/Tv, Gamma, Discrete Rates and Invariant beside type,
  // likelihood and model. TsTv, Gamma and Invariant still hold the values set above; only the data
  // type, the model name and the now single rate have changed.
  EXPECT_EQ(TreeInfoRows(ml).size(), 3u);

  TTreeInfoFacts gene;
  // Rooted is not set, but a gene duplication tree is called rooted anyway. The speciation fact is
  // left alone too and reads "Unknown", not "False".
  gene.IsGeneDups = true;
  gene.HasGeneDups = true;
  EXPECT_EQ(TreeInfoRows(gene), (TInfoRows{{"Type", "Rooted Gene Tree"}, {"Has Gene Duplication Events", "True"},
                                            {"Has Speciation Events", "Unknown"}}));
}

TEST(TreeExplorerInfo, NodeAndBranchRows) {
  TNodeInfoFacts leaf;
  leaf.NodeIndex = 3;
  leaf.IsLeaf = true;
  leaf.TimeTree = true;
  leaf.HasRelTime = true;
  leaf.Height = 0.05;
  EXPECT_EQ(NodeInfoRows(leaf), (TInfoRows{{"Node", "3"}, {"Relative Time", "0.05"}}));
  EXPECT_EQ(Map(NodeInfoRows(leaf)).count("CI Lower Bound"), 0u);
  EXPECT_EQ(Map(NodeInfoRows(leaf)).count("Data Coverage"), 0u);
  // Starts from the leaf so that the added rows come from the changes below. The coverage fraction
  // is shown as a rounded whole percentage, 0.876 giving "88%".
  TNodeInfoFacts inner = leaf;
  inner.IsLeaf = false;
  inner.Height = 0.123456;
  inner.CILower = 0.1;
  inner.CIUpper = 0.15;
  inner.Coverage = 0.876;
  EXPECT_EQ(NodeInfoRows(inner), (TInfoRows{{"Node", "3"}, {"Relative Time", "0.12"}, {"CI Lower Bound", "0.10"},
                                             {"CI Upper Bound", "0.15"}, {"Data Coverage", "88%"}}));
  inner.HasCalibrations = true;
  inner.TimeFactor = 100;
  inner.LatestTime = 5;
  // The time is the height times the factor plus the latest time: 0.123456 * 100 + 5 = 17.3456,
  // shown as 17.35.
  EXPECT_EQ(Map(NodeInfoRows(inner)).at("Divergence Time"), "17.35");
  // Coverage still holds 0.876; the flag alone removes the row.
  inner.SuppressCoverage = true;
  EXPECT_EQ(Map(NodeInfoRows(inner)).count("Data Coverage"), 0u);

  struct TStat {
    int Type;
    double S, M;
    std::string Text;
  };
  // A whole statistic is shown with its maximum, a fractional one as a percentage. The percentage
  // is cut, not rounded: 87.9999999 gives "87 %". Types 2 and 3 give "n/c" whatever the numbers
  // are.
  for (const TStat& s : {TStat{4, 87, 100, "87 / 100"}, TStat{4, 87.4, 100, "87 %"}, TStat{5, 87.9999999, 100, "87 %"},
                         TStat{2, 87, 100, "n/c"}, TStat{3, 87, 100, "n/c"}, TStat{4, 12, 15, "12 / 15"},
                         TStat{4, 0.93, 1, "0"}})
    EXPECT_EQ(BranchStatText(s.Type, s.S, s.M), s.Text) << s.S;

  TBranchInfoFacts b;
  b.NodeIndex = 7;
  b.AncIndex = 9;
  b.BranchType = 5;
  b.HasBranchLengths = true;
  b.Length = 0.012345;
  b.TotalLength = 0.02;
  b.HasSE = true;
  b.SE = 0.001;
  // One setting covers the length, the total in brackets and the standard error, so 0.001 is
  // printed as 0.0010.
  b.BLenDecimals = 4;
  b.HasStats = true;
  b.StatsName = "Bootstrap";
  b.Stat = 87;
  b.MaxStat = 100;
  EXPECT_EQ(BranchInfoRows(b), (TInfoRows{{"Branch", "Node 9 to 7"}, {"Branch length", "0.0123(0.0200) +- 0.0010"},
                                           {"Bootstrap", "87 / 100"}}));
  b.Kind = blkRelTimeLengths;
  // The rate scales the total and the error but not the branch's own length: 0.02 * 2 = 0.0400 and
  // 0.001 * 2 = 0.0020, while 0.0123 stays.
  b.Rate = 2;
  EXPECT_EQ(Map(BranchInfoRows(b)).at("Branch length"), "0.0123(0.0400) +- 0.0020 (95%)");
  b.Kind = blkMLTimetree;
  const auto m = Map(BranchInfoRows(b));
  EXPECT_EQ(m.at("Local clock rate"), "2.0000");
  EXPECT_EQ(m.at("CI Lower Bound"), "0.04");
  b.Kind = blkOther;
  b.HasBranchLengths = false;
  EXPECT_EQ(Map(BranchInfoRows(b)).count("Branch length"), 0u);
}

TEST(TreeExplorerInfo, StateAndRateRows) {
  TAncStateInfoFacts f;
  f.Site = 12;
  f.NodeFocused = true;
  f.NodeIndex = 20;
  // Each line is split at the equals sign and shown as a percentage with two decimals. C at 0.005
  // % rounds up to 0.01 and stays; T at 0.0016 % would read 0.00 and gets no row.
  f.StateLines = {"A=0.951234", "G=0.048700", "C=0.000050", "T=0.000016"};
  EXPECT_EQ(AncStateInfoRows(f), (TInfoRows{{"Character Type ", "Nucleotide"}, {"Site No. ", "12"}, {"Node No. ", "20"},
                                             {"A", "95.12 %"}, {"G", "4.87 %"}, {"C", "0.01 %"}}));
  // With a node in focus but no states the row stays, with a dash as its value.
  f.StateLines.clear();
  EXPECT_EQ(AncStateInfoRows(f).back(), (TInfoRow{"Character States", "-"}));
  f.Likelihood = false;
  f.Nucleotide = false;
  f.HasParsimonyMode = true;
  f.ParsimonyState = "R";
  EXPECT_EQ(AncStateInfoRows(f), (TInfoRows{{"Character Type ", "Amino Acid"}, {"Site No. ", "12"}, {"Node No. ", "20"},
                                             {"Character States", "R"}}));
  f.NodeFocused = false;
  EXPECT_EQ(AncStateInfoRows(f).back(), (TInfoRow{"Node No. ", "Not specified"}));
  // Without a focused node the likelihood result is down to two rows.
  f.Likelihood = true;
  EXPECT_EQ(AncStateInfoRows(f).size(), 2u);

  TRateInfoFacts r;
  r.HasInvariant = true;
  r.Rates = {1.0};
  // Probs has one entry more than Rates, and the last one belongs to the invariant class: 0.7 for
  // the single variable rate, 0.3 for invariable.
  r.Probs = {0.7, 0.3};
  EXPECT_EQ(RateInfoRows(r), (TInfoRows{{"Prob(invariable)", "0.3000"}, {"Prob(variable)", "0.7000"}}));
  r.HasInvariant = false;
  // One rate and no invariant class leave nothing to tell apart, so no rows at all.
  EXPECT_TRUE(RateInfoRows(r).empty());
  r.Rates = {0.137, 0.4769, 1.0, 2.3862};
  // The final entry is the unused invariant slot. HasInvariant is false, so four rows are expected
  // from five probabilities.
  r.Probs = {0.1, 0.2, 0.3, 0.4, 0};
  EXPECT_EQ(RateInfoRows(r), (TInfoRows{{"Prob(rate=0.1370)", "0.1000"}, {"Prob(rate=0.4769)", "0.2000"},
                                         {"Prob(rate=1.0000)", "0.3000"}, {"Prob(rate=2.3862)", "0.4000"}}));
}

// ---- drawn states ----

TEST(TreeExplorerAncStates, DisplayModesAndThresholds) {
  // A and G pass the 5% limit, C and T do not. The best state at 0.60 is too weak for
  // asmHideAmbiguous, which then shows nothing.
  const TAncStateRecArray probs{{"A", 0.60}, {"C", 0.04}, {"G", 0.35}, {"T", 0.01}};
  EXPECT_EQ(LikelihoodStateText(asmShowAll, true, probs), "AG");
  EXPECT_EQ(LikelihoodStateText(asmShowMost, true, probs), "A");
  EXPECT_EQ(LikelihoodStateText(asmHideAmbiguous, true, probs), "");
  // Values exactly on the limits: 0.05 still counts as shown and 0.95 already counts as
  // unambiguous.
  const TAncStateRecArray edge{{"A", 0.95}, {"C", 0.05}, {"G", 0}, {"T", 0}};
  EXPECT_EQ(LikelihoodStateText(asmShowAll, true, edge), "AC");
  EXPECT_EQ(LikelihoodStateText(asmHideAmbiguous, true, edge), "A");
  // Without probabilities each mode gives a dash, even though the array passed in is filled.
  for (TAncDisplayMode m : {asmShowAll, asmShowMost, asmHideAmbiguous}) EXPECT_EQ(LikelihoodStateText(m, false, probs), "-");
  // One bit for each nucleotide, in the order A, T, C, G. A set is the sum of its bits, so A or G
  // is 9 and prints as the ambiguity code R.
  constexpr std::uint32_t A = 1, T = 2, C = 4, G = 8;
  EXPECT_EQ(ParsimonyStateText(asmShowAll, A | G, true), "R");
  EXPECT_EQ(ParsimonyStateText(asmHideAmbiguous, A | G, true), "");
  EXPECT_EQ(ParsimonyStateText(asmHideAmbiguous, T, true), "T");
  EXPECT_EQ(ParsimonyStateText(asmShowAll, C, true), "C");
  // Parsimony has no probabilities to rank, so asmShowMost is empty even for a single state.
  EXPECT_EQ(ParsimonyStateText(asmShowMost, C, true), "");
  EXPECT_EQ(ParsimonyStateText(asmHideAmbiguous, 1u << 0, false), "A");
}

// ((t1,t2)6,(t3,(t4,t5)7)8)9 with made-up probabilities: node k at site s gives the states a
// weight by (k + s); taxa and node 7 at the last site have none.
class TFakeStates : public IAncNodeStates {
 public:
  TFakeStates(int sites, bool lik) : FSites(sites), FLik(lik) {}
  int NoOfOTUs() const override { return 5; }
  int NoOfSites() const override { return FSites; }
  bool IsLikelihood() const override { return FLik; }
  bool IsNucleotide() const override { return true; }
  int RootIndex() const override { return 9; }
  // The root's parent is 0, and so are the children of a taxon below. at() throws for an index
  // outside 1 to 9, so a layout that walks off the tree fails loudly.
  int Parent(int n) const override { return std::map<int, int>{{1, 6}, {2, 6}, {3, 8}, {4, 7}, {5, 7}, {6, 9}, {7, 8}, {8, 9}, {9, 0}}.at(n); }
  int Des1(int n) const override { return std::map<int, int>{{6, 1}, {7, 4}, {8, 3}, {9, 6}}.count(n) ? std::map<int, int>{{6, 1}, {7, 4}, {8, 3}, {9, 6}}.at(n) : 0; }
  int Des2(int n) const override { return std::map<int, int>{{6, 2}, {7, 5}, {8, 7}, {9, 8}}.count(n) ? std::map<int, int>{{6, 2}, {7, 5}, {8, 7}, {9, 8}}.at(n) : 0; }
  std::string Name(int n) const override { return n <= 5 ? "t" + std::to_string(n) : ""; }
  std::string PairLabel(int n) const override { return n > 5 ? "(" + std::to_string(Des1(n)) + " . " + std::to_string(Des2(n)) + ")" : ""; }
  bool StateProbs(int n, int s, TAncStateRecArray& p) const override {
    p.clear();
    // The array is already cleared here, so a caller gets no states left over from an earlier
    // node. Sites count from 1, which makes FSites the last one.
    if (!FLik || n == 9 || (n == 7 && s == FSites)) return false;
    // One state dominant; its weight moves with the node and site.
    const double w[] = {0.97, 0.85, 0.55, 0.4};
    // For example t1 at site 1: (1 + 1) % 4 = 2 gives a weight of 0.55, the best state is index 1,
    // C, and the other three share the rest at 0.15 each.
    const double top = w[(n + s) % 4];
    const char* letters[] = {"A", "C", "G", "T"};
    const int best = (s + (n == 8 ? 1 : 0)) % 4;  // node 8 differs from its children
    for (int k = 0; k < 4; ++k) p.push_back({letters[k], k == best ? top : (1 - top) / 3});
    return true;
  }
  std::string ModeText(int n, int s) const override {
    // In parsimony mode all nodes agree at a site except node 8, which has R at odd sites. The
    // changes list test relies on this.
    if (!FLik) return n == 8 && s % 2 ? "R" : std::string(1, "ACGT"[s % 4]);
    TAncStateRecArray p;
    const bool has = StateProbs(n, s, p);
    // Uses the real display rule, so a node without states shows the same dash as it would in the
    // explorer.
    return LikelihoodStateText(asmShowMost, has, p);
  }
  bool LivingProbs(int t, int s, TAncStateRecArray& p) const override { return StateProbs(t, s, p); }

 private:
  int FSites;
  bool FLik;
};

// The reference points into the writer's workbook, so the writer has to outlive it.
const TWorksheet& Sheet(const TExcelWrite& w, int i = 0) { return w.Workbook().Worksheet(i); }
std::string Text(const TWorksheet& ws, int r, int c) {
  const TCell* cell = ws.FindCell(r, c);
  return cell ? (cell->Kind == ckNumber ? std::to_string(static_cast<long long>(cell->Number)) : cell->Text) : "<none>";
}

TEST(TreeExplorerAncStates, MostProbableSequencesInBlocksOf81) {
  // Twice 81 sites, so both blocks are full and a site lost or repeated at the seam would show.
  TFakeStates s(162, true);
  TExcelWrite w("Most Probable Seqs");
  w.SetOutputEnabled(true);
  BuildMostProbableSeqs(s, w);
  const TWorksheet& ws = Sheet(w);
  const TWorkbook& book = w.Workbook();
  // Row 2 holds sites 1-81; the first block's 8 node rows and a blank row; row 12 starts block 2.
  EXPECT_EQ(Text(ws, 1, 1), "1");
  EXPECT_EQ(Text(ws, 1, 81), "81");
  EXPECT_EQ(ws.FindCell(1, 82), nullptr);
  EXPECT_EQ(book.StyleOf(*ws.FindCell(1, 5)).Rotation, trCounterClockwise90);
  EXPECT_EQ(Text(ws, 2, 0), "1. t1");
  // In the first block node n is on row n + 1. The label joins the node number with its two
  // children.
  EXPECT_EQ(Text(ws, 7, 0), "6. (1 . 2)");
  EXPECT_EQ(Text(ws, 11, 0), "");
  // Rows count from 0: title, header, nodes 1 to 8 on rows 2 to 9, a blank row 10, then this
  // header. In the second block node n is on row 11 + n, and the root has no row.
  EXPECT_EQ(Text(ws, 11, 1), "82");
  EXPECT_EQ(Text(ws, 11, 81), "162");
  EXPECT_EQ(ws.FindCell(11, 82), nullptr);
  // Two title rows with the first header, 8 node rows and a blank; a header, 8 rows and a blank.
  EXPECT_EQ(ws.Rows().size(), 2u + 9u + 10u);
  // Colours by the best probability: 0.4 red, 0.55 red, 0.85 yellow, 0.97 none.
  for (int node = 1; node <= 8; ++node)
    for (int site : {1, 2, 3, 4}) {
      TAncStateRecArray p;
      s.StateProbs(node, site, p);
      double best = 0;
      for (auto& r : p) best = std::max(best, r.Prob);
      const std::uint32_t back = book.StyleOf(*ws.FindCell(1 + node, site)).Background;
      // Colours have blue in the high byte and red in the low one. Below 0.5 is red, so 0.4 is;
      // from there to below 0.9 is yellow, which takes in 0.55 and 0.85; 0.97 stays plain.
      EXPECT_EQ(back, best < 0.5 ? 0x0000FFu : best < 0.9 ? 0x00FFFFu : clNoColour) << node << " " << site;
    }
  // Node 7 has nothing at the last site: "-" uncoloured.
  EXPECT_EQ(Text(ws, 11 + 7, 81), "-");
  EXPECT_EQ(book.StyleOf(*ws.FindCell(11 + 7, 81)).Background, clNoColour);
  // The title is merged over the 81 site columns and leaves the label column out.
  EXPECT_EQ(ws.Merges().front(), (TCellRange{0, 1, 0, 81}));
  EXPECT_TRUE(book.StyleOf(*ws.FindCell(2, 0)).Borders & bsRight);
  EXPECT_TRUE(book.StyleOf(*ws.FindCell(1, 40)).Borders & bsBottom);
}

TEST(TreeExplorerAncStates, TextLayoutsOfAFiveTaxonTree) {
  TFakeStates s(3, true);
  // The most probable state has no round brackets, and gets square ones when it is weak: 0.97
  // stands bare, 0.85 and 0.55 do not. For node 8, (8 + 2) % 4 = 2 gives 0.55, on index (2 + 1) %
  // 4 = 3, which is T.
  EXPECT_EQ(CurrentSiteText(s, 2), (std::vector<std::string>{
                                        "Inferred Ancestral Sequences at Site 2",
                                        "Node No. OTU      A      C      G      T     ",
                                        "6        (1 . 2)  (0.01) (0.01) 0.97   (0.01)",
                                        "7        (4 . 5)  (0.05) (0.05) [0.85] (0.05)",
                                        "8        (3 . 7)  (0.15) (0.15) (0.15) [0.55]",
                                    }));
  // A site without states keeps its line with zeros, as node 7 at site 3 shows, so each node has
  // the same number of lines.
  EXPECT_EQ(DetailedTextLines(s), (std::vector<std::string>{
                                      ">Node 6 ACGT", "1\t0.2\t0.4\t0.2\t0.2", "2\t0.01\t0.01\t0.97\t0.01",
                                      "3\t0.05\t0.05\t0.05\t0.85", ">Node 7 ACGT", "1\t0.01\t0.97\t0.01\t0.01",
                                      "2\t0.05\t0.05\t0.85\t0.05", "3\t0\t0\t0\t0", ">Node 8 ACGT",
                                      "1\t0.05\t0.05\t0.85\t0.05", "2\t0.15\t0.15\t0.15\t0.55", "3\t0.4\t0.2\t0.2\t0.2"}));
  TExcelWrite w("Most Probable Seqs");
  w.SetOutputEnabled(true);
  // The text form is made from the filled sheet, so the build must come first.
  BuildMostProbableSeqs(s, w);
  const auto text = MostProbableSeqsText(s, w);
  EXPECT_EQ(text[2], "1. t1:       CGT");
  // Labels are padded so that the sequences start in one column. Node 8 is shifted by one state:
  // G, T, A where the taxa have C, G, T.
  EXPECT_EQ(text[9], "8. (3 . 7):  GTA");
}

TEST(TreeExplorerAncStates, ChangesListKeepsOnlyChangingSites) {
  TFakeStates s(6, false);
  TExcelWrite w("Changes List");
  w.SetOutputEnabled(true);
  BuildChangesList(s, w);
  const TWorksheet& ws = Sheet(w);
  // Columns: nodes whose parent is not the root: 1, 2, 3, 4, 5, 7.
  EXPECT_EQ(Text(ws, 3, 1), "t1");
  // Node 6 hangs from the root and has no column, so node 7 is in column 6. Row 5 holds the parent
  // of each column's node.
  EXPECT_EQ(Text(ws, 3, 6), "7");
  EXPECT_EQ(Text(ws, 5, 6), "8");
  EXPECT_EQ(Text(ws, 6, 0), "Site");
  // Only node 8 changes (R at odd sites): columns 3 (t3) and 7 under it, at sites 1, 3, 5.
  std::vector<std::string> sites;
  // Site rows start below the header on row 6. At even sites all nodes have the same state, so
  // those sites must be missing altogether.
  for (std::size_t r = 7; r < ws.Rows().size(); ++r) sites.push_back(Text(ws, static_cast<int>(r), 0));
  EXPECT_EQ(sites, (std::vector<std::string>{"1", "3", "5"}));
  // The bytes are the UTF-8 form of a right arrow, from parent state to child state. The text
  // export below replaces it with a plain ">".
  EXPECT_EQ(Text(ws, 7, 3), "R \xE2\x86\x92 C");
  // A cell without a change stays empty on the near-white of the parsimony rows.
  EXPECT_EQ(Text(ws, 7, 1), "");
  EXPECT_EQ(w.Workbook().StyleOf(*ws.FindCell(7, 1)).Background, 0xFAFAFAu);
  const auto text = ChangesListText(w);
  EXPECT_NE(text[7].find("R > C"), std::string::npos);
}

TEST(TreeExplorerAncStates, SiteSheetAndRefusedTypes) {
  TFakeStates s(5, true);
  TExcelWrite w("Tab1");
  w.SetOutputEnabled(true);
  BuildCurrentSiteSheet(s, 2, w);
  const TWorksheet& ws = Sheet(w);
  const TWorkbook& book = w.Workbook();
  EXPECT_EQ(Text(ws, 0, 0), "Inferred Ancestral Sequences at Site 2");
  EXPECT_TRUE(book.StyleOf(*ws.FindCell(0, 0)).Bold);
  EXPECT_EQ(Text(ws, 1, 3), "Probability");
  EXPECT_EQ(Text(ws, 2, 6), "T/U");
  EXPECT_EQ(Text(ws, 3, 0), "6");
  EXPECT_EQ(Text(ws, 3, 1), "t1");
  EXPECT_EQ(Text(ws, 5, 2), "7");
  // Read from the number itself because Text would cut 0.55 to 0. Row 5 is node 8, and its four
  // states fill columns 3 to 6.
  EXPECT_DOUBLE_EQ(ws.FindCell(5, 6)->Number, 0.55);
  EXPECT_EQ(book.StyleOf(*ws.FindCell(4, 0)).Background, 0xC3E5EBu);  // node 7 odd: beige
  EXPECT_EQ(book.StyleOf(*ws.FindCell(3, 0)).Background, clNoColour);

  // The process id keeps test runs going on at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("x6_refused_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct TRefusal {
    TAncExportKind Kind;
    int Type;
    std::string Message;
  };
  for (const TRefusal& r : {TRefusal{aekSelectedNode, 3, "not implemented. Text export requires a separate file for each worksheet"},
                            TRefusal{aekSelectedNode, 5, "not implemented. CSV export requires a separate file for each worksheet"},
                            TRefusal{aekLivingSequence, 3, "Text format not supported, try Excel or CSV"}}) {
    TAncExportRequest q;
    q.Kind = r.Kind;
    q.ExportType = r.Type;
    // The living sequence export is asked for a taxon, the other one for an inner node.
    q.Node = r.Kind == aekLivingSequence ? 1 : 7;
    q.FileName = (dir / "out.csv").string();
    try {
      RunAncStateExport(s, q);
      // Reached only if the export did not throw. An exception of another type isn't caught here
      // and fails the test as well.
      ADD_FAILURE() << r.Message;
    } catch (const EOrvaError& e) {
      EXPECT_EQ(std::string(e.what()), r.Message);
    }
    // The refusal has to come before the output file is opened, or an empty file would be left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(q.FileName));
  }
  // Export 5 reaches the last site; export 6 lists the taxon's states.
  TExcelWrite v("Vertical");
  v.SetOutputEnabled(true);
  BuildNodeSequenceSheets(s, 7, v);
  const TWorksheet& vert = Sheet(v);
  EXPECT_EQ(Text(vert, 3, 0), "7");
  // Site s is on row 3 + s, so row 8 is site 5, where node 7 has no states and shows a dash.
  EXPECT_EQ(Text(vert, 4 + 4, 0), "5");
  EXPECT_EQ(Text(vert, 4 + 4, 1), "-");
  // The second sheet holds the whole sequence in one cell: the best states at sites 1 to 4 are C,
  // G, T and A, followed by the dash of the last site.
  EXPECT_EQ(Text(Sheet(v, 1), 1, 1), "CGTA-");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orva
