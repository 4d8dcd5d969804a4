/*
 * Compares a motif with one sequence from one start site and turns the matches into a sorted,
 * padded text report. MatchMotif builds a result character by character with MotifBaseMatches.
 * SortSearchResults then orders pointers to the results, SearchResultRows turns them into export
 * fields, and SearchResultLines lays those out. The mismatch count is not stored but read back
 * from the '?' marks MatchMotif leaves in Match.
 */
#include "data/MMotifSearch.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/MTextCompare.h"

namespace orva {

namespace {

// The motif characters each nucleotide sequence character accepts; N accepts every character.
std::string_view AcceptedMotifChars(char seqChar) {
  switch (seqChar) {
    case '-': return "-";
    case 'A': return "A";
    case 'C': return "C";
    case 'G': return "G";
    case 'T': return "TU";
    case 'U': return "UT";
    case 'B': return "BTUCGYKS";
    case 'D': return "DATUGRKW";
    case 'H': return "HATUCYMW";
    case 'V': return "VACGRMS";
    case 'K': return "KTGU";
    case 'M': return "MAC";
    case 'R': return "RAG";
    case 'S': return "SCG";
    case 'W': return "WATU";
    case 'Y': return "YTCU";
    // An empty set makes the lookup fail, so a character not listed here matches nothing; N is
    // handled by the caller beforehand.
    default: return {};
  }
}

std::string PadRight(const std::string& s, size_t width) { return s.size() >= width ? s : s + std::string(width - s.size(), ' '); }

}  // namespace

bool MotifBaseMatches(char seqChar, char motifChar, bool plainEquality) {
  const char s = UpperAscii(seqChar);
  const char m = UpperAscii(motifChar);
  if (plainEquality) return s == m;
  if (s == 'N') return true;
  // The test has a direction: R in the sequence accepts A in the motif, but A in the sequence does
  // not accept R in the motif.
  return AcceptedMotifChars(s).find(m) != std::string_view::npos;
}

std::unique_ptr<TSearchResult> MatchMotif(const TMotifQuery& query, const char* sequence, int noOfSites,
                                          int startSite, const std::function<bool(int)>& siteUsed) {
  if (sequence == nullptr || startSite < 0) return nullptr;
  const int length = static_cast<int>(query.Motif.size());
  auto result = std::make_unique<TSearchResult>();
  int j = 0, gaps = 0, mismatches = 0;
  while (j < length) {
    // The position is the start plus motif characters consumed plus gaps passed. Motif ACG on A-CG
    // from site 0 visits sites 0 to 3, giving Raw "A-CG", Match "ACG" and one gap.
    const int site = startSite + j + gaps;
    if (site >= noOfSites) break;
    // An unused site ends the attempt even when it holds a gap, since this test comes before the
    // gap test.
    if (!siteUsed(site)) return nullptr;
    const char c = sequence[site];
    result->Raw += c;
    if (c == '-') {
      ++gaps;
      continue;
    }
    if (MotifBaseMatches(c, query.Motif[static_cast<size_t>(j)], query.PlainEquality)) {
      result->Match += query.Motif[static_cast<size_t>(j)];
    } else {
      if (++mismatches > query.MaxMismatches) return nullptr;
      result->Match += '?';
    }
    ++j;
  }
  // The sequence ended before the whole motif was placed, so a partial match is dropped.
  if (j < length) return nullptr;
  result->Site = startSite;
  // EndSite is one past the last site visited: 0 + 3 + 1 = 4 in the ACG example.
  result->EndSite = startSite + j + gaps;
  result->Query = query.Motif;
  return result;
}

void RemapSearchResultTaxa(std::vector<std::unique_ptr<TSearchResult>>& results, int fromSlot, int toSlot) {
  // Follows the same shift as TAllOtuInfo::Move. From slot 1 to slot 3, results at 1 go to 3, 2 to
  // 1 and 3 to 2, while 0 and 4 stay.
  for (auto& r : results) {
    int& s = r->Sequence;
    if (s == fromSlot)
      s = toSlot;
    else if (fromSlot < toSlot && s > fromSlot && s <= toSlot)
      --s;
    else if (fromSlot > toSlot && s >= toSlot && s < fromSlot)
      ++s;
  }
}

std::vector<TSearchResult*> SortSearchResults(const std::vector<std::unique_ptr<TSearchResult>>& results) {
  // The pointers are borrowed, so the results must outlive the returned list.
  std::vector<TSearchResult*> sorted;
  for (const auto& r : results) sorted.push_back(r.get());
  std::stable_sort(sorted.begin(), sorted.end(), [](const TSearchResult* a, const TSearchResult* b) {
    return a->Sequence != b->Sequence ? a->Sequence < b->Sequence : a->Site < b->Site;
  });
  return sorted;
}

int CountMismatches(const TSearchResult& result) {
  return static_cast<int>(std::count(result.Match.begin(), result.Match.end(), '?'));
}

std::vector<TSearchResultRow> SearchResultRows(const std::vector<TSearchResult*>& sorted,
                                               const std::function<std::string(int)>& taxonName) {
  std::vector<TSearchResultRow> rows;
  for (const TSearchResult* r : sorted)
    rows.push_back({taxonName(r->Sequence), r->Query, CountMismatches(*r), r->Match, r->Raw, r->Site + 1});
  return rows;
}

std::vector<std::string> SearchResultLines(const std::vector<TSearchResultRow>& rows, int nameWidth) {
  // The name column is kept at least as wide as its caption, so the header lines up.
  std::array<size_t, 5> width = {std::max<size_t>(static_cast<size_t>(std::max(0, nameWidth)), 13), 10, 9, 16, 8};
  std::vector<std::array<std::string, 6>> cells;
  // The widths must be settled over all rows before the first line is built. The last column is
  // not padded and has no width.
  for (const TSearchResultRow& r : rows) {
    cells.push_back({r.Name, r.Motif, std::to_string(r.Mismatches), r.Searched, r.Raw, std::to_string(r.Start)});
    for (size_t c = 0; c < width.size(); ++c) width[c] = std::max(width[c], cells.back()[c].size());
  }
  auto line = [&](const std::array<std::string, 6>& row, const char* separator) {
    std::string text;
    for (size_t c = 0; c < row.size(); ++c) {
      if (c > 0) text += separator;
      text += c < width.size() ? PadRight(row[c], width[c]) : row[c];
    }
    return text;
  };
  std::array<std::string, 6> header;
  std::copy(std::begin(kSearchResultCaptions), std::end(kSearchResultCaptions), header.begin());
  // Both separators are two characters long, which keeps the header above its columns.
  std::vector<std::string> lines = {"Search Results:", line(header, "  ")};
  for (const auto& row : cells) lines.push_back(line(row, ", "));
  return lines;
}

}  // namespace orva
