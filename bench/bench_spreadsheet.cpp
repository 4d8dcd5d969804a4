// Writing numeric tables through the spreadsheet writer: XLSX and CSV files of up to 1,000,000
// cells (100 columns), to see that the cost grows linearly with the cells. Compare with
// bench/bench_spreadsheet_xlsxwriter.py, which writes the same table with Python's xlsxwriter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/spreadsheet/MExcelWrite.h"

namespace {

constexpr int kColumns = 100;

void WriteTable(benchmark::State& state, int outputFormat, const char* ext) {
  const int rows = static_cast<int>(state.range(0)) / kColumns;
  const std::string file = (std::filesystem::temp_directory_path() / ("orva-bench-spreadsheet" + std::string(ext))).string();
  for (auto _ : state) {
    orva::TExcelWrite xl("Numbers");
    xl.SetOutputEnabled(true);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < kColumns; ++c) xl.Add(r * 0.001 + c * 1.25);
      xl.WriteRow(0, "A", "0.000");
    }
    if (!xl.SaveFile(file, outputFormat, false)) state.SkipWithError("saving failed");
  }
  std::remove(file.c_str());
  state.SetItemsProcessed(state.iterations() * rows * kColumns);
  state.SetComplexityN(state.range(0));
}

void BM_WriteXlsx(benchmark::State& state) { WriteTable(state, orva::ofXlsx, ".xlsx"); }
void BM_WriteCsv(benchmark::State& state) { WriteTable(state, orva::ofCsv, ".csv"); }

BENCHMARK(BM_WriteXlsx)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_WriteCsv)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
