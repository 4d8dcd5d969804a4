// The analyser's answers about a fitted tree: the orders and texts of the state lines, the record
// queries against the likelihood tree, the clock tree's kept non-clock tree, the failed anchoring,
// the timetree texts and the NEXUS writer's settings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/EOrvaError.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/timetree/MReltimeComputer.h"
#include "engines/timetree/MTimetreeNexus.h"
#include "tests/engines/likelihood/LikelihoodTestData.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

// Eight taxa on a caterpillar ((((((0,1),2),3),4),5),6),7) with taxon 7 as the outgroup, fitted.
struct TServicesFit {
  // Declared before A, so it is destroyed after it: the analyser is handed only the address of
  // this vector through OtuNames.
  std::vector<std::string> Names{"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"};
  std::unique_ptr<TMLTreeAnalyzer> A;
  explicit TServicesFit(int sites = 300) {
    TSeqStrings seqs = Simulate(8, sites, 11);
    auto model = std::make_unique<THKYModel>(false, 0, 1);
    model->SetParamsFromSeqs(seqs);
    auto tree = std::make_unique<TTreeData>(8, true, false, false);
    // Entry i makes node 8 + i. Entry 0 joins taxa 0 and 1 as node 8, entry 1 joins node 8 with
    // taxon 2 as node 9, and entry 6 joins node 13 with taxon 7 as the root, node 14.
    for (int i = 0; i < 7; ++i) tree->NodeArray()[static_cast<std::size_t>(i)] = {i == 0 ? 0 : 7 + i, i + 1};
    for (double& b : tree->BLenArray()) b = 0.05;
    // The sequences are moved away here, so the model must have read its parameters from them
    // before this line.
    A = std::make_unique<TMLTreeAnalyzer>(std::make_unique<TSeqStrings>(std::move(seqs)), std::move(tree),
                                          std::move(model), TEngineSettings{.NoOfThreads = 2});
    A->OtuNames = &Names;
    A->Initialize();
    A->OptimizeBLens();
    // The ancestral state queries throw until ComputeAllL0 has made the root-side vectors, and
    // these have to match the fitted lengths, so it comes last.
    A->ComputeAllL0();
  }
  // Gives a separate copy of the analyser's current tree with room for standard errors.
  // MakeClockTree and AnchorTimetree take such a tree with its outgroup flagged.
  TTreeData Outgrouped() const {
    TTreeData t(8, true, true, false);
    A->GetMLTree(t);
    t.SetIsOutgroupMember(7, true);
    return t;
  }
};

TEST(AnalyzerStates, LineAndRecordOrders) {
  TAncStateRecArray probs{{"A", 0.1}, {"T", 0.7}, {"C", 0.15}, {"G", 0.05}};
  std::vector<std::string> lines;
  AncStateLines(probs, 6, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"T=0.700000", "C=0.150000", "A=0.100000", "G=0.050000"}));
  // Equal probabilities keep the given order; rounding to the decimals asked.
  AncStateLines({{"A", 0.25}, {"T", 0.25}, {"C", 0.9512341}, {"G", 0.25}}, 6, lines);
  // 0.9512341 is cut to 0.951234, and the three ties stay in the order A, T, G in which they were
  // given.
  EXPECT_EQ(lines, (std::vector<std::string>{"C=0.951234", "A=0.250000", "T=0.250000", "G=0.250000"}));
  EXPECT_EQ(CompareAncStateName({"C", 0}, {"a", 0}), -1);  // bytes: capitals first
  EXPECT_EQ(CompareAncStateName({"A", 0}, {"A*", 0}), -1);
  const std::vector<std::string> v{"A=0.5", "B=0.05", "C=X", "D=x", "E"};
  // The part after "=" decides, not the name: 0.5 ranks above 0.05 although A comes before B.
  EXPECT_EQ(CompareLineValues(v, 0, 1), 1);
  EXPECT_EQ(CompareLineValues(v, 2, 3), 0);  // case ignored
  EXPECT_EQ(CompareLineValues(v, 4, 0), -1);  // no "=": an empty value
}

TEST(AnalyzerStates, QueriesAgreeWithTheLikelihoodTree) {
  TServicesFit f;
  const TMLTree& t = *f.A->MLTree();
  // Node 3 is a leaf, node 9 holds taxa 0 to 2 and node 12 taxa 0 to 5. Sites count from 1, so 1
  // and 300 are the two ends of the alignment.
  for (int node : {3, 9, 12}) {
    for (int site : {1, 150, 300}) {
      // The tree's own query needs the four records in place and throws on fewer, while the
      // analyser's sorted query sizes its result itself.
      TAncStateRecArray direct(4);
      const bool has = t.GetAncStateProb(node, site, direct);
      TAncStateRecArray sorted;
      f.A->GetSortedAncStateProb(node, site, sorted);
      ASSERT_EQ(sorted.size(), 4u);
      // Sorted by name here; the tree itself answers in its state order A, T, C, G.
      EXPECT_EQ(sorted[0].Name + sorted[1].Name + sorted[2].Name + sorted[3].Name, "ACGT");
      std::vector<std::string> lines;
      EXPECT_EQ(f.A->GetAncStateProbStrings(node, site, lines), has);
      ASSERT_EQ(lines.size(), 4u);
      // Starts above any probability, so the first line passes and the later ones must not
      // increase.
      double previous = 2;
      for (const std::string& line : lines) {
        const std::string name = line.substr(0, line.find('='));
        const double p = std::stod(line.substr(line.find('=') + 1));
        EXPECT_LE(p, previous);
        previous = p;
        for (const TAncStateRec& r : direct) {
          if (r.Name == name) {
            // Half a unit of the sixth decimal, the most that rounding to six decimals can move a
            // value.
            EXPECT_NEAR(p, r.Prob, 5e-7) << line;
          }
        }
      }
      // Expected states: 10 decimals, ascending by their text in the tree-explorer lines.
      f.A->GetExpAncStateProbLines(node, site, lines);
      ASSERT_EQ(lines.size(), 4u);
      for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string value = lines[k].substr(lines[k].find('=') + 1);
        EXPECT_EQ(value.size() - value.find('.') - 1, 10u) << lines[k];
        if (k > 0) {
          // Comparing as text is enough because the values have equally many decimals and a single
          // digit before the point.
          EXPECT_LE(lines[k - 1].substr(lines[k - 1].find('=') + 1), value);
        }
      }
    }
  }
  // A leaf's expected states mark its own state with "*".
  std::vector<std::string> leaf;
  f.A->GetExpAncStateProbStrings(0, 1, leaf);
  const std::string own(1, (*f.A->GetSeqs())[0][0]);
  int marked = 0;
  // rfind with position 0 matches only at the start of the line, so this counts lines such as
  // "A*=..." for a leaf whose own state is A.
  for (const std::string& line : leaf) marked += line.rfind(own + "*=", 0) == 0;
  EXPECT_EQ(marked, 1);
  // Every site, entry 0 for site 1.
  TAncStateRecArrayArray all;
  f.A->GetExpAncStateProbAllSites(10, all);
  ASSERT_EQ(all.size(), 300u);
  for (int site : {1, 300}) {
    TAncStateRecArray one;
    f.A->GetExpAncStateProbSorted(10, site, one);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(all[static_cast<std::size_t>(site - 1)][static_cast<std::size_t>(k)].Prob,
                                          one[static_cast<std::size_t>(k)].Prob);
  }
  // Site rates as the tree gives them.
  std::vector<double> a(2, -1), b(2, -1);
  // Two entries: the single rate category, then the invariant share. Both arrays start at -1, so
  // an entry that neither call writes still compares equal.
  EXPECT_EQ(f.A->GetSiteRateProbs(7, a), t.GetSiteRateProbs(7, b));
  EXPECT_EQ(a, b);
}

TEST(AnalyzerClock, SecondClockTreeKeepsTheFirstNonClockTree) {
  TServicesFit f;
  // Copied before the clock computation, which changes the analyser's tree; this is the reference
  // for the kept tree below.
  TTreeData fitted = f.Outgrouped();
  const double fittedLnL = f.A->GetLogLikelihood();
  EXPECT_EQ(f.A->NonClockTree(), nullptr);
  TTreeData clock = f.Outgrouped();
  f.A->CheckCancel = [](int, const std::string&) { return false; };
  f.A->MakeClockTree(clock, 20);
  // MakeClockTree drops the callback, so a caller has to set it again before the next computation.
  EXPECT_FALSE(f.A->CheckCancel);
  ASSERT_NE(f.A->NonClockTree(), nullptr);
  // Eight taxa give 15 nodes, and the 14 below the root have a branch.
  for (int i = 0; i < 14; ++i) EXPECT_DOUBLE_EQ(f.A->NonClockTree()->BLen(i), fitted.BLen(i)) << i;
  // The second starts from the clock tree; the kept one stays the first fit's.
  TTreeData again = clock;
  // With a global clock the heights are fitted too, so the log likelihood moves away from the
  // unconstrained fit's.
  f.A->IsGlobalClock = true;
  f.A->MakeClockTree(again, 20);
  for (int i = 0; i < 14; ++i) EXPECT_DOUBLE_EQ(f.A->NonClockTree()->BLen(i), fitted.BLen(i)) << i;
  EXPECT_NE(f.A->GetLogLikelihood(), fittedLnL);
  // The timetree text: every tip at the same distance from the root.
  const std::string newick = f.A->GetTimetreeNewick(false);
  EXPECT_NE(newick.find("t7"), std::string::npos);
  std::vector<double> heights;
  f.A->GetNodeHeights(heights);
  ASSERT_EQ(heights.size(), 15u);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(heights[static_cast<std::size_t>(i)], 0, 1e-12);
  std::vector<std::string> table;
  f.A->WriteRelTimeNodeTable(table, f.Names, nullptr);
  EXPECT_GT(table.size(), 8u);
  // A copy keeps the timetree, also once the original is gone; the rest goes on with the copy.
  auto copy = std::make_unique<TMLTreeAnalyzer>();
  copy->Assign(*f.A);
  // The move destroys the original analyser, so a timetree merely shared with it would show up in
  // the checks that follow.
  f.A = std::move(copy);
  EXPECT_EQ(f.A->GetTimetreeNewick(false), newick);
  std::vector<double> copied;
  f.A->GetNodeHeights(copied);
  EXPECT_EQ(copied, heights);
  // New branch lengths make the kept non-clock tree obsolete, so the refit discards it.
  f.A->OptimizeBLens();
  EXPECT_EQ(f.A->NonClockTree(), nullptr);
}

TEST(AnalyzerClock, AnchoringThatCannotHoldRaisesAndClearsTheSiteWeights) {
  TServicesFit f;
  TTreeData tree = f.Outgrouped();
  const std::vector<std::int32_t> weights(300, 1);
  // The model holds a bare pointer to a local vector that is destroyed before f, hence the checks
  // that anchoring clears it on failure as well as on success.
  f.A->GetModel()->SiteWeights = &weights;
  // Node 14 is the root, 13 its ingroup child, 8 the clade (0,1) below it.
  std::vector<double> lo(15, 0), hi(15, 0);
  // Node 8 must be at least 50 old while its ancestor, node 12, may be at most 10, so no set of
  // heights fits.
  lo[8] = 50;
  hi[12] = 10;
  try {
    f.A->AnchorTimetree(&tree, lo, hi, 20);
    ADD_FAILURE() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_STREQ(e.what(),
                 "Failed to anchor the timetree due to invalid calibrations. At least one max time calibration is "
                 "less than the min time calibration of a descendent node");
  }
  EXPECT_EQ(f.A->GetModel()->SiteWeights, nullptr);
  // Bounds that hold anchor the likelihood tree's own tree; developer mode keeps the heights.
  f.A->GetModel()->SiteWeights = &weights;
  f.A->DeveloperMode = true;
  std::vector<double> lo2(15, 0), hi2(15, 0);
  // A 0 sets no bound: the root keeps a maximum of 0 above a node of at least 20, yet the
  // anchoring succeeds.
  lo2[12] = 20;
  hi2[12] = 30;
  EXPECT_TRUE(f.A->AnchorTimetree(nullptr, lo2, hi2, 20));
  EXPECT_EQ(f.A->GetModel()->SiteWeights, nullptr);
  EXPECT_EQ(f.A->NodeHeights.size(), 15u);
  EXPECT_NE(f.A->GetTimetreeNewick(true), f.A->GetTimetreeNewick(false));
}

// The analyser gets its writer from the factory and the test never holds the instance, so what was
// called is recorded in static members.
struct TRecordingWriter : TNexusWriter {
  static inline std::vector<std::string> Calls;
  static inline std::function<double(int)> Div;
  void SetDivTimeData(const std::vector<std::string>& names, TRelTimeTreeNode*, const TRelTimeTreeNodeArray& nodes,
                      int noOfTaxa, double) override {
    Calls.push_back("div " + names[0] + " " + std::to_string(nodes.size()) + " " + std::to_string(noOfTaxa));
  }
  void SetRelTimeData(const std::vector<std::string>& names, TRelTimeTreeNode*, const TRelTimeTreeNodeArray& nodes,
                      int noOfTaxa) override {
    Calls.push_back("rel " + names[0] + " " + std::to_string(nodes.size()) + " " + std::to_string(noOfTaxa));
  }
  // Keeps the first of the three callbacks, the one for divergence times, so the test can call it
  // after the export has returned.
  void SetNodeValueCallbacks(TNodeValueFunc d, TNodeValueFunc, TNodeValueFunc) override { Div = d; }
  void SetExportRelTimeStdErr(bool v) override { Calls.push_back(v ? "stderr on" : "stderr off"); }
  void SetExportDataCoverage(bool v) override { Calls.push_back(v ? "coverage on" : "coverage off"); }
  std::vector<std::string> BuildNexusStrings() override { return {"#NEXUS"}; }
};

TEST(AnalyzerClock, NexusExportAsksForStandardErrorsAndCoverage) {
  TServicesFit f;
  TTreeData clock = f.Outgrouped();
  f.A->MakeClockTree(clock, 20);
  // The factory is shared by the whole process, so the former one is put back at the end. The
  // checks in between are EXPECT, which do not leave the test early and skip that.
  const auto previous = SetNexusWriterFactory([] { return std::make_unique<TRecordingWriter>(); });
  for (bool div : {false, true}) {
    // The record is static and would otherwise carry the first export's calls into the second.
    TRecordingWriter::Calls.clear();
    EXPECT_EQ(f.A->GetTimetreeNexusExport(f.Names, div), std::vector<std::string>{"#NEXUS"});
    // The order counts as well: the tree data first, as "rel t0 15 8" or "div t0 15 8" for 15
    // nodes and 8 taxa, then the two switches.
    EXPECT_EQ(TRecordingWriter::Calls,
              (std::vector<std::string>{std::string(div ? "div" : "rel") + " t0 15 8", "stderr on", "coverage on"}));
    EXPECT_DOUBLE_EQ(TRecordingWriter::Div(10), f.A->MLTree()->ReltimeComputer.get()->GetDivTime(10));
  }
  SetNexusWriterFactory(previous);
}

}  // namespace
}  // namespace orva
