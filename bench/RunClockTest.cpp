// The molecular clock test on a user tree, run in the background as the program runs it:
//   clocktest FILE TREE --outgroup NAME[,NAME...] [--outgroup NAME...] OPTION...
// The data and the model are prepared as for mlstart (rows "Model/Method", "Rates among Sites",
// "No of Discrete Gamma Categories", "Gaps/Missing Data Treatment", "Number of Threads").
// Prints both trees of the run's tree list as Newick (the user tree, the clock tree), then the
// results as name TAB value: LogLikelihoodWithClock, LogLikelihoodWithoutClock, InvarWithClock,
// GammaWithClock, InvarWithoutClock, GammaWithoutClock, FullModelName, MolecularClockTest,
// DegreesOfFreedom. A failed test prints its message on standard error and exits with 1.
#include <iostream>
#include <memory>
#include <sstream>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "bench/RunMLStart.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MRuntimeProgress.h"
#include "core/MStringUtils.h"
#include "data/MOtuInfo.h"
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
  TOpenAnswers answers = TakeOpenAnswers(args);
  const char* usage = "usage: orva_run clocktest FILE TREE --outgroup NAME[,NAME...] OPTION...";
  if (args.size() < 2 || args[0].rfind("--", 0) == 0 || args[1].rfind("--", 0) == 0) throw EOrvaError(usage);
  const std::string file = args[0], treeFile = args[1];
  std::vector<std::string> rows, outgroup;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--outgroup") {
      if (++i >= args.size()) throw EOrvaError("--outgroup needs a taxon name.");
      for (const std::string& name : SplitStrOnChar(args[i], ',', true)) outgroup.push_back(Trim(name));
      continue;
    }
    if (!IsOptionRow(args[i])) throw EOrvaError("An option row is Name=Value, not \"" + args[i] + "\".");
    rows.push_back(args[i]);
  }
  const int cats = TakeGammaCategories(rows);
  auto run = std::make_unique<TAnalysisInfo>();
  TAnalysisInfo& info = *run;
  std::vector<std::string> names;
  TSeqStrings prepared;
  PrepareLikelihoodRun(file, answers, rows, cats, info, names, prepared);
  // The launcher's check: the test roots the clock tree on the outgroup.
  std::vector<std::string> used;
  for (TOtuInfo* o : info.MyUsedOtuInfos) used.push_back(o->Name);
  for (const std::string& asked : outgroup) {
    const std::string name = StoredTaxonName(used, asked);
    bool found = false;
    for (TOtuInfo* o : info.MyUsedOtuInfos)
      if (o->Name == name) o->IsOutgroup = found = true;
    if (!found) throw EOrvaError("The outgroup taxon \"" + name + "\" is not in \"" + file + "\".");
  }
  if (outgroup.empty())
    throw EOrvaError("Molecular clock test requires that an outgroup is defined but it is not. Aborting analysis.");
  info.OtuInfoAccess = ActiveOtuInfoAccess();
  info.SetupGroupNames();
  info.UserTreeNewick = ReadTreeFileText(treeFile);
  info.MLBLensFilter = -1;
  info.InitialUsrOperation = dtdoMLClockTest;
  info.MyTreePack = std::make_unique<TTreePack>();
  info.MyTreePack->AddTreeType(ttUserTree);
  info.MyTreePack->AddTreeType(ttBLens);
  info.MyTreePack->AddTreeType(ttClock);

  bool success = false, canceled = false;
  std::string message;
  std::vector<std::string> shown;
  std::ostringstream result;
  RunThroughLauncher(std::move(run), [](std::unique_ptr<TMLRun>& r, ICommandHost& h) { LaunchMLClockTestThread(r, h, true); },
                     [&](TMLTreeThread& t, TAnalysisInfo& done) {
                       success = dynamic_cast<TMLClockTestThread&>(t).IsSuccess;
                       canceled = t.Cancelled();
                       if (t.Outcome() == toFailed) message = t.ExceptionMessage;
                       if (t.Outcome() == toFailed || canceled || !success) return;
                       PrintClockTest(done, names, result);
                     },
                     &shown);
  if (!message.empty()) throw EOrvaError(message);
  if (canceled) throw EOrvaError("The analysis was stopped.");
  if (!success) {
    std::cerr << (shown.empty() ? std::string() : shown.front()) << '\n';
    return 1;
  }
  out << result.str();
  return 0;
}

}  // namespace

std::vector<TVerb> ClockTestVerbs() {
  return {{"clocktest", "FILE TREE --outgroup NAME[,NAME...] OPTION...", ClockTest}};
}

}  // namespace orva::run
