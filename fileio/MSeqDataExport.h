#pragma once
// The background export of the active sequence data: the sequence explorer fills the export
// options, creates the thread with the data, the options (handed over), the output file and a
// string list, sets ProgressCallback and OnTerminate, and starts it. The thread runs the export
// writer; its completion handler reads IsSuccess and Messages and, for a spreadsheet format,
// takes the filled workbook (TakeWorkbook) and saves it. The owner frees the thread after the
// completion handler; the data must stay alive and unchanged until then.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MORVAThread.h"

namespace orva {

class TD_InputSeqData;
class TExcelWrite;
class TSeqExportOptions;

class TExportSeqDataThread : public TORVAThread {
 public:
  // Created in the main thread: brings the data's site attributes up to date and hooks the
  // data's OnProgress; for a spreadsheet format creates the workbook with the sheet
  // "Sequence Data".
  TExportSeqDataThread(TD_InputSeqData& data, std::unique_ptr<TSeqExportOptions> options, std::string fileName,
                       std::vector<std::string>& lines);
  ~TExportSeqDataThread() override;

  // Called in the main thread with the percent done; true asks the export to stop. Set before Start.
  std::function<bool(int)> ProgressCallback;

  bool IsSuccess() const { return FIsSuccess.load(); }
  const std::vector<std::string>& Messages() const { return FMessages; }
  const TSeqExportOptions& Options() const { return *FOptions; }
  const std::string& FileName() const { return FFileName; }
  // The filled workbook of a spreadsheet format (null otherwise); the caller saves it.
  TExcelWrite* Workbook() const { return FWorkbook.get(); }
  std::unique_ptr<TExcelWrite> TakeWorkbook() { return std::move(FWorkbook); }
  int Percent() const { return FPercent.load(); }

 protected:
  void Execute() override;

 private:
  bool DataProgress(int percent, const std::string& status);
  void Unhook();

  std::unique_ptr<TExcelWrite> FWorkbook;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FIsSuccess{false};
  std::vector<std::string> FMessages;
  TD_InputSeqData& FData;
  std::atomic<int> FPercent{0};
  std::string FStatus;
  std::unique_ptr<TSeqExportOptions> FOptions;
  std::string FFileName;
  std::vector<std::string>& FLines;
};

}  // namespace orva
