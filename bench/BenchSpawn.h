#pragma once
// Runs a peer program for a benchmark: an argument vector (no shell), its output discarded;
// true when it exited with status 0.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace orva {

// Cwd, when not empty, is the folder the program runs in; StdoutFile, when not empty, receives the
// program's standard output.
inline bool Spawn(const std::vector<std::string>& args, const std::string& cwd = "", const std::string& stdoutFile = "") {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFile.empty()) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  else posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A peer run measured: wall seconds (-1 when it failed) and its own peak memory in KB, taken by
// /usr/bin/time into MemFile (ru_maxrss of a spawned child would start from this process's size).
struct TMeasuredRun {
  double Seconds = -1;
  long MaxRssKB = 0;
};

// StdoutFile, when not empty, receives the program's standard output.
inline TMeasuredRun SpawnMeasured(const std::vector<std::string>& args, const std::string& memFile,
                                  const std::string& stdoutFile = "") {
  std::vector<std::string> all = {"/usr/bin/time", "-f", "%M", "-o", memFile};
  all.insert(all.end(), args.begin(), args.end());
  TMeasuredRun r;
  const auto t0 = std::chrono::steady_clock::now();
  if (Spawn(all, "", stdoutFile)) {
    r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::ifstream in(memFile);
    in >> r.MaxRssKB;
  }
  return r;
}

// A fresh temporary folder named after Stem and this process, with the data the R script writes
// there; empty (the reason printed) when R with ape and phangorn cannot write them.
inline std::string PrepareBenchData(const std::string& stem, const char* rScript) {
  const std::string folder =
      (std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  if (!Spawn({"Rscript", "--vanilla", "-e", rScript}, folder)) {
    std::printf("R with ape and phangorn is needed to write the data\n");
    return {};
  }
  return folder;
}

// A child process run in Folder under /usr/bin/time: wall and CPU seconds (wall -1 when it failed),
// peak memory, and its standard output (kept in Folder as Tag.out beside Tag.time).
struct TTimedRun {
  double Wall = -1, Cpu = 0;
  long MaxRssKB = 0;
  std::string Output;
};

inline TTimedRun RunTimed(const std::vector<std::string>& args, const std::string& folder, const std::string& tag) {
  const std::string timeFile = folder + "/" + tag + ".time", outFile = folder + "/" + tag + ".out";
  std::vector<std::string> all = {"/usr/bin/time", "-f", "%e %U %S %M", "-o", timeFile};
  all.insert(all.end(), args.begin(), args.end());
  TTimedRun r;
  if (!Spawn(all, folder, outFile)) return r;
  double user = 0, sys = 0;
  std::ifstream(timeFile) >> r.Wall >> user >> sys >> r.MaxRssKB;
  r.Cpu = user + sys;
  std::ifstream o(outFile);
  r.Output.assign(std::istreambuf_iterator<char>(o), std::istreambuf_iterator<char>());
  return r;
}

// The names (up to the first blank) and residues of a FASTA file, in file order.
inline void ReadFastaRows(const std::string& file, std::vector<std::string>& names, std::vector<std::string>& seqs) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      const std::size_t blank = line.find_first_of(" \t");
      names.push_back(line.substr(1, blank == std::string::npos ? std::string::npos : blank - 1));
      seqs.emplace_back();
    } else if (!seqs.empty()) {
      seqs.back() += line;
    }
  }
}

// The cores this process may run on (IQ-TREE refuses more threads than that).
inline int AllowedCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}

// Times a peer that measures itself: once per benchmark iteration the program runs and writes its
// own elapsed seconds into TimingFile, which become the iteration's time. False, with the
// benchmark marked as failed by Failure, when the program does not run.
template <class State>
bool TimeSelfTimedPeer(State& state, const std::vector<std::string>& args, const std::string& timingFile,
                       const char* failure) {
  for (auto _ : state) {
    if (!Spawn(args)) {
      state.SkipWithError(failure);
      return false;
    }
    double seconds = 0;
    std::ifstream(timingFile) >> seconds;
    state.SetIterationTime(seconds);
  }
  return true;
}

}  // namespace orva
