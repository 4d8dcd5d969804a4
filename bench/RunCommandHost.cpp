/*
 * Runs one analysis to completion without windows and keeps what it would have displayed. Launch
 * installs temporary preferences, a run observer, a message collector and a router, calls the
 * starter, then waits for the runs. Meanwhile the host answers option, outgroup, user-tree and
 * ratio questions from its public fields, which must therefore be filled before Launch. Results
 * collect in Explorers and Pages, texts in Errors and Messages. Afterwards ShownExplorer or
 * ShownInfo yields the last tree result or raises the first collected error.
 */
#include "bench/RunCommandHost.h"

#include <algorithm>
#include <iostream>
#include <thread>

#include "analysis/options/IAnalysisPrefs.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "analysis/options/MAnalysisSetting.h"
#include "analysis/options/MOptionCatalogue.h"
#include "analysis/options/MUserTreeMatch.h"
#include "core/MSharedHelpers.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "dispatch/MAnalysisRouter.h"
#include "dispatch/MRunningAnalyses.h"
#include "engines/parsimony/MComputeParsimInfo.h"
#include "engines/timetree/MCorrTest.h"

namespace orva::run {

TRunnerExplorer::TRunnerExplorer() = default;
// Members would otherwise be destroyed in reverse order of declaration, releasing FSeqs before
// FParsim, hence the explicit resets.
TRunnerExplorer::~TRunnerExplorer() {
  // The statistics read the state codes: they go first.
  FParsim.reset();
  FSeqs.reset();
}

void TRunnerExplorer::SetParsimInfo(std::unique_ptr<TComputeParsimInfo> Info,
                                    std::unique_ptr<std::vector<std::vector<std::uint32_t>>> Seqs) {
  // Replacing FParsim first destroys the old statistics while the old state codes still exist. The
  // new statistics receive only a raw pointer to the codes, so FSeqs must outlive them.
  FParsim = std::move(Info);
  FSeqs = std::move(Seqs);
  if (FParsim && FSeqs) FParsim->SetSeqs(FSeqs.get());
}

TRunnerResultPages::TRunnerResultPages() = default;
TRunnerResultPages::~TRunnerResultPages() = default;

void TRunnerResultPages::ShowCorrTestMLResult(std::unique_ptr<TAnalysisRun> R, std::unique_ptr<TCorrelationTest> T) {
  Keep("corrtest", std::move(R));
  Test = std::move(T);
}

void TRunnerResultPages::ShowCorrTestBLenResult(std::unique_ptr<TAnalysisRun> R, std::unique_ptr<TCorrelationTest> T) {
  Keep("corrtest", std::move(R));
  Test = std::move(T);
}

// A null run is accepted: Page still changes and Run becomes empty. Any run kept earlier is
// destroyed by the assignment.
void TRunnerResultPages::Keep(const char* Name, std::unique_ptr<TAnalysisRun> R) {
  Page = Name;
  if (R) R->FreeProgress();
  Run = std::move(R);
}

namespace {

// The messages of an analysis run: errors and warnings are collected for the verb to raise,
// everything else goes to standard error; questions get their default answer.
class TRunMessages final : public IUserDialogs {
 public:
  explicit TRunMessages(TRunnerCommandHost& Host) : FHost(Host) { FPrevious = SetUserDialogs(this); }
  ~TRunMessages() override { SetUserDialogs(FPrevious); }
  TModalResult ShowMessageDialog(const TMessageRequest& r) override {
    // A request without text leaves no record but is still answered below.
    if (!r.Text.empty()) {
      if (r.Type == mtError || r.Type == mtWarning) FHost.Errors.push_back(r.Text);
      else FHost.Messages.push_back(r.Text);
      if (r.Type != mtError && r.Type != mtWarning) std::cerr << r.Text << "\n";
    }
    // The caller's default wins; without one the first offered button counts as pressed, and OK
    // when no buttons are listed.
    return r.DefaultResult != mrNone ? r.DefaultResult : ModalResultOf(r.Buttons.empty() ? mbOK : r.Buttons[0]);
  }

 private:
  TRunnerCommandHost& FHost;
  IUserDialogs* FPrevious = nullptr;
};

// Restores the previous installation of a seam on the way out.
template <class T>
struct TRestore {
  T* (*Set)(T*);
  T* Previous;
  ~TRestore() { Set(Previous); }
};

}  // namespace

TRunnerCommandHost::TRunnerCommandHost() = default;
TRunnerCommandHost::~TRunnerCommandHost() = default;

void TRunnerCommandHost::Perform(TProcessPack& Request) { Launch([&Request] { Request.PerformAnalysis(); }); }

void TRunnerCommandHost::Launch(const std::function<void()>& Start) {
  THeadlessMainThread mainThread;
  TOptionEnvironment env;
  // hardware_concurrency may return 0 when the count is unknown, so at least one processor is
  // reported.
  env.Processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  env.NumSingleThreadMLRuns = RunningAnalyses().NumSingleThreadedMLAnalyses();
  for (const auto& [name, limits] : RunnerRowLimits()) env.WidenedLimits.push_back({name, {limits.Min, limits.Max}});
  THeadlessAnalysisPrefs prefs(env);
  prefs.Choices = Choices;
  prefs.PassOverNotApplicable = true;
  FPrefs = &prefs;
  // The second initializer installs the new preferences and yields the previous ones. As prefs is
  // declared earlier, it is destroyed only after this guard has put the previous ones back; keep
  // that order.
  TRestore<IAnalysisPrefs> restorePrefs{SetAnalysisPrefs, SetAnalysisPrefs(&prefs)};
  TRestore<IAnalysisRunObserver> restoreObserver{SetAnalysisRunObserver, SetAnalysisRunObserver(this)};
  TRunMessages messages(*this);
  TAnalysisRouter router(*this);
  router.Install();
  // An exception from Start is held back so that runs it had already started are still waited for
  // while the preferences, observer and router are installed. It is raised again only after that.
  std::exception_ptr failure;
  try {
    Start();
  } catch (...) {
    failure = std::current_exception();
  }
  // Rows that do not apply are passed over quietly, as the verbs always took them.
  WaitForAnalysisRuns();
  // prefs is local to this call, so the pointer must not survive it.
  FPrefs = nullptr;
  if (failure) std::rethrow_exception(failure);
}

void TRunnerCommandHost::OnThreadStarted(TORVAThread& Thread, IThreadTerminator&) {
  if (ThreadStarted) ThreadStarted(Thread);
}

void TRunnerCommandHost::OnThreadDone(TORVAThread& Thread, IThreadTerminator& Terminator) {
  if (ThreadDone) ThreadDone(Thread, Terminator);
}

// Answers the preferences in a fixed order: mark the outgroup, let the base class apply Choices,
// set the thread count, read the extra rows into the packs, and call AfterOptions last so that it
// sees the final run. Only the base class can cancel here, and then the later steps are skipped.
bool TRunnerCommandHost::GetAnalysisOptions(TAnalysisInfo& Info, TDistTreeDlgOption Operation) {
  if (!MarkedOutgroup.empty()) MarkOutgroupTaxa(MarkedOutgroup);
  // The likelihood analyses show "Number of Threads" read-only (a search without a bootstrap) or
  // not at all (EP); the verbs keep the count they are given.
  std::optional<std::string> threads;
  if (FPrefs && IsMLOption(Operation)) {
    // The thread row is taken out before the base class reads the choices and is applied to Info
    // by hand later. If the row occurs twice, the last value counts.
    std::erase_if(FPrefs->Choices, [&threads](const auto& choice) {
      if (choice.first != "Number of Threads") return false;
      threads = choice.second;
      return true;
    });
  }
  const bool chosen = ICommandHost::GetAnalysisOptions(Info, Operation);
  // Puts the removed thread row back, even after a cancel, so a further request in the same launch
  // starts from the full choices.
  if (FPrefs) FPrefs->Choices = Choices;
  if (!chosen) return false;
  if (threads) ApplyThreads(Info, *threads);
  if (!BeyondPreferences.empty()) {
    TStringList lines = AnalysisPrefs().Model().CollectedOptions();
    for (const std::string& row : BeyondPreferences) {
      std::string name, value;
      SplitOptionRow(row, name, value);
      // The "=" belongs to the comparison, so a row named "Gaps" cannot replace a line such as
      // "Gaps Treatment=...".
      auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(name + "=", 0) == 0; });
      if (at != lines.end()) *at = row;
      else lines.push_back(row);
    }
    const TD_InputSeqData* data = ActiveSeqData();
    if (Info.MyDistPack) {
      // Noted before the rows are read again and added back afterwards, so a pack that was
      // pairwise stays so whatever the rows say.
      const bool pairwise = Info.MyDistPack->ContainsDistType(gdPairwise);
      Info.MyDistPack->ReadOptions(Operation, lines, data && data->IsCoding, data ? data->CodeTableName : "");
      if (pairwise) Info.MyDistPack->AddType(gdPairwise);
    }
    if (Info.MyTreePack) Info.MyTreePack->ReadOptions(Operation, lines);
  }
  if (AfterOptions) AfterOptions(Info);
  return true;
}

// Needs FPrefs set; the caller ensures this, since it extracts a value only while preferences are
// installed.
void TRunnerCommandHost::ApplyThreads(TAnalysisInfo& Info, const std::string& Value) {
  // The row's limits where the preferences show it, else the catalogue's.
  const auto* row = dynamic_cast<const TIntegerAnalysisSetting*>(FPrefs->Model().FindRow("Number of Threads"));
  // Without a shown integer row the range is 1 to 1000000, so " 8 " is trimmed and accepted while
  // "0" is refused.
  const int least = row ? row->Min() : 1, most = row ? row->Max() : 1000000;
  int threads = 0;
  if (!TryStrToInt(Trim(Value), threads) || threads < least || threads > most)
    throw EOrvaError("The analysis preferences refuse \"" + Value + "\" for \"Number of Threads\" (a whole number from " +
                     std::to_string(least) + " to " + std::to_string(most) + ").");
  Info.NumThreads = threads;
}

bool TRunnerCommandHost::LoadUserTreeFile(TAnalysisInfo& Info, TDistTreeDlgOption Operation, bool TreeRequired,
                                          TTreeType AutomaticMethod) {
  const std::string file = Info.UserTreeFile;
  // An empty name or a file that is not valid Newick skips the taxon check and goes straight to
  // the base class.
  if (!file.empty() && IsValidNewickFile(file)) {
    TStringList names;
    for (const TOtuInfo* o : Info.MyUsedOtuInfos) names.push_back(Info.OtuInfoAccess.Name ? Info.OtuInfoAccess.Name(*o) : "");
    // Without used taxa in the run, its plain name list is compared instead.
    if (names.empty()) names = Info.MyTaxaNames;
    const TUserTreeMatch match = MatchUserTree(file, names);
    if (!match.AllMatched) {
      Errors.push_back(match.Removed.empty()
                           ? "The user tree \"" + file + "\" lacks the taxon \"" + match.Missing.front() + "\" of the data."
                           : "The user tree \"" + file + "\" names the taxon \"" + match.Removed.front() +
                                 "\", which the data do not hold.");
      return false;
    }
  }
  return ICommandHost::LoadUserTreeFile(Info, Operation, TreeRequired, AutomaticMethod);
}

// Without active data this does nothing. Marks are only added, never cleared, so successive calls
// accumulate.
void TRunnerCommandHost::MarkOutgroupTaxa(const std::vector<std::string>& Names) {
  TD_InputSeqData* data = ActiveSeqData();
  if (!data || !data->OtuInfos) return;
  std::vector<std::string> names;
  for (int i = 0; i < data->OtuInfos->NoOfOtus(); ++i) names.push_back(data->OtuInfos->Otu(i)->Name);
  for (const std::string& given : Names) {
    const std::string name = StoredTaxonName(names, given);
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end()) throw EOrvaError("The outgroup taxon \"" + given + "\" is not in the data.");
    // names was filled in taxon order, so the position found is also the taxon's index.
    data->OtuInfos->Otu(static_cast<int>(at - names.begin()))->IsOutgroup = true;
  }
}

bool TRunnerCommandHost::SelectOutgroupTaxa(TAnalysisInfo&) {
  ++OutgroupAsked;
  if (OutgroupNames.empty()) return false;
  MarkOutgroupTaxa(OutgroupNames);
  return true;
}

bool TRunnerCommandHost::InputQuery(const std::string&, const std::string&, std::string& Value) {
  ++RatioAsked;
  // A second question means the first answer was refused; Value still holds the text to quote.
  // Launch does not reset the counter, so it spans all launches of this host.
  if (RatioAsked > 1) {
    Errors.push_back("The rate-ratio box refused \"" + Value + "\" (--ratio takes a number from 5 to 100).");
    return false;
  }
  if (RateRatio) Value = *RateRatio;
  return true;
}

std::unique_ptr<ITreeExplorer> TRunnerCommandHost::NewTreeExplorer() { return std::make_unique<TRunnerExplorer>(); }

void TRunnerCommandHost::AdoptTreeExplorer(std::unique_ptr<ITreeExplorer> Explorer) {
  // Ownership moves only when the cast succeeds; an explorer of another type is destroyed with the
  // parameter.
  if (auto* e = dynamic_cast<TRunnerExplorer*>(Explorer.get())) {
    Explorer.release();
    Explorers.emplace_back(e);
  }
}

void TRunnerCommandHost::RaiseFirstError(const std::string& Otherwise) const {
  std::string text = Errors.empty() ? Otherwise : Errors.front();
  // Each pass shortens the text by one character, so the loop ends: "a\r\nb" becomes "a\nb".
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
  throw EOrvaError(text);
}

TRunnerExplorer& TRunnerCommandHost::ShownExplorer() const {
  // An explorer that never received a run counts as no result. The text raised is the first error,
  // else the last message, else the plain notice.
  if (Explorers.empty() || !Explorers.back()->AnalysisInfo())
    RaiseFirstError(Messages.empty() ? "The analysis showed no result." : Messages.back());
  return *Explorers.back();
}

TAnalysisInfo& TRunnerCommandHost::ShownInfo() const { return *ShownExplorer().AnalysisInfo(); }

}  // namespace orva::run
