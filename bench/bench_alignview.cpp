// The alignment explorer on 1,000 x 100,000 residues in an offscreen window with a 1920 x 1080
// grid: the first paint once the data are in the grid, page scrolls right and down across the
// alignment with conserved sites and motif highlighting on, one pass of the enabling rules, and
// the memory the window adds to the grid's. Goals: first paint under 200 ms, every scroll frame
// under 16 ms, an update pass under 1 ms, the window within 10% of the grid model's memory.
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/TAlignGridView.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

constexpr int kSeqs = 1000, kSites = 100000;

double Millis(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

void Report(const char* what, double value, double goal, const char* unit) {
  std::printf("%-58s %10.3f %s   goal %8.3f %s   %s\n", what, value, unit, goal, unit, value <= goal ? "met" : "NOT MET");
}

long RssKB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long kb = 0;
  while (status >> key)
    if (key == "VmRSS:") {
      status >> kb;
      break;
    }
  return kb;
}

// Related sequences: one root with a few percent substitutions and short gaps per row.
void FillList(orva::TSequenceList& list) {
  std::mt19937 rng(11);
  std::string root(kSites, 'A');
  for (char& c : root) c = "ACGT"[rng() % 4];
  list.IsDNA = true;
  list.IsProteinCoding = true;
  for (int i = 0; i < kSeqs; ++i) {
    auto s = std::make_unique<orva::TSequence>();
    s->SeqName = "sequence_" + std::to_string(i + 1);
    std::string t = root;
    for (int k = 0; k < kSites / 25; ++k) t[rng() % kSites] = "ACGT"[rng() % 4];
    for (int k = 0; k < 40; ++k) {
      const size_t at = rng() % (kSites - 10);
      t.replace(at, 3, "---");
    }
    s->UntranslatedSeqData = std::move(t);
    list.Add(std::move(s));
  }
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("alignment explorer, %d x %d residues\n", kSeqs, kSites);

  // The window as the user opens it: shown empty at the benchmark's size, then the data arrive.
  QElapsedTimer t;
  t.start();
  orva::TAlignEditMainForm* w = orva::GetAlignmentExplorer(true);
  orva::TAlignGridView* view = w->DnaView();
  w->resize(1920 + 40, 1080 + 160);
  QApplication::processEvents();
  const double emptyShown = Millis(t);
  malloc_trim(0);
  const long before = RssKB();
  {
    orva::TSequenceList list;
    FillList(list);
    view->Grid().SetSequences(list);
  }
  malloc_trim(0);
  const long gridKB = RssKB() - before;

  // The first paint: the pages refreshed for the new data, sized, painted.
  t.restart();
  w->RefreshSequenceTabs();
  QApplication::processEvents();
  view->viewport()->resize(1920, 1080);
  view->Refresh();
  const double shown = Millis(t);
  view->viewport()->repaint();
  const double firstPaint = Millis(t);
  std::printf("empty window shown %.3f ms; with the data: pages refreshed %.3f ms, first grid paint %.3f ms\n",
              emptyShown, shown, firstPaint - shown);
  const long windowKB = RssKB() - before - gridKB;
  std::printf("viewport %d x %d, %d x %d cells visible, %d cells painted\n", view->viewport()->width(),
              view->viewport()->height(), view->Grid().VisibleColCount(), view->Grid().VisibleRowCount(),
              view->LastPaintedCells());

  orva::TAlignGrid& g = view->Grid();
  g.SetShowConserved(true);
  g.SetConservedLevel(70);
  g.SetMotif("ACGT");
  g.SetHighlightMotif(true);
  g.SetShowBGColor(true);
  std::vector<double> right, down;
  for (int page = 0; page < 300 && g.LeftCol() + g.VisibleColCount() < g.ColCount(); ++page) {
    QElapsedTimer f;
    f.start();
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + g.VisibleColCount());
    view->viewport()->repaint();
    right.push_back(Millis(f));
  }
  for (int pass = 0; pass < 4; ++pass) {
    view->verticalScrollBar()->setValue(0);
    for (int page = 0; page < 40 && g.TopRow() + g.VisibleRowCount() < g.RowCount(); ++page) {
      QElapsedTimer f;
      f.start();
      view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + g.VisibleRowCount());
      view->viewport()->repaint();
      down.push_back(Millis(f));
    }
  }

  // Each pass sees another selection, so that the rules have something to change.
  const int passes = 2000;
  double updateTotal = 0;
  for (int i = 0; i < passes; ++i) {
    if (i % 2)
      g.SelectSequence(i % kSeqs);
    else
      g.CollapseSelection();
    QElapsedTimer u;
    u.start();
    w->ActionList1Update(true);
    updateTotal += Millis(u);
  }
  const double update = updateTotal / passes;
  if (!w->Action("ActionDelSeq")->isEnabled() && !w->isVisible()) std::printf("the rules did not run\n");

  Report("first paint after the data are in the grid", firstPaint, 200, "ms");
  Report("page right with conserved sites and motifs, median", Percentile(right, 0.5), 16, "ms");
  Report("page right, 99th percentile", Percentile(right, 0.99), 16, "ms");
  Report("page right, slowest frame", Percentile(right, 1.0), 16, "ms");
  std::printf("first right frame %.3f ms (the glyphs of the frame are drawn once)\n", right.front());
  Report("page down, median", Percentile(down, 0.5), 16, "ms");
  Report("page down, slowest frame", Percentile(down, 1.0), 16, "ms");
  Report("one pass of the enabling rules", update, 1, "ms");
  const double share = gridKB > 0 ? 100.0 * static_cast<double>(windowKB) / static_cast<double>(gridKB) : 0;
  std::printf("grid model %ld KB, window beyond it %ld KB\n", gridKB, windowKB);
  Report("window memory as a share of the grid model's", share, 10, "% ");
  std::printf("%zu right frames, %zu down frames\n", right.size(), down.size());
  w->DnaGrid().SetModified(false);
  w->close();
  QApplication::processEvents();
  return 0;
}
