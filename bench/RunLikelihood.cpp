// Verbs of the likelihood engine:
//   mlsites FASTA [TREEFILE]            the data as the likelihood analysis receives it, scanned by
//                                       the model base: "Name<TAB>value" lines of site counts,
//                                       coverage and distinct patterns; with a tree, per internal
//                                       node its groups below des1, below des2 and above
//   lnl FASTA TREEFILE [--fit none|model|blens|all] [--threads N] [--set NAME=VALUE]... OPTION...
//                                       the log likelihood of the tree (lengths fixed unless
//                                       --fit blens, or all: lengths and model parameters in turn;
//                                       the fitted tree follows the report as one Newick line):
//                                       LnL (12 significant digits), the category rates and the
//                                       frequencies used (A, T, C, G), the -11399 sites, then the
//                                       model report. --set fixes alpha, rates (comma-separated
//                                       category rates), pinv, freq (A,T,C,G), kappaR, kappaY, kappa,
//                                       gtr (six exchangeabilities A-G,T-C,A-T,A-C,T-G,C-G)
//   mldist FASTA [--threads N] [--set ...] OPTION...
//                                       the ML pair distances of the model (distance layout, n/c
//                                       for a pair of fewer than 10 comparable sites);
//                                       "Model/Method=p-distance" gives the proportion matrix
//   pmatrix --t T1,... [--set ...] OPTION...
//                                       the model's transition matrices at those times (no data:
//                                       the --set parameters or the model's own)
// Option rows: "Model/Method" (Ruruva-Nei model, Hasegawa-Kishino-Yano model, Ruruva 3-parameter
// model, Kimura 2-parameter model, Jukes-Cantor model, General Time Reversible model, and for
// protein data Poisson model, Equal input model (Poisson +F), Dayhoff, JTT, WAG, LG, mtREV, cpREV
// and rtREV with or without "with Freqs. (+F)"; freq then takes 20 values), "Rates among Sites", "No of Discrete Gamma
// Categories", the data subset rows and "Number of Threads" (--threads wins), read over the
// likelihood runs' defaults (ReadOptionRows).
#include <charconv>
#include <cmath>
#include <memory>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MOptionList.h"
#include "analysis/options/MOptionRows.h"
#include "bench/RunMLSetup.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "core/MErrorMessages.h"
#include "dispatch/MModelFactory.h"
#include "engines/likelihood/MGTRModel.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLDistMatrix.h"
#include "engines/likelihood/MIterateBlensThread.h"
#include "engines/likelihood/MLTree.h"
#include "engines/likelihood/MModelInfo.h"
#include "engines/likelihood/MProteinModels.h"
#include "engines/likelihood/MTN93Model.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva::run {
namespace {

struct TMLData {
  std::vector<std::string> Names;
  TSeqStrings Seqs;
  bool Amino = false;
};

// The data as the likelihood analysis receives them: nucleotides, or amino acids when the file
// holds proteins (or --datatype says so), with the sites Subset chooses (the gaps, coverage and
// codon-position rows; all sites without them).
TMLData ReadMLData(const std::string& file, const TOpenAnswers& answers = TOpenAnswers(),
                   std::int32_t subset = dsoUseNonCod, int siteCoverage = 0) {
  TMLData r;
  TD_InputSeqData* d = &OpenActiveSeqData(file, answers);
  r.Amino = d->IsAmino;
  TAnalysisInfo info;
  info.SubsetOptions = (r.Amino ? dsoUseAmino : dsoUseNuc) | subset;
  info.SiteCoverage = siteCoverage;
  for (int i = 0; i < d->OtuInfos->NoOfOtus(); ++i) {
    info.MyUsedOtuInfos.push_back(d->OtuInfos->Otu(i));
    r.Names.push_back(d->OtuInfos->Otu(i)->Name);
  }
  int sites = 0, seqs = 0;
  d->PrepareDataForMLAnalysis(info.DataPrepRequest(), r.Seqs, sites, seqs);
  return r;
}

std::unique_ptr<TTreeData> ReadTree(const std::string& file, const std::vector<std::string>& names) {
  TTreeList list;
  if (!list.ImportFromNewickFile(file, &names) || list.Count() < 1)
    throw EOrvaError("\"" + file + "\" holds no tree over the data's taxa.");
  return list.Items(0)->Clone();
}

// A model that only scans: the data facts of the model base.
class TScanModel : public TGammaRateVariationModel {
 public:
  explicit TScanModel(bool amino) : TGammaRateVariationModel(false, 0, 1) {
    SeqDataType = amino ? 1 : 0;
    NoOfStates = amino ? 20 : 4;
    Freq.assign(static_cast<std::size_t>(NoOfStates), 1.0 / NoOfStates);
  }
};

std::string G12(double v) { return FloatToStrGeneral(v, 12); }

int MLSites(const std::vector<std::string>& rawArgs, std::ostream& out) {
  std::vector<std::string> args = rawArgs;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.empty() || args.size() > 2) throw EOrvaError("usage: orva_run mlsites FASTA [TREEFILE]");
  const TMLData data = ReadMLData(args[0], answers);
  TScanModel model(data.Amino);
  model.ScanSeqs(data.Seqs);
  const int n = static_cast<int>(data.Seqs.size());
  out << "NoOfSites\t" << model.NoOfSites << "\nNoOfDataChars\t" << model.NoOfDataChars << "\nNoOfCompleteSites\t"
      << model.NoOfCompleteSites << "\nNoOfInvarSites\t" << model.NoOfInvarSites << "\nNoOfGapOnlySites\t"
      << model.NoOfGapOnlySites << "\nCoveredSites\t" << model.GetNoOfCoveredSites(data.Seqs) << "\nOptimalSiteCoverage\t"
      << model.GetOptimalSiteCoverage(data.Seqs) << "\nMeanSiteCoverage\t" << G12(model.GetMeanSiteCoverage(data.Seqs))
      << '\n';
  // Distinct patterns need a tree; without one a caterpillar serves (patterns do not depend on it).
  std::unique_ptr<TTreeData> tree;
  if (args.size() == 2) {
    tree = ReadTree(args[1], data.Names);
  } else {
    tree = std::make_unique<TTreeData>(n, true, false, false);
    auto nodes = tree->NodeArray();
    int prev = 0;
    for (int i = 0; i < n - 1; ++i) {
      nodes[static_cast<std::size_t>(i)] = {prev, i + 1};
      prev = n + i;
    }
  }
  TMLTree t(data.Seqs, *tree, &model);
  t.InitLeafStates();
  t.InitSiteConfig();
  out << "Patterns\t" << t.NoOfPatterns() << '\n';
  if (args.size() == 2)
    for (int i = n; i < 2 * n - 1; ++i) {
      const TMLTreeNode& x = *t.Node[static_cast<std::size_t>(i)];
      out << "Node\t" << i << '\t' << x.des1->index << '\t' << x.des2->index << '\t' << x.Side[1].NoOfGroups() << '\t'
          << x.Side[2].NoOfGroups() << '\t' << x.Side[0].NoOfGroups() << '\n';
    }
  return 0;
}

double ParseNumber(const std::string& name, const std::string& text) {
  double v = 0;
  const std::string t = Trim(text);
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
    throw EOrvaError("--set " + name + " needs a number, not \"" + text + "\".");
  return v;
}

std::vector<double> ParseList(const std::string& name, const std::string& text) {
  std::vector<double> v;
  for (const std::string& part : SplitStrOnChar(text, ',', true)) v.push_back(ParseNumber(name, part));
  return v;
}

struct TModelRequest {
  std::unique_ptr<TGammaRateVariationModel> Model;  // made once the data are known (BuildModel)
  std::unique_ptr<TAnalysisInfo> Info;              // the rows read, for the model factory
  std::vector<std::pair<std::string, std::string>> Sets;
  std::string Fit = "none";
  int Threads = 1;
  bool ProportionOnly = false;
  std::vector<std::string> Files;
  std::string ModelRow;
  TOpenAnswers Answers;
  std::int32_t Subset = 0;  // the gaps, coverage and codon-position choices of the rows
  int SiteCoverage = 0;
};

// A protein model on nucleotide data, or the reverse, is refused naming both.
void CheckDataType(const TModelRequest& r, const TMLData& data) {
  const bool aminoModel = r.Info->MyDistPack->ContainsDistType(gdAmino);
  if (aminoModel == data.Amino) return;
  throw EOrvaError("The model \"" + r.ModelRow + "\" is for " + (aminoModel ? "amino-acid" : "nucleotide") +
                   " sequences, but \"" + r.Files[0] + "\" holds " + (data.Amino ? "amino-acid" : "nucleotide") +
                   " sequences.");
}

TModelRequest ParseModelRequest(const std::vector<std::string>& rawArgs, std::size_t files) {
  TModelRequest r;
  std::vector<std::string> args = rawArgs;
  r.Answers = TakeOpenAnswers(args);
  std::vector<std::string> rows;
  bool threadsGiven = false;
  std::size_t i = 0;
  for (; i < files && i < args.size(); ++i) r.Files.push_back(args[i]);
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--fit" || a == "--set" || a == "--threads") {
      if (i + 1 >= args.size()) throw EOrvaError(a + " needs a value.");
      const std::string v = args[++i];
      if (a == "--threads") {
        int n = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (ec != std::errc() || end != v.data() + v.size() || n < 1)
          throw EOrvaError("--threads needs a whole number of at least 1, not \"" + v + "\".");
        r.Threads = n;
        threadsGiven = true;
      } else if (a == "--fit") {
        if (v != "none" && v != "model" && v != "blens" && v != "all")
          throw EOrvaError("--fit takes none, model, blens or all, not \"" + v + "\".");
        r.Fit = v;
      } else {
        std::string name, value;
        if (!SplitOptionRow(v, name, value)) throw EOrvaError("--set takes NAME=VALUE, not \"" + v + "\".");
        r.Sets.emplace_back(name, value);
      }
      continue;
    }
    rows.push_back(a);
  }
  // The rows over the likelihood defaults. Without a substitution type the model's own list
  // decides (pmatrix has no data; a model of the other data type is refused by name once the data
  // are read).
  if (!OptionValue(rows, "Model/Method")) rows.push_back("Model/Method=Ruruva-Nei model");
  const bool typeGiven = OptionValue(rows, "Substitutions Type").has_value();
  std::unique_ptr<TAnalysisInfo> info;
  auto readAs = [&](const char* type) {
    info = std::make_unique<TAnalysisInfo>();
    std::vector<std::string> typed = rows;
    if (!typeGiven) typed.push_back(std::string("Substitutions Type=") + type);
    return ReadOptionRows(*info, orsLikelihood, dtdoMLTree, typed);
  };
  TOptionRowsRead read;
  try {
    read = readAs("Nucleotide");
  } catch (const EOrvaError&) {
    if (typeGiven) throw;
    read = readAs("Amino acid");
  }
  NameNotApplicable(read.NotApplicable);
  r.Subset = info->SubsetOptions & ~(dsoUseNuc | dsoUseAmino | dsoUseCodon);  // the data decide
  r.SiteCoverage = info->SiteCoverage;
  if (!threadsGiven && OptionValue(rows, "Number of Threads")) r.Threads = info->NumThreads;
  const std::string model = *OptionValue(read.Rows, "Model/Method");
  if (model == "p-distance") {
    // The proportions need no parameters: any nucleotide model of the same rows computes them.
    r.ProportionOnly = true;
    for (std::string& row : rows)
      if (row.rfind("Model/Method=", 0) == 0) row = "Model/Method=Ruruva-Nei model";
    read = readAs("Nucleotide");
  }
  r.Info = std::move(info);
  r.ModelRow = model;
  return r;
}

// The model of the rows through the analyses' model factory, its parameters from Seqs (none
// without data), with the run's thread count: the one place the runner's verbs take it from.
void BuildModel(TModelRequest& r, const TSeqStrings& seqs) {
  r.Info->MySeqStrings = seqs;
  try {
    r.Model = CreateSubstitutionModel(*r.Info, TCheckCancelFunc());
  } catch (const EOrvaError& e) {
    if (e.HelpContext() != HC_Unexpected_Error) throw;
    throw EOrvaError("the likelihood engine has no model \"" + r.ModelRow + "\" yet.");
  }
  r.Model->NoOfThreads = r.Threads;
}

// --set values after the data scan, so that they replace the starting values.
void ApplySets(TGammaRateVariationModel& m, const TModelRequest& r) {
  auto* tn = dynamic_cast<TTN93Model*>(&m);
  auto* hky = dynamic_cast<THKYModel*>(&m);
  auto* gtr = dynamic_cast<TGTRModel*>(&m);
  auto* protein = dynamic_cast<TProteinMatrixModel*>(&m);
  for (const auto& [name, value] : r.Sets) {
    if (name == "alpha") {
      m.Gamma = ParseNumber(name, value);
      m.FixedGamma = true;
      m.InitialGamma = m.Gamma;
      m.ComputeGammaRates();
    } else if (name == "rates") {
      const auto v = ParseList(name, value);
      if (static_cast<int>(v.size()) != m.NoOfRates)
        throw EOrvaError("--set rates needs " + std::to_string(m.NoOfRates) + " values, not " + std::to_string(v.size()) + ".");
      m.Rates = v;
      m.FixedGamma = true;
      m.InitialGamma = 0;
    } else if (name == "pinv") {
      m.PropOfInvar = ParseNumber(name, value);
    } else if (name == "freq") {
      const auto v = ParseList(name, value);
      if (protein) {
        if (v.size() != 20) throw EOrvaError("--set freq needs 20 values (A R N D C Q E G H I L K M F P S T W Y V).");
        protein->SetFreqs(v.data());
        continue;
      }
      if (v.size() != 4) throw EOrvaError("--set freq needs 4 values (A,T,C,G).");
      if (tn) tn->SetFreqs(v[0], v[1], v[2], v[3]);
      if (hky) hky->SetFreqs(v[0], v[1], v[2], v[3]);
      if (gtr) gtr->SetParams(v.data(), gtr->Rate.data() + 1);
    } else if (name == "kappaR" && tn) {
      tn->KappaR = ParseNumber(name, value);
    } else if (name == "kappaY" && tn) {
      tn->KappaY = ParseNumber(name, value);
    } else if (name == "kappa" && hky) {
      hky->Kappa = ParseNumber(name, value);
    } else if (name == "gtr" && gtr) {
      const auto v = ParseList(name, value);
      if (v.size() != 6) throw EOrvaError("--set gtr needs 6 exchangeabilities (A-G,T-C,A-T,A-C,T-G,C-G).");
      for (double x : v)
        if (!(x >= 0)) throw EOrvaError("--set gtr takes exchangeabilities of 0 or more.");
      const double pi[4] = {gtr->FreqA, gtr->FreqT, gtr->FreqC, gtr->FreqG};
      gtr->SetParams(pi, v.data());
    } else {
      throw EOrvaError("--set knows alpha, rates, pinv, freq, kappaR and kappaY (Ruruva-Nei), kappa (HKY family) and gtr (GTR), not \"" +
                       name + "\" for this model.");
    }
  }
}

bool IsSet(const TModelRequest& r, const std::string& name) {
  for (const auto& s : r.Sets)
    if (s.first == name) return true;
  return false;
}

// A given shape (or category rates) stays fixed; otherwise the shape is fitted from the data's
// starting estimate.
void FreeShapeUnlessSet(const TModelRequest& r, TGammaRateVariationModel& m, TMLTree& t, const TSeqStrings& Seqs) {
  if (IsSet(r, "alpha") || IsSet(r, "rates")) {
    m.FixedGamma = true;
  } else if (m.NoOfRates > 1) {
    m.FixedGamma = false;
    m.InitGamma(Seqs);
    t.InitNodeProbs();
    t.LogLikelihood = t.ComputeLogLikelihood();
  }
}

// The data, model and tree of a likelihood verb, fitted as --fit asks.
std::unique_ptr<TRunnerMLRun> PrepareRun(const std::vector<std::string>& args) {
  auto run = std::make_unique<TRunnerMLRun>();
  TModelRequest r = ParseModelRequest(args, 2);
  TMLData data = ReadMLData(r.Files[0], r.Answers, r.Subset, r.SiteCoverage);
  CheckDataType(r, data);
  BuildModel(r, data.Seqs);
  run->Names = std::move(data.Names);
  run->Seqs = std::move(data.Seqs);
  WarnSequencesWithoutData(run->Names, run->Seqs);
  run->Amino = data.Amino;
  run->Tree = ReadTree(r.Files[1], run->Names);
  run->Model = std::move(r.Model);
  run->Fit = r.Fit;
  TGammaRateVariationModel& m = *run->Model;
  ApplySets(m, r);
  // Without a given shape the tree takes the data's starting estimate; with one it is kept.
  if (!IsSet(r, "alpha") && !IsSet(r, "rates") && m.NoOfRates > 1 && r.Fit == "none") m.InitGamma(run->Seqs);
  run->MLTree = std::make_unique<TMLTree>(run->Seqs, *run->Tree, &m);
  TMLTree& t = *run->MLTree;
  t.deltaL = 1e-6;
  t.Initialize(false);
  // The tree fits with its model's workers.
  t.SetNoOfThreads(m.NoOfThreads);
  t.MinCellsPerThread = kMinCellsPerThread;
  if (r.Fit == "blens") {
    t.OptimizeBLens(TCheckCancelFunc(), 0, std::string());
  } else if (r.Fit == "all") {
    FreeShapeUnlessSet(r, m, t, run->Seqs);
    t.Optimize(TCheckCancelFunc(), std::string());
  }
  if (r.Fit == "blens" || r.Fit == "all") {
    // The report's figures from one full evaluation of the fitted tree.
    t.InitNodeProbs();
    t.LogLikelihood = t.ComputeLogLikelihood();
  }
  if (r.Fit == "model") {
    FreeShapeUnlessSet(r, m, t, run->Seqs);
    t.OptimizeModelParametersToConvergence(1e-6, 20);
  }
  return run;
}

int Lnl(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2) throw EOrvaError("usage: orva_run lnl FASTA TREEFILE [--fit none|model|blens|all] [--threads N] [--set NAME=VALUE]... OPTION...");
  auto run = PrepareRun(args);
  TMLTree& t = *run->MLTree;
  TGammaRateVariationModel& m = *run->Model;
  out << "LnL\t" << G12(t.LogLikelihood) << "\nRates";
  for (double v : m.Rates) out << '\t' << FloatToStrGeneral(v, 17);
  out << "\nFreq";
  for (double v : m.Freq) out << '\t' << FloatToStrGeneral(v, 17);
  if (const auto* tn = dynamic_cast<const TTN93Model*>(&m))
    out << "\nKappaR\t" << FloatToStrGeneral(tn->KappaR, 12) << "\nKappaY\t" << FloatToStrGeneral(tn->KappaY, 12);
  if (const auto* hky = dynamic_cast<const THKYModel*>(&m)) out << "\nKappa\t" << FloatToStrGeneral(hky->Kappa, 12);
  if (const auto* gtr = dynamic_cast<const TGTRModel*>(&m)) {
    out << "\nGTR";
    for (int k = 1; k <= 6; ++k) out << '\t' << FloatToStrGeneral(gtr->Rate[static_cast<std::size_t>(k)], 12);
  }
  out << "\nAlpha\t"
      << FloatToStrGeneral(m.Gamma, 12) << "\nPinv\t" << FloatToStrGeneral(m.PropOfInvar, 12) << "\nZeroSites\t"
      << t.NoOfZeroLikelihoodSites() << '\n';
  TModelInfo info;
  m.GetInfo(&info);
  info.LnL = t.LogLikelihood;
  for (const std::string& line : info.ToStringList()) out << line << '\n';
  if (run->Fit == "blens" || run->Fit == "all") {
    TTreeData fitted(t.NoOfOTUs, true, true, false);
    t.GetTreeData(fitted);
    out << TreeToNewick(fitted, run->Names, false) << '\n';
  }
  return 0;
}

int MLDist(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) throw EOrvaError("usage: orva_run mldist FASTA [--set NAME=VALUE]... OPTION...");
  TModelRequest r = ParseModelRequest(args, 1);
  const TMLData data = ReadMLData(r.Files[0], r.Answers, r.Subset, r.SiteCoverage);
  CheckDataType(r, data);
  // The proportions take no parameters from the data.
  BuildModel(r, r.ProportionOnly ? TSeqStrings() : data.Seqs);
  TGammaRateVariationModel& m = *r.Model;
  const int n = static_cast<int>(data.Seqs.size());
  std::vector<std::vector<double>> d(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0));
  if (r.ProportionOnly) {
    m.ComputePDistMatrix(data.Seqs, d);
  } else {
    ApplySets(m, r);
    ComputeDistMatrix(m, data.Seqs, d, m.NoOfRates > 1);
  }
  out << n << '\n';
  for (int i = 0; i < n; ++i) {
    out << data.Names[static_cast<std::size_t>(i)];
    for (int j = 0; j < n; ++j) {
      const double v = d[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      out << '\t' << (i == j ? std::string("0") : v < 0 ? std::string("n/c") : FloatToStrGeneral(v, 15));
    }
    out << '\n';
  }
  return 0;
}

// The transition matrices of a model at the given times, with the --set parameters and no data:
// "t<TAB>T" then one tab-separated row per parent state (17 significant digits).
int PMatrix(const std::vector<std::string>& rawArgs, std::ostream& out) {
  std::vector<std::string> args;
  std::vector<double> times;
  for (std::size_t i = 0; i < rawArgs.size(); ++i) {
    if (rawArgs[i] == "--t" && i + 1 < rawArgs.size()) {
      times = ParseList("t", rawArgs[++i]);
      continue;
    }
    args.push_back(rawArgs[i]);
  }
  if (times.empty()) throw EOrvaError("usage: orva_run pmatrix --t T1,T2,... [--set NAME=VALUE]... OPTION...");
  TModelRequest r = ParseModelRequest(args, 0);
  BuildModel(r, TSeqStrings());
  TGammaRateVariationModel& m = *r.Model;
  ApplySets(m, r);
  const int S = m.NoOfStates;
  TExtendedMatrix P;
  CreateExtendedMatrix(P, S);
  for (double t : times) {
    m.ComputeProbMatrix(P, t);
    out << "t\t" << FloatToStrGeneral(t, 17) << '\n';
    for (int i = 0; i < S; ++i) {
      for (int j = 0; j < S; ++j) out << (j ? "\t" : "") << FloatToStrGeneral(P[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], 17);
      out << '\n';
    }
  }
  return 0;
}

}  // namespace

std::unique_ptr<TRunnerMLRun> PrepareMLRun(const std::vector<std::string>& args) { return PrepareRun(args); }

std::vector<TVerb> LikelihoodVerbs() {
  return {{"mlsites", "FASTA [TREEFILE]", MLSites},
          {"lnl", "FASTA TREEFILE [--fit none|model|blens|all] [--threads N] [--set NAME=VALUE]... OPTION...", Lnl},
          {"mldist", "FASTA [--threads N] [--set NAME=VALUE]... OPTION...", MLDist},
          {"pmatrix", "--t T1,T2,... [--set NAME=VALUE]... OPTION...", PMatrix}};
}

}  // namespace orva::run
