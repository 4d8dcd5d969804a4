// The pruning likelihood at a fixed tree and fixed parameters on one thread, beside IQ-TREE 2 and
// phangorn in the same run: TN93+G4 and GTR+G4 on (a) 100 taxa x 10,000 sites simulated with
// phangorn's simSeq under GTR+G4 on a random tree and (b) phangorn's Laurasiatherian with its NJ
// tree; LG+G4 and WAG+G4 on (c) phangorn's chloroplast (19 x 5,144 amino acids) with its NJ tree.
// ORVA: evaluations per second of a timed loop (every branch's matrices and every vector
// recomputed each time), set-up time, and peak memory of the process. IQ-TREE: a -z file of K
// copies of the tree with -blfix and every parameter fixed, (t(K) - t(1)) / (K - 1) per
// evaluation, its peak memory from /usr/bin/time. phangorn: pml with the same model timed inside
// R over repeated evaluations, its peak memory likewise. Also the vector bytes the kernels move
// per second beside a memory-copy loop's rate.
// The fit on the fixed NJ tree (branch lengths and model parameters, GTR+G4, shape free): ORVA's
// runner on one thread beside IQ-TREE (-te -m GTR+F+G4 -nt 1) and RAxML (-f e -m GTRGAMMA, two
// threads: Debian has no one-thread build), each a child process under /usr/bin/time: wall and
// CPU seconds, peak memory, final log likelihood. Then OptimizeBLens on 1, 2 and 4 threads
// (speed-up, identical result) and a 500-sequence ML distance matrix beside phangorn's dist.ml.
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSpawn.h"
#include "engines/likelihood/MGTRModel.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLDistMatrix.h"
#include "engines/likelihood/MLTree.h"
#include "engines/likelihood/MProteinModels.h"
#include "engines/likelihood/MTN93Model.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

extern char** environ;

namespace {

using namespace orva;
using Clock = std::chrono::steady_clock;

using TChild = TMeasuredRun;

TChild RunChild(const std::vector<std::string>& args, const std::string& memFile) { return SpawnMeasured(args, memFile); }

double CopyBandwidth() {
  std::vector<double> a(1 << 22, 1.0), b(1 << 22);
  const auto t0 = Clock::now();
  for (int r = 0; r < 20; ++r) std::memcpy(b.data(), a.data(), a.size() * sizeof(double));
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  return 20.0 * 2 * a.size() * sizeof(double) / s;  // read and write
}

// The model of one row with its fixed parameters, and the same model for IQ-TREE and phangorn.
struct TBenchModel {
  std::unique_ptr<TGammaRateVariationModel> Model;
  std::string IQTree, Phangorn;
};

TBenchModel MakeModel(const std::string& kind, const TSeqStrings& seqs) {
  TBenchModel b;
  char iq[512] = "", ph[512] = "";
  if (kind == "TN93") {
    auto m = std::make_unique<TTN93Model>(false, 0.5, 4);
    m->SetParamsFromSeqs(seqs);
    m->KappaR = 3;
    m->KappaY = 5;
    std::snprintf(iq, sizeof iq, "TN{3,5}+F{%.17g,%.17g,%.17g,%.17g}+G4{0.5}", m->FreqA, m->FreqC, m->FreqG, m->FreqT);
    std::snprintf(ph, sizeof ph, "bf = c(%.17g,%.17g,%.17g,%.17g), Q = c(1,3,1,1,5,1)", m->FreqA, m->FreqC, m->FreqG, m->FreqT);
    b.Model = std::move(m);
  } else if (kind == "GTR") {
    auto m = std::make_unique<TGTRModel>(false, 0.5, 4);
    m->SetParamsFromSeqs(seqs);
    const double pi[4] = {m->FreqA, m->FreqT, m->FreqC, m->FreqG};
    const double r[6] = {3, 5, 0.8, 1.2, 0.6, 0.9};  // A-G T-C A-T A-C T-G C-G
    m->SetParams(pi, r);
    std::snprintf(iq, sizeof iq, "GTR{1.2,3,0.8,0.9,5,0.6}+F{%.17g,%.17g,%.17g,%.17g}+G4{0.5}", m->FreqA, m->FreqC, m->FreqG,
                  m->FreqT);
    std::snprintf(ph, sizeof ph, "bf = c(%.17g,%.17g,%.17g,%.17g), Q = c(1.2,3,0.8,0.9,5,0.6)", m->FreqA, m->FreqC, m->FreqG,
                  m->FreqT);
    b.Model = std::move(m);
  } else {
    std::unique_ptr<TProteinMatrixModel> m;
    if (kind == "LG") m = std::make_unique<TLGModel>(false, 0.5, false, 4);
    else m = std::make_unique<TWAGModel>(false, 0.5, false, 4);
    m->SetParamsFromSeqs(seqs);
    std::string f;
    for (double v : m->Freq) {
      char one[32];
      std::snprintf(one, sizeof one, "%.17g", v);
      if (!f.empty()) f += ',';
      f += one;
    }
    std::snprintf(ph, sizeof ph, "model = '%s'", kind.c_str());
    b.IQTree = kind + "+F{" + f + "}+G4{0.5}";
    b.Model = std::move(m);
  }
  b.Model->Gamma = 0.5;
  b.Model->FixedGamma = true;
  b.Model->ComputeGammaRates();
  if (b.IQTree.empty()) b.IQTree = iq;
  b.Phangorn = ph;
  return b;
}

void Bench(const std::string& label, const std::string& kind, const std::string& folder, const std::string& fasta,
           const std::string& tree) {
  std::vector<std::string> names;
  TSeqStrings seqs;
  ReadFastaRows(fasta, names, seqs);
  TTreeList list;
  if (!list.ImportFromNewickFile(tree, &names)) {
    std::cout << label << ": tree not readable\n";
    return;
  }
  const auto t0 = Clock::now();
  TBenchModel bm = MakeModel(kind, seqs);
  TGammaRateVariationModel& m = *bm.Model;
  TMLTree t(seqs, *list.Items(0), &m);
  t.Initialize(false);
  const double setup = std::chrono::duration<double>(Clock::now() - t0).count();
  int evals = 0;
  const auto t1 = Clock::now();
  double secs = 0;
  do {
    t.InitNodeProbs();
    t.LogLikelihood = t.ComputeLogLikelihood();
    ++evals;
    secs = std::chrono::duration<double>(Clock::now() - t1).count();
  } while (secs < 2.0);
  const double orvaPerEval = secs / evals;
  // Bytes moved: each child side reads two blocks and writes one.
  double bytes = 0;
  for (TMLTreeNode* x : t.PostOrder())
    for (int s = 1; s < 3; ++s) bytes += 3.0 * x->Side[s].NoOfGroups() * m.NoOfRates * m.NoOfStates * sizeof(double);
  std::printf("%s %s+G4: %d taxa, %zu sites, %d patterns; ORVA LnL %.6f, %.3f ms/evaluation, set-up %.3f s, %.1f MB of "
              "vectors; %.2f GB/s of vectors moved\n",
              label.c_str(), kind.c_str(), t.NoOfOTUs, seqs[0].size(), t.NoOfPatterns(), t.LogLikelihood, 1e3 * orvaPerEval,
              setup, t.GetMemorySize() / 1048576.0, bytes / orvaPerEval / 1e9);
  std::string treeText;
  {
    std::ifstream in(tree);
    std::getline(in, treeText);
  }
  const std::string tag = folder + "/" + kind;
  auto run = [&](int K) {
    const std::string z = tag + "z" + std::to_string(K) + ".nwk";
    std::ofstream out(z);
    for (int k = 0; k < K; ++k) out << treeText << '\n';
    out.close();
    return RunChild({"iqtree2", "-s", fasta, "-te", tree, "-z", z, "-blfix", "-m", bm.IQTree, "-redo", "-quiet", "-nt", "1",
                     "-pre", tag + "iq" + std::to_string(K)},
                    tag + "mem" + std::to_string(K));
  };
  const int K = 101;
  const TChild one = run(1), many = run(K);
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  if (one.Seconds < 0 || many.Seconds < 0) {
    std::printf("%s %s: IQ-TREE did not run\n", label.c_str(), kind.c_str());
  } else {
    const double iqPerEval = (many.Seconds - one.Seconds) / (K - 1);
    std::printf("%s %s: IQ-TREE %.3f ms/evaluation, set-up %.3f s, peak %ld KB; ratio of evaluations per second "
                "ORVA/IQ-TREE %.2f; ORVA peak (all data sets so far) %ld KB\n",
                label.c_str(), kind.c_str(), 1e3 * iqPerEval, one.Seconds, many.MaxRssKB, iqPerEval / orvaPerEval,
                self.ru_maxrss);
  }
  // phangorn: pml evaluations timed inside R (its start-up and data reading left out).
  const std::string msFile = tag + "_phangorn.txt";
  const std::string type = m.NoOfStates == 20 ? "AA" : "DNA";
  const std::string script = "suppressMessages(library(phangorn)); x <- read.phyDat('" + fasta + "', format = 'fasta', type = '" +
                             type + "'); tr <- read.tree('" + tree + "'); n <- 0; t0 <- proc.time()[[3]];"
                             "repeat { f <- pml(tr, x, " + bm.Phangorn + ", k = 4, shape = 0.5); n <- n + 1;"
                             " if (proc.time()[[3]] - t0 > 3) break };"
                             "cat((proc.time()[[3]] - t0) / n * 1000, f$logLik, '\\n', file = '" + msFile + "')";
  const TChild ph = RunChild({"Rscript", "--vanilla", "-e", script}, tag + "phmem");
  double phMs = -1, phLnL = 0;
  {
    std::ifstream in(msFile);
    in >> phMs >> phLnL;
  }
  if (ph.Seconds < 0 || phMs <= 0) {
    std::printf("%s %s: phangorn did not run\n", label.c_str(), kind.c_str());
    return;
  }
  std::printf("%s %s: phangorn %.3f ms/evaluation (LnL %.4f with its own frequencies), peak %ld KB; ratio ORVA/phangorn "
              "%.2f\n",
              label.c_str(), kind.c_str(), phMs, phLnL, ph.MaxRssKB, phMs / 1e3 / orvaPerEval);
}

double FindNumber(const std::string& text, const std::string& before) {
  const auto at = text.find(before);
  return at == std::string::npos ? 0 : std::atof(text.c_str() + at + before.size());
}

std::string OrvaRun() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orva_run").string();
}

// The best of three runs by wall time (the machine is shared), with the largest peak memory.
TTimedRun BestOfThree(const std::vector<std::string>& args, const std::string& folder, const std::string& tag,
                      const std::string& before = std::string()) {
  TTimedRun best;
  long peak = 0;
  for (int k = 0; k < 3; ++k) {
    if (!before.empty()) std::filesystem::remove(before);
    TTimedRun r = RunTimed(args, folder, tag);
    if (r.Wall < 0) return r;
    peak = std::max(peak, r.MaxRssKB);
    if (best.Wall < 0 || r.Wall < best.Wall) best = std::move(r);
  }
  best.MaxRssKB = peak;
  return best;
}

// Row: ORVA's model row; Iq, Rx: the peers' names of the same model.
void BenchFit(const std::string& label, const std::string& folder, const std::string& fasta, const std::string& tree,
              const std::string& Row = "General Time Reversible model", const std::string& Iq = "GTR+F+G4",
              const std::string& Rx = "GTRGAMMA") {
  const TTimedRun orva = BestOfThree({OrvaRun(), "lnl", fasta, tree, "Model/Method=" + Row,
                                   "Rates among Sites=Gamma Distributed (G)", "No of Discrete Gamma Categories=4", "--fit",
                                   "all", "--threads", "1"},
                                  folder, "orva");
  const TTimedRun iq = BestOfThree({"iqtree2", "-s", fasta, "-te", tree, "-m", Iq, "-nt", "1", "-redo", "-quiet", "-pre",
                                 folder + "/fit"},
                                folder, "iq");
  double iqLnL = 0;
  {
    std::ifstream in(folder + "/fit.iqtree");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    iqLnL = FindNumber(text, "Log-likelihood of the tree: ");
  }
  const TTimedRun rx = BestOfThree({"raxmlHPC-PTHREADS-AVX", "-T", "2", "-f", "e", "-e", "0.001", "-m", Rx, "-s", fasta,
                                    "-t", tree, "-n", "fit", "-w", folder},
                                   folder, "rx", folder + "/RAxML_info.fit");
  double rxLnL = 0;
  {
    std::ifstream in(folder + "/RAxML_info.fit");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rxLnL = FindNumber(text, "Final GAMMA  likelihood: ");
  }
  auto line = [&](const char* who, const TTimedRun& r, double lnl) {
    if (r.Wall < 0) {
      std::printf("%s fit: %s did not run\n", label.c_str(), who);
      return;
    }
    std::printf("%s fit: %-8s wall %7.2f s, CPU %7.2f s, peak %7.1f MB, LnL %.4f\n", label.c_str(), who, r.Wall, r.Cpu,
                r.MaxRssKB / 1024.0, lnl);
  };
  line("ORVA", orva, FindNumber(orva.Output, "LnL\t"));
  line("IQ-TREE", iq, iqLnL);
  line("RAxML", rx, rxLnL);
  if (orva.Wall > 0 && iq.Wall > 0)
    std::printf("%s fit: wall ORVA/IQ-TREE %.2f, peak memory ORVA/IQ-TREE %.2f%s\n", label.c_str(), orva.Wall / iq.Wall,
                static_cast<double>(orva.MaxRssKB) / iq.MaxRssKB,
                rx.Wall > 0 ? (", wall ORVA/RAxML " + std::to_string(orva.Wall / rx.Wall)).c_str() : "");
}

// The same fit in this process on one thread, for its counts: parallel passes, full-tree
// evaluations and their rate over the whole fit (beside the evaluation rates measured above).
void BenchFitCounts(const std::string& label, const std::string& fasta, const std::string& tree, bool amino) {
  std::vector<std::string> names;
  TSeqStrings seqs;
  ReadFastaRows(fasta, names, seqs);
  TTreeList list;
  if (!list.ImportFromNewickFile(tree, &names)) return;
  std::unique_ptr<TGammaRateVariationModel> m;
  if (amino) m = std::make_unique<TLGModel>(false, 0.5, false, 4);
  else m = std::make_unique<TGTRModel>(false, 0.5, 4);
  m->SetParamsFromSeqs(seqs);
  TMLTree t(seqs, *list.Items(0), m.get());
  t.deltaL = 1e-6;
  t.Initialize(false);
  t.SetNoOfThreads(1);
  m->FixedGamma = false;
  m->InitGamma(seqs);
  t.InitNodeProbs();
  t.LogLikelihood = t.ComputeLogLikelihood();
  const std::int64_t evals0 = t.FullEvaluations;
  const auto t0 = Clock::now();
  t.Optimize(TCheckCancelFunc(), std::string());
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  const std::int64_t evals = t.FullEvaluations - evals0;
  std::printf("%s fit in process: %.2f s, %lld parallel passes, %lld full evaluations (%.0f per second over the fit), LnL "
              "%.4f\n",
              label.c_str(), secs, static_cast<long long>(t.BranchPasses), static_cast<long long>(evals), evals / secs,
              t.LogLikelihood);
}

// OptimizeBLens alone on 1, 2 and 4 threads from the same start: seconds, speed-up, identity.
void BenchThreads(const std::string& label, const std::string& fasta, const std::string& tree) {
  std::vector<std::string> names;
  TSeqStrings seqs;
  ReadFastaRows(fasta, names, seqs);
  TTreeList list;
  if (!list.ImportFromNewickFile(tree, &names)) return;
  double one = 0;
  std::vector<double> first;
  double firstLnL = 0;
  for (int threads : {1, 2, 4}) {
    TGTRModel m(false, 0.5, 4);
    m.SetParamsFromSeqs(seqs);
    m.Gamma = 0.5;
    m.ComputeGammaRates();
    TMLTree t(seqs, *list.Items(0), &m);
    t.deltaL = 1e-6;
    t.SetNoOfThreads(threads);
    t.Initialize(false);
    const auto t0 = Clock::now();
    t.OptimizeBLens(TCheckCancelFunc(), 0, std::string());
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<double> lens;
    for (int i = 0; i < 2 * t.NoOfOTUs - 1; ++i) lens.push_back(t.Node[static_cast<std::size_t>(i)]->blen);
    if (threads == 1) {
      one = secs;
      first = lens;
      firstLnL = t.LogLikelihood;
    }
    std::printf("%s OptimizeBLens: %d thread(s) %.3f s, speed-up %.2f, LnL %.6f, %s\n", label.c_str(), threads, secs,
                one / secs, t.LogLikelihood,
                lens == first && t.LogLikelihood == firstLnL ? "identical to one thread" : "DIFFERS from one thread");
  }
}

// A WAG distance matrix of 500 protein sequences beside phangorn's dist.ml (pairwise), ORVA on
// one thread and on four.
void BenchDistances(const std::string& folder, const std::string& fasta) {
  std::vector<std::string> names;
  TSeqStrings seqs;
  ReadFastaRows(fasta, names, seqs);
  TWAGModel wag(false, 0, false, 1);
  wag.SetParamsFromSeqs(seqs);
  double secs = 0, four = 0;
  for (int threads : {1, 4}) {
    wag.NoOfThreads = threads;
    TDistanceMatrix d;
    const auto t0 = Clock::now();
    ComputeDistMatrix(wag, seqs, d, false);
    (threads == 1 ? secs : four) = std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const std::string script = "suppressMessages(library(phangorn)); x <- read.phyDat('" + fasta +
                             "', format = 'fasta', type = 'AA'); invisible(dist.ml(x[1:2], model = 'WAG')); "
                             "cat(system.time(dist.ml(x, model = 'WAG', exclude = 'pairwise'))[['elapsed']])";
  const TTimedRun r = RunTimed({"Rscript", "--vanilla", "-e", script}, folder, "distml");
  const double peer = r.Wall > 0 ? std::atof(r.Output.c_str()) : -1;
  std::printf("WAG distance matrix, four threads: %.3f s\n", four);
  std::printf("WAG distance matrix of %zu sequences x %zu sites: ORVA %.3f s on one thread, phangorn dist.ml %.3f s, ratio "
              "ORVA/phangorn %.3f\n",
              seqs.size(), seqs[0].size(), secs, peer, peer > 0 ? secs / peer : 0.0);
}

}  // namespace

// --distances runs only the distance matrix; --fit only the fits and the thread speed-ups.
int main(int argc, char** argv) {
  const std::string folder = (std::filesystem::temp_directory_path() / ("orva_bench_lik_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  const bool onlyDistances = argc > 1 && std::string(argv[1]) == "--distances";
  const bool onlyFit = argc > 1 && std::string(argv[1]) == "--fit";
  const std::string distanceData =
      "suppressMessages(library(phangorn)); set.seed(2); tr <- rtree(500, rooted = FALSE, br = function(n) rexp(n, 10));"
      "write.phyDat(simSeq(tr, l = 300, type = 'AA', model = 'WAG'), '" + folder + "/c500.fasta', format = 'fasta')";
  if (onlyDistances) {
    Spawn({"Rscript", "--vanilla", "-e", distanceData});
    BenchDistances(folder, folder + "/c500.fasta");
    std::filesystem::remove_all(folder);
    return 0;
  }
  const std::string script =
      "suppressMessages(library(phangorn)); set.seed(1); f <- '" + folder + "';"
      "data(Laurasiatherian); write.phyDat(Laurasiatherian, file.path(f, 'b.fasta'), format = 'fasta');"
      "t <- NJ(dist.ml(Laurasiatherian)); t$edge.length[t$edge.length < 1e-6] <- 1e-6; write.tree(t, file.path(f, 'b.nwk'));"
      "tr <- rtree(100, rooted = FALSE, br = function(n) rexp(n, 10));"
      "r <- phangorn:::discrete.gamma(0.5, 4); s <- NULL;"
      "for (k in 1:4) { x <- simSeq(tr, l = 2500, Q = c(1, 3, 1, 1, 5, 1), bf = c(0.3, 0.2, 0.25, 0.25), rate = r[k]);"
      "  s <- if (is.null(s)) x else cbind(s, x) };"
      "write.phyDat(s, file.path(f, 'a.fasta'), format = 'fasta'); write.tree(tr, file.path(f, 'a.nwk'));"
      "t <- NJ(dist.ml(s)); t$edge.length[t$edge.length < 1e-6] <- 1e-6; write.tree(t, file.path(f, 'a-nj.nwk'));"
      "data(chloroplast); write.phyDat(chloroplast, file.path(f, 'c.fasta'), format = 'fasta');"
      "t <- NJ(dist.ml(chloroplast)); t$edge.length[t$edge.length < 1e-6] <- 1e-6; write.tree(t, file.path(f, 'c.nwk'))";
  if (!Spawn({"Rscript", "--vanilla", "-e", script})) {
    std::cerr << "phangorn could not make the data\n";
    return 1;
  }
  for (const char* kind : {"TN93", "GTR"}) {
    if (onlyFit) break;
    Bench("(a) simulated 100 x 10,000", kind, folder, folder + "/a.fasta", folder + "/a.nwk");
    Bench("(b) Laurasiatherian", kind, folder, folder + "/b.fasta", folder + "/b.nwk");
  }
  for (const char* kind : {"LG", "WAG"})
    if (!onlyFit) Bench("(c) chloroplast", kind, folder, folder + "/c.fasta", folder + "/c.nwk");
  if (!onlyFit) std::printf("memory copy loop: %.2f GB/s (read + write)\n", CopyBandwidth() / 1e9);
  // The fits start from each data set's NJ tree.
  BenchFit("(a) simulated 100 x 10,000", folder, folder + "/a.fasta", folder + "/a-nj.nwk");
  BenchFit("(b) Laurasiatherian", folder, folder + "/b.fasta", folder + "/b.nwk");
  Spawn({"Rscript", "--vanilla", "-e",
         "suppressMessages(library(phangorn)); data(chloroplast); f <- '" + folder + "';"
         "write.phyDat(chloroplast, file.path(f, 'c.fasta'), format = 'fasta');"
         "t <- NJ(dist.ml(chloroplast)); t$edge.length[t$edge.length < 1e-6] <- 1e-6; write.tree(t, file.path(f, 'c.nwk'))"});
  BenchFit("(c) chloroplast LG+G4", folder, folder + "/c.fasta", folder + "/c.nwk", "LG model", "LG+G4", "PROTGAMMALG");
  BenchFitCounts("(a) simulated 100 x 10,000", folder + "/a.fasta", folder + "/a-nj.nwk", false);
  BenchFitCounts("(b) Laurasiatherian", folder + "/b.fasta", folder + "/b.nwk", false);
  BenchFitCounts("(c) chloroplast LG+G4", folder + "/c.fasta", folder + "/c.nwk", true);
  BenchThreads("(a) simulated 100 x 10,000", folder + "/a.fasta", folder + "/a-nj.nwk");
  BenchThreads("(b) Laurasiatherian", folder + "/b.fasta", folder + "/b.nwk");
  if (!onlyFit) {
    Spawn({"Rscript", "--vanilla", "-e", distanceData});
    BenchDistances(folder, folder + "/c500.fasta");
  }
  std::filesystem::remove_all(folder);
  return 0;
}
