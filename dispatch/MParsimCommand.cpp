/*
 * Carries a parsimony command from its options to its displayed result. ProcessParsimTreeCommand
 * collects options, sequence codes and trees in a TParsimRun; ChooseRow picks the method, Settle
 * fixes its settings, and LaunchRow builds the matching thread or goes directly to the display.
 * The run has one owner at a time: the command, then the thread's terminator, then the result
 * display. When the thread ends, OnThreadDone reports an error, drops a cancelled run or passes
 * the run on.
 */
#include "dispatch/MParsimCommand.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/MResultDisplay.h"
#include "engines/parsimony/MCNISearchThread.h"
#include "engines/parsimony/MMPTree.h"
#include "engines/parsimony/MMPTreeSearchThread.h"
#include "engines/parsimony/MParsimBootstrap.h"
#include "engines/parsimony/MParsimSearchThread.h"

namespace orva {

TParsimRun::TParsimRun() = default;

TParsimRun::~TParsimRun() = default;

// Gives the seed for the whole run. A positive seed in the pack is used unchanged; otherwise one
// is drawn from the clock and stored in the pack, so a later call returns the same number.
int ParsimRunSeed(TTreePack& Pack) {
  if (Pack.RandSeed > 0) return Pack.RandSeed;
  const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
  // The remainder is 0 to 2147483645, so adding 1 gives a positive seed that still fits an int.
  int seed = static_cast<int>(static_cast<std::uint64_t>(ticks) % 2147483646u) + 1;
  Pack.RandSeed = seed;
  return seed;
}

namespace {

const char* const kNoCommonSites =
    "No common sites found.  If you selected the complete deletion option then you might achieve better results "
    "using the pairwise deletion option, as complete deletion removes all sites containing a gap in any part of the "
    "alignment. If you selected the pairwise deletion option then ORVA was unable to calculate the distance between "
    "one and several of the sequence pairs in the alignment. To identify such pairs compute a pairwise distance "
    "matrix using the p-distance method and look for the word \"n/c\" in place of the pairwise distance value.";

// One value for each way to handle the request; prNone ends in LaunchRow's exception.
enum TParsimRow { prSPR, prTBR, prBranchBound, prMiniMiniSearch, prRandomAddition, prMiniMini, prBLens, prAncState, prNone };

// The first match wins, so the order matters: ttDtSearch together with ttMPMinMini has to be
// tested before either alone. Branch lengths and ancestral states count only without a bootstrap,
// since they start no search.
TParsimRow ChooseRow(const TTreePack& P, bool Bootstrap) {
  if (P.ContainsTreeType(ttSPR)) return prSPR;
  if (P.ContainsTreeType(ttTBR)) return prTBR;
  if (P.ContainsTreeType(ttBranchBound)) return prBranchBound;
  if (P.ContainsTreeType(ttDtSearch) && P.ContainsTreeType(ttMPMinMini)) return prMiniMiniSearch;
  if (P.ContainsTreeType(ttDtSearch)) return prRandomAddition;
  if (P.ContainsTreeType(ttMPMinMini)) return prMiniMini;
  if (!Bootstrap && P.ContainsTreeType(ttBLens)) return prBLens;
  if (!Bootstrap && P.ContainsTreeType(ttAncState)) return prAncState;
  return prNone;
}

// Rounds down and gives 0 for zero, negative values and NaN: 2.9 becomes 2, -1.5 becomes 0.
int Floor(double X) { return X > 0 ? static_cast<int>(std::floor(X)) : 0; }

// The settings every row shares and those of its own, into the info and the launch record.
TParsimLaunch Settle(TParsimRun& Run, TParsimRow Row) {
  TAnalysisInfo& info = *Run.Info;
  TTreePack& pack = *info.MyTreePack;
  // Refused here, before a thread exists, so the caller still holds the run.
  if (pack.ContainsTreeType(ttWtParsim))
    throw EOrvaError("Weighted parsimony is not available; please run the analysis without it.");
  info.TvWeight = 1;
  info.MaxNoOfTrees = pack.MaxTrees;
  // Rows that set nothing here, such as prBranchBound, keep the values already in the info;
  // prMiniMini likewise keeps NoOfReps.
  switch (Row) {
    case prSPR:
    case prTBR:
    case prRandomAddition:
      info.NoOfReps = pack.RandomAddReps;
      info.SearchFactor = 0;
      info.SearchLevel = pack.SearchLevel;
      break;
    case prMiniMiniSearch:
      info.NoOfReps = 0;
      info.SearchFactor = Floor(pack.SearchFactor);
      info.SearchLevel = pack.SearchLevel;
      break;
    case prMiniMini:
      info.SearchFactor = Floor(pack.SearchFactor);
      // Level 0 is what sets this row apart from prMiniMiniSearch, as both use the same thread
      // class.
      info.SearchLevel = 0;
      break;
    default:
      break;
  }
  TParsimLaunch l;
  l.Width = (info.SubsetOptions & dsoUseAmino) ? 32 : 8;
  l.MaxNoOfTrees = info.MaxNoOfTrees;
  l.IsTBR = Row == prTBR;
  l.SearchLevel = info.SearchLevel;
  l.NoOfReps = info.NoOfReps;
  l.SearchFactor = info.SearchFactor;
  l.BootReps = info.BootReps;
  // hardware_concurrency may return 0 when the number is unknown; max then gives one thread.
  l.NoOfThreads = info.NumThreads > 0 ? info.NumThreads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  l.RunSeed = Run.RunSeed;
  return l;
}

// The launchers' shared steps: progress window, completion handler, start. On a failure the
// thread and the terminator are freed and the run comes back to the caller.
template <class T>
void Launch(std::unique_ptr<TParsimRun>& Run, ICommandHost& Host, TParsimLaunch Launch, const char* Class,
            std::unique_ptr<T> Thread) {
  Launch.ThreadClass = Class;
  // Fetched now because Run is empty once the terminator has taken it.
  TRuntimeProgress* progress = Run->Progress.get();
  Thread->SetProgressDlg(progress);
  Thread->ShowProgress = true;
  Run->Launch = Launch;
  auto terminator = std::make_unique<TParsimThreadTerminator>(std::move(Run), Host);
  // Kept so that the run can be taken back after a failed start; this relies on the terminator
  // still being alive when StartAnalysisThread throws.
  TParsimThreadTerminator* t = terminator.get();
  if (progress) {
    progress->SetThread(Thread.get());
    if (!progress->GetVisible()) progress->Show();
  }
  std::unique_ptr<TORVAThread> thread = std::move(Thread);
  std::unique_ptr<IThreadTerminator> owner = std::move(terminator);
  try {
    StartAnalysisThread(thread, owner);
  } catch (...) {
    // The progress window belongs to the run and outlives the thread, which is freed as the
    // exception leaves, so its pointer is cleared first.
    if (progress) progress->SetThread(nullptr);
    // Gives the caller its run back, so the progress window and data still exist while the error
    // is handled.
    Run = t->TakeRun();
    throw;
  }
}

// The thread classes with their constructor arguments and settings, for one state width.
void LaunchRow(std::unique_ptr<TParsimRun>& Run, ICommandHost& Host, TParsimRow Row, bool Bootstrap) {
  // Moving the unique_ptr later does not move the run itself, so the tree list, sequences and
  // partitions handed to the threads stay at the same address under the terminator's ownership.
  TParsimRun& r = *Run;
  TAnalysisInfo& info = *r.Info;
  const TParsimLaunch l = Settle(r, Row);
  TTreeList* trees = info.MyOriTreeList.get();
  const auto& seqs = r.SeqList;
  const int sites = info.NoOfSites, w = l.Width;
  // For this family of threads the number of replicates is passed as the limit on initial trees.
  auto mpSettings = [&](TMPTreeSearchThread& t) {
    t.SetIsTBR(l.IsTBR);
    t.SetMaxNoOfInitTrees(l.NoOfReps);
    t.SetSearchLevel(l.SearchLevel);
    t.SetMaxNoOfTrees(l.MaxNoOfTrees);
    t.SetRandomSeed(l.RunSeed);
  };
  auto parsimSettings = [&](TParsimSearchThread& t) {
    // A negative limit becomes 0.
    t.MaxNoOfTrees = std::max(0, l.MaxNoOfTrees);
    t.Random.InitRandomSeed(l.RunSeed);
  };
  if (!Bootstrap) {
    switch (Row) {
      case prSPR:
      case prTBR: {
        auto t = std::make_unique<TMPTreeSearchThread>(trees, seqs, sites, w);
        mpSettings(*t);
        return Launch(Run, Host, l, "TMPTreeSearchThread", std::move(t));
      }
      case prBranchBound: {
        auto t = std::make_unique<TBranchBoundSearchThread>(trees, seqs, sites, w);
        parsimSettings(*t);
        return Launch(Run, Host, l, "TBranchBoundSearchThread", std::move(t));
      }
      case prMiniMiniSearch:
      case prMiniMini: {
        // Serves both rows; the settled level and factor tell them apart.
        auto t = std::make_unique<TMiniMini_CNISearchThread>(trees, seqs, sites, w, l.SearchLevel, l.SearchFactor);
        parsimSettings(*t);
        return Launch(Run, Host, l, "TMiniMini_CNISearchThread", std::move(t));
      }
      case prRandomAddition: {
        auto t = std::make_unique<TRBA_CNISearchThread>(trees, seqs, sites, w, l.SearchLevel, l.NoOfReps);
        parsimSettings(*t);
        return Launch(Run, Host, l, "TRBA_CNISearchThread", std::move(t));
      }
      case prBLens:
        // No search is needed: the trees already in the info go to the display, with their branch
        // length mark cleared first.
        if (trees && trees->isBLen()) trees->SetisBLen(false);
        ShowMPTreeResult(std::move(Run), Host);
        return;
      case prAncState:
        ShowMPTreeResult(std::move(Run), Host);
        return;
      case prNone:
        break;
    }
  } else {
    // The run owns the partition list and the threads only borrow it; OnThreadDone reads its total
    // frequency afterwards.
    TPartitionList* parts = r.BootstrapPartitions.get();
    switch (Row) {
      case prSPR:
      case prTBR: {
        auto t = std::make_unique<TBootstrapMPTreeSearchThread>(trees, seqs, sites, w, l.NoOfThreads, 50);
        t->BootstrapPartitions = parts;
        t->NoOfBootReps = l.BootReps;
        // The run's seed is given to the bootstrap thread itself as well as through the shared
        // settings below.
        t->RunSeed = l.RunSeed;
        mpSettings(*t);
        return Launch(Run, Host, l, "TBootstrapMPTreeSearchThread", std::move(t));
      }
      case prBranchBound: {
        auto t = std::make_unique<TBootstrapBranchBoundSearchThread>(trees, seqs, sites, w, l.BootReps, l.NoOfThreads, 50);
        t->BootstrapPartitions = parts;
        t->RunSeed = l.RunSeed;
        parsimSettings(*t);
        return Launch(Run, Host, l, "TBootstrapBranchBoundSearchThread", std::move(t));
      }
      case prMiniMiniSearch:
      case prMiniMini: {
        auto t = std::make_unique<TBootstrapMiniMini_CNISearchThread>(trees, seqs, sites, w, l.SearchLevel, l.SearchFactor,
                                                                      l.BootReps, l.NoOfThreads, 50);
        t->BootstrapPartitions = parts;
        t->RunSeed = l.RunSeed;
        parsimSettings(*t);
        return Launch(Run, Host, l, "TBootstrapMiniMini_CNISearchThread", std::move(t));
      }
      case prRandomAddition: {
        auto t = std::make_unique<TBootstrapRBA_CNISearchThread>(trees, seqs, sites, w, l.SearchLevel, l.NoOfReps, l.BootReps);
        t->BootstrapPartitions = parts;
        t->RunSeed = l.RunSeed;
        parsimSettings(*t);
        return Launch(Run, Host, l, "TBootstrapRBA_CNISearchThread", std::move(t));
      }
      // ChooseRow does not return prBLens or prAncState for a bootstrap, so this is prNone.
      default:
        break;
    }
  }
  // Nothing has been moved out of Run at this point, so the caller can still report the error and
  // free it.
  throw EOrvaError("No parsimony search method was chosen - this is a bug");
}

}  // namespace

// Needs a run whose Info and tree options are set, as neither is checked. On success Run comes
// back empty; after an exception from the launch steps it is still the caller's.
void LaunchParsimSearch(std::unique_ptr<TParsimRun>& Run, ICommandHost& Host) {
  LaunchRow(Run, Host, ChooseRow(*Run->Info->MyTreePack, false), false);
}

// As LaunchParsimSearch, but BootstrapPartitions must be filled in beforehand, because the thread
// receives the bare pointer.
void LaunchParsimBootstrap(std::unique_ptr<TParsimRun>& Run, ICommandHost& Host) {
  LaunchRow(Run, Host, ChooseRow(*Run->Info->MyTreePack, true), true);
}

// Prepares the run step by step and starts it. Errors are shown here rather than passed on, and a
// host call that returns false ends the command silently. In each case the local run frees
// whatever was built so far.
void ProcessParsimTreeCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host) {
  auto run = std::make_unique<TParsimRun>();
  try {
    run->Info = std::make_unique<TAnalysisInfo>();
    TAnalysisInfo& info = *run->Info;
    info.SetMyProcessPack(&ProcessPack);
    info.InitialUsrOperation = Operation;
    run->Progress = std::make_unique<TRuntimeProgress>();
    TRuntimeProgress& progress = *run->Progress;
    progress.SetDataFileName(Host.ActiveDataFileName());
    progress.SetDataTitle(Host.ActiveDataTitle());
    info.DataFilename = Host.ActiveDataFileName();
    info.ProgressWindow = &progress;
    // Set before the options are requested, so the host sees the flag while it fills them.
    if (Operation == dtdoMPInferAncSeqTulox) info.IsTuloxAnalysis = true;
    if (!Host.GetAnalysisOptions(info, Operation)) return;
    if (!info.MyTreePack) throw EOrvaError("The analysis options hold no tree options.");
    TTreePack& pack = *info.MyTreePack;
    if (pack.ContainsTreeType(ttBootstrap)) info.BootReps = pack.BootReps;
    // The seed is fixed before any thread is built, so all settings taken from this run use the
    // same one.
    run->RunSeed = ParsimRunSeed(pack);

    progress.AddRunStatusInfo("Status", "Preparing data");
    progress.Show();
    // This operation works on all taxa and uses the host's 46-species tree in place of a user's
    // file.
    if (Operation == dtdoMPInferAncSeqTulox) {
      Host.UseAllTaxa(info);
      info.TuloxValue = ProcessPack.TuloxValue;
    }
    if (pack.ContainsTreeType(ttUserTree)) {
      if (Operation == dtdoMPInferAncSeqTulox) {
        Host.Use46SpeciesTree(info);
      } else {
        // The tree is mandatory for the operations that evaluate a given tree instead of searching
        // for one.
        const bool required = Operation == dtdoMPComputeUserTreeBLens || Operation == dtdoMPInferAncSeq;
        if (!Host.LoadUserTreeFile(info, Operation, required, ttNJ)) return;
      }
    }

    TD_InputSeqData* data = Host.ActiveSeqData();
    if (!data) throw EOrvaError("No sequence data are active.");
    // Has to precede DataPrepRequest, which is built from the info.
    info.SubsetOptions |= dsoParsimony;
    TParsimBlocks blocks;
    int sites = 0, seqs = 0, informative = 0, steps = 0;
    data->PrepareDataForParsimAnalysis(info.DataPrepRequest(), blocks, sites, seqs, informative, steps);
    info.NoOfSites = sites;
    info.NoOfSeqs = seqs;
    info.NoOfInfoSites = informative;
    info.ConstContribute = steps;
    // The codes arrive either as words or as bytes. Word rows are cut to the number of sites, and
    // a shorter row is copied whole, so the iterator never passes its end.
    if (blocks.IsWords)
      for (auto& w : blocks.Words) run->SeqList.emplace_back(w.begin(), w.begin() + std::min<std::size_t>(w.size(), static_cast<std::size_t>(sites)));
    else
      run->SeqList = TMPTree::CodesFromBytes(blocks.Bytes, sites);

    // Tested from the general to the specific: without any site there can be no informative one
    // either, and the first message tells the user more.
    if (info.NoOfSites < 1) RaiseErrorMessage(HC_No_Common_Sites, kNoCommonSites);
    if (info.NoOfInfoSites < 1) RaiseErrorMessage(HC_No_Common_Sites, "There are no parsimony informative sites");
    progress.AddAnalysisOptions("No. of Sites", std::to_string(info.NoOfSites));
    if (info.NoOfSeqs < 4) RaiseErrorMessage(HC_Too_Few_Taxa, "At least four taxa are needed for parsimony analysis");

    // Created even without a user tree, because the search threads are handed a pointer to this
    // list.
    info.SetMyOriTreeList(std::make_unique<TTreeList>());
    if (pack.ContainsTreeType(ttUserTree)) {
      std::vector<std::string> names(info.MyTaxaNames.begin(), info.MyTaxaNames.end());
      if (!info.MyOriTreeList->ImportFromNewick(info.UserTreeNewick, &names, true))
        throw EOrvaError("The user tree could not be read.");
    }
    if (pack.ContainsTreeType(ttBootstrap)) {
      // Must exist before the launch, which passes its address to the bootstrap thread.
      run->BootstrapPartitions = std::make_unique<TPartitionList>(info.NoOfSeqs, 0);
      progress.UpdateRunStatusInfo("Status", "Bootstrapping for MP trees");
      LaunchParsimBootstrap(run, Host);
    } else {
      progress.UpdateRunStatusInfo("Status", "Searching for MP trees");
      LaunchParsimSearch(run, Host);
    }
  } catch (const EOrvaError& e) {
    ShowErrorMessage(e);
  } catch (const std::exception& e) {
    // Other standard exceptions, such as bad_alloc, are wrapped so they are shown the same way.
    ShowErrorMessage(EOrvaError(e.what()));
  }
  // run: freed here unless a launcher or the result display took it.
}

// Takes over the run; the host is only referenced and has to outlive the terminator.
TParsimThreadTerminator::TParsimThreadTerminator(std::unique_ptr<TParsimRun> Run, ICommandHost& Host)
    : FRun(std::move(Run)), FHost(Host) {}

// Leaves the terminator without a run, after which OnThreadDone returns at once.
std::unique_ptr<TParsimRun> TParsimThreadTerminator::TakeRun() { return std::move(FRun); }

// Decides what becomes of a finished run. An error is looked at before cancellation, so a run that
// was stopped and also failed is still reported. Where the run is not passed to a display, it
// stays here and is freed with the terminator.
void TParsimThreadTerminator::OnThreadDone(TORVAThread& Sender) {
  if (!FRun) return;
  TAnalysisInfo& info = *FRun->Info;
  std::string name = "none", message;
  bool keepReps = false;
  // The two thread families keep their own error fields, hence the two casts; "none" stands for no
  // error.
  if (auto* m = dynamic_cast<TMPTreeSearchThread*>(&Sender)) {
    name = m->ExceptionName;
    message = m->ExceptionMessage;
  } else if (auto* p = dynamic_cast<TParsimSearchThread*>(&Sender)) {
    name = p->ExceptionName;
    message = p->ExceptionMessage;
  }
  // A failure that escaped the search's own recording is a failure all the same.
  if (name == "none" && Sender.Outcome() == toFailed) {
    name = Sender.FatalError().ClassName.empty() ? "Exception" : Sender.FatalError().ClassName;
    message = Sender.FatalError().Message;
  }
  // Only the SPR/TBR bootstrap can ask to keep its completed replicates; a cancelled run of this
  // kind then goes on to the display.
  if (auto* b = dynamic_cast<TBootstrapMPTreeSearchThread*>(&Sender)) keepReps = b->UseCompletedReps;
  const bool cancelled = Sender.Terminated() || Sender.Outcome() == toStopped;
  const bool tulox = info.IsTuloxAnalysis;
  if (name != "none") {
    FHost.FinishSummary(info);
    if (name == "EOutOfMemory")
      ShowErrorReport(name, message);
    else if (!message.empty() && message != "none")
      MessageDlg("Oh no! An error has occurred: " + message, mtError, {mbOK});
    // The ancestor actions are enabled again on this exit and on the cancelled one.
    if (tulox) FHost.EnableAncestorActions();
    return;
  }
  if (cancelled && !keepReps) {
    if (tulox) FHost.EnableAncestorActions();
    return;
  }
  if (FRun->Progress) {
    FRun->Progress->UpdateRunStatusInfo("Status", "Preparing display");
    FRun->Progress->Refresh();
  }
  if (info.MyTreePack && info.MyTreePack->ContainsTreeType(ttBootstrap)) {
    // The total is a floating-point sum, so it is rounded: 99.9999 counts as 100 replicates, where
    // a plain cast would give 99. It is stored before the run, which owns info, moves to the
    // display.
    info.ValidReps = FRun->BootstrapPartitions ? static_cast<int>(std::lround(FRun->BootstrapPartitions->TotalFrequency())) : 0;
    ShowMPBootstrapResult(std::move(FRun), FHost);
  } else {
    ShowMPTreeResult(std::move(FRun), FHost);
  }
}

}  // namespace orva
