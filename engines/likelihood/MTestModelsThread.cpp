/*
 * Fits a set of candidate models to one alignment and tree on several threads and collects the
 * results in a shared list. The coordinator is itself worker 0: it starts the other workers and
 * then runs the same loop as they do. Workers draw model indices from a locked counter until none
 * is left, and each result goes to the list entry of its index. A cancel or failure terminates the
 * coordinator, which the workers notice through CheckCancel. The coordinator leaves Execute only
 * after its children have reported done and been joined.
 */
#include "engines/likelihood/MTestModelsThread.h"

#include <cmath>

#include "core/EOrvaError.h"
#include "core/IMainThread.h"
#include "core/MSystemInfo.h"
#include "engines/likelihood/MGTRModel.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLTree.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MProteinModels.h"
#include "engines/likelihood/MTN93Model.h"
#include "tree/MTreeData.h"

namespace orva {

namespace {

// Adds four variants in a fixed order: plain, invariant sites, gamma rates, both. Gamma is passed
// as 0, meaning not yet estimated.
template <class M>
void AddDNAVariants(std::vector<std::unique_ptr<TGammaRateVariationModel>>& Out, int G) {
  Out.push_back(std::make_unique<M>(false, 0, 1));
  Out.push_back(std::make_unique<M>(true, 0, 1));
  Out.push_back(std::make_unique<M>(false, 0, G));
  Out.push_back(std::make_unique<M>(true, 0, G));
}

// Adds the four rate variants first with the model's own frequencies and then with those of the
// data, eight in all.
template <class M>
void AddProteinVariants(std::vector<std::unique_ptr<TGammaRateVariationModel>>& Out, int G) {
  for (bool freq : {false, true}) {
    Out.push_back(std::make_unique<M>(false, 0, freq, 1));
    Out.push_back(std::make_unique<M>(true, 0, freq, 1));
    Out.push_back(std::make_unique<M>(false, 0, freq, G));
    Out.push_back(std::make_unique<M>(true, 0, freq, G));
  }
}

}  // namespace

// Yields 6 * 4 = 24 nucleotide or 7 * 8 = 56 protein candidates. The coordinator's constructor
// tells the data type from this count, so a further nucleotide type, making 28, would be taken for
// protein unless its limit changes too.
std::vector<std::unique_ptr<TGammaRateVariationModel>> CreateTestModels(bool Protein, int NoOfGammaCats) {
  const int G = NoOfGammaCats < 1 ? 1 : NoOfGammaCats;
  std::vector<std::unique_ptr<TGammaRateVariationModel>> m;
  if (Protein) {
    AddProteinVariants<TDayhoffModel>(m, G);
    AddProteinVariants<TJTTModel>(m, G);
    AddProteinVariants<TWAGModel>(m, G);
    AddProteinVariants<TLGModel>(m, G);
    AddProteinVariants<TmtREV24Model>(m, G);
    AddProteinVariants<TcpREVModel>(m, G);
    AddProteinVariants<TrtREVModel>(m, G);
  } else {
    AddDNAVariants<TGTRModel>(m, G);
    AddDNAVariants<TTN93Model>(m, G);
    AddDNAVariants<THKYModel>(m, G);
    AddDNAVariants<TT3Model>(m, G);
    AddDNAVariants<TK2Model>(m, G);
    AddDNAVariants<TJCModel>(m, G);
  }
  return m;
}

std::string TestModelName(const TGammaRateVariationModel& Model) {
  std::string name;
  Model.GetFullName(name);
  if (const auto* p = dynamic_cast<const TProteinMatrixModel*>(&Model); p && p->UseFreq) name += " + F";
  return name;
}

// Reserves room for all models first and divides the rest among threads. With 8000 MB free, 50
// percent allowed, 24 models of 10 MB and 500 MB per thread, 3760 MB remain, so 16 requested
// threads become 7. The result is at least 1, even when nothing fits, and unknown free memory
// leaves only the cap at the number of models.
int TestModelsThreadCount(int MaxThreads, int NoOfModels, std::int64_t MemPerThread, std::int64_t ModelBytes,
                          bool FreeKnown, std::uint64_t FreeBytes, int MemoryPercent) {
  int n = MaxThreads < 1 ? 1 : MaxThreads;
  if (n > NoOfModels) n = NoOfModels < 1 ? 1 : NoOfModels;
  if (!FreeKnown || MemPerThread <= 0) return n;
  // 128-bit free of overflow for any real memory size: FreeBytes below 2^63, the percent below 2^7.
  const long double avail = static_cast<long double>(FreeBytes) * MemoryPercent / 100 -
                            static_cast<long double>(NoOfModels) * static_cast<long double>(ModelBytes);
  const long double need = static_cast<long double>(n) * static_cast<long double>(MemPerThread);
  if (need > avail) {
    const long double fit = avail / static_cast<long double>(MemPerThread);
    n = fit < 1 ? 1 : static_cast<int>(fit);
  }
  return n;
}

// ---------------------------------------------------------------- TTestModelsChildThread

TTestModelsChildThread::TTestModelsChildThread(TTestModelsThread* Main, int Index, const TSeqStrings& SeqList,
                                               const TTreeData& Tree)
    : ThreadIndex(Index),
      MainThread(Main),
      TreeData(std::make_unique<TTreeData>(Tree.NoOfOTUs(), Tree.isBLen(), Tree.isSE(), Tree.isStats())),
      Seqs(&SeqList) {
  // Each worker has its own copy of the tree, while the sequences are only pointed to and must
  // outlive the thread.
  TreeData->Assign(Tree);
}

TTestModelsChildThread::~TTestModelsChildThread() {
  // Execute reads this object's members: stop and wait before they go.
  Terminate();
  WaitFor();
}

// For the coordinator MainThread is the object itself, so the same test serves both kinds of
// worker.
bool TTestModelsChildThread::CheckCancel(int, const std::string&) const {
  return FCanceled.load() || MainThread->Terminated();
}

std::int64_t TTestModelsChildThread::EstimateWorkerMemory(const TSeqStrings& SeqList, const TTreeData& Tree,
                                                          bool IsProtein, int NoOfGammaCats, int& NoOfSites,
                                                          int& NoOfRates) {
  const std::int64_t n = static_cast<std::int64_t>(SeqList.size());
  const std::int64_t L = SeqList.empty() ? 0 : static_cast<std::int64_t>(SeqList[0].size());
  std::int64_t M = 4 + n * L + Tree.GetMemorySize() + 21;
  // The richest candidate of the data's own type: its state count and rate categories size the
  // likelihood vectors.
  const int G = NoOfGammaCats < 1 ? 1 : NoOfGammaCats;
  std::unique_ptr<TGammaRateVariationModel> model;
  if (IsProtein) model = std::make_unique<TDayhoffModel>(true, 0, true, G);
  else model = std::make_unique<TGTRModel>(true, 0, G);
  model->SetParamsFromSeqs(SeqList);
  NoOfSites = model->NoOfSites;
  NoOfRates = model->NoOfRates;
  {
    // The tree is given the model as a raw pointer, so the block ends its life before the model
    // goes.
    TMLTree t(SeqList, Tree, model.get());
    M += t.GetMemorySize();
  }
  return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(M) * (IsProtein ? 2.1 : 1.1)));
}

void TTestModelsChildThread::TestModels() {
  const TCheckCancelFunc check = [this](int P, const std::string& S) { return CheckCancel(P, S); };
  for (;;) {
    if (FCanceled.load()) return;
    TGammaRateVariationModel* model = nullptr;
    const int index = MainThread->GetNextModelIndex(ThreadIndex, model);
    if (index < 0 || !model) return;
    // Starting parameters must be in the model before the tree is built on it.
    model->SetParamsFromSeqs(*Seqs);
    TMLTree L(*Seqs, *TreeData, model);
    L.CancelCheckOnly = true;
    L.CheckCancel = check;
    // The parallel work is across models, so each tree keeps to one thread; more would exceed the
    // count that memory was divided by.
    L.SetNoOfThreads(1);
    L.deltaL = 1e-4;
    L.MaxIter = 20;
    bool fitted = false;
    try {
      L.Initialize(true);
      fitted = L.Optimize(check, std::string());
    } catch (const EOrvaError& E) {
      // A silent abort is a cancel and falls through with fitted still false; other errors go on
      // to Execute, which records them.
      if (!IsSilentAbort(E)) throw;
    }
    // Cancellation is checked once more after the fit, so that no result is stored for a run being
    // stopped. Each index is handed out once, so two workers do not fill the same entry.
    if (fitted && !CheckCancel(0, std::string())) {
      GetModelInfoFromTree(*MainThread->ModelInfoList().GetItems(index), L);
    } else {
      FCanceled = true;
      MainThread->SetCanceled();
      MainThread->Terminate();
      return;
    }
  }
}

// The flag is set before the coordinator is notified, because the wait tests the flag on waking.
void TTestModelsChildThread::MarkDone() {
  FDone = true;
  MainThread->ChildDone();
}

// MarkDone stands after the handler so that a failed worker also reports; otherwise the
// coordinator would wait for it forever.
void TTestModelsChildThread::Execute() {
  try {
    TestModels();
  } catch (...) {
    MainThread->RecordFailure(std::current_exception());
  }
  MarkDone();
}

// ---------------------------------------------------------------- TTestModelsThread

TTestModelsThread::TTestModelsThread(const TSeqStrings& SeqList, const TTreeData& Tree, TModelInfoList& InfoList,
                                     int NoOfModels, int MaxThreads, int MemoryPercent, int NoOfGammaCats)
    : TTestModelsChildThread(this, 0, SeqList, Tree), FModelInfoList(InfoList) {
  // The largest nucleotide set has 24 candidates, so a greater count means protein.
  const bool protein = NoOfModels > 24;
  int sites = 0, rates = 0;
  FMemPerThread = EstimateWorkerMemory(SeqList, Tree, protein, NoOfGammaCats, sites, rates);
  InfoList.Clear();
  // One entry per model is created up front, so workers fill entries by index and the list does
  // not grow while they run.
  for (int i = 0; i < NoOfModels; ++i) InfoList.Add(std::make_unique<TModelInfo>());
  std::uint64_t free = 0;
  // A reading of zero free bytes is treated as unknown rather than as no memory.
  const bool known = GetAvailablePhysicalMemory(free) && free > 0;
  const std::int64_t room = protein ? GetProteinModelMemSize(sites, rates) : GetDNAModelMemSize(sites, rates);
  FNoOfThreads = TestModelsThreadCount(MaxThreads, NoOfModels, FMemPerThread, room, known, free, MemoryPercent);
  FNoOfModels = NoOfModels;
}

// Stopping here, and not only in the base destructor, matters because the running thread uses
// members of this class, which are gone by the time the base destructor runs.
TTestModelsThread::~TTestModelsThread() {
  Terminate();
  WaitFor();
  FChildThreads.clear();
}

// Takes ownership of the candidates and has to be called before the thread starts, since Execute
// fails on a differing count. Workers get plain pointers into this list.
void TTestModelsThread::SetModels(std::vector<std::unique_ptr<TGammaRateVariationModel>> Models) {
  if (static_cast<int>(Models.size()) != FNoOfModels)
    throw EOrvaError("The model test expects " + std::to_string(FNoOfModels) + " candidate models, not " +
                     std::to_string(Models.size()) + ".");
  FModels = std::move(Models);
}

// The lock covers the counter and also the current thread index and model name, which DoProgress
// reads; releasing it earlier would let another worker change them during the report.
int TTestModelsThread::GetNextModelIndex(int Index, TGammaRateVariationModel*& Candidate) {
  std::lock_guard<std::mutex> lock(FTestModelsLock);
  Candidate = nullptr;
  ++FLastModelIndex;
  if (FLastModelIndex >= FNoOfModels || Terminated()) return -1;
  const int result = FLastModelIndex;
  FCurrentThreadIndex = Index;
  Candidate = FModels[static_cast<std::size_t>(result)].get();
  FCurrentModelName = Candidate ? TestModelName(*Candidate) : std::string();
  // The progress report runs on the main thread while this thread holds the lock, so the others
  // wait for it.
  if (OnProgress) SynchronizeWithMainThread([this] { DoProgress(); });
  // The report may itself have terminated the run, in which case the index just drawn is given up.
  if (Terminated()) return -1;
  return result;
}

// Counts models handed out before this one, not models finished: index 6 of 24 reports 25 percent.
// A true result from OnProgress asks for a stop.
void TTestModelsThread::DoProgress() {
  int percent = FNoOfModels > 0 ? 100 * FLastModelIndex / FNoOfModels : 0;
  if (percent < 0) percent = 0;
  if (OnProgress(percent, "Thread-" + std::to_string(FCurrentThreadIndex + 1), FCurrentModelName)) Terminate();
}

// Empty entries are skipped, so the coordinator's own place does not make it wait for itself.
bool TTestModelsThread::ChildrenDone() const {
  for (const auto& c : FChildThreads)
    if (c && !c->IsDone()) return false;
  return true;
}

void TTestModelsThread::ChildDone() {
  // The done flag is set outside this lock. Taking the lock before notifying means the coordinator
  // cannot be between testing the flags and falling asleep, where it would miss the signal.
  std::lock_guard<std::mutex> lock(FDoneLock);
  FDoneChanged.notify_all();
}

// Only the first error is kept, as later ones may merely follow from the stop. Terminate is called
// after the lock is released.
void TTestModelsThread::RecordFailure(std::exception_ptr Error) {
  {
    std::lock_guard<std::mutex> lock(FDoneLock);
    if (!FFirstFailure) FFirstFailure = std::move(Error);
  }
  Terminate();
}

std::exception_ptr TTestModelsThread::FirstFailure() const {
  std::lock_guard<std::mutex> lock(FDoneLock);
  return FFirstFailure;
}

void TTestModelsThread::Execute() {
  FChildThreads.clear();
  // The empty entry keeps each child's position equal to its thread index.
  FChildThreads.emplace_back();  // entry 0: the coordinator itself
  try {
    if (static_cast<int>(FModels.size()) != FNoOfModels) throw EOrvaError("The model test has no candidate models.");
    for (int i = 1; i < FNoOfThreads; ++i) {
      auto c = std::make_unique<TTestModelsChildThread>(this, i, *Seqs, *TreeData);
      c->Start();
      FChildThreads.push_back(std::move(c));
    }
    // Calls the loop directly rather than the child's Execute, so the coordinator does not mark
    // itself done.
    TestModels();
  } catch (...) {
    RecordFailure(std::current_exception());
  }
  {
    // Reached after a failure as well, since children already started still use this object, its
    // models and the shared list.
    std::unique_lock<std::mutex> lock(FDoneLock);
    FDoneChanged.wait(lock, [this] { return ChildrenDone(); });
  }
  for (auto& c : FChildThreads)
    if (c) c->WaitFor();
  FChildThreads.clear();
  // 1 stands for a cancelled or failed run, 0 for one that went through all candidates.
  SetReturnValue(Terminated() ? 1 : 0);
}

}  // namespace orva
