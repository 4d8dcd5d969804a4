// orva_run distresult FILE KIND [--average overall|within|between|net] [--export FORMAT[+pairs][+upper][+se]
// [+opposite]] [--precision N] [--out FILE] OPTION...: the distance-result table of a distance analysis
// as the Distance Explorer shows it. The request goes through the dispatcher to the distance
// command processor, as the Distances menu runs it; the window it opens is a display-less one that
// keeps the table. KIND is the operation (dtdoPairwiseDist, dtdoOverallMean, dtdoWithinGroupMean,
// dtdoBetweenGroupMean, dtdoNetGroupMean, dtdoAvgDiversityWithinSubPops,
// dtdoAvgDiversityForEntirePop, dtdoInterPopDiversity, dtdoPropOfInterPopDiversity,
// dtdoSelectionZTest, dtdoSelectionExactTest); each OPTION is an option row "Name=Value".
//
// Prints "Caption", "Title" and "Values" lines (the window caption, the data title, the value
// names), a header line with the column headers, then one line per row: its label ("1. name
// {group}"), TAB, the cells at the precision (the window's first choice, or --precision N), "n/c"
// where not computable, empty where the grid leaves a cell empty.
// --average prints the Average menu's result instead: "Overall" and the mean, or one line per
// group (name, TAB, its within mean, or its between means to the groups before it), 15
// significant digits, "n/c" where not computable.
// --export prints the lines of the export (text, own, csv) or writes the workbook (xlsx, xls, ods)
// to --out FILE; +pairs a list of pairs, +upper the upper-right triangle, +se with standard errors,
// +opposite standard errors on the other side (else in the value's cell).
#include <ostream>

#include "analysis/options/MProcessPack.h"
#include "bench/RunCommandHost.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "dispatch/MD_DisplayMatrix.h"
#if ORVA_RUN_HTML_TEXT
#include "ui/core/MQtHtmlToText.h"
#endif

namespace orva::run {
namespace {

const char* const KDistResultUsage =
    "FILE KIND [--average overall|within|between|net] [--export text|own|csv|xlsx|xls|ods[+pairs][+upper][+se]"
    "[+opposite]] [--precision N] [--out FILE] OPTION...";

// The request of the Distances menu for an operation.
void RequestOf(TDistTreeDlgOption kind, TProcessPack& request) {
  switch (kind) {
    case dtdoSelectionZTest: request.AddProcessType(ppZtest); return;
    case dtdoSelectionExactTest: request.AddProcessType(ppFisherExact); return;
    default: break;
  }
  request.AddProcessType(ppDistEst);
  switch (kind) {
    case dtdoPairwiseDist: request.AddProcessType(ppPairTaxa); return;
    case dtdoOverallMean: request.AddProcessType(ppOverallMean); return;
    case dtdoWithinGroupMean: request.AddProcessType(ppWithinGpAvg); return;
    case dtdoBetweenGroupMean: request.AddProcessType(ppBetweenGpAvg); return;
    case dtdoNetGroupMean: request.AddProcessType(ppNetBetweenGpAvg); return;
    case dtdoAvgDiversityWithinSubPops: request.AddProcessType(ppAvgInSubPops); return;
    case dtdoAvgDiversityForEntirePop: request.AddProcessType(ppAvgOverallPops); return;
    case dtdoInterPopDiversity: request.AddProcessType(ppInterPopDiversity); return;
    case dtdoPropOfInterPopDiversity: request.AddProcessType(ppPorportionInterDiversity); return;
    default: throw EOrvaError(std::string(DistTreeDlgOptionName(kind)) + " has no distance table.");
  }
}

TDistTreeDlgOption KindOf(const std::string& name) {
  for (TDistTreeDlgOption k :
       {dtdoPairwiseDist, dtdoOverallMean, dtdoWithinGroupMean, dtdoBetweenGroupMean, dtdoNetGroupMean,
        dtdoAvgDiversityWithinSubPops, dtdoAvgDiversityForEntirePop, dtdoInterPopDiversity,
        dtdoPropOfInterPopDiversity, dtdoSelectionZTest, dtdoSelectionExactTest})
    if (name == DistTreeDlgOptionName(k)) return k;
  throw EOrvaError("Unknown KIND \"" + name + "\"; use dtdoPairwiseDist, ..., dtdoSelectionExactTest.");
}

std::string Mean(double v) { return v <= InvalidDistance ? "n/c" : FloatToStrGeneral(v, 15); }

void PrintAverage(const TD_DisplayMatrix& d, const std::string& kind, std::ostream& out) {
  if (kind == "overall") {
    out << "Overall\t" << Mean(d.GetOverallAverage()) << '\n';
    return;
  }
  const TDistType k = kind == "within"    ? gdWithinGroupMean
                      : kind == "between" ? gdBetweenGroupMean
                      : kind == "net"     ? gdNetGroupMean
                                          : throw EOrvaError("--average takes overall, within, between or net.");
  const TGroupAverages a = d.GetGroupAverages(k);
  for (std::size_t g = 0; g < a.GroupNames.size(); ++g) {
    out << a.GroupNames[g];
    if (k == gdWithinGroupMean) out << '\t' << Mean(a.Within[g]);
    else
      for (std::size_t h = 0; h < g; ++h) out << '\t' << Mean(a.Between[g][h]);
    out << '\n';
  }
}

TDistExportOptions ExportOptions(const std::string& spec, int precision, const std::string& outFile) {
  const TStringList parts = SplitStrOnChar(spec, '+', true);
  if (parts.empty()) throw EOrvaError("--export needs a format.");
  TDistExportOptions o;
  const std::string& f = parts[0];
  o.OutputFormat = f == "xlsx" ? ofXlsx : f == "xls" ? ofXls : f == "ods" ? ofOds : f == "csv" ? ofCsv
                 : f == "text" ? ofText : f == "own" ? ofOwnData
                               : throw EOrvaError("Unknown export format \"" + f + "\"; use text, own, csv, xlsx, xls or ods.");
  o.IsColumnFormat = false;
  o.IsLowerLeft = true;
  o.OppositeSides = false;
  for (std::size_t k = 1; k < parts.size(); ++k) {
    if (parts[k] == "pairs") o.IsColumnFormat = true;
    else if (parts[k] == "upper") o.IsLowerLeft = false;
    else if (parts[k] == "se") o.ExportStdErr = true;
    else if (parts[k] == "opposite") o.OppositeSides = true;
    else throw EOrvaError("Unknown export flag \"" + parts[k] + "\"; use pairs, upper, se or opposite.");
  }
  o.Precision = precision;
  // The window never lets negative values through: they are written as not computable.
  o.AllowNegative = false;
  o.FileName = outFile;
  if (o.OutputFormat <= ofOds && outFile.empty()) throw EOrvaError("A workbook export needs --out FILE.");
  return o;
}

int RunDistResult(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  TOpenAnswers answers = TakeOpenAnswers(args);
  const std::string usage = std::string("usage: orva_run distresult ") + KDistResultUsage;
  std::string average, exportSpec, outFile;
  int precision = -1;
  std::vector<std::string> words, rows;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw EOrvaError(a + " needs a value.");
      return args[++i];
    };
    if (a == "--average") average = value();
    else if (a == "--export") exportSpec = value();
    else if (a == "--out") outFile = value();
    else if (a == "--precision") {
      if (!TryStrToInt(value(), precision) || precision < 0 || precision > 10)
        throw EOrvaError("--precision takes a whole number from 0 to 10.");
    } else if (IsOptionRow(a) && words.size() >= 2) rows.push_back(a);
    else words.push_back(a);
  }
  if (words.size() != 2) throw EOrvaError(usage);
  const TDistTreeDlgOption kind = KindOf(words[1]);
  CodingAnswers(rows, answers);
  OpenActiveData(words[0], answers);

  TProcessPack request;
  RequestOf(kind, request);
  TRunnerCommandHost host;
  host.DataFileName = words[0];
  host.DataTitle = words[0];
  host.Choices = OptionChoices(rows);
  // The runner's windows keep the table the processor shows.
  ShownDistanceTable() = {};
  host.Perform(request);
  const TShownDistanceTable shown = ShownDistanceTable();
  if (!shown.Data) host.RaiseFirstError("The analysis showed no table.");
  const TD_DisplayMatrix& d = *shown.Data;
  if (precision < 0) precision = InitialDisplayPrecision(d.MinAbsValue());
  if (!average.empty()) {
    PrintAverage(d, average, out);
  } else if (!exportSpec.empty()) {
#if ORVA_RUN_HTML_TEXT
    // The caption goes into exports as the windows' text of it.
    InstallOffscreenHtmlToText();
#endif
    for (const std::string& line : d.ExportMatrix(ExportOptions(exportSpec, precision, outFile))) out << line << '\n';
  } else {
    PrintDistanceTable(d, shown.Caption, precision, out);
  }
  return 0;
}

}  // namespace

TVerb DistResultVerb() { return {"distresult", KDistResultUsage, RunDistResult}; }

}  // namespace orva::run
