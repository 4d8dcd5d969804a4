#include "bench/RunVerbs.h"

namespace orva::run {

TVerb SpecialVerb();
TVerb ReadVerb();  // RunRead.cpp
TVerb SpreadsheetVerb();
TVerb GammaVerb();

std::vector<TVerb> AllVerbs() {
  std::vector<TVerb> verbs;
  verbs.push_back(SpecialVerb());
  verbs.push_back(ReadVerb());
  for (TVerb& v : CodonVerbs()) verbs.push_back(std::move(v));
  verbs.push_back(SpreadsheetVerb());
  verbs.push_back(GammaVerb());
  return verbs;
}

}  // namespace orva::run
