#pragma once
// What the embedded browser needs before and after the application starts: the "local" scheme
// (registered before the QApplication exists), the renderer program beside the executable, the
// runtime's extra switches, and the one profile every browser window and dialog shares.

#include <QString>
#include <QUrl>
#include <string>

class QWebEngineProfile;

namespace orva {

inline constexpr const char* kLocalScheme = "local";
inline constexpr const char* kBrowserProcessName = "orva_browser_32";

// Before the QApplication: registers the "local" scheme, points the runtime at the renderer
// program beside the executable when it is there, lets the pages be read by accessibility tools
// (QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY, unless set) and applies AddProxyAutoDetectSwitch.
void PrepareBrowserRuntime(const std::string& executablePath);
// Appends "--proxy-auto-detect" to the runtime's switches (QTWEBENGINE_CHROMIUM_FLAGS).
void AddProxyAutoDetectSwitch();

// The shared profile, set up on first use: the cache folder, the local scheme handler and the
// page scripts. Making it starts the browser engine, so nothing asks for it before a page is
// needed.
QWebEngineProfile* BrowserProfile();
// The profile's cache folder, applied when the profile is made (at once when it exists).
void SetBrowserCachePath(const std::string& folder);

// Keeps Html and returns the "local" address that serves it; relative addresses inside it stay on
// the "local" scheme and are answered "not found", so none reaches the network.
QUrl KeepLocalHtml(const std::string& html);
// Drops a kept text (a window that closes, or loads another).
void ForgetLocalHtml(const QUrl& url);

}  // namespace orva
