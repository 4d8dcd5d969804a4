// Verbs over the data preparation and the active distance data:
//   prepare FASTA ENGINE [OPTION...]   the data an engine receives (ENGINE: distance, likelihood,
//                                      parsimony or codontest): counts, kept sites, blocks
//   distgroups FILE KINDS              within (T), between (U) and net between (V) group means of
//                                      an own-format distance file, one block per letter of KINDS
//   distexport FILE FORMAT [PRECISION] the export of a distance file (text, own, csv; column or
//                                      upper for the other layouts, joined by '+', e.g. own+upper)
// Options of prepare: "Data Type=Nucleotide|Protein|Coding", "Substitutions Type=Nucleotide|Amino
// acid|Syn-Nonsynonymous", "Gaps/Missing Data Treatment=Complete deletion|Partial deletion|Pairwise
// deletion", "Site Coverage Cutoff (%)=N", "Select Codon Positions=1st,2nd,3rd,Noncoding".
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MD_Sequences.h"
#include "data/MPrepareData.h"
#include "fileio/MLexDist.h"

namespace orva::run {

namespace {

struct TPrepOptions {
  std::string DataType = "Nucleotide";
  std::string Substitutions;
  std::string Gaps = "Pairwise deletion";
  int Coverage = 95;
  std::string Positions = "1st,2nd,3rd,Noncoding";
};

TPrepOptions ReadOptions(const std::vector<std::string>& rows) {
  TPrepOptions o;
  for (const std::string& row : rows) {
    const size_t eq = row.find('=');
    if (eq == std::string::npos) throw EOrvaError("option without '=': " + row);
    const std::string name = row.substr(0, eq), value = row.substr(eq + 1);
    if (name == "Data Type")
      o.DataType = value;
    else if (name == "Substitutions Type")
      o.Substitutions = value;
    else if (name == "Gaps/Missing Data Treatment")
      o.Gaps = value;
    else if (name == "Site Coverage Cutoff (%)") {
      if (!TryStrToInt(value, o.Coverage)) throw EOrvaError("not a number: " + row);
    } else if (name == "Select Codon Positions")
      o.Positions = value;
    else
      throw EOrvaError("unknown option: " + name);
  }
  if (o.DataType != "Nucleotide" && o.DataType != "Protein" && o.DataType != "Coding")
    throw EOrvaError("unknown data type: " + o.DataType);
  if (o.Substitutions.empty()) o.Substitutions = o.DataType == "Protein" ? "Amino acid" : "Nucleotide";
  return o;
}

// The run state's subset options as the preferences would set them.
std::int32_t SubsetOptions(const TPrepOptions& o, const std::string& engine) {
  std::int32_t bits = 0;
  if (o.Gaps == "Complete deletion")
    bits |= dsoCompleteDeletion;
  else if (o.Gaps == "Partial deletion")
    bits |= dsoPartialDeletion;
  else if (o.Gaps == "Pairwise deletion")
    bits |= dsoPairwiseDeletion;
  else
    throw EOrvaError("unknown gaps treatment: " + o.Gaps);
  if (o.Substitutions == "Amino acid")
    bits |= dsoUseAmino | (o.DataType == "Coding" ? dsoUseCodon : 0);
  else if (o.Substitutions == "Syn-Nonsynonymous")
    bits |= dsoUseCodon;
  else if (o.Substitutions == "Nucleotide")
    bits |= dsoUseNuc;
  else
    throw EOrvaError("unknown substitutions type: " + o.Substitutions);
  for (const std::string& p : SplitStrOnChar(o.Positions, ',', true)) {
    if (p == "1st") bits |= dsoUseCodonPos1;
    else if (p == "2nd") bits |= dsoUseCodonPos2;
    else if (p == "3rd") bits |= dsoUseCodonPos3;
    else if (p == "Noncoding") bits |= dsoUseNonCod;
    else throw EOrvaError("unknown codon position: " + p);
  }
  if (engine == "distance") bits |= dsoDistanceAnalysis;
  return bits;
}

// All sites form one coding gene for the Coding data type.
std::unique_ptr<TD_InputSeqData> BuildSeqData(const std::string& file, const TPrepOptions& o) {
  TSequenceList list;
  ReadFasta(file, list);
  auto d = std::make_unique<TD_InputSeqData>();
  const int sites = list.Items(0)->NoOfSites();
  d->IsNuc = o.DataType != "Protein";
  d->IsAmino = !d->IsNuc;
  d->NoOfTaxa = list.Count();
  d->NoOfSites = sites;
  d->OtuInfos = std::make_unique<TAllOtuInfo>();
  d->OtuInfos->SetNoOfOtus(list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    if (list.Items(i)->NoOfSites() != sites)
      throw EOrvaError(file + ": sequence " + list.Items(i)->SeqName + " differs in length from the first");
    auto otu = std::make_unique<TOtuInfo>();
    otu->Id = i;
    otu->Name = list.Items(i)->SeqName;
    otu->IsUsed = true;
    d->SetTaxonSequence(*otu, list.Items(i)->UntranslatedSeqData);
    d->OtuInfos->SetOtu(i, std::move(otu));
  }
  d->AllDomainInfo = std::make_unique<TAllDomainInfo>();
  d->DomainMarks = std::make_unique<TAllSiteDomainMark>();
  d->DomainMarks->SetNoOfSites(sites);
  if (o.DataType == "Coding") {
    auto gene = std::make_unique<TDomainInfo>();
    gene->Name = "gene";
    gene->IsCoding = true;
    gene->FromSite = 0;
    gene->ToSite = sites - 1;
    TDomainInfo* g = d->AllDomainInfo->Add(std::move(gene));
    for (int s = 0; s < sites; ++s) d->DomainMarks->SetSiteDomain(s, g);
    d->IsCoding = true;
  }
  d->Initialize();
  return d;
}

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

std::unique_ptr<TD_InputSeqData> SeqDataForEngine(const std::string& file, const std::vector<std::string>& rows,
                                                  const std::string& engine, TAnalysisInfo& info) {
  const TPrepOptions o = ReadOptions(rows);
  auto d = BuildSeqData(file, o);
  info.SubsetOptions = SubsetOptions(o, engine);
  info.SiteCoverage = o.Coverage;
  for (int i = 0; i < d->OtuInfos->NoOfOtus(); ++i) info.MyUsedOtuInfos.push_back(d->OtuInfos->Otu(i));
  return d;
}

namespace {

int Prepare(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2) throw EOrvaError("usage: orva_run prepare FASTA distance|likelihood|parsimony|codontest [OPTION...]");
  const std::string& engine = args[1];
  const TPrepOptions o = ReadOptions({args.begin() + 2, args.end()});
  auto d = BuildSeqData(args[0], o);
  TAnalysisInfo info;
  info.SubsetOptions = SubsetOptions(o, engine);
  info.SiteCoverage = o.Coverage;
  for (int i = 0; i < d->OtuInfos->NoOfOtus(); ++i) info.MyUsedOtuInfos.push_back(d->OtuInfos->Otu(i));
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
    out << '>' << d->OtuInfos->Otu(static_cast<int>(i))->Name << '\n' << BlockText(info.MySeqs[i]) << '\n';
  return 0;
}

// An own-format distance file as the active distance data.
std::unique_ptr<TD_InputDistdata> ReadDistData(const std::string& file) {
  TLexDist lex;
  lex.UseBuiltInKeywords();
  lex.SetFileName(file);
  lex.ReadHeader();
  lex.ReadData();
  auto d = std::make_unique<TD_InputDistdata>();
  const int n = lex.NoOfOtus();
  d->NoOfTaxa = n;
  d->OtuInfos = std::make_unique<TAllOtuInfo>();
  d->OtuInfos->SetNoOfOtus(n);
  for (int i = 0; i < n; ++i) {
    auto otu = std::make_unique<TOtuInfo>();
    otu->Id = i;
    otu->Name = lex.GetOtuName(i);
    otu->GroupName = lex.GetGroupName(i);
    otu->IsUsed = true;
    std::vector<double> row(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) row[static_cast<size_t>(j)] = lex.GetDistance(i, j);
    d->SetTaxonDistances(*otu, std::move(row));
    d->OtuInfos->SetOtu(i, std::move(otu));
  }
  d->Initialize();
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

std::unique_ptr<TD_InputSeqData> NucleotideSeqData(const std::string& file) { return BuildSeqData(file, TPrepOptions()); }

std::unique_ptr<TD_InputSeqData> SeqDataOfType(const std::string& file, const std::string& dataType) {
  TPrepOptions o;
  o.DataType = dataType;
  return BuildSeqData(file, o);
}

std::vector<TVerb> PrepareVerbs() {
  return {{"prepare", "FASTA ENGINE [OPTION...]", Prepare},
          {"distgroups", "FILE KINDS", DistGroups},
          {"distexport", "FILE FORMAT [PRECISION]", DistExport}};
}

}  // namespace orva::run
