// The timetree wizard's window-free rules as tables: the creators' set-ups and first steps, the
// step transitions, what each step lights up, the rate-ratio text, the outgroup a rooted tree
// proposes and the calibration kinds a launch accepts.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/EOrvaError.h"
#include "dispatch/MTimeTreeWizardRules.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

TEST(TimeTreeWizardRules, CreatorConfigurationsAndFirstSteps) {
  struct Row {
    TTimeTreeWizardCreator Creator;
    TDistTreeDlgOption Type;
    TTimeTreeWizardMode Mode;
    bool BLens;
    // The first step when sequence data are already active, and when there are none.
    TTimeTreeWizardStep WithData, WithoutData;
  };
  // The two branch-length analyses begin with the tree in both cases, because they need no
  // sequences. The others ask for sequence data first when none are active. Codon selection with
  // data goes straight to its settings, since it has no tree step.
  const Row rows[] = {
      {twcRelTimeBLens, dtdoRelTimeBLens, twmTimetree, true, twsLoadTree, twsLoadTree},
      {twcRelTimeML, dtdoRelTimeML, twmTimetree, false, twsLoadTree, twsLoadSeqData},
      {twcRelTimeLS, dtdoRelTimeLS, twmTimetree, false, twsLoadTree, twsLoadSeqData},
      {twcCorrTestBLens, dtdoCorrTestBlens, twmCorrTest, true, twsLoadTree, twsLoadTree},
      {twcCorrTestML, dtdoCorrTestML, twmCorrTest, false, twsLoadTree, twsLoadSeqData},
      {twcEpCalculation, dtdoEpML, twmEpCalculation, false, twsLoadTree, twsLoadSeqData},
      {twcCodonSelection, dtdoMLCodonOmega, twmCodonSelection, false, twsChooseSettings, twsLoadSeqData},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.Creator));
    const TTimeTreeWizardConfig c = TimeTreeWizardConfig(r.Creator);
    EXPECT_EQ(c.AnalysisType, r.Type);
    EXPECT_EQ(c.Mode, r.Mode);
    EXPECT_EQ(c.IsBLensOnly, r.BLens);
    EXPECT_FALSE(c.FromTreeExplorer);
    EXPECT_EQ(FirstWizardStep(c, true), r.WithData);
    EXPECT_EQ(FirstWizardStep(c, false), r.WithoutData);
  }
  // The tree explorer stands outside the table because its tree is already on screen: no loading
  // step comes first. With both flags off it begins at the outgroup, with both on at the
  // calibrations.
  const TTimeTreeWizardConfig explorer = TimeTreeWizardConfig(twcTreeExplorer);
  EXPECT_TRUE(explorer.FromTreeExplorer);
  EXPECT_EQ(explorer.AnalysisType, dtdoRelTimeML);
  EXPECT_EQ(FirstWizardStep(explorer, false, false), twsSelectOutgroup);
  EXPECT_EQ(FirstWizardStep(explorer, true, true), twsSpecifyCalibrations);
}

TEST(TimeTreeWizardRules, Transitions) {
  // Only the timetree mode has a calibration step; codon selection has neither tree nor outgroup.
  for (TTimeTreeWizardMode m : {twmTimetree, twmCorrTest, twmEpCalculation, twmCodonSelection}) {
    SCOPED_TRACE(static_cast<int>(m));
    // The expectations are worked out from these two flags, so a new mode falls under the general
    // rule until it gets a flag of its own here.
    const bool timetree = m == twmTimetree, codon = m == twmCodonSelection;
    EXPECT_EQ(StepAfterSequenceData(m), codon ? twsChooseSettings : twsLoadTree);
    EXPECT_EQ(StepAfterOutgroup(m), timetree ? twsSpecifyCalibrations : twsChooseSettings);
    EXPECT_EQ(StepAfterTreeLoaded(m, false, false), codon ? twsChooseSettings : twsSelectOutgroup);
    // A known outgroup skips its step and leads where confirming it would have led: to the
    // calibrations for a timetree, to the settings for the rate correlation test and the EP
    // calculation.
    EXPECT_EQ(StepAfterTreeLoaded(m, false, true), codon ? twsChooseSettings : StepAfterOutgroup(m));
    // A branch-length analysis always confirms its outgroup, whatever the data say.
    if (!codon) {
      EXPECT_EQ(StepAfterTreeLoaded(m, true, true), twsSelectOutgroup);
    }
  }
  // After the calibrations the plain path goes on to the settings; with the flag set the settings
  // are passed over and the launch comes next.
  EXPECT_EQ(StepAfterCalibrationsDone(false), twsChooseSettings);
  EXPECT_EQ(StepAfterCalibrationsDone(true), twsLaunch);

  struct SkipRow {
    TTimeTreeWizardMode Mode;
    // Skipping the calibrations from the tree explorer goes straight to the launch, unless the
    // developer flag is set too; then the settings are shown as in the ordinary wizard.
    bool Explorer, Developer;
    TTimeTreeWizardStep To;
  };
  for (const SkipRow& r : {SkipRow{twmTimetree, false, false, twsChooseSettings},
                           SkipRow{twmTimetree, true, false, twsLaunch},
                           SkipRow{twmTimetree, true, true, twsChooseSettings},
                           SkipRow{twmCodonSelection, false, false, twsChooseSettings}})
    EXPECT_EQ(StepAfterSkip(r.Mode, r.Explorer, r.Developer), r.To);

  struct ResetRow {
    TTimeTreeWizardMode Mode;
    // Seq and Active are on or off together in these rows. Without data a reset returns to loading
    // sequences, except for a branch-length analysis, which returns to its tree.
    bool Seq, Active, BLens;
    TTimeTreeWizardStep To;
  };
  for (const ResetRow& r : {ResetRow{twmCodonSelection, true, true, false, twsChooseSettings},
                            ResetRow{twmCodonSelection, false, false, false, twsLoadSeqData},
                            ResetRow{twmTimetree, true, true, false, twsLoadTree},
                            ResetRow{twmTimetree, false, false, true, twsLoadTree},
                            ResetRow{twmEpCalculation, false, false, false, twsLoadSeqData}})
    EXPECT_EQ(StepAfterReset(r.Mode, r.Seq, r.Active, r.BLens), r.To);
}

TEST(TimeTreeWizardRules, StepViews) {
  struct Row {
    TTimeTreeWizardStep Step;
    TTimeTreeWizardMode Mode;
    // Whether the outgroup may still be changed at a later step. The two calibration rows differ
    // only in this flag, and with it the two outgroup actions are enabled as well.
    bool OutgroupChange;
    std::vector<TTimeTreeWizardAction> Enabled;
    TTimeTreeWizardLabel Label;
    // The number of the check mark the step sets, or -1 when it sets none.
    int Check;
    const char* Status;  // null: unchanged
  };
  // The check numbers follow the steps that a mode really has. The settings are number 3 for a
  // timetree but 2 for the rate correlation test and the EP calculation, which have no calibration
  // step before them.
  const Row rows[] = {
      {twsLoadTree, twmTimetree, true, {twaLoadTree}, twlLoadTree, 0, "Ready to load a tree file"},
      {twsLoadTree, twmCodonSelection, true, {twaLoadTree, twaSkip}, twlLoadTree, 0, "Ready to load a tree file"},
      {twsLoadSeqData, twmTimetree, true, {twaLoadSeqData}, twlLoadSeqData, -1, "Ready to load a sequence data file"},
      {twsSelectOutgroup, twmTimetree, false, {twaSpecifyOutgroupTaxa, twaSpecifyOutgroupTE}, twlSpecifyOutgroup, 1,
       "Ready to select the outgroup taxa"},
      {twsSpecifyCalibrations, twmTimetree, true,
       {twaSpecifyCalibrations, twaSkip, twaSpecifyOutgroupTaxa, twaSpecifyOutgroupTE}, twlSpecifyCalibrations, 2,
       "Ready to specify divergence time calibration constraints"},
      {twsSpecifyCalibrations, twmTimetree, false, {twaSpecifyCalibrations, twaSkip}, twlSpecifyCalibrations, 2,
       "Ready to specify divergence time calibration constraints"},
      {twsChooseSettings, twmTimetree, false, {twaAnalysisPreferences}, twlChooseSettings, 3,
       "Ready to select analysis settings"},
      {twsChooseSettings, twmCorrTest, false, {twaAnalysisPreferences}, twlChooseSettings, 2,
       "Ready to select analysis settings"},
      {twsChooseSettings, twmEpCalculation, true,
       {twaAnalysisPreferences, twaSpecifyOutgroupTaxa, twaSpecifyOutgroupTE}, twlChooseSettings, 2,
       "Ready to select analysis settings"},
      {twsLaunch, twmTimetree, false, {twaLaunchAnalysis}, twlNone, 4, nullptr},
      {twsQuit, twmTimetree, true, {}, twlNone, -1, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.Step) + "/" + std::to_string(r.Mode));
    const TTimeTreeWizardView v = WizardStepView(r.Step, r.Mode, r.OutgroupChange);
    // The loop goes over every action and not just the listed ones, so an action that is enabled
    // without being in the row fails too.
    for (int a = 0; a < twaCount; ++a) {
      bool expected = false;
      for (auto e : r.Enabled) expected = expected || e == a;
      EXPECT_EQ(v.Enabled[static_cast<std::size_t>(a)], expected) << "action " << a;
    }
    EXPECT_EQ(v.ActiveLabel, r.Label);
    EXPECT_EQ(v.CheckSet, r.Check);
    // An empty optional means that the step leaves the status line as it was, which differs from
    // setting it to an empty text.
    EXPECT_EQ(v.StatusText.has_value(), r.Status != nullptr);
    if (r.Status) {
      EXPECT_EQ(*v.StatusText, r.Status);
    }
  }
  // Loading sequence data sets no check of its own, the -1 in the table, but it must take back the
  // first one.
  EXPECT_TRUE(WizardStepView(twsLoadSeqData, twmTimetree, true).ClearFirstCheck);
  // The outgroup buttons light up at their own step only.
  const TTimeTreeWizardView calib = WizardStepView(twsSpecifyCalibrations, twmTimetree, true);
  EXPECT_TRUE(calib.Active[twbSpecifyCalibrations] && calib.Active[twbSkip]);
  // Enabled and lit are separate: in this same view the table expects the outgroup actions to be
  // enabled, while their button is not highlighted.
  EXPECT_FALSE(calib.Active[twbSpecifyOutgroup]);
  // Either flag alone still allows a change of outgroup; both together forbid it.
  EXPECT_TRUE(OutgroupChangeAllowed(false, true));
  EXPECT_TRUE(OutgroupChangeAllowed(true, false));
  EXPECT_FALSE(OutgroupChangeAllowed(true, true));
}

TEST(TimeTreeWizardRules, MaxRateRatioText) {
  struct Row {
    const char* Text;
    bool Accepted;
    double Value;
  };
  // Both bounds belong to the range: 5 and 100 pass, 4.99 and 100.5 do not. Blanks around the
  // number are ignored, but the whole text must be a number, so 20,5 is refused and not read as
  // 20. NaN needs care, since a test for too small or too large would let it through.
  for (const Row& r : {Row{"5", true, 5}, Row{"100", true, 100}, Row{" 20 ", true, 20}, Row{"37.5", true, 37.5},
                       Row{"4.99", false, 0}, Row{"100.5", false, 0}, Row{"x", false, 0}, Row{"", false, 0},
                       Row{"1e9", false, 0}, Row{"nan", false, 0}, Row{"20,5", false, 0}}) {
    SCOPED_TRACE(r.Text);
    const auto v = ParseMaxRateRatio(r.Text);
    ASSERT_EQ(v.has_value(), r.Accepted);
    if (v) {
      EXPECT_DOUBLE_EQ(*v, r.Value);
    }
  }
}

// A tree from its internal nodes' children (internal node N+k is entry k).
TTreeData MakeTree(int n, const std::vector<std::pair<int, int>>& nodes) {
  TTreeData t(n, false, false, false);
  // The array is a view of the tree's own nodes, so writing to it fills t. A tree of n taxa has n
  // - 1 internal nodes, and the list must not be longer than that.
  auto a = t.NodeArray();
  for (std::size_t k = 0; k < nodes.size(); ++k) a[k] = {nodes[k].first, nodes[k].second};
  return t;
}

TEST(TimeTreeWizardRules, SmallerRootCladeProposedAsOutgroup) {
  struct Row {
    const char* Name;
    int N;
    std::vector<std::pair<int, int>> Nodes;
    std::vector<bool> Outgroup;
  };
  // Taxa are 0 to N-1 and entry k is node N+k. In the last row the root is therefore node 5 with
  // children 6 and 8. Node 6 leads to taxa 0, 1 and 2, node 8 to 3 and 4, so the second side is
  // proposed. The root has to be found as the node that is nobody's child, not taken from the end
  // of the array.
  const Row rows[] = {
      // ((0,1),2): the single taxon 2 is the smaller side
      {"one taxon", 3, {{0, 1}, {3, 2}}, {false, false, true}},
      // (2,(0,1)) written the other way round
      {"first side", 3, {{0, 1}, {2, 3}}, {false, false, true}},
      // ((0,1),(2,3)): equal sides, the second is proposed
      {"equal sides", 4, {{0, 1}, {2, 3}, {4, 5}}, {false, false, true, true}},
      // (((0,1),2),(3,4)) with the root not the last node
      {"root first", 5, {{6, 8}, {7, 2}, {0, 1}, {3, 4}}, {false, false, false, true, true}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TTreeData t = MakeTree(r.N, r.Nodes);
    EXPECT_EQ(SmallerRootCladeTaxa(t), r.Outgroup);
    // Taxon 0 is in none of the expected outgroups, so a mark left over from before would fail the
    // loop below.
    t.SetIsOutgroupMember(0, true);  // an earlier mark does not survive the proposal
    InferOutgroupFromRoot(t);
    for (int i = 0; i < r.N; ++i) EXPECT_EQ(t.IsOutgroupMember(i), r.Outgroup[static_cast<std::size_t>(i)]);
  }
  // Nodes that are no tree are refused, never followed.
  for (const auto& bad : {std::vector<std::pair<int, int>>{{0, 0}, {3, 2}}, {{0, 1}, {3, 9}}, {{0, 1}, {1, 2}},
                          {{4, 1}, {3, 2}}}) {
    // With three taxa the internal nodes are 3 and 4. The four lists give taxon 0 twice, a child 9
    // that does not exist, taxon 1 under two parents, and nodes 3 and 4 as each other's children,
    // which a plain walk would follow without end.
    TTreeData t = MakeTree(3, bad);
    EXPECT_THROW(SmallerRootCladeTaxa(t), EOrvaError);
  }
}

TEST(TimeTreeWizardRules, CalibrationKindsOfALaunch) {
  struct Row {
    TDistTreeDlgOption Type;
    // Any says that calibrations exist, Div and Sample which kinds are among them. Any without
    // either kind gets the same message as a mixture of both.
    bool Any, Div, Sample;
    TCalibrationLaunchKind Kind;
    const char* Error;
  };
  // The order of the checks shows in the LS rows: both kinds together give the message about
  // mixing, and sample times alone give the one about the missing implementation.
  const Row rows[] = {
      {dtdoRelTimeML, false, false, false, clkNone, nullptr},
      {dtdoRelTimeML, true, true, false, clkDivergenceTimes, nullptr},
      {dtdoRelTimeML, true, false, true, clkSampleTimes, nullptr},
      {dtdoRelTimeBLens, true, true, true, clkNone, kMixedCalibrationsMessage},
      {dtdoRelTimeBLens, true, false, false, clkNone, kMixedCalibrationsMessage},
      {dtdoRelTimeLS, true, false, true, clkNone, "not implemented"},
      {dtdoRelTimeLS, true, true, true, clkNone, kMixedCalibrationsMessage},
      {dtdoRelTimeLS, true, true, false, clkDivergenceTimes, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.Type) + (r.Div ? " div" : "") + (r.Sample ? " sample" : ""));
    if (r.Error) {
      try {
        CalibrationLaunchKind(r.Type, r.Any, r.Div, r.Sample);
        // Reached only when the call did not throw, which would otherwise pass unnoticed.
        ADD_FAILURE() << "no error";
      } catch (const EOrvaError& e) {
        EXPECT_EQ(std::string(e.what()), r.Error);
      }
    } else {
      EXPECT_EQ(CalibrationLaunchKind(r.Type, r.Any, r.Div, r.Sample), r.Kind);
    }
  }
}

TEST(TimeTreeWizardRules, LaunchersByAnalysisType) {
  EXPECT_EQ(TimeTreeLauncherFor(dtdoRelTimeML), ttlRelTimeML);
  EXPECT_EQ(TimeTreeLauncherFor(dtdoRelTimeLS), ttlRelTimeLS);
  EXPECT_EQ(TimeTreeLauncherFor(dtdoRelTimeBLens), ttlRelTimeBLens);
  EXPECT_EQ(TimeTreeLauncherFor(dtdoCorrTestML), ttlCorrTestML);
  EXPECT_EQ(TimeTreeLauncherFor(dtdoCorrTestBlens), ttlCorrTestBLens);
  EXPECT_EQ(TimeTreeLauncherFor(dtdoEpML), ttlEpCalculation);
  EXPECT_EQ(TimeTreeLauncherFor(dtdoMLCodonOmega), ttlCodonSelection);
  try {
    // Neighbor joining is no timetree analysis, so it has no launcher and must raise an error
    // instead of falling back to one of the others.
    TimeTreeLauncherFor(dtdoNJTree);
    ADD_FAILURE() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_STREQ(e.what(), "Invalid reltime method called");
  }
}

TEST(TimeTreeWizardRules, SharedFlagsUnderOneLock) {
  {
    // The braces release the lock before ResetWizardFlags is called. A std::mutex is not
    // recursive, so a function that takes it would hang if this thread still held it.
    std::lock_guard<std::mutex> g(WizardLock());
    WizardFlags() = {true, true, true};
  }
  ResetWizardFlags();
  {
    std::lock_guard<std::mutex> g(WizardLock());
    EXPECT_FALSE(WizardFlags().CalibrationsDone || WizardFlags().CalibrationsCancelled ||
                 WizardFlags().CalibrationExplorerOwned);
  }
  // The lock is the same object for everyone and is taken in turn.
  EXPECT_EQ(&WizardLock(), &WizardLock());
  // A plain int on purpose: without the lock, increments from the four threads could be lost and
  // the sum fall below 4 times 1000.
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        std::lock_guard<std::mutex> g(WizardLock());
        ++counter;
      }
    });
  // The threads hold counter by reference, so they must have ended before it is read and before it
  // goes out of scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 4000);
}

}  // namespace
}  // namespace orva
