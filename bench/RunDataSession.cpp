// Verbs over data sessions and the motif search:
//   motif FASTA MOTIF [MISMATCHES]  every match of MOTIF in the nucleotide sequences of an
//                                   aligned FASTA file: name, 1-based start, end, searched motif
//   session-save FASTA OUT [protein]  the sequences saved as a data session
//   session FILE                     a data session read back: kind, title and the sequences as
//                                    FASTA (with groups), or the distance matrix
#include <fstream>
#include <ostream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MDataSession.h"

namespace orva::run {

namespace {

// Sequence data from an aligned FASTA file: names are the first word of the header line.
std::unique_ptr<TD_InputSeqData> SeqDataFromFasta(const std::string& file, bool protein) {
  std::ifstream in(file);
  if (!in) throw EOrvaError("cannot open " + file);
  std::vector<std::pair<std::string, std::string>> records;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with('>'))
      records.emplace_back(line.substr(1, line.find_first_of(" \t") - 1), "");
    else if (!records.empty())
      for (char c : line)
        if (c != ' ' && c != '\t') records.back().second += c;
  }
  if (records.empty()) throw EOrvaError(file + ": no sequences");
  auto d = std::make_unique<TD_InputSeqData>();
  d->IsNuc = !protein;
  d->IsAmino = protein;
  d->NoOfTaxa = static_cast<int>(records.size());
  d->NoOfSites = static_cast<int>(records[0].second.size());
  d->OtuInfos = std::make_unique<TAllOtuInfo>();
  d->OtuInfos->SetNoOfOtus(d->NoOfTaxa);
  d->DomainMarks = std::make_unique<TAllSiteDomainMark>();
  d->DomainMarks->SetNoOfSites(d->NoOfSites);
  for (int i = 0; i < d->NoOfTaxa; ++i) {
    if (static_cast<int>(records[i].second.size()) != d->NoOfSites)
      throw EOrvaError(file + ": sequence " + records[i].first + " differs in length from the first");
    auto o = std::make_unique<TOtuInfo>();
    o->Id = i;
    o->Name = records[i].first;
    o->IsUsed = true;
    d->SetTaxonSequence(*o, records[i].second);
    d->OtuInfos->SetOtu(i, std::move(o));
  }
  d->Initialize();
  return d;
}

int Motif(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2 || args.size() > 3) throw EOrvaError("usage: orva_run motif FASTA MOTIF [MISMATCHES]");
  auto d = SeqDataFromFasta(args[0], false);
  const int mismatches = args.size() == 3 ? std::stoi(args[2]) : 0;
  for (int row = 0; row < d->DispTaxaList->Count(); ++row)
    for (int site = 0; site < d->NoOfSites; ++site) d->MatchMotifAtSite(args[1], row, true, mismatches, site);
  for (const TSearchResult* r : d->GetSortedSearchResults())
    out << d->OtuInfos->Otu(r->Sequence)->Name << '\t' << r->Site + 1 << '\t' << r->EndSite << '\t' << r->Match << '\n';
  return 0;
}

int SessionSave(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != "protein"))
    throw EOrvaError("usage: orva_run session-save FASTA OUT [protein]");
  auto d = SeqDataFromFasta(args[0], args.size() == 3);
  if (!d->WriteSessionFile(args[1])) throw EOrvaError("could not write " + args[1]);
  return 0;
}

int Session(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1) throw EOrvaError("usage: orva_run session FILE");
  std::ifstream in(args[0], std::ios::binary);
  if (!in) throw EOrvaError("cannot open " + args[0]);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TDataSession session = ParseDataSession(bytes);
  out << "kind\t" << session.Header.Kind << "\ntitle\t" << session.Header.Title << '\n';
  ActivateDataSession(std::move(session), args[0]);
  if (const TD_InputSeqData* d = D_InputSeqData()) {
    for (int i = 0; i < d->OtuInfos->NoOfOtus(); ++i) {
      const TOtuInfo& o = *d->OtuInfos->Otu(i);
      out << '>' << o.Name << (o.GroupName.empty() ? "" : " {" + o.GroupName + "}") << '\n'
          << static_cast<const char*>(o.Data) << '\n';
    }
  } else if (const TD_InputDistdata* m = D_InputDistData()) {
    out << m->NoOfTaxa << '\n';
    for (int i = 0; i < m->NoOfTaxa; ++i) {
      out << m->OtuInfos->Otu(i)->Name;
      for (int j = 0; j < m->NoOfTaxa; ++j) out << '\t' << m->GetDistance(i, j);
      out << '\n';
    }
  }
  return 0;
}

}  // namespace

std::vector<TVerb> DataSessionVerbs() {
  return {{"motif", "motif FASTA MOTIF [MISMATCHES]", Motif},
          {"session-save", "session-save FASTA OUT [protein]", SessionSave},
          {"session", "session FILE", Session}};
}

}  // namespace orva::run
