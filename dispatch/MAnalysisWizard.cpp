/*
 * Leads the user through an IQ-TREE analysis: sequence data, user tree, analysis settings, local
 * or remote run, IQ-TREE options and launch. Each stage does its work and then reports through
 * OnStep which step comes next, or the same one again when it has to be repeated. The stages share
 * the run state and its progress object, the chosen operation, the two run-place flags and the
 * IQ-TREE settings. A local launch builds a separate run of its own, while a remote one passes
 * only the tool name and the data file to the job service.
 */
#include "dispatch/MAnalysisWizard.h"

#include <filesystem>

#include "analysis/options/IAnalysisPrefs.h"
#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MApplinkOptions.h"
#include "analysis/options/MExternalTool.h"
#include "analysis/options/MProcessPack.h"
#include "analysis/options/MTreePack.h"
#include "core/EOrvaError.h"
#include "core/IFileDialogs.h"
#include "core/IHtmlOptionsDialog.h"
#include "core/IMainWindowHost.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MPrivateFolder.h"
#include "core/MRuntimeProgress.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/IRemoteJobService.h"
#include "dispatch/MAppLink.h"
#include "dispatch/MIQTreeLaunch.h"
#include "dispatch/MTreeLoaders.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

void ShowMessage(const std::string& text, TMsgDlgType type = mtWarning) { MessageDlg(text, type, {mbOK}); }

// The message of the size checks, empty when the active data pass them.
std::string SizeProblem() {
  // Having no active sequence data counts as too few sequences. The smallest data that pass are 3
  // taxa with 1 site.
  const TD_InputSeqData* seq = D_InputSeqData();
  if (!seq || seq->NoOfTaxa < 3) return kIQTreeTooFewSequences;
  if (seq->NoOfSites < 1) return kIQTreeNoSites;
  return "";
}

// The active data's file name as the main window knows it, else as the data know it.
std::string ActiveDataFileName() {
  std::string name = MainWindowHost().DataFileName();
  if (name.empty())
    if (const TD_InputSeqData* seq = D_InputSeqData()) name = seq->FileName;
  return name;
}

}  // namespace

// The size is checked before the type, so two sequences of an unsupported type are reported as too
// few.
std::string CheckIQTreeData() {
  const TD_InputSeqData* seq = D_InputSeqData();
  if (!seq) return kIQTreeNeedsSequenceData;
  if (const std::string size = SizeProblem(); !size.empty()) return size;
  if (!seq->IsNuc && !seq->IsAmino) return kIQTreeWrongDataType;
  return "";
}

// FSelf is the only lasting strong reference to the wizard's address. It goes when the wizard
// does, and weak copies held by dialog callbacks then no longer lock.
TAnalysisWizard::TAnalysisWizard()
    : FCalibrations(std::make_unique<TCalibrations>()), FSelf(std::make_shared<TAnalysisWizard*>(this)) {}

TAnalysisWizard::~TAnalysisWizard() = default;

void TAnalysisWizard::EmitStep(std::uint8_t step) {
  if (OnStep) OnStep(step);
}

// Replaces any earlier run state, so a tree loaded before is lost. Both objects are built
// completely before the members change.
bool TAnalysisWizard::InitAnalysisInfo() {
  auto info = std::make_unique<TAnalysisInfo>();
  auto progress = std::make_unique<TRuntimeProgress>();
  info->DataFilename = ActiveDataFileName();
  progress->SetDataFileName(info->DataFilename);
  progress->SetDataTitle(MainWindowHost().DataTitle());
  info->ProgressWindow = progress.get();
  info->SetMyProcessPack(ProcessPack);
  info->MyTreePack = std::make_unique<TTreePack>();
  info->InitialUsrOperation = FAnalysisType;
  // No taxa are prepared for IQ-TREE: the tree step loads a tree without matching its names.
  info->SetMyOriTreeList(std::make_unique<TTreeList>());
  // The order matters: the old run state points to the old progress object, so it is replaced, and
  // thereby freed, first.
  FAnalysisInfo = std::move(info);
  FProgress = std::move(progress);
  return true;
}

// Returns true only when sequence data are ready now. On false the wizard stays at the data step,
// and an opening dialog may carry it on later through the callbacks.
bool TAnalysisWizard::LoadSequenceData() {
  IMainWindowHost& host = MainWindowHost();
  if (!host.EnsureDataForAnalysis()) {
    EmitStep(kWizardStepLoadSeqData);
    // The data-opening dialog may outlive this wizard: its callbacks hold it weakly.
    std::weak_ptr<TAnalysisWizard*> self = FSelf;
    HtmlOptionsDialog().AddCallbacks(
        [self] {
          if (auto w = self.lock()) (*w)->EmitStep(kWizardStepLoadSeqData);
        },
        [self] {
          // lock gives null once the wizard is destroyed, and the callback then does nothing.
          if (auto w = self.lock()) (*w)->DataOpened();
        });
    return false;
  }
  // Open data need not be sequences, so this is checked separately.
  if (!host.HasSequenceData()) {
    ShowMessage(kIQTreeNeedsSequenceData);
    EmitStep(kWizardStepLoadSeqData);
    return false;
  }
  InitAnalysisInfo();
  EmitStep(kWizardStepLoadTree);
  return true;
}

// Makes no run state; LoadTree does that when it finds none.
void TAnalysisWizard::DataOpened() { EmitStep(kWizardStepLoadTree); }

bool TAnalysisWizard::LoadTree() {
  try {
    if (!FAnalysisInfo) InitAnalysisInfo();
    TGuiTreeLoader loader;
    if (loader.LoadTree(*FAnalysisInfo)) {
      // The operation is read back from the run state after loading, because LaunchAnalysis
      // decides by FAnalysisType.
      FAnalysisType = FAnalysisInfo->InitialUsrOperation;
      // The tree's folder is where the next dialog starts; the process's folder stays.
      RememberDialogFolder(FAnalysisInfo->UserTreeFile);
      EmitStep(kWizardStepAnalysisSettings);
      return true;
    }
    ShowMessage("Failed to load tree: " + loader.GetMessageLog());
    EmitStep(kWizardStepLoadTree);
    return false;
  } catch (const std::exception& e) {
    ShowMessage(kErrorPrefix + std::string(e.what()), mtError);
    EmitStep(kWizardStepLoadTree);
    return false;
  }
}

// The tree file goes into the preferences model before the options are asked for. Refused options
// repeat this step and still return true; only data that fail the size check return false.
bool TAnalysisWizard::ChooseAnalysisSettings() {
  if (!FAnalysisInfo) InitAnalysisInfo();
  AnalysisPrefs().Model().SetUserTreeFile(FAnalysisInfo->UserTreeFile);
  if (!FAnalysisInfo->GetAnalysisOptions(FAnalysisType)) {
    EmitStep(kWizardStepAnalysisSettings);
    return true;
  }
  if (const std::string problem = SizeProblem(); !problem.empty()) {
    ShowMessage(problem);
    return false;
  }
  EmitStep(kWizardStepRunType);
  return true;
}

// Always sets both flags: LaunchIQTree starts a run only when exactly one of them is true.
bool TAnalysisWizard::SetRunLocal() {
  FRunLocally = true;
  FRunOnServer = false;
  EmitStep(kWizardStepIQTreeSettings);
  return true;
}

bool TAnalysisWizard::SetRunOnServer() {
  FRunLocally = false;
  FRunOnServer = true;
  EmitStep(kWizardStepIQTreeSettings);
  return true;
}

// The data type and size are read again here because the active data may have changed since the
// earlier steps.
bool TAnalysisWizard::ChooseIQTreeSettings() {
  const TD_InputSeqData* seq = D_InputSeqData();
  if (seq && seq->IsAmino) FIQTreeDataType = kIQTreeAminoAcid;
  if (seq && seq->IsNuc) FIQTreeDataType = kIQTreeNucleotide;
  if (const std::string problem = SizeProblem(); !problem.empty()) {
    ShowMessage(problem);
    return false;
  }
  // Emptied first, so options that are not confirmed leave no settings from an earlier pass.
  FIQTreeSettings.clear();
  // The window and its manager are made once and reused on later passes. The manager is built on a
  // reference to the window, so the window must stay alive as long as the manager does.
  if (!FOptionManager) {
    FOptionsDialog = OptionsDialogMaker ? OptionsDialogMaker() : nullptr;
    if (!FOptionsDialog) throw EOrvaError("The IQ-TREE options window is not available.");
    FOptionManager = std::make_unique<TApplinkOptionsManager>(*FOptionsDialog);
  }
  FOptionManager->ModelSelection = ModelSelection;
  FOptionManager->TreeInference = TreeInference;
  FOptionManager->DataFile = ActiveDataFileName();
  FOptionManager->TreeFile = FAnalysisInfo ? FAnalysisInfo->UserTreeFile : "";
  const TSnTokenCode type = FIQTreeDataType == kIQTreeAminoAcid ? snProtein : snNucleotide;
  // Shown once: the local run takes IQ-TREE's own flags; the remote job reads no list, and its
  // form only checks the choices against the remote set.
  std::vector<std::string> args;
  const bool ok = FRunOnServer ? FOptionManager->GetIQTreeCommandLineArgs(args, type)
                               : FOptionManager->GetIQTreeShortCommandLineArgs(args, type);
  if (ok) FIQTreeSettings = FRunOnServer ? TStringList(args) : IQTreeSettingLines(args);
  EmitStep(kWizardStepLaunch);
  return true;
}

// Only the IQ-TREE operation can be launched from here; any other raises.
bool TAnalysisWizard::LaunchAnalysis() {
  if (FAnalysisType == dtdoMLIQTree) return LaunchIQTree();
  throw EOrvaError("Invalid reltime method called");
}

// The run state goes before the progress object it points to. The run place and the IQ-TREE
// settings are kept.
void TAnalysisWizard::Reset() {
  FAnalysisInfo.reset();
  FProgress.reset();
  FCalibrations->Clear();
}

// Errors from either kind of launch that are not handled further down end here as a message and
// false.
bool TAnalysisWizard::LaunchIQTree() {
  try {
    const std::string dataFile = ActiveDataFileName();
    // A non-empty name means the data must first be written out as a NEXUS copy. The copy's name
    // then goes to both the data and the main window, since the launch asks ActiveDataFileName
    // again and must get the copy.
    if (const std::string copy = IQTreeNexusCopyName(dataFile); !copy.empty()) {
      TD_InputSeqData* seq = D_InputSeqData();
      if (!seq) throw EOrvaError("No sequence data are active.");
      WriteIQTreeNexusCopy(*seq, copy);
      seq->FileName = copy;
      MainWindowHost().SetDataFileName(copy);
    }
    if (FRunLocally && !FRunOnServer) return LaunchLocal();
    if (FRunOnServer && !FRunLocally) return LaunchRemote();
    return false;
  } catch (const std::exception& e) {
    ShowMessage(kIQTreeLaunchFailed + std::string(e.what()), mtError);
    return false;
  }
}

bool TAnalysisWizard::LaunchLocal() {
  // Looked up before anything is built, so a missing program costs only a message.
  if (FindExecutable(kIQTreeExecutable, IQTreeExe).empty()) {
    ShowMessage(kIQTreeMissing, mtError);
    return false;
  }
  try {
    // The run owns all its parts and borrows nothing from the wizard's own run state, so it can go
    // on after the wizard is reset or closed.
    auto run = std::make_unique<TIQTreeLocalRun>();
    run->Progress = std::make_unique<TRuntimeProgress>();
    run->Info = std::make_unique<TAnalysisInfo>();
    run->Pack = std::make_unique<TProcessPack>();
    run->Pack->AddProcessType(ppMLIQTree);
    if (ProcessPack) run->Pack->CommandCaption = ProcessPack->CommandCaption;
    // The run state and the link hold plain pointers to parts of the same run, so these must stay
    // together.
    run->Info->SetMyProcessPack(run->Pack.get());
    run->Info->ProgressWindow = run->Progress.get();
    run->Progress->SetHasCmdLineOutput(true);
    run->Link = std::make_unique<TIQTreeLink>(nullptr, IQTreeExe);
    run->Info->MySeqStrings.clear();
    run->Link->AnalysisInfo = run->Info.get();
    const TD_InputSeqData* seq = D_InputSeqData();
    if (seq && seq->IsNuc) {
      run->Link->SetIsDNA(true);
      run->Link->IsProtein = false;
      FIQTreeDataType = kIQTreeNucleotide;
    } else if (seq && seq->IsAmino) {
      run->Link->IsProtein = true;
      run->Link->SetIsDNA(false);
      FIQTreeDataType = kIQTreeAminoAcid;
    } else {
      ShowMessage(kIQTreeInvalidDataType, mtError);
      return false;
    }
    // Cleaning must come before the assignment, since the link receives the settings as they stand
    // at that point.
    CleanIQTreeSettings(FIQTreeSettings);
    run->Link->Params = FIQTreeSettings;
    // The program runs in a folder of its own: its input is named in full.
    std::error_code ec;
    run->Link->DataFileName = std::filesystem::absolute(ActiveDataFileName(), ec).string();
    // Ownership moves to the launcher here; run is empty afterwards and must not be used.
    StartIQTreeLocalRun(std::move(run));
  } catch (const std::exception& e) {
    ShowMessage(kErrorPrefix + std::string(e.what()), mtError);
  }
  return false;
}

// The badge is set before the login and put back to 0 when the user cancels. An exception from the
// service passes through to LaunchIQTree, which shows it.
bool TAnalysisWizard::LaunchRemote() {
  IMainWindowHost& host = MainWindowHost();
  host.SetJobBadgeImage(3, 1);
  if (!RemoteJobService().LoginAndSubmit(kIQTreeRemoteTool, ActiveDataFileName())) {
    // Cancelled at the login: nothing was sent.
    host.SetJobBadgeImage(3, 0);
    return false;
  }
  return true;
}

}  // namespace orva
