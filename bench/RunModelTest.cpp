// The model test:
//   modeltest FILE OPTION...
// The data are prepared for the likelihood engine as for mlstart (rows "Gaps/Missing Data
// Treatment", "Site Coverage Cutoff (%)", "No of Discrete Gamma Categories", "Number of
// Threads"); the data type chooses the 24 nucleotide or the 56 amino-acid candidates, and a
// "Model/Method" row, when given, must be of that type.
// The test runs on the model-test thread through the launcher's steps.
// Prints the test tree as one Newick line, then one line per candidate in candidate order:
// ModelName, k, LnL (10 decimals), AICc, BIC, Gamma (0 without rate categories) and Invar, TAB-separated, "n/c" for the
// values of a candidate that was not fitted; a T92 line also gives its four frequencies (A T C G).
#include <cstdio>
#include <memory>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "bench/RunMLStart.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MRuntimeProgress.h"
#include "core/MStringUtils.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MModelTestThread.h"
#include "engines/likelihood/MModelInfo.h"
#include "engines/likelihood/MTestModelsThread.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva::run {
namespace {

std::string G17(double v) { return FloatToStrGeneral(v, 17); }
std::string Fixed10(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10f", v);
  return text;
}

int ModelTest(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.empty() || args[0].rfind("--", 0) == 0 || args[0].find('=') != std::string::npos)
    throw EOrvaError("usage: orva_run modeltest FILE OPTION...");
  const std::string file = args[0];
  std::vector<std::string> rows;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].find('=') == std::string::npos) throw EOrvaError("An option row is Name=Value, not \"" + args[i] + "\".");
    rows.push_back(args[i]);
  }
  TAnalysisInfo info;
  std::vector<std::string> names;
  TSeqStrings prepared;
  TOptionRowsRead read;
  PrepareLikelihoodRun(file, answers, rows, info, names, prepared, read, dtdoMLModelTest);
  const bool isAmino = info.MyDistPack->ContainsDistType(gdAmino);
  const int cats = info.MyDistPack->NoOfGammaCategories;
  info.MLBLensFilter = -1;
  if (!info.MyTreePack) info.MyTreePack = std::make_unique<TTreePack>();

  // The launcher's steps, as for mlanalyze: the model-test thread builds the model and the
  // analyser, and the launcher frees it after the completion handler ran.
  TRuntimeProgress progress;
  bool canceled = false;
  TThreadOutcome outcome = toRunning;
  std::string message;
  {
    TModelTestThread thread(nullptr, info.NumThreads);
    thread.RunModelTest = [](TMLTreeAnalyzer& a, bool protein, int threads) {
      a.SetNoOfThreads(threads);
      if (protein) a.TestProteinModels(a.GetNoOfThreads());
      else a.TestDNAModels(a.GetNoOfThreads());
    };
    thread.OnTerminate = [&](TORVAThread& t) {
      auto& ml = dynamic_cast<TMLTreeThread&>(t);
      canceled = ml.Cancelled();
      outcome = ml.Outcome();
      message = ml.ExceptionMessage;
    };
    RunLikelihoodThread(thread, info, progress);
  }
  if (outcome == toFailed) throw EOrvaError(message);
  if (!info.MyMLAnalyzer) throw EOrvaError("The model test was stopped.");
  const TMLTreeAnalyzer* a = info.MyMLAnalyzer.get();
  if (!a->ModelTestTree()) throw EOrvaError("The model test was stopped.");

  out << TreeToNewick(*a->ModelTestTree(), names, false) << '\n';
  const auto candidates = CreateTestModels(isAmino, cats);
  const TModelInfoList& list = a->ModelInfoList();
  for (int i = 0; i < list.Count(); ++i) {
    const TModelInfo& m = *list.GetItems(i);
    const bool fitted = !m.ModelName.empty();
    TModelInfo named;
    candidates[static_cast<std::size_t>(i)]->GetInfo(&named);
    out << named.ModelName;
    if (!fitted) {
      for (int c = 0; c < 6; ++c) out << "\tn/c";
      out << '\n';
      continue;
    }
    out << '\t' << m.NoOfParams << '\t' << Fixed10(m.LnL) << '\t' << (m.AICcDefined ? G17(m.AICc) : "n/a") << '\t'
        << G17(m.BIC) << '\t' << G17(m.NoOfRates > 1 ? m.Gamma : 0) << '\t' << G17(m.Invar);
    if (m.ModelName.rfind("T92", 0) == 0)
      for (int f = 0; f < 4; ++f) out << '\t' << G17(m.Freq[static_cast<std::size_t>(f)]);
    out << '\n';
  }
  return canceled || a->IsCanceled ? 1 : 0;
}

}  // namespace

std::vector<TVerb> ModelTestVerbs() { return {{"modeltest", "FILE OPTION...", ModelTest}}; }

}  // namespace orva::run
