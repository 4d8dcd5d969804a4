// The timetree wizard's last step: the seven launches, each handing the prepared run to its
// launcher with the calibrations of the run.
#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MRuntimeProgress.h"
#include "dispatch/MCommandMessages.h"
#include "tree/MTreeList.h"
#include "ui/timetree/TTimeTreeWizard.h"
#include "ui/timetree/TTimeTreeWizardEnv.h"

namespace orva {

namespace {

// The prefix and the exception text are joined as they are, so a caller ends its prefix with a
// colon and a space.
void ShowLaunchError(const std::string& Prefix, const std::exception& E) {
  MessageDlg(Prefix + E.what(), mtError, {mbOK});
}

// What the calibrations read of the run while they are resolved.
class TLaunchCalibrationInfo final : public ICalibrationAnalysisInfo {
 public:
  explicit TLaunchCalibrationInfo(const TAnalysisInfo& Info) : FInfo(Info) {}
  // With a tree list the count is the number of its OTUs; NoOfSeqs is used only when the run holds
  // no list.
  int NoOfTaxa() const override { return FInfo.MyOriTreeList ? FInfo.MyOriTreeList->NoOfOTUs() : FInfo.NoOfSeqs; }
  const TTreeList* MyOriTreeList() const override { return FInfo.MyOriTreeList.get(); }

 private:
  // Held by reference, so an instance must not outlive the run's info.
  const TAnalysisInfo& FInfo;
};

// Throws for a missing list as well as an empty one, so callers may use Items(0) without a check
// of their own.
TTreeList& RunTreeList(TAnalysisInfo& Info) {
  if (!Info.MyOriTreeList || Info.MyOriTreeList->Count() == 0) throw EOrvaError("No tree has been loaded");
  return *Info.MyOriTreeList;
}

// The run's own copy of the wizard's calibrations (the wizard keeps its set until the launch went).
TCalibrations& GiveRunCalibrations(TAnalysisInfo& Info, const TCalibrations& Calibrations) {
  auto copy = std::make_unique<TCalibrations>();
  copy->Assign(Calibrations);
  // Taken before the move, since copy is null afterwards; the reference stays good while the run
  // keeps the set.
  TCalibrations& set = *copy;
  SetRunCalibrations(Info, std::move(copy));
  return set;
}

}  // namespace

// Returns true even when a launch failed: each launch catches standard exceptions itself and shows
// its own message, so the result says nothing about success.
bool TTimeTreeWizard::LaunchAnalysis() {
  switch (TimeTreeLauncherFor(FAnalysisType)) {
    case ttlRelTimeML: LaunchRelTimeML(); break;
    case ttlRelTimeLS: LaunchRelTimeLS(); break;
    case ttlRelTimeBLens: LaunchRelTimeBLens(); break;
    case ttlCorrTestML: LaunchCorrTestML(); break;
    case ttlCorrTestBLens: LaunchCorrTestBLens(); break;
    case ttlEpCalculation: LaunchEpCalculation(); break;
    case ttlCodonSelection: LaunchCodonSelection(); break;
  }
  return true;
}

// Moves the run out of the wizard. FAnalysisInfo is cleared first because it points into that run.
// A TAnalysisInfo reference obtained earlier stays valid only while the returned run lives, so
// anything needing FAnalysisInfo or FOwnRun has to be done before this call.
std::unique_ptr<TAnalysisRun> TTimeTreeWizard::TakeRun() {
  if (!FOwnRun) throw EOrvaError("No analysis is being prepared");
  FAnalysisInfo = nullptr;
  return std::move(FOwnRun);
}

// Does nothing when there is no info or no progress window, so callers need not test for either.
void TTimeTreeWizard::StartProgress(bool Refresh) {
  TRuntimeProgress* progress = FAnalysisInfo ? FAnalysisInfo->ProgressWindow : nullptr;
  if (!progress) return;
  progress->AddRunStatusInfo("Status", "Preparing data");
  progress->Show();
  if (Refresh) progress->Refresh();
}

// Matches the calibrations to the run's tree and reports which kinds of time they hold. Throws
// when no tree is loaded. Node ids are resolved against the first tree of the list only.
void TTimeTreeWizard::ResolveCalibrations(bool& DivTimes, bool& SampleTimes) {
  TAnalysisInfo& info = *FAnalysisInfo;
  TTreeList& list = RunTreeList(info);
  TLaunchCalibrationInfo access(info);
  // The calibrations point at a local object from here on, so the pointer has to be reset on both
  // the normal and the throwing way out.
  FCalibrations->SetInfo(&access);
  try {
    orva::ResolveCalibrations(list, *FCalibrations);
    ResolveCalibrationNodeIds(*list.Items(0), *FCalibrations);
  } catch (...) {
    FCalibrations->SetInfo(nullptr);
    throw;
  }
  FCalibrations->SetInfo(nullptr);
  FCalibrations->GetCalibrationKinds(DivTimes, SampleTimes);
}

// Without calibrations the resolving step is skipped and both flags stay false. Needs
// FAnalysisInfo when there are some, so it has to run before TakeRun.
TCalibrationLaunchKind TTimeTreeWizard::CalibratedLaunchKind() {
  bool divTimes = false, sampleTimes = false;
  const bool any = FCalibrations->GetCount() > 0;
  if (any) ResolveCalibrations(divTimes, sampleTimes);
  return CalibrationLaunchKind(FAnalysisType, any, divTimes, sampleTimes);
}

// Shared start of the two branch-length launches. It records FAnalysisType as the operation, so
// the same code serves both, and labels the calibrated nodes before the caller resolves the
// calibrations.
void TTimeTreeWizard::PrepareBLensLaunch() {
  if (!FAnalysisInfo) throw EOrvaError("No analysis is being prepared");
  TAnalysisInfo& info = *FAnalysisInfo;
  info.InitialUsrOperation = FAnalysisType;
  StartProgress(false);
  TTreeList& list = RunTreeList(info);
  if (info.ProgressWindow) info.ProgressWindow->AddAnalysisOptions("No. of Taxa", std::to_string(list.NoOfOTUs()));
  LabelCalibratedNodes(list, *FCalibrations);
}

void TTimeTreeWizard::LaunchRelTimeBLens() {
  try {
    PrepareBLensLaunch();
    TAnalysisInfo& info = *FAnalysisInfo;
    const TCalibrationLaunchKind kind = CalibratedLaunchKind();
    if (kind != clkNone) {
      // The launcher gets the run's own copy, not FCalibrations, which is cleared below.
      TCalibrations& set = GiveRunCalibrations(info, *FCalibrations);
      std::unique_ptr<TAnalysisRun> run = TakeRun();
      FEnv.LaunchRelTimeBLensWithCalibrations(run, set);
    } else {
      // Here the run gets an empty set when nothing calibrates it; the ML and least squares
      // launches leave the run's set untouched in that case.
      SetRunCalibrations(info, std::make_unique<TCalibrations>());
      std::unique_ptr<TAnalysisRun> run = TakeRun();
      FEnv.LaunchRelTimeBLensAnalysis(run);
    }
    FCalibrations->Clear();
  } catch (const std::exception& e) {
    FreeRun();
    ShowLaunchError("Oh no! An error occurred when launching the Reltime analysis: ", e);
  }
}

void TTimeTreeWizard::LaunchCorrTestBLens() {
  try {
    PrepareBLensLaunch();
    std::unique_ptr<TAnalysisRun> run = TakeRun();
    FEnv.LaunchCorrTestBLensAnalysis(run);
  } catch (const std::exception& e) {
    FreeRun();
    ShowLaunchError("Oh no! An error occurred when launching the rate correlation test: ", e);
  }
}

// The run variable is declared outside the try so that the handler can still see it. If the
// failure came before TakeRun it is null and the wizard still owns the run.
void TTimeTreeWizard::LaunchCodonSelection() {
  std::unique_ptr<TAnalysisRun> run;
  try {
    if (!FAnalysisInfo) throw EOrvaError("No analysis is being prepared");
    FAnalysisInfo->InitialUsrOperation = dtdoMLCodonOmega;
    run = TakeRun();
    FEnv.SubmitCodonSelectionToDatamonkey(run);
  } catch (const std::exception& e) {
    // A run the upload did not take stays with the wizard, so the user can try again.
    if (run) {
      FOwnRun = std::move(run);
      FAnalysisInfo = FOwnRun->Info.get();
    }
    ShowLaunchError("Oh no! Failed to launch HyPhy analysis: ", e);
  }
}

// Common preparation of the three ML launches. Returns false, with the run already freed, when the
// memory warning stops the launch; problems in the set-up itself are thrown.
bool TTimeTreeWizard::PrepareMLLaunch() {
  if (!FAnalysisInfo) throw EOrvaError("No analysis is being prepared");
  TAnalysisInfo& info = *FAnalysisInfo;
  StartProgress(true);
  info.MySeqStrings.clear();
  if (!info.MyTreePack) info.MyTreePack = std::make_unique<TTreePack>();
  info.MyTreePack->TreeFile = info.UserTreeFile;
  // Roots the tree only if no rooted Newick exists yet, and does so before the data are prepared.
  if (FRootedNewick.empty()) RootTreeOnOutgroup();
  FEnv.PrepareDataForMLAnalysis(info);
  if (FEnv.WarnIfMLMemoryInsufficient(info)) {
    if (info.ProgressWindow) info.ProgressWindow->Hide();
    FreeRun();
    return false;
  }
  if (TRuntimeProgress* progress = info.ProgressWindow) {
    progress->AddAnalysisOptions("No. of Seqs", std::to_string(info.NoOfSeqs));
    progress->AddAnalysisOptions("No. of Sites", std::to_string(info.NoOfSites));
    progress->UpdateRunStatusInfo("Status",
                                  FAnalysisType == dtdoEpML ? "Calculation EP" : "Creating Substitution Model");
  }
  return true;
}

// Launch runs only after a successful preparation and must take the run itself. If it throws after
// TakeRun, its local run is destroyed during unwinding, so FreeRun here deals with whatever the
// wizard still holds. Unlike the least squares launch, a failure gives up the run.
void TTimeTreeWizard::RunMLLaunch(const char* ErrorPrefix, const std::function<void()>& Launch) {
  try {
    if (!PrepareMLLaunch()) {
      // The user declined the memory warning: the window quits, nothing more is said.
      SendStep(twsQuit);
      return;
    }
    Launch();
  } catch (const std::exception& e) {
    FreeRun();
    ShowLaunchError(ErrorPrefix, e);
  }
}

void TTimeTreeWizard::LaunchEpCalculation() {
  RunMLLaunch("Oh no! An error has occurred while setting up the EP calculation: ", [this] {
    std::unique_ptr<TAnalysisRun> run = TakeRun();
    FEnv.LaunchEpAnalysis(run);
  });
}

void TTimeTreeWizard::LaunchCorrTestML() {
  RunMLLaunch("Oh no! An error has occurred while setting up the rate correlation test: ", [this] {
    std::unique_ptr<TAnalysisRun> run = TakeRun();
    FEnv.LaunchCorrTestMLAnalysis(run);
  });
}

// The kind of calibration picks the launcher: sample times go as one array, divergence times as a
// minimum and a maximum array, and anything else launches without times. The arrays are filled
// before TakeRun, while the wizard still owns the run.
void TTimeTreeWizard::LaunchRelTimeML() {
  RunMLLaunch("Oh no! An error has occurred while setting up the timetree computation: ", [this] {
    TAnalysisInfo& info = *FAnalysisInfo;
    LabelCalibratedNodes(RunTreeList(info), *FCalibrations);
    const TCalibrationLaunchKind kind = CalibratedLaunchKind();
    if (kind == clkSampleTimes) {
      TDivTimesArray times;
      FCalibrations->GetSampleTimes(times, info.MyTaxaNames);
      GiveRunCalibrations(info, *FCalibrations);
      std::unique_ptr<TAnalysisRun> run = TakeRun();
      FEnv.LaunchRelTimeMLWithSampleTimes(run, times);
    } else if (kind == clkDivergenceTimes) {
      TDivTimesArray minTimes, maxTimes;
      FCalibrations->GetMinMaxTimes(minTimes, maxTimes, false, info.NoOfSeqs);
      GiveRunCalibrations(info, *FCalibrations);
      std::unique_ptr<TAnalysisRun> run = TakeRun();
      FEnv.LaunchRelTimeMLWithTimeConstraints(run, minTimes, maxTimes);
    } else {
      std::unique_ptr<TAnalysisRun> run = TakeRun();
      FEnv.LaunchRelTimeMLAnalysis(run);
    }
    FCalibrations->Clear();
  });
}

// A failure before TakeRun leaves the run in the wizard, and one after it is put back by the
// handler if the launcher has not moved it out.
void TTimeTreeWizard::LaunchRelTimeLS() {
  std::unique_ptr<TAnalysisRun> run;
  try {
    if (!FAnalysisInfo) throw EOrvaError("No analysis is being prepared");
    TAnalysisInfo& info = *FAnalysisInfo;
    info.InitialUsrOperation = dtdoRelTimeLS;
    StartProgress(false);
    FEnv.PrepareDataForDistAnalysis(info);
    // Tested after the preparation and before the run is taken, so a run with 0 sites stops here
    // and stays with the wizard.
    if (info.NoOfSites < 1) RaiseNoCommonSites(NoCommonSitesDistanceMessage());
    if (TRuntimeProgress* progress = info.ProgressWindow) {
      progress->AddAnalysisOptions("No. of Seqs", std::to_string(info.NoOfSeqs));
      progress->AddAnalysisOptions("No. of Sites", std::to_string(info.NoOfSites));
    }
    // Applies only when bootstrapping was asked for: 3 sequences raise the error, 4 pass.
    if (info.MyTreePack && info.MyTreePack->ContainsTreeType(ttBootstrap) && info.NoOfSeqs < 4)
      RaiseTooFewTaxa("At least four taxa are needed for bootstrapping.");
    LabelCalibratedNodes(RunTreeList(info), *FCalibrations);
    if (CalibratedLaunchKind() != clkNone) GiveRunCalibrations(info, *FCalibrations);
    run = TakeRun();
    FEnv.LaunchRelTimeLSAnalysis(run);
    FCalibrations->Clear();
  } catch (const std::exception& e) {
    // Least squares keeps the run, so the user can try again.
    if (run) {
      FOwnRun = std::move(run);
      FAnalysisInfo = FOwnRun->Info.get();
    }
    ShowLaunchError("Oh no! An error occurred when launching the Reltime analysis: ", e);
  }
}

}  // namespace orva
