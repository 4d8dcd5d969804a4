// The statistical tests, each run as the program runs it (the dispatcher, the test processors,
// their threads and completion routines):
//   tajima-d FILE [--precise] [--page] [--export TYPE OUTFILE] OPTION...
//   tajima-rr FILE A B C [--page] [--export TYPE OUTFILE] OPTION...
//   homogeneity FILE OPERATION OPTION...
//   mcl FILE pattern|tstv [--page] OPTION...
// OPTION rows are the user's choices in the test's preferences. tajima-d prints the named values of
// its page, one "Name<TAB>text" per line (--precise adds the statistics with 17 significant digits
// as "Exact.NAME" lines); tajima-rr chooses A and B and the outgroup C, and prints the eleven
// counts, "ChiSquare", "DegFreedom" and "ChiSquareP" (17 significant digits); homogeneity
// (dtdoCompositionDistance, dtdoDisparityIndex, dtdoDisparityIndexTest) prints the Distance
// Explorer's table as distresult prints it; mcl prints the named values of its page. --page prints
// the page's HTML instead; --export writes the page's export of TYPE (the export types 3 text,
// 5 CSV, 7 XLS, 9 XLSX, 12 ODS) to OUTFILE.
#include <ostream>

#include "analysis/options/MProcessPack.h"
#include "bench/RunCommandHost.h"
#include "bench/RunMLStart.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "dispatch/MD_DisplayMatrix.h"
#include "dispatch/MTajimaClockTestThread.h"
#include "dispatch/MTajimaNeutralityTestThread.h"
#include "dispatch/MTestPages.h"

namespace orva::run {
namespace {

}  // namespace

// Takes the page flags out of args and leaves the other arguments in their order, so a verb can
// read FILE and its operands by position wherever the flags stood. It must run before args[0] is
// looked at.
TPageFlags TakePageFlags(std::vector<std::string>& args) {
  TPageFlags f;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--page") f.Page = true;
    else if (args[i] == "--precise") f.Precise = true;
    else if (args[i] == "--export") {
      // Two more arguments must follow the flag. With four arguments, --export at index 1 passes
      // (3 < 4) and reads indexes 2 and 3; at index 2 it is rejected (4 >= 4).
      if (i + 2 >= args.size()) throw EOrvaError("--export needs a TYPE and a file.");
      // An accepted type is never 0, the value by which TPageWatch knows that no export was asked
      // for.
      if (!TryStrToInt(args[i + 1], f.ExportType) || f.ExportType < 2 || f.ExportType > 12 || f.ExportType == 10)
        throw EOrvaError("--export takes the types 2 to 12 (not 10): 3 text, 5 CSV, 7 XLS, 9 XLSX, 12 ODS.");
      f.ExportFile = args[i + 2];
      // Steps over TYPE and OUTFILE; the loop's own increment passes the flag.
      i += 2;
    } else rest.push_back(args[i]);
  }
  args = rest;
  return f;
}

namespace {

// What the test showed: the page, saved by its exporter when asked to.
struct TShownPage {
  // Stays false when no page reached the observer, which the verbs test before they print.
  bool Shown = false;
  std::string Html;
  TNamedValues Values;
  std::string ExportError;  // the writer's message when the export failed
};

// Installs a test page observer for the length of its scope and puts the previous one back at the
// end, also when the run throws. The observer writes through a reference to Shown, so the
// TShownPage must be declared before the watch: locals are destroyed in reverse order, and the
// observer is then gone before the record is.
class TPageWatch {
 public:
  TPageWatch(TShownPage& Shown, const TPageFlags& Flags) {
    FPrevious = SetTestPageObserver([&Shown, Flags](const std::string&, const std::string& html, const TNamedValues& v,
                                                    TTestMatrixExport* e) {
      // Replaces the whole record, so if more than one page is shown the last one counts and an
      // earlier export error is cleared with it.
      Shown = {true, html, v, {}};
      if (Flags.ExportType == 0) return;
      // The display swallows what its observer raises: the verb raises it after the run.
      try {
        if (!e) throw EOrvaError("The page has no export.");
        // A local copy, because the captured Flags are const inside the lambda.
        std::string name = Flags.ExportFile;
        e->DoExport(Flags.ExportType, name);
      } catch (const std::exception& x) {
        Shown.ExportError = x.what();
      }
    });
  }
  ~TPageWatch() { SetTestPageObserver(std::move(FPrevious)); }

 private:
  TTestPageObserver FPrevious;
};

void PrintPage(const TShownPage& p, const TPageFlags& f, std::ostream& out) {
  // Raised before anything is written, so a failed export leaves no page output behind it.
  if (!p.ExportError.empty()) throw EOrvaError(p.ExportError);
  if (f.Page) {
    out << p.Html;
    return;
  }
  for (const auto& [name, value] : p.Values) out << name << '\t' << value << '\n';
}

std::string Exact17(double v) { return FloatToStrGeneral(v, 17); }

// Makes the file the active data and gives the host its name and the option choices. The reference
// to the data is dropped here; TajimaRR needs it to look up taxon names before its choices are
// complete, so it does these steps itself.
void Prepare(TRunnerCommandHost& host, const std::string& file, const TOpenAnswers& answers,
             const std::vector<std::string>& rows) {
  OpenActiveSeqData(file, answers);
  host.DataFileName = file;
  host.DataTitle = file;
  host.Choices = OptionChoices(rows);
}

int TajimaD(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  const TPageFlags flags = TakePageFlags(args);
  if (args.empty() || IsOptionRow(args[0])) throw EOrvaError("usage: orva_run tajima-d FILE OPTION...");
  TRunnerCommandHost host;
  Prepare(host, args[0], answers, OptionRowArgs(args, 1));
  TTajimaNeutralityStats stats;
  // The page's values are text, so the numbers for the Exact lines are copied from the finished
  // thread. A thread of another type leaves stats as they were. This has to be set before Perform.
  host.ThreadDone = [&stats](TORVAThread& t, IThreadTerminator&) {
    if (auto* n = dynamic_cast<TTajimaNeutralityTestThread*>(&t)) stats = n->Stats();
  };
  TShownPage shown;
  // The watch has to be in place before Perform, since the page is caught while the request runs.
  TPageWatch watch(shown, flags);
  TProcessPack request;
  request.AddProcessType(ppTajimaNeutrality);
  host.Perform(request);
  if (!shown.Shown) host.RaiseFirstError("The test showed no result.");
  PrintPage(shown, flags, out);
  // With --page the output is HTML, so the tab-separated Exact lines are left out even if
  // --precise was given.
  if (flags.Precise && !flags.Page) {
    const std::pair<const char*, double> exact[] = {{"pS", stats.pS},       {"pi", stats.pi},   {"a1", stats.a1},
                                                    {"a2", stats.a2},       {"Theta", stats.Theta},
                                                    {"Diff", stats.Diff},   {"SE", stats.SE}};
    out << "Exact.S\t" << stats.S << '\n';
    for (const auto& [name, v] : exact) out << "Exact." << name << '\t' << Exact17(v) << '\n';
    // D may have no value; the line is still printed, with "n/c" in place of a number.
    out << "Exact.D\t" << (stats.HasD() ? Exact17(stats.D) : "n/c") << '\n';
  }
  return 0;
}

int TajimaRR(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  const TPageFlags flags = TakePageFlags(args);
  if (args.size() < 4) throw EOrvaError("usage: orva_run tajima-rr FILE A B C OPTION...");
  std::vector<std::string> rows = OptionRowArgs(args, 4);
  TD_InputSeqData& data = OpenActiveSeqData(args[0], answers);
  std::vector<std::string> names;
  // Without OtuInfos the list stays empty, and the lookup below works on no names.
  for (int i = 0; data.OtuInfos && i < data.OtuInfos->NoOfOtus(); ++i) names.push_back(data.OtuInfos->Otu(i)->Name);
  const char* rowNames[] = {"Taxon A", "Taxon B", "Outgroup"};
  // Arguments 1, 2 and 3 become the rows "Taxon A=", "Taxon B=" and "Outgroup=", added after the
  // user's own rows, with each name passed through StoredTaxonName against the names in the data.
  for (int k = 0; k < 3; ++k) rows.push_back(std::string(rowNames[k]) + "=" + StoredTaxonName(names, args[1 + k]));
  TRunnerCommandHost host;
  host.DataFileName = args[0];
  host.DataTitle = args[0];
  host.Choices = OptionChoices(rows);
  TTajimaClockCounts counts;
  host.ThreadDone = [&counts](TORVAThread& t, IThreadTerminator&) {
    if (auto* c = dynamic_cast<TTajimaClockTestThread*>(&t)) counts = c->Counts();
  };
  TShownPage shown;
  TPageWatch watch(shown, flags);
  TProcessPack request;
  request.AddProcessType(ppTajimaRelativeRate);
  host.Perform(request);
  if (!shown.Shown) host.RaiseFirstError(host.Messages.empty() ? "The test showed no result." : host.Messages.back());
  // PrintPage is not used here because the normal output comes from the thread's counts, not the
  // page's values, so the export error needs its own check.
  if (!shown.ExportError.empty()) throw EOrvaError(shown.ExportError);
  if (flags.Page) {
    out << shown.Html;
    return 0;
  }
  const std::pair<const char*, std::int64_t> k[] = {
      {"m_iii", counts.m_iii},   {"m_ijk", counts.m_ijk},   {"m_ijj", counts.m_ijj},   {"m_iji", counts.m_iji},
      {"m_iij", counts.m_iij},   {"ts_ijj", counts.ts_ijj}, {"ts_iji", counts.ts_iji}, {"ts_iij", counts.ts_iij},
      {"tv_ijj", counts.tv_ijj}, {"tv_iji", counts.tv_iji}, {"tv_iij", counts.tv_iij}};
  for (const auto& [name, c] : k) out << name << '\t' << c << '\n';
  out << "ChiSquare\t" << Exact17(counts.ChiSquare) << "\nDegFreedom\t" << counts.DegFreedom << "\nChiSquareP\t"
      << Exact17(counts.ChiSquareP) << '\n';
  return 0;
}

int Homogeneity(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.size() < 2) throw EOrvaError("usage: orva_run homogeneity FILE OPERATION OPTION...");
  TProcessPack request;
  // The operation is settled before the file is opened, so an unknown one fails without loading
  // any data.
  if (args[1] == "dtdoCompositionDistance") request.AddProcessType(ppEstCompDist);
  else if (args[1] == "dtdoDisparityIndex") request.AddProcessType(ppEstDispIndex);
  else if (args[1] == "dtdoDisparityIndexTest") request.AddProcessType(ppDistTestPatternHomo);
  else throw EOrvaError("OPERATION is dtdoCompositionDistance, dtdoDisparityIndex or dtdoDisparityIndexTest.");
  TRunnerCommandHost host;
  Prepare(host, args[0], answers, OptionRowArgs(args, 2));
  // The shown table outlives a single run. Clearing it keeps a table from an earlier run from
  // passing the shown.Data test below when this analysis shows none.
  ShownDistanceTable() = {};
  host.Perform(request);
  const TShownDistanceTable shown = ShownDistanceTable();
  if (!shown.Data) host.RaiseFirstError(host.Messages.empty() ? "The analysis showed no table." : host.Messages.back());
  PrintDistanceTable(*shown.Data, shown.Caption, 12, out);
  return 0;
}

int MCL(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  const TPageFlags flags = TakePageFlags(args);
  if (args.size() < 2 || (args[1] != "pattern" && args[1] != "tstv"))
    throw EOrvaError("usage: orva_run mcl FILE pattern|tstv OPTION...");
  TRunnerCommandHost host;
  Prepare(host, args[0], answers, OptionRowArgs(args, 2));
  TShownPage shown;
  TPageWatch watch(shown, flags);
  TProcessPack request;
  // The usage check let only the two words through, so anything but "pattern" is "tstv" here.
  request.AddProcessType(args[1] == "pattern" ? ppSubPatternEstMCL : ppTsTvMCL);
  host.Perform(request);
  if (!shown.Shown) host.RaiseFirstError(host.Messages.empty() ? "The analysis showed no page." : host.Messages.back());
  PrintPage(shown, flags, out);
  return 0;
}

}  // namespace

void PrintDistanceTable(const TD_DisplayMatrix& d, const std::string& caption, int precision, std::ostream& out) {
  out << "Caption\t" << caption << "\nTitle\t" << d.Title() << "\nValues\t" << d.ValueName();
  // The second value name appears only when the matrix has standard errors.
  if (!d.NoStdErr()) out << '\t' << d.ValueName2();
  out << '\n';
  // Headers are counted from 0 but cells from 1, so header 0 stands over cell column 1. The tab
  // before each header leaves the first field empty above the row labels.
  for (int c = 0; c < d.GetNoOfCols(); ++c) out << '\t' << d.GetColumnHeader(c);
  out << '\n';
  for (int r = 1; r <= d.GetNoOfRows(); ++r) {
    out << DisplayRowLabel(d, r, true, d.HasGroups());
    for (int c = 1; c <= d.GetNoOfCols(); ++c) out << '\t' << DisplayCellText(d, r, c, precision);
    out << '\n';
  }
}

// The usage texts name the operands in the order in which the verbs read them by position once the
// flags are taken out.
std::vector<TVerb> TestVerbs() {
  return {{"tajima-d", "FILE [--precise] [--page] [--export TYPE OUTFILE] OPTION...", TajimaD},
          {"tajima-rr", "FILE A B C [--page] [--export TYPE OUTFILE] OPTION...", TajimaRR},
          {"homogeneity", "FILE dtdoCompositionDistance|dtdoDisparityIndex|dtdoDisparityIndexTest OPTION...", Homogeneity},
          {"mcl", "FILE pattern|tstv [--page] OPTION...", MCL}};
}

}  // namespace orva::run
