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
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <fcntl.h>

#include <chrono>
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

void ReadFasta(const std::string& file, std::vector<std::string>& names, TSeqStrings& seqs) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      names.push_back(line.substr(1, line.find_first_of(" \t") == std::string::npos ? std::string::npos : line.find_first_of(" \t") - 1));
      seqs.emplace_back();
    } else if (!seqs.empty()) {
      seqs.back() += line;
    }
  }
}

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
  ReadFasta(fasta, names, seqs);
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

}  // namespace

int main() {
  const std::string folder = (std::filesystem::temp_directory_path() / ("orva_bench_lik_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  const std::string script =
      "suppressMessages(library(phangorn)); set.seed(1); f <- '" + folder + "';"
      "data(Laurasiatherian); write.phyDat(Laurasiatherian, file.path(f, 'b.fasta'), format = 'fasta');"
      "t <- NJ(dist.ml(Laurasiatherian)); t$edge.length[t$edge.length < 1e-6] <- 1e-6; write.tree(t, file.path(f, 'b.nwk'));"
      "tr <- rtree(100, rooted = FALSE, br = function(n) rexp(n, 10));"
      "r <- phangorn:::discrete.gamma(0.5, 4); s <- NULL;"
      "for (k in 1:4) { x <- simSeq(tr, l = 2500, Q = c(1, 3, 1, 1, 5, 1), bf = c(0.3, 0.2, 0.25, 0.25), rate = r[k]);"
      "  s <- if (is.null(s)) x else cbind(s, x) };"
      "write.phyDat(s, file.path(f, 'a.fasta'), format = 'fasta'); write.tree(tr, file.path(f, 'a.nwk'));"
      "data(chloroplast); write.phyDat(chloroplast, file.path(f, 'c.fasta'), format = 'fasta');"
      "t <- NJ(dist.ml(chloroplast)); t$edge.length[t$edge.length < 1e-6] <- 1e-6; write.tree(t, file.path(f, 'c.nwk'))";
  if (!Spawn({"Rscript", "--vanilla", "-e", script})) {
    std::cerr << "phangorn could not make the data\n";
    return 1;
  }
  for (const char* kind : {"TN93", "GTR"}) {
    Bench("(a) simulated 100 x 10,000", kind, folder, folder + "/a.fasta", folder + "/a.nwk");
    Bench("(b) Laurasiatherian", kind, folder, folder + "/b.fasta", folder + "/b.nwk");
  }
  for (const char* kind : {"LG", "WAG"}) Bench("(c) chloroplast", kind, folder, folder + "/c.fasta", folder + "/c.nwk");
  std::printf("memory copy loop: %.2f GB/s (read + write)\n", CopyBandwidth() / 1e9);
  std::filesystem::remove_all(folder);
  return 0;
}
