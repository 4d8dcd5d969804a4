#include "dispatch/MEndSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/MAtomicFile.h"
#include "core/MPrivateFolder.h"
#include "dispatch/MChildProcess.h"

namespace orva {
namespace {

int gSignalPipe[2] = {-1, -1};
std::mutex gExtraMutex;
std::string gExtraFolder;
// The signal being handled: set in the handler, so that a thread that reaches exit() meanwhile (a
// run failing as its child is ended) waits for the clean-up and its exit status.
std::atomic<int> gEnding{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void WaitForSignalCleanUp() {
  if (gEnding.load() == 0) return;
  for (;;) ::pause();  // the watcher ends the process
}

extern "C" void OnEndSignal(int sig) {
  const int saved = errno;
  int none = 0;
  gEnding.compare_exchange_strong(none, sig);
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &b, 1);
  errno = saved;
}

void Watch() {
  unsigned char sig = 0;
  ssize_t n = 0;
  while ((n = ::read(gSignalPipe[0], &sig, 1)) < 0 && errno == EINTR) {
  }
  if (n != 1) return;
  // The children are held first: they write no more into the folders removed next, and the
  // threads waiting for them do not go on to an exit of their own meanwhile.
  HoldChildProcesses();
  auto removeFiles = [] {
    RemoveUncommittedAtomicFiles();
    std::string extra;
    {
      std::lock_guard lock(gExtraMutex);
      extra = gExtraFolder;
    }
    std::error_code ec;
    if (!extra.empty()) std::filesystem::remove_all(extra, ec);
    RemoveRunTempDir();
  };
  removeFiles();
  EndChildProcesses(0);
  removeFiles();  // what a thread made while the children were ended
  ::_exit(128 + sig);
}

}  // namespace

bool CleanUpOnEndSignals(const std::string& extraFolder) {
  {
    std::lock_guard lock(gExtraMutex);
    gExtraFolder = extraFolder;
  }
  static const bool installed = [] {
    if (::pipe2(gSignalPipe, O_CLOEXEC) != 0) return false;
    try {
      std::thread(Watch).detach();
    } catch (const std::system_error&) {
      return false;
    }
    std::atexit(WaitForSignalCleanUp);
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGINT, SIGTERM}) ::sigaction(sig, &sa, nullptr);
    return true;
  }();
  return installed;
}

}  // namespace orva
