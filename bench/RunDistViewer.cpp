// Verbs of the distance data viewer and the taxa and groups dialog:
//   distviewer FILE [--precision N] [--only-used] [--unuse NAME]... [--sort input|name|group]
//              [--groups] [--overall] [--export V0 V1 V2 V3 V5 V6 [OUT]]
//       the viewer's grid as drawn: one line per displayed row, its name text, then a TAB before
//       each cell text of the lower triangle ("n/c" for a missing pair). --overall prints the
//       "&Overall" box instead; --export takes the export page's reply values (0 format, 1
//       layout, 2 side, 3 placement, 5 the Boolean, 6 the precision) and prints the lines, or
//       writes them (a workbook always) to OUT.
//   groups FILE [--import GRPFILE] [--export]
//       the taxa and groups dialog's tree filled from the data, GRPFILE applied as its import
//       does; prints taxon, group and outgroup flag (0 or 1) per taxon, TAB-separated, in the
//       collection's order, or with --export the lines of the group-file export.
#include <fstream>
#include <ostream>

#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "data/MD_InputDistData.h"
#include "data/MOtuInfo.h"
#include "dispatch/MTaxaGpsModel.h"
#include "dispatch/MVS_DistDataExplorer.h"
#include "dispatch/MVS_DistDataExplorerSession.h"

namespace orva::run {

namespace {

constexpr const char* kDistViewerUsage =
    "FILE [--precision N] [--only-used] [--unuse NAME]... [--sort input|name|group] [--groups] [--overall] "
    "[--export V0 V1 V2 V3 V5 V6 [OUT]]";

void WriteLines(const std::vector<std::string>& lines, const std::string& out) {
  std::ofstream f(out, std::ios::binary);
  for (const std::string& l : lines) f << l << "\n";
  if (!f) throw EOrvaError("cannot write " + out);
}

int DistViewer(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) throw EOrvaError(std::string("usage: orva_run distviewer ") + kDistViewerUsage);
  TDistExplorerSessions sessions;
  TVS_DistDataExplorer& state = sessions.NewState();
  TD_InputDistdata* d = OpenActiveData(args[0], TOpenAnswers()).Dist;
  if (d == nullptr) throw EOrvaError(args[0] + " holds sequences, not a distance matrix");
  // As the viewer starts: precision 4, all taxa shown.
  state.Precision = 4;
  state.ReadFromExplorer(*d->OtuInfos, false, false);
  bool overall = false;
  std::vector<std::string> reply;
  std::string exportOut;
  bool exporting = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw EOrvaError(a + " needs a value");
      return args[++i];
    };
    if (a == "--precision") {
      const std::string& v = next();
      if (!TryStrToInt(v, state.Precision) || state.Precision < 0 || state.Precision > kMaxDistPrecision)
        throw EOrvaError("--precision takes 0 to 10, not " + v);
    } else if (a == "--only-used") {
      state.SetShowOnlySelected(true);
    } else if (a == "--unuse") {
      const std::string& name = next();
      TOtuInfo* o = d->OtuInfos->GetOtuInfoByName(name);
      if (o == nullptr) throw EOrvaError("no taxon " + name);
      o->IsUsed = false;
    } else if (a == "--sort") {
      const std::string& v = next();
      if (v == "input") d->OtuInfos->SortByInputOrder();
      else if (v == "name") d->OtuInfos->SortByNameAsc();
      else if (v == "group") d->OtuInfos->SortByGroupAsc();
      else throw EOrvaError("--sort takes input, name or group, not " + v);
    } else if (a == "--groups") {
      state.DispGroupNames = true;
    } else if (a == "--overall") {
      overall = true;
    } else if (a == "--export") {
      exporting = true;
      for (int k = 0; k < 6; ++k) {
        reply.push_back(next());
        if (k == 3) reply.emplace_back();  // value 4 is not read
      }
      if (i + 1 < args.size() && !args[i + 1].starts_with("--")) exportOut = args[++i];
    } else {
      throw EOrvaError(std::string("usage: orva_run distviewer ") + kDistViewerUsage);
    }
  }
  d->UpdateDispTaxaList();
  state.NoOfUsedTaxa = d->OtuInfos->NoOfUsedOtus();
  if (overall) {
    out << DistOverallAverageText(*d, state.Precision) << "\n";
    return 0;
  }
  if (exporting) {
    TDistExportOptions o = DistDataExportOptionsFromReply(reply);
    o.Title = "Exported";
    const bool workbook = o.OutputFormat <= ofOds;
    if (workbook) {
      if (exportOut.empty()) throw EOrvaError("a workbook export needs OUT");
      o.FileName = exportOut;
    }
    const std::vector<std::string> lines = d->ExportData(o);
    if (workbook) return 0;
    if (!exportOut.empty()) WriteLines(lines, exportOut);
    else
      for (const std::string& l : lines) out << l << "\n";
    return 0;
  }
  const int rows = d->DispTaxaList->Count();
  std::string line;
  for (int r = 1; r <= rows; ++r) {
    line = DistNameCellText(*d, r, state.DispGroupNames);
    for (int c = 1; c < r; ++c) {
      bool missing = false;
      line += '\t';
      line += DistCellText(*d, r, c, state.Precision, missing);
    }
    out << line << "\n";
  }
  return 0;
}

int Groups(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.empty()) throw EOrvaError("usage: orva_run groups FILE [--import GRPFILE] [--export]");
  OpenActiveData(args[0], answers);
  TAllOtuInfo* otus = GetActiveOtuInfos();
  if (otus == nullptr) throw EOrvaError(args[0] + " holds no taxa");
  TTaxaGpsModel model;
  model.Initialize();
  bool exporting = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--import" && i + 1 < args.size()) model.ImportGroupLines(ReadGroupFileLines(args[++i]));
    else if (args[i] == "--export") exporting = true;
    else throw EOrvaError("usage: orva_run groups FILE [--import GRPFILE] [--export]");
  }
  if (exporting) {
    const std::vector<std::string> lines = model.ExportGroupLines();
    if (lines.empty()) throw EOrvaError(TTaxaGpsModel::kNoGroupsToExport);
    for (const std::string& l : lines) out << l << "\n";
    return 0;
  }
  for (int i = 0; i < otus->NoOfOtus(); ++i) {
    const TOtuInfo* o = otus->Otu(i);
    out << o->Name << '\t' << o->GroupName << '\t' << (o->IsOutgroup ? 1 : 0) << "\n";
  }
  return 0;
}

}  // namespace

std::vector<TVerb> DistViewerVerbs() {
  return {{"distviewer", kDistViewerUsage, DistViewer},
          {"groups", std::string("FILE [--import GRPFILE] [--export] ") + kOpenFlagsUsage, Groups}};
}

}  // namespace orva::run
