/*
 * Turns a snapshot of window, tree box and analysis facts into the state that actions and a few
 * menu items should take. Small predicates name the shared conditions; ComputeTreeActionStates
 * evaluates them, then appends one entry per action to a vector. The ancestral-state block must
 * settle which mode will be checked before the export entries and the site spinner, which depend
 * on it. Nothing here touches a widget or keeps state between calls, so equal inputs give equal
 * results.
 */
#include "ui/treeexplorer/TTreeActionInputs.h"

#include <array>

#include "ui/treeexplorer/TTreeViewTabNames.h"

namespace orva {

namespace {

using Opt = std::optional<bool>;
// An empty value makes TTreeActionList::ApplyStates skip that property, unlike false, which
// actively hides, disables or unchecks.
constexpr Opt kKeep = std::nullopt;

bool Radial(const TTreeActionInputs& in) { return in.TreeStyle == tsRadiation; }
bool Circle(const TTreeActionInputs& in) { return in.TreeStyle == tsCircle; }
bool Traditional(const TTreeActionInputs& in) { return in.TreeStyle == tsTraditional; }
bool BootstrapTabSelected(const TTreeActionInputs& in) {
  return in.SelectedTab == kBootstrapTab || in.SelectedTab == kBootstrapConsensusTab;
}

}  // namespace

// Scans in table order, and the first match wins. The pointer leads into Actions, so it dangles
// once that vector is changed or its owner is destroyed.
const TTreeActionState* TTreeActionStates::Find(std::string_view name) const {
  for (const auto& a : Actions)
    if (a.Name == name) return &a;
  return nullptr;
}

bool AncestralStatesAvailable(const TTreeActionInputs& in) {
  // One procedure of any kind is enough, even the Extended one: with only HasAncProcExtended set
  // the result can be true, and Show None is then enabled while the other modes stay off.
  const bool anyProc =
      in.HasAncProcShowAll || in.HasAncProcMostProbable || in.HasAncProcHideAmbiguous || in.HasAncProcExtended;
  return anyProc && Traditional(in) && in.BranchStyle == bsRectangular && !in.Condensed && in.TreeIndex != 0;
}

bool TimetreeComputable(const TTreeActionInputs& in) {
  return !(in.TimetreeUnavailable || in.RootSelection || in.OpenedFromSession) && !in.IsGeneDupsTree &&
         in.BoxKind != TTreeBoxKind::Timetree && in.BoxKind != TTreeBoxKind::Bootstrap && in.BranchLengths;
}

bool TimesPossible(const TTreeActionInputs& in) {
  // The bracket needs just one sign of a time tree. Forced linearization counts only when the
  // analysis is not UPGMA: with ForcedLinearized and AnalysisIsUPGMA both set and no other sign,
  // the result is false.
  return in.HasAnalysisInfo && !in.IsGeneDupsTree && in.BranchLengths && !in.RootSelection &&
         (in.AnalysisIsRelTime || in.TimetreeValuesShown || in.SessionHoldsTimetree ||
          (in.ForcedLinearized && !in.AnalysisIsUPGMA));
}

bool TimesShown(const TTreeActionInputs& in) {
  // Narrows TimesPossible to what the current box can draw now. Either scale value suffices:
  // TimeFactor 0 with LatestTime 12.5 passes, both at 0 fail.
  return TimesPossible(in) && !Radial(in) && !Circle(in) && in.BoxKind == TTreeBoxKind::Timetree &&
         (in.TimeFactor > 0 || in.LatestTime > 0);
}

// The order of the tests is the priority when several flags are set: showAll and hideAmbiguous
// together give ShowAll. No flag at all gives the same None as the none flag, so telling the two
// apart takes the flags themselves.
TAncStateMode ChosenAncStateMode(bool extended, bool showAll, bool showMost, bool hideAmbiguous, bool none) {
  if (extended) return TAncStateMode::Extended;
  if (showAll) return TAncStateMode::ShowAll;
  if (showMost) return TAncStateMode::MostProbable;
  if (hideAmbiguous) return TAncStateMode::HideAmbiguous;
  if (none) return TAncStateMode::None;
  return TAncStateMode::None;
}

TTreeActionStates ComputeTreeActionStates(const TTreeActionInputs& in) {
  TTreeActionStates out;
  auto& v = out.Actions;
  v.reserve(96);
  // The arguments after the name go visible, enabled, checked. The name is stored as a view and
  // outlives this call inside the result, so pass string literals, not temporaries.
  const auto set = [&v](std::string_view name, Opt visible, Opt enabled, Opt checked) {
    v.push_back(TTreeActionState{name, visible, enabled, checked});
  };
  const bool R = in.RootSelection;
  const bool F = in.FullExplorer;
  const bool radial = Radial(in), circle = Circle(in), traditional = Traditional(in);
  const bool bootstrapTab = BootstrapTabSelected(in);
  const bool timetreeTab = in.SelectedTab == kTimetreeTab;
  const bool bootstrapConsensusTab = in.SelectedTab == kBootstrapConsensusTab;
  const bool timesPossible = TimesPossible(in);
  const bool timesShown = TimesShown(in);
  const bool anc = AncestralStatesAvailable(in);

  // caption
  for (const char* name : {"CaptionCopyToClipboardAction", "CaptionHideAction", "CaptionZoomInAction",
                           "CaptionZoomOutAction", "CaptionSaveToTextAction"})
    set(name, kKeep, in.CaptionPanelVisible, kKeep);
  set("CaptionShowInNewWindowAction", kKeep, kKeep, in.CaptionWindowExists ? Opt(in.CaptionWindowVisible) : kKeep);
  set("CaptionDockInTEAction", kKeep, kKeep, in.CaptionPanelVisible);

  // sessions, gene duplications, exports
  set("ActionSaveSession", !R, !R && F, kKeep);
  set("ActionDisplaySpeciesNames", true, in.IsGeneDupsTree || in.SpeciesNamesAvailable, kKeep);
  set("ActionLaunchGeneDupsSearch", false,
      !in.IsGeneDupsTree && in.BoxKind == TTreeBoxKind::Original && in.HasAnalysisInfo &&
          (R || !in.AnalysisIsGeneDupTree),
      kKeep);
  set("ActionDisplayGeneDupMarkers", in.IsGeneDupsTree, in.IsGeneDupsTree && in.HasGeneDups && !radial && !circle,
      in.ShowGeneDupMarkers);
  set("ActionDisplaySpeciationMarkers", in.IsGeneDupsTree,
      in.IsGeneDupsTree && in.HasSpeciations && !radial && !circle, in.ShowSpeciationMarkers);
  set("ActionSearchGeneDups", in.IsGeneDupsTree,
      in.IsGeneDupsTree && (in.HasGeneDups || in.HasSpeciations) && !radial && !circle, kKeep);
  set("ActionExportAllTrees", kKeep, in.NoOfTrees >= 2 && in.TreeIndex >= 1, kKeep);
  const bool calibrations = in.CalibrationCount >= 1;
  set("ActionExportCurrentTreeCalibrations", calibrations, calibrations, kKeep);
  const bool timetreeExport = in.IsTimetree || in.TimetreeBoxInUse;
  set("ActionExportCurrentTreeClock", kKeep, timetreeExport, kKeep);
  set("ActionExportTimetreeNexus", kKeep, timetreeExport, kKeep);
  set("ActionExportAnalysisSummary", kKeep, in.HasAnalysisInfo && in.AnalysisSeqCount >= 1 && !in.OpenedFromSession,
      kKeep);
  set("ActionExportPartitionList", kKeep, in.HasPartitions, kKeep);
  set("ActionExportGpNames", kKeep, F && !R, kKeep);
  set("ActionImportGpNames", kKeep, F && !R, kKeep);
  set("ActionLoadImages", !R, kKeep, kKeep);

  // tools and re-rooting
  for (const char* name : {"ActionFormattingTools", "ActionPoint", "ActionSwap", "ActionCompress"})
    set(name, !R, !R, kKeep);
  set("ActionSubtreeOption", !R, !R && F && in.NodeOrBranchFocused && !in.FocusedIsRoot, kKeep);
  // Any tree but a timetree can be re-rooted, a tree read with a root too (it keeps that root only
  // until the user moves it).
  const bool rootOnBranch = in.HasCurrentTree && !in.IsTimetree && in.BoxKind != TTreeBoxKind::Timetree;
  set("ActionRootOnBranch", F, rootOnBranch, kKeep);
  set("ActionRootByOutgroup", F, in.HasOutgroup && rootOnBranch && !R, kKeep);
  // Also governs the check: while midpoint rooting is unavailable the check is forced off, and
  // while it is available the current check is left alone.
  const bool midpoint = in.BranchLengths && rootOnBranch && !R;
  set("ActionRootOnMidpoint", F, midpoint, midpoint ? kKeep : Opt(false));
  set("ActionBalancedTree", kKeep, !R && F, kKeep);
  set("ActionInputOrderTree", kKeep, !R && F, kKeep);
  set("ActionCircular", !R, !R && F, circle);
  set("ActionDisplaySeparately", !R, !R && F, kKeep);
  set("ActionAutoSize", kKeep, traditional, kKeep);

  // styles and display toggles
  const bool topologyPossible = in.BranchLengths || in.HasBranchLengthFunction ||
                                (in.ForcedLinearized && in.HasDistanceMatrix);
  set("ActionTopology", !R,
      topologyPossible && !radial && in.BoxKind != TTreeBoxKind::Bootstrap && !in.Condensed && !R &&
          !bootstrapConsensusTab,
      in.TopologyOnly);
  set("ActionRadial", !R, in.BranchLengths && !in.IsTimetree && !R && F && !in.Condensed && !in.TopologyOnly, radial);
  set("ActionRectangular", kKeep, true, traditional && in.BranchStyle == bsRectangular);
  set("ActionSlanted", kKeep, true, traditional && in.BranchStyle == bsStraight);
  set("ActionCurved", kKeep, true, traditional && in.BranchStyle == bsCurved);
  set("ActionScaleBarDisplay", kKeep, in.BranchLengths, in.ShowScale);
  set("DisplayTaxaNamesAction", kKeep, !R, in.ShowTaxonNames);
  set("ActionMarkerDisplay", kKeep, true, in.ShowTaxonMarkers);
  const bool branchInfo = in.Statistics && traditional && in.BoxKind != TTreeBoxKind::Timetree;
  set("ActionBranchInfoDisplay", kKeep, branchInfo, branchInfo && in.ShowStats);
  // The consensus caption blocks branch lengths only while HasTabs is set, so a caption in
  // SelectedTab without tabs has no effect. An unavailable action is also unchecked, even if
  // ShowBranchLengths is true.
  const bool branchLengths = in.BranchLengths && !R && !in.CalibrationDlgByWizard && traditional &&
                             !(in.HasTabs && bootstrapConsensusTab);
  set("ActionBranchLengthDisplay", kKeep, branchLengths, branchLengths && in.ShowBranchLengths);
  set("ActionNodeIdsDisplay", kKeep, !radial && !circle, in.ShowNodeIds);

  // compute
  set("ActionCondensed", !R, in.Statistics && !radial, in.Condensed);
  set("ActionConsensus", !R, in.HoldsConsensus && in.NoOfTrees >= 1 && !radial, in.TreeIndex == 0);
  set("ActionRecalibrateTimetree", kKeep, timetreeTab, kKeep);
  set("ActionLinearized", kKeep, in.BranchLengths && !radial && !in.Condensed && !in.ForcedLinearized, in.IsTimetree);
  set("ActionReltime", kKeep, TimetreeComputable(in), in.IsTimetree);
  set("ActionAddCalibration", kKeep,
      (in.CalibrationMode && !radial && !in.Condensed && in.HasAnalysisInfo && !bootstrapTab) ||
          in.CalibrationDlgByWizard,
      kKeep);
  set("ActionDataCoverageDisplay", kKeep,
      !radial && !circle && in.BoxKind != TTreeBoxKind::Bootstrap && in.HasAnalysisInfo && !in.ReltimeFromBLensOnly &&
          in.MainHasSequenceData,
      in.ShowDataCoverage);

  // times
  const bool timetreeBox = in.BoxKind == TTreeBoxKind::Timetree;
  set("ActionDisplayDivergenceTimes", timesPossible,
      (timesShown && timetreeBox && (in.TimeFactor > 0 || in.LatestTime > 0)) ||
          (in.TimetreeValuesShown && timetreeBox),
      in.ShowDivergenceTimes);
  set("ActionDisplayErrorBars", timesPossible && !in.ReltimeComputerEmpty,
      timesShown && !in.TopologyOnly && in.BranchStyle != bsCurved && in.BranchStyle != bsStraight,
      in.ShowHeightErrBar);
  // Visibility asks just for a sign of a time tree; enabling needs more, such as a positive
  // TimeFactor. Because enabling includes this value, a hidden toggle is never enabled.
  const bool timescaleVisible =
      (in.HasAnalysisInfo && in.AnalysisIsRelTime) || in.TimetreeValuesShown || in.SessionHoldsTimetree;
  set("ToggleTimescaleAction", timescaleVisible,
      in.BranchLengths && !radial && !in.Condensed && timescaleVisible && timetreeTab && !bootstrapTab &&
          in.TimeFactor > 0,
      in.ShowTimeScale);

  // fonts
  set("ActionTaxonFont", kKeep, true, kKeep);
  set("ActionBranchInfoFont", kKeep, in.BranchLengths || in.Statistics, kKeep);
  set("ActionScaleBarFont", kKeep, in.BranchLengths, kKeep);
  set("ActionAncStateFont", kKeep, anc, kKeep);

  // ancestral states: the five modes are one exclusive group, so a mode checked here unchecks
  // the others whose check the rules leave alone
  std::array<Opt, 5> mode{};  // Extended, ShowAll, MostProbable, HideAmbiguous, None
  // The arrays here share one index order, Extended 0 to None 4, which is also the order of the
  // TAncStateMode enumerators; the casts below rely on it.
  std::array<bool, 5> before{in.ExtendedChecked, in.ShowAllChecked, in.ShowMostChecked, in.HideAmbiguousChecked,
                             in.ShowNoneChecked};
  std::array<bool, 5> enabled{false, anc && in.HasAncProcShowAll, anc && in.HasAncProcMostProbable,
                              anc && in.HasAncProcHideAmbiguous, anc};
  // None gets a definite value in every case: it is checked when no procedure is active, and also
  // when states are not being shown, whatever the active procedure.
  mode[4] = in.ActiveAncProc == TAncStateMode::None || !in.ShowsStates;
  // Only an enabled mode gets a definite check. A disabled one stays empty, so its old mark
  // survives unless the loop below clears it.
  for (int m = 1; m <= 3; ++m)
    if (enabled[static_cast<size_t>(m)])
      mode[static_cast<size_t>(m)] = in.ActiveAncProc == static_cast<TAncStateMode>(m) && in.ShowsStates;
  // At most one mode can be true, since None and the other modes need opposite conditions. The
  // value stays -1 when, for example, ShowAll is active and shown but its action is not enabled.
  int checkedNow = -1;
  for (int m = 0; m < 5; ++m)
    if (mode[static_cast<size_t>(m)].value_or(false)) checkedNow = m;
  std::array<bool, 5> after{};
  for (size_t m = 0; m < 5; ++m) {
    // Clears an old mark that would compete with the newly checked mode. Example: ShowAll was
    // checked, states became unavailable and no procedure is active; None makes checkedNow 4,
    // mode[1] is empty and before[1] is true, so mode[1] becomes false.
    if (checkedNow >= 0 && !mode[m].has_value() && before[m] && static_cast<int>(m) != checkedNow) mode[m] = false;
    // The mark each action will carry once the result is applied. With checkedNow at -1 and
    // ShowAll previously checked, after[1] stays true.
    after[m] = mode[m].value_or(before[m]);
  }
  set("ActionAncStateShowNone", kKeep, anc, mode[4]);
  set("ActionAncStateShowAll", kKeep, enabled[1], mode[1]);
  set("ActionAncStateShowMost", kKeep, enabled[2], mode[2]);
  set("ActionAncStateHideAmbiguous", kKeep, enabled[3], mode[3]);
  set("ActionAncStateExtended", false, false, mode[0]);
  out.ChosenAncMode = ChosenAncStateMode(after[0], after[1], after[2], after[3], after[4]);
  // A kept mark can leave a mode chosen while states are unavailable, so the exports below test
  // anc as well.
  const bool modeChosen = out.ChosenAncMode != TAncStateMode::None;
  set("ActionAncStateExportAllSites", kKeep, anc && in.ShowsStates && in.AnalysisIsParsimonyAncestral, kKeep);
  set("ActionActStateExportMostProbableSequence", kKeep, anc && modeChosen && in.HasMLAnalyzer, kKeep);
  set("ActionAncStateExportTextExport", kKeep, anc && modeChosen && in.HasMLAnalyzer, kKeep);
  set("ActionActStateExportCurrentSite", kKeep, anc && modeChosen, kKeep);
  set("ActionActStateExportChangesList", kKeep, anc && modeChosen, kKeep);
  set("ActionAncStateExportPredictLivingSequence", in.DeveloperMode && anc && modeChosen, kKeep, kKeep);

  // the menu items
  out.UseSubtreeAttribEnabled = in.SubtreeAttribCount > 1;
  out.UseSubtreeAttribChecked = in.UseSubtreeAttrib;
  out.UseGroupAttribEnabled = in.GroupAttribCount >= 1;
  out.UseGroupAttribChecked = in.UseGroupAttrib;
  out.CaptionMenuEnabled = in.HasAnalysisInfo && !R && F;
  out.CutoffEnabled = in.Condensed || in.TreeIndex == 0;
  out.AncestorsMenuEnabled = anc;
  // Follows the None mark rather than ChosenAncMode: with no mark at all the mode is None, yet the
  // spinner is enabled.
  out.SiteSpinnerEnabled = !after[4];
  // One above the index: a MaxSiteIndex of 0 gives 1, and 499 gives 500.
  out.SiteSpinnerMaximum = in.MaxSiteIndex + 1;
  return out;
}

}  // namespace orva
