#pragma once
// The windows' side of the browser seam, and the one help path: F1 on any window shows the page of
// the nearest "helpContext" property, through an event filter installed for the application.

#include <QObject>

#include "core/IBrowserWindows.h"

namespace orva {

class TQtBrowserWindows final : public QObject, public IBrowserWindows {
  Q_OBJECT
 public:
  // Installs itself as the seam and the application's F1 filter; uninstalls on destruction.
  TQtBrowserWindows();
  ~TQtBrowserWindows() override;

  IBrowserWindow* CreateNewChromiumBrowser(TBrowserMode mode, bool hidden) override;
  void ShowHelpPage(const std::string& page) override;
  void ShowHelpContext(int helpContext) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  IBrowserWindows* FPrevious = nullptr;
};

}  // namespace orva
