#pragma once
// The likelihood runs' shared data preparation (mlstart, mlanalyze).
#include <memory>
#include <string>
#include <vector>

#include "bench/RunOpen.h"
#include "engines/likelihood/MSubstitutionModel.h"

namespace orva {
class TAnalysisInfo;
}

namespace orva::run {

// Opens FILE, reads the option rows (a missing "Model/Method" is the Ruruva-Nei model, the
// substitution type follows the data) into Info for a likelihood analysis with Cats rate
// categories, fills Names with the taxa and Prepared with the data as the engine sees them (also
// Info.MySeqStrings), and answers the model of the rows. Fewer than three sequences with data, or
// a model of the other data type, raise.
std::unique_ptr<TGammaRateVariationModel> PrepareLikelihoodRun(const std::string& file, TOpenAnswers& answers,
                                                                std::vector<std::string> rows, int cats,
                                                                TAnalysisInfo& info, std::vector<std::string>& names,
                                                                TSeqStrings& prepared);

}  // namespace orva::run
