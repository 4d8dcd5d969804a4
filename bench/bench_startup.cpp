// The program's start, offscreen and in-process through the start-up routine: to the main window
// shown, and to the active data of a 1,000 x 100,000 own-format alignment named on the command
// line, beside the runner reading the same file (orva_run read, output to /dev/null) in the same
// run. Each case runs in a child process of its own, so that its peak memory is its own; the
// figures are wall times and peak resident sizes, with the ratios to the runner.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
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
  double PeakMB = 0;
  bool Ok = false;
};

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
      r.PeakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
      r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return r;
}

std::string MakeAlignment(const fs::path& dir, int taxa, int sites) {
  const std::string file = (dir / "bench_1000x100000.orv").string();
  std::mt19937 rng(12345);
  const char bases[] = "ACGT";
  std::string ancestor(static_cast<std::size_t>(sites), 'A');
  for (char& c : ancestor) c = bases[rng() % 4];
  std::ofstream own(file, std::ios::binary);
  own << "#orva\n!Title bench;\n!Format datatype=dna ntaxa=" << taxa << " nsites=" << sites << ";\n";
  for (int i = 0; i < taxa; ++i) {
    std::string s = ancestor;
    for (int k = 0; k < sites / 20; ++k) s[rng() % static_cast<unsigned>(sites)] = bases[rng() % 4];
    own << "#taxon_" << i << '\n' << s << '\n';
  }
  return file;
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
      while (!window.HasActiveData() && t.elapsed() < 600000) QApplication::processEvents(QEventLoop::AllEvents, 5);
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
  const std::string file = MakeAlignment(dir, 1000, 100000);

  const TRun shown = Spawn({self, "--child"});
  const TRun opened = Spawn({self, "--child", file});
  const TRun read = Spawn({runner, "read", file});
  std::printf("case                          wall s   peak MB   ok\n");
  std::printf("window shown (process)       %7.3f  %8.1f   %d\n", shown.Seconds, shown.PeakMB, shown.Ok);
  std::printf("command-line open (process)  %7.3f  %8.1f   %d\n", opened.Seconds, opened.PeakMB, opened.Ok);
  std::printf("orva_run read                %7.3f  %8.1f   %d\n", read.Seconds, read.PeakMB, read.Ok);
  if (read.Seconds > 0 && read.PeakMB > 0)
    std::printf("ratios open/read: time %.2f, peak memory %.2f (goal 1.5)\n", opened.Seconds / read.Seconds,
                opened.PeakMB / read.PeakMB);
  fs::remove_all(dir);
  return shown.Ok && opened.Ok && read.Ok ? 0 : 1;
}
