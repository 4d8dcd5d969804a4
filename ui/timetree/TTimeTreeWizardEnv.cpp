/*
 * Connects the timetree wizard to the program's dialogs, active data and analysis launchers.
 * TimeTreeWizardEnv hands out the installed environment or, without one, the Qt environment built
 * here, which reaches the windows through hooks that must be set before use. The launch methods
 * repack the wizard's run into the form its launcher takes, so the caller's Run is given up on the
 * way. Calibration editors are tied to a wizard by LinkCalibrationEditor and must be untied again
 * before the wizard goes, because they hold plain pointers and callbacks into it.
 */
#include "ui/timetree/TTimeTreeWizardEnv.h"

#include <QApplication>
#include <QStringList>

#include "analysis/options/IAnalysisPrefs.h"
#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/ITreeLoader.h"
#include "dispatch/MDatamonkeyUpload.h"
#include "dispatch/MTreeLoaders.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "dispatch/ProcessTreeCmds.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/timetree/MTimeTreeValidation.h"
#include "tree/MTreeList.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TSelectOutgroupTaxaDlg.h"
#include "ui/timetree/TCalibrationDlg.h"
#include "ui/timetree/TTimeTreeWizard.h"

namespace orva {

namespace {

TTimeTreeWizardEnv* gInstalled = nullptr;

// What completes the sentence, so it has to start with a verb: "open the calibration editor" gives
// "This build cannot open the calibration editor."
[[noreturn]] void Missing(const char* What) {
  throw EOrvaError(std::string("This build cannot ") + What + ".");
}

// A likelihood run with its own copy of the request, holding the wizard's run state and progress.
std::unique_ptr<TMLRun> ToMLRun(std::unique_ptr<TAnalysisRun>& Run) {
  auto ml = std::make_unique<TMLRun>();
  // The request is copied while the info still points at the old one; without a request the run
  // keeps a default one.
  if (Run->Info->MyProcessPack) ml->Request = *Run->Info->MyProcessPack;
  ml->Info = std::move(Run->Info);
  ml->Progress = std::move(Run->Progress);
  // The info now points into the object that owns it. Handing on the unique_ptr keeps that address
  // valid, whereas moving or copying the TMLRun itself would not.
  ml->Info->SetMyProcessPack(&ml->Request);
  Run.reset();
  return ml;
}

// The user tree as the likelihood launchers import it: the run's tree list as Newick text.
void KeepUserTreeText(TAnalysisInfo& Info) {
  // A text already present wins over the tree list, and only the first tree is written. It has to
  // run before ToMLRun, which takes the info out of Run.
  if (!Info.UserTreeNewick.empty() || !Info.MyOriTreeList || Info.MyOriTreeList->Count() == 0) return;
  Info.UserTreeNewick = Info.MyOriTreeList->OutputNewickTree(0, true, false, 0);
}

}  // namespace

TTimeTreeWizardEnv& TimeTreeWizardEnv() { return gInstalled ? *gInstalled : TimeTreeWizardQtEnv(); }

TTimeTreeWizardQtEnv& TimeTreeWizardQtEnv() {
  static TTimeTreeWizardQtEnv env;
  return env;
}

// Env is not owned and must stay alive while installed or used by a wizard. The returned pointer
// lets the caller put the former environment back; null selects the Qt one again.
TTimeTreeWizardEnv* SetTimeTreeWizardEnv(TTimeTreeWizardEnv* Env) {
  TTimeTreeWizardEnv* previous = gInstalled;
  gInstalled = Env;
  return previous;
}

ICommandHost& TTimeTreeWizardQtEnv::Host() {
  // Both an unset hook and a hook that returns null end in the same exception, so callers get a
  // usable reference or none at all.
  ICommandHost* host = CommandHost ? CommandHost() : nullptr;
  if (!host) Missing("start analyses from the timetree wizard");
  return *host;
}

std::unique_ptr<ITreeLoader> TTimeTreeWizardQtEnv::NewTreeLoader() { return std::make_unique<TGuiTreeLoader>(); }

bool TTimeTreeWizardQtEnv::ShowTaxaGpsOutgroupPage(TAnalysisInfo& Info) { return Host().SelectOutgroupTaxa(Info); }

bool TTimeTreeWizardQtEnv::ActiveDataHaveOutgroup() {
  const TAllOtuInfo* otus = GetActiveOtuInfos();
  return otus && otus->HasOutgroupMembers();
}

bool TTimeTreeWizardQtEnv::SelectOutgroupTaxa(const std::vector<std::string>& Names, std::vector<std::string>& Outgroup,
                                              std::vector<std::string>& Ingroup) {
  TSelectOutgroupTaxaDlg dlg(QApplication::activeWindow());
  QStringList names;
  for (const auto& n : Names) names << ToQString(n);
  dlg.SetTaxa(names);
  // On cancel the two output lists are left as the caller passed them.
  if (dlg.exec() != QDialog::Accepted) return false;
  Outgroup.clear();
  Ingroup.clear();
  for (const QString& n : dlg.OutgroupTaxa()) Outgroup.push_back(ToStdString(n));
  for (const QString& n : dlg.IngroupTaxa()) Ingroup.push_back(ToStdString(n));
  return true;
}

bool TTimeTreeWizardQtEnv::SelectRootInTreeExplorer(TTreeList& List, std::vector<std::string>& OutgroupTaxa) {
  if (!RootSelectionExplorer) Missing("choose a root in a tree explorer");
  return RootSelectionExplorer(List, OutgroupTaxa);
}

QWidget* TTimeTreeWizardQtEnv::OpenCalibrationHost(TTimeTreeWizard& Wizard, TAnalysisInfo& Info,
                                                   TCalibrationCategory Category) {
  if (!CalibrationHost) Missing("open the calibration editor");
  return CalibrationHost(Wizard, Info, Category);
}

void TTimeTreeWizardQtEnv::DetachCalibrationHost(QWidget* HostWindow, TTimeTreeWizard& Wizard) {
  if (!HostWindow) return;
  // Without a detach hook the window stays open and just its calibration editors are cut loose
  // from the wizard.
  if (CalibrationHostDetach)
    CalibrationHostDetach(HostWindow, Wizard);
  else
    UnlinkCalibrationEditors(*HostWindow, Wizard);
}

// Prepares an editor for one run and shows it last, when every link is in place. Info, its tree
// list and Wizard are held by address, so they must live until the editor is unlinked or
// destroyed.
void LinkCalibrationEditor(TCalibrationDlg& Editor, TTimeTreeWizard& Wizard, TAnalysisInfo& Info,
                           TCalibrationCategory Category) {
  // Emptied first: the set-up below gives the editor the run's tree, which a reset would drop.
  Editor.ResetDialog();
  Editor.ClearCalibrations();
  Editor.SetDialogMode(0);
  Editor.SetCalibrationCategory(Category == ccSamplingTime ? 1 : 0);
  Editor.SetAnalysisInfo(&Info);
  TTreeList* list = Info.MyOriTreeList.get();
  if (list) Editor.SetTreeList(*list);
  // Without a tree list the callback returns false for every calibration, because there are no
  // nodes to resolve it against.
  Editor.SetFinalizeCalibration([list](TCalibrationTime& c) { return list && FinalizeCalibration(*list, c); });
  Editor.SetTimeTreeWizard(&Wizard);
  Editor.SetOnCloseEditor([&Wizard] { Wizard.CloseCalibrationEditor(); });
  Editor.show();
}

void UnlinkCalibrationEditor(TCalibrationDlg& Editor, const TTimeTreeWizard& Wizard) {
  // An editor that has meanwhile been linked to another wizard keeps its links. The comparison
  // uses the interface pointer, the type the editor stores.
  if (Editor.TimeTreeWizard() != static_cast<const ICalibrationEditorWizard*>(&Wizard)) return;
  Editor.SetTimeTreeWizard(nullptr);
  Editor.SetOnCloseEditor(nullptr);
  Editor.SetFinalizeCalibration(nullptr);
}

void UnlinkCalibrationEditors(QWidget& Host, const TTimeTreeWizard& Wizard) {
  QList<TCalibrationDlg*> editors = Host.findChildren<TCalibrationDlg*>();
  // findChildren searches below Host but leaves out Host itself, so a host that is an editor is
  // added separately.
  if (auto* self = qobject_cast<TCalibrationDlg*>(&Host)) editors << self;
  for (TCalibrationDlg* e : editors) UnlinkCalibrationEditor(*e, Wizard);
}

bool TTimeTreeWizardQtEnv::GetAnalysisOptions(TAnalysisInfo& Info, TDistTreeDlgOption Operation,
                                              const std::string& TreeFile) {
  // Stored first so the options shown next refer to this tree file; codon selection passes an
  // empty name, which replaces one left by an earlier run.
  AnalysisPrefs().Model().SetUserTreeFile(TreeFile);
  // A missing host is no error here, unlike in Host(): the info then supplies the options itself.
  ICommandHost* host = CommandHost ? CommandHost() : nullptr;
  return host ? host->GetAnalysisOptions(Info, Operation) : Info.GetAnalysisOptions(Operation);
}

void TTimeTreeWizardQtEnv::PrepareTaxaAndGroups(TAnalysisInfo& Info, TDistTreeDlgOption Operation) {
  Info.PrepareTaxaAndGroups(Operation);
}

std::vector<std::string> TTimeTreeWizardQtEnv::ActiveTaxaNames() {
  // No active data gives an empty list. Null entries are skipped, so there may be fewer names than
  // NoOfOtus() and an index here need not match the taxon index.
  std::vector<std::string> names;
  if (const TAllOtuInfo* otus = GetActiveOtuInfos())
    for (int i = 0; i < otus->NoOfOtus(); ++i)
      if (const TOtuInfo* otu = otus->Otu(i)) names.push_back(otu->Name);
  return names;
}

void TTimeTreeWizardQtEnv::PrepareDataForMLAnalysis(TAnalysisInfo& Info) {
  TD_InputSeqData* data = D_InputSeqData();
  if (!data) throw EOrvaError("No sequence data are active.");
  int sites = 0, seqs = 0;
  data->PrepareDataForMLAnalysis(Info.DataPrepRequest(), Info.MySeqStrings, sites, seqs);
  // The counts are stored only after the preparation returns, so an exception there leaves the
  // info's old counts.
  Info.NoOfSites = sites;
  Info.NoOfSeqs = seqs;
}

void TTimeTreeWizardQtEnv::PrepareDataForDistAnalysis(TAnalysisInfo& Info) {
  // Distances need the distance options the preferences give.
  if (!Info.MyDistPack) throw EOrvaError("The analysis options hold no distance options.");
  PrepareRunForDistances(Info, Host());
}

bool TTimeTreeWizardQtEnv::WarnIfMLMemoryInsufficient(TAnalysisInfo& Info) {
  // The qualified name reaches the free function; unqualified, the call would find this member and
  // recurse.
  return orva::WarnIfMLMemoryInsufficient(Info);
}

void TTimeTreeWizardQtEnv::LaunchRelTimeBLensAnalysis(std::unique_ptr<TAnalysisRun>& Run) {
  TTreeList& list = *Run->Info->MyOriTreeList;
  // Checked while Run still belongs to the caller, so an exception here leaves the run in place.
  // The list must exist and hold a tree.
  CheckTimetreeOutgroup(*list.Items(0), list.OTUNames);
  list.Items(0)->SetisStats(true);
  LaunchRelTimeBLenThread(std::move(Run), Host());
}

void TTimeTreeWizardQtEnv::LaunchRelTimeBLensWithCalibrations(std::unique_ptr<TAnalysisRun>& Run,
                                                              TCalibrations& Calibrations) {
  TAnalysisInfo& info = *Run->Info;
  TTreeList& list = *info.MyOriTreeList;
  CheckTimetreeOutgroup(*list.Items(0), list.OTUNames);
  list.Items(0)->SetisStats(true);
  // The calibrated launch takes its taxon names from the tree, so they match the tree's own taxon
  // order.
  info.MyTaxaNames = list.OTUNames;
  LaunchValidatedRelTimeBLenThread(std::move(Run), Calibrations, Host());
}

void TTimeTreeWizardQtEnv::LaunchCorrTestBLensAnalysis(std::unique_ptr<TAnalysisRun>& Run) {
  TTreeList& list = *Run->Info->MyOriTreeList;
  CheckTimetreeOutgroup(*list.Items(0), list.OTUNames);
  list.Items(0)->SetisStats(true);
  LaunchCorrTestBLenThread(std::move(Run), Host());
}

void TTimeTreeWizardQtEnv::LaunchRelTimeMLAnalysis(std::unique_ptr<TAnalysisRun>& Run) {
  // The host is fetched before Run is taken apart; if there is none, the exception leaves the
  // caller's run whole. The other likelihood launches keep the same order.
  ICommandHost& host = Host();
  KeepUserTreeText(*Run->Info);
  std::unique_ptr<TMLRun> ml = ToMLRun(Run);
  // Built from ml->Info because ToMLRun has already emptied Run.
  ml->Analyzer = RootedUserTreeAnalyzer(*ml->Info);
  orva::LaunchRelTimeMLThread(ml, host);
}

void TTimeTreeWizardQtEnv::LaunchRelTimeMLWithSampleTimes(std::unique_ptr<TAnalysisRun>& Run,
                                                          const TDivTimesArray& /*Times*/) {
  // The launcher reads the tip dates from the run's calibrations itself.
  ICommandHost& host = Host();
  KeepUserTreeText(*Run->Info);
  std::unique_ptr<TMLRun> ml = ToMLRun(Run);
  orva::LaunchRelTimeMLSampleTimesThread(ml, host);
}

void TTimeTreeWizardQtEnv::LaunchRelTimeMLWithTimeConstraints(std::unique_ptr<TAnalysisRun>& Run,
                                                              const TDivTimesArray& /*MinTimes*/,
                                                              const TDivTimesArray& /*MaxTimes*/) {
  // The launcher reads the bounds from the run's calibrations itself.
  ICommandHost& host = Host();
  KeepUserTreeText(*Run->Info);
  std::unique_ptr<TMLRun> ml = ToMLRun(Run);
  orva::LaunchAnchoredRelTimeMLThread(ml, host);
}

void TTimeTreeWizardQtEnv::LaunchRelTimeLSAnalysis(std::unique_ptr<TAnalysisRun>& Run) {
  ICommandHost& host = Host();
  // The least-squares launch has its own run type and no separate request copy; info and progress
  // move over and the empty shell is dropped.
  auto dist = std::make_unique<TDistTreeRun>();
  dist->Info = std::move(Run->Info);
  dist->Progress = std::move(Run->Progress);
  Run.reset();
  ComputeDistancesAndLaunchRelTimeLS(std::move(dist), host);
}

void TTimeTreeWizardQtEnv::LaunchCorrTestMLAnalysis(std::unique_ptr<TAnalysisRun>& Run) {
  ICommandHost& host = Host();
  KeepUserTreeText(*Run->Info);
  std::unique_ptr<TMLRun> ml = ToMLRun(Run);
  ml->Analyzer = RootedUserTreeAnalyzer(*ml->Info);
  orva::LaunchCorrTestMLThread(ml, host);
}

void TTimeTreeWizardQtEnv::LaunchEpAnalysis(std::unique_ptr<TAnalysisRun>& Run) {
  ICommandHost& host = Host();
  KeepUserTreeText(*Run->Info);
  std::unique_ptr<TMLRun> ml = ToMLRun(Run);
  orva::LaunchEpThread(ml, host);
}

void TTimeTreeWizardQtEnv::SubmitCodonSelectionToDatamonkey(std::unique_ptr<TAnalysisRun>& Run) {
  std::unique_ptr<TAnalysisInfo> info = std::move(Run->Info);
  std::unique_ptr<TRuntimeProgress> progress = std::move(Run->Progress);
  Run.reset();
  // The info keeps a plain pointer to the progress object. It is taken before the move below,
  // which would leave progress null, and stays valid because moving a unique_ptr does not relocate
  // the object.
  info->ProgressWindow = progress.get();
  orva::SubmitCodonSelectionToDatamonkey(std::move(info), std::move(progress));
}

}  // namespace orva
