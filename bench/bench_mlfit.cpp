// The likelihood fit of a fixed tree and the NNI search that is made of such fits, beside IQ-TREE 2
// in one run. Data: phangorn's Laurasiatherian (47 x 3,179) and a 200 x 2,000 alignment simulated
// with phangorn's simSeq under GTR+G4 (the search benchmark's set), each with its NJ tree.
// 1. The fit in this process (GTR+G4, shape free, the runner's start): seconds, parallel branch
//    passes, finalizing sweeps, full-tree evaluations and the log likelihood, on 1 and 4 threads
//    (the same fit on both, or it says so).
// 2. The same fit as a child process (orva_run lnl --fit all) beside IQ-TREE's fixed-tree fit
//    (-te -m GTR+F+G4), wall and CPU seconds, log likelihoods, on 1 and 4 threads.
// 3. The NNI search of the simulated set (orva_run mltree, the preferences' default rows, among
//    them "Branch Swap Filter=None") beside IQ-TREE's fast search (-fast -m GTR+F+G4), 1 and 4
//    threads, best of three each; both trees rescored by IQ-TREE -te; wall and CPU seconds with
//    the ratios and the log-likelihood gap.
// Arguments: --fit (parts 1 and 2 only) or --search (part 3 only).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSpawn.h"
#include "engines/likelihood/MGTRModel.h"
#include "engines/likelihood/MIterateBlensThread.h"
#include "engines/likelihood/MLTree.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace {

using namespace orva;
using Clock = std::chrono::steady_clock;

const char* const kPrepare = R"(
suppressMessages({library(ape); library(phangorn)})
data(Laurasiatherian)
write.phyDat(Laurasiatherian, "laura.fasta", format = "fasta")
t <- NJ(dist.ml(Laurasiatherian)); t$edge.length[t$edge.length < 1e-6] <- 1e-6; write.tree(t, "laura.nwk")
set.seed(3)
tr <- rtree(200, rooted = FALSE, br = function(n) rexp(n, 20))
r <- phangorn:::discrete.gamma(0.7, 4); s <- NULL
for (k in 1:4) {
  x <- simSeq(tr, l = 500, Q = c(1, 4, 1, 1, 4, 1), bf = c(0.3, 0.2, 0.2, 0.3), rate = r[k])
  s <- if (is.null(s)) x else cbind(s, x)
}
write.phyDat(s, "sim.fasta", format = "fasta")
t <- NJ(dist.ml(s)); t$edge.length[t$edge.length < 1e-6] <- 1e-6; write.tree(t, "sim.nwk")
)";

double NumberAfter(const std::string& text, const std::string& key) {
  const auto at = text.find(key);
  return at == std::string::npos ? 0 : std::atof(text.c_str() + at + key.size());
}

std::string FileText(const std::string& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// IQ-TREE's log likelihood of a tree (-te GTR+F+G4, one thread); 0 when it failed.
double Rescore(const std::string& folder, const std::string& aln, const std::string& tree, const std::string& tag) {
  if (RunTimed({"iqtree2", "-s", aln, "-te", tree, "-m", "GTR+F+G4", "-nt", "1", "-redo", "-quiet", "-pre",
                folder + "/" + tag},
               folder, tag)
          .Wall < 0)
    return 0;
  return NumberAfter(FileText(folder + "/" + tag + ".iqtree"), "Log-likelihood of the tree: ");
}

// Part 1: the fit in this process, its counts on 1 and 4 threads.
void FitCounts(const std::string& label, const std::string& fasta, const std::string& tree) {
  std::vector<std::string> names;
  TSeqStrings seqs;
  ReadFastaRows(fasta, names, seqs);
  TTreeList list;
  if (!list.ImportFromNewickFile(tree, &names)) {
    std::printf("%s: the tree cannot be read\n", label.c_str());
    return;
  }
  std::vector<double> first;
  double firstLnL = 0;
  for (int threads : {1, 4}) {
    TGTRModel m(false, 0.5, 4);
    m.SetParamsFromSeqs(seqs);
    TMLTree t(seqs, *list.Items(0), &m);
    t.deltaL = 1e-6;
    t.Initialize(false);
    t.SetNoOfThreads(threads);
    t.MinCellsPerThread = kMinCellsPerThread;
    m.FixedGamma = false;
    m.InitGamma(seqs);
    t.InitNodeProbs();
    t.LogLikelihood = t.ComputeLogLikelihood();
    const std::int64_t evals0 = t.FullEvaluations;
    const auto t0 = Clock::now();
    t.Optimize(TCheckCancelFunc(), std::string());
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<double> lens;
    for (int i = 0; i < 2 * t.NoOfOTUs - 1; ++i) lens.push_back(t.Node[static_cast<std::size_t>(i)]->blen);
    if (threads == 1) {
      first = lens;
      firstLnL = t.LogLikelihood;
    }
    std::printf("%s fit in process, %d thread(s): %.2f s, %lld parallel passes, %lld finalizing sweeps, %lld model "
                "rounds, %lld full evaluations, LnL %.6f, alpha %.4f%s\n",
                label.c_str(), threads, secs, static_cast<long long>(t.BranchPasses),
                static_cast<long long>(t.FinalizingSweeps), static_cast<long long>(t.ModelRounds),
                static_cast<long long>(t.FullEvaluations - evals0), t.LogLikelihood, m.Gamma,
                threads == 1 ? "" : lens == first && t.LogLikelihood == firstLnL ? ", identical to one thread"
                                                                               : ", DIFFERS from one thread");
    std::fflush(stdout);
  }
}

// Part 2: the fit as a child process beside IQ-TREE's fixed-tree fit.
void FitBeside(const std::string& label, const std::string& folder, const std::string& fasta, const std::string& tree) {
  for (int threads : {1, 4}) {
    const std::string n = std::to_string(threads);
    const TTimedRun orva = RunTimed({ORVA_RUN_PATH, "lnl", fasta, tree, "Model/Method=General Time Reversible model",
                                "Rates among Sites=Gamma Distributed (G)", "No of Discrete Gamma Categories=4", "--fit", "all",
                                "--threads", n},
                               folder, "fit_orva");
    const TTimedRun iq = RunTimed({"iqtree2", "-s", fasta, "-te", tree, "-m", "GTR+F+G4", "-nt", n, "-redo", "-quiet", "-pre",
                              folder + "/fit_iq"},
                             folder, "fit_iq");
    const double ours = NumberAfter(orva.Output, "LnL\t");
    const double theirs = NumberAfter(FileText(folder + "/fit_iq.iqtree"), "Log-likelihood of the tree: ");
    std::printf("%s fixed-tree fit, %d thread(s): ORVA wall %.2f s, CPU %.2f s, LnL %.4f; IQ-TREE -te wall %.2f s, CPU "
                "%.2f s, LnL %.4f; ORVA/IQ-TREE wall %.2f, CPU %.2f; LnL ORVA-IQ-TREE %+.4f (IQ-TREE fits +F)\n",
                label.c_str(), threads, orva.Wall, orva.Cpu, ours, iq.Wall, iq.Cpu, theirs, orva.Wall / iq.Wall,
                orva.Cpu / iq.Cpu, ours - theirs);
    std::fflush(stdout);
  }
}

// Part 3: the NNI search beside IQ-TREE's fast search, each the best (least wall time) of three
// runs taken by turns, so that both meet the same load.
TTimedRun Fastest(const TTimedRun& a, const TTimedRun& b) {
  if (a.Wall < 0) return b;
  if (b.Wall < 0) return a;
  return b.Wall < a.Wall ? b : a;
}

void SearchBeside(const std::string& folder, const std::string& fasta) {
  for (int threads : {1, 4}) {
    const std::string n = std::to_string(threads);
    TTimedRun orva, iq;
    for (int k = 0; k < 3; ++k) {
      orva = Fastest(orva, RunTimed({ORVA_RUN_PATH, "mltree", fasta, "Model/Method=General Time Reversible model",
                                     "Rates among Sites=Gamma Distributed (G)", "No of Discrete Gamma Categories=4",
                                     "Branch Swap Filter=None", "ML Heuristic Method=Nearest-Neighbor-Interchange (NNI)",
                                     "Number of Threads=" + n},
                                    folder, "nni_orva"));
      iq = Fastest(iq, RunTimed({"iqtree2", "-s", fasta, "-fast", "-m", "GTR+F+G4", "-seed", "1", "-nt", n, "-redo", "-quiet",
                                 "-pre", folder + "/nni_iq"},
                                folder, "nni_iq"));
    }
    const std::string ourTree = folder + "/nni_orva.nwk";
    std::ofstream(ourTree) << orva.Output.substr(0, orva.Output.find('\n')) << '\n';
    const double ours = orva.Wall < 0 ? 0 : Rescore(folder, fasta, ourTree, "nni_orva_te");
    const double theirs = iq.Wall < 0 ? 0 : Rescore(folder, fasta, folder + "/nni_iq.treefile", "nni_iq_te");
    std::printf("simulated 200 x 2,000 NNI search, %d thread(s): ORVA wall %.2f s, CPU %.2f s, LnL %.4f; IQ-TREE -fast "
                "wall %.2f s, CPU %.2f s, LnL %.4f; ORVA/IQ-TREE wall %.2f, CPU %.2f; LnL ORVA-IQ-TREE %+.4f (both "
                "rescored by IQ-TREE -te)\n",
                threads, orva.Wall, orva.Cpu, ours, iq.Wall, iq.Cpu, theirs, orva.Wall / iq.Wall, orva.Cpu / iq.Cpu,
                ours - theirs);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  const std::string folder = PrepareBenchData("orva_bench_mlfit", kPrepare);
  if (folder.empty()) return 1;
  if (only != "--search") {
    FitCounts("Laurasiatherian", folder + "/laura.fasta", folder + "/laura.nwk");
    FitCounts("simulated 200 x 2,000", folder + "/sim.fasta", folder + "/sim.nwk");
    FitBeside("Laurasiatherian", folder, folder + "/laura.fasta", folder + "/laura.nwk");
    FitBeside("simulated 200 x 2,000", folder, folder + "/sim.fasta", folder + "/sim.nwk");
  }
  if (only != "--fit") SearchBeside(folder, folder + "/sim.fasta");
  std::filesystem::remove_all(folder);
  return 0;
}
