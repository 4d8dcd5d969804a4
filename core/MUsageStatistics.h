#pragma once
// Counts of the analysis options and alignment runs used, kept only when the user allows it (the
// usage-data preference) in a plain text file of Name=Count lines in the global folder shared by
// all versions. Nothing reads the file back for display or sends it anywhere.

#include <string>
#include <string_view>
#include <vector>

namespace orva {

// What a statistics object needs to know of the program; the default constructor of
// TUsageStatistics fills it from the preferences, the version information and the private folder.
struct TUsageStatisticsContext {
  bool Enabled = false;
  std::string Folder;  // the global folder, with a trailing '/'
  std::string VersionName;
  std::string MinorRelease;
  std::string Build;
  std::string InstallationId;
};

class TUsageStatistics {
 public:
  TUsageStatistics();
  explicit TUsageStatistics(const TUsageStatisticsContext& context);

  // Adds 1 to the count of Trim(A) + ";;" + Trim(B) (blanks as '_'). Raises EOrvaError when the
  // file cannot be written; does nothing when disabled.
  void IncrementCount(std::string_view a, std::string_view b);
  // Adds 1 to the count of the key of every option line; true when the file was updated, false
  // when statistics are off.
  bool CountAnalysisOptions(const std::vector<std::string>& optionLines);

  bool Enabled() const { return FEnabled; }
  const std::string& FileName() const { return FFileName; }

  // "__build=...", "__id=..." and "__version=...", in that order.
  const std::vector<std::string>& HeaderLines() const { return FHeader; }

 private:
  std::vector<std::string> LoadCounts() const;
  void SaveCounts(std::vector<std::string>& counts) const;

  bool FEnabled = false;
  std::string FFileName;
  std::vector<std::string> FHeader;
};

// Edition + minor/release + "_" + build, blanks as '_', + "_UsageStatistics.txt".
std::string UsageStatisticsFileName(std::string_view versionName, std::string_view minorRelease,
                                    std::string_view build);
// The counting key of one line of an analysis's option list: the pieces between '=' separators
// (or, without '=', between "--" separators with any further '-' after them dropped) joined by
// ";;", blanks, tabs and line breaks as '_'. Empty for a line with neither separator and for the
// headings of the options list, which are not counted.
std::string UsageKeyOfOptionLine(std::string_view line);

}  // namespace orva
