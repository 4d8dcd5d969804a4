#pragma once
// How a window's menu tree becomes the menu bar the user sees. Windows build one QMenu tree and
// hand it over here, so that hidden actions vanish from what is shown.

class QMainWindow;
class QMenu;

namespace orva {

// Shows the submenus of Menu as Window's menu bar, replacing what it showed before.
void ShowMenuBar(QMainWindow* window, QMenu* menu);

}  // namespace orva
