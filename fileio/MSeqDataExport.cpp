/*
 * Runs one export of sequence data on a worker thread. The constructor refreshes the site
 * attributes and points the data's progress hook at this object; Execute then calls the export,
 * and reports arriving through the hook go by DataProgress to ProgressCallback, whose answer can
 * stop the work. The hook captures a bare this, so it is cleared both when Execute ends and on
 * destruction.
 */
#include "fileio/MSeqDataExport.h"

#include "core/EOrvaError.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "data/MD_InputSeqData.h"
#include "data/MSeqExportOptions.h"

namespace orva {

TExportSeqDataThread::TExportSeqDataThread(TD_InputSeqData& data, std::unique_ptr<TSeqExportOptions> options,
                                           std::string fileName, std::vector<std::string>& lines)
    : FData(data), FOptions(std::move(options)), FFileName(std::move(fileName)), FLines(lines) {
  if (!FOptions) throw EOrvaError("The export has no options.");
  // The worker only reads the data: anything stale is computed here, in the main thread.
  FData.RefreshSiteAttributes();
  FData.OnProgress = [this](int percent, const std::string& status) { return DataProgress(percent, status); };
  if (FOptions->IsSpreadsheetFormat()) FWorkbook = std::make_unique<TExcelWrite>("Sequence Data");
}

TExportSeqDataThread::~TExportSeqDataThread() {
  // The worker has to end before the hook and the members it uses go away.
  Terminate();
  WaitFor();
  Unhook();
}

void TExportSeqDataThread::Unhook() { FData.OnProgress = nullptr; }

bool TExportSeqDataThread::DataProgress(int percent, const std::string& status) {
  FPercent = percent;
  FStatus = status;
  if (ProgressCallback) {
    bool stop = false;
    Synchronize([&] { stop = ProgressCallback(percent); });
    // Each answer replaces the one before, so a later false withdraws a stop.
    FStop = stop;
  }
  return FStop.load() || CheckStop();
}

void TExportSeqDataThread::Execute() {
  struct TUnhook {
    TExportSeqDataThread& T;
    ~TUnhook() { T.Unhook(); }
  } unhook{*this};
  FOptions->SaveWorkbook = false;
  try {
    FIsSuccess = FData.ExportData(*FOptions, FFileName, FLines, FWorkbook.get());
  } catch (const std::exception& e) {
    FMessages.push_back(e.what());
    FIsSuccess = false;
  }
}

}  // namespace orva
