#pragma once
// The likelihood-ratio test of the global molecular clock on a user tree, in the background: the
// model and branch lengths fitted without a clock, then the clock-constrained tree of the same
// topology rooted on the outgroup, and 2 (lnL without - lnL with clock) against the chi-square
// distribution with (ingroup taxa - 1) degrees of freedom. The results go into the run state's
// text fields; a failure of the test is shown to the user (and IsSuccess stays False).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/MORVAThread.h"
#include "engines/likelihood/MLTreeThread.h"

namespace orva {

class EOrvaError;

// The clock tree of the analyser's fitted tree Tree (which it receives) with the given maximum
// rate ratio; answers the number of taxa in the first subtree of the root after rooting on the
// outgroup (the ingroup). The likelihood tree then holds the clock tree.
using TClockTestTreeFunc = std::function<int(TMLTreeAnalyzer&, TTreeData& Tree, double MaxRateRatio)>;

// The test statistic of two nested fits: D = LnLWithoutClock - LnLWithClock. A clock fit better by
// at most Tolerance (D in [-Tolerance, 0)) counts as no difference (D = 0).
inline constexpr double kClockTestTolerance = 0.01;
// "Calculation error: Test statistic cannot be negative (was D)" with D to 3 decimals.
EOrvaError NegativeClockStatistic(double D);
// P(chi-square with Df degrees of freedom > 2D), the regularised upper incomplete gamma
// Q(Df / 2, D) to about 1e-14 relative. Df below 1 or D below 0 raise.
double ClockTestPValue(int Df, double D);
// "%.4e" with at least three exponent digits: 1.000E+000, 1.235E-005.
std::string FormatClockTestPValue(double P);

class TMLClockTestThread : public TMLTreeThread {
 public:
  using TMLTreeThread::TMLTreeThread;
  ~TMLClockTestThread() override;

  bool IsOptimizeBLens = false;  // set by Search
  bool IsOptimizeParams = false;  // the launcher sets it
  bool IsSuccess = false;
  bool DeveloperMode = false;
  // The clock tree; without one, the likelihood tree's own clock construction.
  TClockTestTreeFunc MakeClockTree;
  // Shows the test's failure on the main thread; without one, the program's error dialog.
  std::function<void(const EOrvaError&)> ShowError;

 protected:
  void Search() override;
  bool Initialize() override;
  void DoOnProgress() override;

 private:
  void RunTest();
  void ReportFailure(const EOrvaError& E);
  // The running-calculation bookkeeping, released with the thread (after the completion handler).
  std::optional<TMultithreadCalcGuard> FMultiThreaded;
  std::optional<TSingleThreadedCalcGuard> FSingleThreaded;
};

}  // namespace orva
