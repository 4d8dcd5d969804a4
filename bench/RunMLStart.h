#pragma once
// The likelihood runs' shared data preparation (mlstart, mlanalyze).
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/RunOpen.h"
#include "core/MRuntimeProgress.h"
#include "engines/likelihood/MSubstitutionModel.h"

namespace orva {
class TAnalysisInfo;
class TMLTreeAnalyzer;
class TMLTreeThread;
}

namespace orva::run {

// Opens FILE, reads the option rows (a missing "Model/Method" is the Ruruva-Nei model, the
// substitution type follows the data) into Info for a likelihood analysis with Cats rate
// categories, fills Names with the taxa and Prepared with the data as the engine sees them (also
// Info.MySeqStrings), and answers the model of the rows. Fewer than three sequences with data, or
// a model of the other data type, raise.
// Takes every row NAME out of Rows; the value of the last, or Fallback.
std::string TakeOptionRow(std::vector<std::string>& rows, const std::string& name, const std::string& fallback);
// Takes the "No of Discrete Gamma Categories" rows out of Rows: their count (5 without one).
int TakeGammaCategories(std::vector<std::string>& rows);

// "LogL<TAB>value" (10 decimals), the model report, then the fitted model's "Rates", "Freq" (A T C
// G order or the 20 amino acids), "Pinv", "Alpha", "Params" and "SampleSize" lines.
void PrintLikelihoodFit(const TMLTreeAnalyzer& a, std::ostream& out);

std::unique_ptr<TGammaRateVariationModel> PrepareLikelihoodRun(const std::string& file, TOpenAnswers& answers,
                                                                std::vector<std::string> rows, int cats,
                                                                TAnalysisInfo& info, std::vector<std::string>& names,
                                                                TSeqStrings& prepared);

// The launcher's steps of the likelihood threads: Thread gets Info, the model factory and the
// progress window (also Info's, until the thread has ended), is started and waited for. The
// caller sets the thread's own fields and OnTerminate before, and frees the thread afterwards.
void RunLikelihoodThread(TMLTreeThread& Thread, TAnalysisInfo& Info, TRuntimeProgress& Progress);
// The whole text of a tree file.
std::string ReadTreeFileText(const std::string& file);

}  // namespace orva::run
