#pragma once
// Running an external program (MUSCLE, IQ-TREE) safely: an argument vector handed to the program
// as it stands, never through a shell; the program works in a private folder made for the run
// (mode 0700, inside the program's private temporary folder) and finds its files there.

#include <string>
#include <vector>

#include "core/KeywordConsts.h"

namespace orva {

// The program's full path: a path given in the settings when it names an executable file, else
// the first match of Name on PATH; empty when there is none.
std::string FindExecutable(const std::string& name, const std::string& configuredPath = "");

// A fresh private folder for one run (ends with '/'); raises EOrvaError when it can't be made.
std::string MakeToolRunFolder(const std::string& prefix);

struct TToolRunResult {
  int ExitCode = -1;  // -1: could not start or ended by a signal
  std::string Output;  // standard output and error, together
};

// Runs Program with Args (Args[0] is the program's name as it sees it) in Folder and waits.
TToolRunResult RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& folder);

// The MUSCLE run of aligned input file In to Out with the option arguments of the option set:
// program -in In -out Out options... -seqtype DNA|Protein -log Log.
std::vector<std::string> MuscleRunArgs(const std::string& program, const std::string& in, const std::string& out,
                                       const std::string& log, const std::vector<std::string>& options,
                                       TSnTokenCode dataType);

}  // namespace orva
