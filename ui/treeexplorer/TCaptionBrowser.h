#pragma once
// The browsers that show a tree explorer's caption: the one docked in the caption panel and the
// separate caption windows. They are made through factories, so that a display without the
// embedded browser runtime (the runner, most tests) makes none; the program's factories make
// Chromium views and citation-mode browser windows.

#include <QWidget>
#include <functional>
#include <string>

class QPrinter;

namespace orva {

class IBrowserWindow;

class TCaptionBrowser : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  virtual void LoadHtml(const std::string& Html) = 0;
  // Selects all text of the main frame and copies it to the clipboard; Done runs once the
  // clipboard holds it (or after a short wait when the page gave nothing).
  virtual void SelectAllAndCopy(std::function<void()> Done) = 0;
  // Prints the page on Printer (kept alive by the caller); Done tells whether it was printed.
  virtual void PrintPage(QPrinter& Printer, std::function<void(bool Ok)> Done) = 0;
  virtual bool BrowserHasFocus() const = 0;
};

// A separate caption window: the window (for showing, hiding and its closing) and its browser.
struct TCaptionWindowRef {
  QWidget* Window = nullptr;
  IBrowserWindow* Browser = nullptr;
};

using TCaptionBrowserFactory = std::function<TCaptionBrowser*(QWidget* Parent)>;
using TCaptionWindowFactory = std::function<TCaptionWindowRef(QWidget* Owner)>;

// The installed factories; the defaults make Chromium browsers once the browser runtime was
// prepared, nothing otherwise. Installing an empty function restores the default.
void SetCaptionBrowserFactory(TCaptionBrowserFactory Factory);
void SetCaptionWindowFactory(TCaptionWindowFactory Factory);
TCaptionBrowser* NewCaptionBrowser(QWidget* Parent);
TCaptionWindowRef NewCaptionWindow(QWidget* Owner);

}  // namespace orva
