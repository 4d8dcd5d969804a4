/*
 * Edits selected sequence text by copying it character by character into a new string.
 * Complementing goes through a table built at compile time, and spacing first strips old blanks
 * and digits, so text that is already grouped can be regrouped.
 */
#include "dispatch/MSequenceUtils.h"

#include <array>

#include "core/MStringUtils.h"

namespace orva {

namespace {

constexpr std::array<char, 256> MakeComplementTable() {
  std::array<char, 256> t{};
  // Starting from identity keeps N, gaps and line breaks unchanged.
  for (int i = 0; i < 256; ++i) t[i] = static_cast<char>(i);
  // U gives A but A gives T, so AUG comes out as CAT.
  t['A'] = 'T'; t['T'] = 'A'; t['C'] = 'G'; t['G'] = 'C'; t['U'] = 'A';
  t['a'] = 't'; t['t'] = 'a'; t['c'] = 'g'; t['g'] = 'c'; t['u'] = 'a';
  return t;
}

constexpr std::array<char, 256> kComplementOf = MakeComplementTable();

bool IsSpaceOrDigit(char c) { return c == ' ' || c == ',' || c == '\t' || (c >= '0' && c <= '9'); }

}  // namespace

std::string MergeSeqLines(std::string_view text) {
  const std::string t = Trim(text);
  std::string r;
  r.reserve(t.size());
  for (char c : t)
    if (c != '\r' && c != '\n') r.push_back(c);
  return r;
}

std::string RemoveSpacesDigits(std::string_view text) {
  const std::string t = Trim(text);
  std::string r;
  r.reserve(t.size());
  for (char c : t)
    if (!IsSpaceOrDigit(c)) r.push_back(c);
  return r;
}

std::string InsertSpacesEvery(std::string_view text, int every) {
  const std::string t = Trim(RemoveSpacesDigits(text));
  if (every <= 0) return t;
  std::string r;
  r.reserve(t.size() + t.size() / static_cast<size_t>(every) + 1);
  int count = 0;
  for (char c : t) {
    r.push_back(c);
    // Line breaks are copied but not counted, so a group can span two lines.
    if (c == '\r' || c == '\n') continue;
    // With every = 3, ACGTAC becomes "ACG TAC ", the last blank included.
    if (++count == every) {
      r.push_back(' ');
      count = 0;
    }
  }
  return r;
}

std::string ReverseComplementText(std::string_view text) {
  const std::string t = Trim(text);
  std::string r(t.size(), '\0');
  const size_t n = t.size();
  // Without the unsigned cast, bytes above 127 could index below the table.
  for (size_t i = 0; i < n; ++i) r[i] = kComplementOf[static_cast<unsigned char>(t[n - 1 - i])];
  // A reversed CR LF comes out as LF CR.
  for (size_t i = 0; i + 1 < n; ++i)
    if (r[i] == '\n' && r[i + 1] == '\r') {
      r[i] = '\r';
      r[i + 1] = '\n';
      // Steps past the LF just placed, so it is not paired with a CR that follows.
      ++i;
    }
  return r;
}

}  // namespace orva
