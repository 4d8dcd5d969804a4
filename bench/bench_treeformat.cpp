// The tree formatting pages at size: the labels page preset for 10,000 taxa, a 10,000-line
// marker reply read back, and a branches reply applied to a 2,000-taxon tree with 1,000 subtree
// entries (with its redraw, and the redraw alone for comparison). Goal: each under 50 ms apart
// from the redraw, so that opening and confirming a page costs less than one redraw of the tree.
#include <benchmark/benchmark.h>

#include "bench/BenchMemory.h"
#include "bench/BenchTreeLists.h"
#include "core/MProcessMessage.h"
#include "ui/treedraw/TNodeAttrib.h"
#include "ui/treeexplorer/MTreeFormatPages.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva {
namespace {

constexpr int kLabelTaxa = 10000;

// Every seventh name, from taxon 0 on, carries an apostrophe and angle brackets, so the preset
// also meets characters that are special in script and HTML. Marker shapes cycle through 0 to 10.
TLabelPageState LabelState() {
  TLabelPageState s;
  s.ShowNames = s.ShowMarkers = true;
  s.Font.Name = "Open Sans";
  for (int i = 0; i < kLabelTaxa; ++i) {
    s.TaxonNames.push_back("Taxon_" + std::to_string(i) + (i % 7 ? "" : " O'Brien <b>"));
    s.Markers.push_back({static_cast<std::uint8_t>(i % 11), static_cast<TColor>(i * 97)});
  }
  return s;
}

std::vector<std::string> Families() {
  std::vector<std::string> r;
  for (int i = 0; i < 200; ++i) r.push_back("Family " + std::to_string(i));
  return r;
}

// The state and the font families are built before the loop, so only the making of the script text
// is timed.
void BM_LabelsPreset10000(benchmark::State& state) {
  const TLabelPageState s = LabelState();
  const std::vector<std::string> families = Families();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string script = LabelPageScript(s, families);
    bytes = script.size();
    benchmark::DoNotOptimize(script.data());
  }
  state.counters["script_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_LabelsPreset10000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_MarkerReply10000(benchmark::State& state) {
  const TLabelPageState s = LabelState();
  std::string rows;
  // Each reply shape is three steps on from the one in LabelState, modulo 11, so it differs for
  // every taxon: taxon 0 goes from 0 to 3, taxon 10 from 10 to 2.
  for (int i = 0; i < kLabelTaxa; ++i)
    rows += "name=" + s.TaxonNames[static_cast<std::size_t>(i)] + ", shape=" + MarkerShapeToStr((i + 3) % 11) +
            ", color=#" + std::string(i % 2 ? "FF0000" : "00FF00") + "\r\n";
  const std::vector<std::string> reply{"true", "true", "", "font-family: 'Open Sans'; font-size: 10px;", rows, "#000000"};
  for (auto _ : state) {
    const TLabelPageChanges c = ReadLabelPageReply(s.Markers, reply);
    // Checks only the number of markers, not their shapes or colors.
    if (c.Markers.size() != static_cast<std::size_t>(kLabelTaxa)) state.SkipWithError("markers lost");
    benchmark::DoNotOptimize(c.Markers.data());
  }
}
BENCHMARK(BM_MarkerReply10000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

struct TBranchFixture {
  TTreeViewForm Window;
  TBranchFixture() {
    Window.show();
    std::unique_ptr<TTreeList> list = MakeList(2000, false, 1, 7);
    if (!Window.ImportFromTreeList(*list, "random.nwk")) std::abort();
  }
  TTreeViewBox& Box() { return *Window.CurrentTree(); }
  // Starts just past the taxa and skips the root without counting it, so passing the root does not
  // cost one of the 1,000 entries. The attributes are read first, so that only the line width
  // changes in what is written back.
  void AddEntries(int width) {
    TTreeViewBox& b = Box();
    for (int node = b.NoOfOTUs() + 1, made = 0; node <= b.GetNoOfNodes() && made < 1000; ++node) {
      if (b.Node(node) == b.Root()) continue;
      TNodeAttrib a;
      b.GetSubtreeAttrib(a, node);
      a.SetLineWidth(width);
      b.SetSubtreeAttrib(a, node);
      ++made;
    }
  }
  // The fields carry no names, so their positions matter: the width goes in field 0 and the three
  // fonts in 17 to 19.
  std::vector<std::string> Reply(int width) {
    std::vector<std::string> r(20, "0");
    r[0] = std::to_string(width);
    r[1] = r[7] = "true";
    r[5] = r[10] = r[12] = "false";
    r[17] = r[18] = r[19] = "font-family: 'Open Sans'; font-size: 9px;";
    return r;
  }
};

void BM_BranchReply1000Entries(benchmark::State& state) {
  TBranchFixture f;
  f.AddEntries(1);
  int width = 1;
  for (auto _ : state) {
    // The entries start at width 1 and the first reply sends 2, so each pass brings a real change.
    width = width == 1 ? 2 : 1;  // every entry follows the default width each time
    f.Window.ReadBranchOptions(TProcessMessage::FromStrings("visitdomproc-treebranchoptions-complete", f.Reply(width)));
  }
  state.counters["entries"] = static_cast<double>(f.Box().AttribList.size() - 1);
  if (f.Box().BranchPen.Width != width) state.SkipWithError("the width was not applied");
}
BENCHMARK(BM_BranchReply1000Entries)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Same tree and entries as in BM_BranchReply1000Entries, so the difference between the two times
// is roughly the cost of the reply without its redraw.
void BM_RedrawAlone(benchmark::State& state) {
  TBranchFixture f;
  f.AddEntries(1);
  for (auto _ : state) f.Box().RefreshTree();
}
BENCHMARK(BM_RedrawAlone)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace orva

// The application must exist before TBranchFixture creates its window, as the benchmarks here do
// not ensure it themselves.
int main(int argc, char** argv) {
  orva::EnsureBenchApplication();
  return orva::RunBenchmarksThen(argc, argv, nullptr);
}
