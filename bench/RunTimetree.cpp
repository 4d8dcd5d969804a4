// The timetree analyses as the program runs them, on their threads:
//   timetree METHOD TREEFILE [SEQFILE] [--outgroup TAXON...] [--calibrations FILE] [--developer]
//            [--ratio R] OPTION...
// METHOD: blens (RelTime on the tree's branch lengths), corrtest-blens (the rate correlation test
// on them), ls (RelTime on least-squares lengths from SEQFILE's distances, OPTION rows as for
// `distance`), ml and corrtest-ml (on a likelihood fit of the tree to SEQFILE, OPTION rows as for
// `mlanalyze`). --ratio sets the run's maximum rate ratio (used in developer mode only).
// Prints "Tree<k><TAB>newick" for every tree of the run's tree list, the node table under a line
// "NodeTable", the NEXUS text under "Nexus" (written by the result viewers' NEXUS writer), the
// published strings (LogLikelihoodWithClock, ...), the CorrTest lines (R1..R4, Score, P-value,
// Statement) and the summary's test statistics, data type and taxon count.
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MOptionRows.h"
#include "analysis/options/MProcessPack.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MRuntimeProgress.h"
#include "core/OrvaConsts.h"
#include "data/MD_InputSeqData.h"
#include "engines/distance/MSeqDistBase.h"
#include "engines/timetree/MCorrTest.h"
#include "engines/timetree/MReltimeComputer.h"
#include "engines/timetree/MTimeTreeValidation.h"
#include "engines/timetree/threads/MRelTimeBLenThreads.h"
#include "engines/timetree/threads/MRelTimeMLThreads.h"
#include "bench/RunCommandHost.h"
#include "bench/RunMLStart.h"
#include "data/MOtuInfo.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "dispatch/ProcessTreeCmds.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva::run {

namespace {

constexpr const char* kTimetreeUsage =
    "METHOD TREEFILE [SEQFILE] [--outgroup TAXON...] [--calibrations FILE] [--developer] [--ratio R] OPTION...";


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

// Calibrations read and checked as the program does, for the run's tree list.
struct TTimetreeListInfo : ICalibrationAnalysisInfo {
  const TTreeList* List = nullptr;
  int NoOfTaxa() const override { return List->NoOfOTUs(); }
  const TTreeList* MyOriTreeList() const override { return List; }
};

void LoadCalibrations(TAnalysisInfo& info, const std::string& file) {
  static TTimetreeListInfo listInfo;
  listInfo.List = info.MyOriTreeList.get();
  auto* set = new TCalibrations(NewCalibrationsValidator());
  info.MyCalibrations.reset(set, {[](TCalibrations* c) { delete c; }, nullptr});
  info.CalibrationCount = [](const TCalibrations& c) { return c.GetCount(); };
  // The calibrations are placed and checked on the tree as the analysis roots it (the set takes
  // its copy of the tree list here).
  RootTreeListOnOutgroup(*info.MyOriTreeList);
  set->SetInfo(&listInfo);
  if (!set->LoadFromFile(file)) throw EOrvaError("Cannot read the calibrations in \"" + file + "\".");
  if (set->GetCount() == 0) throw EOrvaError("\"" + file + "\" holds no calibration.");
  ResolveCalibrations(*info.MyOriTreeList, *set);
  for (int i = 0; i < set->GetCount(); ++i) {
    TCalibrationTime& c = *set->GetCalibration(i);
    c.Index = i;
    c.NoOfTaxa = info.MyOriTreeList->NoOfOTUs();
  }
  std::string msg;
  if (!set->Validate(msg)) throw EOrvaError(msg);
}

void PrintTimetreeRun(TAnalysisInfo& info, const std::vector<std::string>& names, const TCorrelationTest* test,
                      std::ostream& out);

// The verb's run on Host: Start hands the request (or a prepared run) to the command processors,
// the main-thread queue runs until it has been handled, and the finished thread's run is printed
// before its completion handler takes it. A failed or stopped run raises.
void RunTimetreeOnHost(TRunnerCommandHost& host, const std::function<void(TRunnerCommandHost&)>& Start,
                       const std::vector<std::string>* Names, std::ostream& out) {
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
    } else {
      PrintTimetreeRun(*info, Names ? *Names : info->MyOriTreeList->OTUNames, test, out);
      printed = true;
    }
    // The printed summary lines are the runner's own; the display finishes none.
    info->AnalysisSummary.reset();
  };
  host.Launch([&] { Start(host); });
  if (!failure.empty()) throw EOrvaError(failure);
  if (!printed) host.RaiseFirstError("The analysis showed no result.");
}

std::unique_ptr<TTreeList> TreeFileList(const std::string& file, const std::vector<std::string>& given,
                                        bool needLengths) {
  auto list = std::make_unique<TTreeList>();
  if (!std::ifstream(file)) throw EOrvaError("Cannot open the file \"" + file + "\".");
  if (!list->ImportFromNewickFile(file, nullptr) || list->NoOfTrees() == 0)
    throw EOrvaError("\"" + file + "\" holds no valid Newick tree.");
  if (needLengths && !list->isBLen()) throw EOrvaError("\"" + file + "\" has no branch lengths.");
  while (list->Count() > 1) list->Delete(list->Count() - 1);
  std::vector<std::string> outgroup;
  for (const std::string& name : given) outgroup.push_back(StoredTaxonName(list->OTUNames, name));
  for (const std::string& name : outgroup)
    if (list->IndexOfOtuName(name) < 0) throw EOrvaError("The tree has no taxon \"" + name + "\".");
  list->SetOutgroupMembers(outgroup);
  CheckTimetreeOutgroup(*list->Items(0), list->OTUNames);
  return list;
}

// Distances of SEQFILE by the option rows into Info (names of the data's taxa), as `distance`.
void LeastSquaresDistances(TAnalysisInfo& info, const std::string& seqFile, TOpenAnswers answers,
                           const std::vector<std::string>& rows, TProcessPack& request) {
  TD_InputSeqData& data = OpenActiveSeqData(seqFile, answers);
  request.AddProcessType(ppDistEst);
  request.AddProcessType(ppPairTaxa);
  info.SetMyProcessPack(&request);
  const TOptionRowsRead read = ReadOptionRows(info, orsPairwiseDistance, dtdoPairwiseDist, rows, data.IsCoding);
  NameNotApplicable(read.NotApplicable);
  request.CheckDistanceData(*info.MyDistPack);
  PrepareForDistances(info, data);
  std::unique_ptr<TSeqDistBase> engine = DistanceComputer(info, data.GetCodeTable());
  PDistanceMatrix d = CreateSquareMatrix(info.NoOfSeqs);
  engine->SetUp(info.MySeqs, info.NoOfSites, d);
  engine->AbortOnInvalid = true;
  ComputeWithPack(*engine, info);
  for (int i = 0; i < info.NoOfSeqs; ++i)
    for (int j = 0; j < i; ++j) d[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = d[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
  info.MyD = std::move(d);
}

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
  RunTimetreeOnHost(host, [&](TRunnerCommandHost& h) { h.Perform(request); }, nullptr, out);
  return 0;
}

int RunTimetree(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.size() < 2) throw EOrvaError(std::string("usage: orva_run timetree ") + kTimetreeUsage);
  const std::string method = args[0], treeFile = args[1];
  std::string seqFile, calibrations;
  std::vector<std::string> outgroup, rows;
  double ratio = 20.0;
  bool inOutgroup = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--outgroup") {
      inOutgroup = true;
    } else if (a == "--calibrations" || a == "--ratio") {
      if (i + 1 >= args.size()) throw EOrvaError(a + " needs a value");
      if (a == "--ratio" && !TryStrToFloat(args[i + 1], ratio)) throw EOrvaError("--ratio needs a number");
      if (a == "--calibrations") calibrations = args[i + 1];
      ++i;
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

  auto owned = std::make_unique<TAnalysisInfo>();
  TAnalysisInfo* info = owned.get();
  TProcessPack request;
  if (method == "ls") {
    LeastSquaresDistances(*info, seqFile, answers, rows, request);
    info->MyOriTreeList = std::make_unique<TTreeList>();
    ReadUserTree(treeFile, 0, info->MyTaxaNames, *info->MyOriTreeList);
    for (const std::string& name : outgroup)
      if (!info->MyOriTreeList->SetOutgroupMemberByName(StoredTaxonName(info->MyOriTreeList->OTUNames, name))) throw EOrvaError("The tree has no taxon \"" + name + "\".");
    CheckTimetreeOutgroup(*info->MyOriTreeList->Items(0), info->MyOriTreeList->OTUNames);
  } else {
    info->InitialUsrOperation = dtdoRelTimeBLens;
    info->MyOriTreeList = TreeFileList(treeFile, outgroup, true);
  }
  info->MaxRateRatio = ratio;
  if (!calibrations.empty()) {
    if (method == "corrtest-blens") throw EOrvaError("the rate correlation test takes no calibrations");
    LoadCalibrations(*info, calibrations);
  }
  if (method == "ls") {
    auto run = std::make_unique<TDistTreeRun>();
    run->DistMatrix = std::move(info->MyD);
    run->Info = std::move(owned);
    run->Progress = std::make_unique<TRuntimeProgress>();
    TRunnerCommandHost host;
    RunTimetreeOnHost(host, [&](TRunnerCommandHost& h) { LaunchRelTimeLSThread(std::move(run), h); }, nullptr, out);
    return 0;
  }
  std::unique_ptr<TAnalysisRun> run = std::make_unique<TAnalysisRun>();
  run->Info = std::move(owned);
  run->Progress = std::make_unique<TRuntimeProgress>();
  TRunnerCommandHost host;
  RunTimetreeOnHost(
      host,
      [&](TRunnerCommandHost& h) {
        if (method == "blens") LaunchRelTimeBLenThread(std::move(run), h);
        else LaunchCorrTestBLenThread(std::move(run), h);
      },
      nullptr, out);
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
