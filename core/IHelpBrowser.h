#pragma once
// Where the windows send a request for help: the help context of a control becomes a page name,
// and a page (or, with an empty name, the help's start) is shown. The browser windows install
// the real one; without it nothing is shown and no context has a page.

#include <string>

namespace orva {

class IHelpBrowser {
 public:
  virtual ~IHelpBrowser() = default;
  // The help page of a context; empty when the context has none.
  virtual std::string MapHelpContextToPage(int helpContext) = 0;
  // Shows Page; an empty name opens the help without a page.
  virtual void ShowHelpPage(const std::string& page) = 0;
};

// The installed help (never null).
IHelpBrowser& HelpBrowser();
// Installs a help browser (not owned); nullptr restores the silent default. Returns the previous one.
IHelpBrowser* SetHelpBrowser(IHelpBrowser* help);

}  // namespace orva
