// Data preparation of a large alignment (1,000 taxa x 100,000 sites, about 2 % gaps) for the
// distance engine (state indexes, partial deletion at 95 %) and the parsimony engine (state bits,
// pairwise deletion).
#include <benchmark/benchmark.h>

#include <random>

#include "data/MD_InputSeqData.h"
#include "data/MSeqDataBuilder.h"
#include "data/MPrepareData.h"

namespace {

using namespace orva;

constexpr int kTaxa = 1000;
constexpr int kSites = 100000;

// Built on the first call and then shared by both benchmarks through a non-const reference, so a
// change made to it in one would be seen by the other. The fixed seed gives the same alignment in
// every run.
TD_InputSeqData& Alignment() {
  static std::unique_ptr<TD_InputSeqData> d = [] {
    TSeqDataBuilder builder(kTaxa, kSites, true);
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> base(0, 3), mutate(0, 9), gap(0, 49);
    std::string ref(kSites, 'A');
    for (char& c : ref) c = "ACGT"[base(rng)];
    for (int i = 0; i < kTaxa; ++i) {
      std::string seq = ref;
      for (char& c : seq) {
        // One site in ten is redrawn, but a quarter of the draws return the same base, so about
        // 7.5 % really change.
        if (mutate(rng) == 0) c = "ACGT"[base(rng)];
        // Drawn after the mutation and overwriting it: one chance in 50 gives the 2 % of gaps.
        if (gap(rng) == 0) c = '-';
      }
      builder.AddTaxon("t" + std::to_string(i), std::move(seq));
    }
    return builder.Finish();
  }();
  return *d;
}

// Lists all taxa in alignment order. The first call also builds the alignment, so requests are
// made before the timing loop.
TDataPrepRequest Request(TDataSubsetOptions options, int coverage) {
  TDataPrepRequest r;
  r.Options = options;
  r.CoveragePercent = coverage;
  for (int i = 0; i < kTaxa; ++i) r.UsedOtuInfos.push_back(Alignment().OtuInfos->Otu(i));
  return r;
}

void BM_PrepareForDistance(benchmark::State& state) {
  TD_InputSeqData& d = Alignment();
  // With 2 % gaps a site has about 980 of 1,000 taxa present, well above the 95 % limit, so nearly
  // all sites should stay.
  const TDataPrepRequest r = Request(
      DataSubsetBit(dsbNucSites) | DataSubsetBit(dsbPartialDeletion) | DataSubsetBit(dsbStateIndexCodes), 95);
  for (auto _ : state) {
    // Declared inside the loop, so allocating and freeing the blocks is part of the measured time.
    TPreparedBlocks blocks;
    int sites = 0, seqs = 0;
    PrepareDataForDistAnalysis(d, r, blocks, sites, seqs);
    benchmark::DoNotOptimize(blocks.data());
    state.counters["sites"] = sites;
  }
}
BENCHMARK(BM_PrepareForDistance)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrepareForParsimony(benchmark::State& state) {
  TD_InputSeqData& d = Alignment();
  // No partial-deletion bit is set here, and the coverage is passed as -1 instead of a percentage.
  const TDataPrepRequest r = Request(DataSubsetBit(dsbNucSites) | DataSubsetBit(dsbStateBitCodes), -1);
  for (auto _ : state) {
    TParsimBlocks blocks;
    int sites = 0, seqs = 0, informative = 0, steps = 0;
    PrepareDataForParsimAnalysis(d, r, blocks, sites, seqs, informative, steps);
    benchmark::DoNotOptimize(blocks.Bytes.data());
    state.counters["informative"] = informative;
  }
}
BENCHMARK(BM_PrepareForParsimony)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
