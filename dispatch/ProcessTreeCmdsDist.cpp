// The distance-tree entries: from sequences (distances computed here) and from a distance matrix.
#include <new>

#include "analysis/options/MEngineSettings.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/MCommandMessages.h"
#include "dispatch/MRunningAnalyses.h"
#include "dispatch/ProcessTreeCmds.h"
#include "engines/distance/MAminoDist.h"
#include "engines/distance/MBootstrapTreeThreads.h"
#include "engines/distance/MNucDist.h"
#include "engines/distance/MSynNonsynDist.h"
#include "tree/MPartitionList.h"

namespace orva {

namespace {

const char* const kUserCancelled = "User cancelled the calculation";

// Copies the list into the plain vector that ImportFromNewick takes by pointer.
std::vector<std::string> Names(const TStringList& List) { return {List.begin(), List.end()}; }

// The run's calibration file (the request's, else the run's own) loaded and finalized on the
// user tree list, one calibration at a time (Resolve: all at once).
void LoadTreeCalibrations(TDistTreeRun& Run, bool ResolveAll) {
  TAnalysisInfo& info = *Run.Info;
  std::string file = info.MyProcessPack ? info.MyProcessPack->CalibrationFile : "";
  if (file.empty()) file = info.CalibrationFile;
  // Without a file or a user tree this is a quiet no-op, so callers must set MyOriTreeList before
  // they call.
  if (file.empty() || !info.MyOriTreeList) return;
  std::unique_ptr<TCalibrations> calibrations = LoadRunCalibrations(info, file);
  if (ResolveAll) {
    ResolveCalibrations(*info.MyOriTreeList, *calibrations);
  } else {
    for (int i = 0; i < calibrations->GetCount(); ++i) FinalizeCalibration(*info.MyOriTreeList, *calibrations->GetCalibration(i));
  }
  // The run takes ownership only after the calibrations have been matched to the tree, since the
  // calls above still work on the local object.
  SetRunCalibrations(info, std::move(calibrations));
}

// The user tree step; false when the user refused (the message has been shown).
bool LoadUserTree(TDistTreeRun& Run, TDistTreeDlgOption Operation, bool TreeRequired, ICommandHost& Host,
                  TTreeList& Into) {
  // Two different failures: a refusal is reported here and returns false, while a Newick text that
  // cannot be imported raises for the caller's handler. Callers must return on false without a
  // further message.
  TAnalysisInfo& info = *Run.Info;
  if (!Host.LoadUserTreeFile(info, Operation, TreeRequired, ttNJ)) {
    MessageDlg(kUserCancelled, mtInformation, {mbOK});
    return false;
  }
  // The run's taxon names go along with the import; names must stay alive until the call below
  // returns.
  const std::vector<std::string> names = Names(info.MyTaxaNames);
  if (!Into.ImportFromNewick(info.UserTreeNewick, &names))
    throw EOrvaError("ORVA encountered a problem importing the newick file; it may not be a valid newick standard file.");
  return true;
}

// Square copy of a square matrix.
PDistanceMatrix SquareCopy(const PDistanceMatrix& D) { return D; }

// True when the run's one thread is NJ or UPGMA building a tree: they read a lower triangle
// without writing it, so the run holds no square. The tests resample and the other methods
// (and RelTime) read a square.
bool ReadsLowerTriangle(const TAnalysisInfo& Info) {
  // Without a tree pack the answer is false, which gives the square form that suits the other
  // methods. For example, NJ alone gives true, but NJ with bootstrap gives false because the
  // resampling needs a square.
  const TTreePack* pack = Info.MyTreePack.get();
  return pack && (pack->ContainsTreeType(ttNJ) || pack->ContainsTreeType(ttUPGMA)) && !pack->ContainsTreeType(ttME) &&
         !pack->ContainsTreeType(ttBootstrap) && !pack->ContainsTreeType(ttCPTest) &&
         Info.InitialUsrOperation != dtdoRelTimeLS && Info.InitialUsrOperation != dtdoOLSComputeUserTreeBLens;
}

}  // namespace

// The lower triangle is the source and whatever stood above the diagonal is overwritten: D[2][1] =
// 0.3 sets D[1][2] to 0.3. D must have full rows, so this must not be called on a matrix made as a
// lower triangle.
void ZeroDiagonalAndMirror(PDistanceMatrix& D) {
  const std::size_t n = D.size();
  for (std::size_t i = 0; i < n; ++i) {
    D[i][i] = 0;
    for (std::size_t j = 0; j < i; ++j) D[j][i] = D[i][j];
  }
}

std::unique_ptr<TSeqDistBase> CreateRunDistanceComputer(const TAnalysisInfo& Info, const TD_InputSeqData* Data) {
  const TDistPack& pack = *Info.MyDistPack;
  std::unique_ptr<TSeqDistBase> engine;
  if (pack.ContainsDistType(gdOneNuc)) {
    engine = std::make_unique<TNucDist>();
  } else if (pack.ContainsDistType(gdSynNonSyn)) {
    auto codons = std::make_unique<TSynNonsynDist>();
    // Without data the codon engine keeps the code table it was built with.
    if (Data) codons->SetCodeTable(Data->GetCodeTable());
    engine = std::move(codons);
  } else if (pack.ContainsDistType(gdAmino)) {
    engine = std::make_unique<TAminoDist>();
  } else {
    throw EOrvaError("The chosen model has no distance computation.");
  }
  // The engine gets a plain pointer to the pack, so Info has to outlive the engine.
  engine->SetDistPack(Info.MyDistPack.get());
  engine->NoOfThreads = EngineSettingsOf(Info).NoOfThreads;
  return engine;
}

void PrepareRunForDistances(TAnalysisInfo& Info, ICommandHost& Host) {
  TD_InputSeqData* data = Host.ActiveSeqData();
  if (!data) throw EOrvaError("No sequence data are active.");
  // Locals take the counts, so Info's counts change only after the preparation has succeeded.
  int sites = 0, seqs = 0;
  Info.MySeqs.clear();
  data->PrepareDataForDistAnalysis(Info.DataPrepRequest(), Info.MySeqs, sites, seqs);
  Info.NoOfSites = sites;
  Info.NoOfSeqs = seqs;
  // When the preparation gives counts but no strings, empty strings stand in, one for each
  // sequence, so that MySeqs.size() agrees with NoOfSeqs.
  if (Info.MySeqs.empty()) Info.MySeqs.assign(static_cast<std::size_t>(seqs), std::string());
}

bool ComputeRunDistances(TDistTreeRun& Run, ICommandHost& Host) {
  TAnalysisInfo& info = *Run.Info;
  const int n = info.NoOfSeqs;
  // NJ and UPGMA get the engine's lower triangle as it is, the others a square.
  const bool lowerOnly = ReadsLowerTriangle(info);
  // The form chosen here must match the branch on lowerOnly at the end: only the square may go
  // through ZeroDiagonalAndMirror.
  Run.DistMatrix = lowerOnly ? CreateDistanceMatrix(n, false) : CreateSquareMatrix(n);
  Run.DistComputer = CreateRunDistanceComputer(info, Host.ActiveSeqData());
  TSeqDistBase& engine = *Run.DistComputer;
  // The engine writes into Run.DistMatrix, so the matrix has to be created before this and stay in
  // place until the computation ends.
  engine.SetUp(info.MySeqs, info.NoOfSites, Run.DistMatrix);
  // A pair that cannot be computed ends a tree analysis.
  engine.AbortOnInvalid = true;
  const bool bootstrap = info.MyTreePack && info.MyTreePack->ContainsTreeType(ttBootstrap);
  TRuntimeProgress* progress = Run.Progress.get();
  // Declared outside the block below because the engine holds its address throughout the
  // computation. It stays empty when the run has no progress window.
  std::unique_ptr<TRuntimeDistProgress> shown;
  if (progress) {
    progress->UpdateRunStatusInfo("Status", bootstrap ? "Checking data for bootstrapping" : "Computing distances");
    shown = std::make_unique<TRuntimeDistProgress>(*progress);
    engine.SetProgressDlg(shown.get());
    engine.SetStopBtn([progress] { return progress->GetStopExecution(); });
  }
  try {
    // The composite-likelihood distances of a nucleotide engine go through ComputeDistancesSE; all
    // other cases use ComputeDistances. The cast keeps an engine of another kind out of that path.
    const bool mcl = dynamic_cast<TNucDist*>(&engine) && info.MyDistPack->ContainsDistType(gdMCL);
    if (mcl) engine.ComputeDistancesSE();
    else engine.ComputeDistances();
  } catch (const std::bad_alloc&) {
    // The engine belongs to the run and lives on, whereas shown ends with this function and refers
    // to the window freed in the next line. The same order holds in the next handler.
    engine.SetProgressDlg(nullptr);
    Run.FreeProgress();
    MessageDlg("Oops! ORVA cannot allocate enough memory for this analysis and is unable to complete the calculation. "
               "This is probably due to a very \r\nlarge number of taxa in the input data file.",
               mtWarning, {mbOK});
    return false;
  } catch (const std::exception& e) {
    engine.SetProgressDlg(nullptr);
    Run.FreeProgress();
    // A stop is no error.
    if (const auto* o = dynamic_cast<const EOrvaError*>(&e); o && o->Message().empty()) return false;
    MessageDlg(std::string("Oops! ORVA has encountered an error and cannot continue with this analysis: ") + e.what(),
               mtWarning, {mbOK});
    return false;
  }
  // The engine's progress window lives only for this computation; replicates report through
  // the bootstrap thread.
  engine.SetProgressDlg(nullptr);
  // The stop callback holds a plain pointer to the window, so it is dropped along with the
  // progress link.
  engine.SetStopBtn(nullptr);
  if (lowerOnly) {
    // The diagonal is zeroed here because this path never reaches ZeroDiagonalAndMirror.
    for (int i = 0; i < n; ++i) Run.DistMatrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 0;
    // DataD is shared because the matrix command can put the input data's own triangle there.
    // After this the run has its distances in DataD and DistMatrix is empty.
    Run.DataD = std::make_shared<PDistanceMatrix>(std::move(Run.DistMatrix));
    Run.DistMatrix.clear();
    return true;
  }
  // Done before the copy below, so OriD is symmetric with a zero diagonal too.
  ZeroDiagonalAndMirror(Run.DistMatrix);
  // The tree computers give the matrix back unchanged, so only the tests, which work in BootD
  // and resample, keep a copy for the explorer.
  if (bootstrap || (info.MyTreePack && info.MyTreePack->ContainsTreeType(ttCPTest))) Run.OriD = SquareCopy(Run.DistMatrix);
  return true;
}

// Ownership drives the control flow: until a launcher is called, a plain return frees the run and
// its window; after that the launcher owns both. The checks run from cheap to costly, with the
// distances computed only when nothing else can refuse the run.
void ProcessSeqDistPhylogenyCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host) {
  auto run = std::make_unique<TDistTreeRun>();
  run->InitRun(&ProcessPack, Operation, Host.ActiveDataFileName(), Host.ActiveDataTitle());
  try {
    TAnalysisInfo& info = *run->Info;
    if (!Host.GetAnalysisOptions(info, Operation)) return;
    if (!info.MyTreePack || !info.MyDistPack) throw EOrvaError("The analysis options hold no tree or distance options.");
    TTreePack& pack = *info.MyTreePack;
    // Added before the pack is first examined, so the later steps and the thread see the type.
    if (ProcessPack.ContainsProcessType(ppBuildTumorTree)) pack.AddTreeType(ttTumorTree);
    TRuntimeProgress& progress = *run->Progress;
    progress.AddRunStatusInfo("Status", "Preparing data");
    progress.Show();

    if (pack.ContainsTreeType(ttUserTree)) {
      auto list = std::make_unique<TTreeList>();
      // For these two operations the tree is the subject of the calculation, so the host is told
      // that it is required.
      const bool required = Operation == dtdoOLSComputeUserTreeBLens || Operation == dtdoOLSInteriorBranchTest;
      if (!LoadUserTree(*run, Operation, required, Host, *list)) return;
      // The list must be in the run before the calibrations are loaded, because
      // LoadTreeCalibrations returns at once without it.
      info.SetMyOriTreeList(std::move(list));
      LoadTreeCalibrations(*run, false);
    }

    PrepareRunForDistances(info, Host);
    if (info.NoOfSites < 1) RaiseNoCommonSites(NoCommonSitesDistanceMessage());
    progress.AddAnalysisOptions("No. of Sites", std::to_string(info.NoOfSites));

    const bool bootstrap = pack.ContainsTreeType(ttBootstrap);
    // Bootstrap takes precedence: a pack with both types runs only the bootstrap.
    const bool cpTest = !bootstrap && pack.ContainsTreeType(ttCPTest);
    if (bootstrap) {
      // An unrooted tree of three taxa has a single shape and no interior branch, so there would
      // be nothing to test. The same bound holds for the CP test below.
      if (info.NoOfSeqs < 4) RaiseTooFewTaxa("At least four taxa are needed for bootstrapping.");
      // Refused before the distances are computed, so the user does not wait for a calculation
      // that could not be followed by the bootstrap.
      if (RunningAnalyses().MultithreadedCalcIsRunning()) {
        MessageDlg("Bootstrap analyses are multi-threaded but another multi-threaded calculation is running. This "
                   "bootstrap calculation cannot be launched until the other multi-threaded calculation is completed",
                   mtInformation, {mbOK});
        progress.Hide();
        return;
      }
    } else if (cpTest && info.NoOfSeqs < 4) {
      RaiseTooFewTaxa("At least four taxa are needed for the CP Test.");
    }

    // A separate list, filled from the same Newick text but without the taxon names, and left
    // empty when there is no user tree. The branches below decide whether it becomes
    // MyOriTreeList.
    auto second = std::make_unique<TTreeList>();
    if (pack.ContainsTreeType(ttUserTree)) {
      if (!second->ImportFromNewick(info.UserTreeNewick, nullptr))
        throw EOrvaError("ORVA encountered a problem importing the newick file; it may not be a valid newick standard file.");
    }

    // ComputeRunDistances has already dealt with the message and the window, so nothing more is
    // reported here.
    if (!ComputeRunDistances(*run, Host)) return;
    if (!bootstrap) progress.UpdateRunStatusInfo("Status", "Computing tree");

    if (Operation == dtdoOLSComputeUserTreeBLens) {
      // A list loaded above is kept, as the calibrations were matched to its tree; the second list
      // only fills the gap.
      if (!info.MyOriTreeList) info.SetMyOriTreeList(std::move(second));
      // From here on run is empty, and info, pack and progress refer to objects this function no
      // longer owns.
      LaunchDistTreeSearch(std::move(run), true, Host);
    } else if (bootstrap || cpTest) {
      // The test works in this copy while DistMatrix keeps the distances of the original data.
      // Both come from the square form, which ReadsLowerTriangle ensures for bootstrap and CP
      // test.
      run->BootD = SquareCopy(run->DistMatrix);
      progress.UpdateRunStatusInfo("Status", bootstrap ? "Conducting Bootstrap Test" : "Conducting Interior-Branch Test");
      // One counter for each site, starting at 0; NoOfSites is at least 1 here because of the
      // check above.
      run->BootSiteCounts.assign(static_cast<std::size_t>(info.NoOfSites), 0);
      if (!info.MyOriTreeList) info.SetMyOriTreeList(std::move(second));
      info.NoOfReps = pack.BootReps;
      if (bootstrap) {
        run->BootPartitions = std::make_unique<TPartitionList>(info.NoOfSeqs, 0);
        LaunchDistBootstrap(std::move(run), Host);
      } else {
        LaunchInteriorBranchTestThread(std::move(run), Host);
      }
    } else {
      info.SetMyOriTreeList(std::move(second));
      LaunchDistTreeSearch(std::move(run), true, Host);
    }
  } catch (const std::exception& e) {
    // run is null when a launcher had taken it before raising; the launcher's side has then freed
    // it, and only the message is left to show.
    if (run) run->FreeProgress();
    ShowCommandError(e);
  }
}

void ProcessDistMatrixPhylogenyCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host) {
  auto run = std::make_unique<TDistTreeRun>();
  run->InitRun(&ProcessPack, Operation, Host.ActiveDataFileName(), Host.ActiveDataTitle());
  try {
    TAnalysisInfo& info = *run->Info;
    if (!Host.GetAnalysisOptions(info, Operation)) return;
    if (!info.MyTreePack) throw EOrvaError("The analysis options hold no tree options.");
    TTreePack& pack = *info.MyTreePack;
    TRuntimeProgress& progress = *run->Progress;
    progress.AddRunStatusInfo("Status", "Preparing data");
    progress.Show();

    auto list = std::make_unique<TTreeList>();
    if (pack.ContainsTreeType(ttUserTree)) {
      // Both operations calculate on the user's own tree, so it cannot be left out.
      const bool required = Operation == dtdoOLSComputeUserTreeBLens || Operation == dtdoRelTimeLS;
      if (!LoadUserTree(*run, Operation, required, Host, *list)) return;
    }
    // Set even when it is empty, and before the calibrations, which need the list in the run.
    info.SetMyOriTreeList(std::move(list));
    if (pack.ContainsTreeType(ttUserTree)) LoadTreeCalibrations(*run, true);

    TD_InputDistdata* data = Host.ActiveDistData();
    if (!data || !data->OtuInfos) throw EOrvaError("No distance data are active.");
    // The used taxa in their order, with their slots in the stored rows.
    std::vector<int> slots;
    // Taxa are matched by address, not by name. With used taxa stored at places 3 and 0, slots is
    // {3, 0} and d[1][0] below is the distance between stored rows 0 and 3. A used taxon missing
    // from the data adds no slot, so n counts the matches.
    for (const TOtuInfo* used : info.MyUsedOtuInfos)
      for (int i = 0; i < data->OtuInfos->NoOfOtus(); ++i)
        if (data->OtuInfos->Otu(i) == used) slots.push_back(i);
    const int n = static_cast<int>(slots.size());
    info.NoOfSeqs = n;
    // NJ and UPGMA read a lower triangle without writing it: with every taxon used in the data's
    // order they read the data's own, else one of the used taxa. The other methods get a square.
    const bool lowerOnly = ReadsLowerTriangle(info);
    // Sharing requires all stored taxa and an unchanged order: one taxon left out or two swapped
    // would make row i of the data differ from used taxon i.
    bool inOrder = lowerOnly && n == data->NoOfTaxa;
    for (int i = 0; inOrder && i < n; ++i) inOrder = data->OtuInfos->Otu(slots[i])->Id == i;
    // A null result simply leads to the copy below, as if the taxa were not in order.
    std::shared_ptr<PDistanceMatrix> shared = inOrder ? data->SharedLowerTriangle() : nullptr;
    PDistanceMatrix d;
    if (!shared) {
      d = lowerOnly ? CreateDistanceMatrix(n, false) : CreateSquareMatrix(n);
      for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j) d[i][j] = data->GetDistance(slots[i], slots[j]);
    }
    const PDistanceMatrix& lower = shared ? *shared : d;
    // A negative entry marks a missing or invalid distance; zero is accepted. Only the lower
    // triangle is checked, since a square has not been mirrored yet.
    for (int i = 1; i < n; ++i)
      for (int j = 0; j < i; ++j)
        if (lower[i][j] < 0) throw EOrvaError("Missing data or invalid distances in the marix", HC_Missing_Or_Invalid_Distances);
    progress.AddAnalysisOptions("No. of Taxa", std::to_string(n));
    // Only a square built here gets this far: shared is set for lowerOnly runs alone, so the input
    // data are never written to.
    if (!lowerOnly) ZeroDiagonalAndMirror(d);
    progress.UpdateRunStatusInfo("Status", "Computing tree");
    // Exactly one of DataD and DistMatrix receives the distances. The reference lower must not be
    // used after these moves.
    if (shared) run->DataD = std::move(shared);
    else if (lowerOnly) run->DataD = std::make_shared<PDistanceMatrix>(std::move(d));
    else run->DistMatrix = std::move(d);
    // RelTime LS is excluded in ReadsLowerTriangle, so its launcher finds the square in
    // DistMatrix.
    if (info.InitialUsrOperation == dtdoRelTimeLS) LaunchRelTimeLSThread(std::move(run), Host);
    else LaunchDistTreeSearch(std::move(run), true, Host);
  } catch (const std::exception& e) {
    if (run) run->FreeProgress();
    ShowCommandError(e);
  }
}

}  // namespace orva
