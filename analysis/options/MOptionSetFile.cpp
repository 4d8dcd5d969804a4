/*
 * Reads and writes option sets as JSON. Loading takes the whole file as text, collects the labels
 * and then builds the setting records one by one in index order; writing goes the other way.
 * Reading from text and from a file share one parser that fills the caller's set as it goes.
 */
#include "analysis/options/MOptionSetFile.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/EOrvaError.h"

namespace orva {

using json = nlohmann::json;

namespace {

void ParseOptionSetInto(const std::string& text, const std::string& fileName, TOptionSet& set) {
  // Ordered, so the labels come back in the order the file gives them.
  bool tooDeep = false;
  const nlohmann::ordered_json j = ParseOrderedSettingsJson(text, &tooDeep);
  if (tooDeep)
    throw EOrvaError("The option-set file " + (fileName.empty() ? std::string() : "\"" + fileName + "\" ") +
                     "is damaged: its values are nested more than " + std::to_string(kMaxSettingsJsonDepth) +
                     " deep.");
  if (j.is_discarded() || !j.is_object()) throw EOrvaError("Failed to parse JSON file");
  auto count = j.find("Count");
  if (count == j.end() || !count->is_number()) throw EOrvaError("failed to parse JSON settings");
  // Labels are taken before the records, so they are kept even when a record fails. Count is a
  // number here and so does not become a label.
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it->is_string()) set.Labels.emplace_back(it.key(), it->get<std::string>());
  // Count is rounded, so 2.0 asks for FSettings-0 and FSettings-1; zero or less asks for none. A
  // Count above the records present ends in the error for the first missing one.
  const double n = std::nearbyint(count->get<double>());
  for (double i = 0; i < n; ++i) {
    auto r = j.find("FSettings-" + std::to_string(static_cast<long long>(i)));
    if (r == j.end() || !r->is_object()) throw EOrvaError("failed to parse JSON settings");
    std::unique_ptr<TAnalysisSetting> s = CreateSettingFromJsonValue(json(*r));
    if (!s) throw EOrvaError("Failed to load analysis setting from JSON");
    set.Settings.push_back(std::move(s));
  }
}

}  // namespace

TOptionSet ParseOptionSet(const std::string& text, const std::string& fileName) {
  TOptionSet set;
  ParseOptionSetInto(text, fileName, set);
  return set;
}

TOptionSet LoadOptionSetFile(const std::string& fileName) {
  TOptionSet set;
  LoadOptionSetFileInto(fileName, set);
  return set;
}

void LoadOptionSetFileInto(const std::string& fileName, TOptionSet& set) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw EOrvaError("Missing JSON file: " + fileName);
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  // An empty file sets the fail bit of s, not of in, so it goes on to the parser as empty text.
  if (!in) throw EOrvaError("Missing JSON file: " + fileName);
  ParseOptionSetInto(s.str(), fileName, set);
}

std::string OptionSetToJsonText(const TOptionSet& set) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const auto& [key, value] : set.Labels) j[key] = value;
  j["Count"] = set.Settings.size();
  for (size_t i = 0; i < set.Settings.size(); ++i) j["FSettings-" + std::to_string(i)] = set.Settings[i]->ToJson();
  // Bytes that are not valid UTF-8 are replaced rather than making dump throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace orva
