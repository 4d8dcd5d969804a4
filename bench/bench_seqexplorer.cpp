// The Sequence Data Explorer on a simulated 1,000 x 100,000 protein-coding nucleotide alignment
// (10^8 residues) opened through the program's opener, offscreen: Initialize and the first paint,
// a horizontal and a vertical scroll step, a screenful with Color Cells and with the marks of a
// six-letter IUPAC motif, a highlight toggle (variable sites) beside the data's own attribute
// refresh, translation on and off, and sorting by name; with the window's memory beside the data's.
// Goals: first paint 200 ms; scroll step and screenful 16 ms, with motif marks 30 ms; the
// highlight toggle within 1.2 times the data's refresh; the window's own memory under 5% of the data's.
#include <malloc.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchMemory.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/MVS_SeqDataExplorerCells.h"
#include "dispatch/MVS_SeqDataExplorerSession.h"
#include "fileio/ProcessInputData.h"
#include "ui/core/TDrawGrid.h"
#include "ui/explorers/TV_SeqDataExplorer.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using namespace orva;

double Millis(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

void Report(const char* what, double ms, double goalMs) {
  std::printf("%-58s %10.3f ms   goal %8.3f ms   %s\n", what, ms, goalMs, ms <= goalMs ? "met" : "NOT MET");
}

template <class F>
double Median(int runs, F f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer clock;
    clock.start();
    f(i);
    t.push_back(Millis(clock));
  }
  std::nth_element(t.begin(), t.begin() + runs / 2, t.end());
  return t[static_cast<size_t>(runs / 2)];
}

std::string WriteAlignment(int taxa, int sites) {
  const std::string file = (std::filesystem::temp_directory_path() / "orva-bench-seqexplorer.orv").string();
  std::ofstream out(file, std::ios::binary);
  out << "#orva\n!Title bench;\n!Format DataType=DNA Indel=- CodeTable=Standard;\n!Gene=g1 Property=Coding;\n";
  std::mt19937 rng(5);
  std::string ref(static_cast<size_t>(sites), 'A');
  const char* bases = "ACGT";
  for (char& c : ref) c = bases[rng() % 4];
  std::string row;
  for (int t = 0; t < taxa; ++t) {
    row = ref;
    for (int k = 0; k < sites / 20; ++k) row[rng() % static_cast<unsigned>(sites)] = bases[rng() % 4];
    out << "#s" << t << "\n";
    for (int from = 0; from < sites; from += 1000) out << row.substr(static_cast<size_t>(from), 1000) << "\n";
  }
  return file;
}

// The bytes the allocator has handed out, so that library pages a first window touches, which the
// resident size also counts, can be told apart from what the window itself holds.
// Meaningful in release builds only: the sanitizers' allocator keeps its own books.
// The processor time of the whole process (every thread), which a loaded machine stretches less
// than the wall clock.
double CpuMillis() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double HeapMB() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int taxa = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int sites = argc > 2 ? std::atoi(argv[2]) : 100000;
  const std::string file = WriteAlignment(taxa, sites);
  {
    // Qt's own first window (fonts, style) is not the explorer's cost.
    TDrawGrid warm;
    warm.resize(400, 300);
    warm.show();
    QApplication::processEvents();
    (void)warm.viewport()->grab();
  }
  const long beforeRead = StatusKB("VmRSS:");
  QElapsedTimer read;
  read.start();
  if (!DoOpenDataFile(file, false, false) || D_InputSeqData() == nullptr) {
    std::fprintf(stderr, "could not read %s\n", file.c_str());
    return 1;
  }
  const double readMs = Millis(read);
  const long afterRead = StatusKB("VmRSS:");
  const long anonAfterRead = StatusKB("RssAnon:"), fileAfterRead = StatusKB("RssFile:");
  TD_InputSeqData& data = *D_InputSeqData();
  std::printf("data: %d taxa x %d sites read in %.1f ms (%ld MB resident)\n", data.NoOfTaxa, data.NoOfSites, readMs,
              (afterRead - beforeRead) / 1024);

  const double heapBefore = HeapMB();
  TSeqExplorerSessions sessions;
  QElapsedTimer first;
  first.start();
  struct TPart {
    const char* What;
    double Ms, HeapMb;
  };
  std::vector<TPart> parts;
  QElapsedTimer part;
  part.start();
  double heapAtLap = heapBefore;
  auto lap = [&](const char* what) {
    const double heap = HeapMB();
    parts.push_back({what, Millis(part), heap - heapAtLap});
    heapAtLap = heap;
    part.restart();
  };
  TVS_SeqDataExplorer& state = sessions.NewState();
  auto window = std::make_unique<TV_SeqDataExplorer>(data, state);
  window->resize(1280, 800);
  lap("window made");
  window->Initialize();
  lap("Initialize");
  state.Initialize(data);
  window->UpdateActionStates();
  lap("state and action states");
  window->show();
  QApplication::processEvents();
  lap("shown");
  (void)window->DataGrid()->viewport()->grab();
  lap("first paint");
  Report("Initialize and the first paint", Millis(first), 200);
  for (const TPart& p : parts) std::printf("    %-54s %10.3f ms   heap %+7.2f MB\n", p.What, p.Ms, p.HeapMb);
  const long afterWindow = StatusKB("VmRSS:");
  const long anonAfterWindow = StatusKB("RssAnon:"), fileAfterWindow = StatusKB("RssFile:");
  const double windowHeapMb = HeapMB() - heapBefore;

  TDrawGrid& grid = *window->DataGrid();
  // Grabbing paints the visible cells now, also offscreen.
  auto repaint = [&] { (void)grid.viewport()->grab(); };
  Report("horizontal scroll step", Median(41, [&](int i) {
           grid.SetLeftCol(window->NameColumns() + 100 + (i % 2));
           repaint();
         }), 16);
  Report("vertical scroll step", Median(41, [&](int i) {
           grid.SetTopRow(100 + (i % 2));
           repaint();
         }), 16);
  window->Action("ActionColorCells")->trigger();
  Report("a screenful with Color Cells", Median(21, [&](int) { repaint(); }), 16);
  window->Action("ActionColorCells")->trigger();
  window->ShowSearchPanel(true);
  state.MotifText = "ACGNRY";
  Report("a screenful with the marks of ACGNRY", Median(21, [&](int) { repaint(); }), 30);
  state.MotifText.clear();
  window->ShowSearchPanel(false);

  // The data's own refresh of the variable sites beside the highlight toggle.
  const double refresh = Median(5, [&](int) {
    data.StaleAttrs |= StaleNucVariability | StaleUsedSiteCounts;
    data.RefreshSiteAttributes();
  });
  const double toggle = Median(5, [&](int) {
    data.StaleAttrs |= StaleNucVariability | StaleUsedSiteCounts;
    window->Action("ActionVariable")->setChecked(false);
    window->HighlightSitesClick(hkVariable);
    repaint();
    window->HighlightSitesClick(hkVariable);
  });
  std::printf("%-58s %10.3f ms   data refresh %8.3f ms   ratio %.2f (goal 1.2)   %s\n", "highlight toggle (variable)",
              toggle, refresh, toggle / refresh, toggle <= 1.2 * refresh ? "met" : "NOT MET");
  QElapsedTimer tr;
  const double cpuBefore = CpuMillis();
  tr.start();
  window->Action("ActionTranslate")->trigger();
  repaint();
  const double on = Millis(tr), onCpu = CpuMillis() - cpuBefore;
  tr.restart();
  window->Action("ActionTranslate")->trigger();
  repaint();
  std::printf("%-58s %10.3f ms on (%.1f ms of processor time, all threads), %.3f ms off   goal 100 ms on   %s\n",
              "translation", on, onCpu, Millis(tr), on <= 100 ? "met" : "NOT MET");
  // The data's own translation again (codons known, its blocks touched) beside the command's.
  double dataCpu = CpuMillis();
  const double dataOnly = Median(5, [&](int) {
    data.StaleAttrs |= StaleTranslation;
    data.Translate();
    data.Untranslate();
  });
  dataCpu = (CpuMillis() - dataCpu) / 5;
  std::printf("%-58s %10.3f ms (%.1f ms of processor time, all threads)\n", "    translation of the data alone", dataOnly, dataCpu);
  tr.restart();
  window->SortTaxaBy(0);
  repaint();
  std::printf("%-58s %10.3f ms\n", "sort by name", Millis(tr));
  const double dataMb = (afterRead - beforeRead) / 1024.0, windowMb = (afterWindow - afterRead) / 1024.0;
  // The goal is the window's own memory: what it allocates and maps anonymously. Pages of Qt's
  // libraries, plugins and fonts that a first window maps in are counted beside it; they are
  // shared, and a further window does not map them again.
  const double ownMb = (anonAfterWindow - anonAfterRead) / 1024.0, filesMb = (fileAfterWindow - fileAfterRead) / 1024.0;
  std::printf("%-58s %10.1f MB of %.1f MB data (%.2f%%)\n", "window memory (resident growth)", windowMb, dataMb,
              100.0 * windowMb / dataMb);
  std::printf("%-58s %10.1f MB of %.1f MB data (%.2f%%, goal 5%%)   %s\n", "    its own (anonymous: heap, buffers)", ownMb,
              dataMb, 100.0 * ownMb / dataMb, ownMb <= 0.05 * dataMb ? "met" : "NOT MET");
  std::printf("%-58s %10.1f MB\n", "    library, plugin and font pages mapped in", filesMb);
  std::printf("%-58s %10.1f MB of %.1f MB data (%.2f%%)\n", "    allocated on the heap", windowHeapMb, dataMb,
              100.0 * windowHeapMb / dataMb);
  window.reset();
  sessions.DropState();
  SetD_InputSeqData(nullptr);
  std::filesystem::remove(file);
  return 0;
}
