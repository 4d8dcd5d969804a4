#pragma once
// Genetic-code tables. A code table is 64 amino-acid letters ('*' for stop), position
// 16*b1 + 4*b2 + b3 with the bases numbered T 0, C 1, A 2, G 3 (the NCBI order, TTT first).
// The selectable tables live in the private file "Private\Ini\MCodetables.ini" (one
// "name=table" line per code, in display order), written from the resources on first use and
// read anew at every lookup; when it can't be read, four built-in tables stand in.

#include <string>
#include <string_view>
#include <vector>

namespace orva {

inline constexpr std::string_view CodeTablesFileName = "Private\\Ini\\MCodetables.ini";

// The standard code, without any file access.
std::string GetStandardCodeTable();

// Number of codes in the tables file; 4 when it can't be read or is empty.
int GetCodeTableCount();
// The name of code Index; the built-in name for 0..3 when the file can't be read, is empty or
// has no line Index; otherwise an empty text.
std::string GetCodeTableName(int index);
// The 64 letters of code Index, with the same fallback as GetCodeTableName.
std::string GetCodeTable(int index);

// The names of every code from one reading of the file (the built-in names when it can't be
// read or is empty), as GetCodeTableName gives them one by one.
std::vector<std::string> GetCodeTableNames();

// One code of the tables file: its name as listed and its 64 letters.
struct TCodeTableEntry {
  std::string Name;
  std::string Table;
};
// Every code from one reading of the file, in file order, with the same fallback.
std::vector<TCodeTableEntry> GetCodeTableEntries();

// A code name as lookups compare it: trimmed, every blank a "_", ASCII letters in lower case.
std::string NormalCodeTableName(std::string_view name);
// The first code whose name equals Name once both are normalised; true with the name as listed
// and its table (only when the table has 64 letters). Every lookup by name goes through it.
bool FindCodeTable(std::string_view name, std::string& foundName, std::string& table);
bool FindCodeTableIn(const std::vector<TCodeTableEntry>& entries, std::string_view name, std::string& foundName,
                     std::string& table);

// The same lookups on the text of a tables file; a file that can't be read counts as empty.
int CodeTableCountIn(std::string_view fileText);
std::string CodeTableNameIn(std::string_view fileText, int index);
std::string CodeTableIn(std::string_view fileText, int index);

}  // namespace orva
