#pragma once
// A child program with its standard output and error on one pipe back to us: started from an
// argument vector (never through a shell) in a given working folder, read in pieces with a time
// limit so the caller can look at a stop request while the program is silent, and ended on
// request (SIGTERM, then SIGKILL when it has not gone after a grace time).

#include <string>
#include <sys/types.h>
#include <vector>

namespace orva {

class TChildProcess {
 public:
  TChildProcess() = default;
  ~TChildProcess();  // a program still running is ended
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Args[0] is the name the program sees. Raises EOrvaError when the program cannot be started.
  void Start(const std::string& program, const std::vector<std::string>& args, const std::string& folder);

  // Reads at most Size bytes: the count read, 0 at the end of the output, kTimedOut when nothing
  // came within TimeoutMs.
  static constexpr long kTimedOut = -2;
  long Read(char* buffer, std::size_t size, int timeoutMs);

  // Waits for the end. Exited: true with ExitStatus the exit code, or false with Signal the
  // signal that ended the program.
  void Wait();
  // SIGTERM, then SIGKILL after GraceMs; waits for the end. Nothing when the program has ended.
  void Terminate(int graceMs = 2000);

  bool Running() const { return FPid > 0 && !FEnded; }
  bool Exited() const { return FExited; }
  int ExitStatus() const { return FExitStatus; }
  int Signal() const { return FSignal; }

 private:
  bool Reap(bool block);
  void Record(int status);

  pid_t FPid = -1;
  int FOut = -1;
  bool FEnded = false;
  bool FExited = false;
  int FExitStatus = -1;
  int FSignal = 0;
};

// Ends every child program still running (SIGTERM, SIGKILL after GraceMs; 0: SIGKILL at once)
// and reaps it: for a process about to end, whose destructors will not run. Safe from any thread.
void EndChildProcesses(int graceMs = 1000);
// Holds every child program still running where it is (SIGSTOP): its files can be removed before
// it ends, and the threads that wait for it do not go on meanwhile.
void HoldChildProcesses();

}  // namespace orva
