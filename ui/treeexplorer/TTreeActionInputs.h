#pragma once
// The tree explorer's action rules as data: every fact the rules read about the window, its
// current tree box and the shown result, and one function from those facts to the visible,
// enabled and checked state of each action and of the menu items the rules set. Widget-free, so
// the rules are tested as a table and the window only copies the result onto its actions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/OrvaConsts.h"

namespace orva {

// Which of the window's three tree boxes is current.
enum class TTreeBoxKind { Original, Bootstrap, Timetree };

// The ancestral-state display modes, in the order the chosen mode is looked up.
enum class TAncStateMode { Extended, ShowAll, MostProbable, HideAmbiguous, None };

struct TTreeActionInputs {
  // ---- the window ----
  bool HasCurrentTree = true;       // a current tree box exists
  bool Redrawing = false;           // a tree is being redrawn (the list is suspended)
  bool LoadingSession = false;      // a tree session is being read (no update at all)
  bool RootSelection = false;       // R: root-selection mode
  bool FullExplorer = true;         // F
  bool DeveloperMode = false;
  bool OpenedFromSession = false;
  bool SessionHoldsTimetree = false;
  bool TimetreeUnavailable = false;  // the Compute/Timetree action is off
  bool TimetreeBoxInUse = false;
  bool TimetreeValuesShown = false;  // values shown for the timetree (a RelTime tree is shown)
  bool CalibrationMode = false;      // calibrations are being entered
  bool CalibrationDlgByWizard = false;  // the calibration dialog was opened by the timetree wizard
  int CalibrationCount = 0;          // calibrations the calibration dialog holds
  bool SpeciesNamesAvailable = false;
  bool MainHasSequenceData = false;  // the main window holds sequence data
  bool HasTabs = false;              // the tab control shows at least one tab
  std::string SelectedTab;           // caption of the selected tab; empty when none
  bool CaptionPanelVisible = false;
  bool CaptionWindowExists = false;  // the caption window of the current box
  bool CaptionWindowVisible = false;

  // ---- the shown result ----
  bool HasAnalysisInfo = false;
  int AnalysisSeqCount = 0;            // sequences of the analysis record
  bool AnalysisIsRelTime = false;      // the analysis is of a RelTime kind
  bool AnalysisIsGeneDupTree = false;  // the analysis record is a gene-duplication tree
  bool AnalysisIsUPGMA = false;        // kind dtdoUPGMATree
  bool AnalysisIsParsimonyAncestral = false;  // kind dtdoMPTree, dtdoMPInferAncSeq or dtdoMPComputeUserTreeBLens
  bool HasMLAnalyzer = false;          // the window holds a likelihood analyser
  bool ReltimeComputerEmpty = true;
  bool ReltimeFromBLensOnly = false;   // the RelTime computer was computed from given branch lengths only

  // ---- the current tree box T ----
  TTreeBoxKind BoxKind = TTreeBoxKind::Original;
  int NoOfTrees = 1;
  int TreeIndex = 1;                 // 0: the consensus is shown
  bool HoldsConsensus = false;
  TTreeStyle TreeStyle = tsTraditional;
  TBranchStyle BranchStyle = bsRectangular;
  bool BranchLengths = false;        // isBranchLength
  bool HasBranchLengthFunction = false;
  bool ForcedLinearized = false;
  bool HasDistanceMatrix = false;
  bool Statistics = false;           // isStats
  bool Condensed = false;
  bool TopologyOnly = false;         // ShowTopologyOnly
  bool IsTimetree = false;           // the box's timetree mark
  bool HasOutgroup = false;
  bool HasPartitions = false;
  double TimeFactor = 0;
  double LatestTime = 0;
  bool NodeOrBranchFocused = false;
  bool FocusedIsRoot = false;
  bool IsGeneDupsTree = false;
  bool HasGeneDups = false;
  bool HasSpeciations = false;
  int SubtreeAttribCount = 0;
  bool UseSubtreeAttrib = true;
  int GroupAttribCount = 0;
  bool UseGroupAttrib = true;
  int MaxSiteIndex = 0;
  // what the box shows
  bool ShowGeneDupMarkers = false;
  bool ShowSpeciationMarkers = false;
  bool ShowScale = true;
  bool ShowTaxonNames = true;
  bool ShowTaxonMarkers = false;
  bool ShowStats = true;
  bool ShowBranchLengths = false;    // ShowBLen
  bool ShowNodeIds = false;
  bool ShowDataCoverage = false;
  bool ShowDivergenceTimes = false;
  bool ShowHeightErrBar = false;
  bool ShowTimeScale = false;
  bool ShowsStates = false;          // ShowCharState
  // ---- ancestral states ----
  // The display procedures the window holds (any set: the states can be shown).
  bool HasAncProcShowAll = false, HasAncProcMostProbable = false, HasAncProcHideAmbiguous = false,
       HasAncProcExtended = false;
  // The procedure T draws with (None: none active).
  TAncStateMode ActiveAncProc = TAncStateMode::None;
  // The check marks of the five mode actions before the update (the rules keep some of them).
  bool ExtendedChecked = false, ShowAllChecked = false, ShowMostChecked = false, HideAmbiguousChecked = false,
       ShowNoneChecked = true;
};

// What the rules set on one action; an empty value leaves that property as it is.
struct TTreeActionState {
  std::string_view Name;  // design name
  std::optional<bool> Visible, Enabled, Checked;
};

struct TTreeActionStates {
  std::vector<TTreeActionState> Actions;  // in table order
  // The menu items the rules set.
  bool UseSubtreeAttribEnabled = false, UseSubtreeAttribChecked = false;  // "Use S&ubtree Draw Options"
  bool UseGroupAttribEnabled = false, UseGroupAttribChecked = false;      // "Use &Group Draw Options"
  bool CaptionMenuEnabled = false;    // "Caption"
  bool CutoffEnabled = false;         // "Cutoff" of the tree-options popup
  bool AncestorsMenuEnabled = false;  // "&Ancestors"
  bool SiteSpinnerEnabled = false;
  int SiteSpinnerMaximum = 1;
  TAncStateMode ChosenAncMode = TAncStateMode::None;

  // The state of a named action; null when the rules do not touch it.
  const TTreeActionState* Find(std::string_view name) const;
};

// The derived terms of the rules.
bool AncestralStatesAvailable(const TTreeActionInputs& in);
bool TimetreeComputable(const TTreeActionInputs& in);
bool TimesPossible(const TTreeActionInputs& in);
bool TimesShown(const TTreeActionInputs& in);
// The first checked of Extended, Show All, Show Most Probable, Hide Ambiguous and None.
TAncStateMode ChosenAncStateMode(bool extended, bool showAll, bool showMost, bool hideAmbiguous, bool none);

// The rules: one pass over every action of the table.
TTreeActionStates ComputeTreeActionStates(const TTreeActionInputs& in);

}  // namespace orva
