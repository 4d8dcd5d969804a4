// Tree images: a 10,000-taxon tree with its names written as PNG, PDF and SVG by the tree box's
// exports (wall time, peak memory beyond the laid-out box, file size), beside R's png(), pdf() and
// svg() devices drawing plot.phylo of the same tree at the same size in the same run, timed
// inside R from the plot to the closed file. Ratios (ours / R's) are printed at the end.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "bench/BenchMemory.h"
#include "bench/BenchSpawn.h"
#include "bench/BenchTreeLists.h"
#include "tree/MTreeList.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {
namespace {

constexpr int kTaxa = 10000;
const char* const kFormats[] = {"png", "pdf", "svg"};
std::map<std::string, double> gSeconds, gR, gMB, gBytes, gPicture;

struct TBenchBox : TTreeBox {
  using TTreeBox::FIsResizing;
};

std::string Stem() { return (std::filesystem::temp_directory_path() / "orva_bench_treeexport").string(); }

std::unique_ptr<TBenchBox> MakeBox() {
  EnsureBenchApplication();
  auto box = std::make_unique<TBenchBox>();
  box->FIsResizing = true;
  box->SetTreeList(MakeList(kTaxa, false, 1, 7), true);
  // 3 units per taxon, so that R's png() device can make a picture of the same size.
  box->SetPixelsPerOTU(3);
  box->BuildLayout();
  return box;
}

bool Save(TTreeBox& box, const std::string& format, const std::string& file) {
  if (format == "png") return box.SaveAsPNG(file);
  if (format == "pdf") return box.SaveAsPDF(file);
  return box.SaveAsSVG(file);
}

void BM_OrvaExport(benchmark::State& state) {
  const std::string format = kFormats[state.range(0)];
  auto box = MakeBox();
  const std::string file = Stem() + "_orva." + format;
  double seconds = 0;
  int n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!Save(*box, format, file)) {
      state.SkipWithError("the export failed");
      return;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++n;
  }
  gSeconds[format] = seconds / std::max(n, 1);
  gMB[format] = PeakExtraMB([&] { Save(*box, format, file); });
  gBytes[format] = static_cast<double>(std::filesystem::file_size(file));
  gPicture[format] = 4.0 * box->PictureWidth() * 4.0 * box->PictureHeight() * 4 / 1048576.0;
  state.counters["peak_extra_MB"] = gMB[format];
  state.counters["file_MB"] = gBytes[format] / 1048576.0;
  state.counters["raster_MB"] = gPicture[format];
  state.SetLabel(format + " " + std::to_string(4 * box->PictureWidth()) + "x" + std::to_string(4 * box->PictureHeight()));
}
BENCHMARK(BM_OrvaExport)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_RPlotPhylo(benchmark::State& state) {
  const std::string format = kFormats[state.range(0)];
  auto box = MakeBox();
  const std::string stem = Stem();
  {
    std::ofstream out(stem + ".nwk");
    out << box->TreeList()->OutputNewickTree(0, true, false, 0) << '\n';
  }
  const int w = 4 * box->PictureWidth(), h = 4 * box->PictureHeight();
  const std::string file = stem + "_r." + format;
  std::string device;
  if (format == "png")
    device = "png('" + file + "', width = " + std::to_string(w) + ", height = " + std::to_string(h) + ")";
  else  // inches of 72 points, so the page has the picture's size
    device = format + "('" + file + "', width = " + std::to_string(w / 72.0) + ", height = " + std::to_string(h / 72.0) + ")";
  const std::string script = "suppressPackageStartupMessages(library(ape)); tr <- read.tree('" + stem +
                             ".nwk'); t <- system.time({" + device +
                             "; plot(tr, cex = 0.3); dev.off()})[['elapsed']]; cat(t, file = '" + stem + ".time')";
  for (auto _ : state) {
    if (!Spawn({"Rscript", "--vanilla", "-e", script})) {
      state.SkipWithError("Rscript with ape failed");
      return;
    }
    double seconds = 0;
    std::ifstream(stem + ".time") >> seconds;
    state.SetIterationTime(seconds);
    gR[format] = seconds;
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1048576.0;
  state.SetLabel(format + " " + std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_RPlotPhylo)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void Report() {
  for (const char* f : kFormats) {
    if (!gSeconds.count(f) || !gR.count(f)) continue;
    std::printf("%s: ours %.3f s, R %.3f s, ratio %.2f; peak %.0f MB beyond the box (raster %.0f MB); file %.1f MB\n", f,
                gSeconds[f], gR[f], gSeconds[f] / gR[f], gMB[f], gPicture[f], gBytes[f] / 1048576.0);
  }
}

}  // namespace
}  // namespace orva

int main(int argc, char** argv) { return orva::RunBenchmarksThen(argc, argv, orva::Report); }
