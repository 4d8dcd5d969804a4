// The mutation diagnosis on large inputs beside its Python oracles, in one run:
// - a 1,000,000-line coordinate file validated and cut into cache files (TDataCacheThread);
// - a 100,000-line reply tokenized into prediction records, and the explorer's table painted for
//   the first time with them.
// Prints the seconds of each side, their ratio (goal: at least 5), the growth of the peak memory
// while caching (goal: flat, under 20 MB) and the first paint (goal: under 16 ms).
//
//   bench_mdcache [LINES-OF-COORDINATES] [LINES-OF-REPLY]
#include <sys/resource.h>

#include <QApplication>
#include <QPixmap>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/BenchSpawn.h"
#include "dispatch/mutation/MutationRequestCycle.h"
#include "dispatch/mutation/TDataCacheThread.h"
#include "ui/core/TDrawGrid.h"
#include "ui/tools/TMutationExplorerForm.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void WriteCoordinates(const std::string& file, int n) {
  std::mt19937 rng(11);
  std::ofstream out(file, std::ios::binary);
  const char* aa = "ACDEFGHIKLMNPQRSTVWY";
  for (int i = 0; i < n; ++i)
    out << "np_" << (rng() % 999999) << ((i % 3) ? " " : ",") << (1 + rng() % 3000) << '\t' << aa[rng() % 20] << '\n';
}

void WriteReply(const std::string& file, int n) {
  std::mt19937 rng(12);
  std::ofstream out(file, std::ios::binary);
  for (int k = 0; k < n; ++k) {
    out << "chr" << (k % 22 + 1) << ',' << 1000000 + k << ",x,y,rs" << 7412 + k << ",+,NM_" << rng() % 999999
        << ',' << rng() % 9000 << ",A,G,NP_" << rng() % 999999 << ',' << rng() % 3000 << ",K,R,x,y,"
        << (rng() % 1000) / 1000.0 << ",x,y," << rng() % 50 << ".25,\"Likely \"\"Deleterious\"\"\","
        << (rng() % 1000) / 1000.0 << ',' << (rng() % 100 + 1) << "e-6,\"probably damaging, high\"\t"
        << (rng() % 1000) / 1000.0 << ",z,Tolerated," << ((k % 4) ? "0.05" : "-99999999")
        << ",a,b,c,3.5,d,e,f,g,h,i,j," << rng() % 215 << ',' << -1 - static_cast<int>(rng() % 4)
        << ",Deleterious,0.50,Tolerated\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int coordinates = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int replyLines = argc > 2 ? std::atoi(argv[2]) : 100000;
  const std::string oracle = std::string(ORVA_SOURCE_DIR) + "/bench/bench_mdcache_oracle.py";
  const fs::path work = fs::temp_directory_path() / ("bench_mdcache_" + std::to_string(getpid()));
  fs::create_directories(work / "ours");
  fs::create_directories(work / "oracle");
  const std::string input = (work / "variants.txt").string();
  const std::string reply = (work / "reply.txt").string();
  WriteCoordinates(input, coordinates);
  WriteReply(reply, replyLines);

  // Coordinates.
  const long peakBefore = PeakKb();
  auto t0 = Clock::now();
  orva::TDataCacheThread cache;
  cache.FileName = input;
  cache.Folder = (work / "ours").string();
  const orva::TCacheOutcome outcome = cache.CacheData();
  const double ours = Seconds(t0);
  const long growthKb = PeakKb() - peakBefore;
  t0 = Clock::now();
  orva::Spawn({"/usr/bin/python3", oracle, "cache", input, (work / "oracle").string()});
  const double theirs = Seconds(t0);
  std::printf("cache %d lines: ours %.3f s, oracle %.3f s, ratio %.1f; %zu cache files; peak memory growth %.1f MB\n",
              coordinates, ours, theirs, theirs / ours, outcome.List.size(), growthKb / 1024.0);

  // Reply lines into records, then the table's first paint.
  int qargc = 1;
  char name[] = "bench_mdcache";
  char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  orva::TMutationExplorerForm form;
  form.resize(1200, 700);
  form.SelectPredictionsPage();
  form.show();
  QApplication::processEvents();
  t0 = Clock::now();
  std::vector<std::string> lines;
  {
    std::ifstream in(reply, std::ios::binary);
    std::string l;
    while (std::getline(in, l)) lines.push_back(std::move(l));
  }
  {
    std::lock_guard lock(form.Exchange()->ReplyLock);
    form.Exchange()->ReplyQueue.push_back(std::move(lines));
  }
  form.Cycle().UploadThreadTerminated();
  const double oursReply = Seconds(t0);
  t0 = Clock::now();
  orva::Spawn({"/usr/bin/python3", oracle, "reply", reply});
  const double theirsReply = Seconds(t0);
  t0 = Clock::now();
  const QPixmap shot = form.PredictionsDrawGrid()->grab();
  const double paint = Seconds(t0);
  // A repaint after scrolling half a page: the cost once the fonts' glyphs are cached.
  form.PredictionsDrawGrid()->SetTopRow(12);
  t0 = Clock::now();
  const QPixmap again = form.PredictionsDrawGrid()->grab();
  const double repaint = Seconds(t0);
  std::printf("reply %d lines: ours %.3f s (%zu records), oracle %.3f s, ratio %.1f; first paint %.1f ms, repaint %.1f ms\n",
              replyLines, oursReply, form.Cycle().Diagnoses().size(), theirsReply, theirsReply / oursReply,
              paint * 1000, repaint * 1000);
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
