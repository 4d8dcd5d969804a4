#pragma once
// The Sequence Data Explorer's tables and texts that need no window: which actions are enabled,
// the export page's preset script and the reader of its reply, the save names of the export
// formats, the row-range prompt, and the Diagnose query lines.

#include <string>
#include <vector>

#include "data/MSeqExportOptions.h"

namespace orva {

// What decides the actions' states.
struct TExplorerActionInput {
  bool IsNuc = false;
  bool IsCoding = false;
  bool Translated = false;
  bool HasSearchResults = false;
  bool DeveloperMode = false;
  bool operator==(const TExplorerActionInput&) const = default;
};

struct TExplorerActionStates {
  bool Translate = false;  // also Select Code Table
  bool TranslateChecked = false;
  bool CodonHighlights = false;  // 0-, 2- and 4-fold, and Codon Usage
  bool NucStatistics = false;    // Nucleotide Composition and the pair frequencies
  bool AminoComposition = false;
  bool ExportSearchResults = false;
  bool ExportSearchResultsVisible = false;  // and the other developer-mode items
  bool PercentHomologyVisible = false;
  bool operator==(const TExplorerActionStates&) const = default;
};
TExplorerActionStates ExplorerActionStates(const TExplorerActionInput& in);

// Extension and save-dialog filter of an export format code (0-10).
struct TExportFileKind {
  std::string Extension;
  std::string Filter;
};
TExportFileKind ExportFileKind(int formatCode);
// The name the save prompt offers (folder dropped, extension replaced) and the name a confirmed
// choice becomes (extension replaced); the overwrite question is asked about the latter.
std::string ProposedExportName(const std::string& fileName, int formatCode);
std::string ConfirmedExportName(const std::string& chosen, int formatCode);
// A session name gets ".qdsx" unless it ends with it.
std::string SessionFileName(const std::string& chosen);
std::string ProposedSessionName(const std::string& dataFileName);
// The statistics output format code (6 .xlsx, 5 .xls, 7 ODS, 8 CSV, 9 text) of an output choice
// (TStatOutput); raises "Invalid export type" for none.
int StatOutputFormatCode(int statOutput);

// The preset script of the export page.
struct TExportPreset {
  std::string Title;
  std::string Description;
  bool NucData = false;      // nucleotide data not shown translated
  bool ChooseBases = false;  // protein-coding nucleotide data not shown translated
  bool HasHighlightedSites = false;
  std::string PresetFormat;  // "CSV (Comma Separated Values)", ... from a toolbar button; empty for none
};
std::string ExportPresetScript(const TExportPreset& preset);

// Reads the twelve values of the export page. Raises the text of argument 0 when it holds
// "RENDER_PROCESS_ERROR", "Invalid export format: " + name, and a message for a sites-per-line
// value that is not a whole number.
TSeqExportOptions ReadExportReply(const std::vector<std::string>& args, bool nucData, bool chooseBases);
// "sequence_data" for a blank title, else the data file's name.
std::string ExportProposedName(const std::string& title, const std::string& dataFileName);

// The range prompt "ex. 1-10": true with 1 <= First <= Last <= NoOfTaxa.
bool ParseRowRange(const std::string& answer, int noOfTaxa, int& first, int& last);
std::string InvalidRangeMessage();

// Diagnose: the residue of a menu caption ("A (Alanine)" gives "A"; "All" stays) and the query
// lines for it at 1-based Site. An accession is used only when it is letters, digits, '_', '.'
// and '-', not starting with '.'; RequireAccession raises naming it otherwise.
std::string DiagnoseResidue(const std::string& caption);
const std::vector<std::string>& DiagnoseMenuCaptions();
bool IsSafeAccession(const std::string& accession);
void RequireAccession(const std::string& accession);
std::vector<std::string> DiagnoseQueryLines(const std::string& proteinAccession, int site, const std::string& residue);
std::string DiagnoseQueryFileName(const std::string& nucAccession, int site, int n);

// JumpToSite's site, clamped to 1 ... NoOfSites.
int ClampedSite(int site, int noOfSites);

}  // namespace orva

namespace orva {
class TExportSeqDataThread;
// After the export thread ended: a failed export raises its message and leaves no file; a
// spreadsheet format saves the thread's workbook; a file that is then missing raises "Failed to
// generate sequence data export file".
void FinishSeqDataExport(TExportSeqDataThread& thread);
}  // namespace orva
