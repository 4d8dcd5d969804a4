#pragma once
// The sequence data export writer: the used taxa and the exported sites of the active sequence
// data written in the own format, NEXUS (two dialects), PHYLIP, FASTA, plain text or a workbook.
// TD_InputSeqData::ExportData runs it. Text files go to a temporary file that replaces the target
// only when complete, so a stopped or failed export leaves no partial file.

#include <string>
#include <vector>

namespace orva {

class TD_InputSeqData;
class TExcelWrite;
class TSeqExportOptions;

class TSeqDataWriter {
 public:
  TSeqDataWriter(const TD_InputSeqData& data, const TSeqExportOptions& options);

  // The site (a codon while shown translated) passes the options' site choices.
  bool IsSiteExported(int site) const;
  // The display row's name as written: "TX" + row when names are hidden, the shown group, species
  // and population names as "_{...}", blanks as '_', NEXUS special characters replaced for PAUP 4.
  std::string GetExportTaxonName(int row) const;
  static std::string ReplaceNexusSpecialChars(const std::string& name);

  // Writes FileName, or fills Workbook (or a workbook of its own) for a spreadsheet format.
  // False when the user stopped it through the data's OnProgress. Lines is emptied.
  bool Write(const std::string& fileName, std::vector<std::string>& lines, TExcelWrite* workbook);

 private:
  struct TStretch {
    int First = 0, Last = 0;  // indexes into FSites, inclusive
  };
  void Prepare();
  void CheckNames();
  void WriteHeader(std::vector<std::string>& out) const;
  void WriteWorkbookInfo(TExcelWrite& book) const;
  void WriteStretchText(const TStretch& s, bool firstStretch, std::vector<std::string>& out);
  void WriteStretchWorkbook(const TStretch& s, TExcelWrite& book);
  void DomainChange(int stretchFirstSite, std::vector<std::string>* out, TExcelWrite* book);
  void ReportRow();
  char ResidueAt(int rowIndex, int site) const;
  bool BlankAfter(int column, int site) const;
  std::string SiteNumberLine(const TStretch& s, int from, int to, int digit, int digits, int indent) const;

  const TD_InputSeqData& FData;
  const TSeqExportOptions& FOptions;
  int FFormat;
  bool FNexus, FCodonWise, FUseIden, FLabels, FBreakOnDomain;
  int FSitesPerLine = 80;
  int FNameWidth = 0;
  std::vector<int> FRows;          // used display rows
  std::vector<std::string> FNames;  // their written names
  std::vector<int> FSites;         // exported sites
  std::vector<const char*> FSeqs;  // residues of FRows
  const char* FReference = nullptr;
  const void* FCurDomain = nullptr;
  long long FRowsDone = 0, FRowsTotal = 1;
};

}  // namespace orva
