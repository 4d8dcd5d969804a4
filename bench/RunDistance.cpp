// orva_run distance FILE OPTION...: the pairwise distance matrix of a data file, computed as the
// program's distance analysis does: the file opened by the program's opener (RunOpen.h), the
// request's data checks, the run state read from the option rows (ReadOptionRows, the defaults of
// the pairwise distance analysis for rows not given), the data preparation, the engine. Each
// OPTION is one option row "Name=Value"; a row that does not apply to the chosen model is named on
// standard error. Prints N, then one line per taxon: name, TAB, the N distances (12 significant
// digits, "n/c" where not computable). With a variance method the variance matrix follows.
#include <algorithm>
#include <iostream>
#include <memory>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MOptionRows.h"
#include "analysis/options/MProcessPack.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "engines/distance/MNucDist.h"

namespace orva::run {

void NameNotApplicable(const std::vector<std::string>& names) {
  for (const std::string& name : names) std::cerr << "\"" << name << "\" does not apply to the chosen model.\n";
}

void PrepareForDistances(TAnalysisInfo& info, TD_InputSeqData& data) {
  info.MyUsedOtuInfos.clear();
  info.MyTaxaNames.clear();
  for (int i = 0; i < data.OtuInfos->NoOfOtus(); ++i) {
    info.MyUsedOtuInfos.push_back(data.OtuInfos->Otu(i));
    info.MyTaxaNames.push_back(data.OtuInfos->Otu(i)->Name);
  }
  int sites = 0, seqs = 0;
  info.MySeqs.clear();
  data.PrepareDataForDistAnalysis(info.DataPrepRequest(), info.MySeqs, sites, seqs);
  // No site left: every pair is one that cannot be computed.
  if (info.MySeqs.empty()) info.MySeqs.assign(info.MyTaxaNames.size(), std::string());
  info.NoOfSites = sites;
  info.NoOfSeqs = static_cast<int>(info.MySeqs.size());
}

std::unique_ptr<TSeqDistBase> DistanceComputer(const TAnalysisInfo& info) {
  if (!info.MyDistPack->ContainsDistType(gdOneNuc))
    throw EOrvaError("The runner computes nucleotide distances only; \"" +
                     std::string(DistTypeName(info.MyDistPack->BasicAnalysisType())) + "\" has no engine here yet.");
  auto engine = std::make_unique<TNucDist>();
  engine->SetDistPack(info.MyDistPack.get());
  return engine;
}

void ComputeWithPack(TSeqDistBase& engine, const TAnalysisInfo& info) {
  if (info.MyDistPack->ContainsDistType(gdMCL))
    engine.ComputeDistancesSE();
  else
    engine.ComputeDistances();
}

namespace {

void PrintMatrix(std::ostream& out, const std::vector<std::string>& names, const PDistanceMatrix& m) {
  const int n = static_cast<int>(names.size());
  out << n << '\n';
  for (int i = 0; i < n; ++i) {
    out << FastaWord(names[static_cast<std::size_t>(i)]);
    for (int j = 0; j < n; ++j) {
      const double v = i == j ? 0.0 : m[static_cast<std::size_t>(std::max(i, j))][static_cast<std::size_t>(std::min(i, j))];
      out << '\t' << (IsValidDist(v) ? FloatToStrGeneral(v, 12) : std::string("n/c"));
    }
    out << '\n';
  }
}

int Distance(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.empty()) throw EOrvaError(std::string("usage: orva_run distance FILE ") + kOpenFlagsUsage + " OPTION...");

  TProcessPack request;
  request.AddProcessType(ppDistEst);
  request.AddProcessType(ppPairTaxa);
  TAnalysisInfo info;
  info.SetMyProcessPack(&request);
  TD_InputSeqData& data = OpenActiveSeqData(args[0], answers);
  const TOptionRowsRead rows = ReadOptionRows(info, orsPairwiseDistance, dtdoPairwiseDist, {args.begin() + 1, args.end()},
                                              data.IsCoding);
  NameNotApplicable(rows.NotApplicable);
  request.CheckDistanceData(*info.MyDistPack);
  PrepareForDistances(info, data);

  std::unique_ptr<TSeqDistBase> engine = DistanceComputer(info);
  PDistanceMatrix d = CreateDistanceMatrix(info.NoOfSeqs, false);
  PDistanceMatrix v = CreateDistanceMatrix(info.NoOfSeqs, false);
  engine->SetUp(info.MySeqs, info.NoOfSites, d, &v);
  engine->AbortOnInvalid = false;
  engine->NoOfThreads = info.NumThreads;
  ComputeWithPack(*engine, info);
  PrintMatrix(out, info.MyTaxaNames, d);
  if (engine->VarType != gdNone) PrintMatrix(out, info.MyTaxaNames, v);
  return 0;
}

}  // namespace

TVerb DistanceVerb() { return {"distance", std::string("FILE ") + kOpenFlagsUsage + " OPTION...", Distance}; }

}  // namespace orva::run
