#include "fileio/MDataFileInfo.h"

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
        if (SameText(key, "indel")) r.GapSym = first;
        else if (SameText(key, "missing")) r.MissingSym = first;
        else if (SameText(key, "identical") || SameText(key, "matchchar")) r.IdenticalSym = first;
        else if (SameText(key, "datatype")) r.DataType = value;
      }
      closed = StrEndsWith(TrimRight(lines[j]), ";");
      i = j;
    }
    r.Found = r.DataType != "nil" && closed;
  }
  return r;
}

TSniffedFormat SniffFormatStatement(const std::string& fileName) {
  std::ifstream in;
  if (!OpenTextFile(in, fileName)) return {};
  TStringList lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return SniffFormatStatement(lines);
}

}  // namespace orva
