/*
 * Computes all pairwise distances by cutting the numbered pair list into one contiguous block per
 * thread. ComputeDistMatrix checks the alignment, shapes D and hands over to Execute, which runs
 * ComputeDistMatrixPart on each block. Threads share D, the sequences and a stop flag but no
 * model, and each pair belongs to one block, so D needs no lock. Errors are kept until the workers
 * are joined, then rethrown.
 */
#include "engines/likelihood/MLDistMatrix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

#include "core/EOrvaError.h"
#include "core/MSystemInfo.h"

namespace orva {

// The first r blocks take one extra pair. With 10 pairs on 4 threads, q = 2 and r = 2, giving
// 0..2, 3..5, 6..7 and 8..9. Threads must be at least 1.
void DistMatrixBlock(std::int64_t Pairs, int Threads, int Block, std::int64_t& First, std::int64_t& Last) {
  const std::int64_t q = Pairs / Threads, r = Pairs % Threads;
  First = Block * q + std::min<std::int64_t>(Block, r);
  Last = (Block + 1) * q - 1 + std::min<std::int64_t>(Block + 1, r);
}

bool ComputeDistMatrixPart(TGammaRateVariationModel& Model, const TSeqStrings& Seqs, TDistanceMatrix& D, bool UseGamma,
                           std::int64_t First, std::int64_t Last, const std::atomic<bool>* Stop) {
  bool result = true;
  Model.SetSiteCoverage(Seqs);
  TExtendedMatrix N;
  CreateExtendedMatrix(N, Model.NoOfStates);
  // An empty block, as when threads outnumber pairs, counts as success and so doesn't fail the
  // whole call.
  if (First > Last) return true;
  // The row of pair First: the largest i with i(i-1)/2 <= First.
  std::int64_t i = static_cast<std::int64_t>((1 + std::sqrt(1.0 + 8.0 * static_cast<double>(First))) / 2);
  while (i * (i - 1) / 2 > First) --i;
  while ((i + 1) * i / 2 <= First) ++i;
  // The two loops above correct any rounding of the square root. First = 4 gives i = 3 and j = 4 -
  // 3 = 1.
  std::int64_t j = First - i * (i - 1) / 2;
  // The sequences' states once, not once per pair.
  const std::vector<std::int8_t> codes = Model.PairStateCodes(Seqs);
  const std::size_t L = Seqs.empty() ? 0 : Seqs[0].size();
  for (std::int64_t k = First; k <= Last; ++k) {
    if (Stop && Stop->load(std::memory_order_acquire)) return false;
    const std::size_t a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
    if (Model.CountPairStates(codes.data() + a * L, codes.data() + b * L, static_cast<int>(L), N)) {
      D[a][b] = Model.EstimatePairDistance(N, UseGamma);
    } else {
      D[a][b] = -1;
      result = false;
    }
    D[b][a] = D[a][b];
    // After (3, 2) comes (4, 0), so the square root is needed only once per block.
    if (++j == i) {
      ++i;
      j = 0;
    }
  }
  return result;
}

TComputeDistMatrixThread::TComputeDistMatrixThread(bool UseGamma, TDistanceMatrix& D, const TSeqStrings& Seqs,
                                                   TGammaRateVariationModel& Model)
    : FUseGamma(UseGamma), FD(D), FSeqs(Seqs), FModel(Model) {
  const int p = GetNoOfProcessors();
  NoOfThreads = p < 1 ? 2 : p;
}

int TComputeDistMatrixThread::Execute() {
  const int T = std::max(1, NoOfThreads);
  const std::int64_t n = static_cast<std::int64_t>(FSeqs.size());
  const std::int64_t pairs = n * (n - 1) / 2;
  // Sized before any thread starts, so each block writes its own element and the vector never
  // reallocates under them.
  FThreadDone.assign(static_cast<std::size_t>(T), 0);
  FWorkersStarted = 0;
  // Worker copies first: a copy that fails ends the call before any thread runs.
  std::vector<std::unique_ptr<TGammaRateVariationModel>> copies;
  for (int b = 1; b < T; ++b) {
    copies.push_back(CopyModelFor(ModelCopier, FModel));
    copies.back()->OnProgress = nullptr;
  }
  std::atomic<bool> stop{false};
  std::mutex errorLock;
  std::exception_ptr error;
  // Catches everything, since an exception leaving a thread function would terminate the program.
  // Only the first error is kept.
  auto block = [&](TGammaRateVariationModel& m, int b) {
    std::int64_t first = 0, last = -1;
    DistMatrixBlock(pairs, T, b, first, last);
    int done = -1;
    try {
      done = ComputeDistMatrixPart(m, FSeqs, FD, FUseGamma, first, last, &stop) ? 1 : -1;
    } catch (...) {
      stop.store(true, std::memory_order_release);
      std::lock_guard<std::mutex> lock(errorLock);
      if (!error) error = std::current_exception();
    }
    FThreadDone[static_cast<std::size_t>(b)] = done;
  };
  std::vector<std::thread> workers;
  try {
    for (int b = 1; b < T; ++b) {
      TGammaRateVariationModel* m = copies[static_cast<std::size_t>(b - 1)].get();
      workers.emplace_back([&block, m, b] { block(*m, b); });
      ++FWorkersStarted;
    }
  } catch (...) {
    stop.store(true, std::memory_order_release);
    // Started workers must be joined before the rethrow: destroying a joinable std::thread
    // terminates, and they still use this frame's locals.
    for (std::thread& w : workers) w.join();
    throw;
  }
  block(FModel, 0);
  for (std::thread& w : workers) w.join();
  if (error) std::rethrow_exception(error);
  for (int v : FThreadDone)
    if (v < 0) return -1;
  return 0;
}

bool ComputeDistMatrix(TGammaRateVariationModel& Model, const TSeqStrings& Seqs, TDistanceMatrix& D, bool UseGamma,
                       const TModelCopyFunc& Copier) {
  CheckAlignedSeqs(Seqs, "The distance matrix");
  const std::size_t n = Seqs.size();
  // A matrix that already fits is kept, including its diagonal, which the pair walk never writes.
  if (D.size() != n) D.assign(n, std::vector<double>(n, 0));
  for (auto& row : D)
    if (row.size() != n) row.assign(n, 0);
  Model.SetSiteCoverage(Seqs);
  TComputeDistMatrixThread coordinator(UseGamma, D, Seqs, Model);
  coordinator.NoOfThreads = std::max(1, Model.NoOfThreads);
  coordinator.ModelCopier = Copier;
  return coordinator.Execute() == 0;
}

}  // namespace orva
