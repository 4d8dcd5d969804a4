// The in-process ClustalW aligner beside clustalw -ALIGN (same options) and muscle3 (defaults), in
// one run: 100 x 1,000 DNA and protein (with ORVA_BENCH_LARGE=1 also 500 x 1,000 of both and 500
// proteins of about 300 residues), simulated with substitutions and indels from real roots (the
// first 1,000 bases of EMBOSS's pax6_cdna, the first 1,000 or 300 residues of the longest protein
// of MUSCLE's example.fa). Ours on one thread, on 4 and on all cores, with the pairwise / multiple
// split and the peak memory of each program, and the pairwise stage alone with the vector and the
// portable sweeps; the ratios are printed at the end.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "bench/BenchMemory.h"
#include "bench/BenchSpawn.h"
#include "engines/alignment/MClustalPairwise.h"
#include "engines/alignment/MClustalW.h"

namespace orva {
namespace {

// Shared by the cases and the report. Keys are built as program or stage, data type and size, such
// as "ours_4_dna_100x1000" or "pairwise_vector_prot_100x1000", and ReportClustalRatios pairs
// entries by the part after the prefix, so a change to the key format must be made in both places.
// A repeated iteration overwrites its entry.
std::map<std::string, double> gSeconds, gPeakMB;

// Letters only, in upper case; gaps, digits and other characters of the sequence lines are
// dropped.
std::string ClustalBenchRoot(bool dna, int length) {
  const std::string file = dna ? "/usr/share/EMBOSS/test/data/pax6_cdna.fasta" : "/usr/share/doc/muscle3/examples/example.fa";
  std::ifstream in(file);
  std::string line, cur, best;
  bool first = true;
  // Closes the current record. For DNA the first non-empty record wins, for protein the longest,
  // with the earlier one kept on a tie. The call at the very first header finds nothing collected
  // and changes nothing.
  auto keep = [&] {
    if (dna ? (first && !cur.empty()) : cur.size() > best.size()) best = cur;
    if (!cur.empty()) first = false;
    cur.clear();
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') keep();
    else
      for (char c : line)
        if (std::isalpha(static_cast<unsigned char>(c))) cur += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // No header follows the last record, so it has to be closed here.
  keep();
  // substr stops at the end, so a shorter root comes back whole.
  return best.substr(0, static_cast<std::size_t>(length));
}

// Sequences evolved down a random tree from Root: substitutions and indels of 1..6 letters.
TStringList ClustalBenchSet(int n, bool dna, int length, unsigned seed) {
  const std::string letters = dna ? "ACGT" : "ACDEFGHIKLMNPQRSTVWY";
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  // Takes s by value, so the parent stays as it was for the second child. A hit may draw the
  // letter already there: with four DNA letters about a quarter of the hits change nothing, so t =
  // 0.04 gives about 3 % real substitutions.
  auto evolve = [&](std::string s, double t) {
    for (std::size_t i = 0; i < s.size(); ++i)
      if (u(rng) < t) s[i] = letters[rng() % letters.size()];
    // One indel for every 10 expected hits: 1,000 letters at t = 0.05 give 5, while 300 letters at
    // t = 0.02 give 0.6, cut to none.
    const int indels = static_cast<int>(static_cast<double>(s.size()) * t / 10);
    for (int k = 0; k < indels; ++k) {
      // The modulo needs a non-empty s. That holds because an empty one gets no indels, and with t
      // below 0.08 the deletions take at most 6 letters for each 125 of the sequence. A deletion
      // that runs past the end is clipped by erase.
      const std::size_t p = rng() % s.size(), len = 1 + rng() % 6;
      if (u(rng) < 0.5) s.erase(p, len);
      else
        for (std::size_t j = 0; j < len; ++j) s.insert(s.begin() + static_cast<long>(p), letters[rng() % letters.size()]);
    }
    return s;
  };
  // Each round replaces one random leaf by two changed copies of it, a net gain of one, so 100
  // sequences take 99 rounds.
  TStringList leaves{ClustalBenchRoot(dna, length)};
  while (static_cast<int>(leaves.size()) < n) {
    const std::size_t i = rng() % leaves.size();
    // A copy, since the erase below would leave a reference dangling.
    const std::string a = leaves[i];
    leaves.erase(leaves.begin() + static_cast<long>(i));
    leaves.push_back(evolve(a, 0.02 + 0.06 * u(rng)));
    leaves.push_back(evolve(a, 0.02 + 0.06 * u(rng)));
  }
  return leaves;
}

std::string ClustalBenchFile(int n, bool dna, int length) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("orva_bench_clustalw_" + std::to_string(n) + "x" + std::to_string(length) +
                             (dna ? "_dna.fa" : "_prot.fa"))).string();
  // A file already there is reused, so our runs and the peers read the same sequences. After a
  // change to the simulation or the root, the old files must be deleted for it to take effect.
  if (!std::filesystem::exists(path)) {
    std::ofstream out(path);
    // The seed depends on n alone (100 gives 1100), which makes the set repeatable.
    const TStringList seqs = ClustalBenchSet(n, dna, length, 1000u + static_cast<unsigned>(n));
    for (std::size_t i = 0; i < seqs.size(); ++i) out << ">s" << i + 1 << '\n' << seqs[i] << '\n';
  }
  return path;
}

// Joins wrapped sequence lines and ignores anything before the first header.
TStringList ClustalBenchRead(const std::string& path) {
  TStringList seqs;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] == '>') seqs.emplace_back();
    else if (!seqs.empty()) seqs.back() += line;
  return seqs;
}

int ClustalBenchSize(const benchmark::State& state) { return static_cast<int>(state.range(0)); }
// The root's length (the sequences' length about it).
int ClustalBenchLength(const benchmark::State& state) { return static_cast<int>(state.range(1)); }
// The suffix of a case's keys: data type, sequences and length.
std::string ClustalBenchKey(const benchmark::State& state, bool dna) {
  return std::string(dna ? "dna_" : "prot_") + std::to_string(ClustalBenchSize(state)) + "x" +
         std::to_string(ClustalBenchLength(state));
}

// Threads 0: all cores.
void BM_Ours(benchmark::State& state, bool dna, int workers) {
  const int n = ClustalBenchSize(state);
  const TStringList seqs = ClustalBenchRead(ClustalBenchFile(n, dna, ClustalBenchLength(state)));
  // hardware_concurrency may return 0 when the count is unknown; the max turns that into one
  // thread.
  const int threads = workers > 0 ? workers : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const std::string key = std::string("ours") + (workers == 0 ? "_all_" : "_" + std::to_string(workers) + "_") +
                          ClustalBenchKey(state, dna);
  for (auto _ : state) {
    TClustalW c;
    c.SetShowProgress(false);
    c.IsDNA = dna;
    c.NumThreads = threads;
    c.SetSequences(seqs);
    const auto t0 = std::chrono::steady_clock::now();
    c.Align();
    // The end of the pairwise stage, from the run's counts (filled when the stage ends).
    auto t1 = t0;
    const TClustalProgress& p = c.Thread()->Progress();
    // Before the stage has set its total both counts can be 0, which would look finished, hence
    // the test for a zero maximum. Running() ends the wait if the run stops early. The 5 ms sleep
    // also bounds the precision: the pairwise time can come out about that much too long, and the
    // multiple time as much too short.
    while (c.Running() && (p.PairwiseMax.load() == 0 || p.PairwisePos.load() < p.PairwiseMax.load()))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    t1 = std::chrono::steady_clock::now();
    c.WaitForDone();
    const auto t2 = std::chrono::steady_clock::now();
    const double pw = std::chrono::duration<double>(t1 - t0).count(), total = std::chrono::duration<double>(t2 - t0).count();
    state.counters["pairwise_s"] = pw;
    state.counters["multiple_s"] = total - pw;
    gSeconds[key] = total;
  }
  // A second full run gives the memory figure, so that measuring it does not touch the times
  // above.
  gPeakMB[key] = PeakExtraMB([&] {
    TClustalW c;
    c.SetShowProgress(false);
    c.IsDNA = dna;
    c.NumThreads = threads;
    c.SetSequences(seqs);
    c.Align();
    c.WaitForDone();
  });
  state.counters["peak_MB"] = gPeakMB[key];
}

// The pairwise stage alone on one thread, vector sweeps against the portable ones.
void BM_PairwiseStage(benchmark::State& state, bool dna, bool vector) {
  const int n = ClustalBenchSize(state);
  const TStringList seqs = ClustalBenchRead(ClustalBenchFile(n, dna, ClustalBenchLength(state)));
  TClustalRun run;
  run.Settings.IsDNA = dna;
  for (const std::string& s : seqs) {
    // Seqs and Lengths are parallel: entry i of both belongs to sequence i.
    run.Seqs.push_back(EncodeClustalRow(s));
    run.Lengths.push_back(static_cast<int>(s.size()));
  }
  const std::string key = std::string("pairwise_") + (vector ? "vector_" : "portable_") + ClustalBenchKey(state, dna);
  for (auto _ : state) {
    // A new matrix for each pass, made before the clock for gSeconds starts; the time the
    // benchmark library prints does include it.
    run.D = CreateSquareMatrix(n);
    const auto t0 = std::chrono::steady_clock::now();
    if (ClustalPairwiseDistances(run, 1, vector) != 1) state.SkipWithError("pairwise stage failed");
    gSeconds[key] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
}

// The peer's own peak resident set (a process it starts is not in the parent's high-water mark):
// the maximum of the waited-for children of a forked helper.
double PeerPeakMB(const std::vector<std::string>& args) {
  // RUSAGE_CHILDREN reports the largest child so far, so in the benchmark process an earlier,
  // bigger peer would hide a smaller one. A new fork starts with no children counted.
  return InForkedChild([&] {
    Spawn(args);
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    // Linux gives ru_maxrss in kilobytes: 204,800 becomes 200 MB.
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
  });
}

void BM_Peer(benchmark::State& state, bool dna, const std::string& program) {
  const int n = ClustalBenchSize(state);
  const std::string file = ClustalBenchFile(n, dna, ClustalBenchLength(state));
  const std::string dir = std::filesystem::temp_directory_path().string();
  std::vector<std::string> args;
  if (program == "clustalw")
    args = {"clustalw", "-INFILE=" + file, "-ALIGN", dna ? "-TYPE=DNA" : "-TYPE=PROTEIN", "-OUTFILE=" + dir + "/orva_bench_cw.aln"};
  else
    args = {"muscle3", "-in", file, "-out", dir + "/orva_bench_muscle.fa", "-quiet"};
  const std::string key = program + "_" + ClustalBenchKey(state, dna);
  for (auto _ : state) {
    // The peer's time includes starting the process, reading the input and writing the alignment.
    const auto t0 = std::chrono::steady_clock::now();
    if (!Spawn(args, dir)) state.SkipWithError((program + " did not run").c_str());
    gSeconds[key] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  // Runs the peer once more, outside the timing, for its memory.
  gPeakMB[key] = PeerPeakMB(args);
  state.counters["peak_MB"] = gPeakMB[key];
}

void RegisterClustalBenches() {
  // Sequences and root length; the large cases also 500 proteins of about 300 residues.
  std::vector<std::pair<int, int>> sizes{{100, 1000}};
  // Only the variable's presence counts, so even ORVA_BENCH_LARGE=0 turns the large cases on.
  if (std::getenv("ORVA_BENCH_LARGE")) sizes.insert(sizes.end(), {{500, 1000}, {500, 300}});
  for (const auto& [n, length] : sizes)
    for (bool dna : {true, false}) {
      if (dna && length != 1000) continue;
      const std::string tag = std::string(dna ? "DNA" : "Protein");
      const std::vector<int64_t> args{n, length};
      // The lambdas capture by value because they run after these loops have ended. Real time is
      // needed since the work happens on other threads or in child processes, which the main
      // thread's CPU time would miss.
      for (const auto& [name, workers] : {std::pair<const char*, int>{"Ours1Thread/", 1}, {"Ours4Threads/", 4},
                                          {"OursAllCores/", 0}})
        benchmark::RegisterBenchmark((name + tag).c_str(), [dna, workers](benchmark::State& s) { BM_Ours(s, dna, workers); })
            ->Args(args)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
      for (bool vector : {false, true})
        benchmark::RegisterBenchmark(("PairwiseStage1Thread/" + tag + (vector ? "/Vector" : "/Portable")).c_str(),
                                     [dna, vector](benchmark::State& s) { BM_PairwiseStage(s, dna, vector); })
            ->Args(args)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
      benchmark::RegisterBenchmark(("Clustalw/" + tag).c_str(), [dna](benchmark::State& s) { BM_Peer(s, dna, "clustalw"); })
          ->Args(args)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
      benchmark::RegisterBenchmark(("Muscle3/" + tag).c_str(), [dna](benchmark::State& s) { BM_Peer(s, dna, "muscle3"); })
          ->Args(args)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    }
}

void ReportClustalRatios() {
  for (const auto& [key, s] : gSeconds) {
    if (key.rfind("pairwise_portable_", 0) == 0) {
      // 18 is the length of "pairwise_portable_", leaving for example "dna_100x1000"; the 9 and 8
      // below are likewise the lengths of "clustalw_" and "muscle3_".
      const std::string rest = key.substr(18);
      const auto v = gSeconds.find("pairwise_vector_" + rest);
      if (v != gSeconds.end()) std::printf("pairwise stage %s: portable / vector = %.2f\n", rest.c_str(), s / v->second);
    }
  }
  for (const auto& [key, s] : gSeconds) {
    if (key.rfind("clustalw_", 0) != 0) continue;
    const std::string rest = key.substr(9);
    for (const char* ours : {"ours_1_", "ours_4_", "ours_all_"}) {
      // find rather than [], so a case left out by a benchmark filter prints no line and no entry
      // is added to the map being walked. The ratio is peer time over ours: 30 s against 10 s
      // prints 3.00, and above 1 ours is faster.
      const auto it = gSeconds.find(ours + rest);
      if (it != gSeconds.end())
        std::printf("%s%s: clustalw / ours = %.2f (peak MB ours %.0f, clustalw %.0f)\n", ours, rest.c_str(), s / it->second,
                    gPeakMB[ours + rest], gPeakMB[key]);
    }
  }
  for (const auto& [key, s] : gSeconds) {
    if (key.rfind("muscle3_", 0) != 0) continue;
    const std::string rest = key.substr(8);
    for (const char* ours : {"ours_4_", "ours_all_"})
      if (const auto o = gSeconds.find(ours + rest); o != gSeconds.end())
        std::printf("%s%s: muscle3 / ours = %.2f (peak MB muscle3 %.0f)\n", ours, rest.c_str(), s / o->second,
                    gPeakMB[key]);
  }
}

}  // namespace
}  // namespace orva

int main(int argc, char** argv) {
  // Registration has to come first, as the library runs only the cases it knows by then.
  orva::RegisterClustalBenches();
  return orva::RunBenchmarksThen(argc, argv, orva::ReportClustalRatios);
}
