/*
 * Takes a coordinate file through a prediction request until its replies become table records, and
 * turns those records into a workbook. SubmitImportedFile or DiagnoseQueryFile starts the caching,
 * CacheDataDone turns the cached files into the upload queue, and UploadThreadTerminated hands the
 * collected replies one by one through FResponse to ProcessResponse. Comparing received with
 * expected replies decides whether a request is complete, so the received count is reset before a
 * new one starts. The UploadCancelled flag of the shared exchange, accessed under UploadLock,
 * makes replies still waiting be dropped. Worker events test FAlive first, because they can arrive
 * after the cycle is destroyed.
 */
#include "dispatch/mutation/MutationRequestCycle.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/MStringUtils.h"
#include "core/spreadsheet/MExcelWrite.h"

namespace fs = std::filesystem;

namespace orva {

namespace {

// A string already at or beyond the width is returned uncut; that early return also keeps the
// unsigned subtraction from wrapping around.
std::string PadRight(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

}  // namespace

// The list has two shapes: "Error" followed by an optional message, or entries of the form
// number=text.
std::vector<std::string> InvalidLinesReport(const std::vector<std::string>& list) {
  std::vector<std::string> lines;
  if (!list.empty() && list[0] == "Error") {
    lines.push_back("An error occurred when validating the input file:");
    lines.push_back(list.size() > 1 ? list[1] : std::string());
    return lines;
  }
  lines.push_back("Validation of the input file failed.");
  if (list.size() > 49)
    lines.push_back("The following lines are not formatted correctly (only first " +
                    std::to_string(kMaxReportedInvalidLines) + " shown)");
  else
    lines.push_back("The following lines are not formatted correctly:");
  for (size_t i = 0; i < list.size() && i < static_cast<size_t>(kMaxReportedInvalidLines); ++i) {
    // Only the first '=' separates, so further ones stay in the value. "12=a=b" gives number "12",
    // padded with eight spaces to width 10, and value "a=b"; an entry without '=' is all number
    // with an empty value.
    const size_t eq = list[i].find('=');
    const std::string number = list[i].substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : list[i].substr(eq + 1);
    lines.push_back("Line: " + PadRight(number, 10) + "  Value: " + value);
  }
  return lines;
}

// Row by row, each cell is formatted by PredictionCellText and then parsed back to pick its cell
// type, so the sheet shows the same precision as the table. No records gives a workbook with just
// the header row; a null result means keepGoing stopped the export.
std::unique_ptr<TExcelWrite> BuildExcelExport(const std::vector<std::unique_ptr<TMutationDiagnosis>>& records,
                                              int precision, const std::function<bool(int)>& keepGoing) {
  auto w = std::make_unique<TExcelWrite>("ORVA_MD Data");
  w->SetOutputEnabled(true);
  for (int c = 1; c <= kPredictionColumns; ++c) w->Add(PredictionColumnHeader(c));
  w->WriteRow(0);
  const size_t n = records.size();
  for (size_t i = 0; i < n; ++i) {
    for (int c = 1; c <= kPredictionColumns; ++c) {
      const std::string text = PredictionCellText(*records[i], c, precision);
      int32_t asInt = 0;
      double asFloat = 0;
      // Identifiers go in as integers only when they are whole numbers; the other columns as
      // numbers where they read as one (the scores with their displayed decimals); "NA" stays text.
      const bool integerColumn = c == 1 || c == 3 || c == 4;
      // Column 11 stays text even if its content would parse as a number. An identifier column
      // that fails the integer parse also becomes text, since the float branch excludes it.
      const bool textColumn = c == 11;
      if (text.empty()) w->AddBlank();
      else if (integerColumn && TryParseInt(text, asInt)) w->Add(asInt);
      else if (!integerColumn && !textColumn && TryParseFloat(text, asFloat)) w->Add(asFloat);
      else w->Add(text);
    }
    w->WriteRow(0);
    // Multiplying before dividing keeps the integer percentage useful: three records report 33, 66
    // and 100. The division is never reached with n at zero, because the loop body does not run
    // then.
    if (keepGoing && !keepGoing(static_cast<int>((i + 1) * 100 / n))) return nullptr;
  }
  return w;
}

// A name without an extension, or with one not listed here, falls through to ofXls.
int ExportFormatOfFileName(const std::string& fileName) {
  const std::string ext = fs::path(fileName).extension().string();
  if (ext == ".xlsx") return ofXlsx;
  if (ext == ".ods") return ofOds;
  if (ext == ".csv") return ofCsv;
  return ofXls;
}

// Exactly one of the two outputs is filled on failure, and SubmitImportedFile relies on this: a
// non-empty readError means the file could not be read, otherwise reportLines holds the finding.
// An empty file passes.
bool ValidateInputFile(const std::string& fileName, std::vector<std::string>& reportLines, std::string& readError) {
  reportLines.clear();
  readError.clear();
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    readError = "Oh no! An error occurred when processing the input data file: Unable to open " + fileName;
    return false;
  }
  TCoordinateLineRule rule;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // The stream is binary, so the carriage return of a Windows line ending is still attached and
    // has to go before the rule sees the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!rule.IsValidCoordinateLine(line)) {
      reportLines = {"Oh no! A failure occurred when validating the mutation data input file:",
                     "Invalid data at line: " + std::to_string(lineNo), " ", line};
      return false;
    }
  }
  // Reaching the end of the file also stops getline, but without setting badbit, so this catches
  // real read errors only.
  if (in.bad()) {
    readError = "Oh no! An error occurred when processing the input data file: Unable to read " + fileName;
    return false;
  }
  return true;
}

TMutationRequestCycle::TMutationRequestCycle(IMutationRequestView& view, PMutationExchange exchange)
    : FView(view), FExchange(std::move(exchange)) {}

// The handlers hold their own shared pointer to the flag, so it can still be read once the cycle
// itself is gone.
TMutationRequestCycle::~TMutationRequestCycle() { *FAlive = false; }

// The pointer is owned by the cycle and stays valid while records are added, but ClearRecords ends
// its life.
const TMutationDiagnosis* TMutationRequestCycle::Diagnosis(int index) const {
  if (index < 0 || index >= static_cast<int>(FDiagnoses.size())) return nullptr;
  return FDiagnoses[static_cast<size_t>(index)].get();
}

std::string TMutationRequestCycle::CountText() const {
  return "  Displaying " + std::to_string(FDiagnoses.size()) + " prediction(s)   ";
}

bool TMutationRequestCycle::SubmitImportedFile(const std::string& fileName) {
  FReceivedReplies = 0;
  std::vector<std::string> report;
  std::string readError;
  // Validation comes before any change to the window's controls, so a refused file leaves actions
  // enabled and no progress shown.
  if (!ValidateInputFile(fileName, report, readError)) {
    if (!readError.empty()) FView.ShowMessage(readError);
    else FView.ShowMessageLines(report);
    return false;
  }
  FView.DisableActions();
  FView.ShowProgress("Processing mutation data file", "Caching data");
  FQueryFileName = fileName;
  FView.EnsureDetailView();
  FView.SetDetailControlsEnabled(false);
  {
    // A cancelled or failed earlier request leaves this flag set, and ProcessResponse would then
    // drop the new replies.
    std::lock_guard lock(FExchange->UploadLock);
    FExchange->UploadCancelled = false;
  }
  StartCaching(true);
  return true;
}

void TMutationRequestCycle::DiagnoseQueryFile(const std::string& fileName) {
  FView.EnsureDetailView();
  FView.ShowProgress("Processing mutation data file", "Caching data");
  FExpectedReplies = 1;
  FReceivedReplies = 0;
  FQueryFileName = fileName;
  // Listing the query file here makes DeleteAllCacheFiles remove it with the cache files.
  // SubmitImportedFile does not list its file, so the user's own input is kept.
  FAllCacheFiles.push_back(fileName);
  {
    std::lock_guard lock(FExchange->UploadLock);
    FExchange->UploadCancelled = false;
  }
  StartCaching(false);
}

void TMutationRequestCycle::StartCaching(bool withCancel) {
  try {
    auto thread = std::make_unique<TDataCacheThread>();
    thread->FileName = FQueryFileName;
    thread->Folder = FExchange->Folder;
    std::shared_ptr<std::atomic<bool>> alive = FAlive;
    // A false result covers both a cancel in the progress window and a destroyed cycle.
    thread->OnProgress = [this, alive](int percent) { return *alive && CacheProgress(percent); };
    thread->OnDone = [this, alive](const std::vector<std::string>& list, bool hasErrors) {
      if (*alive) CacheDataDone(list, hasErrors);
    };
    // If the cycle is already gone, the cancel handler still deletes the files, as nobody else
    // would have them listed; it then uses no member and leaves the window alone.
    if (withCancel)
      thread->OnCancel = [this, alive](const std::vector<std::string>& files) {
        if (*alive) CleanUpCachedData(files);
        else
          for (const std::string& f : files) RemoveExchangeFile(f);
      };
    TDataCacheThread::Start(std::move(thread));
  } catch (const std::exception& e) {
    FView.ShowMessage("Error encountered during POST: " + std::string(e.what()));
  }
}

// Both gauges are updated before the results are combined, so a cancel seen by the first does not
// skip the second. Caching fills the first quarter of the overall gauge: 80 percent cached shows
// 20 overall.
bool TMutationRequestCycle::CacheProgress(int percent) {
  const bool current = FView.SetCurrentGauge(percent);
  const bool overall = FView.SetOverallGauge(percent / 4);
  return current && overall;
}

// The meaning of the list depends on hasErrors: invalid lines when true, cache file names when
// false.
void TMutationRequestCycle::CacheDataDone(const std::vector<std::string>& list, bool hasErrors) {
  if (hasErrors) {
    FView.HideProgress();
    FView.ShowMessageLines(InvalidLinesReport(list));
    FView.EnableActions();
    FView.SetDetailControlsEnabled(true);
    FView.RequestEnded();
    return;
  }
  FCacheFiles = list;
  // FCacheFiles holds just this request's files, while FAllCacheFiles grows over requests for the
  // final deletion. One reply is expected per cache file.
  FAllCacheFiles.insert(FAllCacheFiles.end(), list.begin(), list.end());
  FExpectedReplies = static_cast<int>(FCacheFiles.size());
  if (!StartUploadThread()) {
    FView.ShowMessage("Oops! An error occured when launching the query thread");
    FView.RequestEnded();
  }
}

void TMutationRequestCycle::CleanUpCachedData(const std::vector<std::string>& cacheFiles) {
  FView.SetCurrentStatus("Cleaning up cached data");
  FView.SetCurrentGauge(0);
  FView.DisableActions();
  std::vector<std::string> remaining = cacheFiles;
  const double n = static_cast<double>(cacheFiles.size());
  while (!remaining.empty()) {
    RemoveExchangeFile(remaining.front());
    remaining.erase(remaining.begin());
    // With four files the gauge steps through 25, 50, 75 and 100. An empty list skips the loop and
    // so the division by n.
    FView.SetCurrentGauge(static_cast<int>(std::lround((1.0 - static_cast<double>(remaining.size()) / n) * 100.0)));
  }
  FView.HideProgress();
  FView.EnableActions();
  FView.SetDetailControlsEnabled(true);
  FView.SetStatus("Cleaned up cached data");
  FView.RequestEnded();
}

bool TMutationRequestCycle::StartUploadThread() {
  try {
    {
      // The flag and the new queue change under one lock, so a worker taking that lock cannot see
      // one without the other.
      std::lock_guard lock(FExchange->UploadLock);
      FExchange->UploadCancelled = false;
      FExchange->UploadQueue.assign(FCacheFiles.begin(), FCacheFiles.end());
    }
    FShowServerErrors = true;
    FView.SetCurrentStatus("Retrieving predictions");
    FView.SetStatus("Retrieving predictions");
    TTuloxThread thread;
    std::shared_ptr<std::atomic<bool>> alive = FAlive;
    FPostErrors.clear();
    // A failed post is reported when the upload ends, so the request never waits for it.
    thread.OnError = [this, alive](const std::string& message) {
      if (*alive) FPostErrors.push_back(message);
    };
    thread.OnTerminate = [this, alive] {
      if (*alive) UploadThreadTerminated();
    };
    thread.Start(FExchange);
    return true;
  } catch (const std::exception& e) {
    FView.ShowMessage("Failed to launch query thread: " + std::string(e.what()));
    return false;
  }
}

void TMutationRequestCycle::UploadThreadTerminated() {
  // The replies are taken out under the lock and processed after it, so that no message box is
  // shown while a worker may wait for the lock.
  std::deque<std::vector<std::string>> replies;
  {
    std::lock_guard lock(FExchange->ReplyLock);
    replies.swap(FExchange->ReplyQueue);
  }
  for (auto& reply : replies) {
    FResponse = std::move(reply);
    ProcessResponse();
  }
  // A request whose replies never all came (a post failed) ends here too.
  if (FReceivedReplies != FExpectedReplies) {
    bool cancelled = false;
    {
      std::lock_guard lock(FExchange->UploadLock);
      cancelled = FExchange->UploadCancelled;
    }
    if (!cancelled) {
      FView.HideProgress();
      FView.EnableActions();
      FView.SetDetailControlsEnabled(true);
      FView.SetStatus("Request incomplete: " + std::to_string(FReceivedReplies) + " of " +
                      std::to_string(FExpectedReplies) + " replies received");
      if (!FPostErrors.empty())
        FView.ShowMessage("Oops! An error occurred when querying the server: " + FPostErrors.front());
    }
  }
  FView.RequestEnded();
}

// The orva:: qualifier selects the free function; without it the name would resolve to this
// member.
bool TMutationRequestCycle::IsValidResponse() { return orva::IsValidResponse(FResponse, FLastError); }

// Handles the single reply in FResponse. It either drops it after a cancel, ends the request on an
// invalid reply, or counts it and adds its records to the table.
void TMutationRequestCycle::ProcessResponse() {
  {
    std::lock_guard lock(FExchange->UploadLock);
    if (FExchange->UploadCancelled) return;
  }
  if (!IsValidResponse()) {
    FView.HideProgress();
    FView.EnableActions();
    {
      // Setting the flag makes the remaining replies return at the top of this method, and keeps
      // UploadThreadTerminated from reporting an incomplete request as well.
      std::lock_guard lock(FExchange->UploadLock);
      FExchange->UploadCancelled = true;
    }
    FView.SetDetailControlsEnabled(true);
    if (FShowServerErrors) {
      if (!FLastError.empty()) FView.ShowMessage(FLastError);
      else if (!FResponse.empty() && !Trim(FResponse[0]).empty()) FView.ShowMessage(FResponse[0]);
      else FView.ShowMessage("Oops! The ORVA-MD server did not return a valid response.");
    }
    FShowServerErrors = false;
    return;
  }
  ++FReceivedReplies;
  const double share = FExpectedReplies > 0 ? static_cast<double>(FReceivedReplies) / FExpectedReplies : 1.0;
  const bool currentOk = FView.SetCurrentGauge(static_cast<int>(share * 100.0));
  // Replies fill the overall gauge from 25 to 100, following the quarter used by caching. Two of
  // four replies give 50 on the current gauge and 37 + 25 = 62 overall.
  const bool overallOk = FView.SetOverallGauge(static_cast<int>(share * 75.0) + 25);
  // A reply during which the user cancels has been counted as received, but its records are not
  // added; those of earlier replies stay in the table.
  if (!currentOk || !overallOk) {
    {
      std::lock_guard lock(FExchange->UploadLock);
      FExchange->UploadCancelled = true;
    }
    FView.SetDetailControlsEnabled(true);
    FView.EnableActions();
    FView.SetStatus("Cancelled - cleaned up thread pool");
    FView.SetCountPanel(CountText());
    FView.HideProgress();
    return;
  }
  try {
    FView.SelectPredictionsPage();
    // FTableBuilt stays true after ClearRecords, so only the first accepted reply in the cycle's
    // life goes through CreateMasterView and its column fitting.
    if (!FTableBuilt) {
      CreateMasterView();
      FTableBuilt = true;
    } else {
      for (const std::string& line : FResponse)
        if (auto d = DiagnosisFromLine(line)) FDiagnoses.push_back(std::move(d));
      // The extra row is the header, which makes row 1 the first record.
      FView.SetTableRows(static_cast<int>(FDiagnoses.size()) + 1);
      FView.SetCountPanel(CountText());
      if (FProcessedReplies == 0) {
        // The first reply after Clear Table: the selection goes to the first record.
        if (!FDiagnoses.empty()) FView.SelectTableCell(1, 1);
        FView.ShowDetailView();
      }
      ++FProcessedReplies;
      if (FReceivedReplies == FExpectedReplies) {
        FView.SetStatus("Request completed");
        FView.EnableImport();
        FView.SetDetailControlsEnabled(true);
        FView.ShowExplorerAndDetail();
      }
      FView.ProcessMessages();
    }
  } catch (const std::exception& e) {
    FView.HideProgress();
    FView.EnableActions();
    FView.ShowMessage("Oops. An error occured when updating the tree view: " + std::string(e.what()));
  }
  // Placed after the try block so that the last reply ends the progress display whichever branch
  // ran, and also after a caught exception.
  if (FReceivedReplies == FExpectedReplies) {
    FView.EnableActions();
    FView.HideProgress();
  }
}

void TMutationRequestCycle::CreateMasterView() {
  try {
    const double share = FExpectedReplies > 0 ? static_cast<double>(FReceivedReplies) / FExpectedReplies : 1.0;
    FView.SetCurrentGauge(static_cast<int>(share * 100.0));
    bool failed = false;
    // Unreadable lines do not stop the load: the good ones become records, and a single message
    // covers all the failures.
    for (const std::string& line : FResponse) {
      if (auto d = DiagnosisFromLine(line)) FDiagnoses.push_back(std::move(d));
      else failed = true;
    }
    if (failed) FView.ShowMessage("Oops! An error occured when loading query results into the table");
    FView.SetCountPanel(CountText());
    FView.SetTableRows(static_cast<int>(FDiagnoses.size()) + 1);
    if (!FDiagnoses.empty()) {
      FView.SelectTableCell(1, 1);
      FView.ShowDetailView();
    }
    FView.FitPredictionColumns();
    ++FProcessedReplies;
    if (FReceivedReplies == FExpectedReplies) {
      FView.HideProgress();
      FView.ShowExplorerAndDetail();
      FView.SetStatus("Request completed");
      FView.EnableImport();
      FView.SetDetailControlsEnabled(true);
    }
  } catch (const std::exception& e) {
    FView.ShowMessage("Error in MutationExplorer.CreateMasterView: " + std::string(e.what()));
  }
  FView.EnableActions();
}

// Resetting FProcessedReplies makes the next reply select the first record again. The cache file
// list is kept, since those files still have to be deleted.
void TMutationRequestCycle::ClearRecords() {
  FProcessedReplies = 0;
  FDiagnoses.clear();
  FQueryFileName.clear();
}

void TMutationRequestCycle::DeleteAllCacheFiles() {
  for (const std::string& f : FAllCacheFiles) RemoveExchangeFile(f);
  FAllCacheFiles.clear();
}

}  // namespace orva
