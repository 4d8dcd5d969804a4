#pragma once
// Launchers of the background threads that are not analyses of the active data: the
// concatenation of a folder's alignment files, the gene-duplication search on a gene tree and the
// export of sequence data to a file.
// Like the analyses they start only through the run registry. Done runs in the main thread once
// the thread has ended, before the thread is freed; it must report its own failures (what it lets
// out is swallowed). Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orva {

class TAlignConcatThread;
class TD_InputSeqData;
class TExportSeqDataThread;
class TSeqExportOptions;
class TDataFileInfo;
class TGeneDuplicationThread;

void LaunchAlignConcatThread(const std::string& SourceDir, const TDataFileInfo& Info,
                             std::function<void(TAlignConcatThread&)> Done);
// Setup gives the thread its mode flags and trees before it starts.
void LaunchGeneDuplicationThread(bool ShowResultsInNewWindow, const std::function<void(TGeneDuplicationThread&)>& Setup,
                                 std::function<void(TGeneDuplicationThread&)> Done);
// Data and Lines must outlive the thread.
void LaunchExportSeqDataThread(TD_InputSeqData& Data, std::unique_ptr<TSeqExportOptions> Options,
                               const std::string& FileName, std::vector<std::string>& Lines,
                               std::function<void(TExportSeqDataThread&)> Done);

}  // namespace orva
