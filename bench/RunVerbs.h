#pragma once
// The verbs of orva_run. Each capability adds its verb in a file of its own (RunNewick.cpp, ...)
// and one line in AllVerbs() (RunVerbs.cpp).

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace orva {
class TAnalysisInfo;
class TD_InputSeqData;
class TSeqDistBase;
}

namespace orva::run {

struct TVerb {
  std::string Name;
  std::string Usage;
  std::function<int(const std::vector<std::string>& args, std::ostream& out)> Run;
};

std::vector<TVerb> AllVerbs();

// The verbs of each capability (one file each).
std::vector<TVerb> CodonVerbs();  // RunCodons.cpp
std::vector<TVerb> SeqDataVerbs();  // RunSeqData.cpp
// The distance analyses of the runner (RunDistance.cpp): the used taxa (all), their names and the
// prepared blocks of Data into Info; the engine of Info's distance pack; its computation.
void PrepareForDistances(TAnalysisInfo& info, TD_InputSeqData& data);
std::unique_ptr<TSeqDistBase> DistanceComputer(const TAnalysisInfo& info);
void ComputeWithPack(TSeqDistBase& engine, const TAnalysisInfo& info);
// Names the given rows that do not apply, on standard error.
void NameNotApplicable(const std::vector<std::string>& names);

}  // namespace orva::run
