#pragma once
// What an export of the active sequence data writes: the format, the sites kept, codon positions,
// site numbers, interleaving, title and description. The export dialog fills it, the export writer
// (MSeqDataWriter) reads it and the background export (fileio/MSeqDataExport) runs the writer
// with it. It lives beside the writer so that the data layer can read it.

#include <cstdint>
#include <string>

namespace orva {

// Export format codes; their display names are the names the export dialog sends back.
enum TSeqExportFormat : std::uint8_t {
  efNexusPaup4 = 0,
  efNexusPaup3 = 1,
  efOwnFormat = 2,
  efFasta = 3,
  efPhylip = 4,
  efXls = 5,
  efXlsx = 6,
  efOds = 7,
  efCsv = 8,
  efText = 9,
};
inline constexpr int kNoOfSeqExportFormats = 10;

// "Nexus (PAUP 4.0)", ..., "Text".
std::string SeqExportFormatName(int format);
// The spreadsheet writer's output format (0 XLSX, 1 XLS, 2 ODS, 3 CSV) of a workbook format, else -1.
int SeqExportWorkbookKind(int format);

class TSeqExportOptions {
 public:
  TSeqExportOptions();

  std::uint8_t ExportFormat = 255;
  bool IsNucData = true;
  bool ChooseCodonPositions = false;
  bool ExcludeFirstPositions = false;
  bool ExcludeSecondPositions = false;
  bool ExcludeThirdPositions = false;
  bool ExcludeNoncodingSites = false;
  bool ExcludeMissingSites = false;
  bool ExcludeGapSites = false;
  bool SiteNumbersAtLineEnd = false;
  bool SiteNumbersForEachSite = false;
  bool Interleaved = true;
  bool IncludeHighlightedSites = true;
  bool IncludeUnhighlightedSites = true;
  // Exactly one is set by SetExportFormat (none for "Text").
  bool IsNexusPaup4 = false;
  bool IsNexusPaup3 = false;
  bool IsOwnFormat = false;
  bool IsPhylip = false;
  bool IsXls = false;
  bool IsXlsx = false;
  bool IsOds = false;
  bool IsCsv = false;
  bool IsFasta = false;
  bool CodonWise = false;
  std::int32_t SitesPerLine = 80;
  std::string Title;
  std::string Description;
  // A spreadsheet export saves its workbook itself; when clear the filled workbook is left to
  // the caller.
  bool SaveWorkbook = true;
  // Taxon names that become equal once the format has cleaned and shortened them are refused
  // with a message naming them; with this set they are made unique by a numbered ending instead.
  bool MakeNamesUnique = false;

  void SetExportFormat(std::uint8_t format);
  // The code of a display name, compared ignoring case; raises "Invalid export format: " + name.
  void SetFormatByName(const std::string& name);
  bool IsSpreadsheetFormat() const { return ExportFormat >= efXls && ExportFormat <= efCsv; }
};

// "&" first, then the double quote, "<" and ">" as XML entities (text of SVG tree images); the C0
// controls XML 1.0 forbids (all but tab, line feed and carriage return) become U+FFFD.
std::string EscapeXmlChars(const std::string& text);

}  // namespace orva
