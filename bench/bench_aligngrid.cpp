// The alignment grid on 1,000 x 100,000 residues (simulated with substitutions and indels from a
// real root, with 10,000 gap-only columns planted): filling it, a gap column in every row, a
// 1,000 x 10,000 block deleted and undone, the gap-only sites deleted and undone, translation and
// back, motif search through every row, sorting 10,000 names, and copy and paste of a 100 x 10,000
// block. Goals: each edit and its undo under 100 ms (the gap column under 50 ms), the gap-only
// sites and their undo under 1 s each, memory within 1.2 x the residues plus the undo records,
// the records of the gap-only deletion under 1 MB. The benchmarks run in order on one grid.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>

#include "bench/BenchMemory.h"
#include "core/IClipboard.h"
#include "ui/alignment/MAlignGrid.h"

namespace orva {
namespace {

constexpr int kSeqs = 1000, kSites = 100000, kGapOnly = 10000;

std::string RealRoot() {
  // hyphy's molclock coding sequences, cycled to the length wanted; random bases without them
  std::ifstream in("/usr/share/doc/hyphy-common/examples/SimpleConstraints/data/molclock.seq");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), bases;
  bool name = false;
  for (char c : text) {
    if (c == '#') name = true;
    if (c == '\r' || c == '\n') name = false;
    if (!name && (c == 'a' || c == 'c' || c == 'g' || c == 't')) bases += static_cast<char>(c - 32);
  }
  std::mt19937 rng(1);
  if (bases.empty())
    for (int i = 0; i < 3000; ++i) bases += "ACGT"[rng() % 4];
  std::string root;
  while (static_cast<int>(root.size()) < kSites - kGapOnly) root += bases;
  root.resize(kSites - kGapOnly);
  return root;
}

TSequenceList& Data() {
  static TSequenceList list;
  if (list.Count() > 0) return list;
  const std::string root = RealRoot();
  std::mt19937 rng(69);
  std::vector<char> gapColumn(kSites, 0);
  for (int k = 0; k < kGapOnly;) {
    const int c = static_cast<int>(rng() % kSites);
    if (!gapColumn[static_cast<size_t>(c)]) gapColumn[static_cast<size_t>(c)] = 1, ++k;
  }
  for (int i = 0; i < kSeqs; ++i) {
    std::string s;
    s.reserve(kSites);
    size_t from = 0;
    int gapLeft = 0;
    for (int c = 0; c < kSites; ++c) {
      if (gapColumn[static_cast<size_t>(c)]) {
        s += '-';
        continue;
      }
      char b = root[from++];
      if (gapLeft == 0 && rng() % 200 == 0) gapLeft = 1 + static_cast<int>(rng() % 9);  // an indel
      if (gapLeft > 0) {
        --gapLeft;
        b = '-';
      } else if (rng() % 20 == 0) {
        b = "ACGT"[rng() % 4];
      }
      s += b;
    }
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = "seq" + std::to_string(i);
    seq->UntranslatedSeqData = std::move(s);
    list.Add(std::move(seq));
  }
  return list;
}

TAlignGrid& Grid() {
  static TAlignGrid grid;
  return grid;
}

template <class F>
void Timed(benchmark::State& state, F work) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

void BM_SetSequences(benchmark::State& state) {
  TSequenceList& data = Data();
  TAlignGrid& g = Grid();
  g.AddStandardNameColumns();
  Timed(state, [&] { g.SetSequences(data); });
  data.Clear();  // only the grid's copy stays
  malloc_trim(0);
  double held = 0;
  for (int i = 0; i < g.NoOfSeqs(); ++i) held += static_cast<double>(g.Sequence(i)->UntranslatedSeqData.capacity());
  state.counters["residues_MB"] = 1e-6 * kSeqs * kSites;
  state.counters["rows_MB"] = 1e-6 * held;
  state.counters["rss_MB"] = static_cast<double>(StatusKB("VmRSS:")) / 1024.0;
}

void BM_GapColumn(benchmark::State& state) {
  TAlignGrid& g = Grid();
  g.SetDataSelection(50000, 0, kSeqs - 1, 50000);
  Timed(state, [&] { g.InsertGap(); });
}

void BM_GapColumnUndo(benchmark::State& state) {
  Timed(state, [&] { Grid().Undo(); });
}

void BM_DeleteBlock(benchmark::State& state) {
  TAlignGrid& g = Grid();
  g.SetDataSelection(40001, 0, kSeqs - 1, 50000);
  Timed(state, [&] { g.DeleteSelection(); });
  state.counters["records_MB"] = 1e-6 * static_cast<double>(g.UndoList().Bytes());
}

void BM_DeleteBlockUndo(benchmark::State& state) {
  Timed(state, [&] { Grid().Undo(); });
}

void BM_DeleteGapOnlySites(benchmark::State& state) {
  TAlignGrid& g = Grid();
  Timed(state, [&] { g.DeleteGapOnlySites(); });
  state.counters["sites_removed"] = kSites - g.MaxNoOfSites();
  state.counters["records"] = g.UndoList().Count();
  state.counters["records_MB"] = 1e-6 * static_cast<double>(g.UndoList().Bytes());
}

void BM_DeleteGapOnlySitesUndo(benchmark::State& state) {
  Timed(state, [&] { Grid().Undo(); });
  state.counters["sites"] = Grid().MaxNoOfSites();
}

long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// Translation is mostly memory work: the page faults it takes are shown beside its time.
void BM_Translate(benchmark::State& state) {
  const long faults = MinorFaults();
  Timed(state, [&] { Grid().Translate(); });
  state.counters["page_faults"] = static_cast<double>(MinorFaults() - faults);
}

void BM_Untranslate(benchmark::State& state) {
  const long faults = MinorFaults();
  Timed(state, [&] { Grid().Untranslate(); });
  state.counters["page_faults"] = static_cast<double>(MinorFaults() - faults);
}

void BM_FindNextMotifAllRows(benchmark::State& state) {
  TAlignGrid& g = Grid();
  g.SetMotif("GATC");
  long hits = 0;
  Timed(state, [&] {
    for (int r = 0; r < kSeqs; ++r) {
      g.SetRow(r + TAlignGrid::FixedRows);
      g.SetCol(g.FixedCols());
      g.CollapseSelection();
      for (bool found = g.FindMotif(); found; found = g.FindNextMotif()) ++hits;
    }
  });
  state.counters["hits"] = static_cast<double>(hits);
}

void BM_CopyBlock(benchmark::State& state) {
  TAlignGrid& g = Grid();
  g.SetDataSelection(1, 0, 99, 10000);
  Timed(state, [&] { g.CopyToClipboard(); });
}

void BM_PasteBlock(benchmark::State& state) {
  TAlignGrid& g = Grid();
  g.SetCol(g.SiteToCol(60000));
  g.SetRow(201);
  g.CollapseSelection();
  Timed(state, [&] { g.PasteFromClipboard(); });
}

void BM_PasteBlockUndo(benchmark::State& state) {
  Timed(state, [&] { Grid().Undo(); });
}

TAlignGrid& NamesGrid() {
  static TAlignGrid grid;
  if (!grid.IsEmpty()) return grid;
  grid.AddStandardNameColumns();
  TSequenceList list;
  std::mt19937 rng(3);
  for (int i = 0; i < 10000; ++i) {
    auto s = std::make_unique<TSequence>();
    for (int k = 0; k < 12; ++k) s->SeqName += static_cast<char>((rng() % 2 ? 'a' : 'A') + rng() % 26);
    s->UntranslatedSeqData = "ACGTACGTAC";
    list.Add(std::move(s));
  }
  grid.SetSequences(list);
  return grid;
}

void BM_SortByName10000(benchmark::State& state) {
  TAlignGrid& g = NamesGrid();
  Timed(state, [&] { g.SortByName(1); });
  state.counters["records"] = g.UndoList().Count();
}

void BM_SortByName10000Undo(benchmark::State& state) {
  Timed(state, [&] { NamesGrid().Undo(); });
}

#define ORVA_GRID_STEP(f) BENCHMARK(f)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
ORVA_GRID_STEP(BM_SetSequences);
ORVA_GRID_STEP(BM_GapColumn);
ORVA_GRID_STEP(BM_GapColumnUndo);
ORVA_GRID_STEP(BM_DeleteBlock);
ORVA_GRID_STEP(BM_DeleteBlockUndo);
ORVA_GRID_STEP(BM_DeleteGapOnlySites);
ORVA_GRID_STEP(BM_DeleteGapOnlySitesUndo);
ORVA_GRID_STEP(BM_Translate);
ORVA_GRID_STEP(BM_Untranslate);
ORVA_GRID_STEP(BM_FindNextMotifAllRows);
ORVA_GRID_STEP(BM_CopyBlock);
ORVA_GRID_STEP(BM_PasteBlock);
ORVA_GRID_STEP(BM_PasteBlockUndo);
ORVA_GRID_STEP(BM_SortByName10000);
ORVA_GRID_STEP(BM_SortByName10000Undo);

}  // namespace
}  // namespace orva

BENCHMARK_MAIN();
