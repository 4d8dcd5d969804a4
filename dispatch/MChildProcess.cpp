/*
 * Starts programs with their output captured in a pipe and collects their exit status. For one
 * child, Start comes first, Read drains the pipe, and Wait or Terminate finish through Reap, which
 * records the result. Each started pid also enters a set guarded by a mutex, through which
 * EndChildProcesses and HoldChildProcesses reach the children without their objects.
 */
#include "dispatch/MChildProcess.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <set>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/EOrvaError.h"

extern char** environ;

namespace orva {
namespace {

// The children started and not yet reaped; never destroyed, as a process ending on a signal reads
// it while exit() may be destroying the static objects.
std::mutex gChildrenLock;
std::set<pid_t>& Children() {
  static auto* children = new std::set<pid_t>;
  return *children;
}

void Track(pid_t pid, bool running) {
  const std::lock_guard<std::mutex> g(gChildrenLock);
  if (running) Children().insert(pid);
  else Children().erase(pid);
}

}  // namespace

TChildProcess::~TChildProcess() {
  // May block for the grace time of half a second, but leaves no running or unreaped child behind.
  if (Running()) Terminate(500);
  if (FOut >= 0) ::close(FOut);
}

void TChildProcess::Start(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
  int fds[2];
  // Close-on-exec keeps the pipe ends out of other started programs, which could otherwise hold
  // the write end open. The copies made by dup2 as 1 and 2 do not inherit the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw EOrvaError(std::string("Unable to create a pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that reads its input meets the end at once instead of waiting on the parent's
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // The arguments are the complete argv, program name first; an empty list falls back to the
  // program path.
  if (argv.empty()) argv.push_back(const_cast<char*>(program.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent's write end goes too, whether the spawn succeeded or not: while it stayed open,
  // Read would never see the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    // posix_spawn returns the error number itself, so rc is used here and not errno.
    throw EOrvaError("Unable to start " + program + ": " + std::strerror(rc));
  }
  FPid = pid;
  FOut = fds[0];
  Track(pid, true);
}

// Gives the number of bytes read, kTimedOut when nothing came in time, or 0 at the end of the
// output, on an error and when no pipe is open. An interrupted poll starts again with the full
// timeout.
long TChildProcess::Read(char* buffer, std::size_t size, int timeoutMs) {
  if (FOut < 0) return 0;
  for (;;) {
    pollfd p{FOut, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return kTimedOut;
    if (r < 0) return 0;
    const ssize_t n = ::read(FOut, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? 0 : static_cast<long>(n);
  }
}

void TChildProcess::Record(int status) {
  FEnded = true;
  FExited = WIFEXITED(status);
  // An exit with 3 gives status 3 and signal 0; a child ended by SIGKILL gives -1 and 9.
  FExitStatus = FExited ? WEXITSTATUS(status) : -1;
  FSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// True means there is nothing left to wait for, which includes a child never started. False comes
// only from a non-blocking call while the child still runs.
bool TChildProcess::Reap(bool block) {
  if (FPid <= 0 || FEnded) return true;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(FPid, &status, block ? 0 : WNOHANG);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return false;
    if (r < 0) {  // not ours any more (reaped by EndChildProcesses): count it as gone
      FEnded = true;
      Track(FPid, false);
      return true;
    }
    Record(status);
    Track(FPid, false);
    return true;
  }
}

void TChildProcess::Wait() { Reap(true); }

void TChildProcess::Terminate(int graceMs) {
  if (!Running()) return;
  ::kill(FPid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
  // Looks every 10 ms until the grace time is over. SIGKILL cannot be caught, so the blocking reap
  // that follows it can be relied on to end.
  while (!Reap(false)) {
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(FPid, SIGKILL);
      Reap(true);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void EndChildProcesses(int graceMs) {
  std::set<pid_t> children;
  {
    const std::lock_guard<std::mutex> g(gChildrenLock);
    // Taking the whole set under the lock lets the waiting below run without it, and a second call
    // finds no children to end.
    children.swap(Children());
  }
  // Without a grace time there is no polite request first.
  for (const pid_t pid : children) ::kill(pid, graceMs > 0 ? SIGTERM : SIGKILL);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
  while (!children.empty()) {
    for (auto it = children.begin(); it != children.end();) {
      int status = 0;
      const pid_t r = ::waitpid(*it, &status, WNOHANG);
      // Zero means still running. A reaped child and a failed wait both leave the set, and erase
      // supplies the next iterator.
      it = r == 0 ? std::next(it) : children.erase(it);  // gone (or reaped elsewhere)
    }
    if (children.empty()) break;
    if (std::chrono::steady_clock::now() >= until) {
      for (const pid_t pid : children) {
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void HoldChildProcesses() {
  const std::lock_guard<std::mutex> g(gChildrenLock);
  // The children stay in the set. A stopped child acts on SIGTERM only once it is continued, while
  // SIGKILL ends it even when stopped.
  for (const pid_t pid : Children()) ::kill(pid, SIGSTOP);
}

}  // namespace orva
