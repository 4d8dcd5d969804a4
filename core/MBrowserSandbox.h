#pragma once
// Whether the embedded browser engine runs with its sandbox. The sandbox cannot run for root (the
// engine then refuses to start at all), so a start as root turns it off for that run and says so
// once; a command-line switch and a setting turn it off deliberately. Decided before the engine
// starts; the engine reads the choice from QTWEBENGINE_DISABLE_SANDBOX.

#include <string>
#include <vector>

namespace orva {

inline constexpr const char* kNoSandboxSwitch = "--no-browser-sandbox";
// The settings file of the start, in the global folder, and its key: "BrowserSandbox=off".
inline constexpr const char* kStartupSettingsFile = "startup.ini";
inline constexpr const char* kSandboxSettingKey = "BrowserSandbox";

struct TSandboxChoice {
  bool TurnOff = false;
  std::string Notice;  // the one line for standard error; empty when there is nothing to say
};

// SwitchGiven: the command line holds kNoSandboxSwitch; SettingOff: the setting says "off";
// AlreadyOff: the environment turns it off already; Root: the effective user is root.
TSandboxChoice ChooseBrowserSandbox(bool switchGiven, bool settingOff, bool alreadyOff, bool root);

// The setting, read from the text of a settings file: a line "BrowserSandbox=off" (also "0",
// "false", "no"; case and blanks ignored). Anything else, or no such line, leaves it on.
bool SandboxSettingOff(const std::string& settingsText);

// Removes every kNoSandboxSwitch from Args (which keep their order) and tells whether one was there.
bool TakeNoSandboxSwitch(std::vector<std::string>& args);

// The whole decision for this process: reads the switch from Args (and removes it), the setting
// from the global folder and the environment, and sets QTWEBENGINE_DISABLE_SANDBOX when the
// sandbox goes; returns the choice, whose notice the caller prints.
TSandboxChoice ApplyBrowserSandboxChoice(std::vector<std::string>& args);

}  // namespace orva
