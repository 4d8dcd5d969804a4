// Refreshing every site attribute of the active sequence data: coding nucleotide data of
// N taxa x S sites (one coding gene over all sites), all groups stale as after opening a file.
// Time per site and taxon should stay flat as the data grow.
#include <benchmark/benchmark.h>

#include <random>

#include "data/MD_InputSeqData.h"
#include "data/MSeqDataBuilder.h"

namespace orva {
namespace {

std::unique_ptr<TD_InputSeqData> MakeData(int taxa, int sites, TAllDomainInfo& genes) {
  TSeqDataBuilder builder(taxa, sites, true);
  auto gene = std::make_unique<TDomainInfo>();
  gene->Name = "gene";
  gene->IsGene = true;
  gene->IsCoding = true;
  gene->FromSite = 0;
  gene->ToSite = sites - 1;
  TDomainInfo* g = genes.Add(std::move(gene));
  auto marks = std::make_unique<TAllSiteDomainMark>();
  marks->SetNoOfSites(sites);
  for (int s = 0; s < sites; ++s) marks->SetSiteDomain(s, g);
  builder.SetDomains(std::move(marks), nullptr);
  // A reference sequence with about 5 % of the bases changed per taxon, so that every kind of
  // column occurs.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> base(0, 3), percent(0, 99);
  std::string reference(static_cast<size_t>(sites), 'A');
  for (char& c : reference) c = "ACGT"[base(rng)];
  for (int t = 0; t < taxa; ++t) {
    std::string s = reference;
    for (char& c : s)
      if (percent(rng) < 5) c = "ACGT"[base(rng)];
    builder.AddTaxon("t" + std::to_string(t), std::move(s));
  }
  return builder.Finish(true, true);
}

void BM_RefreshAllSiteAttributes(benchmark::State& state) {
  const int taxa = static_cast<int>(state.range(0));
  const int sites = static_cast<int>(state.range(1));
  TAllDomainInfo genes;
  auto d = MakeData(taxa, sites, genes);
  for (auto _ : state) {
    d->StaleAttrs = 0xFF;
    d->UpdateCodonPositionTypes();
    d->RefreshSiteAttributes();
    benchmark::DoNotOptimize(d->NoOfSitesOfAttr);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{taxa} * sites);
}

BENCHMARK(BM_RefreshAllSiteAttributes)
    ->Args({100, 10000})
    ->Args({1000, 10000})
    ->Args({1000, 100000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orva

BENCHMARK_MAIN();
