#pragma once
// Points the private folder at a fresh temporary folder for one test: XDG_CONFIG_HOME,
// XDG_CACHE_HOME and the executable's folder (home of the fallback "temp/") all lie below Root.
// Everything is restored and removed when the object goes.

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/MPrivateFolder.h"

namespace orva::testing {

class ScopedTempProfile {
 public:
  ScopedTempProfile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orva-test-XXXXXX").string();
    Root = std::string(mkdtemp(pattern.data())) + "/";
    Save("XDG_CONFIG_HOME", FConfig);
    Save("XDG_CACHE_HOME", FCache);
    setenv("XDG_CONFIG_HOME", (Root + "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (Root + "cache").c_str(), 1);
    std::filesystem::create_directories(Root + "exe");
    SetExecutableDir(Root + "exe");
  }
  ~ScopedTempProfile() {
    Restore("XDG_CONFIG_HOME", FConfig);
    Restore("XDG_CACHE_HOME", FCache);
    SetExecutableDir("");
    std::error_code ec;
    std::filesystem::remove_all(Root, ec);
  }
  ScopedTempProfile(const ScopedTempProfile&) = delete;
  ScopedTempProfile& operator=(const ScopedTempProfile&) = delete;

  std::string Root;  // ends with '/'

 private:
  static void Save(const char* name, std::optional<std::string>& slot) {
    if (const char* v = getenv(name)) slot = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) setenv(name, slot->c_str(), 1);
    else unsetenv(name);
  }
  std::optional<std::string> FConfig, FCache;
};

}  // namespace orva::testing
