#pragma once
// The genes and domains of a sequence data set as the genes/domains dialog shows and edits them:
// the records in display order (a gene followed by its domains; stand-alone domains anywhere),
// the count of independent sites, and every command of the dialog that changes them. Records stay
// owned by the data's TAllDomainInfo, which the site map points into: this list only orders them.
// Rows as the dialog's grid numbers them: 0 the header, 1..n the records, n + 1 the Independents.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orva {

class TAllDomainInfo;
class TAllSiteDomainMark;
class TDomainInfo;

// What the dialog's actions may do for the selected row.
struct TGeneDomainActions {
  bool AddGene = true, AddDomain = true, InsertGene = true, InsertDomain = true;
  bool AddDomainToGene = false;
  bool Delete = false;
};

class TGeneDomainList {
 public:
  // The properties editor as the list uses it: Show loads a record and shows the editor (true on
  // OK); Write then puts the editor's values into the record.
  struct TRecordEditor {
    std::function<bool(TDomainInfo& record)> Show;
    std::function<void(TDomainInfo& record)> Write;
  };

  TGeneDomainList(TAllDomainInfo& owner, TAllSiteDomainMark& marks, bool isNuc, bool isCoding);

  // Fills the list from the data's records (every one a domain; a domain with a gene name joins the
  // first gene of that exact name, made when missing). Errors are shown per record.
  void InitFromActiveData();

  const std::vector<TDomainInfo*>& Records() const { return FRecords; }
  int Count() const { return static_cast<int>(FRecords.size()); }
  int RowCount() const { return Count() + 2; }
  // The record of a grid row; null for the header and the Independents row.
  TDomainInfo* RecordOfRow(int row) const;
  int IndependentsRow() const { return Count() + 1; }
  int IndexOf(const TDomainInfo* record) const;
  bool IsNuc() const { return FIsNuc; }
  TAllSiteDomainMark& Marks() const { return FMarks; }
  int NoOfIndependentSites() const { return FNoOfIndependentSites; }
  int CountIndependentSites();

  std::string NextNewGeneName() const;
  std::string NextNewDomainName() const;
  // True only for protein-coding nucleotide data.
  bool DefaultIsCoding() const { return FIsNuc && FIsCoding; }

  // A record the caller made and whose sites it marked; a domain of a gene is already in its gene's
  // domain list and lands after them. Raises when that gene is not listed.
  TDomainInfo* AddDomainInfo(std::unique_ptr<TDomainInfo> record);
  // Takes Record out of the list and the data, leaving the site map alone; the caller frees it.
  std::unique_ptr<TDomainInfo> RemoveDomainInfo(TDomainInfo* record);
  // Frees Record's sites and Record itself.
  void DeleteDomainInfo(TDomainInfo* record);

  // The add and insert commands. SelectedRow is the grid's selected row. False with Message when
  // there is no independent site.
  bool AddGene(bool insert, int selectedRow, std::string& message);
  bool AddDomain(bool insert, int selectedRow, std::string& message);
  // The index at which an inserted record lands: before the selected gene (or the gene of the
  // selected domain) or stand-alone record; the end for the Independents row.
  int InsertionIndex(int selectedRow) const;
  // A new domain of the selected gene, edited first; false with Message when no gene is selected,
  // false without one when the editor was cancelled.
  bool AddDomainToGene(int selectedRow, const TRecordEditor& editor, std::string& message);
  // Deletes the record of the row (a gene with its domains). False for the header and Independents.
  bool DeleteRow(int row);
  // The question asked before DeleteRow.
  std::string DeleteQuestion(int row) const;

  // Edits Record with Edit; on OK applies the new values to the site map.
  bool EditRecord(TDomainInfo& record, const TRecordEditor& editor);
  // The site map after Record's values were changed by WriteValues.
  void ApplyEditedDomain(TDomainInfo& record, const std::function<void(TDomainInfo&)>& writeValues);
  // Gene's range over the base range and its domains; its sites marked, its domains' on top.
  void UpdateGeneSiteRange(TDomainInfo& gene, int baseFrom, int baseTo);

  // The picture clicks: a record's used flag (a gene's domains follow), the independent sites'.
  void ToggleUsed(TDomainInfo& record);
  void ToggleIndependentsUsed();
  // Closing is refused when nothing at all is used.
  bool CanClose() const;

  TGeneDomainActions Actions(int selectedRow) const;
  // The sample texts the grid's columns are sized to.
  std::vector<std::string> ColumnWidthTexts() const;
  int ColumnCount() const { return FIsNuc ? 9 : 7; }
  // The text of a cell (pictures aside): titles, names, sites, codon starts, the Independents.
  std::string CellText(int row, int col) const;
  // What the Site Labels page shows for a site: nothing for an independent site, the domain name
  // for a record without gene name, else gene name + "(" + domain name + ")".
  std::string SiteOwnerText(int site) const;
  // A key typed on the site-label grid at Site; true when the key was taken (the label may be
  // unchanged). Letters, digits, '_', '*', '+', '-' and blank; '_' and blank remove the label.
  bool TypeSiteLabel(int site, char key);

 private:
  TDomainInfo* FindOrCreateGene(TDomainInfo& domain);
  void AddDomainFromData(TDomainInfo& record);
  TDomainInfo* NewRecord(bool isGene);
  bool AddRecord(bool isGene, bool insert, int selectedRow, std::string& message);
  bool HasIndependentSite(bool isGene, std::string& message) const;
  void MarkRecordAndDomains(TDomainInfo& record);

  TAllDomainInfo& FOwner;
  TAllSiteDomainMark& FMarks;
  bool FIsNuc;
  bool FIsCoding;
  std::vector<TDomainInfo*> FRecords;
  int FNoOfIndependentSites = 0;
  bool FInitializing = false;
};

}  // namespace orva
