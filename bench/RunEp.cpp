// Evolutionary probabilities of the focal taxon (the first taxon of the rooted tree), as the
// program runs them (the preferences, the likelihood command, the EP launcher and thread):
//   ep SEQFILE TREEFILE [--outgroup TAXON...] [--trees] [--xlsx FILE] [--stop-during N] OPTION...
// OPTION rows are the user's choices in the preferences of the EP run ("Model/Method", "Rates
// among Sites", "No of Discrete Gamma Categories", "Gaps/Missing Data Treatment"; the defaults of
// mltree); the tree of TREEFILE must hold the taxa of the data; the launcher asks for the
// outgroup, which --outgroup gives (an ingroup is needed too). Prints the EP text: the header and
// one row per site.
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
#include "analysis/options/MProcessPack.h"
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
  rows.push_back("User Tree File=" + treeFile);
  // The launcher asks for the outgroup; --outgroup answers the taxa dialog.
  TRunnerCommandHost host;
  host.OutgroupNames = outgroup;
  OpenLikelihoodData(host, file, answers, rows);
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
  TProcessPack request;
  request.AddProcessType(ppAncSeq);
  request.AddProcessType(ppML);
  request.AddProcessType(ppEpML);
  host.Perform(request);
  if (!failure.empty()) throw EOrvaError(failure);
  if (!shown) host.RaiseFirstError(host.Messages.empty() ? "The EP calculation did not run." : host.Messages.back());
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
