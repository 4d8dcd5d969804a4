// orva_run VERB ARGS...: runs one operation of the engines on a file without windows and prints
// the result on standard output; errors go to standard error with exit status 1.
#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/options/MActiveDataState.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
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
  const std::vector<orva::run::TVerb> verbs = orva::run::AllVerbs();
  if (argc < 2) {
    Usage(verbs);
    return 1;
  }
  // The program's dialogs, windows and active-data answers, installed once for every verb.
  orva::run::TRunnerSeams seams;
  orva::TActiveDataState activeData;
  // The result viewers' caption generator, analysis summaries and NEXUS writer.
  orva::InstallResultWriters();
  for (const auto& v : verbs) {
    if (v.Name != argv[1]) continue;
    try {
      std::vector<std::string> args(argv + 2, argv + argc);
      return v.Run(args, std::cout);
    } catch (const std::exception& e) {
      std::cerr << "orva_run " << argv[1] << ": " << e.what() << "\n";
      return 1;
    }
  }
  std::cerr << "orva_run: unknown verb '" << argv[1] << "'\n";
  Usage(verbs);
  return 1;
}
