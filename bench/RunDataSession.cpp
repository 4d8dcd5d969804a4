// Verbs over data sessions and the motif search:
//   motif FILE MOTIF [MISMATCHES]   every match of MOTIF in the nucleotide sequences of a data
//                                   file: name, 1-based start, end, searched motif
//   session-save FILE OUT [protein]  the sequences of a data file saved as a data session
//   session FILE                     a data session read back: kind, title and the sequences as
//                                    FASTA (with groups), or the distance matrix
#include <fstream>
#include <iterator>
#include <ostream>

#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MDataSession.h"

namespace orva::run {

namespace {

int Motif(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.size() < 2 || args.size() > 3) throw EOrvaError("usage: orva_run motif FILE MOTIF [MISMATCHES]");
  TD_InputSeqData* d = &OpenActiveSeqData(args[0], answers);
  int mismatches = 0;
  if (args.size() == 3 && (!TryStrToInt(args[2], mismatches) || mismatches < 0))
    throw EOrvaError("MISMATCHES needs a whole number of at least 0, not \"" + args[2] + "\".");
  for (int row = 0; row < d->DispTaxaList->Count(); ++row)
    for (int site = 0; site < d->NoOfSites; ++site) d->MatchMotifAtSite(args[1], row, true, mismatches, site);
  for (const TSearchResult* r : d->GetSortedSearchResults())
    out << FastaWord(d->OtuInfos->Otu(r->Sequence)->Name) << '\t' << r->Site + 1 << '\t' << r->EndSite << '\t' << r->Match << '\n';
  return 0;
}

int SessionSave(const std::vector<std::string>& given, std::ostream&) {
  std::vector<std::string> args = given;
  TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != "protein"))
    throw EOrvaError("usage: orva_run session-save FILE OUT [protein]");
  if (args.size() == 3) answers.DataType = snProtein;
  TD_InputSeqData* d = &OpenActiveSeqData(args[0], answers);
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
      out << '>' << FastaWord(o.Name) << (o.GroupName.empty() ? "" : " {" + o.GroupName + "}") << '\n'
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
  return {{"motif", "motif FILE MOTIF [MISMATCHES]", Motif},
          {"session-save", "session-save FILE OUT [protein]", SessionSave},
          {"session", "session FILE", Session}};
}

}  // namespace orva::run
