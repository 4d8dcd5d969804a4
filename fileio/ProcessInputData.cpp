#include "fileio/ProcessInputData.h"

#include <fstream>

namespace orva {

namespace {

bool SameTextAs(const std::string& s, std::string_view word) {
  return s.size() == word.size() && StartsWithText(s, word);  // StartsWithText ignores case
}

}  // namespace

TSniffedFormat SniffFormatStatement(const TStringList& lines) {
  TSniffedFormat r;
  for (size_t i = 0; i < lines.size() && !r.Found; ++i) {
    if (!StartsWithText(Trim(lines[i]), "!format")) continue;
    bool closed = false;
    // The statement is examined only while a further line follows the current one.
    for (size_t j = i; j + 1 < lines.size() && !closed; ++j) {
      TStringList pieces;
      SplitOnWhiteSpace(lines[j], pieces);
      for (const std::string& p : pieces) {
        const auto eq = p.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = p.substr(0, eq);
        std::string value = p.substr(eq + 1);
        if (const auto semi = value.find(';'); semi != std::string::npos) value.resize(semi);
        const char first = value.empty() ? '\0' : value[0];
        if (SameTextAs(key, "indel")) r.GapSym = first;
        else if (SameTextAs(key, "missing")) r.MissingSym = first;
        else if (SameTextAs(key, "identical") || SameTextAs(key, "matchchar")) r.IdenticalSym = first;
        else if (SameTextAs(key, "datatype")) r.DataType = value;
      }
      closed = StrEndsWith(TrimRight(lines[j]), ";");
      i = j;
    }
    r.Found = r.DataType != "nil" && closed;
  }
  return r;
}

TSniffedFormat SniffFormatStatement(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return {};
  TStringList lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return SniffFormatStatement(lines);
}

// --- reading files into the active data ---

// --- opening data files ---

}  // namespace orva
