// The workbench program: the start-up routine of the main window does the whole start.
#include <cstdio>
#include <string>
#include <vector>

#include "core/MBrowserSandbox.h"
#include "ui/main/MOrvaStartup.h"

// Under AddressSanitizer: Chromium frees some of its objects through a base of another size, and
// keeps some of its own at exit.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }

int main(int argc, char** argv) {
  // The browser engine's sandbox is decided before the engine starts (and the switch is no file).
  std::vector<std::string> args(argv, argv + argc);
  const orva::TSandboxChoice sandbox = orva::ApplyBrowserSandboxChoice(args);
  if (!sandbox.Notice.empty()) std::fprintf(stderr, "%s\n", sandbox.Notice.c_str());
  std::vector<char*> kept;
  for (std::string& a : args) kept.push_back(a.data());
  kept.push_back(nullptr);
  return orva::OrvaMain(static_cast<int>(args.size()), kept.data());
}
