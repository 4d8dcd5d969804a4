#pragma once
// Stands in for the browser windows while installed: records the help pages asked for (a context
// through the program's own mapping) and opens no window.

#include <string>
#include <vector>

#include "core/IBrowserWindows.h"
#include "core/MHelpContext.h"

namespace orva::testing {

class FakeHelp : public IBrowserWindows {
 public:
  FakeHelp() { FPrevious = SetBrowserWindows(this); }
  ~FakeHelp() override { SetBrowserWindows(FPrevious); }
  IBrowserWindow* CreateNewChromiumBrowser(TBrowserMode, bool) override { return nullptr; }
  void ShowHelpPage(const std::string& page) override { Pages.push_back(page); }
  void ShowHelpContext(int helpContext) override { ShowHelpPage(MapHelpContextToPage(helpContext)); }
  std::vector<std::string> Pages;

 private:
  IBrowserWindows* FPrevious = nullptr;
};

}  // namespace orva::testing
