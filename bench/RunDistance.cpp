// orva_run distance FASTA OPTION...: the pairwise distance matrix of aligned nucleotide sequences,
// prepared as the data preparation does for a distance analysis. Each OPTION
// is one option row "Name=Value" of the analysis preferences; rows not given take the defaults of
// the pairwise distance analysis. Prints N, then one line per taxon: name, TAB, the N distances
// (12 significant digits, "n/c" where not computable). With a variance method the variance matrix
// follows in the same layout.
#include <algorithm>
#include <memory>
#include <optional>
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
#include "core/MStringUtils.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "engines/distance/MNucDist.h"

namespace orva::run {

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
    {"Genetic Code Table", "Standard"},
    {"Fixed Transition/Transversion Ratio", "2"},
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
  TReadSeqs r;
  r.Data = NucleotideSeqData(file);
  for (int i = 0; i < r.Data->OtuInfos->NoOfOtus(); ++i) r.Names.push_back(r.Data->OtuInfos->Otu(i)->Name);
  return r;
}

std::vector<std::vector<std::uint8_t>> PrepareSites(const TReadSeqs& data, const TAnalysisInfo& info) {
  TDataPrepRequest request = info.DataPrepRequest();
  // Nucleotide sites of non-coding data, coded as state indexes for the distance engine.
  request.Options |= dsoUseNuc | dsoUseNonCod | dsoDistanceAnalysis;
  request.UsedOtuInfos.clear();
  for (int i = 0; i < data.Data->OtuInfos->NoOfOtus(); ++i) request.UsedOtuInfos.push_back(data.Data->OtuInfos->Otu(i));
  TPreparedBlocks blocks;
  int sites = 0, seqs = 0;
  data.Data->PrepareDataForDistAnalysis(request, blocks, sites, seqs);
  std::vector<std::vector<std::uint8_t>> codes;
  for (const std::string& b : blocks) codes.emplace_back(b.begin(), b.begin() + sites);
  if (codes.empty()) codes.assign(data.Names.size(), {});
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
  if (args.empty()) throw EOrvaError("usage: orva_run distance FASTA [--seed N] OPTION...");
  // --seed N: the run's seed of the bootstrap variances (the analysis's default seed without it).
  std::vector<std::string> given(args.begin() + 1, args.end());
  std::optional<int> seed;
  for (auto it = given.begin(); it != given.end();) {
    if (*it != "--seed") {
      ++it;
      continue;
    }
    int value = 0;
    if (it + 1 == given.end() || !TryStrToInt(*(it + 1), value) || value == 0)
      throw EOrvaError("--seed needs a whole number other than 0");
    seed = value;
    it = given.erase(it, it + 2);
  }
  const TStringList rows = OptionRows(given);

  TProcessPack request;
  request.AddProcessType(ppDistEst);
  request.AddProcessType(ppPairTaxa);
  TAnalysisInfo info;
  info.SetMyProcessPack(&request);
  info.InitialUsrOperation = dtdoPairwiseDist;
  info.NumThreads = std::max(1, OptionInt(rows, "Number of Threads"));
  TDistanceInput input = PrepareDistanceInput(args[0], info, dtdoPairwiseDist, rows);
  if (seed) info.MyDistPack->RandSeed = *seed;
  info.NoOfSeqs = static_cast<int>(input.Codes.size());
  info.NoOfSites = input.Codes.empty() ? 0 : static_cast<int>(input.Codes[0].size());
  info.MyTaxaNames = input.Names;

  TSeqDistBase& engine = *input.Engine;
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

TVerb DistanceVerb() { return {"distance", "FASTA [--seed N] OPTION...", Distance}; }

}  // namespace orva::run
