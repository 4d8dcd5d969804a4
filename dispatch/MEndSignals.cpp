#include "dispatch/MEndSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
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

extern "C" void OnEndSignal(int sig) {
  const int saved = errno;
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
  // The children first: they may still be writing into the folders removed next.
  EndChildProcesses();
  RemoveUncommittedAtomicFiles();
  std::string extra;
  {
    std::lock_guard lock(gExtraMutex);
    extra = gExtraFolder;
  }
  std::error_code ec;
  if (!extra.empty()) std::filesystem::remove_all(extra, ec);
  RemoveRunTempDir();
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
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGINT, SIGTERM}) ::sigaction(sig, &sa, nullptr);
    return true;
  }();
  return installed;
}

}  // namespace orva
