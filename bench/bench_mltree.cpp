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

#include "bench/BenchSpawn.h"

extern char** environ;

namespace {
using orva::SpawnMeasured;
using orva::TMeasuredRun;

using Clock = std::chrono::steady_clock;

using TChild = TMeasuredRun;

TChild RunChild(const std::vector<std::string>& args, const std::string& memFile) { return SpawnMeasured(args, memFile); }

// A random rooted tree by successive joining, sequences evolved down it under JC.
void Simulate(int n, int sites, unsigned seed, const std::string& fasta, const std::string& newick) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> label(static_cast<std::size_t>(n));
  std::vector<int> pool(static_cast<std::size_t>(n));
  std::vector<std::pair<int, int>> kids;  // internal node n + k
  for (int i = 0; i < n; ++i) pool[static_cast<std::size_t>(i)] = i;
  std::uniform_real_distribution<double> u(0, 1);
  while (pool.size() > 1) {
    const std::size_t a = rng() % pool.size();
    const int x = pool[a];
    pool.erase(pool.begin() + static_cast<long>(a));
    const std::size_t b = rng() % pool.size();
    const int y = pool[b];
    pool[b] = n + static_cast<int>(kids.size());
    kids.emplace_back(x, y);
  }
  const int total = n + static_cast<int>(kids.size());
  std::vector<double> len(static_cast<std::size_t>(total));
  for (double& l : len) l = 0.01 + 0.1 * u(rng);
  std::vector<std::string> seq(static_cast<std::size_t>(total));
  const char* acgt = "ACGT";
  std::string& root = seq[static_cast<std::size_t>(total - 1)];
  root.resize(static_cast<std::size_t>(sites));
  for (char& c : root) c = acgt[rng() % 4];
  for (int k = static_cast<int>(kids.size()) - 1; k >= 0; --k) {
    const std::string& up = seq[static_cast<std::size_t>(n + k)];
    for (int child : {kids[static_cast<std::size_t>(k)].first, kids[static_cast<std::size_t>(k)].second}) {
      std::string s = up;
      const double p = 0.75 * (1 - std::exp(-4.0 / 3 * len[static_cast<std::size_t>(child)]));
      for (char& c : s)
        if (u(rng) < p) c = acgt[rng() % 4];
      seq[static_cast<std::size_t>(child)] = std::move(s);
    }
  }
  std::ofstream f(fasta);
  for (int i = 0; i < n; ++i) f << ">t" << i << '\n' << seq[static_cast<std::size_t>(i)] << '\n';
  std::vector<std::string> text(static_cast<std::size_t>(total));
  char buf[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "t%d:%.6f", i, len[static_cast<std::size_t>(i)]);
    text[static_cast<std::size_t>(i)] = buf;
  }
  for (std::size_t k = 0; k < kids.size(); ++k) {
    std::snprintf(buf, sizeof buf, ":%.6f", len[static_cast<std::size_t>(n) + k]);
    text[static_cast<std::size_t>(n) + k] = "(" + text[static_cast<std::size_t>(kids[k].first)] + "," +
                                            text[static_cast<std::size_t>(kids[k].second)] + ")" +
                                            (k + 1 == kids.size() ? std::string() : std::string(buf));
  }
  std::ofstream t(newick);
  t << text[static_cast<std::size_t>(total - 1)] << ";\n";
}

}  // namespace

int main(int argc, char** argv) {
  // --small skips the large case; --simulate DIR writes the data sets into DIR and stops.
  const bool small = argc > 1 && std::strcmp(argv[1], "--small") == 0;
  if (argc > 2 && std::strcmp(argv[1], "--simulate") == 0) {
    std::filesystem::create_directories(argv[2]);
    for (auto [taxa, sites] : {std::pair{100, 10000}, std::pair{1000, 30000}, std::pair{1000, 100000}}) {
      const std::string base = std::string(argv[2]) + "/s" + std::to_string(taxa) + "_" + std::to_string(sites);
      Simulate(taxa, sites, 17, base + ".fasta", base + ".nwk");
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
    Simulate(c.Taxa, c.Sites, 17, base + ".fasta", base + ".nwk");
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
