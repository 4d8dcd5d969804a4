// The main window's commands that open a wizard (timetrees, rate-correlation tests, evolutionary
// probabilities, codon selection, IQ-TREE runs, gene duplications), the composition and
// codon-usage reports, and the aligner option files of the prototype mode.

#include <QAction>
#include <QFileInfo>
#include <exception>

#include "core/EOrvaError.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MAtomicFile.h"
#include "core/OrvaConsts.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "data/IExplorerDisplayState.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/MVS_SeqDataExplorer.h"
#include "ui/core/MQtStrings.h"
#include "ui/main/MAnalysisActions.h"
#include "ui/main/MMainActionTables.h"
#include "ui/main/TOrvaForm.h"
#include "ui/options/TAppOptions.h"
#include "ui/results/TWriteOutputDlg.h"

namespace orva {
namespace {

void WizardMessage(const std::string& text) { MessageDlg(text, mtInformation, {mbOK}); }

// Plays a table row's settings into the wizard in the order they are listed. The one integer Value
// is read by Kind: as an enum number for the analysis type, as a flag for branch lengths (0 is
// false, anything else true), and as it stands for the mode. A new Kind needs a case here, since
// an unmatched one is passed over silently.
void ApplyWizardSettings(IMainWizard& wizard, const std::vector<TWizardSetting>& settings) {
  for (const TWizardSetting& s : settings) {
    switch (s.Kind) {
      case wsAnalysisType:
        wizard.SetAnalysisType(static_cast<TDistTreeDlgOption>(s.Value));
        break;
      case wsBLensOnly:
        wizard.SetIsBLensOnly(s.Value != 0);
        break;
      case wsWizardMode:
        wizard.SetWizardMode(s.Value);
        break;
    }
  }
}

// Makes the statistics of a kind into Lines (and the workbook, for spreadsheet outputs).
void ComputeComposition(TD_InputSeqData& data, TSeqStatKind kind, std::vector<std::string>& lines,
                        const std::string& fileName) {
  // Results come back through lines; fileName goes along for the reports that write a file
  // themselves. The throw for an unknown kind is caught in RunCompositionAction, which shows it
  // behind the row's error prefix.
  switch (kind) {
    case skNucleotide:
      data.ComputeNucleotideComposition(lines, fileName);
      break;
    case skAminoAcid:
      data.ComputeAminoAcidComposition(lines, fileName);
      break;
    case skCodonUsage:
      data.ComputeCodonUsage(lines, fileName);
      break;
    default:
      throw EOrvaError("Invalid statistics report");
  }
}

// Installs a plain explorer state while no explorer is open, so that the report's output flags
// have a place to go; removes it again.
class TScopedExplorerState {
 public:
  // An installed state of another type fails the cast just as a missing one does, so in both cases
  // a private explorer is put in its place and the former pointer, possibly null, is kept for the
  // destructor.
  TScopedExplorerState() {
    FState = dynamic_cast<TVS_SeqDataExplorer*>(InstalledSeqDisplayState());
    if (!FState) {
      FOwn = std::make_unique<TVS_SeqDataExplorer>();
      FPrevious = SetSeqDisplayState(FOwn.get());
      FState = FOwn.get();
    }
  }
  ~TScopedExplorerState() {
    // The former state goes back before FOwn is destroyed, because members die after this body;
    // the installed pointer therefore doesn't dangle. With an explorer already open FOwn is empty
    // and nothing is changed.
    if (FOwn) SetSeqDisplayState(FPrevious);
  }
  TVS_SeqDataExplorer& State() { return *FState; }

 private:
  std::unique_ptr<TVS_SeqDataExplorer> FOwn;
  ISeqDisplayState* FPrevious = nullptr;
  TVS_SeqDataExplorer* FState = nullptr;
};

}  // namespace

// ---- the timetree wizard ----

void TOrvaForm::RunTimeTreeWizardAction(const std::string& action, QAction* sender) {
  // The action name selects a table row, and the row drives the rest: which guards run, when
  // settings are applied, how the window is dressed and where it opens. An unknown name does
  // nothing. Without a sender the caption comes from the row instead of the menu text.
  const TTimeTreeWizardRow* row = FindTimeTreeWizardRow(action);
  if (!row) return;
  const std::string caption = sender ? ToStdString(sender->text()) : row->Caption;
  // Guards run in the row's order. A break passes on to the next guard and a return abandons the
  // command, so a guard that asks for data has to be listed before one that tests its kind.
  for (TTimeTreeGuard guard : row->Guards) {
    switch (guard) {
      case tgPrototype:
        // Prototype mode never reaches the wizard: the command ends here even when no fallback row
        // exists for the action.
        if (IsPrototyper.load()) {
          if (action == "ComputeTimetreeMLAction")
            LikelihoodRelTimeExecute(caption);
          else if (const TAnalysisActionRow* fallback = FindPrototypeFallback(action))
            LaunchAnalysisAction(*fallback, caption, *FRouter);
          return;
        }
        break;
      case tgMLBusyMessage:
        if (MultithreadedCalcIsRunning()) {
          WizardMessage(row->BusyMessage);
          return;
        }
        break;
      case tgConfirmData:
        if (!FRouter->ConfirmActiveDataUse()) return;
        break;
      case tgEnsureData:
        if (!FRouter->EnsureDataForAnalysis()) return;
        break;
      case tgSeqOnly:
        if (!FRouter->HasSequenceData()) {
          WizardMessage(row->DataMessage);
          return;
        }
        break;
      case tgCodingOnly:
        // Refuses sequence data that isn't coding, and distance data in any case. With neither
        // kind loaded the test is false and the command goes on, so timetrees from a tree alone
        // are not blocked here.
        if ((FRouter->HasSequenceData() && !FRouter->HasCodingNucData()) || FRouter->HasDistanceData()) {
          WizardMessage(row->DataMessage);
          return;
        }
        break;
    }
  }
  const TMainWizardFactory& factory = MainWizardFactory();
  // Both makers are checked before anything is created, so a build without the wizard leaves the
  // fields as they were.
  if (!factory.NewTimeTreeWizard || !factory.NewTimeTreeWizardForm) return;  // not built in
  TProcessPack pack;
  IMainWizardWindow* window = nullptr;
  try {
    FTimeTreeWizard = factory.NewTimeTreeWizard();
    if (!FTimeTreeWizard) return;
    // A row has its settings applied at one of two moments: here, before the form exists, or
    // further down, once the form is built and the request is attached. The flag is tested both
    // ways, so they are applied once per run.
    if (row->SettingsRightAfterCreate) ApplyWizardSettings(*FTimeTreeWizard, row->Settings);
    if (FTimeTreeWizardForm) delete FTimeTreeWizardForm.data();
    window = factory.NewTimeTreeWizardForm(this, *FTimeTreeWizard);
    if (!window) return;
    FTimeTreeWizardForm = window->Widget();
    if (row->HideTreeLoading) window->HideTreeLoading();
    // The tray entry gets its close-data button either unconditionally or, for cbWithSequenceData,
    // when sequence data is loaded at this moment.
    const bool closeData = row->CloseDataButton == cbShown ||
                           (row->CloseDataButton == cbWithSequenceData && FRouter->HasSequenceData());
    AddWindowToTray(FTimeTreeWizardForm, closeData);
    pack.AddProcessType(row->ProcessType);
    pack.CommandCaption = caption;
    // The wizard is handed the address of a local, so pack has to stay alive until the pointer is
    // cleared at the end. The early returns above come before this line and leave nothing to
    // clear; an exception after it is caught and still reaches the clearing.
    FTimeTreeWizard->SetProcessPack(&pack);
    if (!row->SettingsRightAfterCreate) ApplyWizardSettings(*FTimeTreeWizard, row->Settings);
    // With sequences already loaded the wizard can skip ahead: the analysis info is filled in
    // first, then the data step is marked as done where tree loading is hidden, and the window
    // opens at the settings step or at step 0.
    if (FRouter->HasSequenceData() && row->DataStep != tdNone) {
      FTimeTreeWizard->InitAnalysisInfo();
      if (row->HideTreeLoading) window->MarkSequenceDataStepChecked();
      window->SetWizardStep(row->DataStep == tdInitSettingsStep ? kTimeTreeSettingsStep : 0);
    }
    window->ShowModal();
    FTimeTreeWizardForm = nullptr;
  } catch (const std::exception& e) {
    WizardMessage(row->ErrorPrefix + std::string(e.what()));
  }
  // The request goes now: the wizard forgets it first.
  if (FTimeTreeWizard) FTimeTreeWizard->SetProcessPack(nullptr);
}

// The wizard object stays in its field after the window has closed; it goes here or when the next
// run replaces it.
void TOrvaForm::FreeTimeTreeWizard() { FTimeTreeWizard.reset(); }

// ---- the IQ-TREE wizard ----

void TOrvaForm::RunIQTreeWizardAction(bool modelSelection, QAction* sender) {
  // Having some data is not enough, since distance data would pass the first check. The second
  // must also come before the counts are read below, where the data pointer is used without a
  // test.
  if (!FRouter->EnsureDataForAnalysis()) return;
  if (!FRouter->HasSequenceData()) {
    WizardMessage("Maximum Likelihood tree construction requires sequence data.");
    return;
  }
  const TD_InputSeqData* data = D_InputSeqData();
  const std::string refusal = IQTreeDataRefusal(data->NoOfTaxa, data->NoOfSites, data->IsNuc || data->IsAmino);
  if (!refusal.empty()) {
    WizardMessage(refusal);
    return;
  }
  const TMainWizardFactory& factory = MainWizardFactory();
  if (!factory.NewAnalysisWizard || !factory.NewAnalysisWizardForm) return;  // not built in
  TProcessPack pack;
  try {
    FAnalysisWizard = factory.NewAnalysisWizard();
    if (!FAnalysisWizard) return;
    if (FAnalysisWizardForm) delete FAnalysisWizardForm.data();
    IMainWizardWindow* window = factory.NewAnalysisWizardForm(this, *FAnalysisWizard);
    if (!window) return;
    FAnalysisWizardForm = window->Widget();
    AddWindowToTray(FAnalysisWizardForm, true);
    pack.AddProcessType(ppMLIQTree);
    pack.CommandCaption = sender ? ToStdString(sender->text()) : std::string();
    FAnalysisWizard->SetProcessPack(&pack);
    FAnalysisWizard->SetAnalysisType(dtdoMLIQTree);
    FAnalysisWizard->SetWizardMode(4);
    FAnalysisWizard->SetModelSelection(modelSelection);
    // Model selection and tree inference exclude each other: true gives selection without a tree,
    // false a tree without selection.
    FAnalysisWizard->SetTreeInference(!modelSelection);
    FAnalysisWizard->InitAnalysisInfo();
    window->SetWizardStep(0);
    window->ShowModal();
    FAnalysisWizardForm = nullptr;
  } catch (const std::exception& e) {
    WizardMessage(kAnalysisErrorPrefix + std::string(e.what()));
  }
  // Reached after a normal close and after a caught error alike; pack dies with this function and
  // must not stay referenced.
  if (FAnalysisWizard) FAnalysisWizard->SetProcessPack(nullptr);
}

// ---- gene duplications ----

void TOrvaForm::GeneDupsActionExecute() {
  if (!FRouter->ConfirmActiveDataUse()) return;
  try {
    FreeGeneDupsWizardForm();
    const auto& make = MainWizardFactory().NewGeneDupsWizardForm;
    if (!make) return;  // not built in
    // The form gets a callback to CloseGeneDupsWizard instead of closing itself. It is shown
    // without blocking, so this method returns while the window is open, and the field keeps track
    // of it.
    FGeneDupsWizardForm = make(this, FCommandHost, [this] { CloseGeneDupsWizard(); });
    if (FGeneDupsWizardForm) FGeneDupsWizardForm->show();
  } catch (const std::exception& e) {
    WizardMessage(std::string("Oh no! An error has occurred: ") + e.what());
  }
}

void TOrvaForm::CloseGeneDupsWizard() {
  // Releases the window: hidden now, freed once the window's own Cancel handler has returned.
  if (!FGeneDupsWizardForm) return;
  // The field is emptied first, so a second call finds nothing to do and a new form can be made
  // before the old one is really gone.
  QWidget* form = FGeneDupsWizardForm;
  FGeneDupsWizardForm = nullptr;
  form->hide();
  form->deleteLater();
}

// Deletes at once, unlike CloseGeneDupsWizard, so it must not be called from a handler of the form
// itself.
void TOrvaForm::FreeGeneDupsWizardForm() {
  if (FGeneDupsWizardForm) delete FGeneDupsWizardForm.data();
}

// ---- compositions ----

void TOrvaForm::RunCompositionAction(const std::string& action) {
  const TCompositionRow* row = FindCompositionRow(action);
  if (!row || !FRouter->EnsureDataForAnalysis()) return;
  TD_InputSeqData* data = D_InputSeqData();
  const auto* shown = dynamic_cast<const TVS_SeqDataExplorer*>(InstalledSeqDisplayState());
  TCompositionDataState s;
  s.HasSequenceData = FRouter->HasSequenceData();
  s.HasNucleotideData = FRouter->HasNucleotideData();
  s.HasCodingNucData = FRouter->HasCodingNucData();
  s.HasAminoAcidData = data && data->IsAmino;
  s.Translated = shown && shown->Translated;
  // An empty text means the report may run; otherwise it is the message for the user. The state
  // gathered above is all the check sees besides the row's test.
  const std::string refusal = CompositionRefusal(row->Test, s);
  if (!refusal.empty()) {
    WizardMessage(refusal);
    return;
  }
  std::string fileName = FRouter->GetDataFileNameOnly() + row->FileSuffix;
  // The choice between highlighted and other sites is hidden when no explorer is installed or it
  // highlights nothing.
  const bool hideSites = !(shown && shown->HighlightsSites());
  int sites = 0;
  int type = 1;
  if (AskCompositionOutput) {
    type = AskCompositionOutput(fileName, hideSites, kCompositionDefaultExportType, sites);
  } else {
    TWriteOutputDlg dlg(this);
    type = dlg.PromptUserForOutput(fileName, hideSites, kCompositionDefaultExportType);
    // Sites is coded 0 for all, 1 for highlighted and 2 for unhighlighted ones, the same code
    // AskCompositionOutput reports when it stands in for the dialog.
    sites = dlg.GetUseHighlightedSites() ? 1 : dlg.GetUseUnhighlightedSites() ? 2 : 0;
  }
  if (type <= 1) return;  // cancelled
  try {
    // Has to live until the report is done: the flags set below are stored in this state. If
    // anything throws, unwinding puts the former state back before the catch shows its message.
    TScopedExplorerState scoped;
    TVS_SeqDataExplorer& state = scoped.State();
    const int output = StatOutputOfExportType(type);
    if (output < 0) throw EOrvaError("Invalid export type");
    state.SetStatOutput(static_cast<TStatOutput>(output));
    // Two flags carry three choices: 1 gives true and false, 0 gives false and true, and 2 leaves
    // both false, meaning the unhighlighted sites.
    state.UseOnlyHighlighted = sites == 1;
    state.UseAllSelected = sites == 0;
    std::vector<std::string> lines;
    ComputeComposition(*data, row->Kind, lines, fileName);
    // For these types the report has already written the workbook, and what remains is to open it
    // if the system has a program for it. The amino acid report is opened only if its file really
    // exists.
    if (IsShownSpreadsheetType(type)) {
      if (HasAssociatedApplication(".xls") && (row->Test != ctAminoAcid || QFileInfo::exists(ToQString(fileName))))
        OpenFileWithAssociatedApp(fileName);
    } else if (type == 2) {
      ResultWindows().ShowStringsInEditor(lines, row->EditorTitle, true);
    } else if (type == 3) {
      // Written whole or not at all. The saved spreadsheet and CSV types were written by the
      // report itself, which a text copy must not replace.
      TAtomicFile file(fileName);
      for (const std::string& line : lines) file.Write(line + "\n");
      file.Commit();
    }
  } catch (const std::exception& e) {
    WizardMessage(row->ErrorPrefix + std::string(e.what()));
  }
}

// ---- aligner option files ----

void TOrvaForm::RunAlignerOptionsAction(const std::string& action) {
  const TAlignerOptionsRow* row = nullptr;
  for (const TAlignerOptionsRow& r : AlignerOptionsRows())
    if (action == r.Action) row = &r;
  if (!row) return;
  try {
    // Made on first use and kept for later commands. The manager is built on a reference to the
    // dialog, so the dialog comes first. Testing the manager means that a failed construction is
    // tried again next time.
    if (!FToolOptionsManager) {
      FToolOptionsDialog = std::make_unique<TAppOptions>();
      FToolOptionsManager = std::make_unique<TApplinkOptionsManager>(*FToolOptionsDialog);
    }
    // A codon row asks for coding options whatever the loaded data is; other rows follow the
    // data's own type.
    const TSnTokenCode dataType = row->Codons ? snCoding : FRouter->DataType();
    // SaveAlignerOptions, when set, takes over the saving from the manager.
    if (SaveAlignerOptions)
      SaveAlignerOptions(*FToolOptionsManager, row->Tool, dataType);
    else
      FToolOptionsManager->SaveOptionsFile(row->Tool, dataType);
  } catch (const std::exception& e) {
    WizardMessage(kAlignerOptionsErrorPrefix + std::string(e.what()));
  }
}

}  // namespace orva
