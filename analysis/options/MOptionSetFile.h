#pragma once
// Option-set files of the external tools: one JSON object holding free label texts (never read
// by the program), "Count" and the setting records "FSettings-0", "FSettings-1", ... in grid
// order. Keys may come in any order.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/options/MAnalysisSetting.h"

namespace orva {

struct TOptionSet {
  // Keys with text values other than the records (such as "MUSCLE Settings"), in file order.
  std::vector<std::pair<std::string, std::string>> Labels;
  std::vector<std::unique_ptr<TAnalysisSetting>> Settings;
};

// Raises EOrvaError: "Failed to parse JSON file" (not one object), "failed to parse JSON
// settings" (no numeric "Count", a missing record), "Failed to load analysis setting from JSON",
// or the record's own message; text nested deeper than any real file is refused as damaged,
// naming FileName.
TOptionSet ParseOptionSet(const std::string& text, const std::string& fileName = "");
// The same from a file; "Missing JSON file: " and the name when there is none.
TOptionSet LoadOptionSetFile(const std::string& fileName);
// The same into Set, which keeps the records read before an error is raised.
void LoadOptionSetFileInto(const std::string& fileName, TOptionSet& set);
// The set as one line of JSON: the labels, "Count", then the records.
std::string OptionSetToJsonText(const TOptionSet& set);

}  // namespace orva
