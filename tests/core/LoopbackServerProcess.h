#pragma once
// A Python loopback server of a test as a child process: started with the system python3 and its
// arguments, it prints "PORT n" once it listens; stopped by its own process id (SIGTERM) when the
// object goes or Stop() is called.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace orva::testing {

class LoopbackServerProcess {
 public:
  // Args: the script, then its own arguments. Throws when the server does not start or its first
  // line is not "PORT n".
  explicit LoopbackServerProcess(std::vector<std::string> args) {
    const std::string name = std::filesystem::path(args.at(0)).filename().string();
    args.insert(args.begin(), "/usr/bin/python3");
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      FPid = -1;
      throw std::runtime_error("cannot start " + name);
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    if (line.rfind("PORT ", 0) != 0) {
      Stop();
      throw std::runtime_error(name + " did not start: " + line);
    }
    FPort = std::stoi(line.substr(5));
  }
  ~LoopbackServerProcess() { Stop(); }
  LoopbackServerProcess(const LoopbackServerProcess&) = delete;
  LoopbackServerProcess& operator=(const LoopbackServerProcess&) = delete;

  int Port() const { return FPort; }
  // Ends the server: requests still open fail with a reset connection.
  void Stop() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      int status = 0;
      waitpid(FPid, &status, 0);
      FPid = -1;
    }
  }

 private:
  pid_t FPid = -1;
  int FPort = 0;
};

}  // namespace orva::testing
