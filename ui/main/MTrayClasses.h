#pragma once
// Which tray toolbar and picture a registered window gets, by its class name (compared ignoring
// case) and, for browser windows, their mode. Widget-free.

#include <string_view>

namespace orva {

enum TTrayToolbar { ttPinups, ttDataTray };

enum TTrayLookup {
  tlFound,         // Toolbar and Index are set
  tlUnknownClass,  // not a window of the tray: the caller reports it
  tlNoButton       // a browser in a mode that gets no button: silently none
};

struct TTrayPlace {
  TTrayToolbar Toolbar = ttPinups;
  int Index = -1;
};

inline constexpr const char* kBrowserClassName = "TChromiumBrowser";

// BrowserMode is read only for browser windows (0 web browser, 1 citation, 2 results, 4 web-page
// viewer).
TTrayLookup LookupTrayPlace(std::string_view className, int browserMode, TTrayPlace& place);
// The data-tray windows, by exact class name.
bool IsDataTrayClass(std::string_view className);

}  // namespace orva
