#pragma once
// The values a user confirmed in the analysis preferences, one entry per option name, offered
// again in later analyses and, through "Private\json\AnalysisSettings.json", in later runs.
// A pick list's choice is remembered per pick list: a pick-list value entry named after the list
// ("DistNucPickList") holds it, so each list keeps its own choice.
//
// The file is one line of JSON: "numSettings", then "settings-0" ... holding setting records.
// It is replaced atomically; a damaged file never stops the program: the list falls back to
// nothing remembered with one message (through the IUserDialogs seam).

#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisSetting.h"

namespace orva {

inline constexpr const char* kAnalysisSettingsFile = "Private\\json\\AnalysisSettings.json";

class TRememberedSettings {
 public:
  // Records the state of S: an entry of the same name and kind takes it (a pick list also passes
  // its value to its list's value entry); an entry of the name and another kind is replaced by a
  // clone of S.
  void RememberSetting(const TAnalysisSetting& s);
  // The same for a setting the list may keep as it is (a record just read: its display name and
  // flags, which a clone would drop, stay with it).
  void RememberSetting(std::unique_ptr<TAnalysisSetting> s);
  // The entry of that name (and kind); null when none.
  TAnalysisSetting* FindRememberedSetting(const std::string& name) const;
  TAnalysisSetting* FindRememberedSetting(const std::string& name, TSettingType kind) const;
  // The remembered value of that name (a pick list's from its list's value entry); empty when none.
  std::string GetRememberedValue(const std::string& name);
  void ForgetRememberedSetting(const std::string& name);
  // The entry of that name takes Value (SetValueFromString) unless it is read-only.
  void UpdateRememberedValue(const std::string& name, const std::string& value);

  void Clear() { FEntries.clear(); }
  size_t Count() const { return FEntries.size(); }
  const TAnalysisSetting& At(size_t i) const { return *FEntries[i]; }

  // The file's text: one line of compact JSON and a line break.
  std::string ToJsonText() const;
  // Fills the list from a file's text (blank text: nothing happens). Raises EOrvaError with the
  // reason; the list is then partly filled, so callers clear it (LoadRememberedSettings does).
  void FillFromJsonText(const std::string& text, const std::string& fileName);

  // The remembered-settings file in the private folder (not extracted).
  static std::string SettingsFileName();
  // Writes the list to FileName (the private file when empty). A failure shows "Failed to save
  // state of analysis settings for future use: " and the reason, and keeps the list and the old
  // file; the result says whether the file was written.
  bool SaveRememberedSettings(const std::string& fileName = "") const;
  // Reads the list from FileName (the private file when empty). No file or a blank one leaves the
  // list alone; a damaged one shows "Failed to load saved analysis settings - restoring default
  // settings: " and the reason, and empties the list. The result says whether no failure occurred.
  bool LoadRememberedSettings(const std::string& fileName = "");

 private:
  void PassToValueEntry(const TAnalysisSetting& s);

  std::vector<std::unique_ptr<TAnalysisSetting>> FEntries;
};

}  // namespace orva
