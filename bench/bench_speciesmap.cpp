// The taxa-to-species map on 100,000 taxa, offscreen: the dialog's SetTaxaNames with its first
// paint (goal 16 ms for the paint), the import of a 100,000-line mapping file and all five
// cleaning filters on every row (goals 1 s each and faster than the Python oracle of the peer
// test, timed inside Python on the same files in the same run), and a search. Then the wizard's
// steps on a 10,000-leaf gene tree: the links, the species-tree check and the launch assembly
// (goal 100 ms together), beside the engine's own labelling of the same tree.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "analysis/options/MAnalysisInfo.h"
#include "bench/BenchRandomTree.h"
#include "bench/BenchSpawn.h"
#include "core/MStringCleaner.h"
#include "dispatch/MGeneDupsWizardSteps.h"
#include "dispatch/MSpeciesMapModel.h"
#include "engines/distance/MGeneDuplicationThread.h"
#include "tree/MTreeData.h"
#include "ui/core/TDrawGrid.h"
#include "ui/tools/TSpeciesMapDlg.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using namespace orva;

double Millis(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

void Report(const char* what, double ms, double goalMs) {
  std::printf("%-58s %10.3f ms   goal %8.1f ms   %s\n", what, ms, goalMs, ms <= goalMs ? "met" : "NOT MET");
}

// Names as species labels arrive: a binomial with strains, codes and odd blanks.
std::vector<std::string> Names(int n) {
  static const char* const genera[] = {"Homo", "Mus", "Rattus", "Danio", "Gallus", "Xenopus", "Escherichia", "Bacillus"};
  static const char* const extras[] = {"str.", "sp.", "K-12", "ATCC_25922", "x12B", "subsp.", "DSM7790", "(clone_3)"};
  std::mt19937 rng(7);
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::string s = std::string(genera[rng() % 8]) + (rng() % 2 ? "  " : " ") + "species" + std::to_string(i);
    for (unsigned k = rng() % 4; k > 0; --k) s += (rng() % 3 ? " " : "\t") + std::string(extras[rng() % 8]);
    out.push_back(s);
  }
  return out;
}

// The search itself on the calling thread (a rooted tree: one labelling).
struct TSearchHere : TGeneDuplicationThread {
  TSearchHere() : TGeneDuplicationThread(true) {}
  using TGeneDuplicationThread::Search;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int n = 100000;
  const std::vector<std::string> names = Names(n);
  // The taxa as the tree reader hands them over (cleaned); the species start as the raw labels.
  std::vector<std::string> taxa = names;
  for (std::string& t : taxa) CleanTaxonName(t);
  const auto dir = std::filesystem::temp_directory_path() / ("orva_bench_speciesmap_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string namesFile = (dir / "names.txt").string(), mapFile = (dir / "map.txt").string(),
                    outFile = (dir / "oracle.txt").string();
  {
    std::ofstream a(namesFile, std::ios::binary), b(mapFile, std::ios::binary);
    std::mt19937 rng(11);
    for (int i = 0; i < n; ++i) {
      a << taxa[static_cast<std::size_t>(i)] << "\n";
      std::string key = taxa[static_cast<std::size_t>(i)];
      for (char& c : key)
        if (c == ' ' && rng() % 2) c = '_';
      b << (rng() % 4 == 0 ? "'" : "") << key << "= Sp" << (i % 997) << " \n";
    }
  }

  TSpeciesMapDlg dlg;
  dlg.resize(760, 600);
  dlg.show();
  QApplication::processEvents();
  QElapsedTimer t;
  t.start();
  dlg.SetTaxaNames(taxa);
  const double setNames = Millis(t);
  t.restart();
  const QPixmap first = dlg.Grid()->viewport()->grab();
  const double paint = Millis(t);
  std::printf("%-58s %10.3f ms\n", "SetTaxaNames, 100,000 taxa", setNames);
  Report("first paint of the grid", paint, 16.0);

  TSpeciesMapModel& model = dlg.Model();
  t.restart();
  const TStringList missing = model.ImportFile(mapFile);
  const double import = Millis(t);
  TSpeciesCleanFilters f;
  f.MaxTokensChecked = true;
  f.MaxTokens = 3;
  f.StripNumericTokens = f.StripNonAlphaNumeric = f.StripText = f.StripByRegex = true;
  f.TextFilter = "sp.";
  f.RegexFilter = "^x";
  model.Species() = names;
  std::vector<int> rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) rows[static_cast<std::size_t>(i)] = i;
  TStringCleaner cleaner;
  t.restart();
  model.ApplyCleanFilters(f, rows, cleaner);
  const double clean = Millis(t);
  int col = 0, row = 0;
  t.restart();
  model.Search("species99999", true, col, row);
  const double search = Millis(t);

  double pyImport = -1, pyClean = -1;
  if (Spawn({"/usr/bin/python3", ORVA_SOURCE_DIR "/tests/peers/spclean_oracle.py", "--time", namesFile, mapFile, outFile})) {
    std::ifstream in(outFile);
    in >> pyImport >> pyClean;
  }
  Report("import of a 100,000-line mapping file", import, 1000.0);
  std::printf("%-58s %10.3f ms   (%zu keys not found)\n", "  the Python oracle's import", pyImport * 1000, missing.size());
  Report("all five filters on 100,000 rows", clean, 1000.0);
  std::printf("%-58s %10.3f ms\n", "  the Python oracle's cleaning", pyClean * 1000);
  std::printf("%-58s %10.3f ms\n", "search (a new term, all rows)", search);

  // The wizard's steps on a 10,000-leaf gene tree.
  const int genes = 10000, species = 500;
  std::mt19937_64 rng(5);
  TTreeList geneList, speciesList;
  for (int i = 0; i < genes; ++i) geneList.OTUNames.push_back("g" + std::to_string(i));
  for (int i = 0; i < species; ++i) speciesList.OTUNames.push_back("sp" + std::to_string(i));
  geneList.Add(RandomTopology(rng, genes, false));
  speciesList.Add(RandomTopology(rng, species, false));
  geneList.isRooted = speciesList.isRooted = true;
  TStringList map;
  for (int i = 0; i < genes; ++i) map.push_back("g" + std::to_string(i) + "=SP" + std::to_string(rng() % species));
  ApplySpeciesMap(geneList, map);
  speciesList.SetSpeciesNames(speciesList.OTUNames);
  t.restart();
  TSimpleTreeNodeArray geneNodes = NewTreeNodes(genes), speciesNodes = NewTreeNodes(species);
  LinkTreeNodes(geneNodes, geneList, true, genes);
  AssignLeafSpeciesNames(geneNodes, map, genes);
  LinkTreeNodes(speciesNodes, speciesList, false, species);
  const double links = Millis(t);
  t.restart();
  std::string msg;
  const bool ok = ValidateSpeciesTree(geneList, speciesList, msg);
  const double check = Millis(t);
  TSearchHere thread;
  TGeneDupsLaunch launch;
  t.restart();
  launch.GeneTrees = std::make_unique<TTreeList>();
  launch.GeneTrees->Assign(geneList);
  launch.SpeciesTrees = std::make_unique<TTreeList>();
  launch.SpeciesTrees->Assign(speciesList);
  launch.GeneNodes = std::move(geneNodes);
  launch.SpeciesNodes = std::move(speciesNodes);
  launch.GeneTreeRooted = launch.UsesSpeciesTree = true;
  SetUpGeneDupsThread(thread, launch, nullptr);
  const double assembly = Millis(t);
  t.restart();
  thread.Search();
  const double engine = Millis(t);
  std::printf("%-58s %10.3f ms\n", "links of both trees and the leaf species (10,000 genes)", links);
  std::printf("%-58s %10.3f ms   %s\n", "species-tree check", check, ok ? "passed" : msg.c_str());
  std::printf("%-58s %10.3f ms\n", "launch assembly (copies, thread set-up)", assembly);
  Report("the wizard's steps together", links + check + assembly, 100.0);
  std::printf("%-58s %10.3f ms\n", thread.IsSuccess ? "  the engine's reconciliation of the same tree" : "  the engine's search FAILED", engine);
  if (pyImport > 0)
    std::printf("ratios: import %.2f x the oracle's time, cleaning %.2f x; the steps %.2f x the engine's labelling\n",
                import / (pyImport * 1000), clean / (pyClean * 1000), (links + check + assembly) / engine);
  std::filesystem::remove_all(dir);
  return 0;
}
