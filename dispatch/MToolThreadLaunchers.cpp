/*
 * Each launcher builds its thread object, pairs it with the caller's completion and hands both to
 * StartAnalysisThread. All three go through StartToolThread, which takes ownership of the typed
 * thread and wraps Done in a TToolThreadDone. When the thread is reported finished, that wrapper
 * restores the concrete type, so Done can read results from it without a cast of its own.
 */
#include "dispatch/MToolThreadLaunchers.h"

#include <memory>
#include <utility>

#include "core/spreadsheet/MExcelWrite.h"
#include "data/MSeqExportOptions.h"
#include "dispatch/MRunRegistry.h"
#include "engines/distance/MGeneDuplicationThread.h"
#include "fileio/MSeqDataExport.h"
#include "fileio/loaders/MAlignmentConcatenator.h"

namespace orva {

namespace {

// Hands the finished thread to its caller's completion.
template <class TThread>
class TToolThreadDone final : public IThreadTerminator {
 public:
  explicit TToolThreadDone(std::function<void(TThread&)> Done) : FDone(std::move(Done)) {}
  void OnThreadDone(TORVAThread& Sender) override {
    // The sender arrives as the base TORVAThread. A sender of another type, or an empty Done, is
    // passed over silently.
    if (auto* t = dynamic_cast<TThread*>(&Sender); t && FDone) FDone(*t);
  }

 private:
  std::function<void(TThread&)> FDone;
};

template <class TThread>
void StartToolThread(std::unique_ptr<TThread> Thread, std::function<void(TThread&)> Done) {
  // A unique_ptr cannot be copied, so StartAnalysisThread gets these two locals by reference;
  // whatever it leaves in them is freed on return.
  std::unique_ptr<TORVAThread> thread = std::move(Thread);
  std::unique_ptr<IThreadTerminator> done = std::make_unique<TToolThreadDone<TThread>>(std::move(Done));
  StartAnalysisThread(thread, done);
}

}  // namespace

void LaunchAlignConcatThread(const std::string& SourceDir, const TDataFileInfo& Info,
                             std::function<void(TAlignConcatThread&)> Done) {
  StartToolThread(std::make_unique<TAlignConcatThread>(SourceDir, Info), std::move(Done));
}

void LaunchGeneDuplicationThread(bool ShowResultsInNewWindow, const std::function<void(TGeneDuplicationThread&)>& Setup,
                                 std::function<void(TGeneDuplicationThread&)> Done) {
  auto thread = std::make_unique<TGeneDuplicationThread>(ShowResultsInNewWindow);
  // Runs while this function still owns the thread, so its writes cannot race the thread's work.
  if (Setup) Setup(*thread);
  StartToolThread(std::move(thread), std::move(Done));
}

void LaunchExportSeqDataThread(TD_InputSeqData& Data, std::unique_ptr<TSeqExportOptions> Options,
                               const std::string& FileName, std::vector<std::string>& Lines,
                               std::function<void(TExportSeqDataThread&)> Done) {
  StartToolThread(std::make_unique<TExportSeqDataThread>(Data, std::move(Options), FileName, Lines), std::move(Done));
}

}  // namespace orva
