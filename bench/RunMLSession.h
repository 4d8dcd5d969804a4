#pragma once
// The fitted analyser of the runner's likelihood verbs (RunMLSession.cpp).
#include <memory>
#include <vector>

#include "bench/RunVerbs.h"

namespace orva {
class TMLTreeAnalyzer;
}

namespace orva::run {

struct TMLRun;

// An analyser holding Run's sequences, fitted model (moved out of Run) and fitted tree with its
// outgroup marks, its likelihood tree initialised on the fitted lengths; Run's names are its
// OtuNames, so Run must outlive it.
std::unique_ptr<TMLTreeAnalyzer> AnalyzerFromRun(TMLRun& Run);

std::vector<TVerb> MLSessionVerbs();

}  // namespace orva::run
