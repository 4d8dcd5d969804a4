// The owner-drawn grid's scroll step (move one column and one row, then paint) on grids of
// 10 x 10, 1,000 rows x 100,000 columns and 100,000 rows x 1,000 columns, offscreen: the large
// grids should cost what a grid of one screen costs. Then the genes/domains dialog on 10^6 sites, 20
// taxa and 1,000 records: filling it from the data (goal 200 ms) and a scroll step of its site
// label and sequence grids together (goal 16 ms).
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/MD_InputSeqData.h"
#include "data/MDomainInfo.h"
#include "data/MOtuInfo.h"
#include "ui/core/TDrawGrid.h"
#include "ui/explorers/TGeneDomainDlg.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

double Millis(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

void Report(const char* what, double ms, double goalMs) {
  std::printf("%-60s %9.3f ms   goal %7.3f ms   %s\n", what, ms, goalMs, ms <= goalMs ? "met" : "NOT MET");
}

// The median of Steps scroll steps: one column right and one row down (back to the start at the
// end), then a paint.
double ScrollStepMs(orva::TDrawGrid& grid, int steps) {
  std::vector<double> times;
  times.reserve(static_cast<size_t>(steps));
  for (int i = 0; i < steps; ++i) {
    QElapsedTimer t;
    t.start();
    const int col = grid.LeftCol(), row = grid.TopRow();
    grid.SetLeftCol(col + 1);
    if (grid.LeftCol() == col) grid.SetLeftCol(grid.FixedCols());
    grid.SetTopRow(row + 1);
    if (grid.TopRow() == row) grid.SetTopRow(grid.FixedRows());
    grid.viewport()->repaint();
    times.push_back(Millis(t));
  }
  std::nth_element(times.begin(), times.begin() + steps / 2, times.end());
  return times[static_cast<size_t>(steps / 2)];
}

// Cells drawn with a letter each (through the grid's kept layouts, or laid out by QPainter at every
// paint), or only filled (the grid's own cost).
enum class TCells { Letters, PainterText, Filled };

double GridStep(int rows, int cols, TCells cells = TCells::Letters) {
  orva::TDrawGrid grid;
  grid.SetColCount(cols);
  grid.SetRowCount(rows);
  grid.SetDefaultColWidth(14);
  grid.SetDefaultRowHeight(16);
  const QColor shades[4] = {QColor(0xd0, 0xf0, 0xd0), QColor(0xd0, 0xd0, 0xf0), QColor(0xf0, 0xf0, 0xc0),
                            QColor(0xf0, 0xd0, 0xd0)};
  const QString letters[4] = {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("G"), QStringLiteral("T")};
  grid.OnDrawCell = [cells, &shades, &letters](QPainter& p, int col, int row, const QRect& rect, orva::TGridDrawState) {
    const int k = (col * 7 + row * 3) % 4;
    switch (cells) {
      case TCells::Letters: orva::TDrawGrid::DrawCentredText(p, rect, letters[k]); break;
      case TCells::PainterText: p.drawText(rect, Qt::AlignCenter, letters[k]); break;
      case TCells::Filled: p.fillRect(rect, shades[k]); break;
    }
  };
  grid.resize(1280, 800);
  grid.show();
  QApplication::processEvents();
  return ScrollStepMs(grid, 200);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  using namespace orva;

  const double small = GridStep(10, 10);
  std::printf("%-60s %9.3f ms\n", "scroll step, 10 x 10 (all cells shown)", small);
  // A grid a little larger than the view, so the ratios compare like with like.
  const double screen = GridStep(100, 150);
  std::printf("%-60s %9.3f ms\n", "scroll step, 100 x 150 (about two screens of cells)", screen);
  std::printf("%-60s %9.3f ms\n", "  1000 x 100000, cells only filled (the grid's own share)",
              GridStep(1000, 100000, TCells::Filled));
  std::printf("%-60s %9.3f ms\n", "  1000 x 100000, letters laid out by QPainter each time",
              GridStep(1000, 100000, TCells::PainterText));
  for (const auto& [rows, cols] : {std::pair{1000, 100000}, std::pair{100000, 1000}}) {
    const double big = GridStep(rows, cols);
    char what[96];
    std::snprintf(what, sizeof what, "scroll step, %d rows x %d columns", rows, cols);
    Report(what, big, 16.0);
    std::printf("%-60s %9.2f\n", "  ratio to the 100 x 150 grid", big / screen);
  }

  {
    const int sites = 1000000, taxa = 20, records = 1000;
    TD_InputSeqData data;
    data.IsNuc = true;
    data.IsCoding = true;
    data.OtuInfos = std::make_unique<TAllOtuInfo>();
    data.OtuInfos->SetNoOfOtus(taxa);
    std::mt19937 rng(3);
    for (int i = 0; i < taxa; ++i) {
      auto otu = std::make_unique<TOtuInfo>();
      otu->Name = "taxon_" + std::to_string(i + 1);
      TOtuInfo* raw = otu.get();
      data.OtuInfos->SetOtu(i, std::move(otu));
      std::string seq(static_cast<size_t>(sites), 'A');
      for (char& c : seq) c = "ACGT"[rng() % 4];
      data.SetTaxonSequence(*raw, std::move(seq));
    }
    data.DomainMarks = std::make_unique<TAllSiteDomainMark>();
    data.DomainMarks->SetNoOfSites(sites);
    data.AllDomainInfo = std::make_unique<TAllDomainInfo>();
    for (int r = 0; r < records; ++r) {
      auto d = std::make_unique<TDomainInfo>();
      d->Name = "D" + std::to_string(r);
      d->GeneName = r % 2 ? "Gene" + std::to_string(r / 10) : "";
      d->FromSite = r * 1000;
      d->ToSite = r * 1000 + 799;
      d->IsCoding = r % 3 == 0;
      TDomainInfo* raw = data.AllDomainInfo->Add(std::move(d));
      data.DomainMarks->MarkSites(raw->FromSite, raw->ToSite, raw);
    }
    TGeneDomainDlg dialog(data);
    dialog.resize(1000, 600);
    dialog.show();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    dialog.InitFromActiveData();
    Report("genes/domains dialog filled: 10^6 sites, 1,000 records", Millis(t), 200.0);
    dialog.PageControl1->setCurrentIndex(1);
    QApplication::processEvents();
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
      t.start();
      dialog.SeqGrid->SetLeftCol(500000 + 7 * i);  // the label grid follows
      dialog.SeqGrid->viewport()->repaint();
      dialog.SiteLabelGrid->viewport()->repaint();
      times.push_back(Millis(t));
    }
    std::nth_element(times.begin(), times.begin() + 100, times.end());
    Report("site labels and sequences scrolled together, one step", times[100], 16.0);
  }
  return 0;
}
