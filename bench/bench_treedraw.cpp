// Tree drawing: BuildLayout (with the drawing index it derives) of random and caterpillar trees of
// 1,000, 10,000 and 100,000 taxa with names in the traditional, curved, circle and radiation
// styles; the set-up of 100,000- and 1,000,000-taxon lists with the memory per taxon; a repaint of
// a 1200 x 900 view at the top and in the middle (also of 1,000,000-taxon rectangular trees); the
// whole 10,000-taxon picture drawn into an image (as an export does); beside R's plot.phylo of the
// same trees on a png() and a pdf() device, timed inside R.
// Pointing at 100,000-taxon trees: the node, branch and name hit tests at the clicked points, a
// search around a point, the taxon search with its highlights and an arrow-key step.
// Editing a 10,000-taxon tree: a pointer move during a subtree drag (the candidate test and the
// ghost), and the width of the names with mapped names beside them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <utility>

#include "bench/BenchMemory.h"
#include "bench/BenchTreeLists.h"
#include "bench/BenchMemory.h"
#include "bench/BenchSpawn.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/treedraw/TTreeBox.h"
#include "ui/treedraw/TTreeEditBox.h"

namespace orva {
namespace {

struct TBenchBox : TTreeBox {
  using TTreeBox::PaintArea;
  using TTreeBox::FIsResizing;
  using TTreeBox::FExporting;
  using TTreeBox::FLeftMargin;
  using TTreeBox::FTopMargin;
  using TTreeBox::HitIndex;
  using TTreeBox::DrawIndex;
  using TTreeBox::FPaintNodes;
};

const char* StyleName(int style) {
  static const char* kNames[] = {"traditional", "curved", "circle", "radiation"};
  return kNames[style];
}

std::unique_ptr<TBenchBox> MakeBox(int taxa, bool caterpillar, int style) {
  EnsureBenchApplication();
  auto box = std::make_unique<TBenchBox>();
  box->FIsResizing = true;
  box->SetTreeList(MakeList(taxa, caterpillar, 1, 7), true);
  if (style == 1) box->SetBranchStyle(bsCurved);
  if (style == 2) box->SetTreeStyle(tsCircle);
  if (style == 3) box->SetTreeStyle(tsRadiation);
  return box;
}

std::string Label(const benchmark::State& state) {
  return std::string(state.range(1) ? "caterpillar " : "random ") + StyleName(static_cast<int>(state.range(2)));
}

void BM_BuildLayout(benchmark::State& state) {
  auto box = MakeBox(static_cast<int>(state.range(0)), state.range(1) != 0, static_cast<int>(state.range(2)));
  for (auto _ : state) {
    box->BuildLayout();
    benchmark::DoNotOptimize(&box->DrawIndex());
  }
  // The layout's own memory: the drawing index (drawing order, tips, chain ends, boxes and their
  // spatial index) per node.
  state.counters["layout_bytes_per_node"] =
      static_cast<double>(box->DrawIndex().MemoryBytes()) / std::max(1, box->GetNoOfNodes());
  state.counters["node_record_bytes"] = static_cast<double>(sizeof(TNode));
  state.SetLabel(Label(state));
}

void LayoutArgs(benchmark::internal::Benchmark* b) {
  for (int taxa : {1000, 10000, 100000})
    for (int cat : {0, 1})
      for (int style : {0, 1, 2, 3}) b->Args({taxa, cat, style});
}
BENCHMARK(BM_BuildLayout)->Apply(LayoutArgs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A repaint of the whole 1200 x 900 view, at the top (range 3 = 0) or in the middle.
void BM_Repaint(benchmark::State& state) {
  auto box = MakeBox(static_cast<int>(state.range(0)), state.range(1) != 0, static_cast<int>(state.range(2)));
  box->setAttribute(Qt::WA_DontShowOnScreen);
  box->resize(1200, 900);
  box->show();
  box->BuildLayout();
  box->SetVirtualArea(0, 0, 4 * box->PictureWidth(), 4 * box->PictureHeight());
  if (state.range(3)) box->ScrollTo(box->VirtualWidth() / 2 - 600, box->VirtualHeight() / 2 - 450);
  QImage view(1200, 900, QImage::Format_RGB32);
  // The drawing index belongs to the layout (timed in BM_BuildLayout), not to the repaints.
  box->DrawIndex();
  for (auto _ : state) {
    QPainter painter(&view);
    box->PaintArea(painter, QRect(0, 0, 1200, 900));
  }
  state.counters["nodes_drawn"] = static_cast<double>(box->FPaintNodes.size());
  state.counters["picture_width"] = box->VirtualWidth();
  state.counters["picture_height"] = box->VirtualHeight();
  state.SetLabel(Label(state) + (state.range(3) ? " middle" : " top"));
}

// The set-up of a list as a tree box takes it: the nodes, the attributes, the layout and its
// drawing index; with the growth of the peak resident memory per taxon (the list included).
void BM_Setup(benchmark::State& state) {
  EnsureBenchApplication();
  const int taxa = static_cast<int>(state.range(0));
  const bool caterpillar = state.range(1) != 0;
  double bytesPerTaxon = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKB("VmRSS:");
    auto list = MakeList(taxa, caterpillar, 1, 7);
    auto box = std::make_unique<TBenchBox>();
    box->FIsResizing = true;
    state.ResumeTiming();
    box->SetTreeList(std::move(list), true);
    box->BuildLayout();
    benchmark::DoNotOptimize(&box->DrawIndex());
    state.PauseTiming();
    bytesPerTaxon = 1024.0 * static_cast<double>(StatusKB("VmHWM:") - before) / taxa;
    box.reset();
    state.ResumeTiming();
  }
  state.counters["peak_bytes_per_taxon"] = bytesPerTaxon;
  state.SetLabel(std::string(caterpillar ? "caterpillar" : "random") + " rectangular");
}
BENCHMARK(BM_Setup)
    ->Args({100000, 0})->Args({100000, 1})->Args({1000000, 0})->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void RepaintArgs(benchmark::internal::Benchmark* b) {
  for (int taxa : {1000, 10000, 100000})
    for (int cat : {0, 1})
      for (int style : {0, 1, 2, 3})
        for (int middle : {0, 1}) b->Args({taxa, cat, style, middle});
  for (int cat : {0, 1})
    for (int middle : {0, 1}) b->Args({1000000, cat, 0, middle});
}
BENCHMARK(BM_Repaint)->Apply(RepaintArgs)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The whole picture as an export draws it: 3 units per taxon, so that 10,000 taxa fit an image
// that R's png() device can make too.
void BM_FullDrawing(benchmark::State& state) {
  auto box = MakeBox(static_cast<int>(state.range(0)), state.range(1) != 0, static_cast<int>(state.range(2)));
  box->SetPixelsPerOTU(3);
  box->BuildLayout();
  QImage image(4 * box->PictureWidth(), 4 * box->PictureHeight(), QImage::Format_RGB32);
  if (image.isNull()) {
    state.SkipWithError("the picture does not fit an image");
    return;
  }
  for (auto _ : state) {
    QPainter painter(&image);
    box->FExporting = true;
    box->DrawTreeOn(painter);
    box->FExporting = false;
  }
  state.counters["picture_bytes"] = static_cast<double>(image.sizeInBytes());
  state.SetLabel(Label(state) + " " + std::to_string(image.width()) + "x" + std::to_string(image.height()));
}
BENCHMARK(BM_FullDrawing)
    ->Args({10000, 0, 0})->Args({10000, 1, 0})->Args({10000, 0, 1})->Args({10000, 0, 2})->Args({10000, 0, 3})
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// ---- pointing ----

// A laid-out box of 1200 x 900 at the top of the picture; the clicks below pass client points
// with the scroll position 0, so any point of the picture can be reached.
std::unique_ptr<TBenchBox> PointingBox(const benchmark::State& state) {
  auto box = MakeBox(static_cast<int>(state.range(0)), state.range(1) != 0, static_cast<int>(state.range(2)));
  box->setAttribute(Qt::WA_DontShowOnScreen);
  box->resize(1200, 900);
  box->show();
  box->BuildLayout();
  box->ScrollTo(0, 0);
  return box;
}

// The points of random internal nodes, of the middles of random branches or of random names.
std::vector<QPoint> PointingTargets(TBenchBox& box, int kind) {
  std::mt19937 rng(11);
  std::vector<QPoint> points;
  const int lm = box.FLeftMargin, tm = box.FTopMargin;
  while (points.size() < 1000) {
    const int i = 1 + static_cast<int>(rng() % static_cast<unsigned>(box.GetNoOfNodes()));
    const TNode* n = box.Node(i);
    if (n->IsHidden || (kind == 0 && n->IsOTU) || (kind != 0 && !n->Anc) || (kind == 2 && !n->IsOTU)) continue;
    if (kind == 0) points.emplace_back(n->X + lm, n->Y + tm);
    if (kind == 1) points.emplace_back((n->X + n->Anc->X) / 2 + lm, n->Y + tm);
    if (kind == 2) points.emplace_back(n->X + lm + n->LabelWidths[0] / 2, n->Y + tm);
  }
  return points;
}

// One hit test per iteration (range 3: 0 node, 1 branch, 2 name); the index is built first and
// its build is timed apart (BM_HitIndexBuild).
void BM_FocusAt(benchmark::State& state) {
  auto box = PointingBox(state);
  const int kind = static_cast<int>(state.range(3));
  const auto points = PointingTargets(*box, kind);
  box->HitIndex();
  std::size_t k = 0;
  int hits = 0;
  for (auto _ : state) {
    const QPoint p = points[k++ % points.size()];
    const bool hit = kind == 0 ? box->FocusNodeAt(p.x(), p.y()) : kind == 1 ? box->FocusBranchAt(p.x(), p.y()) : box->FocusNameAt(p.x(), p.y());
    hits += hit ? 1 : 0;
  }
  static const char* kKinds[] = {" FocusNodeAt", " FocusBranchAt", " FocusNameAt"};
  state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(std::max<std::size_t>(1, k));
  state.SetLabel(Label(state) + kKinds[kind]);
}
BENCHMARK(BM_FocusAt)
    ->Args({100000, 0, 0, 0})->Args({100000, 0, 0, 1})->Args({100000, 0, 0, 2})
    ->Args({100000, 1, 0, 0})->Args({100000, 1, 0, 1})->Args({100000, 1, 0, 2})
    ->Args({100000, 0, 1, 1})->Args({100000, 1, 1, 1})->Args({100000, 0, 2, 1})->Args({100000, 0, 3, 1})
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

// The hit index of a fresh layout, as the first click after it builds it.
void BM_HitIndexBuild(benchmark::State& state) {
  auto box = PointingBox(state);
  for (auto _ : state) {
    state.PauseTiming();
    box->BuildLayout();
    // The first paint after a layout builds its drawing index, before any click.
    box->DrawIndex();
    state.ResumeTiming();
    benchmark::DoNotOptimize(&box->HitIndex());
  }
  state.SetLabel(Label(state));
}
BENCHMARK(BM_HitIndexBuild)
    ->Args({100000, 0, 0})->Args({100000, 1, 0})->Args({100000, 0, 1})->Args({100000, 1, 1})->Args({100000, 0, 2})
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// FocusNearPoint with radius 10 at a point with nothing near: every one of its probes misses.
void BM_FocusNearPoint(benchmark::State& state) {
  auto box = PointingBox(state);
  box->HitIndex();
  const TNode* n = box->Node(box->NoOfOTUs() / 2);
  const QPoint empty(n->X + box->FLeftMargin + n->LabelWidths[0] + 60, n->Y + box->FTopMargin);
  int found = 0;
  for (auto _ : state) found += box->FocusNearPoint(empty, 10) ? 1 : 0;
  state.counters["found"] = found;
  state.SetLabel(Label(state) + " radius 10, nothing near");
}
BENCHMARK(BM_FocusNearPoint)->Args({100000, 0, 0})->Args({100000, 1, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

// The taxon search for "taxon_1" (contains): 11,111 of 100,000 taxa highlighted, their clade
// focused; without the repaint that follows it.
void BM_FindTaxonName(benchmark::State& state) {
  auto box = PointingBox(state);
  for (auto _ : state) box->FindTaxonName("TAXON_1", true, true, true);
  int lit = 0;
  for (int i = 1; i <= box->NoOfOTUs(); ++i) lit += box->Node(i)->IsHighlighted ? 1 : 0;
  state.counters["highlighted"] = lit;
  state.SetLabel(Label(state) + " contains TAXON_1");
}
BENCHMARK(BM_FindTaxonName)->Args({100000, 0, 0})->Args({100000, 1, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

// An arrow-key step (Up from the root to a branch, Left back to the root), without the repaint
// it asks for.
void BM_ArrowKeyStep(benchmark::State& state) {
  auto box = PointingBox(state);
  box->FocusOnNode(box->Root()->Index);
  for (auto _ : state) {
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(box.get(), &up);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(box.get(), &left);
  }
  state.counters["steps_per_iteration"] = 2;
  state.SetLabel(Label(state));
}
BENCHMARK(BM_ArrowKeyStep)->Args({100000, 0, 0})->Args({100000, 1, 0})->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- the edit box ----

struct TBenchEditBox : TTreeEditBox {
  using TTreeEditBox::FIsResizing;
  using TTreeEditBox::FLeftMargin;
  using TTreeEditBox::FTopMargin;
};

std::unique_ptr<TBenchEditBox> EditBox(int taxa) {
  EnsureBenchApplication();
  auto box = std::make_unique<TBenchEditBox>();
  box->FIsResizing = true;
  box->setAttribute(Qt::WA_DontShowOnScreen);
  box->resize(1200, 900);
  box->show();
  auto list = MakeList(taxa, false, 1, 7);
  box->SetTreeData(*list->Items(0), list->OTUNames, true, {});
  box->EditEnabled = true;
  box->RefreshTree();
  return box;
}

QPoint ClientPoint(const TBenchEditBox& box, int x, int y) { return QPoint(x + box.FLeftMargin - box.ScrollX(), y + box.FTopMargin - box.ScrollY()); }

void SendMouse(QWidget* w, QEvent::Type type, QPoint p) {
  QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// One pointer move while a branch is dragged (range 1: 0 a taxon's branch, 1 the branch of a
// clade of about 1,000 taxa, whose ghost draws a bracket per internal node). The moves carry the
// branch's corner onto the middles of random branches in turn, so each candidate test runs until
// its hit (or through every node when that branch is refused).
void BM_EditDragMove(benchmark::State& state) {
  auto box = EditBox(static_cast<int>(state.range(0)));
  int f = 1;
  if (state.range(1) != 0) {
    int gap = INT_MAX;
    for (int i = box->NoOfOTUs() + 1; i < box->GetNoOfNodes(); ++i)
      if (std::abs(box->Node(i)->Size - 1000) < gap) {
        gap = std::abs(box->Node(i)->Size - 1000);
        f = i;
      }
  }
  const TNode* n = box->Node(f);
  box->ScrollTo(0, std::max(0, n->Y + box->FTopMargin - 450));
  const QPoint press = ClientPoint(*box, (n->X + n->Anc->X) / 2, n->Y);
  QWidget* vp = box->viewport();
  SendMouse(vp, QEvent::MouseButtonPress, press);
  if (!box->Dragging() || box->FocusedIndex() != f) {
    state.SkipWithError("the press did not start a drag");
    return;
  }
  const int h8 = box->PixelsPerOTU() / 8;
  const QPoint corner = ClientPoint(*box, n->Anc->X, n->Y + (n->Anc->Des1 == n ? h8 : -h8));
  std::mt19937 rng(5);
  std::vector<QPoint> moves;
  while (moves.size() < 500) {
    const TNode* t = box->Node(1 + static_cast<int>(rng() % static_cast<unsigned>(box->GetNoOfNodes())));
    if (!t->Anc) continue;
    moves.push_back(press + (ClientPoint(*box, (t->X + t->Anc->X) / 2, t->Y) - corner));
  }
  std::size_t k = 0;
  int targets = 0;
  for (auto _ : state) {
    SendMouse(vp, QEvent::MouseMove, moves[k++ % moves.size()]);
    targets += box->DropTarget() > 0 ? 1 : 0;
  }
  SendMouse(vp, QEvent::MouseButtonRelease, press);
  state.counters["target_ratio"] = static_cast<double>(targets) / static_cast<double>(std::max<std::size_t>(1, k));
  state.counters["ghost_lines"] = static_cast<double>(n->IsOTU ? 1 : n->Size);
  state.SetLabel(state.range(1) ? "random, a clade of ~1,000 taxa dragged" : "random, a taxon dragged");
}
BENCHMARK(BM_EditDragMove)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// The width of the widest label, every other taxon with a mapped name.
void BM_GetNamesWidth(benchmark::State& state) {
  auto box = EditBox(static_cast<int>(state.range(0)));
  for (int i = 1; i <= box->NoOfOTUs(); i += 2) box->SetMappedName(i, "Apodemus sylvaticus " + std::to_string(i), true);
  int width = 0;
  for (auto _ : state) benchmark::DoNotOptimize(width = box->GetNamesWidth());
  state.counters["width"] = width;
  state.SetLabel("random, half of the taxa mapped");
}
BENCHMARK(BM_GetNamesWidth)->Args({10000})->Unit(benchmark::kMillisecond)->UseRealTime();

// plot.phylo of the same tree with its names on a png() device of the same size, timed in R.
void BM_ApePlotPhylo(benchmark::State& state) {
  const int taxa = static_cast<int>(state.range(0));
  const bool caterpillar = state.range(1) != 0;
  const int style = static_cast<int>(state.range(2));
  const bool pdf = state.range(3) != 0;
  auto list = MakeList(taxa, caterpillar, 1, 7);
  const std::string stem = (std::filesystem::temp_directory_path() /
                            ("orva_bench_treedraw_" + std::to_string(taxa) + (caterpillar ? "c" : "r"))).string();
  {
    std::ofstream out(stem + ".nwk");
    out << list->OutputNewickTree(0, true, false, 0) << '\n';
  }
  auto box = MakeBox(taxa, caterpillar, style);
  box->SetPixelsPerOTU(3);
  box->BuildLayout();
  const int w = 4 * box->PictureWidth(), h = 4 * box->PictureHeight();
  static const char* kTypes[] = {"phylogram", "cladogram", "fan", "unrooted"};
  // The pdf() device takes inches: 72 points each, as the picture's units.
  const std::string device = pdf ? "pdf('" + stem + ".pdf', width = " + std::to_string(w / 72.0) + ", height = " +
                                       std::to_string(h / 72.0) + ")"
                                 : "png('" + stem + ".png', width = " + std::to_string(w) + ", height = " +
                                       std::to_string(h) + ")";
  const std::string script = "suppressPackageStartupMessages(library(ape)); tr <- read.tree('" + stem +
                             ".nwk'); " + device + "; t <- system.time(plot(tr, type = '" + kTypes[style] +
                             "', cex = 0.3))[['elapsed']]; dev.off(); cat(t, file = '" + stem + ".time')";
  for (auto _ : state) {
    if (!Spawn({"Rscript", "--vanilla", "-e", script})) {
      state.SkipWithError("Rscript with ape failed");
      break;
    }
    double seconds = 0;
    std::ifstream(stem + ".time") >> seconds;
    state.SetIterationTime(seconds);
  }
  state.SetLabel(Label(state) + (pdf ? " pdf " : " png ") + std::to_string(w) + "x" + std::to_string(h));
}
void ApeArgs(benchmark::internal::Benchmark* b) {
  for (int pdf : {0, 1})
    for (auto [cat, style] : std::initializer_list<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {0, 2}, {0, 3}}) b->Args({10000, cat, style, pdf});
}
BENCHMARK(BM_ApePlotPhylo)->Apply(ApeArgs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace orva

// The benchmarks, then the exit steps: the application goes before static destruction.
int main(int argc, char** argv) { return orva::RunBenchmarksThen(argc, argv, nullptr); }
