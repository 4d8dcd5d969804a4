#pragma once
// The likelihood runs' shared data preparation (mlstart, mlanalyze).
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/options/MOptionRows.h"
#include "bench/RunOpen.h"
#include "core/MRuntimeProgress.h"
#include "engines/likelihood/MLTreeThread.h"
#include "engines/likelihood/MSubstitutionModel.h"

namespace orva {
class ICommandHost;
struct TMLRun;
class TAnalysisInfo;
class TMLTreeAnalyzer;
class TMLTreeThread;
}

namespace orva::run {

// Takes every row NAME out of Rows; the value of the last, or Fallback.
std::string TakeOptionRow(std::vector<std::string>& rows, const std::string& name, const std::string& fallback);
// Takes the "No of Discrete Gamma Categories" rows out of Rows: their count (5 without one).
int TakeGammaCategories(std::vector<std::string>& rows);

// The file of the starting tree in the rows read: "Initial Tree File" (the row the preferences
// give with "Initial Tree for ML=Use tree from file") or "User Tree File" (with "Tree to Use");
// raises naming the row that is missing.
std::string StartTreeFile(const TStringList& rows);
// The whole text of a tree file; raises "Cannot open the tree file ..." when it cannot be read.
std::string ReadTreeFileText(const std::string& file);

// "LogL<TAB>value" (10 decimals), the model report, then the fitted model's "Rates", "Freq" (A T C
// G order or the 20 amino acids), "Pinv", "Alpha", "Params" and "SampleSize" lines.
void PrintLikelihoodFit(const TMLTreeAnalyzer& a, std::ostream& out);

// Opens FILE, reads the option rows over the likelihood defaults (ReadOptionRows, orsLikelihood: a
// missing "Model/Method" is the Ruruva-Nei model, or Poisson on protein data, the substitution
// type follows the data; rows that do not apply are named on standard error) into Info, fills
// Names with the taxa (also Info.MyTaxaNames and NoOfSeqs) and Prepared with the data as the engine
// sees them (also Info.MySeqStrings). Read receives the rows
// read, for the verb's own (the starting tree, the user tree, the clock); Operation is the run's (the model test takes the category row
// whatever the model). Fewer than three sequences with data, or a model of the other data type,
// raise.
void PrepareLikelihoodRun(const std::string& file, TOpenAnswers& answers, const std::vector<std::string>& rows,
                          TAnalysisInfo& info, std::vector<std::string>& names, TSeqStrings& prepared,
                          TOptionRowsRead& read, TDistTreeDlgOption operation = dtdoMLTree);
// The same with Cats rate categories for callers that took the category row out of Rows.
void PrepareLikelihoodRun(const std::string& file, TOpenAnswers& answers, std::vector<std::string> rows, int cats,
                          TAnalysisInfo& info, std::vector<std::string>& names, TSeqStrings& prepared);

// The search rows of a likelihood tree run, taken out of Rows: "ML Heuristic Method" (NNI without
// one) and "Branch Swap Filter". ApplySearchRows gives Info the search's tree types and the filter
// (-1 without the row); an unknown method or filter text raises.
struct TSearchRows {
  std::string Method = "Nearest-Neighbor-Interchange (NNI)";
  bool HasFilter = false;
  std::string Filter;
};
TSearchRows TakeSearchRows(std::vector<std::string>& rows);
void ApplySearchRows(const TSearchRows& search, TAnalysisInfo& info);
// The initial-tree method of an "Initial Tree for ML" text; -1 for "Use tree from file".
int InitialTreeMethodOf(const std::string& value);
// The bootstrap of a likelihood tree (RunMLBoot.cpp), also reached through mltree.
int MLBootstrapRun(const std::vector<std::string>& given, std::ostream& out);

// A likelihood run of the verbs through the command processor's launcher: Launch (one of
// LaunchMLTreeSearchThread, ...) takes the run over and starts its thread through the run
// registry, the main-thread queue runs until the run has been handled, and Done sees the finished
// thread before its completion handler (the run state, Info, is still whole then). Raises what
// the launch raised. Errors, when given, receives the error messages the run showed.
using TMLLauncher = void (*)(std::unique_ptr<TMLRun>& Run, ICommandHost& Host);
void RunThroughLauncher(std::unique_ptr<TAnalysisInfo> Info, TMLLauncher Launch,
                        const std::function<void(TMLTreeThread& Thread, TAnalysisInfo& Info)>& Done,
                        std::vector<std::string>* Errors = nullptr);
}  // namespace orva::run
