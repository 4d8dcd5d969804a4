/*
 * Answers which application opens a file type and opens documents by running the XDG command-line
 * tools, and passes save prompts on to the installed file dialogs. For a lookup, an extension
 * becomes a MIME type, xdg-mime turns that into a desktop id, and the id's file is searched for in
 * the application folders to read its Exec line. DesktopApps returns whatever SetDesktopApps
 * installed, or the built-in object while the atomic pointer is null.
 */
#include "core/spreadsheet/IDesktopApps.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/EOrvaError.h"
#include "core/IFileDialogs.h"
#include "core/MStringUtils.h"
#include "core/spreadsheet/MWorkbook.h"

extern char** environ;

namespace orva {
namespace {

// Runs a program found on PATH with an argument vector; returns its exit status (-1 when it could
// not be started) and, when OUT is given, what it printed.
int RunProgram(const std::vector<std::string>& args, std::string* out) {
  // The pointers refer to the strings in ARGS, which must be non-empty, since argv[0] names the
  // program. No shell is involved, so spaces or quotes in a file name need no escaping.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2] = {-1, -1};
  if (out && pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out) {
    // The child's standard output becomes the pipe's write end; the two original descriptors are
    // then surplus in the child and are closed there.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
  }
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (out) {
    // The parent must give up its own write end, or the read loop would never see the end of the
    // output.
    close(fds[1]);
    if (rc == 0) {
      char buf[4096];
      ssize_t n;
      while ((n = read(fds[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
    }
    // The output is read to its end before waitpid: a child that filled the pipe would otherwise
    // block while the parent waited for it.
    close(fds[0]);
  }
  if (rc != 0) return -1;
  int status = 0;
  // A signal may interrupt the wait, in which case it is simply repeated.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The user's folder comes first, so an entry there takes precedence over a system one with the
// same id. Variables set to an empty text count as unset. With XDG_DATA_DIRS "/a::/b" the empty
// piece is skipped, giving "/a/applications/" and "/b/applications/".
std::vector<std::string> ApplicationFolders() {
  std::vector<std::string> dirs;
  const char* home = std::getenv("HOME");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome) dirs.push_back(std::string(dataHome) + "/applications/");
  else if (home && *home) dirs.push_back(std::string(home) + "/.local/share/applications/");
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::stringstream ss(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
  for (std::string d; std::getline(ss, d, ':');)
    if (!d.empty()) dirs.push_back(d + "/applications/");
  return dirs;
}

class TXdgDesktopApps final : public IDesktopApps {
 public:
  std::string AssociatedCommand(const std::string& extension) override {
    const std::string mime = MimeTypeOfExtension(extension);
    if (mime.empty()) return "";
    std::string id;
    if (RunProgram({"xdg-mime", "query", "default", mime}, &id) != 0) return "";
    // The tool ends its answer with a line break, which would otherwise become part of the file
    // name.
    id = Trim(id);
    // A desktop id names a file in an applications folder, never a path of its own.
    if (id.empty() || id.find('/') != std::string::npos || id.starts_with(".")) return "";
    for (const auto& dir : ApplicationFolders()) {
      std::ifstream f(dir + id, std::ios::binary);
      if (!f) continue;
      std::stringstream text;
      text << f.rdbuf();
      const std::string exec = ExecOfDesktopEntry(text.str());
      // The first file found decides. The id stands in for a missing Exec line, as it does for a
      // missing file, so that a known application is not reported as none.
      return exec.empty() ? id : exec;
    }
    return id;
  }

  void OpenDocument(const std::string& fileName) override {
    const int rc = RunProgram({"xdg-open", fileName}, nullptr);
    if (rc != 0)
      throw EOrvaError(rc < 0 ? "the desktop's opener xdg-open could not be started"
                              : "xdg-open could not open \"" + fileName + "\" (exit status " + std::to_string(rc) + ")");
  }

  bool PromptSaveFileName(const TSaveFileRequest& request, std::string& fileName) override {
    TFileDialogRequest r;
    r.Title = request.Title;
    // Turns "*.csv" into ".csv"; other forms are passed on as they are.
    r.DefaultExt = request.DefaultExt.rfind("*.", 0) == 0 ? request.DefaultExt.substr(1) : request.DefaultExt;
    r.FileName = fileName;
    r.InitialDir = request.InitialDir;
    r.Filter = request.Filter;
    r.ConfirmOverwrite = request.ConfirmOverwrite;
    std::string chosen;
    // On cancel the caller's name is left untouched.
    if (!PromptSaveFile(r, chosen)) return false;
    fileName = chosen;
    return true;
  }
};

TXdgDesktopApps gXdg;
std::atomic<IDesktopApps*> gApps{nullptr};

}  // namespace

// The object is not owned, so whoever installed it must keep it alive until it is replaced and no
// caller still uses the reference.
IDesktopApps& DesktopApps() {
  IDesktopApps* a = gApps.load();
  return a ? *a : gXdg;
}

// The result is null when the default was in force, so passing it back later restores that state.
IDesktopApps* SetDesktopApps(IDesktopApps* apps) { return gApps.exchange(apps); }

std::string MimeTypeOfExtension(const std::string& extension) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".xls", "application/vnd.ms-excel"},
      {".ods", "application/vnd.oasis.opendocument.spreadsheet"},
      {".csv", "text/csv"},
      {".txt", "text/plain"},
      {".fas", "chemical/x-fasta"},
  };
  // Case is ignored, so ".XLSX" finds the same type as ".xlsx"; the dot is required.
  const std::string e = LowerCaseAscii(extension);
  for (const auto& [ext, mime] : kTypes)
    if (e == ext) return mime;
  return "";
}

std::string ProgramOfCommand(const std::string& command) {
  if (command.empty() || command[0] != '"') return command;
  const auto close = command.find('"', 1);
  // For "ab" in quotes followed by arguments, the closing quote is at 3 and two characters are
  // taken. Without a closing quote the whole rest is returned.
  return command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

std::string ExecOfDesktopEntry(const std::string& desktopFileText) {
  std::stringstream ss(desktopFileText);
  bool inEntry = false;
  for (std::string line; std::getline(ss, line);) {
    line = Trim(line);
    if (line.starts_with("[")) {
      // Any other group header, such as that of an extra action, ends the main group, so that its
      // Exec line is not taken.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (inEntry && line.starts_with("Exec")) {
      const auto eq = line.find('=');
      // Only blanks may stand between the key and the equals sign: "Exec = app %f" gives "app %f",
      // while a longer key such as "ExecX=app" is passed over.
      if (eq != std::string::npos && Trim(line.substr(4, eq - 4)).empty()) return Trim(line.substr(eq + 1));
    }
  }
  return "";
}

}  // namespace orva
