// The start of a likelihood search, whole: the model's scan, the distances, the automatic
// NJ/BioNJ topology, parsimony and least-squares branch lengths and the fit of lengths and model
// on the starting tree (orva_run mlstart, GTR+G4), beside IQ-TREE 2 fitting the same topology
// under GTR+F+G4 (-te). Each runs as a child process on 1 thread and on all cores; wall time and
// peak memory (/usr/bin/time) are printed with the ratios. Data: phangorn's Laurasiatherian and
// a 200 x 2,000 alignment simulated with phangorn's simSeq under GTR+G4 (both written by R).
#include <sched.h>
#include <unistd.h>

#include <algorithm>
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
set.seed(3)
tr <- rtree(200, rooted = FALSE, br = function(n) rexp(n, 20))
r <- phangorn:::discrete.gamma(0.7, 4); s <- NULL
for (k in 1:4) {
  x <- simSeq(tr, l = 500, Q = c(1, 4, 1, 1, 4, 1), bf = c(0.3, 0.2, 0.2, 0.3), rate = r[k])
  s <- if (is.null(s)) x else cbind(s, x)
}
write.phyDat(s, "sim.fasta", format = "fasta")
)";

// The first line the program writes (the starting tree) into File; true on exit status 0.
bool FirstLineInto(const std::vector<std::string>& args, const std::string& file) {
  const std::string all = file + ".out";
  const bool ok = orva::Spawn(args, "", all);
  std::ifstream in(all);
  std::string line;
  std::getline(in, line);
  std::ofstream(file) << line << '\n';
  return ok && !line.empty();
}

}  // namespace

int main() {
  const std::string folder = orva::PrepareBenchData("orva_bench_mlsearch", kPrepare);
  if (folder.empty()) return 1;
  const int all = orva::AllowedCores();
  const std::vector<std::string> rows = {"Model/Method=General Time Reversible model", "Rates among Sites=Gamma Distributed (G)",
                                         "No of Discrete Gamma Categories=4"};
  for (const char* name : {"laura", "sim"}) {
    const std::string fasta = folder + "/" + name + ".fasta";
    const std::string tree = folder + "/" + name + ".nwk";
    for (int threads : {1, all}) {
      std::vector<std::string> args = {ORVA_RUN_PATH, "mlstart", fasta};
      args.insert(args.end(), rows.begin(), rows.end());
      args.push_back("Number of Threads=" + std::to_string(threads));
      const orva::TMeasuredRun orva = orva::SpawnMeasured(args, folder + "/m1");
      if (!FirstLineInto(args, tree)) {
        std::printf("%s: orva_run mlstart failed\n", name);
        continue;
      }
      const orva::TMeasuredRun iq =
          orva::SpawnMeasured({"iqtree2", "-s", fasta, "-te", tree, "-m", "GTR+F+G4", "-nt", std::to_string(threads), "-redo",
                               "-quiet", "-pre", folder + "/" + name + "_iq"},
                              folder + "/m2");
      std::printf("%s, %d thread(s): ORVA start %.2f s, %ld KB; IQ-TREE -te fit %.2f s, %ld KB; time ratio IQ-TREE/ORVA %.2f; "
                  "memory ratio IQ-TREE/ORVA %.2f\n",
                  name, threads, orva.Seconds, orva.MaxRssKB, iq.Seconds, iq.MaxRssKB, iq.Seconds / orva.Seconds,
                  static_cast<double>(iq.MaxRssKB) / static_cast<double>(orva.MaxRssKB));
      std::fflush(stdout);
    }
  }
  std::filesystem::remove_all(folder);
  return 0;
}
