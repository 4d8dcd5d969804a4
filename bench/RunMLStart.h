#pragma once
// What the likelihood verbs share: the starting tree of mlstart, the printed fit, and the road
// of the verbs that run an analysis.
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
class TAnalysisInfo;
class TProcessPack;
class TMLTreeAnalyzer;
class TMLTreeThread;
}

namespace orva::run {
class TRunnerCommandHost;

// The file of the starting tree in the rows read: "Initial Tree File" (the row the preferences
// give with "Initial Tree for ML=Use tree from file") or "User Tree File" (with "Tree to Use");
// raises naming the row that is missing.
std::string StartTreeFile(const TStringList& rows);
// The whole text of a tree file; raises "Cannot open the tree file ..." when it cannot be read.
std::string ReadTreeFileText(const std::string& file);

// "LogL<TAB>value" (10 decimals), the model report, then the fitted model's "Rates", "Freq" (A T C
// G order or the 20 amino acids), "Pinv", "Alpha", "Params" and "SampleSize" lines.
void PrintLikelihoodFit(const TMLTreeAnalyzer& a, std::ostream& out);

// A likelihood verb on the program's road. OpenLikelihoodData makes FILE the active data and
// Rows, with the verbs' own defaults where the preferences' differ ("Model/Method" the Ruruva-Nei
// model, or Poisson on protein data, unless WithModel is false; "Number of Threads" 1), Host's
// choices in the preferences.
void OpenLikelihoodData(TRunnerCommandHost& Host, const std::string& File, const TOpenAnswers& Answers,
                        std::vector<std::string> Rows, bool WithModel = true);
// PerformLikelihoodRequest does that, then hands Request to the dispatcher through Host, whose
// other answers (outgroup, ...) the verb has set. Done sees each finished likelihood thread with
// its run before the completion handler takes it, and says whether it printed a result. A failed
// thread raises its message; a run that printed nothing raises the first error it showed, else
// the last message, else Otherwise.
using TMLDone = std::function<bool(TMLTreeThread& Thread, TAnalysisInfo& Info)>;
void PerformLikelihoodRequest(TRunnerCommandHost& Host, const std::string& File, const TOpenAnswers& Answers,
                              std::vector<std::string> Rows, TProcessPack& Request, const TMLDone& Done,
                              const std::string& Otherwise);
// The rows of an option-row argument list from First on; anything else raises.
std::vector<std::string> OptionRowArgs(const std::vector<std::string>& args, std::size_t first);
}  // namespace orva::run
