#pragma once
// The runner's stand-in for the windows of an analysis: a verb hands its request to the
// dispatcher (TProcessPack::PerformAnalysis) with the real command processors behind it, and
// this host answers their questions from the command line and records what the result display
// received, for the verb to print. It starts nothing itself: the processors start their threads
// through the run registry, and Perform runs the main-thread queue until the run has been
// displayed or has failed, so the completion handlers run where they run in the program.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/IResultPages.h"
#include "dispatch/ITreeExplorer.h"
#include "dispatch/MAnalysisRun.h"
#include "dispatch/MRunRegistry.h"

namespace orva {
class THeadlessAnalysisPrefs;
class TComputeParsimInfo;
class TCorrelationTest;
}  // namespace orva

namespace orva::run {

// What a tree explorer was given.
class TRunnerExplorer final : public ITreeExplorer {
 public:
  TRunnerExplorer();
  ~TRunnerExplorer() override;
  void ShowAnalysisResult(std::unique_ptr<TAnalysisInfo> Info) override { FInfo = std::move(Info); }
  TAnalysisInfo* AnalysisInfo() override { return FInfo.get(); }
  void ActionAncStateShowAllExecute() override { AncStatesShown = true; }
  void ActionLinearizedExecute() override { Linearized = true; }
  void ActionRootByOutgroupExecute() override { RootedByOutgroup = true; }
  void ActionTopologyExecute() override { TopologyOnly = true; }
  void LoadTaxonImagesFromFolder(const std::string& Folder) override { ImagesFolder = Folder; }
  void SetSiteNum(int Site) override { SiteNum = Site; }
  void SetParsimInfo(std::unique_ptr<TComputeParsimInfo> Info,
                     std::unique_ptr<std::vector<std::vector<std::uint32_t>>> Seqs) override;
  TComputeParsimInfo* ParsimInfo() override { return FParsim.get(); }
  void SetCaptionValue(const std::string& Name, const std::string& Value) override { CaptionValues[Name] = Value; }
  void ClearRelTimeCallback() override {}
  void SetGeneDupMarkers(bool, bool, bool, bool) override {}
  void RootOnNode(int Index) override { RootNode = Index; }
  void Show() override {}
  void Repaint() override {}
  void MarkClosing() override {}
  bool SaveTreeSession(const std::string&) override { return false; }
  bool RetrieveTreeSession(const std::string&) override { return false; }
  bool ImportNewickFile(const std::string&) override { return false; }
  bool ImportFromTreeList(TTreeList&, const std::string&) override { return false; }
  bool ExecuteOpenDialog(std::string&) override { return false; }
  void RefreshAfterLoading() override {}
  void SetCaption(const std::string& Caption) override { this->Caption = Caption; }
  void SetFileMenuItemEnabled(int, bool) override {}

  bool AncStatesShown = false, Linearized = false, RootedByOutgroup = false, TopologyOnly = false;
  int SiteNum = 0, RootNode = -1;
  std::string ImagesFolder, Caption;
  std::map<std::string, std::string> CaptionValues;

 private:
  std::unique_ptr<TAnalysisInfo> FInfo;
  std::unique_ptr<TComputeParsimInfo> FParsim;
  std::unique_ptr<std::vector<std::vector<std::uint32_t>>> FSeqs;
};

// What the result pages were given.
class TRunnerResultPages final : public IResultPages {
 public:
  TRunnerResultPages();
  ~TRunnerResultPages() override;
  void ShowCorrTestMLResult(std::unique_ptr<TAnalysisRun> Run, std::unique_ptr<TCorrelationTest> Test) override;
  void ShowCorrTestBLenResult(std::unique_ptr<TAnalysisRun> Run, std::unique_ptr<TCorrelationTest> Test) override;
  void ShowMLClockTestResult(std::unique_ptr<TAnalysisRun> Run) override { Keep("clocktest", std::move(Run)); }
  void ShowSubstitutionPatternResult(std::unique_ptr<TAnalysisRun> Run) override { Keep("pattern", std::move(Run)); }
  void ShowModelTestResult(std::unique_ptr<TAnalysisRun> Run) override { Keep("modeltest", std::move(Run)); }
  void ShowSiteRatesResult(std::unique_ptr<TAnalysisRun> Run) override { Keep("siterates", std::move(Run)); }

  // The page shown last ("corrtest", "clocktest", ...; empty when none), its run and test.
  std::string Page;
  std::unique_ptr<TAnalysisRun> Run;
  std::unique_ptr<TCorrelationTest> Test;

 private:
  void Keep(const char* Name, std::unique_ptr<TAnalysisRun> R);
};

class TRunnerCommandHost final : public ICommandHost, private IAnalysisRunObserver {
 public:
  TRunnerCommandHost();
  ~TRunnerCommandHost() override;
  TRunnerCommandHost(const TRunnerCommandHost&) = delete;
  TRunnerCommandHost& operator=(const TRunnerCommandHost&) = delete;

  // ---- the command line ----
  // The option rows as the user's choices in the preferences (defaults for the rest).
  std::vector<std::pair<std::string, std::string>> Choices;
  // The answer to the outgroup question (--outgroup): these taxa; empty: the dialog is cancelled.
  std::vector<std::string> OutgroupNames;
  // Taxa marked as outgroup in the active data before the preferences are shown, as the user
  // marks them in the data's taxa dialog before an analysis that reads the outgroup (--outgroup).
  std::vector<std::string> MarkedOutgroup;
  // The answer to the rate-ratio box (--ratio); unset: its default is taken. A value the box
  // refuses is not asked again: the box is cancelled.
  std::optional<std::string> RateRatio;
  std::string DataFileName, DataTitle;
  // Rows the runner takes beyond what the preferences offer (a dN - dS tree, CNI on random
  // trees): after the preferences the chosen options, with these rows in place, are read into
  // the run's distance and tree packs again, as the packs read every chosen option.
  std::vector<std::string> BeyondPreferences;
  // Adjusts the run after the preferences (the verbs' flags that fill the run, such as a seed).
  std::function<void(TAnalysisInfo&)> AfterOptions;
  // Sees each finished thread before its handler runs (the verbs read figures of their own).
  std::function<void(TORVAThread&, IThreadTerminator&)> ThreadDone;
  // Sees each thread just before it starts (a verb's own progress callbacks).
  std::function<void(TORVAThread&)> ThreadStarted;
  // The output dialog of an EP run (none: nothing is written).
  std::function<void(TEpThreadTerminator&)> EpOutputs;

  // Hands Request to the dispatcher and runs until every started run has been handled. Raises
  // the first error message shown when nothing was displayed.
  void Perform(TProcessPack& Request);
  // The same around Start, which calls a launcher of the processors itself (the verbs that probe
  // a launcher with a run they prepared).
  void Launch(const std::function<void()>& Start);

  // ---- what the display received ----
  std::vector<std::unique_ptr<TRunnerExplorer>> Explorers;
  TRunnerResultPages Pages;
  std::vector<std::string> Errors;    // error and warning messages shown, in order
  std::vector<std::string> Messages;  // every other message shown
  int RatioAsked = 0, OutgroupAsked = 0;
  // The explorer of the last tree result; raises the first error (or a plain notice) when none.
  TRunnerExplorer& ShownExplorer() const;
  TAnalysisInfo& ShownInfo() const;
  // Raises the first error message shown (CR LF as LF), or Otherwise when none was shown.
  [[noreturn]] void RaiseFirstError(const std::string& Otherwise) const;

  // ---- ICommandHost ----
  std::string ActiveDataFileName() override { return DataFileName; }
  std::string ActiveDataTitle() override { return DataTitle; }
  bool GetAnalysisOptions(TAnalysisInfo& Info, TDistTreeDlgOption Operation) override;
  // A user tree whose taxa differ from the data's: the question is answered "Cancel Analysis",
  // with an error naming the first taxon that differs.
  bool LoadUserTreeFile(TAnalysisInfo& Info, TDistTreeDlgOption Operation, bool TreeRequired,
                        TTreeType AutomaticMethod) override;
  bool SelectOutgroupTaxa(TAnalysisInfo& Info) override;
  bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) override;
  std::unique_ptr<ITreeExplorer> NewTreeExplorer() override;
  void AdoptTreeExplorer(std::unique_ptr<ITreeExplorer> Explorer) override;
  IResultPages& ResultPages() override { return Pages; }
  void SetUpEpOutputs(TEpThreadTerminator& Outputs) override {
    if (EpOutputs) EpOutputs(Outputs);
  }

 private:
  // Marks Names as outgroup in the active data; a name the data lack raises.
  void MarkOutgroupTaxa(const std::vector<std::string>& Names);
  // Info's thread count from the runner's row, checked against the row's limits.
  void ApplyThreads(TAnalysisInfo& Info, const std::string& Value);
  THeadlessAnalysisPrefs* FPrefs = nullptr;
  void OnThreadStarted(TORVAThread& Thread, IThreadTerminator& Terminator) override;
  void OnThreadDone(TORVAThread& Thread, IThreadTerminator& Terminator) override;
};

}  // namespace orva::run
