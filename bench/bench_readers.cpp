// The data road as a user meets it, each step a whole process with its peak memory (best of 3,
// peers in the same run): opening an alignment (orva_run read: the program's opening path, the
// data printed as FASTA to /dev/null) beside Biopython's reading of the same file into records,
// EMBOSS seqret and `cat` (the disk's limit); and the K2P matrix of 2,000 x 5,000 sites
// (orva_run distance: read, prepare, pairs, print) on one thread and on eight.
//
//   FASTA 1,000 x 100,000 (60 residues a line)   Biopython SeqIO, seqret, cat
//   FASTA 10,000 x 10,000                        Biopython SeqIO, cat
//   PHYLIP 10,000 x 10,000 (sequential)          Biopython AlignIO "phylip", cat
//   NEXUS 10,000 x 10,000 (the same alignment)   Biopython AlignIO "nexus", cat
//   own format 10,000 x 10,000 (the same)        Biopython SeqIO reading its FASTA copy, cat
//   K2P 2,000 x 5,000, 1 and 8 threads
//   NJ 2,000 and 5,000 taxa from an own-format matrix     R ape nj at 2,000 (reading the same file)
//   UPGMA 2,000 and 5,000 taxa                            R phangorn upgma at 2,000
//   NJ and UPGMA of 3,500 taxa from a matrix file         quicktree on the same values as a PHYLIP
//                                                         matrix (its time and peak memory)
//   NJ of 2,000 taxa from a star-like matrix file         quicktree likewise
//   FASTA 2,000 x 50,000, one thread                      seqret, Biopython SeqIO
//   interleaved PHYLIP 2,000 x 50,000, one thread         Biopython AlignIO "phylip", and our FASTA
//                                                         reader on the same alignment
//   XLSX export of 1,000 x 10,000 (orva_run export)       Python xlsxwriter in constant-memory mode
//                                                         (reading the FASTA file, one residue a cell)
//
// The files are written once into the temporary folder (about 500 MB) and kept for later runs.
// A figure is the best of 3 runs, or of one run where that takes over 20 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSpawn.h"

#include <sched.h>

namespace orva {
namespace {

std::string TempPath(const std::string& name) { return (std::filesystem::temp_directory_path() / name).string(); }

// Taxa related to one random ancestor: about 5 % of the sites changed (transitions preferred) or
// gapped per taxon, so the residues look like an alignment.
std::vector<std::string> Alignment(int taxa, int sites, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> base(0, 3), site(0, sites - 1), kind(0, 9);
  std::string ancestor(static_cast<size_t>(sites), 'A');
  for (char& c : ancestor) c = "ACGT"[base(rng)];
  auto partner = [](char c) { return c == 'A' ? 'G' : c == 'G' ? 'A' : c == 'C' ? 'T' : c == 'T' ? 'C' : c; };
  std::vector<std::string> seqs(static_cast<size_t>(taxa), ancestor);
  for (std::string& s : seqs)
    for (int k = 0; k < sites / 20; ++k) {
      char& c = s[static_cast<size_t>(site(rng))];
      const int r = kind(rng);
      c = r < 6 ? partner(c) : r < 9 ? "ACGT"[base(rng)] : '-';
    }
  return seqs;
}

const std::string& FastaFile(int taxa, int sites, int width) {
  static std::map<std::string, std::string> made;
  const std::string name = "orva_bench_readers_" + std::to_string(taxa) + "x" + std::to_string(sites) + ".fas";
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  const std::string path = TempPath(name);
  if (!std::filesystem::exists(path)) {
    const auto seqs = Alignment(taxa, sites, static_cast<unsigned>(taxa * 7 + sites));
    std::ofstream out(path + ".part", std::ios::binary);
    for (size_t i = 0; i < seqs.size(); ++i) {
      out << ">taxon_" << i + 1 << '\n';
      for (size_t p = 0; p < seqs[i].size(); p += static_cast<size_t>(width))
        out.write(seqs[i].data() + p, static_cast<std::streamsize>(std::min<size_t>(static_cast<size_t>(width), seqs[i].size() - p)))
            << '\n';
    }
    out.close();
    std::filesystem::rename(path + ".part", path);
  }
  return made[name] = path;
}

const std::string& PhylipFile(int taxa, int sites) {
  static const std::string path = [&] {
    const std::string p = TempPath("orva_bench_readers_" + std::to_string(taxa) + "x" + std::to_string(sites) + ".phy");
    if (!std::filesystem::exists(p)) {
      const auto seqs = Alignment(taxa, sites, 11u);
      std::ofstream out(p + ".part", std::ios::binary);
      out << taxa << ' ' << sites << '\n';
      char name[32];
      for (size_t i = 0; i < seqs.size(); ++i) {
        std::snprintf(name, sizeof name, "t%-9zu", i + 1);  // strict layout: names padded to 10
        out << name << seqs[i] << '\n';
      }
      out.close();
      std::filesystem::rename(p + ".part", p);
    }
    return p;
  }();
  return path;
}

// The PHYLIP file's alignment written as NEXUS (one row a taxon) or in the own format (a name
// line, then the residues).
const std::string& SameAlignmentFile(const std::string& extension) {
  static std::map<std::string, std::string> made;
  auto it = made.find(extension);
  if (it != made.end()) return it->second;
  const std::string path = TempPath("orva_bench_readers_10000x10000" + extension);
  if (!std::filesystem::exists(path)) {
    const auto seqs = Alignment(10000, 10000, 11u);
    std::ofstream out(path + ".part", std::ios::binary);
    if (extension == ".nex")
      out << "#NEXUS\nbegin data;\ndimensions ntax=" << seqs.size() << " nchar=" << seqs[0].size()
          << ";\nformat datatype=dna missing=? gap=-;\nmatrix\n";
    else
      out << "#orva\n!Title bench;\n!Format DataType=DNA Indel=-;\n";
    for (size_t i = 0; i < seqs.size(); ++i) {
      if (extension == ".nex") out << 't' << i + 1 << ' ' << seqs[i] << '\n';
      else out << "#t" << i + 1 << '\n' << seqs[i] << '\n';
    }
    if (extension == ".nex") out << ";\nend;\n";
    out.close();
    std::filesystem::rename(path + ".part", path);
  }
  return made[extension] = path;
}

struct TBest {
  double Seconds = -1;
  double PeakMB = 0;
};

// Best of 3 runs (time and peak memory of the best run); a run of over 20 s is not repeated.
TBest BestOf3(const std::vector<std::string>& args) {
  TBest best;
  const std::string memFile = TempPath("orva_bench_readers.mem");
  for (int k = 0; k < 3; ++k) {
    const TMeasuredRun r = SpawnMeasured(args, memFile);
    if (r.Seconds < 0) return {};
    if (best.Seconds < 0 || r.Seconds < best.Seconds) best = {r.Seconds, static_cast<double>(r.MaxRssKB) / 1024.0};
    if (r.Seconds > 20) break;
  }
  return best;
}

// A lower-left own-format distance matrix of N taxa: distances along a line plus a hashed
// jitter, so the pairs are distinct and tree-like enough (6 decimals). With Star the taxa hang
// off one centre, each at its own length (the distance their sum plus a little noise), as in
// samples of one population: the values neighbour-joining compares lie close together.
const std::string& MatrixFile(int n, bool star = false) {
  static std::map<int, std::string> made;
  const int key = 2 * n + (star ? 1 : 0);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  const std::string path =
      TempPath("orva_bench_readers_matrix_" + std::to_string(n) + (star ? "_star" : "") + ".orv");
  if (!std::filesystem::exists(path)) {
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> pos(0, 1), jitter(0, 0.05), tip(0.04, 0.06), noise(0, 0.01);
    std::vector<double> x(static_cast<size_t>(n));
    for (double& v : x) v = star ? tip(rng) : pos(rng);
    std::ofstream out(path + ".part", std::ios::binary);
    out << "#orva\n!Title matrix;\n!Format DataType=Distance DataFormat=LowerLeft NTaxa=" << n << ";\n";
    for (int i = 0; i < n; ++i) out << "#t" << i + 1 << '\n';
    char buf[32];
    for (int i = 1; i < n; ++i) {
      std::string line;
      for (int j = 0; j < i; ++j) {
        const double xi = x[static_cast<size_t>(i)], xj = x[static_cast<size_t>(j)];
        std::snprintf(buf, sizeof buf, j ? " %.6f" : "%.6f", star ? xi + xj + noise(rng) : std::abs(xi - xj) + 0.05 + jitter(rng));
        line += buf;
      }
      out << line << '\n';
    }
    out.close();
    std::filesystem::rename(path + ".part", path);
  }
  return made[key] = path;
}

// The own-format matrix of N taxa as the square PHYLIP matrix quicktree reads (the same numbers as
// text; names padded to 10).
const std::string& PhylipMatrixFile(int n, bool star = false) {
  static std::map<int, std::string> made;
  const int key = 2 * n + (star ? 1 : 0);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  const std::string path =
      TempPath("orva_bench_readers_matrix_" + std::to_string(n) + (star ? "_star" : "") + ".phy");
  if (!std::filesystem::exists(path)) {
    std::ifstream in(MatrixFile(n, star));
    std::vector<std::vector<std::string>> lower(static_cast<size_t>(n));
    std::string line;
    int row = 1;
    while (std::getline(in, line) && row < n) {
      if (line.empty() || line[0] == '#' || line[0] == '!') continue;
      std::vector<std::string>& cells = lower[static_cast<size_t>(row++)];
      for (size_t p = 0; p < line.size();) {
        const size_t q = std::min(line.find(' ', p), line.size());
        cells.push_back(line.substr(p, q - p));
        p = q + 1;
      }
    }
    std::ofstream out(path + ".part", std::ios::binary);
    out << n << '\n';
    char name[16];
    for (int i = 0; i < n; ++i) {
      std::snprintf(name, sizeof name, "t%-9d", i + 1);
      out << name;
      for (int j = 0; j < n; ++j)
        out << ' ' << (i == j ? std::string("0.000000") : i > j ? lower[static_cast<size_t>(i)][static_cast<size_t>(j)] : lower[static_cast<size_t>(j)][static_cast<size_t>(i)]);
      out << '\n';
    }
    out.close();
    std::filesystem::rename(path + ".part", path);
  }
  return made[key] = path;
}

// The alignment of FastaFile(taxa, sites, ...) as interleaved PHYLIP: blocks of 60 residues, the
// names (padded to 10) in the first block only, a blank line between blocks.
const std::string& InterleavedPhylipFile(int taxa, int sites) {
  static std::map<std::string, std::string> made;
  const std::string name = "orva_bench_readers_" + std::to_string(taxa) + "x" + std::to_string(sites) + "_interleaved.phy";
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  const std::string path = TempPath(name);
  if (!std::filesystem::exists(path)) {
    const auto seqs = Alignment(taxa, sites, static_cast<unsigned>(taxa * 7 + sites));
    std::ofstream out(path + ".part", std::ios::binary);
    out << taxa << ' ' << sites << '\n';
    char label[32];
    for (size_t p = 0; p < static_cast<size_t>(sites); p += 60) {
      if (p > 0) out << '\n';
      for (size_t i = 0; i < seqs.size(); ++i) {
        if (p == 0) {
          std::snprintf(label, sizeof label, "t%-9zu", i + 1);
          out << label;
        }
        out.write(seqs[i].data() + p, static_cast<std::streamsize>(std::min<size_t>(60, seqs[i].size() - p))) << '\n';
      }
    }
    out.close();
    std::filesystem::rename(path + ".part", path);
  }
  return made[name] = path;
}

// R reading the same file into a named symmetric matrix, then CALL on it (m).
std::vector<std::string> RTree(const std::string& file, const std::string& call) {
  return {"Rscript", "--vanilla", "-e",
          "suppressMessages({library(ape); library(phangorn)})\n"
          "L <- readLines('" + file + "')\nnames <- sub('^#', '', L[grepl('^#t', L)])\n"
          "rows <- L[!grepl('^[#!]', L)]\nn <- length(names)\nm <- matrix(0, n, n, dimnames = list(names, names))\n"
          "for (i in seq_along(rows)) m[i + 1, 1:i] <- as.numeric(strsplit(rows[i], ' ', fixed = TRUE)[[1]])\n"
          "m <- m + t(m)\ntree <- " + call + "\n"};
}

std::vector<std::string> Python(const std::string& code) { return {"/usr/bin/python3", "-c", code}; }

struct TRow {
  std::string Name;
  std::vector<std::pair<std::string, TBest>> Figures;  // ours first
  double ResidueMB = 0;  // when set, our peak memory is printed over the residues too
};
std::vector<TRow>& Rows() {
  static std::vector<TRow> rows;
  return rows;
}

void Report(benchmark::State& state, TRow row) {
  for (const auto& [who, f] : row.Figures) {
    state.counters[who + "_s"] = f.Seconds;
    state.counters[who + "_MB"] = f.PeakMB;
  }
  state.SetIterationTime(std::max(row.Figures.front().second.Seconds, 1e-9));
  Rows().push_back(std::move(row));
}

void RunReader(benchmark::State& state, const std::string& title, const std::string& file,
               const std::vector<std::pair<std::string, std::vector<std::string>>>& peers) {
  for (auto _ : state) {
    TRow row{title, {}};
    row.Figures.emplace_back("orva", BestOf3({ORVA_RUN_PATH, "read", file}));
    if (row.Figures.back().second.Seconds < 0) {
      state.SkipWithError("orva_run read failed");
      break;
    }
    for (const auto& [who, args] : peers) row.Figures.emplace_back(who, BestOf3(args));
    Report(state, std::move(row));
  }
}

std::vector<std::string> BiopythonFasta(const std::string& file) {
  return Python("from Bio import SeqIO\nrecords = list(SeqIO.parse('" + file + "', 'fasta'))");
}

void BM_ReadFasta1000x100000(benchmark::State& state) {
  const std::string& f = FastaFile(1000, 100000, 60);
  RunReader(state, "FASTA 1,000 x 100,000", f,
            {{"biopython", BiopythonFasta(f)},
             {"seqret", {"seqret", "-sequence", f, "-outseq", "/dev/null", "-auto"}},
             {"cat", {"cat", f}}});
}

void BM_ReadFasta10000x10000(benchmark::State& state) {
  const std::string& f = FastaFile(10000, 10000, 60);
  RunReader(state, "FASTA 10,000 x 10,000", f, {{"biopython", BiopythonFasta(f)}, {"cat", {"cat", f}}});
}

void BM_ReadPhylip10000x10000(benchmark::State& state) {
  const std::string& f = PhylipFile(10000, 10000);
  RunReader(state, "PHYLIP 10,000 x 10,000", f,
            {{"biopython", Python("from Bio import AlignIO\nalignment = AlignIO.read('" + f + "', 'phylip')")},
             {"cat", {"cat", f}}});
}

void BM_ReadNexus10000x10000(benchmark::State& state) {
  const std::string& f = SameAlignmentFile(".nex");
  RunReader(state, "NEXUS 10,000 x 10,000", f,
            {{"biopython", Python("from Bio import AlignIO\nalignment = AlignIO.read('" + f + "', 'nexus')")},
             {"cat", {"cat", f}}});
}

// Biopython has no reader of the own format: its FASTA reader on the same residues stands in.
void BM_ReadOwnFormat10000x10000(benchmark::State& state) {
  const std::string& f = SameAlignmentFile(".orv");
  const std::string fasta = TempPath("orva_bench_readers_10000x10000_same.fas");
  if (!std::filesystem::exists(fasta)) {
    std::ofstream out(fasta + ".part", std::ios::binary);
    const auto seqs = Alignment(10000, 10000, 11u);
    for (size_t i = 0; i < seqs.size(); ++i) out << ">t" << i + 1 << '\n' << seqs[i] << '\n';
    out.close();
    std::filesystem::rename(fasta + ".part", fasta);
  }
  RunReader(state, "own format 10,000 x 10,000", f, {{"biopython", BiopythonFasta(fasta)}, {"cat", {"cat", f}}});
}

void BM_K2PMatrix2000x5000(benchmark::State& state) {
  const std::string& f = FastaFile(2000, 5000, 5000);
  auto distance = [&](int threads) {
    return BestOf3({ORVA_RUN_PATH, "distance", f, "Model/Method=Kimura 2-parameter model",
                    "Number of Threads=" + std::to_string(threads)});
  };
  for (auto _ : state) {
    TRow row{"K2P 2,000 x 5,000", {}};
    row.Figures.emplace_back("orva_8_threads", distance(8));
    row.Figures.emplace_back("orva_1_thread", distance(1));
    if (row.Figures[0].second.Seconds < 0 || row.Figures[1].second.Seconds < 0) {
      state.SkipWithError("orva_run distance failed");
      break;
    }
    Report(state, std::move(row));
  }
}

// The whole distance-tree run as the program makes it: the matrix opened, the tree built, its
// Newick line printed; R's peer reads the file too.
void RunTreeRow(benchmark::State& state, const std::string& title, int n, const std::string& method,
                const std::string& who, const std::string& call) {
  const std::string& f = MatrixFile(n);
  for (auto _ : state) {
    TRow row{title, {}};
    row.Figures.emplace_back("orva", BestOf3({ORVA_RUN_PATH, "tree", f, "Statistical Method=" + method}));
    if (row.Figures.back().second.Seconds < 0) {
      state.SkipWithError("orva_run tree failed");
      break;
    }
    if (!who.empty()) row.Figures.emplace_back(who, BestOf3(RTree(f, call)));
    Report(state, std::move(row));
  }
}

void BM_NJ2000(benchmark::State& state) { RunTreeRow(state, "NJ 2,000 taxa", 2000, "Neighbor-joining", "ape_nj", "nj(m)"); }
void BM_NJ5000(benchmark::State& state) { RunTreeRow(state, "NJ 5,000 taxa", 5000, "Neighbor-joining", "", ""); }
void BM_UPGMA2000(benchmark::State& state) {
  RunTreeRow(state, "UPGMA 2,000 taxa", 2000, "UPGMA", "phangorn_upgma", "upgma(as.dist(m))");
}
void BM_UPGMA5000(benchmark::State& state) { RunTreeRow(state, "UPGMA 5,000 taxa", 5000, "UPGMA", "", ""); }

// The distance trees beside quicktree, which keeps one lower triangle of the matrix; the rows
// print our peak memory over quicktree's too.
void RunQuicktreeRow(benchmark::State& state, const std::string& title, int n, const std::string& method, bool upgma,
                     bool star = false) {
  const std::string& f = MatrixFile(n, star);
  const std::string& phy = PhylipMatrixFile(n, star);
  for (auto _ : state) {
    TRow row{title, {}};
    row.Figures.emplace_back("orva", BestOf3({ORVA_RUN_PATH, "tree", f, "Statistical Method=" + method}));
    if (row.Figures.back().second.Seconds < 0) {
      state.SkipWithError("orva_run tree failed");
      break;
    }
    std::vector<std::string> peer = {"quicktree", "-in", "m", "-out", "t"};
    if (upgma) peer.push_back("-upgma");
    peer.push_back(phy);
    row.Figures.emplace_back("quicktree", BestOf3(peer));
    Report(state, std::move(row));
  }
}

void BM_NJ3500Quicktree(benchmark::State& state) { RunQuicktreeRow(state, "NJ 3,500 taxa", 3500, "Neighbor-joining", false); }
void BM_UPGMA3500Quicktree(benchmark::State& state) { RunQuicktreeRow(state, "UPGMA 3,500 taxa", 3500, "UPGMA", true); }
void BM_NJ2000StarQuicktree(benchmark::State& state) {
  RunQuicktreeRow(state, "NJ 2,000 taxa, star", 2000, "Neighbor-joining", false, true);
}

// The one-thread readers of 2,000 x 50,000 (ours held to one core, which sets its thread count):
// FASTA beside seqret and Biopython, interleaved PHYLIP beside Biopython and our FASTA reader on the
// same alignment. The core is the first of those the benchmark may run on.
std::string OneCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) return std::to_string(c);
  return "0";
}

void BM_ReadFasta2000x50000OneThread(benchmark::State& state) {
  const std::string& f = FastaFile(2000, 50000, 60);
  for (auto _ : state) {
    TRow row{"FASTA 2,000 x 50,000", {}, 2000.0 * 50000 / (1 << 20)};
    row.Figures.emplace_back("orva_1_thread", BestOf3({"taskset", "-c", OneCore(), ORVA_RUN_PATH, "read", f}));
    if (row.Figures.back().second.Seconds < 0) {
      state.SkipWithError("orva_run read failed");
      break;
    }
    row.Figures.emplace_back("seqret", BestOf3({"seqret", "-sequence", f, "-outseq", "/dev/null", "-auto"}));
    row.Figures.emplace_back("biopython", BestOf3(BiopythonFasta(f)));
    Report(state, std::move(row));
  }
}

void BM_ReadInterleavedPhylip2000x50000OneThread(benchmark::State& state) {
  const std::string& f = InterleavedPhylipFile(2000, 50000);
  const std::string& fasta = FastaFile(2000, 50000, 60);
  for (auto _ : state) {
    TRow row{"PHYLIP int. 2,000 x 50,000", {}, 2000.0 * 50000 / (1 << 20)};
    row.Figures.emplace_back("orva_1_thread", BestOf3({"taskset", "-c", OneCore(), ORVA_RUN_PATH, "read", f, "--interleaved"}));
    if (row.Figures.back().second.Seconds < 0) {
      state.SkipWithError("orva_run read failed");
      break;
    }
    row.Figures.emplace_back("biopython", BestOf3(Python("from Bio import AlignIO\nalignment = AlignIO.read('" + f + "', 'phylip')")));
    row.Figures.emplace_back("orva_fasta", BestOf3({"taskset", "-c", OneCore(), ORVA_RUN_PATH, "read", fasta}));
    Report(state, std::move(row));
  }
}

// The alignment export to XLSX (one residue a cell, the names in column A) beside xlsxwriter
// writing the same cells in constant-memory mode from the same FASTA file.
void BM_ExportXlsx1000x10000(benchmark::State& state) {
  const std::string& f = FastaFile(1000, 10000, 60);
  const std::string out = TempPath("orva_bench_readers_export.xlsx");
  const std::string peer =
      "import xlsxwriter\nnames, seqs = [], []\n"
      "for line in open('" + f + "'):\n"
      "    line = line.rstrip('\\n')\n"
      "    if line.startswith('>'):\n        names.append(line[1:]); seqs.append([])\n"
      "    else:\n        seqs[-1].append(line)\n"
      "wb = xlsxwriter.Workbook('" + out + "', {'constant_memory': True})\nws = wb.add_worksheet('Sequence Data')\n"
      "for r, (name, parts) in enumerate(zip(names, seqs)):\n"
      "    ws.write_string(r, 0, name)\n"
      "    for c, ch in enumerate(''.join(parts), 1):\n        ws.write_string(r, c, ch)\n"
      "wb.close()\n";
  for (auto _ : state) {
    TRow row{"XLSX export 1,000 x 10,000", {}};
    row.Figures.emplace_back("orva", BestOf3({ORVA_RUN_PATH, "export", f, "Excel Workbook (.xlsx 2007+)", out}));
    if (row.Figures.back().second.Seconds < 0) {
      state.SkipWithError("orva_run export failed");
      break;
    }
    row.Figures.emplace_back("xlsxwriter", BestOf3(Python(peer)));
    Report(state, std::move(row));
  }
  std::remove(out.c_str());
}

BENCHMARK(BM_ReadFasta1000x100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ReadFasta10000x10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ReadPhylip10000x10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ReadNexus10000x10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ReadOwnFormat10000x10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_K2PMatrix2000x5000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_NJ2000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_NJ5000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_UPGMA2000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_UPGMA5000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ExportXlsx1000x10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_NJ3500Quicktree)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_UPGMA3500Quicktree)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_NJ2000StarQuicktree)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ReadFasta2000x50000OneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ReadInterleavedPhylip2000x50000OneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// One line per row: ours, then each peer with the ratio peer time / our time (above 1: we are
// faster) and the peak memory.
void PrintRows() {
  for (const TRow& row : Rows()) {
    const TBest& ours = row.Figures.front().second;
    std::printf("%-24s %-15s %7.3f s %7.1f MB", row.Name.c_str(), row.Figures.front().first.c_str(), ours.Seconds,
                ours.PeakMB);
    for (size_t k = 1; k < row.Figures.size(); ++k) {
      const auto& [who, f] = row.Figures[k];
      if (f.Seconds < 0) std::printf(" | %s failed", who.c_str());
      else
        std::printf(" | %s %.3f s %.1f MB (x%.2f, memory ours/theirs %.2f)", who.c_str(), f.Seconds, f.PeakMB,
                    f.Seconds / ours.Seconds, ours.PeakMB / std::max(f.PeakMB, 1e-9));
    }
    if (row.ResidueMB > 0) std::printf(" | memory ours/residues %.2f", ours.PeakMB / row.ResidueMB);
    std::printf("\n");
  }
}

}  // namespace
}  // namespace orva

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  orva::PrintRows();
  return 0;
}
