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

// Script written into Dir and run by the system's Python with Args; the number it prints first.
inline double PythonPeerMs(const std::filesystem::path& Dir, const std::string& Script, const std::string& Args) {
  const std::filesystem::path py = Dir / "peer.py";
  std::ofstream(py) << Script;
  FILE* pipe = popen(("/usr/bin/python3 " + py.string() + " " + Args).c_str(), "r");
  double ms = 0;
  if (pipe) {
    if (std::fscanf(pipe, "%lf", &ms) != 1) ms = 0;
    pclose(pipe);
  }
  return ms;
}

inline double MeanIterationMs(benchmark::State& State, std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count() /
         static_cast<double>(std::max<benchmark::IterationCount>(State.iterations(), 1));
}

}  // namespace orva
