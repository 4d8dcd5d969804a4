// orva_run helpcontext N...: per context, the number, the help page and the address the help
// window opens, TAB-separated.
// orva_run pagereply PAGE REQUEST [--preset SCRIPTFILE]: the reply of the page-request protocol on
// an HTML file, read by the browser in the program orva_pagereply beside the runner (so that the
// runner itself starts without the browser's libraries).
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <ostream>
#include <spawn.h>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MHelpContext.h"

extern char** environ;

namespace orva::run {
namespace {

int RunHelpContext(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) throw EOrvaError("usage: orva_run helpcontext N...");
  const std::string index = HelpIndexFile();
  for (const std::string& a : args) {
    int context = 0;
    const auto [end, ec] = std::from_chars(a.data(), a.data() + a.size(), context);
    if (ec != std::errc() || end != a.data() + a.size()) throw EOrvaError("\"" + a + "\" is not a help context number.");
    const std::string page = MapHelpContextToPage(context);
    out << context << '\t' << page << '\t' << HelpPageAddress(index, page) << '\n';
  }
  return 0;
}

int RunPageReply(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 2 && !(args.size() == 4 && args[2] == "--preset"))
    throw EOrvaError("usage: orva_run pagereply PAGE REQUEST [--preset SCRIPTFILE]");
#ifdef ORVA_PAGEREPLY_PATH
  const std::string program = ORVA_PAGEREPLY_PATH;
#else
  const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orva_pagereply").string();
#endif
  out.flush();
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, raw.data(), environ) != 0)
    throw EOrvaError("Cannot start " + program);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

std::vector<TVerb> BrowserVerbs() {
  return {{"helpcontext", "helpcontext N...", RunHelpContext},
          {"pagereply", "pagereply PAGE REQUEST [--preset SCRIPTFILE]", RunPageReply}};
}

}  // namespace orva::run
