/*
 * Runs one ClustalW alignment on a worker thread. The caller sets the options and the sequences
 * first, then a guide tree if it has one; Execute hands over to Run, which builds a tree from the
 * pairwise distances unless one is set, aligns along it and writes the rows into the caller's
 * list. FRun carries the data from step to step, and FProgress holds the counts a progress window
 * reads. Dialogs go through Synchronize, so the worker waits for the answer.
 */
#include "engines/alignment/MAlnThread.h"

#include <algorithm>

#include "core/EOrvaError.h"
#include "core/IMainThread.h"
#include "core/IUserDialogs.h"
#include "core/OrvaConsts.h"
#include "engines/alignment/IClustalWProgress.h"
#include "engines/alignment/MClustalMultiple.h"
#include "engines/alignment/MClustalPairwise.h"
#include "engines/alignment/MClustalGuideTree.h"

namespace orva {

namespace {
const char* const kClustalInternalError = "Internal error occurred in Clustal. Alignment aborted.";
const char* const kClustalDivergent = "Some sequences are too divergent to be aligned.";
}  // namespace

TClustalWThread::TClustalWThread() {
  FRun.Terminated = [this] { return Terminated(); };
  FRun.Progress = &FProgress;
  // Any answer but Ignore makes this return false.
  FRun.IgnoreDivergent = [this] {
    TModalResult answer = mrIgnore;
    Synchronize([&] { answer = MessageDlg(kClustalDivergent, mtError, {mbAbort, mbIgnore}, 0, "", mrIgnore); });
    return answer == mrIgnore;
  };
}

TClustalWThread::~TClustalWThread() {
  // Execute works on the members below: stop and wait before they go.
  if (!Finished()) {
    // Without Terminate first, WaitFor would sit through the rest of the alignment.
    Terminate();
    WaitFor();
  }
}

void TClustalWThread::SetDNAMatrix(TDNAMatrix m) {
  FRun.Settings.PWDNAMatrix = FRun.Settings.MADNAMatrix = m == clustalw ? "clustalw" : "iub";
}

void TClustalWThread::SetProteinMatrix(TProteinMatrix m) {
  const char* name = m == blosum ? "blosum" : m == pam ? "pam" : m == identity ? "id" : "gonnet";
  FRun.Settings.PWProteinMatrix = FRun.Settings.MAProteinMatrix = name;
}

// The list is kept by pointer, so it must outlive the run. With fewer than two lines FRun stays
// empty, and Run then returns false at its first check.
void TClustalWThread::SetSequences(TStringList* lines) {
  FRun.Seqs.clear();
  FRun.Lengths.clear();
  FRun.D.clear();
  FRun.Weights.clear();
  if (!lines || lines->size() < 2) return;
  for (const std::string& text : *lines) {
    FRun.Seqs.push_back(EncodeClustalRow(text));
    FRun.Lengths.push_back(static_cast<int>(text.size()));
  }
  const int n = FRun.NumSeqs();
  FRun.D = CreateSquareMatrix(n);
  FRun.Weights.assign(static_cast<std::size_t>(n), 0);
  FResult = lines;
}

// Call this after SetSequences, since the taxa are compared with the sequences already coded; a
// tree that does not match is ignored without notice.
void TClustalWThread::SetGuideTree(const TTreeData& tree) {
  if (tree.NoOfOTUs() != FRun.NumSeqs() || FRun.NumSeqs() < 2) return;
  if (!FGuideTree) FGuideTree = std::make_unique<TTreeData>(tree.NoOfOTUs(), tree.isBLen(), tree.isSE(), tree.isStats());
  FGuideTree->Assign(tree);
}

void TClustalWThread::DoPairwiseStep() { FProgress.PairwiseStep(); }

void TClustalWThread::DoMultipleStep() { FProgress.MultipleStep(); }

void TClustalWThread::Execute() {
  // 1 stands until Run has succeeded, so an early stop, a failure or an exception leaves it in
  // place.
  SetReturnValue(1);
  if (Terminated()) {
    FAborted = true;
    return;
  }
  try {
    if (Run())
      SetReturnValue(0);
    else
      FAborted = true;
  } catch (...) {
    FAborted = true;
  }
  if (Terminated()) FAborted = true;
}

std::unique_ptr<TTreeData> MakeClustalGuideTree(const PDistanceMatrix& D, int n) { return ClustalNJTree(D, n); }

bool TClustalWThread::Run() {
  const int n = FRun.NumSeqs();
  if (n < 2) return false;
  FProgress.PairwiseMax = ClustalPairwiseBarMax(n);
  FProgress.MultipleMax = ClustalMultipleBarMax(n);
  FProgress.PairwisePos = 0;
  FProgress.MultiplePos = 0;
  if (FProgressDlg)
    Synchronize([this] { FProgressDlg->Start(&FProgress, [this] { Terminate(); }); });

  // A handler that calls SetGuideTree here makes the pairwise stage below be skipped.
  if (IsDeveloper.load() && OnLoadGuideTree) Synchronize(OnLoadGuideTree);

  if (!FGuideTree) {
    const int workers = std::max(1, FRun.Settings.Threads);
    const int r = ClustalPairwiseDistances(FRun, workers);
    if (r == -1) {
      Synchronize([] { MessageDlg(kClustalInternalError, mtError, {mbOK}); });
      return false;
    }
    if (r == 0) return false;
    FPairwise = FRun.D;
    FGuideTree = MakeClustalGuideTree(FRun.D, n);
  } else {
    FProgress.PairwisePos = FProgress.PairwiseMax.load();
  }

  const int r = ClustalMultipleAlign(FRun, *FGuideTree, OnProfileStep);
  if (r == -1) {
    Synchronize([] { MessageDlg(kClustalInternalError, mtError, {mbOK}); });
    return false;
  }
  if (r <= 0 || Terminated()) return false;
  FProgress.MultiplePos = FProgress.MultipleMax.load();

  int L = 0;
  for (int len : FRun.Lengths) L = std::max(L, len);
  for (int i = 0; i < n; ++i) {
    const TClustalRow& row = FRun.Seqs[static_cast<std::size_t>(i)];
    // Rows hold their codes from index 1, the text from 0. Each text starts as L gaps and only
    // codes up to kClustalMaxAA replace one: with L = 5, a row of three residues ends in two gaps.
    std::string text(static_cast<std::size_t>(L), '-');
    for (int k = 1; k <= L && k < static_cast<int>(row.size()); ++k) {
      const int code = row[static_cast<std::size_t>(k)];
      if (code <= kClustalMaxAA) text[static_cast<std::size_t>(k - 1)] = kClustalAlphabet[static_cast<std::size_t>(code)];
    }
    (*FResult)[static_cast<std::size_t>(i)] = std::move(text);
  }
  return true;
}

}  // namespace orva
