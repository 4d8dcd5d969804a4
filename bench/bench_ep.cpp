// Evolutionary probabilities, whole (orva_run ep: the pruned series, one HKY+G4 fit per pruned
// tree, relative times, ungapped times, weights and the averaged probabilities) on phangorn's
// Laurasiatherian with Human focal and the monotreme and marsupials as outgroup, beside IQ-TREE 2
// fitting the same pruned trees (-te, HKY+F+G4, one run per tree on its own taxa). Each runs as
// a child process on 1 thread and on all cores; wall time (ORVA: the whole run; IQ-TREE: the sum of
// its fits) and peak memory (/usr/bin/time; IQ-TREE: its largest fit) are printed with the ratios,
// with ORVA's own fits of the same trees (orva_run mlanalyze, one process per tree) to tell the
// fits apart from the rest of the EP run.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSpawn.h"

namespace {

const char* const kPrepare = R"(
suppressMessages({library(ape); library(phangorn)})
data(Laurasiatherian)
write.phyDat(Laurasiatherian, "laura.fasta", format = "fasta")
t <- nj(dist.ml(Laurasiatherian))
t <- root(t, "Human")
t <- root(t, c("Platypus", "Wallaroo", "Possum", "Bandicoot", "Opposum"), resolve.root = TRUE)
t$edge.length[t$edge.length < 1e-6] <- 1e-6
t <- rotateConstr(t, c("Human", setdiff(t$tip.label, "Human")))
write.tree(t, "laura.nwk")
)";

const char* const kOutgroup[] = {"Platypus", "Wallaroo", "Possum", "Bandicoot", "Opposum"};

std::map<std::string, std::string> ReadFasta(const std::string& file) {
  std::map<std::string, std::string> seqs;
  std::ifstream in(file);
  std::string line, name;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') name = line.substr(1), seqs[name];
    else if (!name.empty()) seqs[name] += line;
  }
  return seqs;
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::stringstream s(text);
  std::string part;
  while (std::getline(s, part, sep)) parts.push_back(part);
  return parts;
}

}  // namespace

int main() {
  const std::string folder = orva::PrepareBenchData("orva_bench_ep", kPrepare);
  if (folder.empty()) return 1;
  const int all = orva::AllowedCores();
  const auto seqs = ReadFasta(folder + "/laura.fasta");
  for (int threads : {1, all}) {
    const std::vector<std::string> rows = {"Model/Method=Hasegawa-Kishino-Yano model",
                                           "Rates among Sites=Gamma Distributed (G)",
                                           "No of Discrete Gamma Categories=4",
                                           "Number of Threads=" + std::to_string(threads)};
    std::vector<std::string> args = {ORVA_RUN_PATH, "ep", folder + "/laura.fasta", folder + "/laura.nwk", "--trees"};
    for (const char* taxon : kOutgroup) args.insert(args.end(), {"--outgroup", taxon});
    args.insert(args.end(), rows.begin(), rows.end());
    const std::string out = folder + "/ep.out";
    const orva::TMeasuredRun orva = orva::SpawnMeasured(args, folder + "/m1", out);
    if (orva.Seconds < 0) {
      std::printf("orva_run ep failed\n");
      continue;
    }
    double iqSeconds = 0, ownSeconds = 0;
    long iqKB = 0;
    int trees = 0;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("tree\t", 0) != 0) continue;
      const auto f = Split(line, '\t');  // tree, number, LnL, taxa, Newick
      const std::string stem = folder + "/tree" + f[1];
      {
        std::ofstream fa(stem + ".fasta");
        for (const std::string& name : Split(f[3], ',')) fa << '>' << name << '\n' << seqs.at(name) << '\n';
        std::ofstream(stem + ".nwk") << f[4] << '\n';
      }
      // The same fit by ORVA alone (the likelihood analysis thread on the pruned tree's taxa).
      std::vector<std::string> fit = {ORVA_RUN_PATH, "mlanalyze", stem + ".fasta", stem + ".nwk"};
      fit.insert(fit.end(), rows.begin(), rows.end());
      const orva::TMeasuredRun own = orva::SpawnMeasured(fit, folder + "/m3");
      if (own.Seconds > 0) ownSeconds += own.Seconds;
      const orva::TMeasuredRun iq =
          orva::SpawnMeasured({"iqtree2", "-s", stem + ".fasta", "-te", stem + ".nwk", "-m", "HKY+F+G4", "-nt",
                               std::to_string(threads), "-redo", "-quiet", "-pre", stem + "_iq"},
                              folder + "/m2");
      if (iq.Seconds < 0) {
        std::printf("iqtree2 failed on pruned tree %s\n", f[1].c_str());
        iqSeconds = -1;
        break;
      }
      iqSeconds += iq.Seconds;
      iqKB = std::max(iqKB, iq.MaxRssKB);
      ++trees;
    }
    if (iqSeconds < 0) continue;
    std::printf("Laurasiatherian, Human focal, %d pruned trees, %d thread(s): ORVA EP run %.2f s, %ld KB; IQ-TREE -te fits "
                "%.2f s, %ld KB; time ratio ORVA/IQ-TREE %.2f (goal <= 1.2); memory ratio ORVA/IQ-TREE %.2f; ORVA's own "
                "fits of the same trees (mlanalyze) %.2f s: EP run/own fits %.2f, own fits/IQ-TREE %.2f\n",
                trees, threads, orva.Seconds, orva.MaxRssKB, iqSeconds, iqKB, orva.Seconds / iqSeconds,
                static_cast<double>(orva.MaxRssKB) / static_cast<double>(iqKB), ownSeconds, orva.Seconds / ownSeconds,
                ownSeconds / iqSeconds);
    std::fflush(stdout);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
