#include "core/IHelpBrowser.h"

#include <atomic>

namespace orva {
namespace {

class TSilentHelp final : public IHelpBrowser {
 public:
  std::string MapHelpContextToPage(int) override { return {}; }
  void ShowHelpPage(const std::string&) override {}
};

TSilentHelp gSilentHelp;
std::atomic<IHelpBrowser*> gHelp{nullptr};

}  // namespace

IHelpBrowser& HelpBrowser() {
  IHelpBrowser* h = gHelp.load();
  return h ? *h : gSilentHelp;
}

IHelpBrowser* SetHelpBrowser(IHelpBrowser* help) { return gHelp.exchange(help); }

}  // namespace orva
