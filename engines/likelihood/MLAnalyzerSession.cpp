// The analyser's record in a tree session file.
#include "engines/likelihood/MLTreeAnalyzer.h"

namespace orva {}  // namespace orva
