#pragma once
// Helpers of the benchmarks that run beside peers: the peak memory of one piece of work beyond what
// the benchmark already holds (a forked child resets its peak resident size, does the work and
// sends back how far the peak grew), and a main that prints the ratios at the end.
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <string>

#include "core/MExitSteps.h"

namespace orva {

inline long StatusKB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  long kb = 0;
  while (status >> key)
    if (key == field) {
      status >> kb;
      break;
    }
  return kb;
}

// Measure's figure, computed in a forked child; -1 when the child could not be run.
inline double InForkedChild(const std::function<double()>& measure) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const double mb = measure();
    if (write(fds[1], &mb, sizeof mb) != sizeof mb) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  double mb = -1;
  if (pid < 0 || read(fds[0], &mb, sizeof mb) != sizeof mb) mb = -1;
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return mb;
}

// In megabytes; -1 when the child could not be run.
inline double PeakExtraMB(const std::function<void()>& work) {
  return InForkedChild([&] {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKB("VmRSS:");
    work();
    return static_cast<double>(StatusKB("VmHWM:") - before) / 1024.0;
  });
}

// The main of a benchmark that prints its ratios (Report, when given) after every benchmark ran;
// the program's exit steps (its windows and application) run before it returns.
inline int RunBenchmarksThen(int argc, char** argv, void (*report)()) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    RunExitSteps();
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  if (report) report();
  benchmark::Shutdown();
  RunExitSteps();
  return 0;
}

}  // namespace orva
