// The tree explorer under the mouse: one pointer move of a resize drag (layout and the repaint of
// the visible part) on 10,000 taxa, where only the picture size follows the pointer, and on 900
// taxa, where every move redraws the tree; and the pictures of 1,000 taxa loaded from a folder of
// 1,000 bitmaps. Goals: under 16 ms a move for 10,000 taxa (screen rate), under 2 s for the
// pictures.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "bench/BenchMemory.h"
#include "bench/BenchTreeLists.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva {
namespace {

void BM_ResizeDragMove(benchmark::State& state) {
  EnsureBenchApplication();
  const int taxa = static_cast<int>(state.range(0));
  TTreeViewForm w;
  w.resize(1200, 900);
  w.show();
  auto list = MakeList(taxa, false, 1, 5);
  if (!w.ImportFromTreeList(*list, "bench.nwk")) std::abort();
  w.CurrentTree()->clearFocus();
  QApplication::processEvents();
  TTreeViewBox& box = *w.CurrentTree();
  w.EnterResizeMode();
  const int x = 400, y = 400;
  w.TreeMouseDown(&box, Qt::LeftButton, x, y);
  int step = 0;
  for (auto _ : state) {
    // Back and forth by 8 pixels: each move is handled and changes the row height by 2.
    const int dy = (step++ % 2) ? 0 : -8;
    w.TreeDragOver(x + 4 * (step % 2), y + dy, true);
    box.viewport()->repaint();
  }
  w.TreeMouseUp(&box, Qt::LeftButton, x, y);
  state.counters["taxa"] = taxa;
}
BENCHMARK(BM_ResizeDragMove)->Arg(10000)->Arg(900)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadTaxonImages(benchmark::State& state) {
  EnsureBenchApplication();
  const int taxa = static_cast<int>(state.range(0));
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("orva_bench_pictures_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  QImage picture(32, 24, QImage::Format_RGB32);
  for (int i = 0; i < taxa; ++i) {
    picture.fill(QColor::fromHsv(i % 360, 200, 200));
    picture.save(QString::fromStdString((folder / ("taxon_" + std::to_string(i) + ".bmp")).string()), "BMP");
  }
  TTreeViewForm w;
  w.resize(1200, 900);
  auto list = MakeList(taxa, false, 1, 9);
  if (!w.ImportFromTreeList(*list, "bench.nwk")) std::abort();
  for (auto _ : state) w.LoadTaxonImagesFromFolder(folder.string());
  std::filesystem::remove_all(folder);
  state.counters["pictures"] = taxa;
}
BENCHMARK(BM_LoadTaxonImages)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace orva

// The benchmarks, then the exit steps: the application goes before static destruction.
int main(int argc, char** argv) { return orva::RunBenchmarksThen(argc, argv, nullptr); }
