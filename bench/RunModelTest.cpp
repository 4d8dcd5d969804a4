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
#include "dispatch/ProcessMLTreeCmds.h"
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
  if (args.empty() || args[0].rfind("--", 0) == 0 || IsOptionRow(args[0]))
    throw EOrvaError("usage: orva_run modeltest FILE OPTION...");
  const std::string file = args[0];
  std::vector<std::string> rows;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!IsOptionRow(args[i])) throw EOrvaError("An option row is Name=Value, not \"" + args[i] + "\".");
    rows.push_back(args[i]);
  }
  auto run = std::make_unique<TAnalysisInfo>();
  TAnalysisInfo& info = *run;
  std::vector<std::string> names;
  TSeqStrings prepared;
  TOptionRowsRead read;
  PrepareLikelihoodRun(file, answers, rows, info, names, prepared, read, dtdoMLModelTest);
  const bool isAmino = info.MyDistPack->ContainsDistType(gdAmino);
  const int cats = info.MyDistPack->NoOfGammaCategories;
  info.MLBLensFilter = -1;
  if (!info.MyTreePack) info.MyTreePack = std::make_unique<TTreePack>();

  info.MyTreePack->AddTreeType(ttModelTest);

  std::string message;
  bool shown = false;
  int code = 0;
  RunThroughLauncher(std::move(run), [](std::unique_ptr<TMLRun>& r, ICommandHost& h) { LaunchModelTestThread(r, h, true); },
                     [&](TMLTreeThread& t, TAnalysisInfo& done) {
                       if (t.Outcome() == toFailed) message = t.ExceptionMessage;
                       if (t.Outcome() == toFailed || !done.MyMLAnalyzer) return;
                       const TMLTreeAnalyzer* a = done.MyMLAnalyzer.get();
                       if (!a->ModelTestTree()) return;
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
                         out << '\t' << m.NoOfParams << '\t' << Fixed10(m.LnL) << '\t' << (m.AICcDefined ? G17(m.AICc) : "n/a")
                             << '\t' << G17(m.BIC) << '\t' << G17(m.NoOfRates > 1 ? m.Gamma : 0) << '\t' << G17(m.Invar);
                         if (m.ModelName.rfind("T92", 0) == 0)
                           for (int f = 0; f < 4; ++f) out << '\t' << G17(m.Freq[static_cast<std::size_t>(f)]);
                         out << '\n';
                       }
                       code = t.Cancelled() || a->IsCanceled ? 1 : 0;
                       shown = true;
                     });
  if (!message.empty()) throw EOrvaError(message);
  if (!shown) throw EOrvaError("The model test was stopped.");
  return code;
}

}  // namespace

std::vector<TVerb> ModelTestVerbs() { return {{"modeltest", "FILE OPTION...", ModelTest}}; }

}  // namespace orva::run
