/*
 * Answers lookups of genetic codes from the lines of a tables file, with four built-in codes
 * behind them. The functions without a text argument read the file and pass its text to their "In"
 * counterparts, which do the parsing. Failures travel as exceptions inside this code and end in a
 * catch: a failed read becomes an empty text, and an empty text or a bad index becomes the
 * built-in answer. Nothing is cached between calls, so an index is only meaningful against the
 * same text.
 */
#include "core/MCodeTables.h"

#include <array>
#include <fstream>
#include <iterator>

#include "core/MErrorMessages.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"

namespace orva {

namespace {

// Table follows the 16*b1 + 4*b2 + b3 order: TGA is 16*0 + 4*3 + 2 = 14, which holds '*' in the
// standard code and 'W' in the other three.
struct TBuiltInCode {
  std::string_view Name;
  std::string_view Table;
};

// Stand-ins for an unreadable tables file (names with '_', yeast before invertebrate).
constexpr std::array<TBuiltInCode, 4> kFallbackCodes{{
    {"Standard", "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"},
    {"Vertebrate_Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG"},
    {"Yeast_Mitochondrial", "FFLLSSSSYY**CCWWTTTTPPPPHHQQRRRRIIMMTTTTNNKKSSRRVVVVAAAADDEEGGGG"},
    {"Invertebrate_Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSSSVVVVAAAADDEEGGGG"},
}};

std::string FallbackName(int index) {
  return index >= 0 && index < static_cast<int>(kFallbackCodes.size())
             ? std::string(kFallbackCodes[index].Name)
             : std::string();
}

std::string FallbackTable(int index) {
  return index >= 0 && index < static_cast<int>(kFallbackCodes.size())
             ? std::string(kFallbackCodes[index].Table)
             : std::string();
}

std::string NameOfLine(std::string_view line) {
  const size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string() : std::string(line.substr(0, eq));
}

// An empty list has to raise here, since the exception is what sends the callers to their built-in
// answer.
TStringList LinesOrFail(std::string_view fileText, const char* emptyMessage) {
  TStringList lines = SplitLines(fileText);
  if (lines.empty()) RaiseErrorMessage(HC_Unexpected_Error, emptyMessage);
  return lines;
}

// The reference points into Lines, so it must be used or copied while that list lives;
// CodeTableNameIn copies the name within the same expression.
const std::string& LineAt(const TStringList& lines, int index) {
  if (index < 0 || index >= static_cast<int>(lines.size()))
    RaiseErrorMessage(HC_Unexpected_Error, "List index out of bounds (" + std::to_string(index) + ")");
  return lines[index];
}

// The file's text; raises when it can't be resolved or read.
std::string ReadCodeTablesFile() {
  const std::string path = GetPrivateFile(std::string(CodeTablesFileName), true);
  std::ifstream in(path, std::ios::binary);
  if (!in) RaiseErrorMessage(HC_Unexpected_Error, "Unable to read " + path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) RaiseErrorMessage(HC_Unexpected_Error, "Unable to read " + path);
  return text;
}

// Each lookup reads the file anew; any failure while resolving, extracting or reading it leaves
// an empty text, which the lookups answer from the built-in codes.
std::string CodeTablesFileTextOrEmpty() {
  try {
    return ReadCodeTablesFile();
  } catch (...) {
    return std::string();
  }
}

}  // namespace

std::string GetStandardCodeTable() { return std::string(kFallbackCodes[0].Table); }

// Counts lines, not valid entries: a line without '=' still takes an index, so later codes keep
// their positions.
int CodeTableCountIn(std::string_view fileText) {
  try {
    return static_cast<int>(LinesOrFail(fileText, "codetables files missing").size());
  } catch (...) {
    return static_cast<int>(kFallbackCodes.size());
  }
}

std::string CodeTableNameIn(std::string_view fileText, int index) {
  try {
    return NameOfLine(LineAt(LinesOrFail(fileText, "Code Tables files missing"), index));
  } catch (...) {
    return FallbackName(index);
  }
}

std::string CodeTableIn(std::string_view fileText, int index) {
  try {
    const TStringList lines = LinesOrFail(fileText, "Code Tables files missing");
    const std::string name = NameOfLine(LineAt(lines, index));
    // Looked up through the line's name: of two lines with one name, the first one's table. A
    // line without '=' has no name to match ("\n" can't occur inside a line).
    TStringList names;
    for (const std::string& line : lines)
      names.push_back(line.find('=') == std::string::npos ? std::string("\n") : NameOfLine(line));
    const int first = IndexOfTextInArray(name, names);
    // No match gives an empty text and not the built-in table, because nothing was raised.
    return first < 0 ? std::string() : lines[first].substr(lines[first].find('=') + 1);
  } catch (...) {
    return FallbackTable(index);
  }
}

int GetCodeTableCount() { return CodeTableCountIn(CodeTablesFileTextOrEmpty()); }

std::string GetCodeTableName(int index) { return CodeTableNameIn(CodeTablesFileTextOrEmpty(), index); }

std::string GetCodeTable(int index) { return CodeTableIn(CodeTablesFileTextOrEmpty(), index); }

std::vector<std::string> GetCodeTableNames() {
  // One text serves both the count and the names, so a file that changes meanwhile can't put the
  // loop out of step with its index.
  const std::string text = CodeTablesFileTextOrEmpty();
  std::vector<std::string> names;
  for (int i = 0, n = CodeTableCountIn(text); i < n; ++i) names.push_back(CodeTableNameIn(text, i));
  return names;
}

std::vector<TCodeTableEntry> GetCodeTableEntries() {
  // Read once for the same reason: name and table of an entry come from the same state of the
  // file.
  const std::string text = CodeTablesFileTextOrEmpty();
  std::vector<TCodeTableEntry> entries;
  for (int i = 0, n = CodeTableCountIn(text); i < n; ++i)
    entries.push_back({CodeTableNameIn(text, i), CodeTableIn(text, i)});
  return entries;
}

std::string NormalCodeTableName(std::string_view name) {
  // Trimmed before blanks are replaced, so outer blanks vanish instead of turning into '_': "
  // Yeast Mitochondrial " becomes "yeast_mitochondrial".
  std::string r = LowerAscii(Trim(name));
  for (char& c : r)
    if (c == ' ') c = '_';
  return r;
}

bool FindCodeTableIn(const std::vector<TCodeTableEntry>& entries, std::string_view name, std::string& foundName,
                     std::string& table) {
  const std::string wanted = NormalCodeTableName(name);
  for (const TCodeTableEntry& e : entries) {
    if (NormalCodeTableName(e.Name) != wanted) continue;
    // The first matching name decides, even if a later duplicate has 64 letters. FoundName and
    // Table are written only on success, so a caller's values survive a false result.
    if (e.Table.size() != 64) return false;
    foundName = e.Name;
    table = e.Table;
    return true;
  }
  return false;
}

bool FindCodeTable(std::string_view name, std::string& foundName, std::string& table) {
  return FindCodeTableIn(GetCodeTableEntries(), name, foundName, table);
}

}  // namespace orva
