// orva_run distance FILE OPTION...: the pairwise distance matrix of a data file, computed as the
// program's distance analysis does: the file opened by the program's opener (RunOpen.h), the
// request's data checks, the run state read from the option rows (ReadOptionRows, the defaults of
// the pairwise distance analysis for rows not given), the data preparation, the engine. Each
// OPTION is one option row "Name=Value"; a row that does not apply to the chosen model is named on
// standard error. Prints N, then one line per taxon: name, TAB, the N distances (12 significant
// digits, "n/c" where not computable). With a variance method the variance matrix follows.
// --mcl-stats adds the composite-likelihood results after them: "Kappa1", "Kappa2" and
// "Iterations" lines, a "Freqs" line (the base frequencies A T C G), and with bootstrap variances
// the replicate means and variances of Kappa1,
// Kappa2 and the four base frequencies ("BootMean" and "BootVar" lines, six values each).
// --digits N prints the values with N significant digits instead of 12.
// --codon-counts (synonymous/nonsynonymous data) adds the counts of every pair i > j after them:
// a "Counts" line naming the columns, then one line per pair: i, j (from 1), S, N, Sd, Nd, Sts,
// Stv, Nts, Ntv, L0, L2, L13, L4, Ts[0..4], Tv[0..4] with 17 significant digits (the counts the
// chosen method forms; the others 0).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MEngineSettings.h"
#include "analysis/options/MOptionRows.h"
#include "analysis/options/MProcessPack.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MParallelMatrix.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "engines/distance/MAminoDist.h"
#include "engines/distance/MNucDist.h"
#include "engines/distance/MSynNonsynDist.h"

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

std::unique_ptr<TSeqDistBase> DistanceComputer(const TAnalysisInfo& info, const std::string& codeTable) {
  std::unique_ptr<TSeqDistBase> engine;
  if (info.MyDistPack->ContainsDistType(gdOneNuc)) {
    engine = std::make_unique<TNucDist>();
  } else if (info.MyDistPack->ContainsDistType(gdAmino)) {
    engine = std::make_unique<TAminoDist>();
  } else if (info.MyDistPack->ContainsDistType(gdSynNonSyn)) {
    if (info.MyDistPack->DistComponent() == gdNone && info.MyDistPack->SelectionTestType() == gdNone)
      throw EOrvaError("The chosen \"Substitutions to Include\" is not a synonymous/nonsynonymous component.");
    auto codons = std::make_unique<TSynNonsynDist>();
    codons->SetCodeTable(codeTable);
    engine = std::move(codons);
  } else {
    throw EOrvaError("\"" + std::string(DistTypeName(info.MyDistPack->BasicAnalysisType())) +
                     "\" has no engine in the runner yet.");
  }
  engine->SetDistPack(info.MyDistPack.get());
  engine->NoOfThreads = EngineSettingsOf(info).NoOfThreads;
  return engine;
}

// The coding rows answer the reader's questions: "Genetic Code Table" is the code of coding data,
// "Syn-Nonsynonymous" needs the data read as coding.
void CodingAnswers(const std::vector<std::string>& rows, TOpenAnswers& answers) {
  for (const std::string& row : rows) {
    if (row.starts_with("Genetic Code Table=")) answers.GeneticCode = row.substr(19);
    if (row == "Substitutions Type=Syn-Nonsynonymous") answers.Coding = true;
  }
}

void ComputeWithPack(TSeqDistBase& engine, const TAnalysisInfo& info) {
  if (info.MyDistPack->ContainsDistType(gdMCL))
    engine.ComputeDistancesSE();
  else
    engine.ComputeDistances();
}

namespace {

// Formatting the values costs more than computing them for large matrices, so the rows are
// formatted in groups of neighbouring rows on the run's threads (the rows shared out as the
// distance engines share theirs), a batch of groups at a time, and the batch written in order (the
// text is the same on any count). Each text keeps its room from batch to batch.
void PrintMatrix(std::ostream& out, const std::vector<std::string>& names, const PDistanceMatrix& m, int digits,
                 int threads) {
  const int n = static_cast<int>(names.size());
  out << n << '\n';
  constexpr int kGroup = 8;
  const int groups = (n + kGroup - 1) / kGroup;
  const int workers = std::clamp(threads, 1, std::max(1, n / 64));
  const int batch = std::min(groups, workers == 1 ? 1 : 2 * workers);
  std::vector<std::string> texts(static_cast<std::size_t>(batch));
  std::vector<std::vector<double>> values(static_cast<std::size_t>(batch));
  const std::size_t typicalRow = static_cast<std::size_t>(n) * (static_cast<std::size_t>(digits) + 6) + 64;
  std::atomic<bool> failed{false};
  // Group G into text K.
  auto format = [&](int k, int g) {
    std::string& text = texts[static_cast<std::size_t>(k)];
    std::vector<double>& row = values[static_cast<std::size_t>(k)];
    text.clear();
    text.reserve(static_cast<std::size_t>(kGroup) * typicalRow);
    const int first = g * kGroup, size = std::min(kGroup, n - first);
    row.resize(static_cast<std::size_t>(kGroup) * static_cast<std::size_t>(n));
    CopyFullRows(m, n, first, size, row.data());
    for (int r = 0; r < size; ++r) {
      text += FastaWord(names[static_cast<std::size_t>(first + r)]);
      for (const double* v = row.data() + static_cast<std::ptrdiff_t>(r) * n, *end = v + n; v < end; ++v) {
        text += '\t';
        if (IsValidDist(*v)) text += FloatToStrGeneral(*v, digits);
        else text += "n/c";
      }
      text += '\n';
    }
  };
  for (int g0 = 0; g0 < groups; g0 += batch) {
    const int count = std::min(batch, groups - g0);
    // Out of memory ends the formatting; it is raised here once the threads are done.
    ForEachRowOnThreads(count, workers, [&](int k) {
      if (failed) return;
      try {
        format(k, g0 + k);
      } catch (...) {
        failed = true;
      }
    }, 1);
    if (failed) throw EOrvaError("Not enough memory to write the distance matrix.");
    for (int k = 0; k < count; ++k)
      out.write(texts[static_cast<std::size_t>(k)].data(), static_cast<std::streamsize>(texts[static_cast<std::size_t>(k)].size()));
  }
}

// The counts are the engine's fields of the latest pair: each pair is computed once more.
void PrintCodonCounts(std::ostream& out, TSynNonsynDist* codons, int n) {
  out << "Counts\ti\tj\tS\tN\tSd\tNd\tSts\tStv\tNts\tNtv\tL0\tL2\tL13\tL4";
  for (const char* t : {"Ts", "Tv"})
    for (int c = 0; c < 5; ++c) out << '\t' << t << c;
  out << '\n';
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      codons->DoComputeDistances(i, j);
      const TSynNonsynDist& e = *codons;
      out << i + 1 << '\t' << j + 1;
      for (double x : {e.S, e.N, e.Sd, e.Nd, e.Sts, e.Stv, e.Nts, e.Ntv, e.L0, e.L2, e.L13, e.L4})
        out << '\t' << FloatToStrGeneral(x, 17);
      for (const auto* a : {&e.Ts, &e.Tv})
        for (double x : *a) out << '\t' << FloatToStrGeneral(x, 17);
      out << '\n';
    }
}

int DistanceOfOperation(TDistTreeDlgOption operation, std::vector<std::string> args, std::ostream& out,
                        const std::string& usage) {
  TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.empty()) throw EOrvaError(usage);
  // --seed N: the run's seed of the bootstrap variances (the analysis's default seed without it).
  std::optional<int> seed;
  for (auto it = args.begin() + 1; it != args.end();) {
    if (*it != "--seed") {
      ++it;
      continue;
    }
    int value = 0;
    if (it + 1 == args.end() || !TryStrToInt(*(it + 1), value) || value == 0)
      throw EOrvaError("--seed needs a whole number other than 0");
    seed = value;
    it = args.erase(it, it + 2);
  }
  // --digits N: significant digits of the printed values (12 without it).
  int digits = 12;
  const auto digitsFlag = std::find(args.begin() + 1, args.end(), std::string("--digits"));
  if (digitsFlag != args.end()) {
    if (digitsFlag + 1 == args.end() || !TryStrToInt(*(digitsFlag + 1), digits) || digits < 1 || digits > 17)
      throw EOrvaError("--digits needs a whole number from 1 to 17");
    args.erase(digitsFlag, digitsFlag + 2);
  }
  auto takeFlag = [&](const char* name) {
    const auto flag = std::find(args.begin() + 1, args.end(), std::string(name));
    if (flag == args.end()) return false;
    args.erase(flag);
    return true;
  };
  const bool mclStats = takeFlag("--mcl-stats");
  const bool codonCounts = takeFlag("--codon-counts");
  std::vector<std::string> givenRows(args.begin() + 1, args.end());
  CodingAnswers(givenRows, answers);

  TProcessPack request;
  request.AddProcessType(ppDistEst);
  request.AddProcessType(ppPairTaxa);
  TAnalysisInfo info;
  info.SetMyProcessPack(&request);
  // Amino-acid distances of nucleotide data need coding data (--coding answers the reader's
  // question); otherwise the request's data check refuses them as the program does.
  TD_InputSeqData& data = OpenActiveSeqData(args[0], answers);
  const TOptionRowsRead rows = ReadOptionRows(info, orsPairwiseDistance, operation, givenRows, data.IsCoding);
  if (seed) info.MyDistPack->RandSeed = *seed;
  NameNotApplicable(rows.NotApplicable);
  request.CheckDistanceData(*info.MyDistPack);
  PrepareForDistances(info, data);

  std::unique_ptr<TSeqDistBase> engine = DistanceComputer(info, data.GetCodeTable());
  auto* codons = dynamic_cast<TSynNonsynDist*>(engine.get());
  if (codonCounts && !codons) throw EOrvaError("--codon-counts needs \"Substitutions Type=Syn-Nonsynonymous\".");
  // The threads share the matrices' first touches.
  const int allocThreads = info.NumThreads;
  PDistanceMatrix d = CreateDistanceMatrixOnThreads(info.NoOfSeqs, false, allocThreads);
  // A matrix of variances only where the options ask for them (it is as large as the distances).
  const bool variances = info.MyDistPack->VarType() != gdNone || engine->VarType != gdNone;
  PDistanceMatrix v = variances ? CreateDistanceMatrixOnThreads(info.NoOfSeqs, false, allocThreads) : PDistanceMatrix();
  engine->SetUp(info.MySeqs, info.NoOfSites, d, variances ? &v : nullptr);
  engine->AbortOnInvalid = false;
  ComputeWithPack(*engine, info);
  PrintMatrix(out, info.MyTaxaNames, d, digits, info.NumThreads);
  if (variances && engine->VarType != gdNone) PrintMatrix(out, info.MyTaxaNames, v, digits, info.NumThreads);
  if (codonCounts) PrintCodonCounts(out, codons, info.NoOfSeqs);
  if (mclStats) {
    out << "Kappa1\t" << FloatToStrGeneral(engine->Kappa1, 15) << "\nKappa2\t" << FloatToStrGeneral(engine->Kappa2, 15)
        << '\n';
    if (const auto* nuc = dynamic_cast<const TNucDist*>(engine.get())) out << "Iterations\t" << nuc->CompositeIterations << '\n';
    out << "Freqs\t" << FloatToStrGeneral(engine->FreqA, 17) << ' ' << FloatToStrGeneral(engine->FreqT, 17) << ' '
        << FloatToStrGeneral(engine->FreqC, 17) << ' ' << FloatToStrGeneral(engine->FreqG, 17) << '\n';
    if (engine->VarType == gdBootstrapVar) {
      out << "BootMean";
      for (double x : engine->BootStatSum) out << '\t' << FloatToStrGeneral(x, 15);
      out << "\nBootVar";
      for (double x : engine->BootStatSumSq) out << '\t' << FloatToStrGeneral(x, 15);
      out << '\n';
    }
  }
  return 0;
}

const std::string kDistanceArgs = std::string("FILE ") + kOpenFlagsUsage + " [--seed N] [--digits N] [--mcl-stats] [--codon-counts] OPTION...";

int Distance(const std::vector<std::string>& args, std::ostream& out) {
  return DistanceOfOperation(dtdoPairwiseDist, args, out, "usage: orva_run distance " + kDistanceArgs);
}

// orva_run selection FILE exact|z OPTION...: the codon-based tests of selection of every pair, as
// the distance verb computes them with the test's operation: "exact" prints Fisher's one-tailed
// probabilities, "z" the difference dN - dS (dS - dN for "Test Hypothesis (HA: alternative)" of
// purifying selection is not offered here) and, with "Variance Estimation Method", its variance;
// the Z statistic is the difference over the square root of its variance.
const std::string kSelectionArgs =
    std::string("FILE exact|z ") + kOpenFlagsUsage + " [--digits N] [--codon-counts] OPTION...";

int Selection(const std::vector<std::string>& given, std::ostream& out) {
  const std::string usage = "usage: orva_run selection " + kSelectionArgs;
  if (given.size() < 2 || (given[1] != "exact" && given[1] != "z")) throw EOrvaError(usage);
  std::vector<std::string> args = given;
  const TDistTreeDlgOption operation = args[1] == "exact" ? dtdoSelectionExactTest : dtdoSelectionZTest;
  args.erase(args.begin() + 1);
  args.push_back("Substitutions Type=Syn-Nonsynonymous");
  args.push_back("Scope=In Sequence Pairs");
  return DistanceOfOperation(operation, args, out, usage);
}

}  // namespace

TVerb SelectionVerb() { return {"selection", kSelectionArgs, Selection}; }

TVerb DistanceVerb() { return {"distance", kDistanceArgs, Distance}; }

}  // namespace orva::run
