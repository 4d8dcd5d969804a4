// orva_run VERB ARGS...: runs one operation of the engines on a file without windows and prints
// the result on standard output; errors go to standard error with exit status 1.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/options/MActiveDataState.h"
#include "analysis/options/MOptionRowChecks.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/MExitSteps.h"
#include "core/MPrivateFolder.h"
#include "dispatch/MEndSignals.h"
#include "dispatch/MResultWriters.h"

namespace {

void Usage(const std::vector<orva::run::TVerb>& verbs) {
  std::cerr << "usage: orva_run VERB ARGS...\nverbs:\n";
  for (const auto& v : verbs) {
    // Some verbs give their usage with their own name in front; it is printed once.
    std::string_view usage = v.Usage;
    if (usage.starts_with(v.Name) && (usage.size() == v.Name.size() || usage[v.Name.size()] == ' '))
      usage.remove_prefix(std::min(usage.size(), v.Name.size() + 1));
    std::cerr << "  " << v.Name << (usage.empty() ? "" : " ") << usage << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef ORVA_RUN_HOME_DIR
  orva::SetExecutableDir(ORVA_RUN_HOME_DIR);
#endif
  const std::vector<orva::run::TVerb> verbs = orva::run::AllVerbs();
#ifdef ORVA_RUN_QT_PATH
  // The verbs that need Qt are in the program that loads it; the others start without Qt's
  // libraries. That program knows every verb, so it also gives the usage and the unknown verbs.
  if (argc < 2 || std::none_of(verbs.begin(), verbs.end(), [&](const auto& v) { return v.Name == argv[1]; })) {
    // argv[0] stays: Qt names the application after it (the creator of tree images, for one).
    static char qtRunner[] = ORVA_RUN_QT_PATH;
    ::execv(qtRunner, argv);
    std::cerr << "orva_run: cannot start " << qtRunner << ": " << std::strerror(errno) << "\n";
    return 1;
  }
#endif
  if (argc < 2) {
    Usage(verbs);
    return 1;
  }
  // The program's dialogs, windows and active-data answers, installed once for every verb.
  orva::run::TRunnerSeams seams;
  // SIGINT and SIGTERM end the run without its destructors: its children, folders and temporary
  // files go first.
  orva::CleanUpOnEndSignals(seams.TempFolder());
  orva::TActiveDataState activeData;
  // The result viewers' caption generator, analysis summaries and NEXUS writer.
  orva::InstallResultWriters();
  for (const auto& v : verbs) {
    if (v.Name != argv[1]) continue;
    try {
      std::vector<std::string> args(argv + 2, argv + argc);
      // Before any verb builds anything from the rows. The export and alignedit verbs take no
      // analysis rows: their NAME=VALUE items are the writer's settings ("numbers" may be given
      // twice) and the grid's commands.
      if (v.Name != "export" && v.Name != "alignedit")
        orva::CheckOptionRowValues(args, orva::run::RunnerRowLimits());
      const int rc = v.Run(args, std::cout);
      orva::RunExitSteps();  // the windows and application a verb made go before static destruction
      return rc;
    } catch (const std::exception& e) {
      std::cerr << "orva_run " << argv[1] << ": " << e.what() << "\n";
      orva::RunExitSteps();
      return 1;
    }
  }
  std::cerr << "orva_run: unknown verb '" << argv[1] << "'\n";
  Usage(verbs);
  return 1;
}
