/*
 * Carries a job of the remote service through submission, status polling and result download, with
 * the network calls on a worker thread. Submit sets FContext, posts the form and reads the first
 * stage; a stage of "true" leads straight to DownloadResults, and anything else starts the timer
 * whose ticks ask again. RunOnWorker links these steps: its work part fills an outcome shared with
 * its done part, which copies the values into the members and may start the next request. A set
 * FWorker means busy, and FContext has to exist before RunOnWorker starts anything.
 */
#include "ui/main/MCipresJobInfo.h"

#include <QTimer>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "core/EOrvaError.h"
#include "core/IMainThread.h"
#include "core/IUserDialogs.h"
#include "core/MHttpClient.h"
#include "core/MNetworkSettings.h"
#include "core/MORVAThread.h"
#include "core/MPrivateFolder.h"
#include "data/MD_InputSeqData.h"
#include "ui/core/MPleaseWait.h"

namespace orva {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJobErrorPrefix = "Oh no! An error has occurred: ";

// Every byte outside the unreserved characters as %XX, so a name stays one path segment.
std::string EncodePathSegment(const std::string& s) {
  // The loop reads bytes as unsigned char because a negative value would be invalid for isalnum
  // and would index outside this table. The high four bits give the first digit and the low four
  // the second: a slash is 0x2F, so "a/b" becomes "a%2Fb".
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Finds the first element of that name at any depth, in document order. Without a match the result
// is a null node, whose child_value is an empty text, so ElementText needs no test of its own.
pugi::xml_node FirstElement(const pugi::xml_document& doc, const char* name) {
  return doc.find_node([name](pugi::xml_node n) { return n.type() == pugi::node_element && std::string(n.name()) == name; });
}

std::string ElementText(const std::string& xml, const char* name) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return "";
  return FirstElement(doc, name).child_value();
}

bool IsHttpsAddress(const std::string& url) {
  TWebAddress a;
  return ParseWebAddress(url, a) && a.Scheme == "https";
}

}  // namespace

std::string CipresJobHandle(const std::string& statusXml) { return ElementText(statusXml, "jobHandle"); }
std::string CipresTerminalStage(const std::string& statusXml) { return ElementText(statusXml, "terminalStage"); }

// Only the first resultsUri with the rel "results" counts. Both texts are trimmed, so line breaks
// and indentation around them in the reply do no harm.
std::string CipresResultsUrl(const std::string& statusXml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(statusXml.data(), statusXml.size())) return "";
  for (pugi::xpath_node n : doc.select_nodes("//resultsUri"))
    if (Trim(n.node().child("rel").child_value()) == "results") return Trim(n.node().child("url").child_value());
  return "";
}

// Fills two separate lists that the caller pairs by position. Both are cleared before parsing, so
// a false return leaves them empty and not holding old entries. The urls are trimmed, but the
// names are kept exactly as received.
bool CipresResultList(const std::string& listXml, std::vector<std::string>& urls, std::vector<std::string>& names) {
  urls.clear();
  names.clear();
  pugi::xml_document doc;
  if (!doc.load_buffer(listXml.data(), listXml.size())) return false;
  for (pugi::xpath_node n : doc.select_nodes("//url")) urls.push_back(Trim(n.node().child_value()));
  for (pugi::xpath_node n : doc.select_nodes("//filename")) names.emplace_back(n.node().child_value());
  return true;
}

bool IsPlainFileName(const std::string& name) {
  // The explicit length of 3 makes the NUL part of the searched set; without it the string would
  // end after the backslash.
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// One request of the job at a time, on its own thread.
class TCipresWorker : public TORVAThread {
 public:
  std::function<void()> Work;
  // The wait has to happen in this destructor: Work is a member of this class and would be
  // destroyed before a base destructor could wait for Execute to finish with it.
  ~TCipresWorker() override {
    Terminate();
    WaitFor();
  }

 protected:
  void Execute() override { Work(); }
};

// The values a request needs, copied from the settings and the job, so that the worker does not
// read members the main thread may change meanwhile.
struct TCipresJobInfo::TContext {
  std::string BaseUrl, AppKey, CaBundleFile, UserName, Password;
  std::function<bool()> Stopped;
  TRequestTimeouts StatusTimeouts, TransferTimeouts;

  // Credentials and key for the service's own host, over https only.
  THttpRequest Request(const std::string& url, uint64_t maxBytes) const {
    THttpRequest r;
    r.Url = url;
    r.UserName = UserName;
    r.Password = Password;
    r.Headers = {std::string(kCipresAppKeyHeader) + ": " + AppKey};
    r.HttpsOnly = true;
    r.CaBundleFile = CaBundleFile;
    r.MaxBytes = maxBytes;
    r.Stopped = Stopped;
    // The size limit also selects the deadlines: up to kCipresStatusLimit a request counts as a
    // status or list request, above it as a file transfer. A small reply to a long upload does not
    // fit this, so Submit sets the timeouts itself.
    r.Timeouts = maxBytes <= kCipresStatusLimit ? StatusTimeouts : TransferTimeouts;
    return r;
  }
  // Has to be asked before Request is used with an address taken from a reply, because Request
  // attaches the password and the application key to whatever address it gets.
  bool OnServiceHost(const std::string& url) const { return IsHttpsAddress(url) && SameWebOrigin(url, BaseUrl); }
  std::string StatusUrl(const std::string& handle) const {
    return BaseUrl + "/job/" + EncodePathSegment(UserName) + "/" + EncodePathSegment(handle);
  }
  // One status request; false with Error set when it fails.
  bool GetJobStage(const std::string& handle, std::string& stage, std::string& error) const {
    stage.clear();
    THttpReply reply;
    std::string failure;
    if (!TryHttpRequest(Request(StatusUrl(handle), kCipresStatusLimit), reply, failure)) {
      error = "the job status could not be read: " + failure;
      return false;
    }
    // Trimmed because the callers compare the stage with "true" exactly. A readable reply without
    // the element gives an empty stage and still returns true, which means the job is not
    // finished.
    stage = Trim(CipresTerminalStage(reply.Body));
    return true;
  }
};

TCipresJobInfo::TCipresJobInfo(QObject* parent) : QObject(parent) {
  // This timer has neither an interval nor a connection yet; it exists so that Submit can stop it
  // before a first job has run. RestartPollTimer replaces it with a working one.
  PollTimer = new QTimer(this);
  PollTimer->setObjectName("PollTimer");
}

TCipresJobInfo::~TCipresJobInfo() {
  if (FWorker) FWorker->Terminate();
  FWorker.reset();
}

bool TCipresJobInfo::ReadContext(TContext& context, bool showErrors) {
  const TNetworkSettings s = ReadNetworkSettings();
  // Trailing slashes are removed below because the request addresses are built by appending
  // "/job/".
  context.BaseUrl = s.CipresBaseUrl;
  while (!context.BaseUrl.empty() && context.BaseUrl.back() == '/') context.BaseUrl.pop_back();
  context.AppKey = s.CipresAppKey;
  context.CaBundleFile = s.CaBundleFile;
  context.StatusTimeouts = StatusTimeouts;
  context.TransferTimeouts = TransferTimeouts;
  context.UserName = UserName;
  context.Password = Password;
  // Basic authentication sends the password with every request: never without TLS.
  if (!HttpsSupported() || !IsHttpsAddress(context.BaseUrl)) {
    if (showErrors) MessageDlg(kCipresConnectFailed, mtError, {mbOK});
    return false;
  }
  if (context.AppKey.empty()) {
    if (showErrors) MessageDlg(std::string(kJobErrorPrefix) + kCipresNoAppKey, mtError, {mbOK});
    return false;
  }
  return true;
}

// Returns false without starting anything when a request is running or no context is set; the done
// part is then not called.
bool TCipresJobInfo::RunOnWorker(std::function<void(const TContext&)> work, std::function<void()> done) {
  if (FWorker || !FContext) return false;
  auto worker = std::make_unique<TCipresWorker>();
  TCipresWorker* w = worker.get();
  // The worker gets its own copy, so a later change of FContext does not affect a running request.
  // Stopped is set on the copy alone, since it belongs to this one worker.
  TContext context = *FContext;
  context.Stopped = [w] { return w->Terminated(); };
  w->Work = [context, work = std::move(work)] { work(context); };
  w->OnTerminate = [this, done = std::move(done)](TORVAThread&) {
    // Emptying FWorker before done is called makes Busy false, so that done can start the next
    // request, as the end of Submit does with DownloadResults.
    std::unique_ptr<TCipresWorker> finished = std::move(FWorker);
    done();
    // Freed once this handler has returned.
    TCipresWorker* p = finished.release();
    QueueOnMainThread([p] { delete p; });
  };
  // Stored before Start, because the end handler takes the worker out of FWorker and a quick
  // request may finish at once.
  FWorker = std::move(worker);
  try {
    w->Start();
  } catch (...) {
    // A worker that failed to start must not stay here, or Busy would remain true and block later
    // requests.
    FWorker.reset();
    throw;
  }
  return true;
}

// Starts a new streak for poll failures and a full interval: the first tick comes 30 seconds from
// now, whatever the old timer had left.
void TCipresJobInfo::RestartPollTimer() {
  FPollFailureShown = false;
  delete PollTimer;
  PollTimer = new QTimer(this);
  PollTimer->setObjectName("PollTimer");
  PollTimer->setInterval(kCipresPollIntervalMs);
  connect(PollTimer, &QTimer::timeout, this, [this] { PollTimerTick(); });
  PollTimer->start();
}

void TCipresJobInfo::Submit() {
  PollTimer->stop();
  try {
    std::string file = DataFileName;
    if (file.empty()) {
      const TD_InputSeqData* data = D_InputSeqData();
      if (!data || data->FileName.empty()) throw EOrvaError("no sequence data file is active");
      file = data->FileName;
    }
    auto context = std::make_shared<TContext>();
    // ReadContext has already shown the reason, so nothing is added here.
    if (!ReadContext(*context, true)) return;
    if (Busy()) throw EOrvaError("a request of this job is still running");
    FContext = context;
    FormData.push_back(kCipresToolField);
    FormData.push_back(kCipresRunTypeField);
    std::vector<THttpFormField> form;
    for (const std::string& line : FormData) {
      // Splits at the first equals sign, so a value may contain more of them. "tool=IQTREE_XSEDE"
      // gives the name "tool" and the value "IQTREE_XSEDE"; a line without the sign becomes a name
      // with an empty value.
      const size_t eq = line.find('=');
      form.push_back({line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1), false});
    }
    form.push_back({kCipresFileField, file, true});
    const std::string url = context->BaseUrl + "/job/" + EncodePathSegment(UserName);

    struct TOutcome {
      bool Ok = false;
      std::string Error, Reply, Handle, Stage, StageError;
    };
    // Shared by both parts below. The worker fills it and the main thread reads it only after the
    // work has ended, so it needs no lock.
    auto out = std::make_shared<TOutcome>();
    FWait = std::make_unique<TPleaseWait>();
    FWait->SetCaption("Please Wait");
    FWait->SetMessageText("Submitting the job to the remote job service...");
    FWait->Show();
    RunOnWorker(
        [out, url, form](const TContext& c) {
          THttpRequest r = c.Request(url, kCipresStatusLimit);
          r.Form = form;
          r.Timeouts = c.TransferTimeouts;  // the upload of the data file
          THttpReply reply;
          // Ok covers the submission alone. If the status request after it fails, the job still
          // counts as submitted and StageError holds the reason.
          out->Ok = TryHttpRequest(r, reply, out->Error);
          if (!out->Ok) return;
          out->Reply = reply.Body;
          out->Handle = CipresJobHandle(reply.Body);
          c.GetJobStage(out->Handle, out->Stage, out->StageError);
        },
        [this, out] {
          // The wait window goes before any message box is opened, so the two are not on screen
          // together.
          if (FWait) FWait->Hide();
          FWait.reset();
          if (!out->Ok) {
            MessageDlg(kJobErrorPrefix + out->Error, mtError, {mbOK});
            return;
          }
          SubmitReply = out->Reply;
          JobHandle = out->Handle;
          LastStatusUrl = FContext->StatusUrl(JobHandle);
          if (!out->StageError.empty()) MessageDlg(kJobErrorPrefix + out->StageError, mtError, {mbOK});
          // A failed status request leaves the stage empty, so it also leads to polling and the
          // job is not lost.
          if (out->Stage != "true") RestartPollTimer();
          else DownloadResults(SubmitReply);
        });
  } catch (const std::exception& e) {
    if (FWait) FWait->Hide();
    FWait.reset();
    MessageDlg(kJobErrorPrefix + std::string(e.what()), mtError, {mbOK});
  }
}

void TCipresJobInfo::PollTimerTick() {
  try {
    if (!FContext || Busy()) return;  // never a second request while one runs
    struct TOutcome {
      bool Ok = false;
      std::string Stage, Error;
    };
    auto out = std::make_shared<TOutcome>();
    // A copy for the worker, since JobHandle may be replaced on the main thread while the request
    // runs.
    const std::string handle = JobHandle;
    LastStatusUrl = FContext->StatusUrl(handle);
    RunOnWorker([out, handle](const TContext& c) { out->Ok = c.GetJobStage(handle, out->Stage, out->Error); },
                [this, out] {
                  // A failed poll keeps the timer: the next tick tries again.
                  if (!out->Ok) {
                    ReportPollFailure(kJobErrorPrefix + out->Error);
                    return;
                  }
                  FPollFailureShown = false;
                  if (out->Stage == "true") {
                    PollTimer->stop();
                    // The results address comes from the reply to the submission, because
                    // GetJobStage keeps nothing of a status reply but its stage.
                    DownloadResults(SubmitReply);
                  }
                });
  } catch (const std::exception& e) {
    ReportPollFailure(kJobErrorPrefix + std::string(e.what()));
  }
}

void TCipresJobInfo::ReportPollFailure(const std::string& text) {
  // An unattended session would otherwise gather one modal box per tick.
  if (FPollFailureShown) return;
  // Set before the box opens, so a further failure reported while it is open returns at once. A
  // successful poll or a new job clears it.
  FPollFailureShown = true;
  const bool running = PollTimer->isActive();
  PollTimer->stop();
  MessageDlg(text, mtError, {mbOK});
  // A new submission during the box has a timer of its own by now.
  if (running && !PollTimer->isActive()) PollTimer->start();
}

void TCipresJobInfo::DownloadResults(const std::string& statusXml) {
  try {
    // Without a submission in this session, the settings and credentials are read here, so a saved
    // status document is enough for a download.
    if (!FContext) {
      auto context = std::make_shared<TContext>();
      if (!ReadContext(*context, true)) return;
      FContext = context;
    }
    const std::string folder = GetMyDocumentsDir() + kCipresResultFolder;
    const std::string listFile = GetRunTempDir() + kCipresResultListFile;
    struct TOutcome {
      std::vector<std::string> Downloaded, Skipped;
      std::string Error;
    };
    auto out = std::make_shared<TOutcome>();
    RunOnWorker(
        [out, statusXml, folder, listFile](const TContext& c) {
          std::error_code ec;
          fs::create_directories(folder, ec);
          // The error code of the creation is not decisive: what counts is that the folder exists
          // now, whether new or already there.
          if (!fs::is_directory(folder)) {
            out->Error = "the folder " + folder + " could not be made";
            return;
          }
          const std::string resultsUrl = CipresResultsUrl(statusXml);
          if (!c.OnServiceHost(resultsUrl)) {
            out->Error = "the results address " + (resultsUrl.empty() ? "is missing" : resultsUrl + " is not on the job service's host");
            return;
          }
          THttpRequest list = c.Request(resultsUrl, kCipresStatusLimit);
          // The list goes to a file and is read back from there in binary mode, so the parser gets
          // the bytes as they were stored.
          list.OutputFile = listFile;
          THttpReply reply;
          std::string failure;
          if (!TryHttpRequest(list, reply, failure)) {
            out->Error = "the results list could not be read: " + failure;
            return;
          }
          std::ifstream in(listFile, std::ios::binary);
          std::stringstream text;
          text << in.rdbuf();
          std::vector<std::string> urls, names;
          if (!CipresResultList(text.str(), urls, names)) {
            out->Error = "the results list is not an XML document";
            return;
          }
          // The root is made canonical in the same way as each target below, so that comparing it
          // with the target's parent compares like with like.
          const fs::path root = fs::weakly_canonical(fs::path(folder), ec);
          // The shorter list sets the count: with three urls and two names, the third url is
          // ignored.
          for (size_t i = 0; i < std::min(urls.size(), names.size()); ++i) {
            // A stop between two files ends the work without an error text; the files saved so far
            // remain listed in Downloaded.
            if (c.Stopped()) return;
            const std::string& name = names[i];
            // An address on another host costs only this one file and the loop goes on, while a
            // failed transfer further down ends the whole download.
            if (!c.OnServiceHost(urls[i])) {
              out->Skipped.push_back(urls[i] + " (not on the job service's host)");
              continue;
            }
            // The full path must stay inside the folder; a link there could lead the file elsewhere.
            const fs::path target = fs::weakly_canonical(root / name, ec);
            if (!IsPlainFileName(name) || ec || target.parent_path() != root ||
                fs::is_symlink(fs::symlink_status(root / name))) {
              out->Skipped.push_back("\"" + name + "\" (not a plain file name)");
              continue;
            }
            THttpRequest file = c.Request(urls[i], kDefaultDownloadLimit);
            file.OutputFile = target.string();
            if (!TryHttpRequest(file, reply, failure)) {
              // Files already downloaded stay.
              out->Error = "the result file " + name + " could not be downloaded: " + failure;
              return;
            }
            out->Downloaded.push_back(target.string());
          }
        },
        [this, out] {
          Downloaded = out->Downloaded;
          Skipped = out->Skipped;
          // An error and skipped files can occur together and are joined into one message, as in
          // "error; these results were not downloaded: first, second". With neither, the download
          // ends without a box.
          std::string text = out->Error;
          if (!out->Skipped.empty()) {
            if (!text.empty()) text += "; ";
            text += "these results were not downloaded: ";
            for (size_t i = 0; i < out->Skipped.size(); ++i) text += (i ? ", " : "") + out->Skipped[i];
          }
          if (!text.empty()) MessageDlg(kJobErrorPrefix + text, mtError, {mbOK});
        });
  } catch (const std::exception& e) {
    MessageDlg(kJobErrorPrefix + std::string(e.what()), mtError, {mbOK});
  }
}

}  // namespace orva
