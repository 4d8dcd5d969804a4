/*
 * Links the program's browser interface to the Qt windows and answers F1 throughout the
 * application: the event filter finds a context number, which is mapped to a page and opened in
 * the help window.
 */
#include "ui/results/MQtBrowserWindows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "core/IUserDialogs.h"
#include "core/MHelpContext.h"
#include "ui/results/TChromiumBrowser.h"

namespace orva {

TQtBrowserWindows::TQtBrowserWindows() {
  FPrevious = SetBrowserWindows(this);
  qApp->installEventFilter(this);
}

TQtBrowserWindows::~TQtBrowserWindows() {
  qApp->removeEventFilter(this);
  // Putting the earlier interface back is right only when such objects are destroyed in the
  // reverse order of their making.
  SetBrowserWindows(FPrevious);
}

IBrowserWindow* TQtBrowserWindows::CreateNewChromiumBrowser(TBrowserMode mode, bool hidden) {
  return orva::CreateNewChromiumBrowser(mode, hidden);
}

void TQtBrowserWindows::ShowHelpPage(const std::string& page) { ShowHelpBrowser(HelpIndexFile() + "#t=" + page); }

void TQtBrowserWindows::ShowHelpContext(int helpContext) {
  try {
    ShowHelpPage(MapHelpContextToPage(helpContext));
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! Failed to initialize the help browser: ") + e.what(), mtError, {mbOK});
  }
}

bool TQtBrowserWindows::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (w == nullptr) return false;
  // The help window has no help of its own.
  if (w->window() == HelpBrowser()) return false;
  // The widget's own number wins over that of its parents; without any, false lets the key go on
  // to the widget.
  for (QWidget* p = w; p != nullptr; p = p->parentWidget()) {
    const QVariant context = p->property("helpContext");
    if (context.isValid()) {
      ShowHelpContext(context.toInt());
      return true;
    }
  }
  return false;
}

}  // namespace orva
