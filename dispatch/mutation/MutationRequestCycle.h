#pragma once
// The bookkeeping of the mutation explorer's prediction requests, without a window: a coordinate
// file is validated, cached on a TDataCacheThread, posted on a TTuloxThread, and each reply
// becomes records of the prediction table. The explorer window implements IMutationRequestView;
// everything here runs in the main thread (the workers reach it through their events).

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dispatch/mutation/TDataCacheThread.h"
#include "dispatch/mutation/TuloxThreads.h"
#include "dispatch/mutation/ZarN.h"

namespace orva {

class TExcelWrite;

// What the request cycle asks of the window.
class IMutationRequestView {
 public:
  virtual ~IMutationRequestView() = default;
  // The two-stage progress window.
  virtual void ShowProgress(const std::string& overallStatus, const std::string& currentStatus) = 0;
  virtual void SetCurrentStatus(const std::string& text) = 0;
  // False when the user pressed Cancel.
  virtual bool SetCurrentGauge(int percent) = 0;
  virtual bool SetOverallGauge(int percent) = 0;
  virtual void HideProgress() = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  // The message window with these lines (modal).
  virtual void ShowMessageLines(const std::vector<std::string>& lines) = 0;
  virtual void SetStatus(const std::string& text) = 0;      // panel 0
  virtual void SetCountPanel(const std::string& text) = 0;  // panel 1
  virtual void EnableActions() = 0;
  virtual void DisableActions() = 0;
  virtual void EnableImport() = 0;
  virtual void EnsureDetailView() = 0;
  virtual void SetDetailControlsEnabled(bool enabled) = 0;
  virtual void SelectPredictionsPage() = 0;
  // The table holds RowCount rows (records + the header); repaint.
  virtual void SetTableRows(int rowCount) = 0;
  virtual void SelectTableCell(int row, int column) = 0;
  virtual void FitPredictionColumns() = 0;
  // Shows the detail view with the selected record.
  virtual void ShowDetailView() = 0;
  virtual void ShowExplorerAndDetail() = 0;
  virtual void ProcessMessages() {}
  // The request has ended (its replies processed, its caching cancelled or refused).
  virtual void RequestEnded() {}
};

// The lines of the message window for an invalid-line list of the cache thread (or its "Error").
std::vector<std::string> InvalidLinesReport(const std::vector<std::string>& list);

// The first invalid line of FileName: false with the message-window lines (or the read error in
// ReadError); true when every line is valid.
bool ValidateInputFile(const std::string& fileName, std::vector<std::string>& reportLines, std::string& readError);

// The prediction table as a workbook: one sheet "ORVA_MD Data", the headers of columns 1-17, then
// one row per record with each cell's display text, entered as a number where it reads as one.
// KeepGoing is asked with the share of records written (percent); false abandons (null result).
std::unique_ptr<TExcelWrite> BuildExcelExport(const std::vector<std::unique_ptr<TMutationDiagnosis>>& records,
                                              int precision, const std::function<bool(int)>& keepGoing = {});
// The output format of a file name's extension (.xlsx, .ods, else XLS).
int ExportFormatOfFileName(const std::string& fileName);

class TMutationRequestCycle {
 public:
  TMutationRequestCycle(IMutationRequestView& view, PMutationExchange exchange);
  ~TMutationRequestCycle();
  TMutationRequestCycle(const TMutationRequestCycle&) = delete;
  TMutationRequestCycle& operator=(const TMutationRequestCycle&) = delete;

  // Import after the file was chosen: validation, then caching (true when a request started).
  bool SubmitImportedFile(const std::string& fileName);
  // A query file of the Sequence Data Explorer: no validation; the file is cleaned up later.
  void DiagnoseQueryFile(const std::string& fileName);

  // The cache thread's events and the upload's end (main thread).
  bool CacheProgress(int percent);
  void CacheDataDone(const std::vector<std::string>& list, bool hasErrors);
  void CleanUpCachedData(const std::vector<std::string>& cacheFiles);
  bool StartUploadThread();
  void UploadThreadTerminated();
  void ProcessResponse();

  // Clear Table's part.
  void ClearRecords();
  const std::vector<std::unique_ptr<TMutationDiagnosis>>& Diagnoses() const { return FDiagnoses; }
  const TMutationDiagnosis* Diagnosis(int index) const;
  int ExpectedReplies() const { return FExpectedReplies; }
  int ReceivedReplies() const { return FReceivedReplies; }
  int ProcessedReplies() const { return FProcessedReplies; }
  bool TableBuilt() const { return FTableBuilt; }
  const std::string& QueryFileName() const { return FQueryFileName; }
  void ResetQueryFileName() { FQueryFileName.clear(); }
  void ResetReceived() { FReceivedReplies = 0; }
  const std::vector<std::string>& AllCacheFiles() const { return FAllCacheFiles; }
  const std::string& LastCheckError() const { return FLastError; }
  // Deletes every listed cache and query file still present (the window's end).
  void DeleteAllCacheFiles();
  // Folder of the cache files (the exchange folder).
  const PMutationExchange& Exchange() const { return FExchange; }

 private:
  void StartCaching(bool withCancel);
  void CreateMasterView();
  std::string CountText() const;
  bool IsValidResponse();

  IMutationRequestView& FView;
  PMutationExchange FExchange;
  // Handlers of the workers check this before they reach a cycle that is gone (atomic: without a
  // main thread, as in the runner and the tests, the handlers run on the workers).
  std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
  std::vector<std::unique_ptr<TMutationDiagnosis>> FDiagnoses;
  std::vector<std::string> FResponse, FCacheFiles, FAllCacheFiles, FPostErrors;
  std::string FQueryFileName, FLastError;
  int FExpectedReplies = 0, FReceivedReplies = 0, FProcessedReplies = 0;
  bool FTableBuilt = false, FShowServerErrors = true;
};

}  // namespace orva
