/*
 * Settles, before the browser engine starts, whether QTWEBENGINE_DISABLE_SANDBOX has to be set.
 * ApplyBrowserSandboxChoice gathers the switch, the setting, the environment and the effective
 * user, and hands them as four flags to ChooseBrowserSandbox, which touches nothing outside its
 * arguments. Only a choice with TurnOff set changes the environment.
 */
#include "core/MBrowserSandbox.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"

namespace orva {
namespace {

std::string AsciiLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool EnvironmentTurnsItOff() {
  const char* v = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

std::string ReadSettingsText() {
  const std::string file = GetGlobalFile(kStartupSettingsFile, false);
  // An unresolved or unreadable file gives an empty text, which SandboxSettingOff reads as the
  // sandbox staying on.
  if (file.empty()) return {};
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TSandboxChoice ChooseBrowserSandbox(bool switchGiven, bool settingOff, bool alreadyOff, bool root) {
  TSandboxChoice choice;
  // Tested first, so a root start with the variable already set prints no notice; a deliberate
  // switch or setting is silent for root too.
  if (alreadyOff) return choice;  // nothing to change, nothing to say
  if (switchGiven || settingOff) {
    choice.TurnOff = true;
    return choice;
  }
  if (root) {
    choice.TurnOff = true;
    choice.Notice =
        "orva: running as root, where the browser engine's sandbox cannot run: the sandbox is off for this run "
        "(start as an ordinary user to keep it)";
  }
  return choice;
}

bool SandboxSettingOff(const std::string& settingsText) {
  std::istringstream lines(settingsText);
  std::string line;
  bool off = false;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (AsciiLower(Trim(line.substr(0, eq))) != AsciiLower(kSandboxSettingKey)) continue;
    const std::string value = AsciiLower(Trim(line.substr(eq + 1)));
    // Assigned on every matching line, so the last one wins: "off" followed by "on" leaves the
    // sandbox on.
    off = value == "off" || value == "0" || value == "false" || value == "no";
  }
  return off;
}

bool TakeNoSandboxSwitch(std::vector<std::string>& args) {
  const auto end = std::remove(args.begin(), args.end(), std::string(kNoSandboxSwitch));
  const bool found = end != args.end();
  args.erase(end, args.end());
  return found;
}

TSandboxChoice ApplyBrowserSandboxChoice(std::vector<std::string>& args) {
  const bool switchGiven = TakeNoSandboxSwitch(args);
  const TSandboxChoice choice =
      ChooseBrowserSandbox(switchGiven, SandboxSettingOff(ReadSettingsText()), EnvironmentTurnsItOff(), geteuid() == 0);
  // Overwrites, because the variable may exist as "0" or empty, which EnvironmentTurnsItOff
  // doesn't count as off.
  if (choice.TurnOff) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  return choice;
}

}  // namespace orva
