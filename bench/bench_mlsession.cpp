// The analyser's session record of phangorn's Laurasiatherian (47 x 3,179) under GTR+G5 on its NJ
// tree: writing the record to a file and reading it back (which rebuilds the likelihood tree and
// its vectors), beside one initialisation of the same likelihood tree and beside writing as many
// plain bytes to the same disk. No peer stores an analysis, so the ratios are to our own work.
// Goal: a read costs no more than 1.5 initialisations; a write runs near disk speed.
// Needs Rscript with phangorn (the data are written by it into a temporary folder).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/MBinaryStream.h"
#include "engines/likelihood/MGTRModel.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

using namespace orva;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

template <class F>
double Best(int runs, F&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, Seconds(t0));
  }
  return best;
}

void ReadFasta(const std::string& path, std::vector<std::string>& names, TSeqStrings& seqs) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      names.push_back(line.substr(1));
      seqs.emplace_back();
    } else if (!seqs.empty()) {
      for (char c : line) seqs.back() += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
}

}  // namespace

int main() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orva_bench_mlsession";
  std::filesystem::create_directories(dir);
  const std::string script = "suppressMessages(library(phangorn)); data(Laurasiatherian); "
                             "write.phyDat(Laurasiatherian, 'laura.fasta', format = 'fasta'); "
                             "t <- NJ(dist.ml(Laurasiatherian)); t$edge.length[t$edge.length < 1e-6] <- 1e-6; "
                             "write.tree(t, 'laura.nwk')";
  std::ofstream((dir / "make.R").string()) << script << '\n';
  const std::string cmd = "cd '" + dir.string() + "' && Rscript --vanilla make.R > /dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "Rscript with phangorn is needed\n");
    return 1;
  }
  std::vector<std::string> names;
  TSeqStrings seqs;
  ReadFasta((dir / "laura.fasta").string(), names, seqs);
  TTreeList list;
  if (!list.ImportFromNewickFile((dir / "laura.nwk").string(), &names)) {
    std::fprintf(stderr, "cannot read the tree\n");
    return 1;
  }
  auto model = std::make_unique<TGTRModel>(false, 0, 5);
  model->SetParamsFromSeqs(seqs);
  auto tree = std::make_unique<TTreeData>(static_cast<int>(names.size()), true, false, false);
  tree->Assign(*list.Items(0));
  const TEngineSettings one{.NoOfThreads = 1};
  TMLTreeAnalyzer a(std::make_unique<TSeqStrings>(seqs), std::move(tree), std::move(model), one);
  const auto fit0 = Clock::now();
  a.Initialize();
  a.Optimize();
  std::printf("fit (GTR+G5, 1 thread): %.2f s, LnL %.4f\n", Seconds(fit0), a.GetLogLikelihood());

  // One initialisation of the same likelihood tree: patterns, site configurations, vectors, LnL.
  TTreeData fitted(a.GetNoOfSeqs(), true, true, false);
  a.GetMLTree(fitted);
  const double init = Best(5, [&] {
    TMLTree t(*a.GetSeqs(), fitted, a.GetModel());
    t.SetNoOfThreads(1);
    t.Initialize(false);
    t.ComputeAllL0();
  });

  const std::string file = (dir / "laura.rec").string();
  std::size_t bytes = 0;
  const double write = Best(5, [&] {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    TBinaryWriter w(f);
    a.WriteToFile(w);
    f.flush();
    bytes = static_cast<std::size_t>(f.tellp());
  });
  const std::string plain(bytes, 'x');
  const double disk = Best(5, [&] {
    std::ofstream f((dir / "plain.bin").string(), std::ios::binary | std::ios::trunc);
    f.write(plain.data(), static_cast<std::streamsize>(plain.size()));
    f.flush();
  });
  TMLTreeAnalyzer b(one);
  bool ok = true;
  const double read = Best(5, [&] {
    std::ifstream f(file, std::ios::binary);
    TBinaryReader r(f);
    ok = ok && b.ReadFromFile(r, 701, {});
  });
  if (!ok) {
    std::fprintf(stderr, "the record did not read: %s\n", b.LastReadError().c_str());
    return 1;
  }
  std::printf("record: %zu bytes\n", bytes);
  std::printf("initialise once : %8.2f ms\n", 1e3 * init);
  std::printf("read record     : %8.2f ms  (%.2f x one initialisation; goal <= 1.5)\n", 1e3 * read, read / init);
  std::printf("write record    : %8.3f ms  (%.1f MB/s)\n", 1e3 * write, bytes / write / 1e6);
  std::printf("write plain     : %8.3f ms  (%.1f MB/s; record / plain time %.2f)\n", 1e3 * disk, bytes / disk / 1e6,
              write / disk);
  std::printf("LnL stored %.6f, recomputed %.6f\n", b.GetLogLikelihood(), b.MLTree()->ComputeLogLikelihood());
  std::filesystem::remove_all(dir);
  return 0;
}
