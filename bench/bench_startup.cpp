// The program's start, offscreen and in-process through the start-up routine: to the main window
// shown, and to the active data of a 2,000 x 50,000 own-format alignment named on the command
// line, with its explorer shown, beside the runner reading the same file (orva_run read, output to
// /dev/null) in the same run. Each case runs in a child process of its own, so that its peak memory
// is its own; the cases alternate, five runs each, and the best wall and CPU times and the largest
// peak resident size are printed, with the ratios to the runner.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/IMainWindowHost.h"
#include "core/MPrivateFolder.h"
#include "ui/main/MOrvaStartup.h"
#include "ui/main/TOrvaForm.h"
#include "ui/results/MBrowserRuntime.h"

extern char** environ;
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }

namespace {

namespace fs = std::filesystem;

struct TRun {
  double Seconds = 0;
  double CpuSeconds = 0;
  double PeakMB = 0;
  bool Ok = false;
};

double CpuOf(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs Args as a child with stdout to /dev/null; its wall time and peak resident size.
TRun Spawn(std::vector<std::string> args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  TRun r;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid) {
      r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      r.CpuSeconds = CpuOf(usage);
      r.PeakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
      r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return r;
}

// Interleaved in blocks of 1,000 sites (a line of the own format is limited in length); taxa
// mutated from one random ancestor.
void MakeAlignment(const fs::path& dir, int taxa, int sites) {
  const std::string file = (dir / ("bench_" + std::to_string(taxa) + "x" + std::to_string(sites) + ".orv")).string();
  std::mt19937 rng(12345);
  const char bases[] = "ACGT";
  std::string ancestor(static_cast<std::size_t>(sites), 'A');
  for (char& c : ancestor) c = bases[rng() % 4];
  std::vector<std::string> seqs(static_cast<std::size_t>(taxa), ancestor);
  for (std::string& s : seqs)
    for (int k = 0; k < sites / 20; ++k) s[rng() % static_cast<unsigned>(sites)] = bases[rng() % 4];
  std::ofstream own(file, std::ios::binary);
  own << "#orva\n!Title bench;\n!Format datatype=dna ntaxa=" << taxa << " nsites=" << sites
      << " dataformat=interleaved;\n";
  constexpr int kBlock = 1000;
  for (int start = 0; start < sites; start += kBlock) {
    for (int i = 0; i < taxa; ++i)
      own << "#taxon_" << i << ' ' << std::string_view(seqs[static_cast<std::size_t>(i)]).substr(start, kBlock) << '\n';
    own << '\n';
  }
}

// The data's explorer is up: a shown window that is not the main one and names the explorer.
bool ExplorerShown() {
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle().contains(QStringLiteral("Sequence Data Explorer"))) return true;
  return false;
}

// The child: the start-up routine with File (or none), ended once the window is shown or the
// data is active; prints the seconds from the routine's start.
int Child(int argc, char** argv, const std::string& file) {
  // The browser's second program lies in the program's folder, not beside this one.
  orva::SetExecutableDir(ORVA_BROWSER_DIR);
  orva::PrepareBrowserRuntime(std::string(ORVA_BROWSER_DIR) + "/orva");
  QApplication app(argc, argv);
  QElapsedTimer t;
  t.start();
  orva::TOrvaStartHooks hooks;
  hooks.StartPageThreads = false;
  hooks.SingleInstance = false;
  hooks.InstallDialogs = false;
  double seconds = -1;
  hooks.RunLoop = [&](orva::TOrvaForm& window) {
    while (!window.isVisible()) QApplication::processEvents();
    if (!file.empty())
      while (!(window.HasActiveData() && ExplorerShown()) && t.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    if (!file.empty()) window.Router().CloseActiveData();
    return 0;
  };
  orva::RunOrva(app, file.empty() ? std::vector<std::string>{} : std::vector<std::string>{file}, hooks);
  std::fprintf(stderr, "%.4f\n", seconds);
  return seconds >= 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) return Child(1, argv, argc >= 3 ? argv[2] : "");
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const fs::path dir = fs::temp_directory_path() / ("orva_bench_startup_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_DOCUMENTS_DIR"}) {
    fs::create_directories(dir / v);
    setenv(v, (dir / v).c_str(), 1);
  }
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string runner = (fs::path(self).parent_path() / "orva_run").string();
  // Made in a child of its own: a spawned child's peak counts the parent's pages at the spawn, so
  // the parent must not hold the alignment's text.
  const std::string file = (dir / "bench_2000x50000.orv").string();
  if (const pid_t maker = ::fork(); maker == 0) {
    MakeAlignment(dir, 2000, 50000);
    ::_exit(0);
  } else {
    int status = 0;
    if (maker < 0 || ::waitpid(maker, &status, 0) != maker || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  if (std::getenv("ORVA_BENCH_KEEP_FILE") != nullptr) {
    // For timing from outside: the file stays, and the command that opens it is printed.
    std::printf("%s --child %s\n", self.c_str(), file.c_str());
    return 0;
  }

  // Alternating runs share the machine's load alike; the best time of each case is its own
  // cost, its largest peak the memory it needs.
  TRun shown, opened, read;
  const auto keep = [](TRun& best, const TRun& r) {
    if (!r.Ok) {
      best.Ok = false;
      return;
    }
    if (best.Seconds == 0 || r.Seconds < best.Seconds) best.Seconds = r.Seconds;
    if (best.CpuSeconds == 0 || r.CpuSeconds < best.CpuSeconds) best.CpuSeconds = r.CpuSeconds;
    best.PeakMB = std::max(best.PeakMB, r.PeakMB);
  };
  shown.Ok = opened.Ok = read.Ok = true;
  constexpr int kRuns = 5;
  for (int k = 0; k < kRuns; ++k) {
    keep(shown, Spawn({self, "--child"}));
    keep(opened, Spawn({self, "--child", file}));
    keep(read, Spawn({runner, "read", file}));
  }
  std::printf("case (best of %d)             wall s    CPU s   peak MB   ok\n", kRuns);
  const auto row = [](const char* name, const TRun& r) {
    std::printf("%-28s %7.3f  %7.3f  %8.1f   %d\n", name, r.Seconds, r.CpuSeconds, r.PeakMB, r.Ok);
  };
  row("window shown (process)", shown);
  row("command-line open (process)", opened);
  row("orva_run read", read);
  if (read.Seconds > 0 && read.CpuSeconds > 0 && read.PeakMB > 0)
    std::printf("ratios open/read: wall %.2f, CPU %.2f, peak memory %.2f (goal 1.2)\n", opened.Seconds / read.Seconds,
                opened.CpuSeconds / read.CpuSeconds, opened.PeakMB / read.PeakMB);
  fs::remove_all(dir);
  return shown.Ok && opened.Ok && read.Ok ? 0 : 1;
}
