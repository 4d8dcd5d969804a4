/*
 * Keeps the preference items, the open settings file and the attached menu in one shared state
 * under one lock. Loading opens the file and builds the items; later changes go to the items first
 * and are then reported to the menu by index. Checked states reach the file only on saving, while
 * value strings are written as they are set. Saving also closes the file, after which the items
 * can still be read and changed but value strings are no longer stored.
 */
#include "core/MMenuPreferences.h"

#include <charconv>
#include <memory>
#include <mutex>

#include "core/MOrvaIniFile.h"
#include "core/MStringUtils.h"

namespace orva {
namespace {

struct TPreferencesState {
  // Recursive because the menu is called with the lock held and may call back into these routines
  // on the same thread.
  std::recursive_mutex Lock;
  std::unique_ptr<TOrvaIniFile> Ini;
  std::vector<TPreferenceItem> Items;
  IPreferencesMenu* Menu = nullptr;
  // True from a load until the next save.
  bool MenuSetUp = false;
};

TPreferencesState& State() {
  static TPreferencesState state;
  return state;
}

bool ReadCheckedValue(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  // The length test turns the prefix match into a whole-word match, so "trueish" is not accepted
  // here.
  if (StartsWithText(t, "true") && t.size() == 4) return true;
  if (StartsWithText(t, "false") && t.size() == 5) return false;
  long long n = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), n);
  // The number must fill the whole text and fit: "12x" stops at the x and counts as false.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  return n != 0;
}

// Compares captions exactly; among duplicates the first one wins, and -1 means none.
int IndexOfCaption(const TPreferencesState& s, const std::string& caption) {
  for (size_t i = 0; i < s.Items.size(); ++i)
    if (s.Items[i].Caption == caption) return static_cast<int>(i);
  return -1;
}

void AppendItem(TPreferencesState& s, TPreferenceItem item) {
  s.Items.push_back(std::move(item));
  // The item is already in the list, so its index is valid if the menu reads the items during this
  // call.
  if (s.Menu) s.Menu->PreferenceItemAdded(static_cast<int>(s.Items.size() - 1), s.Items.back());
}

void NotifyChanged(TPreferencesState& s, int index) {
  if (s.Menu) s.Menu->PreferenceItemChanged(index, s.Items[static_cast<size_t>(index)]);
}

// The member pointer lets both flags share one path. An index out of range is ignored, and the
// menu is notified even when the value stays the same.
void SetItemFlag(int index, bool TPreferenceItem::*flag, bool value) {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  if (index < 0 || index >= static_cast<int>(s.Items.size())) return;
  s.Items[static_cast<size_t>(index)].*flag = value;
  NotifyChanged(s, index);
}

std::string WithoutFirstAmpersand(std::string caption) {
  const size_t amp = caption.find('&');
  if (amp != std::string::npos) caption.erase(amp, 1);
  return caption;
}

}  // namespace

IPreferencesMenu* SetPreferencesMenu(IPreferencesMenu* menu) {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  IPreferencesMenu* previous = s.Menu;
  s.Menu = menu;
  return previous;
}

void LoadMenuPreferences(const std::string& fileName) {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  s.Ini = std::make_unique<TOrvaIniFile>(fileName);
  s.Items.clear();
  // Set before the sections are checked, so a file without them still counts as set up, with no
  // items and the file left open for later values.
  s.MenuSetUp = true;
  if (!s.Ini->SectionExists(kSettingsSection) || !s.Ini->SectionExists(kCheckedSection)) return;
  for (auto& [caption, value] : s.Ini->ReadSectionKeys(kCheckedSection)) {
    if (caption.empty()) continue;  // a stray line without a caption makes no item
    TPreferenceItem item;
    item.Caption = caption;
    item.Checked = ReadCheckedValue(value);
    AppendItem(s, std::move(item));
  }
}

void SaveMenuPreferences() {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  if (!s.Ini) return;
  // One write for all items instead of one per item.
  s.Ini->SetCacheUpdates(true);
  for (const TPreferenceItem& item : s.Items)
    s.Ini->WriteString(kCheckedSection, WithoutFirstAmpersand(item.Caption), item.Checked ? "True" : "False");
  // Ownership moves to a local before the write, so the shared state is already closed if
  // UpdateFile raises, and the file object is destroyed either way.
  std::unique_ptr<TOrvaIniFile> ini = std::move(s.Ini);
  s.MenuSetUp = false;
  ini->UpdateFile();
}

void SetMenuPreference(const std::string& caption, bool checked, const std::string& value) {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  const int index = IndexOfCaption(s, caption);
  if (index >= 0) {
    s.Items[static_cast<size_t>(index)].Checked = checked;
    NotifyChanged(s, index);
  } else {
    TPreferenceItem item;
    item.Caption = caption;
    item.Checked = checked;
    AppendItem(s, std::move(item));
  }
  if (s.Ini) s.Ini->WriteString(kSettingsSection, caption, value);
}

bool GetMenuPreference(const std::string& caption, bool& checked, std::string& value) {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  try {
    const int index = IndexOfCaption(s, caption);
    if (index < 0) return false;
    checked = s.Items[static_cast<size_t>(index)].Checked;
    // Without an open file the caller's value stays as it came in.
    if (s.Ini) value = s.Ini->ReadString(kSettingsSection, caption, value);
    return true;
  } catch (...) {
    value.clear();
    return false;
  }
}

bool IsModeNoticeSuppressed() {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  const int index = IndexOfCaption(s, kModeNoticePreference);
  if (index < 0) return false;
  TPreferenceItem& item = s.Items[static_cast<size_t>(index)];
  if (!item.Enabled) {
    item.Enabled = true;
    NotifyChanged(s, index);
  }
  return item.Checked;
}

bool IsUsageDataAllowed() {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  // After a save this answers false even though the items still hold their states.
  if (!s.MenuSetUp) return false;
  const int index = IndexOfCaption(s, kUsageDataPreference);
  return index >= 0 && s.Items[static_cast<size_t>(index)].Checked;
}

std::vector<TPreferenceItem> PreferenceItems() {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  // The copy is made under the lock, so the caller can walk it without holding anything.
  return s.Items;
}

void SetPreferenceItemChecked(int index, bool checked) { SetItemFlag(index, &TPreferenceItem::Checked, checked); }

void SetPreferenceItemEnabled(int index, bool enabled) { SetItemFlag(index, &TPreferenceItem::Enabled, enabled); }

std::string GetModePickerDigest() {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  if (!s.Ini) return "";
  return Trim(s.Ini->ReadString(kModePickerSection, kModePickerDigestIdent, ""));
}

}  // namespace orva
