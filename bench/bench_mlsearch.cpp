// The likelihood search, in two parts. The start: the model's scan, the distances, the automatic
// NJ/BioNJ topology, parsimony and least-squares branch lengths and the fit of lengths and model
// on the starting tree (orva_run mlstart, GTR+G4), beside IQ-TREE 2 fitting the same topology
// under GTR+F+G4 (-te). The whole search: orva_run mltree (SPR level 5; NNI and SPR level 3
// reported beside) against IQ-TREE's own search (-m GTR+F+G4 -seed 1), both final trees rescored
// by IQ-TREE -te. Each runs as a child process on 1 thread and on all cores; wall time and peak
// memory (/usr/bin/time) are printed with the ratios. Data: IQ-TREE's example alignment,
// phangorn's Laurasiatherian and a 200 x 2,000 alignment simulated with phangorn's simSeq under
// GTR+G4 (both written by R). Last, the held-out sets of the search's peer (tests/peers/
// mlsearch_sets.py: real DNA and protein, simulations) on one thread: ORVA's NNI (the search users
// get) and SPR level 5 with the preferences' default rows, IQ-TREE's search and RAxML 8's (-m GTRGAMMA or PROTGAMMALG, -p 1;
// Debian ships only its threaded builds, run with their least, -T 2),
// every tree rescored by IQ-TREE -te (GTR+F+G4 or LG+G4); wall and CPU seconds, the CPU ratio
// ORVA/IQ-TREE.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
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

// IQ-TREE's log likelihood of the tree in TreeFile (-te, Model); 0 when it failed.
double Rescore(const std::string& aln, const std::string& treeFile, const std::string& prefix,
               const std::string& model = "GTR+F+G4") {
  if (!orva::Spawn({"iqtree2", "-s", aln, "-te", treeFile, "-m", model, "-nt", "1", "-redo", "-quiet", "-pre", prefix}))
    return 0;
  std::ifstream in(prefix + ".iqtree");
  std::string line;
  const std::string key = "Log-likelihood of the tree: ";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size()));
  return 0;
}

void SearchPart(const std::string& folder, const std::vector<std::string>& rows, int all) {
  const char* const methods[][2] = {{"SPR5", "Subtree-Pruning-Regrafting - Extensive (SPR level 5)"},
                                    {"SPR3", "Subtree-Pruning-Regrafting - Fast (SPR level 3)"},
                                    {"NNI", "Nearest-Neighbor-Interchange (NNI)"}};
  std::string example;
  for (const char* p : {"/usr/share/doc/iqtree/examples/example.phy", "/usr/share/doc/iqtree2/examples/example.phy"})
    if (std::filesystem::exists(p)) example = p;
  std::vector<std::pair<std::string, std::string>> sets = {{"laura", folder + "/laura.fasta"}, {"sim", folder + "/sim.fasta"}};
  if (!example.empty()) sets.insert(sets.begin(), {"example", example});
  for (const auto& [name, aln] : sets) {
    for (int threads : {1, all}) {
      const std::string iqPrefix = folder + "/" + name + "_search_" + std::to_string(threads);
      const orva::TMeasuredRun iq = orva::SpawnMeasured({"iqtree2", "-s", aln, "-m", "GTR+F+G4", "-seed", "1", "-nt",
                                                         std::to_string(threads), "-redo", "-quiet", "-pre", iqPrefix},
                                                        folder + "/m3");
      const double iqLnL = Rescore(aln, iqPrefix + ".treefile", iqPrefix + "_te");
      for (const auto& m : methods) {
        std::vector<std::string> args = {ORVA_RUN_PATH, "mltree", aln};
        args.insert(args.end(), rows.begin(), rows.end());
        args.push_back(std::string("ML Heuristic Method=") + m[1]);
        args.push_back("Number of Threads=" + std::to_string(threads));
        const std::string tree = folder + "/" + name + "_" + m[0] + ".nwk";
        const orva::TMeasuredRun orva = orva::SpawnMeasured(args, folder + "/m4", tree + ".out");
        std::ifstream in(tree + ".out");
        std::string line;
        std::getline(in, line);
        std::ofstream(tree) << line << '\n';
        const double ours = orva.Seconds < 0 ? 0 : Rescore(aln, tree, tree + "_te");
        std::printf("%s search, %d thread(s), %s: ORVA %.2f s, %ld KB, LnL %.4f; IQ-TREE %.2f s, %ld KB, LnL %.4f; "
                    "LnL gap ORVA-IQ-TREE %+.4f; time ratio IQ-TREE/ORVA %.2f; memory ratio IQ-TREE/ORVA %.2f\n",
                    name.c_str(), threads, m[0], orva.Seconds, orva.MaxRssKB, ours, iq.Seconds, iq.MaxRssKB, iqLnL,
                    ours - iqLnL, iq.Seconds / orva.Seconds,
                    static_cast<double>(iq.MaxRssKB) / static_cast<double>(orva.MaxRssKB));
        std::fflush(stdout);
      }
    }
  }
}

void HeldOutPart(const std::string& folder) {
  const std::string list = folder + "/sets.txt";
  // The peers' helpers, which the script uses, name the runner.
  if (!orva::Spawn({"/usr/bin/env", "ORVA_RUN=" ORVA_RUN_PATH, "/usr/bin/python3", ORVA_SOURCE_DIR "/tests/peers/mlsearch_sets.py",
                    folder, "full"},
                   "", list)) {
    std::printf("held-out sets: mlsearch_sets.py failed\n");
    return;
  }
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string name, aln, type;
    if (!std::getline(row, name, '\t') || !std::getline(row, aln, '\t') || !std::getline(row, type)) continue;
    const bool protein = type == "protein";
    const std::string model = protein ? "LG+G4" : "GTR+F+G4";
    const std::string base = folder + "/" + name;
    // One thread each, whole processes; user and system CPU seconds beside the wall time (the
    // machine may be shared: the CPU ratio is the one to read).
    const orva::TTimedRun iq = orva::RunTimed(
        {"iqtree2", "-s", aln, "-m", model, "-seed", "1", "-nt", "1", "-redo", "-quiet", "-pre", base + "_iq"}, folder,
        name + "_iqrun");
    const double iqLnL = Rescore(aln, base + "_iq.treefile", base + "_iq_te", model);
    const orva::TTimedRun rax = orva::RunTimed({"raxmlHPC", "-s", aln, "-n", name, "-m", protein ? "PROTGAMMALG" : "GTRGAMMA",
                                                "-p", "1", "-T", "2", "-w", folder},
                                               folder, name + "_rax");
    const double raxLnL = Rescore(aln, folder + "/RAxML_bestTree." + name, base + "_rax_te", model);
    // The search users get (the preferences' NNI) and the thorough one.
    for (const auto& [tag, method] : {std::pair<const char*, const char*>{"NNI", "Nearest-Neighbor-Interchange (NNI)"},
                                      {"SPR5", "Subtree-Pruning-Regrafting - Extensive (SPR level 5)"}}) {
      const std::vector<std::string> args = {ORVA_RUN_PATH, "mltree", aln,
                                             protein ? "Model/Method=LG model" : "Model/Method=General Time Reversible model",
                                             "Rates among Sites=Gamma Distributed (G)", "No of Discrete Gamma Categories=4",
                                             "Branch Swap Filter=None", std::string("ML Heuristic Method=") + method,
                                             "Number of Threads=1"};
      const std::string own = name + "_orva_" + tag;
      const orva::TTimedRun orva = orva::RunTimed(args, folder, own);
      std::ofstream(folder + "/" + own + ".nwk") << orva.Output.substr(0, orva.Output.find('\n')) << '\n';
      const double ours = orva.Wall < 0 ? 0 : Rescore(aln, folder + "/" + own + ".nwk", folder + "/" + own + "_te", model);
      std::printf("%s, 1 thread, %s: ORVA %.2f s (CPU %.2f s), LnL %.4f; IQ-TREE %.2f s (CPU %.2f s), LnL %.4f; RAxML 8 "
                  "%.2f s, LnL %.4f; LnL gap ORVA-IQ-TREE %+.4f, ORVA-RAxML %+.4f; CPU ratio ORVA/IQ-TREE %.2f; time ratio "
                  "IQ-TREE/ORVA %.2f, RAxML/ORVA %.2f\n",
                  name.c_str(), tag, orva.Wall, orva.Cpu, ours, iq.Wall, iq.Cpu, iqLnL, rax.Wall, raxLnL, ours - iqLnL,
                  ours - raxLnL, iq.Cpu > 0 ? orva.Cpu / iq.Cpu : 0, iq.Wall / orva.Wall, rax.Wall / orva.Wall);
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = orva::PrepareBenchData("orva_bench_mlsearch", kPrepare);
  if (folder.empty()) return 1;
  // --held-out: the held-out sets alone.
  if (argc > 1 && std::string(argv[1]) == "--held-out") {
    HeldOutPart(folder);
    std::filesystem::remove_all(folder);
    return 0;
  }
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
  SearchPart(folder, rows, all);
  HeldOutPart(folder);
  std::filesystem::remove_all(folder);
  return 0;
}
