#pragma once
// How a window's menu tree becomes the menu bar the user sees. Windows build one QMenu tree and
// hand it over here, so that hidden actions vanish from what is shown.

class QMainWindow;
class QMenu;
class QMenuBar;

namespace orva {

// Shows the submenus of Menu as Window's menu bar, replacing what it showed before.
void ShowMenuBar(QMainWindow* window, QMenu* menu);
// The same for a menu bar of its own (a dialog's).
void ShowMenuBar(QMenuBar* bar, QMenu* menu);

}  // namespace orva
