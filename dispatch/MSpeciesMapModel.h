#pragma once
// The taxa-to-species map behind the mapping dialog: taxon names (read-only) and one species
// name per taxon, with the dialog's import, export, copy, paste, filling from taxa, search, the
// blank-species check and the species-name cleaning (with its backup to revert to).
//
// Grid coordinates: row 0 is the header, data row r (r >= 1) is taxon r-1; column 0 the taxa,
// column 1 the species.

#include <string>
#include <unordered_map>
#include <vector>

#include "core/MStringUtils.h"

namespace orva {

class TStringCleaner;

// The filters of one cleaning run, in the order they run.
struct TSpeciesCleanFilters {
  bool MaxTokensChecked = false;
  int MaxTokens = 2;
  bool StripNumericTokens = false;
  bool StripNonAlphaNumeric = false;
  bool StripText = false;
  std::string TextFilter;
  bool StripByRegex = false;
  std::string RegexFilter;
};
// What each filter reported (tokens removed; lines cut for the max-tokens filter).
struct TSpeciesCleanCounts {
  int MaxTokens = 0, Numeric = 0, NonAlphaNumeric = 0, Text = 0, Regex = 0;
  bool Any() const { return MaxTokens + Numeric + NonAlphaNumeric + Text + Regex > 0; }
};

// The check of the cleaning window's values before anything changes, in its order: the text, the
// regular expression, the token count (a positive integer). Returns the message (empty when the
// values are usable) and, in Field, which value is at fault (1 text, 2 regex, 3 count).
std::string CleanFilterInputError(bool StripText, const std::string& Text, bool StripByRegex, const std::string& Regex,
                                  bool MaxTokensChecked, const std::string& MaxTokensText, int& Field);
// The count of a token-count text ("0", "x" or "" give 0).
int ParseMaxTokens(const std::string& Text);

class TSpeciesMapModel {
 public:
  // Taxa := Names; as many empty species.
  void SetTaxaNames(const TStringList& Names);
  const TStringList& Taxa() const { return FTaxa; }
  const TStringList& Species() const { return FSpecies; }
  TStringList& Species() { return FSpecies; }
  int Count() const { return static_cast<int>(FTaxa.size()); }
  int RowCount() const { return Count() + 1; }
  // The text of a grid cell (header texts in row 0, empty beyond the last taxon).
  std::string CellText(int Col, int Row) const;
  // The species of data row Row (1-based); nothing outside.
  void SetSpeciesAt(int Row, const std::string& Text);

  // "taxon=species" for every taxon in order.
  const TStringList& GetSpeciesMap();

  // Import of a mapping file's text (UTF-8, else Latin-1): each line's name is cleaned as a taxon
  // name and trimmed and looked up among the taxa ignoring case; found, the taxon gets the
  // trimmed value (a later line wins). Blank lines are skipped. Returns the cleaned keys not
  // found, in file order. Raises "no key/value pairs found" when the text has no line.
  TStringList ImportText(const std::string& Text);
  // Reads and imports a file (raises when it cannot be read).
  TStringList ImportFile(const std::string& FileName);
  // The message for keys not found (empty when none): at most five, and the note when more.
  static std::string MissingKeysMessage(const TStringList& Missing);
  // The file text of the map: "taxon=species" lines ending in LF.
  std::string ExportText();
  // Writes ExportText through an atomic file.
  void ExportFile(const std::string& FileName);

  // The clipboard text of a selection (columns Left..Right, rows Top..Bottom): cells separated
  // by tabs, rows by CR LF, the whole trimmed. Empty for a negative Left or Top.
  std::string CopyText(int Left, int Top, int Right, int Bottom) const;
  enum class TPasteResult { Nothing, TaxaColumn, Pasted };
  // Paste of clipboard Text into the selection: refused in the taxon column; one line fills every
  // selected data row; several lines (split at CR LF, LF or CR) go down from the first selected
  // data row until the lines or the taxa run out.
  TPasteResult Paste(const std::string& Text, int Left, int Top, int Bottom);

  // Species names that are not blank (all rows, or data rows Top..Bottom of the grid).
  int CountNonBlankSpecies() const;
  int CountNonBlankSpecies(int Top, int Bottom) const;
  void FillAllFromTaxa();
  // Species := taxon over the data rows max(Top,1)..Bottom.
  void FillSelectedFromTaxa(int Top, int Bottom);
  // The data row (1-based) of the first species that is blank once trimmed; 0 when none.
  int FirstBlankSpeciesRow() const;

  // Search: Found moves to the next (Down) or previous hit and gives its cell; NotFound when a new
  // term has no hit (the message names the text); Silent for an empty text, or the same term
  // without hits again.
  enum class TSearchOutcome { Silent, NotFound, Found };
  TSearchOutcome Search(const std::string& Text, bool Down, int& Col, int& Row);
  static std::string NotFoundMessage(const std::string& Text);

  // Cleaning: the backup taken when cleaning starts, the rows chosen, and whether a filter changed
  // anything since.
  void BeginCleaning();
  TSpeciesCleanCounts ApplyCleanFilters(const TSpeciesCleanFilters& Filters, const std::vector<int>& Rows,
                                        TStringCleaner& Cleaner);
  void RevertSpeciesNames();
  // Done with Yes: the current names become the backup (Modified stays).
  void KeepCleanedNames();
  bool Modified() const { return FModified; }
  const TStringList& SpeciesBackup() const { return FBackup; }
  // The data rows (0-based) of a grid selection Top..Bottom; empty when it holds no data row.
  static std::vector<int> RowsOfSelection(int Top, int Bottom, int Count);

 private:
  TStringList FTaxa, FSpecies, FBackup, FMap;
  std::unordered_map<std::string, int> FTaxonIndex;  // lower-cased taxon -> first index
  struct THit {
    int Col, Row;
  };
  std::vector<THit> FHits;
  std::string FSearchTerm;
  int FSearchIndex = -1;
  bool FModified = false;
};

// Text of a file in UTF-8: as it is when it is valid UTF-8, else read as Latin-1.
std::string TextAsUtf8(std::string Text);

}  // namespace orva
