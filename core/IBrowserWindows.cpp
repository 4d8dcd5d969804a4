/*
 * Keeps the current browser-window implementation in an atomic pointer and falls back to a
 * do-nothing object while that pointer is null, so callers get a usable reference whether or not
 * one is installed.
 */
#include "core/IBrowserWindows.h"

#include <atomic>

namespace orva {
namespace {

class TNoBrowserWindows final : public IBrowserWindows {
 public:
  IBrowserWindow* CreateNewChromiumBrowser(TBrowserMode, bool) override { return nullptr; }
  void ShowHelpPage(const std::string&) override {}
  void ShowHelpContext(int) override {}
};

TNoBrowserWindows gNoBrowsers;
std::atomic<IBrowserWindows*> gBrowsers{nullptr};

}  // namespace

IBrowserWindows& BrowserWindows() {
  IBrowserWindows* w = gBrowsers.load();
  return w ? *w : gNoBrowsers;
}

IBrowserWindows* SetBrowserWindows(IBrowserWindows* windows) { return gBrowsers.exchange(windows); }

}  // namespace orva
