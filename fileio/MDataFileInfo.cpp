#include "fileio/MDataFileInfo.h"

#include <filesystem>

#include "core/MTextCompare.h"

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

}  // namespace orva
