#pragma once
// The fitted analyser of the runner's likelihood verbs (RunMLSession.cpp).
#include <memory>
#include <string>
#include <vector>

#include "bench/RunVerbs.h"

namespace orva {
class TMLTreeAnalyzer;
}

namespace orva::run {

struct TRunnerMLRun;

// An analyser holding Run's sequences, fitted model (moved out of Run) and fitted tree with its
// outgroup marks, its likelihood tree initialised on the fitted lengths; Run's names are its
// OtuNames, so Run must outlive it.
std::unique_ptr<TMLTreeAnalyzer> AnalyzerFromRun(TRunnerMLRun& Run);

// The likelihood verbs' arguments: Flag removed from Args (true when it was there); "--NAME VALUE"
// taken out of Args (empty when absent); the comma-separated outgroup names marked on Run's tree
// and likelihood tree, a name not among the data's taxa refused by name (the taxa marked).
bool TakeFlag(std::vector<std::string>& args, const std::string& flag);
std::string TakeValue(std::vector<std::string>& args, const std::string& flag);
std::vector<int> MarkOutgroup(TRunnerMLRun& run, const std::string& list);

std::vector<TVerb> MLSessionVerbs();

}  // namespace orva::run
