// The likelihood bootstrap (orva_run mlboot) beside IQ-TREE 2's nonparametric bootstrap (-b) with
// the same model (GTR+G4): 100 replicates on IQ-TREE's example alignment and 20 on phangorn's
// Laurasiatherian, on 1, 2, 4 and 8 threads. Each runs as a child process; wall time and peak
// memory (/usr/bin/time) are printed with the ratios and ORVA's speed-up over its own one-thread
// run. ORVA's replicates run side by side on worker copies of the analyser; IQ-TREE's -nt
// parallelises each search.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSpawn.h"

int main() {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("orva_bench_mlboot_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  if (!orva::Spawn({"Rscript", "--vanilla", "-e",
                    "suppressMessages(library(phangorn)); data(Laurasiatherian); "
                    "write.phyDat(Laurasiatherian, 'laura.fasta', format = 'fasta')"},
                   folder)) {
    std::printf("R with phangorn is needed to write the data\n");
    return 1;
  }
  struct TSet {
    std::string Name, File;
    int Reps;
  };
  std::vector<TSet> sets;
  for (const char* p : {"/usr/share/doc/iqtree/examples/example.phy", "/usr/share/doc/iqtree2/examples/example.phy"})
    if (std::filesystem::exists(p)) {
      std::filesystem::copy_file(p, folder + "/example.phy", std::filesystem::copy_options::overwrite_existing);
      sets.push_back({"example", folder + "/example.phy", 100});
      break;
    }
  sets.push_back({"Laurasiatherian", folder + "/laura.fasta", 20});
  for (const TSet& s : sets) {
    double orvaOne = 0;
    for (int threads : {1, 2, 4, 8}) {
      const orva::TMeasuredRun ours = orva::SpawnMeasured(
          {ORVA_RUN_PATH, "mlboot", s.File, "--seed", "1", "No. of Bootstrap Replications=" + std::to_string(s.Reps),
           "Number of Threads=" + std::to_string(threads), "Model/Method=General Time Reversible model",
           "Rates among Sites=Gamma Distributed (G)", "No of Discrete Gamma Categories=4"},
          folder + "/m1");
      if (threads == 1) orvaOne = ours.Seconds;
      const orva::TMeasuredRun iq = orva::SpawnMeasured(
          {"iqtree2", "-s", s.File, "-m", "GTR+G4", "-b", std::to_string(s.Reps), "-nt", std::to_string(threads),
           "-seed", "1", "-redo", "-quiet", "-pre", folder + "/" + s.Name + "_iq"},
          folder + "/m2");
      std::printf("%s, %d replicates, %d thread(s): ORVA %.1f s, %ld KB; IQ-TREE %.1f s, %ld KB; time ratio "
                  "IQ-TREE/ORVA %.2f; memory ratio IQ-TREE/ORVA %.2f; ORVA speed-up over 1 thread %.2f\n",
                  s.Name.c_str(), s.Reps, threads, ours.Seconds, ours.MaxRssKB, iq.Seconds, iq.MaxRssKB,
                  iq.Seconds / ours.Seconds, static_cast<double>(iq.MaxRssKB) / static_cast<double>(ours.MaxRssKB),
                  orvaOne / ours.Seconds);
      std::fflush(stdout);
    }
  }
  std::filesystem::remove_all(folder);
  return 0;
}
