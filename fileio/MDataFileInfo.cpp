#include "fileio/MDataFileInfo.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "core/MTextFile.h"
#include "fileio/MMappedTextFile.h"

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

// Lines index to string views, and Has(K) says whether line K exists.
template <class Lines>
TSniffedFormat SniffLines(Lines& lines) {
  TSniffedFormat r;
  for (size_t i = 0; lines.Has(i) && !r.Found; ++i) {
    // The line trimmed starts with the command (its letters are no blanks, so only the leading
    // blanks matter).
    std::string_view head = lines[i];
    while (!head.empty() && static_cast<unsigned char>(head.front()) <= ' ') head.remove_prefix(1);
    if (!StartsWithText(head, "!format")) continue;
    bool closed = false;
    // The statement is examined only while a further line follows the current one.
    for (size_t j = i; lines.Has(j + 1) && !closed; ++j) {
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

struct TListLines {
  const TStringList& List;
  bool Has(size_t k) const { return k < List.size(); }
  std::string_view operator[](size_t k) const { return List[k]; }
};

// A mapped file's lines as a line reader gives them (broken at line feeds, a carriage return
// before one dropped), found as far as they are asked for and seen in place.
struct TFileLines {
  TMappedTextFile& File;
  size_t Pos = 0;
  std::vector<std::string_view> Lines;
  bool Has(size_t k) {
    const std::string_view text = File.Text();
    while (Lines.size() <= k && Pos < text.size()) {
      const void* lf = std::memchr(text.data() + Pos, '\n', text.size() - Pos);
      const size_t end = lf == nullptr ? text.size() : static_cast<size_t>(static_cast<const char*>(lf) - text.data());
      std::string_view line = text.substr(Pos, end - Pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      Lines.push_back(line);
      Pos = end + 1;
      File.ReleaseBefore(Pos);
    }
    return k < Lines.size();
  }
  std::string_view operator[](size_t k) const { return Lines[k]; }
};

}  // namespace

TSniffedFormat SniffFormatStatement(const TStringList& lines) {
  TListLines list{lines};
  return SniffLines(list);
}

TSniffedFormat SniffFormatStatement(const std::string& fileName) {
  TMappedTextFile file;
  if (!file.Open(fileName)) return {};
  TFileLines lines{file, 0, {}};
  return SniffLines(lines);
}

}  // namespace orva
