// orva_run seqstats FILE KIND [--coding] [--counts] [--directional]: the statistics report of a
// data file as the program opens it (KIND aa, nuc, pairs or codons), all taxa and sites used.
// --counts prints the counted frequencies per gene/domain and taxon (and for codons the RSCU of
// each section) instead of the report; --coding answers the protein-coding question with yes.
#include <cstdio>
#include <ostream>

#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "data/MD_InputSeqData.h"
#include "data/MSeqStatistics.h"

namespace orva::run {

// The active sequence data of a data file, opened as the program opens it, every taxon and site
// used; Coding answers the protein-coding question of files without genes.
TD_InputSeqData& LoadSeqDataForRun(const std::string& file, bool coding) {
  TOpenAnswers answers;
  answers.Coding = coding;
  TD_InputSeqData& d = OpenActiveSeqData(file, answers);
  d.UpdateMaxTaxaNameLen();
  d.RefreshSiteAttributes();
  if (d.IsCoding) d.IdentifyCodons();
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
  TD_InputSeqData* d = &LoadSeqDataForRun(args[0], coding);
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
      out << FastaWord(d->GetTaxaName(c.Rows[t]));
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
