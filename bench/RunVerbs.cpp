#include "bench/RunVerbs.h"

namespace orva::run {

std::vector<TVerb> AllVerbs() {
  std::vector<TVerb> verbs;
  return verbs;
}

}  // namespace orva::run
