#pragma once
// Validation and caching of a coordinate file before a prediction request: each line is checked
// ("NP_000252   76   K": peptide id, position, mutant amino acid) and the valid lines of each
// block of 1000 input lines are written upper-cased to a cache file of their own. The work runs on
// a detached thread; its three events run in the main thread, and the thread waits for each.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

inline constexpr int kCacheBlockLines = 1000;
inline constexpr int kMaxReportedInvalidLines = 50;

// The line rule: exactly three tokens (separated by a comma, blanks, tabs or any run of them);
// the first ends in "NP_" and digits (any letter case), the second is digits only, the third is
// one upper-case amino-acid letter.
class TCoordinateLineRule {
 public:
  TCoordinateLineRule();
  bool IsValidCoordinateLine(std::string_view line);

 private:
  std::vector<std::string> FTokens;
};

// The cache file of block Chunk of FileName in Folder: base name without extension + "_" + Chunk + ".txt".
std::string CacheFileName(const std::string& folder, const std::string& fileName, int chunk);

// The outcome of a run, for callers that run the caching in place (the runner, tests).
struct TCacheOutcome {
  bool Cancelled = false;
  bool HasErrors = false;
  // Cache files in order; or the invalid-line list "N=line"; or "Error" and the message.
  std::vector<std::string> List;
};

class TDataCacheThread {
 public:
  std::string FileName;
  // Folder of the cache files (the exchange folder); the file's own folder when empty.
  std::string Folder;
  // Percent after each block; false cancels.
  std::function<bool(int)> OnProgress;
  std::function<void(const std::vector<std::string>&, bool)> OnDone;
  // The cache files written so far; optional.
  std::function<void(const std::vector<std::string>&)> OnCancel;

  // Runs CacheData on a detached thread that owns this object; events reach the main thread.
  static void Start(std::unique_ptr<TDataCacheThread> thread);
  // The steps of the thread, in the calling thread (events called directly).
  TCacheOutcome CacheData();

 private:
  bool Progress(int percent);
  TCoordinateLineRule FRule;
};

}  // namespace orva
