#pragma once
// The addresses and keys of the network services, kept in the "deployment" section of the
// settings file beside the mode picker's digest. Nothing secret is built into the program: the
// remote job service's application key exists only where a deployment wrote it. Read in the main
// thread; workers get the values they need.

#include <string>

namespace orva {

inline constexpr const char* kUpdateEndpointIdent = "UpdateEndpoint";
inline constexpr const char* kCipresBaseUrlIdent = "CipresBaseUrl";
inline constexpr const char* kCipresUserSiteIdent = "CipresUserSite";
inline constexpr const char* kCipresAppKeyIdent = "CipresAppKey";
inline constexpr const char* kWebToolsTestPageIdent = "WebToolsTestPage";
inline constexpr const char* kCaBundleFileIdent = "CaBundleFile";

inline constexpr const char* kDefaultCipresBaseUrl = "https://cipresrest.sdsc.edu/cipresrest/v1";
inline constexpr const char* kDefaultCipresUserSite = "https://www.phylo.org";

struct TNetworkSettings {
  // Empty: no update check. A missing key gives the web-site address.
  std::string UpdateEndpoint;
  std::string CipresBaseUrl;
  std::string CipresUserSite;
  std::string CipresAppKey;  // empty unless a deployment set one
  std::string WebToolsTestPage;
  // A CA file trusted in addition to the system's; empty by default.
  std::string CaBundleFile;
};

// The settings file's values (trimmed), missing keys with their defaults. A settings file that
// cannot be read gives the defaults.
TNetworkSettings ReadNetworkSettings();

}  // namespace orva
