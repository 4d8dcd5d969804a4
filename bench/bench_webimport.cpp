// The web import's costs beside Biopython in the same run: recognising and reading a 10 MB
// GenBank text of 2,000 records and a 50 MB FASTA text of 10,000 x 5,000 residues, as a page's
// text reaches Add To Alignment (the lines of the trimmed text, CheckSequences, then the reading
// that appends every sequence), against Bio.SeqIO.parse of the same files; and the import's peak
// memory against the text's size.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "bench/BenchSpawn.h"
#include "core/IHtmlOptionsDialog.h"
#include "core/MTextFile.h"
#include "dispatch/IAlignExplorerImport.h"
#include "dispatch/MBrowserImportController.h"

namespace orva {
namespace {

// The explorer side: counts what arrives and keeps it, as the grid would.
class TKeepingExplorer final : public IAlignExplorerImport {
 public:
  void EnsureExplorer() override {}
  bool IsAligning() const override { return false; }
  bool ShowsTranslatedPage() const override { return false; }
  void ShowDnaPage() override {}
  // True until the first AppendSequence, then false, so an import sees the grid change state as it
  // would in a real explorer.
  bool GridIsEmpty() const override { return Kept.empty(); }
  bool GridIsDNA() const override { return true; }
  void SetGridIsDNA(bool) override {}
  // Takes ownership and keeps every sequence alive until the explorer is destroyed, so their
  // memory counts as it would in a filled grid.
  void AppendSequence(std::unique_ptr<TSequence> seq) override { Kept.push_back(std::move(seq)); }
  void ShowAndRefresh() override {}
  std::vector<std::unique_ptr<TSequence>> Kept;
};

// The name page answered at once with empty choices.
class TAnsweringPage final : public IHtmlOptionsDialog {
 public:
  void Reset() override {}
  void HideDialog() override {}
  void SetOnDialogClosed(TDialogCallback) override {}
  void AddCallbacks(TDialogCallback, TDialogCallback) override {}
  void SetShowWaitOnActivate(bool) override {}
  // The reply is called before this method returns, so no event loop is needed. Its name is the
  // request's name with "-complete" appended, followed by seven fixed argument strings.
  void LoadOptionsDialog(const THtmlOptionsPage& page, THtmlOptionsReply onReply) override {
    onReply(TProcessMessage::FromStrings(page.RequestName + "-complete",
                                         {"species", "strain", "empty", "empty", "true", "x", "first"}));
  }
};

// Draws n letters from the first size characters of alphabet. The distribution includes both ends,
// hence size - 1, and size must not exceed the alphabet's length. The caller's generator moves on,
// so successive calls give different sequences while a fixed seed repeats the whole file.
std::string Residues(size_t n, std::mt19937& rng, const char* alphabet, int size) {
  std::uniform_int_distribution<int> pick(0, size - 1);
  std::string s(n, 'A');
  for (char& c : s) c = alphabet[pick(rng)];
  return s;
}

void WriteFasta(const std::string& path) {
  std::mt19937 rng(7);
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < 10000; ++i) {
    const std::string s = Residues(5000, rng, "ACGT", 4);
    out << ">sequence_" << i << " sample " << i << "\n";
    // 5,000 residues make 84 lines: 83 full ones hold 4,980 and the last holds 20, because substr
    // stops at the end of the string.
    for (size_t p = 0; p < s.size(); p += 60) out << s.substr(p, 60) << "\n";
  }
}

void WriteGenBank(const std::string& path) {
  std::mt19937 rng(11);
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < 2000; ++i) {
    const std::string s = Residues(4300, rng, "acgt", 4);
    out << "LOCUS       AB" << 100000 + i << "               4300 bp    DNA     linear   VRT 01-JAN-2000\n"
        << "DEFINITION  Apodemus sylvaticus isolate " << i << " cytochrome b gene, partial cds.\n"
        << "ACCESSION   AB" << 100000 + i << "\nVERSION     AB" << 100000 + i << ".1  GI:" << 5000 + i << "\n"
        << "KEYWORDS    .\nSOURCE      Apodemus sylvaticus\n  ORGANISM  Apodemus sylvaticus\n"
        << "FEATURES             Location/Qualifiers\n     source          1..4300\n"
        << "                     /organism=\"Apodemus sylvaticus\"\n                     /strain=\"S" << i << "\"\n"
        << "     gene            1..4300\n                     /gene=\"cytb\"\nORIGIN\n";
    // Each ORIGIN line carries the 1-based position of its first residue and up to six blocks of
    // ten. For 4,300 residues there are 72 lines; the last is numbered 4261 and has four blocks.
    for (size_t p = 0; p < s.size(); p += 60) {
      char pos[16];
      std::snprintf(pos, sizeof pos, "%9zu", p + 1);
      out << pos;
      for (size_t b = p; b < std::min(s.size(), p + 60); b += 10) out << ' ' << s.substr(b, 10);
      out << "\n";
    }
    out << "//\n";
  }
}

// Times one import from reading the file to the last appended sequence and returns seconds; count
// receives the number of sequences kept. The returned value is computed before the locals are
// destroyed, so freeing the kept sequences is not timed.
double ImportSeconds(const std::string& path, size_t& count) {
  const auto t0 = std::chrono::steady_clock::now();
  std::string text;
  ReadTextFile(path, text);
  TStringList lines = SplitLines(Trim(text));
  // clear() alone keeps the capacity; shrink_to_fit asks for the buffer back, so that the whole
  // text need not stay in memory beside its lines during the import.
  text.clear();
  text.shrink_to_fit();
  TKeepingExplorer explorer;
  TAnsweringPage page;
  // The installed pointers refer to objects on this stack frame, so the previous ones are put back
  // below before the function returns.
  IAlignExplorerImport* previousExplorer = SetAlignExplorerImport(&explorer);
  IHtmlOptionsDialog* previousPage = SetHtmlOptionsDialog(&page);
  auto controller = std::make_shared<TBrowserImportController>();
  // When the check declines the lines nothing is appended, and the table then shows 0 sequences
  // for that text.
  if (controller->CheckSequences(lines)) controller->ImportToAlignmentExplorer(lines);
  count = explorer.Kept.size();
  SetHtmlOptionsDialog(previousPage);
  SetAlignExplorerImport(previousExplorer);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The clock starts after the imports, so interpreter start and module loading are left out. The
// generator counts records without keeping them, and the time goes to the file named by the third
// argument.
const char* kBiopythonTimer = R"(
import sys, time
from Bio import SeqIO
t = time.perf_counter()
n = sum(1 for _ in SeqIO.parse(sys.argv[1], sys.argv[2]))
open(sys.argv[3], "w").write(str(time.perf_counter() - t))
)";

}  // namespace
}  // namespace orva

int main(int argc, char** argv) {
  using namespace orva;
  const std::string runner = argc > 1 ? argv[1] : "";
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("bench_webimport_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string fasta = (folder / "big.fasta").string(), genbank = (folder / "big.gb").string();
  const std::string script = (folder / "timer.py").string(), timing = (folder / "timing.txt").string();
  WriteFasta(fasta);
  WriteGenBank(genbank);
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(script) << kBiopythonTimer;
  std::printf("%-10s %8s %10s %10s %8s %12s\n", "text", "MB", "ours s", "Bio s", "ratio", "peak/text");
  for (const auto& [path, format] : {std::pair{genbank, "genbank"}, std::pair{fasta, "fasta"}}) {
    const double mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    // Both start at a value any real run beats. If no Python run succeeds, bio keeps 1e9 and the
    // printed ratio is close to 0.
    double best = 1e9, bio = 1e9;
    size_t count = 0;
    // The smallest of three runs counts for each side, which reduces the influence of other load
    // on the machine.
    for (int run = 0; run < 3; ++run) {
      best = std::min(best, ImportSeconds(path, count));
      if (Spawn({"/usr/bin/python3", script, path, format, timing})) {
        double s = 0;
        std::ifstream(timing) >> s;
        bio = std::min(bio, s);
      }
    }
    // The peak of a whole import in a process of its own (the runner's webimport, output dropped).
    double peak = 0;
    if (!runner.empty()) {
      const TMeasuredRun r = SpawnMeasured({runner, "webimport", path}, (folder / "mem.txt").string());
      // The resident size is brought from KB to the same decimal megabytes as mb: 150,000 KB is
      // 153.6 MB, which for a 51.2 MB text gives 3.0. Without a runner, or with negative Seconds,
      // the column shows 0.
      if (r.Seconds >= 0) peak = static_cast<double>(r.MaxRssKB) * 1024 / 1e6 / mb;
    }
    std::printf("%-10s %8.1f %10.3f %10.3f %8.2f %12.2f   (%zu sequences)\n", format, mb, best, bio, best / bio, peak,
                count);
  }
  std::printf("goal: ratio <= 1 (no slower than Biopython), peak memory <= 3 x the text\n");
  std::filesystem::remove_all(folder);
  return 0;
}
