#pragma once
// Remembered answers of confirmation prompts and a few program switches, kept as checkable items
// of the main window's preferences menu whose captions are the full preference texts (a prompt
// that the user chose not to see again is stored under its whole text). The checked state of each
// item lives under "checked" of the settings file, an optional value string under "settings".
// The items are held here; the main window mirrors them in its menu through IPreferencesMenu.
// All routines are for the main thread; they are serialised, so a stray call from elsewhere is
// safe but sees the state of the moment.

#include <string>
#include <vector>

namespace orva {

inline constexpr const char* kSettingsIniName = "Private\\Ini\\Settings.ini";
inline constexpr const char* kCheckedSection = "checked";
inline constexpr const char* kSettingsSection = "settings";
inline constexpr const char* kModeNoticePreference =
    "Direzuduv: Do not display a Direzuduv mode notification again.";
inline constexpr const char* kUsageDataPreference = "Global: Allow ORVA to collect anonymous usage data.";
// Where a deployment keeps the MD5 digest (32 lower-case hexadecimal digits) of the password that
// opens the about box's mode picker. Without it the picker stays closed.
inline constexpr const char* kModePickerSection = "deployment";
inline constexpr const char* kModePickerDigestIdent = "ModePickerPasswordMD5";

struct TPreferenceItem {
  std::string Caption;  // the preference text, also its key in the settings file
  bool Checked = false;
  bool Enabled = true;
  bool AutoCheck = true;  // a click toggles the check
};

// The menu that shows the items (not owned; installed by the main window).
class IPreferencesMenu {
 public:
  virtual ~IPreferencesMenu() = default;
  virtual void PreferenceItemAdded(int index, const TPreferenceItem& item) = 0;
  virtual void PreferenceItemChanged(int index, const TPreferenceItem& item) = 0;
};
// Returns the previous menu; nullptr detaches.
IPreferencesMenu* SetPreferencesMenu(IPreferencesMenu* menu);

// Opens the settings file (kept open until SaveMenuPreferences) and, when it has both sections
// "settings" and "checked", makes one item per line of "checked", in file order. Values "True",
// "False" and numbers (0 false, others true) are understood; anything else is false. Items made
// earlier are discarded. Raises EOrvaError when the file exists but cannot be read.
void LoadMenuPreferences(const std::string& fileName);
// Writes every item's checked state as "True" or "False" under "checked" (key: the caption with
// its first '&' removed) and closes the settings file. Raises EOrvaError when it can't be written.
void SaveMenuPreferences();
// Sets the checked state of the item with that caption, making and appending it when there is
// none, then stores Value under "settings" (written at once).
void SetMenuPreference(const std::string& caption, bool checked, const std::string& value);
// False when no item has that caption. Otherwise Checked is the item's state and Value the stored
// "settings" value (the incoming Value is the default). Any error gives false and an empty Value.
bool GetMenuPreference(const std::string& caption, bool& checked, std::string& value);
// The checked state of the mode-notice item (which is enabled as a side effect); false without it.
bool IsModeNoticeSuppressed();
// The checked state of the usage-data item; false without it or before the menu is set up.
bool IsUsageDataAllowed();

// The items in menu order.
std::vector<TPreferenceItem> PreferenceItems();
// What the menu does on a click or a programmatic change of an item.
void SetPreferenceItemChecked(int index, bool checked);
void SetPreferenceItemEnabled(int index, bool enabled);

// The deployment's digest for the mode picker (empty when none is configured or the settings file
// is not open).
std::string GetModePickerDigest();

}  // namespace orva
