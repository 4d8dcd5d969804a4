// Likelihood RelTime and CorrTest: the command, the analyser of the user tree, the calibrations,
// and the four launchers of the timetree threads.
#include "analysis/options/MEngineSettings.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/MCommandMessages.h"
#include "dispatch/MModelFactory.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "dispatch/ProcessTreeCmds.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/timetree/threads/MRelTimeMLThreads.h"
#include "tree/MCalibrationData.h"
#include "tree/ICalibrationsValidator.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

// What the calibrations read of the run while they are loaded and checked.
class TRunCalibrationInfo final : public ICalibrationAnalysisInfo {
 public:
  // Keeps a reference, not a copy, so the TAnalysisInfo must outlive this object.
  explicit TRunCalibrationInfo(const TAnalysisInfo& Info) : FInfo(Info) {}
  int NoOfTaxa() const override { return FInfo.NoOfSeqs; }
  const TTreeList* MyOriTreeList() const override { return FInfo.MyOriTreeList.get(); }

 private:
  const TAnalysisInfo& FInfo;
};

// Loads the calibration file onto the run's tree list; "Failed to load calibrations" when the
// file cannot be read, with the reader's reason when it does not parse.
void LoadRunCalibrations(TAnalysisInfo& Info, const std::string& FileName) {
  auto set = std::make_unique<TCalibrations>(NewCalibrationsValidator());
  TRunCalibrationInfo access(Info);
  // access is a local that is destroyed before set, so the pointer is withdrawn on the failure
  // path as well as after a load. A set handed to Info with it still in place would point at a
  // dead object.
  set->SetInfo(&access);
  bool loaded = false;
  try {
    loaded = set->LoadFromFile(FileName);
  } catch (const std::exception& e) {
    // The reader says where the file is wrong.
    set->SetInfo(nullptr);
    throw EOrvaError(std::string("Failed to load calibrations: ") + e.what());
  }
  set->SetInfo(nullptr);
  if (!loaded) throw EOrvaError("Failed to load calibrations");
  // The user tree must already be in MyOriTreeList: the set is resolved against the list, then its
  // node ids against the first tree. This comes before the hand-over, so an exception here leaves
  // the calibrations in Info as they were.
  ResolveCalibrations(*Info.MyOriTreeList, *set);
  ResolveCalibrationNodeIds(*Info.MyOriTreeList->Items(0), *set);
  // Info takes the raw pointer together with the function that deletes it, so set has to release
  // it here or it would be freed twice.
  Info.MyCalibrations.reset(set.release(), {[](TCalibrations* c) { delete c; }, nullptr});
  Info.CalibrationCount = [](const TCalibrations& c) { return c.GetCount(); };
}

// The launch shared by the four: the thread's settings, its terminator, the run's mark and the
// start. On a failure the run's parts are freed with the locals.
void StartRelTimeThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host, std::unique_ptr<TRelTimeMLThread> Thread,
                        TRelTimeTerminator::THandler Handler) {
  // info, t and progress are taken before their owners are moved. The objects stay where they are
  // on the heap, so info and progress remain usable after SetRun has emptied Run.
  TAnalysisInfo& info = *Run->Info;
  TRelTimeMLThread& t = *Thread;
  t.AnalysisInfo = &info;
  t.OptimizeAll = true;
  t.SetMergeRates(info.MergeRates);
  t.Calls = AnalyzerTimetreeCalls();
  t.ModelFactory = [](TAnalysisInfo& m, const TCheckCancelFunc& f) { return CreateSubstitutionModel(m, f); };
  TRuntimeProgress* progress = Run->Progress.get();
  t.SetProgressDlg(progress);
  if (progress) {
    t.OnSubProgress = progress->AddProgressBar("Initializing", 0).CheckCancel;
    progress->SetThread(&t);
  }
  t.ShowProgress = true;
  auto terminator = std::make_unique<TRelTimeTerminator>(info.InitialUsrOperation, Handler, Host);
  TRunMark mark = RunningAnalyses().RaiseForThreads(info.NumThreads, true);
  // From here Run is empty for the caller, and a failed start leaves its Run.reset() nothing to
  // free. The terminator now owns the run, and with it the progress window that StartRunThread
  // detaches from the thread on a failure.
  terminator->SetRun(std::move(Run));
  std::unique_ptr<IThreadTerminator> done = std::move(terminator);
  StartRunThread(std::move(Thread), done, mark, progress);
}

// An unrooted user tree is rooted on its outgroup, which it must have.
void RootOnOutgroupOrRefuse(TAnalysisInfo& Info, const char* Analysis) {
  // A tree that is already rooted passes without an outgroup. The refusal is thrown, and the
  // launchers turn it into a message.
  if (Info.MyOriTreeList->isRooted) return;
  if (!Info.OutgroupDefined())
    throw EOrvaError(std::string("No outgroup has been defined but it is required for the ") + Analysis + " analysis");
  RootUserTreeOnOutgroup(Info);
}

// The first tree gets standard errors, the list branch lengths, as the calibrated threads read them.
void PrepareCalibratedTree(TAnalysisInfo& Info) {
  TTreeList& list = *Info.MyOriTreeList;
  if (!list.isBLen()) list.SetisBLen(true);
  list.Items(0)->SetisSE(true);
}

void ShowLaunchError(const std::string& Prefix, const std::exception& E) {
  MessageDlg(Prefix + E.what(), mtError, {mbOK});
}

}  // namespace

// The analyser moves out of the run into the thread. Errors end here with a message and the run
// freed, so on return Run is empty whether or not the thread was started.
void LaunchRelTimeMLThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host) {
  try {
    RootOnOutgroupOrRefuse(*Run->Info, "timetree");
    StartRelTimeThread(Run, Host, std::make_unique<TRelTimeMLThread>(std::move(Run->Analyzer)),
                       TRelTimeTerminator::rhRelTimeML);
  } catch (const std::exception& e) {
    ShowLaunchError("Oh no! An error has occurred: ", e);
    Run.reset();
  }
}

void LaunchCorrTestMLThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host) {
  try {
    RootOnOutgroupOrRefuse(*Run->Info, "corrtest");
    StartRelTimeThread(Run, Host, std::make_unique<TCorrTestMLThread>(std::move(Run->Analyzer)),
                       TRelTimeTerminator::rhCorrTest);
  } catch (const std::exception& e) {
    ShowLaunchError("Oh no! An error has occurred: ", e);
    Run.reset();
  }
}

void LaunchRelTimeMLSampleTimesThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host) {
  try {
    TAnalysisInfo& info = *Run->Info;
    RootUserTreeOnOutgroup(info);
    // MyCalibrations must have been filled before this launcher is called, as it is used without a
    // test. The set is validated before its sample times are read into the thread.
    ValidateRunCalibrations(info, *info.MyCalibrations.get());
    auto thread = std::make_unique<TRelTimeMLThread>();
    info.MyCalibrations.get()->GetSampleTimes(thread->SampleTimes, info.MyTaxaNames);
    PrepareCalibratedTree(info);
    Run->Analyzer.reset();  // the thread fits its own
    StartRelTimeThread(Run, Host, std::move(thread), TRelTimeTerminator::rhRelTimeML);
  } catch (const std::exception& e) {
    ShowLaunchError("Oh no! An error occurred when launching the analysis: ", e);
    Run.reset();
  }
}

// Does no rooting of its own: the command has already put the user tree through
// RootUserTreeOnOutgroup when it built the analyser. The calibrations are turned into two arrays,
// the lower and the upper times, which are set on the thread before it starts.
void LaunchAnchoredRelTimeMLThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host) {
  try {
    TAnalysisInfo& info = *Run->Info;
    PrepareCalibratedTree(info);
    ValidateRunCalibrations(info, *info.MyCalibrations.get());
    auto thread = std::make_unique<TAnchoredRelTimeMLThread>();
    TDivTimesArray minTimes, maxTimes;
    info.MyCalibrations.get()->GetMinMaxTimes(minTimes, maxTimes, false, info.NoOfSeqs);
    thread->SetMinTimes(minTimes);
    thread->SetMaxTimes(maxTimes);
    Run->Analyzer.reset();
    StartRelTimeThread(Run, Host, std::move(thread), TRelTimeTerminator::rhRelTimeML);
  } catch (const std::exception& e) {
    ShowLaunchError("Oh no! An error has occurred: ", e);
    Run.reset();
  }
}

// The order matters: the tree is imported, then rooted, then copied, so the analyser and the list
// in Info share the same root. The analyser gets its own tree, but its OtuNames points into Info,
// which must therefore outlive it.
std::unique_ptr<TMLTreeAnalyzer> RootedUserTreeAnalyzer(TAnalysisInfo& Info) {
  auto model = CreateSubstitutionModel(Info, TCheckCancelFunc());
  ImportUserTreeWithOutgroup(Info);
  RootUserTreeOnOutgroup(Info);
  auto tree = std::make_unique<TTreeData>(Info.NoOfSeqs, true, false, false);
  tree->Assign(*Info.MyOriTreeList->Items(0));
  // Set on the copy only; the user tree in Info keeps its own flag.
  tree->SetisBLen(true);
  auto analyzer = std::make_unique<TMLTreeAnalyzer>(std::make_unique<TSeqStrings>(Info.MySeqStrings), std::move(tree),
                                                    std::move(model), EngineSettingsOf(Info));
  analyzer->OtuNames = &Info.MyTaxaNames;
  return analyzer;
}

void ProcessMLRelTimeCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host) {
  auto run = std::make_unique<TMLRun>();
  try {
    // The run keeps its own copy of the request, and InitRun gets the address of that copy,
    // because the run goes on in a thread after this function has returned and the caller's pack
    // may be gone.
    run->Request = ProcessPack;
    run->InitRun(&run->Request, Operation, "", "");
    TAnalysisInfo& info = *run->Info;
    info.SetComputeMinMax(!ProcessPack.ContainsProcessType(ppSkipMinMax));
    if (!Host.GetAnalysisOptions(info, Operation)) return;
    TRuntimeProgress& progress = *run->Progress;
    progress.AddRunStatusInfo("Status", "Preparing data");
    progress.Show();
    TD_InputSeqData* data = Host.ActiveSeqData();
    if (!data) throw EOrvaError("No sequence data are active.");
    info.MySeqStrings.clear();
    info.MySeqStringLists.clear();
    int sites = 0, seqs = 0;
    data->PrepareDataForMLAnalysis(info.DataPrepRequest(), info.MySeqStrings, sites, seqs);
    info.NoOfSites = sites;
    info.NoOfSeqs = seqs;
    progress.AddAnalysisOptions("No. of Seqs", std::to_string(info.NoOfSeqs));
    progress.AddAnalysisOptions("No. of Sites", std::to_string(info.NoOfSites));
    // Checked before a tree is loaded, so a run that could not be rooted stops early.
    if (!info.OutgroupDefined()) throw EOrvaError("The timetree analysis requires that an outgroup be defined");
    CheckMLSizes(info);
    if (!Host.LoadUserTreeFile(info, Operation, true, ttNJ)) return;

    // Has to come before the calibrations: it imports and roots the user tree, and
    // LoadRunCalibrations ties them to the nodes of that tree.
    run->Analyzer = RootedUserTreeAnalyzer(info);

    const std::string calibrations = ProcessPack.CalibrationFile;
    if (!calibrations.empty()) {
      info.CalibrationFile = calibrations;
      LoadRunCalibrations(info, calibrations);
      bool divTimes = false, sampleTimes = false;
      info.MyCalibrations.get()->GetCalibrationKinds(divTimes, sampleTimes);
      // Divergence times decide: a file that holds both kinds takes the anchored path, and the
      // sample-time path is left for files without them.
      if (divTimes)
        LaunchAnchoredRelTimeMLThread(run, Host);
      else
        LaunchRelTimeMLSampleTimesThread(run, Host);
    } else if (Operation == dtdoCorrTestML) {
      LaunchCorrTestMLThread(run, Host);
    } else {
      LaunchRelTimeMLThread(run, Host);
    }
  } catch (const EOrvaError& e) {
    // run is tested because a launcher empties it, either by handing it to the terminator or by
    // freeing it after an error.
    if (run && run->Progress) run->Progress->Hide();
    ShowErrorMessage(e);
  } catch (const std::exception& e) {
    if (run && run->Progress) run->Progress->Hide();
    ShowErrorMessage(EOrvaError(e.what()));
  }
}

}  // namespace orva
