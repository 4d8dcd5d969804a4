#pragma once
// What the parsimony benchmarks share: a scratch folder, child processes with their peak memory,
// FASTA alignments as state codes.
#include <sys/resource.h>

#include <cstdlib>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSpawn.h"
#include "core/MResidueCodes.h"


namespace orva::parsimbench {

namespace fs = std::filesystem;

// A scratch folder of the benchmark under the temporary folder.
inline fs::path BenchDir(const std::string& Name) {
  fs::path p = fs::temp_directory_path() / Name;
  fs::create_directories(p);
  return p;
}

// Runs a program in a folder with stdin from a file (or none); true on exit status 0.
inline bool Run(const std::vector<std::string>& args, const fs::path& cwd, const std::string& input = "/dev/null") {
  if (input == "/dev/null") return Spawn(args, cwd.string());
  // The shell only redirects: the program and its arguments stay an argument vector.
  std::vector<std::string> all = {"/bin/sh", "-c", "exec \"$0\" \"$@\" < \"$ORVA_STDIN\""};
  all.insert(all.end(), args.begin(), args.end());
  setenv("ORVA_STDIN", input.c_str(), 1);
  return Spawn(all, cwd.string());
}

inline double PeakMB(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

struct TData {
  std::string Fasta;
  std::vector<std::string> Names;
  std::vector<std::string> Seqs;
};

inline TData ReadFasta(const std::string& file) {
  TData d;
  d.Fasta = file;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      d.Names.push_back(line.substr(1));
      d.Seqs.emplace_back();
    } else if (!d.Seqs.empty()) {
      d.Seqs.back() += line;
    }
  }
  return d;
}

inline std::vector<std::vector<std::uint32_t>> Codes(const TData& d) {
  std::vector<std::vector<std::uint32_t>> c(d.Seqs.size());
  for (std::size_t t = 0; t < d.Seqs.size(); ++t)
    for (char ch : d.Seqs[t]) c[t].push_back(NucleotideCharToBits(ch));
  return c;
}

// Runs a PHYLIP parsimony program (dnapars, dnapenny) on D in Folder with its default settings;
// Length from "requires a total of", Seconds the wall time, Trees (when given) the number of
// most parsimonious trees it reports.
inline bool RunPhylip(const std::string& Program, const TData& D, const fs::path& Folder, double& Length,
                      double& Seconds, int* Trees = nullptr) {
  fs::create_directories(Folder);
  {
    std::ofstream in(Folder / "infile");
    in << D.Seqs.size() << ' ' << D.Seqs[0].size() << '\n';
    for (std::size_t t = 0; t < D.Seqs.size(); ++t) {
      std::string name = "t" + std::to_string(t);
      name.resize(10, ' ');
      in << name << D.Seqs[t] << '\n';
    }
    std::ofstream(Folder / "menu") << "Y\n";
  }
  fs::remove(Folder / "outfile");
  fs::remove(Folder / "outtree");
  const auto t0 = std::chrono::steady_clock::now();
  if (!Run({"phylip", Program}, Folder, (Folder / "menu").string())) return false;
  Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::ifstream out(Folder / "outfile");
  std::stringstream text;
  text << out.rdbuf();
  // Plain search: std::regex trips GCC's may-be-uninitialized analysis under the sanitizers.
  const std::string s = text.str();
  auto numberAfter = [&](const std::string& key, double& value) {
    const auto at = s.find(key);
    if (at == std::string::npos) return false;
    std::istringstream rest(s.substr(at + key.size()));
    return static_cast<bool>(rest >> value);
  };
  numberAfter("requires a total of", Length);
  if (Trees) {
    *Trees = 1;
    const std::string key = " trees in all found";
    if (const auto at = s.find(key); at != std::string::npos) {
      auto start = s.rfind('\n', at);
      std::istringstream(s.substr(start == std::string::npos ? 0 : start + 1)) >> *Trees;
    }
  }
  return true;
}

}  // namespace orva::parsimbench
