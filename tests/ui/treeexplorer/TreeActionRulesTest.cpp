// The tree explorer's action rules, as one table of window states: each row changes a typical
// window (a neighbour-joining tree with branch lengths and a bootstrap consensus, on the original
// tab) and lists the actions it touches with the visible, enabled and checked state expected.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/treeexplorer/TTreeActionInputs.h"

namespace orva {
namespace {

// Baseline that each table row starts from. It is returned by value, so one row's changes never
// reach the next. Fields not set here keep the defaults of TTreeActionInputs, which means that
// editing a value here or a default there can shift the expected states of many rows at once.
TTreeActionInputs TypicalWindow() {
  TTreeActionInputs in;
  in.HasAnalysisInfo = true;
  in.AnalysisSeqCount = 15;
  in.MainHasSequenceData = true;
  in.HasTabs = true;
  // The tab title and BoxKind describe the same tab, so rows that move to another tab change both.
  in.SelectedTab = "Original Tree";
  in.BoxKind = TTreeBoxKind::Original;
  // Trees are counted from 1, and index 0 stands for the consensus. With a single tree there is
  // nothing more to export, hence "-0-" for ActionExportAllTrees in the first row.
  in.NoOfTrees = 1;
  in.TreeIndex = 1;
  in.BranchLengths = true;
  in.HasDistanceMatrix = true;
  in.Statistics = true;
  in.ShowStats = true;
  in.ShowBranchLengths = true;
  in.ShowTaxonNames = true;
  in.ShowScale = true;
  in.CaptionPanelVisible = true;
  return in;
}

// Each expected state as three characters, visible / enabled / checked: '1' set on, '0' set off,
// '-' left unchanged by the rules, '?' not looked at.
struct TExpect {
  // Either an action's name or, when it holds a colon, a pseudo name that MenuItemValue resolves.
  const char* Name;
  // Must hold three characters, since Check reads positions 0 to 2. For example "-01" means
  // visibility is left alone, the action is disabled and its check is set on.
  const char* State;
};

// One window state and what the rules should make of it. Actions missing from Expected are simply
// not checked, so a row proves nothing about them.
struct TRow {
  const char* Case;
  // May be null, which leaves the typical window as it is.
  std::function<void(TTreeActionInputs&)> Change;
  std::vector<TExpect> Expected;
};

// The menu items and spinner as pseudo actions: enabled, then checked.
std::optional<bool> MenuItemValue(const TTreeActionStates& s, const std::string& name, int column) {
  // Columns follow TExpect: 1 is enabled, 2 is checked. These items have no visible value at all,
  // and only the two attribute items have a check.
  if (name == "menu:Caption" && column == 1) return s.CaptionMenuEnabled;
  if (name == "menu:Cutoff" && column == 1) return s.CutoffEnabled;
  if (name == "menu:Ancestors" && column == 1) return s.AncestorsMenuEnabled;
  if (name == "menu:UseSubtree" && column == 1) return s.UseSubtreeAttribEnabled;
  if (name == "menu:UseSubtree" && column == 2) return s.UseSubtreeAttribChecked;
  if (name == "menu:UseGroup" && column == 1) return s.UseGroupAttribEnabled;
  if (name == "menu:UseGroup" && column == 2) return s.UseGroupAttribChecked;
  if (name == "spinner:Site" && column == 1) return s.SiteSpinnerEnabled;
  // A misspelt pseudo name also ends here and is read as "left unchanged". It fails against '1' or
  // '0' but would pass against '-', so rows use '?' for columns that have no value.
  return std::nullopt;
}

// Runs the rules once for the row and compares each listed state. Mismatches are recorded without
// stopping, so one run reports every wrong column of a row along with its case name.
void Check(const TRow& row) {
  TTreeActionInputs in = TypicalWindow();
  if (row.Change) row.Change(in);
  const TTreeActionStates s = ComputeTreeActionStates(in);
  for (const TExpect& e : row.Expected) {
    const std::string name = e.Name;
    const bool pseudo = name.find(':') != std::string::npos;
    const TTreeActionState* a = pseudo ? nullptr : s.Find(name);
    // An action absent from the result fails even if its row expects only '-' or '?'. Skipping the
    // rest of the loop also keeps the null pointer from being read below.
    if (!pseudo && !a) {
      ADD_FAILURE() << row.Case << ": the rules do not touch " << name;
      continue;
    }
    for (int col = 0; col < 3; ++col) {
      const char want = e.State[col];
      // Unlike '-', which demands that the rules set nothing, '?' accepts any outcome.
      if (want == '?') continue;
      const std::optional<bool> got =
          pseudo ? MenuItemValue(s, name, col) : (col == 0 ? a->Visible : col == 1 ? a->Enabled : a->Checked);
      // Emptiness has to be tested before the value is read. For ActionRootByOutgroup in the
      // typical window, visible true, enabled false and an empty check give '1', '0' and '-',
      // matching "10-".
      const char have = !got ? '-' : *got ? '1' : '0';
      EXPECT_EQ(have, want) << row.Case << ": " << name << " " << (col == 0 ? "visible" : col == 1 ? "enabled" : "checked");
    }
  }
}

// Built on the first call and then shared. The lambdas capture nothing, so they can safely outlive
// the statement that creates them.
const std::vector<TRow>& Rows() {
  static const std::vector<TRow> rows = {
      {"typical window",
       nullptr,
       {{"ActionSaveSession", "11-"},
        {"ActionExportAnalysisSummary", "-1-"},
        {"ActionExportAllTrees", "-0-"},
        {"ActionExportCurrentTreeCalibrations", "00-"},
        {"ActionExportCurrentTreeClock", "-0-"},
        {"ActionReltime", "-10"},
        {"ActionRecalibrateTimetree", "-0-"},
        {"ActionRootOnBranch", "11-"},
        {"ActionRootOnMidpoint", "11-"},
        {"ActionRootByOutgroup", "10-"},
        {"ActionTopology", "110"},
        {"ActionRadial", "110"},
        {"ActionRectangular", "-11"},
        {"ActionSlanted", "-10"},
        {"ActionCircular", "110"},
        {"ActionBranchInfoDisplay", "-11"},
        {"ActionBranchLengthDisplay", "-11"},
        {"ActionDataCoverageDisplay", "-10"},
        {"ActionCondensed", "110"},
        {"ActionConsensus", "100"},
        {"ToggleTimescaleAction", "00?"},
        {"ActionDisplayDivergenceTimes", "00?"},
        {"ActionDisplayErrorBars", "00?"},
        {"ActionDisplayGeneDupMarkers", "00?"},
        {"ActionLaunchGeneDupsSearch", "01-"},
        {"ActionDisplaySpeciesNames", "10-"},
        {"ActionAncStateExtended", "00?"},
        {"ActionAncStateShowNone", "-01"},
        {"ActionAncStateExportPredictLivingSequence", "0--"},
        {"CaptionCopyToClipboardAction", "-1-"},
        {"CaptionDockInTEAction", "--1"},
        {"CaptionShowInNewWindowAction", "---"},
        {"menu:Caption", "?1?"},
        {"menu:Cutoff", "?0?"},
        {"menu:Ancestors", "?0?"},
        {"menu:UseSubtree", "?01"}}},
      {"root selection",
       [](TTreeActionInputs& in) {
         // While a root is being picked, the rooting commands stay visible although the other
         // tools go. Only ActionRootOnBranch stays enabled; the midpoint command is disabled and
         // its check is cleared.
         in.RootSelection = true;
       },
       {{"ActionSaveSession", "00-"},
        {"ActionFormattingTools", "00-"},
        {"ActionPoint", "00-"},
        {"ActionSwap", "00-"},
        {"ActionCompress", "00-"},
        {"ActionTopology", "00?"},
        {"ActionRadial", "00?"},
        {"ActionCircular", "00?"},
        {"ActionCondensed", "0??"},
        {"ActionConsensus", "0??"},
        {"ActionDisplaySeparately", "00-"},
        {"ActionSubtreeOption", "00-"},
        {"ActionLoadImages", "0--"},
        {"ActionRootOnBranch", "11-"},
        {"ActionRootOnMidpoint", "100"},
        {"ActionRootByOutgroup", "10-"},
        {"DisplayTaxaNamesAction", "-0?"},
        {"ActionBranchLengthDisplay", "-00"},
        {"ActionExportGpNames", "-0-"},
        {"ActionReltime", "-0?"},
        {"menu:Caption", "?0?"}}},
      {"not the full explorer",
       [](TTreeActionInputs& in) { in.FullExplorer = false; },
       {{"ActionSaveSession", "10-"},
        {"ActionRootOnBranch", "0??"},
        {"ActionRootByOutgroup", "0??"},
        {"ActionRootOnMidpoint", "0??"},
        {"ActionBalancedTree", "-0-"},
        {"ActionInputOrderTree", "-0-"},
        {"ActionCircular", "10?"},
        {"ActionRadial", "10?"},
        {"ActionImportGpNames", "-0-"},
        {"menu:Caption", "?0?"}}},
      {"bootstrap tab selected",
       [](TTreeActionInputs& in) {
         // CalibrationMode is on here as in the next row, yet ActionAddCalibration is expected
         // off: the mode alone is not enough on this tab. Index 0 together with HoldsConsensus
         // checks ActionConsensus and enables the cutoff.
         in.BoxKind = TTreeBoxKind::Bootstrap;
         in.SelectedTab = "Bootstrap consensus tree";
         in.TopologyOnly = true;
         in.CalibrationMode = true;
         in.HoldsConsensus = true;
         in.TreeIndex = 0;
       },
       {{"ActionTopology", "101"},
        {"ActionBranchLengthDisplay", "-00"},
        {"ActionAddCalibration", "-0-"},
        {"ToggleTimescaleAction", "?0?"},
        {"ActionDataCoverageDisplay", "-0?"},
        {"ActionReltime", "-0?"},
        {"ActionRadial", "10?"},
        {"ActionConsensus", "111"},
        {"menu:Cutoff", "?1?"}}},
      {"calibrations being entered on the original tab",
       [](TTreeActionInputs& in) {
         // With two calibrations the export becomes visible and enabled, where the typical window
         // has "00-".
         in.CalibrationMode = true;
         in.CalibrationCount = 2;
       },
       {{"ActionAddCalibration", "-1-"}, {"ActionExportCurrentTreeCalibrations", "11-"}}},
      {"timetree box",
       [](TTreeActionInputs& in) {
         // Here the tree is fixed as a timetree, so ActionReltime and ActionLinearized are checked
         // but disabled, and the re-rooting commands stay visible but cannot be used.
         in.BoxKind = TTreeBoxKind::Timetree;
         in.SelectedTab = "Timetree";
         in.IsTimetree = true;
         in.AnalysisIsRelTime = true;
         in.TimetreeBoxInUse = true;
         in.TimetreeValuesShown = true;
         // Times need a scale before they can be shown; DerivedTerms covers the case where neither
         // a time factor nor a latest time is known.
         in.TimeFactor = 1.0;
         in.ForcedLinearized = true;
         in.ReltimeComputerEmpty = false;
         in.ShowDivergenceTimes = true;
         in.ShowTimeScale = true;
       },
       {{"ActionRootOnBranch", "10-"},
        {"ActionRootOnMidpoint", "100"},
        {"ActionRootByOutgroup", "10-"},
        {"ActionRadial", "10?"},
        {"ActionReltime", "-01"},
        {"ActionRecalibrateTimetree", "-1-"},
        {"ActionLinearized", "-01"},
        {"ActionExportCurrentTreeClock", "-1-"},
        {"ActionExportTimetreeNexus", "-1-"},
        {"ActionDisplayDivergenceTimes", "111"},
        {"ActionDisplayErrorBars", "110"},
        {"ToggleTimescaleAction", "111"},
        {"ActionBranchInfoDisplay", "-00"}}},
      {"timetree box with curved branches",
       [](TTreeActionInputs& in) {
         in.BoxKind = TTreeBoxKind::Timetree;
         in.SelectedTab = "Timetree";
         in.IsTimetree = true;
         in.AnalysisIsRelTime = true;
         in.TimeFactor = 1.0;
         in.ReltimeComputerEmpty = false;
         // The change this row is about: curved branches disable the error bars, "10?" against
         // "110" in the row above, and the check moves from ActionRectangular to ActionCurved.
         in.BranchStyle = bsCurved;
       },
       {{"ActionDisplayErrorBars", "10?"}, {"ActionCurved", "-11"}, {"ActionRectangular", "-10"}}},
      {"radial",
       [](TTreeActionInputs& in) {
         in.TreeStyle = tsRadiation;
         // Needed to make the last expectation mean something. Without a procedure the ancestors
         // menu is disabled anyway, as in the typical window; with one, it is the radial style
         // that turns it off.
         in.HasAncProcShowAll = true;
       },
       {{"ActionRadial", "111"},
        {"ActionCircular", "110"},
        {"ActionRectangular", "-10"},
        {"ActionTopology", "10?"},
        {"ActionNodeIdsDisplay", "-0?"},
        {"ActionCondensed", "10?"},
        {"ActionConsensus", "10?"},
        {"ActionAutoSize", "-0-"},
        {"ActionBranchInfoDisplay", "-00"},
        {"ActionBranchLengthDisplay", "-00"},
        {"ActionDataCoverageDisplay", "-0?"},
        {"ActionLinearized", "-0?"},
        {"menu:Ancestors", "?0?"}}},
      {"circle",
       [](TTreeActionInputs& in) { in.TreeStyle = tsCircle; },
       {{"ActionCircular", "111"},
        {"ActionRadial", "110"},
        {"ActionRectangular", "-10"},
        {"ActionTopology", "11?"},
        {"ActionNodeIdsDisplay", "-0?"},
        {"ActionDataCoverageDisplay", "-0?"},
        {"ActionAutoSize", "-0-"}}},
      {"condensed",
       [](TTreeActionInputs& in) {
         // TopologyOnly with branch lengths normally leaves ActionTopology usable ("111" in the
         // next row). Condensing the tree locks it at "101".
         in.Condensed = true;
         in.TopologyOnly = true;
         // As in the radial row, a procedure is present so that the disabled ancestors menu can be
         // put down to condensing.
         in.HasAncProcShowAll = true;
       },
       {{"ActionCondensed", "111"},
        {"ActionTopology", "101"},
        {"ActionRadial", "10?"},
        {"ActionLinearized", "-0?"},
        {"menu:Cutoff", "?1?"},
        {"menu:Ancestors", "?0?"}}},
      {"topology only, with branch lengths",
       [](TTreeActionInputs& in) { in.TopologyOnly = true; },
       {{"ActionTopology", "111"}, {"ActionRadial", "10?"}, {"ActionScaleBarDisplay", "-1?"}}},
      {"no branch lengths (topology only)",
       [](TTreeActionInputs& in) {
         in.BranchLengths = false;
         in.TopologyOnly = true;
         // The setting is on, but there are no lengths to draw, so ActionBranchLengthDisplay must
         // still come out disabled and unchecked.
         in.ShowBranchLengths = true;
       },
       {{"ActionTopology", "101"},
        {"ActionRadial", "10?"},
        {"ActionScaleBarDisplay", "-0?"},
        {"ActionRootOnMidpoint", "100"},
        {"ActionBranchLengthDisplay", "-00"},
        {"ActionReltime", "-0?"},
        {"ActionScaleBarFont", "-0-"},
        {"ActionBranchInfoFont", "-1-"}}},
      {"no branch lengths, a branch-length function",
       [](TTreeActionInputs& in) {
         in.BranchLengths = false;
         // A branch-length function makes up for the missing lengths: ActionTopology is enabled
         // again, against "101" in the row above.
         in.HasBranchLengthFunction = true;
       },
       {{"ActionTopology", "11?"}}},
      {"several trees, the consensus shown",
       [](TTreeActionInputs& in) {
         in.NoOfTrees = 12;
         // On the consensus, exporting all trees is off even with 12 trees loaded. The next row
         // moves to tree 3, which enables the export and unchecks ActionConsensus while keeping it
         // available.
         in.TreeIndex = 0;
         in.HoldsConsensus = true;
       },
       {{"ActionConsensus", "111"}, {"ActionExportAllTrees", "-0-"}, {"menu:Cutoff", "?1?"}}},
      {"several trees, tree 3 shown",
       [](TTreeActionInputs& in) {
         in.NoOfTrees = 12;
         in.TreeIndex = 3;
         in.HoldsConsensus = true;
       },
       {{"ActionConsensus", "110"}, {"ActionExportAllTrees", "-1-"}}},
      {"ancestral states",
       [](TTreeActionInputs& in) {
         // There is no procedure for hiding ambiguous states, so that mode is disabled and its
         // check left alone.
         in.HasAncProcShowAll = in.HasAncProcMostProbable = true;
         in.ActiveAncProc = TAncStateMode::ShowAll;
         in.ShowsStates = true;
         // A leftover check on the None mode. Since ShowAll is active, the rules must clear it,
         // hence "-10" for ActionAncStateShowNone.
         in.ShowNoneChecked = true;
         in.HasMLAnalyzer = true;
         in.MaxSiteIndex = 99;
       },
       {{"ActionAncStateShowAll", "-11"},
        {"ActionAncStateShowMost", "-10"},
        {"ActionAncStateHideAmbiguous", "-0-"},
        {"ActionAncStateShowNone", "-10"},
        {"ActionAncStateExtended", "00-"},
        {"ActionAncStateFont", "-1-"},
        {"ActionActStateExportMostProbableSequence", "-1-"},
        {"ActionActStateExportCurrentSite", "-1-"},
        {"ActionAncStateExportAllSites", "-0-"},
        {"ActionAncStateExportPredictLivingSequence", "0--"},
        {"menu:Ancestors", "?1?"},
        {"spinner:Site", "?1?"}}},
      {"ancestral states in developer mode",
       [](TTreeActionInputs& in) {
         in.HasAncProcShowAll = true;
         in.ActiveAncProc = TAncStateMode::ShowAll;
         in.ShowsStates = true;
         // Developer mode shows the living-sequence export, but only while a mode other than None
         // is active; the next row keeps developer mode on and expects it hidden.
         in.DeveloperMode = true;
       },
       {{"ActionAncStateExportPredictLivingSequence", "1--"}, {"ActionActStateExportMostProbableSequence", "-0-"}}},
      {"ancestral states hidden by the None mode",
       [](TTreeActionInputs& in) {
         in.HasAncProcShowAll = true;
         in.ActiveAncProc = TAncStateMode::None;
         in.DeveloperMode = true;
         // Parsimony and developer mode are both on, so the disabled and hidden exports come from
         // the None mode and not from a missing precondition.
         in.AnalysisIsParsimonyAncestral = true;
       },
       {{"ActionAncStateShowNone", "-11"},
        {"ActionAncStateShowAll", "-10"},
        {"ActionActStateExportCurrentSite", "-0-"},
        {"ActionAncStateExportAllSites", "-0-"},
        {"ActionAncStateExportPredictLivingSequence", "0--"},
        {"spinner:Site", "?0?"}}},
      {"parsimony ancestral states shown",
       [](TTreeActionInputs& in) {
         in.HasAncProcHideAmbiguous = true;
         in.ActiveAncProc = TAncStateMode::HideAmbiguous;
         // With states on display, the parsimony analysis enables the export of all sites. The
         // ancestral states row shows states without parsimony and expects "-0-".
         in.ShowsStates = true;
         in.AnalysisIsParsimonyAncestral = true;
       },
       {{"ActionAncStateHideAmbiguous", "-11"}, {"ActionAncStateExportAllSites", "-1-"}}},
      {"opened from a session",
       [](TTreeActionInputs& in) {
         in.OpenedFromSession = true;
         // The session's timetree makes the time scale command visible, though disabled, while the
         // original tree is shown. The typical window hides it.
         in.SessionHoldsTimetree = true;
       },
       {{"ActionExportAnalysisSummary", "-0-"}, {"ActionReltime", "-0?"}, {"ToggleTimescaleAction", "10?"}}},
      {"gene-duplication tree",
       [](TTreeActionInputs& in) {
         in.IsGeneDupsTree = true;
         in.AnalysisIsGeneDupTree = true;
         in.HasGeneDups = true;
         // Only the duplication markers are switched on, so the speciation markers are offered but
         // stay unchecked.
         in.ShowGeneDupMarkers = true;
       },
       {{"ActionDisplayGeneDupMarkers", "111"},
        {"ActionDisplaySpeciationMarkers", "100"},
        {"ActionSearchGeneDups", "11-"},
        {"ActionLaunchGeneDupsSearch", "00-"},
        {"ActionDisplaySpeciesNames", "11-"},
        {"ActionReltime", "-0?"}}},
      {"subtree and group attributes",
       [](TTreeActionInputs& in) {
         in.SubtreeAttribCount = 3;
         // Having attributes enables the menu item, while this setting decides its check: "?10"
         // here. The typical window shows the reverse, "?01", with no attributes but the setting
         // on.
         in.UseSubtreeAttrib = false;
         in.GroupAttribCount = 1;
       },
       {{"menu:UseSubtree", "?10"}, {"menu:UseGroup", "?11"}}},
      {"a focused branch",
       [](TTreeActionInputs& in) { in.NodeOrBranchFocused = true; },
       {{"ActionSubtreeOption", "11-"}}},
      {"the root focused",
       [](TTreeActionInputs& in) {
         in.NodeOrBranchFocused = true;
         // Any other focused node or branch enables the subtree options. The root keeps the
         // command visible but disabled.
         in.FocusedIsRoot = true;
       },
       {{"ActionSubtreeOption", "10-"}}},
      {"caption hidden in its own window",
       [](TTreeActionInputs& in) {
         in.CaptionPanelVisible = false;
         // Once the caption window exists, the dock and new-window checks mirror each other, 0 and
         // 1 here. The typical window has no such window, so the rules leave
         // CaptionShowInNewWindowAction untouched.
         in.CaptionWindowExists = true;
         in.CaptionWindowVisible = true;
       },
       {{"CaptionHideAction", "-0-"},
        {"CaptionZoomInAction", "-0-"},
        {"CaptionDockInTEAction", "--0"},
        {"CaptionShowInNewWindowAction", "--1"}}},
  };
  return rows;
}

TEST(TreeActionRules, EachWindowStateSetsTheActionsItTouches) {
  for (const TRow& row : Rows()) Check(row);
}

// Tests the helper conditions directly. Changes to the inputs add up from one expectation to the
// next until they are reset to the typical window, so the order of these steps matters.
TEST(TreeActionRules, DerivedTerms) {
  TTreeActionInputs in = TypicalWindow();
  EXPECT_TRUE(TimetreeComputable(in));
  EXPECT_FALSE(TimesPossible(in));  // an NJ tree: no RelTime, no timetree values, not linearized
  in.ForcedLinearized = true;
  EXPECT_TRUE(TimesPossible(in));
  in.AnalysisIsUPGMA = true;  // a linearized UPGMA tree has no divergence times of its own
  EXPECT_FALSE(TimesPossible(in));
  in = TypicalWindow();
  in.AnalysisIsRelTime = true;
  in.BoxKind = TTreeBoxKind::Timetree;
  EXPECT_FALSE(TimesShown(in));  // no time factor and no latest time yet
  // A latest time is enough on its own; the time factor is still unset.
  in.LatestTime = 2019.5;
  EXPECT_TRUE(TimesShown(in));
  EXPECT_FALSE(TimetreeComputable(in));  // the timetree box itself
  // The times are still known, but a circle does not show them.
  in.TreeStyle = tsCircle;
  EXPECT_FALSE(TimesShown(in));

  // Several arguments may be true at once and a single mode must win. First, second and fifth give
  // Extended, third and fourth give MostProbable, and none at all falls back to None.
  EXPECT_EQ(ChosenAncStateMode(true, true, false, false, true), TAncStateMode::Extended);
  EXPECT_EQ(ChosenAncStateMode(false, false, true, true, false), TAncStateMode::MostProbable);
  EXPECT_EQ(ChosenAncStateMode(false, false, false, false, false), TAncStateMode::None);

  in = TypicalWindow();
  in.HasAncProcMostProbable = true;
  EXPECT_TRUE(AncestralStatesAvailable(in));
  // Each change breaks one condition and leaves the others met, so every condition is shown to be
  // necessary by itself.
  for (auto change : std::vector<std::function<void(TTreeActionInputs&)>>{
           [](TTreeActionInputs& i) { i.BranchStyle = bsStraight; }, [](TTreeActionInputs& i) { i.Condensed = true; },
           [](TTreeActionInputs& i) { i.TreeIndex = 0; }, [](TTreeActionInputs& i) { i.HasAncProcMostProbable = false; }}) {
    // A fresh copy per change; otherwise the first broken condition would hide whether the later
    // ones work.
    TTreeActionInputs j = in;
    change(j);
    EXPECT_FALSE(AncestralStatesAvailable(j));
  }
}

// The five display modes are one exclusive group: a mode the rules check unchecks one whose
// check they would otherwise leave alone, so the chosen mode is the one the group shows.
TEST(TreeActionRules, AncestralModesStayExclusive) {
  TTreeActionInputs in = TypicalWindow();
  in.HasAncProcShowAll = true;  // Most Probable has no procedure: its check is left alone...
  in.ShowMostChecked = true;    // ...but was on
  in.ShowNoneChecked = false;
  in.ActiveAncProc = TAncStateMode::ShowAll;
  in.ShowsStates = true;
  const TTreeActionStates s = ComputeTreeActionStates(in);
  EXPECT_EQ(s.Find("ActionAncStateShowAll")->Checked, std::optional<bool>(true));
  // The check must be set to false, not left empty. Compare HideAmbiguous in the ancestral states
  // row, which also lacks a procedure but was not checked, and so stays '-'.
  EXPECT_EQ(s.Find("ActionAncStateShowMost")->Checked, std::optional<bool>(false));
  EXPECT_EQ(s.ChosenAncMode, TAncStateMode::ShowAll);
  // No MaxSiteIndex is given here, and the spinner's maximum is still expected to be 1.
  EXPECT_EQ(s.SiteSpinnerMaximum, 1);
}

// Check looks up states by name, so a second entry with the same name could go unnoticed. Only the
// typical window's result is compared, each pair once.
TEST(TreeActionRules, NamesAreUnique) {
  const TTreeActionStates s = ComputeTreeActionStates(TypicalWindow());
  for (size_t i = 0; i < s.Actions.size(); ++i)
    for (size_t j = i + 1; j < s.Actions.size(); ++j) EXPECT_NE(s.Actions[i].Name, s.Actions[j].Name);
}

}  // namespace
}  // namespace orva
