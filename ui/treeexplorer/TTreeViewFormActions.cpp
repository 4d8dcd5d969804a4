// The facts of the action rules, gathered from the window and its current tree box.
#include "analysis/options/MAnalysisInfo.h"
#include "core/OrvaConsts.h"
#include "data/MD_InputSeqData.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tree/MCalibrationData.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeActionBoxFacts.h"
#include "ui/treeexplorer/TTreeActionInputs.h"

namespace orva {

// Takes a snapshot of the window without changing it. Facts about the analysis or the tree box are
// filled in only when those exist; otherwise the fields keep the values TTreeActionInputs starts
// with.
TTreeActionInputs TTreeViewForm::ActionInputs() const {
  TTreeActionInputs in;
  in.HasCurrentTree = FCurrentTree != nullptr;
  in.Redrawing = Busy;
  in.LoadingSession = LoadingSession;
  in.RootSelection = RootSelectionMode;
  in.FullExplorer = FullExplorer;
  in.DeveloperMode = IsDeveloper;
  in.OpenedFromSession = OpenedFromSession;
  in.SessionHoldsTimetree = SessionHasTimetree;
  in.TimetreeUnavailable = TimetreeUnavailable;
  in.TimetreeBoxInUse = TimeTreeInUse;
  in.TimetreeValuesShown = TimetreeValuesShown;
  in.CalibrationMode = CalibrationMode;
  in.CalibrationDlgByWizard = CalibrationDlgByWizard;
  // A window without a calibration set counts as having 0 calibrations.
  in.CalibrationCount = FCalibrations ? FCalibrations->GetCount() : 0;
  in.SpeciesNamesAvailable = SpeciesNamesAvailable;
  in.MainHasSequenceData = D_InputSeqData() != nullptr;
  const std::vector<std::string> tabs = TabCaptions();
  in.HasTabs = !tabs.empty();
  in.SelectedTab = ActiveTabName();
  in.CaptionPanelVisible = FCaptionPanel->isVisible();
  in.CaptionWindowExists = CurrentCaptionWindow() != nullptr;
  // The first operand guards the pointer. A caption window that exists but is hidden gives Exists
  // true and Visible false.
  in.CaptionWindowVisible = in.CaptionWindowExists && CurrentCaptionWindow()->isVisible();

  if (const TAnalysisInfo* a = FAnalysisInfo.get()) {
    const TDistTreeDlgOption kind = a->InitialUsrOperation;
    in.HasAnalysisInfo = true;
    in.AnalysisSeqCount = a->NoOfSeqs;
    // Three separate operations count as RelTime here, so a new RelTime kind has to be added to
    // this test as well.
    in.AnalysisIsRelTime = kind == dtdoRelTimeML || kind == dtdoRelTimeBLens || kind == dtdoRelTimeLS;
    in.AnalysisIsGeneDupTree = a->IsGeneDupsTree();
    in.AnalysisIsUPGMA = kind == dtdoUPGMATree;
    in.AnalysisIsParsimonyAncestral = kind == dtdoMPTree || kind == dtdoMPInferAncSeq || kind == dtdoMPComputeUserTreeBLens;
  }
  in.HasMLAnalyzer = FMLAnalyzer.get() != nullptr;
  // A missing computer counts as empty, but not as one made from branch lengths only. With no
  // computer these two lines give true and false.
  in.ReltimeComputerEmpty = !FReltimeComputer || FReltimeComputer->IsEmpty();
  in.ReltimeFromBLensOnly = FReltimeComputer && FReltimeComputer->IsBLensOnly();

  if (FCurrentTree) {
    // The box's own facts go in first. BoxKind and LatestTime are set afterwards, so the values
    // assigned here are the ones that remain.
    FillTreeActionInputsFromBox(in, *FCurrentTree);
    // The kind follows from which box the current pointer equals. Anything other than the
    // bootstrap or timetree box is treated as the original tree.
    in.BoxKind = FCurrentTree == FBootTree   ? TTreeBoxKind::Bootstrap
                 : FCurrentTree == FTimeTree ? TTreeBoxKind::Timetree
                                             : TTreeBoxKind::Original;
    in.LatestTime = FCurrentTree->LatestTime();
  }
  // Translates the window's display mode into the rules' own enum; a mode not named here, such as
  // asmNone, becomes None.
  in.ActiveAncProc = FAncMode == asmShowAll    ? TAncStateMode::ShowAll
                     : FAncMode == asmShowMost ? TAncStateMode::MostProbable
                     : FAncMode == asmHideAmbiguous ? TAncStateMode::HideAmbiguous
                                                   : TAncStateMode::None;
  // These four tell whether a state function is installed, not whether its mode is on. After a
  // parsimony result the most probable one is empty, so its flag is false.
  in.HasAncProcShowAll = static_cast<bool>(FShowAllProc);
  in.HasAncProcMostProbable = static_cast<bool>(FMostProbableProc);
  in.HasAncProcHideAmbiguous = static_cast<bool>(FHideAmbiguousProc);
  in.HasAncProcExtended = static_cast<bool>(FExtendedProc);
  in.ExtendedChecked = ActionChecked("ActionAncStateExtended");
  in.ShowAllChecked = ActionChecked("ActionAncStateShowAll");
  in.ShowMostChecked = ActionChecked("ActionAncStateShowMost");
  in.HideAmbiguousChecked = ActionChecked("ActionAncStateHideAmbiguous");
  in.ShowNoneChecked = ActionChecked("ActionAncStateShowNone");
  return in;
}

}  // namespace orva
