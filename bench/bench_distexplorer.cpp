// The Distance Explorer on a synthetic pairwise table of 5,000 taxa with standard errors (12.5
// million values each), offscreen: the first activation (the value scan and the column sizing;
// goal 200 ms), the paint of one screenful and of a scroll step (goal 16 ms each), the text and
// XLSX exports, beside python3-xlsxwriter writing the same cells in the same run (goal: no
// slower), and the peak memory against the two matrices and the names (goal 1.25 times).
// The exports use 1,500 taxa (1.1 million values) unless ORVA_BENCH_FULL=1 asks for all 5,000.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchMemory.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "dispatch/MD_DisplayMatrix.h"
#include "ui/core/TDrawGrid.h"
#include "ui/results/TDisplayMatrixDlg.h"

// AddressSanitizer's runtime looks this function up by its unmangled name at start-up, hence
// extern "C". It turns off the leak check at exit; in a build without the sanitizer nothing calls
// it.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

double Millis(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Only prints the verdict, and a time equal to the goal counts as met. Misses do not change the
// exit status.
void Report(const char* what, double ms, double goalMs) {
  std::printf("%-58s %10.3f ms   goal %8.3f ms   %s\n", what, ms, goalMs, ms <= goalMs ? "met" : "NOT MET");
}

// A pairwise table of N taxa: distances 0.01..0.9 with standard errors, a few not computable.
std::shared_ptr<orva::TD_DisplayMatrix> Table(int n) {
  auto d = std::make_shared<orva::TD_DisplayMatrix>();
  d->SetDistType(orva::gdPairwise);
  d->SetValueName("d");
  d->SetValueName2("S.E.");
  d->SetResultName("p-distance");
  d->SetTitle("synthetic");
  orva::PDistanceMatrix m = orva::CreateDistanceMatrix(n, false), s = orva::CreateDistanceMatrix(n, false);
  std::mt19937 rng(5000);
  std::uniform_real_distribution<double> u(0.01, 0.9);
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      // Marks about one pair in 9,973 as not computable at fixed places, the first being i = 312,
      // j = 301 (312 * 31 + 301 = 9973). Smaller tables, below 313 taxa, have none.
      const double v = (i * 31 + j) % 9973 == 0 ? orva::InvalidDistance : u(rng);
      m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = v;
      // The error is 5% of the distance. A value that is not positive is copied as it is, so the
      // invalid marker carries over to the error matrix; this relies on InvalidDistance not being
      // positive.
      s[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = v > 0 ? v / 20 : v;
    }
  d->SetDistMatrix(std::move(m));
  d->SetStdErrMatrix(std::move(s));
  d->SetNoOfTaxa(n);
  for (int i = 0; i < n; ++i) d->SetTaxonName(i, "taxon_" + std::to_string(i + 1));
  return d;
}

// Size of two triangular matrices of doubles, diagonal included: for 5,000 taxa 2 * 12,502,500 * 8
// bytes, about 190.8 MB.
double MatrixMB(int n) { return 2.0 * (static_cast<double>(n) * (n + 1) / 2) * sizeof(double) / 1048576.0; }

// The same lower triangle with xlsxwriter (Python), in seconds; -1 when it is not installed.
double XlsxWriterSeconds(int n, const std::string& file) {
  const std::string script = (std::filesystem::temp_directory_path() / "orva_bench_distexplorer.py").string();
  // The temporary stream is closed at the end of the statement, so the script is complete before
  // Python starts. Rows are written strictly from top to bottom, which xlsxwriter's
  // constant_memory mode requires. The timer includes drawing the random values and wb.close(),
  // which assembles the file.
  std::ofstream(script) << "import random, sys, time, xlsxwriter\n"
                           "n = int(sys.argv[1]); random.seed(5000)\n"
                           "t = time.perf_counter()\n"
                           "wb = xlsxwriter.Workbook(sys.argv[2], {'constant_memory': True})\n"
                           "ws = wb.add_worksheet('MatrixOutput'); fmt = wb.add_format({'num_format': '0.00000'})\n"
                           "for i in range(n):\n"
                           "    ws.write_string(i, 0, 'taxon_%d' % (i + 1))\n"
                           "    for j in range(i):\n"
                           "        ws.write_number(i, 1 + j, random.uniform(0.01, 0.9), fmt)\n"
                           "wb.close()\n"
                           "print(time.perf_counter() - t)\n";
  // Discards the import error when xlsxwriter is absent; nothing then arrives on standard output,
  // the fscanf below fails and -1 is returned.
  const std::string cmd = "/usr/bin/python3 " + script + " " + std::to_string(n) + " " + file + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  double seconds = -1;
  if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
  pclose(p);
  std::remove(script.c_str());
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to precede the QApplication, whose constructor picks the platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int n = 5000;
  // Taken after Qt has started but before the table exists, so Qt's own start-up is left out of
  // the memory figure and the building of the table is counted.
  const long before = orva::StatusKB("VmRSS:");

  auto data = Table(n);
  // The table is given only a raw pointer to this state, so the shared pointer held here must
  // outlive its use; the dialog receives the same object.
  auto state = std::make_shared<orva::TVS_DisplayMatrix>();
  data->SetVS_DisplayMatrix(state.get());
  QElapsedTimer t;
  t.start();
  data->Initialize();
  const double scan = Millis(t);
  orva::TDisplayMatrixDlg w;
  w.SetD_DisplayMatrix(data);
  w.SetVS_DisplayMatrix(state);
  w.resize(1280, 800);
  t.restart();
  w.FirstActivation();
  const double activation = Millis(t);
  // Showing the window and processing events lets the layout settle first, so the paint times
  // below do not include it.
  w.show();
  QApplication::processEvents();
  std::printf("Distance Explorer, %d taxa with standard errors (%.1f million values each)\n", n,
              static_cast<double>(n) * (n - 1) / 2 / 1e6);
  Report("first activation: value scan", scan, 200);
  Report("first activation: window set-up and column sizing", activation, 200);
  Report("first activation: both", scan + activation, 200);

  orva::TDrawGrid& grid = *w.Grid();
  std::vector<double> paints, steps;
  for (int k = 0; k < 50; ++k) {
    t.restart();
    // repaint paints at once, while update would only queue the work and leave the timer with
    // nothing to measure.
    grid.viewport()->repaint();
    paints.push_back(Millis(t));
  }
  for (int k = 0; k < 200; ++k) {
    t.restart();
    // 200 steps move 1,400 rows and 600 columns, well inside the 5,000 taxa, so the scrolling does
    // not run into the end of the table.
    grid.SetTopRow(grid.TopRow() + 7);
    grid.SetLeftCol(grid.LeftCol() + 3);
    grid.viewport()->repaint();
    steps.push_back(Millis(t));
  }
  // Puts the value with sorted rank 25 of 50 at that index without sorting the rest; the original
  // order of the samples is lost.
  std::nth_element(paints.begin(), paints.begin() + 25, paints.end());
  std::nth_element(steps.begin(), steps.begin() + 100, steps.end());
  Report("paint of one screenful (median)", paints[25], 16);
  Report("scroll step (median)", steps[100], 16);
  // VmHWM is the peak so far. It is read before the exports so that their memory does not count.
  const long after = orva::StatusKB("VmHWM:");
  // Allows 48 bytes per name, about 0.23 MB, which brings the goal for 5,000 taxa to 1.25 * 191.0,
  // roughly 239 MB.
  const double names = n * 48.0 / 1048576.0;
  const double used = static_cast<double>(after - before) / 1024.0;
  std::printf("%-58s %10.1f MB   goal %8.1f MB   %s\n", "peak memory beyond the start", used,
              1.25 * (MatrixMB(n) + names), used <= 1.25 * (MatrixMB(n) + names) ? "met" : "NOT MET");

  const char* full = std::getenv("ORVA_BENCH_FULL");
  const int m = full && std::string(full) == "1" ? n : 1500;
  auto exported = Table(m);
  exported->Initialize();
  orva::TDistExportOptions o;
  // Five decimals match the '0.00000' number format of the Python script.
  o.Precision = 5;
  o.IsLowerLeft = true;
  o.AllowNegative = false;
  o.OutputFormat = orva::ofText;
  t.restart();
  const std::size_t lines = exported->ExportMatrix(o).size();
  const double text = Millis(t);
  const std::string xlsx = (std::filesystem::temp_directory_path() / "orva_bench_distexplorer.xlsx").string();
  // Only the format and the file name change, so both exports cover the same cells with the same
  // settings.
  o.OutputFormat = orva::ofXlsx;
  o.FileName = xlsx;
  t.restart();
  exported->ExportMatrix(o);
  const double ours = Millis(t);
  const std::string peerFile = (std::filesystem::temp_directory_path() / "orva_bench_distexplorer_peer.xlsx").string();
  // A failed peer returns -1 and becomes -1000 here, which the test for peer > 0 below turns into
  // the "no comparison" line.
  const double peer = XlsxWriterSeconds(m, peerFile) * 1000.0;
  std::printf("exports of %d taxa (%.2f million values):\n", m, static_cast<double>(m) * (m - 1) / 2 / 1e6);
  std::printf("  %-56s %10.1f ms   (%zu lines)\n", "text matrix", text, lines);
  std::printf("  %-56s %10.1f ms\n", "XLSX (MatrixOutput and Caption sheets)", ours);
  if (peer > 0)
    std::printf("  %-56s %10.1f ms   ours / xlsxwriter %.2f   %s\n", "python3-xlsxwriter, same cells (constant memory)",
                peer, ours / peer, ours <= peer ? "met" : "NOT MET");
  else
    std::printf("  python3-xlsxwriter not installed: no comparison\n");
  // Removing a file that was never written merely returns an error, which is ignored, so this also
  // works without the peer.
  std::remove(xlsx.c_str());
  std::remove(peerFile.c_str());
  return 0;
}
