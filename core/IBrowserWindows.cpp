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

TNoBrowserWindows gNone;
std::atomic<IBrowserWindows*> gWindows{nullptr};

}  // namespace

IBrowserWindows& BrowserWindows() {
  IBrowserWindows* w = gWindows.load();
  return w ? *w : gNone;
}

IBrowserWindows* SetBrowserWindows(IBrowserWindows* windows) { return gWindows.exchange(windows); }

}  // namespace orva
