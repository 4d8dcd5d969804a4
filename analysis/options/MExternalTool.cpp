/*
 * Finds a command-line tool, gives it a working folder and runs it to its end. A run goes through
 * FindExecutable for the path, MakeToolRunFolder for the folder, then RunTool, which forks,
 * executes the program there and gathers what it prints. MuscleRunArgs builds the argument vector
 * RunTool takes, with the program itself as first element.
 */
#include "analysis/options/MExternalTool.h"

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/EOrvaError.h"
#include "core/MPrivateFolder.h"

namespace orva {

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindExecutable(const std::string& name, const std::string& configuredPath) {
  if (IsExecutableFile(configuredPath)) return configuredPath;
  // A name with a slash is already a path, so it is checked as it stands and PATH is not searched.
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
  const char* path = ::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // For "/usr/bin:/bin" start is 0, then 9; after the last entry it becomes 14, past the size of
  // 13, and the loop ends.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') {  // relative PATH entries would depend on the current directory
      const std::string candidate = dir + "/" + name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return "";
}

std::string MakeToolRunFolder(const std::string& prefix) {
  std::string pattern = GetRunTempDir() + prefix + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw EOrvaError("Unable to create a folder for the run in " + GetRunTempDir());
  return pattern + "/";
}

TToolRunResult RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
  TToolRunResult result;
  int pipeFds[2];
  // Close-on-exec drops the original pipe ends in the tool, while the dup2 copies on 1 and 2 stay
  // open.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  std::vector<char*> argv;
  // The pointers refer into args, which must stay unchanged until the exec. Filling argv before
  // the fork leaves the child nothing to allocate.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return result;
  }
  if (pid == 0) {
    // The child alone changes its directory; the program's own never moves.
    ::dup2(pipeFds[1], 1);
    ::dup2(pipeFds[1], 2);
    const int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    // _exit skips the exit handlers and stdio buffers copied from the parent; the caller sees 127
    // as ExitCode.
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  char buffer[4096];
  ssize_t n;
  // Reading to the end comes before waitpid: a tool that filled the pipe would otherwise block
  // while the parent waited for it.
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) result.Output.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::vector<std::string> MuscleRunArgs(const std::string& program, const std::string& in, const std::string& out,
                                       const std::string& log, const std::vector<std::string>& options,
                                       TSnTokenCode dataType) {
  std::vector<std::string> args = {program, "-in", in, "-out", out};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-seqtype", dataType == snProtein ? "Protein" : "DNA", "-log", log});
  return args;
}

}  // namespace orva
