#pragma once
// What the timetree wizard reaches outside itself: the tree loader, the outgroup dialogs, a tree
// explorer that chooses a root, the explorer that hosts the calibration editor, the analysis
// preferences, the active data's sequences, and the launchers of the analyses. The program's
// environment (TTimeTreeWizardQtEnv) does what this library can reach itself and takes the windows
// of later libraries (the taxa and groups dialog, the tree explorer) and the command host through
// hooks that the program fills at start-up; tests install a scripted fake.
//
// Every launcher takes the run over when it starts the thread (Run is then empty); when it raises,
// Run still holds the run state and its progress window, and the wizard decides what to free.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MDistPack.h"
#include "dispatch/MAnalysisRun.h"
#include "tree/MCalibrationData.h"

namespace orva {

class ICommandHost;
class ITreeLoader;
class TAnalysisInfo;
class TCalibrationDlg;
class TCalibrations;
class TTimeTreeWizard;
class TTreeList;

class TTimeTreeWizardEnv {
 public:
  virtual ~TTimeTreeWizardEnv() = default;

  // ---- the tree step ----
  virtual std::unique_ptr<ITreeLoader> NewTreeLoader() = 0;

  // ---- the outgroup step ----
  // The taxa and groups dialog with Info's used taxa only, on its outgroup page, shown modally;
  // true on OK (the dialog then returns to its groups page). The chosen taxa are marked in the data.
  virtual bool ShowTaxaGpsOutgroupPage(TAnalysisInfo& Info) = 0;
  // Some taxon of the active data is marked as outgroup.
  virtual bool ActiveDataHaveOutgroup() = 0;
  // "Select Outgroup Taxa" over Names; true on OK with the two lists filled.
  virtual bool SelectOutgroupTaxa(const std::vector<std::string>& Names, std::vector<std::string>& Outgroup,
                                  std::vector<std::string>& Ingroup) = 0;
  // A new tree explorer on a copy of List in root-selection mode, without its caption panel,
  // shown modally. True on OK: List then holds the explorer's re-rooted tree (marked rooted) and
  // OutgroupTaxa the taxa below the chosen root's outgroup side.
  virtual bool SelectRootInTreeExplorer(TTreeList& List, std::vector<std::string>& OutgroupTaxa) = 0;

  // ---- the calibration step ----
  // A hidden tree explorer on a copy of Info's tree list with its group names, whose calibration
  // editor (category Category, timetree-creation mode) serves Wizard: its Finished calls
  // Wizard.SetCalibrations and sets the shared flags, its close callback is
  // Wizard.CloseCalibrationEditor. The editor is reset and shown; the explorer window is returned
  // (the wizard frees it when it owns it).
  virtual QWidget* OpenCalibrationHost(TTimeTreeWizard& Wizard, TAnalysisInfo& Info, TCalibrationCategory Category) = 0;

  // The editor of Host (which the wizard is letting go of) forgets Wizard.
  virtual void DetachCalibrationHost(QWidget* Host, TTimeTreeWizard& Wizard) = 0;

  // ---- the settings step ----
  // The analysis preferences for Operation with TreeFile shown as the tree file; false when
  // cancelled.
  virtual bool GetAnalysisOptions(TAnalysisInfo& Info, TDistTreeDlgOption Operation, const std::string& TreeFile) = 0;

  // ---- the active data ----
  // The used taxa, their names and groups for Operation (TAnalysisInfo::PrepareTaxaAndGroups).
  virtual void PrepareTaxaAndGroups(TAnalysisInfo& Info, TDistTreeDlgOption Operation) = 0;
  // The names of all taxa of the active sequence data, in data order.
  virtual std::vector<std::string> ActiveTaxaNames() = 0;
  // The used taxa's sequences prepared for likelihood into Info.MySeqStrings (NoOfSites, NoOfSeqs).
  virtual void PrepareDataForMLAnalysis(TAnalysisInfo& Info) = 0;
  // The used taxa's sequences prepared for distances into Info.MySeqs (NoOfSites, NoOfSeqs).
  virtual void PrepareDataForDistAnalysis(TAnalysisInfo& Info) = 0;
  // True when the user declined the likelihood memory warning.
  virtual bool WarnIfMLMemoryInsufficient(TAnalysisInfo& Info) = 0;

  // ---- the launchers ----
  virtual void LaunchRelTimeBLensAnalysis(std::unique_ptr<TAnalysisRun>& Run) = 0;
  virtual void LaunchRelTimeBLensWithCalibrations(std::unique_ptr<TAnalysisRun>& Run, TCalibrations& Calibrations) = 0;
  virtual void LaunchCorrTestBLensAnalysis(std::unique_ptr<TAnalysisRun>& Run) = 0;
  virtual void LaunchRelTimeMLAnalysis(std::unique_ptr<TAnalysisRun>& Run) = 0;
  virtual void LaunchRelTimeMLWithSampleTimes(std::unique_ptr<TAnalysisRun>& Run, const TDivTimesArray& Times) = 0;
  virtual void LaunchRelTimeMLWithTimeConstraints(std::unique_ptr<TAnalysisRun>& Run, const TDivTimesArray& MinTimes,
                                                  const TDivTimesArray& MaxTimes) = 0;
  virtual void LaunchRelTimeLSAnalysis(std::unique_ptr<TAnalysisRun>& Run) = 0;
  virtual void LaunchCorrTestMLAnalysis(std::unique_ptr<TAnalysisRun>& Run) = 0;
  virtual void LaunchEpAnalysis(std::unique_ptr<TAnalysisRun>& Run) = 0;
  // The codon-selection upload (it reports its own failures once it has the run).
  virtual void SubmitCodonSelectionToDatamonkey(std::unique_ptr<TAnalysisRun>& Run) = 0;
};

// The program's environment: the taxa and groups dialog, the preferences and the launchers go
// through the command host; the tree explorer's windows through hooks. Hooks left empty refuse
// their step with a message naming what is missing; the program fills them at start-up.
class TTimeTreeWizardQtEnv : public TTimeTreeWizardEnv {
 public:
  std::function<bool(TTreeList&, std::vector<std::string>&)> RootSelectionExplorer;
  std::function<QWidget*(TTimeTreeWizard&, TAnalysisInfo&, TCalibrationCategory)> CalibrationHost;
  // Lets a host's editor forget the wizard; empty: every editor among the host's children does.
  std::function<void(QWidget*, TTimeTreeWizard&)> CalibrationHostDetach;
  // The command host the launchers start their threads with.
  std::function<ICommandHost*()> CommandHost;

  std::unique_ptr<ITreeLoader> NewTreeLoader() override;
  bool ShowTaxaGpsOutgroupPage(TAnalysisInfo& Info) override;
  bool ActiveDataHaveOutgroup() override;
  bool SelectOutgroupTaxa(const std::vector<std::string>& Names, std::vector<std::string>& Outgroup,
                          std::vector<std::string>& Ingroup) override;
  bool SelectRootInTreeExplorer(TTreeList& List, std::vector<std::string>& OutgroupTaxa) override;
  QWidget* OpenCalibrationHost(TTimeTreeWizard& Wizard, TAnalysisInfo& Info, TCalibrationCategory Category) override;
  void DetachCalibrationHost(QWidget* Host, TTimeTreeWizard& Wizard) override;
  bool GetAnalysisOptions(TAnalysisInfo& Info, TDistTreeDlgOption Operation, const std::string& TreeFile) override;
  void PrepareTaxaAndGroups(TAnalysisInfo& Info, TDistTreeDlgOption Operation) override;
  std::vector<std::string> ActiveTaxaNames() override;
  void PrepareDataForMLAnalysis(TAnalysisInfo& Info) override;
  void PrepareDataForDistAnalysis(TAnalysisInfo& Info) override;
  bool WarnIfMLMemoryInsufficient(TAnalysisInfo& Info) override;
  void LaunchRelTimeBLensAnalysis(std::unique_ptr<TAnalysisRun>& Run) override;
  void LaunchRelTimeBLensWithCalibrations(std::unique_ptr<TAnalysisRun>& Run, TCalibrations& Calibrations) override;
  void LaunchCorrTestBLensAnalysis(std::unique_ptr<TAnalysisRun>& Run) override;
  void LaunchRelTimeMLAnalysis(std::unique_ptr<TAnalysisRun>& Run) override;
  void LaunchRelTimeMLWithSampleTimes(std::unique_ptr<TAnalysisRun>& Run, const TDivTimesArray& Times) override;
  void LaunchRelTimeMLWithTimeConstraints(std::unique_ptr<TAnalysisRun>& Run, const TDivTimesArray& MinTimes,
                                          const TDivTimesArray& MaxTimes) override;
  void LaunchRelTimeLSAnalysis(std::unique_ptr<TAnalysisRun>& Run) override;
  void LaunchCorrTestMLAnalysis(std::unique_ptr<TAnalysisRun>& Run) override;
  void LaunchEpAnalysis(std::unique_ptr<TAnalysisRun>& Run) override;
  void SubmitCodonSelectionToDatamonkey(std::unique_ptr<TAnalysisRun>& Run) override;

 private:
  ICommandHost& Host();
};

// What the calibration host does with its editor for a wizard: the editor reset and emptied, then
// timetree-creation mode, the category, the run's info and tree list, calibrations resolved on
// the run's tree list, the wizard's hand-over and close callback; then it is shown.
void LinkCalibrationEditor(TCalibrationDlg& Editor, TTimeTreeWizard& Wizard, TAnalysisInfo& Info,
                           TCalibrationCategory Category);
// Editor forgets Wizard when it serves it.
void UnlinkCalibrationEditor(TCalibrationDlg& Editor, const TTimeTreeWizard& Wizard);
// Every calibration editor under Host that serves Wizard forgets it.
void UnlinkCalibrationEditors(QWidget& Host, const TTimeTreeWizard& Wizard);

// The installed environment (the program's own unless another was installed).
TTimeTreeWizardEnv& TimeTreeWizardEnv();
// The program's own environment, whose hooks the program fills.
TTimeTreeWizardQtEnv& TimeTreeWizardQtEnv();
// Installs Env (not owned); nullptr restores the program's own. Returns the previous one.
TTimeTreeWizardEnv* SetTimeTreeWizardEnv(TTimeTreeWizardEnv* Env);

}  // namespace orva
