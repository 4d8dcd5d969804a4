// The timetree analyses as the program runs them, on their threads:
//   timetree METHOD TREEFILE [SEQFILE] [--outgroup TAXON...] [--calibrations FILE] [--developer]
//            [--ratio R] [--page] OPTION...
// --page prints the rate correlation test's page instead (corrtest-blens, corrtest-ml).
// METHOD: blens (RelTime on the tree's branch lengths), corrtest-blens (the rate correlation test
// on them), ls (RelTime on least-squares lengths from SEQFILE's distances, OPTION rows the
// distance rows of the timetree's preferences, whose defaults are those of `distance`), ml and
// corrtest-ml (on a likelihood fit of the tree to SEQFILE, OPTION rows as for `mlanalyze`).
// --ratio answers the rate-ratio box of blens and corrtest-blens (5 to 100, default 20),
// --outgroup the outgroup of the groups file they are handed (ls, ml: the taxa marked in the
// data), --calibrations the request's calibration file.
// Prints "Tree<k><TAB>newick" for every tree of the run's tree list, the node table under a line
// "NodeTable", the NEXUS text under "Nexus" (written by the result viewers' NEXUS writer), the
// published strings (LogLikelihoodWithClock, ...), the CorrTest lines (R1..R4, Score, P-value,
// Statement) and the summary's test statistics, data type and taxon count.

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MProcessPack.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MPrivateFolder.h"
#include "core/OrvaConsts.h"
#include "engines/timetree/MCorrTest.h"
#include "dispatch/MResultPages.h"
#include "engines/timetree/MTimeTreeValidation.h"
#include "engines/timetree/threads/MRelTimeBLenThreads.h"
#include "engines/timetree/threads/MRelTimeMLThreads.h"
#include "bench/RunCommandHost.h"
#include "bench/RunMLStart.h"
#include "tree/MTreeList.h"

namespace orva::run {

namespace {

constexpr const char* kTimetreeUsage =
    "METHOD TREEFILE [SEQFILE] [--outgroup TAXON...] [--calibrations FILE] [--developer] [--page] [--ratio R] OPTION...";


struct TSummaryLines {
  std::vector<std::string> Lines;
};

// The run's summary as plain lines, for every run state made while the verb runs (the summary's
// own lines are the result windows' business).
void AttachSummary(TAnalysisInfo& info) {
  info.SummaryAccess = TAnalysisSummaryAccess();
  info.AnalysisSummary.reset(reinterpret_cast<TAnalysisSummary*>(new TSummaryLines),
                             {[](TAnalysisSummary* p) { delete reinterpret_cast<TSummaryLines*>(p); }, nullptr});
  info.SummaryAccess.AddTestStatistic = [](TAnalysisSummary& p, const std::string& n, const std::string& v) {
    reinterpret_cast<TSummaryLines&>(p).Lines.push_back("Statistic\t" + n + "\t" + v);
  };
  info.SummaryAccess.SetDataType = [](TAnalysisSummary& p, int t) {
    reinterpret_cast<TSummaryLines&>(p).Lines.push_back("DataType\t" + std::string(t == snTree ? "Newick tree" : "other"));
  };
  info.SummaryAccess.SetNumTaxa = [](TAnalysisSummary& p, int n) {
    reinterpret_cast<TSummaryLines&>(p).Lines.push_back("NumTaxa\t" + std::to_string(n));
  };
}

struct TSummaryLinesInstalled {
  TSummaryLinesInstalled() : Previous(SetAnalysisSummaryFactory(&AttachSummary)) {}
  ~TSummaryLinesInstalled() { SetAnalysisSummaryFactory(Previous); }
  TSummaryLinesInstalled(const TSummaryLinesInstalled&) = delete;
  TSummaryLinesInstalled& operator=(const TSummaryLinesInstalled&) = delete;
  TAnalysisSummaryFactory Previous;
};

void PrintTimetreeRun(TAnalysisInfo& info, const std::vector<std::string>& names, const TCorrelationTest* test,
                      std::ostream& out);

// The verb's run on Host: the request goes to the command processors, the main-thread queue runs
// until it has been handled, and the finished thread's run is printed before its completion
// handler takes it. A failed or stopped run raises.
// --page: the rate correlation test prints its page instead of the run.
bool CorrTestPage = false;

void RunTimetreeOnHost(TRunnerCommandHost& host, TProcessPack& request, std::ostream& out) {
  std::string failure;
  bool printed = false;
  host.ThreadDone = [&](TORVAThread& thread, IThreadTerminator&) {
    TAnalysisInfo* info = nullptr;
    bool success = true, stopped = false;
    std::string name, message;
    const TCorrelationTest* test = nullptr;
    if (auto* b = dynamic_cast<TRelTimeBLenThreadBase*>(&thread)) {
      info = b->Analysis();
      success = b->IsSuccess;
      stopped = b->IsCancelled;
      name = b->ExceptionName;
      message = b->ExceptionMessage;
      if (auto* c = dynamic_cast<TCorrTestBlenThread*>(&thread)) test = c->CorrTest.get();
    } else if (auto* m = dynamic_cast<TRelTimeMLThread*>(&thread)) {
      info = m->AnalysisInfo;
      success = m->IsSuccess;
      stopped = m->Cancelled();
      name = m->ExceptionName;
      message = m->ExceptionMessage;
      test = m->CorrTest.get();
    }
    if (!info) return;
    if (thread.Outcome() == toFailed || !success) {
      failure = name + ": " + message;
    } else if (stopped || thread.Outcome() == toStopped) {
      failure = "The analysis was stopped.";
    } else if (CorrTestPage && test) {
      out << BuildCorrTestPage(*info, *test, dynamic_cast<TRelTimeMLThread*>(&thread) != nullptr).Html;
      printed = true;
    } else {
      PrintTimetreeRun(*info, info->MyOriTreeList->OTUNames, test, out);
      printed = true;
    }
    // The printed summary lines are the runner's own; the display finishes none.
    info->AnalysisSummary.reset();
  };
  host.Perform(request);
  if (!failure.empty()) throw EOrvaError(failure);
  if (!printed) host.RaiseFirstError("The analysis showed no result.");
}

// The outgroup as a groups file beside the request, as the timetree dialogs hand it on: each
// given name as the tree stores it. Removed with the request.
class TOutgroupGroupsFile {
 public:
  TOutgroupGroupsFile(const std::string& treeFile, const std::vector<std::string>& given) {
    if (given.empty()) return;
    TTreeList list;
    // An unreadable tree is the processor's to refuse.
    if (!list.ImportFromNewickFile(treeFile, nullptr)) return;
    std::string text;
    for (const std::string& name : given) {
      const std::string stored = StoredTaxonName(list.OTUNames, name);
      if (list.IndexOfOtuName(stored) < 0) throw EOrvaError("The tree has no taxon \"" + name + "\".");
      text += stored + "=outgroup\n";
    }
    // In the run's private folder (mode 0700, made exclusively), never under a guessable name in
    // the shared temporary folder.
    FPath = GetRunTempDir() + "outgroup_" + std::to_string(++FCount) + ".txt";
    std::ofstream file(FPath, std::ios::binary);
    file << text;
    file.close();
    if (!file) throw EOrvaError("The outgroup could not be written to \"" + FPath + "\".");
  }
  ~TOutgroupGroupsFile() {
    std::error_code ec;
    if (!FPath.empty()) std::filesystem::remove(FPath, ec);
  }
  TOutgroupGroupsFile(const TOutgroupGroupsFile&) = delete;
  TOutgroupGroupsFile& operator=(const TOutgroupGroupsFile&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
  static inline int FCount = 0;
};

// The likelihood methods as the program runs them: SEQFILE the active data, the rows the user's
// choices in the preferences (the defaults of mltree), the outgroup marked in the data, the user
// tree and the calibrations on the request.
int RunTimetreeML(const std::string& method, const std::string& treeFile, const std::string& seqFile,
                  std::vector<std::string> rows, const TOpenAnswers& answers, const std::vector<std::string>& outgroup,
                  const std::string& calibrations, std::ostream& out) {
  if (outgroup.empty())
    throw EOrvaError(std::string("No outgroup has been defined but it is required for the ") +
                     (method == "ml" ? "timetree" : "corrtest") + " analysis");
  if (!calibrations.empty() && method != "ml") throw EOrvaError("the rate correlation test takes no calibrations");
  rows.push_back("User Tree File=" + treeFile);
  TRunnerCommandHost host;
  host.MarkedOutgroup = outgroup;
  OpenLikelihoodData(host, seqFile, answers, rows);
  TProcessPack request;
  request.AddProcessType(method == "ml" ? ppRelTimeML : ppCorrTestML);
  request.CalibrationFile = calibrations;
  RunTimetreeOnHost(host, request, out);
  return 0;
}

int RunTimetree(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.size() < 2) throw EOrvaError(std::string("usage: orva_run timetree ") + kTimetreeUsage);
  const std::string method = args[0], treeFile = args[1];
  std::string seqFile, calibrations;
  std::vector<std::string> outgroup, rows;
  std::optional<std::string> ratio;
  bool inOutgroup = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--outgroup") {
      inOutgroup = true;
    } else if (a == "--calibrations" || a == "--ratio") {
      if (i + 1 >= args.size()) throw EOrvaError(a + " needs a value");
      double value = 0;
      if (a == "--ratio" && !TryStrToFloat(args[i + 1], value)) throw EOrvaError("--ratio needs a number");
      if (a == "--ratio") ratio = args[i + 1];
      if (a == "--calibrations") calibrations = args[i + 1];
      ++i;
      inOutgroup = false;
    } else if (a == "--page") {
      CorrTestPage = true;
      inOutgroup = false;
    } else if (a == "--developer") {
      IsDeveloper = true;
      inOutgroup = false;
    } else if (a.rfind("--", 0) == 0) {
      throw EOrvaError("unknown option \"" + a + "\"; usage: orva_run timetree " + kTimetreeUsage);
    } else if (IsOptionRow(a)) {
      rows.push_back(a);
      inOutgroup = false;
    } else if (inOutgroup) {
      outgroup.push_back(a);
    } else if (seqFile.empty()) {
      seqFile = a;
    } else {
      throw EOrvaError("\"" + a + "\" is neither a file nor an option row");
    }
  }
  InstallTimeTreeValidator();  // as the program does at start-up
  const TSummaryLinesInstalled summaryLines;

  if (method == "ml" || method == "corrtest-ml") {
    if (seqFile.empty()) throw EOrvaError("METHOD " + method + " needs a sequence file");
    return RunTimetreeML(method, treeFile, seqFile, rows, answers, outgroup, calibrations, out);
  }
  if (method != "blens" && method != "corrtest-blens" && method != "ls")
    throw EOrvaError("unknown METHOD \"" + method + "\" (blens, corrtest-blens, ls, ml, corrtest-ml)");
  if (method != "ls" && (!seqFile.empty() || !rows.empty()))
    throw EOrvaError("METHOD " + method + " takes a tree file alone");
  if (method == "ls" && seqFile.empty()) throw EOrvaError("METHOD ls needs a sequence file");
  if (method == "corrtest-blens" && !calibrations.empty())
    throw EOrvaError("the rate correlation test takes no calibrations");

  TRunnerCommandHost host;
  TProcessPack request;
  request.CalibrationFile = calibrations;
  if (method == "ls") {
    rows.push_back("User Tree File=" + treeFile);
    OpenActiveSeqData(seqFile, answers);
    host.DataFileName = seqFile;
    host.Choices = OptionChoices(rows);
    host.MarkedOutgroup = outgroup;
    request.AddProcessType(ppRelTimeLS);
    RunTimetreeOnHost(host, request, out);
    return 0;
  }
  const TOutgroupGroupsFile groups(treeFile, outgroup);
  if (ratio) host.RateRatio = *ratio;
  request.AddProcessType(method == "blens" ? ppRelTimeBLens : ppCorrTestBlens);
  request.TreeFile = treeFile;
  request.GroupsFile = groups.Path();
  RunTimetreeOnHost(host, request, out);
  return 0;
}

void PrintTimetreeRun(TAnalysisInfo& info, const std::vector<std::string>& names, const TCorrelationTest* test,
                      std::ostream& out) {
  for (int i = 0; i < info.MyOriTreeList->Count(); ++i)
    out << "Tree" << i << '\t' << TreeToNewick(*info.MyOriTreeList->Items(i), names, false) << '\n';
  if (!info.RelTimeNodeTable.empty()) {
    out << "NodeTable\n";
    for (const std::string& line : info.RelTimeNodeTable) out << line << '\n';
  }
  if (!info.TimetreeNexusText.empty()) {
    out << "Nexus\n";
    for (const std::string& line : info.TimetreeNexusText) out << line << '\n';
  }
  const std::pair<const char*, const std::string*> strings[] = {
      {"LogLikelihoodWithClock", &info.LogLikelihoodWithClock}, {"LogLikelihoodWithoutClock", &info.LogLikelihoodWithoutClock},
      {"InvarWithClock", &info.InvarWithClock},                 {"GammaWithClock", &info.GammaWithClock},
      {"InvarWithoutClock", &info.InvarWithoutClock},           {"GammaWithoutClock", &info.GammaWithoutClock},
      {"FullModelName", &info.FullModelName}};
  for (const auto& [name, value] : strings)
    if (!value->empty()) out << name << '\t' << *value << '\n';
  if (test) {
    std::string p, s;
    test->GetPValueString(p);
    test->GetResultStatement(s);
    out << "R1\t" << FloatToStrGeneral(test->R1, 17) << "\nR2\t" << FloatToStrGeneral(test->R2, 17) << "\nR3\t"
        << FloatToStrGeneral(test->R3, 17) << "\nR4\t" << FloatToStrGeneral(test->R4, 17) << "\nScore\t"
        << FormatScientific(test->Score, 3) << "\nP-value\t" << p << "\nStatement\t" << s << '\n';
  }
  if (info.AnalysisSummary)
    for (const std::string& line : reinterpret_cast<TSummaryLines*>(info.AnalysisSummary.get())->Lines) out << line << '\n';
}

}  // namespace

TVerb TimetreeVerb() { return {"timetree", kTimetreeUsage, RunTimetree}; }

}  // namespace orva::run
