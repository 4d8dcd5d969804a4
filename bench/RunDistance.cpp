// orva_run distance FILE OPTION...: the pairwise distance matrix of a nucleotide file. Each OPTION
// is one option row "Name=Value" of the analysis preferences; rows not given take the defaults of
// the pairwise distance analysis. Prints N, then one line per taxon: name, TAB, the N distances
// (12 significant digits, "n/c" where not computable). With a variance method the variance matrix
// follows in the same layout.
#include <algorithm>
#include <memory>
#include <ostream>
#include <set>
#include <thread>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MOptionList.h"
#include "analysis/options/MProcessPack.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MResidueCodes.h"
#include "core/MStringUtils.h"
#include "engines/distance/MNucDist.h"
#include "fileio/MLexSeq.h"

namespace orva::run {

bool IsForeignFile(const std::string& file);  // RunConvert.cpp
bool ConvertForeignFile(const std::string& file, bool interleaved, TStringList& lines);

namespace {

// The rows of the pairwise distance analysis with their defaults.
const std::vector<std::pair<std::string, std::string>> kDistanceRows = {
    {"Analysis", "===================="},
    {"Scope", "Pairs of taxa"},
    {"Variance Estimation Method", "None"},
    {"No. of Bootstrap Replications", "500"},
    {"Substitutions Type", "Nucleotide"},
    {"Model/Method", "Maximum Composite Likelihood"},
    {"Substitutions to Include", "d: Transitions + Transversions"},
    {"Rates among Sites", "Uniform Rates"},
    {"Gamma Parameter", "1"},
    {"Pattern among Lineages", "Same (Homogeneous)"},
    {"Gaps/Missing Data Treatment", "Pairwise deletion"},
    {"Site Coverage Cutoff (%)", "95"},
    {"Number of Threads", "1"},
};

TStringList OptionRows(const std::vector<std::string>& given) {
  std::set<std::string> names;
  TStringList rows;
  for (const std::string& arg : given) {
    const auto eq = arg.find('=');
    const std::string name = eq == std::string::npos ? arg : arg.substr(0, eq);
    const bool known = std::any_of(kDistanceRows.begin(), kDistanceRows.end(),
                                   [&](const auto& row) { return row.first == name; });
    if (eq == std::string::npos || !known) throw EOrvaError("unknown option row '" + arg + "'");
    names.insert(name);
    rows.push_back(arg);
  }
  for (const auto& [name, value] : kDistanceRows)
    if (!names.count(name)) rows.push_back(name + "=" + value);
  return rows;
}

}  // namespace

void ReadNucDistanceRows(TAnalysisInfo& info, TDistTreeDlgOption operation, const TStringList& rows) {
  info.MyDistPack = std::make_unique<TDistPack>();
  info.MyDistPack->ReadOptions(operation, rows, false, "Standard");
  if (info.MyDistPack->DistModel() == gdNone)
    throw EOrvaError("no nucleotide distance model in '" + OptionValue(rows, "Model/Method").value_or("") + "'");
  const std::string gaps = OptionValue(rows, "Gaps/Missing Data Treatment").value_or("");
  if (gaps == "Complete deletion") info.SubsetOptions |= dsoCompleteDeletion;
  else if (gaps == "Partial deletion") info.SubsetOptions |= dsoPartialDeletion;
  else if (gaps == "Pairwise deletion") info.SubsetOptions |= dsoPairwiseDeletion;
  else throw EOrvaError("unknown gaps treatment '" + gaps + "'");
  info.SubsetOptions |= dsoUseNuc | dsoDistanceAnalysis;
  info.SiteCoverage = OptionInt(rows, "Site Coverage Cutoff (%)");
}

TReadSeqs ReadNucleotides(const std::string& file) {
  TLexSeq s;
  s.UseBuiltInKeywords();
  if (IsForeignFile(file)) {
    TStringList lines;
    if (!ConvertForeignFile(file, false, lines)) throw EOrvaError("the conversion of " + file + " failed");
    s.LoadFromStrings(lines);
    s.ReadHeader();
    if (s.DataType() == snNoToken) s.SetDataType(snNucleotide);
  } else {
    s.SetFileName(file);
    s.ReadHeader();
  }
  if (s.DataType() != snNucleotide) throw EOrvaError(file + " does not hold nucleotide sequences");
  s.ReadData();
  TReadSeqs r;
  for (int i = 0; i < s.NoOfOtus(); ++i) {
    r.Names.push_back(s.GetOtuName(i));
    r.Seqs.push_back(s.GetSequence(i));
  }
  return r;
}

// The sites the analysis uses, coded A 0, T 1, C 2, G 3, other 4: complete deletion drops every
// site with a gap or missing datum, partial deletion the sites where fewer than the cutoff's
// share of taxa have a base, pairwise deletion keeps all.
std::vector<std::vector<std::uint8_t>> PrepareSites(const TReadSeqs& data, const TAnalysisInfo& info) {
  const std::size_t n = data.Seqs.size();
  const std::size_t sites = n ? data.Seqs[0].size() : 0;
  std::vector<std::vector<std::uint8_t>> codes(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (data.Seqs[i].size() != sites) throw EOrvaError("the sequences are not aligned");
    codes[i].resize(sites);
    for (std::size_t k = 0; k < sites; ++k)
      codes[i][k] = static_cast<std::uint8_t>(NucleotideCharToIndex(data.Seqs[i][k]));
  }
  if (info.IsPairwiseDeletion()) return codes;
  std::vector<std::size_t> kept;
  for (std::size_t k = 0; k < sites; ++k) {
    std::size_t missing = 0;
    for (std::size_t i = 0; i < n; ++i) missing += codes[i][k] == 4;
    const bool keep = info.IsPartialDeletion()
                          ? (n - missing) * 100 >= static_cast<std::size_t>(info.SiteCoverage) * n
                          : missing == 0;
    if (keep) kept.push_back(k);
  }
  for (auto& c : codes) {
    std::vector<std::uint8_t> used;
    used.reserve(kept.size());
    for (std::size_t k : kept) used.push_back(c[k]);
    c = std::move(used);
  }
  return codes;
}

namespace {

void PrintMatrix(std::ostream& out, const std::vector<std::string>& names, const PDistanceMatrix& m) {
  const int n = static_cast<int>(names.size());
  out << n << '\n';
  for (int i = 0; i < n; ++i) {
    out << names[static_cast<std::size_t>(i)];
    for (int j = 0; j < n; ++j) {
      const double v = i == j ? 0.0 : m[static_cast<std::size_t>(std::max(i, j))][static_cast<std::size_t>(std::min(i, j))];
      out << '\t' << (IsValidDist(v) ? FloatToStrGeneral(v, 12) : std::string("n/c"));
    }
    out << '\n';
  }
}

int Distance(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) throw EOrvaError("usage: orva_run distance FILE OPTION...");
  const TStringList rows = OptionRows({args.begin() + 1, args.end()});

  TProcessPack request;
  request.AddProcessType(ppDistEst);
  request.AddProcessType(ppPairTaxa);
  TAnalysisInfo info;
  info.SetMyProcessPack(&request);
  info.InitialUsrOperation = dtdoPairwiseDist;
  ReadNucDistanceRows(info, dtdoPairwiseDist, rows);
  info.NumThreads = std::max(1, OptionInt(rows, "Number of Threads"));

  const TReadSeqs data = ReadNucleotides(args[0]);
  const std::vector<std::vector<std::uint8_t>> codes = PrepareSites(data, info);
  info.NoOfSeqs = static_cast<int>(codes.size());
  info.NoOfSites = codes.empty() ? 0 : static_cast<int>(codes[0].size());
  info.MyTaxaNames = data.Names;

  TNucDist engine;
  engine.SetDistPack(info.MyDistPack.get());
  for (const auto& c : codes) engine.Seqs.push_back(c.data());
  engine.NoOfSeqs = info.NoOfSeqs;
  engine.NoOfSites = info.NoOfSites;
  engine.AbortOnInvalid = false;
  engine.NoOfThreads = info.NumThreads;
  PDistanceMatrix d = CreateDistanceMatrix(info.NoOfSeqs, false);
  PDistanceMatrix v = CreateDistanceMatrix(info.NoOfSeqs, false);
  engine.DistMat = &d;
  engine.VarMat = &v;
  if (info.MyDistPack->ContainsDistType(gdMCL))
    engine.ComputeDistancesSE();
  else
    engine.ComputeDistances();
  PrintMatrix(out, info.MyTaxaNames, d);
  if (engine.VarType != gdNone) PrintMatrix(out, info.MyTaxaNames, v);
  return 0;
}

}  // namespace

TVerb DistanceVerb() { return {"distance", "FILE OPTION...", Distance}; }

}  // namespace orva::run
