#pragma once
// What the benchmarks beside a Python peer share: the peer's own milliseconds (the script prints
// them, measured inside Python, so its start-up does not count), and the mean time of a benchmark's
// iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace orva {

// Script written into Dir as FileName and run by Interpreter with Args; the number it prints first.
inline double ScriptPeerMs(const std::filesystem::path& Dir, const std::string& Script, const std::string& FileName,
                           const std::string& Interpreter, const std::string& Args) {
  const std::filesystem::path file = Dir / FileName;
  std::ofstream(file) << Script;
  FILE* pipe = popen((Interpreter + " " + file.string() + " " + Args).c_str(), "r");
  double ms = 0;
  if (pipe) {
    if (std::fscanf(pipe, "%lf", &ms) != 1) ms = 0;
    pclose(pipe);
  }
  return ms;
}

// The same by the system's Python, and by R.
inline double PythonPeerMs(const std::filesystem::path& Dir, const std::string& Script, const std::string& Args) {
  return ScriptPeerMs(Dir, Script, "peer.py", "/usr/bin/python3", Args);
}
inline double RPeerMs(const std::filesystem::path& Dir, const std::string& Script, const std::string& Args) {
  return ScriptPeerMs(Dir, Script, "peer.R", "Rscript --vanilla", Args);
}

inline double MeanIterationMs(benchmark::State& State, std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count() /
         static_cast<double>(std::max<benchmark::IterationCount>(State.iterations(), 1));
}

}  // namespace orva
