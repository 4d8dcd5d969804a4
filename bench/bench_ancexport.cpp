// The tree explorer's largest ancestral exports beside python3-xlsxwriter writing the same cells:
// 500 taxa x 10,000 sites simulated in R (phangorn's simSeq on a random tree, JC), the most
// probable sequences (export 1) and the changes list (export 4) written to XLSX by orva_run
// ancexport (the tree fitted, every node's states read, the workbook built and saved), and
// xlsxwriter writing the cells of the same exports (read from their CSV form) with the same
// fills. Wall time and peak memory by /usr/bin/time; the cell data is the CSV form's size.
// Needs Rscript with phangorn and python3-xlsxwriter; a missing peer is reported and skipped.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSpawn.h"

namespace {
using orva::Spawn;
using orva::SpawnMeasured;
using orva::TMeasuredRun;
namespace fs = std::filesystem;

const char* const kPrep = R"(
suppressMessages({library(ape); library(phangorn)})
set.seed(7)
t <- rtree(500, rooted = FALSE, br = function(n) runif(n, 0.005, 0.08))
d <- simSeq(t, l = 10000)
write.phyDat(d, "big.fasta", format = "fasta")
write.tree(t, "big.nwk")
)";

// The rows of a CSV file written with xlsxwriter; cells that hold an arrow or a single letter
// get a fill, as ours do, so both write styled cells.
const char* const kXlsxWriter = R"(
import csv, sys, time, xlsxwriter
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))
start = time.time()
wb = xlsxwriter.Workbook(sys.argv[2], {"constant_memory": True})
ws = wb.add_worksheet("Sheet")
fill = wb.add_format({"bg_color": "#FFFF00"})
for r, row in enumerate(rows):
    for c, v in enumerate(row):
        if v == "":
            continue
        try:
            ws.write_number(r, c, float(v))
        except ValueError:
            ws.write_string(r, c, v, fill if len(v) <= 1 or "\u2192" in v else None)
wb.close()
print(time.time() - start)
)";

void Write(const fs::path& p, const std::string& text) {
  std::ofstream f(p);
  f << text;
}

void Row(const char* name, const TMeasuredRun& r, double dataMB) {
  if (r.Seconds < 0) {
    std::printf("  %-34s failed or missing\n", name);
    return;
  }
  std::printf("  %-34s %8.2f s %9.1f MB  (%.2f x the cell data)\n", name, r.Seconds, r.MaxRssKB / 1024.0,
              dataMB > 0 ? r.MaxRssKB / 1024.0 / dataMB : 0.0);
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("orva_bench_ancexport_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string orva = ORVA_RUN_PATH;
  const std::string mem = (dir / "mem.txt").string();
  Write(dir / "prep.R", kPrep);
  Write(dir / "xw.py", kXlsxWriter);
  if (!Spawn({"Rscript", "--vanilla", "prep.R"}, dir.string())) {
    std::fprintf(stderr, "the data preparation in R failed (R with ape and phangorn is needed)\n");
    return 1;
  }
  auto in = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "-C", dir.string()});
    return SpawnMeasured(args, mem);
  };
  const std::vector<std::string> jc = {"Model/Method=Jukes-Cantor model"};
  for (const char* kind : {"1", "4"}) {
    const std::string stem = std::string("export") + kind;
    std::vector<std::string> xlsx = {orva, "ancexport", "big.fasta", "big.nwk", "ml", kind, "--type", "xlsx", stem + ".xlsx"};
    std::vector<std::string> csv = {orva, "ancexport", "big.fasta", "big.nwk", "ml", kind, "--type", "csv", stem + ".csv"};
    xlsx.insert(xlsx.end(), jc.begin(), jc.end());
    csv.insert(csv.end(), jc.begin(), jc.end());
    const TMeasuredRun ours = in(xlsx);
    const TMeasuredRun oursCsv = in(csv);
    std::error_code ec;
    const double dataMB = static_cast<double>(fs::file_size(dir / (stem + ".csv"), ec)) / (1024.0 * 1024.0);
    const TMeasuredRun peer = in({"/usr/bin/python3", "xw.py", stem + ".csv", stem + "_xw.xlsx"});
    std::printf("export %s, 500 taxa x 10,000 sites (cell data %.1f MB as CSV)\n", kind, dataMB);
    Row("ORVA ancexport to XLSX (with fit)", ours, dataMB);
    Row("ORVA ancexport to CSV (with fit)", oursCsv, dataMB);
    Row("python3-xlsxwriter, same cells", peer, dataMB);
    if (ours.Seconds > 0 && oursCsv.Seconds > 0 && peer.Seconds > 0)
      std::printf("  XLSX writing beyond the CSV run: %.2f s; xlsxwriter / that: %.2f\n", ours.Seconds - oursCsv.Seconds,
                  peer.Seconds / std::max(1e-3, ours.Seconds - oursCsv.Seconds));
  }
  fs::remove_all(dir);
  return 0;
}
