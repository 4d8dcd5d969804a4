// The alignment explorer's files on 1,000 x 100,000 residues beside Biopython in the same run:
// saving and restoring the session, the FASTA, NEXUS and own-format exports and the import of a
// FASTA file as the explorer imports it, against Bio.SeqIO.write / SeqIO.parse (FASTA) and
// Bio.AlignIO.write (NEXUS) of the same data; and each operation's peak memory against the
// residues. Arguments: [SEQUENCES [SITES]].
#include <unistd.h>

#include <chrono>
#include <utility>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "bench/BenchMemory.h"
#include "bench/BenchSpawn.h"
#include "core/MRuntimeProgress.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignImport.h"
#include "ui/alignment/MAlignSession.h"

namespace orva {
namespace {

// The steady clock never steps back, so a system clock change during the work cannot distort the
// difference.
double Seconds(const std::function<void()>& work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The fixed seed repeats the same residues on each run of the same size, so figures from two runs
// can be compared. The five symbols are equally likely, so about one cell in five is a gap.
void FillGrid(TAlignGrid& grid, int rows, int sites) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> pick(0, 4);
  TSequenceList list;
  for (int r = 0; r < rows; ++r) {
    auto s = std::make_unique<TSequence>();
    s->SeqName = "sequence_" + std::to_string(r + 1);
    s->UntranslatedSeqData.resize(static_cast<size_t>(sites));
    // The bounds 0 and 4 are inclusive and match the five characters; 5 would pick the literal's
    // terminating null.
    for (char& c : s->UntranslatedSeqData) c = "ACGT-"[pick(rng)];
    list.Add(std::move(s));
  }
  grid.AddStandardNameColumns();
  grid.SetSequences(list);
}

// Takes the FASTA file to read, the stem of its output files and the file for its three times.
// Interpreter start and imports fall outside the timers, as does setting molecule_type, which
// Biopython's NEXUS writer needs. The order parse, fasta, nexus must match the order in which main
// reads them.
const char* kBiopython = R"(
import sys, time
from Bio import SeqIO, AlignIO
from Bio.Align import MultipleSeqAlignment
t = time.perf_counter()
records = list(SeqIO.parse(sys.argv[1], "fasta"))
parse = time.perf_counter() - t
t = time.perf_counter()
SeqIO.write(records, sys.argv[2] + ".fas", "fasta")
fasta = time.perf_counter() - t
for r in records:
    r.annotations["molecule_type"] = "DNA"
t = time.perf_counter()
AlignIO.write(MultipleSeqAlignment(records), sys.argv[2] + ".nex", "nexus")
nexus = time.perf_counter() - t
open(sys.argv[3], "w").write("%r %r %r" % (parse, fasta, nexus))
)";

}  // namespace
}  // namespace orva

int main(int argc, char** argv) {
  using namespace orva;
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int sites = argc > 2 ? std::atoi(argv[2]) : 100000;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("bench_alnfiles_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  auto file = [&](const char* name) { return (folder / name).string(); };
  // One byte per residue: 1,000 x 100,000 gives 100 MB. The cast comes before the multiplication,
  // so a large size cannot overflow int.
  const double mb = static_cast<double>(rows) * sites / 1e6;

  TAlignGrid grid;
  FillGrid(grid, rows, sites);
  grid.SetFillEnd(true);
  const TClustalWSessionSettings clustal;
  struct Row {
    const char* Name;
    double Ours, Peer, PeakMB;
  };
  std::vector<Row> table;
  // Keeps the faster of two timed runs and takes memory separately, so that measurement stays out
  // of the time. Work is therefore repeated and must give the same result each time. A Peer of -1
  // means no counterpart.
  auto measure = [&](const char* name, const std::function<void()>& work) {
    double best = 1e9;
    for (int k = 0; k < 2; ++k) best = std::min(best, Seconds(work));
    table.push_back({name, best, -1, PeakExtraMB(work)});
  };
  // With the progress object and its checks every 500 ms, as the window saves.
  measure("session save", [&] {
    TRuntimeProgress progress;
    SaveAlignSessionFile(file("s.qas"), grid, clustal, &progress);
  });
  // Reads the s.qas left by the save above, so the order of these two matters.
  measure("session restore", [&] {
    TAlignSessionContent content;
    ReadAlignSessionFile(file("s.qas"), content);
    TAlignGrid restored;
    restored.AddStandardNameColumns();
    restored.LoadSessionData(content.Grid);
  });
  measure("FASTA export", [&] { grid.SaveToFASTAFile(file("out.fas")); });
  measure("NEXUS export", [&] { grid.SaveToPAUPFile(file("out.nexus")); });
  measure("own export", [&] { grid.SaveToOrvaFile(file("out.orv")); });
  // Needs out.fas from the FASTA export. The time covers filling a new grid as well as parsing.
  measure("FASTA import", [&] {
    std::unique_ptr<TSequenceList> list = ReadForeignSequenceFile(file("out.fas"));
    TAlignGrid imported;
    imported.AddStandardNameColumns();
    imported.SetSequences(std::move(*list));
  });

  // Biopython on the FASTA we wrote: parse, write FASTA, write NEXUS.
  std::ofstream(file("bio.py")) << kBiopython;
  // These stay negative if Python fails, and the table then shows dashes.
  double parse = -1, fasta = -1, nexus = -1;
  if (Spawn({"/usr/bin/python3", file("bio.py"), file("out.fas"), file("bio"), file("bio.txt")}))
    std::ifstream(file("bio.txt")) >> parse >> fasta >> nexus;
  // Rows are matched by label, so a name changed in measure must change here too.
  for (Row& r : table) {
    const std::string n = r.Name;
    if (n == "FASTA export") r.Peer = fasta;
    if (n == "NEXUS export") r.Peer = nexus;
    if (n == "FASTA import") r.Peer = parse;
  }
  std::printf("%d x %d residues (%.0f MB)\n%-16s %9s %9s %7s %12s\n", rows, sites, mb, "operation", "ours s",
              "Bio s", "ratio", "peak/resid.");
  for (const Row& r : table) {
    // Below 1 means ORVA is faster: 0.5 s against 2 s prints 0.25.
    if (r.Peer > 0)
      std::printf("%-16s %9.3f %9.3f %7.2f %12.2f\n", r.Name, r.Ours, r.Peer, r.Ours / r.Peer, r.PeakMB / mb);
    else
      std::printf("%-16s %9.3f %9s %7s %12.2f\n", r.Name, r.Ours, "-", "-", r.PeakMB / mb);
  }
  std::printf("goals: session save and restore < 1 s; exports and import ratio <= 1; peak <= 2 x the residues\n");
  std::filesystem::remove_all(folder);
  return 0;
}
