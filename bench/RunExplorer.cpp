// The Sequence Data Explorer's state without its window, on a file opened as the program opens it:
//   explorer FILE [--coding] [--translated] [--code NAME] [--highlight CLASS] [--motif MOTIF]
//            [--site N] [--recode NAME] [--rows]
//     prints status texts 0-2 for site N (1-based, default 1), the highlighted sites as 1-based
//     ranges and, with --motif, per displayed taxon its name, TAB and the ranges of the cells the
//     grid marks. CLASS: conserved, variable, parsim, singleton, 0fold, 2fold, 4fold, coverage=N,
//     cpg=N. --recode gives the data another genetic code afterwards, as the code-table command
//     does; --rows prints each displayed row's name, TAB and its residues as shown.
//   exportanswer FILE OUT V0 ... V11 [--highlight CLASS]
//     reads the twelve values of the export page as the explorer does and writes the export to OUT
//     (its extension made the format's), then prints the file written.
#include <iostream>
#include <memory>
#include <ostream>

#include "bench/RunCommandHost.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MCodeTables.h"
#include "core/MNumberFormat.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/MVS_SeqDataExplorer.h"
#include "dispatch/MVS_SeqDataExplorerCells.h"
#include "dispatch/MToolThreadLaunchers.h"
#include "dispatch/MVS_SeqDataExplorerReplies.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "fileio/MSeqDataExport.h"

namespace orva::run {

namespace {

// The explorer's state installed for the verb's lifetime.
class TInstalledExplorerState {
 public:
  TInstalledExplorerState() : FPrevious(SetSeqDisplayState(&State)) {}
  ~TInstalledExplorerState() { SetSeqDisplayState(FPrevious); }
  TInstalledExplorerState(const TInstalledExplorerState&) = delete;
  TInstalledExplorerState& operator=(const TInstalledExplorerState&) = delete;
  TVS_SeqDataExplorer State;

 private:
  ISeqDisplayState* FPrevious;
};

struct TExplorerArgs {
  std::vector<std::string> Positional;
  bool Translated = false;
  std::string Highlight;
  std::string Motif;
  std::string Recode;
  bool Rows = false;
  int Site = 1;
};

TExplorerArgs TakeExplorerArgs(std::vector<std::string>& args) {
  TExplorerArgs e;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw EOrvaError(a + " needs a value");
      return args[++i];
    };
    if (a == "--translated") e.Translated = true;
    else if (a == "--highlight") e.Highlight = value();
    else if (a == "--motif") e.Motif = value();
    else if (a == "--recode") e.Recode = value();
    else if (a == "--rows") e.Rows = true;
    else if (a == "--site") {
      const std::string v = value();
      if (!TryStrToInt(v, e.Site)) throw EOrvaError("--site needs a whole number, not \"" + v + "\"");
    } else e.Positional.push_back(a);
  }
  return e;
}

// "--code NAME" as the opening flags spell it.
std::vector<std::string> JoinCodeFlag(const std::vector<std::string>& given) {
  std::vector<std::string> args;
  for (size_t i = 0; i < given.size(); ++i)
    if (given[i] == "--code" && i + 1 < given.size()) args.push_back("--code=" + given[++i]);
    else args.push_back(given[i]);
  return args;
}

void HighlightByName(TD_InputSeqData& d, TVS_SeqDataExplorer& state, const std::string& name) {
  if (name.empty()) return;
  static const std::vector<std::pair<std::string, THighlightKind>> kNames = {
      {"conserved", hkConserved}, {"variable", hkVariable}, {"parsim", hkParsimInfo}, {"singleton", hkSingleton},
      {"0fold", hkZeroFold},      {"2fold", hkTwoFold},     {"4fold", hkFourFold}};
  for (const auto& [n, kind] : kNames)
    if (name == n) {
      ApplyHighlight(d, state, kind);
      return;
    }
  std::string key, value;
  int percent = 0;
  if (SplitOptionRow(name, key, value) && (key == "coverage" || key == "cpg") && TryStrToInt(value, percent) &&
      percent >= 1 && percent <= 100) {
    ApplyHighlight(d, state, key == "coverage" ? hkCoverage : hkCpG, percent);
    return;
  }
  throw EOrvaError("unknown highlight " + name);
}

std::string Ranges(const std::vector<int>& sites) {
  std::string out;
  for (size_t i = 0; i < sites.size();) {
    size_t j = i;
    while (j + 1 < sites.size() && sites[j + 1] == sites[j] + 1) ++j;
    if (!out.empty()) out += ",";
    out += std::to_string(sites[i] + 1);
    if (j > i) out += "-" + std::to_string(sites[j] + 1);
    i = j + 1;
  }
  return out;
}

// Opens File and prepares the explorer's state as the window's opening does.
TD_InputSeqData& OpenForExplorer(const std::string& file, const TOpenAnswers& answers, TVS_SeqDataExplorer& state,
                                 bool translated) {
  TD_InputSeqData& d = OpenActiveSeqData(file, answers);
  state.StatToText = true;
  state.UseAllSelected = true;
  state.Initialize(d);
  d.UpdateDispTaxaList();
  d.FirstSeq = d.DispTaxaList->Count() > 0 ? d.GetSequence(0) : nullptr;
  if (translated && d.IsNuc && d.IsCoding) {
    d.StaleAttrs |= StaleTranslation;
    try {
      if (!d.Translate()) d.Untranslate();
    } catch (const EOrvaError& e) {
      d.Untranslate();
      std::cerr << e.what() << "\n";
    }
    d.FirstSeq = d.DispTaxaList->Count() > 0 ? d.GetSequence(0) : nullptr;
  }
  d.RefreshSiteAttributes();
  return d;
}

// The opening flags and the verb's own, with Positional arguments exactly.
TExplorerArgs ParseExplorerCall(const std::vector<std::string>& given, TOpenAnswers& answers, size_t positional,
                                const std::string& usage) {
  std::vector<std::string> args = JoinCodeFlag(given);
  answers = TakeOpenAnswers(args);
  TExplorerArgs e = TakeExplorerArgs(args);
  if (e.Positional.size() != positional) throw EOrvaError("usage: orva_run " + usage);
  return e;
}

int Explorer(const std::vector<std::string>& given, std::ostream& out) {
  TOpenAnswers answers;
  const TExplorerArgs e = ParseExplorerCall(given, answers, 1, "explorer FILE [options]");
  TInstalledExplorerState installed;
  TVS_SeqDataExplorer& state = installed.State;
  TD_InputSeqData& d = OpenForExplorer(e.Positional[0], answers, state, e.Translated);
  if (!e.Recode.empty()) {
    std::string name, table;
    if (!FindCodeTable(e.Recode, name, table)) throw EOrvaError("no genetic code " + e.Recode);
    d.CodeTableName = name;
    d.SetCodeTable(table);
    state.ApplyGeneticCodeChange(d);
    d.FirstSeq = d.DispTaxaList->Count() > 0 ? d.GetSequence(0) : nullptr;
  }
  HighlightByName(d, state, e.Highlight);
  if (state.StatusText(1).empty()) state.SetStatusText(1, HighlightStatusText(d, state));
  ReportSite(d, state, 0, ClampedSite(e.Site, d.NoOfSites) - 1);
  for (int i = 0; i < 3; ++i) out << "status" << i << "\t" << state.StatusText(i) << "\n";
  out << "highlighted\t" << Ranges(HighlightedSites(d, state)) << "\n";
  if (e.Rows)
    for (int row = 0; row < d.DispTaxaList->Count(); ++row)
      out << d.GetTaxaName(row) << "\t" << std::string(d.GetSequence(row), static_cast<size_t>(d.NoOfSites)) << "\n";
  if (!e.Motif.empty()) {
    state.MotifText = e.Motif;
    for (int row = 0; row < d.DispTaxaList->Count(); ++row) {
      std::vector<int> marked;
      for (int s = 0; s < d.NoOfSites; ++s)
        if (ResidueCellLook(d, state, row, s, false, true).Back == kClYellow && CellInMotif(d, row, s, e.Motif))
          marked.push_back(s);
      out << d.GetTaxaName(row) << "\t" << Ranges(marked) << "\n";
    }
  }
  return 0;
}

int ExportAnswer(const std::vector<std::string>& given, std::ostream& out) {
  TOpenAnswers answers;
  const TExplorerArgs e = ParseExplorerCall(given, answers, 14, "exportanswer FILE OUT V0 ... V11 [--highlight CLASS]");
  TInstalledExplorerState installed;
  TVS_SeqDataExplorer& state = installed.State;
  TD_InputSeqData& d = OpenForExplorer(e.Positional[0], answers, state, e.Translated);
  HighlightByName(d, state, e.Highlight);
  const bool translated = d.IsShownTranslated();
  const std::vector<std::string> values(e.Positional.begin() + 2, e.Positional.end());
  auto options = std::make_unique<TSeqExportOptions>(ReadExportReply(values, d.IsNuc && !translated,
                                                                     d.IsNuc && d.IsCoding && !translated));
  const std::string file = ConfirmedExportName(e.Positional[1], options->ExportFormat);
  d.RefreshSiteAttributes();
  std::vector<std::string> lines;
  bool done = false;
  std::string failure;
  TRunnerCommandHost host;
  host.Launch([&] {
    LaunchExportSeqDataThread(d, std::move(options), file, lines, [&](TExportSeqDataThread& thread) {
      done = true;
      try {
        FinishSeqDataExport(thread);
      } catch (const std::exception& error) {
        failure = error.what();
      }
    });
  });
  if (!done) throw EOrvaError("The export did not run.");
  if (!failure.empty()) throw EOrvaError(failure);
  out << file << "\n";
  return 0;
}

}  // namespace

std::vector<TVerb> ExplorerVerbs() {
  return {{"explorer",
           "explorer FILE [--coding] [--translated] [--code NAME] [--highlight CLASS] [--motif MOTIF] [--site N]",
           Explorer},
          {"exportanswer", "exportanswer FILE OUT V0 ... V11 [--highlight CLASS]", ExportAnswer}};
}

}  // namespace orva::run
