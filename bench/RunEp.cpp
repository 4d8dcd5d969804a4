// Evolutionary probabilities of the focal taxon (the first taxon of the rooted tree), run in the
// background as the program runs them:
//   ep SEQFILE TREEFILE [--outgroup TAXON...] [--trees] [--xlsx FILE] [--stop-during N] OPTION...
// The data and the model are prepared as for mlstart (rows "Model/Method", "Rates among Sites",
// "No of Discrete Gamma Categories", "Gaps/Missing Data Treatment", "Number of Threads"); the tree
// of TREEFILE must be rooted and hold the taxa of the data; --outgroup marks taxa as outgroup (at
// least one is needed, and an ingroup). Prints the EP text: the header and one row per site.
//   --trees          first one line per analysed pruned tree: "tree", its number, the log
//                    likelihood of its fit (10 decimals), its taxa (comma-separated) and its Newick text
//   --xlsx FILE      also saves the workbook (sheets "Evolutionary Probabilities" and "Caption")
//                    through the completion handler, as the output dialog's "XLSX saved" does
//   --stop-during N  asks to cancel from the first status report of the Nth pruned tree's fit
#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "bench/RunCommandHost.h"
#include "bench/RunMLStart.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MRuntimeProgress.h"
#include "core/MStringUtils.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "engines/timetree/threads/MEpThread.h"
#include "engines/timetree/threads/MEpThreadTerminator.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva::run {
namespace {

int Ep(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  TOpenAnswers answers = TakeOpenAnswers(args);
  const char* usage =
      "usage: orva_run ep SEQFILE TREEFILE [--outgroup TAXON...] [--trees] [--xlsx FILE] [--stop-during N] OPTION...";
  if (args.size() < 2 || args[0].rfind("--", 0) == 0 || args[1].rfind("--", 0) == 0) throw EOrvaError(usage);
  const std::string file = args[0], treeFile = args[1];
  std::vector<std::string> rows, outgroup;
  std::string xlsx;
  bool trees = false;
  int stopDuring = 0;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--outgroup") {
      // Every taxon up to the next flag or option row.
      const std::size_t first = i + 1;
      while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0 && !IsOptionRow(args[i + 1]))
        outgroup.push_back(args[++i]);
      if (i < first) throw EOrvaError("--outgroup needs a taxon.");
      continue;
    }
    if (a == "--xlsx" || a == "--stop-during") {
      if (++i >= args.size()) throw EOrvaError(a + " needs a value.");
      if (a == "--xlsx") xlsx = args[i];
      else if (!TryStrToInt(args[i], stopDuring) || stopDuring < 1)
        throw EOrvaError("--stop-during needs a pruned tree's number (1 or more), not \"" + args[i] + "\".");
      continue;
    }
    if (a == "--trees") {
      trees = true;
      continue;
    }
    if (!IsOptionRow(a)) throw EOrvaError("An option row is Name=Value, not \"" + a + "\".");
    rows.push_back(a);
  }
  const int cats = TakeGammaCategories(rows);

  auto info = std::make_unique<TAnalysisInfo>();
  std::vector<std::string> names;
  TSeqStrings prepared;
  PrepareLikelihoodRun(file, answers, rows, cats, *info, names, prepared);

  // The user tree in its own taxon order: the focal taxon is its first.
  auto list = std::make_unique<TTreeList>();
  if (!list->ImportFromNewick(ReadTreeFileText(treeFile), nullptr) || list->Count() == 0)
    throw EOrvaError("The tree file \"" + treeFile + "\" holds no Newick tree" +
                     (list->ImportError().empty() ? "." : ": " + list->ImportError()));
  for (const std::string& taxon : list->OTUNames)
    if (std::find(names.begin(), names.end(), taxon) == names.end())
      throw EOrvaError("The tree names the taxon \"" + taxon + "\", which the data do not hold.");
  for (const std::string& taxon : names)
    if (std::find(list->OTUNames.begin(), list->OTUNames.end(), taxon) == list->OTUNames.end())
      throw EOrvaError("The tree lacks the taxon \"" + taxon + "\" of the data.");
  info->MySeqStrings.clear();
  for (const std::string& taxon : list->OTUNames)
    info->MySeqStrings.push_back(prepared[static_cast<std::size_t>(std::find(names.begin(), names.end(), taxon) - names.begin())]);
  // The used taxa in the tree's order too: the group bookkeeping pairs them by position.
  std::vector<TOtuInfo*> used;
  for (const std::string& taxon : list->OTUNames)
    for (TOtuInfo* o : info->MyUsedOtuInfos)
      if (o->Name == taxon) used.push_back(o);
  if (used.size() == info->MyUsedOtuInfos.size()) info->MyUsedOtuInfos = used;
  info->MyTaxaNames = list->OTUNames;
  info->NoOfSeqs = static_cast<int>(names.size());
  info->NoOfSites = info->MySeqStrings.empty() ? 0 : static_cast<int>(info->MySeqStrings[0].size());

  // The launcher's checks: an outgroup and an ingroup, at least three sequences, common sites.
  std::vector<std::string> usedNames;
  for (const TOtuInfo* o : info->MyUsedOtuInfos) usedNames.push_back(o->Name);
  for (const std::string& asked : outgroup) {
    const std::string taxon = StoredTaxonName(usedNames, asked);
    const auto it = std::find_if(info->MyUsedOtuInfos.begin(), info->MyUsedOtuInfos.end(),
                                 [&](const TOtuInfo* o) { return o->Name == taxon; });
    if (it == info->MyUsedOtuInfos.end()) throw EOrvaError("The outgroup taxon \"" + taxon + "\" is not in the data.");
    (*it)->IsOutgroup = true;
  }
  info->OtuInfoAccess = ActiveOtuInfoAccess();
  if (!info->OutgroupDefined()) throw EOrvaError("No outgroup has been defined but it is required for the EP calculation.");
  if (!info->IngroupDefined()) throw EOrvaError("No ingroup has been defined but it is required for the EP calculation.");
  if (info->NoOfSeqs < 3) throw EOrvaError("The EP calculation needs at least three sequences.");
  if (info->NoOfSites < 1) throw EOrvaError("The sequences have no common sites.");
  // The launcher reads the user tree from its text, over the taxa in the tree's order.
  info->UserTreeNewick = ReadTreeFileText(treeFile);
  info->MyOriTreeList = std::move(list);
  info->MLBLensFilter = -1;
  info->InitialUsrOperation = dtdoEpML;
  info->MyTreePack = std::make_unique<TTreePack>();
  info->MyTreePack->AddTreeType(ttUserTree);
  info->MyTreePack->AddTreeType(ttBLens);

  auto run = std::make_unique<TMLRun>();
  run->Progress = std::make_unique<TRuntimeProgress>();
  info->ProgressWindow = run->Progress.get();
  run->Info = std::move(info);
  TRunnerCommandHost host;
  int finished = 0;
  host.ThreadStarted = [&](TORVAThread& t) {
    auto* ep = dynamic_cast<TEpThread*>(&t);
    if (!ep) return;
    auto progress = ep->OnProgress;
    ep->OnProgress = [&finished, progress](int percent) {
      ++finished;  // one report after each fitted tree, one more when all are in
      return progress ? progress(percent) : false;
    };
    ep->OnStatus = [&](int, const std::string&) { return stopDuring > 0 && finished == stopDuring - 1; };
  };
  std::string failure;
  bool shown = false;
  host.ThreadDone = [&](TORVAThread& t, IThreadTerminator&) {
    auto* ep = dynamic_cast<TEpThread*>(&t);
    if (!ep) return;
    TEpThread& thread = *ep;
    shown = true;
    if (thread.WasStopped()) {
      failure = "The EP calculation was stopped.";
      return;
    }
    if (!thread.IsSuccess) {
      if (trees)  // the series, to see where it failed
        for (std::size_t i = 0; i < thread.PrunedNames.size(); ++i) {
          std::string taxa;
          for (const std::string& n : thread.PrunedNames[i]) taxa += (taxa.empty() ? "" : ",") + n;
          std::fprintf(stderr, "pruned tree %zu: %s\n", i + 1, taxa.c_str());
        }
      std::string log;
      for (const std::string& line : thread.Log) log += (log.empty() ? "" : " ") + line;
      failure = "EP calculation returned false: " + log;
      return;
    }
    if (trees)
      for (std::size_t i = 0; i < thread.MLTrees.size(); ++i) {
        char logL[64];
        std::snprintf(logL, sizeof logL, "%.10f", thread.MLTrees[i]->Value);
        std::string taxa;
        for (const std::string& n : thread.PrunedNames[i]) taxa += (taxa.empty() ? "" : ",") + n;
        out << "tree\t" << i + 1 << '\t' << logL << '\t' << taxa << '\t' << thread.PrunedNewicks[i] << '\n';
      }
    for (const std::string& line : EpTextOutput(thread, {})) {
      if (line.empty()) break;  // the caption follows
      out << line << '\n';
    }
  };
  if (!xlsx.empty())
    host.EpOutputs = [&xlsx](TEpThreadTerminator& done) {
      done.PromptUserForOutput = [&xlsx](std::string& fileName, bool, int) {
        fileName = xlsx;
        return static_cast<int>(okXlsxSaved);
      };
    };
  host.Launch([&] { LaunchEpThread(run, host); });
  if (!failure.empty()) throw EOrvaError(failure);
  if (!shown) host.RaiseFirstError("The EP calculation did not run.");
  // The workbook's failure was shown on standard error; the run did not give what was asked.
  if (!xlsx.empty() && !host.Errors.empty()) {
    for (const std::string& e : host.Errors) std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

std::vector<TVerb> EpVerbs() {
  return {{"ep", "SEQFILE TREEFILE [--outgroup TAXON...] [--trees] [--xlsx FILE] [--stop-during N] OPTION...", Ep}};
}

}  // namespace orva::run
