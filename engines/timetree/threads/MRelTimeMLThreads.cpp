/*
 * Fits the user tree by likelihood, then derives relative times, calibrated times or a rate
 * correlation test from it. Each Search runs inside Guarded and begins with CommonStart, which has
 * Initialize build the analyser and hand it to the run state, then optimizes and files a first
 * model record. The two timetree threads continue with PlaceLikelihoodTrees and reach the
 * analyser's timing methods through Calls; the correlation thread puts the fitted tree into the
 * list itself. All three finish with PublishModels, which depends on the record that CommonStart
 * filed.
 */
#include "engines/timetree/threads/MRelTimeMLThreads.h"

#include <utility>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MEngineSettings.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/OrvaConsts.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/timetree/MCorrTest.h"
#include "engines/timetree/MSiteCoverage.h"
#include "engines/timetree/threads/MRelTimeBLenThreads.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

// The same gate as in the threads without likelihood: a missing or empty list throws, so Items(0)
// can be used directly.
TTreeList& RunTrees(TAnalysisInfo& m) {
  if (!m.MyOriTreeList || m.MyOriTreeList->Count() == 0)
    throw EOrvaError("The timetree analysis has no user tree to fit.");
  return *m.MyOriTreeList;
}

// Returns the callable it has checked, so test and call fit into one expression, and an unset
// entry gives an error that names what is missing.
template <class F>
const F& Need(const F& f, const char* what) {
  if (!f) throw EOrvaError(std::string("The timetree thread was started without the analyser's ") + what + ".");
  return f;
}

}  // namespace

// ---------------- TRelTimeMLThread ----------------

TRelTimeMLThread::TRelTimeMLThread(std::unique_ptr<TMLTreeAnalyzer> Analyzer) : TMLTreeThread(std::move(Analyzer)) {}

// Search uses members of this class, so the thread has to end before they are destroyed.
TRelTimeMLThread::~TRelTimeMLThread() { StopAndWait(); }

std::vector<std::string>& TRelTimeMLThread::Names() const { return Info().MyTaxaNames; }

const std::vector<std::string>* TRelTimeMLThread::NodeLabels() { return InternalNodeLabels(RunTrees(Info()), FLabels); }

// The guard stands outside the try block and so is released after the handlers, on every way out.
// A silent abort ends here as a cancelled run, with IsSuccess false as well; other exceptions pass
// on to the base class.
void TRelTimeMLThread::Guarded(const std::function<void()>& Work) {
  const TDetachGuard detach{*this};
  try {
    Work();
  } catch (const EOrvaError& e) {
    IsSuccess = false;
    if (!IsSilentAbort(e)) throw;  // the base records the class and the message
    IsCancelled = true;
  } catch (...) {
    IsSuccess = false;
    throw;
  }
}

bool TRelTimeMLThread::Initialize() {
  TAnalysisInfo& m = Info();
  if (!ModelFactory) throw EOrvaError("The likelihood thread was started without its model factory.");
  TTreeList& list = RunTrees(m);
  std::unique_ptr<TGammaRateVariationModel> model =
      ModelFactory(m, [this](int p, const std::string& s) { return ReportSubProgress(p, s); });
  if (!model) throw EOrvaError("No substitution model was made for the analysis.");
  // Set again on the finished model, so that the progress hook is in place whatever the factory
  // did with its argument.
  model->OnProgress = [this](int p, const std::string& s) { return ReportSubProgress(p, s); };
  auto tree = std::make_unique<TTreeData>(m.NoOfSeqs, true, true, false);
  // Leaves and sequences must match in number: a tree of 5 taxa with 6 sequences is refused here,
  // before an analyser is built on it.
  if (!tree->Assign(*list.Items(0)) || tree->NoOfOTUs() != static_cast<int>(m.MySeqStrings.size()))
    throw EOrvaError("The user tree has " + std::to_string(list.Items(0)->NoOfOTUs()) + " taxa, the data " +
                     std::to_string(m.MySeqStrings.size()) + ".");
  // Standard errors on, statistics off: supports would otherwise fix the branches they sit on.
  tree->SetisSE(true);
  tree->SetisStats(false);
  auto analyzer = std::make_unique<TMLTreeAnalyzer>(std::make_unique<TSeqStrings>(m.MySeqStrings), std::move(tree),
                                                    std::move(model), EngineSettingsOf(m));
  // Refers to the heap object itself, so it stays valid when ownership moves to the run state
  // below.
  TMLTreeAnalyzer& a = *analyzer;
  // Only a pointer is kept, so the run state's name list must stay in place while the analyser
  // uses it.
  a.OtuNames = &m.MyTaxaNames;
  a.DeveloperMode = IsDeveloper;
  SavedCheckCancel = a.CheckCancel;
  a.CheckCancel = [this](int p, const std::string& s) { return AnalyzerProgress(p, s); };
  a.CheckAbortFunc = [this](int p, const std::string& s) { return ReportSubProgress(p, s); };
  // Maps one, two or three standard errors to 1, 2 or 3. At other levels the analyser keeps the
  // value it started with.
  switch (m.ClockLevel) {
    case clOneStdErr: a.ClockOption = 1; break;
    case clTwoStdErr: a.ClockOption = 2; break;
    case clThreeStdErr: a.ClockOption = 3; break;
    default: break;
  }
  // From here on the run state owns the analyser.
  MLTreeAnalyzer = analyzer.get();
  // release() empties the local pointer, which is why MLTreeAnalyzer was set first. That member
  // does not own the analyser.
  m.MyMLAnalyzer.reset(analyzer.release(), MLTreeAnalyzerOps());
  list.Items(0)->SetisSE(true);
  if (!list.isBLen()) list.SetisBLen(true);
  return true;
}

// False means that the run was stopped, and the callers then return quietly; a failure throws
// instead. After true, MLTreeAnalyzer is set and its model list has a new record.
bool TRelTimeMLThread::CommonStart(const char* FailedInit, bool ShowProgress) {
  TAnalysisInfo& m = Info();
  FMaxRateRatio = TimetreeMaxRateRatio(m);
  if (!Initialize()) throw EOrvaError(FailedInit);
  TMLTreeAnalyzer& a = *MLTreeAnalyzer;
  TTreeList& list = RunTrees(m);
  list.SetisSE(true);
  list.SetisStats(false);
  Status = "Optimizing user tree";
  if (ShowProgress) OnProgress(Progress);
  a.StatusText = "Optimizing user tree";
  m.MergeRates = MergeRates;
  a.Initialize();
  if (OptimizeAll)
    a.Optimize();
  else
    a.OptimizeBLens();
  // A stopped optimization may come back normally, so the flags are checked before a half-finished
  // fit is read.
  if (Terminated() || IsCancelled) return false;
  list.ValueName = "LogL";
  // Taken before any clock is applied: this becomes the record "without clock" once PublishModels
  // puts a newer one in front of it.
  auto info = std::make_unique<TModelInfo>();
  a.GetModelInfo(*info);
  a.ModelInfoList().Add(std::move(info));
  return true;
}

// Replaces the user tree with two copies of the fitted tree, so a list of one tree ends up with
// two. The copy at index 0 is the one to be turned into a timetree; the copy at index 1, without
// statistics, keeps the fitted branch lengths.
void TRelTimeMLThread::PlaceLikelihoodTrees(const std::string& BootstrapText) {
  TAnalysisInfo& m = Info();
  TMLTreeAnalyzer& a = *MLTreeAnalyzer;
  TTreeList& list = RunTrees(m);
  UpdateRunStatus("status", m.BootReps > 0 ? BootstrapText : "Constructing timetree");
  const int n = a.GetNoOfSeqs();
  auto treeA = std::make_unique<TTreeData>(n, true, true, true);
  if (!a.MLTree() || !a.MLTree()->GetTreeData(*treeA)) throw EOrvaError("The likelihood fit left no tree.");
  auto treeB = std::make_unique<TTreeData>(n, true, true, false);
  treeB->Assign(*treeA);
  treeB->SetisStats(false);
  list.Delete(0);
  // The order matters: treeB goes in at index 0 first and is pushed to index 1 by treeA.
  if (list.Insert(0, treeB) < 0 || list.Insert(0, treeA) < 0)
    throw EOrvaError("The likelihood tree does not fit the run's tree list.");
  // Both trees have the same shape, so the coverage is worked out once and copied over.
  TSiteCoverageComputer().ComputeSiteCoverage(m, 0);
  list.Items(1)->AssignDataCoverage(*list.Items(0));
  UpdateRunStatus("Status", "Constructing timetree");
  Progress = 1;
  OnProgress(1);
}

void TRelTimeMLThread::PublishModels(bool WithClockFit) {
  TAnalysisInfo& m = Info();
  TMLTreeAnalyzer& a = *MLTreeAnalyzer;
  // The new record goes first: 0 the fit with the clock (when there is one), 1 the fit without.
  TModelInfoList models;
  auto head = std::make_unique<TModelInfo>();
  a.GetModelInfo(*head);
  models.Add(std::move(head));
  models.Assign(a.ModelInfoList());
  a.ModelInfoList().Clear();
  a.ModelInfoList().Assign(models);
  (void)WithClockFit;
  const TModelInfo& withClock = *a.ModelInfoList().GetItems(0);
  // Index 1 exists because CommonStart filed a record before the one added here; without that call
  // this access would be out of range.
  const TModelInfo& withoutClock = *a.ModelInfoList().GetItems(1);
  m.LogLikelihoodWithClock = FloatToStrFixed(withClock.LnL, 12, 3);
  m.LogLikelihoodWithoutClock = FloatToStrFixed(withoutClock.LnL, 12, 3);
  m.InvarWithClock = FloatToStrFixed(withClock.Invar, 12, 2);
  m.GammaWithClock = FloatToStrFixed(withClock.Gamma, 12, 2);
  m.InvarWithoutClock = FloatToStrFixed(withoutClock.Invar, 12, 2);
  m.GammaWithoutClock = FloatToStrFixed(withoutClock.Gamma, 12, 2);
  m.FullModelName = withClock.FullName;
  Progress = 100;
  OnProgress(100);
}

void TRelTimeMLThread::Search() {
  Guarded([&] {
    if (!CommonStart("Failed to initialize TReltimeMLThread", true)) return;
    TAnalysisInfo& m = Info();
    TMLTreeAnalyzer& a = *MLTreeAnalyzer;
    const bool dated = !SampleTimes.empty();
    // Checked before the tree list is changed: 9 times for 10 sequences end the run with the user
    // tree still in its place.
    if (dated && static_cast<int>(SampleTimes.size()) != m.NoOfSeqs)
      throw EOrvaError("There are " + std::to_string(SampleTimes.size()) + " sample times for " +
                       std::to_string(m.NoOfSeqs) + " sequences; every sequence needs one.");
    PlaceLikelihoodTrees("Constructing bootstrap timetrees");
    // Has to be set before the relative times are computed, so that the analyser has the dates at
    // that point.
    if (dated) a.SampleTimes = SampleTimes;
    TTreeList& list = RunTrees(m);
    // The analyser owns the sequences now.
    m.MySeqStrings.clear();
    TNodeTable table;
    const std::vector<std::string>* labels = NodeLabels();
    // Works on tree 0 in place. Tree 1 still has the fitted branch lengths, which is why the
    // correlation test below reads that one.
    Need(Calls.ComputeRelTimeTree, "relative times")(a, *list.Items(0), table, Names(), labels, FMaxRateRatio);
    if (IsDeveloper) CorrTest = TReltimeComputer().ComputeCorrTest(*list.Items(1), FMaxRateRatio);
    if (dated) {
      // The rows from the call above are dropped, as a dated run gets its whole table from the
      // sample-time writer.
      table.clear();
      Need(Calls.WriteSampleTimesNodeTable, "sample-time table")(a, table, Names(), SampleTimes, labels);
    }
    m.RelTimeNodeTable = std::move(table);
    m.TimetreeNexusText = Need(Calls.GetTimetreeNexusExport, "NEXUS export")(a, Names(), false);
    // Comes last, so that the new model record is read after the clock has been applied.
    PublishModels(true);
  });
}

// ---------------- TAnchoredRelTimeMLThread ----------------

TAnchoredRelTimeMLThread::~TAnchoredRelTimeMLThread() { StopAndWait(); }

// Two copies with two uses: MinTimes goes to the node table as given, FMinTimes seeds the array
// that the anchoring works on. Setting them together keeps both on the same constraints;
// SetMaxTimes does likewise.
void TAnchoredRelTimeMLThread::SetMinTimes(const TDivTimesArray& Times) {
  MinTimes = Times;
  FMinTimes = Times;
}

void TAnchoredRelTimeMLThread::SetMaxTimes(const TDivTimesArray& Times) {
  MaxTimes = Times;
  FMaxTimes = Times;
}

void TAnchoredRelTimeMLThread::Search() {
  Guarded([&] {
    if (!CommonStart("Failed to initialize TAnchoredReltimeMLThread", false)) return;
    TAnalysisInfo& m = Info();
    TMLTreeAnalyzer& a = *MLTreeAnalyzer;
    PlaceLikelihoodTrees("Constructing  bootstrap timetrees");
    m.MySeqStrings.clear();
    TTreeList& list = RunTrees(m);
    if (IsDeveloper) Need(Calls.SetCheckConstraints, "constraint check")(a, m.ComputeMinMax);
    // The private copies are propagated by the anchoring; the received arrays stay as given.
    TDivTimesArray minTimes = FMinTimes, maxTimes = FMaxTimes;
    // The analyser reports constraints it cannot satisfy by returning false, which becomes an
    // exception here so that no table or export is written.
    IsSuccess = Need(Calls.AnchorTimetree, "anchoring")(a, list.Items(0), minTimes, maxTimes, FMaxRateRatio);
    if (!IsSuccess)
      throw EOrvaError("Unable to calculate divergence times. Please check the provided calibration constraints");
    TNodeTable table;
    // Gets the constraints as received, not the local arrays that the anchoring may have changed.
    Need(Calls.WriteCalibratedNodeTable, "calibrated table")(a, table, Names(), NodeLabels(), MinTimes, MaxTimes);
    m.RelTimeNodeTable = std::move(table);
    m.TimetreeNexusText = Need(Calls.GetTimetreeNexusExport, "NEXUS export")(a, Names(), true);
    PublishModels(true);
  });
}

// ---------------- TCorrTestMLThread ----------------

TCorrTestMLThread::~TCorrTestMLThread() { StopAndWait(); }

void TCorrTestMLThread::Search() {
  Guarded([&] {
    if (!CommonStart("Failed to initialize TCorrTestMLThread", true)) return;
    TAnalysisInfo& m = Info();
    TMLTreeAnalyzer& a = *MLTreeAnalyzer;
    UpdateRunStatus("status", "Running CorrTest");
    auto tree = std::make_unique<TTreeData>(a.GetNoOfSeqs(), true, true, false);
    if (!a.MLTree() || !a.MLTree()->GetTreeData(*tree)) throw EOrvaError("The likelihood fit left no tree.");
    tree->SetisStats(false);
    TTreeList& list = RunTrees(m);
    // Bound before the move, since tree is null afterwards. It is good only while the list keeps
    // this very object at index 0.
    const TTreeData& fitted = *tree;
    // The fitted tree replaces the user tree instead of being added, because this run makes no
    // timetree to stand beside it.
    list.SetItems(0, std::move(tree));
    CorrTest = TReltimeComputer().ComputeCorrTest(fitted, FMaxRateRatio);
    SummaryAddCorrTest(m, *CorrTest);
    PublishModels(false);
  });
}

}  // namespace orva
