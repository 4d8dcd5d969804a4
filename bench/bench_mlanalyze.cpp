// The fit of HKY+G5 on a given tree (branch lengths and model parameters), three ways in one run:
// through the analysis thread with its progress window (TMLTreeAnalyzeThread), called directly on
// the analyser, and IQ-TREE 2's -te TREE -m HKY+G5 as a child process; on 1 thread and on all
// cores. Prints wall times (the faster of two runs for ORVA), the thread's overhead over the direct call and the ratio to IQ-TREE,
// with the log likelihoods. Data: 60 x 20,000 sites simulated on a random tree (--small: 30 x 5,000).
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "bench/BenchSimulate.h"
#include "bench/BenchSpawn.h"
#include "core/MRuntimeProgress.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLTreeAnalyzeThread.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

using namespace orva;
using Clock = std::chrono::steady_clock;

namespace {

std::unique_ptr<TGammaRateVariationModel> Model(const TSeqStrings& seqs) {
  auto m = std::make_unique<THKYModel>(false, 0, 5);
  m->SetParamsFromSeqs(seqs);
  return m;
}

double Direct(const TSeqStrings& seqs, const std::vector<std::string>& names, const std::string& newick, int threads,
              double& logL) {
  const auto t0 = Clock::now();
  TTreeList list;
  list.ImportFromNewick(newick, &names);
  auto tree = std::make_unique<TTreeData>(static_cast<int>(names.size()), false, false, false);
  tree->Assign(*list.Items(0));
  tree->SetisStats(false);
  TMLTreeAnalyzer a(std::make_unique<TSeqStrings>(seqs), std::move(tree), Model(seqs), {.NoOfThreads = threads});
  a.Initialize();
  a.Optimize();
  logL = a.GetLogLikelihood();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double Threaded(const TSeqStrings& seqs, const std::vector<std::string>& names, const std::string& newick,
                int threads, double& logL) {
  const auto t0 = Clock::now();
  TAnalysisInfo info;
  info.MySeqStrings = seqs;
  info.MyTaxaNames = names;
  info.NoOfSeqs = static_cast<int>(names.size());
  info.NumThreads = threads;
  info.MLBLensFilter = -1;
  info.InitialUsrOperation = dtdoMLComputeUserTreeBLens;
  info.UserTreeNewick = newick;
  info.MyTreePack = std::make_unique<TTreePack>();
  info.MyTreePack->AddTreeType(ttUserTree);
  TRuntimeProgress progress;
  {
    TMLTreeAnalyzeThread t;
    t.IsOptimizeBLens = t.IsOptimizeParams = true;
    t.AnalysisInfo = &info;
    t.ModelFactory = [](TAnalysisInfo& m, const TCheckCancelFunc&) { return Model(m.MySeqStrings); };
    t.SetProgressDlg(&progress);
    progress.SetThread(&t);
    t.Start();
    t.WaitFor();
    progress.SetThread(nullptr);
    if (t.Outcome() != toFinished) {
      std::fprintf(stderr, "thread run failed: %s\n", t.ExceptionMessage.c_str());
      std::exit(1);
    }
  }
  logL = info.MyMLAnalyzer.get()->GetLogLikelihood();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double IqTree(const std::string& folder, int threads, double& logL) {
  const auto t0 = Clock::now();
  const std::string pre = folder + "/iq" + std::to_string(threads);
  if (!Spawn({"iqtree2", "-s", folder + "/data.fasta", "-te", folder + "/data.nwk", "-m", "HKY+G5", "-nt",
              std::to_string(threads), "-redo", "-quiet", "-pre", pre}))
    return -1;
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  std::ifstream in(pre + ".iqtree");
  std::string line;
  logL = 0;
  while (std::getline(in, line))
    if (line.rfind("Log-likelihood of the tree: ", 0) == 0) logL = std::stod(line.substr(28));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const bool small = argc > 1 && std::strcmp(argv[1], "--small") == 0;
  const int taxa = small ? 30 : 60, sites = small ? 5000 : 20000;
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("orva_bench_mlanalyze_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  SimulateJC(taxa, sites, 23, folder + "/data.fasta", folder + "/data.nwk");
  TSeqStrings seqs;
  std::vector<std::string> names;
  {
    std::ifstream in(folder + "/data.fasta");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      if (line[0] == '>')
        names.push_back(line.substr(1)), seqs.emplace_back();
      else
        seqs.back() += line;
    }
  }
  std::string newick;
  {
    std::ifstream in(folder + "/data.nwk");
    std::getline(in, newick);
  }
  // The cores this process may run on (a taskset narrows them).
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set))
                                                                 : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::printf("HKY+G5 fit on a given tree, %d taxa x %d sites\n", taxa, sites);
  std::printf("%-8s %10s %10s %10s %9s %9s   %s\n", "threads", "thread s", "direct s", "iqtree s", "overhead",
              "vs iqtree", "LnL thread / direct / iqtree");
  for (int threads : {1, cores}) {
    double lt = 0, ld = 0, li = 0;
    // The faster of two alternating runs each, against the noise of a shared machine.
    double d = 1e300, t = 1e300;
    for (int rep = 0; rep < 2; ++rep) {
      d = std::min(d, Direct(seqs, names, newick, threads, ld));
      t = std::min(t, Threaded(seqs, names, newick, threads, lt));
    }
    const double i = IqTree(folder, threads, li);
    std::printf("%-8d %10.3f %10.3f %10.3f %8.2f%% %9.2f   %.4f / %.4f / %.4f\n", threads, t, d, i,
                100.0 * (t - d) / d, i > 0 ? t / i : 0.0, lt, ld, li);
    if (threads == cores) break;
  }
  std::filesystem::remove_all(folder);
  return 0;
}
