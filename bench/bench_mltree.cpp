// From file to finished site configurations: reading a FASTA alignment, the data preparation
// of a likelihood analysis, the model's scan, pattern compression and the groups at every node
// (orva_run mlsites FILE TREE), beside phangorn's read.phyDat (reading and compressing) and
// IQ-TREE 2's -te TREE -blfix -m JC (reading, compressing, one evaluation). Each runs as a child
// process; wall time and peak memory (/usr/bin/time) are printed with the ratios. Data: 100 x
// 10,000 and 1,000 x 100,000 sites simulated here on a random tree (pass --small to skip the
// large one).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSimulate.h"
#include "bench/BenchSpawn.h"

extern char** environ;

namespace {
using orva::SimulateJC;
using orva::SpawnMeasured;
using orva::TMeasuredRun;

using Clock = std::chrono::steady_clock;

using TChild = TMeasuredRun;

TChild RunChild(const std::vector<std::string>& args, const std::string& memFile) { return SpawnMeasured(args, memFile); }

}  // namespace

int main(int argc, char** argv) {
  // --small skips the large case; --simulate DIR writes the data sets into DIR and stops.
  const bool small = argc > 1 && std::strcmp(argv[1], "--small") == 0;
  if (argc > 2 && std::strcmp(argv[1], "--simulate") == 0) {
    std::filesystem::create_directories(argv[2]);
    for (auto [taxa, sites] : {std::pair{100, 10000}, std::pair{1000, 30000}, std::pair{1000, 100000}}) {
      const std::string base = std::string(argv[2]) + "/s" + std::to_string(taxa) + "_" + std::to_string(sites);
      SimulateJC(taxa, sites, 17, base + ".fasta", base + ".nwk");
    }
    return 0;
  }
  const std::string folder = (std::filesystem::temp_directory_path() / ("orva_bench_mltree_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  struct TCase {
    int Taxa, Sites;
  };
  std::vector<TCase> cases = {{100, 10000}};
  if (!small) cases.push_back({1000, 100000});
  for (const TCase& c : cases) {
    const std::string base = folder + "/s" + std::to_string(c.Taxa);
    SimulateJC(c.Taxa, c.Sites, 17, base + ".fasta", base + ".nwk");
    const TChild orva = RunChild({ORVA_RUN_PATH, "mlsites", base + ".fasta", base + ".nwk"}, base + ".m1");
    const TChild r = RunChild({"Rscript", "--vanilla", "-e",
                               "suppressMessages(library(phangorn)); x <- read.phyDat('" + base + ".fasta', format = 'fasta')"},
                              base + ".m2");
    const TChild iq = RunChild({"iqtree2", "-s", base + ".fasta", "-te", base + ".nwk", "-blfix", "-m", "JC", "-redo", "-quiet",
                                "-nt", "1", "-pre", base + "_iq"},
                               base + ".m3");
    std::printf("%d x %d: ORVA %.2f s, %ld KB (%.3f us per site); phangorn read.phyDat %.2f s, %ld KB; IQ-TREE %.2f s, %ld KB; "
                "time ratio phangorn/ORVA %.2f, IQ-TREE/ORVA %.2f; memory ratio IQ-TREE/ORVA %.2f\n",
                c.Taxa, c.Sites, orva.Seconds, orva.MaxRssKB, 1e6 * orva.Seconds / c.Sites, r.Seconds, r.MaxRssKB, iq.Seconds,
                iq.MaxRssKB, r.Seconds / orva.Seconds, iq.Seconds / orva.Seconds,
                static_cast<double>(iq.MaxRssKB) / static_cast<double>(orva.MaxRssKB));
    std::fflush(stdout);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
