/*
 * Keeps a list of setting entries with unique names and moves it to and from a JSON file. Both
 * RememberSetting forms update the entry of the same name and kind or replace whatever held the
 * name, then copy a pick list's choice to its separate value entry, which GetRememberedValue reads
 * back. Loading feeds each record through RememberSetting, so a file obeys the same rules as a
 * choice made in the program. File errors travel as exceptions up to the save and load methods,
 * which show a message and return false.
 */
#include "analysis/options/MRememberedSettings.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MAtomicFile.h"
#include "core/MPrivateFolder.h"

namespace orva {

using json = nlohmann::json;

namespace {

// A missing file, a folder and a failed stat call all give false, which loading treats as nothing
// saved.
bool IsRegularFile(const std::string& fileName) {
  struct stat st {};
  return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ReadWholeFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EOrvaError("unable to read " + fileName);
  std::ostringstream s;
  // An empty file makes this insertion set failbit on s, not on in, so it comes back as blank text
  // instead of raising.
  s << in.rdbuf();
  if (in.bad()) throw EOrvaError("unable to read " + fileName);
  return s.str();
}

}  // namespace

// A pick list's choice goes to the value entry named after its list.
void TRememberedSettings::PassToValueEntry(const TAnalysisSetting& s) {
  const auto* p = dynamic_cast<const TPickListAnalysisSetting*>(&s);
  if (!p || p->PickListName().empty()) return;
  // The kind is part of the lookup, so another sort of setting that shares the list's name is left
  // alone. Without a value entry nothing is created.
  if (auto* v = dynamic_cast<TStringAnalysisSetting*>(FindRememberedSetting(p->PickListName(), stPickListValue)))
    v->SetStringValue(p->Value());
}

void TRememberedSettings::RememberSetting(const TAnalysisSetting& s) {
  TAnalysisSetting* entry = FindRememberedSetting(s.Name(), s.GetSettingType());
  if (entry) {
    // S may be the stored entry itself, changed in place; then there is nothing to copy.
    if (entry != &s) entry->Assign(s);
  } else {
    // Removes an entry of the same name but another kind, which keeps names unique for the lookup
    // by name alone.
    ForgetRememberedSetting(s.Name());
    FEntries.push_back(s.Clone());
  }
  PassToValueEntry(s);
}

void TRememberedSettings::RememberSetting(std::unique_ptr<TAnalysisSetting> s) {
  if (FindRememberedSetting(s->Name(), s->GetSettingType())) {
    RememberSetting(*s);
    return;
  }
  ForgetRememberedSetting(s->Name());
  FEntries.push_back(std::move(s));
  PassToValueEntry(*FEntries.back());
}

TAnalysisSetting* TRememberedSettings::FindRememberedSetting(const std::string& name) const {
  for (const auto& e : FEntries)
    if (e->Name() == name) return e.get();
  return nullptr;
}

TAnalysisSetting* TRememberedSettings::FindRememberedSetting(const std::string& name, TSettingType kind) const {
  for (const auto& e : FEntries)
    if (e->Name() == name && e->GetSettingType() == kind) return e.get();
  return nullptr;
}

std::string TRememberedSettings::GetRememberedValue(const std::string& name) {
  TAnalysisSetting* entry = FindRememberedSetting(name);
  if (!entry) return "";
  // A stored pick list first takes over the value entry's text, so this read can change the list.
  // Without a value entry the pick list answers with its own value.
  if (auto* p = dynamic_cast<TPickListAnalysisSetting*>(entry); p && !p->PickListName().empty())
    if (const TAnalysisSetting* v = FindRememberedSetting(p->PickListName(), stPickListValue))
      p->SetValue(v->GetValueString());
  return entry->GetValueString();
}

void TRememberedSettings::ForgetRememberedSetting(const std::string& name) {
  for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
    if ((*it)->Name() == name) {
      // Kept only to compare addresses: the erase destroys the entry, and a pick list still
      // pointing at it would dangle.
      const TAnalysisSetting* gone = it->get();
      FEntries.erase(it);
      // Remembered pick lists may mirror into the entry that went.
      for (auto& e : FEntries)
        if (auto* p = dynamic_cast<TPickListAnalysisSetting*>(e.get()); p && p->ValueSetting() == gone)
          p->SetValueSetting(nullptr);
      return;
    }
}

void TRememberedSettings::UpdateRememberedValue(const std::string& name, const std::string& value) {
  TAnalysisSetting* entry = FindRememberedSetting(name);
  if (entry && !entry->GetIsReadOnly()) entry->SetValueFromString(value);
}

std::string TRememberedSettings::ToJsonText() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["numSettings"] = FEntries.size();
  for (size_t i = 0; i < FEntries.size(); ++i) j["settings-" + std::to_string(i)] = FEntries[i]->ToJson();
  // Invalid UTF-8 in a text is replaced rather than refused, so one bad name never blocks saving.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

void TRememberedSettings::FillFromJsonText(const std::string& text, const std::string& fileName) {
  if (Trim(text).empty()) return;
  const json j = ParseSettingsJson(text);
  if (j.is_discarded() || !j.is_object()) throw EOrvaError("corrupt analysis settings json file: " + fileName);
  auto count = j.find("numSettings");
  if (count == j.end() || !count->is_number()) throw EOrvaError("failed to parse JSON settings");
  const double n = std::nearbyint(count->get<double>());  // half to even
  // A zero or negative count leaves the present entries in place, since the list is emptied only
  // after this test.
  if (!(n > 0)) return;
  FEntries.clear();
  // A count beyond the records fails at the first missing one, so a huge count costs nothing.
  for (double i = 0; i < n; ++i) {
    auto r = j.find("settings-" + std::to_string(static_cast<long long>(i)));
    if (r == j.end() || !r->is_object()) throw EOrvaError("failed to parse JSON settings");
    std::unique_ptr<TAnalysisSetting> s = CreateSettingFromJsonValue(*r);
    if (!s) throw EOrvaError("Failed to load analysis setting from JSON");
    // Two records of one name and kind merge here, so the list can end up shorter than n.
    RememberSetting(std::move(s));
  }
}

std::string TRememberedSettings::SettingsFileName() { return GetPrivateFile(kAnalysisSettingsFile, false); }

bool TRememberedSettings::SaveRememberedSettings(const std::string& fileName) const {
  try {
    WriteFileAtomically(fileName.empty() ? SettingsFileName() : fileName, ToJsonText());
    return true;
  } catch (const std::exception& e) {
    MessageDlg(std::string("Failed to save state of analysis settings for future use: ") + e.what(), mtWarning,
               {mbOK});
    return false;
  }
}

bool TRememberedSettings::LoadRememberedSettings(const std::string& fileName) {
  // The file name is worked out inside the try, so a failure to find the private folder is
  // reported like a read error.
  try {
    const std::string file = fileName.empty() ? SettingsFileName() : fileName;
    if (!IsRegularFile(file)) return true;
    FillFromJsonText(ReadWholeFile(file), file);
    return true;
  } catch (const std::exception& e) {
    FEntries.clear();
    MessageDlg(std::string("Failed to load saved analysis settings - restoring default settings: ") + e.what(),
               mtWarning, {mbOK});
    return false;
  }
}

}  // namespace orva
