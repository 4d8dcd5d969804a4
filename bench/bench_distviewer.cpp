// The distance data viewer and the taxa and groups dialog on a synthetic matrix of 5,000 taxa in
// 500 groups (12.5 million pairs), offscreen, opened as the loader opens them: the first show
// after the data are read (goal 300 ms), the paint of a screenful and of a scroll step (16 ms
// each), a precision change and a sort by name with their repaint (100 ms), the dialog's
// FillGroupTree (200 ms), a toggle of the root (100 ms), the import of a 20,000-line group file
// (1 s), and what the viewer adds to the matrix's memory (goal under 10 %).
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "bench/BenchMemory.h"
#include "data/MD_InputDistData.h"
#include "data/MOtuInfo.h"
#include "dispatch/MTaxaGpsModel.h"
#include "ui/core/TDrawGrid.h"
#include "ui/explorers/MQtResultWindows.h"
#include "ui/explorers/TTaxaGpsDlg.h"
#include "ui/explorers/TV_DistDataExplorer.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

double Millis(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

void Report(const char* what, double ms, double goalMs) {
  std::printf("%-52s %10.3f ms   goal %8.1f ms   ratio %5.2f   %s\n", what, ms, goalMs, ms / goalMs,
              ms <= goalMs ? "met" : "NOT MET");
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The active distance data as the reader leaves them: square rows, a few missing pairs.
void MakeActive(int n, int groups) {
  auto d = std::make_unique<orva::TD_InputDistdata>();
  d->NoOfTaxa = n;
  d->OtuInfos = std::make_unique<orva::TAllOtuInfo>();
  d->OtuInfos->SetNoOfOtus(n);
  std::mt19937 rng(5000);
  std::uniform_real_distribution<double> u(0.01, 0.9);
  std::vector<std::vector<double>> rows(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      const double v = (i * 31 + j) % 9973 == 0 ? orva::InvalidDistance : u(rng);
      rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = rows[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = v;
    }
  for (int i = 0; i < n; ++i) {
    auto o = std::make_unique<orva::TOtuInfo>();
    o->Id = i;
    // Names out of order, so that the sort has work to do.
    o->Name = "taxon_" + std::to_string((i * 7919) % n + 1);
    o->GroupName = "Group " + std::to_string(i % groups + 1);
    o->IsUsed = true;
    d->SetTaxonDistances(*o, std::move(rows[static_cast<std::size_t>(i)]));
    d->OtuInfos->SetOtu(i, std::move(o));
  }
  d->Initialize();
  d->OtuInfos->IsModified = false;
  orva::SetD_InputDistData(std::move(d));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int n = 5000, groups = 500;
  MakeActive(n, groups);
  const long beforeViewer = orva::StatusKB("VmRSS:");
  const double matrixMB = static_cast<double>(n) * n * sizeof(double) / 1048576.0;
  std::printf("Distance data viewer, %d taxa in %d groups (%.1f million pairs, %.0f MB of rows)\n", n, groups,
              static_cast<double>(n) * (n - 1) / 2 / 1e6, matrixMB);

  orva::TQtResultWindows windows;
  QElapsedTimer t;
  t.start();
  windows.InitTaxaGroupsDialog();
  const double dialogInit = Millis(t);
  t.restart();
  windows.OpenDistDataExplorer("");
  orva::TV_DistDataExplorer& viewer = *windows.DistDataExplorer();
  viewer.resize(1280, 800);
  QApplication::processEvents();
  viewer.Grid()->viewport()->repaint();
  const double firstShow = Millis(t);
  Report("first show (dialog filled before it)", firstShow, 300);

  orva::TDrawGrid& grid = *viewer.Grid();
  std::vector<double> paints, steps;
  for (int k = 0; k < 50; ++k) {
    t.restart();
    grid.viewport()->repaint();
    paints.push_back(Millis(t));
  }
  for (int k = 0; k < 200; ++k) {
    t.restart();
    grid.SetTopRow(grid.TopRow() + 7);
    grid.SetLeftCol(grid.LeftCol() + 3);
    grid.viewport()->repaint();
    steps.push_back(Millis(t));
  }
  Report("paint of one screenful (median)", Median(paints), 16);
  Report("scroll step (median)", Median(steps), 16);
  std::vector<double> precision;
  for (int k = 0; k < 6; ++k) {
    t.restart();
    if (k % 2 == 0) viewer.DecPrecisionClick();
    else viewer.IncPrecisionClick();
    grid.viewport()->repaint();
    QApplication::processEvents();
    precision.push_back(Millis(t));
  }
  Report("precision change and repaint (median)", Median(precision), 100);
  t.restart();
  viewer.DispSortAlphaItem->trigger();
  grid.viewport()->repaint();
  Report("sort by name and repaint", Millis(t), 100);
  const long afterViewer = orva::StatusKB("VmRSS:");
  const double added = static_cast<double>(afterViewer - beforeViewer) / 1024.0;
  std::printf("%-52s %10.1f MB   goal %8.1f MB   ratio %5.2f   %s\n", "memory the viewer and dialog add", added,
              matrixMB * 0.1, added / (matrixMB * 0.1), added <= matrixMB * 0.1 ? "met" : "NOT MET");

  orva::TTaxaGpsDlg& dlg = *windows.TaxaGpsDlg();
  dlg.resize(640, 480);
  dlg.show();
  QApplication::processEvents();
  std::printf("taxa and groups dialog (first fill with the loader: %.1f ms)\n", dialogInit);
  t.restart();
  dlg.FillGroupTree(false);
  QApplication::processEvents();
  Report("FillGroupTree of 5,000 taxa in 500 groups", Millis(t), 200);
  std::vector<double> toggles;
  for (int k = 0; k < 4; ++k) {
    t.restart();
    dlg.Run([&dlg] { dlg.Model().ClickNode(&dlg.Model().Root(), true); });
    QApplication::processEvents();
    toggles.push_back(Millis(t));
  }
  Report("root toggle (median)", Median(toggles), 100);
  const std::string file = (std::filesystem::temp_directory_path() / "orva_bench_distviewer.grp").string();
  {
    std::ofstream out(file);
    for (int k = 0; k < 20000; ++k)
      out << "taxon_" << (k * 13) % n + 1 << "=Imported_" << (k * 17) % 650 + 1 << "\n";
  }
  t.restart();
  dlg.ImportGroupsFromFile(QString::fromStdString(file));
  QApplication::processEvents();
  Report("import of a 20,000-line group file", Millis(t), 1000);
  std::filesystem::remove(file);
  dlg.hide();
  return 0;
}
