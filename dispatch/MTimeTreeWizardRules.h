#pragma once
// The timetree wizard's decisions that need no window: its modes and step codes, how each creator
// sets it up, which step follows which event, what the window lights up and enables at each step,
// the rate-ratio text, the outgroup proposed by a rooted tree and the calibration kinds a launch
// accepts. The flags the calibration editor and the wizard's timer share live here too, under one
// lock that lasts as long as the program.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analysis/options/MDistPack.h"

namespace orva {

class TTreeData;

enum TTimeTreeWizardMode : std::uint8_t { twmTimetree = 0, twmCorrTest = 1, twmEpCalculation = 2, twmCodonSelection = 3 };

// The step codes a wizard sends its window; 4, 5 and 8 are never sent.
enum TTimeTreeWizardStep : std::uint8_t {
  twsLoadTree = 0,
  twsLoadSeqData = 1,
  twsSelectOutgroup = 2,
  twsSpecifyCalibrations = 3,
  twsChooseSettings = 6,
  twsLaunch = 7,
  twsQuit = 9
};

// ---- the flags shared by the calibration editor and the wizard's timer ----
struct TWizardLockFlags {
  bool CalibrationsDone = false;          // the editor handed its calibrations to the wizard
  bool CalibrationsCancelled = false;     // the editor closed without calibrations
  bool CalibrationExplorerOwned = false;  // the wizard, not the explorer's own close, frees the host explorer
};
// One lock for the whole program, never freed: a wizard that goes cannot take it from an editor
// or a timer of another wizard that still uses it.
std::mutex& WizardLock();
// The flags; read and written only while WizardLock is held.
TWizardLockFlags& WizardFlags();
// Clears the three flags under the lock (a new wizard starts from here).
void ResetWizardFlags();

// ---- how each creator sets the wizard up ----
enum TTimeTreeWizardCreator : std::uint8_t {
  twcRelTimeBLens,      // main window, RelTime from branch lengths
  twcRelTimeML,         // main window, RelTime by maximum likelihood
  twcRelTimeLS,         // main window, RelTime by least squares
  twcCorrTestBLens,     // main window, CorrTest from branch lengths
  twcCorrTestML,        // main window, CorrTest by maximum likelihood
  twcEpCalculation,     // main window, evolutionary probabilities
  twcCodonSelection,    // main window, codon-by-codon selection
  twcTreeExplorer       // tree explorer, timetree of the shown tree
};
inline constexpr std::array<TTimeTreeWizardCreator, 8> kTimeTreeWizardCreators{
    twcRelTimeBLens, twcRelTimeML,      twcRelTimeLS,      twcCorrTestBLens,
    twcCorrTestML,   twcEpCalculation,  twcCodonSelection, twcTreeExplorer};

struct TTimeTreeWizardConfig {
  TDistTreeDlgOption AnalysisType = dtdoRelTimeML;
  TTimeTreeWizardMode Mode = twmTimetree;
  bool IsBLensOnly = false;
  bool FromTreeExplorer = false;
};
TTimeTreeWizardConfig TimeTreeWizardConfig(TTimeTreeWizardCreator Creator);

// ---- step transitions ----
// The first step a window shows. HasSequenceData: sequence data are active; ExplorerHasOutgroup:
// the explorer's tree already has an outgroup (explorer mode only).
TTimeTreeWizardStep FirstWizardStep(const TTimeTreeWizardConfig& Config, bool HasSequenceData,
                                    bool ExplorerHasOutgroup = false);
// Sequence data became ready (directly or when the data options page completed).
TTimeTreeWizardStep StepAfterSequenceData(TTimeTreeWizardMode Mode);
// An outgroup was defined (any of the three ways).
TTimeTreeWizardStep StepAfterOutgroup(TTimeTreeWizardMode Mode);
// A tree was loaded. DataDefineOutgroup: some used taxon of the active data is marked as outgroup.
TTimeTreeWizardStep StepAfterTreeLoaded(TTimeTreeWizardMode Mode, bool IsBLensOnly, bool DataDefineOutgroup);
// The calibration editor handed over its calibrations.
TTimeTreeWizardStep StepAfterCalibrationsDone(bool FromTreeExplorer);
// The window's Skip (the calibration step, or the tree step in codon-selection mode).
TTimeTreeWizardStep StepAfterSkip(TTimeTreeWizardMode Mode, bool FromTreeExplorer, bool Developer);
// The window's Reset. HasActiveData: any data are active after the close-data offer.
TTimeTreeWizardStep StepAfterReset(TTimeTreeWizardMode Mode, bool HasSequenceData, bool HasActiveData,
                                   bool IsBLensOnly);

// ---- what the window shows at each step ----
// The actions in the order the window keeps them.
enum TTimeTreeWizardAction : std::uint8_t {
  twaLoadTree, twaSpecifyOutgroupTaxa, twaLoadSeqData, twaSpecifyCalibrations, twaAnalysisPreferences, twaSkip,
  twaLaunchAnalysis, twaSpecifyOutgroupTE, twaCount
};
// The step labels (and check marks Check, Check1 .. Check4) top to bottom.
enum TTimeTreeWizardLabel : std::int8_t {
  twlNone = -1, twlLoadSeqData = 0, twlLoadTree = 1, twlSpecifyOutgroup = 2, twlSpecifyCalibrations = 3,
  twlChooseSettings = 4
};
// The picture buttons.
enum TTimeTreeWizardButton : std::uint8_t {
  twbLoadTree, twbLoadSeqData, twbSpecifyOutgroup, twbSpecifyCalibrations, twbSkip, twbAnalysisOptions, twbLaunch,
  twbSpecifyOutgroupTE, twbCount
};
struct TTimeTreeWizardView {
  std::array<bool, twaCount> Enabled{};
  // The buttons that show their normal picture (the others their disabled one).
  std::array<bool, twbCount> Active{};
  TTimeTreeWizardLabel ActiveLabel = twlNone;
  // The check mark set at this step (0 Check .. 4 Check4), -1 none; ClearFirstCheck: Check is
  // shown unchecked (the data step).
  int CheckSet = -1;
  bool ClearFirstCheck = false;
  // Empty: the status bar keeps its text.
  std::optional<std::string> StatusText;
};
// False only in explorer mode once the explorer's tree has an outgroup.
bool OutgroupChangeAllowed(bool FromTreeExplorer, bool IsOutgroupDefined);
TTimeTreeWizardView WizardStepView(TTimeTreeWizardStep Step, TTimeTreeWizardMode Mode, bool OutgroupChangeAllowed);
// The picture index of a button in the step-button image lists (-1: the skip button's own list).
int WizardButtonPictureIndex(TTimeTreeWizardButton Button);

// ---- values and checks ----
// The maximum relative rate ratio typed in its box: a number from 5 to 100 (both included), read
// with '.' whatever the locale; nothing for any other text.
std::optional<double> ParseMaxRateRatio(const std::string& Text);
inline constexpr const char* kMaxRateRatioCaption = "Maximum Relative Rate Ratio";
inline constexpr const char* kMaxRateRatioPrompt = "Please provide a number between 5 and 100";

// The taxa of the root's smaller clade (the second clade when both are the same size), one flag
// per taxon, of a tree whose root is its last internal node or whichever node has no parent.
// Raises when the nodes do not form one binary tree.
std::vector<bool> SmallerRootCladeTaxa(const TTreeData& Tree);
// Marks those taxa as the tree's outgroup (and no others).
void InferOutgroupFromRoot(TTreeData& Tree);

// Which calibrated launch a set of calibrations asks for.
enum TCalibrationLaunchKind : std::uint8_t { clkNone, clkDivergenceTimes, clkSampleTimes };
inline constexpr const char* kMixedCalibrationsMessage = "mixing sample times with divergence times is not supported";
// HasCalibrations: the set holds at least one; DivTimes, SampleTimes: the kinds among its valid
// selected calibrations. Raises kMixedCalibrationsMessage for both kinds or neither, and "not
// implemented" for least squares with sample times.
TCalibrationLaunchKind CalibrationLaunchKind(TDistTreeDlgOption AnalysisType, bool HasCalibrations, bool DivTimes,
                                             bool SampleTimes);

// The launcher of each analysis type the wizard runs.
enum TTimeTreeLauncher : std::uint8_t {
  ttlRelTimeML, ttlRelTimeLS, ttlRelTimeBLens, ttlCorrTestML, ttlCorrTestBLens, ttlEpCalculation, ttlCodonSelection
};
// Raises "Invalid reltime method called" for any other type.
TTimeTreeLauncher TimeTreeLauncherFor(TDistTreeDlgOption AnalysisType);

}  // namespace orva
