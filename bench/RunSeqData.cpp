// Verbs over the active sequence data, fed from a plain aligned FASTA file so that the peer tests
// can build their inputs from sequences (the data-file readers are not involved):
//   sitecounts FASTA [protein]    site attribute counts of the alignment, all taxa and sites used
//   translate FASTA CODE          per sequence: name, translation by code CODE of the tables file,
//                                 reverse complement
#include <fstream>
#include <ostream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MCodeTables.h"
#include "data/MD_InputSeqData.h"
#include "data/MD_Sequences.h"

namespace orva::run {

// Names are the first word of a header line; sequence lines are joined without blanks.
TSequenceList& ReadFasta(const std::string& file, TSequenceList& list) {
  std::ifstream in(file);
  if (!in) throw EOrvaError("cannot open " + file);
  std::string line;
  TSequence* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '>') {
      auto s = std::make_unique<TSequence>();
      const size_t end = line.find_first_of(" \t", 1);
      s->SeqName = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
      current = list.Add(std::move(s));
    } else if (current != nullptr) {
      for (char c : line)
        if (c != ' ' && c != '\t') current->UntranslatedSeqData += c;
    } else if (!line.empty()) {
      throw EOrvaError(file + ": sequence text before the first '>' line");
    }
  }
  if (list.Count() == 0) throw EOrvaError(file + ": no sequences");
  return list;
}

namespace {

int SiteCounts(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "protein"))
    throw EOrvaError("usage: orva_run sitecounts FASTA [protein]");
  TSequenceList list;
  ReadFasta(args[0], list);
  const bool protein = args.size() == 2;
  const int sites = list.Items(0)->NoOfSites();
  TD_InputSeqData d;
  d.IsNuc = !protein;
  d.IsAmino = protein;
  d.NoOfTaxa = list.Count();
  d.NoOfSites = sites;
  d.OtuInfos = std::make_unique<TAllOtuInfo>();
  d.OtuInfos->SetNoOfOtus(list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    if (list.Items(i)->NoOfSites() != sites)
      throw EOrvaError(args[0] + ": sequence " + list.Items(i)->SeqName + " differs in length from the first");
    auto o = std::make_unique<TOtuInfo>();
    o->Id = i;
    o->Name = list.Items(i)->SeqName;
    o->IsUsed = true;
    d.SetTaxonSequence(*o, list.Items(i)->UntranslatedSeqData);
    d.OtuInfos->SetOtu(i, std::move(o));
  }
  d.Initialize();
  d.RefreshSiteAttributes();
  out << "sites\t" << sites << "\n";
  out << "constant\t" << d.NoOfSitesOfAttr[saUsedConst] << "\n";
  out << "variable\t" << d.NoOfSitesOfAttr[saUsedVar] << "\n";
  out << "parsimony-informative\t" << d.NoOfSitesOfAttr[saUsedParsimInfo] << "\n";
  out << "singleton\t" << d.NoOfSitesOfAttr[saUsedSingleton] << "\n";
  return 0;
}

int Translate(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 2) throw EOrvaError("usage: orva_run translate FASTA CODE");
  TSequenceList list;
  ReadFasta(args[0], list);
  const std::string code = GetCodeTable(std::stoi(args[1]));
  if (code.size() != 64) throw EOrvaError("no genetic code " + args[1]);
  for (int i = 0; i < list.Count(); ++i) {
    TSequence& s = *list.Items(i);
    s.CodeTable = code;
    const std::string reverse = s.GetReverseComplement();
    s.Translate();
    out << s.SeqName << '\t' << s.TranslatedSeqData << '\t' << reverse << '\n';
  }
  return 0;
}

}  // namespace

std::vector<TVerb> SeqDataVerbs() {
  return {{"sitecounts", "sitecounts FASTA [protein]", SiteCounts}, {"translate", "translate FASTA CODE", Translate}};
}

}  // namespace orva::run
