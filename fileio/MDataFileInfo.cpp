#include "fileio/MDataFileInfo.h"

#include <deque>
#include <filesystem>
#include <fstream>

#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "core/MTextFile.h"

namespace orva {

namespace {

struct TKindRule {
  bool Exact;           // the extension must equal one of Texts, else occur in the pattern text
  const char* Texts[2];  // exact: up to two extensions; pattern: the pattern text
  TDataFileKind Kind;
};

// Tried from top to bottom; the first match wins.
constexpr TKindRule kRules[] = {
    {true, {".qas", ".qasx"}, dfkAlignmentSession},
    {true, {".qts", ".qtsx"}, dfkTreeSession},
    {true, {".qdsx", nullptr}, dfkDataSession},
    {false, {"*.nwk;*.tre;*.dnd;*.ph;*.phb;*.newick", nullptr}, dfkNewick},
    {false, {"*.fas;*.fst;*.fta;*.fsa;*.fasta;*.fsta;*.faa", nullptr}, dfkFasta},
    {true, {".orv", ".orva"}, dfkOwnFormat},
    {false, {"*.phylip;*.phylip2", nullptr}, dfkPhylip},
    {false, {"*.nexus;*.nex;*.nexorg", nullptr}, dfkNexus},
    {true, {".blast", nullptr}, dfkBlast},
    {false, {"*.aln", nullptr}, dfkClustal},
    {false, {"*.gcg", nullptr}, dfkGcg},
    {false, {"*.pir", nullptr}, dfkPir},
    {false, {"*.nbrf;*.nbr", nullptr}, dfkNbrf},
    {true, {".qao", nullptr}, dfkAnalysisOptions},
    {false, {"*.msf", nullptr}, dfkMsf},
    {false, {"*.ig", nullptr}, dfkIg},
    {false, {"*.abi;*.ab1", nullptr}, dfkAbiTrace},
    {false, {"*.blast", nullptr}, dfkBlastList},
};

}  // namespace

TDataFileKind DataFileKindFromName(const std::string& fileName) {
  const std::string ext = LowerAscii(std::filesystem::path(fileName).extension().string());
  // An empty extension is never a piece of a pattern.
  if (ext.empty()) return dfkUnknown;
  for (const TKindRule& r : kRules) {
    if (r.Exact) {
      for (const char* t : r.Texts)
        if (t != nullptr && ext == t) return r.Kind;
    } else if (std::string(r.Texts[0]).find(ext) != std::string::npos) {
      return r.Kind;
    }
  }
  return dfkUnknown;
}

namespace {

// Lines(i) is line i of the source, Has(i) whether it exists; lines are asked for in order, so a
// file is read only as far as the statement.
template <class THas, class TLine>
TSniffedFormat SniffLines(THas&& has, TLine&& lineAt) {
  TSniffedFormat r;
  for (size_t i = 0; has(i) && !r.Found; ++i) {
    if (!StartsWithText(Trim(lineAt(i)), "!format")) continue;
    bool closed = false;
    // The statement is examined only while a further line follows the current one.
    for (size_t j = i; has(j + 1) && !closed; ++j) {
      const std::string& line = lineAt(j);
      TStringList pieces;
      SplitOnWhiteSpace(line, pieces);
      for (const std::string& p : pieces) {
        const auto eq = p.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = p.substr(0, eq);
        std::string value = p.substr(eq + 1);
        if (const auto semi = value.find(';'); semi != std::string::npos) value.resize(semi);
        const char first = value.empty() ? '\0' : value[0];
        if (SameText(key, "indel")) r.GapSym = first;
        else if (SameText(key, "missing")) r.MissingSym = first;
        else if (SameText(key, "identical") || SameText(key, "matchchar")) r.IdenticalSym = first;
        else if (SameText(key, "datatype")) r.DataType = value;
      }
      closed = StrEndsWith(TrimRight(line), ";");
      i = j;
    }
    r.Found = r.DataType != "nil" && closed;
  }
  return r;
}

}  // namespace

TSniffedFormat SniffFormatStatement(const TStringList& lines) {
  return SniffLines([&](size_t i) { return i < lines.size(); }, [&](size_t i) -> const std::string& { return lines[i]; });
}

TSniffedFormat SniffFormatStatement(const std::string& fileName) {
  std::ifstream in;
  if (!OpenTextFile(in, fileName)) return {};
  // Only the lines from the one asked for last are kept.
  std::deque<std::string> held;
  size_t first = 0;  // number of the first held line
  bool atEnd = false;
  auto has = [&](size_t i) {
    while (!atEnd && i >= first + held.size()) {
      std::string line;
      if (!std::getline(in, line)) {
        atEnd = true;
        break;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      held.push_back(std::move(line));
    }
    return i < first + held.size();
  };
  auto lineAt = [&](size_t i) -> const std::string& {
    has(i);
    for (; first < i && held.size() > 1; ++first) held.pop_front();
    return held[i - first];
  };
  return SniffLines(has, lineAt);
}

}  // namespace orva
