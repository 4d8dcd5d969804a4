#include "engines/distance/MTreeSearchThread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MRuntimeProgress.h"
#include "engines/distance/MMETreeComputer.h"

namespace orva {
namespace {

// The clusters of one agglomeration. Live clusters occupy slots 0..c-1 in the order of their
// first taxon's row; the distance of slots a < b is M[b][a]. Removing a slot moves the lower
// triangle of the rows after it up by one, so every slot's distances stay one contiguous run
// (row b, entries 0..b-1) and the pair scan reads memory in order. Only the lower triangle is
// written; the upper one restores it at the end.
class TAgglomeration {
 public:
  TAgglomeration(TTreeData& tree, PDistanceMatrix& m) : FTree(tree), M(m), N(tree.NoOfOTUs()), C(N), Node(N) {
    if (static_cast<int>(M.size()) < N) throw EOrvaError("The distance matrix has fewer rows than the tree has taxa.");
    for (int i = 0; i < N; ++i) {
      if (static_cast<int>(M[i].size()) < N) throw EOrvaError("The distance matrix is not square.");
      Node[i] = i;
    }
  }
  ~TAgglomeration() {
    for (int i = 1; i < N; ++i)
      for (int j = 0; j < i; ++j) M[i][j] = M[j][i];
  }

  double& D(int a, int b) { return a < b ? M[b][a] : M[a][b]; }

  // The merge of slots i < j into node N + (N - C): the new cluster takes slot i.
  int Join(int i, int j, double blenI, double blenJ) {
    const int node = 2 * N - C;
    TInternalNode& nd = FTree.NodeArray()[static_cast<std::size_t>(node - N)];
    nd.des1 = Node[i];
    nd.des2 = Node[j];
    FTree.SetBLen(Node[i], blenI);
    FTree.SetBLen(Node[j], blenJ);
    Node[i] = node;
    return node;
  }

  // Drops slot j; the slots after it move down by one.
  void Remove(int j) {
    for (int b = j + 1; b < C; ++b) {
      double* dst = M[b - 1].data();
      const double* src = M[b].data();
      std::copy(src, src + j, dst);
      std::copy(src + j + 1, src + b, dst + j);
    }
    Node.erase(Node.begin() + j);
    --C;
  }

  // The pair (a, b), a < b, to join: the pair of slots b = 1..C-1, a = 0..b-1 (scanned in this
  // order) with the smallest value A x d(a, b) - R[b] - R[a] (no R: d(a, b)), and among equal
  // values the one scanned last. That is the last pair holding the smallest value, so each row's
  // minimum is found first (two lanes at a time) and only a row that reaches the best so far is
  // searched backwards for its last column with that value. Both passes form every value by the
  // same operations, so they compare identical doubles.
  std::pair<int, int> ChoosePair(double A, const double* R) const {
    int bestRow = 1, bestCol = 0;
    double best = 0;
    for (int i = 1; i < C; ++i) {
      const double* row = M[static_cast<std::size_t>(i)].data();
      const double ri = R ? R[i] : 0.0;
      const double m = RowMinimum(row, i, A, ri, R);
      if (i == 1 || m <= best) {
        best = m;
        bestRow = i;
        int j = i - 1;
        while (j > 0 && Value(row, j, A, ri, R) != m) --j;
        bestCol = j;
      }
    }
    return {bestCol, bestRow};
  }

  static double Value(const double* row, int j, double A, double ri, const double* R) {
    return R ? (A * row[j] - ri) - R[j] : row[j];
  }

  static double RowMinimum(const double* row, int len, double A, double ri, const double* R) {
    double m = Value(row, 0, A, ri, R);
    int j = 1;
#ifdef __SSE2__
    if (len >= 3) {
      __m128d vm = _mm_set1_pd(m);
      const __m128d va = _mm_set1_pd(A), vr = _mm_set1_pd(ri);
      for (; j + 2 <= len; j += 2) {
        const __m128d x = _mm_loadu_pd(row + j);
        const __m128d q = R ? _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(va, x), vr), _mm_loadu_pd(R + j)) : x;
        vm = _mm_min_pd(vm, q);
      }
      const double lo = _mm_cvtsd_f64(vm), hi = _mm_cvtsd_f64(_mm_unpackhi_pd(vm, vm));
      m = lo < hi ? lo : hi;
    }
#endif
    for (; j < len; ++j) {
      const double q = Value(row, j, A, ri, R);
      if (q < m) m = q;
    }
    return m;
  }

  TTreeData& FTree;
  PDistanceMatrix& M;
  const int N;
  int C;
  std::vector<int> Node;  // node number of each slot's cluster
};

// Adds row[0..len-1] to sums[0..len-1] and returns the row's own sum (in partial sums, so the
// additions do not wait for one another).
double AddRowToColumns(const double* __restrict row, double* __restrict sums, int len) {
  int k = 0;
  double total = 0;
#ifdef __SSE2__
  __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd();
  for (; k + 4 <= len; k += 4) {
    const __m128d x0 = _mm_loadu_pd(row + k), x1 = _mm_loadu_pd(row + k + 2);
    _mm_storeu_pd(sums + k, _mm_add_pd(_mm_loadu_pd(sums + k), x0));
    _mm_storeu_pd(sums + k + 2, _mm_add_pd(_mm_loadu_pd(sums + k + 2), x1));
    acc0 = _mm_add_pd(acc0, x0);
    acc1 = _mm_add_pd(acc1, x1);
  }
  const __m128d acc = _mm_add_pd(acc0, acc1);
  total = _mm_cvtsd_f64(acc) + _mm_cvtsd_f64(_mm_unpackhi_pd(acc, acc));
#endif
  for (; k < len; ++k) {
    sums[k] += row[k];
    total += row[k];
  }
  return total;
}

// Reports the merge that left c - 1 clusters; true asks to stop.
bool ReportMerge(const TTreeComputer& computer, const std::string& status, int n, int c) {
  if (!computer.ProgressProc) return false;
  return computer.ProgressProc(status, n * (n - 1) - (c - 2) * (c - 1));
}

void ReportEnd(const TTreeComputer& computer, const std::string& status) {
  if (computer.ProgressProc) computer.ProgressProc(status, computer.GetMaxProgress());
}

void CheckComputerInput(const TCustomTreeComputer& computer) {
  if (!computer.Tree || !computer.DistMat) throw EOrvaError("The tree computer has no tree or no distance matrix.");
  if (!computer.Tree->isBLen()) computer.Tree->SetisBLen(true);
}

// Heights to branch lengths: each branch becomes height(parent) - height(child). A node's height
// is the length both its children were given at its merge; parents are corrected first.
void UPGMAHeightsToLengths(TTreeData& tree) {
  const int n = tree.NoOfOTUs();
  std::vector<int> stack{2 * n - 2};
  auto nodes = tree.NodeArray();
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    const TInternalNode& nd = nodes[static_cast<std::size_t>(x - n)];
    for (int child : {nd.des1, nd.des2}) {
      if (child < n) continue;
      const TInternalNode& cd = nodes[static_cast<std::size_t>(child - n)];
      tree.SetBLen(child, tree.BLen(child) - tree.BLen(cd.des1));
      stack.push_back(child);
    }
  }
}

const std::string KUPGMAStatus = "Searching UPGMA Tree";
const std::string KNJStatus = "Searching NJ Tree";

}  // namespace

// --- UPGMA and neighbour-joining ---

int TUPGMATreeComputer::GetMaxProgress() const { return Tree ? Tree->NoOfOTUs() * (Tree->NoOfOTUs() - 1) : 0; }
int TNJTreeComputer::GetMaxProgress() const { return Tree ? Tree->NoOfOTUs() * (Tree->NoOfOTUs() - 1) : 0; }

void TUPGMATreeComputer::ComputeTree() {
  CheckComputerInput(*this);
  bool stopped = false;
  {
    TAgglomeration a(*Tree, *DistMat);
    const int n = a.N;
    std::vector<int> size(static_cast<std::size_t>(n), 1);
    while (a.C >= 2 && !stopped) {
      const auto [i, j] = a.ChoosePair(1.0, nullptr);
      const double dij = a.D(i, j);
      a.Join(i, j, 0.5 * dij, 0.5 * dij);
      const double ni = size[static_cast<std::size_t>(i)], nj = size[static_cast<std::size_t>(j)];
      for (int k = 0; k < a.C; ++k) {
        if (k == i || k == j) continue;
        a.D(i, k) = (ni * a.D(i, k) + nj * a.D(j, k)) / (ni + nj);
      }
      size[static_cast<std::size_t>(i)] += size[static_cast<std::size_t>(j)];
      size.erase(size.begin() + j);
      stopped = ReportMerge(*this, KUPGMAStatus, n, a.C);
      a.Remove(j);
    }
    // A stopped run leaves no root to walk from; its tree is incomplete and never shown.
    if (!stopped) UPGMAHeightsToLengths(*Tree);
  }
  ReportEnd(*this, KUPGMAStatus);
}

void TNJTreeComputer::ComputeTree() {
  CheckComputerInput(*this);
  {
    TAgglomeration a(*Tree, *DistMat);
    const int n = a.N;
    std::vector<double> r(static_cast<std::size_t>(n));
    bool stopped = false;
    while (a.C >= 2 && !stopped) {
      const int c = a.C;
      if (c > 2) {
        std::fill(r.begin(), r.begin() + c, 0.0);
        for (int b = 1; b < c; ++b) {
          r[b] += AddRowToColumns(a.M[b].data(), r.data(), b);
        }
        const double cm2 = c - 2;
        const auto [i, j] = a.ChoosePair(cm2, r.data());
        const double dij = a.D(i, j);
        const double ri = r[i], rj = r[j];
        a.Join(i, j, (cm2 * dij + ri - rj) / cm2 * 0.5, (cm2 * dij - ri + rj) / cm2 * 0.5);
        for (int k = 0; k < c; ++k) {
          if (k == i || k == j) continue;
          a.D(i, k) = (a.D(i, k) + a.D(j, k) - dij) * 0.5;
        }
        stopped = ReportMerge(*this, KNJStatus, n, c);
        a.Remove(j);
      } else {
        const double d = a.D(0, 1);
        a.Join(0, 1, 0.5 * d, 0.5 * d);
        stopped = ReportMerge(*this, KNJStatus, n, c);
        a.Remove(1);
      }
    }
  }
  ReportEnd(*this, KNJStatus);
}

// --- Thread base ---

TTreeSearchThread::TTreeSearchThread() = default;

TTreeSearchThread::~TTreeSearchThread() { StopAndWait(); }

void TTreeSearchThread::StopAndWait() {
  if (!Finished()) Terminate();
  WaitFor();
}

void TTreeSearchThread::Execute() {
  StartTime = Now();
  SetReturnValue(1);
  if (Terminated()) {
    IsCancelled = true;
    return;
  }
  Search();
  if (Terminated())
    IsCancelled = true;
  else
    SetReturnValue(0);
  TimeLeft = "estimating time";
}

bool TTreeSearchThread::HasResult() const { return Outcome() == toFinished && !IsCancelled; }

bool TTreeSearchThread::ReportCompletion() const {
  if (Outcome() == toFailed && !FatalError().Message.empty())
    ShowErrorMessage(EOrvaError("Oh no! An error has occurred: " + FatalError().Message));
  return HasResult();
}

void TTreeSearchThread::OnProgress(int Percent) {
  Progress = Percent;
  if (!ProgressDlg || !ShowProgress) return;
  try {
    Synchronize([this] { DoOnProgress(); });
  } catch (...) {
    // A failure to repaint never stops the search.
  }
}

namespace {
std::string PercentText(int percent) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d%%", percent);
  return buf;
}
}  // namespace

void TTreeSearchThread::DoOnProgress() {
  UpdateTimeLeft(Progress);
  ProgressDlg->UpdatePercentProgress(Progress);
  ProgressDlg->AddRunStatusInfo(StatusName, PercentText(Progress));
  ProgressDlg->Refresh();
}

void TTreeSearchThread::UpdateTimeLeft(int Percent) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Now() - StartTime).count();
  if (Percent <= 0 || elapsed <= 5) return;
  const long long remaining =
      static_cast<long long>(std::trunc(static_cast<double>(elapsed) / Percent * (100 - Percent))) + 1;
  TimeLeft = FormatHMS(remaining, 1);
}

void TTreeSearchThread::ShowDistCalcInProgress() {
  if (ProgressDlg) ProgressDlg->UpdateRunStatusInfo("Dist Calc", "In Progress...");
}
void TTreeSearchThread::ShowDistCalcDone() {
  if (ProgressDlg) ProgressDlg->UpdateRunStatusInfo("Dist Calc", "Done");
}
void TTreeSearchThread::ShowSearchStarted() {
  if (ProgressDlg) ProgressDlg->UpdateRunStatusInfo(StatusName, PercentText(0));
}
void TTreeSearchThread::ShowSearchDone() {
  if (ProgressDlg) ProgressDlg->UpdateRunStatusInfo(StatusName, "100%");
}

// --- Distance-tree thread base ---

TCustomTreeSearchThread::TCustomTreeSearchThread(TTreeData* Tree, PDistanceMatrix* DistMat)
    : TreeData(Tree), DistMat(DistMat) {
  if (TreeData && !TreeData->isBLen()) TreeData->SetisBLen(true);
}

TCustomTreeSearchThread::~TCustomTreeSearchThread() { StopAndWait(); }

void TCustomTreeSearchThread::ConnectComputer() {
  if (TreeComputer)
    TreeComputer->ProgressProc = [this](const std::string& status, int value) {
      return TreeComputerProgress(status, value);
    };
}

void TCustomTreeSearchThread::Search() {
  if (!TreeComputer) throw EOrvaError("The tree search has no tree computer.");
  TreeComputer->ComputeTree();
  if (TreeList && TreeList->Count() > 0) TreeData = TreeList->Items(0);
}

int TCustomTreeSearchThread::GetMaxProgress() const { return TreeComputer ? TreeComputer->GetMaxProgress() : 0; }

bool TCustomTreeSearchThread::TreeComputerProgress(const std::string& Status, int Value) {
  StatusName = Status;
  const int max = GetMaxProgress();
  OnProgress(max > 0 ? static_cast<int>(std::trunc(static_cast<double>(Value) / max * 100)) : 0);
  return CheckStop();
}

void TCustomTreeSearchThread::SetMaxTrees(int Value) {
  if (auto* me = dynamic_cast<TMETreeComputer*>(TreeComputer.get())) me->MaxTrees = Value;
}

void TCustomTreeSearchThread::SetInitialTreeByNJ(bool Value) {
  if (auto* me = dynamic_cast<TMETreeComputer*>(TreeComputer.get())) me->InitialTreeByNJ = Value;
}

}  // namespace orva
