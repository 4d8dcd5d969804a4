/*
 * Runs a command from request to result without windows and keeps what it showed for the test to
 * inspect. Perform installs scripted preferences, this host as run observer and a real router,
 * performs the request, and waits for all started runs before restoring the earlier settings. In
 * between, the display asks the host for tree explorers and result pages; the fakes it gets take
 * ownership of the results and log the calls. Scripts are set before Perform and records read
 * after it. The records are not cleared between calls, so a second request adds to them.
 */
#pragma once
// The scripted host of the command processors: answers the outgroup question and the input box
// from a script, records every explorer and result page the display made, and runs a request
// through the real router on a headless main thread until every started run has been handled.
// Messages go to the installed dialogs (tests install FakeUserDialogs).

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/options/IAnalysisPrefs.h"
#include "data/MD_InputSeqData.h"
#include "data/MD_Sequences.h"
#include "data/MOtuInfo.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/IResultPages.h"
#include "dispatch/ITreeExplorer.h"
#include "dispatch/MAnalysisRouter.h"
#include "dispatch/MAnalysisRun.h"
#include "dispatch/MRunRegistry.h"
#include "engines/parsimony/MComputeParsimInfo.h"
#include "engines/timetree/MCorrTest.h"

namespace orva::testing {

class FakeTreeExplorer final : public ITreeExplorer {
 public:
  ~FakeTreeExplorer() override {
    // Parsim holds a plain pointer into Seqs, so it has to go first. The members' own destruction
    // runs in reverse order of declaration and would free Seqs before it.
    Parsim.reset();
    Seqs.reset();
  }
  void ShowAnalysisResult(std::unique_ptr<TAnalysisInfo> I) override { Info = std::move(I); }
  TAnalysisInfo* AnalysisInfo() override { return Info.get(); }
  void ActionAncStateShowAllExecute() override { Actions.push_back("AncStateShowAll"); }
  void ActionLinearizedExecute() override { Actions.push_back("Linearized"); }
  void ActionRootByOutgroupExecute() override { Actions.push_back("RootByOutgroup"); }
  void ActionTopologyExecute() override { Actions.push_back("Topology"); }
  void LoadTaxonImagesFromFolder(const std::string& Folder) override { ImagesFolder = Folder; }
  void SetSiteNum(int Site) override { SiteNum = Site; }
  void SetParsimInfo(std::unique_ptr<TComputeParsimInfo> P,
                     std::unique_ptr<std::vector<std::vector<std::uint32_t>>> S) override {
    // Replacing Parsim first destroys the old object while the old sequences it points to still
    // exist.
    Parsim = std::move(P);
    Seqs = std::move(S);
    // Points the info at the sequences now owned here; moving the unique_ptr did not change their
    // address.
    if (Parsim && Seqs) Parsim->SetSeqs(Seqs.get());
  }
  TComputeParsimInfo* ParsimInfo() override { return Parsim.get(); }
  void SetCaptionValue(const std::string& Name, const std::string& Value) override { CaptionValues[Name] = Value; }
  void ClearRelTimeCallback() override { Actions.push_back("ClearRelTimeCallback"); }
  void SetGeneDupMarkers(bool, bool, bool, bool) override { Actions.push_back("GeneDupMarkers"); }
  void RootOnNode(int Index) override { RootNode = Index; }
  void Show() override { Shown = true; }
  void Repaint() override {}
  void MarkClosing() override { Closing = true; }
  // Shares its answer with RetrieveTreeSession: clearing SessionReadable makes both saving and
  // loading fail. The file name is logged either way.
  bool SaveTreeSession(const std::string& F) override {
    Files.push_back("save " + F);
    return SessionReadable;
  }
  bool RetrieveTreeSession(const std::string& F) override {
    Files.push_back("session " + F);
    return SessionReadable;
  }
  bool ImportNewickFile(const std::string& F) override {
    Files.push_back("newick " + F);
    return NewickReadable;
  }
  bool ImportFromTreeList(TTreeList&, const std::string& F) override {
    Files.push_back("list " + F);
    return NewickReadable;
  }
  bool ExecuteOpenDialog(std::string& F) override {
    // An empty DialogAnswer plays a cancelled dialog and leaves F unchanged.
    if (DialogAnswer.empty()) return false;
    F = DialogAnswer;
    return true;
  }
  void RefreshAfterLoading() override { Actions.push_back("Refresh"); }
  void SetCaption(const std::string& C) override { Caption = C; }
  void SetFileMenuItemEnabled(int Index, bool Enabled) override { FileItems[Index] = Enabled; }

  std::unique_ptr<TAnalysisInfo> Info;
  std::unique_ptr<TComputeParsimInfo> Parsim;
  std::unique_ptr<std::vector<std::vector<std::uint32_t>>> Seqs;
  std::vector<std::string> Actions, Files;
  std::map<std::string, std::string> CaptionValues;
  std::map<int, bool> FileItems;
  std::string ImagesFolder, Caption, DialogAnswer;
  // RootNode starts at -1 to tell "never rooted" apart from rooting on node 0.
  int SiteNum = 0, RootNode = -1;
  bool Shown = false, Closing = false, SessionReadable = true, NewickReadable = true;
};

// Pages lists the pages shown in order, but Run and Test keep only the latest object; showing
// another page destroys the previous run. Pages without a correlation test leave Test alone, so it
// may belong to an earlier page.
class FakeResultPages final : public IResultPages {
 public:
  void ShowCorrTestMLResult(std::unique_ptr<TAnalysisRun> R, std::unique_ptr<TCorrelationTest> T) override {
    Keep("CorrTestML", std::move(R));
    Test = std::move(T);
  }
  void ShowCorrTestBLenResult(std::unique_ptr<TAnalysisRun> R, std::unique_ptr<TCorrelationTest> T) override {
    Keep("CorrTestBLen", std::move(R));
    Test = std::move(T);
  }
  void ShowMLClockTestResult(std::unique_ptr<TAnalysisRun> R) override { Keep("MLClockTest", std::move(R)); }
  void ShowSubstitutionPatternResult(std::unique_ptr<TAnalysisRun> R) override { Keep("SubstitutionPattern", std::move(R)); }
  void ShowModelTestResult(std::unique_ptr<TAnalysisRun> R) override { Keep("ModelTest", std::move(R)); }
  void ShowSiteRatesResult(std::unique_ptr<TAnalysisRun> R) override { Keep("SiteRates", std::move(R)); }

  std::vector<std::string> Pages;
  std::unique_ptr<TAnalysisRun> Run;
  std::unique_ptr<TCorrelationTest> Test;

 private:
  // The page is noted even when the run is null, and Run is then null too.
  void Keep(const char* Name, std::unique_ptr<TAnalysisRun> R) {
    Pages.push_back(Name);
    if (R) R->FreeProgress();
    Run = std::move(R);
  }
};

class FakeCommandHost : public ICommandHost, public IAnalysisRunObserver {
 public:
  // Preference choices for every showing; Results script OK/Cancel/Retry (OK when empty).
  std::vector<std::pair<std::string, std::string>> Choices;
  // Perform passes a copy to the preferences, so the script is not used up and each call starts it
  // again from the front.
  std::deque<TModalResult> PrefsResults;
  // Taxa marked as outgroup when the outgroup dialog is answered OK; empty: cancelled.
  std::vector<std::string> OutgroupNames;
  // Answers of the input box in order; none left: cancelled.
  std::deque<std::string> InputAnswers;
  // No explorer at all (the program before the explorer window exists).
  bool NoExplorer = false;

  std::vector<std::unique_ptr<FakeTreeExplorer>> Explorers;
  FakeResultPages Pages;
  std::vector<std::string> Threads;  // the dynamic class of each started thread
  // Plain pointers without ownership, valid only as long as the runs that passed them.
  std::vector<IThreadTerminator*> Terminators;
  int OutgroupAsked = 0, InputsAsked = 0, MessagesProcessed = 0;
  std::vector<std::string> Prompts;

  std::string ActiveDataFileName() override { return "data.meg"; }
  std::string ActiveDataTitle() override { return "Test data"; }
  bool SelectOutgroupTaxa(TAnalysisInfo&) override {
    // Counted before the script decides, so a cancelled question shows up as asked.
    ++OutgroupAsked;
    if (OutgroupNames.empty()) return false;
    TD_InputSeqData* data = ActiveSeqData();
    if (!data || !data->OtuInfos) return false;
    // Marks the taxa in the active data rather than in the analysis passed in. Marks already set
    // remain, and a name without a matching taxon is skipped while the answer is still OK.
    for (int i = 0; i < data->OtuInfos->NoOfOtus(); ++i)
      for (const std::string& n : OutgroupNames)
        if (data->OtuInfos->Otu(i)->Name == n) data->OtuInfos->Otu(i)->IsOutgroup = true;
    return true;
  }
  bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) override {
    ++InputsAsked;
    // Logged before Value is overwritten, so the third part is the default the command proposed.
    Prompts.push_back(Caption + "|" + Prompt + "|" + Value);
    if (InputAnswers.empty()) return false;
    Value = InputAnswers.front();
    InputAnswers.pop_front();
    return true;
  }
  void ProcessMessages() override { ++MessagesProcessed; }

  // The placement's query file, and the aligned pairs the aligner answers (query, reference, in
  // turn); without pairs the host's own aligner runs (ClustalW in-process, MUSCLE refused).
  std::string QueryFile;
  std::vector<std::pair<std::string, std::string>> AlignedPairs;
  std::vector<TQueryAligner> AlignersAsked;
  std::string PlacementQueryFile() override { return QueryFile; }
  std::unique_ptr<TSequenceList> AlignQueryToReferences(TNevrixAnalysisInfo& Info, TQueryAligner Aligner) override {
    // Noted even when the request goes on to the base class, so a test can check the choice of
    // aligner in both cases.
    AlignersAsked.push_back(Aligner);
    if (AlignedPairs.empty()) return ICommandHost::AlignQueryToReferences(Info, Aligner);
    auto pairs = std::make_unique<TSequenceList>();
    for (const auto& [name, text] : AlignedPairs) {
      auto seq = std::make_unique<TSequence>();
      seq->SeqName = name;
      seq->SetSeqData(text);
      pairs->Add(std::move(seq));
    }
    return pairs;
  }
  std::unique_ptr<ITreeExplorer> NewTreeExplorer() override {
    if (NoExplorer) return nullptr;
    return std::make_unique<FakeTreeExplorer>();
  }
  void AdoptTreeExplorer(std::unique_ptr<ITreeExplorer> E) override {
    // The downcast is unchecked and relies on the explorer having come from NewTreeExplorer.
    // Explorers takes over ownership, in the order of adoption.
    Explorers.emplace_back(static_cast<FakeTreeExplorer*>(E.release()));
  }
  IResultPages& ResultPages() override { return Pages; }

  void OnThreadStarted(TORVAThread& Thread, IThreadTerminator& Terminator) override {
    // The text of typeid names depends on the compiler, so tests should look for the class name
    // within it rather than compare the whole.
    Threads.push_back(typeid(Thread).name());
    Terminators.push_back(&Terminator);
  }

  // The request through the dispatcher and the real router, on a headless main thread, with the
  // headless preferences; returns when every started run has been handled.
  void Perform(TProcessPack& Request) {
    THeadlessMainThread mainThread;
    THeadlessAnalysisPrefs prefs;
    prefs.Choices = Choices;
    prefs.Results = PrefsResults;
    // Both setters return what was installed before, which is put back on either way out; the
    // objects installed here are locals or the host itself and must not stay reachable afterwards.
    IAnalysisPrefs* previousPrefs = SetAnalysisPrefs(&prefs);
    IAnalysisRunObserver* previousObserver = SetAnalysisRunObserver(this);
    TAnalysisRouter router(*this);
    router.Install();
    try {
      Request.PerformAnalysis();
    } catch (...) {
      // Runs started before the exception may still use the preferences and the router on this
      // stack frame, so they are waited for before the frame unwinds.
      WaitForAnalysisRuns();
      SetAnalysisRunObserver(previousObserver);
      SetAnalysisPrefs(previousPrefs);
      throw;
    }
    WaitForAnalysisRuns();
    SetAnalysisRunObserver(previousObserver);
    SetAnalysisPrefs(previousPrefs);
  }

  // The explorer stays owned by the host; null if none was adopted.
  FakeTreeExplorer* LastExplorer() const { return Explorers.empty() ? nullptr : Explorers.back().get(); }
};

}  // namespace orva::testing
