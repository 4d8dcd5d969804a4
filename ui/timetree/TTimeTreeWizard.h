#pragma once
// The timetree wizard: leads through sequence data, tree, outgroup, calibrations and settings to a
// RelTime run (likelihood, least squares or branch lengths), a rate-correlation test, an
// evolutionary-probability run or a codon-selection submission, and hands the prepared run to its
// launcher. Its window (TTimeTreeWizardForm) shows the steps and calls the operations; the wizard
// tells the window the next step through OnStep. The calibration editor hands calibrations back
// through SetCalibrations and the shared flags of MTimeTreeWizardRules.h, which the wizard's own
// 100 ms timer reads.
//
// Set-up by the creators: the main window makes the wizard, calls Configure with its creator,
// SetProcessPack, points OnStep at the window's SetWizardStep, calls InitAnalysisInfo when
// sequence data are active and shows the window. The tree explorer calls Configure(twcTreeExplorer)
// and SetExplorerRun with its own analysis info and a copy of its tree, and sets
// OnExplorerCalibrations and OnExplorerGroupsChanged.
//
// Ownership: the wizard owns its timer, the calibration host explorer (while the shared flag says
// so), its calibrations, the explorer's tree copy, and the run state it made in InitAnalysisInfo
// until a launcher takes it. The explorer's analysis info is never the wizard's. Main thread only.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MDistPack.h"
#include "analysis/options/MProcessPack.h"
#include "dispatch/IAnalysisWizard.h"
#include "dispatch/MAnalysisRun.h"
#include "dispatch/MTimeTreeWizardRules.h"
#include "tree/MCalibrationData.h"
#include "ui/timetree/TCalibrationDlg.h"

class QWidget;

namespace orva {

class TAnalysisInfo;
class TTimeTreeWizardEnv;
class TTreeList;

using TTimeTreeWizardStepEvent = std::function<void(TTimeTreeWizardStep)>;

// Without the developer flag the category is divergence-time constraints without a question;
// with it "Calibrations Type" asks. False (Category unchanged) when that question was cancelled.
bool AskCalibrationType(TCalibrationCategory& Category);

class TTimeTreeWizard : public QObject, public IAnalysisWizard, public ICalibrationEditorWizard {
  Q_OBJECT
 public:
  // Env: where the wizard reaches dialogs, data and launchers (the installed one by default).
  explicit TTimeTreeWizard(TTimeTreeWizardEnv* Env = nullptr);
  ~TTimeTreeWizard() override;
  TTimeTreeWizard(const TTimeTreeWizard&) = delete;
  TTimeTreeWizard& operator=(const TTimeTreeWizard&) = delete;

  // ---- set-up ----
  // Analysis type, mode, branch-length flag and explorer mode of a creator.
  void Configure(TTimeTreeWizardCreator Creator);
  void SetAnalysisType(TDistTreeDlgOption Value) { FAnalysisType = Value; }
  void SetWizardMode(TTimeTreeWizardMode Value) { FWizardMode = Value; }
  void SetIsBLensOnly(bool Value) { FIsBLensOnly = Value; }
  // The request naming the analysis (not owned; it must outlive the wizard's run).
  void SetProcessPack(TProcessPack* Pack) { FProcessPack = Pack; }
  // Explorer mode: Info is the explorer's (never freed here), List a copy of its tree with the
  // taxon names, which the wizard owns.
  void SetExplorerRun(TAnalysisInfo* Info, std::unique_ptr<TTreeList> List);
  TTimeTreeWizardStepEvent OnStep;
  // Explorer mode: opens the explorer's own calibration editor in place of SpecifyCalibrations.
  std::function<void()> OnExplorerCalibrations;
  // Explorer mode: the group lines after the outgroup changed.
  std::function<void(const std::vector<std::string>& GroupNames)> OnExplorerGroupsChanged;

  // ---- the eight operations ----
  bool InitAnalysisInfo() override;
  bool LoadTree() override;
  bool LoadSequenceData() override;
  bool SelectOutgroupFromTaxaList() override;
  bool SelectOutgroupInTreeExplorer() override;
  bool SpecifyCalibrations() override;
  bool ChooseAnalysisSettings() override;
  bool LaunchAnalysis() override;

  // ---- further operations ----
  // Branch-length analyses: the outgroup from the tree's taxa.
  bool SelectOutgroupFromTreeTaxa();
  bool IsOutgroupDefined() const;
  // Frees the calibration host (when the wizard owns it) and stops the timer; the editor's close
  // callback and the window's Skip.
  void CloseCalibrationEditor();
  // A deep copy of Calibrations becomes the run's set (the editor's Finished).
  void SetCalibrations(const TCalibrations& Calibrations);

  // ---- what the calibration editor tells the wizard (each sets the shared flags under the lock) ----
  void SetCalibrations(TCalibrations& Calibrations) override;
  void CalibrationsFinished() override;
  void CalibrationsQuit() override;
  void CalibrationEditorClosed(bool ExplorerOwned) override;
  void Reset();

  // ---- state ----
  TDistTreeDlgOption AnalysisType() const { return FAnalysisType; }
  TTimeTreeWizardMode WizardMode() const { return FWizardMode; }
  bool IsBLensOnly() const { return FIsBLensOnly; }
  bool FromTreeExplorer() const { return FFromTreeExplorer; }
  TCalibrationCategory CalibrationCategory() const { return FCalibrationCategory; }
  const TCalibrations& Calibrations() const { return *FCalibrations; }
  // The run's analysis info (the wizard's own or the explorer's); null when there is none.
  TAnalysisInfo* AnalysisInfo() const { return FAnalysisInfo; }
  const std::string& RootedNewick() const { return FRootedNewick; }
  bool OutgroupRootedInExplorer() const { return FOutgroupRootedInExplorer; }
  QWidget* CalibrationExplorer() const { return FCalibrationExplorer.data(); }
  bool CalibrationTimerActive() const { return FCalibrationTimer.isActive(); }
  // The first step the window shows for the wizard's set-up and the data present.
  TTimeTreeWizardStep FirstStep() const;

  // The timer's work, public for tests that do not wait 100 ms.
  void CalibrationTimerTick();
  // The data options page's two callbacks.
  void DataOptionsCancelled();
  void DataOptionsDone();

 private:
  void SendStep(TTimeTreeWizardStep Step);
  void ProcessLoadedTree();
  void RootTreeOnOutgroup();
  void NotifyExplorerGroups();
  void SetOutgroupTaxa(const std::vector<std::string>& Names);
  // The info's tree list resolves every calibration; the kinds among the valid selected ones.
  void ResolveCalibrations(bool& DivTimes, bool& SampleTimes);
  TCalibrationLaunchKind CalibratedLaunchKind();
  // Takes the wizard's own run for a launcher; raises when there is none.
  std::unique_ptr<TAnalysisRun> TakeRun();
  void StartProgress(bool Refresh);
  void FreeRun();
  void FreeCalibrationHost(bool Owned);
  void LaunchRelTimeML();
  void LaunchRelTimeLS();
  void LaunchRelTimeBLens();
  void LaunchCorrTestML();
  void LaunchCorrTestBLens();
  void LaunchEpCalculation();
  void LaunchCodonSelection();
  // The two branch-length launches share their first steps (type, progress, labelled nodes).
  void PrepareBLensLaunch();
  // The three likelihood launches share their preparation; false when the memory warning was declined.
  bool PrepareMLLaunch();
  // A likelihood launch after that preparation, with its launch error's text.
  void RunMLLaunch(const char* ErrorPrefix, const std::function<void()>& Launch);

  TTimeTreeWizardEnv& FEnv;
  TDistTreeDlgOption FAnalysisType = dtdoRelTimeML;
  QTimer FCalibrationTimer;
  QPointer<QWidget> FCalibrationExplorer;
  std::string FRootedNewick;
  bool FOutgroupRootedInExplorer = false;
  TCalibrationCategory FCalibrationCategory = ccDivergenceTime;
  bool FIsBLensOnly = false;
  TTimeTreeWizardMode FWizardMode = twmTimetree;
  std::unique_ptr<TCalibrations> FCalibrations;
  bool FFromTreeExplorer = false;
  TAnalysisInfo* FAnalysisInfo = nullptr;  // FOwnRun's info, or the explorer's
  std::unique_ptr<TAnalysisRun> FOwnRun;   // the run state made here, until a launcher takes it
  TProcessPack* FProcessPack = nullptr;
  std::unique_ptr<TTreeList> FTreeList;
  // Replaced by Reset and the destructor: callbacks handed out earlier (the options page's) then
  // find it gone and do nothing.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace orva
