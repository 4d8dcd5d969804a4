#pragma once
// The workbook of motif-search results, kept apart from the search so that the search does not
// depend on the table writer.

#include <functional>
#include <string>
#include <vector>

namespace orva {

// One exported result: taxon name, user motif, mismatches, searched motif, sequence text and the
// 1-based start site.
struct TSearchResultRow {
  std::string Name;
  std::string Motif;
  int Mismatches = 0;
  std::string Searched;
  std::string Raw;
  int Start = 0;
};

inline const char* const kSearchResultCaptions[6] = {"Sequence Name", "User Motif", "K (ambig)",
                                                     "Searched Motif", "Curr Seq", "Start Location"};

// The sheet "Search Results" with a header row and one row per result, saved to FileName in
// OutputFormat (the table writer's codes). False when saving failed (the writer has said why).
bool SaveSearchResultsWorkbook(const std::vector<TSearchResultRow>& rows, const std::string& fileName,
                               int outputFormat, const std::function<void(int)>& progress);

}  // namespace orva
