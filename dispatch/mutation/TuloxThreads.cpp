/*
 * Runs the HTTP requests on detached threads and passes their results on through a shared
 * TMutationExchange. A gene search puts its parsed reply into GeneSearchResults; an upload run
 * takes cache files from UploadQueue one at a time, posts each and appends the reply's lines to
 * ReplyQueue. Errors and the end of an upload run go through QueueWhileAlive. The locks are held
 * only around flags and queues, never during a request, and after Shutdown the workers stop at
 * their next check of a cancel flag.
 */
#include "dispatch/mutation/TuloxThreads.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/EOrvaError.h"
#include "core/IMainThread.h"
#include "core/MDownload.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"

namespace fs = std::filesystem;

namespace orva {

namespace {

std::atomic<unsigned> gExchangeFileCounter{0};

// Replies are text of a few hundred bytes per variant: 64 MB is far above any real one.
constexpr uint64_t kReplyLimit = uint64_t{64} * 1024 * 1024;

TRequestTimeouts ServiceTimeouts() { return {kZarnConnectTimeout, kZarnRequestTimeout}; }

}  // namespace

void RemoveExchangeFile(const std::string& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

void TMutationExchange::Shutdown() {
  {
    // Each lock sits in a scope of its own so that the two are never held together.
    std::lock_guard lock(UploadLock);
    UploadCancelled = true;
  }
  {
    std::lock_guard lock(GeneSearchLock);
    GeneSearchCancelled = true;
  }
  Alive = false;
}

PMutationExchange NewMutationExchange() {
  auto exchange = std::make_shared<TMutationExchange>();
  exchange->BaseUrl = ZarnBaseUrl();
  exchange->Folder = GetRunTempDir() + "mutation-diagnosis/";
  std::error_code ec;
  fs::create_directories(exchange->Folder, ec);
  ::chmod(exchange->Folder.c_str(), 0700);
  return exchange;
}

std::string UniqueExchangeFile(const TMutationExchange& exchange, const std::string& stem, const std::string& extension) {
  // The counter is atomic because worker threads may ask for names at the same time; the first
  // call with "query" and ".xml" can give "query-1.xml".
  return exchange.Folder + stem + "-" + std::to_string(++gExchangeFileCounter) + extension;
}

void QueueWhileAlive(const PMutationExchange& exchange, std::function<void()> fn) {
  // Alive is read when the function runs, not when it is queued, so a window closed in between
  // still drops the call. The captured share keeps the exchange in existence until then.
  QueueOnMainThread([exchange, fn = std::move(fn)] {
    if (exchange->Alive) fn();
  });
}

std::unique_ptr<TZarnSearchResult> RunGeneSearchRequest(const TMutationExchange& exchange, const std::string& url) {
  // Each request has its own reply file, so a lookup never reads or deletes another's reply.
  const std::string file = UniqueExchangeFile(exchange, "query", ".xml");
  // Deletes the reply file on every way out, including a throw from the download or the XML load.
  struct TRemove {
    std::string Name;
    ~TRemove() { RemoveExchangeFile(Name); }
  } remove{file};
  std::string written;
  DownloadUrlToFile(url, file, written, kReplyLimit, ServiceTimeouts());
  if (!fs::exists(file)) throw EOrvaError("The server did not return a result");
  auto result = std::make_unique<TZarnSearchResult>();
  result->LoadFromXmlFile(file);
  return result;
}

// ---- gene search ----

void TGeneSearchThread::Execute(const PMutationExchange& exchange, const std::string& url,
                                const std::function<void(const std::string&)>& onError) {
  auto report = [&](const std::string& message) {
    {
      std::lock_guard lock(exchange->GeneSearchLock);
      if (exchange->GeneSearchCancelled) return;  // timed out: nobody waits for it
    }
    if (onError) QueueWhileAlive(exchange, [onError, message] { onError(message); });
  };
  try {
    std::unique_ptr<TZarnSearchResult> result = RunGeneSearchRequest(*exchange, url);
    // Taken after the request has returned, so a slow server does not block other users of this
    // lock. If the push throws, unwinding releases the lock before the catch block, where report
    // takes it again.
    std::lock_guard lock(exchange->GeneSearchLock);
    if (!exchange->GeneSearchCancelled) exchange->GeneSearchResults.push_back(std::move(result));
  } catch (const std::exception& e) {
    report(e.what());
  }
}

void TGeneSearchThread::Start(const PMutationExchange& exchange) {
  std::thread([exchange, url = Url, onError = OnError] { Execute(exchange, url, onError); }).detach();
}

// ---- prediction requests ----

std::string ReadCacheFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return {};
  std::string body, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    body += line;
    body += "\r\n";
  }
  return body;
}

void TTuloxThread::PostCacheFile(const PMutationExchange& exchange, const std::string& name,
                                 const std::function<void(const std::string&)>& onError) {
  {
    std::lock_guard lock(exchange->UploadLock);
    if (exchange->UploadCancelled) return;  // the file stays for the window's clean-up
  }
  try {
    // ReadCacheFile returns an empty text for a missing file, which would otherwise be posted as
    // an empty request.
    if (!fs::exists(name)) throw EOrvaError("Cache file missing: " + name);
    const std::string body = ReadCacheFile(name);
    const std::string reply =
        PostUrlToString(UploadUrl(exchange->BaseUrl), body, kUploadContentType, kReplyLimit, ServiceTimeouts());
    std::vector<std::string> lines = SplitLines(reply);
    std::lock_guard lock(exchange->ReplyLock);
    exchange->ReplyQueue.push_back(std::move(lines));
  } catch (const std::exception& e) {
    if (onError) {
      const std::string message = e.what();
      QueueWhileAlive(exchange, [onError, message] { onError(message); });
    }
  }
  // Reached after success and after a caught failure alike: a file that could not be posted is not
  // tried again.
  RemoveExchangeFile(name);
}

void TTuloxThread::Execute(const PMutationExchange& exchange, const std::function<void(const std::string&)>& onError) {
  for (;;) {
    std::string name;
    {
      std::lock_guard lock(exchange->UploadLock);
      if (exchange->UploadCancelled) return;
      if (exchange->UploadQueue.empty()) return;
      // The name leaves the queue under the lock, so each entry goes to one worker, and the lock
      // is free again before the post starts.
      name = exchange->UploadQueue.front();
      exchange->UploadQueue.pop_front();
    }
    if (name.empty()) return;
    PostCacheFile(exchange, name, onError);
  }
}

void TTuloxThread::Start(const PMutationExchange& exchange) {
  std::thread([exchange, onError = OnError, onTerminate = OnTerminate] {
    Execute(exchange, onError);
    if (onTerminate) QueueWhileAlive(exchange, onTerminate);
  }).detach();
}

}  // namespace orva
