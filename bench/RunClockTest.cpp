// The molecular clock test on a user tree, run in the background as the program runs it:
//   clocktest FILE TREE --outgroup NAME[,NAME...] [--outgroup NAME...] OPTION...
// OPTION rows are the user's choices in the preferences of the clock test ("Model/Method", "Rates
// among Sites", "No of Discrete Gamma Categories", "Gaps/Missing Data Treatment", "Number of
// Threads"; the defaults of mltree); TREE is the user tree; the test asks for the outgroup, which
// --outgroup gives (without one it ends with the program's message).
// Prints both trees of the run's tree list as Newick (the user tree, the clock tree), then the
// results as name TAB value: LogLikelihoodWithClock, LogLikelihoodWithoutClock, InvarWithClock,
// GammaWithClock, InvarWithoutClock, GammaWithoutClock, FullModelName, MolecularClockTest,
// DegreesOfFreedom (--page: the clock-test page; --export TYPE OUTFILE: its workbook). A failed test prints its message on standard error and exits with 1.
#include <iostream>
#include <memory>
#include <sstream>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MProcessPack.h"
#include "bench/RunCommandHost.h"
#include "bench/RunMLStart.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MRuntimeProgress.h"
#include "core/MStringUtils.h"
#include "data/MOtuInfo.h"
#include "dispatch/MResultPages.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "engines/likelihood/MLClockTestThread.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva::run {
namespace {

// The clock trees and the test's figures.
void PrintClockTest(const TAnalysisInfo& info, const std::vector<std::string>& names, std::ostream& out) {
  for (int i = 0; i < info.MyOriTreeList->Count(); ++i)
    out << TreeToNewick(*info.MyOriTreeList->Items(i), names, false) << '\n';
  const std::pair<const char*, const std::string*> results[] = {
      {"LogLikelihoodWithClock", &info.LogLikelihoodWithClock},
      {"LogLikelihoodWithoutClock", &info.LogLikelihoodWithoutClock},
      {"InvarWithClock", &info.InvarWithClock},
      {"GammaWithClock", &info.GammaWithClock},
      {"InvarWithoutClock", &info.InvarWithoutClock},
      {"GammaWithoutClock", &info.GammaWithoutClock},
      {"FullModelName", &info.FullModelName},
      {"MolecularClockTest", &info.MolecularClockTest},
      {"DegreesOfFreedom", &info.DegreesOfFreedom}};
  for (const auto& [name, value] : results) out << name << '\t' << *value << '\n';
}

int ClockTest(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  const TPageFlags flags = TakePageFlags(args);
  const char* usage = "usage: orva_run clocktest FILE TREE --outgroup NAME[,NAME...] OPTION...";
  if (args.size() < 2 || args[0].rfind("--", 0) == 0 || args[1].rfind("--", 0) == 0) throw EOrvaError(usage);
  const std::string file = args[0], treeFile = args[1];
  std::vector<std::string> rest, outgroup;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--outgroup") {
      if (++i >= args.size()) throw EOrvaError("--outgroup needs a taxon name.");
      for (const std::string& name : SplitStrOnChar(args[i], ',', true)) outgroup.push_back(Trim(name));
      continue;
    }
    rest.push_back(args[i]);
  }
  std::vector<std::string> rows = OptionRowArgs(rest, 0);
  rows.push_back("User Tree File=" + treeFile);
  // The launcher asks for the outgroup; --outgroup answers the taxa dialog.
  TRunnerCommandHost host;
  host.OutgroupNames = outgroup;
  TProcessPack request;
  request.AddProcessType(ppMLClock);
  bool success = false;
  std::string failure;
  std::ostringstream result;
  PerformLikelihoodRequest(
      host, file, answers, rows, request,
      [&](TMLTreeThread& t, TAnalysisInfo& done) {
        if (t.Cancelled()) return false;
        success = dynamic_cast<TMLClockTestThread&>(t).IsSuccess;
        if (success && (flags.Page || flags.ExportType != 0)) {
          TResultPage page = BuildClockTestPage(done);
          failure = PrintResultPage(page, flags, result);
        } else if (success) {
          PrintClockTest(done, done.MyTaxaNames, result);
        }
        return true;
      },
      "The analysis was stopped.");
  if (!success) {
    std::cerr << (host.Errors.empty() ? std::string() : host.Errors.front()) << '\n';
    return 1;
  }
  if (!failure.empty()) throw EOrvaError(failure);
  out << result.str();
  return 0;
}

}  // namespace

std::vector<TVerb> ClockTestVerbs() {
  return {{"clocktest", "FILE TREE --outgroup NAME[,NAME...] OPTION...", ClockTest}};
}

}  // namespace orva::run
