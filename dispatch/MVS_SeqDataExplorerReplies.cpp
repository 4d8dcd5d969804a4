/*
 * Translates between the explorer and its dialogs: it works out which actions are enabled, builds
 * the script that presets the export page, and turns the page's reply into export options. Format
 * codes link the parts, since the same code selects the file extension and filter and is what a
 * statistics output maps to. Typed row ranges, menu captions and accessions are checked or reduced
 * here before they are used. Most functions only compute from their arguments; FinishSeqDataExport
 * is the one that writes or deletes files. Input that cannot be used raises EOrvaError, except for
 * a row range, which is answered with false.
 */
#include "dispatch/MVS_SeqDataExplorerReplies.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"

namespace orva {

namespace {

// Lower case without hyphens or blanks, so "Only Un-highlighted Sites" reads as the page sends it
// and as older pages spelt it.
std::string Folded(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '-' && c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Replaces only the part from the last dot on, "a.b.fas" becoming "a.b.nex", and appends the
// extension when there is none.
std::string ReplaceExtension(const std::string& name, const std::string& extension) {
  std::filesystem::path p(name);
  p.replace_extension(extension);
  return p.string();
}

// Inserts the value as it stands into a quoted script string, so callers must pass it through
// EscapeJsString first.
std::string PresetValue(const std::string& id, const std::string& value) {
  return "$(\"#" + id + "\").val(\"" + value + "\");";
}

}  // namespace

TExplorerActionStates ExplorerActionStates(const TExplorerActionInput& in) {
  TExplorerActionStates s;
  const bool coding = in.IsNuc && in.IsCoding;
  // The translated flag counts only for coding nucleotide data, so a flag left set for other data
  // has no effect on the actions. NucStatistics and AminoComposition are exact opposites as a
  // result.
  const bool translated = coding && in.Translated;
  s.Translate = coding;
  s.TranslateChecked = translated;
  s.CodonHighlights = coding && !translated;
  s.NucStatistics = in.IsNuc && !translated;
  s.AminoComposition = translated || !in.IsNuc;
  s.ExportSearchResultsVisible = in.DeveloperMode;
  s.ExportSearchResults = in.DeveloperMode && in.HasSearchResults;
  s.PercentHomologyVisible = false;
  return s;
}

// Codes outside 2 to 9 fall back to Nexus, so this does not report an unknown code. The extensions
// carry their dot, as the name functions below expect.
TExportFileKind ExportFileKind(int formatCode) {
  static const std::string kNexus = "Paup-Nexus (*.nex)|*.nex|All files (.*)|*.*";
  switch (formatCode) {
    case 2: return {".orv", "ORVA file (*.orv)|*.orv|All files (*.*)|*.*"};
    case 3: return {".fas", "Fasta file (*.fas, *.fasta)|*.fasta; *.fas|All files (*.*)|*.*"};
    case 4: return {".phy", "Phylip file (*.phy)|*.Phy|All files (*.*)|*.*"};
    case 5: return {".xls", "Excel file (*.xlsx, *.xls)|*.xlsx;*.xls|All files (*.*)|*.*"};
    case 6: return {".xlsx", "Excel file (*.xlsx, *.xls)|*.xlsx;*.xls|All files (*.*)|*.*"};
    case 7: return {".ods", "Open/Libre Office file(*.ods)|*.ods|All files (*.*)|*.*"};
    case 8: return {".csv", "CSV file (*.csv)|*.csv|All files (*.*)|*.*"};
    case 9: return {".txt", "Text file (*.txt)|*.txt|All files (*.*)|*.*"};
    default: return {".nex", kNexus};
  }
}

// Drops the folder and swaps the extension: "/data/x.orv" with code 3 gives "x.fas".
std::string ProposedExportName(const std::string& fileName, int formatCode) {
  return ReplaceExtension(std::filesystem::path(fileName).filename().string(), ExportFileKind(formatCode).Extension);
}

// Unlike the proposal this keeps the folder, and it replaces whatever extension the user typed
// with that of the format.
std::string ConfirmedExportName(const std::string& chosen, int formatCode) {
  return ReplaceExtension(chosen, ExportFileKind(formatCode).Extension);
}

// Appends rather than replaces, so "x.orv" becomes "x.orv.qdsx" and the typed name stays whole.
std::string SessionFileName(const std::string& chosen) {
  return StrEndsWith(chosen, ".qdsx") ? chosen : chosen + ".qdsx";
}

std::string ProposedSessionName(const std::string& dataFileName) {
  // With no data file name the dialog gets a pattern instead of a name.
  if (Trim(dataFileName).empty()) return "*.qdsx";
  return ReplaceExtension(std::filesystem::path(dataFileName).filename().string(), ".qdsx");
}

// Takes TStatOutput values and returns ExportFileKind codes. The two orders differ: xlsx is output
// 0 but code 6, and xls is output 1 but code 5. The -1 of no choice ends in the exception.
int StatOutputFormatCode(int statOutput) {
  switch (statOutput) {
    case 0: return 6;
    case 1: return 5;
    case 2: return 7;
    case 3: return 8;
    case 4: return 9;
    default: throw EOrvaError("Invalid export type");
  }
}

std::string ExportPresetScript(const TExportPreset& p) {
  std::vector<std::string> lines;
  lines.push_back(PresetValue("seqdata_export_title", EscapeJsString(p.Title)));
  lines.push_back(PresetValue("seqdata_export_description", EscapeJsString(p.Description)));
  // The three flags are written only when true; otherwise the page keeps the value it already has.
  if (p.NucData) lines.push_back("$(\"#is_nuc_data\").val(\"true\")");
  if (p.ChooseBases) lines.push_back("$(\"#is_choose_bases\").val(\"true\")");
  if (p.HasHighlightedSites) lines.push_back("$(\"#has_highlighted_sites\").val(\"true\")");
  const std::string ids = "$(\"#first_position, #second_position, #third_position, #noncoding_positions\")";
  // The codon position boxes are usable only for nucleotide data where bases can be chosen, and
  // are disabled explicitly otherwise.
  lines.push_back(ids + (p.NucData && p.ChooseBases ? ".removeAttr(\"disabled\");" : ".attr(\"disabled\", \"disabled\");"));
  // Setting a value from script does not fire the change event, so it is triggered here to let the
  // page's handlers react to the preset format.
  if (!p.PresetFormat.empty())
    lines.push_back("$(\"#seqdata_export_format\").val(\"" + EscapeJsString(p.PresetFormat) + "\").trigger(\"change\");");
  if (!p.HasHighlightedSites) lines.push_back("$(\"#sites_to_include_box\").hide()");
  std::string script;
  // Some statements carry no semicolon, so the line break between them is what separates them.
  // Joining with blanks would make the script invalid.
  for (size_t i = 0; i < lines.size(); ++i) script += (i ? "\r\n" : "") + lines[i];
  return script;
}

// The reply is positional: title, description, format, sites per line, interleaving, site
// numbering, four codon position boxes, gap handling and site choice. Values past the twelfth are
// ignored.
TSeqExportOptions ReadExportReply(const std::vector<std::string>& args, bool nucData, bool chooseBases) {
  // Yields an empty string past the end, which lets the render error be looked for in the first
  // value before the count is checked; such a reply may be shorter than twelve.
  auto arg = [&args](size_t i) { return i < args.size() ? args[i] : std::string(); };
  if (arg(0).find("RENDER_PROCESS_ERROR") != std::string::npos) throw EOrvaError(arg(0));
  if (args.size() < 12)
    throw EOrvaError("The export options are incomplete: 12 values expected, " + std::to_string(args.size()) + " received.");
  TSeqExportOptions o;
  o.Title = arg(0);
  o.Description = arg(1);
  // Set before Interleaved is worked out below, since that step reads IsFasta.
  o.SetFormatByName(Trim(arg(2)));
  int perLine = 0;
  if (!TryStrToInt(Trim(arg(3)), perLine) || perLine < 1)
    throw EOrvaError("Sites per line must be a whole number above 0, not \"" + arg(3) + "\".");
  o.SitesPerLine = perLine;
  o.Interleaved = SameText(Trim(arg(4)), "true") && !o.IsFasta;
  // Any other text leaves both flags false, which means no site numbers.
  o.SiteNumbersForEachSite = SameText(arg(5), "for Each Site");
  o.SiteNumbersAtLineEnd = SameText(arg(5), "At The End Of Line");
  auto on = [&](size_t i) { return SameText(Trim(arg(i)), "true"); };
  // The page's boxes say what to include while the options say what to exclude, hence the
  // negation. Anything but "true" excludes the positions.
  o.ExcludeFirstPositions = !on(6);
  o.ExcludeSecondPositions = !on(7);
  o.ExcludeThirdPositions = !on(8);
  o.ExcludeNoncodingSites = !on(9);
  const std::string gaps = arg(10);
  // The combined choice sets both this flag and ExcludeGapSites, each single choice sets one of
  // them, and any other text excludes nothing.
  o.ExcludeMissingSites = SameText(gaps, "Exclude Sites With Missing/Ambiguous Data And Gaps") ||
                          SameText(gaps, "Exclude Sites With Missing/Ambiguous Data Only");
  o.ExcludeGapSites = SameText(gaps, "Exclude Sites With Missing/Ambiguous Data And Gaps") ||
                      SameText(gaps, "Exclude Sites With Alignment Gaps Only");
  const std::string sites = Folded(arg(11));
  // Each "only" choice turns off the opposite group. An unrecognised text keeps both, so no sites
  // are dropped by accident.
  o.IncludeHighlightedSites = sites != "onlyunhighlightedsites";
  o.IncludeUnhighlightedSites = sites != "onlyhighlightedsites";
  o.IsNucData = nucData;
  o.ChooseCodonPositions = chooseBases;
  return o;
}

std::string ExportProposedName(const std::string& title, const std::string& dataFileName) {
  return Trim(title).empty() ? "sequence_data" : dataFileName;
}

// "5" gives rows 5 to 5 and " 3 - 7 " gives 3 to 7, while "7-3" or an end beyond the number of
// taxa is refused. First and last are written only on success, so the caller's values survive a
// bad answer. With no taxa each answer fails.
bool ParseRowRange(const std::string& answer, int noOfTaxa, int& first, int& last) {
  const std::string a = Trim(answer);
  const size_t dash = a.find('-');
  // Without a dash the position is npos, and substr then takes the whole answer.
  const std::string left = Trim(a.substr(0, dash));
  const std::string right = dash == std::string::npos ? left : Trim(a.substr(dash + 1));
  int f = 0, l = 0;
  if (!TryStrToInt(left, f) || !TryStrToInt(right, l)) return false;
  if (f < 1 || f > l || l > noOfTaxa) return false;
  first = f;
  last = l;
  return true;
}

std::string InvalidRangeMessage() {
  return "Invalid row or range.  \r\n\r\nFor a single row, type the row number (listed next to the taxa name).\r\n"
         "For a range, type the first row, a dash (-), then the end row. ex. 1-10";
}

// Each residue caption must start with its one-letter code and hold a parenthesis, because
// DiagnoseResidue relies on both; "All" has none and passes through whole.
const std::vector<std::string>& DiagnoseMenuCaptions() {
  static const std::vector<std::string> kCaptions = {
      "All",           "A (Alanine)",    "R (Arginine)",    "N (Asparagine)", "D (Aspartic Acid)", "C (Cysteine)",
      "Q (Glutamine)", "E (Glutamic Acid)", "G (Glycine)",  "H (Histidine)",  "I (Isoleucine)",    "L (Leucine)",
      "K (Lysine)",    "M (Methionine)", "F (Phenylalanine)", "P (Proline)", "S (Serine)",        "T (Threonine)",
      "W (Tryptophan)", "Y (Tyrosine)",  "V (Valine)"};
  return kCaptions;
}

std::string DiagnoseResidue(const std::string& caption) {
  std::string c;
  // Accelerator marks go first, otherwise "&A (Alanine)" would yield "&" instead of "A", and
  // "A&ll" would not equal the "All" that DiagnoseQueryLines tests for.
  for (char ch : caption)
    if (ch != '&') c += ch;
  return c.find('(') != std::string::npos ? c.substr(0, 1) : c;
}

// The accession becomes part of a file name and of a blank-separated query line, so separators,
// blanks and a leading dot are refused. The cast to unsigned char is needed because isalnum is
// undefined for negative values.
bool IsSafeAccession(const std::string& accession) {
  if (accession.empty() || accession[0] == '.') return false;
  return std::all_of(accession.begin(), accession.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
  });
}

void RequireAccession(const std::string& accession) {
  if (!IsSafeAccession(accession))
    throw EOrvaError("the accession \"" + accession + "\" holds characters other than letters, digits, '_', '.' and '-'");
}

// One line per residue in the form "accession site residue". "All" expands to twenty lines with
// the same head; any other residue is written as given.
std::vector<std::string> DiagnoseQueryLines(const std::string& proteinAccession, int site, const std::string& residue) {
  RequireAccession(proteinAccession);
  static const std::string kAll = "ACDEFGHIKLMNPQRSTVWY";
  std::vector<std::string> lines;
  const std::string head = proteinAccession + " " + std::to_string(site) + " ";
  if (residue == "All")
    for (char r : kAll) lines.push_back(head + r);
  else
    lines.push_back(head + residue);
  return lines;
}

// Accession "NM_1", site 10 and n 2 give "NM_1_10_2_result.xml".
std::string DiagnoseQueryFileName(const std::string& nucAccession, int site, int n) {
  RequireAccession(nucAccession);
  return nucAccession + "_" + std::to_string(site) + "_" + std::to_string(n) + "_result.xml";
}

// The inner max keeps the bounds ordered for data without sites, where the result is 1.
int ClampedSite(int site, int noOfSites) { return std::clamp(site, 1, std::max(1, noOfSites)); }

}  // namespace orva

#include "core/spreadsheet/MExcelWrite.h"
#include "fileio/MSeqDataExport.h"

namespace orva {

// Settles an export after the thread's run: a failed one is cleaned up and reported, and a
// workbook format is saved only now from the workbook the thread holds.
void FinishSeqDataExport(TExportSeqDataThread& thread) {
  const std::string& file = thread.FileName();
  std::error_code ec;
  if (!thread.IsSuccess()) {
    // Removes a partly written file. The error_code form does not throw, so a failed removal
    // cannot hide the export's own messages.
    std::filesystem::remove(file, ec);
    std::string message;
    for (const std::string& m : thread.Messages()) message += (message.empty() ? "" : "\n") + m;
    throw EOrvaError(message.empty() ? "the export was stopped" : message);
  }
  const int kind = SeqExportWorkbookKind(thread.Options().ExportFormat);
  if (kind >= 0 && thread.Workbook() != nullptr) thread.Workbook()->SaveFile(file, kind, false);
  // Comes after the save so that it covers workbook and text formats alike; a missing file is
  // treated as a failure even though the thread reported success.
  if (!std::filesystem::exists(file, ec)) throw EOrvaError("Failed to generate sequence data export file");
}

}  // namespace orva
