// Verbs over the data preparation and the active distance data:
//   prepare FILE ENGINE [OPTION...]    the data an engine receives (ENGINE: distance, likelihood,
//                                      parsimony or codontest): counts, kept sites, blocks
//   distgroups FILE KINDS              within (T), between (U) and net between (V) group means of
//                                      an own-format distance file, one block per letter of KINDS
//   distexport FILE FORMAT [PRECISION] the export of a distance file (text, own, csv; column or
//                                      upper for the other layouts, joined by '+', e.g. own+upper)
// Options of prepare: "Data Type=Nucleotide|Protein|Coding", "Substitutions Type=Nucleotide|Amino
// acid|Syn-Nonsynonymous", "Gaps/Missing Data Treatment=Complete deletion|Partial deletion|Pairwise
// deletion", "Site Coverage Cutoff (%)=N", "Select Codon Positions=1st,2nd,3rd,Noncoding".
#include <algorithm>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MOptionRows.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MD_Sequences.h"
#include "data/MPrepareData.h"

namespace orva::run {

void TakeDataTypeRow(std::vector<std::string>& rows, TOpenAnswers& answers) {
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    if (!it->starts_with("Data Type=")) continue;
    const std::string value = it->substr(10);
    if (value == "Nucleotide") answers.DataType = snNucleotide;
    else if (value == "Protein") answers.DataType = snProtein;
    else if (value == "Coding") answers.DataType = snNucleotide, answers.Coding = true;
    else throw EOrvaError("Unknown value of \"Data Type\": \"" + value + "\".");
    rows.erase(it);
    return;
  }
}

namespace {

std::string JoinInts(const std::vector<int>& values) {
  std::string s;
  for (size_t i = 0; i < values.size(); ++i) s += (i ? "," : "") + std::to_string(values[i]);
  return s;
}

// Characters as they are; codes (below the blank) as numbers separated by blanks.
std::string BlockText(const std::string& block) {
  if (std::all_of(block.begin(), block.end(), [](char c) { return static_cast<unsigned char>(c) >= ' '; }))
    return block;
  std::string s;
  for (size_t i = 0; i < block.size(); ++i) s += (i ? " " : "") + std::to_string(static_cast<unsigned char>(block[i]));
  return s;
}

}  // namespace

TD_InputSeqData* SeqDataForEngine(const std::string& file, const std::vector<std::string>& given,
                                  const std::string& engine, TAnalysisInfo& info, TOpenAnswers answers) {
  std::vector<std::string> rows = given;
  // The substitution type follows the data unless a row says otherwise.
  TakeDataTypeRow(rows, answers);
  TD_InputSeqData* d = &OpenActiveSeqData(file, answers);
  if (std::none_of(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("Substitutions Type="); }))
    rows.push_back(std::string("Substitutions Type=") + (d->IsAmino ? "Amino acid" : "Nucleotide"));
  ReadOptionRows(info, orsDataPreparation, dtdoPairwiseDist, rows, d->IsCoding);
  if (engine == "distance") info.SubsetOptions |= dsoDistanceAnalysis;
  for (int i = 0; i < d->OtuInfos->NoOfOtus(); ++i) info.MyUsedOtuInfos.push_back(d->OtuInfos->Otu(i));
  return d;
}

namespace {

int Prepare(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.size() < 2)
    throw EOrvaError("usage: orva_run prepare FILE distance|likelihood|parsimony|codontest [OPTION...]");
  const std::string& engine = args[1];
  TAnalysisInfo info;
  TD_InputSeqData* d = SeqDataForEngine(args[0], {args.begin() + 2, args.end()}, engine, info, answers);
  const TDataPrepRequest request = info.DataPrepRequest();
  int sites = 0, seqs = 0;
  std::vector<int> codons;
  std::string counts;
  if (engine == "distance") {
    d->PrepareDataForDistAnalysis(request, info.MySeqs, sites, seqs);
  } else if (engine == "likelihood") {
    d->PrepareDataForMLAnalysis(request, info.MySeqs, sites, seqs);
  } else if (engine == "parsimony") {
    TParsimBlocks blocks;
    int informative = 0, steps = 0;
    d->PrepareDataForParsimAnalysis(request, blocks, sites, seqs, informative, steps);
    counts = "informative\t" + std::to_string(informative) + "\nsteps\t" + std::to_string(steps) + "\n";
    info.MySeqs = std::move(blocks.Bytes);
  } else if (engine == "codontest") {
    d->PrepareDataForCodonTest(request, info.MySeqs, codons, sites, seqs);
  } else {
    throw EOrvaError("unknown engine: " + engine);
  }
  info.NoOfSites = sites;
  info.NoOfSeqs = seqs;
  out << "sites\t" << sites << "\nseqs\t" << seqs << "\n";
  out << "included\t" << JoinInts(engine == "codontest" ? codons : d->IncludedSites) << "\n" << counts;
  for (size_t i = 0; i < info.MySeqs.size(); ++i)
    out << '>' << FastaWord(d->OtuInfos->Otu(static_cast<int>(i))->Name) << '\n' << BlockText(info.MySeqs[i]) << '\n';
  return 0;
}

// A distance file as the active distance data, opened as the program opens it.
TD_InputDistdata* ReadDistData(const std::string& file) {
  TD_InputDistdata* d = OpenActiveData(file, TOpenAnswers()).Dist;
  if (d == nullptr) throw EOrvaError(file + " holds sequences, not a distance matrix");
  return d;
}

std::string Value(double v) { return v <= InvalidDistance ? std::string("n/c") : FloatToStrGeneral(v, 17); }

int DistGroups(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 2 || args[1].empty() || args[1].find_first_not_of("TUV") != std::string::npos)
    throw EOrvaError("usage: orva_run distgroups FILE KINDS (letters of T, U, V)");
  auto d = ReadDistData(args[0]);
  for (char kind : args[1]) {
    auto r = d->ComputeGroupAverages(kind);
    out << kind << '\t' << r->NoOfGroups << "\n";
    for (int a = 0; a < r->NoOfGroups; ++a) {
      out << r->GroupNames[static_cast<size_t>(a)];
      if (!r->WithinGroupMeans.empty())
        out << '\t' << Value(r->WithinGroupMeans[static_cast<size_t>(a)]);
      else
        for (int b = 0; b < a; ++b)
          out << '\t' << Value(r->BetweenGroupMeans[static_cast<size_t>(a)][static_cast<size_t>(b)]);
      out << "\n";
    }
  }
  return 0;
}

int DistExport(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2 || args.size() > 3) throw EOrvaError("usage: orva_run distexport FILE FORMAT [PRECISION]");
  auto d = ReadDistData(args[0]);
  TDistExportOptions o;
  for (const std::string& part : SplitStrOnChar(args[1], '+', true)) {
    if (part == "text") o.OutputFormat = 4;
    else if (part == "own") o.OutputFormat = 5;
    else if (part == "csv") o.OutputFormat = 3;
    else if (part == "column") o.IsColumnFormat = true;
    else if (part == "upper") o.IsLowerLeft = false;
    else throw EOrvaError("unknown export format: " + part);
  }
  if (args.size() == 3 && !TryStrToInt(args[2], o.Precision)) throw EOrvaError("not a number: " + args[2]);
  o.Title = "Exported";
  for (const std::string& line : d->ExportData(o)) out << line << "\n";
  return 0;
}

}  // namespace

std::vector<TVerb> PrepareVerbs() {
  return {{"prepare", "FILE ENGINE [OPTION...]", Prepare},
          {"distgroups", "FILE KINDS", DistGroups},
          {"distexport", "FILE FORMAT [PRECISION]", DistExport}};
}

}  // namespace orva::run
