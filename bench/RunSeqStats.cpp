// orva_run seqstats FILE KIND [--coding] [--counts] [--directional]: the statistics report of an
// own-format or FASTA file (KIND aa, nuc, pairs or codons), all taxa and sites used. --counts
// prints the counted frequencies per gene/domain and taxon (and for codons the RSCU of each
// section) instead of the report; --coding makes a FASTA alignment one protein-coding gene.
#include <cstdio>
#include <fstream>
#include <ostream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MCodeTables.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "data/MD_InputSeqData.h"
#include "data/MSeqStatistics.h"
#include "data/MSequenceFactory.h"
#include "fileio/MLexSeq.h"

namespace orva::run {

namespace {

bool IsFastaName(const std::string& file) {
  for (const char* ext : {".fas", ".fasta", ".fa", ".fna", ".faa"})
    if (StrEndsWith(file, ext)) return true;
  return false;
}

struct TRawTaxon {
  std::string Name, Group, Seq;
};

}  // namespace

// The active sequence data of an own-format or FASTA file, every taxon and site used.
std::unique_ptr<TD_InputSeqData> LoadSeqDataForRun(const std::string& file, bool coding) {
  auto d = std::make_unique<TD_InputSeqData>();
  std::vector<TRawTaxon> taxa;
  std::unique_ptr<TAllDomainInfo> domains = std::make_unique<TAllDomainInfo>();
  std::unique_ptr<TAllSiteDomainMark> marks;
  std::string codeName;
  if (IsFastaName(file)) {
    std::ifstream in(file);
    if (!in) throw EOrvaError("cannot open " + file);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '>') {
        const size_t end = line.find_first_of(" \t", 1);
        taxa.push_back({line.substr(1, end == std::string::npos ? std::string::npos : end - 1), "", ""});
      } else if (!taxa.empty()) {
        taxa.back().Seq += RemoveBlanks(line);
      }
    }
    if (taxa.empty()) throw EOrvaError(file + ": no sequences");
    std::string sample;
    for (const TRawTaxon& t : taxa) sample += t.Seq.substr(0, 200);
    d->IsNuc = TSequenceFactory().GuessDataType(sample) == snNucleotide;
    for (TRawTaxon& t : taxa)
      for (char& c : t.Seq)
        if (c == '.') c = '-';
    const int sites = static_cast<int>(taxa[0].Seq.size());
    marks = std::make_unique<TAllSiteDomainMark>();
    marks->SetNoOfSites(sites);
    if (coding) {
      auto gene = std::make_unique<TDomainInfo>();
      gene->Name = "gene";
      gene->IsCoding = true;
      gene->FromSite = 0;
      gene->ToSite = sites - 1;
      TDomainInfo* g = domains->Add(std::move(gene));
      for (int s = 0; s < sites; ++s) marks->SetSiteDomain(s, g);
    }
  } else {
    TLexSeq s;
    s.UseBuiltInKeywords();
    s.SetFileName(file);
    s.ReadHeader();
    s.ReadData();
    s.BuildSiteMarks();
    for (int i = 0; i < s.NoOfOtus(); ++i) taxa.push_back({s.GetOtuName(i), s.GetGroupName(i), s.GetSequence(i)});
    d->IsNuc = s.DataType() == snNucleotide;
    d->GapSym = s.GapSym() != 0 ? s.GapSym() : '-';
    d->MissSym = s.MissingSym() != 0 ? s.MissingSym() : '?';
    if (s.IdenticalSym() != 0) d->IdenSym = s.IdenticalSym();
    codeName = s.CodeTable();
    domains = s.TakeDomains();
    marks = s.TakeSiteMarks();
  }
  d->IsAmino = !d->IsNuc;
  d->NoOfTaxa = static_cast<int>(taxa.size());
  d->NoOfSites = static_cast<int>(taxa[0].Seq.size());
  d->OtuInfos = std::make_unique<TAllOtuInfo>();
  d->OtuInfos->SetNoOfOtus(d->NoOfTaxa);
  for (int i = 0; i < d->NoOfTaxa; ++i) {
    if (static_cast<int>(taxa[i].Seq.size()) != d->NoOfSites)
      throw EOrvaError(file + ": sequence " + taxa[i].Name + " differs in length from the first");
    auto o = std::make_unique<TOtuInfo>();
    o->Id = i;
    o->Name = taxa[i].Name;
    o->GroupName = taxa[i].Group;
    o->IsUsed = true;
    d->SetTaxonSequence(*o, taxa[i].Seq);
    d->OtuInfos->SetOtu(i, std::move(o));
  }
  d->IsCoding = d->IsNuc && marks->HasCodingDomain();
  d->SetAllDomainInfo(std::move(domains));
  d->DomainMarks = std::move(marks);
  if (d->IsCoding) {
    d->CodeTableName = "Standard";
    d->SetCodeTable(GetStandardCodeTable());
    for (int c = 0; !codeName.empty() && c < GetCodeTableCount(); ++c)
      if (SameTextAscii(GetCodeTableName(c), codeName)) {
        d->CodeTableName = GetCodeTableName(c);
        d->SetCodeTable(GetCodeTable(c));
      }
  }
  d->Initialize();
  d->UpdateMaxTaxaNameLen();
  d->RefreshSiteAttributes();
  if (d->IsCoding) d->IdentifyCodons();
  return d;
}

namespace {

int SeqStats(const std::vector<std::string>& args, std::ostream& out) {
  const char* usage = "usage: orva_run seqstats FILE aa|nuc|pairs|codons [--coding] [--counts] [--directional]";
  if (args.size() < 2) throw EOrvaError(usage);
  bool coding = false, counts = false, directional = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--coding") coding = true;
    else if (args[i] == "--counts") counts = true;
    else if (args[i] == "--directional") directional = true;
    else throw EOrvaError(usage);
  }
  TSeqStatKind kind;
  if (args[1] == "aa") kind = skAminoAcid;
  else if (args[1] == "nuc") kind = skNucleotide;
  else if (args[1] == "pairs") kind = skNucPairs;
  else if (args[1] == "codons") kind = skCodonUsage;
  else throw EOrvaError(usage);
  std::unique_ptr<TD_InputSeqData> d = LoadSeqDataForRun(args[0], coding);
  if (!counts) {
    std::vector<std::string> lines;
    BuildSeqStatisticsReport(*d, kind, directional, lines, nullptr);
    for (const std::string& l : lines) out << l << '\n';
    return 0;
  }
  const TSeqStatCounts c = CountSeqStatistics(*d, kind);
  for (const TStatSection& s : c.Sections) {
    out << "section\t" << (s.Domain != nullptr ? s.Domain->Name : std::string("-")) << '\n';
    std::vector<double> sum(s.Taxa.empty() ? 0 : s.Taxa[0].Freqs.size(), 0.0);
    for (size_t t = 0; t < s.Taxa.size(); ++t) {
      out << d->GetTaxaName(c.Rows[t]);
      for (size_t k = 0; k < s.Taxa[t].Freqs.size(); ++k) {
        out << '\t' << FloatToStrGeneral(s.Taxa[t].Freqs[k], 12);
        sum[k] += s.Taxa[t].Freqs[k];
      }
      out << '\n';
    }
    if (kind == skCodonUsage) {
      out << "rscu";
      for (double r : ComputeRscu(sum, d->GetCodeTable())) out << '\t' << FormatFixed(r, 6);
      out << '\n';
    }
  }
  return 0;
}

}  // namespace

TVerb SeqStatsVerb() {
  return {"seqstats", "FILE aa|nuc|pairs|codons [--coding] [--counts] [--directional]", SeqStats};
}

}  // namespace orva::run
