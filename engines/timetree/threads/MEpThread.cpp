#include "engines/timetree/threads/MEpThread.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/IMainThread.h"
#include "core/MRuntimeProgress.h"
#include "engines/likelihood/MLTreeAnalyzeThread.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tree/MTreeData.h"
#include "tree/MTreeDataAdapter.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

// Travels out of the work when the run is stopped; never a failure.
struct TEpStop {};

std::string LogText(const std::vector<std::string>& log) {
  std::string text;
  for (const std::string& line : log) text += (text.empty() ? "" : "\n") + line;
  return text;
}

std::string MessageOf(const std::exception& e) {
  if (const auto* o = dynamic_cast<const EOrvaError*>(&e)) return o->Message();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out of memory";
  return e.what();
}

void SortByStateName(TAncStateRecArrayArray& sites) {
  for (TAncStateRecArray& records : sites)
    std::sort(records.begin(), records.end(),
              [](const TAncStateRec& a, const TAncStateRec& b) { return a.Name < b.Name; });
}

// Position of every name of the whole tree.
std::unordered_map<std::string, std::size_t> NamePositions(const std::vector<std::string>& names) {
  std::unordered_map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < names.size(); ++i) at.emplace(names[i], i);
  return at;
}

}  // namespace

void GetNodeStateProbs(TMLTreeAnalyzer& Analyzer, int Node, TAncStateRecArrayArray& Probs) {
  // The vectors are made current once; every site then reads them.
  Analyzer.ComputeAllL0();
  Analyzer.GetExpAncStateProbAllSites(Node, Probs);
}

// ---------------------------------------------------------------- TEpThread

TEpThread::TEpThread(std::unique_ptr<TAnalysisInfo> Info)
    : AnalysisInfo(std::move(Info)), RelTimeComputer(std::make_unique<TReltimeComputer>()) {
  if (!AnalysisInfo) throw EOrvaError("The EP calculation was started without its analysis information.");
  AllSeqs = AnalysisInfo->MySeqStrings;
  NoOfOTUs = AnalysisInfo->MyOriTreeList ? AnalysisInfo->MyOriTreeList->NoOfOTUs() : 0;
  NoOfStates = AnalysisInfo->isAminoAcid() ? 20 : 4;
}

TEpThread::~TEpThread() {
  // Execute uses the members: end it before they go.
  if (!Finished()) {
    Terminate();
    WaitFor();
  }
}

bool TEpThread::StopRequested() const {
  if (Terminated()) return true;
  const TRuntimeProgress* window = AnalysisInfo ? AnalysisInfo->ProgressWindow : nullptr;
  return window && window->GetStopExecution();
}

void TEpThread::CheckStopped() {
  if (StopRequested()) throw TEpStop{};
}

void TEpThread::Execute() {
  try {
    Prune();
    // The last tree of the series is not analysed.
    PrunedNewicks.pop_back();
    PrunedTrees.pop_back();
    CheckStopped();
    ComputePosteriorProbs();
    ComputeRelTimes();
    if (IsSuccess) {
      ComputeUngappedTimes();
      ComputeWeights();
      ComputeEvolutionaryProbs();
    }
    AnalysisInfo->NoOfSeqs = NoOfOTUs;
    if (TRuntimeProgress* window = AnalysisInfo->ProgressWindow) Synchronize([window] { window->Hide(); });
  } catch (const TEpStop&) {
    FStopped = true;
    IsSuccess = false;
  } catch (const std::exception& e) {
    if (StopRequested()) {
      FStopped = true;
    } else {
      Log.push_back("An error occurred while calculating EP values: " + MessageOf(e));
    }
    IsSuccess = false;
  }
}

void TEpThread::Prune() {
  TTreeList* list = AnalysisInfo->MyOriTreeList.get();
  if (!list || !list->isRooted)
    throw EOrvaError("EP calculation requires a rooted tree but the input tree is not rooted");
  if (list->Count() > 0) {
    if (PruneTrees) {
      PrunedTrees = PruneTrees(*list->Items(0), list->OTUNames, PrunedNewicks, PrunedNames);
    } else {
      TSimpleTreeDataAdapter adapter;
      adapter.SetTreeDataWithNames(*list->Items(0), true, list->OTUNames);
      PrunedTrees = adapter.GetSisterCladeSeries(PrunedNewicks, PrunedNames);
    }
  }
  IsSuccess = !PrunedTrees.empty();
  if (!IsSuccess || PrunedNewicks.size() != PrunedTrees.size() || PrunedNames.size() != PrunedTrees.size())
    throw EOrvaError("failed to prune tree");
}

void TEpThread::ComputePosteriorProbs() {
  TCalcPosteriorProbsThread worker(*AnalysisInfo, AllSeqs, PrunedNames, PrunedNewicks);
  if (OnStatus)
    worker.OnStatus = [this](int percent, const std::string& text) {
      // Main thread (the likelihood thread's status relay).
      Cancelled = OnStatus(percent, text);
      if (Cancelled) Terminate();
      return Cancelled;
    };
  worker.OnProgress = [this](int percent) { ForwardProgress(percent); };
  worker.StopRequested = [this] { return StopRequested(); };
  worker.ModelFactory = ModelFactory;
  worker.MakeClockTree = MakeClockTree;
  worker.AnalyzeTree = AnalyzeTree;
  worker.NodeStateProbs = NodeStateProbs;
  worker.Start();
  worker.WaitFor();
  Synchronize([this, &worker] { WorkerDone(worker); });
  if (worker.Stopped || StopRequested()) throw TEpStop{};
  if (!worker.IsSuccess) {
    const std::string text = LogText(worker.Log);
    throw EOrvaError(text.empty() ? "Analysis of pruned trees failed unexpectedly" : text);
  }
}

void TEpThread::WorkerDone(TCalcPosteriorProbsThread& Worker) {
  if (Worker.Stopped || !Worker.IsSuccess) return;
  MLTrees = std::move(Worker.ResultTrees);
  Probabilities = std::move(Worker.Probabilities);
  AnalysisInfo->MyMLAnalyzer.reset();
  FProgressPercent = 90;
  DoProgress();
}

void TEpThread::ComputeRelTimes() {
  RelTimeTrees.clear();
  for (std::size_t i = 0; i < MLTrees.size(); ++i) {
    CheckStopped();
    auto r = RelTimeComputer->ComputeRelTimeBLens(*MLTrees[i], AnalysisInfo->MaxRateRatio);
    if (!r) {
      const auto& log = RelTimeComputer->Log();
      throw EOrvaError("The relative times of pruned tree " + std::to_string(i + 1) + " (" +
                       std::to_string(MLTrees[i]->NoOfOTUs()) + " taxa) could not be computed" +
                       (log.empty() ? "." : ": " + log.back()));
    }
    RelTimeTrees.push_back(std::move(r));
  }
}

double TEpThread::UngappedTimeSpan(const TTreeData& Tree, const std::vector<std::string>& Names,
                                   const std::vector<std::string>& Gapped) {
  if (static_cast<int>(Names.size()) - static_cast<int>(Gapped.size()) <= 1) return 0;
  TSimpleTreeDataAdapter adapter;
  adapter.SetTreeDataWithNames(Tree, true, Names);
  adapter.RemoveTaxa(Gapped);
  return adapter.GetTreeLength();
}

void TEpThread::ComputeUngappedTimes() {
  if (AllSeqs.empty()) throw EOrvaError("The EP calculation has no sequences.");
  const std::size_t L = AllSeqs[0].size(), K = RelTimeTrees.size();
  if (PrunedNames.size() < K) throw EOrvaError("The pruned trees lack their taxon names.");
  UngappedTimes.assign(K, std::vector<double>(L, 0.0));
  FStatusText = "Getting ungapped times";
  const auto at = NamePositions(PrunedNames.empty() ? std::vector<std::string>{} : PrunedNames[0]);
  std::vector<const std::string*> seqs;
  std::vector<std::string> gapped;
  std::string key;
  for (std::size_t i = 0; i < K; ++i) {
    if (OnStatus) {
      FStatusPercent = static_cast<int>(std::lround(static_cast<double>(i) / static_cast<double>(K) * 100.0));
      Synchronize([this] { DoStatus(); });
    }
    CheckStopped();
    const std::vector<std::string>& names = PrunedNames[i];
    seqs.clear();
    for (const std::string& name : names) {
      const auto it = at.find(name);
      if (it == at.end() || it->second >= AllSeqs.size())
        throw EOrvaError("The pruned tree names the taxon \"" + name + "\", which the data do not hold.");
      if (AllSeqs[it->second].size() != L) throw EOrvaError("The sequences are not of equal length.");
      seqs.push_back(&AllSeqs[it->second]);
    }
    const TTreeData& tree = *RelTimeTrees[i];
    const double whole = tree.SBL();
    // The same set of gapped taxa comes back at many sites: each set's span is computed once.
    std::unordered_map<std::string, double> spans;
    for (std::size_t j = 0; j < L; ++j) {
      gapped.clear();
      key.clear();
      for (std::size_t t = 0; t < seqs.size(); ++t)
        if ((*seqs[t])[j] == '-') {
          gapped.push_back(names[t]);
          key += std::to_string(t);
          key += '\n';
        }
      if (gapped.empty()) {
        UngappedTimes[i][j] = whole;
        continue;
      }
      auto found = spans.find(key);
      if (found == spans.end()) found = spans.emplace(key, UngappedTimeSpan(tree, names, gapped)).first;
      UngappedTimes[i][j] = found->second;
    }
  }
}

void TEpThread::ComputeWeights() {
  const std::size_t K = UngappedTimes.size(), L = K ? UngappedTimes[0].size() : 0;
  Weights.assign(L, std::vector<double>(K, 0.0));
  for (std::size_t j = 0; j < L; ++j) {
    if (j % 1024 == 0) CheckStopped();
    double s = 0;
    for (std::size_t i = 0; i < K; ++i) {
      Weights[j][i] = UngappedTimes[i][j];
      s += Weights[j][i];
    }
    if (s > 1e-7)
      for (double& w : Weights[j]) w /= s;
  }
}

void TEpThread::ComputeEvolutionaryProbs() {
  const std::size_t L = Weights.size(), K = L ? Weights[0].size() : 0, S = static_cast<std::size_t>(NoOfStates);
  if (Probabilities.size() < K) throw EOrvaError("The state probabilities of a pruned tree are missing.");
  EvolutionaryProbs.assign(S, std::vector<double>(L, 0.0));
  for (std::size_t j = 0; j < L; ++j) {
    if (j % 1024 == 0) CheckStopped();
    double d = 0;
    for (std::size_t i = 0; i < K; ++i) d += Weights[j][i];
    for (std::size_t i = 0; i < K; ++i) {
      if (Probabilities[i].size() != L || Probabilities[i][j].size() != S)
        throw EOrvaError("The state probabilities of pruned tree " + std::to_string(i + 1) + " do not cover site " +
                         std::to_string(j + 1) + ".");
    }
    for (std::size_t c = 0; c < S; ++c) {
      double n = 0;
      for (std::size_t i = 0; i < K; ++i) n += Weights[j][i] * Probabilities[i][j][c].Prob;
      EvolutionaryProbs[c][j] = d > 0 ? n / d : n;
    }
  }
}

void TEpThread::ForwardProgress(int Percent) {
  FProgressPercent = Percent;
  Synchronize([this] { DoProgress(); });
}

void TEpThread::DoProgress() {
  if (!OnProgress) return;
  Cancelled = OnProgress(FProgressPercent);
  if (Cancelled) Terminate();
}

void TEpThread::DoStatus() {
  if (!OnStatus) return;
  Cancelled = OnStatus(FStatusPercent, FStatusText);
  if (Cancelled) Terminate();
}

// ---------------------------------------------------------------- TCalcPosteriorProbsThread

TCalcPosteriorProbsThread::TCalcPosteriorProbsThread(TAnalysisInfo& Info, const std::vector<std::string>& AllSeqs,
                                                     const std::vector<std::vector<std::string>>& NameLists,
                                                     const std::vector<std::string>& Newicks)
    : AnalysisInfo(Info),
      AllSeqs(AllSeqs),
      NameLists(NameLists),
      Newicks(Newicks),
      FirstNames(NameLists.empty() ? Newicks : NameLists[0]) {
  if (NameLists.empty()) throw EOrvaError("The pruned trees have no taxon names.");
}

TCalcPosteriorProbsThread::~TCalcPosteriorProbsThread() {
  if (!Finished()) {
    Terminate();
    WaitFor();
  }
}

void TCalcPosteriorProbsThread::Execute() {
  try {
    AnalysisInfo.SetupGroupNames();
    GroupLines = AnalysisInfo.MyGpNames();
    IsSuccess = AnalyzePrunedTrees();
    if (!IsSuccess && !Stopped) Log.push_back("Analysis of pruned trees failed unexpectedly");
  } catch (const std::exception& e) {
    IsSuccess = false;
    if (StopRequested && StopRequested())
      Stopped = true;
    else
      Log.push_back("An error occurred when analyzing pruned trees: " + MessageOf(e));
  }
}

bool TCalcPosteriorProbsThread::AnalyzePrunedTrees() {
  if (Newicks.empty()) throw EOrvaError("list of pruned trees is empty");
  const std::size_t K = Newicks.size();
  Probabilities.assign(K, {});
  ResultTrees.clear();
  for (std::size_t i = 0; i < K; ++i) {
    if (Terminated() || (StopRequested && StopRequested())) {
      Stopped = true;
      return false;
    }
    CurrentTree = static_cast<int>(i);
    if (!AnalyzePrunedTree()) {
      Stopped = true;
      return false;
    }
    if (OnProgress) OnProgress(static_cast<int>(std::lround(static_cast<double>(i) * 100.0 / static_cast<double>(K))));
  }
  return true;
}

void TCalcPosteriorProbsThread::PrepareAnalysisInfo(int I) {
  const auto i = static_cast<std::size_t>(I);
  if (i >= Newicks.size() || i >= NameLists.size()) throw EOrvaError("No pruned tree " + std::to_string(I + 1) + ".");
  TAnalysisInfo& m = AnalysisInfo;
  m.MyOriTreeList.reset();
  m.UserTreeNewick = Newicks[i];
  m.MyTaxaNames = NameLists[i];
  m.MySeqStrings.clear();
  const auto at = NamePositions(FirstNames);
  for (const std::string& name : NameLists[i]) {
    const auto it = at.find(name);
    if (it == at.end() || it->second >= AllSeqs.size())
      throw EOrvaError("The pruned tree names the taxon \"" + name + "\", which the data do not hold.");
    m.MySeqStrings.push_back(AllSeqs[it->second]);
  }
  m.NoOfSeqs = static_cast<std::int32_t>(NameLists[i].size());
}

bool TCalcPosteriorProbsThread::AnalyzePrunedTree() {
  TRuntimeProgress* window = AnalysisInfo.ProgressWindow;
  if (window)
    Synchronize([window] {
      if (!window->GetVisible()) window->Show();
    });
  PrepareAnalysisInfo(CurrentTree);
  TAncStateRecArrayArray probs;
  std::unique_ptr<TTreeData> tree;
  const bool done = AnalyzeTree ? AnalyzeTree(*this, probs, tree) : AnalyzeWithLikelihoodThread(probs, tree);
  if (!done) return false;
  if (!tree) throw EOrvaError("The likelihood analysis of pruned tree " + std::to_string(CurrentTree + 1) + " gave no tree.");
  SortByStateName(probs);
  Probabilities[static_cast<std::size_t>(CurrentTree)] = std::move(probs);
  ResultTrees.push_back(std::move(tree));
  return true;
}

bool TCalcPosteriorProbsThread::AnalyzeWithLikelihoodThread(TAncStateRecArrayArray& Probs,
                                                            std::unique_ptr<TTreeData>& Tree) {
  TAnalysisInfo& m = AnalysisInfo;
  if (!m.MyTreePack) m.MyTreePack = std::make_unique<TTreePack>();
  if (!m.MyTreePack->ContainsTreeType(ttUserTree)) m.MyTreePack->AddTreeType(ttUserTree);
  TRuntimeProgress* window = m.ProgressWindow;
  bool cancelled = false;
  TThreadOutcome outcome = toRunning;
  std::string message;
  {
    TMLTreeAnalyzeThread ml;
    ml.GroupNames = &GroupLines;
    ml.IsOptimizeBLens = ml.IsOptimizeParams = true;
    ml.AnalysisInfo = &m;
    ml.ModelFactory = ModelFactory;
    ml.MakeClockTree = MakeClockTree;
    ml.SetProgressDlg(window);
    ml.ShowProgress = true;
    // Main thread. The EP run's stop request also ends the fit under way.
    ml.OnSubProgress = [this](int p, const std::string& s) {
      const bool cancel = OnStatus ? OnStatus(p, s) : false;
      return cancel || (StopRequested && StopRequested());
    };
    if (window) Synchronize([window, &ml] { window->SetThread(&ml); });
    ml.Start();
    ml.WaitFor();
    if (window) Synchronize([window] { window->SetThread(nullptr); });
    cancelled = ml.Cancelled() || ml.Outcome() == toStopped;
    outcome = ml.Outcome();
    message = ml.ExceptionMessage != "none" ? ml.ExceptionMessage : ml.FatalError().Message;
  }
  bool stopped = false;
  std::string failure;
  // The results are taken on the main thread, as a completion handler takes them.
  Synchronize([&] {
    if (outcome == toFailed) {
      failure = message.empty() ? "The likelihood analysis failed." : message;
    } else if (cancelled || (StopRequested && StopRequested())) {
      stopped = true;
    } else if (!m.MyMLAnalyzer) {
      failure = "The likelihood analysis of pruned tree " + std::to_string(CurrentTree + 1) + " left no analyser.";
    } else {
      TMLTreeAnalyzer& a = *m.MyMLAnalyzer.get();
      try {
        if (NodeStateProbs)
          NodeStateProbs(a, 0, Probs);
        else
          GetNodeStateProbs(a, 0, Probs);
        Tree = std::make_unique<TTreeData>(a.GetNoOfSeqs(), true, false, false);
        if (!a.GetMLTree(*Tree)) failure = "The likelihood analysis of pruned tree " + std::to_string(CurrentTree + 1) + " has no likelihood tree.";
      } catch (const std::exception& e) {
        failure = MessageOf(e);
      }
    }
    m.MyMLAnalyzer.reset();
    m.MySeqStrings.clear();
  });
  if (!failure.empty()) throw EOrvaError(failure);
  return !stopped;
}

}  // namespace orva
