/*
 * Keeps usage counts as Name=Count lines in a text file. The constructor fixes the file name and
 * header lines, and creates the file when it is missing. Each counting call then reads the whole
 * file with LoadCounts, raises lines in memory with Increment, and sorts and rewrites everything
 * with SaveCounts, so no counts are held between calls. Option lines are first turned into keys by
 * UsageKeyOfOptionLine, which gives an empty key for lines that are not counted.
 */
#include "core/MUsageStatistics.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "core/MMenuPreferences.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "core/MVersionInfo.h"

namespace orva {
namespace {

// Titles of the headings of an analysis's option list.
constexpr const char* kSectionTitles[] = {
    "data_subset_to_use", "genetic_code",         "rates_and_patterns",     "substitution_model",
    "system_resource_usage", "phylogeny_test",    "tree_inference_options", "initial_tree_file",
    "user_tree_file",     "tree_to_use"};

// Without permission Folder and InstallationId stay empty, while the version fields are still
// filled for the header lines.
TUsageStatisticsContext ProgramContext() {
  TUsageStatisticsContext c;
  c.Enabled = IsUsageDataAllowed();
  c.VersionName = GetVersionName();
  c.MinorRelease = GetMinorReleaseString();
  c.Build = GetBuildString();
  if (c.Enabled) {
    // Only a user who allowed statistics gets an identifier written for them.
    c.Folder = GetGlobalFile("", true);
    c.InstallationId = GetInstallationId();
  }
  return c;
}

std::string BlanksToUnderscores(std::string s) {
  std::replace(s.begin(), s.end(), ' ', '_');
  return s;
}

// The index of the line whose name (text before the first '=') is Key, without regard to case.
int LineOfKey(const std::vector<std::string>& lines, std::string_view key) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t eq = lines[i].find('=');
    if (eq != std::string::npos && SameText(std::string_view(lines[i]).substr(0, eq), key))
      return static_cast<int>(i);
  }
  return -1;
}

// A missing key starts at 1. A value that is not wholly a number counts as 0, so "a;;b=4" becomes
// "a;;b=5" but "a;;b=4x" becomes "a;;b=1". The line also takes on the spelling of the key passed
// in.
void Increment(std::vector<std::string>& lines, const std::string& key) {
  const int index = LineOfKey(lines, key);
  if (index < 0) {
    lines.push_back(key + "=1");
    return;
  }
  std::string& line = lines[static_cast<size_t>(index)];
  const std::string value = line.substr(line.find('=') + 1);
  long long count = 0;
  auto r = std::from_chars(value.data(), value.data() + value.size(), count);
  // The end pointer is checked because from_chars accepts a number followed by other text.
  if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size()) count = 0;
  line = key + "=" + std::to_string(count + 1);
}

// A prefix test: a longer key that begins with a heading's title is left out too.
bool IsCountedKey(const std::string& key) {
  if (key.empty()) return false;
  for (const char* title : kSectionTitles)
    if (StartsWithText(key, title)) return false;
  return true;
}

// Empty pieces before the last separator add nothing, while the last piece is added without ";;"
// after it. "Model = JTT" gives "Model;;JTT", and "a=" gives "a;;".
void AppendPieces(std::string_view text, std::string_view separator, bool dropDashes, std::string& key) {
  size_t pos = 0;
  for (;;) {
    const size_t at = text.find(separator, pos);
    if (at == std::string_view::npos) {
      key += Trim(text.substr(pos));
      return;
    }
    const std::string piece = Trim(text.substr(pos, at - pos));
    if (!piece.empty()) key += piece + ";;";
    pos = at + separator.size();
    // A run of dashes acts as one separator: "Gaps ---- 95" gives "Gaps;;95".
    if (dropDashes)
      while (pos < text.size() && text[pos] == '-') ++pos;
  }
}

}  // namespace

// With this version's values the name is "ORVA_X.0.5_10180924-x86_64_UsageStatistics.txt", so
// another build counts into another file.
std::string UsageStatisticsFileName(std::string_view versionName, std::string_view minorRelease,
                                    std::string_view build) {
  return BlanksToUnderscores(std::string(versionName) + std::string(minorRelease) + "_" + std::string(build)) +
         "_UsageStatistics.txt";
}

std::string UsageKeyOfOptionLine(std::string_view line) {
  const std::string t = Trim(line);
  std::string key;
  if (t.find('=') != std::string::npos)
    AppendPieces(t, "=", false, key);
  else if (t.find("--") != std::string::npos)
    AppendPieces(t, "--", true, key);
  else
    return "";
  // Must come before IsCountedKey, whose titles are spelled with '_'. It also keeps a key on one
  // line of the file.
  for (char& c : key)
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = '_';
  return IsCountedKey(key) ? key : "";
}

TUsageStatistics::TUsageStatistics() : TUsageStatistics(ProgramContext()) {}

TUsageStatistics::TUsageStatistics(const TUsageStatisticsContext& context) {
  // Filled before the check of FEnabled, so HeaderLines works with statistics off.
  FHeader = {"__build=" + context.Build, "__id=" + context.InstallationId,
             "__version=" + BlanksToUnderscores(context.VersionName + context.MinorRelease)};
  // Without a folder to keep the file in there is nothing to count into.
  FEnabled = context.Enabled && !context.Folder.empty();
  if (!FEnabled) return;
  FFileName = context.Folder + UsageStatisticsFileName(context.VersionName, context.MinorRelease, context.Build);
  std::error_code ec;
  if (!std::filesystem::exists(FFileName, ec)) {
    std::string text;
    for (const std::string& l : FHeader) text += l + "\n";
    WriteFileAtomically(FFileName, text);
  }
}

// A file that exists but can't be opened raises an error; returning the bare header would let
// SaveCounts overwrite its counts.
std::vector<std::string> TUsageStatistics::LoadCounts() const {
  std::ifstream in(FFileName, std::ios::binary);
  if (!in) {
    std::error_code ec;
    if (std::filesystem::exists(FFileName, ec))
      throw EOrvaError("Unable to read the usage statistics file " + FFileName);
    return FHeader;  // removed since the start: begin again
  }
  std::ostringstream text;
  text << in.rdbuf();
  return SplitLines(text.str());
}

// Sorts the caller's list in place. '_' orders before the letters, so the "__" header lines stay
// ahead of keys that begin with a letter.
void TUsageStatistics::SaveCounts(std::vector<std::string>& counts) const {
  std::stable_sort(counts.begin(), counts.end(),
                   [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  std::string text;
  for (const std::string& l : counts) text += l + "\n";
  WriteFileAtomically(FFileName, text);
}

void TUsageStatistics::IncrementCount(std::string_view a, std::string_view b) {
  if (!FEnabled) return;
  std::vector<std::string> counts = LoadCounts();
  Increment(counts, SpacesToUnderscores(Trim(a) + ";;" + Trim(b)));
  SaveCounts(counts);
}

// One load and one save serve all the lines, and a key that occurs twice is raised twice. The file
// is rewritten and true returned even when no line gave a key.
bool TUsageStatistics::CountAnalysisOptions(const std::vector<std::string>& optionLines) {
  if (!FEnabled) return false;
  std::vector<std::string> counts = LoadCounts();
  for (const std::string& line : optionLines) {
    const std::string key = UsageKeyOfOptionLine(line);
    if (!key.empty()) Increment(counts, key);
  }
  SaveCounts(counts);
  return true;
}

}  // namespace orva
