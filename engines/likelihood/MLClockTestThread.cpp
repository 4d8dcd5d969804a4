#include "engines/likelihood/MLClockTestThread.h"


#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MEngineSettings.h"
#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MRuntimeProgress.h"
#include "engines/gamma/GammaBinRule.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MModelInfo.h"
#include "tree/MGroupInfo.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {

EOrvaError NegativeClockStatistic(double D) {
  return EOrvaError("Calculation error: Test statistic cannot be negative (was " + FormatFixed(D, 3) + ")");
}

double ClockTestPValue(int Df, double D) {
  if (Df < 1) throw EOrvaError("The molecular clock test has " + std::to_string(Df) + " degrees of freedom.", 4523);
  if (!(D >= 0)) throw NegativeClockStatistic(D);
  // Q(df / 2, D), computed directly so that small p-values keep their digits.
  return static_cast<double>(UpperIncompleteGamma(Df / 2.0L, D));
}

std::string FormatClockTestPValue(double P) { return FormatScientific(P, 4); }

TMLClockTestThread::~TMLClockTestThread() { StopAndWait(); }

bool TMLClockTestThread::Initialize() {
  TAnalysisInfo& m = Info();
  const auto mark = [&m](TTreeList& list) {
    // The run's outgroup marks go into the imported tree, from which the clock tree is rooted.
    if (m.GroupInfo) {
      TGroupInfo& groups = *m.GroupInfo.get();
      TTreeList* before = groups.TreeList();
      groups.SetTreeList(&list);
      groups.ApplyOutgroupToTreeList();
      groups.SetTreeList(before);
    }
  };
  BuildAnalyzer(mark, EngineSettingsOf(m));
  TMLTreeAnalyzer& a = *MLTreeAnalyzer;
  SavedCheckCancel = a.CheckCancel;
  a.CheckCancel = [this](int p, const std::string& s) { return AnalyzerProgress(p, s); };
  a.CheckAbortFunc = [this](int p, const std::string& s) { return ReportSubProgress(p, s); };
  a.OtuNames = &m.MyTaxaNames;
  a.IsGlobalClock = true;
  m.ClockType = ctGlobal;
  StoreAnalyzerInRunState();
  if (m.NumThreads >= 2)
    FMultiThreaded.emplace();
  else
    FSingleThreaded.emplace();
  return true;
}

void TMLClockTestThread::Search() {
  LastProgressTime = std::chrono::steady_clock::now();
  const TDetachGuard detach{*this};
  if (!Initialize()) throw EOrvaError("Failed to initialize MLClockTestThread");
  try {
    RunTest();
    IsSuccess = true;
  } catch (const EOrvaError& e) {
    if (IsSilentAbort(e)) {
      IsCancelled = true;
      return;
    }
    ReportFailure(e);
  }
}

void TMLClockTestThread::ReportFailure(const EOrvaError& E) {
  IsSuccess = false;
  ExceptionName = "HandledException";
  ExceptionMessage = "Already taken care of.";
  const EOrvaError shown = E;
  Synchronize([this, &shown] {
    if (ShowError)
      ShowError(shown);
    else
      ShowErrorMessage(shown);
  });
}

void TMLClockTestThread::RunTest() {
  TAnalysisInfo& m = Info();
  TMLTreeAnalyzer& a = *MLTreeAnalyzer;
  TTreeList& list = *m.MyOriTreeList;
  if (!a.HasInitTree() || list.Count() == 0) throw EOrvaError("The molecular clock test needs a user tree.");
  bool outgroup = false;
  for (int i = 0; i < a.InitTree()->NoOfOTUs(); ++i) outgroup = outgroup || a.InitTree()->IsOutgroupMember(i);
  if (!outgroup)
    throw EOrvaError("Molecular clock test requires that an outgroup is defined but it is not. Aborting analysis.");
  list.SetisSE(true);
  list.SetisStats(false);

  // The fit without clock.
  Status = "Optimizing user tree";
  OnProgress(Progress);
  a.StatusText = "Optimizing user tree";
  IsOptimizeBLens = true;
  a.Initialize();  // starting lengths of the user tree, then the likelihood tree
  if (IsOptimizeBLens && IsOptimizeParams)
    a.Optimize();
  else
    a.OptimizeBLens();
  list.ValueName = "LogL";
  TModelInfoList& infos = a.ModelInfoList();
  infos.Clear();
  infos.Add(std::make_unique<TModelInfo>());
  TModelInfo& without = *infos.GetItems(0);
  a.GetModelInfo(without);

  // The clock tree of the same topology.
  a.RuntimeProgress = ProgressDlg;
  UpdateRunStatus("status", "Constructing clock tree");
  const TTreeData& first = *list.Items(0);
  auto c = std::make_unique<TTreeData>(m.NoOfSeqs, true, first.isSE(), first.isStats());
  a.MLTree()->GetTreeData(*c);
  const double ratio = DeveloperMode ? m.MaxRateRatio : 20.0;
  a.ClockResult = MakeClockTree ? MakeClockTree(a, *c, ratio)
                                : a.MLTree()->OptimizeClockTree(*c, true, a.SampleTimes, ratio, a.CheckCancel);
  auto clockTree = std::make_unique<TTreeData>(m.NoOfSeqs, true, c->isSE(), c->isStats());
  clockTree->Assign(*c);
  // A user tree without lengths gets them (zero) so that the clock tree can stand beside it.
  if (!list.isBLen()) list.SetisBLen(true);
  if (list.Add(clockTree) < 0) throw EOrvaError("The clock tree does not fit the run's tree list.");
  infos.Add(std::make_unique<TModelInfo>());
  TModelInfo& with = *infos.GetItems(1);
  a.GetModelInfo(with);

  // The free tree has 2n - 3 lengths, the clock tree n - 1 heights: n - 2 degrees of freedom
  // whatever the size of the outgroup (the ingroup count less one agrees only for one outgroup taxon).
  const int df = m.NoOfSeqs - 2;
  double D = without.LnL - with.LnL;
  if (D < -kClockTestTolerance) {
    // Nested fits: a clock tree better than the free one means the free fit stopped short. It is
    // fitted again from the clock tree's lengths.
    TTreeData start(m.NoOfSeqs, true, false, false);
    start.Assign(*c);
    start.SetisSE(false);
    start.SetisStats(false);
    TMLTree& t = *a.MLTree();
    t.SetTreeData(start);
    t.Initialize(false);
    t.Optimize(a.CheckCancel, "Optimizing user tree");
    a.GetModelInfo(without);
    D = without.LnL - with.LnL;
  }
  if (D < 0 && D >= -kClockTestTolerance) D = 0;
  if (D < 0) throw NegativeClockStatistic(D);

  m.LogLikelihoodWithClock = FormatFixed(with.LnL, 3);
  m.LogLikelihoodWithoutClock = FormatFixed(without.LnL, 3);
  m.InvarWithClock = FloatToStrFixed(with.Invar, 12, 2);
  m.GammaWithClock = FloatToStrFixed(with.Gamma, 12, 3);
  m.InvarWithoutClock = FloatToStrFixed(without.Invar, 12, 2);
  m.GammaWithoutClock = FloatToStrFixed(without.Gamma, 12, 2);
  m.FullModelName = without.FullName;
  m.DegreesOfFreedom = std::to_string(df);
  m.MolecularClockTest = FormatClockTestPValue(ClockTestPValue(df, D));
}

void TMLClockTestThread::DoOnProgress() { TMLTreeThread::DoOnProgress(); }

}  // namespace orva
