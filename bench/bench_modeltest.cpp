// The model test (orva_run modeltest: the test tree, then every candidate fitted on it) beside
// IQ-TREE 2's ModelFinder on the same tree and candidate set (-te TREE -m TESTONLY), on 1 thread
// and on all cores. Each runs as a child process; wall time and peak memory (/usr/bin/time) are
// printed with the ratios. At N threads ORVA fits N candidates side by side, each on a tree of its
// own, so its memory grows with N. Data: the 24 nucleotide candidates on phangorn's
// Laurasiatherian and IQ-TREE's example alignment, the 56 amino-acid candidates on phangorn's
// chloroplast (written by R).
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSpawn.h"

namespace {

const char* const kPrepare = R"(
suppressMessages({library(ape); library(phangorn)})
data(Laurasiatherian)
write.phyDat(Laurasiatherian, "laura.fasta", format = "fasta")
data(chloroplast)
write.phyDat(chloroplast, "chloro.fasta", format = "fasta")
)";

}  // namespace

int main() {
  const std::string folder = orva::PrepareBenchData("orva_bench_modeltest", kPrepare);
  if (folder.empty()) return 1;
  struct TSet {
    std::string Name, File;
    bool Amino;
  };
  std::vector<TSet> sets = {{"Laurasiatherian", folder + "/laura.fasta", false}};
  for (const auto& e : std::filesystem::directory_iterator("/usr/share/doc"))
    if (e.path().filename().string().rfind("iqtree", 0) == 0 && std::filesystem::exists(e.path() / "examples/example.phy")) {
      std::filesystem::copy_file(e.path() / "examples/example.phy", folder + "/example.phy",
                                 std::filesystem::copy_options::overwrite_existing);
      sets.push_back({"example", folder + "/example.phy", false});
      break;
    }
  sets.push_back({"chloroplast", folder + "/chloro.fasta", true});
  const int all = orva::AllowedCores();
  for (const TSet& s : sets) {
    const std::string tree = folder + "/" + s.Name + ".nwk";
    for (int threads : {1, all}) {
      const std::string out = folder + "/" + s.Name + ".out";
      const std::vector<std::string> args = {"/usr/bin/time", "-f", "%M", "-o", folder + "/m1", ORVA_RUN_PATH, "modeltest",
                                             s.File, "Number of Threads=" + std::to_string(threads)};
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = orva::Spawn(args, "", out);
      orva::TMeasuredRun orva;
      orva.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      std::ifstream(folder + "/m1") >> orva.MaxRssKB;
      std::string line;
      std::ifstream in(out);
      std::getline(in, line);
      if (!ok || line.empty()) {
        std::printf("%s: orva_run modeltest failed\n", s.Name.c_str());
        break;
      }
      std::ofstream(tree) << line << '\n';
      std::vector<std::string> iq = {"iqtree2", "-s", s.File, "-te", tree, "-m", "TESTONLY"};
      if (s.Amino) iq.insert(iq.end(), {"-mset", "Dayhoff,JTT,WAG,LG,mtREV,cpREV,rtREV", "-mfreq", "FU,F"});
      else iq.insert(iq.end(), {"-mset", "JC,K2P,HKY+F1221,HKY,TN,GTR"});
      iq.insert(iq.end(), {"-mrate", "E,I,G5,I+G5", "-nt", std::to_string(threads), "-redo", "-quiet", "-pre",
                           folder + "/" + s.Name + "_mf"});
      const orva::TMeasuredRun mf = orva::SpawnMeasured(iq, folder + "/m2");
      std::printf("%s (%d candidates), %d thread(s): ORVA %.2f s, %ld KB; ModelFinder %.2f s, %ld KB; "
                  "time ratio ModelFinder/ORVA %.2f; memory ratio ModelFinder/ORVA %.2f\n",
                  s.Name.c_str(), s.Amino ? 56 : 24, threads, orva.Seconds, orva.MaxRssKB, mf.Seconds, mf.MaxRssKB,
                  mf.Seconds / orva.Seconds, static_cast<double>(mf.MaxRssKB) / static_cast<double>(orva.MaxRssKB));
      std::fflush(stdout);
    }
  }
  std::filesystem::remove_all(folder);
  return 0;
}
