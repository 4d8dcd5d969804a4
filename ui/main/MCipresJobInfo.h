#pragma once
// A job of the remote IQ-TREE service: the submission of the active sequence data file as a
// multipart form, the poll of its status every 30 s, and the download of every result file into
// "CIPRES_output" of the documents folder. Every request carries basic authentication and the
// application key, and goes only to the configured service host over https. The requests run on
// one worker at a time; their results come back to the main thread as values, so no window waits
// on the network.

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "core/MDownload.h"
#include "core/MStringUtils.h"

class QTimer;

namespace orva {

class TPleaseWait;

inline constexpr const char* kCipresToolField = "tool=IQTREE_XSEDE";
inline constexpr const char* kCipresRunTypeField = "vparam.specify_runtype_=1";
inline constexpr const char* kCipresFileField = "input.infile_";
inline constexpr const char* kCipresResultFolder = "CIPRES_output/";
inline constexpr const char* kCipresResultListFile = "resultURL.xml";
inline constexpr const char* kCipresAppKeyHeader = "cipres-appkey";
inline constexpr const char* kCipresConnectFailed = "Failed to connect to CIPRES server";
inline constexpr const char* kCipresNoAppKey = "no application key is set for the remote job service";
inline constexpr int kCipresPollIntervalMs = 30000;
inline constexpr uint64_t kCipresStatusLimit = 1024 * 1024;

// Texts of the service's job-status documents, read with an XML parser; a document that does
// not parse, or lacks the element, gives an empty text.
std::string CipresJobHandle(const std::string& statusXml);
std::string CipresTerminalStage(const std::string& statusXml);
// The url of the resultsUri element whose rel is "results".
std::string CipresResultsUrl(const std::string& statusXml);
// The texts of every "url" and every "filename" element of a results list, in document order.
bool CipresResultList(const std::string& listXml, std::vector<std::string>& urls, std::vector<std::string>& names);
// A name from a reply that may become a file of the result folder: no path separator, not "."
// or "..", no NUL, not empty.
bool IsPlainFileName(const std::string& name);

class TCipresWorker;

class TCipresJobInfo : public QObject {
  Q_OBJECT
 public:
  explicit TCipresJobInfo(QObject* parent = nullptr);
  // Stops a running request and waits for it.
  ~TCipresJobInfo() override;

  // Submits DataFileName (empty: the active sequence data's file); the caller has set the user
  // name and password. Shows a wait window while the submission runs.
  void Submit();
  void PollTimerTick();
  void DownloadResults(const std::string& statusXml);
  // A request of this job runs.
  bool Busy() const { return static_cast<bool>(FWorker); }

  std::string UserName;
  std::string Password;  // kept in memory only
  std::string SubmitReply;
  std::string JobHandle;
  TStringList FormData;
  QTimer* PollTimer = nullptr;
  std::string DataFileName;
  // Deadlines of the service's requests, each as a whole, so that a server that answers a byte at
  // a time cannot hold one: status and result lists, and the transfers of files (the submission's
  // upload, each result file). A stop of the job ends any of them at once.
  TRequestTimeouts StatusTimeouts{30, 120};
  TRequestTimeouts TransferTimeouts{30, 1800};
  // What the last download saved (full paths) and left out (with the reason).
  std::vector<std::string> Downloaded;
  std::vector<std::string> Skipped;
  // The status address of the last poll.
  std::string LastStatusUrl;

 private:
  struct TContext;
  // Starts Work on the worker unless one runs; Done runs on the main thread afterwards.
  bool RunOnWorker(std::function<void(const TContext&)> work, std::function<void()> done);
  bool ReadContext(TContext& context, bool showErrors);
  void RestartPollTimer();
  // A failed poll: one message per streak of failures, the timer resting while it shows.
  void ReportPollFailure(const std::string& text);

  std::unique_ptr<TCipresWorker> FWorker;
  std::unique_ptr<TPleaseWait> FWait;
  std::shared_ptr<TContext> FContext;
  bool FPollFailureShown = false;  // since the last poll that got through
};

}  // namespace orva
