#pragma once
// Descriptive statistics of the active sequence data: amino-acid and nucleotide composition,
// nucleotide pair frequencies and codon usage with relative synonymous codon usage (RSCU), each
// counted over the used taxa and the selected sites, split by gene/domain, and written as a text
// report and, when one is given, into a workbook. TD_InputSeqData's Compute... operations run
// these and save a workbook when the explorer asks for one; the window layer shows the wait
// window around them and the text report in the editor (ui/core/MSeqStatisticsReport.h).

#include <string>
#include <vector>

#include "data/MLocusInfo.h"

namespace orva {

class TD_InputSeqData;
class TDomainInfo;
class TExcelWrite;

enum TSeqStatKind { skAminoAcid, skNucleotide, skNucPairs, skCodonUsage };

// One gene/domain of the counted sites (null: sites without one) with one frequency record per
// used taxon. Counts: 26 letters A..Z; T, C, A, G per codon-position class; 16 pairs (base of the
// taxon, base of an earlier taxon, both in T, C, A, G order) per class; 64 codons (TCAG order).
struct TStatSection {
  const TDomainInfo* Domain = nullptr;
  bool Coding = false;  // three codon-position classes
  std::vector<TLocusPopFreqInfo> Taxa;
};

struct TSeqStatCounts {
  std::vector<int> Rows;  // used display rows
  std::vector<TStatSection> Sections;
};

// Counts without showing anything; the site attributes must be current (and the codons
// identified for codon usage).
TSeqStatCounts CountSeqStatistics(const TD_InputSeqData& data, TSeqStatKind kind);

// The report's sheet title ("Amino Acid Composition", ...).
std::string SeqStatisticsTitle(TSeqStatKind kind);
// The wait window's text while the counts are made ("Computing base frequencies...", ...; the
// pair report and codon usage share "Computing nucleotide pair frequencies...").
std::string SeqStatisticsWaitText(TSeqStatKind kind);

// The text report into Lines and, when Book is given, the workbook (its first sheet takes the
// data rows, a sheet "Info" the facts of the header). Raises the pair report's two-taxa error.
void BuildSeqStatisticsReport(const TD_InputSeqData& data, TSeqStatKind kind, bool directional,
                              std::vector<std::string>& lines, TExcelWrite* book);

// RSCU of each codon for the 64 codon counts under a genetic code (64 letters, TCAG order).
std::vector<double> ComputeRscu(const std::vector<double>& counts, const std::string& codeTable);

}  // namespace orva
