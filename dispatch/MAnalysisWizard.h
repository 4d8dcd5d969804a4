#pragma once
// The controller of the IQ-TREE wizard: it does the work of each step the window offers (an
// optional tree, the analysis preferences, a local or a remote run, IQ-TREE's own settings, the
// launch) and tells the window which step to show next through its step event.
//
// How the main window sets one up (the wizard relies on this order): create the wizard and its
// window (TAnalysisWizardForm, given the wizard); OnStep := the window's SetWizardStep; register
// the window in the tray; a TProcessPack with ppMLIQTree and the action's caption as ProcessPack;
// SetAnalysisType(dtdoMLIQTree); SetWizardMode(kWizardModeIQTree); ModelSelection or
// TreeInference; InitAnalysisInfo; the window's SetWizardStep(kWizardStepLoadTree); show the
// window. Before that the main window checks the data with CheckIQTreeData.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "analysis/options/MDistPack.h"
#include "core/MStringUtils.h"
#include "dispatch/IAnalysisWizard.h"

namespace orva {

class IAppOptionsDialog;
class TAnalysisInfo;
class TApplinkOptionsManager;
class TCalibrations;
class TProcessPack;
class TRuntimeProgress;

// The steps as the window numbers them.
inline constexpr std::uint8_t kWizardStepLoadTree = 0;
inline constexpr std::uint8_t kWizardStepLoadSeqData = 1;
inline constexpr std::uint8_t kWizardStepIQTreeSettings = 4;
inline constexpr std::uint8_t kWizardStepRunType = 5;
inline constexpr std::uint8_t kWizardStepAnalysisSettings = 6;
inline constexpr std::uint8_t kWizardStepLaunch = 7;
inline constexpr std::uint8_t kWizardStepQuit = 9;

inline constexpr std::uint8_t kWizardModeIQTree = 4;
// The IQ-TREE data types of the wizard.
inline constexpr std::uint8_t kIQTreeNucleotide = 2;
inline constexpr std::uint8_t kIQTreeAminoAcid = 3;

inline constexpr const char* kIQTreeNeedsSequenceData = "Maximum Likelihood Analysis requires sequence data.";
inline constexpr const char* kIQTreeTooFewSequences =
    "Sequence data must have at least three sequences to run IQTREE analysis.";
inline constexpr const char* kIQTreeNoSites = "Sequence data must have at least one site to run IQTREE analysis.";
inline constexpr const char* kIQTreeWrongDataType =
    "Sequence data must have either nucleotide or protein data to run IQTREE analysis.";

using TWizardStepEvent = std::function<void(std::uint8_t step)>;
using TAppOptionsDialogMaker = std::function<std::unique_ptr<IAppOptionsDialog>()>;

// The main window's check before it opens the wizard: empty when the active data can go to
// IQ-TREE, else the message to show (sequence data, three sequences, one site, nucleotide or
// protein).
std::string CheckIQTreeData();

class TAnalysisWizard : public IAnalysisWizard {
 public:
  TAnalysisWizard();
  ~TAnalysisWizard() override;
  TAnalysisWizard(const TAnalysisWizard&) = delete;
  TAnalysisWizard& operator=(const TAnalysisWizard&) = delete;

  // The steps of the window. Messages are shown here; exceptions other than those of LoadTree
  // reach the window's handler.
  bool InitAnalysisInfo() override;
  bool LoadTree() override;
  bool LoadSequenceData() override;
  // Not offered by the IQ-TREE window.
  bool SelectOutgroupFromTaxaList() override { return false; }
  bool SelectOutgroupInTreeExplorer() override { return false; }
  bool SpecifyCalibrations() override { return false; }
  bool ChooseAnalysisSettings() override;
  // dtdoMLIQTree launches IQ-TREE (LaunchIQTree); any other type raises "Invalid reltime method
  // called".
  bool LaunchAnalysis() override;

  void SetWizardMode(std::uint8_t mode) { FWizardMode = mode; }
  void SetAnalysisType(TDistTreeDlgOption type) { FAnalysisType = type; }
  // Frees the analysis info (a later step makes a new one) and clears the calibrations.
  void Reset();
  bool SetRunLocal();
  bool SetRunOnServer();
  bool ChooseIQTreeSettings();
  // The data-opening dialog opened data: the tree step follows.
  void DataOpened();
  // The NEXUS copy, then the local run or the remote submission; true only when a remote job was
  // submitted (a started local run answers false).
  bool LaunchIQTree();

  // Set by the creator.
  TProcessPack* ProcessPack = nullptr;  // not owned
  TWizardStepEvent OnStep;
  bool ModelSelection = false;
  bool TreeInference = false;
  // The IQ-TREE options window (the windows give it); tests script it.
  TAppOptionsDialogMaker OptionsDialogMaker;
  // The configured iqtree2; empty: the one on PATH.
  std::string IQTreeExe;

  TDistTreeDlgOption AnalysisType() const { return FAnalysisType; }
  std::uint8_t WizardMode() const { return FWizardMode; }
  bool RunLocally() const { return FRunLocally; }
  bool RunOnServer() const { return FRunOnServer; }
  std::uint8_t IQTreeDataType() const { return FIQTreeDataType; }
  // Flag=value lines (a switch alone) of the settings step.
  const TStringList& IQTreeSettings() const { return FIQTreeSettings; }
  void SetIQTreeSettings(TStringList settings) { FIQTreeSettings = std::move(settings); }
  TAnalysisInfo* AnalysisInfo() const { return FAnalysisInfo.get(); }
  TCalibrations& Calibrations() { return *FCalibrations; }

 private:
  void EmitStep(std::uint8_t step);
  bool LaunchLocal();
  bool LaunchRemote();

  TDistTreeDlgOption FAnalysisType = dtdoRelTimeML;
  std::uint8_t FWizardMode = 0;
  bool FRunLocally = false;
  bool FRunOnServer = false;
  std::uint8_t FIQTreeDataType = 0;
  TStringList FIQTreeSettings;
  std::unique_ptr<TRuntimeProgress> FProgress;  // the analysis info's
  std::unique_ptr<TAnalysisInfo> FAnalysisInfo;
  std::unique_ptr<TCalibrations> FCalibrations;
  std::unique_ptr<IAppOptionsDialog> FOptionsDialog;  // before the manager that uses it
  std::unique_ptr<TApplinkOptionsManager> FOptionManager;
  // Callbacks left with the data-opening dialog hold this weakly.
  std::shared_ptr<TAnalysisWizard*> FSelf;
};

}  // namespace orva
