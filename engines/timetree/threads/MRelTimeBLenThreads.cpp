/*
 * Computes relative times and rate correlation tests from branch lengths alone, each job being the
 * Run of a thread. The base class's Search wraps Run and turns what it throws into the outcome
 * fields, so the Run bodies simply throw. A Run gets the run state from Info, takes tree 0 as its
 * input and lets a TReltimeComputer do the calculation. The two RelTime threads then insert the
 * timetree at index 0, which moves the input tree to index 1. The least-squares thread first
 * refits the branch lengths with a nested worker and roots the tree again. Several of the free
 * functions also serve the likelihood threads.
 */
#include "engines/timetree/threads/MRelTimeBLenThreads.h"

#include <new>
#include <utility>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/KeywordConsts.h"
#include "core/MNumberFormat.h"
#include "core/MRuntimeProgress.h"
#include "core/OrvaConsts.h"
#include "engines/distance/MDistTreeThreads.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/timetree/MCorrTest.h"
#include "engines/timetree/MReltimeComputer.h"
#include "engines/timetree/MSiteCoverage.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeData.h"
#include "tree/MTreeDataAdapter.h"
#include "tree/MTreeList.h"

namespace orva {

// A stored bound of 50 is used in developer mode only; a stored 1, or any stored value outside
// that mode, gives 20.
double TimetreeMaxRateRatio(const TAnalysisInfo& info) {
  if (IsDeveloper && info.MaxRateRatio > 1) return info.MaxRateRatio;
  return 20.0;
}

// The copy starts as a default computer and receives its state through Assign, so a field that
// Assign leaves out would be lost in copies of the run state. The new object belongs to the
// caller.
TForeignOps<TReltimeComputer> ReltimeComputerOps() {
  return {[](TReltimeComputer* c) { delete c; },
          [](const TReltimeComputer& source) {
            auto* c = new TReltimeComputer();
            c->Assign(source);
            return c;
          }};
}

// Needs both the summary and its callback. Without either the call does nothing, so the threads
// can report without asking first; the two setters below follow the same rule.
void SummaryAddTestStatistic(TAnalysisInfo& info, const std::string& name, const std::string& value) {
  if (info.AnalysisSummary && info.SummaryAccess.AddTestStatistic)
    info.SummaryAccess.AddTestStatistic(*info.AnalysisSummary.get(), name, value);
}

void SummarySetDataType(TAnalysisInfo& info, int tokenCode) {
  if (info.AnalysisSummary && info.SummaryAccess.SetDataType)
    info.SummaryAccess.SetDataType(*info.AnalysisSummary.get(), tokenCode);
}

void SummarySetNumTaxa(TAnalysisInfo& info, int count) {
  if (info.AnalysisSummary && info.SummaryAccess.SetNumTaxa)
    info.SummaryAccess.SetNumTaxa(*info.AnalysisSummary.get(), count);
}

// A score of 0.95 is filed as "9.500e-01"; the P-value comes from the test already formatted.
void SummaryAddCorrTest(TAnalysisInfo& info, const TCorrelationTest& test) {
  SummaryAddTestStatistic(info, "CorrTest Score", FormatScientific(test.Score, 3));
  std::string p;
  test.GetPValueString(p);
  SummaryAddTestStatistic(info, "CorrTest P-value", p);
}

namespace {

// Throws on a missing or empty list, so callers may use Items(0) without a check of their own.
TTreeList& TreeList(TAnalysisInfo& info) {
  if (!info.MyOriTreeList || info.MyOriTreeList->Count() == 0)
    throw EOrvaError("The timetree analysis has no tree to work on.");
  return *info.MyOriTreeList;
}

// Always throws, despite its return type, so nothing after a call to it runs. The newest log line
// of the computer becomes the message when there is one.
std::unique_ptr<TTreeData> NoTreeFailure(const TReltimeComputer& computer) {
  throw EOrvaError(computer.Log().empty() ? "The relative times could not be computed." : computer.Log().back());
}

// The run state owns the computer before any work starts, so an exception during the calculation
// does not leak it. The reference holds until MyRelTimeComputer is reset.
TReltimeComputer& NewOwnedComputer(TAnalysisInfo& info) {
  auto* computer = new TReltimeComputer();
  info.MyRelTimeComputer.reset(computer, ReltimeComputerOps());
  return *computer;
}

// The trees already in the list move up by one index, which later code counts on. A negative
// result means that the list refused the tree.
void InsertAtHead(TTreeList& list, std::unique_ptr<TTreeData> tree) {
  if (list.Insert(0, tree) < 0) throw EOrvaError("The timetree does not fit the run's tree list.");
}

}  // namespace

// A rooted binary tree of n taxa has n - 1 internal nodes, so 5 taxa give labels 0 to 3. The
// result points at the caller's vector and is good only as long as that vector lives.
const std::vector<std::string>* InternalNodeLabels(const TTreeList& list, std::vector<std::string>& labels) {
  if (!list.HasInternalNodeLabels()) return nullptr;
  labels.clear();
  for (int i = 0; i < list.NoOfOTUs() - 1; ++i) labels.push_back(list.InternalNodeLabel(i));
  return &labels;
}

// ---------------- TRelTimeBLenThreadBase ----------------

TRelTimeBLenThreadBase::~TRelTimeBLenThreadBase() = default;

TAnalysisInfo& TRelTimeBLenThreadBase::Info() const {
  TAnalysisInfo* info = Analysis();
  if (!info) throw EOrvaError("The timetree thread was started without its analysis information.");
  return *info;
}

// A silent abort is a stop, not a failure: it sets IsCancelled and returns normally. Everything
// else is recorded first and then thrown on, so fields and thread outcome tell the same story.
void TRelTimeBLenThreadBase::Search() {
  const auto record = [this](const std::string& name, const std::string& message) {
    ExceptionName = name;
    ExceptionMessage = message;
    IsSuccess = false;
  };
  // The handlers run from special to general. bad_alloc is itself a std::exception, so with the
  // general handler first it would lose its own class name.
  try {
    Run();
  } catch (const EOrvaError& e) {
    if (IsSilentAbort(e)) {
      IsCancelled = true;
      Terminate();
      return;
    }
    record(e.ClassName(), e.Message());
    throw;  // the thread's outcome is then failed, with the same class and message
  } catch (const std::bad_alloc&) {
    record("EOutOfMemory", "Out of memory");
    throw;
  } catch (const std::exception& e) {
    record("Exception", e.what());
    throw;
  }
}

void TRelTimeBLenThreadBase::UpdateRunStatus(const std::string& name, const std::string& value) {
  FStatusName = name;
  FStatusValue = value;
  if (!ProgressDlg) return;
  // The window is tested again on the main thread, because it can be gone by the time the call is
  // carried out there.
  Synchronize([this] {
    if (!ProgressDlg) return;
    ProgressDlg->UpdateRunStatusInfo(FStatusName, FStatusValue);
    ProgressDlg->Refresh();
  });
}

// With reports at 0, 20 and 60 ms the first passes, the second is dropped and the third passes, 60
// ms after the last one sent. A dropped report does not move the mark, and a zero time point means
// that nothing was sent yet.
void TRelTimeBLenThreadBase::ComputerProgress(int percent) {
  const auto now = std::chrono::steady_clock::now();
  if (percent < 100 && FLastComputerReport != std::chrono::steady_clock::time_point{} &&
      now - FLastComputerReport < std::chrono::milliseconds(50))
    return;
  FLastComputerReport = now;
  OnProgress(percent);
}

// The labels are kept in FLabels so that the returned pointer outlives this call; the next call
// fills the same vector again.
const std::vector<std::string>* TRelTimeBLenThreadBase::NodeLabels() { return InternalNodeLabels(TreeList(Info()), FLabels); }

// ---------------- TCorrTestBlenThread ----------------

TCorrTestBlenThread::TCorrTestBlenThread() = default;
// The wait belongs in the most derived destructor: later, CorrTest would be destroyed and Run no
// longer overridden while the thread might still be using them. The other threads here do the
// same.
TCorrTestBlenThread::~TCorrTestBlenThread() { StopAndWait(); }

void TCorrTestBlenThread::Run() {
  TAnalysisInfo& info = Info();
  const double ratio = TimetreeMaxRateRatio(info);
  SummarySetDataType(info, snTree);
  TTreeList& list = TreeList(info);
  // Local, because only the test outlives this run; the RelTime threads hand their computer to the
  // run state instead.
  TReltimeComputer computer;
  computer.SetIsBLensOnly(true);
  computer.OnProgress = [this](int p) { ComputerProgress(p); };
  UpdateRunStatus("Status", "Computing CorrTest");
  CorrTest = computer.ComputeCorrTest(*list.Items(0), ratio);
  SummaryAddCorrTest(info, *CorrTest);
  SummarySetNumTaxa(info, list.Items(0)->NoOfOTUs());
  UpdateRunStatus("Status", "Preparing results");
  OnProgress(100);
}

// ---------------- TRelTimeBLenThread ----------------

TRelTimeBLenThread::TRelTimeBLenThread() = default;
TRelTimeBLenThread::~TRelTimeBLenThread() { StopAndWait(); }

void TRelTimeBLenThread::Run() {
  TAnalysisInfo& info = Info();
  const double ratio = TimetreeMaxRateRatio(info);
  SummarySetDataType(info, snTree);
  TTreeList& list = TreeList(info);
  const TTreeData& tree = *list.Items(0);
  const std::vector<std::string>& names = list.OTUNames;
  const std::vector<std::string>* labels = NodeLabels();
  TNodeTable table;
  TReltimeComputer& computer = NewOwnedComputer(info);
  computer.SetIsBLensOnly(true);
  computer.OnProgress = [this](int p) { ComputerProgress(p); };
  UpdateRunStatus("Status", "Computing RelTime divergence times");

  const bool calibrated = info.HasCalibrations();
  std::unique_ptr<TTreeData> result;
  if (calibrated) {
    TCalibrations& calibrations = *info.MyCalibrations.get();
    computer.SetCheckConstraints(info.ComputeMinMax);
    if (calibrations.GetIsSampleTimes()) {
      TDivTimesArray times;
      calibrations.GetSampleTimes(times, names);
      result = computer.ComputeRelTimeWithSampleTimes(tree, times, ratio);
      // Checked at once in this branch, because the node table is written in a separate step that
      // needs the computed times. The other two calls fill the table themselves.
      if (!result) NoTreeFailure(computer);
      computer.WriteSampleTimesNodeTable(table, names, times, labels);
    } else {
      result = computer.ComputeCalibratedTimetree(tree, table, ratio, calibrations, names);
    }
  } else {
    result = computer.ComputeRelTimeBLensWithTable(tree, table, ratio, labels, names);
  }
  if (!result) NoTreeFailure(computer);

  if (IsDeveloper) {
    // A second computer does the test, so the one in the run state keeps the results that
    // GetNexusExport reads below.
    TReltimeComputer other;
    other.SetIsBLensOnly(true);
    const std::unique_ptr<TCorrelationTest> test = other.ComputeCorrTest(tree, ratio);
    SummaryAddCorrTest(info, *test);
  }

  // Has to come before InsertAtHead, which takes the tree and leaves result empty.
  SummarySetNumTaxa(info, result->NoOfOTUs());
  info.RelTimeNodeTable = std::move(table);
  info.TimetreeNexusText = computer.GetNexusExport(names, calibrated, false);
  InsertAtHead(list, std::move(result));
  UpdateRunStatus("Status", "Preparing results");
  OnProgress(100);
}

// ---------------- TRelTimeLSThread ----------------

TRelTimeLSThread::TRelTimeLSThread() {
  // An empty name is what the completion handler reads as success.
  ExceptionName.clear();
  // The base class starts both fields at "none", so they must be emptied explicitly.
  ExceptionMessage.clear();
}

TRelTimeLSThread::~TRelTimeLSThread() { StopAndWait(); }

void TRelTimeLSThread::Run() {
  TAnalysisInfo& info = Info();
  const double ratio = TimetreeMaxRateRatio(info);
  TTreeList& list = TreeList(info);
  // Keeps the outgroup marks of the user tree, which are put back on the fitted tree before it is
  // rooted by them.
  const std::unique_ptr<TTreeData> flags = list.Items(0)->Clone();

  {
    PDistanceMatrix none;  // no matrix: the worker reports it as one with too few rows
    TOLSBLenThread ols(&list, info.MyD ? info.MyD.get() : &none);
    ols.ShowProgress = true;
    if (ProgressDlg) {
      ols.SetProgressDlg(ProgressDlg);
      // The window's Stop and Pause act on the worker while it runs.
      Synchronize([&] {
        if (!ProgressDlg->GetVisible()) ProgressDlg->Show();
        ProgressDlg->SetThread(&ols);
      });
    }
    // Gives the window back to this thread on every way out of the block, the early return and the
    // exception included. It is declared after ols and so destroyed before it, which keeps the
    // window from pointing at a dead worker.
    struct TGiveBack {
      TRelTimeLSThread& T;
      ~TGiveBack() {
        if (T.ProgressDlg) T.Synchronize([this] { T.ProgressDlg->SetThread(&T); });
      }
    } giveBack{*this};
    ols.Start();
    ols.WaitFor();
    // A stop can show on this thread or on the worker. It is tested before the failure check, so
    // that a stopped fit is not reported as an error.
    if (Terminated() || ols.IsCancelled || ols.Outcome() == toStopped) {
      IsCancelled = true;
      Terminate();
      return;
    }
    if (ols.Outcome() != toFinished || ols.ReturnValue() != 0) {
      const std::string why = ols.FatalError().Message;
      throw EOrvaError("Unknown error in TOLSThread" + (why.empty() ? std::string() : ": " + why));
    }
  }

  TTreeData& tree = *list.Items(0);
  // The marks must be back before RootOnOutgroup looks for them.
  for (int i = 0; i < tree.NoOfOTUs(); ++i) tree.SetIsOutgroupMember(i, flags->IsOutgroupMember(i));
  {
    // The adapter takes the tree in, roots it and writes it back into the same object, so the
    // reference stays usable for the calculation below.
    TFpNodeTreeDataAdapter adapter;
    adapter.SetTreeData(tree);
    adapter.RootOnOutgroup();
    adapter.GetTreeData(tree);
  }

  TReltimeComputer& computer = NewOwnedComputer(info);
  computer.OnProgress = [this](int p) { ComputerProgress(p); };
  computer.SetCheckConstraints(info.ComputeMinMax);
  // Done while index 0 still means the fitted tree; after InsertAtHead it means the timetree.
  TSiteCoverageComputer().ComputeSiteCoverage(info, 0);
  UpdateRunStatus("Status", "Computing RelTime divergence times");

  const std::vector<std::string>& names = list.OTUNames;
  const bool calibrated = info.HasCalibrations();
  TNodeTable table;
  std::unique_ptr<TTreeData> result =
      calibrated ? computer.ComputeCalibratedTimetree(tree, table, ratio, *info.MyCalibrations.get(), names)
                 : computer.ComputeRelTimeBLensWithTable(tree, table, ratio, NodeLabels(), names);
  if (!result) NoTreeFailure(computer);

  info.RelTimeNodeTable = std::move(table);
  info.TimetreeNexusText = computer.GetNexusExport(names, calibrated, true);
  InsertAtHead(list, std::move(result));
  // The insertion has moved the fitted tree to index 1, where it receives the coverage values held
  // by the timetree at index 0.
  TTreeData& user = *list.Items(1);
  user.AssignDataCoverage(*list.Items(0));
  UpdateRunStatus("Status", "Preparing results");
  OnProgress(99);
}

}  // namespace orva
