#pragma once
// Motif search over the active sequence data: matching a short residue string at one start site
// of one sequence, with ambiguity codes in the sequence, gaps inside the match and a number of
// mismatches allowed, and the report of the matches found.
//
// A result records the taxon slot of the matched sequence (not the display row), so it stays
// with its taxon when rows are shown in another order; RemapSearchResultTaxa follows the slots
// when a taxon moves.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/OrvaConsts.h"
#include "data/MSearchResultsBook.h"

namespace orva {

// Whether the sequence character accepts the motif character (both compared upper-cased): plain
// equality for protein data, else the nucleotide ambiguity sets of the sequence character.
bool MotifBaseMatches(char seqChar, char motifChar, bool plainEquality);

struct TMotifQuery {
  std::string Motif;
  int MaxMismatches = 0;
  bool PlainEquality = false;  // protein data, or coding data shown translated
};

// Walks Motif along Sequence (NoOfSites characters) from StartSite; a '-' in the sequence is a
// gap inside the match. SiteUsed says whether a site may take part. Returns the match, or null.
std::unique_ptr<TSearchResult> MatchMotif(const TMotifQuery& query, const char* sequence, int noOfSites,
                                          int startSite, const std::function<bool(int)>& siteUsed);

// Taxon slots after the taxon in slot From was taken out and put back at slot To.
void RemapSearchResultTaxa(std::vector<std::unique_ptr<TSearchResult>>& results, int fromSlot, int toSlot);

// By taxon slot, then start site.
std::vector<TSearchResult*> SortSearchResults(const std::vector<std::unique_ptr<TSearchResult>>& results);

// The number of mismatches of a result ('?' in its searched motif).
int CountMismatches(const TSearchResult& result);

// The exported fields of each result, in order; TaxonName gives the name of a slot.
std::vector<TSearchResultRow> SearchResultRows(const std::vector<TSearchResult*>& sorted,
                                               const std::function<std::string(int)>& taxonName);
// The text report: "Search Results:", the header and one line per result, the columns padded;
// NameWidth is the width of the name column.
std::vector<std::string> SearchResultLines(const std::vector<TSearchResultRow>& rows, int nameWidth);

}  // namespace orva
