#include "bench/RunVerbs.h"

namespace orva::run {

TVerb SpecialVerb();

std::vector<TVerb> AllVerbs() {
  std::vector<TVerb> verbs;
  verbs.push_back(SpecialVerb());
  return verbs;
}

}  // namespace orva::run
