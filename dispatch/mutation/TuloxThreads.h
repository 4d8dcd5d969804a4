#pragma once
// The worker threads of the mutation diagnosis and the state they share with the mutation
// explorer. The state is reference-counted: the window and every running thread hold a share, so
// a thread that is still inside an HTTP call when the window goes keeps valid locks, finds the
// cancel flags set, and its handlers are dropped (Alive is false).
//
// Lock order: no worker holds two of the three locks at once; the main thread may take UploadLock
// briefly while it holds ReplyLock, never the other way round.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dispatch/mutation/ZarN.h"

namespace orva {

struct TMutationExchange {
  std::mutex UploadLock;
  bool UploadCancelled = false;          // guarded by UploadLock
  std::deque<std::string> UploadQueue;   // guarded by UploadLock: cache files still to post

  std::mutex ReplyLock;
  std::deque<std::vector<std::string>> ReplyQueue;  // guarded by ReplyLock: one entry per reply

  std::mutex GeneSearchLock;
  bool GeneSearchCancelled = false;  // guarded by GeneSearchLock
  std::vector<std::unique_ptr<TZarnSearchResult>> GeneSearchResults;  // guarded by GeneSearchLock

  // False once the window is gone (set in the main thread); handlers check it before they run.
  std::atomic<bool> Alive{true};
  // The private folder of the exchange files (made once, mode 0700).
  std::string Folder;
  // The service's base URL, read when the state is made.
  std::string BaseUrl;

  // Sets both cancel flags and drops the handlers (main thread).
  void Shutdown();
};
using PMutationExchange = std::shared_ptr<TMutationExchange>;

// A new state with the base URL of the settings and the private exchange folder.
PMutationExchange NewMutationExchange();
// A file name in the exchange folder that no other request uses: Stem + "-" + N + Extension.
std::string UniqueExchangeFile(const TMutationExchange& exchange, const std::string& stem, const std::string& extension);

// GETs Url into a file of its own in the exchange folder and reads it as a gene-search reply;
// the file is deleted afterwards. Raises EOrvaError on any failure ("The server did not return
// a result" when no file came back).
std::unique_ptr<TZarnSearchResult> RunGeneSearchRequest(const TMutationExchange& exchange, const std::string& url);

// One gene search on a detached thread that frees itself.
class TGeneSearchThread {
 public:
  std::string Url;
  // Runs in the main thread with the error's message (never after the window is gone).
  std::function<void(const std::string&)> OnError;
  // Starts the thread; the object may be dropped at once.
  void Start(const PMutationExchange& exchange);
  // Execute's body, run by the thread (public for tests that run it in place).
  static void Execute(const PMutationExchange& exchange, const std::string& url,
                      const std::function<void(const std::string&)>& onError);
};

// Reads a cache file's lines joined with CR LF (one after the last line too); empty when missing.
std::string ReadCacheFile(const std::string& fileName);
inline constexpr const char* kUploadContentType = "application/x-www-form-urlencoded";

// Posts every cache file of UploadQueue, one after the other, on a detached thread.
class TTuloxThread {
 public:
  // Runs in the main thread with the error's message; may stay unset (errors are dropped).
  std::function<void(const std::string&)> OnError;
  // Runs in the main thread once Execute has ended (never after the window is gone).
  std::function<void()> OnTerminate;
  void Start(const PMutationExchange& exchange);
  static void Execute(const PMutationExchange& exchange, const std::function<void(const std::string&)>& onError);
  static void PostCacheFile(const PMutationExchange& exchange, const std::string& name,
                            const std::function<void(const std::string&)>& onError);
};

// Deletes File when it exists; a failure is ignored (exchange files are cleaned up again later).
void RemoveExchangeFile(const std::string& file);

// Hands Fn to the main thread without waiting; it runs there only while the window is alive.
void QueueWhileAlive(const PMutationExchange& exchange, std::function<void()> fn);

}  // namespace orva
