/*
 * Fills the settings with built-in defaults, then lets the deployment section of the settings file
 * override them one key at a time, through a file object of its own.
 */
#include "core/MNetworkSettings.h"

#include "core/MMenuPreferences.h"
#include "core/MOrvaIniFile.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "core/MVersionInfo.h"

namespace orva {

TNetworkSettings ReadNetworkSettings() {
  TNetworkSettings s;
  s.UpdateEndpoint = GetWebsiteUrl();
  s.CipresBaseUrl = kDefaultCipresBaseUrl;
  s.CipresUserSite = kDefaultCipresUserSite;
  s.WebToolsTestPage = GetWebsiteUrl();
  try {
    const TOrvaIniFile ini(GetPrivateFile(kSettingsIniName));
    // The field's current value is passed as the default, so a missing key keeps what was assigned
    // above; the application key and CA file start empty.
    auto read = [&](const char* ident, std::string& value) { value = Trim(ini.ReadString(kModePickerSection, ident, value)); };
    read(kUpdateEndpointIdent, s.UpdateEndpoint);
    read(kCipresBaseUrlIdent, s.CipresBaseUrl);
    read(kCipresUserSiteIdent, s.CipresUserSite);
    read(kCipresAppKeyIdent, s.CipresAppKey);
    read(kWebToolsTestPageIdent, s.WebToolsTestPage);
    read(kCaBundleFileIdent, s.CaBundleFile);
  } catch (...) {
    // An unreadable settings file leaves the defaults.
  }
  return s;
}

}  // namespace orva
