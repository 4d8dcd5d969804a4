/*
 * Reads a coordinate file in blocks, copies the lines that pass the rule into numbered cache files
 * and collects the others with their line numbers. CacheData does all the work and ends with the
 * cache files, the invalid lines, an error or a cancel. One invalid line is enough for the cache
 * files to be deleted at the end. Start wraps the handlers for the main thread and then hands the
 * object to a detached thread, so they must be set before it is called.
 */
#include "dispatch/mutation/TDataCacheThread.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/EOrvaError.h"
#include "core/IMainThread.h"
#include "core/MStringUtils.h"

namespace fs = std::filesystem;

namespace orva {

namespace {

bool IsDecimalDigitChar(char c) { return c >= '0' && c <= '9'; }

// "NP_[\d]+$" ignoring case, anywhere in the token.
bool EndsInPeptideId(std::string_view t) {
  // Walks back over the trailing digits, then looks at the three characters before them. For
  // "NP_000252" the walk stops at i = 3, leaving "NP_" to compare. "NP_" alone has no digits and
  // fails, and an i below 3 would index before the start.
  size_t i = t.size();
  while (i > 0 && IsDecimalDigitChar(t[i - 1])) --i;
  if (i == t.size() || i < 3) return false;
  return t[i - 1] == '_' && (t[i - 2] == 'P' || t[i - 2] == 'p') && (t[i - 3] == 'N' || t[i - 3] == 'n');
}

bool AllDecimalDigits(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t)
    if (!IsDecimalDigitChar(c)) return false;
  return true;
}

bool IsAminoAcidLetter(char c) { return std::string_view("ACDEFGHIKLMNPQRSTVWY").find(c) != std::string_view::npos; }

std::string UpperLine(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

TCoordinateLineRule::TCoordinateLineRule() = default;

// FTokens is a member used as scratch space, so one rule object must not serve two threads at
// once. An exception while splitting counts as an invalid line and does not end the run.
bool TCoordinateLineRule::IsValidCoordinateLine(std::string_view line) {
  try {
    if (!SplitOnDelimiterChar(line, ',', FTokens, true)) return false;
    if (FTokens.size() != 3) return false;
    if (!EndsInPeptideId(FTokens[0])) return false;
    if (!AllDecimalDigits(FTokens[1])) return false;
    const std::string residue = Trim(FTokens[2]);
    return residue.size() == 1 && IsAminoAcidLetter(residue[0]);
  } catch (...) {
    return false;
  }
}

std::string CacheFileName(const std::string& folder, const std::string& fileName, int chunk) {
  // With an empty folder the file's own directory is used; a bare file name has none, and the path
  // stays relative. "/in/run.v2.txt" with chunk 3 then gives "/in/run.v2_3.txt", since only the
  // last extension is dropped.
  std::string dir = folder.empty() ? fs::path(fileName).parent_path().string() : folder;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + fs::path(fileName).stem().string() + "_" + std::to_string(chunk) + ".txt";
}

bool TDataCacheThread::Progress(int percent) { return !OnProgress || OnProgress(percent); }

TCacheOutcome TDataCacheThread::CacheData() {
  TCacheOutcome outcome;
  std::vector<std::string> cacheFiles, invalid;
  bool hasInvalid = false;
  try {
    std::error_code ec;
    const auto size = fs::file_size(FileName, ec);
    std::ifstream in(FileName, std::ios::binary);
    if (ec || !in) throw EOrvaError("Unable to open the file " + FileName + ": " + std::strerror(errno ? errno : ENOENT));
    const double total = ec || size == 0 ? 1.0 : static_cast<double>(size);
    int chunk = 0, lineNo = 1;
    std::string line;
    bool cancelled = false;
    for (;;) {
      const std::string name = CacheFileName(Folder, FileName, chunk);
      // The name is recorded before the file is opened, so the clean-up at the end also covers a
      // file that fails to open or write.
      cacheFiles.push_back(name);
      std::ofstream out(name, std::ios::binary | std::ios::trunc);
      if (!out) throw EOrvaError("Unable to write the cache file " + name);
      for (int k = 0; k < kCacheBlockLines && in.peek() != std::char_traits<char>::eof(); ++k) {
        std::getline(in, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (FRule.IsValidCoordinateLine(line)) {
          out << UpperLine(line) << '\n';
        } else {
          invalid.push_back(std::to_string(lineNo) + "=" + line);
          hasInvalid = true;
        }
        ++lineNo;
      }
      ++chunk;
      // Progress by the share of the file read so far.
      const auto at = in.tellg();
      const int percent = at < 0 ? 100 : std::min(100, static_cast<int>(static_cast<double>(at) / total * 100.0));
      out.close();
      if (!out) throw EOrvaError("Unable to write the cache file " + name);
      // The limit is tested between blocks, not per line, so the list can exceed it: 49 invalid
      // lines after one block and 1000 in the next make 1049.
      if (in.peek() == std::char_traits<char>::eof() || static_cast<int>(invalid.size()) >= kMaxReportedInvalidLines)
        break;
      if (in.bad()) throw EOrvaError("Unable to read the file " + FileName);
      cancelled = !Progress(percent);
      if (cancelled) break;
    }
    if (!cancelled) {
      Progress(100);
      outcome.HasErrors = hasInvalid;
      outcome.List = hasInvalid ? invalid : cacheFiles;
      if (OnDone) OnDone(outcome.List, hasInvalid);
    } else {
      outcome.Cancelled = true;
      outcome.List = cacheFiles;
      if (OnCancel) OnCancel(cacheFiles);
    }
  } catch (const std::exception& e) {
    hasInvalid = true;
    // A throwing OnCancel lands here after Cancelled has been set, so the flag is taken back and
    // the run counts as failed.
    outcome.Cancelled = false;
    outcome.HasErrors = true;
    outcome.List = {"Error", e.what()};
    if (OnDone) {
      try {
        OnDone(outcome.List, true);
      } catch (const std::exception&) {
        // The handler's own failure has nowhere else to go.
      }
    }
  }
  if (hasInvalid)
    for (const std::string& f : cacheFiles) {
      std::error_code ec;
      fs::remove(f, ec);
    }
  return outcome;
}

void TDataCacheThread::Start(std::unique_ptr<TDataCacheThread> thread) {
  // Each event runs in the main thread, and the worker waits for its answer.
  TDataCacheThread& t = *thread;
  // The handler is copied into the wrapper before the member is replaced; calling t.OnProgress
  // inside the wrapper would recurse without end.
  if (auto progress = t.OnProgress) {
    t.OnProgress = [progress](int percent) {
      bool answer = true;
      SynchronizeWithMainThread([&] { answer = progress(percent); });
      return answer;
    };
  }
  if (auto done = t.OnDone) {
    t.OnDone = [done](const std::vector<std::string>& list, bool hasErrors) {
      SynchronizeWithMainThread([&] { done(list, hasErrors); });
    };
  }
  if (auto cancel = t.OnCancel) {
    t.OnCancel = [cancel](const std::vector<std::string>& files) { SynchronizeWithMainThread([&] { cancel(files); }); };
  }
  std::thread([owned = std::move(thread)] { owned->CacheData(); }).detach();
}

}  // namespace orva
