#pragma once
// The command processor of the maximum-likelihood analyses on sequence data: the entries the
// dispatcher calls, the memory estimate and its question, the outgroup prompt, the launchers of
// the likelihood and EP threads, and the completion handler that routes a finished likelihood run
// to its display.
//
// Each run records in the main window's record of running analyses what it raised, and its end
// lowers exactly that; a request that raised it and then starts no thread lowers it before it
// returns. Everything here runs on the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MProcessPack.h"
#include "core/MORVAThread.h"
#include "dispatch/MAnalysisRun.h"
#include "dispatch/MRunRegistry.h"
#include "dispatch/MRunningAnalyses.h"

namespace orva {

class ICommandHost;
class TMLTreeAnalyzer;

// One likelihood run between the command and its display, with its own copy of the request (the
// action frees its request when the dispatcher returns, while the thread, its completion handler
// and the display still read it) and its mark on the record of running analyses.
struct TMLRun : TAnalysisRun {
  TMLRun();
  ~TMLRun() override;
  TProcessPack Request;
  TRunMark Running;
  // The group lines a user-tree fit of an EP run marks its outgroup from.
  std::vector<std::string> GroupLines;
  // The analyser of a likelihood timetree run, until its launcher hands it to the thread.
  std::unique_ptr<TMLTreeAnalyzer> Analyzer;
};

// The no-common-sites message of the likelihood analyses (error 4511).
extern const char* const kMLNoCommonSites;

// ---- entries ----
void ProcessMLPhylogenyCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host);
// Runs the preparation and the checks only; IQ-TREE runs start from the analysis wizard.
void ProcessMLIQTreeUserTreeCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host);

// Likelihood RelTime (dtdoRelTimeML) and CorrTest (dtdoCorrTestML).
void ProcessMLRelTimeCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host);
// The analyser of a likelihood timetree run: the model of Info, the user tree of Info imported
// with its outgroup and rooted on it (Info.MyOriTreeList), its branch lengths as the start.
std::unique_ptr<TMLTreeAnalyzer> RootedUserTreeAnalyzer(TAnalysisInfo& Info);
// The size checks of every likelihood run: common sites, three sequences, four for a bootstrap.
void CheckMLSizes(const TAnalysisInfo& Info);

// ---- memory ----
// The bytes a likelihood run of Info needs (rounded, 5 % margin): nodes, models and the search's
// working copies for the threads and the search level of the tree pack.
std::int64_t EstimateMLMemory(const TAnalysisInfo& Info);
// Stores the estimate in the run's summary and, when it exceeds 75 % of Available (nullopt: the
// query failed, nothing is asked), asks whether to go on. True when the user declined.
bool WarnIfMLMemoryInsufficient(TAnalysisInfo& Info, std::optional<std::uint64_t> Available);
// MemAvailable of /proc/meminfo; nullopt when it cannot be read (then nothing is asked).
std::optional<std::uint64_t> ReadMemAvailable();
// The same with the machine's available memory.
bool WarnIfMLMemoryInsufficient(TAnalysisInfo& Info);
// Replaces where the available memory is read (window tests fake a small machine); null restores
// ReadMemAvailable. Returns the previous reader. Main thread only.
using TMemAvailableReader = std::optional<std::uint64_t> (*)();
TMemAvailableReader SetMemAvailableReader(TMemAvailableReader Reader);

// ---- outgroup ----
// The answers of PromptForOutgroup.
// the question declined gives its own result (mrCancel).
inline constexpr int kOutgroupChosen = 1;     // an outgroup is now defined
inline constexpr int kOutgroupCancelled = 3;  // the taxa dialog was cancelled
inline constexpr int kOutgroupNone = 7;       // the dialog closed with OK but no outgroup
// Asks for an outgroup of a clock test (dtdoMLClockTest) or an EP run (dtdoEpML); any other
// operation raises "invalid user operation".
void PromptForOutgroup(TMLRun& Run, ICommandHost& Host, int& Answer);

// ---- launchers: each takes the run over; when it raises, the run is back in Run ----
void LaunchMLTreeSearchThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host, bool ShowProgress);
void LaunchBootstrapMLThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host);
void LaunchMLTreeAnalyzeThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host, bool ShowProgress);
void LaunchModelTestThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host, bool ShowProgress);
// An outgroup refused ends the run here (after the abort message): Run is then empty.
void LaunchMLClockTestThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host, bool ShowProgress);
void LaunchEpThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host);
// The timetree launchers raise the record themselves and show their own errors (Run is then
// empty). The run holds the user tree list, and for the first two its analyser; the other two
// its calibrations.
void LaunchRelTimeMLThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host);
void LaunchCorrTestMLThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host);
void LaunchRelTimeMLSampleTimesThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host);
void LaunchAnchoredRelTimeMLThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host);

// ---- shared by the launchers ----
// Starts Thread with Terminator through the run registry; on a failure the progress window lets
// go of the thread and the terminator and the mark stay with the caller.
void StartRunThread(std::unique_ptr<TORVAThread> Thread, std::unique_ptr<IThreadTerminator>& Terminator, TRunMark& Mark,
                    TRuntimeProgress* Progress);
// MyOriTreeList := the user tree over MyTaxaNames, with the outgroup of the used taxa marked on it.
void ImportUserTreeWithOutgroup(TAnalysisInfo& Info);
// The group lines of the used taxa rebuilt, and their outgroup marked on the run's tree list.
void ApplyOutgroupToRunTrees(TAnalysisInfo& Info);

// The completion handler of one likelihood thread: owns the run until it hands it to a display or
// frees it (the run registry lowers the run's mark once it has run).
class TMLThreadTerminator final : public IThreadTerminator {
 public:
  TMLThreadTerminator(std::unique_ptr<TMLRun> Run, ICommandHost& Host);
  // Main thread, once the thread's work has ended.
  void OnThreadDone(TORVAThread& Sender) override;
  TMLRun* Run() const { return FRun.get(); }
  std::unique_ptr<TMLRun> TakeRun() { return std::move(FRun); }

 private:
  std::unique_ptr<TMLRun> FRun;
  ICommandHost& FHost;
};

}  // namespace orva
